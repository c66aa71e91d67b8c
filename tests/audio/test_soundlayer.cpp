/*
 * Runs the sound layer against a real AudioManager and software mixer, but without a device
 * thread, so a test can render a few frames and compare exact sample values. SoundLayer prepares
 * the game state, a small map, two raw files and the manager; its tests cover the sound table, the
 * volume and mode gates, positions on the map, the system player and the sound message. Speech
 * adds units and a sound category, and drives the reply queue by calling Sound_UnitReply, setting
 * the game clock and then calling Sound_UpdateSpeech.
 */
#include "audio/sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "audio/audiomanager.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "net/messages.h"
#include "platform/sound.h"
#include "tests/support/data_folder.h"
#include "tests/support/sound_builder.h"
#include "world/messagelog.h"
#include "world/sounds.h"

namespace {
constexpr int kRate = 11025;  // the rate of raw files: one output frame a sample

// A 64 x 64 plot-cell map (1024 pixels square) whose mapped bits the test sets, a viewing
// player 0, a view of 20 x 15 cells at (0, 0), sounds in "sounds".
class SoundLayer : public DataFolderTest {
 protected:
  // The manager must stand in the game state before Sound_Init runs, and the sound files must
  // exist before a test loads them. The table count starts at 0, so the first sound a test loads
  // gets index 0.
  void SetUp() override {
    DataFolderTest::SetUp();
    SoundMixer_SetVolume(0xFFFFFFFF);
    Sound_GetBackEndChoice() = {};
    Sound_GetTable().count = 0;
    // The object is constructed inside a Mem_Alloc block, so it must not be deleted. TearDown
    // leaves it to Sound_Shutdown, which has to clear the pointer in the game state.
    void* block = Mem_Alloc("AudioManager", sizeof(AudioManager));
    audio_ = new (block) AudioManager();
    GameState& gs = *g_gameState;
    gs.header.audioManager = audio_;
    gs.settings.fxVolume = 100;
    gs.settings.soundOptions = 1 | kSoundSpeechFx;
    gs.settings.unitChat = 10;
    gs.settings.unitChatText = 10;
    gs.settings.textLines = 5;
    gs.focusPlayer = 0;
    gs.localPlayer = 0;
    gs.players[0].playerNumber = 0;
    MapState& m = gs.map;
    m.widthCells = m.heightCells = 64;
    m.viewCellsX = 20;
    m.viewCellsY = 15;
    cells_.assign(64 * 64, PlotCell{});
    m.cells = cells_.data();
    // One word for each 32-pixel cell: 1024 / 32 = 32 a side, twice as coarse as the 16-pixel plot
    // cells. At two bytes a word, mappedBytes comes to 2048.
    mapped_.assign(32 * 32, 0);
    m.mappedBits = mapped_.data();
    m.mappedBytes = uint32_t(mapped_.size() * 2);
    m.flags = 0;
    Content("sounds/boom.wav", std::vector<uint8_t>(50, 0xC0));  // raw: 64 x 256 = 16384
    Content("sounds/yes.wav", std::vector<uint8_t>(20, 0xA0));
    Sound_Init();
    ASSERT_NE(Sound_GetSpeechQueue(), nullptr);
    ASSERT_TRUE(SoundDevice_IsOpen());
    // The test mixes by hand: no device thread may play the voices meanwhile.
    SoundDevice_Close();
    ASSERT_TRUE(SoundMixer_SetOutput({kRate, 16, 1}));
  }
  void TearDown() override {
    // The samples are freed while the sound layer is still up, before Sound_Shutdown. Entries
    // whose file was not found hold a null sample and pass through here too.
    for (int i = 0; i < Sound_GetTable().count; ++i) Sound_FreeSample(Sound_GetTable().entries[i].sample);
    Sound_GetTable().count = 0;
    Sound_Shutdown();
    EXPECT_EQ(g_gameState->header.audioManager, nullptr);
    // The map and the categories point into members of the fixture, so the pointers are cleared
    // before those members are destroyed.
    g_gameState->map.cells = nullptr;
    g_gameState->map.mappedBits = nullptr;
    g_gameState->gameData.soundCategories = {};
    Sound_GetBackEndChoice() = {};
    DataFolderTest::TearDown();
  }
  // Renders four frames and returns the first, then stops the voices so that the next play in the
  // same test is measured alone. Silence gives 0.
  int16_t FirstFrame() {
    std::vector<int16_t> out(4);
    SoundMixer_Render(out.data(), 4);
    audio_->StopAllVoices();
    return out[0];
  }
  // The 32-pixel cell (c, r) becomes explored for player 0.
  void Explore(int c, int r) { mapped_[size_t(r * 32 + c)] |= 1; }

