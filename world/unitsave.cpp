/*
 * Writes every unit in use to a bank account as a fixed-size little-endian record plus the state
 * of its script, orders, motion and economy, rebuilds units from that account, and places a
 * campaign mission's starting units. Saving goes from unit to SavedUnit to bytes; loading reverses
 * it through SavedUnits, which first creates the units and only then links and restores them,
 * because a record may name a transporter or attacker that comes later. Mission placement has the
 * same two steps: all units are created before any order text is parsed, so orders can name any of
 * them. Both paths make units through Unit_Create and then overwrite chosen fields.
 */
#include "world/unitsave.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/bank.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/textcase.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/motion.h"
#include "orders/orderchoice.h"
#include "orders/orderflags.h"
#include "orders/squads.h"
#include "session/campaign.h"
#include "session/conditions.h"
#include "world/los.h"
#include "world/occupancy.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"

namespace {

// --- the record, little-endian ---------------------------------------------------------------

class RecordWriter {
 public:
  // Writes through a bare moving pointer with no bound of its own: the caller's buffer must hold
  // everything that is put into it.
  explicit RecordWriter(uint8_t* out) : p_(out) {}
  void U8(uint32_t v) { *p_++ = uint8_t(v); }
  // Low byte first, built from shifts, so the layout does not depend on the machine's byte order:
  // 0x1234 is stored as 34 12.
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v);
    U16(v >> 16);
  }
  // The float's bits are copied unchanged, so a value that is not finite survives the record;
  // RestoreFields filters those out.
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
  }
  void Bytes(const void* data, size_t n) {
    std::memcpy(p_, data, n);
    p_ += n;
  }

 private:
  uint8_t* p_;
};

// Mirror of RecordWriter. It has no end check either, so Read tests the box size before decoding.
class RecordReader {
 public:
  explicit RecordReader(const uint8_t* in) : p_(in) {}
  uint8_t U8() { return *p_++; }
  uint16_t U16() {
    const uint16_t lo = U8();
    return uint16_t(lo | U8() << 8);
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | uint32_t(U16()) << 16;
  }
  float F32() {
    const uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // Returns a pointer into the source buffer, not a copy; it is valid only as long as that buffer.
  const uint8_t* Skip(size_t n) {
    const uint8_t* at = p_;
    p_ += n;
    return at;
  }

 private:
  const uint8_t* p_;
};

// The packed flags word: the script bits, unit flags 0-11, 13 and 14-25.
constexpr uint32_t kSavedFlagsLow = 0x0FFFu;          // unit flags 0-11, packed bits 4-15
constexpr uint32_t kSavedFlagsHigh = 0x0FFFu << 14;   // unit flags 14-25, packed bits 20-31
// Flags outside this mask, bit 12 and bits 26-31, are not saved. RestoreFields leaves them as the
// new unit has them, among them the bits for an existing unit and for having weapons.
constexpr uint32_t kSavedFlagsMask = kSavedFlagsLow | kUnitFlagBuildStep | kSavedFlagsHigh;

// Packed bits 0-3 are the script bits, 4-15 unit flags 0-11, 16 the build step flag, 20-31 unit
// flags 14-25; bits 17-19 stay zero. Script bits 0x5 with flags 0x2021 give 0x5 | 0x210 | 0x10000
// = 0x10215.
uint32_t PackFlags(const Unit* u) {
  return (u->scriptBits & 0xFu) | (u->flags & kSavedFlagsLow) << 4 | ((u->flags >> 13) & 1u) << 16 |
         ((u->flags & kSavedFlagsHigh) >> 14) << 20;
}
// Returns only the unit flags; the script bits are taken from the packed word separately. 0x10215
// gives 0x21 | 0x2000 = 0x2021.
uint32_t UnpackFlags(uint32_t packed) {
  return ((packed >> 4) & kSavedFlagsLow) | ((packed >> 16) & 1u) << 13 | ((packed >> 20) & 0xFFFu) << 14;
}

// Slot flags restored from a file: aiming and auto-target. Bits 1-3 (holds a weapon, the slot's
// index) stay as creation set them: they pick the slot's script functions.
constexpr uint8_t kRestoredSlotFlags = kSlotAiming | kSlotAutoTarget;

// A pointer to a slot can outlive the unit in it; type 0 marks the slot as free, so such a link
// counts as none.
const Unit* Existing(const Unit* u) { return u && u->typeIndex ? u : nullptr; }

// The longest result, "Script" with an eleven-character number, needs 18 bytes with its
// terminator, so 24 are enough for this format.
std::string BoxName(const char* format, int32_t value) {
  char name[24];
  std::snprintf(name, sizeof name, format, value);
  return name;
}

// Counts both queues together. Loading only asks whether the sum is above zero.
int32_t CountMissions(const Unit* u) {
  int32_t n = 0;
  for (const UnitMission* head : {u->missions, u->backgroundMissions})
    for (const UnitMission* m = head; m; m = m->next) ++n;
  return n;
}

// --- loading ---------------------------------------------------------------------------------

// The records of the account, read once: the keyed boxes 0..n-1 (n bounded by the account's
// boxes and the slot count) and, for each unit number, the first record that names it.
class SavedUnits {
 public:
  explicit SavedUnits(OrbaBank* bank) : bank_(bank) {}

