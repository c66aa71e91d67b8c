// The GUI's records: the manager, a panel on its stack and the gadget record, whose second half
// is laid out by the gadget's kind.
#pragma once
#include <cstdint>

#include "foundation/mouse.h"
#include "graphics/anm.h"

struct Surface;
struct Font;
struct GuiManager;
struct Gadget;

enum GadgetKind : uint8_t {
  GADGET_HEADER = 0,
  GADGET_BUTTON = 1,
  GADGET_LISTBOX = 2,
  GADGET_TEXTINPUT = 3,
  GADGET_SLIDER = 4,
  GADGET_LABEL = 5,
  GADGET_HOTAREA = 6,
  GADGET_FONT = 7,
  GADGET_PICTURE = 8,
  GADGET_NONE = 9,
  GADGET_PLACEHOLDER = 10,
  GADGET_PANELFRAME = 11,
  GADGET_TIMED = 12,
  GADGET_PROGRESS = 13,
};

// Flags of opening and building a panel.
enum GuiPanelFlags : uint32_t {
  GUI_BUILD = 0x1,
  GUI_FREE = 0x2,
  GUI_GADGETS_ONLY = 0x4,
  GUI_DRAW_BUTTONS = 0x8,
  GUI_NO_SAVE_UNDER = 0x20,
  GUI_REDRAW_ALL = 0x40,
  GUI_NO_BACKGROUND = 0x80,
  GUI_CENTRE = 0x100,
  GUI_MERGE = 0x200,
  GUI_NO_BUILD = 0x400,
  GUI_DIM_BENEATH = 0x800,
  GUI_CENTRE_RIGHT_OF_BAR = 0x1000,
};

constexpr int kGuiMaxGadgets = 199;  // records 1..199 after the header record
constexpr int kGadgetNameLength = 16;
constexpr int kGadgetTextLength = 128;

using GuiHandler = void (*)(GuiManager* manager);
using GuiFrameCallback = void (*)();
using GadgetCallback = void (*)(GuiManager* manager, Gadget* gadget);
using GadgetValueCallback = void (*)(GuiManager* manager, int32_t value);

// Kind 0, and kind 11 for its background art.
struct GadgetHeaderPart {
  int16_t count;  // gadgets 1..count
  Surface* saveUnder;
  Surface* surface;
  AnmFile* panelArt;
  AnmSequence* backgroundArt;
  uint8_t major, minor, revision;
  char crdefault[kGadgetNameLength + 1];
  char escdefault[kGadgetNameLength + 1];
  char defaultfocus[kGadgetNameLength + 1];
  char panel[kGadgetNameLength + 1];
};

struct GadgetButtonPart {
  char text[kGadgetTextLength];  // stage texts NUL-separated after the build
  uint8_t stages;
  uint8_t stage;
  int16_t status;
  uint8_t quickKey;
  uint8_t frame;  // first frame of the art group in use
  uint16_t grayed;  // bit 0
};

// List box attributes of the two row forms.
constexpr uint32_t kListPictureRows = 0x20, kListFrameRows = 0x80;

// A row of a picture list (attribute 0x20): the record a row points to; the list draws its
// picture.
struct GuiPictureRow {
  AnmFrame* picture;  // null: an empty row
};

// The rows of a row list, read by the list's attributes.
union GadgetListRows {
  AnmFrame* frames;                // 0x80: one frame per row
  GuiPictureRow* const* pictures;  // 0x20: one record per row, null for an empty row
};

struct GadgetListBoxPart {
  int32_t nextScroll;
  int16_t selected;
  int16_t topLine;
  int16_t lastTopLine;
  int16_t itemCount;
  char* items;   // packed text list
  GadgetListRows rows;
  AnmSequence* listArt;
  GadgetCallback changeCallback;
  uint8_t* itemFlags;  // one byte per item
  int16_t itemheight;
};

struct GadgetTextInputPart {
  char text[kGadgetTextLength];
  int16_t maxchars;
  AnmSequence* inputArt;
};

struct GadgetSliderPart {
  char text[kGadgetTextLength];  // value text
  int16_t range;
  int32_t thick;
  int16_t knobpos;
  int16_t knobsize;
  GadgetValueCallback changeCallback;
  int32_t callbackValue;
  AnmSequence* sliderArt;
  uint8_t frameBase;  // 0 vertical, 10 horizontal
  int32_t sliderGrayed;
};

struct GadgetLabelPart {
  char text[kGadgetTextLength];
  char link[kGadgetNameLength + 1];
  uint8_t labelQuickKey;
  int32_t labelGrayed;  // bit 0
};

struct GadgetHotAreaPart {
  GadgetCallback hotCallback;  // every frame
  AnmSequence* hotArt;
  AnmFrame* hotPicture;
  int16_t hotFrame;
  int32_t hotFlags;  // bit 0 hotornot
};

