/*
 * Reads a mission or map description into the Campaign object and the game state.
 * Campaign_LoadMission first drops the previous mission's conditions and settings, then opens the
 * description, reads its "GlobalHeader", picks a schema and reads that schema's resources, meteor
 * shower, units, specials and features. The steps share the document's cursor: Campaign_PickSchema
 * leaves it on the chosen schema, where ReadSchema takes it up, while Campaign_ReadMissionObjects
 * finds the schema again by name. A load that fails returns 0 with the old settings already gone.
 */
#include "session/missionfile.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/rcstring.h"
#include "foundation/textcase.h"
#include "foundation/translate.h"
#include "foundation/vks.h"
#include "net/session.h"
#include "platform/dialogs.h"
#include "session/campaign.h"
#include "session/conditions.h"
#include "session/skirmish.h"
#include "ui/gui/dialogs.h"
#include "world/gamedata.h"
#include "world/meteor.h"

namespace {

constexpr int kUnitLimitMin = 20, kUnitLimitMax = 500;  // the range the unit array is made for
constexpr int kTextSize = 256;

Campaign& Object() { return *g_gameState->campaign; }

// The format takes exactly one string, so a fixed text is passed as the argument of "%s".
void ShowMessage(const char* format, const char* argument) {
  char text[512];
  std::snprintf(text, sizeof text, format, argument);
  Gui_MessageBox(&g_gameState->gui, text, 480, 1, 0);
}

// A number of the text as a float: past the float range it becomes infinite (a plain
// conversion would be undefined).
float ToFloat(double v) {
  if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return v > 0 ? INFINITY : -INFINITY;
  return float(v);
}

bool LoadDescription(VksDocument* doc, const char* name) {
  char path[kGameDataPathMax];
  return GameData_MakePath(path, "Maps", name, "PXM") && Vks_LoadFile(doc, path);
}

// The old manager's contents are freed before the manager itself, and the new one is initialised
// here because ReadHeader later fills it from the mission.
void ReplaceConditions() {
  GameState& gs = *g_gameState;
  if (gs.conditions) {
    Condition_FreeAll(gs.conditions);
    delete gs.conditions;
  }
  gs.conditions = new ConditionManager{};
  Condition_InitManager(gs.conditions);
}

// Sets the map values to -1 so that a load failing before the header is read does not keep the
// previous mission's. ReadHeader and ReadSchema later replace them, with 0 for a key the file
// lacks.
void ResetMissionSettings(Campaign& c) {
  c.mapSettings.surfaceMetal = -1;
  c.mapSettings.minWindSpeed = c.mapSettings.maxWindSpeed = -1;
  c.mapSettings.gravity = -1;
  c.mapSettings.tidalStrength = -1.0f;
  c.mapSettings.lavaWorld = 0;
  c.noSeaLevelTrigger = 0;
  c.planet[0] = c.missionDescription[0] = '\0';
  Campaign_FreeMissionObjects();
}

// The campaign's current "MISSION%d" section: its name, and its mission file into doc and
// mapName. 0 after the message box of the failure.
int OpenCampaignMission(Campaign& c, VksDocument* doc, char* mapName) {
  char block[32];
  std::snprintf(block, sizeof block, "MISSION%d", c.missionIndex);
  // The campaign document outlives this call and its cursor may stand elsewhere from an earlier
  // lookup, so the search starts again from the top.
  Vks_ResetCursor(&c.document);
  if (!Vks_SelectBlock(&c.document, block)) {
    ShowMessage("The requested mission file, %s, does not exist.", block);
    return 0;
  }
  Vks_CopyLocalizedString(&c.document, c.missionName, "missionname", sizeof c.missionName, nullptr);
  // The null default makes the result tell whether the key exists; a section without "missionfile"
  // ends the load.
  if (!Vks_CopyString(Vks_GetCursor(&c.document), mapName, "missionfile", kTextSize, nullptr)) {
    ShowMessage("%s", "Old KOD format no longer supported!");
    return 0;
  }
  if (!LoadDescription(doc, mapName)) {
    ShowMessage("Hey, joker!  There is no mission defintion for this mission: %s", mapName);
    return 0;
  }
  if (!Vks_SelectBlock(doc, "GlobalHeader")) {
    ShowMessage("Hey, joker!  Mission file %s is corrupt (no header found).", mapName);
    return 0;
  }
  const int32_t limit = Vks_GetInt(Vks_GetCursor(doc), "maxunits", 200);
  // A mission asking for 1000 units gets 500, one asking for 5 gets 20, and one that says nothing
  // gets 200. Skirmish and multiplayer maps do not pass here and keep the limit already set.
  g_gameState->settings.gameUnitLimit = uint16_t(std::clamp(limit, kUnitLimitMin, kUnitLimitMax));
  return 1;
}

// A skirmish or multiplayer map's description, by its name or else by the source text whose
// translation the name is; the name that loaded goes to mapName.
int OpenMapDescription(Campaign& c, const char* name, VksDocument* doc, char* mapName) {
  std::snprintf(c.missionName, sizeof c.missionName, "%s", name);
  if (!LoadDescription(doc, name)) {
    name = Vks_UntranslateText(name);
    if (!name || !LoadDescription(doc, name)) return 0;
  }
  // missionName keeps the name as the caller gave it, while mapName gets the one whose description
  // loaded, so that the terrain file is looked for under the same name as the description.
  std::snprintf(mapName, kTextSize, "%s", name);
  return 1;
}

void SetLocalizedPath(VksDocument* doc, int slot, const char* key, const char* folder, const char* extension) {
  char name[kTextSize];
  Vks_CopyLocalizedString(doc, name, key, sizeof name, nullptr);
  Campaign_SetFilePath(slot, folder, name, extension);
}

void SetPath(const VksNode* node, int slot, const char* key, const char* folder, const char* extension) {
  char name[kTextSize];
  Vks_CopyString(node, name, key, sizeof name, "");
  Campaign_SetFilePath(slot, folder, name, extension);
}

// The keys of "GlobalHeader" (the document's cursor), in the order they are read.
void ReadHeader(Campaign& c, VksDocument* doc) {
  GameState& gs = *g_gameState;
  const VksNode* h = Vks_GetCursor(doc);
  c.headerChecksum = h->checksum;
  SetLocalizedPath(doc, kCampaignSlotBriefing, "brief", "camps\\briefs", "TXT");
  Campaign_LoadBriefing();
  SetLocalizedPath(doc, kCampaignSlotNarration, "narration", "camps\\briefs", "WAV");
  SetLocalizedPath(doc, kCampaignSlotHint, "missionhint", "camps\\hints", "TXT");
  SetPath(h, kCampaignSlotGlamour, "glamour", "", "PCX");
  SetPath(h, kCampaignSlotGlamourSound, "glamoursound", "camps\\briefs", "WAV");
  SetPath(h, kCampaignSlotUseOnlyUnits, "UseOnlyUnits", "camps\\useonly", "VKS");
  gs.singleRules.mapping = Vks_GetInt(h, "mapping", 0);
  gs.singleRules.lineOfSight = Vks_GetInt(h, "lineofsight", 0);
  // The line-of-sight type and the commander rule are fixed for these rules and not read from the
  // mission.
  gs.singleRules.losType = 1;
  gs.singleRules.commanderDeath = 0;
  Vks_CopyString(h, c.memory, "memory", sizeof c.memory, "");
  Vks_CopyString(h, c.numPlayers, "numplayers", sizeof c.numPlayers, "");
  Vks_CopyString(h, c.planet, "Planet", sizeof c.planet, "");
  gs.endGame.screen.noMovie = Vks_GetInt(h, "nomovie", 0);
  char description[kCampaignTextSize];
  Vks_CopyString(h, description, "missiondescription", sizeof description, "No description available");
  // The translation is looked up in lower case. When the lookup gives back the same lower-case
  // text, no translation was found and the description keeps its own capitals: an untranslated
  // "Hold The Pass" is not shown as "hold the pass".
  RcString lower(description);
  Str_ToLower(lower);
  const char* translated = Vks_Translate(lower.c_str());
  std::snprintf(c.missionDescription, sizeof c.missionDescription, "%s",
                std::strcmp(lower.c_str(), translated) == 0 ? description : translated);
  c.mapSettings.minWindSpeed = Vks_GetInt(h, "minwindspeed", 0);
  c.mapSettings.maxWindSpeed = Vks_GetInt(h, "maxwindspeed", 0);
  c.mapSettings.gravity = Vks_GetInt(h, "gravity", 0);
  c.mapSettings.tidalStrength = ToFloat(Vks_GetDouble(h, "tidalstrength", 0));
  c.mapSettings.lavaWorld = Vks_GetInt(h, "lavaworld", 0);
  c.noSeaLevelTrigger = Vks_GetInt(h, "nosealeveltrigger", 0);
  c.waterDoesDamage = Vks_GetInt(h, "waterdoesdamage", 0);
  c.waterDamage = Vks_GetInt(h, "waterdamage", 0);
  // Needs the manager that ReplaceConditions created, since the mission's conditions are stored in
  // it.
  Condition_ReadMission(gs.conditions, h);
  c.killMul = ToFloat(Vks_GetDouble(h, "killmul", 0));
  c.timeMul = ToFloat(Vks_GetDouble(h, "timemul", 0));
}

// The keys of the chosen schema block.
void ReadSchema(Campaign& c, const VksNode* s) {
  // Index 0 holds the human's start resources and index 1 the computer's; clearing the arrays
  // first leaves the other entries at 0 and not at an earlier mission's values.
  std::fill(std::begin(c.startMetal), std::end(c.startMetal), 0.0f);
  std::fill(std::begin(c.startEnergy), std::end(c.startEnergy), 0.0f);
  c.startMetal[0] = float(Vks_GetInt(s, "HumanMetal", 0));
  c.startEnergy[0] = float(Vks_GetInt(s, "HumanEnergy", 0));
  c.startMetal[1] = float(Vks_GetInt(s, "ComputerMetal", 0));
  c.startEnergy[1] = float(Vks_GetInt(s, "ComputerEnergy", 0));
  c.mapSettings.surfaceMetal = Vks_GetInt(s, "SurfaceMetal", 0);
  char profile[kTextSize];
  Vks_CopyString(s, profile, "aiprofile", sizeof profile, "");
  // A missing and an empty "aiprofile" both lead to the profile named "default".
  Campaign_SetFilePath(kCampaignSlotAiProfile, "ai", profile[0] ? profile : "default", "txt");
  Campaign_ReadMeteorShower(s);
}

// Whether a special names a start position; its number after "StartPos" (-1 without digits).
bool StartPosition(const VksNode* special, int32_t* number) {
  char what[kTextSize];
  Vks_CopyString(special, what, "specialwhat", sizeof what, "");
  constexpr std::string_view kPrefix = "StartPos";
  // The length is tested first because the view takes a fixed eight characters and would run past
  // the end of a shorter text.
  if (std::strlen(what) < kPrefix.size() || !Text_EqualsNoCase(std::string_view(what, kPrefix.size()), kPrefix))
    return false;
  const char* digits = what + kPrefix.size();
  *number = -1;
  if (*digits < '0' || *digits > '9') return true;
  const char* end = digits + std::strspn(digits, "0123456789");
  if (std::from_chars(digits, end, *number).ec != std::errc()) *number = INT32_MAX;  // too many digits
  return true;
}

int CountStartPositions(const VksNode* schema) {
  const VksNode* specials = Vks_FindChild(schema, "specials");
  int count = 0;
  int32_t number;
  for (int i = 0; i < Vks_GetChildCount(specials); ++i) count += StartPosition(Vks_GetChild(specials, i), &number);
  return count;
}

// The player count a network schema should fit: the last slot that holds a player.
int WantedPlayers(int gameType) {
  const GameState& gs = *g_gameState;
  int wanted = 0;
  if (gameType == kGameTypeSkirmish) {
    for (int i = 0; gs.skirmishInfo && i < kSkirmishSlots; ++i)
      if (gs.skirmishInfo->slots[i].controller != 0) wanted = i + 1;
  } else if (gameType == kGameTypeMultiplayer) {
    // Both -1 and 0 mark a table entry without a player.
    for (int i = 0; i < kPlayerSlots; ++i)
      if (const int32_t entry = Net_GetSlotTableEntry(i); entry != -1 && entry != 0) wanted = i + 1;
  } else {
    wanted = gs.playerCount;
  }
  return wanted;
}

// The schema block "Schema n" below "GlobalHeader", or null.
VksNode* SelectSchema(VksDocument* doc, int n) {
  Vks_ResetCursor(doc);
  if (!Vks_SelectBlock(doc, "GlobalHeader")) Env_FatalError("Very bad news!  No MSG!");
  char name[kSchemaNameSize];
  std::snprintf(name, sizeof name, "Schema %i", n);
  return Vks_SelectBlock(doc, name) ? Vks_GetCursor(doc) : nullptr;
}

void ReadUnits(Campaign& c, const VksNode* block) {
  for (int i = 0; i < Vks_GetChildCount(block); ++i) {
    const VksNode* n = Vks_GetChild(block, i);
    auto text = [n](const char* key) {
      const char* v = Vks_GetString(n, key);
      // A missing key becomes an empty string, because building a std::string from null is
      // undefined.
      return std::string(v ? v : "");
    };
    MissionUnit u{};
    u.unitname = text("Unitname");
    u.ident = text("Ident");
    u.initialOrders = text("InitialMission");
    // Pixels to 16.16 in the field's 32 bits, as the placement reads them.
    u.x = int32_t(uint32_t(Vks_GetInt(n, "XPos", 0)) << 16);
    u.y = int32_t(uint32_t(Vks_GetInt(n, "YPos", 0)) << 16);
    u.z = int32_t(uint32_t(Vks_GetInt(n, "ZPos", 0)) << 16);
    // Degrees become 65536ths of a turn: 90 gives 16384, and 270 gives 49152, which wraps to
    // -16384 in the signed 16-bit field. The product is formed in 64 bits because a large angle
    // would overflow 32.
    u.angle = int16_t(int64_t(Vks_GetInt(n, "Angle", 0)) * 65536 / 360);
    u.healthPercent = int16_t(Vks_GetInt(n, "HealthPercentage", 100));
    u.creationCountdown = Vks_GetInt(n, "CreationCountdown", 0);
    u.buildPriority = int16_t(Vks_GetInt(n, "BuildPriority", 0));
    const int32_t player = Vks_GetInt(n, "Player", 0);
    // A unit without a player, or with player 0, goes to player 1.
    u.player = uint8_t(player == 0 ? 1 : player);
    // The group number fills the masked bits and four switches are added to it. Each switch looks
    // only at the lowest bit of its value, so 1 turns it on and 2 does not.
    u.flags = uint8_t((Vks_GetInt(n, "InitialGroup", 0) & kMissionUnitGroupMask) |
                      ((Vks_GetInt(n, "MissionCriticalUnit", 0) & 1) ? kMissionUnitCritical : 0) |
                      ((Vks_GetInt(n, "AiIgnore", 0) & 1) ? kMissionUnitAiIgnore : 0) |
                      ((Vks_GetInt(n, "AiPriorityTarget", 0) & 1) ? kMissionUnitAiPriorityTarget : 0) |
                      ((Vks_GetInt(n, "Immunity", 0) & 1) ? kMissionUnitImmune : 0));
    c.units.push_back(std::move(u));
  }
}

void ReadSpecials(Campaign& c, const VksNode* block) {
  // Numbers the start positions that carry no digits, in file order: the first such "StartPos"
  // counts as 1 and the second as 2.
  int32_t numberless = 0;
  for (int i = 0; i < Vks_GetChildCount(block); ++i) {
    const VksNode* n = Vks_GetChild(block, i);
    MissionSpecial s{0, 0, int16_t(Vks_GetInt(n, "XPos", 0)), int16_t(Vks_GetInt(n, "ZPos", 0))};
    int32_t number = 0;
    if (StartPosition(n, &number)) {
      s.kind = kMissionSpecialStartPosition;
      if (number < 0) number = ++numberless;
      // Start positions are counted from 1 in the file and from 0 here: "StartPos1" gets index 0,
      // and "StartPos0" is held at 0 as well.
      s.index = number > 0 ? number - 1 : 0;
    }
    // Specials that are no start position are kept too, with kind 0.
    c.specials.push_back(s);
  }
}

void ReadFeatures(Campaign& c, const VksNode* block) {
  for (int i = 0; i < Vks_GetChildCount(block); ++i) {
    const VksNode* n = Vks_GetChild(block, i);
    MissionFeature f{};
    Vks_CopyString(n, f.name, "Featurename", sizeof f.name, "");
    f.x = Vks_GetInt(n, "XPos", -1);
    f.z = Vks_GetInt(n, "ZPos", -1);
    // A missing coordinate reads as -1 and is treated like a negative one, while 0 is a valid
    // place. The entry stays in the list with an empty name, so the list still has one entry per
    // feature block.
    if (f.x < 0 || f.z < 0) f.name[0] = '\0';  // not placed
    c.features.push_back(f);
  }
}

}  // namespace

