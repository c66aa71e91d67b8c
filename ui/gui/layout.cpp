#include "ui/gui/layout.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "foundation/vks.h"

namespace {

void ReadCommon(const VksNode* c, Gadget& g) {
  g.kind = uint8_t(Vks_GetInt(c, "id", 0));
  g.assoc = uint8_t(Vks_GetInt(c, "assoc", 0));
  Vks_CopyString(c, g.name, "name", 16, "");
  g.xpos = int16_t(Vks_GetInt(c, "xpos", 0));
  g.ypos = int16_t(Vks_GetInt(c, "ypos", 0));
  g.width = int16_t(Vks_GetInt(c, "width", 0));
  g.height = int16_t(Vks_GetInt(c, "height", 0));
  g.attribs = uint32_t(Vks_GetInt(c, "attribs", 0));
  g.colorf = uint32_t(Vks_GetInt(c, "colorf", 0)) & 0xFFFF;
  g.colorb = uint32_t(Vks_GetInt(c, "colorb", 0)) & 0xFFFF;
  g.fontnumber = uint8_t(Vks_GetInt(c, "fontnumber", 0));
  g.active = uint8_t(Vks_GetInt(c, "active", 0));
  Vks_CopyString(c, g.help, "help", 128, "");
}

// A letter is that character; anything else is a decimal character code.
uint8_t QuickKey(const char* value) {
  if (!value) return 0;
  if (std::isalpha(static_cast<unsigned char>(value[0])) && !value[1]) return uint8_t(value[0]);
  int code = 0;
  std::from_chars(value, value + std::strlen(value), code);
  return uint8_t(code);
}

void ReadKind(const VksNode* b, Gadget& g) {
  switch (g.kind) {
    case GADGET_HEADER:
      Vks_CopyString(b, g.header.crdefault, "crdefault", 16, "");
      Vks_CopyString(b, g.header.escdefault, "escdefault", 16, "");
      Vks_CopyString(b, g.header.defaultfocus, "defaultfocus", 16, "");
      break;
    case GADGET_BUTTON:
      g.button.status = int16_t(Vks_GetInt(b, "status", 0));
      Vks_CopyString(b, g.button.text, "text", 128, "");
      g.button.quickKey = QuickKey(Vks_GetString(b, "quickkey"));
      g.button.grayed = uint16_t(Vks_GetInt(b, "grayedout", 0) & 1);
      g.button.stages = uint8_t(Vks_GetInt(b, "stages", 0));
      break;
    case GADGET_LISTBOX: g.list.itemheight = int16_t(Vks_GetInt(b, "itemheight", 0)); break;
    case GADGET_TEXTINPUT:
      g.input.maxchars = int16_t(Vks_GetInt(b, "maxchars", 0));
      Vks_CopyString(b, g.input.text, "text", 128, "");
      break;
    case GADGET_SLIDER:
      g.slider.range = int16_t(Vks_GetInt(b, "range", 0));
      g.slider.knobpos = int16_t(Vks_GetInt(b, "knobpos", 0));
      g.slider.knobsize = int16_t(Vks_GetInt(b, "knobsize", 0));
      break;
    case GADGET_LABEL:
      Vks_CopyString(b, g.label.text, "text", 128, "");
      Vks_CopyString(b, g.label.link, "link", 16, "");
      break;
    case GADGET_HOTAREA: g.hot.hotFlags = Vks_GetInt(b, "hotornot", 0) & 1; break;
    default: break;
  }
}

}  // namespace

// Stand-in: reads the common keys and the kind keys the manager's users need, in file order;
// no translation, no versions, fonts or pictures.
int Gui_ReadLayout(Gadget* gadgets, const char* path) {
  VksDocument doc;
  Vks_InitDocument(&doc);
  if (!Vks_LoadFile(&doc, path)) {
    Vks_DestroyDocument(&doc);
    return 0;
  }
  const VksNode* root = doc.root.get();
  const int blocks = root ? Vks_GetChildCount(root) : 0;
  int read = 0;
  for (; read < blocks && read <= kGuiMaxGadgets; ++read) {
    const VksNode* b = Vks_GetChild(root, read);
    Gadget& g = gadgets[read];
    std::memset(static_cast<void*>(&g), 0, sizeof g);
    if (const VksNode* c = Vks_FindChild(b, "COMMON")) ReadCommon(c, g);
    ReadKind(b, g);
  }
  Vks_DestroyDocument(&doc);
  if (read == 0) return 0;
  gadgets[0].header.count = int16_t(read - 1);
  return 1;
}
