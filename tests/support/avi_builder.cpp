/*
 * Assembles an uncompressed RIFF AVI file in memory from the inside out. Each header or body is a
 * byte vector of its own, and wrapping it as a chunk or list writes its length from its final
 * size, so nothing is patched afterwards. The video stream's header goes first and the sound
 * stream's, if there is one, second; the frame data then follows in one movi list, a sound piece
 * ahead of its picture. All numbers are stored low byte first.
 */
#include "tests/support/avi_builder.h"

#include <algorithm>
#include <string>

namespace {

void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
// Writes the low half first, so 0x12345678 becomes the bytes 78 56 34 12.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Tag(std::vector<uint8_t>* out, const char* fourcc) { out->insert(out->end(), fourcc, fourcc + 4); }

// A chunk: its tag, its length and its body (padded to an even length).
std::vector<uint8_t> Chunk(const char* fourcc, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  Tag(&out, fourcc);
  // The length leaves out the pad byte: a body of 5 bytes is stored with length 5 but takes 8 + 6
  // bytes.
  Put32(&out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2) out.push_back(0);
  return out;
}

std::vector<uint8_t> List(const char* kind, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> inner;
  // The kind is part of the chunk's body, so the length of a list counts its 4 bytes as well.
  Tag(&inner, kind);
  inner.insert(inner.end(), body.begin(), body.end());
  return Chunk("LIST", inner);
}

void Append(std::vector<uint8_t>* out, const std::vector<uint8_t>& more) { out->insert(out->end(), more.begin(), more.end()); }

}  // namespace

// The sound stream's header and format (a PCM wave format), one sample frame a unit.
std::vector<uint8_t> SoundStreamList(const AviSound& sound, const std::vector<AviFrame>& frames) {
  // Bytes in one sample frame: 2 channels of 16 bits give 4. It must not be 0, because the stream
  // length below is divided by it.
  const uint32_t align = uint32_t(sound.channels * sound.bits / 8);
  uint32_t bytes = 0, largest = 0;
  for (const AviFrame& f : frames) {
    bytes += uint32_t(f.sound.size());
    largest = std::max(largest, uint32_t(f.sound.size()));
  }
  std::vector<uint8_t> strh;
  Tag(&strh, "auds");
  Put32(&strh, 0);  // handler
  // Scale and rate are both in bytes, so their quotient is the sample rate: 22050 Hz stereo at 16
  // bits gives 88200 / 4 = 22050 units a second. The length is counted in the same units, hence
  // bytes / align.
  for (uint32_t v : {0u, 0u, 0u, align, uint32_t(sound.rate) * align, 0u, bytes / align, largest, 0xFFFFFFFFu, align})
    Put32(&strh, v);  // flags, priority, initial frames, scale / rate, start, length, buffer, quality, sample size
  for (int i = 0; i < 4; ++i) Put16(&strh, 0);
  std::vector<uint8_t> strf;
  Put16(&strf, 1);  // PCM
  Put16(&strf, uint32_t(sound.channels));
  Put32(&strf, uint32_t(sound.rate));
  Put32(&strf, uint32_t(sound.rate) * align);
  Put16(&strf, align);
  Put16(&strf, uint32_t(sound.bits));
  Put16(&strf, 0);
  std::vector<uint8_t> strl = Chunk("strh", strh);
  Append(&strl, Chunk("strf", strf));
  return List("strl", strl);
}

std::vector<uint8_t> BuildAviFile(int width, int height, int millisecondsPerFrame, const std::vector<AviFrame>& frames,
                                  const AviSound& sound) {
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes (15 + 3) & ~3
  // = 16.
  const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
  const uint32_t frameBytes = rowBytes * uint32_t(height);
  std::vector<uint8_t> avih;
  // The first value is microseconds per frame, so 40 ms is written as 40000. The seventh is the
  // number of streams and must agree with the stream lists put into hdrl below.
  for (uint32_t v : {uint32_t(millisecondsPerFrame) * 1000, 0u, 0u, 0u, uint32_t(frames.size()), 0u,
                     sound.rate ? 2u : 1u, frameBytes,
                     uint32_t(width), uint32_t(height), 0u, 0u, 0u, 0u})
    Put32(&avih, v);
  std::vector<uint8_t> strh;
  Tag(&strh, "vids");
  Tag(&strh, "DIB ");
  Put32(&strh, 0);                               // flags
  Put32(&strh, 0);                               // priority and language
  Put32(&strh, 0);                               // initial frames
  Put32(&strh, uint32_t(millisecondsPerFrame));  // scale / rate: seconds per frame
  Put32(&strh, 1000);
  Put32(&strh, 0);  // start
  Put32(&strh, uint32_t(frames.size()));
  Put32(&strh, frameBytes);
  Put32(&strh, 0xFFFFFFFF);  // quality
  Put32(&strh, 0);           // sample size
  for (uint32_t v : {0u, 0u, uint32_t(width), uint32_t(height)}) Put16(&strh, v);
  std::vector<uint8_t> strf;
  for (uint32_t v : {40u, uint32_t(width), uint32_t(height)}) Put32(&strf, v);  // rows stored bottom first
  Put16(&strf, 1);
  Put16(&strf, 24);
  for (uint32_t v : {0u, frameBytes, 0u, 0u, 0u, 0u}) Put32(&strf, v);
  std::vector<uint8_t> strl = Chunk("strh", strh);
  Append(&strl, Chunk("strf", strf));
  std::vector<uint8_t> hdrl = Chunk("avih", avih);
  Append(&hdrl, List("strl", strl));
  // The order of the stream lists numbers the streams: video is 00 and sound 01, which the chunk
  // tags 00db and 01wb rely on.
  if (sound.rate) Append(&hdrl, SoundStreamList(sound, frames));
  std::vector<uint8_t> movi;
  for (const AviFrame& f : frames) {
    // A frame without sound adds no sound chunk, and without a rate the pieces are ignored, since
    // no stream 01 was declared.
    if (sound.rate && !f.sound.empty()) Append(&movi, Chunk("01wb", f.sound));
    std::vector<uint8_t> data;
    // The positive height in strf means bottom-up rows, so the last row of pixels is written
    // first. Each row ends on a multiple of rowBytes, which lets the padding be worked out from
    // the size of the whole buffer.
    for (int y = height - 1; y >= 0; --y) {
      for (int x = 0; x < width; ++x) {
        const size_t at = size_t(y) * size_t(width) + size_t(x);
        // A frame with fewer pixels than width x height is filled up with black.
        const uint32_t c = at < f.pixels.size() ? f.pixels[at] : 0;
        data.push_back(uint8_t(c));        // blue
        data.push_back(uint8_t(c >> 8));   // green
        data.push_back(uint8_t(c >> 16));  // red
      }
      while (data.size() % rowBytes) data.push_back(0);
    }
    Append(&movi, Chunk("00db", data));
  }
  std::vector<uint8_t> body;
  Tag(&body, "AVI ");
  Append(&body, List("hdrl", hdrl));
  Append(&body, List("movi", movi));
  return Chunk("RIFF", body);
}
