/*
 * Reads a text of nested named blocks into a tree of nodes and answers typed lookups on it. A load
 * copies the text, turns comments into spaces, then lets a recursive parser build the nodes, which
 * a document owns through its root. Each node keeps its pairs sorted without regard to letter
 * case, and the lookups depend on that order because they search by halving. Values stay text
 * until a getter converts them. The cursor is a bare pointer into the tree, so a new load or a
 * free clears it and makes node pointers taken earlier invalid.
 */
#include "foundation/vks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/fixedmath.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

RcString Trimmed(const char* begin, const char* end) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  return Str_FromChars(begin, size_t(end - begin));
}

// The first pair whose key is not less than the given one, ignoring letter case.
std::vector<VksPair>::const_iterator LowerBound(const std::vector<VksPair>& keys, const char* key) {
  // The halving search is valid only while the keys stay in Text_CompareNoCase order, which
  // StorePair keeps by inserting at the position found here.
  return std::partition_point(keys.begin(), keys.end(), [key](const VksPair& p) {
    return Text_CompareNoCase(p.key.c_str(), key) < 0;
  });
}

// With "Speed" = 1 stored, "speed" = 2 finds "Speed", differs from it exactly and goes in front,
// so a lookup of "SPEED" gives 2. A later "Speed" = 3 goes in front again, because only the first
// of the equal keys is tested for an exact repeat.
void StorePair(VksNode* node, RcString key, RcString value) {
  auto at = LowerBound(node->keys, key.c_str());
  // Only an exact repeat replaces; a repeat in another letter case goes in front of it, so a
  // lookup (which finds the first match) still returns the value assigned last.
  if (at != node->keys.end() && std::strcmp(at->key.c_str(), key.c_str()) == 0) {
    node->keys[size_t(at - node->keys.begin())].value = std::move(value);
    return;
  }
  node->keys.insert(at, VksPair{std::move(key), std::move(value)});
}

class Parser {
 public:
  Parser(const char* text, const char* path) : text_(text), path_(path ? path : "") {}

  // Parses the block whose text starts at pos (after its '{', or the whole text for the
  // root) and returns the position of its closing '}' (of the end of the text for the root).
  size_t ParseBlock(VksNode* node, const char* name, size_t pos, int depth) {
    node->name = Mem_StrDup(name);
    const size_t start = pos;
    for (;;) {
      while (IsBlank(text_[pos])) ++pos;
      char c = text_[pos];
      if (c == '\0') {
        // Only the root may run to the end of the text; a nested block must meet its '}' first.
        if (depth > 0) Fail("End of file - nextblock not zero", name);
        node->checksum = Checksum(start, pos - start);
        return pos;
      }
      if (c == '}') {
        node->checksum = Checksum(start, pos + 1 - start);
        return pos;
      }
      if (c == '[') {
        // ParseChild returns the position of the child's '}', so one more step is needed, or this
        // loop would take that brace as the end of its own block.
        pos = ParseChild(node, name, pos, depth) + 1;
      } else {
        pos = ParseAssignment(node, name, pos);
      }
    }
  }

 private:
  size_t ParseChild(VksNode* node, const char* name, size_t open, int depth) {
    const char* close = std::strchr(text_ + open + 1, ']');
    if (!close) Fail("Sub-record - closing ']' not found", name);
    RcString childName = Trimmed(text_ + open + 1, close);
    size_t pos = size_t(close - text_) + 1;
    while (IsBlank(text_[pos])) ++pos;
    if (text_[pos] != '{') Fail("Sub-record - opening '{' not found", name);
    // Tested before the recursion: the root has depth 0, so a block at depth 64 is still read and
    // one at 65 is fatal.
    if (depth + 1 > kVksMaxDepth) Fail("Sub-record - nested too deeply", name);
    auto child = std::make_unique<VksNode>();
    size_t end = ParseBlock(child.get(), childName.c_str(), pos + 1, depth + 1);
    node->children.push_back(std::move(child));
    return end;
  }

  // The value runs to the first ';' after the '=', so it may hold further '=' signs, brackets,
  // braces and line breaks, but no ';'.
  size_t ParseAssignment(VksNode* node, const char* name, size_t pos) {
    const char* eq = std::strchr(text_ + pos, '=');
    if (!eq) Fail("Data field - '=' not found", name);
    const char* semi = std::strchr(eq + 1, ';');
    if (!semi) Fail("Data field - ';' not found", name);
    StorePair(node, Trimmed(text_ + pos, eq), Trimmed(eq + 1, semi));
    return size_t(semi - text_) + 1;
  }

