/*
 * Exercises the chain of handles that hangs off each unit, the sorted type table with its name
 * look-up and category bit sets, and the rules for reclaiming, repairing and loading. A handle
 * links itself at the head of its target's chain, and the notice functions walk that chain and
 * call each owner, which may delete itself or retarget its handle during the call. The look-up
 * tests work on the global game state, so their fixture builds a fresh one before each test and
 * empties the type table and category list afterwards. The ability tests start from a pair of
 * units for which every ability succeeds, then spoil one condition at a time.
 */
#include "world/unitrefs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "tests/support/session_fixture.h"
#include "world/unitdamage.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/wind.h"

namespace {

// --- Handles ---------------------------------------------------------------------------------

// An order holding one handle; it records its notices and may delete itself inside one.
struct Holder : UnitRefOwner {
  // Destroying the holder destroys this handle too, and that takes it out of the target's chain in
  // the middle of a walk.
  UnitRef ref;
  std::vector<uint32_t> events;
  bool deleteOnNotice = false;
  std::vector<std::unique_ptr<Holder>>* pool = nullptr;  // owns this holder when it may delete itself
  std::vector<uint32_t>* log = nullptr;                    // survives the holder

  // Records the event before any deletion, since the members are gone afterwards. With
  // deleteOnNotice set, pool must be set as well, because the loop dereferences it.
  void Notify(uint32_t e) override {
    events.push_back(e);
    if (log) log->push_back(e);
    if (!deleteOnNotice) return;
    // Resetting the entry leaves a null in the vector instead of erasing it, so the indices of the
    // other holders stay valid. The immediate return matters: after the reset, this object no
    // longer exists.
    for (auto& p : *pool)
      if (p.get() == this) return p.reset();
  }
};

// Lists the handles from the head of the chain, so the one linked last comes first.
std::vector<const UnitRef*> Chain(const Unit& u) {
  std::vector<const UnitRef*> refs;
  for (const UnitRef* r = u.firstRef; r; r = r->next) refs.push_back(r);
  return refs;
}

TEST(UnitRefTest, AHandleOnAFreeSlotHasNoTarget) {
  // A zeroed unit has typeIndex 0, which marks a free slot. The handle still stores its owner but
  // joins no chain.
  Unit free{};
  Holder h;
  h.ref.Init(&free, &h);
  EXPECT_EQ(h.ref.target, nullptr);
  EXPECT_EQ(h.ref.owner, &h);
  EXPECT_EQ(free.firstRef, nullptr);
  h.ref.Init(nullptr, &h);
  EXPECT_EQ(h.ref.target, nullptr);
}

TEST(UnitRefTest, HandlesJoinAtTheHeadAndLeaveFromAnyPlace) {
  Unit a{}, b{};
  // Any type but 0 makes the slots count as occupied; with 0 the handles would stay without a
  // target.
  a.typeIndex = b.typeIndex = 3;
  Holder h1, h2, h3;
  h1.ref.Init(&a, &h1);
  h2.ref.Init(&a, &h2);
  h3.ref.Init(&a, &h3);
  EXPECT_EQ(Chain(a), (std::vector<const UnitRef*>{&h3.ref, &h2.ref, &h1.ref}));
  // This handle sits between the two others, so its removal has to join h3 directly to h1.
  h2.ref.Clear();
  EXPECT_EQ(Chain(a), (std::vector<const UnitRef*>{&h3.ref, &h1.ref}));
  EXPECT_EQ(h2.ref.target, nullptr);
  EXPECT_EQ(h2.ref.next, nullptr);
  // Retargeting does both halves of the move: h1 leaves the chain of a, where it is the last link,
  // and becomes the head of b's.
  h1.ref.Set(&b);
  EXPECT_EQ(Chain(a), std::vector<const UnitRef*>{&h3.ref});
  EXPECT_EQ(Chain(b), std::vector<const UnitRef*>{&h1.ref});
  EXPECT_EQ(h1.ref.target, &b);
  {
    Holder h4;
    h4.ref.Init(&b, &h4);
  }  // its destructor unlinks it
  EXPECT_EQ(Chain(b), std::vector<const UnitRef*>{&h1.ref});
}

TEST(UnitRefTest, NotificationsReachEveryHolderAndSkipHandlesWithoutOwners) {
  Unit u{};
  u.typeIndex = 1;
  Holder h1, h2;
  UnitRef orphan;
  h1.ref.Init(&u, &h1);
  // Linked second, the ownerless handle lies between h2 and h1. The walk has to step over it
  // without calling anything, or h1 would miss its notices.
  orphan.Init(&u, nullptr);
  h2.ref.Init(&u, &h2);
  Unit_NotifyRefs(&u, kRefTargetAttacked);
  Unit_NotifyRefs(&u, kRefTargetCloaked);
  EXPECT_EQ(h1.events, (std::vector<uint32_t>{kRefTargetAttacked, kRefTargetCloaked}));
  EXPECT_EQ(h2.events, (std::vector<uint32_t>{kRefTargetAttacked, kRefTargetCloaked}));
  // A plain notice unlinks nothing, so all three handles, the ownerless one included, are still
  // there.
  EXPECT_EQ(Chain(u).size(), 3u);
}

TEST(UnitRefTest, AHolderDeletingItselfInsideANoticeLeavesTheOthersTold) {
  Unit u{};
  u.typeIndex = 1;
  std::vector<std::unique_ptr<Holder>> pool;
  std::vector<uint32_t> logs[4];
  for (int i = 0; i < 4; ++i) {
    pool.push_back(std::make_unique<Holder>());
    pool[size_t(i)]->pool = &pool;
    pool[size_t(i)]->log = &logs[i];
    // Holders 0 and 2 delete themselves. The chain runs 3, 2, 1, 0, so one deletion happens in
    // mid-walk and one at the last link; a walk that read the next link from a deleted handle
    // would break here.
    pool[size_t(i)]->deleteOnNotice = i % 2 == 0;
    pool[size_t(i)]->ref.Init(&u, pool[size_t(i)].get());
  }
  Unit_NotifyRefs(&u, kRefTargetAttacked);
  // Each log has exactly one entry, which rules out both a skipped holder and one told twice. The
  // logs live outside the pool because two of the holders no longer exist.
  for (const auto& log : logs) EXPECT_EQ(log, std::vector<uint32_t>{kRefTargetAttacked});
  EXPECT_EQ(Chain(u), (std::vector<const UnitRef*>{&pool[3]->ref, &pool[1]->ref}));
}

TEST(UnitRefTest, ReleasingAUnitTellsEachHolderOnceAndEmptiesItsChain) {
  Unit u{}, other{};
  u.typeIndex = other.typeIndex = 1;
  std::vector<std::unique_ptr<Holder>> pool;
  std::vector<uint32_t> logs[5];
  for (int i = 0; i < 5; ++i) {
    pool.push_back(std::make_unique<Holder>());
    pool[size_t(i)]->pool = &pool;
    pool[size_t(i)]->log = &logs[i];
    // The chain is orphan, mover, 4, 3, 2, 1, 0 from its head, so holder 3 vanishes between two
    // survivors and holder 0 at the very end.
    pool[size_t(i)]->deleteOnNotice = i == 0 || i == 3;
    pool[size_t(i)]->ref.Init(&u, pool[size_t(i)].get());
  }
  // One holder retargets its handle inside the notice.
  struct Mover : UnitRefOwner {
    UnitRef ref;
    Unit* to;
    int notices = 0;
    void Notify(uint32_t) override {
      ++notices;
      // Puts the handle into another unit's chain while the release is still running. The release
      // must neither clear this new target nor follow the handle's new next link into the other
      // chain.
      ref.Set(to);
    }
  } mover;
  mover.to = &other;
  mover.ref.Init(&u, &mover);
  UnitRef orphan;
  orphan.Init(&u, nullptr);
  Unit_ReleaseRefs(&u);
  EXPECT_EQ(u.firstRef, nullptr);
  for (const auto& log : logs) EXPECT_EQ(log, std::vector<uint32_t>{kRefTargetGone});
  // One notice only: having moved away, the handle is not met again by the release.
  EXPECT_EQ(mover.notices, 1);
  EXPECT_EQ(mover.ref.target, &other);
  EXPECT_EQ(Chain(other), std::vector<const UnitRef*>{&mover.ref});
  // Without an owner there is nobody to tell, yet the handle is still detached from the released
  // unit.
  EXPECT_EQ(orphan.target, nullptr);
  // The holders that did nothing in their notice are detached for them, with the next link cleared
  // too, so none still points into the old chain.
  for (int i : {1, 2, 4}) {
    EXPECT_EQ(pool[size_t(i)]->ref.target, nullptr);
    EXPECT_EQ(pool[size_t(i)]->ref.next, nullptr);
  }
  EXPECT_EQ(pool[0], nullptr);
  EXPECT_EQ(pool[3], nullptr);
}

TEST(UnitRefTest, NotifyAndClearTellsTheOwnerAndDropsTheHandle) {
  Unit u{};
  u.typeIndex = 2;
  Holder h1, h2;
  h1.ref.Init(&u, &h1);
  h2.ref.Init(&u, &h2);
  // Acts on a single handle: h2 watches the same unit but hears nothing and stays linked.
  h1.ref.NotifyAndClear(kRefTargetCloaked);
  EXPECT_EQ(h1.events, std::vector<uint32_t>{kRefTargetCloaked});
  EXPECT_TRUE(h2.events.empty());
  EXPECT_EQ(h1.ref.target, nullptr);
  EXPECT_EQ(Chain(u), std::vector<const UnitRef*>{&h2.ref});
}

// --- Look-up by name, categories -------------------------------------------------------------

class UnitTypeLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { Fixture_FreshGameState(); }
  // The categories are released separately from the type table. Resetting the table afterwards
  // leaves no pointer to the freed array in the game state.
  void TearDown() override {
    UnitType_FreeCategories();
    Mem_Free(g_gameState->unitTypes.types);
    g_gameState->unitTypes = UnitTypeTable{};
  }
  // A sorted table: entry 0 "None", then the names.
  void Table(const std::vector<std::string>& names) {
    UnitTypeTable& t = g_gameState->unitTypes;
    // One more than the names, for entry 0. The names are copied in the order given, not sorted
    // here, so callers must pass them in look-up order for the search to work.
    t.count = int32_t(names.size()) + 1;
    t.types = static_cast<UnitType*>(Mem_Alloc("UNITINFO", sizeof(UnitType) * size_t(t.count)));
    // Fields not filled in below, such as the build list pointer and its count, read as null and
    // zero.
    std::memset(t.types, 0, sizeof(UnitType) * size_t(t.count));
    std::snprintf(t.types[0].unitname, 32, "None");
    for (size_t i = 0; i < names.size(); ++i) {
      std::snprintf(t.types[i + 1].unitname, 32, "%s", names[i].c_str());
      t.types[i + 1].typeIndex = uint16_t(i + 1);
    }
  }
};

