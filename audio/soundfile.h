// The three sound file kinds the game reads: DIGI ("DIGI" at 0, "HSHD" at 8, "SDAT" at 32; the
// u32 rate at 22, 11000 meaning 11025; 8-bit unsigned mono from byte 40 on), RIFF WAVE (chunks
// from byte 12, no pad byte after an odd size; "fmt " gives channels, rate and bits, "data" the
// samples, in either order) and raw (the whole file, 8-bit unsigned mono at 11025 Hz).
//
// Files are untrusted: every chunk size is checked against the file, and a format the mixer
// cannot play (other than 8 or 16 bits, 1 or 2 channels, 100..192000 Hz) is refused.
#pragma once
#include <cstddef>
#include <cstdint>

enum SoundFileKind { SOUND_FILE_RAW = 0, SOUND_FILE_DIGI = 1, SOUND_FILE_WAVE = 2 };

struct SoundFileInfo {
  int kind;
  int rate;
  int bits;
  int channels;
  int64_t dataOffset;  // first sample byte in the file
  uint32_t dataSize;   // sample bytes, a whole number of frames
};

// Reads up to n bytes at offset into dst; the bytes read.
using SoundFileRead = int64_t (*)(void* context, int64_t offset, void* dst, int64_t n);

// The kind of a file from its first bytes (up to 36 are looked at).
int SoundFile_DetectKind(const uint8_t* head, size_t size);
// Finds the format and the samples of a file of fileSize bytes; false for a file that holds
// none or a format that cannot be played.
bool SoundFile_Describe(SoundFileRead read, void* context, int64_t fileSize, SoundFileInfo* out);
// The same over bytes in memory.
bool SoundFile_DescribeMemory(const uint8_t* data, size_t size, SoundFileInfo* out);
