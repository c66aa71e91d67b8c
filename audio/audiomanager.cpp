#include "audio/audiomanager.h"

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <vector>

#include "audio/soundfile.h"
#include "foundation/file.h"
#include "foundation/timers.h"
#include "platform/cdaudio.h"
#include "platform/sound.h"

namespace {
constexpr int kSilence8 = 0x80;
char g_streamPath[256];  // one buffer for the whole program
int32_t g_streamVolume;

int Clamp16(int v) { return std::clamp(v, 0, 0xFFFF); }
uint32_t BothSides(int v) { return uint32_t(v) | uint32_t(v) << 16; }

int64_t ReadFile(void* context, int64_t offset, void* dst, int64_t n) {
  FileHandle* f = static_cast<FileHandle*>(context);
  if (File_Seek(f, offset) < 0) return 0;
  return std::max<int64_t>(ORBA_readfromfile(f, dst, n), 0);
}

void StreamTimerFired(uintptr_t user) {
  AudioManager* a = reinterpret_cast<AudioManager*>(user);
  Env_RemoveTimer(a->streamTimer);
  a->streamTimer = -1;
  a->OpenSoundFile(g_streamPath, 2, g_streamVolume, nullptr);
}

SoundBuffer* NewBuffer(uint32_t size, int rate, int bits, int channels) {
  return SoundBuffer_Create(SoundFormat{rate, bits, channels}, size);
}

SampleSet* WrapBuffer(SoundBuffer* b) {
  if (!b) return nullptr;
  auto* set = new SampleSet{{b, nullptr, nullptr, nullptr}};
  return set;
}
}  // namespace

AudioManager::AudioManager() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  minDistance = 1.0f;
  maxDistance = 1e20f;
  voiceLimit = 8;
  cdAuxDevice = -1;
  savedWaveVolume = -1;
  savedCdVolume = -1;
  FindMixerDevices();
  cdVolume = GetCdVolume() < 0 ? 0xFFFF : GetCdVolume();
  streamTimer = -1;
}

void AudioManager::FindMixerDevices() {
  // Our mixer is the one wave-out device; the music player is the CD-audio aux device.
  waveDeviceCount = 1;
  cdAuxDevice = 0;
  savedWaveVolume = int32_t(SoundMixer_GetVolume() & 0xFFFF);
  savedCdVolume = int32_t(CdAudio_GetVolume() & 0xFFFF);
}

int AudioManager::InitDirectSound(int r, int b, int c) {
  if (!directSound) {
    if (!SoundDevice_Open(SoundFormat{r, b, c})) {
      // No audio device at all is the missing driver: sound goes off quietly.
      noDriver = 1;
      Shutdown();
      return 0;
    }
    directSound = 1;
    primaryBuffer = 1;
  }
  rate = r;
  bits = b;
  channels = c;
  return 1;
}

void AudioManager::Shutdown() {
  for (SampleSet*& s : cachedSet) {
    FreeSample(s);
    s = nullptr;
  }
  StopStream();
  CloseCd();
  StopAllVoices();
  if (directSound) SoundDevice_Close();
  directSound = 0;
  primaryBuffer = 0;
}

void AudioManager::Set3DDistances(float min, float max) {
  minDistance = min;
  maxDistance = max;
}

int AudioManager::GetSoundVolume() const {
  return waveDeviceCount > 0 ? int(SoundMixer_GetVolume() & 0xFFFF) : -1;
}

int AudioManager::SetSoundVolume(int v) {
  if (waveDeviceCount > 0) SoundMixer_SetVolume(BothSides(Clamp16(v)));
  return 0;
}

int AudioManager::GetCdVolume() const { return cdAuxDevice < 0 ? -1 : int(CdAudio_GetVolume() & 0xFFFF); }

