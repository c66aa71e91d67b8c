#include "audio/music.h"

void Music_UpdateMood() {}
