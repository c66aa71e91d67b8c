/*
 * Checks the PCX and BMP code at two levels. The first tests encode and decode in memory,
 * comparing exact bytes against hand-built files. The tests on the fixture then go through the
 * file layer: writes land in a temporary user folder, reads also see a content folder and mounted
 * archives. Savers that are given no palette use the current one, which the fixture sets to a ramp
 * before each test. Surfaces and bodies handed back by the readers belong to the test, which frees
 * them.
 */
#include "graphics/images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/archive.h"
#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/picture_builder.h"
#include "tests/support/pixels.h"
#include "tests/support/tempdir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Cuts off the 128-byte header and the 769 bytes at the end, which are the marker byte 12 and 256
// RGB triples. The file must hold at least 897 bytes, so callers assert the size first.
Bytes Body(const Bytes& file) { return Bytes(file.begin() + 128, file.end() - 769); }

// A run is a byte 0xC0 + count, with a count of at most 63, followed by the value. 100 equal
// pixels therefore split into 63 (0xFF) and 37 (0xE5). Values from 192 up look like a count byte,
// so even a single one has to be written as a run of 1.
TEST(PcxEncode, RowsBecomeRunsAndRawBytes) {
  struct Case {
    const char* name;
    Bytes pixels;
    int32_t width, height;
    Bytes body;
  } cases[] = {
      {"100 of 200", Bytes(100, 200), 100, 1, {0xFF, 0xC8, 0xE5, 0xC8}},
      {"single 191 raw", {191}, 1, 1, {0xBF}},
      {"single 192 as a run", {192}, 1, 1, {0xC1, 0xC0}},
      {"64 equal", Bytes(64, 3), 64, 1, {0xFF, 3, 0xC1, 3}},
      {"63 equal", Bytes(63, 3), 63, 1, {0xFF, 3}},
      {"two equal below 192", {7, 7, 8}, 3, 1, {0xC2, 7, 8}},
      {"runs stop at the row end", {5, 5, 5, 5}, 2, 2, {0xC2, 5, 0xC2, 5}},
      {"mixed", {1, 2, 2, 255, 0}, 5, 1, {1, 0xC2, 2, 0xC1, 255, 0}},
  };
  const Bytes palette = RampPaletteRgb();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = Pcx_Encode(c.pixels.data(), c.width, c.height, uint32_t(c.width), palette.data());
    ASSERT_EQ(file.size(), 128 + c.body.size() + 769);
    EXPECT_EQ(Body(file), c.body);
    EXPECT_EQ(file[128 + c.body.size()], 12);
    EXPECT_EQ(Bytes(file.end() - 768, file.end()), palette);
  }
}

// Compares the whole 128 bytes, so each byte not set in the expected header has to be zero.
// Multi-byte fields are little-endian: 299 is 0x012B, stored as 0x2B, 1.
TEST(PcxEncode, HeaderHoldsTheWrittenValues) {
  const Bytes palette = RampPaletteRgb();
  const Bytes pixels(300 * 2, 1);
  Bytes file = Pcx_Encode(pixels.data(), 300, 2, 300, palette.data());
  ASSERT_GE(file.size(), 128u);
  Bytes want(128, 0);
  want[0] = 10, want[1] = 5, want[2] = 1, want[3] = 8;
  want[8] = 0x2B, want[9] = 1;    // xmax 299
  want[10] = 1;                   // ymax 1
  want[12] = 0x2C, want[13] = 1;  // 300
  want[14] = 2;
  // The first 16 palette entries, 48 bytes, are repeated in the header from offset 16.
  std::copy(palette.begin(), palette.begin() + 48, want.begin() + 16);
  // One colour plane, followed by the bytes per row, 300 again.
  want[65] = 1;
  want[66] = 0x2C, want[67] = 1;
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 128), want);
  // A refused size gives an empty result. The buffer holds just 600 bytes, so 65536 has to be
  // turned down before any pixel is read.
  EXPECT_TRUE(Pcx_Encode(pixels.data(), 0, 2, 300, palette.data()).empty());
  EXPECT_TRUE(Pcx_Encode(pixels.data(), 65536, 1, 65536, palette.data()).empty());
}