  // False means there is nothing usable and no unit has been touched: no account, another version,
  // or a count of zero or less.
  bool Read() {
    if (!bank_->HasAccount(kUnitsAccount) || !bank_->SelectAccount(kUnitsAccount)) return false;
    if (bank_->GetInt("Version", 0) != kUnitsVersion) return false;
    const OrbaBankData* data = bank_->Data();
    const OrbaAccount& account = data->accounts[size_t(data->currentAccount)];
    const int64_t slots = g_gameState->unitCount;
    // The stored count is only a claim, so it is cut to what the account and the unit array can
    // hold before it sizes anything.
    const int64_t n = std::min<int64_t>({bank_->GetInt("Number of Units", 0), int64_t(account.boxes.size()), slots});
    if (n <= 0) return false;
    std::vector<const OrbaBox*> byKey(size_t(n), nullptr);
    for (const OrbaBox& box : account.boxes)
      if (!box.named && box.key < uint64_t(n) && !byKey[box.key]) byKey[box.key] = &box;
    // Indexed by unit number and holding a position in records_, with -1 for a number that no
    // record names.
    byNumber_.assign(size_t(slots), -1);
    for (int64_t i = 0; i < n; ++i) {
      const OrbaBox* box = byKey[size_t(i)];
      if (!box || box->data.size() < size_t(kUnitRecordSize)) continue;  // absent, short or the older layout
      SavedUnit r;
      UnitSave_Decode(box->data.data(), &r);
      // Number 0 means no unit, and numbers past the array have no slot. When two records claim
      // one number the lower box key wins.
      if (r.unitNumber == 0 || r.unitNumber >= slots || byNumber_[r.unitNumber] >= 0) continue;
      byNumber_[r.unitNumber] = int32_t(records_.size());
      // The box key is kept beside the record because skipped boxes make the two positions drift
      // apart: if box 1 is too short, box 2 becomes records_[1] but its script is still in
      // "Script2".
      records_.push_back(Entry{r, int32_t(i), kUntouched});
    }
    return true;
  }

  // Creates every record in order, then links and restores them all.
  void LoadAll() {
    // Two passes: by the time the first unit is finished, every unit that can be made exists, so
    // links work whatever the order of the records.
    for (Entry& e : records_) Create(e);
    for (Entry& e : records_) Finish(e);
  }

  // The unit of one number and, through a work list rather than recursion, every record its
  // chain of transporters and attackers reaches.
  Unit* Load(uint16_t number) {
    Entry* first = Find(number);
    if (!first) return nullptr;
    // Pointers into records_ stay valid because nothing is added to it after Read.
    std::vector<Entry*> reached = {first};
    // Marking an entry as it is queued keeps it from being queued twice, which also ends the walk
    // when two units name each other as attacker.
    first->state = kQueued;
    // Goes by index because the list grows inside the loop, and growth would invalidate iterators.
    for (size_t i = 0; i < reached.size(); ++i) {
      for (uint16_t n : {reached[i]->record.transporter, reached[i]->record.attacker}) {
        Entry* e = Find(n);
        if (!e || e->state != kUntouched) continue;
        e->state = kQueued;
        reached.push_back(e);
      }
    }
    for (Entry* e : reached) Create(*e);
    for (Entry* e : reached) Finish(*e);
    // The slot itself is asked, so a failed creation gives null while a unit that was already
    // there is returned.
    return Existing(UnitOf(*first)) ? UnitOf(*first) : nullptr;
  }

 private:
  // kExisting: the slot already held the unit before this load; it is linked to, not restored.
  enum State : uint8_t { kUntouched, kQueued, kCreated, kFailed, kExisting, kAttaching, kDone };
  // Create turns an untouched or queued entry into created, failed or existing; Attach takes
  // created ones through attaching to done. Only done entries have their fields restored.
  struct Entry {
    SavedUnit record;
    int32_t index;  // its box key, which names its "Script%i" box
    State state;
  };

  // Accepts any number a record may hold, including 0 for none, and answers null when there is no
  // record for it.
  Entry* Find(uint16_t number) {
    if (number == 0 || number >= byNumber_.size() || byNumber_[number] < 0) return nullptr;
    return &records_[size_t(byNumber_[number])];
  }
  static Unit* UnitOf(const Entry& e) { return &g_gameState->units[e.record.unitNumber]; }
  // The unit a record made, or null when it was not restored.
  Unit* Made(uint16_t number) {
    // A created but unfinished unit counts, so an attacker link can point to a unit whose own
    // fields are restored later.
    Entry* e = Find(number);
    const bool made = e && (e->state == kCreated || e->state == kExisting || e->state == kDone);
    return made ? UnitOf(*e) : nullptr;
  }

  // The slot comes straight from the record, so its range is checked before it indexes the player
  // array.
  static bool PlayerInGame(uint8_t slot) {
    if (slot >= kPlayerSlots) return false;
    const Player& p = g_gameState->players[slot];
    return p.inUse && p.controller != kControllerNone && p.playerNumber != kNoPlayer;
  }

