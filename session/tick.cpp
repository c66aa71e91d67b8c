#include "session/tick.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "foundation/translate.h"
#include "graphics/camera.h"
#include "graphics/effects.h"
#include "graphics/particles.h"
#include "graphics/radar.h"
#include "foundation/startup.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "net/session.h"
#include "net/gamesync.h"
#include "platform/threads.h"
#include "session/campaign.h"
#include "session/frame.h"
#include "world/animplay.h"
#include "world/features.h"
#include "world/los.h"
#include "world/meteor.h"
#include "world/player.h"
#include "world/projectiles.h"
#include "world/units.h"
#include "world/unitupdate.h"
#include "world/wind.h"

namespace {

TickPasses g_passes = {
    Net_ProcessMessages, Unit_UpdateAll,   Weapon_UpdateProjectiles, Effect_Update,
    Player_UpdateAll,    Feature_UpdateAll, Anim_UpdateAll,          Game_UpdateWind,
    Meteor_Update,       Camera_Update,     Particle_UpdateAll,      Radar_Blink,
    Net_ShareAlliedResources, NetPace_PumpQueues, Player_ScrollMessages, Los_ExpireSightSources,
};

GameClock& Clock() { return g_gameState->clock; }

// Floor division for the integer carry (the elapsed time may be negative after a clock step).
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The remote player with the oldest reported game time; sets slowestRemotePlayer and remoteLag.
void FindSlowestRemotePlayer() {
  GameState& gs = *g_gameState;
  gs.slowestRemotePlayer = nullptr;
  int32_t oldest = gs.clock.gameTime;
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = gs.players[i];
    if (!p.inUse || p.controller != kControllerRemote || p.unitsAlive == 0) continue;
    if (p.reportedGameTime < oldest) {  // strictly older: the first slot wins a tie
      oldest = p.reportedGameTime;
      gs.slowestRemotePlayer = &p;
    }
  }
  // The reported times come from the network: the lag is taken without overflow.
  int64_t lag = int64_t(gs.clock.gameTime) - oldest;
  gs.remoteLag = int32_t(std::min<int64_t>(lag, INT32_MAX));
}

// The whole ticks due for the elapsed time; the fraction stays in tickCarry.
int64_t DueFromElapsed(GameClock& c, int32_t lag) {
  if (lag < kLagThreshold) {
    // Without a lag factor the rate is a whole number of tenths of a tick per timer unit, so
    // the carry is kept exactly in tenths: speed 1 gives one tick every 10 units, forever.
    int64_t carryTenths = std::lround(double(c.tickCarry) * 10.0);
    int64_t tenths = int64_t(c.elapsedTimerUnits) * c.currentSpeed + carryTenths;
    int64_t due = FloorDiv(tenths, 10);
    c.tickCarry = float(tenths - due * 10) / 10.0f;
    return due;
  }
  double factor = std::max(0.01, (3600 - std::min(lag, 3600)) / 2700.0);
  double rate = c.currentSpeed * 0.1 * factor;
  double value = c.elapsedTimerUnits * rate + c.tickCarry;
  double due = std::floor(value);
  c.tickCarry = float(value - due);
  if (c.tickCarry >= 1.0f) {  // a fraction just below 1 that rounds up as a float
    c.tickCarry = 0.0f;
    due += 1;
  }
  return int64_t(due);
}

void RunOneTick(int network) {
  TickPasses& p = g_passes;
  Clock().gameTime += 1;
  if (network) {
    p.processMessages();
    Game_BookTime(kProfileNetwork);
  }
  p.updateUnits();
  Game_BookTime(kProfileUnits);
  p.updateProjectiles();
  Game_BookTime(kProfileWeapon);
  p.updateEffects();
  Game_BookTime(kProfileMisc);
  p.updatePlayers();
  Game_BookTime(kProfileLogic);
  p.updateFeatures();
  p.updateAnims();
  p.updateWind();
  p.updateMeteors();
  p.updateCamera();
  Game_BookTime(kProfileMisc);
  p.updateParticles();
  Game_BookTime(kProfileSfx);
  p.blinkRadar();
  Game_BookTime(kProfileMisc);
  if (network && g_sendPacing) {
    p.shareAlliedResources(g_gameState->localPlayer);
    p.pumpQueues(0);
    Game_BookTime(kProfileNetwork);
  }
}

}  // namespace

TickPasses& Game_TickPasses() { return g_passes; }

namespace {
void Put(uint8_t*& at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) *at++ = uint8_t(value >> (8 * i));
}
uint32_t Get(const uint8_t*& at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint32_t(*at++) << (8 * i);
  return value;
}
}  // namespace

void Game_WriteClock(const GameClock& c, uint8_t out[kGameClockSaveSize]) {
  uint32_t carry;
  std::memcpy(&carry, &c.tickCarry, sizeof carry);
  Put(out, uint32_t(c.lastTimerTime), 4);
  Put(out, uint32_t(c.ticksDue), 4);
  Put(out, uint32_t(c.elapsedTimerUnits), 4);
  Put(out, carry, 4);
  Put(out, uint32_t(c.gameTime), 4);
  Put(out, c.requestedSpeed, 2);
  Put(out, c.currentSpeed, 2);
  Put(out, uint16_t(c.overloadCounter), 2);
  Put(out, c.clockFlags, 2);
}

