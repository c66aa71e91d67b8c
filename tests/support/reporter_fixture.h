// A score-reporting library inside the test program: it offers the services given, records
// every call and what it was given, and answers as a real library would.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/reporter.h"

struct FakeReportCall {
  int32_t type;
  std::string sessionName, mapName;
  int32_t localSlot, playerCount;
  std::vector<ReporterPlayerInfo> players;  // the ten records as they were at the call
  std::vector<std::vector<ReporterScoreLine>> lines;
  std::vector<int32_t> scores;
  std::vector<uint8_t> instance;
  std::vector<uint8_t> provider;
};

struct FakeReporter {
  std::vector<std::string> services;
  int32_t version = 0;  // non-zero: does not serve the product
  int32_t initResult = 0;
  std::vector<FakeReportCall> reports;
  std::vector<std::pair<std::string, std::string>> chats;  // speaker, text
  std::vector<uint32_t> enabled;
  std::string product;
  int timers = 0;
  int terminated = 0;
  ReporterReportCallback reportCallback = nullptr;
  ReporterMessageCallback messageCallback = nullptr;
};

// While it lives, the built-in library is the fake (one at a time); reporting ends after it.
class FakeReporterScope {
 public:
  explicit FakeReporterScope(std::vector<std::string> services = {});
  ~FakeReporterScope();
  FakeReporterScope(const FakeReporterScope&) = delete;
  FakeReporterScope& operator=(const FakeReporterScope&) = delete;
  FakeReporter& fake;
};
