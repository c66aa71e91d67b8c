// The construction orders of ground builders: putting down a new unit and building it, joining
// in a construction, repairing (walking up to the damaged unit or from where the builder
// stands) and the repair patrol, which also reclaims features when resources run low. The
// build and repair steps themselves are the world's (world/construction); these handlers decide
// when and where a builder works and what it shows meanwhile.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/fixedmath.h"
#include "world/occupancy.h"

struct Player;
struct Unit;
struct UnitType;
class UnitMission;

int32_t Mission_MobileBuild(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_HelpBuild(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_RepairUnit(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_RepairUnitNoMove(Unit* unit, UnitMission* mission, uint32_t events);
int32_t Mission_RepairPatrol(Unit* unit, UnitMission* mission, uint32_t events);

// The builder's reach: the whole-pixel horizontal distance to the point, less 8 x the diagonal
// of each footprint (cells, each product truncated), is at most the type's builddistance.
bool Mission_InBuildReach(const Unit* builder, const Vec3i& at, int footprintX, int footprintZ);
// The site a build order snaps its point to: the top-left cell of a footprint of w x h cells
// round the point (whole pixels), and the footprint's centre in 16.16 (y kept).
void Mission_SnapBuildSite(Vec3i* site, int w, int h, int32_t* cellX, int32_t* cellZ);
// The unit type (param1) a build order puts down; null for an index no build menu gives (a
// damaged save).
const UnitType* Mission_BuildType(const UnitMission* mission);
// Creates the unit of type param1 unbuilt at the mission's point and makes it the target; when
// the unit limit refuses it, says so and sleeps 300 ticks before the mission tries again (null).
Unit* Mission_CreateAtSite(Unit* unit, UnitMission* mission);
// The particle layer of the builders' nano streams.
constexpr int32_t kNanoLayer = 6;
// The unit may not cloak for that many ticks from now (it is working).
void Mission_BlockCloak(Unit* unit, int32_t ticks);
// The work of one build or repair step: the builder type's workertime / 30.
float Mission_WorkAmount(const Unit* builder);
// The heading from the unit towards the point, relative to the unit's own heading.
uint16_t Mission_HeadingFromUnit(const Unit* unit, const Vec3i& at);
// The two corners of the unit's box: its position plus its type's box corners.
void Mission_UnitBox(const Unit* unit, Vec3i* boxMin, Vec3i* boxMax);
// A nano stream from the builder's nano piece to the target's box, on the work layer.
void Mission_NanoStreamTo(const Unit* builder, const Unit* target);

// The units a repair patrol may repair: allies of the repairer's player on the ground, damaged
// or unfinished, and not being reclaimed by that player.
class RepairCandidateCollector : public UnitVisitor {
 public:
  RepairCandidateCollector(const Player* player, const Unit* repairer) : player_(player), repairer_(repairer) {}
  void Visit(Unit* unit) override;
  std::vector<Unit*> units;

 private:
  const Player* player_;
  const Unit* repairer_;
};
