/*
 * Loads the named samples, then builds the table of sound categories, in which each reply kind has
 * a growing list of sound names with captions. The category loader sets the document's cursor on
 * one block at a time, and the choices are read from that cursor. A category holds names as text,
 * not samples. Freeing runs over the counts kept in the game state, so these must match the blocks
 * allocated.
 */
#include "world/sounds.h"

#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/vks.h"
#include "platform/files.h"
#include "world/gamedata.h"

const char* const kSayKindNames[kSayKindCount] = {
    "select", "underattack", "activate", "deactivate", "ok",     "arrived", "cant",   "unitcomplete",
    "build",  "repair",      "working",  "load",       "unload", "cloak",   "uncloak", "capture",
    "count5", "count4",      "count3",   "count2",     "count1", "count0",  "canceldestruct",
};

namespace {
SoundCategories& Categories() { return g_gameState->gameData.soundCategories; }

template <class Block>
Block* Grow(Block* block, int count) {
  return static_cast<Block*>(Mem_Realloc(block, "Say Choice Array", sizeof(*block) * size_t(count)));
}
}  // namespace

// Grows both blocks together, so entry i of the captions belongs to entry i of the sounds. A key
// that is absent returns before anything is allocated, which is what ends the caller's numbered
// search.
int GameData_AddSoundChoice(VksDocument* doc, const char* key, SayChoices* kind) {
  const VksNode* node = Vks_GetCursor(doc);
  if (!Vks_GetString(node, key)) return 0;
  const int n = kind->count + 1;
  kind->sounds = Grow(kind->sounds, n);
  kind->captions = Grow(kind->captions, n);
  Vks_CopyString(node, kind->sounds[n - 1], key, kSayTextSize, nullptr);
  char captionKey[96];
  // The key "select1" has its caption under "select1text"; without one the caption is an empty
  // string.
  std::snprintf(captionKey, sizeof captionKey, "%s%s", key, "text");
  Vks_CopyString(node, kind->captions[n - 1], captionKey, kSayTextSize, "");
  // Raised last, when both new entries are filled.
  kind->count = n;
  return 1;
}

// The records are allocated anew, so those of an earlier load must be freed before this is called
// again. A missing or empty document leaves a count of 0.
void GameData_LoadSoundCategories() {
  SoundCategories& c = Categories();
  c.count = 0;
  VksDocument doc;
  if (!Vks_LoadFile(&doc, "gamedata\\sound.vks")) return;
  const VksNode* root = doc.root.get();
  const int count = Vks_GetChildCount(root);
  if (count <= 0) return;
  c.records = static_cast<SoundCategory*>(Mem_Alloc("Sound Categories", sizeof(SoundCategory) * size_t(count)));
  // The zeros matter: every kind must start with count 0 and null blocks, since the first choice
  // is added by reallocating those pointers.
  std::memset(c.records, 0, sizeof(SoundCategory) * size_t(count));
  c.count = count;
  for (int i = 0; i < count; ++i) {
    SoundCategory& category = c.records[i];
    VksNode* block = Vks_GetChild(root, i);
    Vks_CopyNodeName(block, category.name, sizeof category.name);
    // GameData_AddSoundChoice reads from the cursor, so it has to stand on this category's block.
    Vks_SetCursor(&doc, block);
    for (int k = 0; k < kSayKindCount; ++k) {
      // The numbered keys are tried whether or not the plain one exists, up to the first gap.
      GameData_AddSoundChoice(&doc, kSayKindNames[k], &category.kinds[k]);
      // With "select", "select1", "select2" and "select4" the kind gets three choices; the search
      // stops at the missing "select3".
      for (int j = 1;; ++j) {
        char key[32];
        std::snprintf(key, sizeof key, "%s%i", kSayKindNames[k], j);
        if (!GameData_AddSoundChoice(&doc, key, &category.kinds[k])) break;
      }
    }
  }
}

void GameData_LoadSounds() {
  VksDocument doc;
  if (Vks_LoadFile(&doc, "gamedata\\allsound.vks")) {
    const VksNode* root = doc.root.get();
    for (int i = 0, n = Vks_GetChildCount(root); i < n; ++i) {
      const VksNode* block = Vks_GetChild(root, i);
      char name[32];
      char file[256];
      Vks_CopyNodeName(block, name, sizeof name);
      if (!Vks_CopyString(block, file, "sound", sizeof file, nullptr)) continue;
      // The file name becomes a path when the sample is loaded.
      if (!Files_IsPlainName(file)) {
        std::fprintf(stderr, "gamedata\\allsound.vks: [%s] names no plain file, skipped\n", name);
        continue;
      }
      // Done for each entry before the categories are read; entries without a "sound" key or with
      // a path in it never get here.
      Sound_FindOrLoad(name, file);
    }
  }
  GameData_LoadSoundCategories();
}

void GameData_FreeSoundCategories() {
  SoundCategories& c = Categories();
  for (int i = 0; i < c.count; ++i) {
    for (SayChoices& kind : c.records[i].kinds) {
      if (kind.count > 0) {
        Mem_Free(kind.sounds);
        Mem_Free(kind.captions);
      }
      // Clears count and pointers together, so that no kind keeps a pointer to a freed block.
      kind = {};
    }
  }
  Mem_Free(c.records);
  c.records = nullptr;
  c.count = 0;
}

void GameData_FreeSounds() {
  GameData_FreeSoundCategories();
  SoundTable& table = Sound_GetTable();
  // Only the samples are freed; the table itself stays and is emptied by its count.
  for (int i = 0; i < table.count; ++i) Sound_FreeSample(table.entries[i].sample);
  table.count = 0;
}