  AudioManager* audio_ = nullptr;
  std::vector<PlotCell> cells_;
  std::vector<uint16_t> mapped_;
};

TEST_F(SoundLayer, TheTableLoadsEachFileOnceAndPlaysByName) {
  const int boom = Sound_FindOrLoad("Boom", "boom");
  ASSERT_EQ(boom, 0);
  EXPECT_NE(Sound_GetTable().entries[0].sample, nullptr);
  EXPECT_EQ(Sound_FindOrLoad(nullptr, "BOOM"), 0);  // found by file name
  // A file that cannot be loaded still takes an entry, with a null sample, so the name has an
  // index but plays nothing.
  EXPECT_EQ(Sound_FindOrLoad("Missing", "nothere"), 1);
  EXPECT_EQ(Sound_GetTable().entries[1].sample, nullptr);
  Sound_PlayByName("boom");
  // 16384 x 10^(-5.85 / 20) is about 8354.
  EXPECT_EQ(FirstFrame(), 8354);  // -5.85 dB
  Sound_PlayByName("Missing");
  Sound_PlayByName("nobody");
  EXPECT_EQ(audio_->voiceCount, 0);
  EXPECT_EQ(FirstFrame(), 0);
}

TEST_F(SoundLayer, TheEffectsVolumeAndTheSoundModeGateEveryPlay) {
  Sound_FindOrLoad("Boom", "boom");
  g_gameState->settings.fxVolume = 0;
  Sound_PlayByIndex(0, 0);
  EXPECT_EQ(audio_->voiceCount, 0);
  g_gameState->settings.fxVolume = 100;
  g_gameState->settings.soundOptions = kSoundSpeechFx;  // no sound mode
  Sound_PlayByIndex(0, 0);
  EXPECT_EQ(audio_->voiceCount, 0);
  // Mode 2 also allows sound, as the looped play below shows, so the two plays in between are
  // refused for their index alone.
  g_gameState->settings.soundOptions = 2;
  Sound_PlayByIndex(kNoSound, 0);
  Sound_PlayByIndex(7, 0);  // past the table
  EXPECT_EQ(audio_->voiceCount, 0);
  Sound_PlayLoopedByName("Boom", 0);
  EXPECT_EQ(audio_->voiceCount, 1);
  EXPECT_EQ(audio_->voiceLooping[0], 1);
  Sound_StopAll();
  EXPECT_EQ(audio_->voiceCount, 0);
}

TEST_F(SoundLayer, PositionalSoundsNeedExploredGroundAndAreQuieterOutOfView) {
  Sound_FindOrLoad("Boom", "boom");
  // Positions are 16.16 fixed point in pixels: 100 / 32 gives cell 3 and 600 / 32 gives cell 18.
  // The view ends at 320 x 240, so the second point lies outside it.
  const Vec3i inView = {100 << 16, 0, 100 << 16};   // cell (3, 3), inside the 320 x 240 view
  const Vec3i outside = {600 << 16, 0, 600 << 16};  // cell (18, 18)
  const Vec3i offMap = {2000 << 16, 0, 100 << 16};
  Sound_PlayAtPosition(0, &inView, 0);
  EXPECT_EQ(audio_->voiceCount, 0);  // never explored
  Explore(3, 3);
  Explore(18, 18);
  Sound_PlayAtPosition(0, &inView, 0);
  EXPECT_EQ(FirstFrame(), 8354);
  Sound_PlayAtPosition(0, &outside, 0);
  // Out of view costs another 10 dB: 16384 x 10^(-15.85 / 20) is about 2642.
  EXPECT_EQ(FirstFrame(), 2642);  // -15.85 dB
  Sound_PlayAtPosition(0, &offMap, 0);
  EXPECT_EQ(FirstFrame(), 0);
  // Height lifts the point on the screen: y / 2 pixels up, so z 100 + 64 with y 128 is cell 3.
  const Vec3i raised = {100 << 16, 128 << 16, 164 << 16};
  Sound_PlayAtPosition(0, &raised, 0);
  EXPECT_EQ(FirstFrame(), 8354);
}

TEST_F(SoundLayer, With3DTheSoundIsPlacedFromTheViewCentre) {
  Sound_FindOrLoad("Boom", "boom");
  Explore(3, 3);
  audio_->Enable3DSound();
  // The view centre is taken in whole cells: 20 div 2 = 10 gives x 160 and 15 div 2 = 7 gives z
  // 112. The sound is about 61 pixels away, well under the minimum of 272.
  const Vec3i at = {100 << 16, 0, 100 << 16};
  Sound_PlayAtPosition(0, &at, 0);
  ASSERT_EQ(audio_->voiceCount, 1);
  EXPECT_EQ(audio_->minDistance, 272.0f);   // (20 + 15) div 2 cells of 16 pixels
  EXPECT_EQ(audio_->maxDistance, 2048.0f);  // (64 + 64) cells
  // (100 - 160, 0, 112 - 100) lies within the minimum distance: full strength, to the left.
  EXPECT_GT(FirstFrame(), 4000);
}

TEST_F(SoundLayer, TheSystemPlayerPlaysWholeFilesOneAtATime) {
  // The manager made by SetUp has to go first, because the choice of the system player is made
  // before Sound_Init. That call may open the device again, so the device is closed and the output
  // set once more.
  Sound_Shutdown();
  void* block = Mem_Alloc("AudioManager", sizeof(AudioManager));
  audio_ = new (block) AudioManager();
  g_gameState->header.audioManager = audio_;
  Sound_UseWindowsSound();
  Sound_Init();
  SoundDevice_Close();
  ASSERT_TRUE(SoundMixer_SetOutput({kRate, 16, 1}));
  EXPECT_EQ(audio_->directSound, 0);  // the voice mixer stays off
  Sound_FindOrLoad("Boom", "boom");
  Sound_FindOrLoad("Yes", "yes");
  ASSERT_NE(Sound_GetTable().entries[0].sample, nullptr);
  Sound_PlayByName("Boom");
  Sound_PlayByName("Yes");  // stops the first: 0xA0 is 32 x 256
  std::vector<int16_t> out(2);
  SoundMixer_Render(out.data(), 2);
  // Had the first sound gone on, the sum would be 24576. The value is also the full 8192, without
  // the -5.85 dB of the voice mixer.
  EXPECT_EQ(out, (std::vector<int16_t>{8192, 8192}));
  g_gameState->settings.fxVolume = 0;  // the system player does not look at it
  Sound_PlayByName("Boom");
  SoundMixer_Render(out.data(), 2);
  EXPECT_EQ(out, (std::vector<int16_t>{16384, 16384}));
  Sound_StopAll();
  SoundMixer_Render(out.data(), 2);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0}));
}

