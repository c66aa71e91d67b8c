// A test's content root made by the demo data generator from demo/src, with its own user data
// folder; the content root goes back to "." afterwards.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "tests/support/demo_data.h"
#include "tests/support/session_fixture.h"
#include "tests/support/tempdir.h"

// The skirmish map of the demo data set.
constexpr const char* kDemoMapName = "greenvale";

class DemoDataFolder {
 public:
  DemoDataFolder() {
    std::string error;
    EXPECT_TRUE(DemoData_Generate(KELVANE_SOURCE_DIR "/demo/src", temp_.File("data"), &error)) << error;
    Files_SetContentRoot(temp_.File("data"));
    Fixture_SetUserDir(temp_.File("user"));
  }
  ~DemoDataFolder() { Files_SetContentRoot("."); }
  std::string User(const std::string& rel) const { return temp_.File("user/" + rel); }
  std::string Content(const std::string& rel) const { return temp_.File("data/" + rel); }
  std::string UserRoot() const { return temp_.File("user"); }

 private:
  TempDir temp_;
};

// The text of a scenario of the demo set, demo/scenarios/<file>; empty when it cannot be read.
inline std::string DemoScenarioText(const std::string& file) {
  std::ifstream in(KELVANE_SOURCE_DIR "/demo/scenarios/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
