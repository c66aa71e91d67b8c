// Feature definition documents (features\*.vks) for the tests, the fuzz seeds and the demo data,
// and the animation file their flat types play.
#pragma once
#include <string>
#include <vector>

#include "tests/support/archive_builder.h"
#include "tests/support/weapon_fixtures.h"

// One feature section: its name and its keys in order.
struct FeatureDesc {
  std::string name;
  FixtureKeys keys;
};

// The document: one section per feature, in order.
std::string Fixture_FeatureVks(const std::vector<FeatureDesc>& features);
// A flat type of one cell without an animation file, such as the map tests place.
FeatureDesc Fixture_PlainFeature(const std::string& name, FixtureKeys more = {});
// Keeps the document made of these sections as the feature definitions of the game.
void Fixture_AddFeatureDefinitions(const std::vector<FeatureDesc>& features);
// An ANM file whose sequences have the given frame counts: frame f of sequence i is 4 x 4 pixels
// of colour 16 i + f + 1, two ticks long; none loops.
FixtureBytes Fixture_FeatureAnm(const std::vector<std::pair<std::string, int>>& sequences);

// The first broken rule of the map's features, or "": every origin cell names a loaded type and
// its footprint lies inside the map, every further cell leads to an origin whose footprint covers
// it, and every slot flag names an active or resting slot of that cell and type.
std::string Fixture_CheckFeatures();
