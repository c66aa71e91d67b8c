/*
 * Manages the features on the map: their types, their places in the cell grid and the slots of
 * those that animate, burn or fall. An origin cell holds the type index and one word, which is the
 * damage taken or, with kCellFlagAnimSlot set, a slot number; other footprint cells point back to
 * the origin. Placing and removing keep cells, slots and passability in step, and fire, death,
 * reclaiming and loading go through them. Definitions must be present while types are loaded and
 * linked, and Feature_SetUpMap must run before slots can be taken. Feature_UpdateAll advances
 * growth, fires and falls.
 */
#include "world/features.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/sound.h"
#include "foundation/bank.h"
#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/vks.h"
#include "graphics/objdraw.h"
#include "graphics/particles.h"
#include "net/messages.h"
#include "net/session.h"
#include "orders/moveclass.h"
#include "session/campaign.h"
#include "world/economy.h"
#include "world/gamedata.h"
#include "world/map.h"
#include "world/model.h"
#include "world/textures.h"
#include "world/units.h"
#include "world/impact.h"
#include "world/weapontypes.h"

namespace {

FeatureState& State() { return g_gameState->features; }
MapState& Map() { return g_gameState->map; }

// In 16.16 pixels per update: 11468 / 65536 is about 0.175 pixels downwards.
constexpr int32_t kSinkVelocity = -11468;
constexpr int kSpreadReach = 3;  // the 7 x 7 square around a burning feature
constexpr int kDownwindSteps = 5;
constexpr int kReclaimStep = 48;  // every third cell, in pixels

// ---- Cells --------------------------------------------------------------------------------------

bool IsFeatureCode(uint16_t code) { return code < kCellFirstCode; }

// The cell's coordinates; false for a pointer that is not a cell of the map.
bool CellXZ(const PlotCell* cell, int* x, int* z) {
  const MapState& m = Map();
  if (!cell || !m.cells) return false;
  const uintptr_t at = uintptr_t(cell), first = uintptr_t(m.cells);
  const size_t count = size_t(m.widthCells) * m.heightCells;
  // The remainder test refuses a pointer into the middle of a cell. A valid index is split by the
  // map's width: on a map 64 cells wide, index 130 is cell (2, 2).
  if (at < first || (at - first) % sizeof(PlotCell) != 0 || (at - first) / sizeof(PlotCell) >= count) return false;
  const size_t i = (at - first) / sizeof(PlotCell);
  *x = int(i % size_t(m.widthCells));
  *z = int(i / size_t(m.widthCells));
  return true;
}

// The cell (x, z), a further cell leading to its origin, whose coordinates then replace x and z.
PlotCell* OriginAt(int* x, int* z) {
  PlotCell* c = Map_GetPlotCell(*x, *z);
  // A further cell stores its distance from the origin: (12, 7) with distances 2 and 1 leads to
  // (10, 6).
  if (c && c->featureCode == kCellFeaturePart) {
    *x -= c->originXDistance;
    *z -= c->originZDistance;
    c = Map_GetPlotCell(*x, *z);
  }
  return c;
}

// The feature type on an origin cell, or null.
FeatureType* TypeOn(const PlotCell* c) {
  // Null also for a further footprint cell, so callers that may be given one go through OriginAt
  // first.
  return c && IsFeatureCode(c->featureCode) ? Feature_GetType(c->featureCode) : nullptr;
}

// The slot an origin cell holds, or null.
FeatureSlot* SlotOn(const PlotCell* c) {
  // The flag has to be tested first: without it the same word is the feature's damage and would be
  // taken for a slot number.
  if (!c || !(c->flags & kCellFlagAnimSlot) || !State().slots) return nullptr;
  const uint16_t s = PlotCell_GetOriginWord(c);
  return s < kFeatureSlotCount ? &State().slots[s] : nullptr;
}

// True for a type without an "object" entry. It has sequences in place of a model and holds a slot
// only while one of them plays, whereas a feature with a model keeps a slot as long as it stands.
bool Flat(const FeatureType* t) { return t->flags & kFeatureFlat; }

// The footprint's cells inside the map. A footprint of 0 still stands on its origin cell, so
// that cell is checked and cleared like any other.
template <class Visit>
void ForFootprint(int x, int z, const FeatureType* t, Visit visit) {
  for (int dz = 0; dz < std::max<int>(t->footprintZ, 1); ++dz)
    for (int dx = 0; dx < std::max<int>(t->footprintX, 1); ++dx)
      if (PlotCell* c = Map_GetPlotCell(x + dx, z + dz)) visit(c, dx, dz);
}

// A cell or size as the passability maps take it: x in the low half, z in the high half.
uint32_t PackPair(int x, int z) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(z)) << 16; }

void SetOwner(PlotCell* c, int owner) {
  // The owner shares this byte with other flags, among them kCellFlagAnimSlot, so only its four
  // bits may change.
  c->flags = uint8_t((c->flags & ~kCellOwnerMask) | ((owner & 15) << kCellOwnerShift));
}

// ---- Network ------------------------------------------------------------------------------------

bool IsNetworkGame() { return (g_gameState->networkFlags & kNetFlagNetworkGame) != 0; }

bool LocalIsHost() {
  // The host is local when its player is controlled on this machine, by a human or by the
  // computer. A result of kPlayerSlots or more counts as no local host.
  const int host = Net_FindHostPlayer();
  if (host >= kPlayerSlots) return false;
  const uint8_t c = g_gameState->players[host].controller;
  return c == kControllerHuman || c == kControllerComputer;
}

// Coordinates go out low byte first, so x = 300 becomes 44, 1. The value is one of the kFeatureMsg
// codes or, for a hit reported to the host, a weapon slot.
void MakeMessage(uint8_t* m, uint8_t value, int x, int z) {
  m[0] = kMsgFeature;
  m[1] = value;
  m[2] = uint8_t(x);
  m[3] = uint8_t(x >> 8);
  m[4] = uint8_t(z);
  m[5] = uint8_t(z >> 8);
}

void SendToAll(int32_t from, uint8_t value, int x, int z) {
  uint8_t m[kFeatureMessageSize];
  MakeMessage(m, value, x, z);
  Net_SendToAll(from, m, kFeatureMessageSize);
}

// ---- Slots --------------------------------------------------------------------------------------

void ReleaseSlot(FeatureSlot* s) {
  ObjDraw_FreeObjectState(s->objectState);
  // Cleared because Feature_FreeAll frees the state of each slot, free ones included, and would
  // otherwise free this one twice.
  s->objectState = nullptr;
  Feature_MoveAnimSlot(int(s - State().slots), kSlotListFree);
}

// Takes a slot for a flat feature on its origin cell, playing the sequence and its shadow.
FeatureSlot* StartAnimation(PlotCell* c, int x, int z, const FeatureType* t, int sequence) {
  const int s = Feature_TakeAnimSlot();
  // Without a free slot the cell is left unchanged.
  if (s < 0) return nullptr;
  FeatureSlot& slot = State().slots[s];
  slot.type = c->featureCode;
  slot.cellX = int16_t(x);
  slot.cellZ = int16_t(z);
  // The damage moves into the slot because the slot number takes over the cell's word below; it
  // has to be read before that.
  slot.damage = PlotCell_GetOriginWord(c);
  Anm_StartSequence(&slot.cursors[0], t->sequences[sequence], 0);
  // A sequence's shadow is stored directly after it, in the order of kSequenceKeys.
  if (AnmSequence* shadow = t->sequences[sequence + 1]) {
    Anm_StartSequence(&slot.cursors[1], shadow, 0);
    slot.flags |= kSlotHasShadow;
  }
  PlotCell_SetOriginWord(c, uint16_t(s));
  c->flags |= kCellFlagAnimSlot;
  return &slot;
}

