/*
 * Scores the unit types for a player's AI state and turns the scores into the weight a type gets
 * at build time. Ai_ResetWeights sizes the state's vectors to the type table and has to run first,
 * because the functions that read a state skip one whose weight vector does not match the table.
 * Ai_ComputeValues fills in scores from costs, weapons and owned counts, while script texts reach
 * the command handlers through Cmd_RunScript and change weights and limits. Ai_EconomyWeightBonus
 * joins both with the player's stores and income. The handlers share one plan flag, so the order
 * of script lines matters.
 */
#include "orders/aiprofile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/commands.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/textcase.h"
#include "orders/aistate.h"
#include "session/campaign.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

// Starts at 1, so "weight" and "limit" lines that come before the first "plan" line take effect.
// The value carries over from one text to the next unless something sets it again.
int32_t g_planFlag = 1;

constexpr int kDifficultyCount = 3;
const char* const kDifficultyWords[kDifficultyCount] = {"easy", "medium", "hard"};
const char* const kDifficultyNames[kDifficultyCount] = {"EASY", "MEDIUM", "HARD"};
constexpr int32_t kWindScaleHalf = 2500;  // half the wind scale of 5000 that the game start sets

// Gives 0 without a game state or for a negative count, which makes the type loops empty and
// StateReady false.
int32_t TypeCount() { return g_gameState ? std::max(g_gameState->unitTypes.count, 0) : 0; }

const UnitType& TypeAt(uint32_t i) { return g_gameState->unitTypes.types[i]; }

bool CanAttack(const UnitType& t) { return t.flags2 & kUnitCanAttack; }
bool ProducesEnergy(const UnitType& t) { return UnitType_GetEnergyUse(&t) < 0.0f; }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

// A real product cut toward zero and held in lo..hi; NaN gives lo.
int32_t ClampReal(double v, int32_t lo, int32_t hi) {
  // NaN compares false with both bounds, so std::clamp would pass it on to the integer conversion.
  if (std::isnan(v)) return lo;
  // The clamp comes before the cut, so a huge product cannot overflow the integer.
  return Clamp(Math_TruncToInt32(std::clamp(v, double(lo), double(hi))), lo, hi);
}

// An attacker with one weapon of 80 damage and range 300 scores 11 + 2 + 3 + 5 = 21. Weapons with
// slot 0 add nothing.
int32_t CombatValue(const UnitType& t) {
  int32_t c = CanAttack(t) ? 11 : 1;
  for (const WeaponType* w : t.weapons)
    if (w && w->slot != 0) c += w->defaultDamage / 40 + w->range / 100 + 5;
  return Clamp(c, -100, 100);
}

int32_t EconomicValue(const UnitType& t) {
  int32_t e = t.extractsmetal != 0.0f ? 11 : 1;
  if (t.makesmetal) e += 10;
  if (ProducesEnergy(t)) e += 10;
  // The metal part is cut to a whole number before the energy part is added, so the fractions do
  // not add up. An extractor costing 80 metal and 400 energy goes 11.8 to 11, then 11.8 to 11
  // again.
  const int32_t withMetal = Math_TruncToInt32(double(e) + 0.01 * double(t.buildcostmetal));
  return Math_TruncToInt32(double(withMetal) + 0.002 * double(t.buildcostenergy));
}

