// Model textures: the texture files of a game, the binding of a model's primitives to their
// texture sequences, the list of animated texture cursors, and model loading with its binding.
#pragma once
#include <cstdint>

#include "graphics/anm.h"
#include "world/model.h"

// The texture region of the game state.
struct TextureTable {
  int32_t count;
  AnmFile** files;     // "TEXTURE PTRS"; an entry is null when its file could not be parsed
  AnmFile* logoAnm;    // the player logo file, read here and owned by the logo loader
  int32_t animCount;
  AnmCursor** anims;   // "Animplay Pointers": cursors of animated model textures
  uint8_t progress;    // textures load progress, percent
};

// The plain colour of a primitive whose texture is found nowhere.
constexpr uint32_t kUntexturedColour = 209;

// objects3d\<name>.K3D loaded, turned a half turn and its textures bound; a missing or refused
// file ends the program with the path as the text.
Model* GameData_LoadModel(const char* name);
// Binds every primitive of the tree that still holds a texture name: for each piece first its
// next sibling's subtree, then its first child's, then its own primitives.
void GameData_BindModelTextures(ModelPiece* piece, const char* name);
void GameData_AddAnimPlayer(AnmCursor* cursor);
// The files textures\*.ANM other than logos.ANM, at game start; the animated list starts empty.
void GameData_LoadTextures();
void GameData_FreeTextures();
