/*
 * Appends and reads bit fields of up to 32 bits in an array of 32-bit words. Writing and reading
 * keep separate positions in the same words, and the write position is the limit for reads. The
 * words begin in the object's own array and move to the heap when Grow doubles it. WriteBits
 * always leaves a current word in place with its unused high bits clear, because the next write
 * ORs into it.
 */
#include "foundation/bitstream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/memory.h"

namespace {
// A shift by 32 is undefined, so the full width is handled apart.
uint32_t LowBits(uint32_t value, int n) { return n >= 32 ? value : value & ((1u << n) - 1); }
}  // namespace

BitStream::BitStream() : words_(inline_) { words_[0] = 0; }

BitStream::BitStream(const uint8_t* data, size_t length) : words_(inline_) {
  words_[0] = 0;
  // Makes room for one word more than the full ones, for the odd bytes or the next write. Seven
  // bytes give one full word and 24 bits in the second.
  size_t fullWords = length / 4;
  while (size_t(capacity_) <= fullWords) Grow();
  std::memset(words_, 0, (fullWords + 1) * sizeof(uint32_t));
  for (size_t k = 0; k < length; ++k) words_[k / 4] |= uint32_t(data[k]) << (8 * (k % 4));
  wordIndex_ = int32_t(fullWords);
  bitPosition_ = int32_t(length % 4) * 8;
}

BitStream::~BitStream() {
  if (words_ != inline_) Mem_Free(words_);
}

void BitStream::Grow() {
  size_t bytes = size_t(capacity_) * 2 * sizeof(uint32_t);
  auto* grown = static_cast<uint32_t*>(Mem_Alloc("BitStream", bytes));
  if (!grown) throw std::bad_alloc();
  // The words in use: up to the current one, which may already be the first past the array.
  size_t inUse = std::min(size_t(wordIndex_) + 1, size_t(capacity_));
  std::memcpy(grown, words_, inUse * sizeof(uint32_t));
  if (words_ != inline_) Mem_Free(words_);
  words_ = grown;
  capacity_ *= 2;
}

// Moves to the next word, growing first when the array is full; the new word starts cleared.
void BitStream::NextWriteWord() {
  if (++wordIndex_ == capacity_) Grow();
  words_[wordIndex_] = 0;
}

void BitStream::WriteBits(uint32_t value, int n) {
  if (n <= 0 || n > 32) return;
  int p = bitPosition_;
  if (p + n < 32) {
    words_[wordIndex_] |= LowBits(value, n) << p;
    bitPosition_ = p + n;
  } else if (p != 0) {
    // The field reaches the word's end. With p = 28 and n = 8, the low four bits go here and the
    // high four start the next word. The p = 0 case is separate because it would shift by 32.
    words_[wordIndex_] |= LowBits(value, 32 - p) << p;
    NextWriteWord();
    words_[wordIndex_] = LowBits(value >> (32 - p), p + n - 32);
    bitPosition_ = p + n - 32;
  } else {
    words_[wordIndex_] = value;
    NextWriteWord();
  }
}

void BitStream::WriteBit(bool set) { WriteBits(set ? 1 : 0, 1); }
void BitStream::SkipBit() { WriteBits(0, 1); }

void BitStream::SetByte(size_t byteOffset, uint8_t value) {
  if (byteOffset >= ByteLength()) return;
  int shift = int(byteOffset % 4) * 8;
  uint32_t& word = words_[byteOffset / 4];
  word = (word & ~(0xFFu << shift)) | uint32_t(value) << shift;
}

uint32_t BitStream::ReadBits(int n) {
  if (n <= 0) return 0;
  size_t readBits = size_t(readIndex_) * 32 + size_t(readPosition_);
  // Once set, the overrun makes every later read return 0 as well, so one test after a group of
  // reads is enough.
  if (overrun_ || n > 32 || readBits + size_t(n) > BitCount()) {
    overrun_ = true;
    return 0;
  }
  int p = readPosition_;
  uint32_t value;
  if (p + n < 32) {
    value = LowBits(words_[readIndex_] >> p, n);
    readPosition_ = p + n;
  } else if (p != 0) {
    value = words_[readIndex_] >> p;
    int rest = p + n - 32;
    ++readIndex_;
    if (rest > 0) value |= LowBits(words_[readIndex_], rest) << (32 - p);
    readPosition_ = rest;
  } else {
    value = words_[readIndex_++];
  }
  return value;
}

int32_t BitStream::ReadSignedBits(int n) {
  uint32_t value = ReadBits(n);
  if (n <= 0 || n >= 32) return int32_t(value);
  int unused = 32 - n;
  // Moves the field's top bit into the sign bit and back: four bits 1110 become -2.
  return int32_t(value << unused) >> unused;
}

void BitStream::CopyBytes(uint8_t* out) const {
  size_t length = ByteLength();
  for (size_t k = 0; k < length; ++k) out[k] = uint8_t(words_[k / 4] >> (8 * (k % 4)));
}
