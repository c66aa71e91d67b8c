/*
 * Reads animation files into sequences of 8-bit frames, plays them by game ticks, draws frames on
 * surfaces, and edits and run-length packs frames in memory. Parsed records point into the
 * AnmFile's own copy of the bytes, so sequences, frames and cursors set on them are usable only
 * until Anm_FreeFile. A cursor gives the current frame; the drawing functions lock the surface,
 * place the frame by its origin, clip it and run a blit or pixel loop, or draw its sub-frames
 * instead. Effects that need a colour table draw nothing while Gfx_GetColourTable returns null.
 */
#include "graphics/anm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/file.h"
#include "foundation/memory.h"
#include "graphics/blit.h"
#include "graphics/palette.h"

// ---------------------------------------------------------------------------------------------
// Reading files. Every offset, count and size is checked against the file; records are built
// beside the bytes, which are never patched.

namespace {

constexpr size_t kFileHeader = 12;
constexpr size_t kSequenceHeader = 40;
constexpr size_t kSequenceEntry = 8;
constexpr size_t kFrameRecord = 24;

// A bounds-checked view of the file's bytes. U16 and U32 check nothing themselves, so a matching
// Has must come first.
struct Reader {
  const uint8_t* data;
  size_t size;
  // Written as a subtraction so that at + n cannot wrap. With size 100, at 90 takes n up to 10,
  // and at 200 fails the first test before 100 - 200 is worked out.
  bool Has(size_t at, size_t n) const { return at <= size && n <= size - at; }
  uint16_t U16(size_t at) const { return uint16_t(data[at] | data[at + 1] << 8); }
  uint32_t U32(size_t at) const { return uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16; }
};

// Every row's byte count must stay inside the file.
bool RleRowsFit(const Reader& r, size_t at, int rows) {
  // A compressed row is a 16-bit byte count followed by that many bytes, so the start of a row is
  // known only after walking the rows before it.
  for (int j = 0; j < rows; ++j) {
    if (!r.Has(at, 2)) return false;
    size_t n = r.U16(at);
    if (!r.Has(at + 2, n)) return false;
    at += 2 + n;
  }
  return true;
}

// Reads a frame record with its own pixels; false when it does not fit the file.
bool ReadFrame(AnmFile* file, const Reader& r, size_t at, AnmFrame* f) {
  if (!r.Has(at, kFrameRecord)) return false;
  *f = {};
  f->width = r.U16(at);
  f->height = r.U16(at + 2);
  f->originX = int16_t(r.U16(at + 4));
  f->originY = int16_t(r.U16(at + 6));
  f->transparent = r.data[at + 8];
  f->compressed = r.data[at + 9];
  f->subFrameCount = r.data[at + 10];
  f->translucent = r.data[at + 11];
  // The field at 16 has two uses: the offset of the frame's own pixels or, when there are
  // sub-frames, the offset of their list, which ReadFrameWithSubFrames reads.
  const size_t data = r.U32(at + 16);
  // A frame without pixels of its own is valid. Its pixels stay null, and Place and DrawScaled
  // skip such a frame.
  if (f->subFrameCount || data == 0) return true;
  if (f->compressed ? !RleRowsFit(r, data, f->height) : !r.Has(data, size_t(f->width) * f->height)) return false;
  // Points into the AnmFile's copy of the bytes, so that vector must not be resized once frames
  // have been read.
  f->pixels = file->bytes.data() + data;
  // The slot remembers which frame it was made for, so DecodedOf can tell this record from a copy
  // that carries the same slot pointer.
  if (f->compressed) f->decodedSlot = &file->decodedSlots.emplace_back(f);
  return true;
}

// Each frame record takes 24 bytes of the file and is named once, so a file holds at most
// size / 24 frames; one whose tables name the same records over and over is refused before it
// makes more records than memory holds.
AnmFrame* NewFrameRecord(AnmFile* file, const Reader& r) {
  if (file->frames.size() >= r.size / kFrameRecord) return nullptr;
  return &file->frames.emplace_back();
}

// Reads the frame at the given offset and, one level deep, its sub-frames. Callers keep the
// returned addresses while more records are added, so file->frames must be a container that does
// not move its elements as it grows. After a failure the records already added stay in the file,
// and Anm_ParseFile then deletes the whole AnmFile.
AnmFrame* ReadFrameWithSubFrames(AnmFile* file, const Reader& r, size_t at) {
  AnmFrame* f = NewFrameRecord(file, r);
  if (!f || !ReadFrame(file, r, at, f)) return nullptr;
  if (!f->subFrameCount) return f;
  const size_t list = r.U32(at + 16);
  if (!r.Has(list, 4 * size_t(f->subFrameCount))) return nullptr;
  auto& subs = file->subFrameLists.emplace_back();
  for (int i = 0; i < f->subFrameCount; ++i) {
    AnmFrame* sub = NewFrameRecord(file, r);
    // Sub-frames of sub-frames are not supported.
    if (!sub || !ReadFrame(file, r, r.U32(list + 4 * i), sub) || sub->subFrameCount) return nullptr;
    subs.push_back(sub);
  }
  // Taken only after the last push_back, because a growing vector may move its elements.
  f->subFrames = subs.data();
  return f;
}

// A sequence is a 40-byte header (frame count at 0, loop at 2, name at 8) followed by 8-byte
// entries, each with a frame record's offset and a 16-bit duration at 4. The sequence keeps a
// pointer to the entries' storage, so the vector is sized once, before it is filled.
bool ReadSequence(AnmFile* file, const Reader& r, size_t at, AnmSequence* s, std::vector<AnmSequenceEntry>* entries) {
  if (!r.Has(at, kSequenceHeader)) return false;
  s->frameCount = r.U16(at);
  s->loop = r.U16(at + 2);
  std::memcpy(s->name, r.data + at + 8, 32);
  // The name may fill all 32 bytes of its field with no terminator, so the 33rd character supplies
  // one.
  s->name[32] = 0;
  if (!r.Has(at + kSequenceHeader, kSequenceEntry * s->frameCount)) return false;
  entries->resize(s->frameCount);
  for (int i = 0; i < s->frameCount; ++i) {
    const size_t e = at + kSequenceHeader + kSequenceEntry * i;
    AnmFrame* f = ReadFrameWithSubFrames(file, r, r.U32(e));
    if (!f) return false;
    (*entries)[i] = {f, r.U16(e + 4)};
  }
  s->frames = entries->data();
  return true;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

// Copies the bytes first and reads from the copy, so the caller may release its buffer as soon as
// this returns. The sequence count is at 4 and the table of 32-bit sequence offsets starts at 12.
// One bad record refuses the whole file.
AnmFile* Anm_ParseFile(const uint8_t* data, size_t size) {
  if (!data || size < kFileHeader) return nullptr;
  auto* file = new AnmFile;
  file->bytes.assign(data, data + size);
  const Reader r{file->bytes.data(), size};
  // The count is signed: 0xFFFF reads as -1 and is refused, while 0 gives a valid file with no
  // sequences.
  const int16_t count = int16_t(r.U16(4));
  bool ok = count >= 0 && r.Has(kFileHeader, 4 * size_t(count));
  if (ok) {
    // Both arrays get their final size before the first sequence is read, because ReadSequence is
    // handed addresses inside them.
    file->sequences.resize(count);
    file->entries.resize(count);
  }
  for (int i = 0; ok && i < count; ++i)
    ok = ReadSequence(file, r, r.U32(kFileHeader + 4 * i), &file->sequences[i], &file->entries[i]);
  if (!ok) {
    delete file;
    return nullptr;
  }
  return file;
}

// Returns null for a file that cannot be loaded, is empty or does not parse. The loaded buffer is
// freed on success too, since Anm_ParseFile keeps its own copy.
AnmFile* Anm_LoadFile(const char* path) {
  int64_t length = -1;
  void* data = File_LoadWhole(path, &length);
  if (!data) return nullptr;
  AnmFile* file = length > 0 ? Anm_ParseFile(static_cast<const uint8_t*>(data), size_t(length)) : nullptr;
  Mem_Free(data);
  return file;
}

// Takes only files from Anm_ParseFile or Anm_LoadFile. Frames from Anm_CreateFrame come from
// Mem_Alloc and do not belong here.
void Anm_FreeFile(AnmFile* file) { delete file; }

// Still null, and harmless to delete, when the frame was never decoded.
AnmDecodedSlot::~AnmDecodedSlot() { delete decoded.load(); }

// Returns the first sequence whose name matches, ignoring the case of A to Z. Only 32 characters
// are compared, so a longer name matches a full 32-character entry that it begins with. A shorter
// name stops at its terminator, which differs from the character stored there, so it is not read
// past its end.
AnmSequence* Anm_FindSequence(AnmFile* file, const char* name) {
  if (!file || !name) return nullptr;
  for (AnmSequence& s : file->sequences) {
    int i = 0;
    while (i < 32 && s.name[i] && Lower(s.name[i]) == Lower(name[i])) ++i;
    if (i == 32 || (s.name[i] == 0 && name[i] == 0)) return &s;
  }
  return nullptr;
}

AnmFrame* Anm_SequenceFrame(const AnmSequence* sequence, int n) {
  if (!sequence || n < 0 || n >= sequence->frameCount) return nullptr;
  return sequence->frames[n].frame;
}

int Anm_SequenceFrameCount(const AnmSequence* sequence) { return sequence ? sequence->frameCount : 0; }

// ---------------------------------------------------------------------------------------------
// Playback by game ticks.

namespace {
void EndCursor(AnmCursor* c) {
  // A null sequence is what marks a cursor as ended; the other cursor functions test it before
  // they use the frame index.
  c->sequence = nullptr;
  c->ticksLeft = -1;
}

// Moves to the next frame; false when a sequence that does not loop has ended.
bool NextFrame(AnmCursor* c) {
  if (++c->frame >= c->sequence->frameCount) {
    if (!c->loop) {
      // The frame index now equals frameCount, one past the last frame, so it must not be used
      // again until Anm_StartSequence sets it.
      c->sequence = nullptr;
      return false;
    }
    c->frame = 0;
  }
  return true;
}

bool AllDurationsZero(const AnmSequence* s) {
  for (int i = 0; i < s->frameCount; ++i)
    if (s->frames[i].duration) return false;
  return true;
}
}  // namespace

// A start index outside the sequence falls back to frame 0. A null sequence or one without frames
// ends the cursor, so a running cursor has at least one frame to index.
void Anm_StartSequence(AnmCursor* cursor, AnmSequence* sequence, int n) {
  if (!sequence || sequence->frameCount == 0) return EndCursor(cursor);
  cursor->frame = uint16_t(n >= 0 && n < sequence->frameCount ? n : 0);
  cursor->ticksLeft = int16_t(sequence->frames[cursor->frame].duration);
  cursor->loop = uint8_t(sequence->loop);
  cursor->sequence = sequence;
}

// Passes one tick and returns 1 when the frame changed or the sequence has just ended. A duration
// of 3 counts 3, 2, 1 and changes on the third call; durations 0 and 1 both last one call.
int Anm_StepCursor(AnmCursor* cursor) {
  if (!cursor->sequence) return 0;
  if (cursor->ticksLeft >= 2) {
    --cursor->ticksLeft;
    return 0;
  }
  if (NextFrame(cursor)) cursor->ticksLeft = int16_t(cursor->sequence->frames[cursor->frame].duration);
  return 1;
}

// Passes several ticks at once and carries the remainder over. With 3-tick frames, 3 ticks left
// and 7 to pass, left goes -4, -1, 2: two frames on, with 2 ticks still to run. A one-frame
// sequence is left as it is, so it does not end here even when it does not loop.
void Anm_AdvanceCursor(AnmCursor* cursor, int ticks) {
  if (!cursor->sequence || cursor->sequence->frameCount == 1) return;
  // A looping sequence whose frames all last 0 ticks would never settle: there each frame
  // counts as one tick. Any other sequence passes its 0-tick frames over.
  const int32_t floor = cursor->loop && AllDurationsZero(cursor->sequence) ? 1 : 0;
  int32_t left = cursor->ticksLeft - ticks;
  while (left <= 0) {
    if (!NextFrame(cursor)) return;
    left += std::max<int32_t>(cursor->sequence->frames[cursor->frame].duration, floor);
  }
  cursor->ticksLeft = int16_t(left);
}

AnmFrame* Anm_CursorFrame(const AnmCursor* cursor) {
  return cursor->sequence ? Anm_SequenceFrame(cursor->sequence, cursor->frame) : nullptr;
}

// Changes only the frame. The ticks left are kept, so the new frame runs for what remained of the
// old one.
int Anm_SetCursorFrame(AnmCursor* cursor, int n) {
  if (!cursor->sequence || n < 0 || n >= cursor->sequence->frameCount) return 0;
  cursor->frame = uint16_t(n);
  return 1;
}

// 0xFFFF stands for an ended cursor.
uint16_t Anm_CursorDuration(const AnmCursor* cursor) {
  return cursor->sequence ? cursor->sequence->frames[cursor->frame].duration : 0xFFFF;
}

// ---------------------------------------------------------------------------------------------
// Frames in memory.

namespace {
// Makes the record, its pixels and the optional plane as one Mem_Alloc block, so they share one
// lifetime. Sides must fit the 16-bit fields; a side of 0 is accepted and gives a frame with no
// pixels to draw.
AnmFrame* NewFrame(const char* tag, int width, int height, bool plane) {
  if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return nullptr;
  const size_t n = size_t(width) * height;
  // A 4 x 3 frame with a plane takes the record plus 24 bytes, with the plane starting 12 bytes
  // after the pixels.
  auto* f = static_cast<AnmFrame*>(Mem_Alloc(tag, sizeof(AnmFrame) + n * (plane ? 2 : 1)));
  if (!f) return nullptr;
  *f = {};
  f->width = uint16_t(width);
  f->height = uint16_t(height);
  f->pixels = reinterpret_cast<uint8_t*>(f + 1);
  if (plane) f->plane = f->pixels + n;
  return f;
}

size_t PixelCount(const AnmFrame* f) { return size_t(f->width) * f->height; }
// The test to make before indexing pixels as width x height bytes: a compressed frame holds
// packets there, and a frame with sub-frames from a file has no pixels of its own. Null gives
// false.
bool HasPlainPixels(const AnmFrame* f) { return f && f->pixels && !f->compressed && !f->subFrameCount; }
}  // namespace

AnmFrame* Anm_CreateFrame(const char* tag, int width, int height) { return NewFrame(tag, width, height, false); }
AnmFrame* Anm_CreateFrameWithPlane(const char* tag, int width, int height) {
  return NewFrame(tag, width, height, true);
}

// The plane goes to 0, the lowest depth, so Anm_DepthCopyFrame can then put any pixel of depth 0
// or more on the frame.
void Anm_FillFrame(AnmFrame* frame, uint8_t colour) {
  if (!HasPlainPixels(frame)) return;
  std::memset(frame->pixels, colour, PixelCount(frame));
  if (frame->plane) std::memset(frame->plane, 0, PixelCount(frame));
}

// The surface shares the frame's pixels: drawing on it changes the frame, and it must not outlive
// the frame.
void Anm_SurfaceFromFrame(Surface* out, const AnmFrame* frame) {
  Gfx_InitSurface(out, frame->width, frame->height, frame->width, frame->pixels);
  out->originX = frame->originX;
  out->originY = frame->originY;
}

void Anm_FrameFromSurface(AnmFrame* out, const Surface* surface) {
  *out = {};
  // The pitch becomes the width, because frame code steps from row to row by width. A surface 100
  // wide with a pitch of 104 gives a frame 104 wide, padding included. The pixels are shared, not
  // copied.
  out->width = uint16_t(surface->pitch);
  out->height = uint16_t(surface->height);
  out->originX = surface->originX;
  out->originY = surface->originY;
  out->transparent = 255;
  out->pixels = surface->pixels;
}

// ---------------------------------------------------------------------------------------------
// The drawing family.

bool Anm_ClipRects(const Surface* s, GfxRect* d, GfxRect* src) {
  // Edges are inclusive, and each cut is applied to both rectangles so that they stay aligned.
  // With clipLeft 0, a destination left of -5 moves to 0 and the source left from 0 to 5. The
  // source is adjusted first in each line, as it needs the old destination edge. The result is
  // false when nothing is left to draw.
  if (d->left < s->clipLeft) src->left += s->clipLeft - d->left, d->left = s->clipLeft;
  if (d->top < s->clipTop) src->top += s->clipTop - d->top, d->top = s->clipTop;
  if (d->right > s->clipRight) src->right -= d->right - s->clipRight, d->right = s->clipRight;
  if (d->bottom > s->clipBottom) src->bottom -= d->bottom - s->clipBottom, d->bottom = s->clipBottom;
  return d->left <= d->right && d->top <= d->bottom && src->left <= src->right && src->top <= src->bottom;
}

namespace {

// A frame's own pixels placed and clipped on a surface.
struct Placed {
  GfxRect destination;
  GfxRect source;
  GfxPoint point;
  Surface frame;  // an uncompressed frame's pixels as a surface of pitch = width
};

// The origin is the frame pixel that lands on x, y: at x 100, a 16-wide frame with origin 8 covers
// columns 92 to 107. A side of 0 puts the right edge before the left, which Anm_ClipRects refuses.
bool Place(const Surface* s, const AnmFrame* f, int32_t x, int32_t y, Placed* p) {
  if (!f->pixels) return false;
  const int32_t left = x - f->originX, top = y - f->originY;
  p->destination = {left, top, left + f->width - 1, top + f->height - 1};
  p->source = {0, 0, f->width - 1, f->height - 1};
  if (!Anm_ClipRects(s, &p->destination, &p->source)) return false;
  p->point = {p->destination.left, p->destination.top};
  // A compressed frame leaves p->frame unset, since its packets cannot be addressed by pitch; its
  // drawer works from f->pixels instead.
  if (!f->compressed) Anm_SurfaceFromFrame(&p->frame, f);
  return true;
}

using Member = void (*)(Surface*, const AnmFrame*, int32_t, int32_t);

// The frame, drawn through its own pixels (plain or compressed), or its sub-frames drawn by the rule.
template <class Plain, class Rle, class Sub>
void DrawFamily(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y, Plain plain, Rle rle, Sub sub) {
  if (!frame) return;
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return;
  if (frame->subFrameCount) {
    // Sub-frames get the same x, y and place themselves by their own origins; the parent's origin
    // is not used. The function called for each one locks the surface again, so SurfaceLock has to
    // allow nesting.
    for (int i = 0; i < frame->subFrameCount; ++i) sub(s, frame->subFrames[i], x, y);
    return;
  }
  Placed p;
  if (!Place(s, frame, x, y, &p)) return;
  if (frame->compressed)
    rle(s, frame, p);
  else
    plain(s, frame, p);
}

// Fills the compressed case for drawers that turn compressed frames away before they reach
// DrawFamily.
void NoRle(Surface*, const AnmFrame*, const Placed&) {}

// The decoded rows of a file's compressed frame, made at the first draw; null when the walker
// draws the frame (see AnmDecodedSlot).
const RleDecoded* DecodedOf(const AnmFrame* f) {
  AnmDecodedSlot* slot = f->decodedSlot;
  // A copied frame, or one whose pixels or size were changed after parsing, no longer matches its
  // slot. The stored rows could then show other pixels, so the packets are walked instead.
  if (!slot || slot->frame != f || slot->pixels != f->pixels || slot->width != f->width || slot->height != f->height)
    return nullptr;
  // The acquire pairs with the release in the exchange below, so a thread that sees the pointer
  // also sees the finished rows.
  if (const RleDecoded* made = slot->decoded.load(std::memory_order_acquire)) return made;
  if (size_t(f->width) * f->height > kAnmMaxDecodedPixels) return nullptr;
  auto* made = new RleDecoded;
  Blit_RleDecode(made, f->pixels, f->width, f->height);
  RleDecoded* first = nullptr;
  // The first thread to store its rows wins; for a loser the failed exchange puts the winner's
  // pointer in first. The strong form matters: a weak one may fail with the slot still empty, and
  // this would then return null.
  if (slot->decoded.compare_exchange_strong(first, made, std::memory_order_acq_rel)) return made;
  delete made;  // another thread made it at the same time
  return first;
}

void RleCopy(Surface* s, const AnmFrame* f, const Placed& p) {
  if (const RleDecoded* decoded = DecodedOf(f))
    Blit_RleDecodedCopy(s->pixels, s->pitch, &p.point, decoded, &p.source);
  else
    Blit_RleCopy(s->pixels, s->pitch, &p.point, f->pixels, &p.source);
}

Member PlainOrBlended(const AnmFrame* sub) { return sub->translucent ? Anm_DrawFrameBlended : Anm_DrawFrame; }

}  // namespace

// Only a sub-frame's translucent flag is looked at here. A frame passed in directly is drawn plain
// even when its own flag is set, so the caller chooses Anm_DrawFrameBlended for it.
void Anm_DrawFrame(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y) {
  DrawFamily(
      surface, frame, x, y,
      [](Surface* s, const AnmFrame* f, const Placed& p) {
        Blit_CopyRectKeyed(s, &p.frame, &p.source, &p.point, f->transparent);
      },
      RleCopy,
      [](Surface* s, const AnmFrame* f, int32_t x, int32_t y) { PlainOrBlended(f)(s, f, x, y); });
}

// Only plain pixels are copied without a colour key. Compressed frames go through RleCopy as in
// Anm_DrawFrame, since packets store just the length of a transparent run, and sub-frames are
// drawn by their own flag.
void Anm_DrawFrameOpaque(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y) {
  DrawFamily(
      surface, frame, x, y,
      [](Surface* s, const AnmFrame*, const Placed& p) { Blit_CopyRect(s, &p.frame, &p.source, &p.point); },
      RleCopy,
      [](Surface* s, const AnmFrame* f, int32_t x, int32_t y) { PlainOrBlended(f)(s, f, x, y); });
}

void Anm_DrawFrameLit(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y, int row) {
  const uint8_t* light = Gfx_GetColourTable(kLightTable);
  if (!light || row < 0 || row >= kTableRows) return;  // the table has 32 rows
  // Each table row maps all 256 colours to their look at one light level, so row 3 starts at byte
  // 768.
  const uint8_t* remap = light + row * 256;
  DrawFamily(
      surface, frame, x, y,
      [remap](Surface* s, const AnmFrame* f, const Placed& p) {
        for (int32_t j = p.source.top; j <= p.source.bottom; ++j) {
          const uint8_t* src = p.frame.pixels + j * p.frame.pitch;
          // The source row runs over the part left by clipping while the surface row starts at the
          // clipped point: with source.top 5 and point.y 0, frame row 5 goes to surface row 0.
          uint8_t* d = s->pixels + ptrdiff_t(p.point.y + j - p.source.top) * s->pitch + p.point.x;
          for (int32_t i = p.source.left; i <= p.source.right; ++i, ++d)
            if (src[i] != f->transparent) *d = remap[src[i]];
        }
      },
      [remap](Surface* s, const AnmFrame* f, const Placed& p) {
        Blit_RleRemap(s->pixels, s->pitch, &p.point, f->pixels, &p.source, remap);
      },
      Anm_DrawFrameBlended);
}

void Anm_DrawFrameBlended(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y) {
  const uint8_t* alpha = Gfx_GetColourTable(kAlphaTable);
  if (!alpha) return;
  DrawFamily(
      surface, frame, x, y,
      [alpha](Surface* s, const AnmFrame* f, const Placed& p) {
        Blit_BlendRectKeyed(s, &p.frame, &p.source, &p.point, f->transparent, alpha);
      },
      [alpha](Surface* s, const AnmFrame* f, const Placed& p) {
        Blit_RleBlend(s->pixels, s->pitch, &p.point, f->pixels, &p.source, alpha);
      },
      Anm_DrawFrameBlended);
}

void Anm_DrawFrameGlow(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y) {
  const uint8_t* light = Gfx_GetColourTable(kLightTable);
  if (!light) return;
  DrawFamily(
      surface, frame, x, y,
      [light](Surface* s, const AnmFrame* f, const Placed& p) {
        Blit_BlendRectGlow(s, &p.frame, &p.source, &p.point, f->transparent, light);
      },
      [light](Surface* s, const AnmFrame* f, const Placed& p) {
        Blit_RleGlow(s->pixels, s->pitch, &p.point, f->pixels, &p.source, light);
      },
      Anm_DrawFrameGlow);
}

void Anm_GrayUnderFrame(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y) {
  const uint8_t* gray = Gfx_GetColourTable(kGrayTable);
  if (!gray || !frame || frame->compressed) return;
  DrawFamily(
      surface, frame, x, y,
      [gray](Surface* s, const AnmFrame* f, const Placed& p) {
        Blit_RemapUnderRect(s, &p.frame, &p.source, &p.point, f->transparent, gray);
      },
      NoRle, Anm_GrayUnderFrame);
}

// Writes colour 0 on every second pixel, checkerboard fashion, wherever the frame is not
// transparent. The pattern follows surface coordinates, so sub-frames line up with each other.
// Phase 0 covers (10, 4) and skips (11, 4); phase 1 does the reverse.
void Anm_DrawFrameStipple(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y, int phase) {
  if (!frame || frame->compressed) return;
  DrawFamily(
      surface, frame, x, y,
      [phase](Surface* s, const AnmFrame* f, const Placed& p) {
        for (int32_t j = p.source.top; j <= p.source.bottom; ++j) {
          const int32_t dy = p.point.y + j - p.source.top;
          const uint8_t* src = p.frame.pixels + j * p.frame.pitch;
          uint8_t* d = s->pixels + ptrdiff_t(dy) * s->pitch;
          for (int32_t i = p.source.left; i <= p.source.right; ++i) {
            const int32_t dx = p.point.x + i - p.source.left;
            if (src[i] != f->transparent && ((phase + dx + dy) & 1) == 0) d[dx] = 0;
          }
        }
      },
      NoRle, [phase](Surface* s, const AnmFrame* f, int32_t x, int32_t y) { Anm_DrawFrameStipple(s, f, x, y, phase); });
}

namespace {

// Nearest-pixel scaling of a plain frame; put(destination pixel, source pixel).
template <class Put>
void DrawScaled(Surface* s, const AnmFrame* f, int32_t x, int32_t y, double sx, double sy, Put put) {
  if (!f->pixels || f->compressed) return;
  // Sizes are rounded down, so a very small scale, or a negative one, gives a side below 1 and
  // draws nothing.
  const int32_t w = int32_t(sx * f->width), h = int32_t(sy * f->height);
  if (w <= 0 || h <= 0) return;
  const int32_t left = x - int32_t(sx * f->originX), top = y - int32_t(sy * f->originY);
  // The source rectangle here is in scaled pixels, not frame pixels: after clipping, src.left is
  // the number of scaled columns cut off. At scale 2, a cut of 10 makes the frame start at column
  // 5.
  GfxRect d{left, top, left + w - 1, top + h - 1}, src{0, 0, w - 1, h - 1};
  if (!Anm_ClipRects(s, &d, &src)) return;
  // 16.16 positions in 64 bits: a side of a file's frame may reach 65,535 pixels.
  const int64_t u0 = int64_t(src.left / sx), v0 = int64_t(src.top / sy);
  // The step is frame pixels per drawn pixel in 1/65536 units: 32 columns drawn as 48 give 43690,
  // about two thirds of a pixel.
  const int64_t du = int64_t(f->width) * 65536 / w, dv = int64_t(f->height) * 65536 / h;
  int64_t v = v0 << 16;
  for (int32_t row = d.top; row <= d.bottom; ++row, v += dv) {
    // The limit holds the line index to height - 1 whatever the rounded start and steps add up to;
    // the column gets the same limit below.
    const uint8_t* line = f->pixels + size_t(std::min<int64_t>(v >> 16, f->height - 1)) * f->width;
    uint8_t* out = s->pixels + ptrdiff_t(row) * s->pitch;
    int64_t u = u0 << 16;
    for (int32_t col = d.left; col <= d.right; ++col, u += du) {
      const uint8_t p = line[std::min<int64_t>(u >> 16, f->width - 1)];
      if (p != f->transparent) put(out + col, p);
    }
  }
}

}  // namespace

// Sub-frames scale their own origins around the shared x, y, which keeps them together. Compressed
// frames are not drawn, because DrawScaled has to reach pixels in any order.
void Anm_DrawFrameScaled(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y, double scaleX, double scaleY) {
  if (!frame) return;
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return;
  if (frame->subFrameCount) {
    for (int i = 0; i < frame->subFrameCount; ++i) {
      const AnmFrame* sub = frame->subFrames[i];
      (sub->translucent ? Anm_DrawFrameScaledBlended : Anm_DrawFrameScaled)(s, sub, x, y, scaleX, scaleY);
    }
    return;
  }
  DrawScaled(s, frame, x, y, scaleX, scaleY, [](uint8_t* d, uint8_t p) { *d = p; });
}

void Anm_DrawFrameScaledBlended(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y, double scaleX,
                                double scaleY) {
  const uint8_t* alpha = Gfx_GetColourTable(kAlphaTable);
  if (!frame || !alpha) return;
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return;
  if (frame->subFrameCount) {
    for (int i = 0; i < frame->subFrameCount; ++i)
      Anm_DrawFrameScaledBlended(s, frame->subFrames[i], x, y, scaleX, scaleY);
    return;
  }
  // The frame's pixel picks the 256-byte row of the table and the surface's pixel the column, so
  // swapping them would weigh the two colours the other way round.
  DrawScaled(s, frame, x, y, scaleX, scaleY, [alpha](uint8_t* d, uint8_t p) { *d = alpha[p * 256 + *d]; });
}

// ---------------------------------------------------------------------------------------------
// Frame utilities.

void Anm_CaptureUnderFrame(Surface* surface, AnmFrame* frame, int32_t x, int32_t y) {
  if (!HasPlainPixels(frame) || !frame->width || !frame->height) return;
  SurfaceLock lock(surface);
  if (!lock.get()) return;
  Surface into;
  Anm_SurfaceFromFrame(&into, frame);
  // The same placement as in drawing, so the rectangle is the area this frame would cover if drawn
  // at x, y.
  const int32_t left = x - frame->originX, top = y - frame->originY;
  const GfxRect rect{left, top, left + frame->width - 1, top + frame->height - 1};
  const GfxPoint at{0, 0};
  Gfx_BlitRect(&into, lock.get(), &rect, &at);
}

void Anm_DepthCopyFrame(const AnmFrame* source, AnmFrame* destination, int32_t x, int32_t y, int bias) {
  if (!HasPlainPixels(source) || !HasPlainPixels(destination) || !source->plane || !destination->plane) return;
  // From here x, y is the place of the source's top-left pixel in the destination.
  x += destination->originX - source->originX;
  y += destination->originY - source->originY;
  // A source that sticks out on the left or top is not copied at all, while one that sticks out on
  // the right or bottom is cut. When it lies wholly beyond those edges, w or h is 0 or less and
  // the loops do not run.
  if (x < 0 || y < 0) return;
  // Kept inside the destination on the right and at the bottom as well.
  const int32_t w = std::min<int32_t>(source->width, destination->width - x);
  const int32_t h = std::min<int32_t>(source->height, destination->height - y);
  for (int32_t r = 0; r < h; ++r) {
    const size_t from = size_t(r) * source->width, to = size_t(y + r) * destination->width + x;
    for (int32_t c = 0; c < w; ++c) {
      const uint8_t p = source->pixels[from + c];
      // Equal depth lets the new pixel win, so the order of copies decides ties: bias 20 over a
      // plane value of 100 gives 120, which replaces depths up to 120. The sum is stored in one
      // byte, so bias plus plane must stay within 255.
      const int s = bias + source->plane[from + c];
      if (p != source->transparent && s >= destination->plane[to + c]) {
        destination->pixels[to + c] = p;
        destination->plane[to + c] = uint8_t(s);
      }
    }
  }
}

// Leaves a silhouette in colour 0, which shows only if the frame's transparent colour is not 0
// itself.
void Anm_BlackenFrame(AnmFrame* frame) {
  if (!HasPlainPixels(frame)) return;
  for (size_t i = 0, n = PixelCount(frame); i < n; ++i)
    if (frame->pixels[i] != frame->transparent) frame->pixels[i] = 0;
}

// The level is inclusive, and transparent pixels are skipped so that the remap cannot turn them
// visible.
void Anm_BlueTintBelow(AnmFrame* frame, int level) {
  const uint8_t* blue = Gfx_GetColourTable(kBlueTable);
  if (!blue || !HasPlainPixels(frame) || !frame->plane) return;
  for (size_t i = 0, n = PixelCount(frame); i < n; ++i)
    if (frame->plane[i] <= level && frame->pixels[i] != frame->transparent) frame->pixels[i] = blue[frame->pixels[i]];
}

// Pixels at the level itself are cut too. The plane keeps its values, so only the colours record
// the cut.
void Anm_CutBelow(AnmFrame* frame, int level) {
  if (!HasPlainPixels(frame) || !frame->plane) return;
  for (size_t i = 0, n = PixelCount(frame); i < n; ++i)
    if (frame->plane[i] <= level) frame->pixels[i] = frame->transparent;
}

void Anm_PunchMask(const AnmFrame* mask, AnmFrame* destination, int32_t x, int32_t y) {
  if (!HasPlainPixels(mask) || !HasPlainPixels(destination)) return;
  // The shifts treat the mask as lying at 0, 0 and the destination at x, y, each placed by its
  // origin; a larger x therefore moves the hole left in the destination.
  const int32_t a = x + mask->originX - destination->originX;
  const int32_t b = destination->originY - mask->originY - y;
  // Mask column c lands on destination column c - a, mask row r on destination row r + b.
  const int32_t c0 = std::max(0, a), c1 = std::min<int32_t>(mask->width, destination->width + a);
  // The ranges keep both indexes inside their frames. The columns work alike: a 10-wide mask, a
  // 20-wide destination and a = -15 give mask columns 0 to 4, landing on 15 to 19.
  const int32_t r0 = std::max(0, -b), r1 = std::min<int32_t>(mask->height, destination->height - b);
  for (int32_t r = r0; r < r1; ++r)
    for (int32_t c = c0; c < c1; ++c)
      if (mask->pixels[size_t(r) * mask->width + c] != mask->transparent)
        destination->pixels[size_t(r + b) * destination->width + (c - a)] = destination->transparent;
}

// Each destination pixel blends a 2 x 2 block: first the top pair, then the bottom pair, then the
// two results. Pixel (3, 1) comes from source columns 6 and 7 of rows 2 and 3. An odd last row or
// column is not used, and destination pixels beyond half the source keep their values.
void Anm_DownsampleBlend(const Surface* source, AnmFrame* destination) {
  const uint8_t* alpha = Gfx_GetColourTable(kAlphaTable);
  if (!alpha || !source || !HasPlainPixels(destination)) return;
  // Only destination pixels whose four source pixels exist are made.
  const int32_t rows = std::min<int32_t>(destination->height, source->height / 2);
  const int32_t cols = std::min<int32_t>(destination->width, source->width / 2);
  const size_t stride = size_t(source->width);
  auto A = [alpha](uint8_t p, uint8_t q) { return alpha[p * 256 + q]; };
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t* top = source->pixels + 2 * i * stride;
    const uint8_t* bottom = top + stride;
    for (int32_t j = 0; j < cols; ++j)
      destination->pixels[size_t(i) * destination->width + j] =
          A(A(top[2 * j], top[2 * j + 1]), A(bottom[2 * j], bottom[2 * j + 1]));
  }
}

// ---------------------------------------------------------------------------------------------
// The lens: a frame of offsets from each pixel to the pixel it shows, and work space for the
// captured background and the result.

namespace {
// A lens keeps 16-bit offsets where other frames keep colours, so it must be drawn only by
// Anm_DrawLensFrame.
int16_t* LensOffsets(AnmFrame* lens) { return reinterpret_cast<int16_t*>(lens->pixels); }
}  // namespace

AnmFrame* Anm_CreateLensFrame(int width, int height, double strength) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return nullptr;
  const size_t n = size_t(width) * height;
  // For n pixels the block holds 2n bytes of offsets, then n for the captured background and n for
  // the result. An 8 x 8 lens has its plane at 128 bytes into the pixels and the result at 192.
  auto* lens = static_cast<AnmFrame*>(Mem_Alloc("LensFrame", sizeof(AnmFrame) + 2 * n + 2 * n));
  if (!lens) return nullptr;
  *lens = {};
  lens->width = uint16_t(width);
  lens->height = uint16_t(height);
  lens->originX = int16_t(width / 2);
  lens->originY = int16_t(height / 2);
  lens->pixels = reinterpret_cast<uint8_t*>(lens + 1);
  lens->plane = lens->pixels + 2 * n;
  int16_t* offsets = LensOffsets(lens);
  for (int i = 0; i < height; ++i) {
    for (int j = 0; j < width; ++j) {
      const int dy = i - lens->originY, dx = j - lens->originX;
      const double dist = std::sqrt(double(dx * dx + dy * dy));
      int16_t value = kLensOutside;
      // The lens works only within a quarter of its width from the centre. There originX - dist
      // stays above 0, so the division below does not meet a zero from that side.
      if (int(dist) < width / 4) {
        // The distance from the centre is divided by s, so s above 1 magnifies. In a 64 x 64 lens
        // of strength 16, the pixel 8 right of the centre has s = 24 / 16 = 1.5 and shows the one
        // 5 right of it, an offset of -3. The offset is kept in 16 bits, so rows moved x width has
        // to fit there.
        const double s = (lens->originX - dist) / strength;
        const int row = lens->originY + int(dy / s), col = lens->originX + int(dx / s);
        // A strength that reaches outside the lens shows nothing there.
        if (row >= 0 && row < height && col >= 0 && col < width) value = int16_t((row * width + col) - (i * width + j));
      }
      offsets[size_t(i) * width + j] = value;
    }
  }
  return lens;
}

