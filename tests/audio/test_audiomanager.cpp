#include "audio/audiomanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/sound.h"
#include "tests/support/data_folder.h"
#include "tests/support/sound_builder.h"

namespace {
constexpr int kRate = 1000;  // output and sample rate: one frame a millisecond

class AudioManagerTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ASSERT_TRUE(SoundMixer_SetOutput({kRate, 16, 1}));
    SoundMixer_SetVolume(0xFFFFFFFF);
    audio_ = std::make_unique<AudioManager>();
  }
  void TearDown() override {
    for (SampleSet* s : sets_) audio_->FreeSample(s);
    audio_->Shutdown();
    audio_.reset();
    DataFolderTest::TearDown();
  }
  // A mono 8-bit sample of n frames, all of one value.
  SampleSet* Sample(int frames, uint8_t value = 0x90) {
    std::vector<uint8_t> pcm(size_t(frames), value);
    SampleSet* s = audio_->CreateSampleFromMemory(pcm.data(), uint32_t(pcm.size()), kRate, 8, 1);
    sets_.push_back(s);
    return s;
  }
  std::vector<int16_t> Render(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    SoundMixer_Render(out.data(), frames);
    return out;
  }
  int Playing(const SampleSet* s) {
    int n = 0;
    for (SoundBuffer* b : s->buffers) n += b && SoundBuffer_IsPlaying(b);
    return n;
  }
  std::unique_ptr<AudioManager> audio_;
  std::vector<SampleSet*> sets_;
};

TEST_F(AudioManagerTest, StartsWithTheDocumentedDefaults) {
  EXPECT_EQ(audio_->voiceLimit, 8);
  EXPECT_EQ(audio_->minDistance, 1.0f);
  EXPECT_EQ(audio_->maxDistance, 1e20f);
  EXPECT_EQ(audio_->streamTimer, -1);
  EXPECT_EQ(audio_->voiceCount, 0);
  EXPECT_EQ(audio_->cdOpen, 0);
  EXPECT_FALSE(audio_->IsStreamActive());
}

TEST_F(AudioManagerTest, TheNinthVoiceStopsTheOldestButNeverTheLoop) {
  SampleSet* loop = Sample(1000);
  ASSERT_EQ(audio_->PlayLooped(loop, 0), 1);
  EXPECT_EQ(audio_->PlayLooped(Sample(1000), 0), 0);  // one loop at a time
  std::vector<SampleSet*> shots;
  for (int i = 0; i < 8; ++i) {
    shots.push_back(Sample(1000));
    ASSERT_EQ(audio_->PlaySample(shots.back(), 0, nullptr), 1);
  }
  // Loop + 7 shots filled the eight voices; the eighth shot stole the first shot.
  EXPECT_EQ(audio_->voiceCount, 8);
  EXPECT_EQ(Playing(loop), 1);
  EXPECT_EQ(Playing(shots[0]), 0);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(Playing(shots[size_t(i)]), 1) << i;
}

TEST_F(AudioManagerTest, FiveTriggersSoundFourCopiesAndRestartTheFurthest) {
  SampleSet* s = Sample(1000);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(audio_->PlaySample(s, 0, nullptr), 1);
    Render(10);
  }
  for (SoundBuffer* b : s->buffers) ASSERT_NE(b, nullptr);
  EXPECT_EQ(SoundBuffer_GetPosition(s->buffers[0]), 40u);
  ASSERT_EQ(audio_->PlaySample(s, 0, nullptr), 1);
  EXPECT_EQ(SoundBuffer_GetPosition(s->buffers[0]), 0u);  // the first started, restarted
  // Each copy went to the last empty entry: the second play is entry 3, the fourth entry 1.
  EXPECT_EQ(SoundBuffer_GetPosition(s->buffers[3]), 30u);
  EXPECT_EQ(SoundBuffer_GetPosition(s->buffers[1]), 10u);
  EXPECT_EQ(Playing(s), 4);
  EXPECT_EQ(audio_->voiceCount, 4);  // the restarted copy keeps one slot
}

TEST_F(AudioManagerTest, FreeingASampleEmptiesItsVoicesAndReapingEmptiesFinishedOnes) {
  SampleSet* a = Sample(5);
  SampleSet* b = Sample(50);
  audio_->PlaySample(a, 0, nullptr);
  audio_->PlaySample(b, 0, nullptr);
  Render(10);
  audio_->ReapVoices();
  EXPECT_EQ(audio_->voiceCount, 1);  // a finished
  audio_->FreeSample(b);
  sets_.pop_back();
  EXPECT_EQ(audio_->voiceCount, 0);
  for (SoundBuffer* v : audio_->voiceBuffer) EXPECT_EQ(v, nullptr);
}

TEST_F(AudioManagerTest, DigiAt11000PlaysAt11025) {
  ASSERT_TRUE(SoundMixer_SetOutput({11025, 16, 1}));
  Content("sounds/blip.wav", BuildDigi(11000, {0x81, 0x82, 0x83, 0x84}));
  SampleSet* s = audio_->LoadSample("sounds\\blip.wav");
  ASSERT_NE(s, nullptr);
  sets_.push_back(s);
  audio_->PlaySample(s, 0, nullptr);
  // At 11000 Hz the first frame would sound twice.
  EXPECT_EQ(Render(5), (std::vector<int16_t>{256, 512, 768, 1024, 0}));
}

