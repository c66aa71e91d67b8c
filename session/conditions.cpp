/*
 * Decides whether the running game is won or lost. In a campaign game a manager holds one list of
 * victory and one of defeat conditions, built from a mission section; unit events and periodic
 * tests set each condition's state, and all victories but just one defeat must hold. Skirmish and
 * multiplayer games skip the lists and look at the players' unit counts and alliances. The manager
 * has to be initialised before a section is read, and the conditions must exist before a saved
 * game is loaded, because loading fills in their state and creates none.
 */
#include "session/conditions.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "audio/sound.h"
#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "foundation/textcase.h"
#include "foundation/vks.h"
#include "session/campaign.h"
#include "world/map.h"
#include "world/occupancy.h"
#include "world/player.h"
#include "world/unitdeath.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

constexpr int kHuman = 0;  // the player slots of a campaign game
constexpr int kComputer = 1;
constexpr int kNameSize = 32;
constexpr int32_t kTicksPerSecond = 30;
// Held in the y of a MoveUnitToRadius position while x and z are still map pixels; the first test
// replaces it.
constexpr int32_t kPositionNotComputed = 0x12345678;
constexpr int kPassDistance = 2;  // cells
constexpr int kNetInfoSecondFlags = 157;  // u16 of the PlayerNetInfo block
constexpr uint16_t kNetInfoAlliedVictoryBit = 0x0002;

GameState& Gs() { return *g_gameState; }
Player& Slot(int i) { return Gs().players[i]; }

// Calls visit with each of the slot's units in array order until it returns false.
template <typename F>
void VisitUnits(int slot, F visit) {
  // lastUnit is inclusive, and a slot with a null firstUnit has nothing to visit. Entries with
  // typeIndex 0 are passed over, so a visitor can rely on a non-zero type index.
  const Player& p = Slot(slot);
  for (Unit* u = p.firstUnit; u && u <= p.lastUnit; ++u)
    if (u->typeIndex && !visit(u)) return;
}

bool OwnedBy(const Unit* u, int slot) { return u->ownerNumber == slot; }
// The empty string for a unit without a type spares the name comparisons a null test.
const char* TypeName(const Unit* u) { return u->type ? u->type->unitname : ""; }
bool HasTypeName(const Unit* u, const char* name) { return Text_EqualsNoCase(TypeName(u), name); }
// An empty name stands for any type.
bool MatchesName(const Unit* u, const char* name) { return !name[0] || HasTypeName(u, name); }

bool IsFinished(const Unit* u) { return u->buildFractionLeft == 0.0f; }

// A unit the player still commands: selectable, finished, not just captured away, and not
// inside a transporter that hides its cargo.
bool Commands(const Unit* u) {
  // A carried unit still counts when its transporter has the air base flag; inside any other
  // transporter it does not.
  return (u->flags & kUnitFlagSelectable) && IsFinished(u) && u->captureLock == 0 &&
         (!u->transporter || (u->transporter->flags & kUnitFlagAirBase));
}

// Units of the slot counted by the test, stopping once the count exceeds 1.
template <typename F>
int32_t CountUpToTwo(int slot, int32_t count, F counts) {
  // The incoming count lets two slots be chained into one total. From 0, three matching units give
  // 2 and the walk ends there, so 2 means "two or more" and callers may compare the result with 1
  // only.
  VisitUnits(slot, [&](Unit* u) {
    if (counts(u)) ++count;
    return count <= 1;
  });
  return count;
}

// The subtraction is done in 64 bits because two distant int32 cells could overflow. A wanted cell
// of 10 accepts cells 8 to 12.
bool WithinCells(int32_t cell, int32_t wanted) { return std::abs(int64_t(cell) - wanted) <= kPassDistance; }

void CopyName(char* out, const char* text) {
  // The precision limits how much of the text is read as well as what is written: at most 31
  // characters and the terminator. Null gives an empty name.
  std::snprintf(out, kNameSize, "%.*s", int(kNameSize - 1), text ? text : "");
}

