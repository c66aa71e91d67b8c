#include "graphics/images.h"

int Image_SaveScreenshot(const char*, const char*) { return 0; }
