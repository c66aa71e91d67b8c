// Meteor showers: at regular intervals a strike starts over a random point of the map and, for
// its duration, meteors of a weapon flagged as a meteor fall around it at a set rate, launched
// high above and slightly off to the side so that they fall at an angle.
#pragma once
#include <cstdint>

class OrbaBank;
struct WeaponType;

constexpr int kMeteorNameSize = 32;

// A shower as the mission or the defaults file gives it.
struct MeteorShower {
  char weaponName[kMeteorNameSize];
  int32_t radius;   // pixels
  float density;    // meteors per second
  float duration;   // seconds
  float interval;   // seconds
};

// The shower state of GameState.
struct MeteorState {
  char weaponName[kMeteorNameSize];
  WeaponType* weapon;  // the meteor weapon, or weapon type 0
  int32_t radius;      // pixels, 0..32767
  int32_t spacing;     // ticks between meteors
  int32_t duration;    // ticks
  int32_t interval;    // ticks
  int32_t enabled;
  int32_t active;
  int32_t nextStrikeTime;
  int32_t strikeEndTime;
  int32_t nextMeteorTime;
  int16_t originX, originZ;  // plot cells
  int16_t targetX, targetZ;
  int32_t usable;  // the last shower taken was sound: a density above 0, times not negative
};

constexpr char kMeteorBogusDefaults[] = "Hey, hoser!  The default meteor shower data was bogus!";

// Fills the record from gamedata\meteor.vks, section [Default]; a missing file or section
// changes nothing, a section with a value of 0 or without a weapon ends the program.
void Meteor_LoadDefaults(MeteorShower* record);
// Takes the record in. A density that is not above 0 or a negative time leaves showers off.
void Meteor_SetShower(const MeteorShower* record);
void Meteor_Enable();
void Meteor_Disable();
// Game start, after the weapon types.
void Meteor_Init();
void Meteor_Update();
// A strike starts now.
void Meteor_StartStrike();
// The account "Meteor": the nine integers of the strike clock.
void Meteor_Save(OrbaBank* bank);
void Meteor_Load(OrbaBank* bank);
// Session end: the state owns no blocks.
void Meteor_Free();
