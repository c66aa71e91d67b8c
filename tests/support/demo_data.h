// The demo data generator: turns the text sources of demo/src into the files of the demo data
// set (palette, ANM sets, logos and textures, fonts drawn as glyph art, pictures drawn by rules,
// models from piece lists, version, side data, sound, weapon and feature documents, maps from
// the map tool's language, unit scripts from the assembler's, sight tables from rays, sight
// pictures from discs) through the fixture builders, and copies the text documents of
// demo/src/files (unit definitions, movement classes) as they are, below an output folder.
#pragma once
#include <string>
#include <vector>

#include "tests/support/archive_builder.h"

// The files made from the sources in srcFolder; false with a message naming the source line
// that could not be read.
bool DemoData_Build(const std::string& srcFolder, std::vector<FixtureFile>* files, std::string* error);
// Builds the files and writes them below outFolder.
bool DemoData_Generate(const std::string& srcFolder, const std::string& outFolder, std::string* error);
