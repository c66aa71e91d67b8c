/*
 * Replicates unit state by building and applying one bit-packed message per player. The sender
 * writes its game time, the movement bits of each changed path follower up to a size limit, a
 * terminator, and the full state of one unit picked by that time. The receiver reads the fields in
 * the same order, moves its replicas on, and works out the same rotation unit from the time it was
 * sent. Neither part carries field lengths, so both sides must agree on the type table, the unit
 * ranges and which types have motion.
 */
#include "net/unitsync.h"

#include <vector>

#include "foundation/bitstream.h"
#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "net/messages.h"
#include "orders/motion.h"
#include "orders/pathfollower.h"
#include "world/unitdeath.h"
#include "world/units.h"
#include "world/unitupdate.h"

namespace {
GameState& Gs() { return *g_gameState; }
constexpr uint32_t kTerminator = 0xFFFF;
constexpr float kBuildScale = 254.0f;
constexpr float kBuildUnscale = 255.0f;
constexpr uint8_t kHiddenPiece = 0xff;  // carried inside the transporter

int TypeBits() { return Gs().unitTypes.idBits; }

PathFollower* FollowerOf(const Unit* u) { return u->motion ? u->motion->follower : nullptr; }

// The rotation unit of the game time: the player's first slot plus time modulo the limit.
Unit* RotationUnit(const Player& p, int32_t time) {
  // Unit numbers are inclusive at both ends, hence the 1. With a limit of 250 and a range of 200,
  // time 450 gives offset 200 and so no unit, while time 451 wraps to the same result one slot
  // further on.
  const int64_t range = int64_t(p.lastUnitNumber) - p.firstUnitNumber + 1;
  const int64_t limit = Gs().unitArray.unitsPerPlayer;
  if (range <= 0 || limit <= 0) return nullptr;
  const int64_t offset = ((int64_t(time) % limit) + limit) % limit;
  return offset < range ? p.firstUnit + offset : nullptr;
}

// An empty or null unit is sent as type 0 alone, which tells the receiver that the slot holds
// nothing.
void WriteFullState(BitStream& s, const Unit* u) {
  if (!u || !u->typeIndex) {
    s.WriteBits(0, TypeBits());
    return;
  }
  s.WriteBits(u->typeIndex, TypeBits());
  s.WriteBits(uint16_t(u->health), 16);
  // Adding 1 keeps a barely unfinished unit apart from a finished one, which is sent as 0. A
  // fraction of 0.5 gives 1 + 127 = 128, read back as 128 / 255, about 0.502; a fraction of 1
  // gives 255.
  const uint32_t build = u->buildFractionLeft > 0.0f ? 1 + uint32_t(kBuildScale * u->buildFractionLeft) : 0;
  s.WriteBits(build > 255 ? 255 : build, 8);
  s.WriteBits(u->activity, 8);
  s.WriteBits(u->flags & kUnitLayerMask, 2);
  s.WriteBit(u->transporter != nullptr);
  if (u->transporter) {
    s.WriteBits(u->transporter->unitNumber, 15);
    s.WriteBits(u->attachPiece, 8);
    // A carried unit sends no position, angles or motion state; the reader branches on the same
    // bit.
    return;
  }
  s.WriteBits(uint32_t(u->position.x), 32);
  s.WriteBits(uint32_t(u->position.y), 32);
  s.WriteBits(uint32_t(u->position.z), 32);
  s.WriteBits(u->angles[1], 16);
  s.WriteBits(u->angles[2], 16);
  s.WriteBits(u->angles[0], 16);
  if (u->motion) s.WriteBits(u->motion->state, 32);
}

// Makes the replica in the unit's slot anew with the type, at the slot's present place.
Unit* Recreate(Unit* u, int sender, uint32_t type) {
  uint8_t m[kUnitCreatedLength] = {kMsgUnitCreated};
  Bytes_PutU16(m + 1, type);
  Bytes_PutU16(m + 3, u->unitNumber);
  Bytes_PutU32(m + 5, uint32_t(u->position.x));
  Bytes_PutU32(m + 9, uint32_t(u->position.y));
  Bytes_PutU32(m + 13, uint32_t(u->position.z));
  for (int i = 0; i < 3; ++i) Bytes_PutU16(m + 17 + 2 * i, u->angles[i]);
  Unit* made = Unit_CreateFromMessage(uint8_t(sender), m, sizeof m);
  return made && made->typeIndex == type ? made : nullptr;
}

bool KnownType(uint32_t type) { return type > 0 && type < uint32_t(Gs().unitTypes.count); }

void Attach(const Unit* u, uint32_t transporter, uint8_t piece, uint32_t layer, int sender) {
  uint8_t m[7] = {kMsgTransport};
  Bytes_PutU16(m + 1, u->unitNumber);
  Bytes_PutU16(m + 3, transporter);
  m[5] = piece;
  m[6] = uint8_t(layer);
  Unit_ApplyAttachMessage(m, sizeof m, sender);
}

// Fields are read into locals and checked for overrun before the unit is touched, so a stream cut
// short there changes nothing.
void ReadFullState(BitStream& s, Unit* u, int sender) {
  const uint32_t type = s.ReadBits(TypeBits());
  if (s.Overrun() || !u) return;
  if (type == 0) {
    if (u->typeIndex) u->flags |= kUnitFlagDying;
    return;
  }
  if (!KnownType(type)) return;
  const uint32_t health = s.ReadBits(16), build = s.ReadBits(8), activity = s.ReadBits(8);
  const uint32_t layer = s.ReadBits(2);
  const bool carried = s.ReadBits(1);
  uint32_t transporter = 0, piece = 0, at[3] = {}, angles[3] = {}, moverValue = 0;
  if (carried) {
    transporter = s.ReadBits(15);
    piece = s.ReadBits(8);
  } else {
    for (uint32_t& v : at) v = s.ReadBits(32);
    for (uint32_t& a : angles) a = s.ReadBits(16);
  }
  if (s.Overrun()) return;
  // The replica must have the right type before the next read, because whether 32 motion bits
  // follow depends on that type having motion.
  if (u->typeIndex != type && !(u = Recreate(u, sender, type))) return;
  if (!carried && u->motion) moverValue = s.ReadBits(32);
  if (s.Overrun()) return;
  u->health = int16_t(health);
  const float fraction = float(build) / kBuildUnscale;
  if (fraction != u->buildFractionLeft) u->flags |= kUnitFlagBuildStep;
  u->buildFractionLeft = fraction;
  Unit_SetActivityFlags(u, uint8_t(activity), 1);
  // The second call clears the bits the sender has off: activity 0x05 sets 0x05, then clears 0xFA.
  Unit_SetActivityFlags(u, uint8_t(~activity), 0);
  if (carried) {
    Attach(u, transporter, uint8_t(piece), layer, sender);
    return;
  }
  // The sender's unit is no longer carried, so the replica leaves its transporter before it is
  // given its own position.
  if (u->transporter) Attach(u, 0, kHiddenPiece, layer, sender);
  Unit_SetPosition(u, int32_t(at[0]), int32_t(at[1]), int32_t(at[2]), layer);
  u->angles[1] = uint16_t(angles[0]);
  u->angles[2] = uint16_t(angles[1]);
  u->angles[0] = uint16_t(angles[2]);
  // Only a flight state the motion code knows is taken.
  const uint32_t flight = moverValue & kMotionFlightMask;
  if (u->motion && (flight == kMotionOnGround || flight == kMotionAirborne)) u->motion->state = uint8_t(moverValue);
}
}  // namespace