  void Create(Entry& e) {
    if (e.state != kUntouched && e.state != kQueued) return;
    const SavedUnit& r = e.record;
    // A live unit in the slot is never overwritten by the saved one.
    if (Unit_FromNumber(r.unitNumber)) {
      e.state = kExisting;
      return;
    }
    // Set in advance, so each early return below leaves the entry failed and links to it resolve
    // to null.
    e.state = kFailed;
    const uint32_t typeIndex = UnitType_FindByName(r.unitname);
    if (!typeIndex || !PlayerInGame(r.player)) return;
    const uint32_t layer = UnpackFlags(r.packedFlags) & kUnitLayerMask;
    // Created as fully built, under its saved number because other records refer to it by that
    // number. The real build fraction follows in RestoreFields.
    Unit* u = Unit_Create(r.player, uint16_t(typeIndex), r.x, r.y, r.z, 1, int(layer), r.unitNumber);
    if (!u) return;
    e.state = kCreated;
    std::copy(r.angles, r.angles + 3, u->angles);
    // The maximum is brought into 1..32767 before the narrowing, so a type with maxdamage 40000
    // caps health at 32767 instead of wrapping to a negative cap.
    u->health = std::min<int16_t>(r.health, int16_t(std::clamp(u->type->maxdamage, 1, 32767)));
    u->kills = r.kills;
    u->position.y = r.y;
    Los_UpdateUnit(u);  // creation stamped the sight from the settled height
  }

  // Puts the unit into its transporter after the transporter's own chain is in place, walking
  // up the chain with a list instead of recursing. Where the chain closes into a cycle, its top
  // stays uncarried.
  void Attach(Entry& e) {
    // Runs from this unit up to the outermost transporter. It stops at a number without a record
    // or at an entry that is failed, existing, already done or already in this chain.
    std::vector<Entry*> chain;
    Entry* at = &e;
    while (at && at->state == kCreated) {
      at->state = kAttaching;
      chain.push_back(at);
      at = Find(at->record.transporter);
    }
    // Entries are in the attaching state only during this call, so meeting one means the chain has
    // come back to itself.
    const bool cycle = at && at->state == kAttaching;
    // Top first, so each transporter is settled before its cargo goes in. With A in B, B in C and
    // C in B, the chain is A, B, C: C stays free, B goes into C, then A into B.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      Entry& c = **it;
      c.state = kDone;
      Unit* transporter = cycle && it == chain.rbegin() ? nullptr : Made(c.record.transporter);
      if (!transporter) continue;
      Unit* u = UnitOf(c);
      Unit_AttachToTransport(u, transporter, c.record.attachPiece, int32_t(u->flags & kUnitLayerMask));
    }
  }

  void Finish(Entry& e) {
    // The entry may already be done here, when an earlier unit's chain ran through it; it must not
    // be attached a second time.
    if (e.state == kCreated) Attach(e);
    // Failed entries have no unit, and units that were there before the load keep their present
    // state.
    if (e.state != kDone) return;
    e.state = kDone;
    const SavedUnit& r = e.record;
    Unit* u = UnitOf(e);
    u->lastAttacker = Made(r.attacker);
    // Comes after the attach so that the saved flags and activity replace whatever attaching left
    // in them.
    RestoreFields(u, r);
    Economy_LoadAccount(&u->account, u, bank_);
    // Both sides are needed: the record must say that motion was saved, and creation must have
    // managed to make a motion record to load it into.
    if (r.hasMotion && u->motion) Move_LoadMotion(u, bank_);
    if (r.missionCount > 0) {
      // The saved orders are the unit's whole queue: they replace what the attach gave it.
      Mission_ClearQueue(u, 1);
      Mission_LoadQueues(u, bank_);
    }
    // The box is looked up first and selected only if found; without one the script keeps the
    // state that creation gave it.
    if (u->script && bank_->FindBoxByName(BoxName("Script%i", e.index).c_str(), 0) >= 0) {
      bank_->SelectBoxByName(BoxName("Script%i", e.index).c_str());
      bank_->SeekBox(0);
      u->script->LoadState(bank_);
    }
    // The slots follow the orders and the script, so the saved targets and aim have the last word
    // over anything those loads wrote.
    RestoreSlots(u, r);
    // Bit 2 of the script bits, the open yard, was restored only after creation had stamped the
    // map, so the cells around the unit are stamped again.
    if (u->scriptBits & 0x4) Map_RestampAround(u);
  }

