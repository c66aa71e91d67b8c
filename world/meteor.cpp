/*
 * Runs the strike clock of meteor showers on the state held by GameState. Meteor_SetShower turns a
 * record given in seconds into ticks, and Meteor_Init then picks the weapon and sets the first
 * strike, so it must come second. Meteor_Update starts a strike when one is due, launches its
 * meteors one at a time and ends it. Saving covers only the clock, the switches and the strike's
 * place; weapon, radius and spacing must already be set up when a game is loaded.
 */
#include "world/meteor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/bank.h"
#include "foundation/environment.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/vks.h"
#include "world/gamedata.h"
#include "world/projectiles.h"
#include "world/weapontypes.h"

namespace {

constexpr char kAccount[] = "Meteor";
constexpr int32_t kFallTicks = 90;
constexpr int32_t kFallSpeed = 15;  // pixels per tick
// The largest radius that can be shifted to 16.16 without overflowing a signed 32-bit value.
constexpr int32_t kMaxRadius = 32767;

MeteorState& State() { return g_gameState->meteor; }
int32_t Now() { return g_gameState->clock.gameTime; }

// rand x n / 32768 from the cosmetic generator.
int32_t RandTimes(int32_t n) { return int32_t(int64_t(Rand_Next()) * n / (kRandMax + 1)); }

// Plot cells to 16.16 pixels, wrapping at 32 bits as the launch's registers do.
int32_t CellsToFixed(int32_t cells) { return int32_t(uint32_t(cells) << 20); }

void Launch(MeteorState& s) {
  s.nextMeteorTime = Now() + s.spacing;
  // A cell is 16 pixels, hence the shift by 20. A target 9 cells away gives about 1.6 pixels per
  // tick, which over 90 ticks is 144 pixels, or 9 cells.
  Vec3i velocity = {CellsToFixed(s.targetX - s.originX) / kFallTicks, -(kFallSpeed << 16),
                    CellsToFixed(s.targetZ - s.originZ) / kFallTicks};
  // The scatter moves only the start. Meteors of one strike share a velocity, so they fall in
  // parallel and spread around the target as they do around the origin. The start height of 90 x
  // 15 = 1350 pixels matches the fall time.
  const int32_t r = RandTimes(s.radius);
  const int a = RandTimes(65536);
  Vec3i start = {int32_t(uint32_t(CellsToFixed(s.originX)) - uint32_t(Math_SinMul(a, r << 16))),
                 (kFallTicks * kFallSpeed) << 16,
                 int32_t(uint32_t(CellsToFixed(s.originZ)) - uint32_t(Math_CosMul(a, r << 16)))};
  Projectile_LaunchMeteor(s.weapon, &start, &velocity, 1);
}

}  // namespace

void Meteor_LoadDefaults(MeteorShower* record) {
  char path[kGameDataPathMax];
  VksDocument doc;
  if (!GameData_MakePath(path, "gamedata", "meteor", "vks") || !Vks_LoadFile(&doc, path)) return;
  if (!Vks_SelectBlock(&doc, "Default")) return;
  const VksNode* node = Vks_GetCursor(&doc);
  if (!Vks_CopyString(node, record->weaponName, "MeteorWeapon", kMeteorNameSize, nullptr))
    Env_FatalError(kMeteorBogusDefaults);
  record->radius = Vks_GetInt(node, "MeteorRadius", 0);
  record->density = float(Vks_GetDouble(node, "MeteorDensity", 0));
  record->duration = float(Vks_GetDouble(node, "MeteorDuration", 0));
  record->interval = float(Vks_GetDouble(node, "MeteorInterval", 0));
  // Only 0 is refused here. Negative values pass and are dealt with by Meteor_SetShower, which
  // clamps the radius and turns showers off for the others.
  if (record->radius == 0 || record->density == 0 || record->duration == 0 || record->interval == 0)
    Env_FatalError(kMeteorBogusDefaults);
}

