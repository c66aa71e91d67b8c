#include "orders/motion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "orders/movegoal.h"
#include "orders/pathfollower.h"
#include "world/model.h"
#include "world/occupancy.h"
#include "world/player.h"
#include "world/script.h"
#include "world/unitscript.h"
#include "world/unittypes.h"
#include "world/units.h"
#include "world/unitupdate.h"

namespace {

constexpr int32_t kPixel = 1 << 16;
constexpr int32_t kAimAhead = 80 * kPixel;
// Percent of maxvelocity by the angle about z / 2048, from -5 to 5.
constexpr int32_t kSlopePercent[11] = {25, 55, 70, 85, 100, 100, 75, 50, 25, 20, 15};

int32_t Saturate32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

uint8_t FlightState(const UnitMotion* m) { return m->state & kMotionFlightMask; }

// Squared horizontal distance of two 16.16 points in whole pixels squared (64-bit, >> 32).
uint64_t Square32(const Vec3i& a, const Vec3i& b) {
  const int64_t dx = int64_t(a.x) - b.x, dz = int64_t(a.z) - b.z;
  return (uint64_t(dx * dx) + uint64_t(dz * dz)) >> 32;
}

uint64_t SquareOf(int64_t v) {
  v = std::clamp<int64_t>(v, 0, INT32_MAX);
  return uint64_t(v * v) >> 32;
}

void VelocityAlongHeading(Unit* unit) {
  UnitMotion* m = unit->motion;
  m->velocity = Vec3i{-Math_SinMul(unit->angles[1], m->speed), 0, -Math_CosMul(unit->angles[1], m->speed)};
}

// Turns toward the heading by at most the turn rate; returns the whole wanted difference.
int32_t TurnToward(Unit* unit, uint16_t wanted) {
  const int32_t diff = int16_t(uint16_t(wanted - unit->angles[1]));
  const int32_t rate = std::max<int32_t>(0, unit->type->turnrate);
  const int32_t step = std::clamp(diff, -rate, rate);
  if (step) {
    unit->angles[1] = uint16_t(unit->angles[1] + step);
    unit->flags |= kUnitFlagMoved;
  }
  unit->motion->turn = int16_t(step);
  return diff;
}

void RunScript(Unit* unit, const char* name) {
  if (unit->script) unit->script->StartScriptNoArgs(name, nullptr, 0);
}

bool OwnerIsLocal(const Unit* unit) {
  const uint8_t c = unit->owner ? unit->owner->controller : 0;
  return c == kControllerHuman || c == kControllerComputer;
}

std::string BoxName(const Unit* unit) {
  char name[16];
  std::snprintf(name, sizeof name, "u%04xmob", unit->unitNumber);
  return name;
}

}  // namespace

void Move_InitMotion(Unit* unit) {
  UnitMotion* m = unit->motion;
  if (!m) return;
  *m = UnitMotion{};
  unit->footprintTick = 0;
  m->moveClass = unit->type ? unit->type->movementClass : nullptr;
  m->follower = Follower_Create(unit);
}

void Move_FreeMotion(Unit* unit) {
  if (!unit->motion) return;
  delete unit->motion->follower;
  unit->motion->follower = nullptr;
  delete unit->motion;
  unit->motion = nullptr;
}

void Move_UpdateMotion(Unit* unit) {
  UnitMotion* m = unit->motion;
  if (!m || !unit->type) return;
  if (m->follower) m->follower->Update();
  if (unit->type->flags & kUnitCanFly) Move_SteerAir(unit);
  else Move_SteerGround(unit);
  Move_ApplyVelocity(unit);
  Move_UpdateMoveRate(unit);
  Move_UpdateWaterContact(unit);
}

int32_t Move_SpeedCap(const Unit* unit) {
  const int index = std::clamp(int16_t(unit->angles[2]) >> 11, -5, 5);
  int32_t cap = int32_t(int64_t(unit->type->maxvelocity) * kSlopePercent[index + 5] / 100);
  const bool swims = unit->type->flags & (kUnitCanHover | kUnitFloater);
  if ((unit->position.y >> 16) < g_gameState->map.seaLevel && !swims) cap /= 2;
  return cap;
}

void Move_Accelerate(Unit* unit, int32_t change) {
  UnitMotion* m = unit->motion;
  m->speed = Saturate32(std::max<int64_t>(0, int64_t(m->speed) + change));
  m->speed = std::min(m->speed, Move_SpeedCap(unit));
  VelocityAlongHeading(unit);
}