TEST(PcxDecode, WindowGivesTheSizeAndRunsStopAtTheRowEnd) {
  PcxDesc d;
  // The window bounds are inclusive: 5..14 and 7..16 give 10 by 10.
  d.xmin = 5, d.ymin = 7, d.xmax = 14, d.ymax = 16;
  // 0xCA is a run of 10, so each row is one run holding its own row number.
  for (int y = 0; y < 10; ++y) d.body.insert(d.body.end(), {0xCA, uint8_t(y)});
  d.palette = RampPaletteRgb();
  Bytes file = BuildPcxBytes(d);
  PaletteEntry palette[256];
  Surface* s = Image_DecodePcx(file.data(), file.size(), "T", palette);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 10);
  EXPECT_EQ(s->height, 10);
  EXPECT_EQ(s->pixels[9 * 10 + 3], 9);
  const std::vector<PaletteEntry> want = RgbToEntries(RampPaletteRgb());
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(palette[i].red, want[i].red);
    EXPECT_EQ(palette[i].green, want[i].green);
    EXPECT_EQ(palette[i].blue, want[i].blue);
    EXPECT_EQ(palette[i].flags, 0);
  }
  Gfx_FreeSurface(s);

  // A run of 5 in a row of 3 fills the row; the next row starts at the next byte. A run of 0
  // takes its value byte and writes nothing.
  PcxDesc cut;
  cut.xmax = 2, cut.ymax = 1;
  // The picture is 3 by 2. 0xC5, 7 is cut to three 7s, 0xC0, 99 adds nothing, and the second row
  // is then 1, 200 (as a run of 1) and 3.
  cut.body = {0xC5, 7, 0xC0, 99, 1, 0xC1, 200, 3};
  file = BuildPcxBytes(cut);
  s = Image_DecodePcx(file.data(), file.size(), "T", nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Bytes(s->pixels, s->pixels + 6), (Bytes{7, 7, 7, 1, 200, 3}));
  Gfx_FreeSurface(s);
}

TEST(PcxDecode, RefusesMalformedFiles) {
  // A 4 by 2 picture of two full-row runs. Each case starts from a fresh copy, so its refusal
  // comes from the one change made to it.
  auto valid = [] {
    PcxDesc d;
    d.xmax = 3, d.ymax = 1;
    d.body = {0xC4, 1, 0xC4, 2};
    return d;
  };
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  auto with = [&](const char* name, auto change) {
    PcxDesc d = valid();
    change(d);
    cases.push_back({name, BuildPcxBytes(d)});
  };
  with("manufacturer", [](PcxDesc& d) { d.manufacturer = 11; });
  with("version", [](PcxDesc& d) { d.version = 3; });
  with("xmax below xmin", [](PcxDesc& d) { d.xmin = 4; });
  with("ymax below ymin", [](PcxDesc& d) { d.ymin = 2; });
  // With xmin at 0 this is 8193 pixels wide, one more than allowed.
  with("width above 8192", [](PcxDesc& d) { d.xmax = 8192; });
  // The width is brought down to one pixel so that the height, 9001, is what gets refused.
  with("height above 8192", [](PcxDesc& d) { d.xmin = 100, d.xmax = 100, d.ymin = 0, d.ymax = 9000; });
  // The byte 12 is not looked at: a body one pixel short takes it as that pixel, so two short
  // runs into the palette.
  with("body runs out", [](PcxDesc& d) { d.body = {0xC4, 1, 0xC2, 2}; });
  // The marker goes too, because the last run could otherwise take the byte 12 as its value.
  with("run without its value", [](PcxDesc& d) { d.body = {0xC4, 1, 0xC4}, d.marker = false; });
  with("palette cut short", [](PcxDesc& d) { d.palette.resize(700); });
  Bytes header = BuildPcxBytes(valid());
  // 895 bytes, one fewer than the header and the 768 palette bytes need together.
  header.resize(128 + 767);
  cases.push_back({"shorter than header and palette", header});
  cases.push_back({"empty", {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Image_DecodePcx(c.file.data(), c.file.size(), "T", nullptr), nullptr);
  }
  // The control case: if the unchanged file failed as well, the refusals above would prove
  // nothing.
  Bytes good = BuildPcxBytes(valid());
  Surface* s = Image_DecodePcx(good.data(), good.size(), "T", nullptr);
  ASSERT_NE(s, nullptr) << "the unchanged file is accepted";
  EXPECT_EQ(Bytes(s->pixels, s->pixels + 8), (Bytes{1, 1, 1, 1, 2, 2, 2, 2}));
  Gfx_FreeSurface(s);
  PcxDesc widest = valid();
  widest.xmax = 8191, widest.ymax = 0;
  widest.body.clear();  // 130 runs of 63 and one of 2 pixels cover 8192
  for (int i = 0; i < 130; ++i) widest.body.insert(widest.body.end(), {0xFF, 4});
  widest.body.insert(widest.body.end(), {0xC2, 4});
  good = BuildPcxBytes(widest);
  s = Image_DecodePcx(good.data(), good.size(), "T", nullptr);
  ASSERT_NE(s, nullptr) << "8192 pixels wide is allowed";
  EXPECT_EQ(s->pixels[8191], 4);
  Gfx_FreeSurface(s);
}

// A random picture whose values favour runs, with an odd width and a wider pitch.
TestPicture* RandomPicture(int width, int height, uint32_t seed) {
  // The pitch exceeds the width by 5, so code that confuses the two reads the wrong pixels. The
  // caller owns the picture.
  auto* p = new TestPicture(width, height, 0, width + 5);
  std::mt19937 rng(seed);
  uint8_t v = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // A new value is drawn about one time in three, which gives runs of about three pixels.
      // Values cover 0..255, so some need the run form even when single.
      if (rng() % 3 == 0) v = uint8_t(rng());
      p->at(x, y) = v;
    }
  return p;
}

