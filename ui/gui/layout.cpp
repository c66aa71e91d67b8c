/*
 * Reads a panel's gadgets from a text file of nested blocks into an array of records, and writes
 * such an array back as text. Gui_ReadLayout takes the blocks by index; ReadCommon fills the
 * shared fields first, because the kind it reads decides which part ReadKindKeys fills.
 * Gui_SaveLayout builds the whole text in memory through WriteCommon and WriteKindKeys, then backs
 * up the old file and writes the new one. Record 0 is the header, so a panel of n gadgets has n +
 * 1 blocks.
 */
#include "ui/gui/layout.h"

#include <cctype>
#include <cstring>
#include <string>

#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/translate.h"
#include "foundation/vks.h"
#include "ui/gui/records.h"

namespace {

// Widths of the file's strings, terminator included.
constexpr int kNameWidth = 16;
constexpr int kTextWidth = 128;
constexpr int kFileNameWidth = 32;
constexpr int kMaxInputChars = 128;

// The path with its extension replaced; false when it is too long to be a game path.
bool WithExtension(const char* path, const char* extension, char (&out)[kFilePathMax + 8]) {
  // The longest accepted path has kFilePathMax - 1 characters; the 8 spare bytes of the buffer
  // leave room for a dot, a three-letter extension and the terminator.
  if (!path || std::strlen(path) >= kFilePathMax) return false;
  File_ChangeExtension(path, out, extension);
  return true;
}

// A text key: cut to the width, translated, cut again to the same width.
void ReadText(const VksNode* block, const char* key, char* buffer, int size) {
  // The translation can be longer than the raw text, hence the second cut. strncpy adds no
  // terminator to a text that fills the buffer, so the last byte is set by hand. The record keeps
  // the translated text, and that is what a later save writes.
  char raw[kTextWidth];
  Vks_CopyString(block, raw, key, kTextWidth, "");
  const char* text = Vks_Translate(raw);
  std::strncpy(buffer, text, size_t(size) - 1);
  buffer[size - 1] = '\0';
}

// A letter stands for itself; anything else is a decimal character code.
uint8_t ReadQuickKey(const VksNode* block) {
  // Both "S" and "83" give 83. A digit has to be given by its code: "53" for the key 5, since "5"
  // is read as code 5.
  const char* value = Vks_GetString(block, "quickkey");
  if (value && std::isalpha(static_cast<unsigned char>(value[0]))) return uint8_t(value[0]);
  return uint8_t(Vks_GetInt(block, "quickkey", 0));
}

// Missing keys become 0 or an empty string. The casts keep the low bits of a number too large for
// its field: an assoc of 300 is stored as 44.
void ReadCommon(const VksNode* common, Gadget* g) {
  g->kind = uint8_t(Vks_GetInt(common, "id", 0));
  g->assoc = uint8_t(Vks_GetInt(common, "assoc", 0));
  Vks_CopyString(common, g->name, "name", kNameWidth, "");
  g->xpos = int16_t(Vks_GetInt(common, "xpos", 0));
  g->ypos = int16_t(Vks_GetInt(common, "ypos", 0));
  g->width = int16_t(Vks_GetInt(common, "width", 0));
  g->height = int16_t(Vks_GetInt(common, "height", 0));
  g->attribs = uint32_t(Vks_GetInt(common, "attribs", 0));
  g->colorf = uint16_t(Vks_GetInt(common, "colorf", 0));
  g->colorb = uint16_t(Vks_GetInt(common, "colorb", 0));
  g->texturenumber = uint8_t(Vks_GetInt(common, "texturenumber", 0));
  g->fontnumber = uint8_t(Vks_GetInt(common, "fontnumber", 0));
  g->active = uint8_t(Vks_GetInt(common, "active", 0));
  g->commonattribs = uint8_t(Vks_GetInt(common, "commonattribs", 0));
  ReadText(common, "help", g->help, kTextWidth);
  // The file supplies bit 0 alone; the other bits stay as the caller's record had them. Flags of 6
  // with anmfile=1 become 7.
  g->gadgetFlags = uint16_t((g->gadgetFlags & ~1u) | (Vks_GetInt(common, "anmfile", 0) & 1));
}

// Goes by the kind already in the record, so ReadCommon must run first. An unlisted kind reads
// nothing more.
void ReadKindKeys(const VksNode* block, Gadget* g) {
  switch (g->kind) {
    case GADGET_HEADER: {
      GadgetHeaderPart& h = g->header;
      // Provisional: Gui_ReadLayout replaces the header's count with the number of blocks it
      // found.
      h.count = int16_t(Vks_GetInt(block, "totalgadgets", 0));
      const VksNode* version = Vks_FindChild(block, "VERSION");
      h.major = uint8_t(Vks_GetInt(version, "major", 0));
      h.minor = uint8_t(Vks_GetInt(version, "minor", 0));
      h.revision = uint8_t(Vks_GetInt(version, "revision", 0));
      Vks_CopyString(block, h.panel, "panel", kNameWidth, "");
      Vks_CopyString(block, h.crdefault, "crdefault", kNameWidth, "");
      Vks_CopyString(block, h.escdefault, "escdefault", kNameWidth, "");
      Vks_CopyString(block, h.defaultfocus, "defaultfocus", kNameWidth, "");
      break;
    }
    case GADGET_BUTTON:
      g->button.status = int16_t(Vks_GetInt(block, "status", 0));
      ReadText(block, "text", g->button.text, kTextWidth);
      g->button.quickKey = ReadQuickKey(block);
      g->button.grayed = uint16_t(Vks_GetInt(block, "grayedout", 0) & 1);
      g->button.stages = uint8_t(Vks_GetInt(block, "stages", 0));
      break;
    case GADGET_LISTBOX:
      g->list.itemheight = int16_t(Vks_GetInt(block, "itemheight", 0));
      // Callbacks are not part of the file. They start as null, which the key handling tests
      // before a call.
      g->list.changeCallback = nullptr;
      g->list.itemFlags = nullptr;
      break;
    case GADGET_TEXTINPUT: {
      // Below 0 a length makes no sense (the editor copies maxchars - 1 bytes): 0 then.
      const int32_t maxchars = Vks_GetInt(block, "maxchars", 0);
      // The limits are applied to the 32-bit value, before the cast: 70000 becomes 128, where a
      // bare cast to 16 bits would give 4464.
      g->input.maxchars = int16_t(maxchars < 0 ? 0 : maxchars > kMaxInputChars ? kMaxInputChars : maxchars);
      ReadText(block, "text", g->input.text, kTextWidth);
      break;
    }
    case GADGET_SLIDER:
      g->slider.range = int16_t(Vks_GetInt(block, "range", 0));
      g->slider.thick = int16_t(Vks_GetInt(block, "thick", 0));
      g->slider.knobpos = int16_t(Vks_GetInt(block, "knobpos", 0));
      g->slider.knobsize = int16_t(Vks_GetInt(block, "knobsize", 0));
      ReadText(block, "text", g->slider.text, kTextWidth);
      g->slider.changeCallback = nullptr;
      break;
    case GADGET_LABEL:
      std::memset(g->label.text, 0, sizeof g->label.text);
      ReadText(block, "text", g->label.text, kTextWidth);
      Vks_CopyString(block, g->label.link, "link", kNameWidth, "");
      // Not read from the file; 0 means no key until Gui_AssignQuickKey picks a letter from the
      // text.
      g->label.labelQuickKey = 0;
      break;
    case GADGET_HOTAREA:
      // As with gadgetFlags, one bit comes from the file and the rest are kept.
      g->hot.hotFlags = (g->hot.hotFlags & ~1) | (Vks_GetInt(block, "hotornot", 0) & 1);
      break;
    case GADGET_FONT:
      Vks_CopyString(block, g->font.filename, "filename", kFileNameWidth, "");
      break;
    case GADGET_PICTURE:
      Vks_CopyString(block, g->picture.filename, "filename", kFileNameWidth, "");
      break;
    case GADGET_PLACEHOLDER:
      g->placeholder.nuttin = Vks_GetInt(block, "nuttin", 0);
      break;
    default:
      break;
  }
}

// The text form: one "key=value;" line after the given indent.
void Key(std::string* out, const char* indent, const char* key, const std::string& value) {
  *out += indent;
  *out += key;
  *out += '=';
  *out += value;
  *out += ";\n";
}
// Takes the numeric fields, the byte-wide ones too, so a value of 65 is written as "65" and not as
// the letter A. Character arrays go to the string overload.
void Key(std::string* out, const char* indent, const char* key, int64_t value) {
  Key(out, indent, key, std::to_string(value));
}

void WriteCommon(std::string* out, const Gadget& g) {
  // Two tabs, since these keys sit in the nested COMMON block; the kind's keys sit one level
  // higher and take one.
  const char* in = "\t\t";
  Key(out, in, "id", g.kind);
  Key(out, in, "assoc", g.assoc);
  Key(out, in, "name", g.name);
  Key(out, in, "xpos", g.xpos);
  Key(out, in, "ypos", g.ypos);
  Key(out, in, "width", g.width);
  Key(out, in, "height", g.height);
  // As signed 32-bit numbers, so that the reader's 32-bit parse gives back every bit.
  Key(out, in, "attribs", int32_t(g.attribs));
  Key(out, in, "colorf", int32_t(g.colorf));
  Key(out, in, "colorb", int32_t(g.colorb));
  Key(out, in, "texturenumber", g.texturenumber);
  Key(out, in, "fontnumber", g.fontnumber);
  Key(out, in, "active", g.active);
  Key(out, in, "commonattribs", g.commonattribs);
  Key(out, in, "help", g.help);
  Key(out, in, "anmfile", g.gadgetFlags & 1);
}

void WriteKindKeys(std::string* out, const Gadget& g, int count) {
  const char* in = "\t";
  switch (g.kind) {
    case GADGET_HEADER:
      // The count comes from the caller, which has limited it, so the number written matches the
      // blocks written even if the header's own count was out of range.
      Key(out, in, "totalgadgets", count);
      *out += "\t[VERSION]\n\t\t{\n";
      Key(out, "\t\t", "major", g.header.major);
      Key(out, "\t\t", "minor", g.header.minor);
      Key(out, "\t\t", "revision", g.header.revision);
      *out += "\t\t}\n";
      Key(out, in, "panel", g.header.panel);
      Key(out, in, "crdefault", g.header.crdefault);
      Key(out, in, "escdefault", g.header.escdefault);
      Key(out, in, "defaultfocus", g.header.defaultfocus);
      break;
    case GADGET_BUTTON:
      Key(out, in, "status", g.button.status);
      Key(out, in, "text", g.button.text);
      // Written as a decimal code: S becomes "83", which ReadQuickKey takes as a number because it
      // does not begin with a letter.
      Key(out, in, "quickkey", g.button.quickKey);
      Key(out, in, "grayedout", g.button.grayed & 1);
      Key(out, in, "stages", g.button.stages);
      break;
    case GADGET_LISTBOX:
      Key(out, in, "itemheight", g.list.itemheight);
      break;
    case GADGET_TEXTINPUT:
      Key(out, in, "maxchars", g.input.maxchars);
      Key(out, in, "text", g.input.text);
      break;
    case GADGET_SLIDER:
      Key(out, in, "range", g.slider.range);
      Key(out, in, "thick", g.slider.thick);
      Key(out, in, "knobpos", g.slider.knobpos);
      Key(out, in, "knobsize", g.slider.knobsize);
      break;
    case GADGET_LABEL:
      Key(out, in, "text", g.label.text);
      Key(out, in, "link", g.label.link);
      break;
    case GADGET_HOTAREA:
      Key(out, in, "hotornot", g.hot.hotFlags & 1);
      break;
    case GADGET_FONT:
      Key(out, in, "filename", g.font.filename);
      break;
    case GADGET_PICTURE:
      Key(out, in, "filename", g.picture.filename);
      break;
    case GADGET_PLACEHOLDER:
      Key(out, in, "nuttin", g.placeholder.nuttin);
      break;
    default:
      break;
  }
}

}  // namespace

