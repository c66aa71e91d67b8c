// The camera. Stand-in: the view does not move.
#pragma once

void Camera_Update();