TEST_F(SoundLayer, TheSoundMessageIsReadWithItsLengthChecked) {
  Sound_FindOrLoad("Boom", "boom");
  uint8_t m[kSoundMessageLength] = {kMsgSound, 1, 0, 0, 0, 0};
  Sound_ReceiveMessage(m, kSoundMessageLength - 1);
  EXPECT_EQ(audio_->voiceCount, 0);
  Sound_ReceiveMessage(m, kSoundMessageLength);
  EXPECT_EQ(audio_->voiceCount, 1);
  m[2] = 200;  // no such sound
  Sound_ReceiveMessage(m, kSoundMessageLength);
  // The voice started by the valid message is still there, so a refused message neither adds nor
  // stops one.
  EXPECT_EQ(audio_->voiceCount, 1);
}

// Units of the viewing player, of a type whose sound category says "yes" for every reply kind.
class Speech : public SoundLayer {
 protected:
  void SetUp() override {
    // The base SetUp comes first, because it creates the speech queue that Sound_ResetSpeech
    // empties at the end. Units, type, category and texts are members, so the pointers set here
    // hold for the whole test.
    SoundLayer::SetUp();
    std::memset(&type_, 0, sizeof type_);
    std::strcpy(type_.name, "Trundler");
    type_.soundCategory = 0;
    std::memset(&category_, 0, sizeof category_);
    for (SayChoices& k : category_.kinds) k = {1, &sound_, &caption_};
    std::strcpy(sound_, "yes");
    std::strcpy(caption_, "Yes sir");
    g_gameState->gameData.soundCategories = {1, &category_};
    for (Unit& u : units_) {
      u.owner = &g_gameState->players[0];
      u.type = &type_;
      u.flags = kUnitFlagExists;
    }
    units_[0].unitNumber = 5;
    g_gameState->clock.gameTime = 1000;
    Sound_ResetSpeech();
  }
  SpeechQueue& Q() { return *Sound_GetSpeechQueue(); }
  // The head is the slot written next, so the newest message is the one before it. Adding the ring
  // size first keeps the index from going below zero when the head is 0.
  const char* LastMessage() {
    const PlayerMessageRing& r = g_gameState->messages;
    return r.entries[(r.head + kMessageRingSize - 1) % kMessageRingSize].text;
  }
  // Counts the voice slots that hold a sample set.
  int Voices() {
    int n = 0;
    for (SampleSet* s : audio_->cachedSet) n += s != nullptr;
    return n;
  }
  UnitType type_;
  SoundCategory category_;
  char sound_[kSayTextSize];
  char caption_[kSayTextSize];
  Unit units_[3];
};