// Returns 1 when at least one block was read, and 0 for a null argument, a path too long, a failed
// load or a file without blocks. The array needs room for kGuiMaxGadgets + 1 records.
int Gui_ReadLayout(Gadget* gadgets, const char* path) {
  char file[kFilePathMax + 8];
  if (!gadgets || !WithExtension(path, "GUI", file)) return 0;
  VksDocument doc;
  if (!Vks_LoadFile(&doc, file)) return 0;
  int read = 0;
  for (; read <= kGuiMaxGadgets; ++read) {
    // The cursor still stands on the previous block, so it is reset before the next one is chosen
    // by index.
    Vks_ResetCursor(&doc);
    if (!Vks_SelectBlockByIndex(&doc, unsigned(read))) break;
    const VksNode* block = Vks_GetCursor(&doc);
    Gadget* g = &gadgets[read];
    // Without a COMMON block the record keeps its earlier fields, and its old kind then steers
    // ReadKindKeys.
    if (const VksNode* common = Vks_FindChild(block, "COMMON")) ReadCommon(common, g);
    ReadKindKeys(block, g);
  }
  // Without even a header block there is no panel: read as an empty file.
  if (read == 0) return 0;
  // Counted from the blocks, whatever totalgadgets said: 5 blocks give 4, as the header is not
  // counted.
  gadgets[0].header.count = int16_t(read - 1);
  return 1;
}

