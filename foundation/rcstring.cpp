#include "foundation/rcstring.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// The shared empty string: a count word followed by an empty text. Its count stays at 1 and is
// never touched, so no thread can race on it and it is never freed.
struct {
  uint32_t count;
  char text[1];
} g_empty = {1, {'\0'}};

std::atomic<size_t> g_liveBlocks{0};

constexpr size_t kCountSize = sizeof(uint32_t);

bool IsEmptySentinel(const char* text) { return text == g_empty.text; }

uint32_t* CountOf(char* text) { return reinterpret_cast<uint32_t*>(text - kCountSize); }

// A new block with count 1 holding the characters of head, then those of tail, and a NUL.
char* NewBlock(const char* head, size_t headLength, const char* tail = nullptr, size_t tailLength = 0) {
  auto* raw = static_cast<char*>(std::malloc(kCountSize + headLength + tailLength + 1));
  if (!raw) throw std::bad_alloc();
  const uint32_t one = 1;
  std::memcpy(raw, &one, kCountSize);
  char* text = raw + kCountSize;
  std::memcpy(text, head, headLength);
  if (tailLength) std::memcpy(text + headLength, tail, tailLength);
  text[headLength + tailLength] = '\0';
  g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return text;
}

char* Share(char* text) {
  if (!IsEmptySentinel(text)) ++*CountOf(text);
  return text;
}

void Drop(char* text) {
  if (IsEmptySentinel(text)) return;
  if (--*CountOf(text) == 0) {
    std::free(text - kCountSize);
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  }
}

char* FromChars(const char* chars, size_t length) {
  if (!chars || length == 0) return g_empty.text;
  return NewBlock(chars, length);
}

char* FromCString(const char* text) { return text ? FromChars(text, std::strlen(text)) : g_empty.text; }

// Gives the string a block of its own (count 1) before its characters are changed.
void MakeUnique(char*& text) {
  if (*CountOf(text) == 1) return;
  char* own = NewBlock(text, std::strlen(text));
  Drop(text);
  text = own;
}

template <typename Change>
void ChangeLetters(char*& text, Change change) {
  if (IsEmptySentinel(text)) return;  // nothing to change, and the sentinel stays shared
  MakeUnique(text);
  for (char* p = text; *p; ++p) *p = char(change(static_cast<unsigned char>(*p)));
}
}  // namespace

RcString::RcString() : text_(g_empty.text) {}
RcString::RcString(const char* text) : text_(FromCString(text)) {}
RcString::RcString(const char* text, size_t length) : text_(FromChars(text, length)) {}
RcString::RcString(const RcString& other) : text_(Share(other.text_)) {}
RcString::RcString(RcString&& other) noexcept : text_(other.text_) { other.text_ = g_empty.text; }

RcString& RcString::operator=(const RcString& other) {
  char* taken = Share(other.text_);  // first, so that a self-assignment keeps the block alive
  Drop(text_);
  text_ = taken;
  return *this;
}

RcString& RcString::operator=(RcString&& other) noexcept {
  if (this != &other) {
    Drop(text_);
    text_ = other.text_;
    other.text_ = g_empty.text;
  }
  return *this;
}

RcString::~RcString() { Drop(text_); }

RcString Str_InitEmpty() { return RcString(); }
RcString Str_FromCString(const char* text) { return RcString(text); }
RcString Str_FromChars(const char* text, size_t length) { return RcString(text, length); }
RcString Str_Copy(const RcString& other) { return RcString(other); }
void Str_Assign(RcString& s, const RcString& other) { s = other; }
void Str_AssignCString(RcString& s, const char* text) { s = RcString(text); }

void Str_Release(RcString& s) {
  Drop(s.text_);
  s.text_ = g_empty.text;
}

void Str_ToLower(RcString& s) { ChangeLetters(s.text_, [](int c) { return std::tolower(c); }); }
void Str_ToUpper(RcString& s) { ChangeLetters(s.text_, [](int c) { return std::toupper(c); }); }

void Str_Append(RcString& s, const char* text) {
  if (!text || !*text) return;
  char* block = NewBlock(s.text_, std::strlen(s.text_), text, std::strlen(text));
  Drop(s.text_);
  s.text_ = block;
}

RcString Str_Substring(const RcString& s, int start, int end) {
  int length = int(std::strlen(s.c_str()));
  if (start < 0) start = 0;
  if (end > length) end = length;
  if (start >= end) return RcString();
  return RcString(s.c_str() + start, size_t(end - start));
}

uint32_t Str_RefCount(const RcString& s) { return IsEmptySentinel(s.text_) ? g_empty.count : *CountOf(s.text_); }
bool Str_IsSharedEmpty(const RcString& s) { return IsEmptySentinel(s.text_); }
size_t Str_LiveBlocks() { return g_liveBlocks.load(std::memory_order_relaxed); }
