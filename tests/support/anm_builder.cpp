/*
 * Lays out an animation file in one growing byte buffer: header, table of sequence offsets, then
 * for each sequence its header, frame entries and frame records. Space is reserved as zeroes first
 * and patched once the offsets are known, and all references are counted from the start of the
 * buffer.
 */
#include "tests/support/anm_builder.h"

#include <algorithm>
#include <cstring>

#include "graphics/anm.h"

namespace {

struct Writer {
  std::vector<uint8_t> out;
  size_t Here() const { return out.size(); }
  void Pad(size_t n) { out.resize(out.size() + n, 0); }
  // Stores the low byte first, so 0x1234 becomes 34 12. The bytes must already exist, because
  // indexing does not grow the buffer.
  void Put16(size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  }
  void Put32(size_t at, uint32_t v) {
    Put16(at, uint16_t(v));
    Put16(at + 2, uint16_t(v >> 16));
  }
  void Append(const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
};

std::vector<uint8_t> PixelData(const AnmFrameDesc& f) {
  if (!f.compress) return f.pixels;
  if (!f.rle.empty()) return f.rle;
  AnmFrame frame{};
  frame.width = f.width;
  frame.height = f.height;
  frame.transparent = f.transparent;
  frame.pixels = const_cast<uint8_t*>(f.pixels.data());
  // The call without a buffer returns the size needed; the second call fills the vector made from
  // it.
  std::vector<uint8_t> rle(Anm_CompressFrame(nullptr, &frame));
  Anm_CompressFrame(rle.data(), &frame);
  return rle;
}

// Writes a frame record (and what it refers to) and returns its offset.
uint32_t WriteFrame(Writer* w, const AnmFrameDesc& f) {
  const size_t at = w->Here();
  w->Pad(24);
  w->Put16(at, f.width);
  w->Put16(at + 2, f.height);
  w->Put16(at + 4, uint16_t(f.originX));
  w->Put16(at + 6, uint16_t(f.originY));
  w->out[at + 8] = f.transparent;
  w->out[at + 9] = f.compress ? 1 : 0;
  w->out[at + 10] = uint8_t(f.subFrames.size());
  w->out[at + 11] = f.translucent;
  if (!f.subFrames.empty()) {
    const size_t list = w->Here();
    w->Pad(4 * f.subFrames.size());
    w->Put32(at + 16, uint32_t(list));
    // The recursive call may reallocate the buffer, so positions are kept as offsets and not as
    // pointers.
    for (size_t i = 0; i < f.subFrames.size(); ++i) w->Put32(list + 4 * i, WriteFrame(w, f.subFrames[i]));
  } else {
    w->Put32(at + 16, uint32_t(w->Here()));
    w->Append(PixelData(f));
  }
  return uint32_t(at);
}

}  // namespace

std::vector<uint8_t> BuildAnmFile(const std::vector<AnmSequenceDesc>& sequences) {
  Writer w;
  w.Pad(12 + 4 * sequences.size());
  w.Put16(4, uint16_t(sequences.size()));
  for (size_t s = 0; s < sequences.size(); ++s) {
    const AnmSequenceDesc& desc = sequences[s];
    const size_t at = w.Here();
    w.Put32(12 + 4 * s, uint32_t(at));
    w.Pad(40 + 8 * desc.frames.size());
    w.Put16(at, uint16_t(desc.frames.size()));
    w.Put16(at + 2, desc.loop ? 1 : 0);
    // Longer names are cut to the 32 bytes between offsets 8 and 40; a name of exactly 32 has no
    // terminating zero.
    std::memcpy(&w.out[at + 8], desc.name.data(), std::min<size_t>(desc.name.size(), 32));
    for (size_t i = 0; i < desc.frames.size(); ++i) {
      // With two sequences the table ends at 12 + 8 = 20, so the first sequence starts there and
      // its first entry is at 60.
      const size_t entry = at + 40 + 8 * i;
      w.Put16(entry + 4, i < desc.durations.size() ? desc.durations[i] : 1);
      w.Put32(entry, WriteFrame(&w, desc.frames[i]));
    }
  }
  return w.out;
}