void Unit_SendStatus(Player* player) {
  if (!player->firstUnit || !player->lastUnit) return;
  const int32_t time = Gs().clock.gameTime;
  BitStream s;
  s.WriteBits(kMsgUnitStateStream, 8);
  // The length is known only at the end, so two bytes are held here and filled in low byte first
  // once the stream is complete.
  s.WriteBits(0, 16);
  s.WriteBits(uint32_t(time), 32);
  player->reportedGameTime = time;
  for (Unit* u = player->firstUnit; u <= player->lastUnit; ++u) {
    PathFollower* f = FollowerOf(u);
    if (!u->typeIndex || !f || !f->IsChanged()) continue;
    s.WriteBits(uint32_t(u->unitNumber - player->firstUnitNumber), 16);
    s.WriteBits(u->typeIndex, TypeBits());
    f->WriteBits(&s);
    // Tested after a unit is written, so the message can pass the limit by that unit, the
    // terminator and the full state.
    if (s.ByteLength() >= kStatusChangedBytes) break;
  }
  s.WriteBits(kTerminator, 16);
  s.WriteBit(true);
  WriteFullState(s, RotationUnit(*player, time));
  const size_t length = s.ByteLength();
  s.SetByte(1, uint8_t(length));
  s.SetByte(2, uint8_t(length >> 8));
  std::vector<uint8_t> bytes(length);
  s.CopyBytes(bytes.data());
  Net_SendToAll(player->dpid, bytes.data(), int(length));
}

void Unit_ReceiveStatus(int sender, const uint8_t* message, int length) {
  if (sender < 0 || sender >= kPlayerSlots || length < 3) return;
  BitStream s(message, size_t(length));
  s.ReadBits(8);
  // The embedded length is skipped; the length argument alone bounds the reading.
  s.ReadBits(16);
  const int32_t time = int32_t(s.ReadBits(32));
  if (s.Overrun()) return;
  Player& p = Gs().players[sender];
  p.reportedGameTime = time;
  if (!p.firstUnit || !p.lastUnit) return;
  const uint32_t range = uint32_t(p.lastUnitNumber - p.firstUnitNumber + 1);
  for (;;) {
    const uint32_t slot = s.ReadBits(16);
    if (s.Overrun()) return;
    if (slot == kTerminator) break;
    const uint32_t type = s.ReadBits(TypeBits());
    // The mover bits that follow cannot be skipped: a slot or type that cannot be applied ends
    // the reading.
    if (s.Overrun() || slot >= range || !KnownType(type)) return;
    Unit* u = p.firstUnit + slot;
    if (u->typeIndex != type && !(u = Recreate(u, sender, type))) return;
    PathFollower* f = FollowerOf(u);
    if (!f || !f->ReadBits(&s) || s.Overrun()) return;
  }
  // Units the message did not name are updated too, so they keep moving along the path they last
  // received. The full state is applied afterwards, so its exact position is not moved on again in
  // this call.
  for (Unit* u = p.firstUnit; u <= p.lastUnit; ++u) {
    PathFollower* f = FollowerOf(u);
    if (!u->typeIndex || !f) continue;
    f->Update();
    Unit_SettleHeight(u);
  }
  if (s.ReadBits(1) && !s.Overrun()) ReadFullState(s, RotationUnit(p, time), sender);
}