void StepCursors(FeatureSlot* s) {
  Anm_StepCursor(&s->cursors[0]);
  if (s->flags & kSlotHasShadow) Anm_StepCursor(&s->cursors[1]);
}

// ---- Types --------------------------------------------------------------------------------------

const VksNode* FindSection(const char* name) {
  // Files are searched in load order, so the first one that has the section wins.
  const FeatureState& f = State();
  for (int32_t i = 0; i < f.definitionCount; ++i)
    if (const VksNode* n = Vks_FindChild(f.definitions[i]->root.get(), name)) return n;
  return nullptr;
}

struct FlagKey {
  const char* key;
  uint16_t bit;
};
constexpr FlagKey kFlagKeys[] = {
    {"animating", kFeatureAnimating},         {"animtrans", kFeatureAnimTrans},
    {"shadtrans", kFeatureShadTrans},         {"flamable", kFeatureFlammable},
    {"geothermal", kFeatureGeothermal},       {"blocking", kFeatureBlocking},
    {"reclaimable", kFeatureReclaimable},     {"indestructible", kFeatureIndestructible},
    {"nodisplayinfo", kFeatureNoDisplayInfo}, {"nodrawundergray", kFeatureNoDrawUnderGray},
};
// The order must match the kFeatureSeq indices: pairs of a sequence and its shadow for normal,
// burning, dying and reclaimed.
constexpr const char* kSequenceKeys[kFeatureSequenceCount] = {
    "seqname", "seqnameshad", "seqnameburn", "seqnameburnshad",
    "seqnamedie", "seqnamedieshad", "seqnamereclamate", "seqnamereclamateshad"};
constexpr const char* kNeverGrayUnder[] = {"TankTraps", "TankTraps_Side1", "Fortification", "Fortification_Side1"};

constexpr int kTextKeySize = 256;

int16_t Footprint(const VksNode* s, const char* key) {
  // The distance bytes of a footprint's further cells reach 255 cells.
  return int16_t(std::clamp(Vks_GetInt(s, key, 0), 0, 255));
}

void ReadFlatFile(FeatureType* t, int index, const VksNode* s) {
  char name[kTextKeySize];
  if (!Vks_CopyString(s, name, "filename", sizeof name, nullptr) || !name[0]) return;
  t->fileName = Mem_StrDup(name);
  // A file is loaded once and shared. A later type with the same file name, in whatever case,
  // borrows the pointer and keeps ownsAnim at 0, so that FreeType releases the file once.
  for (int i = 0; i < index; ++i) {
    const FeatureType& earlier = State().types[i];
    if (earlier.fileName && earlier.anim && Text_CompareNoCase(earlier.fileName, name) == 0) {
      t->anim = earlier.anim;
      return;
    }
  }
  char path[kGameDataPathMax];
  GameData_RequirePath(path, "anims", name, "ANM");
  t->anim = Anm_LoadFile(path);
  if (!t->anim) Env_FatalError(path);
  t->ownsAnim = 1;
}

void ReadSequences(FeatureType* t, const VksNode* s) {
  for (int q = 0; q < kFeatureSequenceCount; ++q) {
    char name[kTextKeySize];
    if (!t->anim || !Vks_CopyString(s, name, kSequenceKeys[q], sizeof name, nullptr) || !name[0]) continue;
    t->sequences[q] = GameData_FindAnimSequence(t->anim, name);
    // These sequences have to end: the update treats a cursor that has lost its sequence as the
    // sign to remove or replace the feature, and a loop would never give it.
    if (t->sequences[q] && q >= kFeatureSeqBurn) t->sequences[q]->loop = 0;
  }
  // These cursors belong to the type and are stepped by Feature_UpdateAll if it has
  // kFeatureAnimating. A burning or dying feature plays in the cursors of its slot instead.
  Anm_StartSequence(&t->cursors[0], t->sequences[kFeatureSeqNormal], 0);
  Anm_StartSequence(&t->cursors[1], t->sequences[kFeatureSeqShadow], 0);
}

void ReadType(FeatureType* t, int index, const VksNode* s) {
  Vks_CopyNodeName(s, t->name, sizeof t->name);
  Vks_CopyString(s, t->description, "Description", sizeof t->description, "");
  t->footprintX = Footprint(s, "footprintx");
  t->footprintZ = Footprint(s, "footprintz");
  // Only the lowest bit of the entry counts: 1 and 3 set the flag, 0 and 2 do not.
  for (const FlagKey& k : kFlagKeys)
    if (Vks_GetInt(s, k.key, 0) & 1) t->flags |= k.bit;
  // Unlike the flags of the table, this one is on when the entry is absent.
  if (Vks_GetInt(s, "autoreclaimable", 1) & 1) t->flags |= kFeatureAutoReclaimable;
  // These types get the flag by name, whatever their section says.
  for (const char* n : kNeverGrayUnder)
    if (Text_CompareNoCase(t->name, n) == 0) t->flags |= kFeatureNoDrawUnderGray;
  char text[kTextKeySize];
  if (Vks_CopyString(s, text, "object", sizeof text, nullptr)) {
    t->model = GameData_LoadModel(text);
  } else {
    t->flags |= kFeatureFlat;
    ReadFlatFile(t, index, s);
    ReadSequences(t, s);
  }
  if (Vks_CopyString(s, text, "burnweapon", sizeof text, nullptr)) t->burnWeapon = Weapon_FindTypeByName(text);
  // The product is formed in 64 bits, so a large entry cannot overflow before it is cut to 16
  // bits. An entry of 5 becomes 150.
  t->sparkTime = int16_t(int64_t(Vks_GetInt(s, "sparktime", 0)) * 30);
  t->damage = int16_t(Vks_GetInt(s, "damage", 0));
  // Values pass through 16 unsigned bits and end up between 0 and 65535: an entry of 70000 becomes
  // 4464.
  t->energy = float(uint16_t(Vks_GetInt(s, "energy", 0)));
  t->metal = float(uint16_t(Vks_GetInt(s, "metal", 0)));
  t->height = uint8_t(Vks_GetInt(s, "height", 0));
  t->spreadChance = uint8_t(Vks_GetInt(s, "spreadchance", 0));
  t->reproduce = uint8_t(Vks_GetInt(s, "reproduce", 0));
  t->reproduceArea = uint8_t(Vks_GetInt(s, "reproducearea", 0));
}

void FreeType(FeatureType* t) {
  Model_Free(t->model);
  if (t->ownsAnim) Anm_FreeFile(t->anim);
  Mem_Free(t->fileName);
}

void FreeTypes() {
  FeatureState& f = State();
  for (int32_t i = 0; i < f.typeCount; ++i) FreeType(&f.types[i]);
  Mem_Free(f.types);
  f.types = nullptr;
  f.typeCount = 0;
}

int LinkName(const VksNode* s, const char* key) {
  char name[kTextKeySize];
  // -1 means that nothing follows, which Feature_Replace and UpdateBurning test for. A name that
  // is given may load a new type and so move the type table.
  if (!Vks_CopyString(s, name, key, sizeof name, nullptr) || !name[0]) return -1;
  return Feature_GetOrLoadType(name);
}

// ---- Fire ---------------------------------------------------------------------------------------

