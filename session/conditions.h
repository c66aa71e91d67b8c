// Victory and defeat conditions. A campaign mission names its conditions (up to 16 of each)
// in its "GlobalHeader" block; skirmish and multiplayer games follow fixed rules. The player
// pass asks the checks every 30 ticks and runs the end countdown itself.
#pragma once
#include <cstdint>

class OrbaBank;
struct Unit;
struct VksNode;

constexpr int kMaxConditions = 16;

// One victory or defeat condition. Events tell it of units; the checks ask whether it holds.
class GameCondition {
 public:
  virtual ~GameCondition() = default;
  virtual int IsSatisfied() { return satisfied; }
  virtual void OnUnitKilled(Unit*) {}
  virtual void OnUnitCaptured(Unit*) {}
  virtual void OnUnitCreated(Unit*) {}
  // The condition's account, named by its class: "Satisfied", "Celebrated" and its count.
  virtual void Save(OrbaBank* bank);
  // Reads the account back; a missing or damaged account leaves the condition as it is.
  virtual void Load(OrbaBank* bank);
  virtual const char* ClassName() const = 0;

  int32_t satisfied = 0;
  int32_t celebrated = 0;  // the victory sound was played

 protected:
  // The one further integer a class keeps in its account, or null.
  virtual int32_t* SavedCount(const char** name) {
    (void)name;
    return nullptr;
  }
  // The first time a victory condition holds it plays "Victory Condition".
  void Celebrate();
  // A victory condition that now holds: satisfied, and celebrated once.
  void Achieve() {
    satisfied = 1;
    Celebrate();
  }
};

struct ConditionManager {
  GameCondition* victory[kMaxConditions];
  int32_t victoryCount;
  GameCondition* defeat[kMaxConditions];
  int32_t defeatCount;
  int32_t armed;  // 1 while the conditions are tested
};

void Condition_InitManager(ConditionManager* manager);
// Creates the conditions that the mission block's keys name, victory keys first; a list left
// empty gets its default (all of player 1's units destroyed; player 0 without a unit).
void Condition_ReadMission(ConditionManager* manager, const VksNode* section);
// Deletes every condition; the manager is empty afterwards.
void Condition_FreeAll(ConditionManager* manager);
// The checks answer 0 from now on (the console's "Kill", a mission without start units).
void Condition_Disarm(ConditionManager* manager);

// Pass the event to every victory and then every defeat condition. A null manager is ignored.
void Condition_OnUnitKilled(ConditionManager* manager, Unit* unit);
void Condition_OnUnitCaptured(ConditionManager* manager, Unit* unit);
void Condition_OnUnitCreated(ConditionManager* manager, Unit* unit);

// 1 when the local player has won (lost) by the rules of the game type; 0 when not armed.
int Condition_CheckVictory(ConditionManager* manager);
int Condition_CheckDefeat(ConditionManager* manager);
// 1 when every other playing slot is out or an ally in an allied victory.
int Condition_CheckMultiplayerVictory();

// The tests of the checks: every victory condition holds; any defeat condition holds; no
// player outside the local player's alliance has units; the local player has none.
int Condition_AllVictoriesMet(ConditionManager* manager);
int Condition_AnyDefeatMet(ConditionManager* manager);
int Condition_NoEnemyUnitsLeft();
int Condition_LocalPlayerHasNoUnits();

// A campaign game's conditions into and out of a saved game (other games keep none).
void Condition_SaveAll(ConditionManager* manager, OrbaBank* bank);
void Condition_LoadAll(ConditionManager* manager, OrbaBank* bank);
