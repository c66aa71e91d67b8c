/*
 * Checks which mission and which cursor the order choice gives for an action number, a unit, the
 * target under the mouse and a map point. Rows of a table describe the situations as bit masks;
 * Arrange turns a row into unit 1 and, where there is a target, unit 2 of one shared world. The
 * table test then asks for both answers and compares them with the row. The rows run one after
 * another on the same fixture, so each setup has to overwrite what the row before it left. The
 * remaining tests cover a vanished target, the cost of the third weapon and which actions take a
 * target.
 */
#include "orders/orderchoice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/gamestate.h"
#include "orders/missiontypes.h"
#include "orders/motion.h"
#include "tests/support/ascii_map.h"
#include "tests/support/mission_fixture.h"
#include "tests/support/session_fixture.h"
#include "world/features.h"
#include "world/player.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

// The ordering unit's kinds: its type's flags and flags2 and what the unit itself holds.
enum UnitBit : uint32_t {
  kMobile = 1u << 0,
  kArmed = 1u << 1,      // unit flag 31 and a plain weapon in slot 0
  // Read only together with kArmed, since Arrange picks the slot 0 weapon inside that branch. If a
  // kind set both this and kW0Water, the anti-air weapon would win.
  kW0ToAir = 1u << 2,    // slot 0 anti-air
  kW0Water = 1u << 3,    // slot 0 a water weapon
  // Independent of kArmed: it fills slot 1 whatever slot 0 holds.
  kW1Water = 1u << 4,    // slot 1 holds a water weapon
  // Changes weapons[0] of the type, not the unit's own slot 0, which keeps its plain weapon. The
  // air attack rows thus depend on the type's weapon.
  kDropped = 1u << 5,    // the type's first weapon is dropped
  kBuildList = 1u << 6,  // the type has a build list
  // Sets kUnitFlagBuilding on the unit itself; a kind without kMobile is not a building until this
  // bit is given too.
  kBuildingFlag = 1u << 7,
  kDgun = 1u << 8,  // slot 2 costs 50 energy and 5 metal a shot
};

// The first two masks go unchanged into the UnitType; bits holds UnitBit values that Arrange turns
// into motion, weapons and a build list.
struct Kind {
  uint32_t flags, flags2, bits;
};
constexpr uint32_t kMoves = kUnitCanMove | kUnitCanGuard | kUnitCanPatrol;
constexpr uint32_t kBuilds = kMoves | kUnitCanReclamate | kUnitCanRepair;
constexpr Kind kTank{0, kUnitCanAttack | kMoves, kMobile | kArmed};
// Differs from kFighter only in the dropped weapon, which turns AIRTOGROUND into AIRSTRIKE and
// cursor 1 into 2. It also leaves the bomber without an order against an enemy flier.
constexpr Kind kBomber{kUnitCanFly, kUnitCanAttack | kMoves, kMobile | kArmed | kDropped};
constexpr Kind kFighter{kUnitCanFly, kUnitCanAttack | kMoves, kMobile | kArmed};
constexpr Kind kHoverFighter{kUnitCanFly | kUnitHoverAttack, kUnitCanAttack | kMoves, kMobile | kArmed};
constexpr Kind kAntiAir{0, kUnitCanAttack | kMoves, kMobile | kArmed | kW0ToAir};
constexpr Kind kSub{0, kUnitCanAttack | kMoves, kMobile | kArmed | kW0Water};
// Keeps a plain weapon in slot 0, so its attack under water can only come from the water weapon in
// slot 1.
constexpr Kind kTorpedoTank{0, kUnitCanAttack | kMoves, kMobile | kArmed | kW1Water};
// Pairs with kHoverTank: both hover, but against a target on land the one with the water weapon
// gets no order while the other gets ATTACK_CHASE.
constexpr Kind kHoverWater{kUnitCanHover, kUnitCanAttack | kMoves, kMobile | kArmed | kW0Water};
constexpr Kind kHoverTank{kUnitCanHover, kUnitCanAttack | kMoves, kMobile | kArmed};
constexpr Kind kTurret{0, kUnitCanAttack, kArmed | kBuildingFlag};
// Has neither motion nor the building flag, like kDud. The kamikaze flag alone makes the
// difference between ATTACK_KAMIKAZE and no order.
constexpr Kind kMine{kUnitKamikaze, kUnitCanAttack, kArmed};
constexpr Kind kDud{0, kUnitCanAttack, kArmed};
// Carries no weapon at all, which shows that a kamikaze unit may attack without one; kUnarmed is
// the same unit without the kamikaze flag and gets nothing.
constexpr Kind kCrawler{kUnitKamikaze, kUnitCanAttack | kUnitCanMove, kMobile};
constexpr Kind kUnarmed{0, kUnitCanAttack | kUnitCanMove, kMobile};
constexpr Kind kDgunner{0, kUnitCanAttack | kMoves | kUnitCanDgun, kMobile | kArmed | kDgun};
constexpr Kind kBuilder{kUnitBuilder, kBuilds, kMobile | kBuildList};
constexpr Kind kResurrector{kUnitBuilder, kBuilds | kUnitCanResurrect, kMobile | kBuildList};
constexpr Kind kCapturer{kUnitBuilder, kBuilds | kUnitCanCapture, kMobile | kBuildList};
constexpr Kind kAirBuilder{kUnitBuilder | kUnitCanFly, kBuilds, kMobile | kBuildList};
// Can move and patrol by its flags but has no motion, so the explicit actions give QMOVE and
// QPATROL. A plain click on the ground shows the move cursor 14 and still gives no order.
constexpr Kind kFactory{kUnitBuilder, kUnitCanMove | kUnitCanPatrol, kBuildList | kBuildingFlag};
constexpr Kind kTransport{0, kMoves | kUnitCanLoad, kMobile};
constexpr Kind kAirTransport{kUnitCanFly, kMoves | kUnitCanLoad, kMobile};

