// A test with its own content root and user data folder, a fresh game state and fatal errors
// turned into exceptions.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/cmdline.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/session_fixture.h"
#include "tests/support/tempdir.h"

// Gives each test two temporary folders, one for game content and one for user data, and points
// the file layer at them before it builds the fresh game state. Tests then fill the folders
// through Content and User. Teardown resets the command line and the content root, so that later
// tests do not look into this one's folder.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = dir_.Path() + "/content";
    user_ = dir_.Path() + "/user";
    std::filesystem::create_directories(content_);
    std::filesystem::create_directories(user_);
    Fixture_SetUserDir(user_);
    Files_SetContentRoot(content_);
    Main_ParseCommandLine("", "kelvane");  // no language
    Fixture_FreshGameState();
  }
  void TearDown() override {
    Main_ParseCommandLine("", "kelvane");
    Files_SetContentRoot(".");
  }
  // A failed ASSERT_TRUE leaves only this helper; the test body goes on.
  void Content(const std::vector<FixtureFile>& files) { ASSERT_TRUE(Fixture_WriteTree(content_, files)); }
  void Content(const std::string& path, const FixtureBytes& data) { Content({{path, data}}); }
  void User(const std::string& path, const FixtureBytes& data) { ASSERT_TRUE(Fixture_WriteTree(user_, {{path, data}})); }

  TempDir dir_;
  FatalTrap trap_;
  std::string content_, user_;
};