  // n counts the block's characters up to and including its '}'; the checksum covers all
  // but the last two. Map headers store this value, so the range must stay exactly this.
  int32_t Checksum(size_t start, size_t n) const {
    // For the block text "a=1;}" n is 5 and the sum covers "a=1". Comments are already spaces by
    // then, so their length counts but their wording does not.
    return n <= 2 ? 0 : int32_t(Math_Checksum(text_ + start, n - 2));
  }

  // Being noreturn, it lets the parser use the results of its searches after a failed test without
  // another way out.
  [[noreturn]] void Fail(const char* reason, const char* name) const {
    std::string msg = std::string("Parse error in .VKS File! ") + reason + " - name = '" + name +
                      "' from file " + path_;
    Env_FatalError(msg.c_str());
  }

  const char* text_;
  std::string path_;
};

struct MemDeleter {
  void operator()(char* p) const { Mem_Free(p); }
};

struct FileCloser {
  void operator()(FileHandle* h) const { File_Close(h); }
};

void ParseText(VksDocument* doc, const char* text, size_t length, const char* name) {
  // A private copy is needed because comments are blanked in place and the parser stops at a NUL,
  // which the caller's text need not have.
  std::unique_ptr<char, MemDeleter> copy(static_cast<char*>(Mem_Alloc("VKS file", length + 1)));
  if (!copy) Env_FatalError("Out of memory reading a VKS file");
  std::memcpy(copy.get(), text, length);
  copy.get()[length] = '\0';
  Vks_BlankComments(copy.get());
  auto root = std::make_unique<VksNode>();
  Parser(copy.get(), name).ParseBlock(root.get(), "root", 0, 0);
  doc->root = std::move(root);
}

// Skips what the C library counts as white space before a number.
const char* SkipSpace(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  return s;
}

// The sign is taken by hand and the digits are read as unsigned, so "--5" gives 0, as does text
// without digits; text after the digits is ignored, so "12ab" gives 12.
int32_t ParseInt(const char* s) {
  s = SkipSpace(s);
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s, s + std::strlen(s), magnitude);
  (void)end;
  // The negative limit is one larger, so "-2147483648" is kept exactly; the negation below is done
  // in 64 bits because that magnitude does not fit in int32_t.
  const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
  // Values beyond 32 bits saturate.
  if (ec == std::errc::result_out_of_range || magnitude > limit) magnitude = limit;
  return negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
}