// Whose unit is under the mouse, seen from player 0. With kNone there is no target and the choice
// receives a null pointer.
enum Who { kNone, kOwn, kEnemy, kAlly };

// The unit under the mouse.
enum TargetBit : uint32_t {
  // Sets health to 40 of 100 and the build fraction left to 0.5, so a unit with this bit also
  // passes as damaged; the HELPBUILD rows show that the unfinished state takes precedence over
  // REPAIRUNIT.
  kUnfinished = 1u << 0,  // half built (and so below full health)
  kDamaged = 1u << 1,
  kFlier = 1u << 2,       // its type can fly
  kInAir = 1u << 3,       // layer 2
  // Puts the unit at height 5 with a box 4 high, so its top is at 9; other targets stand at 32
  // with their top at 36.
  kUnderwater = 1u << 4,  // its top below the sea
  kAirBase = 1u << 5,
  // Links the target to unit 3 as its transporter. The rows expect a click to pass through such a
  // unit to the ground, giving MOVE_GROUND, whereas a unit on an air base is still treated as the
  // target.
  kCarried = 1u << 6,      // inside a transport that is not an air base
  kOnAirBase = 1u << 7,    // carried by an air base
  kNoTransport = 1u << 8,  // cantbetransported
  // The pointer handed to the choice stays valid and non-null; just the exists flag and the type
  // index are cleared.
  kGone = 1u << 9,         // the slot no longer holds a unit
  kCapturable = 1u << 10,  // its type has cancapture
};

// Selects the map point of the order. The two feature kinds use the same point over the same
// feature and differ only in whether the player has explored it.
enum PointKind { kGround, kFeature, kUnmappedFeature };

// One situation with its two expected answers. Mission and cursor are checked separately because
// they may disagree: the anti-air unit attacking the ground has cursor 1 but no order, and
// reclaiming a unit whose type captures gives RECLAIMUNIT under cursor 19.
struct Case {
  const char* what;
  // 1 plain click, 2 move, 3 attack, 4 special attack, 5 unload, 6 load, 7 guard, 8 repair, 9
  // patrol, 10 stop, 11 teleport, 12 reclaim, 13 capture, 14 build. The row with 15 expects no
  // order and cursor 19.
  int action;
  Kind kind;
  Who who;
  uint32_t target;
  PointKind point;
  // Copied to the settings before each row. It changes plain clicks: a tank on its own unit gets
  // no order with 0 and FOLLOW_GROUND with 1.
  int interfaceType;
  // Looked up by name, so the rows do not depend on the numbers of the mission types.
  const char* mission;  // "" none
  int cursor;           // -1 not checked
};

