// VKS text documents: named blocks in square brackets holding "key = value;" assignments and
// nested blocks, read into a tree with a cursor and typed getters. Malformed text is fatal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/rcstring.h"

// Nesting deeper than this is a parse error rather than a risk to the stack.
constexpr int kVksMaxDepth = 64;

struct VksPair {
  RcString key;
  RcString value;
};

struct VksNode {
  char* name = nullptr;  // own copy from the memory manager
  std::vector<std::unique_ptr<VksNode>> children;
  std::vector<VksPair> keys;  // sorted by key, compared without letter case
  int32_t checksum = 0;

  VksNode() = default;
  VksNode(const VksNode&) = delete;
  VksNode& operator=(const VksNode&) = delete;
  ~VksNode();
};

struct VksDocument {
  std::unique_ptr<VksNode> root;
  VksNode* cursor = nullptr;
  int32_t fromArchive = 0;

  VksDocument() = default;
  VksDocument(const VksDocument&) = delete;
  VksDocument& operator=(const VksDocument&) = delete;
};

void Vks_InitDocument(VksDocument* doc);
void Vks_DestroyDocument(VksDocument* doc);
void Vks_FreeDocument(VksDocument* doc);

// 1 when read and parsed; 0 when the file is missing or empty or its read fails (the previous
// tree then stays).
int Vks_LoadFile(VksDocument* doc, const char* path);
// Replaces the tree with the parse of the text; name is used in error messages.
void Vks_LoadMemory(VksDocument* doc, const char* text, size_t length, int32_t fromArchive,
                    const char* name);

// Blanks "//" and "/* */" comments with spaces, in place on a NUL-terminated text.
void Vks_BlankComments(char* text);

// Search the children of the cursor (of the root when there is none); the cursor becomes the
// match, or none.
int Vks_SelectBlock(VksDocument* doc, const char* name);
int Vks_SelectBlockByIndex(VksDocument* doc, unsigned index);
void Vks_ResetCursor(VksDocument* doc);
VksNode* Vks_GetCursor(const VksDocument* doc);
void Vks_SetCursor(VksDocument* doc, VksNode* node);

const char* Vks_GetNodeName(const VksNode* node);
void Vks_CopyNodeName(const VksNode* node, char* buffer, int size);
int Vks_GetChildCount(const VksNode* node);
VksNode* Vks_GetChild(const VksNode* node, int index);
VksNode* Vks_FindChild(const VksNode* node, const char* name);
int Vks_GetKeyCount(const VksNode* node);
const char* Vks_GetKeyName(const VksNode* node, int index);

// Getters give the default (or none) when the node or the key is absent.
const char* Vks_GetString(const VksNode* node, const char* key);
int32_t Vks_GetInt(const VksNode* node, const char* key, int32_t def);
double Vks_GetDouble(const VksNode* node, const char* key, double def);
// The value as 16.16 fixed point, truncated toward zero.
int32_t Vks_GetFixed(const VksNode* node, const char* key, int32_t def);
// 1 when the key exists (its value copied, cut to size - 1 characters); otherwise 0 and the
// default copied when one is given.
int Vks_CopyString(const VksNode* node, char* buffer, const char* key, int size, const char* def);
