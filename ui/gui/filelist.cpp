/*
 * Lists the files and folders that match a mask, sorts such lists, and runs a file requester panel
 * on top of them. A list is packed: texts back to back, each with its terminator, and one more
 * '\0' at the end; names, sizes and times run in parallel, so one index fits all three. The
 * requester browses by changing the current drive and folder and then refreshing, which reads both
 * back and lists what is there. Its handler either consumes the activation to stay open or leaves
 * it for the panel to close, and restores the saved drive and folder at the end.
 */
#include "ui/gui/filelist.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/environment.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "ui/gui/access.h"
#include "ui/gui/gadget.h"
#include "ui/gui/manager.h"

namespace {

struct Entry {
  std::string name;
  std::string size;
  uint64_t time;
};

// Gui_ListFiles puts the backslash in front of folder names; the sort and the requester both tell
// folders from files by it.
bool IsFolderEntry(const std::string& name) { return !name.empty() && name[0] == '\\'; }

// Every match of the pattern, disk first, then the archives.
template <class Take>
void ForEachMatch(const std::string& pattern, Take take) {
  FindData data{};
  FindFilesRecord* find = File_FindFirst(pattern.c_str(), &data, -1, 1);
  if (!find) return;
  // The first match is already in data when the search opens. The same record is filled again for
  // the next one, so take must copy what it keeps.
  do {
    take(data);
  } while (File_FindNext(find, &data) == 0);
  File_FindClose(find);
}

// The count must not exceed the texts packed in names and sizes, as nothing else ends the walk.
// Null sizes or times give empty texts or zeros.
std::vector<Entry> Unpack(const char* names, const char* sizes, const uint64_t* times, int count) {
  std::vector<Entry> entries;
  const char *n = names, *s = sizes;
  for (int i = 0; i < count; ++i) {
    Entry e{n, s ? s : "", times ? times[i] : 0};
    n += e.name.size() + 1;
    if (s) s += e.size.size() + 1;
    entries.push_back(std::move(e));
  }
  return entries;
}

// Writes the entries that fit; the number written.
int Pack(const std::vector<Entry>& entries, char* names, char* sizes, uint64_t* times) {
  size_t n = 0, s = 0;
  int count = 0;
  for (const Entry& e : entries) {
    // The 2 covers this name's terminator and the '\0' that closes the list. Packing stops at the
    // first entry that does not fit, before any part of it is written, so the lists stay in step.
    // "ab" and "c" take 5 bytes and the closing '\0' goes to names[5].
    if (n + e.name.size() + 2 > size_t(kFileNamesBytes)) break;
    if (sizes && s + e.size.size() + 1 > size_t(kFileSizesBytes)) break;
    std::memcpy(names + n, e.name.c_str(), e.name.size() + 1);
    n += e.name.size() + 1;
    if (sizes) {
      std::memcpy(sizes + s, e.size.c_str(), e.size.size() + 1);
      s += e.size.size() + 1;
    }
    // Times has no size limit here: the caller provides a slot for every entry.
    if (times) times[count] = e.time;
    ++count;
  }
  names[n] = '\0';
  return count;
}

// Repeated exchange passes until no neighbours are out of order.
template <class Before>
void ExchangeSort(std::vector<Entry>& entries, size_t from, size_t to, Before before) {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = from; i + 1 < to; ++i) {
      // The test must be strict: with one that holds for equal entries the swaps would never end.
      // Equal entries thus keep their order.
      if (before(entries[i + 1], entries[i])) {
        std::swap(entries[i], entries[i + 1]);
        swapped = true;
      }
    }
  }
}

// The cast holds only while the top panel is a file requester; null means no panel or a record
// already freed.
FileRequester* StateOf(GuiManager* m) {
  return m->top ? static_cast<FileRequester*>(m->top->userState) : nullptr;
}

void MakeCurrent(FileRequester* r) {
  File_SetCurrentDrive(r->drive);
  File_SetCurrentFolder(r->path);
}

// The host path separator: this platform's folders are host paths.
constexpr char kSeparator = '/';

}  // namespace