// An integer as the "%i" conversion reads it: leading blanks, a sign, then hexadecimal after
// "0x", octal after "0", else decimal; saturated at the int32 range. False when no digit.
bool ScanInt(const char** text, int32_t* out) {
  // Works on a copy of the pointer; the caller's pointer and value change only on success. "0x1F"
  // gives 31, "010" gives 8, and "08" gives 0 with the 8 left unread.
  const char* s = *text;
  while (std::isspace(uint8_t(*s))) ++s;
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  int base = 10;
  // The prefix counts only with a hexadecimal digit behind it; "0xg" is read as 0 and leaves the
  // x.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && std::isxdigit(uint8_t(s[2]))) {
    base = 16;
    s += 2;
  } else if (s[0] == '0') {
    // The 0 itself is not skipped, so a lone "0" still counts as a digit and does not fail below.
    base = 8;
  }
  int64_t value = 0;
  const char* first = s;
  for (;; ++s) {
    const int c = std::tolower(uint8_t(*s));
    // 99 is above every base, so any character that is no digit ends the loop.
    const int digit = std::isdigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 99;
    if (digit >= base) break;
    // Capping at each step keeps a long run of digits from overflowing the 64-bit value. The cap
    // is one above INT32_MAX so that, negated, it can still reach INT32_MIN.
    value = std::min<int64_t>(value * base + digit, int64_t(INT32_MAX) + 1);
  }
  if (s == first) return false;
  value = negative ? -value : value;
  *out = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  *text = s;
  return true;
}

// "%[a-zA-Z],%i,..." : a name of letters (cut to 31) and up to `count` integers after commas.
// The fields before the first mismatch are filled, as the conversion does.
void ScanNameAndInts(const char* text, char* name, int32_t* ints, int count) {
  // "Tank,100,0x20" gives the name Tank and the integers 100 and 32. Integers that are not reached
  // keep the caller's values, so callers set them beforehand; `name` must have room for kNameSize
  // characters.
  const char* s = text ? text : "";
  int n = 0;
  // Letters past the 31st are dropped but still consumed, otherwise the comma after a long name
  // would not be found. The high-bit test keeps the name to ASCII whatever the locale calls a
  // letter.
  for (; std::isalpha(uint8_t(*s)) && (*s & 0x80) == 0; ++s)
    if (n < kNameSize - 1) name[n++] = *s;
  name[n] = '\0';
  if (n == 0) return;
  for (int i = 0; i < count; ++i) {
    // The comma has to follow directly: in "Tank2,5" the digit ends the name and no integer is
    // read.
    if (*s != ',') return;
    ++s;
    if (!ScanInt(&s, &ints[i])) return;
  }
}

int32_t SecondsToTicks(int32_t seconds) {
  // 60 seconds become 1800 ticks; the product is formed in 64 bits and held at INT32_MAX, so a
  // huge time cannot wrap to a negative limit.
  return int32_t(std::min<int64_t>(int64_t(seconds) * kTicksPerSecond, INT32_MAX));
}

// --- victory conditions ----------------------------------------------------------------------

class KillEnemyCommander : public GameCondition {
 public:
  // The class names double as account names in saved games, so changing one cuts the condition off
  // from its earlier saved state.
  const char* ClassName() const override { return "VictoryCondition_KillEnemyCommander"; }
  void OnUnitKilled(Unit* u) override {
    if (!OwnedBy(u, kComputer) || !Unit_IsCommander(u)) return;
    Achieve();
  }
};

class DestroyAllUnits : public GameCondition {
 public:
  const char* ClassName() const override { return "VictoryCondition_DestroyAllUnits"; }
  // Deliberate: the answer is not kept in `satisfied`, so a saved game stores 0 for it.
  int IsSatisfied() override {
    // Tests the live unit counter instead of reacting to deaths. Celebrate is called at each
    // successful test, and its own flag keeps the sound to one playing.
    if (Slot(kComputer).unitsAlive != 0) return 0;
    Celebrate();
    return 1;
  }
};

class KillAllMobileUnits : public GameCondition {
 public:
  const char* ClassName() const override { return "VictoryCondition_KillAllMobileUnits"; }
  void OnUnitKilled(Unit* u) override {
    // The death of a unit without motion cannot change the number of mobile units, so it needs no
    // recount.
    if (!u->motion || !OwnedBy(u, kComputer)) return;
    // Counted afresh at each death instead of being decremented, so units built in the meantime
    // are included. The dying unit must still be in the array: a result of 1 is that unit.
    count_ = CountUpToTwo(kComputer, 0, [](const Unit* v) { return v->motion != nullptr; });
    if (count_ > 1) return;  // more than the dying unit itself
    Achieve();
  }