// Gives each test its own user and content folders, a 16 by 16 display mode and the ramp palette.
// The roots, mounts, palette and draw target are global state, so tests must not rely on what an
// earlier one left behind.
class PictureFiles : public testing::Test {
 protected:
  void SetUp() override {
    Fixture_SetUserDir(dir_.Path() + "/user");
    Files_SetContentRoot(dir_.Path() + "/content");
    std::filesystem::create_directories(dir_.Path() + "/content");
    Environment* env = Env_Get();
    env->width = 16;
    env->height = 16;
    env->brightness = 1.0f;
    ASSERT_EQ(Env_SetDisplayMode(0), 1);
    const std::vector<PaletteEntry> ramp = RgbToEntries(RampPaletteRgb());
    Gfx_SetPalette(ramp.data(), 0, 256);
  }
  // Runs before the members are destroyed, so archives are unmounted while the temporary folder
  // still exists. The draw target may point at a surface local to the test and must not outlive
  // it.
  void TearDown() override {
    Gfx_ResetDrawTarget();
    File_UnmountAll();
    Files_SetContentRoot(".");
  }
  // Gives the host path, with forward slashes, for looking at the disk directly; the image
  // functions take names relative to the root, with backslashes.
  std::string User(const std::string& rel) const { return dir_.Path() + "/user/" + rel; }
  TempDir dir_;
};

TEST_F(PictureFiles, WrittenPcxReadsBackByteEqual) {
  // An odd width, the smallest picture, and rows longer than the 63 pixels one run can hold.
  for (auto [w, h] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{200, 3}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    std::unique_ptr<TestPicture> p(RandomPicture(w, h, uint32_t(w * h)));
    ASSERT_EQ(Image_SavePcx("pics\\round.pcx", &p->surface), 1);
    PaletteEntry palette[256];
    Surface* s = Image_LoadPcx("pics\\round.pcx", palette);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->width, w);
    ASSERT_EQ(s->height, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(s->pixels[y * w + x], p->at(x, y)) << x << "," << y;
    // Ramp entry i is (i, 255 - i, 7 * i mod 256): 77 gives 77, 178 and 539 - 512 = 27.
    EXPECT_EQ(palette[77].red, 77);
    EXPECT_EQ(palette[77].green, 178);
    EXPECT_EQ(palette[77].blue, uint8_t(77 * 7));
    // Written again from what was read: the same file, byte for byte.
    const std::string first = ReadWholeFile(User("pics/round.pcx"));
    // The loaded surface has its rows packed while the first one had 5 spare bytes per row, so
    // equal files also show that padding is never written.
    ASSERT_EQ(Image_SavePcx("pics\\again.pcx", s), 1);
    EXPECT_EQ(ReadWholeFile(User("pics/again.pcx")), first);
    Gfx_FreeSurface(s);
  }
}