struct FindCase {
  const char* name;
  uint32_t index;
};

TEST_F(UnitTypeLookupTest, NamesAreFoundWithoutLetterCaseButNotByPrefix) {
  // The order of CMD_ONE and CMDONE depends on how case is folded: '_' is 95, 'o' is 111 and 'O'
  // is 79. The underscore sorts first only when letters are compared in lower case.
  Table({"ALPHA", "CMD_ONE", "CMDONE", "TANKB", "TANKC", "zed"});
  // Index 0 doubles as "not found", so "None" gives the same answer as a missing name. TANK is a
  // prefix of two entries and TANKBX extends one; neither may match.
  const FindCase cases[] = {{"tAnKb", 4}, {"TANK", 0},   {"TANKBX", 0}, {"alpha", 1}, {"ZED", 6},
                            {"cmd_one", 2}, {"cmdone", 3}, {"None", 0},   {"", 0},      {"ZZZ", 0}};
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnitType_FindByName(c.name), c.index);
    UnitType* p = UnitType_FindPointerByName(c.name);
    // The pointer form reports a miss as null, not as the address of entry 0.
    EXPECT_EQ(p, c.index ? &g_gameState->unitTypes.types[c.index] : nullptr);
  }
  EXPECT_EQ(UnitType_FindByName(nullptr), 0u);
}