 protected:
  // Hands out a pointer to the count so that Save and Load share one item name and one variable.
  int32_t* SavedCount(const char** name) override {
    *name = "NumUnits";
    return &count_;
  }

 private:
  int32_t count_ = 0;
};

class BuildUnitType : public GameCondition {
 public:
  explicit BuildUnitType(const char* name) { CopyName(name_, name); }
  const char* ClassName() const override { return "VictoryCondition_BuildUnitType"; }
  int IsSatisfied() override {
    if (satisfied) return satisfied;
    // The name is looked up at the first test and then remembered. 0 stands for "not looked up"
    // and cannot match a unit, since VisitUnits skips type index 0.
    if (!typeIndex_) typeIndex_ = uint16_t(UnitType_FindByName(name_));
    VisitUnits(kHuman, [&](Unit* u) {
      // True moves on to the next unit. A unit under construction does not count until its build
      // fraction reaches 0.
      if (u->typeIndex != typeIndex_ || !IsFinished(u)) return true;
      Achieve();
      return false;
    });
    return satisfied;
  }

 private:
  char name_[kNameSize];
  uint16_t typeIndex_ = 0;
};

class CaptureUnitType : public GameCondition {
 public:
  explicit CaptureUnitType(const char* name) { CopyName(name_, name); }
  const char* ClassName() const override { return "VictoryCondition_CaptureUnitType"; }
  void OnUnitCaptured(Unit* u) override {
    // The owner tested is the one before the capture, so the unit has to be reported while it
    // still belongs to the computer's slot.
    if (!OwnedBy(u, kComputer) || !HasTypeName(u, name_)) return;
    Achieve();
  }

 private:
  char name_[kNameSize];
};

class KillAllOfType : public GameCondition {
 public:
  explicit KillAllOfType(const char* name) { CopyName(name_, name); }
  const char* ClassName() const override { return "VictoryCondition_KillAllOfType"; }
  void OnUnitKilled(Unit* u) override {
    // The name test comes before the lookup and the walk over the units, so unrelated deaths cost
    // only a comparison.
    if (satisfied || !OwnedBy(u, kComputer) || !HasTypeName(u, name_)) return;
    typeIndex_ = uint16_t(UnitType_FindByName(name_));
    // The dying unit is still counted: with one other unit of the type left the count is 2 and the
    // condition stays open.
    count_ = CountUpToTwo(kComputer, 0, [&](const Unit* v) { return v->typeIndex == typeIndex_; });
    if (count_ > 1) return;
    Achieve();
  }

 private:
  char name_[kNameSize];
  uint16_t typeIndex_ = 0;
  int32_t count_ = 0;
};

class KillUnitType : public GameCondition {
 public:
  // "Tank,3" asks for three kills. Both fields have initial values because the scan may leave
  // either of them unfilled.
  explicit KillUnitType(const char* text) { ScanNameAndInts(text, name_, &left_, 1); }
  const char* ClassName() const override { return "VictoryCondition_KillUnitType"; }
  void OnUnitKilled(Unit* u) override {
    // A count of 0 or less ignores kills. That holds after the last needed kill, so the count
    // rests at 0, and also when the text gave no number.
    if (left_ <= 0 || !OwnedBy(u, kComputer) || !HasTypeName(u, name_)) return;
    if (--left_ != 0) return;
    Achieve();
  }

 protected:
  int32_t* SavedCount(const char** name) override {
    *name = "NumLeftToKill";
    return &left_;
  }

 private:
  char name_[kNameSize] = "";
  int32_t left_ = 0;
};