  // The plot cell, the last sight cell, the footprint and the sight table's index stay as
  // creation computed and stamped them: the map's counters and occupants were made from them.
  static void RestoreFields(Unit* u, const SavedUnit& r) {
    // Anything above the "no player" value is folded into it, so later code meets a player slot or
    // none.
    u->attackerPlayer = r.attackerPlayer <= kNoPlayer ? r.attackerPlayer : kNoPlayer;
    u->extractionRate = std::isfinite(r.extractionRate) ? r.extractionRate : 0.0f;
    Select_SetUnitSquad(u, r.squad);
    // A float that is not a number would fail every comparison made with it.
    u->buildFractionLeft = std::isfinite(r.buildFractionLeft) ? r.buildFractionLeft : 0.0f;
    u->damageKind = r.damageKind;
    u->healthPercent = r.healthPercent;
    u->previousHealthPercent = r.previousHealthPercent;
    u->eventBits = r.eventBits;
    u->radarBlip = r.radarBlip;
    u->activity = uint8_t(r.activity);
    // The record carries only the low four script bits; the upper four keep the new unit's values.
    u->scriptBits = uint8_t((u->scriptBits & 0xF0) | (r.packedFlags & 0xF));
    u->flags = (u->flags & ~kSavedFlagsMask) | UnpackFlags(r.packedFlags);
    u->cloakBlockTime = r.cloakBlockTime;
  }

  // The weapon pointer and the slot's index and has-weapon bits stay as creation made them; the
  // record supplies only target, aim, reload, stockpile and two flags.
  static void RestoreSlots(Unit* u, const SavedUnit& r) {
    for (int i = 0; i < kUnitWeaponSlots; ++i) {
      WeaponSlot& w = u->weapons[i];
      const SavedWeaponSlot& s = r.slots[i];
      // Copied first, then checked. Unit numbers above 32767 are negative in the int16_t, hence
      // the uint16_t cast: -25536 is looked up as 40000. The lookup runs without an owner check,
      // since a target may belong to anyone, and a free slot passes too.
      w.target[0] = s.target[0];
      w.target[1] = s.target[1];
      // A unit target names a slot of this game or none.
      if (s.target[1] == kTargetUnitTag && !Unit_FromWire(uint16_t(s.target[0]), -1, false)) w.target[0] = 0;
      w.aimCallback.aimed = s.aimResult;
      w.aimHeight = s.aimHeight;
      w.reloadCountdown = s.reloadCountdown;
      w.aimedHeading = s.aimedHeading;
      w.aimedPitch = s.aimedPitch;
      w.stockpileCount = s.stockpileCount;
      // Takes bits 0 and 4 from the file and the rest from the unit: 0x06 in the unit and 0x1B in
      // the record give 0x06 | 0x11 = 0x17.
      w.flags = uint8_t((w.flags & ~kRestoredSlotFlags) | (s.flags & kRestoredSlotFlags));
    }
  }

  OrbaBank* bank_;
  std::vector<Entry> records_;
  std::vector<int32_t> byNumber_;
};

// --- initial orders --------------------------------------------------------------------------

class OrdersText {
 public:
  // Keeps only a pointer, so the text must outlive the parser and end with a zero byte.
  explicit OrdersText(const char* text) : p_(text) {}
  bool AtEnd() const { return !*p_; }
  void SkipBlanks() {
    while (*p_ == ' ' || *p_ == '\t') ++p_;
  }
  // At the end it returns a zero byte without moving, so it can be called again without running
  // past the text.
  char Take() { return *p_ ? *p_++ : '\0'; }
  char Peek() const { return *p_; }
  // Past the next comma (or to the end).
  void NextCommand() {
    while (*p_ && *p_ != ',') ++p_;
    // Stays on the terminator when there is no further comma, which lets AtEnd stop the caller's
    // loop.
    if (*p_) ++p_;
  }
  bool Number(double* out) {
    SkipBlanks();
    // The number may reach only to the next comma or blank, or to the end of the text.
    const char* end = p_ + std::strcspn(p_, ", \t");
    const auto [ptr, ec] = std::from_chars(p_, end, *out);
    // from_chars also accepts "inf" and "nan", which have no meaning as a coordinate or a time. On
    // failure the cursor has passed only the blanks.
    if (ec != std::errc() || !std::isfinite(*out)) return false;
    p_ = ptr;
    return true;
  }
  // A run of name characters, at most kMissionUnitNameMax of them (the rest of the run is
  // passed over).
  std::string Name(bool underscore) {
    SkipBlanks();
    std::string name;
    for (; IsNameChar(*p_, underscore); ++p_)
      if (name.size() < size_t(kMissionUnitNameMax)) name += *p_;
    return name;
  }

 private:
  static bool IsNameChar(char c, bool underscore) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           (underscore && c == '_');
  }
  const char* p_;
};

int32_t ToFixed(double pixels) { return int32_t(std::clamp(pixels * 65536.0, -2147483648.0, 2147483647.0)); }
int32_t ToInt(double v) { return int32_t(std::clamp(v, -2147483648.0, 2147483647.0)); }
// At 30 ticks a second, 2.5 seconds are 75 ticks.
int32_t SecondsToTicks(double s) { return ToInt(s * 30); }

struct OrderState {
  bool queued = false;    // an order other than O, I and Bw
  // Set by orders after which Unit_ParseInitialOrders must not add its own MAKESELECTABLE.
  bool stayUnselectable = false;
};

// The point is written only when both numbers parse; its height is always 0.
bool ReadPoint(OrdersText& t, Vec3i* point) {
  double x, z;
  if (!t.Number(&x) || !t.Number(&z)) return false;
  *point = Vec3i{ToFixed(x), 0, ToFixed(z)};
  return true;
}