TEST_F(PictureFiles, PcxWriteReplacesAnExistingFileAndReportsFailure) {
  const Bytes palette = RampPaletteRgb();
  const Bytes big(64 * 64, 9), small = {1, 2, 3};
  ASSERT_EQ(Pcx_Write("shot.pcx", big.data(), 64, 64, 64, palette.data()), 1);
  // Much smaller than the first file, so leftover bytes from it would show in the comparison.
  ASSERT_EQ(Pcx_Write("shot.pcx", small.data(), 3, 1, 3, palette.data()), 1);
  const Bytes want = Pcx_Encode(small.data(), 3, 1, 3, palette.data());
  EXPECT_EQ(ReadWholeFile(User("shot.pcx")), std::string(want.begin(), want.end())) << "replaced, not appended";
  // A folder on the way that is a file: nothing can be written.
  ASSERT_TRUE(Fixture_WriteHostFile(User("blocked"), {1}));
  EXPECT_EQ(Pcx_Write("blocked\\shot.pcx", small.data(), 3, 1, 3, palette.data()), 0);
  // A picture that cannot be encoded must not leave an empty file behind.
  EXPECT_EQ(Pcx_Write("bad.pcx", small.data(), 0, 1, 3, palette.data()), 0);
  EXPECT_FALSE(FileExists(User("bad.pcx")));
}

TEST_F(PictureFiles, PaletteReaderAndBodyReader) {
  PcxDesc d;
  d.xmax = 1, d.ymax = 1;
  // Mixes both forms: 4 and 5 stand as raw bytes, then 0xC2, 6 fills the second row.
  d.body = {4, 5, 0xC2, 6};
  d.palette = RampPaletteRgb();
  ASSERT_TRUE(Fixture_WriteHostFile(dir_.Path() + "/content/pic.pcx", BuildPcxBytes(d)));
  // The same picture with another version number, which the palette, surface and body readers must
  // each refuse.
  d.version = 4;
  ASSERT_TRUE(Fixture_WriteHostFile(dir_.Path() + "/content/old.pcx", BuildPcxBytes(d)));
  PaletteEntry palette[256] = {};
  // The file on disk is in lower case, so this also checks that names are matched without regard
  // to case.
  ASSERT_EQ(Image_LoadPcxPalette("PIC.PCX", palette), 1);
  EXPECT_EQ(palette[255].red, 255);
  EXPECT_EQ(palette[255].green, 0);
  EXPECT_EQ(palette[255].blue, uint8_t(255 * 7));
  EXPECT_EQ(Image_LoadPcxPalette("old.pcx", palette), 0);
  EXPECT_EQ(Image_LoadPcxPalette("missing.pcx", palette), 0);
  EXPECT_EQ(Image_LoadPcx("old.pcx", nullptr), nullptr);

  FileHandle* file = File_OpenRead("pic.pcx");
  ASSERT_NE(file, nullptr);
  PcxBody body;
  // Reading the body leaves the file open for the caller to close. Pixels and palette are two
  // separate allocations, each released with Mem_Free.
  ASSERT_EQ(Pcx_ReadBody(file, &body), 1);
  File_Close(file);
  EXPECT_EQ(body.width, 2);
  EXPECT_EQ(body.height, 2);
  EXPECT_EQ(Bytes(body.pixels, body.pixels + 4), (Bytes{4, 5, 6, 6}));
  EXPECT_EQ(Bytes(body.palette, body.palette + 768), RampPaletteRgb());
  Mem_Free(body.pixels);
  Mem_Free(body.palette);
  file = File_OpenRead("old.pcx");
  // The body still holds the pointers freed above, so the null check shows that a failed read
  // resets the pixels and leaves nothing to free twice.
  EXPECT_EQ(Pcx_ReadBody(file, &body), 0);
  EXPECT_EQ(body.pixels, nullptr);
  File_Close(file);
}

