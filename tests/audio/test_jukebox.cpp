/*
 * Plays generated wave files as the tracks of a music disc and checks how AudioManager chooses,
 * fades, pauses and restarts them. The files lie in the content folder's music directory or in a
 * mounted archive, and have to exist before OpenCd looks for them. Time moves by hand: rendering
 * frames advances the playing track, while g_now and Env_RunTimers advance the timers. Results are
 * read from AudioManager's fields and, independently, from the device's answers to status
 * commands. The later tests go through the session code, which keeps a list of discs with their
 * track moods and saves it in the registry.
 */
#include "audio/jukebox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/audiomanager.h"
#include "foundation/archive.h"
#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "platform/cdaudio.h"
#include "platform/registry.h"
#include "platform/sound.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "session/game.h"
#include "session/modes.h"
#include "tests/support/data_folder.h"
#include "tests/support/sound_builder.h"

namespace {
// Clock time in milliseconds; it stands still until a test adds to it.
uint64_t g_now = 0;
uint64_t FakeClock() { return g_now; }

// Tracks of 100 ms at 1000 Hz: 100 frames each.
class Jukebox : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ASSERT_TRUE(SoundMixer_SetOutput({1000, 16, 1}));
    // Saved disc lists go to a registry in memory that starts empty for each test.
    RegStore_SetBackend(&store_);
    g_now = 1000000;
    // The fake clock is in place before the timers are set up, so they have no real time to start
    // from.
    Sys_SetClock(FakeClock);
    Env_InitTimers(30);
    audio_ = std::make_unique<AudioManager>();
    g_gameState->header.audioManager = audio_.get();
  }
  void TearDown() override {
    audio_->Shutdown();
    // The global pointer is cleared before the manager is destroyed, so nothing can reach it
    // through the game state afterwards.
    g_gameState->header.audioManager = nullptr;
    audio_.reset();
    while (Win_PeekMessage(&msg_)) Win_GetMessage(&msg_);
    Sys_SetClock(nullptr);
    // The backend is global but store_ belongs to the fixture, so it is detached before the
    // fixture goes.
    RegStore_SetBackend(nullptr);
    DataFolderTest::TearDown();
  }
  // A disc of `audio` tracks, after a data track when asked.
  void Disc(int audio, bool dataFirst) {
    int n = 1;
    if (dataFirst) Content("music/track01.dat", {0});
    // The number in the file name is the disc's track number. With a data track the audio files
    // start at track02, so Disc(9, true) makes tracks 1 to 10.
    for (n = dataFirst ? 2 : 1; audio > 0; ++n, --audio) {
      char name[32];
      std::snprintf(name, sizeof name, "music/track%02d.wav", n);
      // 100 bytes of 8-bit mono at 1000 Hz last 100 ms. The sample value differs from track to
      // track.
      Content(name, BuildPcmWave(1, 1000, 8, std::vector<uint8_t>(100, uint8_t(0x80 + n))));
    }
  }
  // Asks the device itself, so a test can tell what really plays from what AudioManager has
  // recorded.
  std::string Status(const char* what) {
    char answer[64];
    const std::string command = std::string("status cdaudio ") + what;
    EXPECT_EQ(CdAudio_SendString(command.c_str(), answer, sizeof answer), 0) << what;
    return answer;
  }
  // The output is mono at 1000 Hz, so one frame is one millisecond. The fake clock does not move
  // with it.
  void RenderMs(int ms) {
    std::vector<int16_t> out(static_cast<size_t>(ms));
    SoundMixer_Render(out.data(), ms);
  }
  // Only a pointer is passed, without a count, so give one mood for each track of the disc, track
  // 1 first.
  void Moods(std::initializer_list<uint8_t> moods) { audio_->SetTrackMoods(std::data(moods)); }

  MemoryRegistry store_;
  std::unique_ptr<AudioManager> audio_;
  WinMessage msg_;
};

