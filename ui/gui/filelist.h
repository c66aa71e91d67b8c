// File lists for list boxes and the file requester panel ("FILEREQ.GUI"). A packed file list
// holds names one after the other, each ended by a NUL, the list ended by an extra NUL; a folder
// is a backslash followed by its name. The parallel size list holds, per entry, the size in
// decimal or "<DIR>" for a folder.
#pragma once
#include <cstdint>

#include "foundation/file.h"
#include "ui/gui/records.h"

// The room the lists need: names, sizes, and the entries that are sorted.
constexpr int kFileNamesBytes = 96000;
constexpr int kFileSizesBytes = 60000;
constexpr int kMaxSortedFiles = 3000;

// Lists the files matching the mask (on disk, then in the archives) into names (and sizes,
// unless null), both of the sizes above: folders first when asked, extensions cut when asked;
// sort 0 none, 1 by time, 2 by name. Names beginning with "." are left out; entries that do not
// fit are not listed. The count.
int Gui_ListFiles(const char* mask, char* names, char* sizes, int withFolders, int stripExtensions, int sort);
// Sorts the leading folder entries and the file entries after them, each on their own, moving
// names, sizes and times together: by name without regard to case, or with times the folders
// oldest first and the files newest first.
void Gui_SortFileList(char* names, char* sizes, uint64_t* times, int count);

// An open file requester's state ("FILE REQUESTER DATA").
struct FileRequester;
using FileRequesterCallback = void (*)(FileRequester* requester);
struct FileRequester {
  GuiManager* manager;
  Gadget* slider;  // "SLID"
  Gadget* name;    // "NAME"
  Gadget* mask;    // "MASK"
  Gadget* pathLabel;  // "PATH"
  char drive[2];
  char path[kFilePathMax];
  char savedDrive[2];
  char savedFolder[kFilePathMax];
  char* names;  // "FILE NAMES"
  char* sizes;  // "FILE SIZES"
  char maskText[kGadgetTextLength];
  char* callerPath;  // receives the chosen path; kFilePathMax bytes
  FileRequesterCallback callback;  // called when a choice is made or cancelled; null after opening
};

// Opens "FILEREQ.GUI" on the folder of path; null when the layout is missing.
FileRequester* Gui_OpenFileRequester(GuiManager* manager, char* path, const char* mask, const char* title);
void Gui_RefreshFileRequester(FileRequester* requester);
// The requester's activation handler.
void Gui_HandleFileRequester(GuiManager* manager);