// Rows are grouped by action and often differ from a neighbour in one property, so a failing row
// points at the rule that property drives. A new row needs no other code unless it needs a new
// bit, which Arrange must then handle.
const Case kCases[] = {
    // A plain click, "Interface Type" 0.
    {"tank on an enemy", 1, kTank, kEnemy, 0, kGround, 0, "ATTACK_CHASE", 1},
    {"bomber on an enemy tank", 1, kBomber, kEnemy, 0, kGround, 0, "AIRSTRIKE", 2},
    {"fighter on an enemy flier", 1, kFighter, kEnemy, kFlier | kInAir, kGround, 0, "AIRTOAIR", 1},
    {"fighter on an enemy tank", 1, kFighter, kEnemy, 0, kGround, 0, "AIRTOGROUND", 1},
    {"hovering attacker on an enemy tank", 1, kHoverFighter, kEnemy, 0, kGround, 0, "AIRTOGROUNDHOVER", 1},
    {"tank on its own unit", 1, kTank, kOwn, 0, kGround, 0, "", 15},
    {"tank on the ground", 1, kTank, kNone, 0, kGround, 0, "MOVE_GROUND", 14},
    {"fighter on the ground", 1, kFighter, kNone, 0, kGround, 0, "VTOL_MOVE", 14},
    {"tank on an ally", 1, kTank, kAlly, 0, kGround, 0, "MOVE_GROUND", 14},
    {"constructor on an enemy", 1, kBuilder, kEnemy, 0, kGround, 0, "RECLAIMUNIT", 11},
    {"constructor on its own half-built unit", 1, kBuilder, kOwn, kUnfinished, kGround, 0, "HELPBUILD", 6},
    {"constructor on its own damaged unit", 1, kBuilder, kOwn, kDamaged, kGround, 0, "", 15},
    {"constructor on a feature", 1, kBuilder, kNone, 0, kFeature, 0, "RECLAIM", 11},
    {"resurrector on a feature", 1, kResurrector, kNone, 0, kFeature, 0, "RESURRECT", 10},
    {"flying constructor on a feature", 1, kAirBuilder, kNone, 0, kFeature, 0, "VTOL_RECLAIM", 11},
    {"constructor on an unmapped feature", 1, kBuilder, kNone, 0, kUnmappedFeature, 0, "MOVE_GROUND", 14},
    {"tank on a feature", 1, kTank, kNone, 0, kFeature, 0, "MOVE_GROUND", 14},
    {"tank on its unit inside a transport", 1, kTank, kOwn, kCarried, kGround, 0, "MOVE_GROUND", 14},
    {"tank on its unit on an air base", 1, kTank, kOwn, kOnAirBase, kGround, 0, "", 15},
    {"tank on an enemy that is gone", 1, kTank, kEnemy, kGone, kGround, 0, "", 1},
    {"factory on the ground", 1, kFactory, kNone, 0, kGround, 0, "", 14},
    // A plain click, "Interface Type" 1.
    {"tank on its own unit, type 1", 1, kTank, kOwn, 0, kGround, 1, "FOLLOW_GROUND", 15},
    {"fighter on its own unit, type 1", 1, kFighter, kOwn, 0, kGround, 1, "VTOL_FOLLOW", 15},
    {"constructor on its damaged unit, type 1", 1, kBuilder, kOwn, kDamaged, kGround, 1, "REPAIRUNIT", 15},
    {"constructor on its half-built unit, type 1", 1, kBuilder, kOwn, kUnfinished, kGround, 1, "HELPBUILD", 18},
    {"constructor on an enemy, type 1", 1, kBuilder, kEnemy, 0, kGround, 1, "RECLAIMUNIT", 17},
    {"tank on an enemy, type 1", 1, kTank, kEnemy, 0, kGround, 1, "ATTACK_CHASE", 17},
    {"fighter on an allied air base, type 1", 1, kFighter, kAlly, kAirBase, kGround, 1, "VTOL_LANDING", 18},
    {"transport on its own tank, type 1", 1, kTransport, kOwn, 0, kGround, 1, "GROUND_PICKUP", 15},
    {"tank on the ground, type 1", 1, kTank, kNone, 0, kGround, 1, "MOVE_GROUND", 19},
    {"constructor on a feature, type 1", 1, kBuilder, kNone, 0, kFeature, 1, "RECLAIM", 18},
    {"resurrector on a feature, type 1", 1, kResurrector, kNone, 0, kFeature, 1, "RESURRECT", 18},
    // Move.
    {"move: tank", 2, kTank, kNone, 0, kGround, 0, "MOVE_GROUND", 14},
    {"move: fighter", 2, kFighter, kNone, 0, kGround, 0, "VTOL_MOVE", 14},
    {"move: factory", 2, kFactory, kNone, 0, kGround, 0, "QMOVE", 14},
    {"move: turret", 2, kTurret, kNone, 0, kGround, 0, "", 19},
    {"move: capturer on an enemy", 2, kCapturer, kEnemy, 0, kGround, 0, "CAPTURE", 4},
    {"move: constructor on an enemy", 2, kBuilder, kEnemy, 0, kGround, 0, "RECLAIMUNIT", 11},
    {"move: constructor on a half-built ally", 2, kBuilder, kAlly, kUnfinished, kGround, 0, "HELPBUILD", 6},
    {"move: constructor on a damaged ally", 2, kBuilder, kAlly, kDamaged, kGround, 0, "REPAIRUNIT", 6},
    {"move: constructor on a sound ally", 2, kBuilder, kAlly, 0, kGround, 0, "FOLLOW_GROUND", 5},
    {"move: fighter on an allied air base", 2, kFighter, kAlly, kAirBase, kGround, 0, "VTOL_LANDING", 13},
    {"move: fighter on an enemy air base", 2, kFighter, kEnemy, kAirBase, kGround, 0, "VTOL_MOVE", 13},
    {"move: transport on its tank", 2, kTransport, kOwn, 0, kGround, 0, "GROUND_PICKUP", 12},
    {"move: air transport on its tank", 2, kAirTransport, kOwn, 0, kGround, 0, "VTOL_PICKUP", 8},
    {"move: tank on an ally", 2, kTank, kAlly, 0, kGround, 0, "FOLLOW_GROUND", 5},
    {"move: tank on an enemy", 2, kTank, kEnemy, 0, kGround, 0, "MOVE_GROUND", 14},
    {"move: resurrector on a feature", 2, kResurrector, kNone, 0, kFeature, 0, "MOVE_GROUND", 10},
    // Attack.
    {"attack: tank on an enemy", 3, kTank, kEnemy, 0, kGround, 0, "ATTACK_CHASE", 1},
    {"attack: tank on the ground", 3, kTank, kNone, 0, kGround, 0, "SUPPRESS", 1},
    {"attack: tank on an ally", 3, kTank, kAlly, 0, kGround, 0, "SUPPRESS", 1},
    {"attack: anti-air on the ground", 3, kAntiAir, kNone, 0, kGround, 0, "", 1},
    {"attack: anti-air on an enemy tank", 3, kAntiAir, kEnemy, 0, kGround, 0, "", 1},
    {"attack: anti-air on an enemy in the air", 3, kAntiAir, kEnemy, kFlier | kInAir, kGround, 0, "ATTACK_CHASE", 1},
    {"attack: tank on an enemy under water", 3, kTank, kEnemy, kUnderwater, kGround, 0, "", 1},
    {"attack: submarine on an enemy under water", 3, kSub, kEnemy, kUnderwater, kGround, 0, "ATTACK_CHASE", 1},
    {"attack: second water weapon under water", 3, kTorpedoTank, kEnemy, kUnderwater, kGround, 0, "ATTACK_CHASE", 1},
    {"attack: hovercraft with a water weapon on land", 3, kHoverWater, kEnemy, 0, kGround, 0, "", 1},
    {"attack: hovercraft on land", 3, kHoverTank, kEnemy, 0, kGround, 0, "ATTACK_CHASE", 1},
    {"attack: turret on an enemy", 3, kTurret, kEnemy, 0, kGround, 0, "ATTACK_NOMOVE", -1},
    {"attack: mine on an enemy", 3, kMine, kEnemy, 0, kGround, 0, "ATTACK_KAMIKAZE", -1},
    {"attack: unmoving unit that is no building", 3, kDud, kEnemy, 0, kGround, 0, "", -1},
    {"attack: crawling bomb without weapons", 3, kCrawler, kEnemy, 0, kGround, 0, "ATTACK_KAMIKAZE", 1},
    {"attack: unarmed unit", 3, kUnarmed, kEnemy, 0, kGround, 0, "", 1},
    {"attack: constructor", 3, kBuilder, kEnemy, 0, kGround, 0, "", 19},
    {"attack: bomber on the ground", 3, kBomber, kNone, 0, kGround, 0, "AIRSTRIKE", 2},
    {"attack: fighter on the ground", 3, kFighter, kNone, 0, kGround, 0, "AIRTOGROUND", 1},
    {"attack: bomber on an enemy flier", 3, kBomber, kEnemy, kFlier | kInAir, kGround, 0, "", 2},
    // Special attack.
    {"special: with the third weapon", 4, kDgunner, kEnemy, 0, kGround, 0, "ATTACKSPECIAL", 1},
    {"special: tank", 4, kTank, kEnemy, 0, kGround, 0, "", 19},
    // Unload.
    {"unload: transport", 5, kTransport, kNone, 0, kGround, 0, "GROUND_UNLOAD", 13},
    {"unload: air transport", 5, kAirTransport, kNone, 0, kGround, 0, "VTOL_UNLOAD", 13},
    {"unload: air transport on an air base", 5, kAirTransport, kEnemy, kAirBase, kGround, 0, "VTOL_LANDING", 13},
    {"unload: tank", 5, kTank, kNone, 0, kGround, 0, "", 19},
    // Load.
    {"load: transport on its tank", 6, kTransport, kOwn, 0, kGround, 0, "GROUND_PICKUP", 12},
    {"load: air transport on its tank", 6, kAirTransport, kOwn, 0, kGround, 0, "VTOL_PICKUP", 8},
    {"load: a unit that cannot be carried", 6, kTransport, kOwn, kNoTransport, kGround, 0, "", 19},
    {"load: a half-built unit", 6, kTransport, kOwn, kUnfinished, kGround, 0, "", 19},
    {"load: a unit in the air", 6, kAirTransport, kOwn, kFlier | kInAir, kGround, 0, "", 19},
    {"load: the ground", 6, kTransport, kNone, 0, kGround, 0, "", 19},
    // Guard.
    {"guard: tank on an ally", 7, kTank, kAlly, 0, kGround, 0, "FOLLOW_GROUND", 5},
    {"guard: tank on an allied flier", 7, kTank, kAlly, kFlier | kInAir, kGround, 0, "FOLLOW_GROUND", 19},
    {"guard: fighter on an allied flier", 7, kFighter, kAlly, kFlier | kInAir, kGround, 0, "VTOL_FOLLOW", 5},
    {"guard: tank on an enemy", 7, kTank, kEnemy, 0, kGround, 0, "", 19},
    // Repair.
    {"repair: a damaged ally", 8, kBuilder, kAlly, kDamaged, kGround, 0, "REPAIRUNIT", 6},
    {"repair: a half-built ally", 8, kBuilder, kAlly, kUnfinished, kGround, 0, "HELPBUILD", 6},
    {"repair: a sound ally", 8, kBuilder, kAlly, 0, kGround, 0, "", 19},
    {"repair: by air", 8, kAirBuilder, kAlly, kDamaged, kGround, 0, "VTOL_REPAIRUNIT", 6},
    {"repair: a unit in the air", 8, kBuilder, kAlly, kDamaged | kFlier | kInAir, kGround, 0, "", 19},
    {"repair: by a tank", 8, kTank, kAlly, kDamaged, kGround, 0, "", 19},
    // Patrol.
    {"patrol: tank", 9, kTank, kNone, 0, kGround, 0, "PATROL", 7},
    {"patrol: fighter", 9, kFighter, kNone, 0, kGround, 0, "VTOL_PATROL", 7},
    {"patrol: constructor", 9, kBuilder, kNone, 0, kGround, 0, "REPAIRPATROL", 7},
    {"patrol: flying constructor", 9, kAirBuilder, kNone, 0, kGround, 0, "VTOL_REPAIRPATROL", 7},
    {"patrol: factory", 9, kFactory, kNone, 0, kGround, 0, "QPATROL", 7},
    {"patrol: turret", 9, kTurret, kNone, 0, kGround, 0, "", 19},
    // Stop and teleport.
    {"stop", 10, kTank, kEnemy, 0, kGround, 0, "STOP", 19},
    {"teleport", 11, kTurret, kNone, 0, kGround, 0, "TELEPORT", 9},
    // Reclaim.
    {"reclaim: a feature", 12, kBuilder, kNone, 0, kFeature, 0, "RECLAIM", 11},
    {"reclaim: a feature by a resurrector", 12, kResurrector, kNone, 0, kFeature, 0, "RESURRECT", 11},
    {"reclaim: a flying constructor on a feature", 12, kAirBuilder, kNone, 0, kFeature, 0, "VTOL_RECLAIM", 11},
    {"reclaim: its own unit", 12, kBuilder, kOwn, 0, kGround, 0, "RECLAIMUNIT", 11},
    {"reclaim: a unit whose type captures", 12, kBuilder, kEnemy, kCapturable, kGround, 0, "RECLAIMUNIT", 19},
    {"reclaim: the ground", 12, kBuilder, kNone, 0, kGround, 0, "", 19},
    {"reclaim: an unmapped feature", 12, kBuilder, kNone, 0, kUnmappedFeature, 0, "", 19},
    {"reclaim: by a tank", 12, kTank, kNone, 0, kFeature, 0, "", 19},
    // Capture.
    {"capture: an enemy", 13, kCapturer, kEnemy, 0, kGround, 0, "CAPTURE", 4},
    {"capture: an ally", 13, kCapturer, kAlly, 0, kGround, 0, "CAPTURE", 4},
    {"capture: its own unit", 13, kCapturer, kOwn, 0, kGround, 0, "", 19},
    {"capture: by a constructor", 13, kBuilder, kEnemy, 0, kGround, 0, "", 19},
    // Build.
    {"build: mobile constructor", 14, kBuilder, kNone, 0, kGround, 0, "MOBILEBUILD", 16},
    {"build: flying constructor", 14, kAirBuilder, kNone, 0, kGround, 0, "VTOL_MOBILEBUILD", 16},
    {"build: factory", 14, kFactory, kNone, 0, kGround, 0, "", 19},
    {"unknown action", 15, kTank, kEnemy, 0, kGround, 0, "", 19},
};

