/*
 * Exercises the ANM sprite code from file bytes to finished pixels. Small files are built in
 * memory from descriptions, parsed, and read back as sequences and frames, or damaged at one place
 * and expected to be refused. Cursors are then stepped over hand-made sequences, and the
 * run-length encoder is held to exact bytes and to round trips. The drawing tests compare two
 * routes to the same picture, such as a plain frame with its compressed twin, or decoded rows with
 * the run-length walker. They need the arithmetic colour tables installed first, since expected
 * colours are worked out as sums and halves.
 */
#include "graphics/anm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include <filesystem>

#include "foundation/file.h"
#include "foundation/memory.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "graphics/blit.h"
#include "tests/support/anm_builder.h"
#include "tests/support/tempdir.h"
#include "tests/support/palette_fixture.h"
#include "tests/support/pixels.h"

namespace {

// Reads a little-endian value. The top byte is widened to unsigned before its shift, because a
// byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}
void Write32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = uint8_t(v >> (8 * i));
}

// Parsed files are released through Anm_FreeFile rather than plain delete. A refused parse gives
// an empty pointer, on which unique_ptr does not call the deleter.
struct FileDeleter {
  void operator()(AnmFile* f) const { Anm_FreeFile(f); }
};
using FilePtr = std::unique_ptr<AnmFile, FileDeleter>;
// The byte vector may be a temporary that dies when this returns, so the tests rely on the parsed
// file not pointing back into it.
FilePtr Parse(const std::vector<uint8_t>& bytes) { return FilePtr(Anm_ParseFile(bytes.data(), bytes.size())); }

// Two sequences: "Walk" (looping, a plain 3 x 2 frame and a compressed 4 x 1 frame) and "Boom"
// (one frame of two sub-frames, the second translucent).
std::vector<AnmSequenceDesc> SampleDescs() {
  // Walk comes first and Boom second, and the malformed-file test reads their offsets from the
  // table at bytes 12 and 16 in that order. The last list holds the frame durations, 3 and 5.
  AnmSequenceDesc walk{"Walk", true, {}, {3, 5}};
  AnmFrameDesc a = MakeFrameDesc(3, 2, 0, [](int x, int y) { return 10 + y * 3 + x; });
  a.originX = 1;
  a.originY = -2;
  // Gives the row 7, 7, 22, 23 with 7 as the transparent colour, so the compressed frame holds
  // both skipped and shown pixels.
  AnmFrameDesc b = MakeFrameDesc(4, 1, 7, [](int x, int) { return x < 2 ? 7 : 20 + x; });
  b.compress = true;
  walk.frames = {a, b};
  AnmSequenceDesc boom{"Boom", false, {}, {9}};
  AnmFrameDesc stack;
  AnmFrameDesc top = MakeFrameDesc(2, 2, 0, [](int, int) { return 30; });
  top.translucent = 1;
  stack.subFrames = {MakeFrameDesc(2, 2, 0, [](int, int) { return 40; }), top};
  boom.frames = {stack};
  return {walk, boom};
}

TEST(AnmParse, ReadsSequencesFramesAndSubFrames) {
  FilePtr file = Parse(BuildAnmFile(SampleDescs()));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->sequences.size(), 2u);
  // The lookup ignores case but needs the whole name: "wALK" finds Walk, while the prefix "Wal"
  // further down finds nothing. A null file also gives null.
  AnmSequence* walk = Anm_FindSequence(file.get(), "wALK");
  ASSERT_NE(walk, nullptr);
  EXPECT_STREQ(walk->name, "Walk");
  EXPECT_EQ(Anm_SequenceFrameCount(walk), 2);
  // Only the low byte of the loop field is compared, so whatever the upper bits hold does not
  // affect the check.
  EXPECT_EQ(walk->loop & 0xFF, 1);
  EXPECT_EQ(walk->frames[0].duration, 3);
  EXPECT_EQ(walk->frames[1].duration, 5);
  const AnmFrame* a = Anm_SequenceFrame(walk, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 3);
  EXPECT_EQ(a->height, 2);
  EXPECT_EQ(a->originX, 1);
  EXPECT_EQ(a->originY, -2);
  EXPECT_EQ(a->compressed, 0);
  EXPECT_EQ(std::vector<uint8_t>(a->pixels, a->pixels + 6), std::vector<uint8_t>({10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(a->plane, nullptr);
  const AnmFrame* b = Anm_SequenceFrame(walk, 1);
  EXPECT_EQ(b->compressed, 1);
  EXPECT_EQ(b->transparent, 7);
  // Index 2 is one past the last of two frames. Both it and a negative index give null instead of
  // reading beyond the entries.
  EXPECT_EQ(Anm_SequenceFrame(walk, 2), nullptr);
  EXPECT_EQ(Anm_SequenceFrame(walk, -1), nullptr);

  AnmSequence* boom = Anm_FindSequence(file.get(), "BOOM");
  ASSERT_NE(boom, nullptr);
  EXPECT_EQ(boom->loop & 0xFF, 0);
  const AnmFrame* stack = Anm_SequenceFrame(boom, 0);
  ASSERT_EQ(stack->subFrameCount, 2);
  EXPECT_EQ(stack->subFrames[0]->pixels[0], 40);
  EXPECT_EQ(stack->subFrames[1]->translucent, 1);

  EXPECT_EQ(Anm_FindSequence(file.get(), "Run"), nullptr);
  EXPECT_EQ(Anm_FindSequence(file.get(), "Wal"), nullptr);
  EXPECT_EQ(Anm_FindSequence(nullptr, "Walk"), nullptr);
}

TEST(AnmParse, MalformedFilesAreRefused) {
  const std::vector<uint8_t> good = BuildAnmFile(SampleDescs());
  ASSERT_TRUE(Parse(good));
  // Follows the offsets by hand to find what to damage. Sequence offsets start at byte 12. A
  // sequence has a 40-byte header and then 8-byte entries that begin with a frame offset, so its
  // second frame is named at +48. A frame record holds its pixel or sub-frame list offset at +16.
  const size_t walk = Read32(good, 12), boom = Read32(good, 16);
  const size_t frameA = Read32(good, walk + 40), frameB = Read32(good, walk + 48);
  const size_t stack = Read32(good, boom + 40), list = Read32(good, stack + 16);
  const size_t sub0 = Read32(good, list);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> damage;
  };
  // Each case breaks one field of a good file. The frame offset 0xFFFFFFF0 matters for overflow:
  // adding the 24-byte record size in 32 bits would wrap to 8 and look valid. Setting the low
  // bytes of width and height to 0xFF claims at least 255 x 255 = 65,025 pixels. A header placed
  // 20 bytes before the end leaves only half of the 40 bytes it needs.
  const Case cases[] = {
      {"shorter than the header", [](auto* b) { b->resize(11); }},
      {"negative sequence count", [](auto* b) { (*b)[4] = 0xFF, (*b)[5] = 0xFF; }},
      {"sequence table past the end", [](auto* b) { (*b)[4] = 0x00, (*b)[5] = 0x40; }},
      {"sequence offset past the end", [](auto* b) { Write32(b, 12, uint32_t(b->size())); }},
      {"sequence header cut short", [](auto* b) { Write32(b, 12, uint32_t(b->size() - 20)); }},
      {"frame count past the end", [walk](auto* b) { (*b)[walk] = 0xFF, (*b)[walk + 1] = 0x7F; }},
      {"frame offset past the end", [walk](auto* b) { Write32(b, walk + 40, 0xFFFFFFF0u); }},
      {"frame record cut short", [walk](auto* b) { Write32(b, walk + 40, uint32_t(b->size() - 10)); }},
      {"pixels past the end", [frameA](auto* b) { Write32(b, frameA + 16, uint32_t(b->size() - 3)); }},
      {"width times height past the end", [frameA](auto* b) { (*b)[frameA] = 0xFF, (*b)[frameA + 2] = 0xFF; }},
      {"run-length row count past the end",
       [frameB](auto* b) {
         // The pixel offset of a compressed frame leads to its first row, which starts with a
         // 16-bit count of packet bytes. That count becomes 0xFFFF, more than the rest of the
         // file.
         const size_t rows = Read32(*b, frameB + 16);
         (*b)[rows] = 0xFF, (*b)[rows + 1] = 0xFF;
       }},
      {"more run-length rows than the file holds", [frameB](auto* b) { (*b)[frameB + 2] = 0xFF; }},
      {"sub-frame list past the end", [stack](auto* b) { Write32(b, stack + 16, uint32_t(b->size() - 4)); }},
      {"sub-frame offset past the end", [list](auto* b) { Write32(b, list + 4, 0x7FFFFFFFu); }},
      {"sub-frame with sub-frames", [sub0](auto* b) { (*b)[sub0 + 10] = 1; }},
  };
  for (const Case& c : cases) {
    // Damage is done to a fresh copy, so cases cannot hide one another, and the undamaged bytes
    // were shown to parse first.
    std::vector<uint8_t> bad = good;
    c.damage(&bad);
    EXPECT_FALSE(Parse(bad)) << c.what;
  }
  EXPECT_EQ(Anm_ParseFile(nullptr, 0), nullptr);
}

// A small file whose tables name the same records over and over: 20 sequence offsets to one
// sequence of 20 entries, all naming one frame of 255 sub-frames that are one record again.
// Read naively it makes 100,000 frames out of 1.4 KB; it is refused instead.
TEST(AnmParse, RecordsNamedOverAndOverAreRefused) {
  constexpr uint32_t kSequences = 20, kEntries = 20, kSubFrames = 255;
  // The layout works out as sequence 92, frame 292, list 316, sub-frame 1336 and pixel 1360, so
  // the file is 1361 bytes. Following every reference would give 20 x 20 x (1 + 255) = 102,400
  // frames, although each single offset lies inside the file. Bounds checks alone therefore cannot
  // refuse it.
  const uint32_t sequence = 12 + 4 * kSequences, frame = sequence + 40 + 8 * kEntries;
  const uint32_t list = frame + 24, sub = list + 4 * kSubFrames, pixel = sub + 24;
  std::vector<uint8_t> b(pixel + 1, 0);
  b[4] = uint8_t(kSequences);
  for (uint32_t i = 0; i < kSequences; ++i) Write32(&b, 12 + 4 * i, sequence);
  b[sequence] = uint8_t(kEntries);
  for (uint32_t i = 0; i < kEntries; ++i) Write32(&b, sequence + 40 + 8 * i, frame);
  b[frame + 10] = uint8_t(kSubFrames);
  Write32(&b, frame + 16, list);
  for (uint32_t i = 0; i < kSubFrames; ++i) Write32(&b, list + 4 * i, sub);
  b[sub] = 1, b[sub + 2] = 1;  // a 1 x 1 sub-frame
  Write32(&b, sub + 16, pixel);
  EXPECT_FALSE(Parse(b));
  // Named once each, the same records make a good file.
  b[4] = 1;
  b[sequence] = 1;
  b[frame + 10] = 1;
  FilePtr once = Parse(b);
  ASSERT_TRUE(once);
  // The two frames are the outer one and its single sub-frame, so sub-frames count towards the
  // file's total.
  EXPECT_EQ(once->frames.size(), 2u);
}

TEST(AnmParse, EmptyFileAndFramesWithoutPixels) {
  // Twelve zero bytes are a bare header with a sequence count of 0, the smallest file that is
  // accepted; eleven bytes are refused above.
  std::vector<uint8_t> none(12, 0);
  FilePtr empty = Parse(none);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->sequences.empty());
  // A frame whose pixel offset is 0 has no pixel data and draws nothing.
  std::vector<uint8_t> bytes = BuildAnmFile(SampleDescs());
  // Goes from the first sequence offset to its first frame and clears the pixel offset at +16.
  // Zero means no pixels, so it must not be taken as an offset to the header.
  Write32(&bytes, Read32(bytes, Read32(bytes, 12) + 40) + 16, 0);
  FilePtr file = Parse(bytes);
  ASSERT_TRUE(file);
  const AnmFrame* f = Anm_SequenceFrame(&file->sequences[0], 0);
  EXPECT_EQ(f->pixels, nullptr);
  TestPicture p(8, 8, 3);
  Anm_DrawFrame(&p.surface, f, 4, 4);
  EXPECT_EQ(p.pixels, std::vector<uint8_t>(64, 3));
}

