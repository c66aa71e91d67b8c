// The score reporter of online games. Stand-in: nothing is reported.
#pragma once

void Reporter_ReportChat(const char* line);