TEST_F(Jukebox, TracksAreFoundInTheArchivesToo) {
  std::vector<FixtureFile> tracks;
  for (const char* name : {"music\\track01.wav", "music\\track02.wav"})
    tracks.push_back({name, BuildPcmWave(1, 1000, 8, std::vector<uint8_t>(100, 0x90))});
  ASSERT_TRUE(Fixture_BuildArchive(content_ + "/music.opk", tracks, 0, 1));
  OPENRIDUDEVA* archive = File_MountArchive("music.opk", 1);
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(audio_->OpenCd(), 1);
  EXPECT_EQ(audio_->GetCdTrackCount(), 2);
  EXPECT_EQ(audio_->PlayCdTracks(2, 1), 1);
  EXPECT_EQ(Status("mode"), "playing");
  audio_->CloseCd();
  // The disc is closed first, because its tracks are read from this archive.
  File_UnmountArchive(archive);
}

TEST_F(Jukebox, NoMusicFolderMeansNoDisc) {
  EXPECT_EQ(audio_->OpenCd(), 0);
  EXPECT_EQ(audio_->cdOpen, 0);
  EXPECT_EQ(audio_->GetCdTrackCount(), 0);
}

TEST_F(Jukebox, ADataTrackFirstLeavesNineOfTenAndShiftsThePlays) {
  Disc(9, true);
  ASSERT_EQ(audio_->OpenCd(), 1);
  // The disc has ten tracks, but the data track is not counted. Usable track n is disc track n +
  // dataTrackOffset, so track 1 here is disc track 2.
  EXPECT_EQ(audio_->GetCdTrackCount(), 9);
  EXPECT_EQ(audio_->dataTrackOffset, 1);
  EXPECT_EQ(audio_->GetCurrentTrack(), 0);  // nothing played yet
  EXPECT_NE(audio_->GetDiscSerial(), 0u);
  ASSERT_EQ(audio_->PlayCdTracks(1, 1), 1);
  EXPECT_EQ(Status("mode"), "playing");
  EXPECT_EQ(Status("current track"), "2");  // disc track 2, up to disc track 3
  EXPECT_EQ(audio_->cdState, 1);
  RenderMs(100);
  audio_->ReapVoices();  // the device notices the end of track 2, which was all it played
  EXPECT_EQ(Status("mode"), "stopped");
  // Peeking fills msg_ but leaves the message queued. The test hands it to OnWindowMessage itself,
  // and TearDown empties the queue.
  ASSERT_TRUE(Win_PeekMessage(&msg_));
  EXPECT_EQ(msg_.message, uint32_t(WIN_MSG_MCINOTIFY));
  // 1 is the MCI notify code for a command that completed.
  EXPECT_EQ(msg_.wParam, 1u);
  // Sequential play goes on with the next usable track.
  audio_->OnWindowMessage(msg_.message, msg_.wParam);
  EXPECT_EQ(audio_->GetCurrentTrack(), 2);
  EXPECT_EQ(Status("current track"), "3");
}

TEST_F(Jukebox, WithoutADataTrackTheLastTrackPlaysWithoutAnEnd) {
  Disc(3, false);
  ASSERT_EQ(audio_->OpenCd(), 1);
  EXPECT_EQ(audio_->dataTrackOffset, 0);
  EXPECT_EQ(audio_->GetCdTrackCount(), 3);
  // "to 4" would name a track the disc does not have, and the device would refuse the play.
  EXPECT_EQ(audio_->PlayCdTracks(3, 1), 1);
  EXPECT_EQ(Status("current track"), "3");
}

TEST_F(Jukebox, PlayModesChooseTheirTracks) {
  Disc(4, false);
  ASSERT_EQ(audio_->OpenCd(), 1);
  audio_->SetCdPlayMode(3);
  // With no track chosen, mode 3 falls back to track 1 and records it as the choice.
  audio_->chosenTrack = 0;
  audio_->PlayNextCdTrack();
  EXPECT_EQ(audio_->GetChosenTrack(), 1);
  EXPECT_EQ(Status("current track"), "1");
  audio_->SetChosenTrack(5);  // past the disc: not taken
  EXPECT_EQ(audio_->GetChosenTrack(), 1);
  audio_->SetChosenTrack(3);
  audio_->PlayNextCdTrack();  // playing, but not the chosen one
  EXPECT_EQ(Status("current track"), "3");
  // Mode 4 with no track of the wanted mood stops the music.
  Moods({1, 1, 2, 3});
  // The wanted mood is still 0 and the list has no 0, so there is nothing to pick.
  audio_->SetCdPlayMode(4);
  audio_->PlayNextCdTrack();
  EXPECT_EQ(Status("mode"), "stopped");
  EXPECT_EQ(audio_->cdState, 0);
  EXPECT_EQ(audio_->GetCurrentTrack(), 1);
}

