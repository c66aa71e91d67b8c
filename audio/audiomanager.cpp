#include "audio/audiomanager.h"

namespace {
int Clamp16(int v) { return v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v; }
}  // namespace

AudioManager::AudioManager() = default;

int AudioManager::OpenCd() {
  // There is no CD device yet: music from files comes with the sound subsystem.
  return 0;
}

void AudioManager::CloseCd() { cdOpen = 0; }
void AudioManager::SetCdVolume(int volume, int) { cdVolume_ = Clamp16(volume); }
void AudioManager::SetSoundVolume(int volume) { soundVolume_ = Clamp16(volume); }

int AudioManager::SetDiscChangeCallback(void (*callback)()) {
  discChange_ = callback;
  if (discChange_) discChange_();
  return 1;
}

int CdAudio_HasForeignPlayer() { return 0; }
void CdAudio_CloseForeignPlayer() {}