// Indices into the player array. Arrange maps Who to them, and the constructor allies player 0
// with itself and with player 2, leaving player 1 as the enemy.
constexpr int kOwnPlayer = 0, kEnemyPlayer = 1, kAllyPlayer = 2;

// Holds the world, the map and the types that the global game state and the units point into, so
// these objects must live as long as the test.
class OrderChoiceTest : public ::testing::Test {
 protected:
  OrderChoiceTest() {
    for (int slot : {kEnemyPlayer, kAllyPlayer}) Fixture_AddPlayer(slot, kControllerComputer, slot + 1);
    Player& own = g_gameState->players[kOwnPlayer];
    own.alliances[kOwnPlayer] = 1;
    own.alliances[kAllyPlayer] = 1;
    // One such cell spans two map cells each way: the 16 x 16 map gives 8 x 8. SetExplored in the
    // table test counts in this coarser grid.
    own.losWidth = map.width() / 2;
    own.losHeight = map.height() / 2;
    g_gameState->localPlayer = g_gameState->focusPlayer = kOwnPlayer;
    // A reclaimable feature on cell (2, 2), under the point (40, 32, 40).
    feature.flags = kFeatureReclaimable;
    // The game state now refers to a member of this fixture and must let go of it before the
    // member dies; the destructor does that.
    g_gameState->features.types = &feature;
    g_gameState->features.typeCount = 1;
    // A feature code below the type count is an index into the types, so 0 names the single type
    // set up here.
    map.Cell(2, 2).featureCode = 0;
    toAir.flags = kWeaponToAir;
    water.flags = kWeaponWater;
    dropped.flags = kWeaponDropped;
    // Arrange gives the player 100 energy and 100 metal, enough for a shot, so the table row for
    // this weapon sees cursor 1.
    special.energyPerShot = 50;
    special.metalPerShot = 5;
  }
  // The body runs before the members are destroyed, and w, declared first, goes last. Without
  // these resets the world would be torn down while its units still pointed to motions already
  // gone.
  ~OrderChoiceTest() override {
    g_gameState->features.types = nullptr;
    g_gameState->features.typeCount = 0;
    for (int i = 1; i < 4; ++i) w.unit(i).motion = nullptr;
  }

