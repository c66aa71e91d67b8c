// Sight tables ("gamedata\los.vks") and sight pictures built in code for the tests, the fuzz
// seeds, the benchmark and the demo data: the text of a set of tables, rays that fill a disc,
// and a disc picture.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tests/support/anm_builder.h"

// The pairs (a, b) of one line, ordered outward; a table's quarter-turn lines.
using LosLineDesc = std::vector<std::pair<int, int>>;
using LosTableDesc = std::vector<LosLineDesc>;

// [TABLEINFO] numtables, then [TABLEn] numlines with line1.. as "k, a1, b1, ...".
std::string Fixture_LosVks(const std::vector<LosTableDesc>& tables);
// lines rays from the source's square toward the edge of a quarter turn, each holding the
// squares within reach squares of the source, outward. Integer arithmetic only, so the same
// table comes out everywhere.
LosTableDesc Fixture_LosRays(int reach, int lines);
// A sight picture: the squares within radius of the centre (colour 1 on transparent 0), its
// origin on the centre.
AnmFrameDesc Fixture_SightDisc(int radius);
