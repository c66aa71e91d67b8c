// The game clock, the tick scheduler, the simulation tick and the game speed.
#pragma once
#include <cstdint>

// The timing fields of the game state.
struct GameClock {
  int32_t lastTimerTime;      // timer time (1/30 s) at the last count
  int32_t ticksDue;           // ticks the tick driver runs in this frame, 0..5
  int32_t elapsedTimerUnits;  // timer units between the last two counts
  float tickCarry;            // fraction of a tick carried into the next count, 0 <= carry < 1
  int32_t gameTime;           // ticks since the game started
  uint16_t requestedSpeed;    // 1..20, 10 normal
  uint16_t currentSpeed;      // 1..requestedSpeed, lowered and raised by the scheduler
  int16_t overloadCounter;    // running balance of overloaded (+1) and relaxed (-1) frames
  uint16_t clockFlags;
};

// The clock as a saved game keeps it: every field in order, little-endian.
constexpr int kGameClockSaveSize = 28;
void Game_WriteClock(const GameClock& clock, uint8_t out[kGameClockSaveSize]);
void Game_ReadClock(GameClock* clock, const uint8_t in[kGameClockSaveSize]);

constexpr uint16_t kClockPaused = 0x1;
constexpr uint16_t kClockLagSlowed = 0x2;
constexpr uint16_t kClockBelowRequested = 0x4;

constexpr int kMaxTicksPerFrame = 5;
constexpr int kMinSpeed = 1;
constexpr int kMaxSpeed = 20;
constexpr int kNormalSpeed = 10;
constexpr int kLagThreshold = 900;  // ticks behind before the local game slows down

constexpr uint8_t kMsgGameSpeed = 0x19;

// Turns the real time since the last count into this frame's ticksDue.
void Game_CountDueTicks();
// Runs ticksDue ticks, then the after-ticks steps (also when none was due); network is 1 in
// a network game.
void Game_RunTick(int network);
// The steps after the ticks of a frame: the message list scrolls and expired temporary sight
// sources go. Every in-game frame runs them, with ticks (through Game_RunTick) or without.
void Game_RunAfterTicks();

// Clamps speed to 1..20 and puts both speeds to it; a change posts the speed message, the
// broadcast flag sends {0x19, 1, speed} to every player.
void Game_SetSpeed(int speed, int broadcast);
void Game_SpeedUp();
void Game_SpeedDown();
// Multiplayer games run at speed 10; the carry always starts again from 0.
void Game_ResetClockForNetwork();
// The meaning of a received 3-byte message 0x19: a speed change or the pause bit.
void Game_ApplySpeedMessage(const uint8_t* message);
// Adds the milliseconds since the profiler's time stamp to a section and moves the stamp on.
void Game_BookTime(int section);
// The text of the speed message for a speed, e.g. "Game Speed  +3".
void Game_FormatSpeedText(int speed, char* out, int size);

// The passes one tick calls, and the steps after the ticks: fixed call points that tests may
// replace with recording ones.
struct TickPasses {
  int (*processMessages)();
  void (*updateUnits)();
  void (*updateProjectiles)();
  void (*updateEffects)();
  void (*updatePlayers)();
  void (*updateFeatures)();
  void (*updateAnims)();
  void (*updateWind)();
  void (*updateMeteors)();
  void (*updateCamera)();
  void (*updateParticles)();
  void (*blinkRadar)();
  void (*shareAlliedResources)(int player);
  int (*pumpQueues)(int force);
  int (*scrollMessages)();
  void (*expireSightSources)();
};
TickPasses& Game_TickPasses();
