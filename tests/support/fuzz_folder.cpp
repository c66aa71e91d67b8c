/*
 * Sets up a fuzz target's data folder on the first call; later calls return the same one and
 * ignore their make.
 */
#include "tests/support/fuzz_folder.h"

#include <cstdlib>

#include "platform/files.h"
#include "tests/support/session_fixture.h"

TempDir& Fixture_FuzzDataFolder(const std::function<std::vector<FixtureFile>()>& make) {
  static TempDir dir;
  static const bool ready = [&] {
    Files_SetContentRoot(dir.Path());
    Fixture_SetUserDir(dir.File("user"));
    Fixture_FreshGameState();
    return Fixture_WriteTree(dir.Path(), make());
  }();
  if (!ready) std::abort();
  return dir;
}
