// PCX pictures (reader, palette-only reader, writer, numbered screenshots) and 8-bit BMP
// pictures written band by band.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/palette.h"
#include "graphics/surface.h"
#include "platform/files.h"

struct FileHandle;

constexpr size_t kPcxHeaderSize = 128;
constexpr size_t kPcxPaletteSize = 768;  // 256 x (red, green, blue), the last bytes of the file

// A decoded picture: "PCX BODY" (width x height, rows width bytes apart) and "COLOR MAP"
// (768 bytes), each freed with Mem_Free.
struct PcxBody {
  uint8_t* pixels;
  uint8_t* palette;
  int32_t width;
  int32_t height;
};

// The picture's size from a header; false for a wrong manufacturer or version byte, a window
// whose max lies below its min, a side above kMaxLoadedSide, or bytes too few for the header,
// the palette and its marker.
bool Pcx_ReadSize(const uint8_t* bytes, size_t size, int32_t* width, int32_t* height);
// Decodes the rows that follow the header into width x height pixels, rows pitch bytes apart;
// false when the body runs into the palette before every row is complete.
bool Pcx_DecodeRows(const uint8_t* bytes, size_t size, int32_t width, int32_t height, uint8_t* pixels, uint32_t pitch);
// A new memory surface of the picture, with the palette as 256 x {r, g, b, 0} when asked.
Surface* Image_DecodePcx(const uint8_t* bytes, size_t size, const char* tag, PaletteEntry* palette);

Surface* Image_LoadPcx(const char* path, PaletteEntry* palette);
int Image_LoadPcxPalette(const char* path, PaletteEntry palette[256]);
int Pcx_ReadBody(FileHandle* file, PcxBody* out);

// The file's bytes: the header, the coded rows (pitch bytes apart in memory), the byte 12 and
// the palette. Empty for a side outside 1..65535.
std::vector<uint8_t> Pcx_Encode(const uint8_t* pixels, int32_t width, int32_t height, uint32_t pitch,
                                const uint8_t palette[768]);
// Writes through a temporary file renamed into place: an existing file is replaced, and 1 only
// when every byte reached the disk.
int Pcx_Write(const char* path, const uint8_t* pixels, int32_t width, int32_t height, uint32_t pitch,
              const uint8_t palette[768]);
// A surface with the current palette.
int Image_SavePcx(const char* path, const Surface* surface);
int Image_SaveBmp(const char* path, const Surface* surface);

// The name of the next numbered picture: folder, a backslash unless the folder is empty or
// ends with one, prefix, then one more than the largest number after the prefix of the names
// matching prefix*.extension on disk and in the archives, at least four digits.
// The number that follows the prefix in a found name; -1 for none or a run of more than 7 digits.
int32_t Image_NumberAfterPrefix(const char* name, size_t prefixLength);
std::string Image_NextNumberedName(const char* folder, const char* prefix, const char* extension);
// Writes the draw target as the next numbered picture prefix####.pcx in folder; 0 when no draw
// target is active or the write fails.
int Image_SaveScreenshot(const char* folder, const char* prefix);

// One 8-bit BMP file written in bands of rows, bottom row first in the file. The file is a
// temporary one until Close renames it into place.
class BmpWriter {
 public:
  static constexpr int32_t kHeaderLength = 14 + 40 + 1024;

  BmpWriter() = default;
  ~BmpWriter();
  BmpWriter(const BmpWriter&) = delete;
  BmpWriter& operator=(const BmpWriter&) = delete;

  // Writes the headers with the current palette; 0 when the file cannot be created or a
  // write fails.
  int Open(const char* path, int32_t width, int32_t height);
  // Stores surface rows firstSurfaceRow .. + count - 1 as image rows firstImageRow .. + count -
  // 1; 0 when a write fails or the band does not fit the picture or the surface.
  int WriteRows(const Surface* surface, int32_t count, int32_t firstImageRow, int32_t firstSurfaceRow);
  // Puts the file in place when every write succeeded (1), else drops it (0); 0 when not open.
  int Close();

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t headerLength_ = 0;
  Files_AtomicFile file_;
  bool open_ = false;
  bool failed_ = false;
};