class MoveUnitToRadius : public GameCondition, public UnitVisitor {
 public:
  explicit MoveUnitToRadius(const char* text) {
    int32_t values[3] = {0, 0, 0};  // x, z and the radius in pixels
    ScanNameAndInts(text, name_, values, 3);
    if (Text_EqualsNoCase(name_, "ANYTYPE")) name_[0] = '\0';
    // The second number of the text is z; y carries the marker that x and z are not yet a ground
    // point.
    position_ = {values[0], kPositionNotComputed, values[1]};
    // 100 pixels become 6553600 in 16.16. The product is clamped because 32768 pixels or more
    // would not fit in 32 bits.
    radius_ = int32_t(std::clamp<int64_t>(int64_t(values[2]) * 65536, INT32_MIN, INT32_MAX));
  }
  const char* ClassName() const override { return "VictoryCondition_MoveUnitToRadius"; }
  int IsSatisfied() override {
    // Runs once, at the first test, since the result overwrites the marker in y. From then on x
    // and z are no longer pixels and must not be converted again.
    if (position_.y == kPositionNotComputed) Map_ScreenToGround(position_.x, position_.z, &position_);
    // The map calls back Visit for the units it finds, and the answer arrives through that call,
    // not through a return value.
    Map_ForEachUnitInRadius(&position_, radius_, this);
    return satisfied;
  }
  void Visit(Unit* u) override {
    // Being inside the radius is not enough: a unit that is unfinished, just captured or hidden in
    // a transporter is passed over.
    if (!OwnedBy(u, kHuman) || !MatchesName(u, name_) || !Commands(u)) return;
    Achieve();
  }

 private:
  char name_[kNameSize] = "";
  Vec3i position_;  // map pixels until the first test, then the ground point (16.16)
  int32_t radius_;  // 16.16
};

// A unit of the slot (matching the name) within two cells of a column or a row: of player 0
// for a victory, of player 1 for a defeat.
class PassesLine : public GameCondition {
 public:
  // `rows` chooses the compared coordinate: plotZ against a row, plotX against a column. The name
  // is copied, so the caller's text may be temporary.
  PassesLine(bool victory, bool rows, const char* name, int32_t line)
      : slot_(victory ? kHuman : kComputer), victory_(victory), rows_(rows), line_(line) {
    CopyName(name_, name);
  }
  int IsSatisfied() override {
    // Once a unit has been seen at the line the answer stays 1, even when that unit moves on or
    // dies.
    if (satisfied) return satisfied;
    VisitUnits(slot_, [&](Unit* u) {
      if (!MatchesName(u, name_) || !WithinCells(rows_ ? u->plotZ : u->plotX, line_)) return true;
      satisfied = 1;
      // A defeat sets the state without Celebrate, which would play the victory sound.
      if (victory_) Celebrate();
      return false;
    });
    return satisfied;
  }

 private:
  int slot_;
  bool victory_;
  bool rows_;
  char name_[kNameSize];
  int32_t line_;  // the cell column or row
};

// "%[a-zA-Z],%i": the name (empty for "ANYTYPE") and the pixel's cell.
struct NamedLine {
  char name[kNameSize] = "";
  int32_t cell = 0;
  explicit NamedLine(const char* text) {
    int32_t pixels = 0;
    ScanNameAndInts(text, name, &pixels, 1);
    if (Text_EqualsNoCase(name, "ANYTYPE")) name[0] = '\0';
    // Cells are 16 pixels wide: pixel 1000 is cell 62, which with the pass distance accepts cells
    // 60 to 64. Without a number the line is cell 0.
    cell = pixels >> 4;
  }
};

class UnitTypePassesX : public PassesLine {
 public:
  explicit UnitTypePassesX(const NamedLine& l) : PassesLine(true, false, l.name, l.cell) {}
  const char* ClassName() const override { return "VictoryCondition_UnitTypePassesX"; }
};

class UnitTypePassesZ : public PassesLine {
 public:
  explicit UnitTypePassesZ(const NamedLine& l) : PassesLine(true, true, l.name, l.cell) {}
  const char* ClassName() const override { return "VictoryCondition_UnitTypePassesZ"; }
};

class TimerRunsOut : public GameCondition {
 public:
  explicit TimerRunsOut(int32_t seconds) : limit_(SecondsToTicks(seconds)) {}
  // Compares the game clock itself, so 300 seconds hold from tick 9000 on. The answer is not
  // stored in `satisfied`; after a load the restored clock decides.
  int IsSatisfied() override { return Gs().clock.gameTime >= limit_ ? 1 : 0; }

 private:
  int32_t limit_;  // ticks
};

class VictoryTimerRunsOut : public TimerRunsOut {
 public:
  using TimerRunsOut::TimerRunsOut;
  const char* ClassName() const override { return "VictoryCondition_VictoryTimerRunsOut"; }
};

// --- defeat conditions -----------------------------------------------------------------------

