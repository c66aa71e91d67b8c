// The bits that orders and the world share: a mission's order flags, the event bits its
// handler wakes on (the low sixteen also arrive as a unit's pending event bits) and the result
// codes a handler returns to the executor. World code includes this instead of repeating numbers.
#pragma once
#include <cstdint>

// Order flags of a mission; the type's initial flags plus the run-time bits.
constexpr uint32_t MF_GIVEN = 0x1;
constexpr uint32_t MF_FORMATION = 0x2;
constexpr uint32_t MF_KEEP = 0x4;
constexpr uint32_t MF_CONSTRUCTION = 0x8;
constexpr uint32_t MF_FRONT = 0x20;
constexpr uint32_t MF_NO_CLEAR = 0x40;
constexpr uint32_t MF_NO_ATTACK_REPLY = 0x80;
constexpr uint32_t MF_BUILD_COUNT = 0x100;
constexpr uint32_t MF_TARGET = 0x200;
constexpr uint32_t MF_POSITION = 0x400;
constexpr uint32_t MF_LAST_QUEUED = 0x1000;
constexpr uint32_t MF_ACK_PENDING = 0x2000;
constexpr uint32_t MF_DEFAULT = 0x4000;
constexpr uint32_t MF_RETURN_LEG = 0x8000;
constexpr uint32_t MF_QUIET_REMOVAL = 0x10000;
constexpr uint32_t MF_STANDBY = 0x20000;
constexpr uint32_t MF_BACKGROUND = 0x40000;
constexpr uint32_t MF_WEAPON_BUILD = 0x80000;
constexpr uint32_t MF_NANO = 0x100000;
constexpr uint32_t MF_TARGET_SEEN = 0x200000;
constexpr uint32_t MF_BUILDING = 0x400000;
constexpr uint32_t MF_UNREACHABLE = 0x800000;
constexpr uint32_t MF_LATE_TYPE = 0x1000000;

// Event bits of a mission.
constexpr uint32_t EV_TIMER = 0x1;
constexpr uint32_t EV_CLEANUP = 0x2;
constexpr uint32_t EV_SCRIPT_VALUE = 0x4;
constexpr uint32_t EV_TARGET_GONE = 0x8;
constexpr uint32_t EV_TARGET_ATTACKED = 0x10;
constexpr uint32_t EV_ARRIVED = 0x20;
constexpr uint32_t EV_NO_ROUTE = 0x40;
constexpr uint32_t EV_GOAL_REPLACED = 0x80;
constexpr uint32_t EV_REACHABLE = 0x100;
constexpr uint32_t EV_NOT_DIRECT = 0x200;
constexpr uint32_t EV_WEAPON_FIRED = 0x400;
constexpr uint32_t EV_COMMAND_FIRED = 0x800;
constexpr uint32_t EV_OUT_OF_REACH = 0x1000;
constexpr uint32_t EV_POOR_SHOT = 0x2000;
constexpr uint32_t EV_GOOD_SHOT = 0x4000;
constexpr uint32_t EV_BUILD_STEP = 0x8000;
constexpr uint32_t EV_TARGET_CLOAKED = 0x10000;
// The movement bits a new goal clears.
constexpr uint32_t EV_MOVEMENT_MASK = EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED | EV_REACHABLE | EV_NOT_DIRECT;

// What a handler returns to the executor.
constexpr int32_t MR_RESTART = 0;     // state = 0, run again
constexpr int32_t MR_NEXT_STATE = 1;  // state + 1, run again
constexpr int32_t MR_CONTINUE = 2;    // run again (sleeps when a wait mask was set); 4 the same
constexpr int32_t MR_SLEEP = 3;       // sleep 30 + random(15) ticks
constexpr int32_t MR_DONE = 5;        // finished; 8 the same
constexpr int32_t MR_ROTATE = 6;      // to the tail of the normal queue
constexpr int32_t MR_CLEAR_ALL = 7;   // every mission of both queues ends
constexpr int32_t MR_UNREACHABLE = 9;

constexpr uint32_t kNoWakeTick = 0xFFFFFFFF;