void TryToCatch(int x, int z) {
  PlotCell* c = Map_GetPlotCell(x, z);
  const FeatureType* t = TypeOn(c);
  // A feature that holds a slot already burns or is on its way out. The type code stands only on
  // the origin cell, so a large feature gets its chance only when that cell is tried.
  if (!t || (c->flags & kCellFlagAnimSlot) || !(t->flags & kFeatureFlammable)) return;
  if (Math_Random(100) < t->spreadChance) Feature_Ignite(x, z, 0);
}

// A smoke puff from a random point of the burning frame, every third tick.
void Smoke(const FeatureSlot& s) {
  const AnmFrame* frame = Anm_CursorFrame(&s.cursors[0]);
  // The size test keeps w / 2 and h / 2 below from being 0, which would be a division by zero.
  if (g_gameState->clock.gameTime % 3 != 0 || !frame || frame->width < 2 || frame->height < 2) return;
  const int w = frame->width, h = frame->height;
  // Picks from the middle half of the frame: for a width of 40 the column lies between 10 and 29
  // before the origin is taken off. The vertical offset is doubled and applied to z.
  const int dx = Rand_Next() % (w / 2) - frame->originX + w / 4;
  const int dz = 2 * (frame->originY - Rand_Next() % (h / 2) - h / 4);
  Vec3i p = Feature_GetCenterPosition(s.cellX, s.cellZ, s.type);
  // Added as unsigned because signed overflow is undefined in C++.
  p.x = int32_t(uint32_t(p.x) + uint32_t(dx) * 65536u);
  p.z = int32_t(uint32_t(p.z) + uint32_t(dz) * 65536u);
  Particle_AddDefaultSmoke(&p, 5);
}

void UpdateBurning(FeatureSlot* s) {
  Smoke(*s);
  StepCursors(s);
  const int x = s->cellX, z = s->cellZ;
  if (!s->cursors[0].sequence) {
    PlotCell* c = Map_GetPlotCell(x, z);
    const FeatureType* t = TypeOn(c);
    // Read before Feature_Remove, which clears the type code from the cell and releases this slot.
    const int burnt = t ? t->burntType : -1;
    Feature_Remove(c, 0);
    if (burnt >= 0) Feature_Place(c, burnt, nullptr, nullptr, kFeatureOwnerNone);
    return;
  }
  // A fire lit by a message does not spread from here. The machine that started it does the
  // spreading and announces each new fire itself.
  if (s->flags & kSlotFromMessage) return;
  // Spreads on the update that brings the byte to 0. The byte then wraps, so a fire that still
  // burns spreads again 256 updates later.
  if (--s->sparkCountdown == 0) Feature_SpreadFire(s->type, x, z);
}

void UpdateFalling(FeatureSlot* s) {
  Vec3i& v = s->velocity;
  // Without a velocity the slot goes to the resting list, which the update does not walk. A newly
  // placed feature starts at rest and is moved there on its first update, unless it was given a
  // velocity before.
  if (!v.x && !v.y && !v.z) {
    Feature_MoveAnimSlot(int(s - State().slots), kSlotListResting);
    return;
  }
  Vec3i& p = s->position;
  p = {int32_t(uint32_t(p.x) + uint32_t(v.x)), int32_t(uint32_t(p.y) + uint32_t(v.y)),
       int32_t(uint32_t(p.z) + uint32_t(v.z))};
  // Widened to 64 bits because a height times 65536 may not fit in 32.
  const int64_t ground = int64_t(Map_GetCellMidHeight(&p)) * 65536;
  if (p.y <= ground) {
    p.y = int32_t(ground);
    v = {0, 0, 0};
  } else if (int64_t(p.y) < int64_t(Map().seaLevel) * 65536) {
    // Under water the old velocity is dropped, sideways motion included, and the feature sinks
    // straight down at a steady speed until it meets the ground.
    v = {0, kSinkVelocity, 0};
  } else {
    v.y = int32_t(uint32_t(v.y) - uint32_t(Map().gravity));
  }
}

void Grow() {
  FeatureState& f = State();
  const MapState& m = Map();
  if (!m.cells) return;
  // One cell is looked at per call, walking down towards cell 0, so the cost does not grow with
  // the map; a map of 64 by 64 cells takes 4096 calls a round. The call that runs below 0 only
  // restarts the walk.
  if (--f.growthCursor < 0) {
    f.growthCursor = m.widthCells * m.heightCells - 1;
    return;
  }
  const int x = f.growthCursor % m.widthCells, z = f.growthCursor / m.widthCells;
  const PlotCell* c = Map_GetPlotCell(x, z);
  const FeatureType* t = TypeOn(c);
  if (!t || (c->flags & kCellFlagAnimSlot)) return;
  if (Math_Random(100) >= t->reproduce) return;
  const int area = t->reproduceArea;
  // The offset is spread around the parent: an area of 6 gives -3 to 2.
  const int tx = x + Math_Random(uint32_t(area)) - area / 2;
  const int tz = z + Math_Random(uint32_t(area)) - area / 2;
  PlotCell* target = Map_GetPlotCell(tx, tz);
  if (target && target->featureCode == kCellFree && c->groundOccupant == 0)
    Feature_Place(target, c->featureCode, nullptr, nullptr, kFeatureOwnerNone);
}

// ---- Saved records ------------------------------------------------------------------------------

void Put16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(uint8_t(v));
  b->push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>* b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int32_t Get32(const uint8_t* p) { return int32_t(uint32_t(Get16(p)) | uint32_t(Get16(p + 2)) << 16); }

constexpr const char* kAccount = "Features";
constexpr const char* kNamesBox = "Feature Type Names";
constexpr const char* k3dBox = "3D Features";
constexpr const char* kAnimatingBox = "Animating Features";
constexpr const char* kNormalBox = "Normal Features";

void WriteBox(OrbaBank* bank, const char* name, const std::vector<uint8_t>& bytes) {
  bank->SelectBoxByName(name);
  bank->SeekBox(0);
  bank->WriteBox(bytes.data(), int32_t(bytes.size()));
}

bool ReadBox(OrbaBank* bank, const char* name, std::vector<uint8_t>* out) {
  if (bank->FindBoxByName(name, 0) < 0) return false;
  bank->SelectBoxByName(name);
  out->resize(size_t(bank->GetBoxSize()));
  bank->SeekBox(0);
  // An empty box counts as read; a read that comes up short does not.
  return out->empty() || bank->ReadBox(out->data(), int32_t(out->size())) == int32_t(out->size());
}

// These values are saved in the low four bits of a record's last byte, so they must not be
// renumbered and must stay below 16.
enum AnimatingKind : uint8_t { kKindBurning, kKindDying, kKindReclaimed };

// The kind of animation a flat feature's slot plays; false for any other sequence.
bool AnimatingKindOf(const FeatureSlot& s, const FeatureType& t, uint8_t* kind) {
  const AnmSequence* q = s.cursors[0].sequence;
  // With a null cursor sequence ruled out here, a sequence that the type lacks, which is null too,
  // cannot match by accident.
  if (!q) return false;
  if (q == t.sequences[kFeatureSeqBurn]) *kind = kKindBurning;
  else if (q == t.sequences[kFeatureSeqDie]) *kind = kKindDying;
  else if (q == t.sequences[kFeatureSeqReclaim]) *kind = kKindReclaimed;
  else return false;
  return true;
}