TEST_F(UnitTypeLookupTest, ANameThatIsBothATypeAndACategorySelectsTheType) {
  Table({"AIR", "TANK"});
  UnitType air{};
  air.typeIndex = 7;
  UnitType_ParseCategories(&air, "TANK");  // the category "TANK" holds type 7
  uint32_t mask[kCategoryWords] = {};
  int isType = -1;
  UnitType_AddToMask(mask, "tank", &isType);
  EXPECT_EQ(isType, 1);
  // Bit 2 is the index of the type TANK in the table. Had the category won, bit 7 would be set
  // instead.
  EXPECT_EQ(mask[0], 1u << 2);
  for (int i = 1; i < kCategoryWords; ++i) EXPECT_EQ(mask[i], 0u);
  UnitType_AddToMask(mask, "ground", &isType);  // unknown: created empty
  EXPECT_EQ(isType, 0);
  EXPECT_EQ(mask[0], 1u << 2);
  // Index 40 is 32 + 8, so it lands in word 1 at bit 8. The category made empty above is the one
  // filled here, and is found again in another letter case.
  air.typeIndex = 40;
  UnitType_ParseCategories(&air, "ground");
  UnitType_AddToMask(mask, "GROUND", &isType);
  EXPECT_EQ(mask[1], 1u << 8);
}

