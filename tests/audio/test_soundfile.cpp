/*
 * Builds sound files in memory and checks how SoundFile_DetectKind and SoundFile_DescribeMemory
 * read them. Detection looks at the tags and falls back to raw when they are missing, while
 * describing also reads the headers and reports the format and where the samples lie. Describe
 * hands back that result together with a success flag, so a test has to check the flag before it
 * relies on the fields.
 */
#include "audio/soundfile.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/sound_builder.h"

namespace {
SoundFileInfo Describe(const std::vector<uint8_t>& bytes, bool* ok) {
  SoundFileInfo info = {};
  *ok = SoundFile_DescribeMemory(bytes.data(), bytes.size(), &info);
  return info;
}

TEST(SoundFile, KindsAreToldByTheirTags) {
  const std::vector<uint8_t> digi = BuildDigi(22050, {1});
  const std::vector<uint8_t> wave = BuildPcmWave(1, 8000, 8, {1});
  EXPECT_EQ(SoundFile_DetectKind(digi.data(), digi.size()), SOUND_FILE_DIGI);
  EXPECT_EQ(SoundFile_DetectKind(wave.data(), wave.size()), SOUND_FILE_WAVE);
  std::vector<uint8_t> noSdat = digi;
  // "SDAT" takes bytes 32 to 35, so this spoils its first letter. The opening tag alone does not
  // make a DIGI file.
  noSdat[32] = 'X';
  EXPECT_EQ(SoundFile_DetectKind(noSdat.data(), noSdat.size()), SOUND_FILE_RAW);
  EXPECT_EQ(SoundFile_DetectKind(digi.data(), 35), SOUND_FILE_RAW);  // too short for "SDAT"
  EXPECT_EQ(SoundFile_DetectKind(wave.data(), 11), SOUND_FILE_RAW);
}

TEST(SoundFile, DigiTakesItsRateAndTheBytesFrom40) {
  bool ok;
  SoundFileInfo i = Describe(BuildDigi(22050, {1, 2, 3}), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(i.kind, SOUND_FILE_DIGI);
  EXPECT_EQ(i.rate, 22050);
  EXPECT_EQ(i.bits, 8);
  EXPECT_EQ(i.channels, 1);
  EXPECT_EQ(i.dataOffset, 40);
  EXPECT_EQ(i.dataSize, 3u);
  EXPECT_EQ(Describe(BuildDigi(11000, {1}), &ok).rate, 11025);  // 11000 means 11025
  Describe(BuildDigi(22050, {}), &ok);
  EXPECT_FALSE(ok);  // no samples
}

TEST(SoundFile, WaveChunksInEitherOrderWithoutPadBytes) {
  bool ok;
  // An odd-sized chunk first: the next header follows at once, no pad byte.
  SoundFileInfo i = Describe(BuildWave({{"junk", {9, 9, 9}},
                                        {"data", {1, 2, 3, 4, 5, 6, 7, 8}},
                                        {"fmt ", WaveFmt(2, 44100, 16)}}),
                             &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(i.kind, SOUND_FILE_WAVE);
  EXPECT_EQ(i.channels, 2);
  EXPECT_EQ(i.rate, 44100);
  EXPECT_EQ(i.bits, 16);
  // RIFF header 12, junk header 8, junk bytes 3, data header 8: the samples start at 31. Rounding
  // the junk up to 4 would miss the next header by one byte.
  EXPECT_EQ(i.dataOffset, 12 + 8 + 3 + 8);
  EXPECT_EQ(i.dataSize, 8u);
  // A longer "fmt " chunk is fine; a part frame at the end of the data is left out.
  std::vector<uint8_t> fmt = WaveFmt(1, 8000, 16);
  fmt.resize(18, 0);
  i = Describe(BuildWave({{"fmt ", fmt}, {"data", {1, 2, 3}}}), &ok);
  // A mono 16-bit frame takes 2 bytes, so 3 bytes of data hold one whole frame.
  ASSERT_TRUE(ok);
  EXPECT_EQ(i.dataOffset, 12 + 8 + 18 + 8);
  EXPECT_EQ(i.dataSize, 2u);
}

TEST(SoundFile, RawIsTheWholeFileAt11025) {
  bool ok;
  SoundFileInfo i = Describe({0x80, 0x90, 0xA0}, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(i.kind, SOUND_FILE_RAW);
  EXPECT_EQ(i.rate, 11025);
  EXPECT_EQ(i.dataOffset, 0);
  EXPECT_EQ(i.dataSize, 3u);
}

TEST(SoundFile, DamagedFilesAreRefused) {
  const std::vector<uint8_t> fmt = WaveFmt(1, 8000, 8);
  std::vector<uint8_t> shortFmt(fmt.begin(), fmt.begin() + 14);
  // 38 bytes still hold both tags but end before the samples at 40, so this must fail as a DIGI
  // file and not pass as raw.
  std::vector<uint8_t> cutDigi = BuildDigi(8000, {});
  cutDigi.resize(38);
  // A third value in a chunk replaces its declared size, so the header can disagree with the bytes
  // present. With a RIFF size of 4 + 24, "WAVE" and the 24-byte "fmt " chunk are covered and the
  // data chunk falls outside.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty file", {}},
      {"no fmt", BuildWave({{"data", {1, 2}}})},
      {"no data", BuildWave({{"fmt ", fmt}})},
      {"empty data", BuildWave({{"fmt ", fmt}, {"data", {}}})},
      {"fmt under 16 bytes", BuildWave({{"fmt ", shortFmt}, {"data", {1}}})},
      {"fmt cut off by the file", BuildWave({{"fmt ", shortFmt, 16}})},
      {"data past the end", BuildWave({{"fmt ", fmt}, {"data", {1, 2}, 3}})},
      {"huge data size", BuildWave({{"fmt ", fmt}, {"data", {1, 2}, 0xFFFFFFFF}})},
      {"chunk size jumps past everything", BuildWave({{"junk", {}, 0xFFFFFFF0}, {"fmt ", fmt}, {"data", {1}}})},
      {"chunks past the RIFF size", BuildWave({{"fmt ", fmt}, {"data", {1}}}, 4 + 24)},
      {"12 bits", BuildWave({{"fmt ", WaveFmt(1, 8000, 12)}, {"data", {1, 2, 3}}})},
      {"no channels", BuildWave({{"fmt ", WaveFmt(0, 8000, 8)}, {"data", {1}}})},
      {"three channels", BuildWave({{"fmt ", WaveFmt(3, 8000, 8)}, {"data", {1, 2, 3}}})},
      {"rate 0", BuildWave({{"fmt ", WaveFmt(1, 0, 8)}, {"data", {1}}})},
      {"rate beyond reason", BuildWave({{"fmt ", WaveFmt(1, 0x7FFFFFFF, 8)}, {"data", {1}}})},
      {"stereo 16-bit with less than a frame", BuildWave({{"fmt ", WaveFmt(2, 8000, 16)}, {"data", {1, 2, 3}}})},
      {"DIGI rate 0", BuildDigi(0, {1})},
      {"DIGI header only, cut", cutDigi},
  };
  for (const Case& c : cases) {
    bool ok;
    Describe(c.bytes, &ok);
    EXPECT_FALSE(ok) << c.what;
  }
}
}  // namespace