TEST_F(Jukebox, SequentialPlayEndsTheDiscAfterItsLastTrack) {
  Disc(2, false);
  ASSERT_EQ(audio_->OpenCd(), 1);
  // Sequential play steps on from currentTrack before playing. From 2 of 2 there is no next track,
  // so the music stops and currentTrack returns to 1.
  audio_->currentTrack = 2;
  audio_->PlayNextCdTrack();
  EXPECT_EQ(Status("mode"), "stopped");
  EXPECT_EQ(audio_->GetCurrentTrack(), 1);
  audio_->PlayNextCdTrack();  // the next request starts at track 2 after 1
  EXPECT_EQ(Status("current track"), "2");
}

TEST_F(Jukebox, BattleToNormalFadesWaitsThenPicksANormalTrack) {
  Disc(6, false);
  ASSERT_EQ(audio_->OpenCd(), 1);
  Moods({1, 1, 1, 0, 0, 0});
  audio_->SetCdPlayMode(4);
  audio_->SetCdVolume(18000, 0);
  // Set directly, so the manager is already in the battle mood without starting a fade.
  audio_->wantedMood = 1;
  audio_->PlayCdTracks(1, 1);
  audio_->SetMusicMood(0);
  EXPECT_EQ(audio_->cdFade, -1000);
  // The fade step is the volume divided by 18: 18000 / 18 = 1000. After 17 steps 1000 is left, and
  // the 18th reaches zero and ends the fade.
  for (int step = 1; step <= 17; ++step) audio_->FadeStep();
  EXPECT_EQ(CdAudio_GetVolume() & 0xFFFF, 1000u);
  EXPECT_EQ(audio_->SetCdVolume(5, 0), 1);  // ignored during the fade
  // The remembered volume has to survive the fade, because the next track is started at it.
  EXPECT_EQ(audio_->cdVolume, 18000);
  audio_->FadeStep();
  EXPECT_EQ(audio_->cdFade, 0);
  EXPECT_EQ(CdAudio_GetVolume() & 0xFFFF, 0u);
  EXPECT_EQ(Status("current track"), "1");  // silence first: 120 timer units
  // At 30 timer units a second, 120 units are 4000 ms: 3900 is just short of the wait, and the
  // further 200 passes it.
  g_now += 3900;
  Env_RunTimers();
  EXPECT_EQ(Status("current track"), "1");
  g_now += 200;
  Env_RunTimers();
  const int track = audio_->GetCurrentTrack();
  // Tracks 4 to 6 have mood 0 and any of them may be picked, so the test checks a bound and not
  // one number.
  EXPECT_GE(track, 4);
  EXPECT_EQ(Status("current track"), std::to_string(track));
  EXPECT_EQ(CdAudio_GetVolume() & 0xFFFF, 18000u);
}

TEST_F(Jukebox, NormalToBattlePicksABattleTrackRightAfterTheFade) {
  Disc(6, false);
  ASSERT_EQ(audio_->OpenCd(), 1);
  Moods({0, 0, 0, 1, 1, 1});
  audio_->SetCdPlayMode(4);
  audio_->SetCdVolume(18000, 0);
  audio_->PlayCdTracks(1, 1);
  audio_->SetMusicMood(1);
  // The clock does not move here: the 18th step itself has to start the new track, without the
  // silent wait of the other direction.
  for (int step = 1; step <= 18; ++step) audio_->FadeStep();
  EXPECT_GE(audio_->GetCurrentTrack(), 4);
  EXPECT_EQ(Status("mode"), "playing");
}