// How much a type is wanted regardless of the economy, 0 to 100. A plain attacker starts at 21,
// which makes 84 for the first one, 42 for the second and 21 from the third on.
int32_t BaseWeight(const AiPlayerState& s, const UnitType& t, uint32_t i, int32_t value) {
  if ((t.flags2 & kUnitCanLoad) || (t.flags & kUnitIsFeature)) return 0;
  if (t.windgenerator != 0.0f && g_gameState->map.maxWindSpeed < kWindScaleHalf) return 0;
  const int32_t owned = s.ownCounts[i];
  int32_t v = CanAttack(t) ? 21 : 1;
  // Builders get their extra 30 until three are owned.
  if ((t.flags & kUnitBuilder) && owned < 3) v += 30;
  if (ProducesEnergy(t)) v += 50;
  if (t.extractsmetal != 0.0f) v += 50;
  if (t.makesmetal) v += 25;
  if (t.flags & kUnitCanFly) v += 40;
  if (t.sonardistance) v += 15;
  if (t.radardistance) v += 5;
  // Summed in 64 bits and cut to 100 at the end, since the factors below multiply up to
  // twelvefold. The cap also lets the result fit the int8_t it is stored in.
  int64_t u = int64_t(ClampReal(t.energymake, 0, 30)) + v;
  if (owned == 0) u *= 4;
  else if (owned == 1) u *= 2;
  if (t.minwaterdepth >= 0) u *= 3;
  // Once more than half of the player's unit slots are alive, half the type's value is added,
  // which favours the more valuable types.
  if (s.player && s.player->unitsAlive > g_gameState->unitArray.unitsPerPlayer / 2) u += value / 2;
  return int32_t(std::min<int64_t>(u, 100));
}

// An extractor costing 75 metal gives 100 - 1.5, cut to 98. A type that neither extracts nor makes
// metal ends at 0, because its cost can only lower the figure.
int32_t MetalNeed(const UnitType& t) {
  const double need = (t.extractsmetal != 0.0f ? 100 : 0) + (t.makesmetal ? 25 : 0) - 0.02 * double(t.buildcostmetal);
  return ClampReal(need, 0, 100);
}

// Energy use below zero means production, hence the negative factor: a use of -20 at a cost of 500
// energy gives 100 - 1.25, cut to 98.
int32_t EnergyNeed(const UnitType& t) {
  return ClampReal(-5.0 * double(UnitType_GetEnergyUse(&t)) - 0.0025 * double(t.buildcostenergy), 0, 100);
}

// The weight vector's size speaks for all the vectors, since Ai_ResetWeights sizes them together.
// It also catches a type table that changed after the reset.
bool StateReady(const AiPlayerState* s) { return s && s->weights.size() == size_t(TypeCount()) && TypeCount() > 0; }

// The types a profile word names: the type's own bit when it names one (single), else the
// category's set. A word that names neither names nothing: a profile comes with map data and
// must not add categories.
void NamedSet(const char* word, uint32_t* mask, bool* single) {
  // Cleared first, so an unknown word leaves an empty set and the command changes nothing.
  std::memset(mask, 0, kCategoryWords * sizeof(uint32_t));
  *single = UnitType_FindByName(word) != 0;
  // A type's name wins over a category of the same name.
  if (*single) {
    int isType = 0;
    UnitType_AddToMask(mask, word, &isType);
    return;
  }
  for (int i = 0; i < UnitType_CategoryCount(); ++i) {
    const UnitCategory* c = UnitType_CategoryAt(i);
    // The copy replaces the mask, so if several categories share the name, the last one counts.
    if (c && c->set && !Text_CompareNoCase(c->name.c_str(), word)) std::memcpy(mask, c->set, kCategoryWords * sizeof(uint32_t));
  }
}

template <typename Apply>
void ForNamedTypes(const uint32_t* mask, Apply apply) {
  // Stops at kUnitTypeMax however long the type table is. Index 0 is left out here as in the other
  // type loops.
  const uint32_t n = uint32_t(std::min(TypeCount(), kUnitTypeMax));
  for (uint32_t i = 1; i < n; ++i)
    if (UnitType_IsInCategory(mask, i)) apply(i);
}

void PlanCommand(const CommandArgs& args) {
  const int difficulty = g_gameState ? g_gameState->settings.difficulty : -1;
  // The flag is cleared before the words are compared, so "plan" without a matching word switches
  // the following lines off. At difficulty 1, "plan easy hard" gives 0 and "plan easy medium"
  // gives 1.
  g_planFlag = 0;
  for (int i = 1; i < args.count; ++i) {
    const char* word = Cmd_GetArgString(args, i, "");
    if (!Text_CompareNoCase(word, "any") ||
        (difficulty >= 0 && difficulty < kDifficultyCount && !Text_CompareNoCase(word, kDifficultyWords[difficulty])))
      g_planFlag = 1;
  }
}