void Meteor_SetShower(const MeteorShower* record) {
  MeteorState& s = State();
  std::memcpy(s.weaponName, record->weaponName, kMeteorNameSize - 1);
  s.weaponName[kMeteorNameSize - 1] = '\0';
  s.radius = std::clamp(record->radius, 0, kMaxRadius);
  // A mission's shower is not checked like the defaults: a density of 0 would make the spacing
  // infinite and a negative one or a negative time would run the strike clock backwards.
  s.usable = std::isfinite(record->density) && record->density > 0 && record->duration >= 0 &&
            record->interval >= 0;
  if (!s.usable) {
    s.enabled = 0;
    s.active = 0;
    return;
  }
  // A density of 4 gives 30 / 4 = 7 ticks after truncation. Above 30 the spacing becomes 0, which
  // means one meteor per update while a strike is active.
  s.spacing = Math_TruncToInt32(30.0 / double(record->density));
  s.duration = Math_TruncToInt32(double(record->duration) * 30);
  s.interval = Math_TruncToInt32(double(record->interval) * 30);
}

// An unusable shower can't be switched on: enabled then stays 0.
void Meteor_Enable() { State().enabled = State().usable; }
void Meteor_Disable() { State().enabled = 0; }

void Meteor_Init() {
  MeteorState& s = State();
  s.active = 0;
  s.nextStrikeTime = s.spacing;  // the spacing, not the interval: the first strike comes early
  WeaponType* w = Weapon_FindTypeByName(s.weaponName);
  // An unknown name, or a weapon without the meteor flag, falls back to weapon type 0.
  s.weapon = w && (w->flags & kWeaponMeteor) ? w : Weapon_GetType(0);
}

void Meteor_Update() {
  MeteorState& s = State();
  if (!s.usable) return;
  // A disabled shower keeps its strike clock running; it only launches nothing.
  if (s.nextStrikeTime <= Now()) {
    Meteor_StartStrike();
    // The switch is read only when a strike begins. Enabling during a skipped strike waits for the
    // next one, and disabling lets a running strike finish.
    if (!s.enabled) s.active = 0;
  }
  if (s.active && s.nextMeteorTime <= Now()) Launch(s);
  // Checked after the launch, so a meteor due on the last tick still falls.
  if (s.active && s.strikeEndTime <= Now()) s.active = 0;
}

void Meteor_StartStrike() {
  MeteorState& s = State();
  const MapState& m = g_gameState->map;
  s.active = 1;
  s.strikeEndTime = Now() + s.duration;
  // The interval counts from the end of the strike: a start at 1000 with duration 300 and interval
  // 1800 ends at 1300 and repeats at 3100.
  s.nextStrikeTime = s.strikeEndTime + s.interval;
  s.nextMeteorTime = Now();
  s.targetX = int16_t(RandTimes(m.widthCells));
  s.targetZ = int16_t(RandTimes(m.heightCells));
  s.originX = int16_t(s.targetX + RandTimes(30) - 15);
  // The Z offset is -15 to -6 cells, while X ranges from -15 to 14, so the path always slants
  // along Z.
  s.originZ = int16_t(s.targetZ + RandTimes(10) - 15);
}

void Meteor_Save(OrbaBank* bank) {
  const MeteorState& s = State();
  bank->SelectAccount(kAccount);
  bank->SetInt("Enabled", s.enabled);
  bank->SetInt("Active", s.active);
  bank->SetInt("Next Strike Time", s.nextStrikeTime);
  bank->SetInt("Time Strike Ends", s.strikeEndTime);
  bank->SetInt("Next Hit Time", s.nextMeteorTime);
  bank->SetInt("Origin X", s.originX);
  bank->SetInt("Origin Z", s.originZ);
  bank->SetInt("Target X", s.targetX);
  bank->SetInt("Target Z", s.targetZ);
}

void Meteor_Load(OrbaBank* bank) {
  MeteorState& s = State();
  // Without the account the present state stays; a missing entry keeps its present value too.
  if (!bank->SelectAccount(kAccount)) return;
  s.enabled = bank->GetInt("Enabled", s.enabled);
  s.active = bank->GetInt("Active", s.active);
  s.nextStrikeTime = bank->GetInt("Next Strike Time", s.nextStrikeTime);
  s.strikeEndTime = bank->GetInt("Time Strike Ends", s.strikeEndTime);
  s.nextMeteorTime = bank->GetInt("Next Hit Time", s.nextMeteorTime);
  s.originX = int16_t(bank->GetInt("Origin X", s.originX));
  s.originZ = int16_t(bank->GetInt("Origin Z", s.originZ));
  s.targetX = int16_t(bank->GetInt("Target X", s.targetX));
  s.targetZ = int16_t(bank->GetInt("Target Z", s.targetZ));
}

void Meteor_Free() {}
