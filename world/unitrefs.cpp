#include "world/unitrefs.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/wind.h"

namespace {

// The categories are program-wide: built while definitions are read, freed at session end.
struct Categories {
  std::vector<UnitCategory> entries;  // sorted by name without letter case
  int active = 0;
};
Categories g_categories;

// Replaces the link that points at ref by its next; a handle missing from the chain it names
// is a broken invariant, and the walk stops at the chain's end rather than running off it.
void Unlink(UnitRef* ref) {
  UnitRef** link = &ref->target->firstRef;
  while (*link && *link != ref) link = &(*link)->next;
  assert(*link && "handle missing from its target's chain");
  if (*link) *link = ref->next;
}

bool InChain(const Unit* unit, const UnitRef* ref) {
  for (const UnitRef* r = unit->firstRef; r; r = r->next)
    if (r == ref) return true;
  return false;
}

void SetBit(uint32_t* set, uint32_t index) {
  if (index < uint32_t(kCategoryWords * 32)) set[index >> 5] |= 1u << (index & 31);
}

}  // namespace

bool UnitType_IsInCategory(const uint32_t* set, uint32_t typeIndex) {
  return set && typeIndex < uint32_t(kCategoryWords * 32) && ((set[typeIndex >> 5] >> (typeIndex & 31)) & 1u);
}

void UnitRef::Init(Unit* unit, UnitRefOwner* newOwner) {
  owner = newOwner;
  target = nullptr;
  next = nullptr;
  if (!unit || unit->typeIndex == 0) return;
  target = unit;
  next = unit->firstRef;
  unit->firstRef = this;
}

void UnitRef::Set(Unit* unit) {
  if (target) Unlink(this);
  Init(unit, owner);
}

void UnitRef::Clear() {
  if (target) Unlink(this);
  target = nullptr;
  next = nullptr;
}

void UnitRef::NotifyAndClear(uint32_t event) {
  Unit* unit = target;
  if (owner) owner->Notify(event);
  // The owner may have dropped or moved the handle; only a handle still on the unit is cleared.
  if (unit && target == unit && InChain(unit, this)) Clear();
}

void Unit_NotifyRefs(Unit* unit, uint32_t event) {
  // A holder may delete its handle (or another's) inside the notice: walk a copy of the chain
  // and tell only the handles that are still on it.
  std::vector<UnitRef*> refs;
  for (UnitRef* r = unit->firstRef; r; r = r->next) refs.push_back(r);
  for (UnitRef* r : refs)
    if (InChain(unit, r) && r->owner) r->owner->Notify(event);
}

void Unit_ReleaseRefs(Unit* unit) {
  while (UnitRef* head = unit->firstRef) {
    if (head->owner) head->owner->Notify(kRefTargetGone);
    // A handle its owner deleted has left the chain; one still on it is alive and is cleared.
    if (InChain(unit, head)) head->Clear();
  }
}

uint32_t UnitType_FindByName(const char* name) {
  const UnitTypeTable& t = g_gameState->unitTypes;
  if (!name || !t.types) return 0;
  int32_t low = 1, high = t.count - 1;
  while (low <= high) {
    int32_t mid = low + (high - low) / 2;
    int c = Text_CompareNoCase(name, t.types[mid].unitname);
    if (c == 0) return uint32_t(mid) & 0xFFFF;
    if (c < 0) high = mid - 1;
    else low = mid + 1;
  }
  return 0;
}

UnitType* UnitType_FindPointerByName(const char* name) {
  uint32_t index = UnitType_FindByName(name);
  return index ? &g_gameState->unitTypes.types[index] : nullptr;
}

bool Unit_CanBuildType(const Unit* unit, uint16_t typeIndex) {
  const UnitTypeTable& t = g_gameState->unitTypes;
  if (!unit || unit->typeIndex >= t.count) return false;
  const UnitType& type = t.types[unit->typeIndex];
  for (int32_t i = 0; type.canbuildList && i < type.canbuildCount && i < kCanBuildMax; ++i)
    if (type.canbuildList[i] == typeIndex) return true;
  return false;
}

uint32_t* UnitType_GetCategory(const char* name) {
  std::vector<UnitCategory>& v = g_categories.entries;
  size_t low = 0, high = v.size();
  while (low < high) {
    size_t mid = (low + high) / 2;
    int c = Text_CompareNoCase(v[mid].name.c_str(), name);
    if (c == 0) return v[mid].set;
    if (c < 0) low = mid + 1;
    else high = mid;
  }
  auto* set = static_cast<uint32_t*>(Mem_Alloc("UnitCategory", kCategoryWords * sizeof(uint32_t)));
  std::memset(set, 0, kCategoryWords * sizeof(uint32_t));
  v.insert(v.begin() + std::ptrdiff_t(low), UnitCategory{RcString(name), set});
  return set;
}

void UnitType_AddToMask(uint32_t* mask, const char* name, int* isType) {
  if (uint32_t index = UnitType_FindByName(name)) {
    SetBit(mask, index);
    *isType = 1;
    return;
  }
  const uint32_t* set = UnitType_GetCategory(name);
  for (int i = 0; i < kCategoryWords; ++i) mask[i] |= set[i];
  *isType = 0;
}

void UnitType_ParseCategories(const UnitType* type, const char* text) {
  std::string_view rest = text ? text : "";
  const char* blanks = " \t\r\n\v\f";
  while (true) {
    size_t start = rest.find_first_not_of(blanks);
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    size_t end = std::min(rest.find_first_of(blanks), rest.size());
    SetBit(UnitType_GetCategory(std::string(rest.substr(0, end)).c_str()), type->typeIndex);
    rest.remove_prefix(end);
  }
  SetBit(UnitType_GetCategory("ALL"), type->typeIndex);
}

void UnitType_SetCategoriesActive() { g_categories.active = 1; }

void UnitType_FreeCategories() {
  for (UnitCategory& c : g_categories.entries) Mem_Free(c.set);
  g_categories.entries.clear();
  g_categories.active = 0;
}

int UnitType_CategoriesActive() { return g_categories.active; }
int UnitType_CategoryCount() { return int(g_categories.entries.size()); }
const UnitCategory* UnitType_CategoryAt(int index) {
  return index >= 0 && index < UnitType_CategoryCount() ? &g_categories.entries[size_t(index)] : nullptr;
}

float UnitType_GetEnergyUse(const UnitType* type) {
  if (type->energyuse != 0) return type->energyuse;
  if (type->windgenerator > 0) return -(type->windgenerator * g_gameState->wind.strength);
  if (type->tidalgenerator > 0) return -(type->tidalgenerator * g_gameState->map.tidalStrength);
  return 0;
}