void WeightCommand(const CommandArgs& args) {
  // Argument 0 is the command itself, so a count of 3 means that both the name and the number are
  // there.
  if (!g_planFlag || args.count < 3 || !g_gameState) return;
  const double factor = Cmd_GetArgFloat(args, 2, 1.0);
  uint32_t mask[kCategoryWords];
  bool single = false;
  NamedSet(Cmd_GetArgString(args, 1, ""), mask, &single);
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    AiPlayerState* s = Ai_GetState(slot);
    // Any slot with an army qualifies, whoever controls it; LimitCommand accepts computer players
    // only.
    if (!g_gameState->players[slot].army || !StateReady(s)) continue;
    ForNamedTypes(mask, [&](uint32_t i) {
      if (s->weightFixed[i]) return;
      // Factors build on one another: 0.5 twice takes 100 to 50 and then 25. The cap of 100 means
      // a factor above 1 can only win back what earlier lines took away.
      s->weights[i] = uint8_t(ClampReal(factor * s->weights[i], 0, 100));
      // A line naming the type itself settles its weight until the next reset. Category lines
      // leave it open to later lines.
      if (single) s->weightFixed[i] = 1;
    });
  }
}

void LimitCommand(const CommandArgs& args) {
  if (!g_planFlag || args.count < 3 || !g_gameState) return;
  const int32_t limit = Cmd_GetArgInt(args, 2, -1);
  uint32_t mask[kCategoryWords];
  bool single = false;
  NamedSet(Cmd_GetArgString(args, 1, ""), mask, &single);
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    const Player& p = g_gameState->players[slot];
    AiPlayerState* s = Ai_GetState(slot);
    if (!p.inUse || p.controller != kControllerComputer || !StateReady(s)) continue;
    ForNamedTypes(mask, [&](uint32_t i) {
      if (s->limitFixed[i]) return;
      // A limit replaces the one before instead of scaling it, so the last line wins until one
      // names the type itself.
      s->limits[i] = limit;
      if (single) s->limitFixed[i] = 1;
    });
  }
}

// Runs one type text of at most 64 characters (it need not end in a zero).
void RunTypeText(const char* text, size_t size) {
  // Set for each text, so a "plan" line that ended with 0 in an earlier text does not silence this
  // one.
  g_planFlag = 1;
  Ai_RunProfileText(text, strnlen(text, size));
}

// The slot decides which texts run, but the commands inside a text go over all the slots
// themselves.
template <typename Fixed, typename Text>
void ApplyTypeScripts(int slot, Fixed fixed, Text text) {
  const AiPlayerState* s = Ai_GetState(slot);
  if (!StateReady(s)) return;
  for (int32_t i = 1; i < TypeCount(); ++i) {
    const UnitType& t = TypeAt(uint32_t(i));
    if (!(t.flags & kUnitDownloadable)) continue;
    s = Ai_GetState(slot);  // a text cannot free the state, but look again rather than assume
    // Checked inside the loop because a text run earlier in it may already have fixed this type.
    if (!StateReady(s) || fixed(*s, size_t(i))) continue;
    RunTypeText(text(t), sizeof t.aiWeight);
  }
}

}  // namespace

void Ai_RegisterProfileCommands() {
  Cmd_Register("plan", PlanCommand, kAiProfileCommandClass);
  Cmd_Register("weight", WeightCommand, kAiProfileCommandClass);
  Cmd_Register("limit", LimitCommand, kAiProfileCommandClass);
}

int32_t Ai_GetPlanFlag() { return g_planFlag; }
void Ai_SetPlanFlag(int32_t flag) { g_planFlag = flag; }

void Ai_RunProfileText(const char* text, size_t length) {
  Cmd_RunScript(text, length, nullptr, kAiProfileCommandClass);
}

