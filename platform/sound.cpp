/*
 * Mixes PCM buffers and extra callback sources into interleaved 16-bit frames. The buffer calls
 * only change a buffer's state under one lock, and the next render picks it up: RenderLocked lets
 * MixOne add each playing buffer to a 32-bit accumulator, lets each source add its part, then
 * applies the volume per side and clamps. SDL's callback and the render by hand both go through
 * RenderLocked. A buffer stays in the mixer's list from its creation or duplication until its
 * release, and its pointer must not be used afterwards.
 */
#include "platform/sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

struct SoundBuffer {
  SoundFormat format;
  std::shared_ptr<std::vector<uint8_t>> samples;  // shared by duplicates
  bool playing = false;
  bool looping = false;
  // The high 32 bits are the frame index and the low 32 the fraction, so 1.5 frames is
  // 0x180000000.
  uint64_t cursor = 0;  // frames, 32.32 fixed point
  float volumeGain = 1.0f;
  float leftGain = 1.0f;  // pan
  float rightGain = 1.0f;
  int32_t frequency = 0;  // 0: the format's rate
  bool positioned = false;
  float x = 0, y = 0, z = 0, minDistance = 1, maxDistance = 1;
};

namespace {
// A source's mix runs with this held; being recursive, it lets mix call, say, SoundMixer_GetVolume
// on the same thread. Mix must not add or remove sources, as the render is walking that list.
std::recursive_mutex g_lock;  // the SDL thread renders while the main thread changes buffers
std::vector<SoundBuffer*> g_buffers;
std::vector<SoundSource> g_sources;
SoundFormat g_output = {22050, 16, 2};
SDL_AudioDeviceID g_device = 0;
uint32_t g_volume = 0xFFFFFFFF;

using Guard = std::lock_guard<std::recursive_mutex>;

uint32_t BlockAlign(const SoundFormat& f) { return uint32_t(f.channels * f.bits / 8); }
uint32_t FrameCount(const SoundBuffer& b) { return uint32_t(b.samples->size()) / BlockAlign(b.format); }
bool Usable(const SoundFormat& f) {
  return f.rate >= 100 && f.rate <= 192000 && (f.bits == 8 || f.bits == 16) &&
         (f.channels == 1 || f.channels == 2);
}
// An amplitude ratio is 10^(dB/20), and the input is in hundredths: -600 gives 10^-0.3, about 0.5.
float Gain(int32_t hundredthsDb) { return float(std::pow(10.0, hundredthsDb / 2000.0)); }

// One channel's sample of a frame as a signed 16-bit value.
int SampleAt(const SoundBuffer& b, uint32_t frame, int channel) {
  const uint8_t* p = b.samples->data() + size_t(frame) * BlockAlign(b.format);
  // Unsigned 8-bit has its middle at 128: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
  if (b.format.bits == 8) return (int(p[channel]) - 128) * 256;
  return int16_t(uint16_t(p[channel * 2] | p[channel * 2 + 1] << 8));
}

// The gains of the left and right output channels.
void ChannelGains(const SoundBuffer& b, float* left, float* right) {
  *left = b.volumeGain * b.leftGain;
  *right = b.volumeGain * b.rightGain;
  if (!b.positioned) return;
  const float d = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
  if (d <= b.minDistance || d <= 0) return;
  // Distance beyond maxDistance counts as maxDistance, so the sound gets no quieter there. With x
  // = 4, y = z = 0, minDistance 1 and maxDistance 2, d is 4, fall is 1/2 and side is 1: left gets
  // 0 and right 0.5.
  const float fall = b.minDistance / std::min(d, std::max(b.maxDistance, b.minDistance));
  const float side = b.x / d;  // -1 fully left .. 1 fully right
  *left *= fall * std::min(1.0f, 1.0f - side);
  *right *= fall * std::min(1.0f, 1.0f + side);
}

void MixOne(SoundBuffer& b, int32_t* acc, int frames) {
  const uint32_t count = FrameCount(b);
  const int64_t rate = b.frequency ? b.frequency : b.format.rate;
  // Source frames per output frame. A 44100 sound on a 22050 output steps by 2.0 and skips every
  // second frame; an 11025 one steps by 0.5 and plays each frame twice, with no interpolation.
  const uint64_t step = (uint64_t(rate) << 32) / uint64_t(g_output.rate);
  float gl, gr;
  ChannelGains(b, &gl, &gr);
  for (int i = 0; i < frames; ++i) {
    uint32_t frame = uint32_t(b.cursor >> 32);
    // Tested before the read, since the cursor may have been set to the very end or have stepped
    // past it.
    if (frame >= count) {
      if (!b.looping) {
        b.playing = false;
        b.cursor = 0;
        return;
      }
      // The remainder keeps the overshoot, so the loop stays in time: at 100 frames, a cursor of
      // 100.5 becomes 0.5.
      b.cursor %= uint64_t(count) << 32;
      frame = uint32_t(b.cursor >> 32);
    }
    const int l = SampleAt(b, frame, 0);
    const int r = b.format.channels == 2 ? SampleAt(b, frame, 1) : l;
    if (g_output.channels == 2) {
      acc[i * 2] += int32_t(std::lround(l * gl));
      acc[i * 2 + 1] += int32_t(std::lround(r * gr));
    } else {
      // Averaging keeps the level of a sound that is equal on both sides.
      acc[i] += int32_t(std::lround((l * gl + r * gr) / 2));
    }
    b.cursor += step;
  }
  // A sound that ends exactly at the last frame rendered stops now, as it has nothing left; a
  // loop's cursor is back at its start.
  if ((b.cursor >> 32) < count) return;
  if (b.looping) {
    b.cursor %= uint64_t(count) << 32;
  } else {
    b.playing = false;
    b.cursor = 0;
  }
}

void RenderLocked(int16_t* out, int frames) {
  // 32 bits leave room for sums beyond the 16-bit range, so loud sounds may cancel out before the
  // one clamp at the end.
  std::vector<int32_t> acc(size_t(frames) * size_t(g_output.channels), 0);
  for (SoundBuffer* b : g_buffers)
    if (b->playing) MixOne(*b, acc.data(), frames);
  for (const SoundSource& source : g_sources) source.mix(source.user, acc.data(), frames, g_output.channels);
  const int64_t side[2] = {g_volume & 0xFFFF, g_volume >> 16};
  for (size_t i = 0; i < acc.size(); ++i) {
    // Full volume passes samples unchanged; the mono output takes the left side's value.
    const int64_t v = side[g_output.channels == 2 ? i % 2 : 0];
    // The product needs 64 bits. At volume 0x8000 a sum of 10000 becomes 5000; at full volume a
    // sum of 40000 is clamped to 32767.
    out[i] = int16_t(std::clamp<int64_t>(acc[i] * v / 0xFFFF, -32768, 32767));
  }
}

void Callback(void*, Uint8* stream, int len) {
  Guard guard(g_lock);
  RenderLocked(reinterpret_cast<int16_t*>(stream), len / int(sizeof(int16_t)) / g_output.channels);
}
}  // namespace