TEST_F(PictureFiles, ScreenshotNumbersFollowTheLargestOnDiskAndInArchives) {
  std::filesystem::create_directories(User("shots"));
  EXPECT_EQ(Image_NextNumberedName("shots", "SHOT", "pcx"), "shots\\SHOT0001.pcx");
  // 2 and 10 count, the latter despite its letter case. The name without digits, the one with
  // eight digits and the one with another prefix are passed over, so the next number is 11.
  for (const char* name : {"SHOT0002.pcx", "shot0010.PCX", "SHOTabc.pcx", "SHOT12345678.pcx", "OTHER0099.pcx"})
    ASSERT_TRUE(Fixture_WriteHostFile(User("shots/") + name, {1}));
  EXPECT_EQ(Image_NextNumberedName("shots", "SHOT", "pcx"), "shots\\SHOT0011.pcx");
  EXPECT_EQ(Image_NextNumberedName("shots\\", "SHOT", "pcx"), "shots\\SHOT0011.pcx") << "no second separator";
  // An empty folder name adds no separator, and OTHER0099 is not counted because it lies in shots.
  EXPECT_EQ(Image_NextNumberedName("", "OTHER", "pcx"), "OTHER0001.pcx");
  // 41 in the archive beats 10 on disk, so numbering goes on at 42.
  ASSERT_TRUE(Fixture_BuildArchive(dir_.Path() + "/content/extra.ufo", {{"shots\\SHOT0041.pcx", {1}}}, 0, 0));
  ASSERT_NE(File_MountArchive((dir_.Path() + "/content/extra.ufo").c_str(), 0), nullptr);
  EXPECT_EQ(Image_NextNumberedName("shots", "SHOT", "pcx"), "shots\\SHOT0042.pcx");
}

TEST_F(PictureFiles, ScreenshotWritesTheDrawTarget) {
  EXPECT_EQ(Image_SaveScreenshot("shots", "SHOT"), 0) << "no draw target";
  std::unique_ptr<TestPicture> p(RandomPicture(16, 16, 3));
  Surface target;
  // Reads the 21-byte rows of the random picture as if they were 16 bytes long. The picture looks
  // sheared, so the expected pixels are rebuilt below with the same pitch.
  Gfx_InitSurface(&target, 16, 16, 16, p->pixels.data());  // rows pitch bytes apart as drawn
  std::unique_ptr<TestPicture> q(new TestPicture(16, 16));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) q->at(x, y) = p->pixels[y * 16 + x];
  Gfx_SetDrawTarget(&target);
  ASSERT_EQ(Image_SaveScreenshot("shots", "SHOT"), 1);
  // The second shot finds SHOT0001 on disk and becomes SHOT0002, the one loaded below.
  ASSERT_EQ(Image_SaveScreenshot("shots", "SHOT"), 1);
  EXPECT_TRUE(FileExists(User("shots/SHOT0001.pcx")));
  Surface* s = Image_LoadPcx("shots\\SHOT0002.pcx", nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Bytes(s->pixels, s->pixels + 256), Bytes(q->pixels.begin(), q->pixels.end()));
  Gfx_FreeSurface(s);
}

TEST_F(PictureFiles, PicturesKeepThePaletteNotItsBrightenedShow) {
  // Brightness 2 shows ramp entry 77 (77, 178, 27) as (154, 255, 54); the files keep (77, 178, 27).
  Gfx_SetBrightness(2.0f);
  std::unique_ptr<TestPicture> p(RandomPicture(4, 4, 5));
  ASSERT_EQ(Image_SavePcx("bright.pcx", &p->surface), 1);
  PaletteEntry palette[256];
  Surface* s = Image_LoadPcx("bright.pcx", palette);
  ASSERT_NE(s, nullptr);
  Gfx_FreeSurface(s);
  EXPECT_EQ(palette[77].red, 77);
  EXPECT_EQ(palette[77].green, 178);
  EXPECT_EQ(palette[77].blue, 27);
  ASSERT_EQ(Image_SaveBmp("bright.bmp", &p->surface), 1);
  const std::string file = ReadWholeFile(User("bright.bmp"));
  ASSERT_GE(file.size(), 1078u);
  // Palette entries start after the 54 header bytes and take 4 bytes each, as blue, green, red, 0.
  EXPECT_EQ(Bytes(file.begin() + 54 + 4 * 77, file.begin() + 58 + 4 * 77), (Bytes{27, 178, 77, 0}));
  Gfx_SetBrightness(1.0f);
}

// Surface row y holds y * 16 + x.
TestPicture* Rows(int width, int height) {
  // Each pixel has a value of its own up to 16 by 16, so a swapped row or shifted column shows.
  auto* p = new TestPicture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p->at(x, y) = uint8_t(y * 16 + x);
  return p;
}

