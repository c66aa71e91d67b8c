// The game message log: a ring of 30 announcements, unit reports and chat lines, their expiry,
// the jumps to a message's unit and the drawing of the newest lines over the game view.
#pragma once
#include <cstdint>

struct Surface;

constexpr int kMessageRingSize = 30;
constexpr int kMessageTextSize = 64;  // also the chat wire limit

constexpr uint8_t kMessageKindMask = 0x0F;
constexpr uint8_t kMessageVisited = 0x10;  // the view has jumped to its unit
constexpr uint8_t kMessageCurrent = 0x20;  // the last jumped-to message

constexpr int32_t kMessageX = 138;
constexpr int32_t kMessageY = 52;

struct PlayerMessage {
  char text[kMessageTextSize];  // always NUL-terminated
  int32_t time;                 // game time of arrival
  uint16_t unit;                // 0 none
  uint8_t sender;               // player number whose logo is drawn; 10 none
  uint8_t flags;                // kind in bits 0-3, kMessageVisited, kMessageCurrent
};

// Empty when head equals tail; full when the next head would reach the tail.
struct PlayerMessageRing {
  PlayerMessage entries[kMessageRingSize];
  uint16_t head;  // the next entry to write
  uint16_t tail;  // the oldest entry still shown
};

// 1 when stored: an empty text, a null text or "textlines" 0 stores nothing.
int Player_AddMessage(const char* text, int kind, int unit, int sender);
// The local player's chat: "<name->recipient> text", sent to the others and logged.
void Player_AddChatMessage(const struct Player* player, const char* text, int kind, const char* recipient);
void Player_ClearMessages();
// 1 when the oldest entry expired; at most one per call.
int Player_ScrollMessages();
int Player_JumpToMessageUnit();
void Player_JumpToNextMessage();
void Player_DrawMessages(Surface* surface);
// Whether the message display mode shows a kind.
bool Player_MessageKindShown(int kind);
