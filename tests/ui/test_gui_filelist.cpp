/*
 * Checks the file listing, its sorting and the file requester. Names and sizes travel as packed
 * lists: strings laid end to end, each closed by a NUL, with an entry of one belonging to the same
 * entry of the other. The requester is driven without input events: a test sets the manager's
 * activated gadget, after selecting a list row where one is needed, and calls the handler, which
 * changes folder or ends the choice. The callback then reports the requester through a file-level
 * variable.
 */
#include "ui/gui/filelist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/gui_fixture.h"
#include "ui/gui/access.h"
#include "ui/gui/gadget.h"
#include "ui/gui/manager.h"

namespace {

// The packed list is read by count, not to its end, so the caller must pass no more than were
// listed.
std::vector<std::string> Texts(const char* packed, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    out.emplace_back(packed);
    packed += out.back().size() + 1;
  }
  return out;
}

class GuiFileList : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    root_ = Files_ContentRoot();
    // Mixed case in names and endings, a hidden file and a wrong ending test the filter; the
    // lengths 10 and 3 come back as size texts.
    ASSERT_TRUE(Fixture_WriteTree(root_, {{"saves/b.SAV", FixtureBytes(10, 1)},
                                          {"saves/A.sav", FixtureBytes(3, 1)},
                                          {"saves/.hidden.SAV", FixtureBytes(1, 1)},
                                          {"saves/note.txt", FixtureBytes(1, 1)},
                                          {"saves/zeta/x.dat", FixtureBytes(1, 1)},
                                          {"saves/Alpha/y.dat", FixtureBytes(1, 1)}}));
    // Filled with a non-zero byte, so a NUL found later was written by the listing.
    names_.assign(kFileNamesBytes, '\xFF');
    sizes_.assign(kFileSizesBytes, '\xFF');
  }
  std::string root_;
  std::vector<char> names_, sizes_;
};

TEST_F(GuiFileList, FoldersComeFirstAndEachBlockIsSortedByName) {
  // A.sav matches *.SAV, so case is ignored, while .hidden.SAV is left out. The 1 asks for
  // folders, which are listed although they do not match the pattern.
  const int count = Gui_ListFiles("saves\\*.SAV", names_.data(), sizes_.data(), 1, 0, 2);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(Texts(names_.data(), count), (std::vector<std::string>{"\\Alpha", "\\zeta", "A.sav", "b.SAV"}));
  EXPECT_EQ(Texts(sizes_.data(), count), (std::vector<std::string>{"<DIR>", "<DIR>", "3", "10"}));
  EXPECT_EQ(names_[std::string("\\Alpha\\zeta A.sav b.SAV ").size()], '\0');  // the list's final NUL
  EXPECT_EQ(Gui_ListFiles("saves\\*.SAV", names_.data(), nullptr, 0, 1, 2), 2);
  EXPECT_EQ(Texts(names_.data(), 2), (std::vector<std::string>{"A", "b"}));
  // With the folder flag at 0 the two folders do not count either, and the names from the call
  // before must not remain.
  EXPECT_EQ(Gui_ListFiles("saves\\*.none", names_.data(), sizes_.data(), 0, 0, 0), 0);
  EXPECT_EQ(names_[0], '\0');
}

TEST_F(GuiFileList, ByTimeFoldersGoOldestFirstAndFilesNewestFirst) {
  char names[] = "\\f1\0\\f2\0a\0b\0c\0";
  // Written as separate literals because \02 inside one literal would be read as a single octal
  // escape.
  char sizes[] = "1\0" "2\0" "3\0" "4\0" "5\0";
  uint64_t times[] = {5, 1, 1, 3, 2};
  // Folders are told by their leading backslash. The three arrays are reordered together: f2 (1)
  // before f1 (5), then b (3), c (2), a (1).
  Gui_SortFileList(names, sizes, times, 5);
  EXPECT_EQ(Texts(names, 5), (std::vector<std::string>{"\\f2", "\\f1", "b", "c", "a"}));
  EXPECT_EQ(Texts(sizes, 5), (std::vector<std::string>{"2", "1", "4", "5", "3"}));
  EXPECT_EQ((std::vector<uint64_t>(times, times + 5)), (std::vector<uint64_t>{1, 5, 3, 2, 1}));
}

FixtureGadget Kind(uint8_t kind, const std::string& name, int x, int y, int w, int h) {
  return GuiFixture_Gadget(kind, name, x, y, w, h);
}

// Set by Done, so a test can tell that the callback ran and with which requester; the tests put it
// back to null at their end.
FileRequester* g_done = nullptr;
void Done(FileRequester* r) { g_done = r; }

