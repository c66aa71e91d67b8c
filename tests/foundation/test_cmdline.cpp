/*
 * Checks how a command line, a language name and the preferences file turn into settings. Many of
 * the results land in process-wide state, so the CommandLineTest fixture puts a GameState, an
 * in-memory registry and a dialog sink in place, and Parse runs one line from that start and
 * gathers the results into an Outcome for comparison with a table row. The registration switch is
 * followed further, into the registry values and the box shown on failure. PreferencesTest works
 * on real files instead, in a temporary program folder and user folder that it points the program
 * at.
 */
#include "foundation/cmdline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/translate.h"
#include "net/online.h"
#include "net/pacing.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "tests/support/tempdir.h"
#include "tests/support/vks_text.h"

namespace {

namespace fs = std::filesystem;

// Everything the command line can change, with the values it has when nothing was given.
struct Outcome {
  int result = 1;
  int timeout = 30;
  int errorRate = 0;
  int window = 0;
  std::string language = "";  // empty: none chosen
  bool lock = false;
  int onlineLaunch = 0;
  int hostGame = 0;
  std::string gameName = "";
  int connection = 0;
  std::string tcpAddress = "";
  int pacing = 200;  // ms between the frames of a send queue
  int pacingSwitch = 1;
  bool noDirectSound = false;
  bool windowsSound = false;

  // Compares each member, so a switch that changes something its table row does not name fails the
  // row.
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{result " << o.result << ", timeout " << o.timeout << ", errorRate " << o.errorRate << ", window "
            << o.window << ", language '" << o.language << "', lock " << o.lock << ", online " << o.onlineLaunch
            << ", host " << o.hostGame << " '" << o.gameName << "', connection " << o.connection << " '"
            << o.tcpAddress << "', pacing " << o.pacing << ", noDirectSound " << o.noDirectSound
            << ", windowsSound " << o.windowsSound << "}";
}

class CommandLineTest : public ::testing::Test {
 protected:
  // Parse and some tests call this again in the middle of a test, so it must bring everything back
  // from any state. The language and the window choice are not reset here: the parser itself has
  // to clear them, as a row without a language after one with a language shows.
  void SetUp() override {
    state_ = std::make_unique<GameState>();
    g_gameState = state_.get();
    // "-r" writes into the settings store and may show a box: both stay in the test.
    registry_.roots[REG_LOCAL_MACHINE].clear();
    RegStore_SetBackend(&registry_);
    boxes_.clear();
    // The sink keeps a pointer to this fixture, so TearDown must take it out before the fixture
    // goes.
    Dialog_SetSink([this](const std::string& caption, const std::string& text, DialogKind kind) {
      boxes_.push_back({caption, text, kind});
    });
    Online_GetConfig() = {};
    Sound_GetBackEndChoice() = {};
    g_sendPacing = 1;
    Net_SetSendPacing(0);
  }
  void TearDown() override {
    g_gameState = nullptr;
    RegStore_SetBackend(nullptr);
    Dialog_SetSink(nullptr);
  }

  Outcome Parse(const char* line) {
    SetUp();
    Outcome o;
    // What the parser prints is caught and thrown away. The capture must be ended before the next
    // call, as the test library allows one at a time.
    testing::internal::CaptureStderr();
    o.result = Main_ParseCommandLine(line, "Kelvane");
    testing::internal::GetCapturedStderr();
    o.timeout = g_gameState->settings.networkTimeout;
    o.errorRate = g_gameState->settings.sendErrorRate;
    o.window = Main_WantsWindow();
    // A null means that no language was chosen; it is turned into an empty text because a
    // std::string cannot be made from null.
    o.language = Main_GetLanguage() ? Main_GetLanguage() : "";
    o.lock = g_gameState->cmdLineFlags & kCmdLineLock;
    o.onlineLaunch = g_gameState->onlineLaunch;
    const OnlineConfig& online = Online_GetConfig();
    o.hostGame = online.hostGame;
    o.gameName = online.gameName;
    o.connection = online.connectionType;
    o.tcpAddress = online.tcpAddress;
    o.pacing = NetPace_Sender().m_defaultSendPacingMs;
    o.pacingSwitch = g_sendPacing;
    o.noDirectSound = Sound_GetBackEndChoice().noDirectSound;
    o.windowsSound = Sound_GetBackEndChoice().useWindowsSound;
    return o;
  }

