// Features of the map. Stand-in: the calls the map set-up makes; types are only counted, a
// placed feature only writes its origin cell, and the per-tick pass is empty.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fixedmath.h"

struct PlotCell;

void Feature_UpdateAll();
// Empties the type array and makes one type for each name of the map file, in order, so that
// a map's feature number is a type index.
void Feature_SetUpMap(const std::vector<std::string>& names);
// Places a feature of the type on the cell (position and angles may be null); the slot it
// takes, or -1 for none. A cell that is not free or a type not set up takes nothing.
int Feature_Place(PlotCell* cell, int type, const Vec3i* position, const int16_t* angles, int owner);
// The set-up's last steps: metal under indestructible features, the mission's feature list.
void Feature_ApplyMetal();
void Feature_PlaceMissionFeatures();
// Frees the feature types and every feature.
void Feature_FreeAll();
// The index of the feature type of that name, loading it when new; 0xFFFF when there is none.
uint16_t Feature_GetOrLoadType(const char* name);
// The number of feature types, and whether one blocks ground units. Stand-in: every type set
// up blocks.
int Feature_TypeCount();
int Feature_IsBlocking(int type);
