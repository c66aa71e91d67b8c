// BitStream: values of 1 to 32 bits packed back to back into 32-bit words, each word filled from
// its least significant bit, the words in little-endian byte order. Read as bytes, byte 0 fills
// from its least significant bit upward, then byte 1, and so on. The network unit-state message
// and the movement state carried in it use this layout.
//
// A stream is written from the start, or loaded from received bytes; either way it can be read
// from the start. Reading never goes past the bits the stream holds: a read that would returns 0
// and sets the overrun flag, which callers test before they apply what they read.
#pragma once
#include <cstddef>
#include <cstdint>

class BitStream {
 public:
  static constexpr int kInlineWords = 256;

  BitStream();
  // A stream holding a copy of length bytes, ready to be read from its first bit.
  BitStream(const uint8_t* data, size_t length);
  ~BitStream();
  BitStream(const BitStream&) = delete;
  BitStream& operator=(const BitStream&) = delete;

  // Appends the low n bits of the value (n from 0 to 32).
  void WriteBits(uint32_t value, int n);
  // Appends one bit: set, or left clear by SkipBit.
  void WriteBit(bool set);
  void SkipBit();
  // Overwrites one byte of the written data (a length filled in afterwards); an offset past the
  // written data is ignored.
  void SetByte(size_t byteOffset, uint8_t value);
  // Doubles the word array, keeping the words written.
  void Grow();

  // The next n bits (n from 1 to 32) as an unsigned value.
  uint32_t ReadBits(int n);
  // The next n bits sign-extended from bit n - 1 (n from 1 to 32).
  int32_t ReadSignedBits(int n);
  bool Overrun() const { return overrun_; }
  // Ends the reading as if the stream had run out (a reader met bits it cannot skip).
  void StopReading() { overrun_ = true; }

  // Bits written so far, and their bytes (bits rounded up to whole bytes).
  size_t BitCount() const { return size_t(wordIndex_) * 32 + size_t(bitPosition_); }
  size_t ByteLength() const { return (BitCount() + 7) / 8; }
  void CopyBytes(uint8_t* out) const;  // writes ByteLength() bytes
  int32_t Capacity() const { return capacity_; }

 private:
  void NextWriteWord();

  // Writer.
  int32_t wordIndex_ = 0;    // the word being filled
  int32_t bitPosition_ = 0;  // bits already used in it, 0 to 31
  int32_t capacity_ = kInlineWords;
  uint32_t* words_;
  // Reader.
  int32_t readIndex_ = 0;
  int32_t readPosition_ = 0;
  bool overrun_ = false;
  uint32_t inline_[kInlineWords];
};
