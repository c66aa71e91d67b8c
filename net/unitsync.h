// Unit-state replication: once per tick each local player broadcasts message 0x2c with the
// movement of its units that changed and the full state of one unit chosen in rotation; the
// other machines apply it to their replicas.
#pragma once
#include <cstddef>
#include <cstdint>

struct Player;

// The changed-unit part of a message stops after the unit that brings it to this many bytes.
constexpr size_t kStatusChangedBytes = 512;

// Builds and sends the player's unit-state message of this tick.
void Unit_SendStatus(Player* player);
// Applies a received 0x2c from the player of the sender slot. Nothing is read past the message
// and nothing is written outside the sender's unit slots; a stream that ends early, names a
// slot outside the range or a type this machine lacks stops the reading there.
void Unit_ReceiveStatus(int sender, const uint8_t* message, int length);