int AudioManager::SetCdVolume(int v, int temporary) {
  if (cdFade && !temporary) return 1;
  v = Clamp16(v);
  if (!temporary) cdVolume = v;
  if (cdAuxDevice < 0) return 0;
  CdAudio_SetVolume(BothSides(v));
  return 1;
}

void AudioManager::RestoreVolumes() {
  if (savedWaveVolume >= 0) SetSoundVolume(std::min(savedWaveVolume, 0xFFFF));
  if (savedCdVolume >= 0 && !cdFade) SetCdVolume(savedCdVolume, 0);
}

SampleSet* AudioManager::CreateSampleFromMemory(const void* data, uint32_t size, int r, int b, int c) {
  SoundBuffer* buffer = NewBuffer(size, r, b, c);
  if (!buffer) return nullptr;
  if (!data || !SoundBuffer_Write(buffer, 0, data, size)) {
    SoundBuffer_Release(buffer);
    return nullptr;
  }
  return WrapBuffer(buffer);
}

SampleSet* AudioManager::CreateSampleFromFile(FileHandle* file, uint32_t size, int r, int b, int c) {
  // Creating a buffer must not trap on floating-point faults whatever the caller's mask is.
  std::fenv_t env;
  std::feholdexcept(&env);
  SoundBuffer* buffer = NewBuffer(size, r, b, c);
  std::fesetenv(&env);
  if (!buffer) return nullptr;
  std::vector<uint8_t> data(size);
  if (ORBA_readfromfile(file, data.data(), size) != int64_t(size) ||
      !SoundBuffer_Write(buffer, 0, data.data(), size)) {
    SoundBuffer_Release(buffer);
    return nullptr;
  }
  return WrapBuffer(buffer);
}

void AudioManager::FreeSample(SampleSet* set) {
  if (!set) return;
  for (SoundBuffer* b : set->buffers) {
    if (!b) continue;
    for (int i = 0; i < kVoiceSlots; ++i) {
      if (voiceBuffer[i] != b) continue;
      voiceBuffer[i] = nullptr;
      --voiceCount;
    }
    SoundBuffer_Release(b);
  }
  delete set;
}

void AudioManager::StealVoice() {
  int oldest = -1;
  for (int i = 0; i < kVoiceSlots; ++i)
    if (voiceBuffer[i] && !voiceLooping[i] && (oldest < 0 || voiceSerial[i] < voiceSerial[oldest])) oldest = i;
  if (oldest < 0) return;
  SoundBuffer_Stop(voiceBuffer[oldest]);
  voiceBuffer[oldest] = nullptr;
  --voiceCount;
}

int AudioManager::PlayVoice(SampleSet* set, int32_t volume, const SoundPosition* position, bool loop) {
  if (loop)
    for (int i = 0; i < kVoiceSlots; ++i)
      if (voiceBuffer[i] && voiceLooping[i]) return 0;
  // A limit below 2 would leave no voice to steal beside the loop; stealing stops there.
  for (int before = -1; voiceCount >= voiceLimit && voiceCount != before;) {
    before = voiceCount;
    StealVoice();
  }
  if (!set || !set->buffers[0]) return 0;
  SoundBuffer* taken = nullptr;
  SoundBuffer* furthest = nullptr;
  int empty = -1;
  for (int i = 0; i < 4 && !taken; ++i) {
    SoundBuffer* b = set->buffers[i];
    if (!b) {
      empty = i;
    } else if (!SoundBuffer_IsPlaying(b)) {
      taken = b;
    } else if (!furthest || SoundBuffer_GetPosition(b) > SoundBuffer_GetPosition(furthest)) {
      furthest = b;
    }
  }
  if (!taken && empty >= 0) {
    taken = set->buffers[empty] = SoundBuffer_Duplicate(set->buffers[0]);
    if (!taken) return 0;
  }
  if (!taken) taken = furthest;
  if (use3D && position)
    SoundBuffer_Set3DPosition(taken, position->x, position->y, position->z, minDistance, maxDistance);
  else
    SoundBuffer_Disable3D(taken);
  if (!SoundBuffer_SetPosition(taken, 0) || !SoundBuffer_SetVolume(taken, volume) ||
      !SoundBuffer_Play(taken, loop))
    return 0;
  // A restarted copy may already hold a slot; it keeps one.
  for (int i = 0; i < kVoiceSlots; ++i) {
    if (voiceBuffer[i] != taken) continue;
    voiceBuffer[i] = nullptr;
    --voiceCount;
  }
  for (int i = 0; i < kVoiceSlots; ++i) {
    if (voiceBuffer[i]) continue;
    voiceBuffer[i] = taken;
    voiceSerial[i] = ++playSerial;
    voiceLooping[i] = loop;
    ++voiceCount;
    break;
  }
  return 1;
}