TEST_F(UnitTypeLookupTest, CategoriesStaySortedAndAnUnknownOneStartsEmpty) {
  // Created out of order on purpose: "A" has to be placed ahead of "b", and the set already handed
  // out for "b" must keep its address when that happens.
  uint32_t* b = UnitType_GetCategory("b");
  uint32_t* a = UnitType_GetCategory("A");
  uint32_t* c = UnitType_GetCategory("c");
  for (int i = 0; i < kCategoryWords; ++i) EXPECT_EQ(b[i], 0u);
  EXPECT_EQ(UnitType_GetCategory("B"), b);
  EXPECT_EQ(UnitType_GetCategory("a"), a);
  ASSERT_EQ(UnitType_CategoryCount(), 3);
  // The name keeps the spelling of its first use, even after look-ups in the other case.
  EXPECT_STREQ(UnitType_CategoryAt(0)->name.c_str(), "A");
  EXPECT_STREQ(UnitType_CategoryAt(1)->name.c_str(), "b");
  EXPECT_STREQ(UnitType_CategoryAt(2)->name.c_str(), "c");
  EXPECT_EQ(UnitType_CategoryAt(2)->set, c);
  // A later definition fills the set that was handed out empty.
  UnitType t{};
  // Index 33 is 32 + 1, which is bit 1 of word 1, hence the value 2 seen through the old pointer.
  t.typeIndex = 33;
  UnitType_ParseCategories(&t, "B");
  EXPECT_EQ(b[1], 2u);
  // Neither look-up nor definition turns the categories active; that takes the explicit call, and
  // freeing them turns it off again.
  EXPECT_FALSE(UnitType_CategoriesActive());
  UnitType_SetCategoriesActive();
  EXPECT_TRUE(UnitType_CategoriesActive());
  UnitType_FreeCategories();
  EXPECT_EQ(UnitType_CategoryCount(), 0);
  EXPECT_FALSE(UnitType_CategoriesActive());
}

TEST_F(UnitTypeLookupTest, EveryTypeJoinsAllAndTheSetsHoldFiveHundredAndTwelveIndices) {
  UnitType t{};
  for (uint16_t index : {0, 31, 32, 480, 511, 512, 65535}) {
    t.typeIndex = index;
    // Only blanks and a tab: no category is named, so the type joins ALL alone, and the count of 1
    // at the end shows that no empty name was stored.
    UnitType_ParseCategories(&t, " \t ");
  }
  const uint32_t* all = UnitType_GetCategory("ALL");
  EXPECT_EQ(all[0], 1u | 1u << 31);
  EXPECT_EQ(all[1], 1u);
  EXPECT_EQ(all[15], 1u | 1u << 31);  // 480 and 511; 512 and above fit nowhere
  for (int i = 2; i < 15; ++i) EXPECT_EQ(all[i], 0u);
  EXPECT_EQ(UnitType_CategoryCount(), 1);
}