TEST_F(Jukebox, PauseAndResumeKeepThePlace) {
  Disc(3, false);
  ASSERT_EQ(audio_->OpenCd(), 1);
  audio_->PlayCdTracks(2, 1);
  RenderMs(40);
  audio_->PauseCd(1);
  // cdState is 0 when stopped, 1 when playing and 2 when paused.
  EXPECT_EQ(audio_->cdState, 2);
  EXPECT_EQ(Status("mode"), "paused");
  audio_->PlayNextCdTrack();  // paused: nothing
  EXPECT_EQ(Status("mode"), "paused");
  audio_->PauseCd(0);
  EXPECT_EQ(audio_->cdState, 1);
  EXPECT_EQ(Status("mode"), "playing");
  EXPECT_EQ(Status("current track"), "2");
  EXPECT_EQ(Status("position"), "140");  // 40 ms into track 2, which starts at 100 ms
}

TEST_F(Jukebox, ADeviceChangeStopsAndAnArrivalReadsTheDiscAgain) {
  Disc(2, false);
  ASSERT_EQ(audio_->OpenCd(), 1);
  // Static, so the lambda can count without a capture; it is reset because a static keeps its
  // value if the test is repeated in one process.
  static int calls;
  calls = 0;
  audio_->SetDiscChangeCallback([] { ++calls; });
  // Setting the callback with a disc open already calls it once.
  EXPECT_EQ(calls, 1);
  audio_->PlayCdTracks(2, 1);
  audio_->OnWindowMessage(WIN_MSG_DEVICECHANGE, 0);
  EXPECT_EQ(Status("mode"), "stopped");
  EXPECT_EQ(calls, 1);
  // 0x8000 is the Windows device arrival event. The change with 0 above stopped the music without
  // calling back.
  audio_->OnWindowMessage(WIN_MSG_DEVICECHANGE, 0x8000);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(audio_->GetCurrentTrack(), 1);
}

TEST_F(Jukebox, MoodsOnlyMoveTheMusicInMoodModeOrForMoodsTwoAndThree) {
  Disc(4, false);
  ASSERT_EQ(audio_->OpenCd(), 1);
  // Outside mode 4 a change to mood 1 is only remembered, while moods 2 and 3 start a fade in any
  // case.
  audio_->SetMusicMood(1);  // play mode 1: the track goes on, no fade
  EXPECT_EQ(audio_->GetMusicMood(), 1);
  EXPECT_EQ(audio_->cdFade, 0);
  audio_->SetMusicMood(2);
  EXPECT_NE(audio_->cdFade, 0);
  audio_->SetMusicMood(3);  // a second change during a fade: at once
  EXPECT_EQ(audio_->cdFade, 0);
}

uint32_t SerialOf(const uint8_t* lists, int record) {
  uint32_t s;
  // Copied bytewise, as a serial inside the byte block need not be aligned.
  std::memcpy(&s, lists + record * kCdListRecordSize + kCdListSerialOffset, 4);
  return s;
}

TEST_F(Jukebox, ANewDiscPushesTheOldestRecordOutAndTheGameDiscGetsItsDefaults) {
  Disc(16, true);
  ASSERT_EQ(audio_->OpenCd(), 1);
  uint8_t* lists = Game_CdTrackLists();
  std::memset(lists, 0, kCdListsSize);
  // Every record gets a made-up serial, so the list is full and the inserted disc is not in it.
  for (int i = 0; i < kCdListRecords; ++i) {
    const uint32_t serial = 100 + uint32_t(i);
    std::memcpy(lists + i * kCdListRecordSize + kCdListSerialOffset, &serial, 4);
  }
  g_gameState->settings.musicOptions = kMusicCd;
  g_gameState->settings.cdMode = 4;
  Game_RestartCdAudio();
  EXPECT_EQ(SerialOf(lists, 0), audio_->GetDiscSerial());
  // Each old record moves down one place: serial 100 goes from record 0 to 1, and the last one
  // drops out.
  for (int i = 1; i < kCdListRecords; ++i) EXPECT_EQ(SerialOf(lists, i), 100u + uint32_t(i - 1)) << i;
  for (int t = 1; t <= 16; ++t) {
    EXPECT_EQ(audio_->GetTrackMood(t), t <= 7 ? 1 : 0) << t;
    EXPECT_EQ(lists[kCdListMoodOffset + t - 1], t <= 7 ? 1 : 0) << t;
  }
  EXPECT_EQ(audio_->cdPlayMode, 4);
  EXPECT_EQ(Status("mode"), "stopped");  // no game runs
  // Saved and read back whole.
  audio_->SetTrackMood(2, 3);
  Game_SaveCdTrackLists();
  std::vector<uint8_t> saved(lists, lists + kCdListsSize);
  // Cleared so that the mood 3 set for track 2 can only come back from the saved value.
  std::memset(lists, 0, kCdListsSize);
  Game_LoadCdTrackLists();
  EXPECT_EQ(std::vector<uint8_t>(lists, lists + kCdListsSize), saved);
  EXPECT_EQ(lists[kCdListMoodOffset + 1], 3);
}