bool SoundMixer_SetOutput(const SoundFormat& format) {
  // The rate must not be 0 because MixOne divides by it. The caller's bits are ignored: the output
  // is 16-bit.
  if (format.rate < 1 || format.rate > 192000 || format.channels < 1 || format.channels > 2) return false;
  Guard guard(g_lock);
  g_output = {format.rate, 16, format.channels};
  return true;
}

SoundFormat SoundMixer_GetOutput() {
  Guard guard(g_lock);
  return g_output;
}

void SoundMixer_AddSource(const SoundSource& source) {
  Guard guard(g_lock);
  g_sources.push_back(source);
}

void SoundMixer_RemoveSource(void* user) {
  Guard guard(g_lock);
  // The user pointer is the key, so sources that share one are removed together.
  std::erase_if(g_sources, [user](const SoundSource& s) { return s.user == user; });
}

void SoundMixer_Render(int16_t* out, int frames) {
  if (frames <= 0) return;
  Guard guard(g_lock);
  RenderLocked(out, frames);
}

uint32_t SoundMixer_GetVolume() {
  Guard guard(g_lock);
  return g_volume;
}

void SoundMixer_SetVolume(uint32_t leftRight) {
  Guard guard(g_lock);
  g_volume = leftRight;
}

bool SoundDevice_Open(const SoundFormat& format) {
  if (g_device) return true;
  // Set before the device starts, so that the first callback finds the right format. It stays set
  // if opening fails.
  if (!SoundMixer_SetOutput(format)) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want = {};
  want.freq = format.rate;
  want.format = AUDIO_S16SYS;
  want.channels = Uint8(format.channels);
  want.samples = 512;
  want.callback = Callback;
  SDL_AudioSpec have = {};
  // The 0 for allowed changes makes SDL convert to the device's own format, so the callback gets
  // what was asked for and `have` needs no check.
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!g_device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void SoundDevice_Close() {
  if (!g_device) return;
  // Called without g_lock: closing waits for the audio thread, whose callback may itself be
  // waiting for that lock.
  SDL_CloseAudioDevice(g_device);
  g_device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SoundDevice_IsOpen() { return g_device != 0; }

SoundBuffer* SoundBuffer_Create(const SoundFormat& format, uint32_t bytes) {
  if (!Usable(format) || bytes == 0 || bytes % BlockAlign(format) != 0) return nullptr;
  auto* b = new SoundBuffer;
  b->format = format;
  // Silence is the middle value 0x80 in unsigned 8-bit samples and 0 in signed 16-bit ones.
  b->samples = std::make_shared<std::vector<uint8_t>>(bytes, format.bits == 8 ? 0x80 : 0);
  Guard guard(g_lock);
  g_buffers.push_back(b);
  return b;
}

SoundBuffer* SoundBuffer_Duplicate(const SoundBuffer* original) {
  if (!original) return nullptr;
  auto* b = new SoundBuffer;
  Guard guard(g_lock);
  b->format = original->format;
  b->samples = original->samples;
  g_buffers.push_back(b);
  return b;
}

// The buffer leaves the list under the lock, so no render can meet it once it is deleted. The
// samples live on while a duplicate still holds them.
void SoundBuffer_Release(SoundBuffer* buffer) {
  if (!buffer) return;
  {
    Guard guard(g_lock);
    g_buffers.erase(std::remove(g_buffers.begin(), g_buffers.end(), buffer), g_buffers.end());
  }
  delete buffer;
}

uint32_t SoundBuffer_Size(const SoundBuffer* buffer) { return uint32_t(buffer->samples->size()); }

bool SoundBuffer_Write(SoundBuffer* buffer, uint32_t offset, const void* data, uint32_t bytes) {
  Guard guard(g_lock);
  std::vector<uint8_t>& s = *buffer->samples;
  // Subtracting avoids a 32-bit overflow of offset + bytes. With size 100 and offset 90, 20 bytes
  // fail as only 10 are left.
  if (offset > s.size() || bytes > s.size() - offset) return false;
  std::copy_n(static_cast<const uint8_t*>(data), bytes, s.begin() + offset);
  return true;
}

bool SoundBuffer_Fill(SoundBuffer* buffer, uint32_t offset, uint8_t value, uint32_t bytes) {
  Guard guard(g_lock);
  std::vector<uint8_t>& s = *buffer->samples;
  if (offset > s.size() || bytes > s.size() - offset) return false;
  std::fill_n(s.begin() + offset, bytes, value);
  return true;
}

// Does not rewind: a stopped buffer resumes at its cursor, while one that ran to its end starts at
// 0.
bool SoundBuffer_Play(SoundBuffer* buffer, bool loop) {
  Guard guard(g_lock);
  buffer->playing = true;
  buffer->looping = loop;
  return true;
}

void SoundBuffer_Stop(SoundBuffer* buffer) {
  Guard guard(g_lock);
  buffer->playing = false;
}

bool SoundBuffer_IsPlaying(const SoundBuffer* buffer) {
  Guard guard(g_lock);
  return buffer->playing;
}

uint32_t SoundBuffer_GetPosition(const SoundBuffer* buffer) {
  Guard guard(g_lock);
  return uint32_t(buffer->cursor >> 32) * BlockAlign(buffer->format);
}

bool SoundBuffer_SetPosition(SoundBuffer* buffer, uint32_t bytes) {
  Guard guard(g_lock);
  if (bytes > buffer->samples->size()) return false;
  // Rounds down to a whole frame: byte 7 of 16-bit stereo gives frame 1, which reads back as 4.
  buffer->cursor = uint64_t(bytes / BlockAlign(buffer->format)) << 32;
  return true;
}

bool SoundBuffer_SetVolume(SoundBuffer* buffer, int32_t hundredthsDb) {
  if (hundredthsDb < -10000 || hundredthsDb > 0) return false;
  Guard guard(g_lock);
  // The formula would give 0.00001 at -10000, so silence is set exactly.
  buffer->volumeGain = hundredthsDb == -10000 ? 0.0f : Gain(hundredthsDb);
  return true;
}

bool SoundBuffer_SetPan(SoundBuffer* buffer, int32_t pan) {
  if (pan < -10000 || pan > 10000) return false;
  Guard guard(g_lock);
  // Pan only weakens the side away from the sound: 600 halves the left and leaves the right at 1.
  buffer->leftGain = pan > 0 ? Gain(-pan) : 1.0f;
  buffer->rightGain = pan < 0 ? Gain(pan) : 1.0f;
  return true;
}

bool SoundBuffer_SetFrequency(SoundBuffer* buffer, int32_t rate) {
  if (rate != 0 && (rate < 100 || rate > 192000)) return false;
  Guard guard(g_lock);
  buffer->frequency = rate;
  return true;
}

void SoundBuffer_Set3DPosition(SoundBuffer* buffer, float x, float y, float z, float minDistance,
                               float maxDistance) {
  Guard guard(g_lock);
  buffer->positioned = true;
  buffer->x = x;
  buffer->y = y;
  buffer->z = z;
  buffer->minDistance = minDistance;
  buffer->maxDistance = maxDistance;
}

void SoundBuffer_Disable3D(SoundBuffer* buffer) {
  Guard guard(g_lock);
  buffer->positioned = false;
}
