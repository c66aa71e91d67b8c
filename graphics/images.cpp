/*
 * Turns PCX bytes into surfaces, bare pixel bodies or palettes, and writes 8-bit surfaces as PCX
 * or BMP files. Reading starts with Pcx_ReadSize, because buffers are allocated from its width and
 * height before Pcx_DecodeRows fills them. The surface savers take their colours from the
 * environment's current palette, since a surface is passed without one. A PCX file is built whole
 * in memory and then stored, while a BMP goes through BmpWriter in a fixed order: Open, WriteRows
 * for each band, Close. One failed band makes Close drop the whole file.
 */
#include "graphics/images.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/memory.h"

namespace {

constexpr uint8_t kPcxManufacturer = 10;
constexpr uint8_t kPcxVersion = 5;
constexpr uint8_t kPcxPaletteMarker = 12;
// Both top bits set mark a run whose length is in the low 6 bits. Runs therefore end at 63, and a
// pixel of 0xC0 or more cannot be stored as a bare byte.
constexpr uint8_t kPcxRun = 0xC0;
constexpr int32_t kMaxSide = 65535;  // the header keeps sides in 16 bits
constexpr int32_t kBmpPixelsPerMetre = 3000;

// Low byte first whatever the host's order: bytes 0x80, 0x02 read as 640.
uint32_t Read16(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); }
void Put16(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  (*out)[at] = uint8_t(v);
  (*out)[at + 1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void PaletteFromRgb(const uint8_t* rgb, PaletteEntry* out) {
  for (int i = 0; i < 256; ++i) out[i] = PaletteEntry{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
}

// Pictures keep the palette's own colours, not as the brightness shows them.
void CurrentPaletteRgb(uint8_t rgb[768]) {
  const PaletteEntry* current = Env_Get()->palette;
  for (int i = 0; i < 256; ++i) {
    rgb[3 * i] = current[i].red;
    rgb[3 * i + 1] = current[i].green;
    rgb[3 * i + 2] = current[i].blue;
  }
}

// Appends one row as runs of equal bytes; runs never continue into the next row.
void EncodeRow(const uint8_t* row, int32_t width, std::vector<uint8_t>* out) {
  // Each pass takes one stretch of equal bytes, i to j. A stretch of 130 is written as runs of 63,
  // 63 and 4.
  for (int32_t i = 0; i < width;) {
    const uint8_t v = row[i];
    int32_t j = i + 1;
    while (j < width && row[j] == v) ++j;
    int32_t n = j - i;
    // A lone byte is stored bare only below the run mark; a lone 0xC5 becomes the pair 0xC1, 0xC5,
    // otherwise the decoder would take it for a run of 5.
    if (n == 1 && v < kPcxRun) {
      out->push_back(v);
    } else {
      for (; n > 0;) {
        int32_t k = n >= 64 ? 63 : n;
        out->push_back(uint8_t(kPcxRun | k));
        out->push_back(v);
        n -= k;
      }
    }
    i = j;
  }
}

}  // namespace

bool Pcx_ReadSize(const uint8_t* bytes, size_t size, int32_t* width, int32_t* height) {
  // The size is that of the whole file, even when the caller holds just the header; apart from
  // this test, nothing past byte 11 is read.
  if (!bytes || size < kPcxHeaderSize + kPcxPaletteSize) return false;
  if (bytes[0] != kPcxManufacturer || bytes[1] != kPcxVersion) return false;
  const int32_t xmin = int32_t(Read16(bytes + 4)), ymin = int32_t(Read16(bytes + 6));
  const int32_t xmax = int32_t(Read16(bytes + 8)), ymax = int32_t(Read16(bytes + 10));
  if (xmax < xmin || ymax < ymin) return false;
  // The window's corners are inclusive: xmin 0 and xmax 639 make a width of 640. Both values are
  // at most 65535, so the sums cannot overflow.
  const int32_t w = xmax - xmin + 1, h = ymax - ymin + 1;
  if (w > int32_t(kMaxLoadedSide) || h > int32_t(kMaxLoadedSide)) return false;
  *width = w;
  *height = h;
  return true;
}

// The caller provides room for height rows at the given pitch. On failure the rows decoded so far
// stay in pixels, so the caller has to discard them.
bool Pcx_DecodeRows(const uint8_t* bytes, size_t size, int32_t width, int32_t height, uint8_t* pixels, uint32_t pitch) {
  if (size < kPcxHeaderSize + kPcxPaletteSize) return false;
  const uint8_t* p = bytes + kPcxHeaderSize;
  // Coded data stops before the last 768 bytes, so palette bytes are never decoded as pixels.
  const uint8_t* const end = bytes + size - kPcxPaletteSize;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* d = pixels + size_t(y) * pitch;
    uint8_t* const rowEnd = d + width;
    while (d < rowEnd) {
      if (p >= end) return false;
      const uint8_t b = *p;
      const bool run = b >= kPcxRun;
      if (run && p + 1 >= end) return false;
      // A run is cut at the end of the row; a run of 0 still takes its value byte.
      const uint8_t v = run ? p[1] : b;
      // The length is cut to what is left of the row: a run of 20 with 6 pixels to go stores 6,
      // and the other 14 are dropped instead of spilling into the next row.
      const size_t n = run ? std::min<size_t>(b & 63, size_t(rowEnd - d)) : 1;
      p += run ? 2 : 1;
      // The wide store needs 8 pixels left in the row, so it cannot write past the row's end. A
      // run of 0 also comes here: d stays put, p moves on by 2, and the stored bytes are
      // overwritten later.
      if (n <= 8 && rowEnd - d >= 8) {
        // Eight bytes at once; those past the run are written again by what follows in the row.
        const uint64_t eight = v * 0x0101010101010101ull;
        std::memcpy(d, &eight, 8);
      } else {
        std::memset(d, v, n);
      }
      d += n;
    }
  }
  return true;
}

// The palette is filled only after the rows have decoded, so a failed call leaves the caller's
// palette as it was. The returned surface belongs to the caller.
Surface* Image_DecodePcx(const uint8_t* bytes, size_t size, const char* tag, PaletteEntry* palette) {
  int32_t width, height;
  if (!Pcx_ReadSize(bytes, size, &width, &height)) return nullptr;
  Surface* s = Gfx_CreateSurface(tag, width, height);
  if (!s) return nullptr;
  if (!Pcx_DecodeRows(bytes, size, width, height, s->pixels, s->pitch)) {
    Gfx_FreeSurface(s);
    return nullptr;
  }
  if (palette) PaletteFromRgb(bytes + size - kPcxPaletteSize, palette);
  return s;
}

Surface* Image_LoadPcx(const char* path, PaletteEntry* palette) {
  int64_t length = -1;
  auto* bytes = static_cast<uint8_t*>(File_LoadWhole(path, &length));
  if (!bytes) return nullptr;
  // The path serves as the surface's tag, and the file bytes can go as soon as decoding ends,
  // because the pixels have been copied.
  Surface* s = Image_DecodePcx(bytes, size_t(length), path, palette);
  Mem_Free(bytes);
  return s;
}

// Reads two pieces of the file, the header and the last 768 bytes, and skips the coded rows. The
// palette argument changes only when each step succeeded.
int Image_LoadPcxPalette(const char* path, PaletteEntry palette[256]) {
  FileHandle* file = File_OpenRead(path);
  if (!file) return 0;
  const int64_t length = File_GetLength(file);
  uint8_t header[kPcxHeaderSize], rgb[kPcxPaletteSize];
  int32_t width, height;
  bool ok = length >= int64_t(kPcxHeaderSize + kPcxPaletteSize) && File_Seek(file, 0) != -1 &&
            ORBA_readfromfile(file, header, sizeof header) == int64_t(sizeof header) &&
            Pcx_ReadSize(header, size_t(length), &width, &height) &&
            File_Seek(file, length - int64_t(kPcxPaletteSize)) != -1 &&
            ORBA_readfromfile(file, rgb, sizeof rgb) == int64_t(sizeof rgb);
  File_Close(file);
  if (ok) PaletteFromRgb(rgb, palette);
  return ok ? 1 : 0;
}

// Whatever goes wrong, out ends up zeroed and owns nothing; on success the caller owns both
// blocks.
int Pcx_ReadBody(FileHandle* file, PcxBody* out) {
  *out = {};
  int64_t length = -1;
  auto* bytes = static_cast<uint8_t*>(File_LoadWholeFromHandle(file ? file->path : nullptr, file, &length));
  if (!bytes) return 0;
  int32_t width, height;
  bool ok = Pcx_ReadSize(bytes, size_t(length), &width, &height);
  if (ok) {
    out->pixels = static_cast<uint8_t*>(Mem_Alloc("PCX BODY", size_t(width) * size_t(height)));
    out->palette = static_cast<uint8_t*>(Mem_Alloc("COLOR MAP", kPcxPaletteSize));
    // Rows are packed with a pitch equal to the width, so the body has no gaps.
    ok = out->pixels && out->palette &&
         Pcx_DecodeRows(bytes, size_t(length), width, height, out->pixels, uint32_t(width));
  }
  if (ok) {
    std::memcpy(out->palette, bytes + length - int64_t(kPcxPaletteSize), kPcxPaletteSize);
    out->width = width;
    out->height = height;
  } else {
    Mem_Free(out->pixels);
    Mem_Free(out->palette);
    *out = {};
  }
  Mem_Free(bytes);
  return ok ? 1 : 0;
}

std::vector<uint8_t> Pcx_Encode(const uint8_t* pixels, int32_t width, int32_t height, uint32_t pitch,
                                const uint8_t palette[768]) {
  std::vector<uint8_t> out;
  // Sides stop at 65535 because bytes 12 to 15 hold the width and height themselves in 16 bits; an
  // empty result tells Pcx_Write to fail.
  if (!pixels || !palette || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return out;
  out.assign(kPcxHeaderSize, 0);
  out[0] = kPcxManufacturer;
  out[1] = kPcxVersion;
  out[2] = 1;  // run-length coded
  out[3] = 8;  // bits per pixel
  // The window's maximum is inclusive, hence side - 1; its minimum stays at the zeros of the
  // assign.
  Put16(&out, 8, uint32_t(width - 1));
  Put16(&out, 10, uint32_t(height - 1));
  Put16(&out, 12, uint32_t(width));
  Put16(&out, 14, uint32_t(height));
  // 48 bytes are the first 16 colours, repeated in the header; the full palette follows the rows.
  std::memcpy(&out[16], palette, 48);
  out[65] = 1;  // planes
  Put16(&out, 66, uint32_t(width));
  // A first guess, not a limit: a row of differing values from 0xC0 up takes two bytes per pixel
  // and makes the vector grow.
  out.reserve(kPcxHeaderSize + size_t(width) * height + 1 + kPcxPaletteSize);
  for (int32_t y = 0; y < height; ++y) EncodeRow(pixels + size_t(y) * pitch, width, &out);
  out.push_back(kPcxPaletteMarker);
  out.insert(out.end(), palette, palette + kPcxPaletteSize);
  return out;
}

int Pcx_Write(const char* path, const uint8_t* pixels, int32_t width, int32_t height, uint32_t pitch,
              const uint8_t palette[768]) {
  std::vector<uint8_t> bytes = Pcx_Encode(pixels, width, height, pitch, palette);
  if (bytes.empty() || !path) return 0;
  return File_SaveWhole(path, bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size()) ? 1 : 0;
}

int Image_SavePcx(const char* path, const Surface* surface) {
  if (!surface) return 0;
  uint8_t rgb[kPcxPaletteSize];
  CurrentPaletteRgb(rgb);
  return Pcx_Write(path, surface->pixels, surface->width, surface->height, surface->pitch, rgb);
}

int Image_SaveBmp(const char* path, const Surface* surface) {
  if (!surface) return 0;
  BmpWriter writer;
  if (!writer.Open(path, surface->width, surface->height)) return 0;
  int ok = writer.WriteRows(surface, surface->height, 0, 0);
  // Close comes first in the condition so that it runs even after a failed WriteRows and the
  // temporary file is dealt with.
  return writer.Close() && ok ? 1 : 0;
}

// Longer digit runs than any screenshot count are skipped.
int32_t Image_NumberAfterPrefix(const char* name, size_t prefixLength) {
  // A shorter name would put first beyond its terminating zero.
  if (std::strlen(name) < prefixLength) return -1;
  const char* first = name + prefixLength;
  const char* last = first;
  while (*last >= '0' && *last <= '9' && last - first < 8) ++last;
  // The scan stops at an eighth digit, so 8 here means too long. Seven digits reach 9999999 at
  // most, which fits int32_t.
  if (last - first > 7) return -1;
  int32_t value = 0;
  // With no digit after the prefix from_chars leaves value at 0, which cannot raise a maximum that
  // starts at 0.
  std::from_chars(first, last, value);
  return value;
}

std::string Image_NextNumberedName(const char* folder, const char* prefix, const char* extension) {
  const std::string dir = folder ? folder : "";
  const std::string head = dir + (!dir.empty() && dir.back() != '\\' ? "\\" : "") + (prefix ? prefix : "");
  const size_t prefixLength = prefix ? std::strlen(prefix) : 0;
  int32_t largest = 0;
  FindData found;
  std::string pattern = head + "*." + extension;
  if (FindFilesRecord* search = File_FindFirst(pattern.c_str(), &found, -1, 1)) {
    do largest = std::max(largest, Image_NumberAfterPrefix(found.name, prefixLength));
    while (File_FindNext(search, &found) == 0);
    File_FindClose(search);
  }
  char number[16];
  std::snprintf(number, sizeof number, "%04i", int(largest + 1));
  return head + number + "." + extension;
}

int Image_SaveScreenshot(const char* folder, const char* prefix) {
  const Environment* env = Env_Get();
  if (!env->drawTargetActive || !env->drawTarget) return 0;
  return Image_SavePcx(Image_NextNumberedName(folder, prefix, "pcx").c_str(), env->drawTarget);
}

// ---------------------------------------------------------------------------------------------
// BMP.

BmpWriter::~BmpWriter() {
  if (open_) Files_AtomicAbort(&file_);
}

int BmpWriter::Open(const char* path, int32_t width, int32_t height) {
  if (open_ || !path || width < 1 || height < 1) return 0;
  const std::string host = Files_ResolveWrite(path);
  if (host.empty() || !Files_AtomicBegin(&file_, host)) return 0;
  uint8_t header[kHeaderLength] = {'B', 'M'};
  // Pixels start right after the two headers and the 256 four-byte colours: 14 + 40 + 1024 = 1078.
  Put32(header + 10, kHeaderLength);
  Put32(header + 14, 40);
  Put32(header + 18, uint32_t(width));
  Put32(header + 22, uint32_t(height));
  header[26] = 1;  // planes
  header[28] = 8;  // bits per pixel
  Put32(header + 38, kBmpPixelsPerMetre);
  Put32(header + 42, kBmpPixelsPerMetre);
  Put32(header + 46, 256);
  Put32(header + 50, 256);
  const PaletteEntry* current = Env_Get()->palette;
  for (int i = 0; i < 256; ++i) {
    // BMP colours are stored blue, green, red and a zero, the reverse of the PCX order.
    uint8_t* q = header + 54 + 4 * i;
    q[0] = current[i].blue;
    q[1] = current[i].green;
    q[2] = current[i].red;
  }
  if (!Files_AtomicWriteAt(&file_, 0, header, sizeof header)) {
    Files_AtomicAbort(&file_);
    return 0;
  }
  // The members are set only once the headers are written, so after a failed Open the destructor
  // has no file to abort.
  width_ = width;
  height_ = height;
  headerLength_ = kHeaderLength;
  open_ = true;
  failed_ = false;
  return 1;
}

int BmpWriter::WriteRows(const Surface* surface, int32_t count, int32_t firstImageRow, int32_t firstSurfaceRow) {
  if (!open_) return 0;
  // A band that does not fit would be stored over the headers or past the last row.
  const bool fits = surface && surface->width == width_ && count >= 0 && firstImageRow >= 0 &&
                    firstSurfaceRow >= 0 && int64_t(firstImageRow) + count <= height_ &&
                    int64_t(firstSurfaceRow) + count <= surface->height;
  if (!fits) {
    // The failure sticks: later bands may still succeed, but Close will drop the file.
    failed_ = true;
    return 0;
  }
  // BMP rows are padded to a multiple of 4 bytes: width 5 takes 8, and the spare bytes stay 0.
  const size_t rowSize = (size_t(width_) + 3) & ~size_t(3);
  std::vector<uint8_t> band(rowSize * size_t(count), 0);
  for (int32_t i = 0; i < count; ++i) {
    // The band is turned upside down in memory, its last surface row first.
    const uint8_t* row = surface->pixels + size_t(firstSurfaceRow + count - 1 - i) * surface->pitch;
    std::memcpy(&band[rowSize * size_t(i)], row, size_t(width_));
  }
  // Image row 0 lies at the end of the file. In a picture of 100 rows, a band of 10 from row 0 is
  // stored 90 rows after the headers, and the band from row 90 directly behind them. Bands may
  // therefore come in any order.
  const uint64_t at = uint64_t(headerLength_) + uint64_t(height_ - count - firstImageRow) * rowSize;
  if (!band.empty() && !Files_AtomicWriteAt(&file_, at, band.data(), band.size())) {
    failed_ = true;
    return 0;
  }
  return 1;
}

int BmpWriter::Close() {
  if (!open_) return 0;
  // Cleared before the outcome is known, so neither the destructor nor a second Close touches the
  // file again.
  open_ = false;
  if (failed_) {
    Files_AtomicAbort(&file_);
    return 0;
  }
  return Files_AtomicCommit(&file_) ? 1 : 0;
}
