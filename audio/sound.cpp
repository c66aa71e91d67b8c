#include "audio/sound.h"

namespace {
SoundBackEndChoice g_choice = {};
}  // namespace

SoundBackEndChoice& Sound_GetBackEndChoice() { return g_choice; }
void Sound_DisableDirectSound() { g_choice.noDirectSound = true; }
void Sound_UseWindowsSound() { g_choice.useWindowsSound = true; }
void Sound_UpdateSpeech() {}