TEST(AnmLoad, ReadsAFileFromTheContentFolder) {
  TempDir dir;
  const std::string& root = dir.Path();
  // The user folder, content root and start directory are set before the first load, because the
  // relative names below are resolved against them.
  Fixture_SetUserDir(root + "/user");
  Files_SetContentRoot(root);
  File_RecordStartDirectory();
  std::filesystem::create_directories(root + "/anims");
  ASSERT_TRUE(Fixture_WriteHostFile(root + "/anims/units.anm", BuildAnmFile(SampleDescs())));
  ASSERT_TRUE(Fixture_WriteHostFile(root + "/anims/broken.anm", {1, 2, 3}));
  // The name differs from the file on disk in case and uses a backslash, so the loader must match
  // it without regard to case and accept both separators. The three-byte file and the absent one
  // both give null.
  AnmFile* file = Anm_LoadFile("anims\\UNITS.ANM");
  ASSERT_NE(file, nullptr);
  EXPECT_NE(Anm_FindSequence(file, "boom"), nullptr);
  Anm_FreeFile(file);
  EXPECT_EQ(Anm_LoadFile("anims\\broken.anm"), nullptr);
  EXPECT_EQ(Anm_LoadFile("anims\\missing.anm"), nullptr);
  std::filesystem::remove_all(root);
}

// ---------------------------------------------------------------------------------------------
// Cursors.

struct SequenceFixture {
  // The entries point into this vector and the sequence points at the entries. Both vectors must
  // keep their storage once the constructor is done, and a copy of the fixture would still refer
  // to the original's frames.
  std::vector<AnmFrame> frames;
  std::vector<AnmSequenceEntry> entries;
  AnmSequence sequence{};
  SequenceFixture(std::vector<uint16_t> durations, bool loop) : frames(durations.size()) {
    for (size_t i = 0; i < durations.size(); ++i) entries.push_back({&frames[i], durations[i]});
    sequence.frameCount = uint16_t(durations.size());
    sequence.loop = loop;
    // Taken only after the last push_back, since growing the vector could move the entries and
    // leave this pointer dangling.
    sequence.frames = entries.data();
  }
  // Turns a frame pointer back into its index by distance from the first frame; -1 stands for no
  // frame.
  int IndexOf(const AnmFrame* f) const { return f ? int(f - frames.data()) : -1; }
};

TEST(AnmCursor, StepShowsEachFrameForItsDuration) {
  SequenceFixture seq({2, 1, 3}, false);
  AnmCursor c;
  Anm_StartSequence(&c, &seq.sequence, 0);
  const int shown[] = {0, 0, 1, 2, 2, 2};
  // A step returns 1 when the shown frame changes and also when the sequence ends. With durations
  // 2, 1, 3 the changes fall on steps 1 and 2 (counting from 0) and the end on step 5.
  const int results[] = {0, 1, 1, 0, 0, 1};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(seq.IndexOf(Anm_CursorFrame(&c)), shown[i]) << "step " << i;
    EXPECT_EQ(Anm_StepCursor(&c), results[i]) << "step " << i;
  }
  // A finished sequence detaches itself from the cursor. After that there is no frame, further
  // steps return 0, and the duration reads as 0xFFFF.
  EXPECT_EQ(c.sequence, nullptr);
  EXPECT_EQ(Anm_CursorFrame(&c), nullptr);
  EXPECT_EQ(Anm_StepCursor(&c), 0);
  EXPECT_EQ(Anm_CursorDuration(&c), 0xFFFF);
}

