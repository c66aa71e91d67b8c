// Score reporting: the optional score-reporting library ("reporter.dll", on this platform
// "reporter.so" in the program folder, never searched for). While reporting is on, the program
// tells the library every important event of a network session with a snapshot of every
// player's information and scores, passes chat lines on and runs the library's timer; the
// library may ask for a report or show a message. Without the library nothing is reported and
// everything else works.
#pragma once
#include <cstdint>

constexpr int kReportBattleRoom = 1;
constexpr int kReportPlayerJoined = 2;
constexpr int kReportPlayerLeft = 3;
constexpr int kReportPlayerOut = 4;
constexpr int kReportAlliance = 4;
constexpr int kReportMapChanged = 5;
constexpr int kReportGameStarted = 6;
constexpr int kReportGameEnded = 7;
constexpr int kReportSessionLeft = 8;

constexpr int kReporterSlots = 10;
constexpr int kReporterScoreLines = 9;
constexpr int kReporterMaxServices = 16;

// "PlayerInfo%d": flags 1 present, 2 computer player, 4 watcher, 8 host.
struct ReporterPlayerInfo {
  const char* name;
  int32_t dpid;
  int32_t flags;
  const char* side;  // "Raz" for side 0, "Zede" for side 1
  int32_t allyCount;
  ReporterPlayerInfo** allies;  // "Allies%d": the allies' records, then nulls
};
struct ReporterScoreLine {
  const char* name;
  int32_t value;
};
struct ReporterScoreBoard {
  int32_t score;
  int32_t lineCount;
  ReporterScoreLine** lines;  // "ppScores%d"
};

using ReporterReportCallback = int32_t (*)(int32_t type);
using ReporterMessageCallback = int32_t (*)(const char* text, int32_t kind);

// The library's entry points, by their export names "_RIEnable@4" ... "_RITerminate@0".
struct ReporterLibrary {
  int32_t (*enable)(uint32_t serviceMask);
  int32_t (*getVersion)(const char* product);
  int32_t (*initializeEx)(int32_t* serviceCount, const char** serviceNames);  // 16 names
  int32_t (*report)(int32_t type, const uint8_t* instance, const uint8_t* provider, uintptr_t interfaceValue,
                    const char* sessionName, const char* mapName, int32_t localSlot, int32_t playerCount,
                    ReporterPlayerInfo** players, ReporterScoreBoard** boards);
  int32_t (*reportGameChat)(ReporterPlayerInfo* player, const char* text);
  int32_t (*setCallbacks)(ReporterReportCallback report, ReporterMessageCallback message);
  int32_t (*intervalTimer)();
  int32_t (*terminate)();
};
// A library linked into the program instead of the file (null: the file); tests use it.
void Reporter_SetBuiltInLibrary(const ReporterLibrary* library);

// Loads and starts the library: 0 started (the count may be 0), 2 failed, 4 not available for
// this connection. The service count and the table of service names into the outputs.
int Reporter_Start(int32_t* count, const char* const** names);
// The start as the connection screens call it; 1 when REPORT.GUI opened.
int NetGui_StartScoreReporting();
void NetGui_ReportHandler(struct GuiManager* manager);
// Reports an event (kReport*): 0 done, 1 no score arrays, 4 reporting off.
int Reporter_Report(int type);
// Passes a chat line on; 4 when reporting is off.
int Reporter_ReportChat(const char* text);
// Once a frame: the library's timer.
void Reporter_IntervalTimer();
void Reporter_Terminate();
int Reporter_IsLoaded();
// The score of a slot: (ticks / 60) x the map's time factor plus kills x its kill factor,
// each cut to a whole number.
int32_t Reporter_Score(int32_t ticks, int32_t kills, float timeMul, float killMul);
// The callbacks the library is given.
int32_t Reporter_OnLibraryReport(int32_t type);
int32_t Reporter_OnLibraryMessage(const char* text, int32_t kind);
