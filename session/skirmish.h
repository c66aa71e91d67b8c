// The skirmish set-up block: the slots of a skirmish against computer players, its rules, map
// and difficulty. The options keep it in the settings store between runs.
#pragma once
#include <cstdint>

#include "foundation/settings.h"

constexpr int kSkirmishSlots = 10;

struct SkirmishSlot {
  int32_t controller;  // 0 open, 1 the local human player, 2 computer
  int32_t side;
  int32_t allyGroup;   // 0..4 a group, 5 none
  int32_t metal;
  int32_t energy;
  int32_t colour;      // colour and logo index 0..9
};

struct SkirmishInfo {
  SkirmishSlot slots[kSkirmishSlots];
  GameRules rules;
  int32_t location;  // non-zero: commanders start at the map's fixed positions
  char mapName[256];
  int32_t staticGadgetCount;
  int32_t currentSlot;
  int32_t difficulty;
};
