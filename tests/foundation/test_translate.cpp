/*
 * Checks the translation table built from a .vks file, in which a block's name is the source text
 * and its keys are languages. Vks_LoadTranslations picks the language and fills the table;
 * Vks_Translate then goes from source to translation by exact text, and Vks_UntranslateText goes
 * back without regard to letter case. The table outlives a single test, so SetUp loads a language
 * that the file does not have before each one. The last test uses the loaded language to choose
 * between keys of another document.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "foundation/translate.h"
#include "foundation/vks.h"
#include "platform/files.h"
#include "tests/support/vks_text.h"

namespace {

namespace fs = std::filesystem;

class Translations : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the test, so tests run side by side in several processes do not
    // write over each other's file.
    dir_ = fs::temp_directory_path() /
           ("kelvane_translate_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "gamedata");
    path_ = (dir_ / "gamedata" / "translate.vks").string();
    Write(VksWriter()
              .Open("Start Game")
              .Set("french", "Commencer")
              .Set("german", "Spiel starten")
              .Close()
              .Open("Quit")
              .Set("french", "Quitter")
              .Close()
              .Open("Options")
              .Set("german", "Optionen")
              .Close()
              .Open("Empty")
              .Set("french", "")
              .Close()
              .Open("Quit")
              .Set("french", "Sortir")
              .Close()
              .Open("Back")
              .Set("FRENCH", "Retour")
              .Close()
              .Open("Leave")
              .Set("french", "quitter")
              .Close()
              .Text());
    // Start every test from no table of its languages.
    Vks_LoadTranslations(path_.c_str(), "none");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the whole text is written out
  // before a load reads it.
  void Write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
  fs::path dir_;
  std::string path_;
};

TEST_F(Translations, LookupIsExact) {
  ASSERT_EQ(Vks_LoadTranslations(path_.c_str(), "french"), 1);
  struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Start Game", "Commencer"},
      {"start game", "start game"},  // letter case counts
      {"Start Game ", "Start Game "},
      {"Options", "Options"},  // no key for this language
      {"Empty", "Empty"},      // an empty translation is skipped
      {"Quit", "Sortir"},      // the later of two blocks of the same name
      {"Back", "Retour"},      // the language key is found in any case
      {"Unknown", "Unknown"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(Vks_Translate(c.text), c.expected) << c.text;
  const char* text = "Unknown";
  EXPECT_EQ(Vks_Translate(text), text);  // the text itself, not a copy
  EXPECT_EQ(Vks_Translate(nullptr), nullptr);
}

TEST_F(Translations, ALargeTableMatchesAPlainModel) {
  // Sources in descending order with repeats and case variants; the model keeps the last
  // block of each name, in byte order.
  std::map<std::string, std::string> model;
  VksWriter w;
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  // Numbers 1 to 1000 come up twice, at i and i + 2000. The repeat replaces the earlier block when
  // the first letter is the same, and otherwise stands beside it as a case variant.
  for (int i = 3000; i > 0; --i) {
    char source[32], translation[32];
    std::snprintf(source, sizeof source, "%c%05d text", (next() & 1) ? 'A' : 'a', i % 2000);
    // C++ does not fix which of the two next() calls runs first, but file and model get the same
    // text either way. With only 300 numbers, many sources share a translation.
    std::snprintf(translation, sizeof translation, "%c%u", (next() & 1) ? 'W' : 'w', next() % 300);
    w.Open(source).Set("french", translation).Close();
    model[source] = translation;
  }
  Write(w.Text());
  ASSERT_EQ(Vks_LoadTranslations(path_.c_str(), "french"), 1);
  for (const auto& [source, translation] : model) EXPECT_STREQ(Vks_Translate(source.c_str()), translation.c_str()) << source;
  auto lower = [](std::string t) {
    // tolower is undefined for negative values other than EOF, hence the cast.
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  // Where several sources share a translation, the first in byte order is expected. That is the
  // order in which std::map walks, so 'A' names come before 'a' names. The question is put with
  // 'W' while the table holds both cases.
  for (unsigned n = 0; n < 300; ++n) {
    std::string text = "W" + std::to_string(n);
    const char* expected = nullptr;
    for (const auto& [source, translation] : model)
      if (lower(translation) == lower(text)) {
        expected = source.c_str();
        break;
      }
    const char* got = Vks_UntranslateText(text.c_str());
    if (!expected)
      EXPECT_EQ(got, nullptr) << text;
    else
      EXPECT_STREQ(got, expected) << text;
  }
}

TEST_F(Translations, ReverseLookupIgnoresCase) {
  ASSERT_EQ(Vks_LoadTranslations(path_.c_str(), "french"), 1);
  EXPECT_STREQ(Vks_UntranslateText("Commencer"), "Start Game");
  EXPECT_STREQ(Vks_UntranslateText("COMMENCER"), "Start Game");
  // "Leave" and "Quit" no longer share a translation ("Sortir" replaced "Quitter").
  EXPECT_STREQ(Vks_UntranslateText("QUITTER"), "Leave");
  // A source text is not a translation, so the way back does not find it.
  EXPECT_EQ(Vks_UntranslateText("Start Game"), nullptr);
  EXPECT_EQ(Vks_UntranslateText(nullptr), nullptr);
}

TEST_F(Translations, SameLanguageKeepsTheTableAndSwitchReplacesIt) {
  ASSERT_EQ(Vks_LoadTranslations(path_.c_str(), "german"), 1);
  const char* kept = Vks_Translate("Options");
  EXPECT_STREQ(kept, "Optionen");
  // The same language in another case does not read the file again.
  Write("[Options]{GERMAN=Einstellungen;}");
  EXPECT_EQ(Vks_LoadTranslations(path_.c_str(), "GERMAN"), 1);
  EXPECT_STREQ(Vks_Translate("Options"), "Optionen");
  EXPECT_STREQ(Vks_Translate("Start Game"), "Spiel starten");
  // A switch replaces the table; texts handed out before stay readable.
  ASSERT_EQ(Vks_LoadTranslations(path_.c_str(), "english"), 1);
  // The file has no key for this language, yet the load succeeded: the table is just empty.
  EXPECT_STREQ(Vks_Translate("Options"), "Options");
  EXPECT_STREQ(Vks_Translate("Start Game"), "Start Game");
  EXPECT_STREQ(kept, "Optionen");
  // Coming back from another language reads the file again, and only now does the text written
  // above show up.
  ASSERT_EQ(Vks_LoadTranslations(path_.c_str(), "german"), 1);
  EXPECT_STREQ(Vks_Translate("Options"), "Einstellungen");
}

TEST_F(Translations, MissingFileGivesAnEmptyTable) {
  ASSERT_EQ(Vks_LoadTranslations(path_.c_str(), "french"), 1);
  // A failed load still drops the French table, so both directions find nothing afterwards.
  EXPECT_EQ(Vks_LoadTranslations((dir_ / "nothing.vks").string().c_str(), "german"), 0);
  EXPECT_STREQ(Vks_Translate("Start Game"), "Start Game");
  EXPECT_EQ(Vks_UntranslateText("Commencer"), nullptr);
}

TEST_F(Translations, GamePathUnderTheContentRoot) {
  const std::string root = Files_ContentRoot();
  Files_SetContentRoot(dir_.string());
  // EXPECT and not ASSERT, so that the old root is put back even when the load fails.
  EXPECT_EQ(Vks_LoadTranslations("GAMEDATA\\Translate.vks", "french"), 1);
  Files_SetContentRoot(root);
  EXPECT_STREQ(Vks_Translate("Quit"), "Sortir");
}

// A source keeps 255 characters and a translation 254. The text asked for is not cut, so all 300
// characters match nothing and come back as they are.
TEST_F(Translations, SourcesAndTranslationsAreCut) {
  const std::string longSource(300, 's'), longText(300, 't');
  Write("[" + longSource + "]{french=" + longText + ";}");
  ASSERT_EQ(Vks_LoadTranslations(path_.c_str(), "french"), 1);
  EXPECT_STREQ(Vks_Translate(longSource.substr(0, 255).c_str()), longText.substr(0, 254).c_str());
  EXPECT_STREQ(Vks_Translate(longSource.c_str()), longSource.c_str());
}

// The key tried first is the loaded language in front of the name, here "frenchbrief". Where there
// is none, as for "name", the plain key is used.
TEST_F(Translations, LocalizedKeysPreferTheLanguage) {
  ASSERT_EQ(Vks_LoadTranslations(path_.c_str(), "french"), 1);
  VksDocument doc;
  const char text[] = "[Mission]{brief=Go north;frenchbrief=Allez au nord;name=Dawn;}";
  Vks_LoadMemory(&doc, text, sizeof text - 1, 0, "mission");
  ASSERT_EQ(Vks_SelectBlock(&doc, "mission"), 1);
  char buf[32];
  EXPECT_EQ(Vks_CopyLocalizedString(&doc, buf, "brief", sizeof buf, nullptr), 1);
  EXPECT_STREQ(buf, "Allez au nord");
  EXPECT_EQ(Vks_CopyLocalizedString(&doc, buf, "name", sizeof buf, nullptr), 1);
  EXPECT_STREQ(buf, "Dawn");
  // The size counts the ending zero, so 6 leaves room for "Allez".
  EXPECT_EQ(Vks_CopyLocalizedString(&doc, buf, "brief", 6, nullptr), 1);
  EXPECT_STREQ(buf, "Allez");
  EXPECT_EQ(Vks_CopyLocalizedString(&doc, buf, "title", sizeof buf, "Untitled"), 0);
  EXPECT_STREQ(buf, "Untitled");
  // Without a default the buffer becomes empty, whereas Vks_CopyString leaves it as it was.
  EXPECT_EQ(Vks_CopyLocalizedString(&doc, buf, "title", sizeof buf, nullptr), 0);
  EXPECT_STREQ(buf, "");
}

}  // namespace
