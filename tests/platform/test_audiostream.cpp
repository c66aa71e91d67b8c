#include "platform/audiostream.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sound.h"

namespace {

std::vector<int16_t> Render(int frames, int channels) {
  std::vector<int16_t> out(size_t(frames * channels), 12345);
  SoundMixer_Render(out.data(), frames);
  return out;
}

class AudioStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { SoundMixer_SetVolume(0xFFFFFFFF); }
  void TearDown() override {
    AudioStream_Release(stream_);
    SoundMixer_SetVolume(0xFFFFFFFF);
  }
  AudioStream* stream_ = nullptr;
};

// A mono stream sounds on both sides of a stereo output, in order, once; past its end the
// mixer renders silence and the count of played frames stops.
TEST_F(AudioStreamTest, QueuedFramesPlayOnceInOrderThenSilence) {
  ASSERT_TRUE(SoundMixer_SetOutput({8000, 16, 2}));
  stream_ = AudioStream_Create(1);
  ASSERT_NE(stream_, nullptr);
  EXPECT_EQ(AudioStream_Rate(stream_), 8000);
  const int16_t frames[] = {100, -200, 300};
  ASSERT_TRUE(AudioStream_Put(stream_, frames, 3));
  EXPECT_EQ(AudioStream_Queued(stream_), 3u);
  EXPECT_EQ(Render(2, 2), (std::vector<int16_t>{100, 100, -200, -200}));
  EXPECT_EQ(AudioStream_Played(stream_), 2u);
  EXPECT_EQ(Render(3, 2), (std::vector<int16_t>{300, 300, 0, 0, 0, 0}));
  EXPECT_EQ(AudioStream_Played(stream_), 3u);
  EXPECT_EQ(AudioStream_Queued(stream_), 0u);
  // More sound after a silence plays on from where it comes.
  const int16_t more[] = {-7};
  ASSERT_TRUE(AudioStream_Put(stream_, more, 1));
  EXPECT_EQ(Render(2, 2), (std::vector<int16_t>{-7, -7, 0, 0}));
  EXPECT_EQ(AudioStream_Played(stream_), 4u);
}

// A stereo stream in a mono output is the mean of its sides; it adds to the mixer's buffers and
// goes under the mixer's volume (half of 0xFFFF on the left side, which the mono output takes).
TEST_F(AudioStreamTest, AStereoStreamMixesDownAndSharesTheMixersVolume) {
  ASSERT_TRUE(SoundMixer_SetOutput({8000, 16, 1}));
  stream_ = AudioStream_Create(2);
  ASSERT_NE(stream_, nullptr);
  const int16_t frames[] = {1000, 3000, -4000, 0};
  ASSERT_TRUE(AudioStream_Put(stream_, frames, 2));
  const uint8_t constant[] = {0x10, 0x00, 0x10, 0x00};  // 16 twice
  SoundBuffer* b = SoundBuffer_Create({8000, 16, 1}, 4);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(SoundBuffer_Write(b, 0, constant, 4));
  SoundBuffer_Play(b, false);
  EXPECT_EQ(Render(2, 1), (std::vector<int16_t>{2016, -1984}));
  ASSERT_TRUE(AudioStream_Put(stream_, frames, 1));
  SoundMixer_SetVolume(0x8000);  // 32768 / 65535 of full on the left
  EXPECT_EQ(Render(1, 1), (std::vector<int16_t>{1000}));  // 2000 x 32768 / 65535, truncated
  SoundBuffer_Release(b);
}

// The queue holds at most eight seconds: a put past that appends nothing; what was played
// makes room again.
TEST_F(AudioStreamTest, TheQueueRefusesMoreThanItsLimit) {
  ASSERT_TRUE(SoundMixer_SetOutput({100, 16, 1}));
  stream_ = AudioStream_Create(1);
  ASSERT_NE(stream_, nullptr);
  const std::vector<int16_t> second(100, 5);
  for (int i = 0; i < kAudioStreamMaxSeconds; ++i) ASSERT_TRUE(AudioStream_Put(stream_, second.data(), 100)) << i;
  EXPECT_FALSE(AudioStream_Put(stream_, second.data(), 1));
  EXPECT_EQ(AudioStream_Queued(stream_), uint32_t(100 * kAudioStreamMaxSeconds));
  Render(1, 1);
  EXPECT_TRUE(AudioStream_Put(stream_, second.data(), 1));
  EXPECT_FALSE(AudioStream_Put(stream_, second.data(), 1));
}

// Released, a stream leaves the mixer at once: what it still held is not heard.
TEST_F(AudioStreamTest, AReleasedStreamIsSilentAtOnce) {
  ASSERT_TRUE(SoundMixer_SetOutput({8000, 16, 1}));
  stream_ = AudioStream_Create(1);
  ASSERT_NE(stream_, nullptr);
  const std::vector<int16_t> frames(10, 900);
  ASSERT_TRUE(AudioStream_Put(stream_, frames.data(), 10));
  EXPECT_EQ(Render(1, 1), (std::vector<int16_t>{900}));
  AudioStream_Release(stream_);
  stream_ = nullptr;
  EXPECT_EQ(Render(2, 1), (std::vector<int16_t>{0, 0}));
  AudioStream_Release(nullptr);
}

TEST_F(AudioStreamTest, OnlyMonoAndStereoStreamsAreMade) {
  for (int channels : {0, 3, -1}) EXPECT_EQ(AudioStream_Create(channels), nullptr) << channels;
}

}  // namespace
