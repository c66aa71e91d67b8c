// Full-resolution pictures of the map: a part of the map rendered view by view into strips that
// go into one BMP file, and the cheat command that asks for one.
#pragma once
#include <cstdint>

struct CommandArgs;

// Writes the map area from (x, y), width x height pixels, as the next numbered
// <folder>\<prefix>####.bmp; the game is left as it was. 1 when the file was written.
int Game_SaveMapPicture(const char* folder, const char* prefix, int32_t x, int32_t y, int32_t width, int32_t height);
// "MakePoster [width|all] [height]": an area of the map around the view (3200 x 2400 by
// default, the whole map with "all") into "<image folder>\screenshots" as "BIGSHOT####.bmp".
void Game_MakePoster(const CommandArgs& args);
