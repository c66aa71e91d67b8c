// A stand-in for the optional online services library, built as "online.so" for the tests: it
// answers the four calls the program makes, as the test tells it through FakeOnline_Control.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tests/support/fake_online_control.h"

namespace {
FakeOnlineControl g_control = {3, 1, {}, {}, 0, {}, 0, {}, 0, -1, nullptr};
}

extern "C" {

FakeOnlineControl* FakeOnline_Control() { return &g_control; }

uint32_t ONLGetVersion() { return g_control.version; }

int ONLLoadConfigFile(const char* path, void* config, int size) {
  if (g_control.fault) throw std::runtime_error("fault");
  std::snprintf(g_control.lastPath, sizeof g_control.lastPath, "%s", path);
  if (size == int(sizeof g_control.config)) std::memcpy(config, g_control.config, sizeof g_control.config);
  return g_control.loadAnswer;
}

int ONLGetLinkInfo(void* table) {
  if (g_control.fault) throw std::runtime_error("fault");
  std::memcpy(table, g_control.links, sizeof g_control.links);
  return g_control.linkCount;
}

int ONLProcessButtonCommand(int32_t identifier, char* buffer, int size, const char* (*translate)(const char*)) {
  if (g_control.fault) throw std::runtime_error("fault");
  g_control.lastRunIdentifier = identifier;
  g_control.lastTranslate = translate;
  if (g_control.runAnswer != 0 && size > 0) std::snprintf(buffer, size_t(size), "%s", g_control.runMessage);
  return g_control.runAnswer;
}
}