TEST_F(Speech, OnlyLiveUnitsOfTheViewerSpeak) {
  Unit enemy = units_[1];
  enemy.owner = &g_gameState->players[1];
  Sound_UnitReply(&enemy, 6, nullptr);
  units_[1].flags |= kUnitFlagDying;
  Sound_UnitReply(&units_[1], 6, nullptr);
  units_[2].flags = 0;
  Sound_UnitReply(&units_[2], 6, nullptr);
  EXPECT_EQ(Q().count, 0);
  Sound_UnitReply(&units_[0], 6, nullptr);
  ASSERT_EQ(Q().count, 1);
  EXPECT_STREQ(Q().entries[0].text, "Arrived");  // the category's default text
  EXPECT_EQ(Q().entries[0].priority, 3);
}

TEST_F(Speech, SelectGoesBeforeArrivedAndOneOfAKindWaits) {
  Sound_UnitReply(&units_[0], 6, nullptr);
  Sound_UnitReply(&units_[1], 6, nullptr);  // arrived is already queued
  Sound_UnitReply(&units_[1], 1, nullptr);
  // Three replies leave two entries: the second "arrived" is dropped although another unit sent
  // it. Select has priority 10 and goes in front of the 3 already waiting.
  ASSERT_EQ(Q().count, 2);
  EXPECT_EQ(Q().entries[0].category, 1);
  EXPECT_EQ(Q().entries[1].category, 6);
  EXPECT_EQ(Q().entries[0].text, nullptr);  // select has no default text
}

TEST_F(Speech, TheSecondUnderAttackWithinTwentySecondsIsRefused) {
  Sound_UnitReply(&units_[0], 2, nullptr);
  Sound_UpdateSpeech();
  EXPECT_EQ(Voices(), 1);
  EXPECT_STREQ(LastMessage(), "Trundler: Under Attack");
  // 600 ticks are twenty seconds at 30 ticks a second. The wait starts when the reply is spoken,
  // at tick 1000, and tick 1600 itself is allowed again.
  EXPECT_EQ(Sound_ReplyCategories()[2].nextAllowedTick, 1000 + 600);
  g_gameState->clock.gameTime = 1599;
  Sound_UnitReply(&units_[0], 2, nullptr);
  EXPECT_EQ(Q().count, 0);
  g_gameState->clock.gameTime = 1600;
  Sound_UnitReply(&units_[0], 2, nullptr);
  EXPECT_EQ(Q().count, 1);
}

