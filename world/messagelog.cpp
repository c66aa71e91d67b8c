/*
 * Keeps game messages in the ring held by GameState and shows, expires and revisits them.
 * Player_AddMessage writes at head and pushes tail on when the ring is full, while
 * Player_ScrollMessages moves tail on as entries age. Drawing and the camera jumps walk towards
 * head, so they meet the entries in order of arrival. The jumps mark entries as visited or
 * current, and drawing reads the current mark to choose the text colour.
 */
#include "world/messagelog.h"

#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "graphics/camera.h"
#include "graphics/text.h"
#include "graphics/view.h"
#include "net/messages.h"
#include "net/reporter.h"
#include "session/campaign.h"
#include "world/player.h"

namespace {

PlayerMessageRing& Ring() { return g_gameState->messages; }
const GameSettings& Settings() { return g_gameState->settings; }

uint16_t Next(uint16_t i) { return uint16_t((i + 1) % kMessageRingSize); }
// Adding 29 rather than subtracting 1 keeps the sum from going below zero: Previous(0) is 29 % 30
// = 29.
uint16_t Previous(uint16_t i) { return uint16_t((i + kMessageRingSize - 1) % kMessageRingSize); }

// The logo square and the text's left edge of a drawn line.
void DrawLine(Surface* surface, const PlayerMessage& m, int32_t y, int32_t fontHeight) {
  const GuiManager& gui = g_gameState->gui;
  Gfx_SetTextColours((m.flags & kMessageCurrent) ? gui.highlightColour : gui.textColour, -1);
  int32_t x = kMessageX;
  if (m.sender < kPlayerSlots) {
    // A font height of 10 gives a square of 8 with edges at 138 and 145, and the text starts at
    // 138 + 12 = 150.
    const int32_t size = int32_t(0.8 * fontHeight);
    const GfxRect square{kMessageX, y, kMessageX + size - 1, y + size - 1};
    View_DrawSideLogo(surface, &g_gameState->players[m.sender], &square, 0);
    x = kMessageX + int32_t(1.5 * size);
  }
  Gfx_DrawText(surface, m.text, x, y, -1);
}

}  // namespace

bool Player_MessageKindShown(int kind) {
  // Mode 3 with screenChat on shows every kind; with it off only kinds 1, 4 and 8. A mode outside
  // 1 to 3 shows nothing, though messages are still stored.
  switch (Settings().messageFilter) {
    case 1: return kind == 2;
    case 2: return kind != 8;
    case 3: return Settings().screenChat || kind == 1 || kind == 4 || kind == 8;
    default: return false;
  }
}

int Player_AddMessage(const char* text, int kind, int unit, int sender) {
  if (!text || !text[0] || Settings().textLines == 0) return 0;
  PlayerMessageRing& ring = Ring();
  // The oldest entry goes before the head would reach the tail: the ring holds 29.
  if (Next(ring.head) == ring.tail) ring.tail = Next(ring.tail);
  PlayerMessage& m = ring.entries[ring.head];
  std::snprintf(m.text, sizeof m.text, "%s", text);
  m.time = g_gameState->clock.gameTime;
  m.flags = uint8_t((m.flags & ~kMessageKindMask) | (kind & kMessageKindMask));
  m.unit = uint16_t(unit);
  // A sender that is no player has no logo and no arrival sound.
  m.sender = sender >= 0 && sender < kPlayerSlots ? uint8_t(sender) : kNoPlayer;
  ring.head = Next(ring.head);
  if (m.sender != kNoPlayer) Sound_PlayByName("MessageArrived");
  Gui_RedrawPanelIfTop(&g_gameState->gui, "TIMEOUT.GUI");
  return 1;
}

void Player_AddChatMessage(const Player* player, const char* text, int kind, const char* recipient) {
  // Names come from other machines: the line is cut at the chat message's 64 characters.
  char line[kMessageTextSize + 1];
  // The precision limits how much of secondName is read, so a name that fills its whole field
  // needs no terminator.
  std::snprintf(line, sizeof line, "<%.*s%s%s> %s", kPlayerNameSize, player->secondName, recipient ? "->" : "",
                recipient ? recipient : "", text ? text : "");
  Net_SendChat(line);
  if (Campaign_GetGameType() == kGameTypeMultiplayer) Reporter_ReportChat(line);
  Player_AddMessage(line, kind, 0, kNoPlayer);
}

void Player_ClearMessages() {
  Ring().head = 0;
  Ring().tail = 0;
}

int Player_ScrollMessages() {
  PlayerMessageRing& ring = Ring();
  if (ring.head == ring.tail) return 0;
  // With textScroll 5 an entry that arrived at 1000 lasts until 1180 and goes at 1181. The sum is
  // made in 64 bits so that a large setting can't wrap.
  const int64_t until = int64_t(ring.entries[ring.tail].time) + int64_t(Settings().textScroll) * 30 + 30;
  if (until >= g_gameState->clock.gameTime) return 0;
  ring.tail = Next(ring.tail);
  return 1;
}

int Player_JumpToMessageUnit() {
  PlayerMessageRing& ring = Ring();
  for (uint16_t i = ring.tail; i != ring.head; i = Next(i)) {
    PlayerMessage& m = ring.entries[i];
    // Visited entries are passed over, so repeated calls step from older to newer messages.
    // Entries whose unit can't be found are skipped without being marked.
    if (m.flags & kMessageVisited) continue;
    const Unit* unit = Unit_FromNumber(m.unit);
    if (!unit) continue;
    m.flags |= kMessageVisited | kMessageCurrent;
    Camera_CentreOnPosition(&unit->position, 1);
    return 1;
  }
  return 0;
}

void Player_JumpToNextMessage() {
  PlayerMessageRing& ring = Ring();
  // Only one message may be highlighted, so the old mark goes first. When no unvisited message has
  // a unit left, the visited marks are wiped and the round starts again from the oldest.
  for (PlayerMessage& m : ring.entries) m.flags &= ~kMessageCurrent;
  if (Player_JumpToMessageUnit()) return;
  for (PlayerMessage& m : ring.entries) m.flags &= ~kMessageVisited;
  Player_JumpToMessageUnit();
}

void Player_DrawMessages(Surface* surface) {
  const PlayerMessageRing& ring = Ring();
  const int32_t lines = Settings().textLines;
  if (lines <= 0 || ring.head == ring.tail) return;
  // From the newest entry back at most lines - 1 more, never past the tail.
  uint16_t first = Previous(ring.head);
  // The window is chosen before the kind filter, so hidden kinds use up lines: with textLines 5
  // and two hidden entries among the newest five, three are drawn.
  for (int32_t n = 1; n < lines && first != ring.tail; ++n) first = Previous(first);
  View_SelectGameFont();
  const int32_t height = Gfx_GetFontHeight();
  int32_t y = kMessageY;
  for (uint16_t i = first; i != ring.head; i = Next(i)) {
    const PlayerMessage& m = ring.entries[i];
    if (!Player_MessageKindShown(m.flags & kMessageKindMask)) continue;
    DrawLine(surface, m, y, height);
    y += height;
  }
}
