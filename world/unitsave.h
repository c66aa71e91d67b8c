// Units in a saved game and at a mission's start: every live unit as a fixed record in the
// account "Units" with the boxes of its parts (script state, missions, motion, resource
// account), loaded back into the same slots with transporters and attackers linked whatever
// the order of their records; and the mission's start units with their initial orders text.
#pragma once
#include <cstdint>
#include <vector>

class OrbaBank;
struct MissionUnit;
struct Unit;

constexpr char kUnitsAccount[] = "Units";
constexpr int32_t kUnitsVersion = 17;
constexpr int kUnitRecordSize = 184;
constexpr int kOldUnitRecordSize = 182;  // an older layout: read, never restored
constexpr int kUnitNameBytes = 32;
constexpr int kMissionUnitNameMax = 31;  // a name in an orders text keeps at most this many

// The 24-byte record of one weapon slot.
struct SavedWeaponSlot {
  int16_t target[2];
  int32_t aimResult;
  int32_t weaponNumber;
  int32_t aimHeight;
  uint16_t reloadCountdown;
  uint16_t aimedHeading;
  uint16_t aimedPitch;
  uint8_t stockpileCount;
  uint8_t flags;
};

// The 184-byte record of one unit, field by field.
struct SavedUnit {
  char unitname[kUnitNameBytes + 1];  // always ends: at most 32 bytes of the file
  uint8_t player;
  uint16_t unitNumber;
  int32_t missionCount;
  int32_t hasMotion;
  int32_t x, y, z;
  uint16_t angles[3];
  int16_t health;
  uint16_t kills;
  SavedWeaponSlot slots[3];
  uint16_t transporter;
  uint16_t attacker;
  uint8_t attachPiece;
  uint8_t attackerPlayer;
  float extractionRate;
  int16_t plotCell[2];
  int16_t lastLosCell[2];
  uint16_t footprint[2];
  int32_t squad;
  int32_t cloakBlockTime;
  float buildFractionLeft;
  uint8_t damageKind;
  uint8_t healthPercent;
  uint8_t previousHealthPercent;
  uint16_t eventBits;
  uint8_t losTableIndex;
  uint8_t radarBlip;
  uint16_t activity;
  uint32_t packedFlags;
};

void UnitSave_Encode(const SavedUnit& record, uint8_t out[kUnitRecordSize]);
void UnitSave_Decode(const uint8_t in[kUnitRecordSize], SavedUnit* record);
// The record of a live unit as the save writes it.
SavedUnit UnitSave_FromUnit(const Unit* unit, int32_t missionCount);

// Writes the account "Units"; "Version" and "Number of Units" only when a unit was written.
void Unit_SaveAll(OrbaBank* bank);
// Restores the units of the account "Units" (version 17). A record is not restored when its
// type is unknown, its player is not one of the game's, its slot is outside the player's range
// or taken; units that name it load without it.
void Unit_LoadAll(OrbaBank* bank);
// The unit of that number, loaded from the account (with the units it names) unless it exists;
// null for 0 or a unit that cannot be restored.
Unit* Unit_LoadFromSave(uint16_t number, OrbaBank* bank);

// The start units of a mission and the units made for them (null where none was made).
struct MissionUnitSet {
  const std::vector<MissionUnit>* starts;
  std::vector<Unit*> units;
};

// Creates the current mission's start units and gives them their orders; a mission without
// start units switches the victory and defeat checks off. A player number that is not one of
// the game's ends the program.
void Unit_PlaceMissionUnits();
void Unit_ParseInitialOrders(Unit* unit, const char* text, const MissionUnitSet& units);
// The unit of the first start unit whose ident or unitname is the name (without regard to
// case), after the start unit of after when given; null when none.
Unit* Unit_FindMissionUnit(const char* name, const MissionUnitSet& units, const Unit* after);