class CommanderKilled : public GameCondition {
 public:
  const char* ClassName() const override { return "DefeatCondition_CommanderKilled"; }
  void OnUnitKilled(Unit* u) override {
    // Nothing here clears the state again, so a commander built later does not undo the defeat.
    if (OwnedBy(u, kHuman) && Unit_IsCommander(u)) satisfied = 1;
  }
};

class AllUnitsKilled : public GameCondition {
 public:
  const char* ClassName() const override { return "DefeatCondition_AllUnitsKilled"; }
  // Recomputed at every test: the one condition whose answer may go back to 0.
  int IsSatisfied() override {
    // Starts from defeat and is cleared by the first unit the player commands. A player left with
    // nothing but unfinished or carried-away units, or none at all, is therefore defeated.
    satisfied = 1;
    VisitUnits(kHuman, [&](Unit* u) {
      if (!Commands(u)) return true;
      satisfied = 0;
      return false;
    });
    return satisfied;
  }
};

class UnitTypeKilled : public GameCondition {
 public:
  explicit UnitTypeKilled(const char* text) { ScanNameAndInts(text, name_, &left_, 1); }
  const char* ClassName() const override { return "DefeatCondition_UnitTypeKilled"; }
  void OnUnitKilled(Unit* u) override {
    // The owner is not tested, so deaths on either side count. With "Tank,2" the second death
    // meets the condition; without a number the first one does.
    if (!HasTypeName(u, name_)) return;
    // The count runs on below 0 after the condition is met, and this stops it before it would
    // overflow.
    if (left_ > INT32_MIN) --left_;
    if (left_ <= 0) satisfied = 1;
  }

 protected:
  int32_t* SavedCount(const char** name) override {
    *name = "NumLeftToKill";
    return &left_;
  }

 private:
  char name_[kNameSize] = "";
  int32_t left_ = 0;
};

class AllUnitsKilledOfType : public GameCondition {
 public:
  explicit AllUnitsKilledOfType(const char* name) { CopyName(name_, name); }
  const char* ClassName() const override { return "DefeatCondition_AllUnitsKilledOfType"; }
  // One count runs over both players' units, so two left anywhere keep it from holding.
  void OnUnitKilled(Unit* u) override {
    if (!HasTypeName(u, name_)) return;
    typeIndex_ = uint16_t(UnitType_FindByName(name_));
    const auto ofType = [&](const Unit* v) { return v->typeIndex == typeIndex_; };
    // The inner call counts the human's units and its result starts the computer's count. One on
    // each side makes 2 and keeps the condition open; the dying unit is part of the total.
    count_ = CountUpToTwo(kComputer, CountUpToTwo(kHuman, 0, ofType), ofType);
    if (count_ <= 1) satisfied = 1;
  }

 private:
  char name_[kNameSize];
  uint16_t typeIndex_ = 0;
  int32_t count_ = 0;
};

class DeathTimerRunsOut : public TimerRunsOut {
 public:
  using TimerRunsOut::TimerRunsOut;
  const char* ClassName() const override { return "DefeatCondition_DeathTimerRunsOut"; }
};

class AnyUnitPassesX : public PassesLine {
 public:
  explicit AnyUnitPassesX(int32_t x) : PassesLine(false, false, "", x >> 4) {}
  const char* ClassName() const override { return "DefeatCondition_AnyUnitPassesX"; }
};

class AnyUnitPassesZ : public PassesLine {
 public:
  explicit AnyUnitPassesZ(int32_t z) : PassesLine(false, true, "", z >> 4) {}
  const char* ClassName() const override { return "DefeatCondition_AnyUnitPassesZ"; }
};

// --- the manager -----------------------------------------------------------------------------

void Append(GameCondition** list, int32_t* count, GameCondition* condition) {
  // The list owns its conditions. A full list deletes the new one, so callers must not use the
  // pointer after handing it over.
  if (*count >= kMaxConditions) {
    delete condition;
    return;
  }
  list[(*count)++] = condition;
}

void AddVictory(ConditionManager* m, GameCondition* c) { Append(m->victory, &m->victoryCount, c); }
void AddDefeat(ConditionManager* m, GameCondition* c) { Append(m->defeat, &m->defeatCount, c); }