void Move_SteerGround(Unit* unit) {
  UnitMotion* m = unit->motion;
  const UnitType& type = *unit->type;
  Vec3i w[3];
  if (!m->follower || !m->follower->HasPath() || m->follower->GetWaypoints(w, 3) < 3) {
    m->turn = 0;
    Move_Accelerate(unit, -type.brakerate);
    return;
  }
  const Vec3i& p = unit->position;
  const int64_t toW1 = Move_HorizontalDistance(p, w[1]), segment = Move_HorizontalDistance(w[0], w[1]);
  Vec3i aim = w[1];
  if (toW1 > kAimAhead && segment >= kPixel) {
    // A point about 80 pixels ahead on the segment toward w1.
    const int64_t back = std::min(segment, toW1 - kAimAhead);
    aim.x = Wrap(w[1].x + (int64_t(w[0].x) - w[1].x) * back / segment);
    aim.z = Wrap(w[1].z + (int64_t(w[0].z) - w[1].z) * back / segment);
  }
  const int32_t diff = TurnToward(unit, Move_HeadingToward(p, aim));
  const int64_t adiff = std::abs(diff);
  // A turn rate of 0 never completes a turn; a brake rate of 0 stops at once.
  const int64_t t = type.turnrate > 0 ? adiff * m->speed / type.turnrate : adiff ? INT32_MAX : 0;
  const int64_t b = type.brakerate > 0 ? int64_t(m->speed) * m->speed / (2 * int64_t(type.brakerate)) : 0;
  const bool room = SquareOf(2 * t) < Square32(p, aim) && SquareOf(b) < Square32(p, w[2]);
  Move_Accelerate(unit, room ? type.acceleration : -type.brakerate);
}

void Move_SteerAir(Unit* unit) {
  UnitMotion* m = unit->motion;
  const UnitType& type = *unit->type;
  if (FlightState(m) != kMotionAirborne || !m->follower) {
    m->velocity = Vec3i{};
    m->speed = 0;
    m->turn = 0;
    return;
  }
  const Vec3i before = m->velocity;
  Vec3i goal, delta;
  uint16_t wanted;
  m->follower->GetSteering(&goal, &delta, &wanted);
  Vec3i& v = m->velocity;
  if (type.maxvelocity > 0) {
    const int64_t keep = kPixel - (int64_t(type.acceleration) << 16) / type.maxvelocity;
    for (int32_t* c : {&v.x, &v.y, &v.z}) *c = Wrap(int64_t(*c) * keep >> 16);
  }
  const int64_t s = Move_HorizontalDistance(v, Vec3i{});
  const int64_t limit = type.brakerate;
  if (s > limit && s > 0) {
    v.x = Wrap(int64_t(v.x) * std::max<int64_t>(limit, 0) / s);
    v.z = Wrap(int64_t(v.z) * std::max<int64_t>(limit, 0) / s);
    const int32_t extra = Saturate32(s - std::max<int64_t>(limit, 0));
    v.x = Wrap(int64_t(v.x) - Math_SinMul(unit->angles[1], extra));
    v.z = Wrap(int64_t(v.z) - Math_CosMul(unit->angles[1], extra));
  }
  if (unit->bucket != &g_gameState->occupancy.outside) {
    const int32_t r = (m->speed & ~3) >= 4 * kPixel ? m->speed >> 2 : kPixel;
    v.y = Saturate32(std::clamp<int64_t>(int64_t(goal.y) - unit->position.y, -r, r));
  }
  TurnToward(unit, wanted);
  const double d = double(Move_HorizontalDistance(unit->position, goal)) / kPixel;
  const double a = double(type.acceleration) / kPixel;
  const double k = -std::sqrt(std::max(0.0, 2 * a / std::max(d, 8.0)));
  double ax = k * (double(int64_t(unit->position.x) - goal.x) / kPixel) - double(int64_t(v.x) - delta.x) / kPixel;
  double az = k * (double(int64_t(unit->position.z) - goal.z) / kPixel) - double(int64_t(v.z) - delta.z) / kPixel;
  const double len = std::sqrt(ax * ax + az * az);
  if (len > a && len > 0) {
    ax = ax * a / len;
    az = az * a / len;
  }
  v.x = Wrap(int64_t(v.x) + int64_t(ax * kPixel));
  v.z = Wrap(int64_t(v.z) + int64_t(az * kPixel));
  const double vx = v.x, vy = v.y, vz = v.z;
  m->speed = Saturate32(int64_t(std::sqrt(vx * vx + vy * vy + vz * vz)));
  Move_ApplyLean(unit, Vec3i{Wrap(int64_t(v.x) - before.x), Wrap(int64_t(v.y) - before.y), Wrap(int64_t(v.z) - before.z)});
}

