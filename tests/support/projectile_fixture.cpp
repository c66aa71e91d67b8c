/*
 * Builds a flat two-player network game in memory and arms units in it. The constructor makes a
 * fresh game state current, then points its map, unit and type tables at vectors this object owns,
 * so those vectors must keep their size while the world is in use. Tests then place a unit, set up
 * a weapon type and arm a slot, in that order, because placing resets the unit's weapon slots.
 */
#include "tests/support/projectile_fixture.h"

#include <cstring>

#include "foundation/gamestate.h"
#include "session/modes.h"
#include "tests/support/session_fixture.h"
#include "world/player.h"
#include "world/projectiles.h"
#include "world/weapontypes.h"

ProjectileWorld::ProjectileWorld(const ProjectileWorldOptions& options) {
  Fixture_FreshGameState();
  state = g_gameState;
  GameState& gs = *state;
  for (int i = 0; i < 2; ++i) {
    Player& p = Fixture_AddPlayer(i, i == options.localSlot ? kControllerHuman : kControllerRemote, 100 + i);
    p.playerNumber = uint8_t(i);
  }
  gs.localPlayer = uint8_t(options.localSlot);
  gs.networkFlags |= kNetFlagNetworkGame;
  gs.gameMode = kModeInGame;

  MapState& m = gs.map;
  m.widthCells = options.widthCells;
  m.heightCells = options.heightCells;
  m.widthPixels = options.widthCells * 16;
  m.heightPixels = options.heightCells * 16;
  m.seaLevel = options.seaLevel;
  m.gravity = kDefaultGravity;
  PlotCell flat{};
  flat.height = flat.highestCorner = flat.lowestCorner = options.groundHeight;
  flat.featureCode = kCellFree;
  flat.flags = uint8_t(kCellOwnerNone << kCellOwnerShift);
  cells.assign(size_t(options.widthCells) * options.heightCells, flat);
  m.cells = cells.data();

  types.resize(2);
  UnitTypeBox& box = types[1].box;  // 16 x 16 pixels, 20 tall
  // Bounds are 16.16 pixels around the unit's centre, so -8 to 8 gives the 16 pixel width. Type 0
  // stays zeroed for the empty slots.
  box.minX = box.minZ = -8 * kFixturePixel;
  box.maxX = box.maxZ = 8 * kFixturePixel;
  box.minY = 0;
  box.maxY = 20 * kFixturePixel;
  gs.unitTypes.types = types.data();
  gs.unitTypes.count = 2;

  units.resize(options.unitSlots);
  // Slot 0 belongs to nobody, so 41 slots give half = 20: units 1..20 go to player 0 and 21..40 to
  // player 1.
  const uint32_t half = (options.unitSlots - 1) / 2;
  for (uint32_t n = 0; n < options.unitSlots; ++n) {
    Unit& u = units[n];
    u.unitNumber = uint16_t(n);
    u.typeIndex = 0;
    if (n == 0) continue;
    const int owner = n <= half ? 0 : 1;
    u.owner = &gs.players[owner];
    u.ownerNumber = uint8_t(owner);
  }
  for (int i = 0; i < 2; ++i) {
    Player& p = gs.players[i];
    p.firstUnitNumber = uint16_t(1 + i * half);
    p.lastUnitNumber = uint16_t((i + 1) * half);
    p.firstUnit = &units[p.firstUnitNumber];
  }
  gs.units = units.data();
  gs.unitCount = options.unitSlots;
  for (int i = 0; i < kWeaponSlotCount; ++i) gs.weaponTypes[i].slot = uint8_t(i);
  Weapon_AllocProjectiles();
}

void ProjectileWorld::Enter() const { g_gameState = state; }

Unit* ProjectileWorld::PlaceUnit(uint32_t number, int32_t x, int32_t y, int32_t z) {
  Unit& u = units.at(number);
  u.typeIndex = 1;
  u.type = &types[1];
  u.position = {x, y, z};
  u.flags |= kUnitFlagExists;
  WeaponType* none = &state->weaponTypes[0];
  for (int i = 0; i < kUnitWeaponSlots; ++i) {
    u.weapons[i].weaponType = none;
    u.weapons[i].flags = uint8_t(i << kSlotIndexShift);
  }
  // A 16.16 position loses 16 fraction bits and 4 more for 16-pixel cells: pixel 200 lands in cell
  // 12. Off the map no cell is marked, but the unit is still placed.
  if (PlotCell* c = Cell(x >> 20, z >> 20)) c->groundOccupant = uint16_t(number);
  return &u;
}

WeaponType* ProjectileWorld::Weapon(int id, uint32_t flags) {
  WeaponType& w = state->weaponTypes[id];
  // Clearing wipes the slot number too, so it is written again afterwards. Slots already pointing
  // at this entry see the new values.
  std::memset(static_cast<void*>(&w), 0, sizeof w);
  w.slot = uint8_t(id);
  w.flags = flags;
  w.soundStart = w.soundHit = w.soundWater = -1;
  w.range = kWeaponDefaultRange;
  return &w;
}

WeaponSlot* ProjectileWorld::Arm(Unit* unit, int slot, WeaponType* weapon) {
  WeaponSlot& s = unit->weapons[slot];
  s.weaponType = weapon;
  // OR keeps the slot index that PlaceUnit stored in the same flags.
  s.flags |= kSlotHasWeapon;
  unit->flags |= kUnitFlagHasWeapons;
  return &s;
}

PlotCell* ProjectileWorld::Cell(int x, int z) {
  if (x < 0 || z < 0 || x >= state->map.widthCells || z >= state->map.heightCells) return nullptr;
  // Cells lie row by row: in a 64-wide map, (3, 2) is index 131.
  return &cells[size_t(z) * state->map.widthCells + x];
}