TEST(AnmCursor, LoopingStepWrapsAndZeroDurationShowsOnce) {
  SequenceFixture seq({0, 2}, true);
  AnmCursor c;
  Anm_StartSequence(&c, &seq.sequence, 0);
  // Frame 0 has duration 0 yet is shown for one step, frame 1 for its two steps, and then the loop
  // wraps to frame 0. A zero duration thus neither hides a frame nor stalls the cursor.
  const int shown[] = {0, 1, 1, 0, 1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(seq.IndexOf(Anm_CursorFrame(&c)), shown[i]) << i;
    Anm_StepCursor(&c);
  }
}

TEST(AnmCursor, AdvanceTable) {
  struct Case {
    std::vector<uint16_t> durations;
    bool loop;
    int start, ticks, frame, left;
    bool ended;
  };
  // Advancing subtracts all ticks at once, then adds the durations of following frames until the
  // remainder is above zero. A remainder of exactly 0 still moves on. In the case that ends, 2 - 7
  // = -5, and adding 1 and 3 only reaches -1 with no frame left. A sequence of one frame is left
  // untouched even by 50 ticks.
  const Case cases[] = {
      {{4, 4}, true, 0, 10, 0, 2, false},     // 4 - 10 = -6, frame 1 gives -2, frame 0 gives 2
      {{4, 4}, true, 0, 3, 0, 1, false},      // within the first frame
      {{2, 1, 3}, false, 0, 3, 2, 3, false},  // 2 - 3 = -1, +1 = 0, +3 = 3
      {{2, 1, 3}, false, 0, 7, 0, 0, true},   // past the end of a sequence that does not loop
      {{0, 0}, true, 0, 5, 0, 1, false},      // all durations zero: each counts as one tick
      {{4, 0, 4}, true, 0, 4, 2, 4, false},   // 4 - 4 = 0, frame 1 adds 0, frame 2 adds 4
      {{3, 0, 0, 2}, true, 3, 9, 0, 1, false}, // 2 - 9 = -7, then +3 +0 +0 +2 +3 after a full turn
      {{5}, false, 0, 50, 0, 5, false},       // one frame: nothing happens
  };
  for (const Case& k : cases) {
    SequenceFixture seq(k.durations, k.loop);
    AnmCursor c;
    Anm_StartSequence(&c, &seq.sequence, k.start);
    Anm_AdvanceCursor(&c, k.ticks);
    SCOPED_TRACE(k.ticks);
    // A cursor that has ended has no sequence, and its frame and remaining ticks are not defined
    // by this test, so they are compared only while it runs.
    EXPECT_EQ(c.sequence == nullptr, k.ended);
    if (!k.ended) {
      EXPECT_EQ(c.frame, k.frame);
      EXPECT_EQ(c.ticksLeft, k.left);
    }
  }
}

TEST(AnmCursor, StartSetFrameAndDuration) {
  SequenceFixture seq({6, 7, 8}, true);
  AnmCursor c;
  Anm_StartSequence(&c, &seq.sequence, 3);  // n = frame count starts at frame 0
  EXPECT_EQ(c.frame, 0);
  EXPECT_EQ(c.ticksLeft, 6);
  EXPECT_EQ(c.loop, 1);
  Anm_StartSequence(&c, &seq.sequence, 2);
  EXPECT_EQ(Anm_CursorDuration(&c), 8);
  // Changing the frame by hand keeps the ticks already left: the cursor goes from frame 2 to frame
  // 1 but still has 8, not frame 1's own 7. The return value says whether the index was accepted;
  // 3 is refused, and so is any index once no sequence is set.
  EXPECT_EQ(Anm_SetCursorFrame(&c, 1), 1);
  EXPECT_EQ(c.frame, 1);
  EXPECT_EQ(c.ticksLeft, 8);
  EXPECT_EQ(Anm_SetCursorFrame(&c, 3), 0);
  // Starting a null sequence is allowed and detaches the cursor, with -1 as its remaining ticks.
  Anm_StartSequence(&c, nullptr, 0);
  EXPECT_EQ(c.sequence, nullptr);
  EXPECT_EQ(c.ticksLeft, -1);
  EXPECT_EQ(Anm_SetCursorFrame(&c, 0), 0);
}

// ---------------------------------------------------------------------------------------------
// The run-length encoder.

std::vector<uint8_t> EncodeRow(const std::vector<uint8_t>& row, uint8_t t) {
  // Gives the encoder twice the row length and eight bytes more, ample for these rows, then trims
  // the buffer to the length it returns.
  std::vector<uint8_t> out(row.size() * 2 + 8);
  out.resize(Anm_CompressRow(out.data(), row.data(), int(row.size()), t));
  return out;
}

std::vector<uint8_t> Repeat(uint8_t v, int n) { return std::vector<uint8_t>(n, v); }
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(AnmRle, GoldenRows) {
  const uint8_t t = 200;
  struct Case {
    std::vector<uint8_t> row, packets;
  };
  // Bit 0 of a packet byte set means skip byte >> 1 pixels. Otherwise bit 1 set means repeat the
  // next byte, and clear means copy literals, both for (byte >> 2) + 1 pixels. So 70 nines are
  // 0xFE (64) and 0x16 (6), and 130 transparent pixels are skips of 127, 1 and 2. A pair inside a
  // literal stays literal, as in 1 9 9 2, while a wholly transparent row has no packets.
  const Case cases[] = {
      {Join(Repeat(t, 130), {5}), {0xFF, 0x03, 0x05, 0x00, 0x05}},
      {Repeat(9, 70), {0xFE, 0x09, 0x16, 0x09}},
      {Join(Repeat(t, 5), {1, 2, 3}), {0x0B, 0x08, 0x01, 0x02, 0x03}},
      {{9, 9, 1}, {0x06, 0x09, 0x00, 0x01}},
      {{1, 9, 9, 2}, {0x0C, 0x01, 0x09, 0x09, 0x02}},
      {Repeat(t, 40), {}},
      {{1, 2, 3, 3, 3, 4}, {0x04, 0x01, 0x02, 0x0A, 0x03, 0x00, 0x04}},  // a run of three inside a literal
      {{4, t, t}, {0x00, 0x04, 0x05}},                                   // a trailing skip is written
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeRow(c.row, t), c.packets) << "row of " << c.row.size();
}

TEST(AnmRle, FrameCountsEachRow) {
  AnmFrame* f = Anm_CreateFrame("test", 130 + 1, 2);
  f->transparent = 200;
  std::memset(f->pixels, 200, 131 * 2);
  f->pixels[130] = 5;  // row 0 is 130 transparent then colour 5; row 1 is empty
  // With no output buffer the encoder only measures. Each row costs a 16-bit length plus its
  // packets, so the empty second row still takes two bytes and the total is 9.
  EXPECT_EQ(Anm_CompressFrame(nullptr, f), size_t(5 + 2 + 0 + 2));
  std::vector<uint8_t> out(9);
  ASSERT_EQ(Anm_CompressFrame(out.data(), f), 9u);
  // Row 0 has length 5, stored low byte first, then its five packet bytes; row 1 is a length of 0.
  EXPECT_EQ(out, std::vector<uint8_t>({5, 0, 0xFF, 0x03, 0x05, 0x00, 0x05, 0, 0}));
  Mem_Free(f);
}

