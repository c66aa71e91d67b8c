// Arbitrary session descriptions as other machines could publish them (names with any bytes,
// any user words and player counts) listed in the session list's columns: every column gets
// exactly one line per session, no line holds a control character, and the game names stay
// within 16 characters.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "net/deroruv.h"
#include "net/gamelist.h"
#include "tests/support/session_fixture.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr size_t kEntryBytes = 4 * 4 + 4 + 33 + 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    Fixture_FreshGameState();
    g_gameState->header.versionMajor = 3;
    return true;
  }();
  (void)ready;
  NetSessionEntry entries[kMaxSessions] = {};
  int count = 0;
  for (; count < kMaxSessions && size_t(count + 1) * kEntryBytes <= size; ++count) {
    const uint8_t* at = data + size_t(count) * kEntryBytes;
    NetSessionEntry& e = entries[count];
    std::memcpy(e.user, at, 16);
    std::memcpy(&e.maxPlayers, at + 16, 4);
    std::memcpy(e.name, at + 20, 33);  // not even ended
    std::memcpy(e.instance, at + 53, 16);
  }
  Check(NetGui_ListSessions(entries, count) == count);
  Check(NetGui_SessionCount() == count);
  static const char* const kColumns[] = {"GAMENAME", "PLAYERS", "MAPNAME", "STATUS",    "METAL",
                                         "ENERGY",   "PING",    "COMMANDER", "FULLMAP", "LOS"};
  for (const char* column : kColumns)
    for (int line = 0; line < count; ++line) {
      const std::string text = NetGui_ColumnLine(column, line);
      for (char c : text) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
      Check(text.size() < 128);
      if (!std::strcmp(column, "GAMENAME")) Check(text.size() <= 16);
    }
  Check(std::string(NetGui_ColumnLine("GAMENAME", count)).empty());
  return 0;
}

// Seeds: one, three and twenty sessions of a plausible host, with padded names.
extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  for (int sessions : {1, 3, kMaxSessions}) {
    std::vector<uint8_t> input(size_t(sessions) * kEntryBytes, 0);
    for (int i = 0; i < sessions; ++i) {
      uint8_t* at = input.data() + size_t(i) * kEntryBytes;
      const uint32_t user[4] = {256u | (0x0183u + uint32_t(i)) << 16, 1u | 40u << 16, 10u | 5u << 16, 100u | 3u << 16};
      std::memcpy(at, user, 16);
      at[16] = 10;
      const std::string name = "Grimfen" + std::to_string(i) + std::string(8, ' ') + "saltmarsh      ";
      std::memcpy(at + 20, name.data(), std::min<size_t>(name.size(), 32));
    }
    seeds->push_back(input);
  }
  return seeds->size();
}
