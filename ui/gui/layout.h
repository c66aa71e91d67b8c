// .GUI layout files: a VKS document whose top-level blocks, taken in file order, are the records
// of a panel's gadget array (block 0 the header gadget, then one block per gadget).
#pragma once

struct Gadget;

// Reads the layout at path (its extension replaced by "GUI") into gadgets[0], gadgets[1], ...,
// an array of a panel's 200 records: blocks past them are left unread. Record 0's gadget count
// becomes the number of records read less 1. 1 when read, 0 when the file cannot be loaded or
// is empty. Malformed text is fatal in the VKS reader.
int Gui_ReadLayout(Gadget* gadgets, const char* path);

// Writes records 0 to gadgets[0]'s count under the name (extension "GUI") in the user data
// folder, keeping the file it replaces under the extension "BGU". 0 when written, -1 when a
// write failed (the old file is then intact).
int Gui_SaveLayout(const Gadget* gadgets, const char* fileName);
