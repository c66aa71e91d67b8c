// Sound buffers and our own mixer: static and streaming buffers of PCM (8-bit unsigned or
// 16-bit signed, mono or stereo, any rate), duplicates that share a buffer's sample memory,
// volume as an attenuation in hundredths of a decibel (0 full, -10000 silent), pan (-10000 left
// .. 10000 right), a playing frequency, and an optional 3D position relative to the listener.
//
// The mixer is plain code: SoundMixer_Render mixes every playing buffer into interleaved 16-bit
// frames of the output format and moves their play cursors. SoundDevice_Open feeds the mixer to
// SDL audio (SDL calls the render from its own thread; every call here takes one lock). Without
// a device, tests render by hand, which is also how they move time forward.
#pragma once
#include <cstdint>

struct SoundBuffer;

struct SoundFormat {
  int rate;      // frames per second
  int bits;      // 8 (unsigned) or 16 (signed)
  int channels;  // 1 or 2
};

// Opens the default audio device with the given output format; false when SDL has no device
// (the mixer still works and can be rendered by hand).
bool SoundDevice_Open(const SoundFormat& format);
void SoundDevice_Close();
bool SoundDevice_IsOpen();

// The output format that SoundMixer_Render writes (16-bit frames of format.channels). Set by
// SoundDevice_Open; tests set it directly. Rate and channels outside 1..192000 and 1..2 fail.
bool SoundMixer_SetOutput(const SoundFormat& format);
SoundFormat SoundMixer_GetOutput();
// Mixes `frames` frames into `out` (frames x output channels samples), advancing every playing
// buffer; a buffer that reaches its end stops, unless it loops.
void SoundMixer_Render(int16_t* out, int frames);

// Something the mixer plays beside its buffers: `mix` adds `frames` frames of the output format
// (interleaved, `channels` samples each) to `acc`. It is called from the render, under the
// mixer's lock, so removing a source waits for a render in progress and no call comes after.
struct SoundSource {
  void (*mix)(void* user, int32_t* acc, int frames, int channels);
  void* user;
};
void SoundMixer_AddSource(const SoundSource& source);
void SoundMixer_RemoveSource(void* user);

// The mixer's own volume, the wave-out device's: a 16-bit value per side (left in the low
// word, right in the high word); 0xFFFFFFFF at start.
uint32_t SoundMixer_GetVolume();
void SoundMixer_SetVolume(uint32_t leftRight);

// A new silent buffer of `bytes` bytes (a whole number of frames, at least one); null for an
// unusable format or size.
SoundBuffer* SoundBuffer_Create(const SoundFormat& format, uint32_t bytes);
// A new buffer sharing the original's samples, stopped at 0 with full volume.
SoundBuffer* SoundBuffer_Duplicate(const SoundBuffer* original);
// Stops and frees the buffer (null is ignored).
void SoundBuffer_Release(SoundBuffer* buffer);
uint32_t SoundBuffer_Size(const SoundBuffer* buffer);
// Copies bytes into the buffer at offset, or fills them with one value; false outside it.
bool SoundBuffer_Write(SoundBuffer* buffer, uint32_t offset, const void* data, uint32_t bytes);
bool SoundBuffer_Fill(SoundBuffer* buffer, uint32_t offset, uint8_t value, uint32_t bytes);
bool SoundBuffer_Play(SoundBuffer* buffer, bool loop);
void SoundBuffer_Stop(SoundBuffer* buffer);
bool SoundBuffer_IsPlaying(const SoundBuffer* buffer);
// The play cursor in bytes from the start; setting it past the end fails.
uint32_t SoundBuffer_GetPosition(const SoundBuffer* buffer);
bool SoundBuffer_SetPosition(SoundBuffer* buffer, uint32_t bytes);
// Attenuation -10000..0; values outside fail.
bool SoundBuffer_SetVolume(SoundBuffer* buffer, int32_t hundredthsDb);
bool SoundBuffer_SetPan(SoundBuffer* buffer, int32_t pan);
// Frames per second to play at, 100..192000; 0 returns to the buffer's own rate.
bool SoundBuffer_SetFrequency(SoundBuffer* buffer, int32_t rate);
// Places the sound at (x, y, z) from the listener, heard at full strength within minDistance
// and falling off as minDistance / distance up to maxDistance; Disable3D plays it as it is.
void SoundBuffer_Set3DPosition(SoundBuffer* buffer, float x, float y, float z, float minDistance,
                               float maxDistance);
void SoundBuffer_Disable3D(SoundBuffer* buffer);