int AudioManager::PlaySample(SampleSet* set, int32_t volume, const SoundPosition* position) {
  return PlayVoice(set, volume, position, false);
}

int AudioManager::PlayLooped(SampleSet* set, int32_t volume) { return PlayVoice(set, volume, nullptr, true); }

void AudioManager::StopAllVoices() {
  for (SoundBuffer*& b : voiceBuffer) {
    if (b) SoundBuffer_Stop(b);
    b = nullptr;
  }
  voiceCount = 0;
}

void AudioManager::ReapVoices() {
  for (SampleSet*& s : cachedSet) {
    if (!s || SoundBuffer_IsPlaying(s->buffers[0])) continue;
    FreeSample(s);
    s = nullptr;
  }
  for (SoundBuffer*& b : voiceBuffer) {
    if (!b || SoundBuffer_IsPlaying(b)) continue;
    b = nullptr;
    --voiceCount;
  }
  if (streamBuffer) UpdateStream();
  // The music device's end-of-play notices are picked up here, in the main loop's rhythm.
  CdAudio_Poll();
}

int AudioManager::PlayCachedSet(SampleSet* set, int32_t volume, const SoundPosition* position) {
  int slot = 0;
  while (slot < kCachedSets && cachedSet[slot]) ++slot;
  if (slot == kCachedSets || !set) {
    FreeSample(set);
    return 0;
  }
  if (!PlaySample(set, volume, position)) {
    FreeSample(set);
    return 0;
  }
  cachedSet[slot] = set;
  return 1;
}

int AudioManager::LoadAndPlayMemory(const void* data, uint32_t size, int r, int b, int c,
                                    int32_t volume, const SoundPosition* position) {
  ReapVoices();
  if (std::find(cachedSet, cachedSet + kCachedSets, nullptr) == cachedSet + kCachedSets) return 0;
  return PlayCachedSet(CreateSampleFromMemory(data, size, r, b, c), volume, position);
}

int AudioManager::LoadAndPlayFile(FileHandle* file, uint32_t size, int r, int b, int c,
                                  int32_t volume, const SoundPosition* position) {
  ReapVoices();
  if (std::find(cachedSet, cachedSet + kCachedSets, nullptr) == cachedSet + kCachedSets) return 0;
  return PlayCachedSet(CreateSampleFromFile(file, size, r, b, c), volume, position);
}

int AudioManager::DetectSoundFileKind(FileHandle* file) {
  uint8_t head[36];
  const int64_t n = ReadFile(file, 0, head, sizeof head);
  File_Seek(file, 0);
  return SoundFile_DetectKind(head, size_t(n));
}