// The text of a key, or null when the block lacks it; cut to `size` - 1 characters.
const char* Text(const VksNode* s, const char* key, char* buffer, int size) {
  // The returned pointer is the caller's buffer, valid until the next key is read into it.
  return Vks_CopyString(s, buffer, key, size, nullptr) ? buffer : nullptr;
}

void ReadVictories(ConditionManager* m, const VksNode* s) {
  // One buffer serves all keys, which works because each condition copies or parses its text in
  // its constructor. 256 characters of a value fit.
  char text[257];
  if (Vks_GetInt(s, "KillEnemyCommander", 0)) AddVictory(m, new KillEnemyCommander);
  if (Vks_GetInt(s, "DestroyAllUnits", 0)) AddVictory(m, new DestroyAllUnits);
  if (Vks_GetInt(s, "KillAllMobileUnits", 0)) AddVictory(m, new KillAllMobileUnits);
  if (Text(s, "BuildUnitType", text, sizeof text)) AddVictory(m, new BuildUnitType(text));
  if (Text(s, "CaptureUnitType", text, sizeof text)) AddVictory(m, new CaptureUnitType(text));
  if (Text(s, "KillAllOfType", text, sizeof text)) AddVictory(m, new KillAllOfType(text));
  if (Text(s, "KillUnitType", text, sizeof text)) AddVictory(m, new KillUnitType(text));
  if (Text(s, "MoveUnitToRadius", text, sizeof text)) AddVictory(m, new MoveUnitToRadius(text));
  if (Text(s, "UnitTypePassesX", text, sizeof text)) AddVictory(m, new UnitTypePassesX(NamedLine(text)));
  if (Text(s, "UnitTypePassesZ", text, sizeof text)) AddVictory(m, new UnitTypePassesZ(NamedLine(text)));
  // A missing key reads as 0, so a time of 0 or less adds no timer; it would otherwise be met at
  // once.
  if (const int32_t seconds = Vks_GetInt(s, "VictoryTimerRunsOut", 0); seconds > 0)
    AddVictory(m, new VictoryTimerRunsOut(seconds));
}

void ReadDefeats(ConditionManager* m, const VksNode* s) {
  char text[257];
  if (Vks_GetInt(s, "CommanderKilled", 0)) AddDefeat(m, new CommanderKilled);
  if (Vks_GetInt(s, "AllUnitsKilled", 0)) AddDefeat(m, new AllUnitsKilled);
  if (Text(s, "AllUnitsKilledOfType", text, sizeof text)) AddDefeat(m, new AllUnitsKilledOfType(text));
  if (Text(s, "UnitTypeKilled", text, sizeof text)) AddDefeat(m, new UnitTypeKilled(text));
  if (const int32_t seconds = Vks_GetInt(s, "DeathTimerRunsOut", 0); seconds > 0)
    AddDefeat(m, new DeathTimerRunsOut(seconds));
  // Here the default is -1 because 0 is a usable line: pixels 0 to 15 are cell 0.
  if (const int32_t x = Vks_GetInt(s, "AnyUnitPassesX", -1); x >= 0) AddDefeat(m, new AnyUnitPassesX(x));
  if (const int32_t z = Vks_GetInt(s, "AnyUnitPassesZ", -1); z >= 0) AddDefeat(m, new AnyUnitPassesZ(z));
}

template <typename F>
void ForEachCondition(ConditionManager* m, F f) {
  // Accepts a null manager, so unit events may be reported while none exists.
  if (!m) return;
  for (int32_t i = 0; i < m->victoryCount; ++i) f(m->victory[i]);
  for (int32_t i = 0; i < m->defeatCount; ++i) f(m->defeat[i]);
}

bool Plays(const Player& p) {
  // The controller test is a range, so it depends on the kinds from human to remote having
  // neighbouring values.
  return p.inUse && p.controller >= kControllerHuman && p.controller <= kControllerRemote &&
         p.playerNumber != kNoPlayer;
}
bool IsWatcher(const Player& p) { return (Player_GetInfoWord(&p, kNetInfoOptions) & kNetInfoWatcherBit) != 0; }
bool WantsAlliedVictory(const Player& p) {
  return (Player_GetInfoWord(&p, kNetInfoSecondFlags) & kNetInfoAlliedVictoryBit) != 0;
}
// The remainder keeps the index inside the player array.
int LocalSlot() { return Gs().localPlayer % kPlayerSlots; }