  // A registered application's value ("" when absent).
  std::string Registered(const char* name) {
    // Absent and empty both give an empty text. The data ends in a zero byte, which is left off;
    // the check for no data at all comes first because end() - 1 needs at least one byte.
    RegValue v;
    if (!registry_.Read(REG_LOCAL_MACHINE, "Lobby\\Applications\\Kelvane", name, &v) || v.data.empty()) return "";
    return std::string(v.data.begin(), v.data.end() - 1);
  }
  struct Box {
    std::string caption, text;
    DialogKind kind;
  };

  std::unique_ptr<GameState> state_;
  MemoryRegistry registry_;
  std::vector<Box> boxes_;
};

// A store that takes nothing, as one on a full or read-only disk.
class RefusingRegistry : public MemoryRegistry {
 public:
  bool Write(RegRoot, const std::string&, const std::string&, const RegValue&) override { return false; }
};

struct Case {
  const char* line;
  Outcome expected;
};

// Each row names only the members that differ from the defaults, in the order Outcome declares
// them, as designated initializers require. The pacing rows fit 1000 divided by the number: 20
// gives 50 ms, while 1 would give 1000 and 50 would give 20, which are held to 500 and 33. In the
// -n rows the number before the colon is the connection, and the address is kept for 1 but not for
// 2.
const Case kCases[] = {
    {"", {}},
    // Network time-out: 30 to 300, else 30; the value may be the next token.
    {"-t 10", {}},
    {"-t 500", {}},
    {"-t 120", {.timeout = 120}},
    {"-t120", {.timeout = 120}},
    {"-T 300", {.timeout = 300}},
    {"/t 30", {.timeout = 30}},
    {"-t", {}},
    {"-t -d", {}},  // the refused value is used up, not read as a switch
    {"-t 45x", {.timeout = 45}},
    {"-t 99999999999", {}},
    // Send error rate: 0 to 100, else 0; "-" reads as -1.
    {"-e -", {}},
    {"-e 50", {.errorRate = 50}},
    {"-e100", {.errorRate = 100}},
    {"-e 101", {}},
    {"-e abc", {}},
    // Window or full screen.
    {"-d", {.window = 1}},
    {"-D", {.window = 1}},
    {"/d", {.window = 1}},
    {"-df", {}},
    {"-dF", {}},
    {"-dx", {.window = 1}},
    {"-d english", {.window = 1, .language = "english"}},
    // The language word: the last plain word wins; other words are ignored as if absent.
    {"english", {.language = "english"}},
    {"english\tfrench", {.language = "french"}},
    {"  german  ", {.language = "german"}},
    {"english ..\\..\\x", {.language = "english"}},
    {"english fr.vks", {.language = "english"}},
    {"pt_BR-2", {.language = "pt_BR-2"}},
    // "-b": only "lock" does something.
    {"-b lock", {.lock = true}},
    {"-block", {.lock = true}},
    {"-b LOCK", {.lock = true}},
    {"-b deathmatch", {}},
    {"-b locked", {}},
    {"-b", {}},
    {"-b -d", {}},
    // Online launch.
    {"-c", {.onlineLaunch = 1}},
    {"-c launch.cfg", {.onlineLaunch = 1}},
    {"-h evening", {.hostGame = 1, .gameName = "evening"}},
    {"-hevening", {.hostGame = 1, .gameName = "evening"}},
    {"-h -x", {}},
    {"-h -d", {}},
    {"-h", {}},
    {"-n 1:10.0.0.7", {.onlineLaunch = 1, .connection = 1, .tcpAddress = "10.0.0.7"}},
    {"-n2:10.0.0.7", {.onlineLaunch = 1, .connection = 2}},
    {"-n 1", {.onlineLaunch = 1, .connection = 1}},
    {"-n 7", {.onlineLaunch = 1}},
    {"-n", {.onlineLaunch = 1}},
    {"-n -d", {.onlineLaunch = 1}},
    // Pacing and the sound fall-backs.
    {"-p 20", {.pacing = 50}},
    {"-p -", {.pacingSwitch = 0}},
    {"-p20", {.pacing = 50}},
    {"-p 1", {.pacing = 500}},
    {"-p 50", {.pacing = 33}},
    {"-s", {.noDirectSound = true}},
    {"-w", {.windowsSound = true}},
    {"-S -W", {.noDirectSound = true, .windowsSound = true}},
    {"-x -", {}},
    // The library's switches never reach the table; written with "/" they are not the library's.
    {"-memfussy", {}},
    {"/memfussy", {}},
    {"-dprinton", {}},
    {"/dprinton", {.window = 1}},
    {"-DISABLEIMAGEHLP", {}},
    {"-memset 0x10", {}},
    {"-memset 42 english", {.language = "english"}},
    {"-memset french", {.language = "french"}},
    {"-memset=7 0x10", {.language = "0x10"}},
    // "-r" ends the parse: every later switch belongs to the registration.
    {"-r", {.result = 0}},
    {"-r -d -t 120 german", {.result = 0}},
    {"english -t 60 -r", {.result = 0, .timeout = 60, .language = "english"}},
    {"/R", {.result = 0}},
};

TEST_F(CommandLineTest, SwitchTable) {
  for (const Case& c : kCases) EXPECT_EQ(Parse(c.line), c.expected) << "line: \"" << c.line << "\"";
}

TEST_F(CommandLineTest, ALanguageWordLongerThan63IsCutTo63) {
  // The word "english" in front tells cutting from refusing: had the long word been refused,
  // "english" would be the result.
  std::string longest(63, 'a');
  EXPECT_EQ(Parse(("english " + longest).c_str()).language, longest);
  EXPECT_EQ(Parse(("english " + longest + "bc").c_str()).language, longest);
  // The cut happens before the name check: a bad character past the cut does not matter.
  EXPECT_EQ(Parse(("english " + longest + "/x").c_str()).language, longest);
}

TEST_F(CommandLineTest, AGameNameIsCutTo63Characters) {
  std::string line = "-h " + std::string(80, 'g');
  EXPECT_EQ(Parse(line.c_str()).gameName, std::string(63, 'g'));
}

TEST_F(CommandLineTest, RegistrationRecordsTheProgramForTheLobbiesAndEndsIt) {
  // The link leads to the running test program itself, whose folder and file name the registration
  // must record separately.
  const fs::path program = fs::read_symlink("/proc/self/exe");
  const struct {
    const char* line;
    const char* registered;  // the command line a lobby is to give
  } cases[] = {{"-r", ""},
               {"english -t 60 -r   -d -t 120 german", "-d -t 120 german"},
               {"-rquiet\t-x", "quiet\t-x"},
               {"/R -c launch.cfg", "-c launch.cfg"}};
  // The text after the switch is recorded as it stands apart from leading blanks: the three blanks
  // after -r are dropped, while the tab before -x is kept. Its switches are not carried out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Empties the registry and the boxes, so that a value left by the row before cannot pass for
    // one of this row.
    SetUp();
    EXPECT_EQ(Main_ParseCommandLine(c.line, "Kelvane"), 0) << "the program ends even when it worked";
    EXPECT_EQ(Registered("CommandLine"), c.registered);
    EXPECT_EQ(Registered("Guid"), "{99797420-F5F5-11CF-9827-00A0241496C8}");
    EXPECT_EQ(Registered("File"), program.filename().string());
    EXPECT_EQ(Registered("Path"), program.parent_path().string());
    EXPECT_EQ(Registered("CurrentDirectory"), program.parent_path().string());
    EXPECT_TRUE(boxes_.empty());
  }
  // What came before the switch still counts.
  EXPECT_EQ(Parse("english -t 60 -r -t 120").timeout, 60);
}

TEST_F(CommandLineTest, AFailedRegistrationSaysSoInABoxAndEndsTheProgram) {
  TempDir temp;
  const std::string table = temp.File("translate.vks");
  std::ofstream(table) << VksWriter().Open("DirectPlay registration failed.").Set("french", "Inscription manquee.").Close().Text();
  Vks_LoadTranslations(table.c_str(), "french");
  RefusingRegistry refusing;
  RegStore_SetBackend(&refusing);
  EXPECT_EQ(Main_ParseCommandLine("-r -d", "Kelvane"), 0);
  Vks_LoadTranslations(temp.File("none.vks").c_str(), "none");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Kelvane");
  EXPECT_EQ(boxes_[0].text, "Inscription manquee.");
  EXPECT_EQ(boxes_[0].kind, DIALOG_ERROR);
  EXPECT_EQ(Main_WantsWindow(), 0) << "nothing after the switch is read";
}

TEST_F(CommandLineTest, ParseResetsTheNetworkValuesAndTheOnlineLaunch) {
  // Set directly and parsed without Parse, whose SetUp would build a new GameState and so hide a
  // value the parser fails to reset.
  g_gameState->settings.networkTimeout = 200;
  g_gameState->settings.sendErrorRate = 40;
  g_gameState->onlineLaunch = 1;
  EXPECT_EQ(Main_ParseCommandLine("", "Kelvane"), 1);
  EXPECT_EQ(g_gameState->settings.networkTimeout, 30);
  EXPECT_EQ(g_gameState->settings.sendErrorRate, 0);
  EXPECT_EQ(g_gameState->onlineLaunch, 0);
  EXPECT_EQ(Main_GetLanguage(), nullptr);
}

TEST(Language, SetLanguageAcceptsOnlyPlainNames) {
  Main_SetLanguage("english");
  // A refused name leaves the last accepted one in place. Refused are the empty text and names
  // with path parts, a blank, a dot, a colon or bytes outside ASCII; null is passed over in the
  // same way.
  for (const char* bad : {"", "../x", "a b", "fr.vks", "deutsch\xc3\xa4", "a/b", "c:"}) {
    Main_SetLanguage(bad);
    EXPECT_STREQ(Main_GetLanguage(), "english") << bad;
  }
  Main_SetLanguage(nullptr);
  EXPECT_STREQ(Main_GetLanguage(), "english");
  Main_SetLanguage("Spanish_2");
  EXPECT_STREQ(Main_GetLanguage(), "Spanish_2");
}

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder, so different tests that run at the same time do not
    // share files.
    base_ = std::filesystem::temp_directory_path() /
            ("kelvane_prefs_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_ / "program");
    std::filesystem::create_directories(base_ / "user");
    oldRoot_ = Files_ContentRoot();
    Files_SetContentRoot((base_ / "program").string());
    // Keeps the settings of whoever runs the tests out of the result, since a user copy goes
    // before the program's file.
    setenv("KELVANE_USER_DIR", (base_ / "user").c_str(), 1);
  }
  void TearDown() override {
    Files_SetContentRoot(oldRoot_);
    unsetenv("KELVANE_USER_DIR");
    std::filesystem::remove_all(base_);
  }
  void Write(const std::filesystem::path& path, const std::string& text) {
    // Binary mode keeps the line ends as given, and the file is closed when the statement ends,
    // before a preference is read.
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path base_;
  std::string oldRoot_;
};

TEST_F(PreferencesTest, MissingFileOrKeyGivesTheDefault) {
  EXPECT_EQ(Main_GetPreference("UnitLimit", 250), 250);
  EXPECT_EQ(Main_GetPreference("NoDirectSound", 0), 0);
  // Written after the first reads, so the 300 below also shows that the earlier miss is not
  // remembered.
  Write(base_ / "program" / "kelvan.ini", "[Preferences]\r\nUnitLimit=300\r\n");
  EXPECT_EQ(Main_GetPreference("UseWindowsSound", 0), 0);
  EXPECT_EQ(Main_GetPreference("UnitLimit", 250), 300);
}

TEST_F(PreferencesTest, ReadsTheProgramFolderFileAndTheUserCopyFirst) {
  // File name, section and key differ in case from what is asked for, and blanks stand around one
  // equals sign; all must still match.
  Write(base_ / "program" / "KELVAN.INI", "[preferences]\nnodirectsound = 1\nUnitLimit=120\n");
  EXPECT_EQ(Main_GetPreference("NoDirectSound", 0), 1);
  EXPECT_EQ(Main_GetPreference("UnitLimit", 250), 120);
  Write(base_ / "user" / "kelvan.ini", "[Preferences]\nUnitLimit=480\n");
  EXPECT_EQ(Main_GetPreference("UnitLimit", 250), 480);
  EXPECT_EQ(Main_GetPreference("NoDirectSound", 7), 7);  // the user copy replaces the whole file
}

TEST_F(PreferencesTest, WorkingDirectoryBecomesTheProgramFolder) {
  // The working directory belongs to the whole process, so it is put back at the end, before
  // TearDown removes the tree the test has moved into.
  std::filesystem::path before = std::filesystem::current_path();
  Main_SetWorkingDirectory();
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(base_ / "program"));
  EXPECT_EQ(Files_ContentRoot(), (base_ / "program").string());  // an absolute folder stays as it is

  // A relative program folder is the current one once the program is in it.
  std::filesystem::current_path(base_);
  // The name is found below the base folder now. After the move the same relative name would mean
  // program/program, so the root must turn into ".".
  Files_SetContentRoot("program");
  Main_SetWorkingDirectory();
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(base_ / "program"));
  EXPECT_EQ(Files_ContentRoot(), ".");
  std::filesystem::current_path(before);
}

}  // namespace