void Game_ReadClock(GameClock* c, const uint8_t in[kGameClockSaveSize]) {
  c->lastTimerTime = int32_t(Get(in, 4));
  c->ticksDue = int32_t(Get(in, 4));
  c->elapsedTimerUnits = int32_t(Get(in, 4));
  const uint32_t carry = Get(in, 4);
  std::memcpy(&c->tickCarry, &carry, sizeof carry);
  c->gameTime = int32_t(Get(in, 4));
  c->requestedSpeed = uint16_t(Get(in, 2));
  c->currentSpeed = uint16_t(Get(in, 2));
  c->overloadCounter = int16_t(Get(in, 2));
  c->clockFlags = uint16_t(Get(in, 2));
}

void Game_BookTime(int section) {
  FrameProfiler& prof = g_gameState->profiler;
  uint32_t now = Sys_GetTickCount();
  prof.accumulators[section] += int32_t(now - prof.timeStamp);
  prof.timeStamp = now;
}

void Game_CountDueTicks() {
  GameClock& c = Clock();
  uint32_t now = Env_GetTicks();
  // Timer time wraps; the difference is right across the wrap.
  c.elapsedTimerUnits = int32_t(now - uint32_t(c.lastTimerTime));
  c.lastTimerTime = int32_t(now);
  if (c.currentSpeed < c.requestedSpeed) {
    c.clockFlags |= kClockBelowRequested;
  } else {
    c.clockFlags &= ~kClockBelowRequested;
  }
  FindSlowestRemotePlayer();
  int32_t lag = g_gameState->remoteLag;
  if (lag >= kLagThreshold) {
    c.clockFlags |= kClockLagSlowed;
  } else {
    c.clockFlags &= ~kClockLagSlowed;
  }
  int64_t due = std::max<int64_t>(0, DueFromElapsed(c, lag));
  if (c.clockFlags & kClockPaused) {
    c.ticksDue = 0;
    return;
  }
  if (due > kMaxTicksPerFrame) {
    // The ticks beyond the cap are dropped: a slow machine loses them instead of falling behind.
    c.ticksDue = kMaxTicksPerFrame;
    if (++c.overloadCounter > 10) {
      c.overloadCounter = 0;
      if (c.currentSpeed > kMinSpeed) --c.currentSpeed;
    }
  } else {
    c.ticksDue = int32_t(due);
    if (--c.overloadCounter < -100) {
      c.overloadCounter = 0;
      if (c.currentSpeed < c.requestedSpeed) ++c.currentSpeed;
    }
  }
}

void Game_RunTick(int network) {
  for (int i = 0; i < Clock().ticksDue; ++i) RunOneTick(network);
  // Fixed call points after the ticks of a frame; they have no effect.
  Main_TickEndHook1();
  Main_TickEndHook2();
  Main_TickEndHook3();
  Game_RunAfterTicks();
}

void Game_RunAfterTicks() {
  g_passes.scrollMessages();
  g_passes.expireSightSources();
  Game_BookTime(kProfileMisc);
}

void Game_FormatSpeedText(int speed, char* out, int size) {
  if (speed == kNormalSpeed) {
    std::snprintf(out, size_t(size), "%s", Vks_Translate("Game Speed Normal"));
    return;
  }
  char sign = speed > kNormalSpeed ? '+' : ' ';
  std::snprintf(out, size_t(size), "%s  %c%d\n", Vks_Translate("Game Speed"), sign, speed - kNormalSpeed);
}

void Game_SetSpeed(int speed, int broadcast) {
  speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
  GameClock& c = Clock();
  if (speed != c.requestedSpeed) {
    char text[64];
    Game_FormatSpeedText(speed, text, sizeof text);
    Player_AddMessage(text, 2, 0, 10);
  }
  c.requestedSpeed = uint16_t(speed);
  c.currentSpeed = uint16_t(speed);
  if (broadcast) {
    const uint8_t message[3] = {kMsgGameSpeed, 1, uint8_t(speed)};
    Net_SendToAll(Net_GetLocalPlayerDpid(), message, sizeof message);
  }
}

void Game_SpeedUp() {
  if (Clock().requestedSpeed < kMaxSpeed) Game_SetSpeed(Clock().requestedSpeed + 1, 1);
}

void Game_SpeedDown() {
  if (Clock().requestedSpeed > kMinSpeed) Game_SetSpeed(Clock().requestedSpeed - 1, 1);
}

void Game_ResetClockForNetwork() {
  GameClock& c = Clock();
  if (Campaign_GetGameType() == kGameTypeMultiplayer) {
    c.requestedSpeed = kNormalSpeed;
    c.currentSpeed = kNormalSpeed;
  }
  c.tickCarry = 0.0f;
}

void Game_ApplySpeedMessage(const uint8_t* message) {
  if (message[1] != 0) {
    Game_SetSpeed(message[2], 0);  // never re-broadcast: that would echo between the machines
  } else if (message[2] & 1) {
    Clock().clockFlags |= kClockPaused;
  } else {
    Clock().clockFlags &= ~kClockPaused;
  }
}