// Only skirmish and multiplayer games use mapName, and a null one fails there; a campaign finds
// its mission through missionIndex. Without a campaign object nothing is touched.
int Campaign_LoadMission(const char* mapName) {
  if (!g_gameState->campaign) return 0;
  Campaign& c = Object();
  ReplaceConditions();
  ResetMissionSettings(c);
  VksDocument doc;
  char map[kTextSize];
  if (c.gameType == kGameTypeCampaign) {
    if (!OpenCampaignMission(c, &doc, map)) return 0;
  } else if (c.gameType == kGameTypeSkirmish || c.gameType == kGameTypeMultiplayer) {
    c.mapFileSize = 0;
    if (!mapName || !OpenMapDescription(c, mapName, &doc, map)) return 0;
  } else {
    return 0;
  }
  Campaign_SetFilePath(kCampaignSlotMap, "Maps", map, "TRN");
  // The campaign path has already selected "GlobalHeader" and the map path has not, so the cursor
  // is put back to the top and the header selected once more for both.
  Vks_ResetCursor(&doc);
  if (!Vks_SelectBlock(&doc, "GlobalHeader")) {
    ShowMessage("%s", "No GlobalHeader block in mission file!");
    return 0;
  }
  ReadHeader(c, &doc);
  char schema[kSchemaNameSize];
  if (!Campaign_PickSchema(c.gameType, &doc, schema)) {
    Dialog_MessageBox("Map error", "No suitable schema type in mission file!", DIALOG_ERROR);
    return 0;
  }
  // Relies on the cursor position that Campaign_PickSchema left behind; moving the cursor in
  // between would read the wrong block.
  ReadSchema(c, Vks_GetCursor(&doc));
  Campaign_ReadMissionObjects(schema, &doc);
  return 1;
}

