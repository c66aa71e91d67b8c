/*
 * Stands in for a score-reporting library by filling its function table with functions that log
 * their arguments into one global record. A scope object clears that record, installs the table
 * and exposes the record to the test; its end shuts reporting down and removes the table.
 */
#include "tests/support/reporter_fixture.h"

namespace {

// The library functions take no context argument, so their state has to be global, which is why
// scopes cannot overlap.
FakeReporter g_fake;

int32_t Enable(uint32_t mask) {
  g_fake.enabled.push_back(mask);
  return 0;
}
int32_t GetVersion(const char* product) {
  g_fake.product = product ? product : "";
  return g_fake.version;
}
// The count is the full number of services even when the names are cut at kReporterMaxServices.
// The names point into the services strings, so that list must not change while they are in use.
int32_t InitializeEx(int32_t* count, const char** names) {
  *count = int32_t(g_fake.services.size());
  for (size_t i = 0; i < g_fake.services.size() && i < size_t(kReporterMaxServices); ++i)
    names[i] = g_fake.services[i].c_str();
  return g_fake.initResult;
}
int32_t Report(int32_t type, const uint8_t* instance, const uint8_t* provider, uintptr_t, const char* sessionName,
               const char* mapName, int32_t localSlot, int32_t playerCount, ReporterPlayerInfo** players,
               ReporterScoreBoard** boards) {
  FakeReportCall call{type, sessionName, mapName ? mapName : "", localSlot, playerCount, {}, {}, {},
                      std::vector<uint8_t>(instance, instance + 16), std::vector<uint8_t>(provider, provider + 16)};
  // Every slot is read whatever playerCount says, so all the player and board pointers must be
  // valid. Records are copied because the caller may reuse them after the call.
  for (int i = 0; i < kReporterSlots; ++i) {
    call.players.push_back(*players[i]);
    call.scores.push_back(boards[i]->score);
    std::vector<ReporterScoreLine> lines;
    for (int k = 0; k < boards[i]->lineCount; ++k) lines.push_back(*boards[i]->lines[k]);
    call.lines.push_back(lines);
  }
  g_fake.reports.push_back(call);
  return 0;
}
int32_t ReportGameChat(ReporterPlayerInfo* player, const char* text) {
  g_fake.chats.emplace_back(player && player->name ? player->name : "", text);
  return 0;
}
int32_t SetCallbacks(ReporterReportCallback report, ReporterMessageCallback message) {
  g_fake.reportCallback = report;
  g_fake.messageCallback = message;
  return 0;
}
int32_t IntervalTimer() { return ++g_fake.timers; }
int32_t Terminate() { return ++g_fake.terminated; }

constexpr ReporterLibrary kFakeLibrary = {Enable,         GetVersion,   InitializeEx,  Report,
                                          ReportGameChat, SetCallbacks, IntervalTimer, Terminate};

}  // namespace

FakeReporterScope::FakeReporterScope(std::vector<std::string> services) : fake(g_fake) {
  // Resetting first keeps an earlier scope's calls out of this one.
  g_fake = FakeReporter{};
  g_fake.services = std::move(services);
  Reporter_SetBuiltInLibrary(&kFakeLibrary);
}

FakeReporterScope::~FakeReporterScope() {
  // Reporting ends while the fake is still installed, and only then is the table withdrawn.
  Reporter_Terminate();
  Reporter_SetBuiltInLibrary(nullptr);
}