void GiveNamed(const char* type, Unit* unit, Unit* target, const Vec3i* point, int32_t p1, int32_t p2,
               OrderState* s) {
  Mission_Give(Mission_FindType(type), 1, unit, target, point, p1, p2);
  s->queued = true;
}

// The mission type depends on the unit and the target. Type 0 means none fits: nothing is given,
// and the unit does not count as having orders.
void GiveAction(int action, Unit* unit, Unit* target, const Vec3i* point, int32_t p1, OrderState* s) {
  const uint8_t type = Order_ChooseMissionType(action, unit, target, point);
  if (!type) return;
  Mission_Give(type, 1, unit, target, point, p1, 0);
  s->queued = true;
}

constexpr int kActionUnload = 5;
constexpr int kActionGuard = 7;
constexpr int kActionPatrol = 9;

// Runs one command whose letter is already upper case. A missing or bad argument drops the
// command; the caller then moves past the next comma, so the rest of the text still runs.
void RunCommand(char letter, OrdersText& t, Unit* unit, const MissionUnitSet& units, OrderState* s) {
  Vec3i point;
  double a, b;
  switch (letter) {
    case 'A': {
      t.SkipBlanks();
      // The first character decides between the two forms: a digit, sign or dot starts a ground
      // point, anything else a unit type's name.
      const char c = t.Peek();
      if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
        if (!ReadPoint(t, &point)) return;
        GiveAction(kActionAttack, unit, nullptr, &point, 0, s);
        s->stayUnselectable = true;
        return;
      }
      const uint32_t type = UnitType_FindByName(t.Name(true).c_str());
      if (type) GiveNamed("ATTACKUTYPE", unit, nullptr, nullptr, int32_t(type), 0, s);
      return;
    }
    case 'B': {
      // Only a w directly after the B selects the weapon form; after a blank it is the first
      // letter of a type name.
      if (t.Peek() == 'w' || t.Peek() == 'W') {
        t.Take();
        // Given directly rather than through GiveNamed, so this order alone does not take away the
        // unit's selectability.
        if (t.Number(&a)) Mission_Give(Mission_FindType("BUILDWEAPON"), 1, unit, nullptr, nullptr, 0, ToInt(a));
        return;
      }
      const uint32_t type = UnitType_FindByName(t.Name(true).c_str());
      if (!type || !t.Number(&a)) return;
      // The mobile form needs a place after the count, as in "B name 2 100 200"; the other form
      // stops at the count.
      if (unit->type->bmcode == 1) {
        if (ReadPoint(t, &point)) GiveNamed("MOBILEBUILD", unit, nullptr, &point, int32_t(type), ToInt(a), s);
      } else {
        GiveNamed("BUILDINGBUILD", unit, nullptr, nullptr, int32_t(type), ToInt(a), s);
      }
      return;
    }
    case 'D':
      GiveNamed("SELFDESTRUCTFG", unit, nullptr, nullptr, 1, 0, s);
      s->stayUnselectable = true;
      return;
    case 'G':
      if (Unit* target = Unit_FindMissionUnit(t.Name(true).c_str(), units, nullptr))
        GiveAction(kActionGuard, unit, target, nullptr, 0, s);
      return;
    case 'I':
      // Takes effect at once instead of being queued, so it does not mark the unit as having
      // orders.
      if (Unit* transporter = Unit_FindMissionUnit(t.Name(true).c_str(), units, nullptr))
        Unit_AttachToTransport(unit, transporter, 255, 0);
      return;
    case 'M':
      if (ReadPoint(t, &point)) GiveAction(kActionMove, unit, nullptr, &point, 0, s);
      return;
    case 'O': {
      // Both numbers must parse before the flags are touched, so a half-written command changes
      // neither setting.
      if (!t.Number(&a) || !t.Number(&b)) return;
      const uint32_t mask = 3u << kUnitFlagStandingMoveShift | 3u << kUnitFlagStandingFireShift;
      // Each value is cut to two bits: "O 1 2" puts 1 into bits 18-19 and 2 into bits 20-21, and a
      // 5 would count as 1.
      unit->flags = (unit->flags & ~mask) | (uint32_t(ToInt(a)) & 3u) << kUnitFlagStandingMoveShift |
                    (uint32_t(ToInt(b)) & 3u) << kUnitFlagStandingFireShift;
      return;
    }
    case 'P':
      if (!ReadPoint(t, &point) || !t.Number(&a)) return;
      GiveAction(kActionPatrol, unit, nullptr, &point, SecondsToTicks(a), s);
      s->stayUnselectable = true;
      return;
    case 'S':
      GiveNamed("MAKESELECTABLE", unit, nullptr, nullptr, 0, 0, s);
      s->stayUnselectable = true;
      return;
    case 'U':
      if (ReadPoint(t, &point)) GiveAction(kActionUnload, unit, nullptr, &point, 0, s);
      return;
    case 'W': {
      if (t.Peek() == 'a' || t.Peek() == 'A') {
        t.Take();
        const std::string name = t.Name(false);
        // With no name, or a name that finds nothing, the unit waits for an attack on itself.
        Unit* target = name.empty() ? unit : Unit_FindMissionUnit(name.c_str(), units, nullptr);
        GiveNamed("WAITFORATTACK", unit, target ? target : unit, nullptr, 0, 0, s);
        return;
      }
      if (!t.Number(&a)) return;
      // The second number is optional and counts as 0.
      if (!t.Number(&b)) b = 0;
      GiveNamed("WAIT", unit, nullptr, nullptr, SecondsToTicks(a), ToInt(b), s);
      return;
    }
    // Unknown letters are ignored, as is the zero byte that Take returns when the text ends in
    // blanks.
    default:
      return;
  }
}

}  // namespace