// For a campaign the first schema of the player's difficulty wins, and if there is none the other
// difficulties follow in the order of the table: Medium tries Easy before Hard. For skirmish and
// multiplayer, all four network types are searched for the best fit in start positions. The result
// is 0 when nothing fits.
int Campaign_PickSchema(int gameType, VksDocument* document, char* schemaName) {
  static const char* const kCampaignOrders[3][3] = {
      {"Easy", "Medium", "Hard"}, {"Medium", "Easy", "Hard"}, {"Hard", "Medium", "Easy"}};
  static const char* const kNetworkOrder[4] = {"Network 1", "Network 2", "Network 3", "Network 4"};
  const char* const* order = nullptr;
  int types = 0;
  if (gameType == kGameTypeCampaign) {
    const int32_t difficulty = g_gameState->settings.difficulty;
    if (difficulty < 0 || difficulty > 2) return 0;
    order = kCampaignOrders[difficulty];
    types = 3;
  } else if (gameType == kGameTypeSkirmish || gameType == kGameTypeMultiplayer) {
    order = kNetworkOrder;
    types = 4;
  } else {
    return 0;
  }
  const int wanted = WantedPlayers(gameType);
  int best = 0, chosen = -1;
  for (int t = 0; t < types && !(gameType == kGameTypeCampaign && chosen >= 0); ++t) {
    for (int n = 0;; ++n) {
      const VksNode* schema = SelectSchema(document, n);
      // Schemas are numbered from 0 without gaps: the first number not found ends the search, so a
      // "Schema 3" behind a missing "Schema 2" is not seen.
      if (!schema) break;
      char type[kSchemaNameSize];
      Vks_CopyString(schema, type, "type", sizeof type, "");
      if (!Text_EqualsNoCase(type, order[t])) continue;
      if (gameType == kGameTypeCampaign) {
        chosen = n;
        break;
      }
      // Without a name buffer the caller only learns whether the map has a network schema at all,
      // so the first one found is enough and its start positions are not counted.
      if (!schemaName) return 1;
      const int count = CountStartPositions(schema);
      // An exact fit is taken at once and not given up for another count; until one turns up, a
      // larger count replaces a smaller. With 4 wanted, counts of 2, 8, 4 and 10 choose 2, then 8,
      // then 4, and the 10 is passed over. With none wanted, the last schema having a start
      // position is chosen.
      if (count >= 1 && (count == wanted || wanted == 0 || (best < count && best != wanted))) {
        best = count;
        chosen = n;
      }
    }
  }
  if (chosen < 0) return 0;
  // The search has moved the cursor on past the chosen schema, so it is selected again for the
  // caller to read.
  SelectSchema(document, chosen);
  if (schemaName) std::snprintf(schemaName, kSchemaNameSize, "Schema %i", chosen);
  return 1;
}