// The saved record's cell and type, mapped to a current type; null for an off-map cell or a
// type the save does not name.
PlotCell* SavedCell(const uint8_t* r, const std::vector<int>& map, int* x, int* z, int* type) {
  *x = Get16(r);
  *z = Get16(r + 2);
  const uint16_t saved = Get16(r + 4);
  if (saved >= map.size()) return nullptr;
  *type = map[saved];
  return Map_GetPlotCell(*x, *z);
}

template <class Restore>
void ForRecords(const std::vector<uint8_t>& box, size_t size, Restore restore) {
  // A last record shorter than its size is skipped.
  for (size_t at = 0; at + size <= box.size(); at += size) restore(box.data() + at);
}

}  // namespace

// ---- Definitions and types ----------------------------------------------------------------------

void Feature_LoadDefinitions() {
  std::vector<std::string> found, paths;
  File_ListMatchesRecursive("features", "*.vks", &found, -1, 1);
  for (std::string& p : found) {
    // The same path may be listed twice or differ only in case; the first is kept, so the search
    // order decides which definition FindSection meets first.
    bool seen = false;
    for (const std::string& k : paths) seen = seen || Text_EqualsNoCase(k, p);
    if (!seen) paths.push_back(std::move(p));
  }
  for (const std::string& path : paths) {
    int64_t length = -1;
    std::unique_ptr<void, void (*)(void*)> text(File_LoadWhole(path.c_str(), &length), Mem_Free);
    if (text && length > 0) Feature_AddDefinitions(static_cast<const char*>(text.get()), size_t(length), path.c_str());
  }
}

void Feature_AddDefinitions(const char* text, size_t length, const char* name) {
  // The document stays owned here until the table has room for it, and only then is it released
  // into the table.
  std::unique_ptr<VksDocument> doc(new VksDocument);
  Vks_LoadMemory(doc.get(), text, length, 0, name);
  FeatureState& f = State();
  f.definitions = static_cast<VksDocument**>(
      Mem_Realloc(f.definitions, "Feature Definitions", sizeof(VksDocument*) * size_t(f.definitionCount + 1)));
  f.definitions[f.definitionCount++] = doc.release();
}

// Afterwards FindSection finds nothing, so Feature_LoadType ends in its fatal error and
// Feature_LinkTypes links nothing. Both have to be done by then.
void Feature_FreeDefinitions() {
  FeatureState& f = State();
  for (int32_t i = 0; i < f.definitionCount; ++i) delete f.definitions[i];
  Mem_Free(f.definitions);
  f.definitions = nullptr;
  f.definitionCount = 0;
}

int Feature_LoadType(const char* name) {
  const VksNode* section = FindSection(name);
  if (!section) {
    char text[kFeatureNameSize + 48];
    std::snprintf(text, sizeof text, "Record \"%s\" missing from feature files", name ? name : "");
    // The code below relies on this call not returning, since it goes on to read the section.
    Env_FatalError(text);
  }
  FeatureState& f = State();
  if (f.typeCount >= kFeatureMaxTypes) Env_FatalError("Too many feature types");
  // The table may move here, so a FeatureType pointer must not be kept across a call that can load
  // a type.
  f.types = static_cast<FeatureType*>(Mem_Realloc(f.types, "FEATURES", sizeof(FeatureType) * size_t(f.typeCount + 1)));
  const int index = f.typeCount++;
  FeatureType* t = &f.types[index];
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  // 0 is a valid index, so "no successor" is -1. The links stay that way until Feature_LinkTypes
  // fills them in.
  t->deadType = t->burntType = t->reclaimedType = -1;
  ReadType(t, index, section);
  return index;
}

int Feature_FindTypeByName(const char* name) {
  const FeatureState& f = State();
  for (int32_t i = 0; name && i < f.typeCount; ++i)
    if (Text_CompareNoCase(f.types[i].name, name) == 0) return i;
  return kFeatureNone;
}

int Feature_GetOrLoadType(const char* name) {
  const int found = Feature_FindTypeByName(name);
  return found != kFeatureNone ? found : Feature_LoadType(name);
}

void Feature_LinkTypes() {
  FeatureState& f = State();
  // Linking may load further types, which are linked in their turn.
  for (int32_t k = 0; k < f.typeCount; ++k) {
    // Without a section the type keeps the links it has.
    if (const VksNode* s = FindSection(f.types[k].name)) {
      const int dead = LinkName(s, "featuredead");
      const int reclaimed = LinkName(s, "featurereclamate");
      const int burnt = LinkName(s, "featureburnt");
      FeatureType& t = f.types[k];  // the table may have moved
      t.deadType = int16_t(dead);
      t.reclaimedType = int16_t(reclaimed);
      t.burntType = int16_t(burnt);
    }
    // The loading screen reads the progress on the main thread while the load thread links.
    std::atomic_ref(f.linkProgress).store(uint8_t(100 * (k + 1) / f.typeCount), std::memory_order_relaxed);
  }
}

FeatureType* Feature_GetType(int index) {
  const FeatureState& f = State();
  return index >= 0 && index < f.typeCount ? &f.types[index] : nullptr;
}

// ---- Map set-up ---------------------------------------------------------------------------------

void Feature_SetUpMap(const std::vector<std::string>& names) {
  // Empties the type table as well, so the loading below starts again at index 0.
  Feature_FreeAll();
  FeatureState& f = State();
  f.slots = static_cast<FeatureSlot*>(Mem_Alloc("FEATURE ANIM DATA", sizeof(FeatureSlot) * kFeatureSlotCount));
  std::memset(static_cast<void*>(f.slots), 0, sizeof(FeatureSlot) * kFeatureSlotCount);
  for (int i = 0; i < kFeatureSlotCount; ++i) {
    // Chains the slots in index order into the free list, with -1 at both ends.
    f.slots[i].next = int16_t(i + 1 < kFeatureSlotCount ? i + 1 : -1);
    f.slots[i].previous = int16_t(i - 1);
    f.slots[i].list = kSlotListFree;
  }
  f.heads[kSlotListActive] = f.heads[kSlotListResting] = -1;
  f.heads[kSlotListFree] = 0;
  // Stands for features as targets and draws the three-dimensional ones: the viewing player's
  // building of the "None" type.
  f.featureUnit = new Unit{};
  f.featureUnit->owner = &g_gameState->players[g_gameState->focusPlayer];
  f.featureUnit->flags = kUnitFlagBuilding;
  f.featureUnit->type = g_gameState->unitTypes.types;
  f.growthCursor = 0;
  // Each name is loaded without looking for an earlier one of the same name, so its place in the
  // list is its type index. Skipping a duplicate would shift the indices of the names after it.
  for (const std::string& name : names) Feature_LoadType(name.c_str());
}

void Feature_ApplyMetal() {
  const MapState& m = Map();
  for (int z = 0; z < m.heightCells; ++z) {
    for (int x = 0; x < m.widthCells; ++x) {
      const FeatureType* t = TypeOn(Map_GetPlotCell(x, z));
      // Only indestructible features pass their metal on to the cells under them, so the features
      // must already be on the map.
      if (!t || !(t->flags & kFeatureIndestructible) || t->metal == 0) continue;
      const uint8_t metal = uint8_t(int32_t(t->metal));
      ForFootprint(x, z, t, [&](PlotCell* c, int, int) { c->metal = metal; });
    }
  }
}