TEST_F(UnitTypeLookupTest, ABuilderCanBuildTheTypesOfItsList) {
  Table({"A", "B", "C"});
  // The type only borrows this local array; the teardown frees the type table but not the lists it
  // points to.
  uint16_t list[kCanBuildMax] = {3, 1};
  g_gameState->unitTypes.types[2].canbuildList = list;
  g_gameState->unitTypes.types[2].canbuildCount = 2;
  Unit builder{};
  builder.typeIndex = 2;
  EXPECT_TRUE(Unit_CanBuildType(&builder, 3));
  EXPECT_TRUE(Unit_CanBuildType(&builder, 1));
  EXPECT_FALSE(Unit_CanBuildType(&builder, 2));
  // Type 1 was zeroed, so its list is a null pointer with count 0 and permits nothing.
  builder.typeIndex = 1;
  EXPECT_FALSE(Unit_CanBuildType(&builder, 3));
  builder.typeIndex = 9;  // no such type
  EXPECT_FALSE(Unit_CanBuildType(&builder, 3));
}

struct EnergyCase {
  float use, wind, tidal;
  float expected;
};

TEST(UnitTypeEnergyTest, UseComesBeforeWindAndTide) {
  Fixture_FreshGameState();
  g_gameState->wind.strength = 0.5f;
  g_gameState->map.tidalStrength = 0.25f;
  // A nonzero use decides alone, whatever its sign. Otherwise a positive wind value counts, 8 *
  // 0.5 giving -4, and only then the tide, 8 * 0.25 giving -2. Output is reported as negative use.
  // A wind value of -1 is passed over for the tide, and a negative tide yields 0.
  const EnergyCase cases[] = {
      {3.0f, 8.0f, 8.0f, 3.0f},   {-2.0f, 8.0f, 0.0f, -2.0f}, {0.0f, 8.0f, 8.0f, -4.0f},
      {0.0f, 0.0f, 8.0f, -2.0f},  {0.0f, -1.0f, 4.0f, -1.0f}, {0.0f, 0.0f, -3.0f, 0.0f},
  };
  for (const EnergyCase& c : cases) {
    UnitType t{};
    t.energyuse = c.use;
    t.windgenerator = c.wind;
    t.tidalgenerator = c.tidal;
    EXPECT_EQ(UnitType_GetEnergyUse(&t), c.expected);
  }
}

}  // namespace

// --- The ability tests ------------------------------------------------------------------------

class AbilityTest : public ::testing::Test {
 protected:
  // Sets up a pair for which all three abilities return 1. The target's top is at 30 + 2 = 32
  // pixels, above the sea at 20; it has half its health; and its footprint of 2 just fits the
  // transport size of 2.
  AbilityTest() {
    Fixture_FreshGameState();
    g_gameState->map.seaLevel = 20;
    actorType.flags2 = kUnitCanReclamate | kUnitCanRepair | kUnitCanLoad;
    actorType.maxwaterdepth = 10;
    actorType.transportsize = 2;
    actorType.transportcapacity = 1;
    targetType.maxdamage = 100;
    targetType.footprintx = 2;
    targetType.minwaterdepth = -1;
    actor.type = &actorType;
    target.type = &targetType;
    // The integer merely supplies a non-null address. The abilities under test must not read
    // through it.
    target.motion = reinterpret_cast<UnitMotion*>(&motionStandIn);
    target.flags = kUnitLayerGround;
    target.health = 50;
    target.position.y = 30 << 16;
    targetType.box.maxY = 2 << 16;  // the model is 2 pixels tall
  }
  int Reclaim() { return Unit_CanReclaimUnit(&actor, &target); }
  int Repair() { return Unit_CanRepairUnit(&actor, &target); }
  int Load() { return Unit_CanLoadUnit(&actor, &target); }

  UnitType actorType{}, targetType{};
  Unit actor{}, target{}, cargo{};
  int motionStandIn = 0;  // only the presence of a motion record is asked
};

TEST_F(AbilityTest, ReclaimNeedsTheAbilityAGroundTargetAndNoCapturingType) {
  EXPECT_EQ(Reclaim(), 1);
  target.flags = kUnitLayerAir;
  EXPECT_EQ(Reclaim(), 0);
  target.flags = kUnitLayerGround;
  targetType.flags2 = kUnitCanCapture;
  EXPECT_EQ(Reclaim(), 0);
  // Put back before the next change, so that the 0 that follows can come only from the missing
  // reclaim ability.
  targetType.flags2 = 0;
  actorType.flags2 = 0;
  EXPECT_EQ(Reclaim(), 0);
  EXPECT_EQ(Unit_CanReclaimUnit(&actor, nullptr), 0);
}

