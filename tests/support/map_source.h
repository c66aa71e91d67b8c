// The text source of a TRN map, as the map tool reads it, turned into a TrnDesc. One statement
// a line, '#' starts a comment; numbers are decimal or 0x hexadecimal. Cells are (x, z) from
// the top left; heights are cut to 0..255 after all rules have run, in the order written.
//   version 0x1020 | 0x2000        the file's layout (default 0x2000)
//   size <width> <height>          in plot cells, 2..2000 each; must come first
//   sealevel <h>
//   wind <min> <max>               stored by version 0x1020 only
//   gravity <g>                    stored by version 0x1020 only (0: the default)
//   ground <h>                     every cell's height becomes h
//   heights                        then one line of width heights for each row
//   hill <x> <z> <radius> <rise>   a dome: rise x (r^2 - d^2) / r^2 added inside the radius
//   lake <x> <z> <radius> <depth>  the same dome taken away
//   tile <colour>                  appends a tile of one palette colour to the tile set
//   tilerule <height> <tile>       a tile whose cells' mean height is at most h takes that
//                                  tile (the first rule that fits; tile 0 when none does)
//   feature <name> <x> <z>         a feature of that type with its origin on the cell
//   metal <x> <z> <radius> <amount>  metal of every cell within the radius (version 0x1020)
//   minimap                        stores a minimap: one pixel per tile, the tile's colour
#pragma once
#include <string>

#include "tests/support/trn_builder.h"

// False with a message naming the line when the source is not valid.
bool MapSource_Parse(const std::string& text, TrnDesc* out, std::string* error);