// Returns the number of entries written, which is smaller than the number found when a buffer
// fills up. Sort 1 orders by time and 2 by name; any other value keeps the order of the search.
int Gui_ListFiles(const char* mask, char* names, char* sizes, int withFolders, int stripExtensions, int sort) {
  if (!mask || !names) return 0;
  const std::string pattern(mask);
  const size_t slash = pattern.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  std::vector<Entry> entries;
  if (withFolders) {
    // Folders are searched with "*" so that the mask does not hide them: "DATA\*.TXT" lists the
    // folders of "DATA\*". They go in before the files, which the sort relies on.
    ForEachMatch(folder + "*", [&](const FindData& d) {
      if ((d.attributes & kFileAttrFolder) && d.name[0] != '.') entries.push_back({std::string("\\") + d.name, "<DIR>", d.writeTime});
    });
  }
  ForEachMatch(pattern, [&](const FindData& d) {
    if ((d.attributes & kFileAttrFolder) || d.name[0] == '.') return;
    char name[kFindNameMax];
    std::snprintf(name, sizeof name, "%s", d.name);
    // The extension is cut in place, hence the copy of the name.
    if (stripExtensions) File_StripExtension(name);
    entries.push_back({name, std::to_string(d.size), d.writeTime});
  });
  std::vector<uint64_t> times(entries.size());
  const int count = Pack(entries, names, sizes, times.data());
  // Only the first kMaxSortedFiles entries are sorted; the rest follow in the order found.
  if (sort == 1 || sort == 2)
    Gui_SortFileList(names, sizes, sort == 1 ? times.data() : nullptr, count < kMaxSortedFiles ? count : kMaxSortedFiles);
  return count;
}

