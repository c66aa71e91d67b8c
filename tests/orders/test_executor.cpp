/*
 * Drives the mission executor over a single unit and checks which handlers it calls, with which
 * events, and what it leaves in the two queues. Handlers are small lambdas installed with
 * w.Script; each call they receive is recorded in w.calls, so the order and number of calls can be
 * compared afterwards. A test queues missions, sets masks and timers, then calls Mission_RunQueue
 * for the normal queue or Mission_RunBackground for the other. Time stands still at 1000 unless a
 * test moves it with SetTime, so two passes in a row happen in the same tick. The handlers' result
 * codes decide whether a mission stays, leaves or moves to the back.
 */
#include "orders/executor.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderflags.h"
#include "tests/support/mission_fixture.h"

namespace {

using Types = std::vector<uint8_t>;

uint8_t T(const char* name) { return MissionWorld::Type(name); }

class ExecutorTest : public ::testing::Test {
 protected:
  // A fixed clock and random seed make the wake ticks reproducible; the absolute ticks expected
  // below, such as 1001 or 1030, all count from this 1000.
  void SetUp() override {
    w.SetTime(1000);
    Math_SeedRandom(12345);
  }
  // The new mission is handed over to the unit's queue and nothing here deletes it. The returned
  // pointer is for looking at the mission while it is queued; once a pass has removed it, the
  // pointer must not be followed.
  UnitMission* Queue(const char* type) {
    auto* m = new UnitMission(T(type), nullptr, nullptr, 0, 0, 0);
    Mission_Append(&u, m);
    return m;
  }
  std::vector<uint8_t> CalledTypes() const {
    std::vector<uint8_t> types;
    for (const MissionCall& c : w.calls) types.push_back(c.type);
    return types;
  }
  MissionWorld w;
  // Bound to a unit inside w, so it has to be declared after w: members are initialised in the
  // order of their declaration.
  Unit& u = w.unit(1);
};

// --- Waking --------------------------------------------------------------------------------

TEST_F(ExecutorTest, TheHeadWakesOnlyOnWhatItWaitsFor) {
  // An event can come from two places, the mission's own events or the unit's pending bits, and
  // from a timer that has come due. The head runs if one of them is in its mask, or if the mask is
  // zero. In the last case the mask takes 0x4000 out of the pending 0x4400 as EV_GOOD_SHOT and
  // EV_ARRIVED out of the mission, and 0x400 stays pending for a later waiter.
  struct Case {
    const char* what;
    uint32_t waitMask, events;
    uint16_t pending;
    uint32_t wakeTick;  // now is 1000
    bool runs;
    uint32_t passed, eventsLeft;
    uint16_t pendingLeft;
  } cases[] = {
      {"no mask: runs with no events", 0, EV_ARRIVED, 0, kNoWakeTick, true, 0, EV_ARRIVED, 0},
      {"timer due and waited for", EV_TIMER | EV_ARRIVED, 0, 0, 1000, true, EV_TIMER, 0, 0},
      {"timer past but not waited for", EV_ARRIVED, 0, 0, 999, false, 0, EV_TIMER, 0},
      {"timer not yet due", EV_TIMER, 0, 0, 1001, false, 0, 0, 0},
      {"an event waited for", EV_ARRIVED, EV_ARRIVED | EV_TARGET_GONE, 0, kNoWakeTick, true, EV_ARRIVED,
       EV_TARGET_GONE, 0},
      {"a pending bit waited for", EV_WEAPON_FIRED, 0, 0x400, kNoWakeTick, true, EV_WEAPON_FIRED, 0, 0},
      {"a pending bit not waited for", EV_ARRIVED, 0, 0x400, kNoWakeTick, false, 0, 0, 0x400},
      {"both sources, only waited bits consumed", EV_GOOD_SHOT | EV_ARRIVED, EV_ARRIVED, 0x4400, kNoWakeTick, true,
       EV_GOOD_SHOT | EV_ARRIVED, 0, 0x400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission_ClearQueue(&u, 1);
    // Emptied after the queue, so that a call made while the previous case's missions are
    // destroyed would not be counted in this one.
    w.calls.clear();
    UnitMission* m = Queue("ScriptA");
    Queue("ScriptB");  // never runs behind a sleeping head
    m->waitMask = c.waitMask;
    m->events = c.events;
    m->wakeTick = c.wakeTick;
    u.eventBits = c.pending;
    w.Script("ScriptA", [](Unit*, UnitMission* self, uint32_t) {
      // A handler that returns with no mask is called again in the same pass, which would spoil
      // the count of one call.
      self->waitMask = EV_BUILD_STEP;  // asleep for the rest of the tick
      return MR_CONTINUE;
    });
    Mission_RunQueue(&u);
    // An ASSERT, because w.calls[0] is read next. The count also proves that ScriptB stayed
    // untouched behind the head, whether the head slept or ran.
    ASSERT_EQ(w.calls.size(), c.runs ? 1u : 0u);
    if (c.runs) {
      EXPECT_EQ(w.calls[0].events, c.passed);
      EXPECT_EQ(m->waitMask, EV_BUILD_STEP);
    }
    EXPECT_EQ(m->events, c.eventsLeft);
    EXPECT_EQ(u.eventBits, c.pendingLeft);
    // A timer that has come due is used up even when nobody waits for it: the case with tick 999
    // keeps EV_TIMER in the mission's events, and its wake tick is reset so that it cannot fire
    // twice.
    if (c.wakeTick <= 1000) {
      EXPECT_EQ(m->wakeTick, kNoWakeTick);
    }
  }
}

// --- Result codes, normal queue ------------------------------------------------------------

TEST_F(ExecutorTest, ResultCodesMoveTheNormalQueueOn) {
  // ScriptA starts in state 5, which tells the codes apart: MR_RESTART gives 0, MR_NEXT_STATE
  // gives 6, and MR_CONTINUE, 4 and MR_ROTATE leave 5. Code 8 acts like MR_DONE, while 10 and -1
  // empty both queues like MR_CLEAR_ALL. The state column has no effect in rows where ScriptA is
  // gone.
  struct Case {
    int32_t code;
    Types after;  // the normal queue afterwards, "ScriptA" returning the code, then B, C
    bool nextRan;  // ScriptB ran in the same tick
    uint8_t state;
  } cases[] = {
      {MR_RESTART, {T("ScriptA"), T("ScriptB"), T("ScriptC")}, false, 0},
      {MR_NEXT_STATE, {T("ScriptA"), T("ScriptB"), T("ScriptC")}, false, 6},
      {MR_CONTINUE, {T("ScriptA"), T("ScriptB"), T("ScriptC")}, false, 5},
      {4, {T("ScriptA"), T("ScriptB"), T("ScriptC")}, false, 5},
      {MR_DONE, {T("ScriptB"), T("ScriptC")}, true, 0},
      {8, {T("ScriptB"), T("ScriptC")}, true, 0},
      {MR_ROTATE, {T("ScriptB"), T("ScriptC"), T("ScriptA")}, true, 5},
      {MR_CLEAR_ALL, {}, false, 0},
      {MR_UNREACHABLE, {T("ScriptB"), T("ScriptC")}, true, 0},
      {10, {}, false, 0},
      {-1, {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Mission_ClearQueue(&u, 1);
    w.calls.clear();
    UnitMission* a = Queue("ScriptA");
    a->state = 5;
    Queue("ScriptB");
    Queue("ScriptC");
    // This mission is a witness for the other queue: it has to survive every code except those
    // that clear the whole unit.
    Mission_Give(T("ScriptBg"), 1, &u, nullptr, nullptr, 0, 0);
    u.backgroundMissions->SleepFor(100);
    w.Script("ScriptA", [&](Unit*, UnitMission* self, uint32_t) {
      // Set before returning, so that codes which keep ScriptA at the head find it asleep and the
      // pass ends there instead of calling it again.
      self->waitMask = EV_ARRIVED;
      return c.code;
    });
    w.Script("ScriptB", [](Unit*, UnitMission* self, uint32_t) {
      self->waitMask = EV_ARRIVED;
      return MR_CONTINUE;
    });
    Mission_RunQueue(&u);
    EXPECT_EQ(MissionWorld::Types(u.missions), c.after);
    // The size test comes first because the codes that keep or clear the queue leave a single
    // call, and w.calls[1] would then be out of range.
    EXPECT_EQ(w.calls.size() > 1 && w.calls[1].type == T("ScriptB"), c.nextRan);
    bool cleared = c.code == MR_CLEAR_ALL || c.code == 10 || c.code == -1;
    EXPECT_EQ(u.backgroundMissions == nullptr, cleared);
    // ScriptA is looked up by type since it may be at the head, at the back after a rotation, or
    // gone. For the codes that removed it nothing matches and no state is compared.
    for (UnitMission* m : MissionWorld::Missions(u.missions))
      if (m->type == T("ScriptA")) {
        EXPECT_EQ(m->state, c.state);
      }
  }
}

TEST_F(ExecutorTest, CodeThreeSleepsThirtyToFortyFourTicks) {
  UnitMission* m = Queue("ScriptA");
  w.Script("ScriptA", [](Unit*, UnitMission*, uint32_t) { return MR_SLEEP; });
  // The same seed is used twice: once to learn the number, once for the executor to draw it. This
  // works as long as the sleep is the first draw of the pass. Math_Random(15) yields 0 to 14, so
  // the wake tick lies between 1030 and 1044.
  Math_SeedRandom(99);
  int32_t draw = Math_Random(15);
  Math_SeedRandom(99);
  Mission_RunQueue(&u);
  EXPECT_EQ(w.calls.size(), 1u);
  EXPECT_EQ(m->waitMask, EV_TIMER);
  EXPECT_EQ(m->wakeTick, 1030u + uint32_t(draw));
  EXPECT_LE(m->wakeTick, 1044u);
}

TEST_F(ExecutorTest, CodeNineOnTheLastMissionSleepsAndStartsOver) {
  UnitMission* m = Queue("ScriptA");
  m->state = 4;
  // The first run starts in state 4 and reports the goal as unreachable. The second run is
  // recognised by state 0 together with the flag the executor has set, and ends the mission.
  w.Script("ScriptA", [](Unit*, UnitMission* self, uint32_t) {
    if (self->state == 0 && (self->flags & MF_UNREACHABLE)) return MR_DONE;
    return MR_UNREACHABLE;
  });
  Mission_RunQueue(&u);
  // With another mission behind it the same code would remove this one, as the table above shows;
  // as the last in the queue it is kept for another try, 30 to 59 ticks later.
  ASSERT_EQ(u.missions, m);
  EXPECT_EQ(m->state, 0);
  EXPECT_TRUE(m->flags & MF_UNREACHABLE);
  EXPECT_GE(m->wakeTick, 1030u);
  EXPECT_LE(m->wakeTick, 1059u);
  uint32_t wake = m->wakeTick;
  // One tick early must not wake it, the exact tick must. The passed EV_TIMER shows that the
  // executor itself had set the mask, as the handler sets none.
  w.SetTime(wake - 1);
  Mission_RunQueue(&u);
  EXPECT_EQ(w.calls.size(), 1u);
  w.SetTime(wake);
  Mission_RunQueue(&u);
  EXPECT_EQ(w.calls.size(), 2u);
  EXPECT_EQ(w.calls[1].events, EV_TIMER);
  EXPECT_EQ(u.missions, nullptr);
}

TEST_F(ExecutorTest, ALegThatRotatesKeepsWhatItsHandlerLeft) {
  UnitMission* first = Queue("ScriptA");
  Queue("ScriptB");
  Queue("ScriptC");
  // The three fields are given unusual values so that a reset on rotation would show. A rotated
  // mission must come back to the head with its state, its mask and the events it has collected.
  w.Script("ScriptA", [](Unit*, UnitMission* self, uint32_t) {
    self->state = 9;
    self->waitMask = EV_ARRIVED;
    self->events = EV_TARGET_GONE;
    return MR_ROTATE;
  });
  w.Script("ScriptB", [](Unit*, UnitMission* self, uint32_t) {
    self->waitMask = EV_ARRIVED;
    return MR_CONTINUE;
  });
  Mission_RunQueue(&u);
  EXPECT_EQ(MissionWorld::Types(u.missions), (Types{T("ScriptB"), T("ScriptC"), T("ScriptA")}));
  EXPECT_EQ(first->state, 9);
  EXPECT_EQ(first->waitMask, EV_ARRIVED);
  EXPECT_EQ(first->events, EV_TARGET_GONE);
  EXPECT_EQ(CalledTypes(), (Types{T("ScriptA"), T("ScriptB")}));
}

TEST_F(ExecutorTest, PatrolLegsCycleInTheOrderGiven) {
  for (const char* t : {"ScriptA", "ScriptB", "ScriptC"}) {
    Queue(t);
    // A leg takes two calls. The first, without EV_TIMER, sleeps one tick; the second sees the
    // timer and rotates, after which the next leg gets its first call in the same pass.
    w.Script(t, [](Unit*, UnitMission* self, uint32_t events) {
      if (!(events & EV_TIMER)) {  // arrive next tick
        self->SleepFor(1);
        return MR_CONTINUE;
      }
      return MR_ROTATE;
    });
  }
  // Seven passes give six arrivals: tick 1000 starts ScriptA, which arrives at 1001 as ScriptB
  // starts, and so on until ScriptC arrives for the second time at 1006.
  for (uint32_t tick = 1000; tick < 1007; ++tick) {
    w.SetTime(tick);
    Mission_RunQueue(&u);
  }
  // Each tick: the head arrives (rotates) and the next one starts its leg.
  Types arrivals;
  for (size_t i = 0; i < w.calls.size(); ++i)
    if (w.calls[i].events & EV_TIMER) arrivals.push_back(w.calls[i].type);
  EXPECT_EQ(arrivals, (Types{T("ScriptA"), T("ScriptB"), T("ScriptC"), T("ScriptA"), T("ScriptB"), T("ScriptC")}));
}

TEST_F(ExecutorTest, APushInFrontThenRestartRunsTheNewMissionAtOnce) {
  UnitMission* a = Queue("ScriptA");
  a->state = 3;
  // When the code is handled, the head is no longer the mission that returned it. The restart has
  // to reset ScriptA, from state 3 to 0, and leave the newly pushed ScriptB alone, which then runs
  // in the same pass.
  w.Script("ScriptA", [](Unit* unit, UnitMission* self, uint32_t) {
    if (self->state == 0) {
      self->waitMask = EV_ARRIVED;
      return MR_CONTINUE;
    }
    Mission_PushFront(unit, new UnitMission(MissionWorld::Type("ScriptB"), nullptr, nullptr, 0, 0, 0));
    return MR_RESTART;
  });
  w.Script("ScriptB", [](Unit*, UnitMission* self, uint32_t) {
    self->waitMask = EV_ARRIVED;
    return MR_CONTINUE;
  });
  Mission_RunQueue(&u);
  EXPECT_EQ(CalledTypes(), (Types{T("ScriptA"), T("ScriptB")}));
  EXPECT_EQ(a->state, 0);
  EXPECT_EQ(MissionWorld::Types(u.missions), (Types{T("ScriptB"), T("ScriptA")}));
}

// --- Default missions ----------------------------------------------------------------------

TEST_F(ExecutorTest, AnIdleLocalUnitGetsItsDefaultMissionForTheNextTick) {
  w.unitType.defaultmissiontype = T("ScriptA");
  Queue("ScriptB");  // ends at its first run
  Mission_RunQueue(&u);
  ASSERT_EQ(MissionWorld::Types(u.missions), Types{T("ScriptA")});
  // The default is queued when the pass has run the queue dry, and is not called until the next
  // pass, so the call list still holds just ScriptB here.
  EXPECT_TRUE(u.missions->flags & MF_DEFAULT);
  EXPECT_EQ(CalledTypes(), Types{T("ScriptB")});
  Mission_RunQueue(&u);  // the default ends; a fresh one is queued
  EXPECT_EQ(CalledTypes(), (Types{T("ScriptB"), T("ScriptA")}));
  EXPECT_EQ(MissionWorld::Types(u.missions), Types{T("ScriptA")});
}

TEST_F(ExecutorTest, OnlyActiveLocalPlayersUnitsGetADefaultMission) {
  // Three conditions must hold together: the player is in use, it is run by a human or computer on
  // this machine, and the unit type names a default other than 0.
  struct Case {
    int32_t inUse;
    uint8_t controller;
    uint8_t defaultType;
    bool given;
  } cases[] = {
      {1, kControllerHuman, T("Standby"), true},      {1, kControllerComputer, T("Standby"), true},
      {1, kControllerRemote, T("Standby"), false},    {1, kControllerNone, T("Standby"), false},
      {0, kControllerHuman, T("Standby"), false},     {1, kControllerHuman, 0, false},
  };
  for (const Case& c : cases) {
    // Without this, the default given in one case would still be queued in the next and be taken
    // for a new one.
    Mission_ClearQueue(&u, 1);
    u.owner->inUse = c.inUse;
    u.owner->controller = c.controller;
    w.unitType.defaultmissiontype = c.defaultType;
    Mission_RunQueue(&u);
    EXPECT_EQ(u.missions != nullptr, c.given) << c.controller << " " << c.inUse;
  }
}

TEST_F(ExecutorTest, ABackgroundDefaultIsQueuedOnce) {
  w.unitType.defaultmissiontype = T("ScriptBg");
  // A background default leaves the normal queue empty, so the unit looks idle on every pass. The
  // executor must notice the one already waiting in the other queue, or five passes would pile up
  // five missions.
  for (int tick = 0; tick < 5; ++tick) Mission_RunQueue(&u);
  EXPECT_EQ(u.missions, nullptr);
  ASSERT_EQ(MissionWorld::Types(u.backgroundMissions), Types{T("ScriptBg")});
  EXPECT_TRUE(u.backgroundMissions->flags & MF_DEFAULT);
  Mission_RunBackground(&u);  // it ends; the next pass queues another
  EXPECT_EQ(u.backgroundMissions, nullptr);
  Mission_RunQueue(&u);
  EXPECT_EQ(MissionWorld::Types(u.backgroundMissions), Types{T("ScriptBg")});
}

// --- Background queue ----------------------------------------------------------------------

TEST_F(ExecutorTest, BackgroundMissionsWakeOnTheirTimerOnly) {
  Mission_Give(T("ScriptBg"), 1, &u, nullptr, nullptr, 0, 0);
  UnitMission* m = u.backgroundMissions;
  m->SleepFor(5);
  // Bait for the executor: EV_ARRIVED is both waited for and present, which would wake a normal
  // mission at once. Here the pass at 1000 calls nothing, and the one at 1005 wakes the mission by
  // its timer.
  m->waitMask |= EV_ARRIVED;
  m->events = EV_ARRIVED;
  u.eventBits = EV_WEAPON_FIRED;
  w.Script("ScriptBg", [](Unit*, UnitMission* self, uint32_t) {
    self->SleepFor(10);
    return MR_NEXT_STATE;
  });
  Mission_RunBackground(&u);
  EXPECT_TRUE(w.calls.empty());
  w.SetTime(1005);
  Mission_RunBackground(&u);
  ASSERT_EQ(w.calls.size(), 1u);
  // The handler gets no event bits, not even EV_TIMER, and neither the mission's events nor the
  // unit's pending bits are consumed.
  EXPECT_EQ(w.calls[0].events, 0u);
  EXPECT_EQ(m->state, 1);
  EXPECT_EQ(m->events, EV_ARRIVED);
  EXPECT_EQ(u.eventBits, EV_WEAPON_FIRED);
  EXPECT_EQ(m->wakeTick, 1015u);
}

TEST_F(ExecutorTest, ResultCodesMoveTheBackgroundQueueOn) {
  // Unlike in the normal queue, a mission that stays does not block the one behind it. MR_ROTATE
  // and MR_CLEAR_ALL remove the mission and end the pass, but do not touch the normal queue;
  // unknown codes such as 42 and -7 remove it and go on.
  struct Case {
    int32_t code;
    bool removed;
    bool nextRan;  // the mission behind it ran in the same tick
  } cases[] = {
      {MR_RESTART, false, true},    {MR_NEXT_STATE, false, true}, {MR_CONTINUE, false, true},
      {MR_SLEEP, false, true},      {4, false, true},             {MR_DONE, true, true},
      {8, true, true},              {MR_ROTATE, true, false},     {MR_CLEAR_ALL, true, false},
      {MR_UNREACHABLE, true, true}, {42, true, true},             {-7, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Mission_ClearQueue(&u, 1);
    w.calls.clear();
    auto* first = new UnitMission(T("ScriptBg"), nullptr, nullptr, 0, 0, 0);
    // Both missions share one script, so this mark tells the handler which of them should return
    // the code under test.
    first->param1 = 1;
    Mission_Append(&u, first);
    auto* second = new UnitMission(T("ScriptBg"), nullptr, nullptr, 0, 0, 0);
    Mission_Append(&u, second);
    Queue("ScriptA");
    w.Script("ScriptBg", [&](Unit*, UnitMission* self, uint32_t) {
      // Sleeping first keeps either mission from being called twice in a pass, so the count is 2
      // or 1 depending on the second one alone.
      self->SleepFor(10);
      return self->param1 == 1 ? c.code : MR_CONTINUE;
    });
    Mission_RunBackground(&u);
    // Compared by address without following the pointer, since the mission may be destroyed by
    // now.
    EXPECT_EQ(u.backgroundMissions != first, c.removed);
    EXPECT_EQ(w.calls.size(), c.nextRan ? 2u : 1u);
    EXPECT_EQ(MissionWorld::Types(u.missions), Types{T("ScriptA")});  // the normal queue stays
  }
}

// --- Handlers that change their own unit ---------------------------------------------------

TEST_F(ExecutorTest, AHandlerThatRemovesItselfAndGivesAnOrder) {
  Queue("ScriptA");
  Queue("ScriptC");
  // After the removal self is gone and the order has replaced the rest of the queue, ScriptC
  // included. MR_DONE must therefore not be applied to the current head, or the fresh ScriptB
  // would be lost before it ran.
  w.Script("ScriptA", [](Unit* unit, UnitMission* self, uint32_t) {
    Mission_Remove(unit, self);
    Mission_Give(MissionWorld::Type("ScriptB"), 0, unit, nullptr, nullptr, 0, 0);
    return MR_DONE;  // no second removal
  });
  w.Script("ScriptB", [](Unit*, UnitMission* self, uint32_t) {
    self->waitMask = EV_ARRIVED;
    return MR_NEXT_STATE;
  });
  Mission_RunQueue(&u);
  EXPECT_EQ(CalledTypes(), (Types{T("ScriptA"), T("ScriptB")}));
  EXPECT_EQ(MissionWorld::Types(u.missions), Types{T("ScriptB")});
  EXPECT_EQ(u.missions->state, 1);
}

TEST_F(ExecutorTest, AHandlerThatKillsItsUnit) {
  Queue("ScriptA");
  Mission_Give(T("ScriptBg"), 1, &u, nullptr, nullptr, 0, 0);
  w.unitType.defaultmissiontype = T("ScriptB");
  // The returned MR_NEXT_STATE refers to a mission that no longer exists, so the executor must
  // check that it is still queued before changing its state. A type index of 0 also has to stop
  // the default mission and the background pass.
  w.Script("ScriptA", [](Unit* unit, UnitMission*, uint32_t) {
    Mission_ClearQueue(unit, 1);  // what death does, then the slot is freed
    unit->typeIndex = 0;
    return MR_NEXT_STATE;
  });
  Mission_RunQueue(&u);
  Mission_RunBackground(&u);
  EXPECT_EQ(u.missions, nullptr);  // no default mission for a dead unit
  EXPECT_EQ(u.backgroundMissions, nullptr);
  EXPECT_EQ(w.calls.size(), 1u);
  u.typeIndex = 1;
}

TEST_F(ExecutorTest, AHandlerThatClearsItsQueueAndGoesOn) {
  Queue("ScriptA");
  Queue("ScriptB");
  w.unitType.defaultmissiontype = T("ScriptC");
  // The unit lives on in this case. The code for the destroyed mission is ignored, ScriptB is gone
  // without a call, and the empty queue earns the default as usual.
  w.Script("ScriptA", [](Unit* unit, UnitMission*, uint32_t) {
    Mission_ClearQueue(unit, 1);
    return MR_NEXT_STATE;
  });
  Mission_RunQueue(&u);
  EXPECT_EQ(CalledTypes(), Types{T("ScriptA")});
  EXPECT_EQ(MissionWorld::Types(u.missions), Types{T("ScriptC")});  // the next default, queued for later
}

TEST_F(ExecutorTest, AHandlerThatNeverSleepsRunsSixtyFourTimesATick) {
  UnitMission* m = Queue("ScriptA");
  Queue("ScriptB");
  w.Script("ScriptA", [](Unit*, UnitMission*, uint32_t) { return MR_RESTART; });
  testing::internal::CaptureStderr();
  Mission_RunQueue(&u);
  std::string first = testing::internal::GetCapturedStderr();
  // At the cap the executor forces a sleep of one tick on the mission, here until 1001, so a
  // handler stuck in a loop delays the game but cannot hang it. ScriptB gets no turn, or the count
  // would be higher.
  EXPECT_EQ(w.calls.size(), size_t(kMissionCallCap));
  EXPECT_EQ(m->waitMask, EV_TIMER);
  EXPECT_EQ(m->wakeTick, 1001u);
  EXPECT_NE(first.find("ScriptA"), std::string::npos);
  Mission_RunQueue(&u);  // it waits for the next tick
  EXPECT_EQ(w.calls.size(), size_t(kMissionCallCap));
  w.SetTime(1001);
  testing::internal::CaptureStderr();
  Mission_RunQueue(&u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // reported once per type
  EXPECT_EQ(w.calls.size(), size_t(2 * kMissionCallCap));
  // The first call of the second batch, at the index just past the first one, which was woken by
  // the forced timer.
  EXPECT_EQ(w.calls[kMissionCallCap].events, EV_TIMER);
}

TEST_F(ExecutorTest, ALoneRotatingLegWithoutAMaskIsCapped) {
  Queue("ScriptA");
  // Alone in the queue, a rotated mission is the head again at once, so the pass would not end
  // without the cap.
  w.Script("ScriptA", [](Unit*, UnitMission*, uint32_t) { return MR_ROTATE; });
  testing::internal::CaptureStderr();
  Mission_RunQueue(&u);
  // Ends the capture and drops the text; the report comes once per type, so this test expects
  // nothing of it.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(w.calls.size(), size_t(kMissionCallCap));
}

TEST_F(ExecutorTest, ABackgroundHandlerThatNeverSleepsIsCapped) {
  Mission_Give(T("ScriptBg"), 1, &u, nullptr, nullptr, 0, 0);
  UnitMission* m = u.backgroundMissions;
  w.Script("ScriptBg", [](Unit*, UnitMission*, uint32_t) { return MR_CONTINUE; });  // never sleeps
  testing::internal::CaptureStderr();
  Mission_RunBackground(&u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ScriptBg"), std::string::npos);
  EXPECT_EQ(w.calls.size(), size_t(kMissionCallCap));
  // The same forced sleep as in the normal queue, so the second pass in this tick adds no calls.
  EXPECT_EQ(m->wakeTick, 1001u);
  Mission_RunBackground(&u);
  EXPECT_EQ(w.calls.size(), size_t(kMissionCallCap));
}

TEST_F(ExecutorTest, ACleanupCallThatRemovesTheMissionBehind) {
  // Destroying the head calls its clean-up, which removes the next mission: both go, once.
  UnitMission* head = Queue("ScriptCleanup");
  Queue("ScriptB");
  head->waitMask = EV_CLEANUP | EV_ARRIVED;
  // The test counts on the head being unlinked before its clean-up call, so that unit->missions is
  // already ScriptB. Code that clears a queue must read the head afresh after each removal,
  // because a saved next pointer could lead to a destroyed mission.
  w.Script("ScriptCleanup", [](Unit* unit, UnitMission*, uint32_t events) {
    if (events == EV_CLEANUP) Mission_Remove(unit, unit->missions);
    return MR_DONE;
  });
  Mission_Give(T("ScriptC"), 0, &u, nullptr, nullptr, 0, 0);
  EXPECT_EQ(MissionWorld::Types(u.missions), Types{T("ScriptC")});
}

}  // namespace