// Random rows with long runs, short runs and transparent stretches survive the encoder and
// the run-length walker; transparent pixels leave the surface alone.
TEST(AnmRle, RandomFramesRoundTripThroughTheWalker) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 60; ++trial) {
    const int w = 1 + rng() % 300, h = 1 + rng() % 6;
    const uint8_t t = uint8_t(rng());
    AnmFrame* f = Anm_CreateFrame("test", w, h);
    f->transparent = t;
    for (int i = 0; i < w * h;) {
      // About a third of the runs may reach 200 pixels, past the largest single packets of 127
      // skipped or 64 repeated; the others have at most 5. Runs may go over a row's end, so rows
      // also begin in the middle of one.
      const int len = 1 + rng() % (rng() % 3 == 0 ? 200 : 5);
      const uint8_t v = rng() % 3 == 0 ? t : uint8_t(rng() % 4);
      // One pixel in four of an opaque run is replaced by noise, which breaks repeats into
      // literals. The noise may happen to equal the transparent colour, and the final comparison
      // allows for that.
      for (int k = 0; k < len && i < w * h; ++k, ++i) f->pixels[i] = rng() % 4 == 0 && v != t ? uint8_t(rng()) : v;
    }
    // The measuring pass sizes the buffer exactly, and the second pass must return the same size,
    // or the encoder would write past its end.
    std::vector<uint8_t> rle(Anm_CompressFrame(nullptr, f));
    ASSERT_EQ(Anm_CompressFrame(rle.data(), f), rle.size());
    TestPicture dst(w, h);
    // A varied background shows whether transparent pixels were left alone; a flat one could match
    // by chance.
    for (size_t i = 0; i < dst.pixels.size(); ++i) dst.pixels[i] = uint8_t(i * 31 + 7);
    const std::vector<uint8_t> before = dst.pixels;
    const GfxRect window{0, 0, w - 1, h - 1};
    const GfxPoint at{0, 0};
    Blit_RleCopy(dst.pixels.data(), dst.surface.pitch, &at, rle.data(), &window);
    for (int i = 0; i < w * h; ++i)
      ASSERT_EQ(dst.pixels[i], f->pixels[i] == t ? before[i] : f->pixels[i]) << "trial " << trial << " pixel " << i;
    Mem_Free(f);
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing.

class AnmDraw : public testing::Test {
 protected:
  // The tables are shared by the drawing functions, so each test installs known ones and removes
  // them afterwards. Some tests below remove them early, so removing them twice must work.
  void SetUp() override { InstallArithmeticTables(); }
  void TearDown() override { RemoveColourTables(); }
};

// A frame and its compressed twin, made by the encoder from the same pixels.
struct Twins {
  AnmFrame* plain;
  AnmFrame compressed;
  std::vector<uint8_t> rle;
  // The members are initialised in the order they are declared, which sizes rle from the measuring
  // pass before the body fills it.
  explicit Twins(AnmFrame* f) : plain(f), compressed(*f), rle(Anm_CompressFrame(nullptr, f)) {
    Anm_CompressFrame(rle.data(), f);
    compressed.compressed = 1;
    // The compressed record borrows this object's buffer, and the destructor frees the plain
    // frame. A copied Twins would point into the original's rows and free the frame twice.
    compressed.pixels = rle.data();
  }
  ~Twins() { Mem_Free(plain); }
};

AnmFrame* PatternFrame(int w, int h, uint8_t t, int low, int span) {
  AnmFrame* f = Anm_CreateFrame("test", w, h);
  f->transparent = t;
  f->originX = 3;
  f->originY = 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Columns 5 to 7 are a solid transparent band, and multiples of 5 add scattered holes, so
      // the encoder makes skips, literals and short runs. The transparent colour must lie outside
      // low to low + span - 1, as it does for every caller here, or shown pixels would vanish.
      const int k = x * 7 + y * 3;
      f->pixels[y * w + x] = (k % 5 == 0 || (x > 4 && x < 8)) ? t : uint8_t(low + k % span);
    }
  return f;
}

TEST_F(AnmDraw, CompressedTwinDrawsTheSamePixelsClippedAtEachEdge) {
  using Draw = std::function<void(Surface*, const AnmFrame*, int, int)>;
  const std::pair<const char*, Draw> members[] = {
      {"plain", Anm_DrawFrame},
      {"lit", [](Surface* s, const AnmFrame* f, int x, int y) { Anm_DrawFrameLit(s, f, x, y, 5); }},
      {"blended", Anm_DrawFrameBlended},
      {"glow", Anm_DrawFrameGlow},
  };
  // Places that cross the clip rectangle's left, top, right and bottom edges, and one inside.
  const GfxPoint places[] = {{3, 10}, {10, 2}, {24, 10}, {12, 19}, {12, 10}, {-30, 10}};
  for (const auto& [name, draw] : members) {
    // Colours run from 79 to 110, which makes the glow test reach each light step, since the table
    // adds the colour less 79, held between 0 and 31.
    Twins twins(PatternFrame(17, 9, 60, 79, 32));
    for (const GfxPoint& at : places) {
      TestPicture a(32, 24), b(32, 24);
      for (size_t i = 0; i < a.pixels.size(); ++i) a.pixels[i] = b.pixels[i] = uint8_t(i * 13);
      // The rectangle includes its last column and row, so 27 and 20 may still be drawn on. The
      // frame's origin is (3, 2): drawn at (3, 10) its 17 columns cover 0 to 16, and the clip cuts
      // off the first two. The last place lies wholly outside.
      Gfx_SetClipRect(&a.surface, 2, 3, 27, 20);
      Gfx_SetClipRect(&b.surface, 2, 3, 27, 20);
      const std::vector<uint8_t> before = a.pixels;
      draw(&a.surface, twins.plain, at.x, at.y);
      draw(&b.surface, &twins.compressed, at.x, at.y);
      EXPECT_EQ(a.pixels, b.pixels) << name << " at " << at.x << "," << at.y;
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
          if (x < 2 || x > 27 || y < 3 || y > 20) {
            ASSERT_EQ(a.at(x, y), before[y * 32 + x]) << name << " outside the clip";
          }
    }
  }
}

// Frames of a file for the decoded-rows tests, transparent colour 0: runs of random colours
// up to `longest` pixels long, one in `clear` of them transparent.
AnmFrameDesc RunsFrame(std::mt19937& rng, int w, int h, int longest, int clear) {
  AnmFrameDesc d;
  d.width = uint16_t(w), d.height = uint16_t(h), d.originX = 4, d.originY = 3, d.compress = true;
  while (int(d.pixels.size()) < w * h) {
    const int n = 1 + int(rng() % longest);
    // Shown pixels take colours 1 to 200, never the transparent 0. The generator is passed by
    // reference, so successive frames differ but every test run gets the same ones.
    const uint8_t v = rng() % clear == 0 ? 0 : uint8_t(1 + rng() % 200);
    for (int k = 0; k < n && int(d.pixels.size()) < w * h; ++k) d.pixels.push_back(v);
  }
  return d;
}