  // Makes unit 1 of the kind and, unless kNone, unit 2 the target as described.
  Unit* Arrange(const Case& c) {
    Unit& u = w.unit(1);
    // The type is shared by the rows, so flags, weapons and the build list of the previous kind
    // must be wiped before the new ones are set.
    type = UnitType{};
    type.flags = c.kind.flags;
    type.flags2 = c.kind.flags2;
    type.maxdamage = 100;
    type.maxwaterdepth = 10;
    // The target's footprint of 1 fits into this size and there is room for one unit, so a refusal
    // in the load rows comes from the target's own state.
    type.transportsize = 2;
    type.transportcapacity = 1;
    // Static, because the type keeps the bare pointer after Arrange has returned.
    static uint16_t buildList[1] = {1};
    if (c.kind.bits & kBuildList) {
      type.canbuildList = buildList;
      type.canbuildCount = 1;
    }
    type.weapons[0] = c.kind.bits & kDropped ? &dropped : &plain;
    // Also empties the weapon slots. A row without kArmed, such as the one for kUnarmed after
    // kCrawler, would otherwise inherit weapons from an earlier armed kind.
    u = Unit{};
    u.type = &type;
    u.typeIndex = 1;
    u.unitNumber = 1;
    u.owner = &g_gameState->players[kOwnPlayer];
    u.ownerNumber = kOwnPlayer;
    u.flags = kUnitFlagExists | kUnitLayerGround | (c.kind.bits & kBuildingFlag ? kUnitFlagBuilding : 0);
    // Positions are fixed point with 16 fraction bits, hence the shifts: the unit stands at x 100,
    // height 32, z 100.
    u.position = Vec3i{100 << 16, 32 << 16, 100 << 16};
    if (c.kind.bits & kMobile) u.motion = &motion;
    if (c.kind.bits & kArmed) {
      u.flags |= kUnitFlagHasWeapons;
      // Anti-air is asked first, then water, else plain. The weapon pointer and the slot flag are
      // set together, as is done for the other two slots below.
      u.weapons[0].weaponType = c.kind.bits & kW0ToAir ? &toAir : c.kind.bits & kW0Water ? &water : &plain;
      u.weapons[0].flags = kSlotHasWeapon;
    }
    if (c.kind.bits & kW1Water) {
      u.weapons[1].weaponType = &water;
      u.weapons[1].flags = kSlotHasWeapon;
    }
    if (c.kind.bits & kDgun) {
      u.weapons[2].weaponType = &special;
      u.weapons[2].flags = kSlotHasWeapon;
    }
    // Restored on each call, since the cost test lowers both amounts.
    g_gameState->players[kOwnPlayer].energy = 100;
    g_gameState->players[kOwnPlayer].metal = 100;
    // Unit 2 keeps whatever the previous row made of it; the choice is given no target, and the
    // ground point at (200, 200) lies away from the target's place at (120, 100).
    if (c.who == kNone) return nullptr;

    const uint32_t t = c.target;
    targetType = UnitType{};
    targetType.maxdamage = 100;
    targetType.footprintx = 1;
    targetType.minwaterdepth = -10;
    targetType.box.maxY = 4 << 16;
    targetType.flags = (t & kFlier ? kUnitCanFly : 0) | (t & kAirBase ? kUnitIsAirBase : 0);
    targetType.flags2 = (t & kNoTransport ? kUnitCantBeTransported : 0) | (t & kCapturable ? kUnitCanCapture : 0);
    Unit& x = w.unit(2);
    x = Unit{};
    const int player = c.who == kOwn ? kOwnPlayer : c.who == kEnemy ? kEnemyPlayer : kAllyPlayer;
    x.type = &targetType;
    // Index 0 stands for an empty slot here. Together with the missing exists flag below, it makes
    // the unit gone while its owner, health and position stay filled in.
    x.typeIndex = t & kGone ? 0 : 2;
    x.unitNumber = 2;
    x.owner = &g_gameState->players[player];
    x.ownerNumber = uint8_t(player);
    x.flags = (t & kGone ? 0 : kUnitFlagExists) | kUnitFlagSelectable | (t & kInAir ? kUnitLayerAir : kUnitLayerGround);
    // Either bit lowers the health, against the type's maximum of 100.
    x.health = t & (kDamaged | kUnfinished) ? 40 : 100;
    x.buildFractionLeft = t & kUnfinished ? 0.5f : 0.0f;
    x.position = Vec3i{120 << 16, (t & kUnderwater ? 5 : 32) << 16, 100 << 16};
    x.motion = &targetMotion;
    // Unit 3 is not cleared for later rows, but it is reached only through the transporter
    // pointer, which the reset of unit 2 clears. If both bits were set, the carrier would count as
    // an air base.
    if (t & (kCarried | kOnAirBase)) {
      Unit& carrier = w.unit(3);
      carrier = Unit{};
      carrier.flags = kUnitFlagExists | (t & kOnAirBase ? kUnitFlagAirBase : 0);
      x.transporter = &carrier;
    }
    return &x;
  }

