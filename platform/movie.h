// The movie library, over FFmpeg's libavformat, libavcodec, libswscale and libswresample: opens
// a movie from a source of bytes, tells its size, frame count and palette and when its next
// frame is due, decodes frames into an 8-bit buffer and plays the movie's sound. Smacker movies
// are palettised and keep their palettes; frames of any other format are reduced to a fixed
// palette of 3 bits of red, 3 of green and 2 of blue (index = red / 32 * 32 + green / 32 * 4 +
// blue / 64).
#pragma once
#include <cstdint>

// Where the movie's bytes come from.
struct MovieSource {
  void* user;
  // Up to count bytes into buffer: the number read, 0 at the end, -1 on failure.
  int64_t (*read)(void* user, uint8_t* buffer, int64_t count);
  // To an absolute position: 1, or 0 on failure.
  int (*seek)(void* user, int64_t position);
  int64_t size;  // the source's length in bytes
};

struct MovieLibState;

// An open movie, as its player reads it.
struct MovieRecord {
  int32_t width;
  int32_t height;
  int32_t frameCount;
  int32_t paletteChanged;    // the last decoded frame brought another palette
  uint8_t palette[256 * 3];  // red, green, blue of the last decoded frame
  int32_t currentFrame;      // counted from 0
  MovieLibState* state;
};

// The movie, or null when the source holds no movie that can be played (no video, no frame, a
// size of 0 or above 4096, a codec without decoder).
MovieRecord* MovieLib_Open(const MovieSource& source);
// The movie's sound on (1) or off (0), called before the first frame is decoded: its best sound
// track is decoded as the frames are read, a little ahead of the pictures, and plays through
// the mixer (platform/audiostream) at the mixer's rate. Off, or with no track of a rate of
// 100..192000 Hz and 1..8 channels, the movie is silent. Returns 1 when the sound is on.
int MovieLib_SoundOnOff(MovieRecord* movie, int on);
// Frames of sound (at the mixer's rate) handed to the mixer so far, and played of them.
uint64_t MovieLib_SoundFed(const MovieRecord* movie);
uint64_t MovieLib_SoundPlayed(const MovieRecord* movie);
// 0 when the next frame is due, else 1. The first is due at once. With sound, frame n is due
// once the sound has played n frames' time; without, or while the sound has run out or has
// played nothing for a quarter of a second, a frame's time after the one before was shown.
int MovieLib_Wait(MovieRecord* movie);
// Frames are decoded with their top-left pixel at (x, y) of a buffer of width x height pixels,
// rows pitch bytes apart; what falls outside it is cut off.
void MovieLib_SetDecodeTarget(MovieRecord* movie, uint8_t* pixels, int pitch, int width, int height, int x, int y);
// Decodes the current frame into the target: 1, or 0 when it cannot be decoded.
int MovieLib_DecodeFrame(MovieRecord* movie);
// The current frame is on the screen: the next is due a frame's time from now.
void MovieLib_FrameShown(MovieRecord* movie);
// Moves on to the next frame.
void MovieLib_NextFrame(MovieRecord* movie);
void MovieLib_Close(MovieRecord* movie);