// The order and width of these writes are the file format. UnitSave_Decode reads them in the same
// order, so a change here needs the same change there and a new kUnitsVersion.
void UnitSave_Encode(const SavedUnit& r, uint8_t out[kUnitRecordSize]) {
  RecordWriter w(out);
  // Zero-filled first, so the bytes after a short name are defined. A name that fills the whole
  // field is stored without a terminator.
  char name[kUnitNameBytes] = {};
  std::memcpy(name, r.unitname, strnlen(r.unitname, kUnitNameBytes));
  w.Bytes(name, kUnitNameBytes);
  w.U8(r.player);
  w.U16(r.unitNumber);
  w.U32(uint32_t(r.missionCount));
  w.U32(uint32_t(r.hasMotion));
  w.U32(uint32_t(r.x));
  w.U32(uint32_t(r.y));
  w.U32(uint32_t(r.z));
  for (uint16_t a : r.angles) w.U16(a);
  w.U16(uint16_t(r.health));
  w.U16(r.kills);
  for (const SavedWeaponSlot& s : r.slots) {
    w.U16(uint16_t(s.target[0]));
    w.U16(uint16_t(s.target[1]));
    w.U32(uint32_t(s.aimResult));
    w.U32(uint32_t(s.weaponNumber));
    w.U32(uint32_t(s.aimHeight));
    w.U16(s.reloadCountdown);
    w.U16(s.aimedHeading);
    w.U16(s.aimedPitch);
    w.U8(s.stockpileCount);
    w.U8(s.flags);
  }
  w.U16(r.transporter);
  w.U16(r.attacker);
  w.U8(r.attachPiece);
  w.U8(r.attackerPlayer);
  w.F32(r.extractionRate);
  for (int16_t v : r.plotCell) w.U16(uint16_t(v));
  for (int16_t v : r.lastLosCell) w.U16(uint16_t(v));
  for (uint16_t v : r.footprint) w.U16(v);
  w.U32(uint32_t(r.squad));
  w.U32(uint32_t(r.cloakBlockTime));
  w.F32(r.buildFractionLeft);
  w.U8(r.damageKind);
  w.U8(r.healthPercent);
  w.U8(r.previousHealthPercent);
  w.U16(r.eventBits);
  w.U8(r.losTableIndex);
  w.U8(r.radarBlip);
  w.U16(r.activity);
  w.U32(r.packedFlags);
}

// Only unpacks; ranges are not checked here but where the values are used, in SavedUnits.
void UnitSave_Decode(const uint8_t in[kUnitRecordSize], SavedUnit* r) {
  RecordReader rd(in);
  const uint8_t* name = rd.Skip(kUnitNameBytes);
  const size_t length = strnlen(reinterpret_cast<const char*>(name), kUnitNameBytes);
  std::memcpy(r->unitname, name, length);
  // A stored name may fill its field completely, so unitname needs one byte more than
  // kUnitNameBytes.
  r->unitname[length] = '\0';
  r->player = rd.U8();
  r->unitNumber = rd.U16();
  r->missionCount = int32_t(rd.U32());
  r->hasMotion = int32_t(rd.U32());
  r->x = int32_t(rd.U32());
  r->y = int32_t(rd.U32());
  r->z = int32_t(rd.U32());
  for (uint16_t& a : r->angles) a = rd.U16();
  r->health = int16_t(rd.U16());
  r->kills = rd.U16();
  for (SavedWeaponSlot& s : r->slots) {
    s.target[0] = int16_t(rd.U16());
    s.target[1] = int16_t(rd.U16());
    s.aimResult = int32_t(rd.U32());
    s.weaponNumber = int32_t(rd.U32());
    s.aimHeight = int32_t(rd.U32());
    s.reloadCountdown = rd.U16();
    s.aimedHeading = rd.U16();
    s.aimedPitch = rd.U16();
    s.stockpileCount = rd.U8();
    s.flags = rd.U8();
  }
  r->transporter = rd.U16();
  r->attacker = rd.U16();
  r->attachPiece = rd.U8();
  r->attackerPlayer = rd.U8();
  r->extractionRate = rd.F32();
  for (int16_t& v : r->plotCell) v = int16_t(rd.U16());
  for (int16_t& v : r->lastLosCell) v = int16_t(rd.U16());
  for (uint16_t& v : r->footprint) v = rd.U16();
  r->squad = int32_t(rd.U32());
  r->cloakBlockTime = int32_t(rd.U32());
  r->buildFractionLeft = rd.F32();
  r->damageKind = rd.U8();
  r->healthPercent = rd.U8();
  r->previousHealthPercent = rd.U8();
  r->eventBits = rd.U16();
  r->losTableIndex = rd.U8();
  r->radarBlip = rd.U8();
  r->activity = rd.U16();
  r->packedFlags = rd.U32();
}

