// ANM animation files (named sequences of frames; frames plain, row run-length compressed or
// stacks of sub-frames), playback cursors, the frame drawing family, the frame utilities of
// the object renderer, the lens effect and the run-length encoder.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "graphics/surface.h"

struct AnmDecodedSlot;

struct AnmFrame {
  uint16_t width;
  uint16_t height;
  int16_t originX;
  int16_t originY;
  uint8_t transparent;    // colour never drawn
  uint8_t compressed;     // non-zero: pixels are run-length rows
  uint8_t subFrameCount;  // non-zero: the frame is drawn as its sub-frames
  uint8_t translucent;    // a sub-frame drawn blended
  uint8_t* pixels;        // width x height pixels or run-length rows; null without pixel data
  AnmFrame** subFrames;   // subFrameCount frames
  uint8_t* plane;         // second plane of width x height bytes (depth or height), or null
  AnmDecodedSlot* decodedSlot = nullptr;  // a file's compressed frame: where its decoded rows are kept, or null
};

// A compressed frame of a file is drawn by Anm_DrawFrame and Anm_DrawFrameOpaque from its rows
// decoded once (Blit_RleDecode: 2 bytes a pixel and 6 a row), made at its first draw and freed
// with the file, for frames of up to kAnmMaxDecodedPixels pixels. The decoded picture serves
// only the frame record itself while its pixels and size are still the ones read (the file's
// bytes are never changed); a copy of the record, a changed record, a larger frame and the
// other members go through the run-length walker.
struct RleDecoded;
constexpr size_t kAnmMaxDecodedPixels = size_t(1) << 20;
struct AnmDecodedSlot {
  const AnmFrame* frame;
  const uint8_t* pixels;
  uint16_t width, height;
  std::atomic<RleDecoded*> decoded{nullptr};  // made once; threads may draw the same frame
  explicit AnmDecodedSlot(const AnmFrame* f) : frame(f), pixels(f->pixels), width(f->width), height(f->height) {}
  AnmDecodedSlot(const AnmDecodedSlot&) = delete;
  AnmDecodedSlot& operator=(const AnmDecodedSlot&) = delete;
  ~AnmDecodedSlot();
};

struct AnmSequenceEntry {
  AnmFrame* frame;
  uint16_t duration;  // game ticks
};

struct AnmSequence {
  uint16_t frameCount;
  uint16_t loop;  // low byte: non-zero loops
  char name[33];
  AnmSequenceEntry* frames;
};

struct AnmCursor {
  uint16_t frame;
  int16_t ticksLeft;
  uint8_t loop;
  AnmSequence* sequence;  // null: ended or none
};

// A parsed file: the records refer into its own copy of the file's bytes.
struct AnmFile {
  std::vector<uint8_t> bytes;
  std::vector<AnmSequence> sequences;
  std::vector<std::vector<AnmSequenceEntry>> entries;
  std::deque<AnmFrame> frames;
  std::deque<std::vector<AnmFrame*>> subFrameLists;
  std::deque<AnmDecodedSlot> decodedSlots;  // one per compressed frame
};

// Null when the file cannot be read or is malformed.
AnmFile* Anm_LoadFile(const char* path);
AnmFile* Anm_ParseFile(const uint8_t* data, size_t size);
void Anm_FreeFile(AnmFile* file);
AnmSequence* Anm_FindSequence(AnmFile* file, const char* name);
AnmFrame* Anm_SequenceFrame(const AnmSequence* sequence, int n);
int Anm_SequenceFrameCount(const AnmSequence* sequence);

void Anm_StartSequence(AnmCursor* cursor, AnmSequence* sequence, int n);
int Anm_StepCursor(AnmCursor* cursor);
void Anm_AdvanceCursor(AnmCursor* cursor, int ticks);
AnmFrame* Anm_CursorFrame(const AnmCursor* cursor);
int Anm_SetCursorFrame(AnmCursor* cursor, int n);
uint16_t Anm_CursorDuration(const AnmCursor* cursor);

// Frames made in memory are one block (Mem_Free frees it): header, pixels, second plane.
AnmFrame* Anm_CreateFrame(const char* tag, int width, int height);
AnmFrame* Anm_CreateFrameWithPlane(const char* tag, int width, int height);
void Anm_FillFrame(AnmFrame* frame, uint8_t colour);
void Anm_SurfaceFromFrame(Surface* out, const AnmFrame* frame);
void Anm_FrameFromSurface(AnmFrame* out, const Surface* surface);

// Clips a destination rectangle and its source rectangle together to the surface's clip
// rectangle; false when nothing is left.
bool Anm_ClipRects(const Surface* surface, GfxRect* destination, GfxRect* source);

// The drawing family: a null surface means the back buffer, locked for the call.
void Anm_DrawFrame(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y);
void Anm_DrawFrameOpaque(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y);
void Anm_DrawFrameLit(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y, int row);
void Anm_DrawFrameBlended(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y);
void Anm_DrawFrameGlow(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y);
void Anm_GrayUnderFrame(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y);
void Anm_DrawFrameStipple(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y, int phase);
void Anm_DrawFrameScaled(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y, double scaleX, double scaleY);
void Anm_DrawFrameScaledBlended(Surface* surface, const AnmFrame* frame, int32_t x, int32_t y, double scaleX,
                                double scaleY);

// Frame utilities.
void Anm_CaptureUnderFrame(Surface* surface, AnmFrame* frame, int32_t x, int32_t y);
void Anm_DepthCopyFrame(const AnmFrame* source, AnmFrame* destination, int32_t x, int32_t y, int bias);
void Anm_BlackenFrame(AnmFrame* frame);
void Anm_BlueTintBelow(AnmFrame* frame, int level);
void Anm_CutBelow(AnmFrame* frame, int level);
void Anm_PunchMask(const AnmFrame* mask, AnmFrame* destination, int32_t x, int32_t y);
void Anm_DownsampleBlend(const Surface* source, AnmFrame* destination);

// The lens: per pixel an offset to the pixel it shows, or kLensOutside.
constexpr int16_t kLensOutside = 32000;
AnmFrame* Anm_CreateLensFrame(int width, int height, double strength);
void Anm_DrawLensFrame(Surface* surface, AnmFrame* lens, int32_t x, int32_t y);

// Encodes an uncompressed frame's rows (u16 byte count, then packets); a null output only
// measures. Returns the bytes written, or 0 when a row would exceed a u16 byte count.
size_t Anm_CompressFrame(uint8_t* output, const AnmFrame* frame);
// One row's packets; returns its byte count.
size_t Anm_CompressRow(uint8_t* output, const uint8_t* row, int width, uint8_t transparent);