void Campaign_ReadMissionObjects(const char* schemaName, VksDocument* document) {
  if (!g_gameState->campaign) return;
  Campaign& c = Object();
  // The lists are emptied before the schema is looked up, so an unknown schema name leaves no
  // objects rather than those of the mission before.
  c.units.clear();
  c.specials.clear();
  c.features.clear();
  Vks_ResetCursor(document);
  if (!Vks_SelectBlock(document, "globalheader") || !Vks_SelectBlock(document, schemaName)) return;
  const VksNode* schema = Vks_GetCursor(document);
  ReadUnits(c, Vks_FindChild(schema, "units"));
  ReadSpecials(c, Vks_FindChild(schema, "specials"));
  ReadFeatures(c, Vks_FindChild(schema, "features"));
}

// The schema's "MeteorWeapon" key decides whether showers are on. Without it they are disabled,
// yet a default shower is still handed over. With it, a single zero or missing value among radius,
// density, duration and interval is enough to call for the defaults.
void Campaign_ReadMeteorShower(const VksNode* schema) {
  MeteorShower shower{};
  if (!Vks_CopyString(schema, shower.weaponName, "MeteorWeapon", kMeteorNameSize, nullptr)) {
    Meteor_Disable();
    Meteor_LoadDefaults(&shower);
    Meteor_SetShower(&shower);
    return;
  }
  shower.radius = Vks_GetInt(schema, "MeteorRadius", 0);
  shower.density = ToFloat(Vks_GetDouble(schema, "MeteorDensity", 0));
  shower.duration = ToFloat(Vks_GetDouble(schema, "MeteorDuration", 0));
  shower.interval = ToFloat(Vks_GetDouble(schema, "MeteorInterval", 0));
  if (shower.radius == 0 || shower.density == 0 || shower.duration == 0 || shower.interval == 0)
    Meteor_LoadDefaults(&shower);
  // A density that is not above 0 or a negative time leaves showers off (the shower refuses it).
  Meteor_SetShower(&shower);
  Meteor_Enable();
}
