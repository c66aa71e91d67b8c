#include "audio/sound.h"

#include "foundation/cmdline.h"

namespace {
SoundBackEndChoice g_choice = {};
}  // namespace

SoundBackEndChoice& Sound_GetBackEndChoice() { return g_choice; }
void Sound_DisableDirectSound() { g_choice.noDirectSound = true; }
void Sound_UseWindowsSound() { g_choice.useWindowsSound = true; }
void Sound_UpdateSpeech() {}

void Sound_Init() {
  // The two preferences act as the switches "-s" and "-w"; either way round adds to them.
  if (Main_GetPreference("NoDirectSound", 0)) Sound_DisableDirectSound();
  if (Main_GetPreference("UseWindowsSound", 0)) Sound_UseWindowsSound();
}