void Gui_SortFileList(char* names, char* sizes, uint64_t* times, int count) {
  if (!names || count < 2) return;
  std::vector<Entry> entries = Unpack(names, sizes, times, count);
  // Everything up to the last folder entry counts as the folder part, so folders must already
  // stand first. The two parts are sorted apart and never mix.
  size_t folders = 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (IsFolderEntry(entries[i].name)) folders = i + 1;
  if (times) {
    // By time, folders run oldest first and files newest first.
    ExchangeSort(entries, 0, folders, [](const Entry& a, const Entry& b) { return a.time < b.time; });
    ExchangeSort(entries, folders, entries.size(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
  } else {
    auto byName = [](const Entry& a, const Entry& b) { return Text_CompareNoCase(a.name.c_str(), b.name.c_str()) < 0; };
    ExchangeSort(entries, 0, folders, byName);
    ExchangeSort(entries, folders, entries.size(), byName);
  }
  // The same texts in another order: the packed lists keep their length, so everything fits.
  char* end = names;
  // Pack closes its list with a '\0' just past the last name. When only the front of a longer list
  // is sorted, that byte is the first character of the next name, so it is saved here and put
  // back.
  for (int i = 0; i < count; ++i) end += std::strlen(end) + 1;
  const char after = *end;
  Pack(entries, names, sizes, times);
  *end = after;
}

// The path buffer must hold kFilePathMax bytes and outlive the panel, since the choice is written
// into it later. The returned record belongs to the panel: the handler frees it on closing, and
// the caller must not use it after that.
FileRequester* Gui_OpenFileRequester(GuiManager* manager, char* path, const char* mask, const char* title) {
  GuiPanel* panel = Gui_OpenPanel(manager, "FILEREQ.GUI", 0);
  if (!panel) return nullptr;
  auto* r = static_cast<FileRequester*>(Mem_AllocZeroed(1, sizeof(FileRequester)));
  if (!r) return nullptr;
  r->manager = manager;
  r->callerPath = path;
  std::snprintf(r->path, sizeof r->path, "%s", path);
  File_StripFileName(r->path);
  if (!r->path[0]) std::snprintf(r->path, sizeof r->path, "NO PATH");
  panel->handler = Gui_HandleFileRequester;
  panel->userState = r;
  Gadget* g = panel->gadgets;
  // These point into the panel's own gadgets and hold only while it is open. NAME, MASK and SLID
  // are required of the layout; PATH and TITL may be absent.
  r->name = Gui_GetTextInput(g, "NAME");
  r->mask = Gui_GetTextInput(g, "MASK");
  r->slider = Gui_GetSlider(g, "SLID");
  r->pathLabel = Gui_FindGadgetRecord(g, "PATH");
  g[0].xpos = g[0].ypos = -1;
  if (Gadget* t = Gui_FindGadgetRecord(g, "TITL")) {
    std::snprintf(t->label.text, sizeof t->label.text, "%s", title ? title : "");
    t->xpos = -1;
  }
  // The sizes must equal the limits that Pack checks against.
  r->names = static_cast<char*>(Mem_Alloc("FILE NAMES", kFileNamesBytes));
  r->sizes = static_cast<char*>(Mem_Alloc("FILE SIZES", kFileSizesBytes));
  if (!r->names || !r->sizes) Env_FatalError("Out of memory");
  std::memset(r->names, 0xFF, kFileNamesBytes);
  std::memset(r->sizes, 0xFF, kFileSizesBytes);
  char file[kFilePathMax];
  std::snprintf(file, sizeof file, "%s", path);
  File_StripDirectory(file);
  std::snprintf(r->name->input.text, sizeof r->name->input.text, "%.127s", file);
  std::snprintf(r->mask->input.text, sizeof r->mask->input.text, "%s", mask ? mask : "");
  std::snprintf(r->maskText, sizeof r->maskText, "%s", mask ? mask : "");
  // Saved before any browsing, because the requester changes the current folder for the whole
  // program.
  File_GetCurrentDrive(r->savedDrive);
  File_GetDriveDirectory(r->savedDrive, r->savedFolder, sizeof r->savedFolder);
  Gui_RefreshFileRequester(r);
  manager->redrawRequest = 1;
  return r;
}

// Takes drive and path from the current ones, overwriting the record's: a caller that has edited
// r->path must call MakeCurrent first or the change is lost.
void Gui_RefreshFileRequester(FileRequester* r) {
  File_GetCurrentDrive(r->drive);
  File_GetDriveDirectory(r->drive, r->path, sizeof r->path);
  // The list is that of the current folder: the mask names files there.
  const int count = Gui_ListFiles(r->mask->input.text, r->names, r->sizes, 1, 0, 0);
  Gui_SortFileList(r->names, r->sizes, nullptr, count < kMaxSortedFiles ? count : kMaxSortedFiles);
  // Both boxes get the same count and order, so a row in SWIN and the same row in SIZE describe
  // one entry.
  Gui_SetListBoxItems(r->manager, "SWIN", r->names, count, nullptr);
  Gui_SetListBoxItems(r->manager, "SIZE", r->sizes, count, nullptr);
  r->slider->slider.knobpos = 0;
  if (r->pathLabel) std::snprintf(r->pathLabel->label.text, sizeof r->pathLabel->label.text, "%.127s", r->path);
}

void Gui_HandleFileRequester(GuiManager* manager) {
  FileRequester* r = StateOf(manager);
  if (!r) return;
  Gadget* g = manager->top->gadgets;
  const int activated = manager->activated;
  // No gadget of the panel is activated, which here means that it is closing: the saved drive and
  // folder come back and the record is freed. Clearing userState makes a later call return at
  // once.
  if (activated < 1 || activated > g[0].header.count) {
    File_SetCurrentDrive(r->savedDrive);
    File_SetCurrentFolder(r->savedFolder);
    Mem_Free(r->names);
    Mem_Free(r->sizes);
    manager->top->userState = nullptr;
    Mem_Free(r);
    return;
  }
  bool complete = false;
  if (Gui_IsActivated(manager, "LOAD") || Gui_IsActivated(manager, "SWIN")) {
    const Gadget* list = Gui_GetListBox(g, "SWIN");
    const char* entry = Gui_ListItemText(*list, list->list.selected);
    if (entry && entry[0] == '\\') {
      char folder[12] = {};
      std::snprintf(folder, sizeof folder, "%.10s", entry + 1);
      if (char* space = std::strchr(folder, ' ')) *space = '\0';
      const size_t length = std::strlen(r->path);
      const bool root = length > 0 && r->path[length - 1] == kSeparator;
      // The root already ends in the separator: "/" and "data" give "/data", while "/usr" and
      // "lib" need one between them and give "/usr/lib".
      std::snprintf(r->path + length, sizeof r->path - length, root ? "%s" : "/%s", folder);
      MakeCurrent(r);
      Gui_RefreshFileRequester(r);
    } else if (entry) {
      const std::string chosen = std::string(r->path) + kSeparator + entry;
      std::snprintf(r->callerPath, kFilePathMax, "%s", chosen.c_str());
      complete = true;
    }
  } else if (Gui_IsActivated(manager, "CANC")) {
    complete = true;
  } else if (Gui_IsActivated(manager, "PATH")) {
    // Goes up one folder: "/a/b" becomes "/a". For "/a" the cut is at the start, so one character
    // is kept and the root "/" remains.
    if (char* cut = std::strrchr(r->path, kSeparator)) cut[cut == r->path ? 1 : 0] = '\0';
    MakeCurrent(r);
    Gui_RefreshFileRequester(r);
  } else if (Gui_IsActivated(manager, "NAME")) {
    // Confirming the typed name counts as LOAD, so the callback sees the same activation for both.
    // The text is passed on as typed, with no folder put before it.
    manager->activated = Gui_FindGadget(g, "LOAD");
    std::snprintf(r->callerPath, kFilePathMax, "%s", r->name->input.text);
    complete = true;
  } else {
    for (const char* drive : {"ADRV", "BDRV", "CDRV", "DDRV", "VDRV"}) {
      if (!Gui_IsActivated(manager, drive)) continue;
      // The drive letter is the first letter of the gadget's name, except that VDRV selects "R".
      // Only the drive is set, as r->path still belongs to the old one; the refresh reads the new
      // folder.
      const char letter[2] = {drive[0] == 'V' ? 'R' : drive[0], '\0'};
      File_SetCurrentDrive(letter);
      Gui_RefreshFileRequester(r);
    }
  }
  if (complete) {
    // Runs on cancel too, with the caller's path unchanged; manager->activated tells the cases
    // apart. The activation is then left in place so that the panel closes.
    if (r->callback) r->callback(r);
    return;
  }
  manager->redrawRequest = 1;
  Gui_ConsumeActivation(manager);
}
