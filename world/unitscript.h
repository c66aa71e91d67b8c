// The unit side of the script machine: a unit's script acts through it on the unit's model
// instance (piece offsets, angles and flags), on the unit record (the numbered unit values,
// loading and unloading cargo) and on the effects at its pieces. Also the completion object a
// weapon slot gives its aim scripts, and the names of the script functions the engine calls.
//
// Piece and unit numbers come from script files: a piece beyond the object's pieces is left
// alone and reads as 0, and a unit number is looked up through the unit array's check.
#pragma once
#include <cstdint>

#include "world/script.h"

struct ObjectState;
struct Unit;

// Script functions the engine calls by name; a script without one simply does nothing.
constexpr char kScriptCreate[] = "Create";
constexpr char kScriptKilled[] = "Killed";
constexpr char kScriptHitByWeapon[] = "HitByWeapon";
constexpr char kScriptTakeDamage[] = "TakeDamage";
constexpr char kScriptTargetCleared[] = "TargetCleared";
constexpr char kScriptActivate[] = "Activate";
constexpr char kScriptDeactivate[] = "Deactivate";
constexpr char kScriptStartBuilding[] = "StartBuilding";
constexpr char kScriptStopBuilding[] = "StopBuilding";
constexpr char kScriptAimPrimary[] = "AimPrimary";
constexpr char kScriptAimSecondary[] = "AimSecondary";
constexpr char kScriptAimTertiary[] = "AimTertiary";
constexpr char kScriptFirePrimary[] = "FirePrimary";
constexpr char kScriptFireSecondary[] = "FireSecondary";
constexpr char kScriptFireTertiary[] = "FireTertiary";
constexpr char kScriptQueryPrimary[] = "QueryPrimary";
constexpr char kScriptQuerySecondary[] = "QuerySecondary";
constexpr char kScriptQueryTertiary[] = "QueryTertiary";
constexpr char kScriptAimFromPrimary[] = "AimFromPrimary";
constexpr char kScriptAimFromSecondary[] = "AimFromSecondary";
constexpr char kScriptAimFromTertiary[] = "AimFromTertiary";
constexpr char kScriptSweetSpot[] = "SweetSpot";
constexpr char kScriptQueryNanoPiece[] = "QueryNanoPiece";
constexpr char kScriptRockUnit[] = "RockUnit";
constexpr char kScriptSetMaxReloadTime[] = "SetMaxReloadTime";
constexpr char kScriptStartMoving[] = "StartMoving";
constexpr char kScriptStopMoving[] = "StopMoving";
constexpr char kScriptMoveRate1[] = "MoveRate1";
constexpr char kScriptMoveRate2[] = "MoveRate2";
constexpr char kScriptMoveRate3[] = "MoveRate3";
constexpr char kScriptSetSfxOccupy[] = "setSFXoccupy";
constexpr char kScriptSetSpeed[] = "SetSpeed";
constexpr char kScriptSetDirection[] = "SetDirection";
constexpr char kScriptQueryBuildInfo[] = "QueryBuildInfo";
constexpr char kScriptQueryTransport[] = "QueryTransport";
constexpr char kScriptBeginTransport[] = "BeginTransport";
constexpr char kScriptEndTransport[] = "EndTransport";
constexpr char kScriptTransportPickup[] = "TransportPickup";
constexpr char kScriptTransportDrop[] = "TransportDrop";
constexpr char kScriptQueryLandingPad[] = "QueryLandingPad";

// The unit values of OpGetValue, OpGetValueArgs and OpSetValue.
enum UnitValue : int32_t {
  kValueActivation = 1,
  kValueStandingMoveOrder = 2,
  kValueStandingFireOrder = 3,
  kValueHealth = 4,
  kValueScriptBit0 = 5,
  kValueScriptBit1 = 6,
  kValuePiecePosition = 7,
  kValuePieceHeight = 8,
  kValueUnitPosition = 9,
  kValueUnitHeight = 10,
  kValueModelHeight = 11,
  kValueRelativeAngle = 12,
  kValueLength = 13,
  kValueAtan = 14,
  kValueHypot = 15,
  kValueGroundHeight = 16,
  kValueBuildProgress = 17,
  kValueYardOpen = 18,
  kValueScriptBit3 = 19,
  kValueArmored = 20,
};

// Packed x/z values: x pixels in the high 16 bits plus z pixels, signed, so that a negative z
// borrows one from x; unpacking gives both back as 16.16 values.
int32_t UnitScript_PackXZ(int32_t x, int32_t z);  // 16.16 in, whole pixels kept
void UnitScript_UnpackXZ(int32_t packed, int32_t* x, int32_t* z);

// ExplodePiece flag bits.
constexpr int32_t kExplodeNoDebris = 0x20;
constexpr int32_t kExplodeFirstSequence = 0x100;  // 0x100 .. 0x2000: the six explosions
constexpr int kStandardExplosions = 6;

// EmitAtPiece kinds with this bit use the piece's position alone.
constexpr int32_t kEmitAtPosition = 0x100;

class UnitScript : public ScriptMachine {
 public:
  // The unit's model instance; its owner is the unit the class acts on.
  void SetObjectState(ObjectState* state) { objectState_ = state; }
  ObjectState* GetObjectState() const { return objectState_; }

  void MovePieceNow(int32_t piece, int32_t axis, int32_t offset) override;
  void TurnPieceNow(int32_t piece, int32_t axis, int32_t angle) override;
  void SetPieceFlag0(int32_t piece, int32_t on) override;
  void SetPieceFlag1(int32_t piece, int32_t on) override;
  void SetPieceFlag2(int32_t piece, int32_t on) override;
  int32_t GetMoveOffset(int32_t piece, int32_t axis) override;
  int32_t GetTurnAngle(int32_t piece, int32_t axis) override;
  int32_t GetPieceFlag0(int32_t piece) override;
  int32_t GetPieceFlag1(int32_t piece) override;
  int32_t GetPieceFlag2(int32_t piece) override;
  void EmitAtPiece(int32_t piece, int32_t kind) override;
  void ExplodePiece(int32_t piece, int32_t flags) override;
  void AttachUnit(int32_t unitNumber, int32_t piece, int32_t value) override;
  void DropUnit(int32_t unitNumber) override;
  void SetValue(int32_t number, int32_t value) override;
  int32_t GetValue(int32_t number, int32_t a1, int32_t a2, int32_t a3, int32_t a4) override;
  int32_t IsCarrying(int32_t unitNumber) override;
  int32_t GetTransporter() override;

 private:
  Unit* Self() const;
  // Flag bits of a piece, 0 beyond the object's pieces.
  int32_t PieceFlag(int32_t piece, uint16_t bit) const;
  void SetFlagAndDropPicture(int32_t piece, uint16_t bit, int32_t on);

  ObjectState* objectState_ = nullptr;
};

// The completion object inside each weapon slot: an aim script's non-zero return sets the aimed
// flag; the weapon update reads and clears it.
class WeaponAimCallback : public ScriptCallback {
 public:
  void OnScriptReturn(int32_t value) override {
    if (value) aimed = 1;
  }
  // The table's second operation: takes four values and answers 0.
  virtual int32_t Query(int32_t, int32_t, int32_t, int32_t) { return 0; }
  virtual ~WeaponAimCallback() = default;

  int32_t aimed = 0;
};