// An ally in an allied victory: both want it, the local player is allied with it both ways
// (its alliance and alliance-back bytes), and it is allied with every player still in.
bool SharesVictory(int slot) {
  const Player& local = Slot(LocalSlot());
  const Player& p = Slot(slot);
  if (!WantsAlliedVictory(p) || !WantsAlliedVictory(local)) return false;
  // `alliances` is the local player's side of the pact and `netSlots` the other player's side as
  // the local player holds it.
  if (!local.alliances[slot] || !local.netSlots[slot]) return false;
  for (int j = 0; j < kPlayerSlots; ++j) {
    const Player& q = Slot(j);
    // "Still in" covers players with living units and those who have created none yet. The loop
    // also passes over the slot itself, so a player's alliance byte for its own slot has to be set
    // as well.
    if (Plays(q) && (q.unitsAlive > 0 || q.unitsCreated == 0) && !p.alliances[j]) return false;
  }
  return true;
}

bool IsArmed(const ConditionManager* m) { return m && m->armed; }

}  // namespace

void GameCondition::Celebrate() {
  // The flag belongs to one condition and is saved with it, so the sound is not repeated after a
  // load, while another condition can still play it.
  if (celebrated) return;
  Sound_PlayByName("Victory Condition");
  celebrated = 1;
}

void GameCondition::Save(OrbaBank* bank) {
  // The account has to be selected before the items are set, as they go into the selected one. Two
  // conditions of the same class would share an account and overwrite each other.
  bank->SelectAccount(ClassName());
  bank->SetInt("Satisfied", satisfied);
  bank->SetInt("Celebrated", celebrated);
  const char* name = nullptr;
  if (int32_t* count = SavedCount(&name)) bank->SetInt(name, *count);
}

void GameCondition::Load(OrbaBank* bank) {
  // A save without this class leaves the condition as it was built.
  if (!bank->HasAccount(ClassName())) return;
  bank->SelectAccount(ClassName());
  const char* name = nullptr;
  int32_t* count = SavedCount(&name);
  // Only an account that holds every item as an integer is taken.
  const OrbaBankData* data = bank->Data();
  // currentAccount is the account selected above, so that call must come first.
  const OrbaAccount& account = data->accounts[size_t(data->currentAccount)];
  const auto isInt = [&](const char* item) {
    const auto it = account.namedItems.find(item);
    return it != account.namedItems.end() && account.items[size_t(it->second)].type == ORBA_ITEM_INT;
  };
  // All items are checked before the first one is taken, so a damaged account cannot leave a
  // mixture of old and loaded values.
  if (!isInt("Satisfied") || !isInt("Celebrated") || (count && !isInt(name))) return;
  satisfied = bank->GetInt("Satisfied", 0);
  celebrated = bank->GetInt("Celebrated", 0);
  if (count) *count = bank->GetInt(name, 0);
}

void Condition_InitManager(ConditionManager* manager) {
  // Only resets the counts and frees nothing; a manager that already holds conditions has to go
  // through Condition_FreeAll first.
  manager->armed = 1;
  manager->victoryCount = 0;
  manager->defeatCount = 0;
}

void Condition_ReadMission(ConditionManager* manager, const VksNode* section) {
  // Comparing with the earlier counts shows whether this section added anything, even when the
  // lists were not empty. A section with victories but no defeats thus gets the default defeat
  // alone.
  const int32_t victories = manager->victoryCount, defeats = manager->defeatCount;
  ReadVictories(manager, section);
  ReadDefeats(manager, section);
  if (manager->victoryCount == victories) AddVictory(manager, new DestroyAllUnits);
  if (manager->defeatCount == defeats) AddDefeat(manager, new AllUnitsKilled);
}

void Condition_FreeAll(ConditionManager* manager) {
  ForEachCondition(manager, [](GameCondition* c) { delete c; });
  // The counts must drop to 0 because the lists still hold the deleted pointers. Unlike the loop,
  // this needs a manager that is not null.
  manager->victoryCount = 0;
  manager->defeatCount = 0;
}

void Condition_Disarm(ConditionManager* manager) {
  // Both checks answer 0 from now on, but unit events still reach the conditions.
  if (manager) manager->armed = 0;
}