  MissionWorld w{4, false};
  AsciiMap map{16, 16, {}};
  UnitType type{}, targetType{};
  UnitMotion motion, targetMotion;
  FeatureType feature{};
  WeaponType plain{}, toAir{}, water{}, dropped{}, special{};
};

// Runs the whole table within one test; a wrong answer is reported under the row's name and the
// loop goes on to the next row.
TEST_F(OrderChoiceTest, EachActionGivesTheOrderAndCursorItsRulesName) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Unit* target = Arrange(c);
    g_gameState->settings.interfaceType = c.interfaceType;
    // Written for every row, not just the unmapped one, because the map is shared and a cleared
    // state would leak into later feature rows. Unexplored, the feature must act like plain
    // ground: MOVE_GROUND on a click and no order for reclaim.
    map.SetExplored(kOwnPlayer, 1, 0, c.point != kUnmappedFeature);
    // The feature point 40 falls into cell 40 / 16 = 2 both ways, where the constructor put the
    // feature; 200 / 16 gives cell 12, which has none.
    const Vec3i point = c.point == kGround ? Vec3i{200 << 16, 32 << 16, 200 << 16} : Vec3i{40 << 16, 32 << 16, 40 << 16};
    const uint8_t expected = *c.mission ? Mission_FindType(c.mission) : 0;
    if (*c.mission) {
      // A misspelt mission name would be looked up as 0, the same value that means no order, and
      // the row could then pass for the wrong reason.
      ASSERT_NE(expected, 0) << c.mission;
    }
    const uint8_t got = Order_ChooseMissionType(c.action, &w.unit(1), target, &point);
    EXPECT_EQ(got, expected) << "got " << Mission_GetType(got).name;
    // Rows with -1 leave the cursor open and test the mission alone.
    if (c.cursor >= 0) {
      EXPECT_EQ(Order_ChooseCursorAction(c.action, &w.unit(1), target, &point), c.cursor);
    }
  }
}

