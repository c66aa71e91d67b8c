/*
 * Loads the texture files into a table in the game state and binds model primitives to sequences
 * found there. Textures must be loaded before models, because binding searches the table by name
 * and turns a miss into a plain colour for good. Animated primitives also put a pointer to their
 * cursor on a shared list, which is dropped whenever the textures are loaded or freed.
 */
#include "world/textures.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "world/gamedata.h"
#include "platform/files.h"

namespace {

TextureTable& Table() { return g_gameState->textures; }

// The loading screen reads the progress on the main thread while the load thread loads.
void SetProgress(int percent) { std::atomic_ref(Table().progress).store(uint8_t(percent), std::memory_order_relaxed); }

// The ordinary files are searched in load order and the logo file last, so a name present in both
// is taken from an ordinary file. The flag is also set when nothing is found, so it means
// something only with a non-null result.
AnmSequence* FindTexture(const char* name, bool* fromLogos) {
  const TextureTable& t = Table();
  for (int32_t i = 0; i < t.count; ++i)
    if (AnmSequence* s = Anm_FindSequence(t.files[i], name)) return s;
  *fromLogos = true;
  return Anm_FindSequence(t.logoAnm, name);
}

// Moves the slot from Name to None, Frame or Cursor. As only Name slots are bound, a second pass
// over the same model skips this primitive.
void BindPrimitive(ModelPrimitive* r) {
  r->flags &= ~kPrimitiveLogo;
  bool fromLogos = false;
  AnmSequence* s = FindTexture(r->textureName, &fromLogos);
  if (!s) {
    r->colour = kUntexturedColour;
    r->flags |= kPrimitivePlainColour;
    r->slot = TextureSlot::None;
    return;
  }
  // Coming from the logo file is not enough: a sequence there with any other number of frames is
  // bound as an ordinary texture.
  if (fromLogos && s->frameCount == 10) r->flags |= kPrimitiveLogo;
  if (s->frameCount < 2) {
    r->slot = TextureSlot::Frame;
    r->textureFrame = Anm_SequenceFrame(s, 0);
    r->flags &= ~kPrimitiveAnimated;
    return;
  }
  r->slot = TextureSlot::Cursor;
  Anm_StartSequence(&r->textureCursor, s, 0);
  r->flags |= kPrimitiveAnimated;
  // A logo keeps its cursor and the animated flag but stays off the shared list.
  if (!(r->flags & kPrimitiveLogo)) GameData_AddAnimPlayer(&r->textureCursor);
}

void FreeAnimList() {
  Mem_Free(Table().anims);
  Table().anims = nullptr;
  Table().animCount = 0;
}

}  // namespace

Model* GameData_LoadModel(const char* name) {
  char path[kGameDataPathMax];
  GameData_RequirePath(path, "objects3d", name, "K3D");
  Model* model = Model_Load(path);
  if (!model) Env_FatalError(path);
  Model_FlipXZ(Model_Root(model));
  GameData_BindModelTextures(Model_Root(model), name);
  return model;
}

void GameData_BindModelTextures(ModelPiece* piece, const char* name) {
  if (!piece) return;
  GameData_BindModelTextures(piece->sibling, name);
  GameData_BindModelTextures(piece->child, name);
  for (int32_t i = 0; i < piece->primitiveCount; ++i)
    if (piece->primitives[i].slot == TextureSlot::Name) BindPrimitive(&piece->primitives[i]);
}

// The list keeps the address and not a copy, so the cursor must stay where it is for as long as it
// is listed.
void GameData_AddAnimPlayer(AnmCursor* cursor) {
  TextureTable& t = Table();
  t.anims =
      static_cast<AnmCursor**>(Mem_Realloc(t.anims, "Animplay Pointers", sizeof(AnmCursor*) * size_t(t.animCount + 1)));
  t.anims[t.animCount++] = cursor;
}

void GameData_LoadTextures() {
  std::vector<std::string> names;
  File_ListMatchesOnce("textures\\*.ANM", 0, &names);
  int32_t count = 0;
  for (const std::string& n : names) count += Text_EqualsNoCase(n, "logos.ANM") ? 0 : 1;
  TextureTable& t = Table();
  // Room for at least one pointer, so the request is never for zero bytes.
  t.files = static_cast<AnmFile**>(Mem_Alloc("TEXTURE PTRS", sizeof(AnmFile*) * size_t(count > 0 ? count : 1)));
  t.count = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (Text_EqualsNoCase(names[i], "logos.ANM")) continue;
    // The division is sound because a name that gets here was counted, so count is at least 1. The
    // index also counts the skipped logo file: with four names, three of them ordinary, the last
    // gives at most 100 * 3 / 3 = 100.
    SetProgress(int(100 * int64_t(i) / count));
    t.files[t.count++] = Anm_LoadFile(("textures\\" + names[i]).c_str());
  }
  SetProgress(100);
  // Drops the pointers of cursors bound before this load; the cursors themselves are not freed.
  FreeAnimList();
}

void GameData_FreeTextures() {
  TextureTable& t = Table();
  for (int32_t i = 0; i < t.count; ++i) Anm_FreeFile(t.files[i]);
  Mem_Free(t.files);
  t.files = nullptr;
  t.count = 0;
  FreeAnimList();
}