std::vector<AnmFrameDesc> DecodedTable() {
  std::mt19937 rng(5);
  std::vector<AnmFrameDesc> frames = {
      RunsFrame(rng, 37, 11, 3, 3),   // runs of one to three pixels, shown and transparent
      RunsFrame(rng, 150, 6, 140, 4),  // long repeats and skips
      RunsFrame(rng, 64, 8, 1, 10),   // every pixel its own colour: literals
      RunsFrame(rng, 5, 9, 2, 2),     // narrower than any block
  };
  AnmFrameDesc rows = RunsFrame(rng, 20, 7, 4, 3);  // rows 0, 3 and 6 wholly transparent
  for (int j : {0, 3, 6}) std::fill_n(rows.pixels.begin() + 20 * j, 20, 0);
  frames.push_back(rows);
  // Rows written by hand: shown pixels of the transparent colour's value (a literal 5 0 6, a
  // repeat of four 0), an empty row, a skip then a literal.
  AnmFrameDesc raw;
  raw.width = 8, raw.height = 4, raw.compress = true;
  // Each row starts with its 16-bit length. Row 0 is 0x08, a literal of three; row 1 is 0x0E, a
  // repeat of four; row 2 has length 0; row 3 is 0x05, a skip of two, then 0x04, a literal of two.
  // Such explicit zeros must be drawn, though the encoder itself would turn them into skips.
  raw.rle = {4, 0, 0x08, 5, 0, 6, 2, 0, 0x0E, 0, 0, 0, 4, 0, 0x05, 0x04, 0, 9};
  frames.push_back(raw);
  AnmFrameDesc stack;
  stack.subFrames = {RunsFrame(rng, 30, 12, 3, 2), RunsFrame(rng, 12, 30, 5, 3)};
  frames.push_back(stack);
  return frames;
}

// The run-length walker's drawing of a file's frame: through a copy of each record.
void DrawWithTheWalker(Surface* s, const AnmFrame* f, int x, int y, bool opaque) {
  if (f->subFrameCount) {
    // Sub-frames are drawn with the transparent rule even when the whole frame is asked for as
    // opaque, so the reference picture fixes that rule for stacks too. Each one gets the same
    // position and applies its own origin.
    for (int i = 0; i < f->subFrameCount; ++i) DrawWithTheWalker(s, f->subFrames[i], x, y, false);
    return;
  }
  AnmFrame copy = *f;
  // Without a slot the drawing code has no decoded rows to use and must walk the packets. Clearing
  // it in a copy leaves the file's own record able to decode.
  copy.decodedSlot = nullptr;
  (opaque ? Anm_DrawFrameOpaque : Anm_DrawFrame)(s, &copy, x, y);
}

void ExpectDecodedOnceDrawn(const AnmFrame* f) {
  if (f->subFrameCount) {
    // A stack owns no rows of its own, so the check goes down to the sub-frames, which are the
    // records that get decoded.
    for (int i = 0; i < f->subFrameCount; ++i) ExpectDecodedOnceDrawn(f->subFrames[i]);
    return;
  }
  ASSERT_NE(f->decodedSlot, nullptr);
  EXPECT_NE(f->decodedSlot->decoded.load(), nullptr);
}

// A file's compressed frames draw from their decoded rows the same pixels as the walker draws,
// placed across each edge of the clip rectangle, inside it and outside it.
TEST_F(AnmDraw, FileFramesDrawTheirDecodedRowsLikeTheWalker) {
  const std::vector<AnmFrameDesc> descs = DecodedTable();
  const FilePtr file = Parse(BuildAnmFile({{"table", false, descs, {}}}));
  ASSERT_NE(file, nullptr);
  const GfxPoint places[] = {{-10, 20}, {40, -6}, {150, 20}, {40, 66}, {40, 20}, {-200, 20}, {40, 300}};
  for (size_t k = 0; k < descs.size(); ++k) {
    const AnmFrame* f = Anm_SequenceFrame(&file->sequences[0], int(k));
    for (const bool opaque : {false, true})
      for (const GfxPoint& at : places) {
        TestPicture a(170, 80), b(170, 80);
        for (size_t i = 0; i < a.pixels.size(); ++i) a.pixels[i] = b.pixels[i] = uint8_t(i * 7 + 3);
        Gfx_SetClipRect(&a.surface, 2, 3, 160, 71);
        Gfx_SetClipRect(&b.surface, 2, 3, 160, 71);
        (opaque ? Anm_DrawFrameOpaque : Anm_DrawFrame)(&a.surface, f, at.x, at.y);
        DrawWithTheWalker(&b.surface, f, at.x, at.y, opaque);
        ASSERT_EQ(a.pixels, b.pixels) << "frame " << k << (opaque ? " opaque" : "") << " at " << at.x << "," << at.y;
      }
    // Proves the comparison really used decoded rows; without it the test would pass with both
    // pictures drawn by the walker.
    ExpectDecodedOnceDrawn(f);
  }
  // The hand-written rows, reasoned out: row 0 shows 5 0 6, row 1 four 0, row 2 nothing, row 3
  // two skipped pixels then 0 9.
  TestPicture p(8, 4, 77);
  // Index 5 is the hand-written frame, so entries added before it in DecodedTable would shift this
  // lookup. The background of 77 separates skipped pixels from pixels shown in colour 0.
  Anm_DrawFrame(&p.surface, Anm_SequenceFrame(&file->sequences[0], 5), 0, 0);
  const std::vector<uint8_t> want = {5, 0, 6, 77, 77, 77, 77, 77, 0,  0,  0, 0, 77, 77, 77, 77,
                                     77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 0, 9, 77, 77, 77, 77};
  EXPECT_EQ(p.pixels, want);
}

// The decoded rows serve only the record as read: a record pointed at other rows, or given
// another size, draws those through the walker, and as read again it draws the decoded rows.
TEST_F(AnmDraw, AChangedFrameRecordDrawsWhatItNowHolds) {
  std::mt19937 rng(8);
  const FilePtr file = Parse(BuildAnmFile({{"one", false, {RunsFrame(rng, 24, 6, 3, 3)}, {}}}));
  ASSERT_NE(file, nullptr);
  AnmFrame* f = Anm_SequenceFrame(&file->sequences[0], 0);
  // Draws through the pointer each time, so every call sees the record's current width and pixels.
  // With origin (4, 3) the frame's top-left lands at (6, 2), which is where the expected rows
  // begin.
  const auto drawn = [f] {
    TestPicture p(40, 20, 200);
    Anm_DrawFrame(&p.surface, f, 10, 5);
    return p.pixels;
  };
  const std::vector<uint8_t> first = drawn();
  ASSERT_NE(f->decodedSlot->decoded.load(), nullptr);
  // Other rows of the same size: each row a repeat of 24 pixels of colour 9.
  std::vector<uint8_t> other;
  // Each row is two packet bytes long: 0x5E is a repeat of (0x5E >> 2) + 1 = 24 pixels, the
  // frame's full width.
  for (int j = 0; j < 6; ++j) other.insert(other.end(), {2, 0, 0x5E, 9});
  uint8_t* const read = f->pixels;
  f->pixels = other.data();
  std::vector<uint8_t> want(40 * 20, 200);
  for (int y = 2; y < 8; ++y) std::fill_n(want.begin() + y * 40 + 6, 24, 9);
  EXPECT_EQ(drawn(), want);
  f->width = 10;  // only the first ten columns of those rows
  // The narrower record covers columns 6 to 15, so the 14 columns from 16 on return to the
  // background. A stale decoded copy would still show its old colours here.
  for (int y = 2; y < 8; ++y) std::fill_n(want.begin() + y * 40 + 16, 14, 200);
  EXPECT_EQ(drawn(), want);
  f->width = 24;
  f->pixels = read;
  // Putting back the original width and pointer makes the record match what was decoded, so its
  // first picture returns.
  EXPECT_EQ(drawn(), first);
}

