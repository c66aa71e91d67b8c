// The data folder of a fuzz target that reads files through the game's loaders: made once per
// process, with its own user data folder and a fresh game state. make runs once, after both,
// to set what the target needs and list the files it starts with; the process ends if they
// cannot be written.
#pragma once
#include <functional>
#include <vector>

#include "tests/support/archive_builder.h"
#include "tests/support/tempdir.h"

TempDir& Fixture_FuzzDataFolder(const std::function<std::vector<FixtureFile>()>& make);
