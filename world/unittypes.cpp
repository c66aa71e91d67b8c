/*
 * Builds the table of unit types from the definition files and fills its entries in two stages.
 * The first pass loads the weapon documents, reads a few identity keys, costs and checksums from
 * each definition, drops the unusable entries and leaves the table write-protected. The full parse
 * later fills one entry from its definition in a fixed order, because the yard map and box need
 * the footprint and the slope step needs the top speed. The state shared by both stages is the
 * table in the game state, where entry 0 is a placeholder named "None". Code that writes to an
 * entry after the first pass has to lift the protection first.
 */
#include "world/unittypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/translate.h"
#include "foundation/vks.h"
#include "orders/missiontypes.h"
#include "orders/moveclass.h"
#include "platform/files.h"
#include "world/features.h"
#include "world/gamedata.h"
#include "world/unitrefs.h"
#include "world/weapontypes.h"

namespace {

UnitTypeTable& Table() { return g_gameState->unitTypes; }

// Owns one buffer from the game's allocator and frees it on each way out of a scope, including the
// early returns in ReadFirstPass. The implicit copy would free the same buffer twice, so keep it
// as a local and do not pass it by value.
struct MemBlock {
  void* p = nullptr;
  ~MemBlock() { Mem_Free(p); }
};

using Document = std::unique_ptr<VksDocument, void (*)(VksDocument*)>;
// The parsed contents go first, then the object itself. A plain delete would skip the
// Vks_FreeDocument call that pairs with the Vks_InitDocument in NewDocument.
void DeleteDocument(VksDocument* doc) {
  Vks_FreeDocument(doc);
  delete doc;
}
Document NewDocument() {
  auto* doc = new VksDocument;
  Vks_InitDocument(doc);
  return Document(doc, DeleteDocument);
}

// The weapon documents the first pass takes its weapon checksums from.
std::vector<Document> LoadWeaponDocuments() {
  std::vector<std::string> names;
  // The order of this listing decides which document wins in WeaponChecksum when two of them hold
  // a block of the same name.
  File_ListMatchesOnce("Weapons\\*.vks", 0, &names);
  std::vector<Document> docs;
  for (const std::string& n : names) {
    Document doc = NewDocument();
    // A file that fails to load is left out, so the weapons it would have held add nothing to the
    // checksums.
    if (Vks_LoadFile(doc.get(), ("Weapons\\" + n).c_str())) docs.push_back(std::move(doc));
  }
  return docs;
}

// XORs the checksums of the weapon blocks the definition names, so the order of the five keys does
// not matter. A name that is empty or found in no document adds nothing, and two keys naming the
// same block cancel out.
uint32_t WeaponChecksum(const VksNode* info, const std::vector<Document>& weapons) {
  static const char* const kKeys[] = {"weapon1", "weapon2", "weapon3", "explodeas", "selfdestructas"};
  uint32_t sum = 0;
  for (const char* key : kKeys) {
    const char* name = Vks_GetString(info, key);
    if (!name || !*name) continue;
    for (const Document& doc : weapons)
      if (const VksNode* block = Vks_FindChild(doc->root.get(), name)) {
        sum ^= uint32_t(block->checksum);
        // Without this break, a weapon defined in two documents would be mixed in twice; the first
        // document wins.
        break;
      }
  }
  return sum;
}

// The override bank beside a definition may replace its checksum.
uint32_t OverrideChecksum(const std::string& fileName, uint32_t checksum) {
  std::string path = "units\\" + fileName;
  File_StripExtension(path.data());
  // The extension is stripped inside the string's own buffer, which leaves the string's length
  // unchanged. Cutting it to the C length makes the next append land right after the base name, so
  // "units\ABC.UDF" becomes "units\ABC.OVR".
  path.resize(std::strlen(path.c_str()));
  path += ".OVR";
  OrbaBank bank;
  if (!bank.OpenBank(path.c_str(), "ZK Unit Override", "Compatability") || !bank.SelectAccount("Compatability"))
    return checksum;
  char item[16];
  // The bank is keyed by the computed checksum in decimal, so an override applies to one exact
  // content of the definition. An edited definition has another checksum and looks up another
  // item. Sixteen bytes hold the ten digits of the largest 32-bit value and the terminator.
  snprintf(item, sizeof item, "%u", checksum);
  return uint32_t(bank.GetInt(item, int32_t(checksum)));
}

// Usable up to the program's own data version, held in the game state's header.
bool VersionUsable(double v) {
  const GameStateHeader& h = g_gameState->header;
  // The version splits into its whole part and its first decimal digit. For example 2.5 gives 2
  // and 5: a program at 3.1 accepts it because 2 is below 3, while one at 2.4 refuses it because 5
  // is above 4. A definition without the key reads as 0.
  double major = std::floor(v);
  double minor = std::floor((v - major) * 10);
  return major < h.versionMajor || (major == h.versionMajor && minor <= h.versionMinor);
}

// Reads one definition's first-pass keys into entry j; false when it has no "UNITINFO".
bool ReadFirstPass(const std::string& fileName, UnitType* t, const std::vector<Document>& weapons,
                   bool* copyrightFailed) {
  t->limit = -1;
  int64_t length = -1;
  // Declared before the document, so it is destroyed after it and the text outlives the parsed
  // form.
  MemBlock text{File_LoadWhole(("units\\" + fileName).c_str(), &length)};
  if (!text.p || length <= 0) return false;
  t->fileChecksum = OverrideChecksum(fileName, Math_Checksum(text.p, size_t(length)));
  Document doc = NewDocument();
  Vks_LoadMemory(doc.get(), static_cast<const char*>(text.p), size_t(length), 0, "<NO FILE>");
  if (!Vks_SelectBlock(doc.get(), "UNITINFO")) return false;
  const VksNode* info = Vks_GetCursor(doc.get());
  Vks_CopyLocalizedString(doc.get(), t->name, "name", sizeof t->name, "");
  Vks_CopyString(info, t->unitname, "unitname", sizeof t->unitname, "");
  Vks_CopyString(info, t->side, "side", sizeof t->side, "");
  Vks_CopyString(info, t->aiWeight, "ai_weight", sizeof t->aiWeight, "");
  Vks_CopyString(info, t->aiLimit, "ai_limit", sizeof t->aiLimit, "");
  // The default is the unitname read above, so that key has to be read first.
  Vks_CopyString(info, t->objectname, "objectname", sizeof t->objectname, t->unitname);
  t->buildcostenergy = float(Vks_GetInt(info, "buildcostenergy", 0));
  t->buildcostmetal = float(Vks_GetInt(info, "buildcostmetal", 0));
  if (Vks_GetInt(info, "norestrict", 0) & 1) t->flags2 |= kUnitNoRestrict;
  if (Vks_GetInt(info, "wacky", 0) & 1) t->flags2 |= kUnitWacky;
  t->weaponChecksum = WeaponChecksum(info, weapons);
  if (VersionUsable(Vks_GetDouble(info, "Version", 0))) t->flags |= kUnitUsable;
  // The notice must match exactly, letter case included. A missing or different notice takes back
  // the usable flag the version check may just have set, and the caller is told so that it can
  // hold back its message about incompatible units.
  char notice[129];
  if (!Vks_CopyString(info, notice, "Copyright", sizeof notice, nullptr) ||
      std::strcmp(notice, UnitType_CopyrightNotice()) != 0) {
    t->flags &= ~kUnitUsable;
    *copyrightFailed = true;
  }
  return true;
}

// Removes the entries that are not usable, each replaced by the current last entry.
bool Compact() {
  UnitTypeTable& t = Table();
  bool removed = false;
  // Walking down from the end means the last entry, which fills the hole, has already been
  // checked. With entries 1 to 4 where 2 and 4 are unusable, step 4 just shortens the table, step
  // 3 keeps its entry, and step 2 moves entry 3 into slot 2. Entry 0 is not visited. The order of
  // the survivors can change, so their index is rewritten.
  for (int32_t i = t.count - 1; i >= 1; --i) {
    if (t.types[i].flags & kUnitUsable) continue;
    UnitType_Copy(&t.types[i], &t.types[t.count - 1]);
    t.types[i].typeIndex = uint16_t(i);
    --t.count;
    removed = true;
  }
  // A category holds 512 type indices, so the types past 511 are dropped.
  if (t.count > kUnitTypeMax) {
    fprintf(stderr, "unit types: %d definitions past the first %d are ignored\n", t.count - kUnitTypeMax,
            kUnitTypeMax - 1);
    std::memset(&t.types[kUnitTypeMax], 0, sizeof(UnitType) * size_t(t.count - kUnitTypeMax));
    t.count = kUnitTypeMax;
  }
  return removed;
}

// Numbers from text, cut or clamped to their fields.
int16_t Int16(const VksNode* n, const char* key, int32_t def) { return int16_t(Vks_GetInt(n, key, def)); }
// Keeps the low eight bits, so 300 is stored as 44.
uint8_t Int8(const VksNode* n, const char* key, int32_t def) { return uint8_t(Vks_GetInt(n, key, def)); }
float Float(const VksNode* n, const char* key) { return float(Vks_GetDouble(n, key, 0)); }
// Used where 64-bit arithmetic may leave the 32-bit range; the result stops at the nearest limit
// instead of wrapping to the opposite sign.
int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Writes the bit in both directions, so parsing a definition again also clears a flag whose key
// has since been removed. The mask may hold several bits, which then change together.
void SetBit(uint32_t* word, uint32_t bit, bool on) { *word = on ? *word | bit : *word & ~bit; }

// Ties one yes-or-no key to its bits in flags or flags2. A new key needs just a row here, as
// ReadKeys walks the whole table.
struct FlagKey {
  const char* key;
  bool second;  // flags2
  uint32_t bits;
};
// In the order the definition's keys are read.
const FlagKey kFlagKeys[] = {
    {"init_cloaked", false, 1u << 4},       {"downloadable", false, 1u << 5},
    {"builder", false, 1u << 6},            {"stealth", false, 1u << 8},
    {"zbuffer", false, 1u << 7},            {"isairbase", false, 1u << 9},
    {"istargetingupgrade", false, kUnitIsTargetingUpgrade}, {"teleporter", false, 1u << 13},
    {"hidedamage", false, kUnitHideDamage},        {"shootme", false, kUnitShootMe},
    {"armoredstate", false, 1u << 17},      {"activatewhenbuilt", false, 1u << 18},
    {"canfly", false, 1u << 11},            {"canhover", false, 1u << 12},
    {"upright", false, 1u << 20},           {"floater", false, 1u << 19},
    {"amphibious", false, 1u << 21},        {"isfeature", false, 1u << 24},
    {"noshadow", false, 1u << 25},          {"immunetoparalyzer", false, 1u << 26},
    {"hoverattack", false, 1u << 27},       {"antiweapons", false, 1u << 29},
    {"digger", false, 1u << 30},            {"onoffable", true, 1u << 2},
    {"mobilestandorders", true, 1u << 0},   {"firestandorders", true, 1u << 1},
    {"canstop", true, 1u << 3},             {"canattack", true, 1u << 4},
    {"canguard", true, 1u << 5},            {"canpatrol", true, 1u << 6},
    {"canmove", true, 1u << 7},             {"canload", true, 1u << 8},
    {"canreclamate", true, kUnitCanReclamate | kUnitCanRepair},
    {"canresurrect", true, 1u << 11},       {"cancapture", true, 1u << 12},
    {"candgun", true, 1u << 14},            {"kamikaze", false, 1u << 28},
    {"norestrict", true, kUnitNoRestrict},  {"showplayername", true, kUnitShowPlayerName},
    {"commander", true, kUnitCommander},    {"cantbetransported", true, 1u << 19},
};

// An unknown or absent weapon becomes weapon type 0, the value UnitType_ParseDefinition compares
// with to decide whether a unit is armed.
WeaponType* ReadWeapon(const VksNode* n, const char* key) {
  char name[128] = "";
  Vks_CopyString(n, name, key, sizeof name, "");
  WeaponType* w = Weapon_FindTypeByName(name);
  return w ? w : Weapon_GetType(0);
}

// The key may hold a category name or a number. Names are tried first, ignoring case; text that
// matches none is read as an integer, with 0 when the key is absent.
int16_t ReadSoundCategory(const VksNode* n) {
  char name[100] = "";
  Vks_CopyString(n, name, "soundcategory", sizeof name, "");
  const SoundCategories& c = g_gameState->gameData.soundCategories;
  for (int32_t i = 0; i < c.count; ++i)
    if (Text_CompareNoCase(c.records[i].name, name) == 0) return int16_t(i);
  return Int16(n, "soundcategory", 0);
}

// A named movement class that exists supplies the footprint, depth and slope limits, and the type
// keeps a pointer to it. Otherwise that pointer is null and the limits come from the same keys in
// the definition itself, read into a temporary class.
void ReadMovement(const VksNode* n, UnitType* t) {
  char name[100] = "";
  Vks_CopyString(n, name, "movementclass", sizeof name, "");
  t->movementClass = MoveClass_Find(name);
  MovementClass own;
  const MovementClass* c = t->movementClass;
  if (!c) {
    MoveClass_Init(&own);
    MoveClass_Read(&own, n);
    c = &own;
  }
  // Footprints size the yard and every occupancy loop over the map's cells.
  t->footprintx = std::clamp<int16_t>(c->footprintX, 0, 255);
  t->footprintz = std::clamp<int16_t>(c->footprintZ, 0, 255);
  t->maxwaterdepth = c->maxWaterDepth;
  t->minwaterdepth = c->minWaterDepth;
  t->maxslope = c->maxSlope;
  t->maxwaterslope = c->maxWaterSlope;
  // The temporary is set up in the fallback branch alone, so it is released just there, after its
  // values have been copied. A class found by name belongs to the movement class code and must not
  // be freed here.
  if (c == &own) MoveClass_Free(&own);
  // The top speed divided by the slope limit plus one, computed in 64 bits because the scaled
  // speed would overflow 32. A stored speed of 131072 with a slope limit of 15 gives 8192.
  // ReadKeys must have set maxvelocity before this.
  t->slopeSpeedStep = int32_t(int64_t(t->maxvelocity) * 65536 / ((int64_t(t->maxslope) + 1) * 65536));
}

// Letter case matters: 'O' and 'o' give different masks. The dot is a real letter whose mask is 0
// and it uses up a cell, while 0xFF is reserved for characters to skip, so no letter may be given
// that mask.
uint8_t YardMask(char c) {
  switch (c) {
    case '.': return 0x00;
    case 'C': return 0x35;
    case 'G': return 0x8F;
    case 'O': return 0x2B;
    case 'Y': return 0x31;
    case 'c': return 0x2D;
    case 'f': return 0x6F;
    case 'o': return 0x2F;
    case 'w': return 0x37;
    case 'y': return 0x29;
    default: return 0xFF;  // not a mapping letter
  }
}

// Builds one mask byte per footprint cell, for types whose bmcode is 0 and whose footprint is not
// empty. Both bmcode and the footprint must be set before the call. The type owns the buffer.
void ReadYardMap(const VksNode* n, UnitType* t) {
  Mem_Free(t->yardMap);
  // Cleared before the early return, so a type that no longer has a yard map does not keep a
  // pointer to the freed one.
  t->yardMap = nullptr;
  size_t cells = size_t(t->footprintx) * size_t(t->footprintz);
  if (t->bmcode != 0 || cells == 0) return;
  t->yardMap = static_cast<uint8_t*>(Mem_Alloc("BUILDING YARD", cells));
  std::memset(t->yardMap, 0, cells);
  char text[1024] = "";
  Vks_CopyString(n, text, "YardMap", sizeof text, "");
  size_t length = std::strlen(text), filled = 0;
  for (size_t i = 0; i < length && filled < cells; ++i) {
    uint8_t mask = YardMask(text[i]);
    // Spaces and other unmapped characters take no cell, so the text can be split into groups for
    // reading.
    if (mask == 0xFF) continue;
    // A letter that ends the text stands for every remaining cell.
    size_t count = i + 1 == length ? cells - filled : 1;
    std::memset(t->yardMap + filled, mask, count);
    filled += count;
  }
}

// Centres the box on the unit in x and z, with 1 << 20 per footprint cell. A width of 3 cells
// gives 3145728, so the box runs from -1572864 to 1572864. The vertical limits are not set here;
// the height is taken from whatever the type's box already holds. With footprints of at most 255
// the sums stay inside 32 bits.
void SetBox(UnitType* t) {
  UnitTypeBox& b = t->box;
  b.maxX = (int32_t(t->footprintx) << 20) / 2;
  b.minX = -b.maxX;
  b.maxZ = (int32_t(t->footprintz) << 20) / 2;
  b.minZ = -b.maxZ;
  b.sizeX = b.maxX - b.minX;
  b.sizeY = Saturate(int64_t(b.maxY) - b.minY);
  b.sizeZ = b.maxZ - b.minZ;
  b.reach = (b.sizeZ + b.sizeX) / 3;
}

// Reads the keys that need neither footprint nor movement class. The order matters in places:
// several defaults are values read a few lines earlier, such as objectname from unitname and the
// move rates from maxvelocity.
void ReadKeys(VksDocument* doc, UnitType* t) {
  const VksNode* n = Vks_GetCursor(doc);
  char text[100];
  Vks_CopyString(n, t->unitname, "unitname", sizeof t->unitname, "");
  Vks_CopyLocalizedString(doc, t->name, "name", sizeof t->name, "");
  Vks_CopyLocalizedString(doc, t->description, "description", sizeof t->description, "");
  Vks_CopyString(n, text, "defaultmissiontype", sizeof text, "");
  t->defaultmissiontype = Mission_FindType(text);
  static const char* const kBadTargets[] = {"wpri_badTargetCategory", "wsec_badTargetCategory",
                                            "wspe_badTargetCategory"};
  for (int i = 0; i < 3; ++i) {
    Vks_CopyString(n, text, kBadTargets[i], sizeof text, "none");
    t->badTargetCategory[i] = UnitType_GetCategory(text);
  }
  Vks_CopyString(n, text, "noChaseCategory", sizeof text, "none");
  t->noChaseCategory = UnitType_GetCategory(text);
  Vks_CopyString(n, t->objectname, "objectname", sizeof t->objectname, t->unitname);
  t->buildcostenergy = float(Vks_GetInt(n, "buildcostenergy", 0));
  t->buildcostmetal = float(Vks_GetInt(n, "buildcostmetal", 0));
  t->maxvelocity = Vks_GetFixed(n, "maxvelocity", 0);
  t->brakerate = Vks_GetFixed(n, "brakerate", 0);
  t->acceleration = Vks_GetFixed(n, "acceleration", 0);
  t->bankscale = Vks_GetFixed(n, "bankscale", 65536);
  t->pitchscale = Vks_GetFixed(n, "pitchscale", 0);
  t->damagemodifier = Vks_GetFixed(n, "damagemodifier", 65536);
  // Twice the top speed is the default for both rates; the doubling is done in 64 bits and
  // saturated so that a very high speed cannot turn negative.
  t->moverate1 = Vks_GetFixed(n, "moverate1", Saturate(2 * int64_t(t->maxvelocity)));
  t->moverate2 = Vks_GetFixed(n, "moverate2", Saturate(2 * int64_t(t->maxvelocity)));
  t->turnrate = Int16(n, "turnrate", 0);
  t->waterline = Int8(n, "waterline", 0);
  t->transportsize = Int8(n, "transportsize", 0);
  t->transportcapacity = Int8(n, "transportcapacity", 0);
  t->energymake = Float(n, "energymake");
  t->energyuse = Float(n, "energyuse");
  t->metalmake = Float(n, "metalmake");
  t->extractsmetal = Float(n, "extractsmetal");
  t->makesmetal = Int8(n, "makesmetal", 0);
  t->windgenerator = Float(n, "windgenerator");
  t->tidalgenerator = Float(n, "tidalgenerator");
  t->energystorage = Float(n, "energystorage");
  t->metalstorage = Float(n, "metalstorage");
  // Both divide later (build steps, health fractions); health is 16-bit.
  t->buildtime = std::max<int32_t>(Vks_GetInt(n, "buildtime", 0), 1);
  t->workertime = Int16(n, "workertime", 0);
  t->healtime = Int16(n, "healtime", 0);
  t->maxdamage = std::clamp<int32_t>(Vks_GetInt(n, "maxdamage", 0), 1, 32767);
  t->sightdistance = Int16(n, "sightdistance", 0);
  t->radardistance = Int16(n, "radardistance", 0);
  t->sonardistance = Int16(n, "sonardistance", 0);
  t->radardistancejam = Int16(n, "radardistancejam", 0);
  t->sonardistancejam = Int16(n, "sonardistancejam", 0);
  t->bmcode = Int8(n, "bmcode", 0);
  // The low four bits hold two standing orders of two bits each, for movement and for fire. They
  // are cleared first so that a second parse replaces the old orders instead of merging with them.
  // Both default to 2.
  t->flags = (t->flags & ~0xFu) | (uint32_t(Vks_GetInt(n, "standingmoveorder", 2)) & 3) |
             (uint32_t(Vks_GetInt(n, "standingfireorder", 2)) & 3) << kUnitStandingFireShift;
  t->cloakcost = float(Vks_GetInt(n, "cloakcost", 0));
  t->cloakcostmoving = float(Vks_GetInt(n, "cloakcostmoving", int32_t(t->cloakcost)));
  t->mincloakdistance = Int16(n, "mincloakdistance", 0);
  t->buildangle = Int16(n, "buildangle", 0);
  t->builddistance = Int16(n, "builddistance", 0);
  t->sortbias = Int16(n, "sortbias", 0);
  t->cruisealt = Int16(n, "cruisealt", 0);
  // The lowest bit of the number decides, so 1 turns a flag on and 2 leaves it off. An absent key
  // reads as 0 and clears its flag.
  for (const FlagKey& f : kFlagKeys) SetBit(f.second ? &t->flags2 : &t->flags, f.bits, Vks_GetInt(n, f.key, 0) & 1);
  // There is no key for this flag: a cloaking cost above 0 is what makes a type able to cloak.
  SetBit(&t->flags2, kUnitCanCloak, t->cloakcost > 0);
  t->maneuverleashlength = Int16(n, "maneuverleashlength", 0);
  t->attackrunlength = Int16(n, "attackrunlength", 0);
  t->kamikazedistance = Int16(n, "kamikazedistance", 0);
  // The countdown has three bits, so it ranges from 0 to 7 and a larger number wraps: 9 is stored
  // as 1. The old bits are cleared first for the sake of a repeated parse.
  t->flags2 = (t->flags2 & ~(7u << kUnitSelfDestructShift)) |
              (uint32_t(Vks_GetInt(n, "selfdestructcountdown", 5)) & 7) << kUnitSelfDestructShift;
  Vks_CopyString(n, text, "category", sizeof text, "");
  UnitType_ParseCategories(t, text);
  t->soundCategory = ReadSoundCategory(n);
  Vks_CopyString(n, text, "corpse", sizeof text, "");
  // Index -1 marks a type that leaves no corpse. Naming a feature may load it, so parsing a unit
  // can add to the feature types.
  t->corpse = *text ? int16_t(Feature_GetOrLoadType(text)) : int16_t(-1);
  static const char* const kWeaponKeys[] = {"weapon1", "weapon2", "weapon3"};
  for (int i = 0; i < 3; ++i) t->weapons[i] = ReadWeapon(n, kWeaponKeys[i]);
  t->explodeas = ReadWeapon(n, "explodeas");
  t->selfdestructas = ReadWeapon(n, "selfdestructas");
}

}  // namespace