SavedUnit UnitSave_FromUnit(const Unit* u, int32_t missionCount) {
  SavedUnit r{};
  std::snprintf(r.unitname, sizeof r.unitname, "%s", u->type->unitname);
  // The player is stored as a slot index, obtained from the pointer's distance into the player
  // array, because pointers mean nothing in a later session.
  r.player = u->owner ? uint8_t(u->owner - g_gameState->players) : kNoPlayer;
  r.unitNumber = u->unitNumber;
  r.missionCount = missionCount;
  r.hasMotion = u->motion ? 1 : 0;
  r.x = u->position.x;
  r.y = u->position.y;
  r.z = u->position.z;
  std::copy(u->angles, u->angles + 3, r.angles);
  r.health = u->health;
  r.kills = u->kills;
  for (int i = 0; i < kUnitWeaponSlots; ++i) {
    const WeaponSlot& w = u->weapons[i];
    SavedWeaponSlot& s = r.slots[i];
    s.target[0] = w.target[0];
    s.target[1] = w.target[1];
    s.aimResult = w.aimCallback.aimed;
    // Stored as an index into the weapon type array, 0 when the slot has no weapon.
    s.weaponNumber = w.weaponType ? int32_t(w.weaponType - g_gameState->weaponTypes) : 0;
    s.aimHeight = w.aimHeight;
    s.reloadCountdown = w.reloadCountdown;
    s.aimedHeading = w.aimedHeading;
    s.aimedPitch = w.aimedPitch;
    s.stockpileCount = w.stockpileCount;
    s.flags = uint8_t(w.flags & 0x1F);
  }
  // Links to slots that have since been freed are saved as 0, so loading cannot tie the unit to
  // something that was already gone.
  const Unit* transporter = Existing(u->transporter);
  const Unit* attacker = Existing(u->lastAttacker);
  r.transporter = transporter ? transporter->unitNumber : 0;
  r.attacker = attacker ? attacker->unitNumber : 0;
  r.attachPiece = transporter ? u->attachPiece : 255;
  r.attackerPlayer = u->attackerPlayer;
  r.extractionRate = u->extractionRate;
  r.plotCell[0] = u->plotX;
  r.plotCell[1] = u->plotZ;
  r.lastLosCell[0] = u->lastLosCell[0];
  r.lastLosCell[1] = u->lastLosCell[1];
  r.footprint[0] = u->footprintX;
  r.footprint[1] = u->footprintZ;
  r.squad = u->squad;
  r.cloakBlockTime = u->cloakBlockTime;
  r.buildFractionLeft = u->buildFractionLeft;
  r.damageKind = u->damageKind;
  r.healthPercent = u->healthPercent;
  r.previousHealthPercent = u->previousHealthPercent;
  r.eventBits = u->eventBits;
  r.losTableIndex = u->losTableIndex;
  r.radarBlip = u->radarBlip;
  r.activity = u->activity;
  r.packedFlags = PackFlags(u);
  return r;
}

void Unit_SaveAll(OrbaBank* bank) {
  const GameState& gs = *g_gameState;
  bank->SelectAccount(kUnitsAccount);
  // Counts saved units, not slots, so the box keys have no gaps: units 1, 5 and 1001 get keys 0, 1
  // and 2. Read depends on this when it looks for keys below the count.
  int32_t i = 0;
  // Slot 0 is the null unit and is never saved.
  for (uint32_t n = 1; gs.units && n < gs.unitCount; ++n) {
    Unit* u = &gs.units[n];
    if (!u->typeIndex) continue;
    bank->SelectBoxByName(BoxName("Script%i", i).c_str());
    bank->SeekBox(0);
    if (u->script) u->script->SaveState(bank);
    Mission_SaveQueues(u, bank);
    if (u->motion) Move_SaveMotion(u, bank);
    Economy_SaveAccount(&u->account, u, bank);
    uint8_t bytes[kUnitRecordSize];
    UnitSave_Encode(UnitSave_FromUnit(u, CountMissions(u)), bytes);
    // The script's box was selected above, so the record's own box must be selected before the
    // write.
    bank->SelectBoxByKey(uint32_t(i));
    bank->SeekBox(0);
    bank->WriteBox(bytes, kUnitRecordSize);
    ++i;
  }
  // With no units neither key is set; where the account has no count, Read takes the default of 0
  // and loads nothing.
  if (i == 0) return;
  bank->SetInt("Number of Units", i);
  bank->SetInt("Version", kUnitsVersion);
}

void Unit_LoadAll(OrbaBank* bank) {
  SavedUnits saved(bank);
  if (saved.Read()) saved.LoadAll();
}

