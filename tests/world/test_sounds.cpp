/*
 * Checks two loaders and the table behind one of them: reply sounds grouped by unit category, and
 * named sounds that go into the global sound table. Tests write a document, load it, and compare
 * the choices found through Kind(), Sounds() and Captions(). The categories live in g_gameState
 * while the named sounds live in the table from Sound_GetTable(), so the fixture resets that
 * table's count before a test and frees the sounds after it.
 */
#include "world/sounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "tests/support/data_folder.h"
#include "tests/support/gamedata_fixtures.h"

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

class SoundDefinitions : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // Entries left by an earlier test would shift the indices that the table tests compare.
    Sound_GetTable().count = 0;
  }
  void TearDown() override {
    GameData_FreeSounds();
    DataFolderTest::TearDown();
  }
  SoundCategories& categories() { return g_gameState->gameData.soundCategories; }
  // Searches the kind names for an exact match and throws on an unknown stem, so a misspelt test
  // case fails loudly. The result refers into the loaded records, so read it before the categories
  // are freed.
  const SayChoices& Kind(int category, const char* stem) {
    for (int k = 0; k < kSayKindCount; ++k)
      if (std::string(kSayKindNames[k]) == stem) return categories().records[category].kinds[k];
    throw std::runtime_error("no such reply kind");
  }
  // Copies the first count entries into strings, so the comparison is by content and not by
  // pointer.
  std::vector<std::string> Sounds(const SayChoices& c) { return {c.sounds, c.sounds + c.count}; }
  std::vector<std::string> Captions(const SayChoices& c) { return {c.captions, c.captions + c.count}; }
};

struct ChoiceCase {
  const char* what;
  Keys keys;
  const char* kind;
  // Sounds and captions run in parallel: caption i belongs to sound i and is empty when the
  // document gives none.
  std::vector<std::string> sounds;
  std::vector<std::string> captions;
};

class SoundChoices : public SoundDefinitions, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SoundChoices, Table) {
  const ChoiceCase& c = GetParam();
  Content("gamedata/sound.vks", Fixture_Text(Fixture_SoundVks({{"BOT", c.keys}})));
  GameData_LoadSoundCategories();
  // Must hold before Kind(0, ...) indexes the records.
  ASSERT_EQ(categories().count, 1);
  EXPECT_EQ(Sounds(Kind(0, c.kind)), c.sounds) << c.what;
  EXPECT_EQ(Captions(Kind(0, c.kind)), c.captions) << c.what;
}

// In the first case select and select1 are taken, select2 is absent, and so select3 is not
// reached. The caption key is the sound's own key followed by "text", number included. The load
// and unload case guards against matching a stem inside a longer key.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SoundChoices,
    ::testing::Values(
        ChoiceCase{"numbered keys stop at the first gap",
                   {{"select", "s0"}, {"select1", "s1"}, {"select3", "s3"}}, "select", {"s0", "s1"}, {"", ""}},
        ChoiceCase{"numbered keys without the plain one", {{"ok1", "k1"}, {"ok2", "k2"}}, "ok", {"k1", "k2"}, {"", ""}},
        ChoiceCase{"caption from the key and text",
                   {{"underattack", "ua"}, {"underattacktext", "Help"}, {"underattack1", "ub"}}, "underattack",
                   {"ua", "ub"}, {"Help", ""}},
        ChoiceCase{"a numbered caption", {{"cant1", "c"}, {"cant1text", "No"}}, "cant", {"c"}, {"No"}},
        ChoiceCase{"no keys", {{"select", "s"}}, "canceldestruct", {}, {}},
        ChoiceCase{"a value cut to 63 characters", {{"count0", std::string(70, 'z')}}, "count0",
                   {std::string(63, 'z')}, {""}},
        ChoiceCase{"keys of other kinds stay apart", {{"load", "l"}, {"unload", "u"}}, "unload", {"u"}, {""}}));