void Move_ApplyLean(Unit* unit, const Vec3i& change) {
  UnitMotion* m = unit->motion;
  for (auto [l, c] : {std::pair{&m->lean.x, change.x}, std::pair{&m->lean.y, change.y}, std::pair{&m->lean.z, change.z}})
    *l = Wrap((int64_t(*l) * 62259 >> 16) + c);
  const int h = unit->angles[1];
  const int64_t xr = int64_t(Math_CosMul(h, m->lean.x)) - Math_SinMul(h, m->lean.z);
  const double g = double(int64_t(g_gameState->map.gravity) * kPixel / 3277);
  const UnitType& type = *unit->type;
  unit->angles[0] = uint16_t(Math_Atan2Angle(double(-xr * type.bankscale >> 16), g));
  unit->angles[2] = uint16_t(Math_Atan2Angle(double(-xr * type.pitchscale >> 16), g));
}

void Move_ApplyVelocity(Unit* unit) {
  UnitMotion* m = unit->motion;
  const UnitType& type = *unit->type;
  const uint8_t layer = FlightState(m);
  if (Unit* carrier = unit->transporter) {
    Vec3i p = Piece_GetWorldPosition(carrier, unit->attachPiece);
    if (type.flags & kUnitFloater)
      p.y = std::max<int32_t>(p.y, (int32_t(g_gameState->map.seaLevel) - type.waterline) * kPixel);
    Unit_SetPosition(unit, p.x, p.y, p.z, layer);
    int16_t a[3];
    Piece_GetAngles(carrier, unit->attachPiece, a);
    for (int i = 0; i < 3; ++i) unit->angles[i] = uint16_t(a[i]);
    m->velocity = carrier->motion ? carrier->motion->velocity : Vec3i{};
    m->speed = carrier->motion ? carrier->motion->speed : 0;
    unit->flags &= ~kUnitFlagMoved;
    return;
  }
  Vec3i p = {Wrap(int64_t(unit->position.x) + m->velocity.x), Wrap(int64_t(unit->position.y) + m->velocity.y),
             Wrap(int64_t(unit->position.z) + m->velocity.z)};
  const bool sameLayer = layer == (unit->flags & kUnitLayerMask);
  if (p.x == unit->position.x && p.y == unit->position.y && p.z == unit->position.z && sameLayer) return;
  m->movedTick = g_gameState->clock.gameTime;
  const int32_t cx = Move_AnchorCell(p.x, unit->footprintX), cz = Move_AnchorCell(p.z, unit->footprintZ);
  if (cx == unit->plotX && cz == unit->plotZ && sameLayer) {
    unit->position = p;
    unit->flags |= kUnitFlagMoved;
    return;
  }
  if (OwnerIsLocal(unit)) {
    const bool refused = !Map_CanPlaceUnit(&type, unit->unitNumber, int16_t(cx), int16_t(cz), layer);
    m->state = uint8_t((m->state & ~kMotionBlocked) | (refused ? kMotionBlocked : 0));
  }
  if (m->state & kMotionBlocked) {
    // The unit stays in its cell, pressed against its edge, at half speed at most.
    const int32_t reach = 8 * kPixel - 1;
    const int32_t mx = Move_AnchorCentre(unit->plotX, unit->footprintX), mz = Move_AnchorCentre(unit->plotZ, unit->footprintZ);
    p.x = Saturate32(std::clamp<int64_t>(p.x, int64_t(mx) - reach, int64_t(mx) + reach));
    p.z = Saturate32(std::clamp<int64_t>(p.z, int64_t(mz) - reach, int64_t(mz) + reach));
    if (m->speed > type.maxvelocity / 2) {
      m->speed = std::max(0, type.maxvelocity / 2);
      VelocityAlongHeading(unit);
    }
    unit->position = p;
    unit->flags |= kUnitFlagMoved;
    return;
  }
  Unit_SetPosition(unit, p.x, p.y, p.z, layer);
}

void Move_UpdateMoveRate(Unit* unit) {
  const UnitMotion* m = unit->motion;
  const UnitType& type = *unit->type;
  uint32_t rate = 0;
  if (!(m->state & kMotionBlocked) && !unit->transporter && (m->speed != 0 || m->turn != 0))
    rate = m->speed > type.moverate2 ? 3 : m->speed > type.moverate1 ? 2 : 1;
  const uint32_t old = (unit->flags & kUnitFlagMoveRateMask) >> 2;
  if (rate == old) return;
  if (rate == 0) {
    RunScript(unit, kScriptStopMoving);
  } else {
    if (old == 0) RunScript(unit, kScriptStartMoving);
    static const char* const names[] = {kScriptMoveRate1, kScriptMoveRate2, kScriptMoveRate3};
    RunScript(unit, names[rate - 1]);
  }
  unit->flags = (unit->flags & ~kUnitFlagMoveRateMask) | rate << 2;
}

