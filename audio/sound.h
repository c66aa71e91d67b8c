// The game's sound layer. Stand-in: only the two back-end choices of the start-up are kept.
#pragma once

struct SoundBackEndChoice {
  bool noDirectSound;    // sound start-up opens no sound device
  bool useWindowsSound;  // sound start-up uses the simple system player
};

SoundBackEndChoice& Sound_GetBackEndChoice();
void Sound_DisableDirectSound();
void Sound_UseWindowsSound();
