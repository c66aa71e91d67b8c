// The game's sound layer and the speech queue. Stand-in: the two back-end choices of the
// command line and the preferences file are kept; nothing is said.
#pragma once

struct SoundBackEndChoice {
  bool noDirectSound;    // sound start-up opens no sound device
  bool useWindowsSound;  // sound start-up uses the simple system player
};

SoundBackEndChoice& Sound_GetBackEndChoice();
// Start-up, from the game's initialisation: the preferences "NoDirectSound" and
// "UseWindowsSound" of "kelvan.ini" choose as the switches do.
void Sound_Init();
void Sound_DisableDirectSound();
void Sound_UseWindowsSound();
// Once per idle frame: plays the next queued speech.
void Sound_UpdateSpeech();
