#include "net/reporter.h"

void Reporter_ReportChat(const char*) {}

namespace {
int g_lastReport = 0;
}  // namespace

void Reporter_Report(int kind) { g_lastReport = kind; }
int Reporter_LastReport() { return g_lastReport; }
void Reporter_IntervalTimer() {}
void Reporter_Terminate() {}
int NetGui_StartScoreReporting() { return 0; }