// Rebuilds the table from scratch and returns 1 when each definition could be read, otherwise 0.
// The table is usable in both cases, just without the entries that failed.
int UnitType_LoadFirstPass() {
  std::vector<Document> weapons = LoadWeaponDocuments();
  UnitTypeTable& t = Table();
  UnitType_FreeAll();
  std::vector<std::string> files;
  File_ListMatchesOnce("units\\*.UDF", 0, &files);
  // One more than the number of files, for the placeholder at index 0. It is marked usable and
  // keeps the table from being empty even when no definition is found.
  t.count = int32_t(files.size()) + 1;
  t.types = static_cast<UnitType*>(Mem_Alloc("UNITINFO", sizeof(UnitType) * size_t(t.count)));
  std::memset(t.types, 0, sizeof(UnitType) * size_t(t.count));
  std::snprintf(t.types[0].unitname, sizeof t.types[0].unitname, "None");
  t.types[0].flags = kUnitUsable;
  bool copyrightFailed = false, allRead = true;
  for (size_t i = 0; i < files.size(); ++i) {
    UnitType* type = &t.types[i + 1];
    type->typeIndex = uint16_t(i + 1);
    // A file without its main block drops only itself.
    if (!ReadFirstPass(files[i], type, weapons, &copyrightFailed)) {
      type->flags &= ~kUnitUsable;
      allRead = false;
    }
  }
  // Compact has to stay on the left: the short-circuit would otherwise skip the removal whenever a
  // notice had failed. One failed notice silences the message for the whole load, even if other
  // types were dropped for their version.
  if (Compact() && !copyrightFailed)
    Env_ErrorBox(Vks_Translate(
        "Incompatible units found.  They will be ignored.  Please download the latest version of the game."));
  UnitType_ProtectTable();
  return allRead ? 1 : 0;
}