void Move_UpdateWaterContact(Unit* unit) {
  const uint32_t layer = unit->flags & kUnitLayerMask;
  int32_t value = 0;
  if (layer == 1 || layer == 2) {
    const int32_t y = unit->position.y >> 16, sea = g_gameState->map.seaLevel;
    if (y > sea) {
      value = 4;
    } else {
      value = unit->occupyState;
      if (y - sea > -5) value = 1;
      if (y + unit->type->waterline == sea) value = 2;
      if (y + (unit->type->box.maxY >> 16) < sea) value = 3;
    }
  }
  if (value == unit->occupyState) return;
  if (unit->script) unit->script->StartScript(kScriptSetSfxOccupy, nullptr, 0, 1, value, 0, 0, 0);
  unit->occupyState = value;
}

void Move_TurnBy(Unit* unit, int32_t amount) {
  const int32_t rate = std::max<int32_t>(0, unit->type->turnrate);
  unit->angles[1] = uint16_t(unit->angles[1] + std::clamp(amount, -rate, rate));
  unit->flags |= kUnitFlagMoved;
}

void Move_SetFlightState(Unit* unit, int state) {
  UnitMotion* m = unit->motion;
  if (!m || (state != kMotionOnGround && state != kMotionAirborne) || state == FlightState(m)) return;
  if (state == kMotionOnGround) {
    m->velocity = Vec3i{};
    m->speed = 0;
    Move_ApplyLean(unit, Vec3i{});
    Unit_SetActivityFlags(unit, kActivityActive, 0);
  } else {
    Unit_SetActivityFlags(unit, kActivityActive, 1);
  }
  m->state = uint8_t((m->state & ~kMotionFlightMask) | state);
}

int Move_SaveMotion(Unit* unit, OrbaBank* bank) {
  const UnitMotion* m = unit->motion;
  if (!m || !bank) return 0;
  uint8_t box[kMotionBoxSize];
  size_t at = 0;
  const auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) box[at++] = uint8_t(v >> (8 * i));
  };
  for (int32_t v : {m->velocity.x, m->velocity.y, m->velocity.z, m->lean.x, m->lean.y, m->lean.z, m->speed})
    put(uint32_t(v), 4);
  put(uint16_t(m->turn), 2);
  put(uint32_t(unit->footprintTick), 4);
  put(m->state & (kMotionFlightMask | kMotionBlocked), 1);
  bank->SelectBoxByName(BoxName(unit).c_str());  // 0 for a box just made: it is still selected
  bank->SeekBox(0);
  return bank->WriteBox(box, kMotionBoxSize) == kMotionBoxSize;
}

int Move_LoadMotion(Unit* unit, OrbaBank* bank) {
  UnitMotion* m = unit->motion;
  if (!m || !bank) return 0;
  const std::string name = BoxName(unit);
  if (bank->FindBoxByName(name.c_str(), 0) < 0 || !bank->SelectBoxByName(name.c_str())) return 0;
  uint8_t box[kMotionBoxSize];
  bank->SeekBox(0);
  if (bank->GetBoxSize() < kMotionBoxSize || bank->ReadBox(box, kMotionBoxSize) != kMotionBoxSize) return 0;
  size_t at = 0;
  const auto get = [&](int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(box[at++]) << (8 * i);
    return v;
  };
  for (int32_t* v : {&m->velocity.x, &m->velocity.y, &m->velocity.z, &m->lean.x, &m->lean.y, &m->lean.z, &m->speed})
    *v = int32_t(get(4));
  m->speed = std::max(0, m->speed);
  m->turn = int16_t(get(2));
  unit->footprintTick = int32_t(get(4));
  const uint8_t bits = uint8_t(get(1));
  // A flight state other than ground or air keeps the one the unit was made with.
  const uint8_t flight = bits & kMotionFlightMask;
  const uint8_t keep = flight == kMotionOnGround || flight == kMotionAirborne ? flight : FlightState(m);
  m->state = uint8_t((m->state & ~(kMotionFlightMask | kMotionBlocked)) | keep | (bits & kMotionBlocked));
  return 1;
}