TEST_F(Jukebox, AKnownDiscComesToTheFrontWithItsMoods) {
  Disc(3, false);
  ASSERT_EQ(audio_->OpenCd(), 1);
  uint8_t* lists = Game_CdTrackLists();
  std::memset(lists, 0, kCdListsSize);
  for (int i = 0; i < 6; ++i) {
    // The disc's own serial sits in record 5. Moving it to the front shifts records 0 to 4 down by
    // one, so 104 ends in record 5.
    const uint32_t serial = i == 5 ? audio_->GetDiscSerial() : 100 + uint32_t(i);
    std::memcpy(lists + i * kCdListRecordSize + kCdListSerialOffset, &serial, 4);
  }
  // Moods are stored from track 1 on: offset 0 is track 1 and offset 2 is track 3. Track 2 keeps
  // 0.
  lists[5 * kCdListRecordSize + kCdListMoodOffset] = 2;
  lists[5 * kCdListRecordSize + kCdListMoodOffset + 2] = 3;
  g_gameState->gameMode = kModeInGame;
  g_gameState->networkFlags = kNetFlagStartRequested;
  g_gameState->settings.musicOptions = kMusicCd;
  g_gameState->settings.cdMode = 1;
  Game_RestartCdAudio();
  EXPECT_EQ(SerialOf(lists, 0), audio_->GetDiscSerial());
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(SerialOf(lists, i), 100u + uint32_t(i - 1));
  EXPECT_EQ(audio_->GetTrackMood(1), 2);
  EXPECT_EQ(audio_->GetTrackMood(2), 0);
  EXPECT_EQ(audio_->GetTrackMood(3), 3);
  EXPECT_EQ(Status("mode"), "playing");  // a game runs
  g_gameState->networkFlags = 0;
}

TEST_F(Jukebox, AShortOrMissingListReadsAsZeros) {
  uint8_t* lists = Game_CdTrackLists();
  // Filled with 7 so that zeros afterwards prove the load wrote the whole block, even with nothing
  // stored.
  std::memset(lists, 7, kCdListsSize);
  Game_LoadCdTrackLists();
  EXPECT_EQ(std::vector<uint8_t>(lists, lists + kCdListsSize), std::vector<uint8_t>(kCdListsSize, 0));
  const uint8_t shortList[10] = {1};
  Reg_WriteBinary(kProductSubKey, "CDLISTS", shortList, sizeof shortList);
  std::memset(lists, 7, kCdListsSize);
  Game_LoadCdTrackLists();
  // A stored value of the wrong length is dropped whole: its first byte, 1, does not get through.
  EXPECT_EQ(lists[0], 0);
}

TEST(CdAudioCommands, BadCommandsAreRefused) {
  char answer[8];
  for (const char* c : {"", "open", "open cd", "play cdaudio", "status cdaudio", "bogus cdaudio",
                        "set cdaudio time format frames"})
    EXPECT_NE(CdAudio_SendString(c, answer, sizeof answer), 0) << c;
  // The buffer starts uninitialised, so the last refused command must itself have written the
  // empty string.
  EXPECT_STREQ(answer, "");
}
}  // namespace