void UnitType_EnsureLoaded() {
  UnitTypeTable& t = Table();
  // A loaded table has a count of at least 1 because of the placeholder, so 0 means that nothing
  // is loaded. A folder without definitions is therefore not searched again on each call.
  if (t.count != 0 && !t.reloadNeeded) return;
  UnitType_LoadFirstPass();
  t.reloadNeeded = 0;
}

// Fills one entry from its definition file; if the file or its main block is missing, the entry
// stays as it was. An entry inside the table must be writable, since the protection is not lifted
// here. ReadKeys goes first for the speed and bmcode, then ReadMovement for the footprint that the
// yard map and the box depend on.
void UnitType_ParseDefinition(const char* path, UnitType* t) {
  Document doc = NewDocument();
  if (!Vks_LoadFile(doc.get(), path) || !Vks_SelectBlock(doc.get(), "UNITINFO")) return;
  ReadKeys(doc.get(), t);
  const VksNode* n = Vks_GetCursor(doc.get());
  ReadMovement(n, t);
  // Counts the three weapon slots alone; a type with nothing but an explosion or self-destruct
  // weapon is not armed.
  SetBit(&t->flags, kUnitHasWeapon,
         t->weapons[0] != Weapon_GetType(0) || t->weapons[1] != Weapon_GetType(0) ||
             t->weapons[2] != Weapon_GetType(0));
  ReadYardMap(n, t);
  SetBox(t);
  // A type that can cloak but gives no distance, or gives 0, gets 80.
  if ((t->flags2 & kUnitCanCloak) && t->mincloakdistance == 0) t->mincloakdistance = 80;
}