TEST_F(AudioManagerTest, WaveWithDataBeforeFmtAndAnOddChunkPlays) {
  Content("w.wav", BuildWave({{"odd", {1, 2, 3}},
                              {"data", {0x90, 0x70}},
                              {"fmt ", WaveFmt(1, kRate, 8)}}));
  ASSERT_EQ(audio_->PlayFile("w.wav", 0, nullptr), 1);
  EXPECT_EQ(Render(3), (std::vector<int16_t>{4096, -4096, 0}));
  audio_->ReapVoices();  // the one-shot set has ended and goes
  for (SampleSet* c : audio_->cachedSet) EXPECT_EQ(c, nullptr);
  EXPECT_EQ(audio_->voiceCount, 0);
}

TEST_F(AudioManagerTest, MissingOrDamagedFilesGiveNothing) {
  Content("bad.wav", BuildWave({{"fmt ", WaveFmt(1, kRate, 8)}}));
  EXPECT_EQ(audio_->LoadSample("none.wav"), nullptr);
  EXPECT_EQ(audio_->LoadSample("bad.wav"), nullptr);
  EXPECT_EQ(audio_->PlayFile("bad.wav", 0, nullptr), 0);
  EXPECT_EQ(audio_->OpenSoundFile("bad.wav", 2, 0, nullptr), 0);
  EXPECT_FALSE(audio_->IsStreamActive());
}

TEST_F(AudioManagerTest, OneShotsNeedAFreeCacheSlot) {
  const uint8_t pcm[4] = {0x90, 0x90, 0x90, 0x90};
  for (int i = 0; i < kCachedSets; ++i) ASSERT_EQ(audio_->LoadAndPlayMemory(pcm, 4, kRate, 8, 1, 0, nullptr), 1);
  EXPECT_EQ(audio_->LoadAndPlayMemory(pcm, 4, kRate, 8, 1, 0, nullptr), 0);
  Render(4);
  EXPECT_EQ(audio_->LoadAndPlayMemory(pcm, 4, kRate, 8, 1, 0, nullptr), 1);  // reaped first
}

// 1.5 s of 8-bit sound at 100 Hz: halves of 100 bytes.
TEST_F(AudioManagerTest, AFileAndAHalfStreamsThroughAndStops) {
  ASSERT_TRUE(SoundMixer_SetOutput({100, 16, 1}));
  Content("talk.wav", BuildPcmWave(1, 100, 8, std::vector<uint8_t>(150, 0x10)));
  ASSERT_EQ(audio_->OpenSoundFile("talk.wav", 2, 0, nullptr), 1);
  ASSERT_TRUE(audio_->IsStreamActive());
  const int16_t v = (0x10 - 128) * 256;
  audio_->ReapVoices();  // the cursor is in the first half: the second half is filled
  EXPECT_EQ(audio_->streamEnd, 150);
  std::vector<int16_t> first = Render(100);
  EXPECT_EQ(first, std::vector<int16_t>(100, v));
  audio_->ReapVoices();  // in the second half: the first half fills with silence
  ASSERT_TRUE(audio_->IsStreamActive());
  std::vector<int16_t> second = Render(100);
  std::vector<int16_t> expected(50, v);
  expected.resize(100, 0);
  EXPECT_EQ(second, expected);
  audio_->ReapVoices();  // back in the first half, with the end in the second: done
  EXPECT_FALSE(audio_->IsStreamActive());
  EXPECT_EQ(audio_->streamFile, nullptr);
}

TEST_F(AudioManagerTest, VolumesClampAndComeBack) {
  const int saved = audio_->savedWaveVolume;
  audio_->SetSoundVolume(70000);
  EXPECT_EQ(audio_->GetSoundVolume(), 0xFFFF);
  audio_->SetSoundVolume(-5);
  EXPECT_EQ(audio_->GetSoundVolume(), 0);
  EXPECT_EQ(SoundMixer_GetVolume(), 0u);  // both sides
  audio_->SetSoundVolume(0x1234);
  EXPECT_EQ(SoundMixer_GetVolume(), 0x12341234u);
  audio_->RestoreVolumes();
  EXPECT_EQ(audio_->GetSoundVolume(), saved);
  EXPECT_EQ(audio_->SetCdVolume(0x2000, 0), 1);
  EXPECT_EQ(audio_->cdVolume, 0x2000);
  EXPECT_EQ(audio_->GetCdVolume(), 0x2000);
  EXPECT_EQ(audio_->SetCdVolume(0x100, 1), 1);  // temporary: not remembered
  EXPECT_EQ(audio_->cdVolume, 0x2000);
  EXPECT_EQ(audio_->GetCdVolume(), 0x100);
  audio_->cdFade = -100;  // a fade runs
  EXPECT_EQ(audio_->SetCdVolume(0x3000, 0), 1);
  EXPECT_EQ(audio_->cdVolume, 0x2000);
  EXPECT_EQ(audio_->GetCdVolume(), 0x100);
  audio_->cdFade = 0;
  audio_->SetCdVolume(0xFFFF, 0);
}

TEST_F(AudioManagerTest, PositionsGo3DOnlyWhenAskedFor) {
  SampleSet* s = Sample(10, 0xC0);  // 64 x 256 = 16384
  const SoundPosition far = {0, 0, 4};
  audio_->Set3DDistances(2, 100);
  audio_->PlaySample(s, 0, &far);
  EXPECT_EQ(Render(1)[0], 16384);  // 3D off: as it is
  audio_->Enable3DSound();
  audio_->PlaySample(s, 0, &far);
  // Two voices: the first at full strength, the new one at half (twice the minimum distance).
  EXPECT_EQ(Render(1)[0], 16384 + 8192);
}
}  // namespace