TEST_F(GuiFileList, TheRequesterDescendsIntoFoldersAndReturnsTheChosenFile) {
  FixtureLayout layout{0, 0, 400, 300, "", "", "", {}};
  layout.gadgets = {Kind(GADGET_LISTBOX, "SWIN", 10, 10, 200, 200), Kind(GADGET_LISTBOX, "SIZE", 220, 10, 60, 200),
                    Kind(GADGET_SLIDER, "SLID", 290, 10, 10, 200), Kind(GADGET_TEXTINPUT, "NAME", 10, 220, 100, 12),
                    Kind(GADGET_TEXTINPUT, "MASK", 120, 220, 100, 12), Kind(GADGET_LABEL, "PATH", 10, 240, 300, 12),
                    Kind(GADGET_LABEL, "TITL", 10, 260, 300, 12), GuiFixture_Button("LOAD", 10, 280, 40, 12),
                    GuiFixture_Button("CANC", 60, 280, 40, 12)};
  // By index: 3 is NAME and 4 is MASK, so reordering the list above would put the keys on other
  // gadgets.
  layout.gadgets[3].keys = layout.gadgets[4].keys = {{"maxchars", "60"}};
  WriteLayout("FILEREQ.GUI", layout);
  // Used both ways: the part after the backslash fills NAME, the folder is not followed, and the
  // final choice is written back here.
  char chosen[kFilePathMax] = "somewhere\\old.SAV";
  FileRequester* r = Gui_OpenFileRequester(Gui(), chosen, "*", "Pick one");
  ASSERT_NE(r, nullptr);
  r->callback = Done;
  Gadget* g = Top()->gadgets;
  EXPECT_STREQ(r->name->input.text, "old.SAV");
  EXPECT_STREQ(r->mask->input.text, "*");
  EXPECT_STREQ(Gui_FindGadgetRecord(g, "TITL")->label.text, "Pick one");
  EXPECT_EQ(g[0].xpos, -1);
  const Gadget* list = Gui_FindGadgetRecord(g, "SWIN");
  ASSERT_EQ(list->list.itemCount, 2);  // the content folder holds "guis" and "saves"
  EXPECT_STREQ(Gui_ListItemText(*list, 1), "\\saves");
  EXPECT_EQ(std::string(r->path), Files_FullPath(root_));
  // Into "saves": its two folders and three files listed (not ".hidden.SAV"), folders first.
  Gui_SelectListItem(Gui(), "SWIN", 1);
  // Setting activated takes the place of a click on LOAD. The handler resets it to -1 when the
  // panel is to stay open.
  Gui()->activated = Gui_FindGadget(g, "LOAD");
  Gui_HandleFileRequester(Gui());
  EXPECT_EQ(Gui()->activated, -1) << "a folder keeps the requester open";
  EXPECT_EQ(std::string(r->path), Files_FullPath(root_) + "/saves");
  EXPECT_EQ(list->list.itemCount, 5);
  EXPECT_STREQ(Gui_ListItemText(*list, 0), "\\Alpha");
  EXPECT_STREQ(Gui_FindGadgetRecord(g, "PATH")->label.text, r->path);
  // Up again, then down, then the file.
  Gui()->activated = Gui_FindGadget(g, "PATH");
  Gui_HandleFileRequester(Gui());
  EXPECT_EQ(std::string(r->path), Files_FullPath(root_));
  Gui_SelectListItem(Gui(), "SWIN", 1);
  // Activating the list itself enters the selected folder, just as LOAD did.
  Gui()->activated = Gui_FindGadget(g, "SWIN");
  Gui_HandleFileRequester(Gui());
  Gui_SelectListItem(Gui(), "SWIN", 2);  // after \Alpha, \zeta: A.sav
  Gui()->activated = Gui_FindGadget(g, "LOAD");
  Gui_HandleFileRequester(Gui());
  EXPECT_EQ(g_done, r);
  EXPECT_EQ(std::string(chosen), Files_FullPath(root_) + "/saves/A.sav");
  EXPECT_EQ(Gui()->activated, Gui_FindGadget(g, "LOAD")) << "the choice closes the requester";
  Gui_ClosePanel(Gui());  // the closing call puts the first folder back
  EXPECT_EQ(Files_FullPath(Files_ContentRoot()), Files_FullPath(root_));
  g_done = nullptr;
}

TEST_F(GuiFileList, CancelLeavesTheCallersPathAndAMissingLayoutOpensNothing) {
  char chosen[kFilePathMax] = "keep.SAV";
  EXPECT_EQ(Gui_OpenFileRequester(Gui(), chosen, "*", "t"), nullptr);
  // LOAD, PATH and TITL are absent here, and the requester must open without them.
  WriteLayout("FILEREQ.GUI", {0, 0, 400, 300, "", "", "",
                              {Kind(GADGET_LISTBOX, "SWIN", 10, 10, 200, 200), Kind(GADGET_LISTBOX, "SIZE", 220, 10, 60, 200),
                               Kind(GADGET_SLIDER, "SLID", 290, 10, 10, 200), Kind(GADGET_TEXTINPUT, "NAME", 10, 220, 100, 12),
                               Kind(GADGET_TEXTINPUT, "MASK", 120, 220, 100, 12), GuiFixture_Button("CANC", 60, 280, 40, 12)}});
  FileRequester* r = Gui_OpenFileRequester(Gui(), chosen, "*.SAV", "t");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->path, Files_FullPath(root_).c_str());
  r->callback = Done;
  Gui()->activated = Gui_FindGadget(Top()->gadgets, "CANC");
  Gui_HandleFileRequester(Gui());
  // The callback runs on cancel too, while the caller's buffer keeps its text.
  EXPECT_EQ(g_done, r);
  EXPECT_STREQ(chosen, "keep.SAV");
  Gui_ClosePanel(Gui());
  g_done = nullptr;
}

}  // namespace