void Feature_PlaceMissionFeatures() {
  const Campaign* campaign = g_gameState->campaign;
  if (!campaign) return;
  for (const MissionFeature& e : campaign->features) {
    // The length is bounded because the name may fill its whole array without a closing zero.
    const std::string name(e.name, strnlen(e.name, sizeof e.name));
    if (name.empty()) continue;
    const int type = Feature_GetOrLoadType(name.c_str());
    const FeatureType* t = Feature_GetType(type);
    int64_t x = e.x, z = e.z;
    // For a feature with a model the given cell is the middle of the footprint: with a width of 4,
    // x = 10 puts the origin at 8. A flat feature uses the cell as its origin.
    if (!Flat(t)) {
      x -= t->footprintX / 2;
      z -= t->footprintZ / 2;
    }
    // A negative cell, also after centring, lies outside the map: nothing is placed.
    if (x < 0 || z < 0 || x >= Map().widthCells || z >= Map().heightCells) continue;
    Feature_Place(Map_GetPlotCell(int(x), int(z)), type, nullptr, nullptr, kFeatureOwnerNone);
  }
}

void Feature_FreeAll() {
  FeatureState& f = State();
  if (f.slots) {
    for (int i = 0; i < kFeatureSlotCount; ++i) ObjDraw_FreeObjectState(f.slots[i].objectState);
    Mem_Free(f.slots);
    f.slots = nullptr;
  }
  delete f.featureUnit;
  f.featureUnit = nullptr;
  // Freed after the slots, whose object states were created from the models of these types.
  FreeTypes();
  f.heads[kSlotListActive] = f.heads[kSlotListResting] = f.heads[kSlotListFree] = -1;
}

// ---- Placing and removing -----------------------------------------------------------------------

int Feature_Place(PlotCell* cell, int type, const Vec3i* position, const int16_t* angles, int owner) {
  int x, z;
  if (type < 0 || type == kFeatureNone || !CellXZ(cell, &x, &z)) return -1;
  // Void is a marker without a type, so it is handled before the type lookup and only this cell's
  // code is written.
  if (type == kCellVoid) {
    cell->featureCode = kCellVoid;
    return -1;
  }
  const FeatureType* t = Feature_GetType(type);
  // The whole footprint has to fit: on a map 64 cells wide, a width of 3 fits at x = 61 but not at
  // 62.
  if (!t || x + t->footprintX > Map().widthCells || z + t->footprintZ > Map().heightCells) return -1;
  // Features under the footprint are removed before a later cell may refuse the place; every
  // machine does the same, so the worlds stay alike.
  bool free = true;
  ForFootprint(x, z, t, [&](PlotCell* c, int, int) {
    if (free && c->featureCode != kCellFree && !Feature_Remove(c, 0)) free = false;
  });
  if (!free) return -1;
  int slot = -1;
  if (Flat(t)) {
    cell->featureCode = uint16_t(type);
    // The word starts as 0 damage, and clearing the flag below keeps it from being read as a slot
    // number.
    PlotCell_SetOriginWord(cell, 0);
    cell->flags &= ~kCellFlagAnimSlot;
  } else {
    slot = Feature_TakeAnimSlot();
    // The slot is taken before the cell is written, so a failure leaves no code without a slot
    // behind.
    if (slot < 0) return -1;
    FeatureSlot& s = State().slots[slot];
    s.type = uint16_t(type);
    s.cellX = int16_t(x);
    s.cellZ = int16_t(z);
    s.position = position ? *position : Feature_GetCenterPosition(x, z, type);
    for (int i = 0; i < 3; ++i) s.angles[i] = angles ? uint16_t(angles[i]) : 0;
    s.objectState = ObjDraw_CreateObjectState(t->model);
    cell->featureCode = uint16_t(type);
    PlotCell_SetOriginWord(cell, uint16_t(slot));
    cell->flags |= kCellFlagAnimSlot;
  }
  SetOwner(cell, owner);
  ForFootprint(x, z, t, [&](PlotCell* c, int dx, int dz) {
    // The origin is skipped because it holds the type code that the other cells lead back to.
    if (c == cell) return;
    c->featureCode = kCellFeaturePart;
    c->originXDistance = uint8_t(dx);
    c->originZDistance = uint8_t(dz);
    c->flags &= ~kCellFlagAnimSlot;
  });
  if (t->flags & kFeatureGeothermal) {
    const Vec3i at = position ? *position : Feature_GetCenterPosition(x, z, type);
    Particle_AddFeatureSmoke(&at, 4);
  }
  // Comes last, when the cells of the whole footprint have their final codes.
  MoveClass_RefreshRect(PackPair(x, z), PackPair(t->footprintX, t->footprintZ));
  return slot;
}

int Feature_Remove(PlotCell* cell, int force) {
  int x, z;
  if (!CellXZ(cell, &x, &z)) return 0;
  // The caller may pass a cell from anywhere in the footprint; the whole feature goes.
  PlotCell* origin = OriginAt(&x, &z);
  const FeatureType* t = TypeOn(origin);
  if (!t || ((t->flags & kFeatureIndestructible) && !force)) return 0;
  // Has to happen while the flag and the word still name the slot. Once they are cleared the slot
  // could not be found and would stay in use.
  if (FeatureSlot* s = SlotOn(origin)) ReleaseSlot(s);
  origin->featureCode = kCellFree;
  origin->flags &= ~kCellFlagAnimSlot;
  ForFootprint(x, z, t, [](PlotCell* c, int, int) {
    // Only cells marked as parts are freed; one with another code, such as void, keeps it.
    if (c->featureCode != kCellFeaturePart) return;
    c->featureCode = kCellFree;
    c->flags &= ~kCellFlagAnimSlot;
  });
  MoveClass_RefreshRect(PackPair(x, z), PackPair(t->footprintX, t->footprintZ));
  return 1;
}

void Feature_RemoveAll() {
  const MapState& m = Map();
  for (int z = 0; z < m.heightCells; ++z)
    for (int x = 0; x < m.widthCells; ++x) {
      PlotCell* c = Map_GetPlotCell(x, z);
      // Forced, so that indestructible features go too. Further footprint cells need no call, as
      // they are freed with their origin.
      if (IsFeatureCode(c->featureCode)) Feature_Remove(c, 1);
    }
}

int Feature_GetIndexAtCell(const PlotCell* cell) {
  int x, z;
  if (!CellXZ(cell, &x, &z)) return -1;
  const PlotCell* origin = OriginAt(&x, &z);
  return TypeOn(origin) ? origin->featureCode : -1;
}

int Feature_GetAtPosition(const Vec3i* position, PlotCell** origin, int16_t footprint[2]) {
  PlotCell* c = position ? Map_GetFeatureOriginCell(position) : nullptr;
  const FeatureType* t = TypeOn(c);
  // When nothing is found, origin and footprint are left as the caller set them.
  if (!t) return kFeatureNone;
  if (origin) *origin = c;
  if (footprint) {
    footprint[0] = t->footprintX;
    footprint[1] = t->footprintZ;
  }
  return c->featureCode;
}

Vec3i Feature_GetCenterPosition(int cellX, int cellZ, int type) {
  const FeatureType* t = Feature_GetType(type);
  // An unknown type counts as a footprint of 0, which gives the cell's corner. A footprint of 3 at
  // cell 10 has its centre at 10 * 16 + 3 * 8 = 184 pixels.
  const int fx = t ? t->footprintX : 0, fz = t ? t->footprintZ : 0;
  // Formed in 64 bits: a footprint at the far edge of the largest map reaches past 32,767 pixels
  // before its centre comes back inside.
  Vec3i p{int32_t((int64_t(cellX) * 16 + fx * 8) * 65536), 0, int32_t((int64_t(cellZ) * 16 + fz * 8) * 65536)};
  p.y = std::max(Map_GetGroundHeight(&p), 0) * 65536;
  return p;
}

