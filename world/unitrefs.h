// Handles on units, the look-up of unit types by name and the named categories of types.
// A unit keeps a chain of the handles that point at it, so that when it dies, cloaks or is
// attacked every holder is told at once and none is left with a stale pointer.
#pragma once
#include <cstdint>

#include "foundation/rcstring.h"

struct Unit;
struct UnitType;

// Events sent to the owners of handles.
constexpr uint32_t kRefTargetGone = 0x8;
constexpr uint32_t kRefTargetAttacked = 0x10;
constexpr uint32_t kRefTargetCloaked = 0x10000;

class UnitRefOwner {
 public:
  virtual ~UnitRefOwner() = default;
  virtual void Notify(uint32_t events) { (void)events; }
};

struct UnitRef {
  Unit* target = nullptr;
  UnitRef* next = nullptr;  // the next handle in the target's chain
  UnitRefOwner* owner = nullptr;

  UnitRef() = default;
  UnitRef(const UnitRef&) = delete;
  UnitRef& operator=(const UnitRef&) = delete;
  virtual ~UnitRef() { Clear(); }

  // Targets the unit when its slot holds one (linked at the head of its chain), else nothing.
  void Init(Unit* unit, UnitRefOwner* owner);
  void Set(Unit* unit);
  void Clear();
  // Tells this handle's owner the event and, when the handle still targets the unit, clears it.
  void NotifyAndClear(uint32_t event);
};

// Tells the owner of every handle on the unit, from the head.
void Unit_NotifyRefs(Unit* unit, uint32_t event);
// Tells every holder that the unit is gone and empties its chain; a holder may delete or move
// its handle inside the notice.
void Unit_ReleaseRefs(Unit* unit);

// The index of the type whose unitname equals name without regard to case (0 when none), by
// binary search over the sorted entries 1..count-1.
uint32_t UnitType_FindByName(const char* name);
UnitType* UnitType_FindPointerByName(const char* name);
bool Unit_CanBuildType(const Unit* unit, uint16_t typeIndex);

constexpr int kCategoryWords = 16;  // 512 bits, bit n = type index n

struct UnitCategory {
  RcString name;
  uint32_t* set;  // kCategoryWords words, owned
};

// The set of the named category; a new name gets an empty set at its sorted place.
uint32_t* UnitType_GetCategory(const char* name);
// Whether the set (null for none) holds the type index.
bool UnitType_IsInCategory(const uint32_t* set, uint32_t typeIndex);
// A unit type's name sets its bit (isType 1), any other name ORs in its category (isType 0).
void UnitType_AddToMask(uint32_t* mask, const char* name, int* isType);
// Adds the type to each category named by the blank-separated words, then to "ALL".
void UnitType_ParseCategories(const UnitType* type, const char* text);
void UnitType_SetCategoriesActive();
void UnitType_FreeCategories();
int UnitType_CategoriesActive();
int UnitType_CategoryCount();
const UnitCategory* UnitType_CategoryAt(int index);

// The type's energy balance per tick: its use, or minus what its wind or tidal generator makes.
float UnitType_GetEnergyUse(const UnitType* type);