// The names are out of alphabetical order on purpose, so sorting would show. MID has no keys and
// still gets a record.
TEST_F(SoundDefinitions, CategoriesInBlockOrderWithTheirNames) {
  Content("gamedata/sound.vks",
          Fixture_Text(Fixture_SoundVks({{"ZED", {{"select", "a"}}}, {"ALPHA", {{"ok", "b"}}}, {"MID", {}}})));
  GameData_LoadSoundCategories();
  ASSERT_EQ(categories().count, 3);
  EXPECT_STREQ(categories().records[0].name, "ZED");
  EXPECT_STREQ(categories().records[1].name, "ALPHA");
  EXPECT_STREQ(categories().records[2].name, "MID");
  EXPECT_EQ(Kind(2, "select").count, 0);
  EXPECT_EQ(Sounds(Kind(1, "ok")), std::vector<std::string>{"b"});
}

TEST_F(SoundDefinitions, MissingDocumentGivesNoCategories) {
  GameData_LoadSoundCategories();
  EXPECT_EQ(categories().count, 0);
  EXPECT_EQ(categories().records, nullptr);
}

TEST_F(SoundDefinitions, FreeThenReloadKeepsNoStaleChoices) {
  // Two choices first, then one: a leftover count or a leftover "b" would show after the reload.
  Content("gamedata/sound.vks", Fixture_Text(Fixture_SoundVks({{"BOT", {{"select", "a"}, {"select1", "b"}}}})));
  GameData_LoadSoundCategories();
  EXPECT_EQ(Kind(0, "select").count, 2);
  GameData_FreeSoundCategories();
  EXPECT_EQ(categories().count, 0);
  Content("gamedata/sound.vks", Fixture_Text(Fixture_SoundVks({{"BOT", {{"select", "c"}}}})));
  GameData_LoadSoundCategories();
  EXPECT_EQ(Sounds(Kind(0, "select")), std::vector<std::string>{"c"});
}

TEST_F(SoundDefinitions, NamedSoundsGoToTheSoundTable) {
  // The "escape" entry is dropped for its path, and "CLICK" matches "click" without regard to
  // case, so the first file name stays.
  Content("gamedata/allsound.vks",
          Fixture_Text(Fixture_AllSoundVks({{"click", "click.wav"}, {"silent", ""}, {"boom", "boom.wav"},
                                            {"escape", "..\\x.wav"}, {"CLICK", "other.wav"}})));
  GameData_LoadSounds();
  // A reference, so the count checked after the free is the live one.
  const SoundTable& t = Sound_GetTable();
  ASSERT_EQ(t.count, 2);  // no "sound" key, a path and a repeated name add nothing
  EXPECT_STREQ(t.entries[0].name, "click");
  EXPECT_STREQ(t.entries[0].fileName, "click.wav");
  EXPECT_STREQ(t.entries[1].name, "boom");
  GameData_FreeSounds();
  EXPECT_EQ(t.count, 0);
}

// Every entry shares the file name f.wav, yet a new name still takes a new slot, so a given name
// decides before the file does.
TEST_F(SoundDefinitions, FullSoundTableGivesNoEntry) {
  for (int i = 0; i < kSoundTableSize; ++i)
    ASSERT_EQ(Sound_FindOrLoad(("s" + std::to_string(i)).c_str(), "f.wav"), i);
  EXPECT_EQ(Sound_FindOrLoad("one more", "g.wav"), -1);
  EXPECT_EQ(Sound_FindOrLoad(nullptr, "g.wav"), -1);
  // The lookup comes before the check for room, so a known name works in a full table and its
  // differing file is ignored.
  EXPECT_EQ(Sound_FindOrLoad("s7", "other.wav"), 7);   // found by name
  // With no name the file name is compared without regard to case, and the first match, entry 0,
  // wins.
  EXPECT_EQ(Sound_FindOrLoad(nullptr, "F.WAV"), 0);    // found by file name
}

}  // namespace