// ---- Fire, death and damage ---------------------------------------------------------------------

void Feature_Ignite(int x, int z, int fromMessage) {
  PlotCell* c = OriginAt(&x, &z);
  const FeatureType* t = TypeOn(c);
  // Needs a burn sequence and no slot in use, so a feature that already burns or dies is not lit
  // again.
  if (!t || !t->sequences[kFeatureSeqBurn] || (c->flags & kCellFlagAnimSlot)) return;
  FeatureSlot* s = StartAnimation(c, x, z, t, kFeatureSeqBurn);
  if (!s) return;
  s->flags |= kSlotBurning | (fromMessage ? kSlotFromMessage : 0);
  // The first spread comes in the second half of sparkTime: a value of 150 gives a countdown from
  // 75 to 149.
  const uint32_t half = uint32_t(std::max<int>(t->sparkTime, 0) / 2);
  s->sparkCountdown = uint8_t(uint32_t(Math_Random(half)) + half);
  const Vec3i at = Feature_GetCenterPosition(x, z, c->featureCode);
  Sound_PlayByNameAtPosition("treeburn", &at, 0);
  // Only a fire that began here is announced. Announcing one that came by message would make each
  // receiver report it again.
  if (!fromMessage) SendToAll(Net_GetLocalPlayerDpid(), kFeatureMsgIgnited, x, z);
}

void Feature_Destroy(int x, int z, int reclaimed) {
  PlotCell* c = OriginAt(&x, &z);
  const FeatureType* t = TypeOn(c);
  if (!t) return;
  const int sequence = reclaimed ? kFeatureSeqReclaim : kFeatureSeqDie;
  // With a fitting sequence a flat feature plays it first, and Feature_UpdateAll calls
  // Feature_Replace when it ends. Other features are replaced at once.
  if (Flat(t) && t->sequences[sequence]) {
    // A feature that is already burning or dying finishes that sequence first.
    if (c->flags & kCellFlagAnimSlot) return;
    // The flag carries the reason over to Feature_Replace, which the update calls with reclaimed
    // set to 0 whatever the cause was.
    if (FeatureSlot* s = StartAnimation(c, x, z, t, sequence))
      s->flags |= reclaimed ? kSlotDyingReclaimed | kSlotReclaimed : 0;
    return;
  }
  Feature_Replace(x, z, reclaimed);
}

void Feature_Replace(int x, int z, int reclaimed) {
  PlotCell* c = OriginAt(&x, &z);
  const FeatureType* t = TypeOn(c);
  if (!t) return;
  Vec3i position{};
  int16_t angles[3] = {};
  bool placed = false;
  if (const FeatureSlot* s = SlotOn(c)) {
    if (s->flags & kSlotDyingReclaimed) reclaimed = 1;
    // Position and angles are copied because Feature_Remove releases the slot. The successor then
    // stands where the old feature lay, turned the same way.
    if (!Flat(t)) {
      position = s->position;
      for (int i = 0; i < 3; ++i) angles[i] = int16_t(s->angles[i]);
      placed = true;
    }
  }
  const int next = reclaimed ? t->reclaimedType : t->deadType;
  Feature_Remove(c, 0);
  if (next >= 0) Feature_Place(c, next, placed ? &position : nullptr, placed ? angles : nullptr, kFeatureOwnerNone);
}

void Feature_TakeDamage(PlotCell* cell, int x, int z, const WeaponType* weapon) {
  if (!(g_gameState->settings.flags & kSettingsFeatureDamage) || !cell || !weapon) return;
  const FeatureType* t = TypeOn(cell);
  if (!t || (t->flags & kFeatureIndestructible)) return;
  bool report = false;
  if (IsNetworkGame()) {
    // In a network game only the host works out damage. Other machines send it the weapon and the
    // cell and change nothing themselves; a destroyed feature comes back to them as
    // kFeatureMsgDestroyed.
    if (!LocalIsHost()) {
      uint8_t m[kFeatureMessageSize];
      MakeMessage(m, weapon->slot, x, z);
      Net_SendToPlayer(Net_GetLocalPlayerDpid(), Net_GetHostDpid(), m, kFeatureMessageSize);
      return;
    }
    report = true;
  }
  const bool hasSlot = cell->flags & kCellFlagAnimSlot;
  // A fire starter lights a flammable feature instead of damaging it. One that holds a slot is
  // left alone.
  if ((t->flags & kFeatureFlammable) && weapon->fireStarter) {
    if (!hasSlot) Feature_Ignite(x, z, 0);
    return;
  }
  // The sum reaching the type's damage destroys the feature, else it is kept.
  auto hit = [&](uint16_t taken, auto keep) {
    const int32_t sum = int32_t(taken) + weapon->defaultDamage;
    // For a type with damage 100 and 70 already taken, a hit of 40 makes 110 and destroys it,
    // while a hit of 20 stores 90.
    if (sum >= t->damage) {
      Feature_Destroy(x, z, 0);
      return true;
    }
    keep(uint16_t(std::clamp(sum, 0, 0xFFFF)));
    return false;
  };
  bool destroyed = false;
  if (!hasSlot) {
    destroyed = hit(PlotCell_GetOriginWord(cell), [&](uint16_t d) { PlotCell_SetOriginWord(cell, d); });
  } else if (FeatureSlot* s = SlotOn(cell); s && !Flat(t) && s->cellX == x && s->cellZ == z) {
    // Only a feature with a model is damaged while it holds a slot. A flat one is then burning or
    // dying, and its cell's word is the slot number, not damage.
    destroyed = hit(s->damage, [&](uint16_t d) { s->damage = d; });
  }
  if (report && destroyed) SendToAll(Net_GetLocalPlayerDpid(), kFeatureMsgDestroyed, x, z);
}

int Feature_Reclaim(Unit* unit, const Vec3i* position) {
  if (!unit || !position || position->x < 0 || position->z < 0) return 0;
  // Shifts out 16 bits of fraction and 4 more for the 16-pixel cells: 100 pixels lie in cell 6.
  // Negative positions were refused above.
  int x = position->x >> 20, z = position->z >> 20;
  PlotCell* c = OriginAt(&x, &z);
  const FeatureType* t = TypeOn(c);
  // A flat feature with a slot is burning, dying or being reclaimed; refusing it keeps the same
  // feature from paying out twice.
  if (!t || (Flat(t) && (c->flags & kCellFlagAnimSlot))) return 0;
  const float factor = unit->owner ? Economy_GetHandicap(unit->owner) : 1.0f;
  // The whole value is booked at once as production, scaled by the owner's handicap, and reaches
  // the stock with the next economy step.
  unit->account.energy.produced += t->energy * factor;
  unit->account.metal.produced += t->metal * factor;
  Feature_Destroy(x, z, 1);
  if (IsNetworkGame() && unit->owner) SendToAll(unit->owner->dpid, kFeatureMsgReclaimed, x, z);
  return 1;
}

