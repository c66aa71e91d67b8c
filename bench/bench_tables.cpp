// Building the translation table and looking names up in an archive folder, each against a
// plain peer in the same run: the table against sorted insertion one block at a time, the
// folder look-up against a scan from the last entry. Rounds alternate between the two, after
// a check that both give the same result. "vs_peer" is the peer's time over ours (above 1
// means faster than the peer).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/archive.h"
#include "foundation/textcase.h"
#include "foundation/translate.h"
#include "foundation/vks.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/tempdir.h"
#include "tests/support/vks_text.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string SourceName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "Text %07d", i);
  return name;
}

// n blocks in descending order, each with a translation for two languages.
std::string TranslationFile(const TempDir& dir, int n) {
  VksWriter w;
  for (int i = n; i > 0; --i) {
    std::string s = SourceName(i);
    w.Open(s).Set("french", "fr " + s).Set("german", "de " + s).Close();
  }
  std::string path = dir.File("translate_" + std::to_string(n) + ".vks");
  Fixture_WriteHostFile(path, Fixture_Text(w.Text()));
  return path;
}

// The peer: the same document, each pair inserted at its place in a sorted table.
std::vector<std::pair<std::string, std::string>> InsertionTable(const std::string& path, const char* language) {
  std::vector<std::pair<std::string, std::string>> table;
  VksDocument doc;
  if (!Vks_LoadFile(&doc, path.c_str())) return table;
  char source[256], translation[255];
  for (int i = 0; i < Vks_GetChildCount(doc.root.get()); ++i) {
    VksNode* block = Vks_GetChild(doc.root.get(), i);
    Vks_CopyNodeName(block, source, sizeof source);
    Vks_CopyString(block, translation, language, sizeof translation, "");
    if (!translation[0]) continue;
    auto at = std::lower_bound(table.begin(), table.end(), source,
                               [](const auto& p, const char* s) { return std::strcmp(p.first.c_str(), s) < 0; });
    if (at != table.end() && at->first == source)
      at->second = translation;
    else
      table.insert(at, {source, translation});
  }
  return table;
}

void BM_TranslationTable(benchmark::State& state) {
  const int n = int(state.range(0));
  TempDir dir;
  const std::string path = TranslationFile(dir, n);
  const char* languages[] = {"french", "german"};
  Vks_LoadTranslations(path.c_str(), "");  // a language loads only when it changes
  Vks_LoadTranslations(path.c_str(), "french");
  for (const auto& [source, translation] : InsertionTable(path, "french")) {
    if (translation != Vks_Translate(source.c_str())) {
      state.SkipWithError("the table differs from the peer's");
      return;
    }
  }
  double ours = 0, peer = 0;
  int round = 0;
  for (auto _ : state) {
    const char* language = languages[++round % 2];
    auto start = Clock::now();
    Vks_LoadTranslations(path.c_str(), language);
    ours += Seconds(start);
    start = Clock::now();
    benchmark::DoNotOptimize(InsertionTable(path, language).size());
    peer += Seconds(start);
  }
  state.counters["vs_peer"] = peer / ours;
  state.counters["ours_ms"] = ours * 1000 / double(state.iterations());
}
BENCHMARK(BM_TranslationTable)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(4);

// The peer: the entry of the name nearest the folder's end.
ArchiveEntry* ScanFromTheEnd(ArchiveFolder* folder, const char* name) {
  for (uint32_t i = folder->count; i-- > 0;)
    if (Text_EqualsNoCase(folder->entries[i].name, name)) return &folder->entries[i];
  return nullptr;
}

void BM_ArchiveFolderLookup(benchmark::State& state) {
  const int n = int(state.range(0));
  TempDir dir;
  Fixture_SetUserDir(dir.File("user"));
  std::vector<FixtureFile> files;
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    names.push_back("unit" + std::to_string(i * 7919 % n) + ".udf");
    files.push_back({names.back(), Fixture_Text("x")});
  }
  const std::string path = dir.File("shared.opk");
  OPENRIDUDEVA* archive = nullptr;
  if (Fixture_BuildArchive(path, files, 0, 0)) archive = File_OpenArchive(path.c_str(), 0);
  if (!archive) {
    state.SkipWithError("the archive could not be built");
    return;
  }
  for (const auto& name : names) {
    if (File_LookupArchiveEntry(archive->root, name.c_str()) != ScanFromTheEnd(archive->root, name.c_str())) {
      state.SkipWithError("the look-ups differ from the peer's");
      File_CloseArchive(archive);
      return;
    }
  }
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (const auto& name : names) benchmark::DoNotOptimize(File_LookupArchiveEntry(archive->root, name.c_str()));
    ours += Seconds(start);
    start = Clock::now();
    for (const auto& name : names) benchmark::DoNotOptimize(ScanFromTheEnd(archive->root, name.c_str()));
    peer += Seconds(start);
  }
  state.counters["vs_peer"] = peer / ours;
  state.counters["ours_ms"] = ours * 1000 / double(state.iterations());
  File_CloseArchive(archive);
}
BENCHMARK(BM_ArchiveFolderLookup)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
