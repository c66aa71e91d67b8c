// The mission loader on hostile mission descriptions: each input is a map's ".PXM" file, read
// as a skirmish, a multiplayer and a campaign mission and scanned for the map list. Every load
// succeeds or fails cleanly (a malformed text raises its fatal error, caught here), and what it
// leaves in the campaign object keeps its rules: terminated texts, start positions with their
// indexes, unplaced features unnamed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "platform/dialogs.h"
#include "session/campaign.h"
#include "session/skirmish.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/fuzz_folder.h"
#include "tests/support/mission_builder.h"

namespace {

// Writes each input over the one map description in a small data folder, then drives the campaign
// object through skirmish, multiplayer and campaign creation in turn, with its rules checked after
// each load. All of this works on the shared g_gameState. A fatal error cuts the sequence short
// for that input, but the cleanup after the catch still runs, so the next input must find no
// campaign left.
TempDir& Folder() {
  return Fixture_FuzzDataFolder([] {
    Dialog_SetSink([](const std::string&, const std::string&, DialogKind) {});
    return std::vector<FixtureFile>{
        {"camps/fuzz.VKS", Fixture_Text(Fixture_CampaignVks({{{"missionname", "Fuzz"}, {"missionfile", "fuzz"}}}))},
        {"maps/fuzz.PXM", {}}};
  });
}

// N is deduced from the array itself, so the search stops at the field's own end; strnlen returns
// N exactly when no terminator was found.
template <size_t N>
void CheckText(const char (&text)[N]) {
  if (strnlen(text, N) == N) std::abort();
}

void Check() {
  const Campaign* c = g_gameState->campaign;
  if (!c) std::abort();
  for (const auto& path : c->filePaths) CheckText(path);
  CheckText(c->missionName);
  CheckText(c->mapDisplayName);
  CheckText(c->missionDescription);
  CheckText(c->planet);
  CheckText(c->memory);
  CheckText(c->numPlayers);
  int starts = 0;
  for (const MissionSpecial& s : c->specials) {
    if (s.kind != 0 && s.kind != kMissionSpecialStartPosition) std::abort();
    // An entry of kind 0 must also have index 0, so a half-filled entry is caught.
    if (s.index < 0 || (s.kind == 0 && s.index != 0)) std::abort();
    starts += s.kind == kMissionSpecialStartPosition;
  }
  // The count has to agree with the entries themselves, and the loop below then looks each start
  // position up again by its own index.
  if (Campaign_CountStartPositions() != starts) std::abort();
  for (const MissionSpecial& s : c->specials) {
    Vec3i p{};
    if (s.kind == kMissionSpecialStartPosition && !Campaign_GetStartPosition(&p, s.index)) std::abort();
  }
  for (const MissionFeature& f : c->features) {
    CheckText(f.name);
    // One negative coordinate is enough to make a feature unplaced. The first seed's tree, with
    // XPos 3 and ZPos -1, aims at this rule.
    if ((f.x < 0 || f.z < 0) && f.name[0]) std::abort();
  }
  // Briefing text may only exist together with the path in its slot.
  if (c->briefingText && !c->filePaths[kCampaignSlotBriefing][0]) std::abort();
}

void Exercise(uint8_t choice) {
  SkirmishInfo skirmish{};
  // Slots 0 up to choice % 5 get controller 2 and the rest 0: a choice of 7 fills slots 0, 1 and
  // 2. Slot 0 is filled for every choice.
  for (int i = 0; i < kSkirmishSlots; ++i) skirmish.slots[i].controller = i <= choice % 5 ? 2 : 0;
  g_gameState->skirmishInfo = &skirmish;
  g_gameState->settings.difficulty = choice % 4;  // 3 is no difficulty
  try {
    Campaign_Create(kGameTypeSkirmish);
    Campaign_SelectMission("fuzz");
    Check();
    Campaign_GetMapChecksum();
    Campaign_Create(kGameTypeMultiplayer);
    Campaign_SelectFirstMap(choice & 1);
    Check();
    Campaign_Create(kGameTypeCampaign);
    Campaign_Load("fuzz");
    Check();
    Campaign_NextMission();
    Check();
  } catch (const FatalError&) {
  }
  // The pointer refers to a local of this function, so it must be cleared before returning.
  g_gameState->skirmishInfo = nullptr;
  Campaign_Free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file has to be replaced before the loads; carrying on after a failed write would test the
  // previous input again.
  if (!Fixture_WriteHostFile(Folder().File("maps/fuzz.PXM"), FixtureBytes(data, data + size))) std::abort();
  FatalTrap trap;
  // The middle byte serves both as mission text and as the choice of settings; an empty input has
  // no byte to read, so it uses 0.
  Exercise(size ? data[size / 2] : 0);
  if (g_gameState->campaign) std::abort();
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  MissionSchemaDesc net = Fixture_StartSchema("Network 1", {{100, 200}, {300, 400}});
  net.specials.push_back(Fixture_Special("StartPos", 5, 6));
  net.features = {{{"Featurename", "tree"}, {"XPos", "3"}, {"ZPos", "-1"}}};
  MissionSchemaDesc medium{"Medium", {{"HumanMetal", "500"}, {"MeteorWeapon", "ROCK"}, {"MeteorRadius", "9"}}, {}, {}, {}};
  medium.units = {{{"Unitname", "DEMOTANK"}, {"Player", "2"}, {"XPos", "40000"}, {"Angle", "-90"},
                   {"InitialMission", "M 1 2"}, {"InitialGroup", "255"}}};
  // The second text holds awkward numbers: 1e300 is beyond the range of a 32-bit float, and a NaN
  // fails every ordered comparison, so it can slip through a range test.
  const std::string texts[] = {
      Fixture_MissionPxm({{{"brief", "b"}, {"missiondescription", "Hills"}, {"maxunits", "0"}}, {net, medium}}),
      Fixture_MissionPxm({{{"tidalstrength", "1e300"}, {"killmul", "nan"}},
                          {Fixture_StartSchema("Network 4", {{1, 1}}), {"Easy", {}, {}, {}, {}}}}),
  };
  for (const auto& t : texts) seeds->emplace_back(t.begin(), t.end());
  return seeds->size();
}