void Feature_SpreadFire(int type, int x, int z) {
  for (int dz = -kSpreadReach; dz <= kSpreadReach; ++dz)
    for (int dx = -kSpreadReach; dx <= kSpreadReach; ++dx)
      if (dx || dz) TryToCatch(x + dx, z + dz);
  const WindState& wind = g_gameState->wind;
  // Cell positions in 16.16, kept unsigned so that a strong wind wraps instead of overflowing.
  uint32_t px = uint32_t(x) << 16, pz = uint32_t(z) << 16;
  int lastX = x, lastZ = z;
  for (int step = 0; step < kDownwindSteps; ++step) {
    px += 2 * uint32_t(wind.vectorX);
    pz += 2 * uint32_t(wind.vectorZ);
    const int cx = int32_t(px) >> 16, cz = int32_t(pz) >> 16;
    // A weak wind must not give one cell several chances. With vectorX at 16384 each step moves
    // half a cell, so from x = 10 the five steps try only 11 and 12.
    if (cx == lastX && cz == lastZ) continue;
    lastX = cx;
    lastZ = cz;
    TryToCatch(cx, cz);
  }
  const FeatureType* t = Feature_GetType(type);
  // The burn weapon strikes around the burning feature each time the fire spreads, whether or not
  // a neighbour caught fire.
  if (t && t->burnWeapon) {
    const Vec3i at = Feature_GetCenterPosition(x, z, type);
    Weapon_AreaDamageAt(t->burnWeapon, &at);
  }
}

void Feature_UpdateAll() {
  FeatureState& f = State();
  if (!f.slots) return;
  for (int32_t i = 0; i < f.typeCount; ++i) {
    FeatureType& t = f.types[i];
    if (!(t.flags & kFeatureAnimating)) continue;
    Anm_StepCursor(&t.cursors[0]);
    Anm_StepCursor(&t.cursors[1]);
  }
  Grow();
  for (int s = f.heads[kSlotListActive]; s >= 0;) {
    FeatureSlot* slot = &f.slots[s];
    // A feature placed over a neighbour can free the slot after this one: the pass ends there.
    if (slot->list != kSlotListActive) break;
    // Read before the slot is handled, because moving it to another list rewrites its next link.
    s = slot->next;
    const FeatureType* t = Feature_GetType(slot->type);
    if (!t) continue;
    if (!Flat(t)) {
      UpdateFalling(slot);
    } else if (slot->flags & kSlotBurning) {
      UpdateBurning(slot);
    } else {
      StepCursors(slot);
      if (!slot->cursors[0].sequence) Feature_Replace(slot->cellX, slot->cellZ, 0);
    }
  }
}

// Looks at points of a square around the position and suggests one feature for energy and one for
// metal. Both are random picks weighted towards rich features, so repeated calls may give
// different answers. A resource that is not found gets the value 0 and a zero position.
int Feature_FindReclaimable(const Vec3i* position, int size, Vec3i* energyPosition, float* energy,
                            Vec3i* metalPosition, float* metal) {
  struct Entry {
    Vec3i at;
    float value;
  };
  std::vector<Entry> energies, metals;
  // The looked-at points keep their steps from the square's corner; only those on the map count.
  auto range = [](int64_t first, int64_t end, int64_t limit, int64_t* from, int64_t* to) {
    *from = first < 0 ? first + (-first + kReclaimStep - 1) / kReclaimStep * kReclaimStep : first;
    *to = std::min(end, limit);
  };
  const int64_t x0 = (position->x >> 16) - size / 2, z0 = (position->z >> 16) - size / 2;
  int64_t xFrom, xTo, zFrom, zTo;
  // A square that starts at -100 steps through -100, -52, -4 and 44, so the walk begins at 44.
  range(x0, x0 + size, Map().widthPixels, &xFrom, &xTo);
  range(z0, z0 + size, Map().heightPixels, &zFrom, &zTo);
  for (int64_t pzl = zFrom; pzl < zTo; pzl += kReclaimStep) {
    for (int64_t pxl = xFrom; pxl < xTo; pxl += kReclaimStep) {
      const int px = int(pxl), pz = int(pzl);
      const FeatureType* t = Feature_GetType(Feature_GetIndexAtCell(Map_GetPlotCell(px / 16, pz / 16)));
      // Both flags are required here, whereas Feature_Reclaim itself tests neither.
      if (!t || !(t->flags & kFeatureReclaimable) || !(t->flags & kFeatureAutoReclaimable)) continue;
      const Vec3i at{px * 65536, 0, pz * 65536};
      // A feature with both resources enters both lists.
      if (t->energy != 0) energies.push_back({at, t->energy});
      if (t->metal != 0) metals.push_back({at, t->metal});
    }
  }
  auto best = [](const std::vector<Entry>& list, Vec3i* at, float* value) {
    *value = 0;
    *at = {};
    if (list.empty()) return;
    // Three draws, which may hit the same entry, and the best is kept. This favours high values
    // without always choosing the highest. The first draw is taken whatever its value.
    for (int draw = 0; draw < 3; ++draw) {
      const Entry& e = list[size_t(Math_Random(uint32_t(list.size())))];
      if (draw == 0 || e.value > *value) {
        *value = e.value;
        *at = e.at;
      }
    }
  };
  best(energies, energyPosition, energy);
  best(metals, metalPosition, metal);
  return !energies.empty() || !metals.empty();
}

void Feature_ReceiveMessage(int32_t fromDpid, const uint8_t* bytes, int length) {
  if (!bytes || length < kFeatureMessageSize || bytes[0] != kMsgFeature) return;
  const uint8_t value = bytes[1];
  const int x = Get16(bytes + 2), z = Get16(bytes + 4);
  PlotCell* cell = Map_GetPlotCell(x, z);
  if (!cell) return;
  switch (value) {
    case kFeatureMsgDestroyed:
      // Only the host's word counts here, since it alone works out damage.
      if (fromDpid != -1 && fromDpid == Net_GetHostDpid()) Feature_Destroy(x, z, 0);
      break;
    case kFeatureMsgIgnited:
      // Marked as coming from a message, so this machine neither announces nor spreads the fire.
      Feature_Ignite(x, z, 1);
      break;
    case kFeatureMsgReclaimed:
      Feature_Destroy(x, z, 1);
      break;
    default:
      // Any other value is the weapon slot of a hit that another machine reports, which is for the
      // host to work out.
      if (LocalIsHost()) Feature_TakeDamage(cell, x, z, &g_gameState->weaponTypes[value]);
      break;
  }
}

// ---- Slots --------------------------------------------------------------------------------------

void Feature_MoveAnimSlot(int slot, int list) {
  FeatureState& f = State();
  if (!f.slots || slot < 0 || slot >= kFeatureSlotCount || list < 0 || list >= kSlotListCount) return;
  FeatureSlot& s = f.slots[slot];
  // A slot without a previous one is the head of its list, so the head has to move on instead.
  if (s.previous >= 0) f.slots[s.previous].next = s.next;
  else f.heads[s.list] = s.next;
  if (s.next >= 0) f.slots[s.next].previous = s.previous;
  s.previous = -1;
  // Slots are added at the head. One that is activated while Feature_UpdateAll walks the list
  // therefore lies behind the walk and gets its first update on the next call.
  s.next = f.heads[list];
  if (s.next >= 0) f.slots[s.next].previous = int16_t(slot);
  f.heads[list] = int16_t(slot);
  s.list = uint8_t(list);
}

int Feature_TakeAnimSlot() {
  FeatureState& f = State();
  const int s = f.slots ? f.heads[kSlotListFree] : -1;
  if (s < 0) return -1;
  Feature_MoveAnimSlot(s, kSlotListActive);
  FeatureSlot& slot = f.slots[s];
  // Every new slot starts at rest, whatever its last feature did.
  const int16_t next = slot.next, previous = slot.previous;
  // Wipes what the last feature left, but the links just set by the move must survive, or the
  // active list would be cut.
  slot = FeatureSlot{};
  slot.next = next;
  slot.previous = previous;
  slot.list = kSlotListActive;
  return s;
}

