// The score reporter of online games. Stand-in: nothing is reported.
#pragma once

void Reporter_ReportChat(const char* line);
constexpr int kReportPlayerJoined = 2;
constexpr int kReportPlayerLeft = 3;
constexpr int kReportPlayerOut = 4;
constexpr int kReportAlliance = 4;
// Reports a game event (kReport*). Stand-in: the last kind is kept, nothing is sent.
void Reporter_Report(int kind);
int Reporter_LastReport();
// The score reporter's interval timer, run about once a second in a game. Stand-in: nothing is
// reported.
void Reporter_IntervalTimer();
// Ends score reporting. Stand-in: nothing to end.
void Reporter_Terminate();
// Starts score reporting from the connection screens; 1 when its screen opened. Stand-in: no
// score reporting is offered, so no screen opens.
int NetGui_StartScoreReporting();
