// The audio manager. Stand-in: keeps its settings; no device is opened and nothing plays.
#pragma once
#include <cstdint>

class AudioManager {
 public:
  AudioManager();
  int cdOpen = 0;  // first field: the CD device is open

  int OpenCd();
  void CloseCd();
  void Enable3DSound() { sound3d_ = 1; }
  void Disable3DSound() { sound3d_ = 0; }
  int Is3DSoundEnabled() const { return sound3d_; }
  void EnableCdMusic(int on) { cdMusic_ = on ? 1 : 0; }
  // Stand-in: no track plays; the stops are counted.
  void StopCdMusic() { ++cdStopCount; }
  int GetMusicMood() const { return mood_; }
  void SetMusicMood(int mood) { mood_ = mood; }
  void ReapVoices() { ++reapCount; }
  void SetCdPlayMode(int mode) { cdPlayMode_ = mode; }
  void SetCdVolume(int volume, int temporary);
  int GetCdVolume() const { return cdOpen ? cdVolume_ : -1; }
  int SetDiscChangeCallback(void (*callback)());
  void SetSoundVolume(int volume);
  int GetSoundVolume() const { return soundVolume_; }
  void SetVoiceLimit(int n) { voiceLimit_ = n; }
  int GetVoiceLimit() const { return voiceLimit_; }
  // Stand-in: no device is looked for, so none is missing.
  int HasNoSoundDriver() const { return 0; }

  int reapCount = 0;
  int cdStopCount = 0;

 private:
  int sound3d_ = 0;
  int cdMusic_ = 0;
  int mood_ = 0;
  int cdPlayMode_ = 0;
  int cdVolume_ = 0xFFFF;
  int soundVolume_ = 0xFFFF;
  int voiceLimit_ = 8;
  void (*discChange_)() = nullptr;
};

// Another program's CD player. Stand-in: none is ever running, so there is none to close.
int CdAudio_HasForeignPlayer();
void CdAudio_CloseForeignPlayer();
