// Feeds arbitrary text to the document parser: it either builds a tree or raises its fatal
// error (caught here), and never reads or writes out of bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/vks.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/vks_text.h"

namespace {
// Walks the tree through the getters, as loaders do.
void Walk(const VksNode* node) {
  for (int k = 0; k < Vks_GetKeyCount(node); ++k) {
    const char* key = Vks_GetKeyName(node, k);
    if (!Vks_GetString(node, key)) std::abort();  // every listed key is found
    Vks_GetInt(node, key, 0);
    Vks_GetFixed(node, key, 0);
    Vks_GetDouble(node, key, 0);
  }
  for (int c = 0; c < Vks_GetChildCount(node); ++c) Walk(Vks_GetChild(node, c));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FatalTrap trap;
  VksDocument doc;
  try {
    Vks_LoadMemory(&doc, reinterpret_cast<const char*>(data), size, 0, "fuzz");
  } catch (const FatalError&) {
    return 0;
  }
  Walk(doc.root.get());
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  std::string texts[] = {
      VksWriter()
          .Open("UNITINFO")
          .Set("Name", "Tank")
          .Set("Speed", "1.5")
          .Open("Weapons")
          .Set("primary", "gun")
          .Close()
          .Close()
          .Text(),
      "[A]{x=1; // note\n y = -2 ; /* block */ [B] { z=3;} }\n}",
      VksNestedText(kVksMaxDepth + 2),
  };
  for (const auto& t : texts) seeds->emplace_back(t.begin(), t.end());
  return seeds->size();
}