// ---- Saved games --------------------------------------------------------------------------------

void Feature_SaveAll(OrbaBank* bank) {
  if (!bank) return;
  const FeatureState& f = State();
  const MapState& m = Map();
  bank->SelectAccount(kAccount);
  // Records refer to types by index, which may differ when the game is loaded. The names, saved in
  // index order, let Feature_LoadAll translate them.
  std::vector<uint8_t> names(size_t(f.typeCount) * kFeatureNameSize, 0);
  for (int32_t i = 0; i < f.typeCount; ++i)
    std::memcpy(&names[size_t(i) * kFeatureNameSize], f.types[i].name, kFeatureNameSize);
  WriteBox(bank, kNamesBox, names);
  std::vector<uint8_t> normal, animating, solid;
  for (int z = 0; z < m.heightCells; ++z) {
    for (int x = 0; x < m.widthCells; ++x) {
      const PlotCell* c = Map_GetPlotCell(x, z);
      const FeatureType* t = TypeOn(c);
      if (!t) continue;
      const FeatureSlot* s = SlotOn(c);
      uint8_t kind = 0;
      if (!Flat(t)) {
        if (!s) continue;
        // A record of 26 bytes: cell, type and damage in 8, the position in 12 and the angles in
        // 6. Feature_LoadAll reads them at the same offsets.
        for (uint32_t v : {uint32_t(x), uint32_t(z), uint32_t(c->featureCode), uint32_t(s->damage)}) Put16(&solid, v);
        for (int32_t v : {s->position.x, s->position.y, s->position.z}) Put32(&solid, uint32_t(v));
        for (uint16_t a : s->angles) Put16(&solid, a);
      } else if (s) {
        // A slot playing a sequence that is not one of the three kinds cannot be restored, so it
        // is not saved.
        if (!AnimatingKindOf(*s, *t, &kind)) continue;
        for (uint32_t v : {uint32_t(x), uint32_t(z), uint32_t(c->featureCode), uint32_t(s->damage)})
          Put16(&animating, v);
        animating.push_back(uint8_t(s->cursors[0].frame));
        // Countdown and kind share a byte, which costs the countdown its low four bits: 151 is
        // kept as 144.
        animating.push_back(uint8_t((s->sparkCountdown & 0xF0) | kind));
      } else {
        for (uint32_t v : {uint32_t(x), uint32_t(z), uint32_t(c->featureCode), uint32_t(PlotCell_GetOriginWord(c))})
          Put16(&normal, v);
      }
    }
  }
  WriteBox(bank, kNormalBox, normal);
  WriteBox(bank, k3dBox, solid);
  WriteBox(bank, kAnimatingBox, animating);
  bank->SetInt("Number of Normal Features", int32_t(normal.size() / kFeatureSavedNormalSize));
  bank->SetInt("Number of 3D Features", int32_t(solid.size() / kFeatureSaved3dSize));
  bank->SetInt("Number of Animating Features", int32_t(animating.size() / kFeatureSavedAnimatingSize));
}

void Feature_LoadAll(OrbaBank* bank) {
  if (!bank || !Map().cells) return;
  bank->SelectAccount(kAccount);
  // The save may name types that are not loaded yet, and loading or linking them needs the
  // definitions, which are freed again below.
  Feature_LoadDefinitions();
  std::vector<uint8_t> names;
  std::vector<int> map;  // saved type index -> current index
  if (ReadBox(bank, kNamesBox, &names)) {
    for (size_t i = 0; i + kFeatureNameSize <= names.size(); i += kFeatureNameSize) {
      const std::string name(reinterpret_cast<const char*>(&names[i]),
                             strnlen(reinterpret_cast<const char*>(&names[i]), kFeatureNameSize));
      const int same = int(i / kFeatureNameSize);
      const FeatureType* t = Feature_GetType(same);
      // The same index is tried first. A search by name would give the first match and so merge
      // two types that carry the same name.
      map.push_back(t && Text_CompareNoCase(t->name, name.c_str()) == 0 ? same : Feature_GetOrLoadType(name.c_str()));
    }
  } else {
    // Without the names box the saved indices are taken as they are.
    for (int32_t i = 0; i < State().typeCount; ++i) map.push_back(i);
  }
  Feature_LinkTypes();
  Feature_FreeDefinitions();
  int x, z, type;
  std::vector<uint8_t> box;
  if (ReadBox(bank, kNormalBox, &box)) {
    ForRecords(box, kFeatureSavedNormalSize, [&](const uint8_t* r) {
      PlotCell* c = SavedCell(r, map, &x, &z, &type);
      if (!c || !Flat(Feature_GetType(type))) return;
      Feature_Place(c, type, nullptr, nullptr, kFeatureOwnerNone);
      // The result of Feature_Place cannot tell success for a flat feature, so the cell's code is
      // checked before the saved damage goes into its word.
      if (c->featureCode == type && !(c->flags & kCellFlagAnimSlot)) PlotCell_SetOriginWord(c, Get16(r + 6));
    });
  }
  if (ReadBox(bank, kAnimatingBox, &box)) {
    ForRecords(box, kFeatureSavedAnimatingSize, [&](const uint8_t* r) {
      PlotCell* c = SavedCell(r, map, &x, &z, &type);
      if (!c || !Flat(Feature_GetType(type))) return;
      Feature_Place(c, type, nullptr, nullptr, kFeatureOwnerNone);
      if (c->featureCode != type) return;
      const uint8_t kind = r[9] & 0x0F;
      // The animation is started in the usual way, which sets up slot, cursors and flags; the
      // saved damage, frame and countdown then overwrite the fresh values.
      if (kind == kKindBurning) Feature_Ignite(x, z, 0);
      else if (kind == kKindDying || kind == kKindReclaimed) Feature_Destroy(x, z, kind == kKindReclaimed);
      // Checked again because a type without the needed sequence has been replaced at once, and
      // the cell may now be empty or hold another feature.
      if (FeatureSlot* s = SlotOn(c); s && c->featureCode == type) {
        s->damage = Get16(r + 6);
        Anm_SetCursorFrame(&s->cursors[0], r[8]);
        Anm_SetCursorFrame(&s->cursors[1], r[8]);
        s->sparkCountdown = uint8_t(r[9] & 0xF0);
      }
    });
  }
  if (ReadBox(bank, k3dBox, &box)) {
    ForRecords(box, kFeatureSaved3dSize, [&](const uint8_t* r) {
      PlotCell* c = SavedCell(r, map, &x, &z, &type);
      const FeatureType* t = c ? Feature_GetType(type) : nullptr;
      // A type that is flat now has no use for a saved position and angles, so the record is
      // dropped.
      if (!t || Flat(t)) return;
      const Vec3i position{Get32(r + 8), Get32(r + 12), Get32(r + 16)};
      const int16_t angles[3] = {int16_t(Get16(r + 20)), int16_t(Get16(r + 22)), int16_t(Get16(r + 24))};
      const int slot = Feature_Place(c, type, &position, angles, kFeatureOwnerNone);
      if (slot >= 0) State().slots[slot].damage = Get16(r + 6);
    });
  }
}

int Feature_TypeCount() { return int(State().typeCount); }

int Feature_IsBlocking(int type) {
  // An index outside the type table, such as -1, counts as not blocking.
  const FeatureType* t = type >= 0 && type < Feature_TypeCount() ? Feature_GetType(type) : nullptr;
  return t && (t->flags & kFeatureBlocking) != 0;
}