// Goes through each action the table names, including stop and build, which take no target: a
// vanished target suppresses those orders too.
TEST_F(OrderChoiceTest, ATargetThatNoLongerExistsGivesNoOrderForAnyAction) {
  // A damaged ally and a constructor are chosen so that repair, action 8, would give an order if
  // the target existed.
  const Case gone{"gone", 0, kBuilder, kAlly, kGone | kDamaged, kGround, 0, "", -1};
  Unit* target = Arrange(gone);
  const Vec3i point{200 << 16, 32 << 16, 200 << 16};
  for (int action = 1; action <= 14; ++action)
    EXPECT_EQ(Order_ChooseMissionType(action, &w.unit(1), target, &point), 0) << action;
  // The same unit still existing gets orders: the test above is about existence alone.
  target->flags |= kUnitFlagExists;
  // Only the flag was restored and the type index is still 0, so it is the exists flag that
  // decides.
  EXPECT_NE(Order_ChooseMissionType(8, &w.unit(1), target, &point), 0);
}

// Covers both sides of the price of 50 energy and 5 metal. Having exactly enough still shows
// cursor 1, while 49 energy or 4 metal alone is enough to switch to cursor 3.
TEST_F(OrderChoiceTest, TheThirdWeaponsCostDecidesTheSpecialAttackCursor) {
  const Case c{"special", 4, kDgunner, kEnemy, 0, kGround, 0, "", -1};
  Unit* target = Arrange(c);
  const Vec3i point{};
  struct Cost {
    float energy, metal;
    int cursor;
  } costs[] = {{100, 100, 1}, {50, 5, 1}, {49, 100, 3}, {100, 4, 3}};
  for (const Cost& k : costs) {
    // Replaces the 100 that Arrange stored, so Arrange must not be called again inside this loop.
    g_gameState->players[kOwnPlayer].energy = k.energy;
    g_gameState->players[kOwnPlayer].metal = k.metal;
    EXPECT_EQ(Order_ChooseCursorAction(4, &w.unit(1), target, &point), k.cursor) << k.energy << " " << k.metal;
  }
}

// Needs no world, as the answer depends on the number alone. The range reaches past the actions at
// both ends: 0, 15 and 16 count as taking a target.
TEST(OrderChoice, OnlyUnloadStopAndBuildTakeNoTarget) {
  for (int action = 0; action <= 16; ++action)
    EXPECT_EQ(Order_ActionTakesTarget(action), action == 5 || action == 10 || action == 14 ? 0 : 1) << action;
}

}  // namespace