Unit* Unit_LoadFromSave(uint16_t number, OrbaBank* bank) {
  if (number == 0) return nullptr;
  // A unit already in play is returned as it is, without reading the bank.
  if (Unit* u = Unit_FromNumber(number)) return u;
  // Nothing is remembered between calls. Units made by an earlier call are recognised in Create by
  // their occupied slot and are only linked to.
  SavedUnits saved(bank);
  return saved.Read() ? saved.Load(number) : nullptr;
}

void Unit_PlaceMissionUnits() {
  GameState& gs = *g_gameState;
  // A named empty list lets the reference below bind to either vector without copying the
  // campaign's units.
  static const std::vector<MissionUnit> kNone;
  const std::vector<MissionUnit>& starts = gs.campaign ? gs.campaign->units : kNone;
  if (starts.empty()) {
    Condition_Disarm(gs.conditions);
    return;
  }
  // Runs parallel to the start list: entry i stays null when start i has an unknown type or its
  // unit could not be created.
  MissionUnitSet set{&starts, std::vector<Unit*>(starts.size(), nullptr)};
  for (size_t i = 0; i < starts.size(); ++i) {
    const MissionUnit& s = starts[i];
    const UnitType* type = UnitType_FindPointerByName(s.unitname.c_str());
    if (!type) continue;
    // Mission data counts players from 1, so player 1 is slot 0, and a 0 becomes -1 and fails the
    // check below.
    const int slot = int(s.player) - 1;
    const Player* p = slot >= 0 && slot < kPlayerSlots ? &gs.players[slot] : nullptr;
    if (!p || !p->inUse || p->controller == kControllerNone || p->playerNumber == kNoPlayer) {
      char text[128];
      // The name is cut at 64 characters, so even with the longest number the message fits the
      // buffer.
      std::snprintf(text, sizeof text, "Player number %d invalid for unit %.64s", int(s.player), s.unitname.c_str());
      Env_FatalError(text);
    }
    Vec3i position = {s.x, s.y, s.z};
    Map_AlignBuildPosition(type, &position);
    const uint16_t typeIndex = uint16_t(type - gs.unitTypes.types);
    Unit* u = Unit_Create(uint8_t(slot), typeIndex, position.x, position.y, position.z, 1, 1, 0);
    if (!u) continue;
    // Written both ways, so the mission's setting holds whichever value creation left in the flag.
    u->flags = (s.flags & kMissionUnitImmune) ? u->flags | kUnitFlagImmune : u->flags & ~kUnitFlagImmune;
    // A percentage outside 1..100 would make a live unit of no health or above its maximum.
    const int32_t percent = std::clamp<int32_t>(s.healthPercent, 1, 100);
    // The product is formed in 64 bits so a large maxdamage cannot overflow it. 50 percent of 333
    // gives 166; 1 percent of 50 rounds down to 0 and is raised to 1.
    u->health = int16_t(std::max<int32_t>(1, int32_t(int64_t(percent) * u->type->maxdamage / 100)));
    u->angles[1] = uint16_t(s.angle);
    set.units[i] = u;
  }
  // A separate pass, because guard, board and wait-for-attack orders look up other units by name,
  // including ones later in the list.
  for (size_t i = 0; i < starts.size(); ++i)
    if (set.units[i] && !starts[i].initialOrders.empty())
      Unit_ParseInitialOrders(set.units[i], starts[i].initialOrders.c_str(), set);
}

// The text is a list of commands separated by commas, each a letter in either case and its
// arguments. "m 100 200, w 5" gives a move to (100, 200), a wait of 150 ticks and then
// MAKESELECTABLE.
void Unit_ParseInitialOrders(Unit* unit, const char* text, const MissionUnitSet& units) {
  if (!unit || !text) return;
  OrdersText t(text);
  OrderState state;
  while (!t.AtEnd()) {
    t.SkipBlanks();
    char letter = t.Take();
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    // A comma here is an empty command and has already been taken; calling NextCommand as well
    // would skip the command after it.
    if (letter != ',') {
      RunCommand(letter, t, unit, units, &state);
      t.NextCommand();
    }
  }
  // A text that gave no orders leaves the unit selectable as it was.
  if (!state.queued) return;
  unit->flags &= ~kUnitFlagSelectable;
  if (!state.stayUnselectable) Mission_Give(Mission_FindType("MAKESELECTABLE"), 1, unit, nullptr, nullptr, 0, 0);
}

// Matches the mission's own identifier or the type name, ignoring case, in list order. Passing the
// last result as after continues the search behind it, which lets a caller go through several
// units of one type.
Unit* Unit_FindMissionUnit(const char* name, const MissionUnitSet& units, const Unit* after) {
  if (!name || !units.starts) return nullptr;
  const std::vector<MissionUnit>& starts = *units.starts;
  size_t i = 0;
  if (after) {
    while (i < units.units.size() && units.units[i] != after) ++i;
    // Steps past the unit found. If after is not in the list, i ends beyond its size and the
    // search returns null.
    ++i;
  }
  for (; i < starts.size() && i < units.units.size(); ++i) {
    if (Text_EqualsNoCase(starts[i].ident.c_str(), name) || Text_EqualsNoCase(starts[i].unitname.c_str(), name))
      return units.units[i];
  }
  return nullptr;
}
