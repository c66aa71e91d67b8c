// The audio manager: the one object through which the game plays digital sound (voices with a
// limit and stealing, one-shot files, one stream), reads the sound files, keeps the mixer
// volumes, and carries the CD-audio jukebox (audio/jukebox.cpp). Main thread only.
#pragma once
#include <cstdint>

struct SoundBuffer;
struct FileHandle;

// A loaded sound: the sample and up to three duplicates made on demand.
struct SampleSet {
  SoundBuffer* buffers[4];
};

// A 3D position relative to the listener.
struct SoundPosition {
  float x, y, z;
};

constexpr int kVoiceSlots = 32;
constexpr int kCachedSets = 8;
constexpr int kTrackMoods = 100;
constexpr int32_t kVolumeNormal = -585;
constexpr int32_t kVolumeOutOfView = -1585;

class AudioManager {
 public:
  AudioManager();

  // Device and mixer.
  int InitDirectSound(int rate, int bits, int channels);
  void Shutdown();
  int HasNoSoundDriver() const { return noDriver; }
  void SetVoiceLimit(int n) { voiceLimit = n; }
  int GetVoiceLimit() const { return voiceLimit; }
  void Enable3DSound() { use3D = 1; }
  void Disable3DSound() { use3D = 0; }
  int Is3DSoundEnabled() const { return use3D; }
  void Set3DDistances(float min, float max);
  int GetSoundVolume() const;
  int SetSoundVolume(int v);
  int GetCdVolume() const;
  int SetCdVolume(int v, int temporary);
  void RestoreVolumes();
  void FindMixerDevices();

  // Samples and voices.
  SampleSet* CreateSampleFromMemory(const void* data, uint32_t size, int rate, int bits, int channels);
  SampleSet* CreateSampleFromFile(FileHandle* file, uint32_t size, int rate, int bits, int channels);
  void FreeSample(SampleSet* set);
  int PlaySample(SampleSet* set, int32_t volume, const SoundPosition* position);
  int PlayLooped(SampleSet* set, int32_t volume);
  void StopAllVoices();
  void ReapVoices();
  int LoadAndPlayMemory(const void* data, uint32_t size, int rate, int bits, int channels,
                        int32_t volume, const SoundPosition* position);
  int LoadAndPlayFile(FileHandle* file, uint32_t size, int rate, int bits, int channels,
                      int32_t volume, const SoundPosition* position);

  // Files and streaming.
  static int DetectSoundFileKind(FileHandle* file);
  intptr_t OpenSoundFile(const char* path, int mode, int32_t volume, const SoundPosition* position);
  SampleSet* LoadSample(const char* path);
  int PlayFile(const char* path, int32_t volume, const SoundPosition* position);
  int ScheduleStream(const char* path, int32_t volume, int32_t delay);
  int StartStream(FileHandle* file, int rate, int bits, int channels, int32_t volume);
  void StopStream();
  int IsStreamActive() const { return streamBuffer || streamTimer >= 0; }
  void UpdateStream();
  void FillStreamHalf();

  // The CD-audio jukebox (audio/jukebox.cpp).
  int OpenCd();
  void CloseCd();
  int ReadTrackTable();
  int SetDiscChangeCallback(void (*callback)());
  void PlayNextCdTrack();
  int PlayCdTracks(int track, int count);
  void StopCdMusic();
  void PauseCd(int pause);
  int IsCdPlaying() const;
  void SetMusicMood(int mood);
  int GetMusicMood() const { return wantedMood; }
  void SetCdPlayMode(int mode) { cdPlayMode = mode; }
  void EnableCdMusic(int flag);
  int SetCurrentTrack(int n);
  int GetCurrentTrack() const { return currentTrack; }
  void SetChosenTrack(int n);
  int GetChosenTrack() const { return chosenTrack; }
  int GetTrackMood(int n) const;
  void SetTrackMood(int n, int mood);
  int SetTrackMoods(const uint8_t* list);
  int GetCdTrackCount() const { return trackCount; }
  uint32_t GetDiscSerial() const { return discSerial; }
  int64_t OnWindowMessage(uint32_t message, uint64_t parameter);
  void FadeStep();
  void StopCdAndTimers();

  int32_t cdOpen;
  int32_t use3D;
  float minDistance;
  float maxDistance;
  int32_t waveDeviceCount;
  int32_t cdAuxDevice;
  int32_t savedWaveVolume;
  int32_t savedCdVolume;
  int32_t cdVolume;
  int32_t directSound;  // the device is open
  int32_t primaryBuffer;
  int32_t voiceLimit;
  int32_t voiceCount;
  uint32_t playSerial;
  SoundBuffer* voiceBuffer[kVoiceSlots];
  uint32_t voiceSerial[kVoiceSlots];
  int32_t voiceLooping[kVoiceSlots];
  int32_t rate, bits, channels;
  SampleSet* cachedSet[kCachedSets];
  SoundBuffer* streamBuffer;
  FileHandle* streamFile;
  int32_t streamBits;
  uint32_t streamHalfSize;
  uint32_t streamNextHalf;
  int64_t streamEnd;
  int64_t streamLeft;  // bytes of the stream's samples not yet read
  int32_t cdPlayMode;
  int32_t trackCount;
  int32_t chosenTrack;
  int32_t currentTrack;
  int32_t cdState;
  uint32_t discSerial;
  uint8_t trackMood[kTrackMoods];
  int32_t wantedMood;
  int32_t cdMusicEnabled;
  int32_t dataTrackOffset;
  int32_t cdFade;
  int32_t streamTimer;
  void (*discChangeCallback)();
  int32_t noDriver;

 private:
  int PlayVoice(SampleSet* set, int32_t volume, const SoundPosition* position, bool loop);
  void StealVoice();
  int PlayCachedSet(SampleSet* set, int32_t volume, const SoundPosition* position);
  void SetDefaultMoods();
  void PlayByMood();
};

// The raw "cdaudio" command layer with the answer buffer; 0 on success.
int CdAudio_Send(const char* command, char* answer = nullptr, int size = 0);
int CdAudio_IsFirstTrackData();
int CdAudio_HasForeignPlayer();
void CdAudio_CloseForeignPlayer();
