#include "foundation/translate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rcstring.h"
#include "foundation/textcase.h"
#include "foundation/vks.h"

namespace {

constexpr int kSourceMax = 255;       // characters kept of a source text
constexpr int kTranslationMax = 254;  // characters kept of a translation

struct TranslationPair {
  RcString source;
  RcString translation;
};

// Sorted by source text in byte order, one pair per source.
using TranslationTable = std::vector<TranslationPair>;

std::unique_ptr<TranslationTable> g_table;
// Tables of earlier languages: texts handed out from them stay valid, so a screen that still
// shows one never reads freed memory. Languages change rarely, so they are simply kept.
std::vector<std::unique_ptr<TranslationTable>> g_retired;
std::string g_language;
int g_fromFile = 0;

TranslationTable::iterator LowerBound(TranslationTable* table, const char* text) {
  return std::partition_point(table->begin(), table->end(), [text](const TranslationPair& p) {
    return std::strcmp(p.source.c_str(), text) < 0;
  });
}

// Sorts the pairs, read in file order, by source and keeps one pair per source: the one of
// the last block of that name.
void SortAndMerge(TranslationTable* pairs, TranslationTable* table) {
  auto bySource = [](const TranslationPair& a, const TranslationPair& b) {
    return std::strcmp(a.source.c_str(), b.source.c_str()) < 0;
  };
  std::stable_sort(pairs->begin(), pairs->end(), bySource);
  table->reserve(pairs->size());
  for (TranslationPair& p : *pairs) {
    if (!table->empty() && !bySource(table->back(), p))
      table->back().translation = std::move(p.translation);
    else
      table->push_back(std::move(p));
  }
}

}  // namespace

int Vks_LoadTranslations(const char* path, const char* language) {
  if (!language) language = "";
  if (Text_CompareNoCase(language, g_language.c_str()) == 0) return g_fromFile;
  if (g_table) g_retired.push_back(std::move(g_table));
  g_table = std::make_unique<TranslationTable>();
  g_language = language;
  g_fromFile = 0;

  VksDocument doc;
  if (!Vks_LoadFile(&doc, path)) return 0;
  g_fromFile = 1;
  char source[kSourceMax + 1];
  char translation[kTranslationMax + 1];
  TranslationTable pairs;
  for (int i = 0; i < Vks_GetChildCount(doc.root.get()); ++i) {
    VksNode* block = Vks_GetChild(doc.root.get(), i);
    Vks_CopyNodeName(block, source, sizeof source);
    Vks_CopyString(block, translation, language, sizeof translation, "");
    if (translation[0]) pairs.push_back(TranslationPair{Str_FromCString(source), Str_FromCString(translation)});
  }
  SortAndMerge(&pairs, g_table.get());
  return 1;
}

const char* Vks_Translate(const char* text) {
  if (!text || !g_table) return text;
  auto at = LowerBound(g_table.get(), text);
  if (at != g_table->end() && std::strcmp(at->source.c_str(), text) == 0)
    return at->translation.c_str();
  return text;
}

const char* Vks_UntranslateText(const char* text) {
  if (!text || !g_table) return nullptr;
  for (const TranslationPair& p : *g_table)
    if (Text_CompareNoCase(p.translation.c_str(), text) == 0) return p.source.c_str();
  return nullptr;
}

int Vks_CopyLocalizedString(VksDocument* doc, char* buffer, const char* key, int size,
                            const char* def) {
  VksNode* block = Vks_GetCursor(doc);
  std::string localized = g_language + key;
  if (Vks_CopyString(block, buffer, localized.c_str(), size, nullptr)) return 1;
  return Vks_CopyString(block, buffer, key, size, def ? def : "");
}