void Ai_ResetWeights(AiPlayerState* s) {
  const size_t n = size_t(TypeCount());
  s->values.assign(n, 0);
  // Three entries for each type i: the base weight at i * 3, the metal need after it and the
  // energy need after that.
  s->baseWeights.assign(n * 3, 0);
  s->weights.assign(n, 100);
  s->weightFixed.assign(n, 0);
  // -1 stands for no limit; 0 would forbid the type.
  s->limits.assign(n, -1);
  s->limitFixed.assign(n, 0);
  s->ownCounts.assign(n, 0);
  s->scanWeights.assign(n, 0);
  for (size_t i = 1; i < n; ++i) {
    const UnitType& t = TypeAt(uint32_t(i));
    s->scanWeights[i] = uint8_t((t.bmcode == 0 ? 40 : 0) + (t.canbuildList && t.canbuildCount > 0 ? 20 : 0));
  }
}

// BaseWeight reads the owned counts, so the results go stale when those change and this has to run
// again.
void Ai_ComputeValues(AiPlayerState* s) {
  if (!StateReady(s)) return;
  for (int32_t i = 1; i < TypeCount(); ++i) {
    const UnitType& t = TypeAt(uint32_t(i));
    const int32_t value = Clamp(CombatValue(t) + EconomicValue(t), -100, 100);
    s->values[size_t(i)] = int8_t(value);
    s->baseWeights[size_t(i) * 3] = int8_t(BaseWeight(*s, t, uint32_t(i), value));
    s->baseWeights[size_t(i) * 3 + 1] = int8_t(MetalNeed(t));
    s->baseWeights[size_t(i) * 3 + 2] = int8_t(EnergyNeed(t));
  }
}

void Ai_ApplyTypeWeightScripts(int slot) {
  ApplyTypeScripts(
      slot, [](const AiPlayerState& s, size_t i) { return s.weightFixed[i] != 0; },
      [](const UnitType& t) { return t.aiWeight; });
}

void Ai_ApplyTypeLimitScripts(int slot) {
  ApplyTypeScripts(
      slot, [](const AiPlayerState& s, size_t i) { return s.limitFixed[i] != 0; },
      [](const UnitType& t) { return t.aiLimit; });
}

void Ai_ReloadProfiles() {
  if (!g_gameState) return;
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    const Player& p = g_gameState->players[slot];
    AiPlayerState* s = Ai_GetState(slot);
    // The reset clears the fixed marks and puts the weights back to 100. Without it, fixed types
    // would ignore the reread lines and the other factors would be applied a second time.
    if (s && p.inUse && p.controller == kControllerComputer) Ai_ResetWeights(s);
  }
  // Comes after the loop, since a profile line works on several slots at once and would be lost on
  // a slot reset later.
  Player_LoadAiProfiles();
}

int Ai_TypeLimitAllows(int slot, uint32_t type, int32_t count) {
  const AiPlayerState* s = Ai_GetState(slot);
  if (type == 0 || !StateReady(s) || type >= uint32_t(TypeCount())) return 0;
  const int32_t limit = s->limits[type];
  // With a limit of 3, counts 0 to 2 pass.
  return limit == -1 || count < limit ? 1 : 0;
}

int32_t Ai_EconomyWeightBonus(int slot, uint32_t type) {
  const AiPlayerState* s = Ai_GetState(slot);
  if (!StateReady(s) || type == 0 || type >= uint32_t(TypeCount()) || !s->player) return 0;
  const Player& p = *s->player;
  const UnitType& t = TypeAt(type);
  // Below either of these stores nothing gets a weight, whatever the type.
  if (p.energy < 50.0f || p.metal < 25.0f) return 0;
  if (Campaign_GetGameType() == kGameTypeCampaign && (t.flags & kUnitDownloadable)) return 0;
  // The shortfall counts against at most 1000 energy, so a huge storage does not look empty: 200
  // in a storage of 5000 gives (1000 - 200) / 8 = 100. Metal works the same with 500 and a
  // quarter.
  int32_t en = std::max(0, Math_TruncToInt32((std::min(double(p.energyStorage), 1000.0) - p.energy) * 0.125));
  int32_t mn = std::max(0, Math_TruncToInt32((std::min(double(p.metalStorage), 500.0) - p.metal) * 0.25));
  if (Player_GetEnergySurplus(&p) < 1.0f) en += 20;
  if (Player_GetMetalSurplus(&p) < 1.0f) mn += 20;
  if (p.energyProduced < 50.0f) en += 100;
  else if (p.energyProduced < 200.0f) en += 10;
  if (p.metalProduced < 3.0f) mn += 100;
  else if (p.metalProduced < 5.0f) mn += 20;
  const int32_t m = Clamp(mn, 0, 100);
  // Metal is served first and energy gets what its need exceeds it by; the base weight takes the
  // rest. Needs of 30 metal and 50 energy give m = 30, n = 20 and b = 50.
  const int32_t n = Clamp(en - m, 0, 100);
  const int32_t b = std::max(0, 100 - m - n);
  if (!Ai_TypeLimitAllows(slot, type, s->ownCounts[type])) return 0;
  const int32_t base = s->baseWeights[type * 3], metal = s->baseWeights[type * 3 + 1],
                energy = s->baseWeights[type * 3 + 2];
  // With those shares, a weight of 100, base 40, metal 0 and energy 98, this is 100 * (2000 +
  // 1960) / 10000 = 39. As m and n can reach 100 together, the result may exceed 100.
  return s->weights[type] * (b * base + m * metal + n * energy) / 10000;
}

