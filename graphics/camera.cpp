#include "graphics/camera.h"

void Camera_Update() {}
