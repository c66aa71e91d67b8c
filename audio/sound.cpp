#include "audio/sound.h"

void Sound_UpdateSpeech() {}
