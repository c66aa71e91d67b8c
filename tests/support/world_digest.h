// The world digest: every record of the world state as named fields, a hash over them and a
// comparison that names the first record and field that differ. Each part of the world adds a
// section to the table in world_digest.cpp (players, units, projectiles, the plot cells that
// hold features or units, wind, meteors and missions).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GameState;

struct WorldDigestField {
  std::string record;  // e.g. "players[3]"
  std::string field;   // e.g. "energy"
  std::vector<uint8_t> bytes;
};

class WorldDigestWriter {
 public:
  void Record(const std::string& name) { record_ = name; }
  void Bytes(const char* field, const void* data, size_t size);
  template <typename T>
  void Field(const char* field, const T& value) {
    Bytes(field, &value, sizeof value);
  }
  std::vector<WorldDigestField>& Fields() { return fields_; }

 private:
  std::string record_;
  std::vector<WorldDigestField> fields_;
};

// Every section's fields, in section, record and field order.
std::vector<WorldDigestField> World_Snapshot(const GameState& state);
// A 64-bit FNV-1a hash of the snapshot (names and bytes).
uint64_t World_Digest(const GameState& state);
// "players[3].energy" for the first field that differs, "" when the snapshots are equal.
std::string World_FirstDifference(const std::vector<WorldDigestField>& a, const std::vector<WorldDigestField>& b);
