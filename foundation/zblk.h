// ZBLK blocks: a 19-byte header and the packed bytes of one of two coders, the game's own
// LZ77 coder (pack type 1) and zlib (pack type 2). Archives and account banks store their
// compressed data this way; the network condenser uses the LZ77 coder without the header.
#pragma once
#include <cstdint>

constexpr uint32_t kZblkHeaderSize = 19;
constexpr uint8_t kZblkVersion = 2;

enum ZblkPackType : int {
  ZBLK_PACK_LZ77 = 1,
  ZBLK_PACK_ZLIB = 2,
};

enum ZblkResult : int {
  ZBLKERR_OK = 0,
  ZBLKERR_BADHEADER = 1,
  ZBLKERR_BADCHECKSUM = 2,
  ZBLKERR_BADUNPACKSIZE = 3,
  ZBLKERR_BADUNPACKTYPE = 4,
  ZBLKERR_BADPACKTYPE = 5,
  ZBLKERR_BADPARAMS = 6,
};

// The header as read from a block (fields in file order).
struct ZblkHeader {
  uint8_t version;
  uint8_t packType;
  uint8_t encryptType;
  uint32_t packedSize;
  uint32_t unpackedSize;
  uint32_t checksum;
};

// Packs source into destination. *destSize is the destination's capacity on entry and, on
// success, 19 + the packed length; on failure it is left unchanged. A non-zero scramble
// flag applies the position scramble to the packed bytes. Returns a ZblkResult.
int Zblk_Compress(void* destination, uint32_t* destSize, const void* source, uint32_t length,
                  int packType, int scramble);

// Unpacks the block of blockSize bytes into destination, which holds capacity bytes.
// The block itself is never modified. Returns a ZblkResult.
int Zblk_Decompress(void* destination, uint32_t capacity, const void* block, uint32_t blockSize);

// The destination size that always suffices for packing length bytes: type 1
// length x 120 / 100 + 119, type 2 length x 110 / 100 + 119, any other type 0.
uint64_t Zblk_MaxPackedSize(uint64_t length, int packType);

// The block's unpackedSize, or 0 when the block is shorter than a header or its magic is wrong.
uint32_t Zblk_GetUnpackedSize(const void* block, uint32_t blockSize);
// The block's pack type, or -1 when it is not a ZBLK block.
int Zblk_GetPackType(const void* block, uint32_t blockSize);
// Reads the header; false when the block is shorter than a header or its magic is wrong.
bool Zblk_ReadHeader(const void* block, uint32_t blockSize, ZblkHeader* header);
// Prints the header's four fields to standard output.
void Zblk_DumpHeader(const void* block, uint32_t blockSize);

// The name of a result code ("ZBLKERR_OK" ...), or null above 6.
const char* Zblk_ErrorName(int code);

// Raw LZ77 stream. Returns the packed length, -1 when the window or tree cannot be
// allocated, -2 when the packed stream would not fit in capacity.
int Zblk_CompressLz77(uint8_t* destination, uint32_t capacity, const uint8_t* source, uint32_t length);
// Returns the number of bytes produced, -1 when the window cannot be allocated, -2 when the
// stream is damaged: it would write past capacity or read past sourceLength (no end code).
// Bytes after the end code are ignored; the destination past the bytes produced is left as it was.
int Zblk_DecompressLz77(uint8_t* destination, uint32_t capacity, const uint8_t* source,
                        uint32_t sourceLength);

// The preset dictionary: both coders start from it only while it is built and enabled.
void Zblk_BuildPresetDictionary(const uint8_t* sample, uint32_t length);
void Zblk_EnablePresetDictionary();
void Zblk_DisablePresetDictionary();

// The position scramble of the packed bytes (its own inverse): byte i is combined with i.
void Zblk_ScramblePositions(uint8_t* bytes, uint32_t count);