TEST_F(AbilityTest, RepairNeedsADamagedTargetWhoseTopTheRepairerReaches) {
  struct Case {
    const char* what;
    uint32_t flags;  // the repairer type's flags
    int16_t health;
    int32_t y;  // the target's height in pixels; its top is 2 higher; the sea at 20
    uint32_t layer;
    int expected;
  } cases[] = {
      {"damaged, on land", 0, 50, 30, kUnitLayerGround, 1},
      {"at full health", 0, 100, 30, kUnitLayerGround, 0},
      {"in the air", 0, 50, 30, kUnitLayerAir, 0},
      {"top at the sea less the maximum depth", 0, 50, 8, kUnitLayerGround, 1},
      {"deeper", 0, 50, 7, kUnitLayerGround, 0},
      {"by air, top at the sea", kUnitCanFly, 50, 18, kUnitLayerGround, 1},
      {"by air, under it", kUnitCanFly, 50, 17, kUnitLayerGround, 0},
      {"by an amphibious flier, under it", kUnitCanFly | kUnitAmphibious, 50, 0, kUnitLayerGround, 1},
  };
  // The top must reach 20 - 10 = 10 for a ground repairer: y 8 gives 10 and passes, y 7 gives 9
  // and fails. For a flier the limit is the sea itself, so 18 passes and 17 fails, while an
  // amphibious flier has no limit.
  for (const Case& c : cases) {
    actorType.flags = c.flags;
    target.health = c.health;
    target.position.y = c.y << 16;
    target.flags = c.layer;
    EXPECT_EQ(Repair(), c.expected) << c.what;
  }
  actorType.flags = 0;
  // Drops what the loop left in the target. It is then damaged and its top stands at 32, so
  // neither health nor height accounts for the refusal.
  target = Unit{};
  target.type = &targetType;
  actorType.flags2 = kUnitCanReclamate;  // without the repair bit
  target.health = 10;
  target.position.y = 30 << 16;
  EXPECT_EQ(Repair(), 0);
}

TEST_F(AbilityTest, LoadingFailsOnEachOfItsRules) {
  EXPECT_EQ(Load(), 1);
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  // Several entries sit right at a limit: one cargo fills a capacity of 1, width 3 exceeds size 2,
  // and a top at 18 + 2 = 20 equals the sea level, which is not enough because loading needs it
  // strictly above.
  const Case cases[] = {
      {"cannot be transported", [&] { targetType.flags2 = kUnitCantBeTransported; }},
      {"no loading", [&] { actorType.flags2 = 0; }},
      {"full", [&] { actor.firstCargo = &cargo; }},
      {"no motion record", [&] { target.motion = nullptr; }},
      {"too wide", [&] { targetType.footprintx = 3; }},
      {"in the air", [&] { target.flags = kUnitLayerAir; }},
      {"a ship for a ground transport", [&] { targetType.minwaterdepth = 0; }},
      {"top not above the sea", [&] { target.position.y = 18 << 16; }},
      {"unfinished", [&] { target.buildFractionLeft = 0.25f; }},
  };
  for (const Case& c : cases) {
    // The actor itself is not saved, since the only field of it that a case changes is firstCargo,
    // which is cleared by hand below.
    const UnitType savedActor = actorType, savedTarget = targetType;
    const Unit savedUnit = target;
    c.spoil();
    EXPECT_EQ(Load(), 0) << c.what;
    actorType = savedActor;
    targetType = savedTarget;
    target = savedUnit;
    actor.firstCargo = nullptr;
    // Loading works again once the change is undone, so that change alone caused the refusal and
    // nothing leaks into the next case.
    EXPECT_EQ(Load(), 1) << c.what;
  }
  actorType.flags = kUnitCanFly;  // a flying transport lifts ships
  targetType.minwaterdepth = 5;
  EXPECT_EQ(Load(), 1);
}