// A frame of more pixels than the decoded limit keeps the walker and costs no decoded copy.
TEST_F(AnmDraw, FramesPastTheDecodedLimitDrawThroughTheWalker) {
  AnmFrameDesc big;
  big.width = 1100, big.height = 1000, big.compress = true;  // 1,100,000 pixels
  static_assert(size_t(1100) * 1000 > kAnmMaxDecodedPixels);
  // Rows are written as packets to keep the file small: an empty row costs two bytes, and only row
  // 500 shows anything.
  for (int j = 0; j < 1000; ++j) {
    if (j == 500)
      big.rle.insert(big.rle.end(), {3, 0, 0x03, 0x0E, 7});  // one skipped pixel, four of colour 7
    else
      big.rle.insert(big.rle.end(), {0, 0});
  }
  const FilePtr file = Parse(BuildAnmFile({{"big", false, {big}, {}}}));
  ASSERT_NE(file, nullptr);
  const AnmFrame* f = Anm_SequenceFrame(&file->sequences[0], 0);
  TestPicture p(16, 8, 1);
  Anm_DrawFrame(&p.surface, f, 0, -497);  // row 500 lands on surface row 3
  std::vector<uint8_t> want(16 * 8, 1);
  std::fill_n(want.begin() + 3 * 16 + 1, 4, 7);
  EXPECT_EQ(p.pixels, want);
  // The slot stays empty after a draw, which shows that the size limit was applied before a
  // decoded copy was stored.
  EXPECT_EQ(f->decodedSlot->decoded.load(), nullptr);
}

// Two threads drawing the same frame for the first time both draw it whole; one decoded copy
// is kept (a leak of the other would show in the sanitised build).
TEST_F(AnmDraw, TwoThreadsDecodingOneFrameBothDrawIt) {
  std::mt19937 rng(3);
  const FilePtr file = Parse(BuildAnmFile({{"one", false, {RunsFrame(rng, 60, 40, 3, 3)}, {}}}));
  ASSERT_NE(file, nullptr);
  const AnmFrame* f = Anm_SequenceFrame(&file->sequences[0], 0);
  TestPicture a(80, 60), b(80, 60), walked(80, 60);
  // Each thread has its own surface and shares only the frame, so the first decoding is the one
  // contested step. The thread must be joined before picture a is read, and nothing between start
  // and join may return early, since destroying a running std::thread ends the program.
  std::thread other([&] { Anm_DrawFrame(&a.surface, f, 10, 10); });
  Anm_DrawFrame(&b.surface, f, 10, 10);
  other.join();
  DrawWithTheWalker(&walked.surface, f, 10, 10, false);
  EXPECT_EQ(a.pixels, walked.pixels);
  EXPECT_EQ(b.pixels, walked.pixels);
}

TEST_F(AnmDraw, PlacementKeyAndEachMembersRule) {
  AnmFrame* f = PatternFrame(6, 4, 60, 80, 20);
  // Origin and drawing position are equal, which puts the frame's top-left at (0, 0) and lets
  // frame and surface share coordinates in the rules.
  f->originX = 10;
  f->originY = 5;
  struct Member {
    const char* name;
    std::function<void(Surface*)> draw;
    std::function<int(int s, int d, int x, int y)> rule;  // -1: unchanged
  };
  // Every rule gives the expected colour from source s, background d and position. Opaque alone
  // also writes the transparent colour 60. Glow adds 1 to the background for source 80. Stipple
  // with phase 1 writes 0 where 1 + x + y is even, so (1, 0) is blackened and (0, 0) is kept.
  const Member members[] = {
      {"plain", [f](Surface* s) { Anm_DrawFrame(s, f, 10, 5); }, [](int s, int, int, int) { return s == 60 ? -1 : s; }},
      {"opaque", [f](Surface* s) { Anm_DrawFrameOpaque(s, f, 10, 5); }, [](int s, int, int, int) { return s; }},
      {"lit", [f](Surface* s) { Anm_DrawFrameLit(s, f, 10, 5, 7); },
       [](int s, int, int, int) { return s == 60 ? -1 : (s + 7) & 255; }},
      {"blended", [f](Surface* s) { Anm_DrawFrameBlended(s, f, 10, 5); },
       [](int s, int d, int, int) { return s == 60 ? -1 : (s + d) / 2; }},
      {"glow", [f](Surface* s) { Anm_DrawFrameGlow(s, f, 10, 5); },
       [](int s, int d, int, int) { return s == 60 ? -1 : (d + std::clamp(s - 79, 0, 31)) & 255; }},
      {"grey under", [f](Surface* s) { Anm_GrayUnderFrame(s, f, 10, 5); },
       [](int s, int d, int, int) { return s == 60 ? -1 : d / 2; }},
      {"stipple", [f](Surface* s) { Anm_DrawFrameStipple(s, f, 10, 5, 1); },
       [](int s, int, int x, int y) { return s == 60 || (1 + x + y) % 2 ? -1 : 0; }},
  };
  for (const Member& m : members) {
    TestPicture p(9, 6);
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint8_t(100 + i);
    const std::vector<uint8_t> before = p.pixels;
    m.draw(&p.surface);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 9; ++x) {
        const int d = before[y * 9 + x];
        int want = d;
        if (x < 6 && y < 4) {  // origin (10, 5) drawn at (10, 5): the frame's top-left is at (0, 0)
          const int r = m.rule(f->pixels[y * 6 + x], d, x, y);
          if (r >= 0) want = r;
        }
        ASSERT_EQ(p.at(x, y), want) << m.name << " at " << x << "," << y;
      }
  }
  Mem_Free(f);
}

TEST_F(AnmDraw, SubFramesFollowEachMembersRule) {
  AnmFrame* below = PatternFrame(4, 3, 60, 80, 10);
  AnmFrame* above = PatternFrame(4, 3, 60, 120, 10);
  above->translucent = 1;
  below->originX = above->originX = 0;
  below->originY = above->originY = 0;
  AnmFrame* subs[2] = {below, above};
  AnmFrame stack{};
  stack.subFrameCount = 2;
  stack.subFrames = subs;
  // Works out the stack in drawing order, since the second sub-frame blends with what the first
  // left behind. At (1, 0) the sources are 87 and 127 over 9: copying then blending gives 87 and
  // (127 + 87) / 2 = 107, while blending both gives 48 and then 87.
  auto expectStack = [&](bool plainFirst, int row, const TestPicture& p, const std::vector<uint8_t>& before) {
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        int d = before[y * 6 + x];
        const int s1 = below->pixels[y * 4 + x], s2 = above->pixels[y * 4 + x];
        if (s1 != 60) d = plainFirst ? (row < 0 ? s1 : (s1 + d) / 2) : (s1 + d) / 2;
        if (s2 != 60) d = (s2 + d) / 2;
        ASSERT_EQ(p.at(x, y), d) << x << "," << y;
      }
  };
  TestPicture p(6, 4);
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint8_t(i * 9);
  std::vector<uint8_t> before = p.pixels;
  Anm_DrawFrame(&p.surface, &stack, 0, 0);  // the translucent sub-frame blends, the other is copied
  expectStack(true, -1, p, before);
  TestPicture q(6, 4);
  for (size_t i = 0; i < q.pixels.size(); ++i) q.pixels[i] = uint8_t(i * 9);
  // Light row 4 plays no part in the expected colours: sub-frames of a lit frame are blended
  // rather than lit.
  Anm_DrawFrameLit(&q.surface, &stack, 0, 0, 4);  // every sub-frame of a lit frame blends
  expectStack(false, 4, q, before);
  Mem_Free(below);
  Mem_Free(above);
}