void Anm_DrawLensFrame(Surface* surface, AnmFrame* lens, int32_t x, int32_t y) {
  if (!lens || !lens->plane) return;
  SurfaceLock lock(surface);
  Surface* s = lock.get();
  if (!s) return;
  const int32_t w = lens->width, h = lens->height;
  const int32_t left = x - lens->originX, top = y - lens->originY;
  // Only the part of the lens over the surface is captured, and only lens pixels whose source
  // was captured are drawn, inside the clip rectangle.
  GfxRect on{left, top, left + w - 1, top + h - 1}, in{0, 0, w - 1, h - 1};
  // Reset on a copy, so the background may be read outside the caller's clip rectangle but within
  // the surface, and the caller's own clip is unchanged.
  Surface bounds = *s;
  Gfx_ResetClipRect(&bounds);
  if (!Anm_ClipRects(&bounds, &on, &in)) return;
  // The background is captured in full before the first pixel is written. Reading straight from
  // the surface would pick up pixels that the lens had already replaced.
  uint8_t* captured = lens->plane;
  for (int32_t r = in.top; r <= in.bottom; ++r)
    std::memcpy(captured + size_t(r) * w + in.left, s->pixels + ptrdiff_t(top + r) * s->pitch + left + in.left,
                in.right - in.left + 1);
  // The second clipping uses the real clip rectangle and limits what is written; in keeps the
  // captured range for the test in the loop.
  GfxRect drawn{left, top, left + w - 1, top + h - 1}, part{0, 0, w - 1, h - 1};
  if (!Anm_ClipRects(s, &drawn, &part)) return;
  const int16_t* offsets = LensOffsets(lens);
  uint8_t* result = lens->plane + size_t(w) * h;
  for (int32_t r = part.top; r <= part.bottom; ++r) {
    for (int32_t c = part.left; c <= part.right; ++c) {
      const int32_t k = r * w + c, off = offsets[k];
      if (off == kLensOutside) continue;
      // The offset is split back into a row and column of the lens, since a pixel beside the
      // captured part would hold bytes from an earlier draw.
      const int32_t from = k + off, fr = from / w, fc = from % w;
      if (fr < in.top || fr > in.bottom || fc < in.left || fc > in.right) continue;
      result[k] = captured[from];
      s->pixels[ptrdiff_t(top + r) * s->pitch + left + c] = result[k];
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The run-length encoder.

namespace {

// Writes packets, or only counts them when out is null. n advances the same way in both cases, so
// a measuring pass gives exactly the size the writing pass needs.
struct PacketWriter {
  uint8_t* out;  // null: measure only
  size_t n = 0;
  void Put(uint8_t b) {
    if (out) out[n] = b;
    ++n;
  }
  // A literal packet is (m - 1) x 4, low bits 00, followed by m pixels: five pixels start with 16.
  // The most is 64, since 63 x 4 = 252 still fits the byte.
  void Literal(const uint8_t* p, int k) {
    while (k > 0) {
      int m = std::min(k, 64);
      Put(uint8_t((m - 1) * 4));
      for (int i = 0; i < m; ++i) Put(p[i]);
      p += m, k -= m;
    }
  }
  // A transparent run is the single odd byte 2m + 1, up to 127 pixels. A coloured run is (m - 1) x
  // 4 + 2 and its colour, up to 64. Ten transparent pixels give 21; a hundred of colour 7 give
  // 254, 7, 142, 7.
  void Run(int k, uint8_t value, uint8_t transparent) {
    while (k > 0) {
      int m = std::min(k, value == transparent ? 127 : 64);
      if (value == transparent) {
        Put(uint8_t(2 * m + 1));
      } else {
        Put(uint8_t((m - 1) * 4 + 2));
        Put(value);
      }
      k -= m;
    }
  }
};

}  // namespace

// Packs one row and returns its length in bytes; a null output only measures. A row that is wholly
// transparent, or has no width, packs to 0 bytes.
size_t Anm_CompressRow(uint8_t* output, const uint8_t* row, int width, uint8_t t) {
  PacketWriter w{output};
  if (width <= 0 || std::all_of(row, row + width, [t](uint8_t p) { return p == t; })) return 0;
  // B is row[b .. b + n - 1]; d is where the current run began inside B.
  int b = 0, n = 1, d = 0;
  bool run = row[0] == t;
  // Traced with transparent 0, the row 1 2 7 7 7 4 packs as 4 1 2, then 10 7, then 0 4: a literal
  // of two, a run of three and a literal of one.
  for (int i = 1; i < width; ++i) {
    const uint8_t c = row[i], v = row[i - 1];
    ++n;
    if (!run) {
      // Even one transparent pixel ends the literal and opens a run, so the literals and coloured
      // runs written here do not contain the transparent colour.
      if (c == t) {
        w.Literal(row + b, n - 1);
        b = i, n = 1, d = 0, run = true;
        continue;
      }
      // 128 pixels make two full packets of 64, so the stretch is written before the current pixel
      // starts a new one.
      if (n > 128) {
        w.Literal(row + b, n - 1);
        b = i, n = 1, d = 0;
        continue;
      }
      if (c != v) {
        d = n - 1;
        continue;
      }
      // Three equal pixels are worth a run, and the d pixels before them go out as a literal. A
      // pair becomes a run only at the start of the stretch; elsewhere it stays in the literal,
      // where it costs the same two bytes without splitting it. d is kept, so n - d remains the
      // run's length.
      if (n - d >= 3) {
        if (d > 0) w.Literal(row + b, d);
        run = true;
      } else if (d == 0) {
        run = true;
      } else {
        continue;
      }
    }
    if (c == v && n - d <= 128) continue;
    // The current pixel is already counted in n but belongs to the next stretch, hence the - 1.
    w.Run(n - d - 1, v, t);
    b = i, n = 1, d = 0, run = c == t;
  }
  // The last stretch is still pending after the loop, and here n counts only its own pixels.
  if (run)
    w.Run(n - d, row[width - 1], t);
  else
    w.Literal(row + b, n);
  return w.n;
}

// Writes the layout that RleRowsFit walks: a low-byte-first 16-bit count, then the row's packets,
// so a transparent row is just two zero bytes. Call it with a null output to learn the size, then
// again with a buffer at least that large. It returns 0 for a frame without plain pixels.
size_t Anm_CompressFrame(uint8_t* output, const AnmFrame* frame) {
  if (!HasPlainPixels(frame)) return 0;
  size_t total = 0;
  for (int j = 0; j < frame->height; ++j) {
    const uint8_t* row = frame->pixels + size_t(j) * frame->width;
    const size_t count = Anm_CompressRow(nullptr, row, frame->width, frame->transparent);
    // A row's count must fit 16 bits. A 65,000-pixel row without equal neighbours needs 1,016
    // extra packet bytes, 66,016 in all, and is refused; with an output given, the rows before it
    // have already been written.
    if (count > 0xFFFF) return 0;
    if (output) {
      output[total] = uint8_t(count);
      output[total + 1] = uint8_t(count >> 8);
      Anm_CompressRow(output + total + 2, row, frame->width, frame->transparent);
    }
    total += count + 2;
  }
  return total;
}