// Returns 0 on success and -1 on failure, unlike Gui_ReadLayout, where 0 is the failure.
int Gui_SaveLayout(const Gadget* gadgets, const char* fileName) {
  char file[kFilePathMax + 8], backup[kFilePathMax + 8];
  if (!gadgets || !WithExtension(fileName, "GUI", file) || !WithExtension(fileName, "BGU", backup)) return -1;
  // Limits the count to the array's range; a negative one saves the header alone.
  const int count = gadgets[0].header.count < 0 ? 0
                    : gadgets[0].header.count > kGuiMaxGadgets ? kGuiMaxGadgets
                                                               : gadgets[0].header.count;
  std::string out;
  for (int i = 0; i <= count; ++i) {
    out += "[GADGET" + std::to_string(i) + "]\n\t{\n\t[COMMON]\n\t\t{\n";
    WriteCommon(&out, gadgets[i]);
    out += "\t\t}\n";
    WriteKindKeys(&out, gadgets[i], count);
    out += "\t}\n";
  }
  // The old file is copied to the backup rather than moved, so that a failed write below
  // leaves it in place as well.
  int64_t oldLength = -1;
  // A null result, as for a first save, skips the backup and goes straight to the write.
  if (void* old = File_LoadWhole(file, &oldLength)) {
    File_Delete(backup);
    const int64_t saved = File_SaveWhole(backup, old, oldLength);
    Mem_Free(old);
    // An incomplete backup ends the save while the old layout is still untouched. The buffer is
    // freed before this test, so both ways out release it.
    if (saved != oldLength) return -1;
  }
  // A short write counts as failure too; the old content, if it was loaded, is then in the backup.
  return File_SaveWhole(file, out.data(), int64_t(out.size())) == int64_t(out.size()) ? 0 : -1;
}