intptr_t AudioManager::OpenSoundFile(const char* path, int mode, int32_t volume, const SoundPosition* position) {
  FileHandle* f = File_OpenRead(path);
  if (!f) return 0;
  SoundFileInfo info;
  intptr_t result = 0;
  if (SoundFile_Describe(ReadFile, f, File_GetLength(f), &info) && File_Seek(f, info.dataOffset) >= 0) {
    if (mode == 0) {
      result = reinterpret_cast<intptr_t>(CreateSampleFromFile(f, info.dataSize, info.rate, info.bits, info.channels));
    } else if (mode == 1) {
      result = LoadAndPlayFile(f, info.dataSize, info.rate, info.bits, info.channels, volume, position);
    } else if (mode == 2) {
      streamLeft = info.dataSize;
      return StartStream(f, info.rate, info.bits, info.channels, volume) ? 1 : 0;
    }
  }
  File_Close(f);
  return result;
}

SampleSet* AudioManager::LoadSample(const char* path) {
  return reinterpret_cast<SampleSet*>(OpenSoundFile(path, 0, 0, nullptr));
}

int AudioManager::PlayFile(const char* path, int32_t volume, const SoundPosition* position) {
  return int(OpenSoundFile(path, 1, volume, position));
}

int AudioManager::ScheduleStream(const char* path, int32_t volume, int32_t delay) {
  std::strncpy(g_streamPath, path ? path : "", sizeof g_streamPath - 1);
  g_streamVolume = volume;
  streamTimer = Env_AddTimer(delay, reinterpret_cast<uintptr_t>(this), StreamTimerFired);
  return 1;
}

int AudioManager::StartStream(FileHandle* file, int r, int b, int c, int32_t volume) {
  StopStream();
  streamHalfSize = uint32_t(r * c * b / 8);
  streamBuffer = NewBuffer(streamHalfSize * 2, r, b, c);
  if (!streamBuffer) {
    File_Close(file);
    return 0;
  }
  streamBits = b;
  streamNextHalf = 0;
  streamEnd = -1;
  streamFile = file;
  FillStreamHalf();
  if (!streamBuffer) return 0;
  if (!SoundBuffer_SetVolume(streamBuffer, volume) || !SoundBuffer_Play(streamBuffer, true)) {
    StopStream();
    return 0;
  }
  return 1;
}

void AudioManager::StopStream() {
  if (streamTimer >= 0) Env_RemoveTimer(streamTimer);
  streamTimer = -1;
  if (streamBuffer) SoundBuffer_Release(streamBuffer);
  streamBuffer = nullptr;
  if (streamFile) File_Close(streamFile);
  streamFile = nullptr;
}

void AudioManager::FillStreamHalf() {
  const uint8_t silence = streamBits == 8 ? kSilence8 : 0;
  const bool pads = streamBits == 8 || streamBits == 16;
  uint32_t got = 0;
  if (streamEnd == -1) {
    std::vector<uint8_t> data(std::min<int64_t>(streamHalfSize, std::max<int64_t>(streamLeft, 0)));
    const int64_t n = data.empty() ? 0 : ORBA_readfromfile(streamFile, data.data(), int64_t(data.size()));
    got = uint32_t(std::max<int64_t>(n, 0));
    streamLeft -= got;
    if (!SoundBuffer_Write(streamBuffer, streamNextHalf, data.data(), got)) {
      StopStream();
      return;
    }
    if (got < streamHalfSize) streamEnd = int64_t(streamNextHalf) + got;
  }
  if (got < streamHalfSize && pads) SoundBuffer_Fill(streamBuffer, streamNextHalf + got, silence, streamHalfSize - got);
  streamNextHalf = streamNextHalf ? 0 : streamHalfSize;
}

void AudioManager::UpdateStream() {
  const uint32_t cursor = SoundBuffer_GetPosition(streamBuffer);
  const bool inSecond = cursor >= streamHalfSize;
  if (streamEnd != -1) {
    const bool endInFirst = streamEnd < int64_t(streamHalfSize);
    if ((streamNextHalf == 0 && inSecond && endInFirst) ||
        (streamNextHalf == streamHalfSize && !inSecond && !endInFirst)) {
      StopStream();
      return;
    }
  }
  if (inSecond == (streamNextHalf == 0)) FillStreamHalf();
}