void Condition_OnUnitKilled(ConditionManager* manager, Unit* unit) {
  // Must be called while the dying unit is still in its owner's array with its type and owner
  // intact, since the conditions count it there. The armed state plays no part.
  ForEachCondition(manager, [&](GameCondition* c) { c->OnUnitKilled(unit); });
}

void Condition_OnUnitCaptured(ConditionManager* manager, Unit* unit) {
  ForEachCondition(manager, [&](GameCondition* c) { c->OnUnitCaptured(unit); });
}

void Condition_OnUnitCreated(ConditionManager* manager, Unit* unit) {
  ForEachCondition(manager, [&](GameCondition* c) { c->OnUnitCreated(unit); });
}

int Condition_AllVictoriesMet(ConditionManager* manager) {
  // Stops at the first unmet victory, so the later ones are not tested in that call and cannot
  // notice a passing unit then. An empty list counts as met.
  for (int32_t i = 0; i < manager->victoryCount; ++i)
    if (!manager->victory[i]->IsSatisfied()) return 0;
  return 1;
}

int Condition_AnyDefeatMet(ConditionManager* manager) {
  for (int32_t i = 0; i < manager->defeatCount; ++i)
    if (manager->defeat[i]->IsSatisfied()) return 1;
  return 0;
}

int Condition_NoEnemyUnitsLeft() {
  const Player& local = Slot(LocalSlot());
  // Only the local player's own alliance bytes are read: someone who has not returned the alliance
  // is no enemy here.
  for (int i = 0; i < kPlayerSlots; ++i)
    if (i != LocalSlot() && !local.alliances[i] && Slot(i).unitsAlive > 0) return 0;
  return 1;
}

int Condition_LocalPlayerHasNoUnits() { return Slot(LocalSlot()).unitsAlive == 0 ? 1 : 0; }

int Condition_CheckVictory(ConditionManager* manager) {
  if (!IsArmed(manager)) return 0;
  switch (Campaign_GetGameType()) {
    case kGameTypeCampaign:
      // Without this default an empty list would count as met and win the mission at once.
      if (manager->victoryCount == 0) AddVictory(manager, new DestroyAllUnits);
      return Condition_AllVictoriesMet(manager);
    case kGameTypeSkirmish:
      return Condition_NoEnemyUnitsLeft();
    case kGameTypeMultiplayer:
      return Condition_CheckMultiplayerVictory();
    default:
      return 0;
  }
}

int Condition_CheckDefeat(ConditionManager* manager) {
  if (!IsArmed(manager)) return 0;
  switch (Campaign_GetGameType()) {
    case kGameTypeCampaign:
      // Without this default an empty list could never report a defeat.
      if (manager->defeatCount == 0) AddDefeat(manager, new AllUnitsKilled);
      return Condition_AnyDefeatMet(manager);
    case kGameTypeSkirmish:
    case kGameTypeMultiplayer:
      return Condition_LocalPlayerHasNoUnits();
    default:
      return 0;
  }
}

int Condition_CheckMultiplayerVictory() {
  // Under this rule a multiplayer game is never won here, whatever units are left.
  if (Gs().settings.commanderDeathRule == kCommanderRuleRespawn) return 0;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = Slot(i);
    if (i == LocalSlot() || !Plays(p) || IsWatcher(p)) continue;
    // A player who has created nothing yet has not been beaten, so the game stays open until its
    // first unit exists.
    if (p.unitsCreated == 0) return 0;
    if (p.unitsAlive == 0) continue;  // out of the game
    // One living player outside the shared victory is enough to refuse it. With one opponent out
    // of units and the other a full ally, the loop ends and the local player wins.
    if (!SharesVictory(i)) return 0;
  }
  return 1;
}

void Condition_SaveAll(ConditionManager* manager, OrbaBank* bank) {
  // The other game types do not consult the lists, so their saves get no condition accounts.
  if (Campaign_GetGameType() != kGameTypeCampaign) return;
  ForEachCondition(manager, [&](GameCondition* c) { c->Save(bank); });
}

void Condition_LoadAll(ConditionManager* manager, OrbaBank* bank) {
  if (Campaign_GetGameType() != kGameTypeCampaign) return;
  // Each condition looks up its own account, so the mission's conditions must have been read
  // before this call.
  ForEachCondition(manager, [&](GameCondition* c) { c->Load(bank); });
}