double ParseDouble(const char* s) {
  s = SkipSpace(s);
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  double value = 0;
  // Numbers are decimal: one sign only, then a digit or a point ("inf" and "nan" are text).
  if (!((*s >= '0' && *s <= '9') || *s == '.')) return 0;
  auto [end, ec] = std::from_chars(s, s + std::strlen(s), value);
  // On a range error from_chars leaves value unchanged, so the result must be set here.
  if (ec == std::errc::result_out_of_range) {
    // Too large becomes infinite and too small 0, as the C library reads them.
    const char* e = std::find_if(s, end, [](char c) { return c == 'e' || c == 'E'; });
    value = e != end && e[1] == '-' ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

// The result is always terminated when anything is written: size 4 cuts "abcdef" to "abc".
void CopyCut(char* buffer, const char* text, int size) {
  if (!buffer || size < 1) return;
  size_t n = std::min(std::strlen(text), size_t(size - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

const VksPair* FindPair(const VksNode* node, const char* key) {
  if (!node || !key) return nullptr;
  auto at = LowerBound(node->keys, key);
  // The position found may hold a greater key, so equality is tested again. The pointer returned
  // lasts only until the node's pairs change.
  if (at == node->keys.end() || Text_CompareNoCase(at->key.c_str(), key) != 0) return nullptr;
  return &*at;
}

}  // namespace

VksNode::~VksNode() { Mem_Free(name); }

void Vks_InitDocument(VksDocument* doc) { Vks_FreeDocument(doc); }
void Vks_DestroyDocument(VksDocument* doc) { Vks_FreeDocument(doc); }
void Vks_FreeDocument(VksDocument* doc) {
  doc->root.reset();
  doc->cursor = nullptr;
  doc->fromArchive = 0;
}

// The file handle stays open until after the archive query below. Every return of 0 comes before
// the document is touched.
int Vks_LoadFile(VksDocument* doc, const char* path) {
  std::unique_ptr<FileHandle, FileCloser> file(File_OpenRead(path));
  if (!file || File_GetLength(file.get()) < 1) return 0;
  int64_t length = -1;
  std::unique_ptr<char, MemDeleter> text(
      static_cast<char*>(File_LoadWholeFromHandle(path, file.get(), &length)));
  if (!text || length < 1) return 0;
  Vks_LoadMemory(doc, text.get(), size_t(length), File_IsInArchive(file.get()), path);
  return 1;
}

void Vks_LoadMemory(VksDocument* doc, const char* text, size_t length, int32_t fromArchive,
                    const char* name) {
  // The old tree goes before the new text is copied, so text must not point into this document.
  Vks_FreeDocument(doc);
  doc->fromArchive = fromArchive;
  ParseText(doc, text ? text : "", text ? length : 0, name);
}

// The length stays the same. A line comment keeps its newline, while a block comment loses its
// line breaks too and, when unclosed, blanks the rest. Values get no exemption: "//" inside one
// blanks up to the end of the line, including a ';' there.
void Vks_BlankComments(char* text) {
  char* p = text;
  while (*p) {
    if (p[0] == '/' && p[1] == '/') {
      while (*p && *p != '\n') *p++ = ' ';
    } else if (p[0] == '/' && p[1] == '*') {
      p[0] = p[1] = ' ';
      p += 2;
      while (*p && !(p[0] == '*' && p[1] == '/')) *p++ = ' ';
      if (*p) {
        p[0] = p[1] = ' ';
        p += 2;
      }
    } else {
      ++p;
    }
  }
}

// Successive calls descend: after "A", selecting "B" looks inside A, so reaching a sibling needs a
// reset first. After a miss the cursor is null and the next call starts at the root again.
int Vks_SelectBlock(VksDocument* doc, const char* name) {
  VksNode* from = doc->cursor ? doc->cursor : doc->root.get();
  doc->cursor = Vks_FindChild(from, name);
  return doc->cursor != nullptr;
}

int Vks_SelectBlockByIndex(VksDocument* doc, unsigned index) {
  VksNode* from = doc->cursor ? doc->cursor : doc->root.get();
  doc->cursor = from && index < from->children.size() ? from->children[index].get() : nullptr;
  return doc->cursor != nullptr;
}

void Vks_ResetCursor(VksDocument* doc) { doc->cursor = nullptr; }
VksNode* Vks_GetCursor(const VksDocument* doc) { return doc->cursor; }
void Vks_SetCursor(VksDocument* doc, VksNode* node) { doc->cursor = node; }

const char* Vks_GetNodeName(const VksNode* node) { return node ? node->name : nullptr; }

void Vks_CopyNodeName(const VksNode* node, char* buffer, int size) {
  CopyCut(buffer, node && node->name ? node->name : "", size);
}

int Vks_GetChildCount(const VksNode* node) { return node ? int(node->children.size()) : 0; }

VksNode* Vks_GetChild(const VksNode* node, int index) {
  if (!node || index < 0 || size_t(index) >= node->children.size()) return nullptr;
  return node->children[size_t(index)].get();
}

// Children stay in file order and are searched one by one, so the first of several blocks with the
// same name wins.
VksNode* Vks_FindChild(const VksNode* node, const char* name) {
  if (!node || !name) return nullptr;
  for (const auto& child : node->children)
    if (Text_CompareNoCase(child->name, name) == 0) return child.get();
  return nullptr;
}

int Vks_GetKeyCount(const VksNode* node) { return node ? int(node->keys.size()) : 0; }

// The index follows the sorted order of the keys, not their order in the file.
const char* Vks_GetKeyName(const VksNode* node, int index) {
  if (!node || index < 0 || size_t(index) >= node->keys.size()) return nullptr;
  return node->keys[size_t(index)].key.c_str();
}

const char* Vks_GetString(const VksNode* node, const char* key) {
  const VksPair* p = FindPair(node, key);
  return p ? p->value.c_str() : nullptr;
}

// The default stands in only for an absent key; a key whose value is not a number gives 0.
int32_t Vks_GetInt(const VksNode* node, const char* key, int32_t def) {
  const VksPair* p = FindPair(node, key);
  return p ? ParseInt(p->value.c_str()) : def;
}

double Vks_GetDouble(const VksNode* node, const char* key, double def) {
  const VksPair* p = FindPair(node, key);
  return p ? ParseDouble(p->value.c_str()) : def;
}

int32_t Vks_GetFixed(const VksNode* node, const char* key, int32_t def) {
  const VksPair* p = FindPair(node, key);
  if (!p) return def;
  // "1.5" becomes 98304 and "-0.25" becomes -16384.
  return Math_TruncToInt32(ParseDouble(p->value.c_str()) * 65536.0);
}

// An empty value still counts as found and returns 1. With a null default a miss leaves the buffer
// untouched; Vks_CopyLocalizedString uses the 0 from such a call to try its second key.
int Vks_CopyString(const VksNode* node, char* buffer, const char* key, int size, const char* def) {
  const VksPair* p = FindPair(node, key);
  if (p) {
    CopyCut(buffer, p->value.c_str(), size);
    return 1;
  }
  if (def) CopyCut(buffer, def, size);
  return 0;
}
