#include "net/reporter.h"

void Reporter_ReportChat(const char*) {}