TEST_F(AnmDraw, MissingTablesRowsPastTheLightTableAndCompressedFramesDrawNothing) {
  Twins twins(PatternFrame(5, 5, 60, 80, 20));
  TestPicture p(10, 10, 33);
  const std::vector<uint8_t> clean = p.pixels;
  // Grey-under and stipple have no compressed form and must leave the surface alone instead of
  // reading packet bytes as pixels.
  Anm_GrayUnderFrame(&p.surface, &twins.compressed, 5, 5);
  Anm_DrawFrameStipple(&p.surface, &twins.compressed, 5, 5, 0);
  EXPECT_EQ(p.pixels, clean);
  // The light table has rows 0 to 31, so -1 and 32 are the nearest invalid ones. The far values
  // would index well outside it.
  for (int row : {-1, 32, 1000, -100000}) {  // rows the light table does not have
    Anm_DrawFrameLit(&p.surface, twins.plain, 5, 5, row);
    Anm_DrawFrameLit(&p.surface, &twins.compressed, 5, 5, row);
  }
  EXPECT_EQ(p.pixels, clean);
  RemoveColourTables();
  Anm_DrawFrameLit(&p.surface, twins.plain, 5, 5, 3);
  Anm_DrawFrameBlended(&p.surface, twins.plain, 5, 5);
  Anm_DrawFrameGlow(&p.surface, &twins.compressed, 5, 5);
  Anm_GrayUnderFrame(&p.surface, twins.plain, 5, 5);
  Anm_DrawFrameScaledBlended(&p.surface, twins.plain, 5, 5, 2.0, 2.0);
  Anm_DrawFrame(&p.surface, nullptr, 5, 5);
  EXPECT_EQ(p.pixels, clean);
  Anm_DrawFrame(&p.surface, twins.plain, 5, 5);  // needs no table
  // Shows that the place and frame used above are visible, so the unchanged pictures were not
  // merely the result of clipping.
  EXPECT_NE(p.pixels, clean);
}

TEST_F(AnmDraw, ScaledDrawTakesTheNearestSourcePixel) {
  AnmFrame* f = Anm_CreateFrame("test", 2, 2);
  f->pixels[0] = 1, f->pixels[1] = 2, f->pixels[2] = 3, f->pixels[3] = 9;
  f->transparent = 9;
  f->originX = 1;
  f->originY = 1;
  TestPicture p(6, 6);
  // 4 x 3 pixels from (2 - 2, 2 - trunc(1.5)) = (0, 1); rows step by 2/3 of a source row.
  Anm_DrawFrameScaled(&p.surface, f, 2, 2, 2.0, 1.5);
  const char* rows[] = {"......", "1122..", "1122..", "33....", "......", "......"};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(p.at(x, y), rows[y][x] == '.' ? 0 : rows[y][x] - '0') << x << "," << y;
  TestPicture q(6, 6, 10);
  Anm_DrawFrameScaledBlended(&q.surface, f, 1, 1, 1.0, 1.0);
  EXPECT_EQ(q.at(0, 0), (1 + 10) / 2);
  EXPECT_EQ(q.at(1, 1), 10);
  TestPicture r(6, 6);
  // Two columns at scale 0.2 make 0.4, which is cut to a width of zero. The draw must stop there
  // rather than divide by that width.
  Anm_DrawFrameScaled(&r.surface, f, 2, 2, 0.2, 1.0);  // no whole column: nothing drawn
  EXPECT_EQ(r.pixels, std::vector<uint8_t>(36, 0));
  Mem_Free(f);
}

// Frames from files may be up to 65,535 pixels high or wide: the source position past pixel
// 32,767 is still the right one.
TEST_F(AnmDraw, ScaledDrawReachesTheFarEndOfAHugeFrame) {
  constexpr int kLong = 40000;
  // The colours repeat every 251 pixels, which divides neither 32,768 nor 65,536, so a source
  // position that wrapped at 16 bits would show a different colour.
  auto colour = [](int i) { return uint8_t(1 + i % 251); };
  AnmFrame* tall = Anm_CreateFrame("test", 1, kLong);
  AnmFrame* wide = Anm_CreateFrame("test", kLong, 1);
  for (int i = 0; i < kLong; ++i) tall->pixels[i] = wide->pixels[i] = colour(i);
  TestPicture column(1, 10), row(10, 1);
  // Starting at 10 - 40,000 leaves only the last ten source pixels, 39,990 to 39,999, on the
  // surface.
  Anm_DrawFrameScaled(&column.surface, tall, 0, 10 - kLong, 1.0, 1.0);
  Anm_DrawFrameScaled(&row.surface, wide, 10 - kLong, 0, 1.0, 1.0);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(column.at(0, i), colour(kLong - 10 + i)) << "row " << i;
    EXPECT_EQ(row.at(i, 0), colour(kLong - 10 + i)) << "column " << i;
  }
  Mem_Free(tall);
  Mem_Free(wide);
}

// ---------------------------------------------------------------------------------------------
// Frame utilities.

TEST(AnmFrames, CreateFillAndDescribe) {
  AnmFrame* f = Anm_CreateFrameWithPlane("test", 5, 3);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->plane, nullptr);
  std::memset(f->plane, 9, 15);
  // Filling also resets the depth plane to 0, so the plane is first set to 9 to make that visible.
  Anm_FillFrame(f, 4);
  EXPECT_EQ(std::vector<uint8_t>(f->pixels, f->pixels + 15), std::vector<uint8_t>(15, 4));
  EXPECT_EQ(std::vector<uint8_t>(f->plane, f->plane + 15), std::vector<uint8_t>(15, 0));
  f->originX = 2;
  f->originY = 1;
  Surface s;
  Anm_SurfaceFromFrame(&s, f);
  EXPECT_EQ(s.width, 5);
  EXPECT_EQ(s.height, 3);
  EXPECT_EQ(s.pitch, 5u);
  // The surface shares the frame's pixels instead of copying them, so it may not be used after the
  // frame is freed. Its clip rectangle ends at the last column and row, 4 and 2.
  EXPECT_EQ(s.pixels, f->pixels);
  EXPECT_EQ(s.originX, 2);
  EXPECT_EQ(s.clipRight, 4);
  EXPECT_EQ(s.clipBottom, 2);
  TestPicture pic(6, 4, 0, 8);
  pic.surface.originX = -3;
  AnmFrame g;
  Anm_FrameFromSurface(&g, &pic.surface);
  // Frame rows lie end to end with no separate pitch, so the frame must be 8 wide to step over the
  // surface's two padding columns in each row.
  EXPECT_EQ(g.width, 8);  // the surface's pitch
  EXPECT_EQ(g.height, 4);
  EXPECT_EQ(g.originX, -3);
  EXPECT_EQ(g.transparent, 255);
  EXPECT_EQ(g.compressed, 0);
  EXPECT_EQ(g.subFrameCount, 0);
  Mem_Free(f);
}

TEST(AnmFrames, CaptureUnderFrame) {
  TestPicture p(8, 8);
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint8_t(i);
  AnmFrame* f = Anm_CreateFrame("test", 3, 2);
  f->originX = 1;
  // Origin 1 moves the capture to column 3, so it starts at 5 x 8 + 3 = 43 and the second row at
  // 51.
  Anm_CaptureUnderFrame(&p.surface, f, 4, 5);
  EXPECT_EQ(std::vector<uint8_t>(f->pixels, f->pixels + 6), std::vector<uint8_t>({43, 44, 45, 51, 52, 53}));
  Mem_Free(f);
}

TEST(AnmFrames, DepthCopyKeepsTheNearerPixel) {
  AnmFrame* src = Anm_CreateFrameWithPlane("test", 2, 2);
  AnmFrame* dst = Anm_CreateFrameWithPlane("test", 4, 4);
  Anm_FillFrame(dst, 1);
  std::memset(dst->plane, 10, 16);
  const uint8_t pix[4] = {5, 6, 0, 8}, depth[4] = {4, 5, 50, 20};
  std::memcpy(src->pixels, pix, 4);
  std::memcpy(src->plane, depth, 4);
  src->transparent = 0;
  // The offset 5 is added to the source depths, and a larger value counts as nearer. Depth 9 loses
  // to 10, an equal 10 replaces the pixel, and the transparent pixel is skipped despite its 55.
  // The plane then keeps the shifted depth, as the 25 shows.
  Anm_DepthCopyFrame(src, dst, 1, 2, 5);  // depths 9, 10, (transparent), 25 against 10
  EXPECT_EQ(dst->pixels[2 * 4 + 1], 1);
  EXPECT_EQ(dst->pixels[2 * 4 + 2], 6);
  EXPECT_EQ(dst->plane[2 * 4 + 2], 10);
  EXPECT_EQ(dst->pixels[3 * 4 + 1], 1);
  EXPECT_EQ(dst->pixels[3 * 4 + 2], 8);
  EXPECT_EQ(dst->plane[3 * 4 + 2], 25);
  dst->originX = 0;
  src->originX = 2;
  const std::vector<uint8_t> before(dst->pixels, dst->pixels + 16);
  // A frame that begins left of the destination is dropped whole rather than clipped, even though
  // its second column would fit.
  Anm_DepthCopyFrame(src, dst, 1, 0, 100);  // x becomes -1: nothing happens
  EXPECT_EQ(std::vector<uint8_t>(dst->pixels, dst->pixels + 16), before);
  Mem_Free(src);
  Mem_Free(dst);
}