TEST_F(Speech, RepliesInConsecutiveFramesAreVoicedThirtyTicksApart) {
  Sound_UnitReply(&units_[0], 5, "Moving");
  Sound_UnitReply(&units_[1], 6, "There");
  // One update takes one reply from the queue, so the second needs another call. At tick 1001 the
  // last voice is one tick old: the reply is shown but not voiced, and lastVoicedTick stays at
  // 1000.
  Sound_UpdateSpeech();
  EXPECT_EQ(Voices(), 1);
  EXPECT_STREQ(LastMessage(), "Trundler: Moving");
  g_gameState->clock.gameTime = 1001;
  Sound_UpdateSpeech();
  EXPECT_EQ(Voices(), 1);  // text only
  EXPECT_STREQ(LastMessage(), "Trundler: There");
  EXPECT_EQ(Q().lastVoicedTick, 1000);
}

TEST_F(Speech, ANinthReplyShowsTheEighthAsTextAndDropsIt) {
  const int categories[9] = {1, 2, 7, 12, 5, 3, 9, 6, 17};  // priorities 10 9 8 7 5 4 4 3, then 10
  for (int i = 0; i < 8; ++i) Sound_UnitReply(&units_[0], categories[i], "x");
  ASSERT_EQ(Q().count, 8);
  EXPECT_EQ(Q().entries[7].category, 6);
  Sound_UnitReply(&units_[0], 17, "Count");
  // The last entry, priority 3, makes room, and 17 goes in behind the equal priority 10. The order
  // becomes 1, 17, 2, 7, 12, 5, 3, 9.
  ASSERT_EQ(Q().count, 8);
  EXPECT_STREQ(LastMessage(), "Trundler: x");  // the dropped arrived, as text
  EXPECT_EQ(Voices(), 0);
  EXPECT_EQ(Q().entries[0].category, 1);
  EXPECT_EQ(Q().entries[1].category, 17);  // after the equal priority of select
  EXPECT_EQ(Q().entries[7].category, 9);
}

TEST_F(Speech, ADeadUnitsRepliesGoAndAResetEmptiesTheQueue) {
  Sound_UnitReply(&units_[0], 1, nullptr);
  Sound_UnitReply(&units_[1], 2, nullptr);
  Sound_UnitReply(&units_[0], 6, nullptr);
  Sound_CancelUnitSpeech(&units_[0]);
  // The queue held select, under attack and arrived; removing the first and third closes the gaps,
  // so the other unit's reply moves to the front.
  ASSERT_EQ(Q().count, 1);
  EXPECT_EQ(Q().entries[0].unit, &units_[1]);
  Sound_ReplyCategories()[5].nextAllowedTick = 5000;
  Sound_ResetSpeech();
  EXPECT_EQ(Q().count, 0);
  EXPECT_EQ(Sound_ReplyCategories()[5].nextAllowedTick, 0);
}

TEST_F(Speech, ChatSettingsKeepLowRepliesSilentOrUnshown) {
  g_gameState->settings.unitChat = 5;      // only priorities above 5 speak
  g_gameState->settings.unitChatText = 0;  // and none is shown
  Player_ClearMessages();
  Sound_UnitReply(&units_[0], 6, nullptr);  // priority 3
  Sound_UpdateSpeech();
  EXPECT_EQ(Voices(), 0);
  EXPECT_STREQ(LastMessage(), "");
  g_gameState->clock.gameTime = 2000;
  Sound_UnitReply(&units_[0], 2, nullptr);  // priority 9
  Sound_UpdateSpeech();
  EXPECT_EQ(Voices(), 1);
}
}  // namespace