TEST_F(PictureFiles, BmpRowsArePaddedToFourAndStoredBottomUp) {
  std::unique_ptr<TestPicture> p(Rows(10, 10));
  ASSERT_EQ(Image_SaveBmp("map.bmp", &p->surface), 1);
  const std::string file = ReadWholeFile(User("map.bmp"));
  // 1078 is 54 header bytes and 256 * 4 of palette; each row of 10 is padded to 12.
  ASSERT_EQ(file.size(), 1078u + 12 * 10);
  const Bytes header(file.begin(), file.begin() + 54);
  Bytes want(54, 0);
  want[0] = 'B', want[1] = 'M';
  want[10] = 0x36, want[11] = 4;  // 1078
  want[14] = 40;
  want[18] = 10;
  want[22] = 10;
  want[26] = 1;
  want[28] = 8;
  want[38] = 0xB8, want[39] = 0x0B;  // 3000
  want[42] = 0xB8, want[43] = 0x0B;
  want[46 + 1] = 1;  // 256
  want[50 + 1] = 1;
  EXPECT_EQ(header, want);
  // Entry 200 has blue 1400 mod 256 = 120 and green 255 - 200 = 55.
  EXPECT_EQ(Bytes(file.begin() + 54 + 4 * 200, file.begin() + 58 + 4 * 200), (Bytes{200 * 7 % 256, 55, 200, 0}))
      << "blue, green, red, 0";
  // The first stored row is surface row 9, then two zero bytes.
  EXPECT_EQ(Bytes(file.begin() + 1078, file.begin() + 1090),
            (Bytes{144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 0, 0}));
  BmpImage image;
  ASSERT_TRUE(ReadBmp(file, &image));
  EXPECT_EQ(image.pixels, Bytes(p->pixels.begin(), p->pixels.end()));
}

// Rows are addressed by their place in the picture, counted from the top, so bands may arrive in
// any order once Open has fixed the full size.
TEST_F(PictureFiles, BmpBandsInAnyOrderMakeTheSameFile) {
  std::unique_ptr<TestPicture> p(Rows(7, 9));
  ASSERT_EQ(Image_SaveBmp("whole.bmp", &p->surface), 1);
  BmpWriter writer;
  ASSERT_EQ(writer.Open("bands.bmp", 7, 9), 1);
  // Bands of the picture's rows 5..8, 0..1 and 2..4, each from a surface holding them at row 1.
  for (auto [first, count] : {std::pair{5, 4}, std::pair{0, 2}, std::pair{2, 3}}) {
    // Row 0 of the band is a spare, so a writer that ignored the first surface row would store the
    // wrong pixels.
    TestPicture band(7, count + 1);
    for (int i = 0; i < count; ++i)
      for (int x = 0; x < 7; ++x) band.at(x, i + 1) = p->at(x, first + i);
    ASSERT_EQ(writer.WriteRows(&band.surface, count, first, 1), 1);
  }
  EXPECT_FALSE(FileExists(User("bands.bmp"))) << "in place only when closed";
  ASSERT_EQ(writer.Close(), 1);
  EXPECT_EQ(ReadWholeFile(User("bands.bmp")), ReadWholeFile(User("whole.bmp")));
}

TEST_F(PictureFiles, BmpBandThatDoesNotFitIsRefusedAndNothingIsKept) {
  std::unique_ptr<TestPicture> p(Rows(8, 4));
  struct Case {
    int32_t count, firstImageRow, firstSurfaceRow;
  } cases[] = {{2, 9, 0}, {4, 7, 0}, {2, -1, 0}, {-1, 0, 0}, {3, 0, 2}, {2, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " " << c.firstImageRow << " " << c.firstSurfaceRow);
    BmpWriter writer;
    ASSERT_EQ(writer.Open("band.bmp", 8, 10), 1);
    EXPECT_EQ(writer.WriteRows(&p->surface, c.count, c.firstImageRow, c.firstSurfaceRow), 0);
    // One refused band spoils the whole file: Close reports failure and nothing appears under the
    // final name.
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_FALSE(FileExists(User("band.bmp")));
  }
  BmpWriter writer;
  ASSERT_EQ(writer.Open("band.bmp", 9, 10), 1);
  EXPECT_EQ(writer.WriteRows(&p->surface, 1, 0, 0), 0) << "a band of another width";
  BmpWriter blocked;
  ASSERT_TRUE(Fixture_WriteHostFile(User("blocked"), {1}));
  EXPECT_EQ(blocked.Open("blocked\\x.bmp", 8, 4), 0);
  // Close after a failed Open also returns 0, so a caller may check just the last result.
  EXPECT_EQ(blocked.Close(), 0);
}

}  // namespace
