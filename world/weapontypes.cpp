/*
 * Turns parsed weapon blocks into records of the game's weapon table and answers look-ups by slot,
 * id name and damaged unit. Weapon_LoadTypes numbers the slots, then passes the blocks of each
 * document to Weapon_ParseType, which takes the ID as table index, overwrites the fields and last
 * derives the fire routine from the flags just read. The records live in g_gameState->weaponTypes,
 * so the game state must exist before a call. A slot may own its model or borrow a lower slot's,
 * and it owns its damage table; Weapon_FreeTypes releases both.
 */
#include "world/weapontypes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/file.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/vks.h"
#include "graphics/anm.h"
#include "platform/files.h"
#include "session/campaign.h"
#include "world/gamedata.h"
#include "world/model.h"
#include "world/textures.h"

namespace {

constexpr int kTextKeySize = 256;  // "model" and the sound keys are read as 256-character texts
constexpr double kPi = 3.14159265358979323846;

WeaponType* Table() { return g_gameState->weaponTypes; }

double Double(const VksNode* block, const char* key) { return Vks_GetDouble(block, key, 0.0); }
// A value given per second, per tick (30 ticks a second): the integer saturates, then the cut
// to the field's width is the field's own.
int32_t Ticks(const VksNode* block, const char* key) { return Math_TruncToInt32(Double(block, key) * 30.0); }
int32_t Int(const VksNode* block, const char* key) { return Vks_GetInt(block, key, 0); }

// The flag keys with their bits, in the order they are read.
struct FlagKey {
  const char* key;
  uint32_t bit;
};
// "noautorange" is not listed because ReadKeys sets that bit itself.
constexpr FlagKey kFlagKeys[] = {
    {"soundtrigger", kWeaponSoundTrigger}, {"guidance", kWeaponGuidance},
    {"tracks", kWeaponTracks},             {"lineofsight", kWeaponLineOfSight},
    {"ballistic", kWeaponBallistic},       {"unitsonly", kWeaponUnitsOnly},
    {"groundbounce", kWeaponGroundBounce}, {"waterweapon", kWeaponWater},
    {"toairweapon", kWeaponToAir},         {"smoketrail", kWeaponSmokeTrail},
    {"turret", kWeaponTurret},             {"selfprop", kWeaponSelfProp},
    {"propeller", kWeaponPropeller},       {"noexplode", kWeaponNoExplode},
    {"burnblow", kWeaponBurnBlow},         {"twophase", kWeaponTwoPhase},
    {"cruise", kWeaponCruise},             {"commandfire", kWeaponCommandFire},
    {"stockpile", kWeaponStockpile},       {"targetable", kWeaponTargetable},
    {"interceptor", kWeaponInterceptor},   {"beamweapon", kWeaponBeam},
    {"shellweapon", kWeaponShell},         {"dropped", kWeaponDropped},
    {"vlaunch", kWeaponVLaunch},           {"meteor", kWeaponMeteor},
    {"noradar", kWeaponNoRadar},           {"paralyzer", kWeaponParalyzer},
    {"startsmoke", kWeaponStartSmoke},     {"endsmoke", kWeaponEndSmoke},
};

// Only bit 0 counts: a value of 3 sets the flag, 2 clears it. The clearing branch matters when a
// slot is read twice, since the earlier block's bit would otherwise stay.
void SetFlag(WeaponType* w, const VksNode* block, const char* key, uint32_t bit) {
  if (Int(block, key) & 1) w->flags |= bit;
  else w->flags &= ~bit;
}

void ReadKeys(WeaponType* w, const VksNode* block) {
  Vks_CopyString(block, w->name, "name", sizeof w->name, "");
  // From pixels per second to 16.16 pixels per tick: 300 becomes 300 * 65536 / 30 = 655360, which
  // is 10 pixels per tick.
  w->weaponVelocity = Math_TruncToInt32(Double(block, "weaponvelocity") * 65536.0 / 30.0);
  w->startVelocity = Math_TruncToInt32(Double(block, "startvelocity") * 65536.0 / 30.0);
  // Divided by 30 twice, as the rate is per second per second: 90 gives 6553, about 0.1 pixel per
  // tick per tick.
  w->weaponAcceleration = Math_TruncToInt32(Double(block, "weaponacceleration") * 65536.0 / 900.0);
  w->range = Vks_GetInt(block, "range", kWeaponDefaultRange);
  w->coverage = Int(block, "coverage");
  // 1.5 seconds become 45 ticks.
  w->reloadTime = uint16_t(Ticks(block, "reloadtime"));
  w->energyPerShot = float(Double(block, "energypershot"));
  w->metalPerShot = float(Double(block, "metalpershot"));
  w->areaOfEffect = int16_t(Int(block, "areaofeffect"));
  w->edgeEffectiveness = float(Double(block, "edgeeffectiveness"));
  w->weaponTimer = uint16_t(Ticks(block, "weapontimer"));
  SetFlag(w, block, "noautorange", kWeaponNoAutoRange);
  // Divided, not multiplied, by 30: this is a rate per second, unlike the durations that go
  // through Ticks. Values below 30 truncate to 0.
  w->turnRate = uint16_t(Math_TruncToInt32(Double(block, "turnrate") / 30.0));
  w->burst = uint16_t(Int(block, "burst"));
  w->burstRate = uint16_t(Ticks(block, "burstrate"));
  w->sprayAngle = uint16_t(Int(block, "sprayangle"));
  w->duration = uint16_t(Ticks(block, "duration"));
  w->randomDecay = uint16_t(Ticks(block, "randomdecay"));
  w->smokeDelay = uint16_t(Ticks(block, "smokedelay"));
  w->flightTime = uint16_t(Ticks(block, "flighttime"));
  w->holdTime = uint16_t(Ticks(block, "holdtime"));
  // The default is in degrees like the key, so both pass through the conversion; -11.25 becomes
  // about -0.196 radians.
  w->minBarrelAngle = float(Vks_GetDouble(block, "minbarrelangle", kWeaponDefaultMinBarrelAngle) * kPi / 180.0);
  w->fireStarter = uint8_t(Int(block, "firestarter"));
  w->renderType = uint8_t(Int(block, "rendertype"));
  w->color = uint8_t(Int(block, "color"));
  w->color2 = uint8_t(Int(block, "color2"));
  for (const FlagKey& f : kFlagKeys) SetFlag(w, block, f.key, f.bit);
  w->accuracy = uint16_t(Int(block, "accuracy"));
  w->tolerance = uint16_t(Int(block, "tolerance"));
  w->pitchTolerance = uint16_t(Int(block, "pitchtolerance"));
  w->shakeMagnitude = Int(block, "shakemagnitude");
  w->shakeDuration = Ticks(block, "shakeduration");
}

// Lets go of the slot's model. An owned model that a higher slot shares passes to that slot
// (which then frees it), so a slot read twice neither leaks its model nor frees one in use.
void ReleaseModel(WeaponType* w) {
  // A non-empty modelName is the mark of ownership; a slot that merely shares skips to the
  // clearing below and frees nothing.
  if (w->modelName[0]) {
    WeaponType* heir = nullptr;
    // Searching upwards is enough, because ReadModel lets a slot share only from a lower one. If
    // slot 5 owns a model that 9 and 12 share, 9 becomes the owner and 12 goes on sharing, now
    // from 9.
    for (int s = w->slot + 1; s < kWeaponSlotCount && !heir; ++s) {
      WeaponType& other = Table()[s];
      if (other.model == w->model && !other.modelName[0]) heir = &other;
    }
    if (heir) std::memcpy(heir->modelName, w->modelName, sizeof heir->modelName);
    else Model_Free(w->model);
  }
  w->model = nullptr;
  w->modelName[0] = '\0';
}

// The old model goes first, so a block without a "model" key leaves the slot with none. w->slot
// must already be set, as it bounds the searches here and in ReleaseModel.
void ReadModel(WeaponType* w, const VksNode* block) {
  ReleaseModel(w);
  char name[kTextKeySize];
  if (!Vks_CopyString(block, name, "model", sizeof name, nullptr)) return;
  // A higher slot that loaded the same name earlier is not considered: if 9 was read before 5,
  // slot 5 loads its own model and both are owners.
  for (int s = 0; s < w->slot; ++s) {
    const WeaponType& lower = Table()[s];
    if (lower.modelName[0] && Text_CompareNoCase(lower.modelName, name) == 0) {
      w->model = lower.model;  // shared: only the lower slot frees it
      return;
    }
  }
  w->model = GameData_LoadModel(name);
  // Recording the name makes this slot the owner and lets higher slots find the model.
  Vks_CopyString(block, w->modelName, "model", sizeof w->modelName, nullptr);
}

// The sequence named by the art key in the file named by the anm key, played once; null unless
// both keys are given and the file has the sequence.
AnmSequence* ReadExplosion(const VksNode* block, const char* anmKey, const char* artKey) {
  char anm[kTextKeySize], art[kTextKeySize];
  if (!Vks_CopyString(block, anm, anmKey, sizeof anm, nullptr) ||
      !Vks_CopyString(block, art, artKey, sizeof art, nullptr))
    return nullptr;
  AnmSequence* sequence = GameData_FindAnimSequence(GameData_LoadAnim(anm), art);
  // The sequence belongs to the animation cache, so the change reaches everything else that uses
  // it.
  if (sequence) sequence->loop = 0;
  return sequence;
}

bool LavaWorld() {
  const Campaign* c = g_gameState->campaign;
  return c && c->mapSettings.lavaWorld > 0;
}

int16_t ReadSound(const VksNode* block, const char* key) {
  char file[kTextKeySize];
  if (!Vks_CopyString(block, file, key, sizeof file, nullptr)) return -1;
  // The file name becomes a path when the sample is loaded.
  if (!Files_IsPlainName(file)) {
    std::fprintf(stderr, "Weapon [%s]: \"%s\" names no plain file; no sound\n", Vks_GetNodeName(block), key);
    return -1;
  }
  return int16_t(Sound_FindOrLoad(nullptr, file));
}

// A damage amount goes into a 16-bit field.
int16_t DamageAmount(int32_t value) { return int16_t(std::clamp(value, 0, 32767)); }

// The index of the first entry not below name (without regard to case).
int32_t LowerBound(const WeaponDamageTable* t, const char* name) {
  // Binary search over [lo, hi). With entries a, c, e and the name d: mid 1 (c) is below, so lo =
  // 2; mid 2 (e) is not, so hi = 2, and 2 is returned. When every entry is below, the result is
  // count, so callers test it before reading the entry.
  int32_t lo = 0, hi = t->count;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (Text_CompareNoCase(t->entries[mid].unitName, name) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

void InsertDamage(WeaponType* w, const char* unitName, int16_t damage) {
  // Created at the first entry, so a weapon without amounts for particular units keeps a null
  // table.
  if (!w->damageTable) {
    w->damageTable = static_cast<WeaponDamageTable*>(Mem_Alloc("Weapon Damage Table", sizeof(WeaponDamageTable)));
    *w->damageTable = {0, nullptr};
  }
  WeaponDamageTable* t = w->damageTable;
  const int32_t at = LowerBound(t, unitName);
  // Replacing the amount in place keeps names unique, which the search relies on.
  if (at < t->count && Text_CompareNoCase(t->entries[at].unitName, unitName) == 0) {
    t->entries[at].damage = damage;
    return;
  }
  t->entries = static_cast<WeaponDamage*>(
      Mem_Realloc(t->entries, "Weapon Damage Table", sizeof(WeaponDamage) * size_t(t->count + 1)));
  // Opens a gap that keeps the order: with 3 entries and at = 1, two move up. The regions overlap,
  // hence memmove.
  std::memmove(t->entries + at + 1, t->entries + at, sizeof(WeaponDamage) * size_t(t->count - at));
  // The name must be copied, because the key text belongs to a document that Weapon_LoadTypes
  // drops after reading it.
  t->entries[at] = {Mem_StrDup(unitName), damage};
  ++t->count;
}

void ReadDamage(WeaponType* w, const VksNode* block) {
  const VksNode* damage = Vks_FindChild(block, "DAMAGE");
  // Amounts are clamped, not wrapped: 40000 reads as 32767 and -5 as 0.
  w->defaultDamage = damage ? DamageAmount(Vks_GetInt(damage, "default", 0)) : 0;
  for (int k = 0, n = Vks_GetKeyCount(damage); k < n; ++k) {
    const char* key = Vks_GetKeyName(damage, k);
    // The default is held in its own field and must not become an entry for a unit of that name.
    if (Text_CompareNoCase(key, "default") == 0) continue;
    // A key given twice in two letter cases reads as its last assignment, whichever is listed.
    InsertDamage(w, key, DamageAmount(Vks_GetInt(damage, key, 0)));
  }
}

void FreeDamageTable(WeaponType* w) {
  WeaponDamageTable* t = w->damageTable;
  if (!t) return;
  for (int32_t i = 0; i < t->count; ++i) Mem_Free(t->entries[i].unitName);
  Mem_Free(t->entries);
  Mem_Free(t);
  // Nulled so that a second call does nothing and a later InsertDamage starts a new table.
  w->damageTable = nullptr;
}

}  // namespace

// Only the number and id name are reset here. modelName and damageTable must already be empty,
// since the first read of a slot tests both to decide what to release or extend.
void Weapon_LoadTypes() {
  for (int s = 0; s < kWeaponSlotCount; ++s) {
    Table()[s].slot = uint8_t(s);
    Table()[s].idName[0] = '\0';
  }
  std::vector<std::string> names;
  File_ListMatchesOnce("weapons\\*.vks", 0, &names);
  for (const std::string& name : names) {
    VksDocument doc;
    if (!Vks_LoadFile(&doc, ("weapons\\" + name).c_str())) continue;
    const VksNode* root = doc.root.get();
    for (int b = 0, n = Vks_GetChildCount(root); b < n; ++b) Weapon_ParseType(Vks_GetChild(root, b));
  }
}

void Weapon_ParseType(const VksNode* block) {
  if (!block) return;
  const int32_t id = Vks_GetInt(block, "ID", -1);
  // A block without an ID reads as -1 and is refused here as well, before the value is used as an
  // index.
  if (id < kWeaponFirstLoadedId || id > kWeaponLastLoadedId) {
    std::fprintf(stderr, "Weapon [%s]: ID %d lies outside %d..%d; the block is skipped\n", Vks_GetNodeName(block), id,
                 kWeaponFirstLoadedId, kWeaponLastLoadedId);
    return;
  }
  WeaponType* w = &Table()[id];
  w->slot = uint8_t(id);
  Vks_CopyNodeName(block, w->idName, sizeof w->idName);
  ReadKeys(w, block);
  ReadModel(w, block);
  w->explosion = ReadExplosion(block, "explosionanm", "explosionart");
  w->waterExplosion = LavaWorld() ? ReadExplosion(block, "lavaexplosionanm", "lavaexplosionart")
                                  : ReadExplosion(block, "waterexplosionanm", "waterexplosionart");
  w->soundStart = ReadSound(block, "soundstart");
  w->soundHit = ReadSound(block, "soundhit");
  w->soundWater = ReadSound(block, "soundwater");
  ReadDamage(w, block);
  Weapon_ChooseFireRoutine(w);
}

// The order of the tests is the priority: a weapon with both the turret and vlaunch bits fires as
// Turret. Call it again after changing flags, as the routine is stored.
void Weapon_ChooseFireRoutine(WeaponType* type) {
  const uint32_t f = type->flags;
  if (f & kWeaponTurret) type->fireRoutine = WeaponFireRoutine::Turret;
  else if (f & kWeaponVLaunch) type->fireRoutine = WeaponFireRoutine::Vertical;
  else if (f & (kWeaponLineOfSight | kWeaponSelfProp)) type->fireRoutine = WeaponFireRoutine::Direct;
  else if (f & kWeaponDropped) type->fireRoutine = WeaponFireRoutine::Dropped;
  else type->fireRoutine = WeaponFireRoutine::None;
}

WeaponType* Weapon_FindTypeByName(const char* name) {
  // Unfilled slots have empty id names, so an empty name would otherwise match slot 0.
  if (!name || !name[0]) return nullptr;
  for (int s = 0; s < kWeaponSlotCount; ++s)
    if (Text_CompareNoCase(Table()[s].idName, name) == 0) return &Table()[s];
  return nullptr;
}

// The type must not be null. An entry of 0 is returned as 0 and does not fall back to the default.
int32_t Weapon_GetBaseDamage(const WeaponType* type, const char* unitName) {
  const WeaponDamageTable* t = type->damageTable;
  if (t && unitName) {
    const int32_t at = LowerBound(t, unitName);
    if (at < t->count && Text_CompareNoCase(t->entries[at].unitName, unitName) == 0) return t->entries[at].damage;
  }
  return type->defaultDamage;
}

void Weapon_FreeTypes() {
  for (int s = 0; s < kWeaponSlotCount; ++s) {
    WeaponType& w = Table()[s];
    // Only the owner frees, so a model shared by several slots is released once.
    if (w.modelName[0]) Model_Free(w.model);
    // A slot that shared the model holds no name; its pointer goes too, so none is left dangling.
    w.model = nullptr;
    w.modelName[0] = '\0';
    FreeDamageTable(&w);
  }
}

WeaponType* Weapon_GetType(int slot) {
  return slot >= 0 && slot < kWeaponSlotCount ? &g_gameState->weaponTypes[slot] : nullptr;
}
