/*
 * Finds the sample format of a sound file and where its samples lie. SoundFile_Describe reads the
 * head through a callback, so the same code serves memory and other sources, and
 * SoundFile_DetectKind picks the kind by its tags. Each kind fills in rate, width, channels and
 * offset, and Finish then checks them and sets the size. The output counts just when the result is
 * true, as a refused file may leave it partly filled.
 */
#include "audio/soundfile.h"

#include <algorithm>
#include <cstring>

#include "foundation/bytes.h"

namespace {
constexpr int kRawRate = 11025;
constexpr int64_t kDigiDataOffset = 40;


bool ReadExact(SoundFileRead read, void* context, int64_t offset, void* dst, int64_t n) {
  return read(context, offset, dst, n) == n;
}

// Keeps whole frames of a playable format.
bool Finish(SoundFileInfo* info, int64_t bytes) {
  if (info->rate < 100 || info->rate > 192000 || (info->bits != 8 && info->bits != 16) ||
      (info->channels != 1 && info->channels != 2))
    return false;
  const int64_t frame = info->channels * info->bits / 8;
  // 16-bit stereo has 4-byte frames, so 1003 bytes become 1000. A negative count, from a DIGI file
  // shorter than its header, is refused by the next test.
  bytes -= bytes % frame;
  if (bytes <= 0 || bytes > int64_t(UINT32_MAX)) return false;
  info->dataSize = uint32_t(bytes);
  return true;
}

// Walks the chunks from byte 12 up to end for the first one named id: its data offset and size.
bool FindChunk(SoundFileRead read, void* context, int64_t end, const char* id, int64_t* offset,
               uint32_t* size) {
  for (int64_t at = 12; at + 8 <= end;) {
    uint8_t header[8];
    if (!ReadExact(read, context, at, header, 8)) return false;
    const uint32_t n = Bytes_GetU32(header + 4);
    if (std::memcmp(header, id, 4) == 0) {
      *offset = at + 8;
      *size = n;
      return true;
    }
    // A 16-byte chunk at 12 puts the next one at 36. The 64-bit sum cannot wrap and grows by at
    // least 8, so the walk ends.
    at += 8 + int64_t(n);
  }
  return false;
}

bool DescribeWave(SoundFileRead read, void* context, int64_t fileSize, const uint8_t* head,
                  SoundFileInfo* out) {
  // The RIFF size leaves out the first 8 bytes of the file; the file's real size caps a claim that
  // is too large.
  const int64_t end = std::min(int64_t(Bytes_GetU32(head + 4)) + 8, fileSize);
  int64_t at;
  uint32_t size;
  uint8_t fmt[16];
  if (!FindChunk(read, context, end, "fmt ", &at, &size) || size < 16 ||
      !ReadExact(read, context, at, fmt, 16))
    return false;
  out->channels = Bytes_GetU16(fmt + 2);
  // Capping keeps a huge rate from turning negative; Finish then refuses it as above 192000.
  out->rate = int(std::min<uint32_t>(Bytes_GetU32(fmt + 4), INT32_MAX));
  out->bits = Bytes_GetU16(fmt + 14);
  if (!FindChunk(read, context, end, "data", &at, &size) || size == 0) return false;
  // A data chunk that claims more than the file holds is damaged, not short.
  if (int64_t(size) > fileSize - at) return false;
  out->dataOffset = at;
  return Finish(out, size);
}

struct Memory {
  const uint8_t* data;
  size_t size;
};

// Reads short at the end of the data and gives 0 beyond it, which ReadExact turns into a failure.
int64_t ReadMemory(void* context, int64_t offset, void* dst, int64_t n) {
  const Memory& m = *static_cast<const Memory*>(context);
  if (offset < 0 || n < 0 || uint64_t(offset) >= m.size) return 0;
  const int64_t k = std::min<int64_t>(n, int64_t(m.size) - offset);
  std::memcpy(dst, m.data + offset, size_t(k));
  return k;
}
}  // namespace

// Data without known tags, or too short to hold them, counts as raw samples and is no error.
int SoundFile_DetectKind(const uint8_t* head, size_t size) {
  auto at = [&](size_t offset, const char* tag) {
    return size >= offset + 4 && std::memcmp(head + offset, tag, 4) == 0;
  };
  if (at(0, "DIGI") && at(8, "HSHD") && at(32, "SDAT")) return SOUND_FILE_DIGI;
  if (at(0, "RIFF") && at(8, "WAVE")) return SOUND_FILE_WAVE;
  return SOUND_FILE_RAW;
}

bool SoundFile_Describe(SoundFileRead read, void* context, int64_t fileSize, SoundFileInfo* out) {
  if (fileSize <= 0) return false;
  // 36 bytes reach just past the last tag tested, the one at 32.
  uint8_t head[36] = {};
  const int64_t got = read(context, 0, head, std::min<int64_t>(fileSize, sizeof head));
  if (got < 0) return false;
  *out = {};
  out->kind = SoundFile_DetectKind(head, size_t(got));
  switch (out->kind) {
    case SOUND_FILE_DIGI: {
      const uint32_t rate = Bytes_GetU32(head + 22);
      // A stated 11000 is played as 11025; other rates are kept.
      out->rate = rate == 11000 ? kRawRate : int(std::min<uint32_t>(rate, INT32_MAX));
      out->bits = 8;
      out->channels = 1;
      out->dataOffset = kDigiDataOffset;
      return Finish(out, fileSize - kDigiDataOffset);
    }
    case SOUND_FILE_WAVE:
      return DescribeWave(read, context, fileSize, head, out);
    default:
      out->rate = kRawRate;
      out->bits = 8;
      out->channels = 1;
      out->dataOffset = 0;
      return Finish(out, fileSize);
  }
}

bool SoundFile_DescribeMemory(const uint8_t* data, size_t size, SoundFileInfo* out) {
  Memory m = {data, size};
  return SoundFile_Describe(ReadMemory, &m, int64_t(size), out);
}