struct GadgetFontPart {
  char filename[32];
  Font* fontData;
};

struct GadgetPicturePart {
  char filename[32];
  uint8_t* pictureData;  // the file loaded whole
  uint32_t pictureSize;
};

struct GadgetPlaceholderPart {
  int32_t nuttin;
};

struct GadgetTimedPart {
  AnmFrame* timedFrame;
  uint16_t timedGrayed;  // bit 0
};

struct GadgetProgressPart {
  int32_t fullScale;
  int32_t value;
  int32_t target;
  int32_t stepInterval;  // timer units
  int32_t nextStep;
  float stepAmount;
  int32_t running;
  int32_t showNumber;
};

// One entry of the table of blinking texts; an empty text is a free entry.
struct BlinkWord {
  char blinkText[128];
  int32_t blinkX, blinkY;
  int32_t blinkColourA;
  float blinkPeriodA;  // seconds
  int32_t blinkColourB;
  float blinkPeriodB;
  int32_t blinkPhase;
  float blinkNext;         // timer time of the next change
  int32_t blinkFontGadget;  // first entry: the gadget whose font the texts use, -1 none
};

// One record of a panel's gadget array; cleared records are all zero.
struct Gadget {
  uint8_t kind;   // GadgetKind
  uint8_t assoc;  // group number, 0 none
  char name[kGadgetNameLength + 1];
  int16_t xpos, ypos;  // header: on the screen; gadgets: within the panel
  int16_t width, height;
  uint32_t attribs;
  uint32_t colorf;  // GUI colour, or a light level for buttons, labels and timed animations
  uint32_t colorb;
  uint8_t texturenumber;
  uint8_t fontnumber;  // ordinal of the font gadget among the panel's font gadgets
  uint8_t active;
  uint8_t commonattribs;
  AnmFile* ownArt;
  AnmSequence* art;
  char help[kGadgetTextLength + 1];
  uint16_t gadgetFlags;  // bit 0 anmfile
  union {
    GadgetHeaderPart header;
    GadgetButtonPart button;
    GadgetListBoxPart list;
    GadgetTextInputPart input;
    GadgetSliderPart slider;
    GadgetLabelPart label;
    GadgetHotAreaPart hot;
    GadgetFontPart font;
    GadgetPicturePart picture;
    GadgetPlaceholderPart placeholder;
    GadgetTimedPart timed;
    GadgetProgressPart progress;
  };
};

// One open panel: its header and its gadget array (record 0 the header gadget).
struct GuiPanel {
  GuiPanel* next;  // the panel beneath
  Gadget* gadgets;
  GuiHandler handler;
  uint32_t userData;
  void* userState;  // a dialog's own state (the file requester's), which a 32-bit word cannot hold
  uint32_t flags;  // GUI_NO_BACKGROUND and GUI_DIM_BENEATH kept from the open
  uint32_t dirty;
  uint32_t takesKeys;
  GuiFrameCallback frameCallback;
  int32_t focus;
  Surface* background;
  uint8_t typedKeys[15];  // oldest first
  uint32_t panelPressButton;
  GuiHandler keyCallback;
  Gadget records[kGuiMaxGadgets + 1];
};

struct GuiManager {
  Font* defaultFont;
  AnmFile* commonArt;
  AnmFile* fonts[3];
  AnmFile* currentFont;  // null: the graphics text font
  GuiPanel* top;
  AnmFrame* defaultCursor;
  AnmFrame* outsideCursor;
  AnmFrame* insideCursor;
  AnmSequence* insideAnimCursor;
  AnmSequence* outsideAnimCursor;
  AnmCursor cursorAnim;
  MouseEvent mouse;
  uint32_t mouseButtons;
  uint32_t pressButton;  // 1 left, 2 right
  uint32_t cursorAnimFlags;
  int32_t activated;
  int32_t engaged;
  int32_t hover;
  int32_t lastHover;
  uint32_t resetQuickKeys;
  int32_t textCursor;
  uint32_t dragging;
  MouseEvent dragStart;
  int16_t dragStartKnob;
  uint32_t frameTime;
  uint32_t frameDelta;
  uint32_t keysEnabled;
  BlinkWord* blinkWords;  // blinkCount entries
  int32_t blinkCount;
  int32_t blinkEnabled;
  uint8_t guiPalette[1024];
  uint8_t remap[256];
  int32_t pickerColour;
  char guiFolder[257];
  char artFolder[257];
  char fontFolder[257];
  Gadget* pickerSliders[3];
  uint32_t quickKeysEnabled;
  uint32_t redrawRequest;
  int32_t pressedStatus;
  Surface* screenBackground;
  char screenBackgroundName[64];
  // The text colours of the game messages (the message log draws with them).
  uint8_t textColour;
  uint8_t highlightColour;
};