std::string Ai_FormatWeightsReport(int slot) {
  const AiPlayerState* s = Ai_GetState(slot);
  if (!StateReady(s) || !s->player) return "";
  const Player& p = *s->player;
  std::string out;
  char line[256];
  const int32_t ticks = std::max(g_gameState->clock.gameTime, 0);
  // The clock runs at 30 ticks a second: 110000 ticks print as 01:01:06.
  std::snprintf(line, sizeof line, "gametime: '%02d:%02d:%02d'\r\n", ticks / 108000, ticks % 108000 / 1800,
                ticks % 1800 / 30);
  out += line;
  // The precision bounds the read, so the name need not end in a zero within its field.
  std::snprintf(line, sizeof line, "player:   '%.*s' num: %d\r\n", kPlayerNameSize, p.name, slot);
  out += line;
  const char* controller = p.controller == kControllerHuman      ? "HUMAN"
                           : p.controller == kControllerComputer ? "AI"
                                                                 : "INVALID";
  std::snprintf(line, sizeof line, "controller: %s\r\n", controller);
  out += line;
  const char* map = Campaign_GetFilePath(kCampaignSlotMap);
  const char* profile = Campaign_GetFilePath(kCampaignSlotAiProfile);
  std::snprintf(line, sizeof line, "terrain:    '%s'\r\n", map ? map : "");
  out += line;
  std::snprintf(line, sizeof line, "profile:    '%s'\r\n", profile ? profile : "");
  out += line;
  const int d = g_gameState->settings.difficulty;
  std::snprintf(line, sizeof line, "difficulty: '%s'\r\n", d >= 0 && d < kDifficultyCount ? kDifficultyNames[d] : "");
  out += line;
  out += std::string(48, '=') + "\r\n";
  out += "<limit> - <base:baseML:baseEL> : <end result - before economy-based tweaks> - <unit name>\r\n";
  for (int32_t i = 1; i < TypeCount(); ++i) {
    const UnitType& t = TypeAt(uint32_t(i));
    const size_t k = size_t(i);
    // Four characters, to line up with the "%4d" of a real limit.
    if (s->limits[k] == -1) out += "n/a ";
    else {
      std::snprintf(line, sizeof line, "%4d", s->limits[k]);
      out += line;
    }
    std::snprintf(line, sizeof line, " - %3d : %3d : %3d = %3d - '%.*s\t\t:%.*s'\r\n", s->baseWeights[k * 3],
                  s->baseWeights[k * 3 + 1], s->baseWeights[k * 3 + 2], s->weights[k], int(sizeof t.unitname),
                  t.unitname, int(sizeof t.name), t.name);
    out += line;
  }
  return out;
}

bool Ai_WriteWeightsReport(int slot, const char* path) {
  const std::string text = Ai_FormatWeightsReport(slot);
  if (text.empty() || !path) return false;
  // A partly written file counts as a failure too.
  return File_SaveWhole(path, text.data(), int64_t(text.size())) == int64_t(text.size());
}
