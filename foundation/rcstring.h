// RcString: the small shared string of the engine. One pointer to NUL-terminated characters with
// a 32-bit reference count stored just before them; copies share the characters, and operations
// that change the text copy it first when it is shared.
//
// One empty string serves the whole process. It is never counted and never freed, so every
// thread may make, copy and drop empty strings. Counts of other strings are plain: a non-empty
// string is not shared between threads.
#pragma once
#include <cstddef>
#include <cstdint>

class RcString {
 public:
  RcString();                                // the shared empty string
  explicit RcString(const char* text);       // as Str_FromCString
  RcString(const char* text, size_t length);  // the first length characters
  RcString(const RcString& other);           // shares the other's characters
  RcString(RcString&& other) noexcept;
  RcString& operator=(const RcString& other);  // as Str_Assign
  RcString& operator=(RcString&& other) noexcept;
  ~RcString();

  const char* c_str() const { return text_; }
  bool empty() const { return text_[0] == '\0'; }

 private:
  friend RcString Str_FromChars(const char*, size_t);
  friend void Str_Release(RcString&);
  friend void Str_ToLower(RcString&);
  friend void Str_ToUpper(RcString&);
  friend void Str_Append(RcString&, const char*);
  friend uint32_t Str_RefCount(const RcString&);
  friend bool Str_IsSharedEmpty(const RcString&);
  char* text_;
};

// The string shares the empty string.
RcString Str_InitEmpty();
// Null or empty text gives the shared empty string; otherwise a new block with count 1.
RcString Str_FromCString(const char* text);
// A null pointer or a length of 0 gives the shared empty string.
RcString Str_FromChars(const char* text, size_t length);
// Shares the other's characters (count + 1).
RcString Str_Copy(const RcString& other);
// Takes the other's reference before releasing its own, so a self-assignment is harmless.
void Str_Assign(RcString& s, const RcString& other);
// Builds the new text before releasing the old, so assigning a string its own characters works.
void Str_AssignCString(RcString& s, const char* text);
// Drops this reference (the block is freed when the count reaches 0); the string is left empty.
void Str_Release(RcString& s);
// Copies the text first when it is shared, then changes the letters in place.
void Str_ToLower(RcString& s);
void Str_ToUpper(RcString& s);
// An empty addition changes nothing; otherwise a new block holding both texts replaces the old.
void Str_Append(RcString& s, const char* text);
// The characters from start up to, not including, end; start is clamped to 0 and end to the
// length. An empty range gives the shared empty string.
RcString Str_Substring(const RcString& s, int start, int end);

uint32_t Str_RefCount(const RcString& s);
bool Str_IsSharedEmpty(const RcString& s);
// Blocks of non-empty strings currently alive, in the whole process.
size_t Str_LiveBlocks();