void UnitType_UnprotectTable() { Mem_ProtectReadWrite(Table().types); }
void UnitType_ProtectTable() { Mem_ProtectReadOnly(Table().types); }

// Copies the raw bytes, so both entries then hold the same pointers, and one of the two must stop
// being used as their owner. Compact copies an entry onto itself when it drops the last one;
// memcpy does not allow that overlap, hence the test.
void UnitType_Copy(UnitType* dst, const UnitType* src) {
  if (dst != src) std::memcpy(dst, src, sizeof(UnitType));
}

int UnitType_CompareNames(const UnitType* a, const UnitType* b) { return Text_CompareNoCase(a->unitname, b->unitname); }

// Frees the array alone. What its entries own, such as yard maps, has to be released before,
// because the pointers are lost with the array. Calling it again is harmless, as the pointer is
// null by then.
void UnitType_FreeAll() {
  UnitTypeTable& t = Table();
  if (t.types) {
    UnitType_UnprotectTable();
    Mem_Free(t.types);
  }
  t.types = nullptr;
  t.count = 0;
}

void UnitType_ComputeChecksum(UnitType* type) {
  // Zero means not computed yet, so the files are read on the first call and later calls return at
  // once.
  if (type->contentChecksum != 0) return;
  uint32_t sum = 0;
  auto add = [&sum](const std::string& path) {
    int64_t length = -1;
    MemBlock data{File_LoadWhole(path.c_str(), &length)};
    // XOR makes the result independent of the order in which the interface pages are listed. A
    // file that is missing or empty changes nothing.
    if (data.p && length > 0) sum ^= Math_Checksum(data.p, size_t(length));
  };
  char path[kFilePathMax];
  if (UnitType_MakePath(path, sizeof path, "scripts", type->unitname, ".usc")) {
    add(path);
    std::vector<std::string> pages;
    UnitType_MakePath(path, sizeof path, "guis", type->unitname, "*.gui");
    File_ListMatchesOnce(path, 0, &pages);
    for (const std::string& page : pages) add("guis\\" + page);
    UnitType_MakePath(path, sizeof path, "download", type->unitname, ".vks");
    add(path);
  }
  // The table is opened for this one write and then protected again. A caller that had unprotected
  // it finds it read-only after this call and must unprotect it once more before writing.
  UnitType_UnprotectTable();
  type->contentChecksum = sum ^ type->weaponChecksum;
  UnitType_ProtectTable();
}

// Joins folder, name and suffix, as in "scripts\ABC.usc". On failure the path is left empty and
// the result is false, also when the text would not fit, so a shortened path is not used by
// mistake.
bool UnitType_MakePath(char* path, size_t size, const char* dir, const char* name, const char* suffix) {
  path[0] = '\0';
  const std::string_view plain = name;
  // Wildcards are refused in the name because the path may go to a file search, where they would
  // match files of other types. The suffix is not checked, which lets the caller pass "*.gui".
  if (!Files_IsPlainName(plain) || plain.find_first_of("*?") != std::string_view::npos) return false;
  const int n = std::snprintf(path, size, "%s\\%s%s", dir, name, suffix);
  if (n < 0 || size_t(n) >= size) {
    path[0] = '\0';
    return false;
  }
  return true;
}

// A notice stored in the settings takes precedence over the built-in one. ReadFirstPass compares
// each definition with the result, so changing it changes which types are usable.
const char* UnitType_CopyrightNotice() {
  const char* stored = g_gameState->settings.unitCopyright;
  return stored[0] ? stored : kUnitCopyrightNotice;
}