TEST(AnmFrames, LevelOperationsAndBlacken) {
  InstallArithmeticTables();
  AnmFrame* f = Anm_CreateFrameWithPlane("test", 4, 1);
  const uint8_t pix[4] = {10, 20, 99, 30}, height[4] = {1, 5, 2, 9};
  std::memcpy(f->pixels, pix, 4);
  std::memcpy(f->plane, height, 4);
  f->transparent = 99;
  // The level itself is included: heights 1 and 5 are tinted to 255 - 10 = 245 and 255 - 20 = 235,
  // while height 9 is not. The transparent 99 stays although its height is 2, or it would become a
  // shown pixel.
  Anm_BlueTintBelow(f, 5);
  EXPECT_EQ(std::vector<uint8_t>(f->pixels, f->pixels + 4), std::vector<uint8_t>({245, 235, 99, 30}));
  // Cutting makes pixels at or below the level transparent; only the one of height 1 qualifies.
  // Blackening afterwards skips it, since it now holds the transparent colour.
  Anm_CutBelow(f, 1);
  EXPECT_EQ(std::vector<uint8_t>(f->pixels, f->pixels + 4), std::vector<uint8_t>({99, 235, 99, 30}));
  Anm_BlackenFrame(f);
  EXPECT_EQ(std::vector<uint8_t>(f->pixels, f->pixels + 4), std::vector<uint8_t>({99, 0, 99, 0}));
  RemoveColourTables();
  f->pixels[1] = 7;
  // Without colour tables the tint changes nothing, even with every height below the level.
  Anm_BlueTintBelow(f, 255);
  EXPECT_EQ(f->pixels[1], 7);
  Mem_Free(f);
}

TEST(AnmFrames, PunchMaskPlacement) {
  AnmFrame* mask = Anm_CreateFrame("test", 3, 2);
  AnmFrame* dst = Anm_CreateFrame("test", 5, 5);
  Anm_FillFrame(dst, 1);
  dst->transparent = 77;
  mask->transparent = 0;
  const uint8_t m[6] = {1, 0, 1, 1, 1, 0};
  std::memcpy(mask->pixels, m, 6);
  mask->originX = 1;
  dst->originX = 0;
  mask->originY = 0;
  dst->originY = 3;
  // a = 2 + 1 - 0 = 3, b = 3 - 0 - 1 = 2: mask column c on destination column c - 3, row r on r + 2
  Anm_PunchMask(mask, dst, 2, 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const int c = x + 3, r = y - 2;
      const bool punched = c >= 0 && c < 3 && r >= 0 && r < 2 && m[r * 3 + c] != 0;
      EXPECT_EQ(dst->pixels[y * 5 + x], punched ? 77 : 1) << x << "," << y;
    }
  Mem_Free(mask);
  Mem_Free(dst);
}

TEST(AnmFrames, DownsampleBlendsFourPixels) {
  InstallArithmeticTables();
  TestPicture src(6, 4);
  for (size_t i = 0; i < src.pixels.size(); ++i) src.pixels[i] = uint8_t(i * 10);
  AnmFrame* dst = Anm_CreateFrame("test", 3, 3);
  Anm_FillFrame(dst, 5);
  Anm_DownsampleBlend(&src.surface, dst);
  auto A = [](int p, int q) { return (p + q) / 2; };
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) {
      auto S = [&](int r, int c) { return src.at(c, r); };
      // Each source row's pair is blended first and then the two results, an order that matters
      // because every halving rounds down. For the first pixel, 0 and 10 give 5, 60 and 70 give
      // 65, and those give 35.
      EXPECT_EQ(dst->pixels[i * 3 + j], A(A(S(2 * i, 2 * j), S(2 * i, 2 * j + 1)), A(S(2 * i + 1, 2 * j), S(2 * i + 1, 2 * j + 1))));
    }
  // The third row has no source rows under it and is left alone.
  EXPECT_EQ(dst->pixels[6], 5);
  RemoveColourTables();
  Mem_Free(dst);
}

TEST(AnmLens, OffsetsAndDrawing) {
  AnmFrame* lens = Anm_CreateLensFrame(22, 22, 8.0);
  ASSERT_NE(lens, nullptr);
  EXPECT_EQ(lens->originX, 11);
  EXPECT_EQ(lens->originY, 11);
  // A lens frame's pixel buffer holds one signed 16-bit offset per pixel, counted in lens
  // positions from that pixel to the one it shows. A special value marks pixels outside the lens.
  const int16_t* off = reinterpret_cast<const int16_t*>(lens->pixels);
  EXPECT_EQ(off[11 * 22 + 11], 0);
  EXPECT_EQ(off[0], kLensOutside);
  // Inside a radius of 22 / 4 each pixel shows the pixel pulled towards the centre.
  for (int i = 0; i < 22; ++i)
    for (int j = 0; j < 22; ++j) {
      const int dy = i - 11, dx = j - 11;
      const double dist = std::sqrt(double(dx * dx + dy * dy));
      int want = kLensOutside;
      if (int(dist) < 5) {
        // Two pixels right of the centre, s is (11 - 2) / 8 = 1.125 and 2 / s is cut to 1, so the
        // offset is -1 and the pixel shows its neighbour nearer the centre.
        const double s = (11 - dist) / 8.0;
        want = (11 + int(dy / s)) * 22 + (11 + int(dx / s)) - (i * 22 + j);
      }
      ASSERT_EQ(off[i * 22 + j], want) << i << "," << j;
    }
  TestPicture p(40, 30);
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint8_t(i * 7);
  const std::vector<uint8_t> before = p.pixels;
  Anm_DrawLensFrame(&p.surface, lens, 20, 15);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const int i = y - 4, j = x - 9;
      int want = before[y * 40 + x];
      if (i >= 0 && i < 22 && j >= 0 && j < 22 && off[i * 22 + j] != kLensOutside) {
        // The drawn lens has its top-left at (9, 4). The offset leads to another lens position,
        // which is split into row and column again. The colour comes from the picture before
        // drawing, so the lens must not read pixels it has already replaced.
        const int k = i * 22 + j + off[i * 22 + j];
        want = before[(4 + k / 22) * 40 + 9 + k % 22];
      }
      ASSERT_EQ(p.at(x, y), want) << x << "," << y;
    }
  // Across the surface's edges the lens reads and writes only inside the surface: over one
  // colour it shows that colour and nothing else.
  TestPicture edge(12, 10, 3);
  for (const GfxPoint at : {GfxPoint{0, 0}, GfxPoint{11, 9}, GfxPoint{-5, 4}, GfxPoint{30, 30}}) {
    Anm_DrawLensFrame(&edge.surface, lens, at.x, at.y);
    EXPECT_EQ(edge.pixels, std::vector<uint8_t>(120, 3)) << at.x << "," << at.y;
  }
  Mem_Free(lens);
}

}  // namespace
