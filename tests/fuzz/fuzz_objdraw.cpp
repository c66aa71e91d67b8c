// The object renderer on hostile models: the first four bytes choose the display options, the
// unit's kind, angles, height and build fraction, the rest is a K3D file. A model that parses
// is drawn through every path (cached picture with and without a height plane, shadows, lit,
// anti-aliased, under water, under construction, directly after an eviction, with an attached
// unit) and nothing may read or write outside its frames and surfaces.
#include <cstdint>
#include <vector>

#include "foundation/gamestate.h"
#include "graphics/view.h"
#include "graphics/camera.h"
#include "graphics/objdraw.h"
#include "tests/support/k3d_builder.h"
#include "tests/support/palette_fixture.h"
#include "tests/support/pixels.h"

namespace {

struct World {
  CompositeBuffer composite;
  UnitType type{};
  std::vector<PlotCell> cells = std::vector<PlotCell>(16 * 16);
  World() {
    if (!g_gameState) GameState_Allocate();
    GameState& gs = *g_gameState;
    InstallArithmeticTables();
    composite.Init(256 * 1024);
    gs.unitTypes.composite = &composite;
    gs.map.widthCells = gs.map.heightCells = 16;
    gs.map.cells = cells.data();
    g_gameState->view.viewport = GfxRect{128, 32, 319, 199};
  }
};

World& TheWorld() {
  static World w;
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Model* model = Model_Parse(data + 4, size - 4);
  if (!model) return 0;
  World& w = TheWorld();
  GameState& gs = *g_gameState;
  const uint8_t a = data[0], b = data[1], c = data[2], d = data[3];
  gs.settings.displayOptions = uint16_t(a & (kDisplayShadows | kDisplayVehicleShadows | kDisplayShading |
                                             kDisplayAntiAlias));
  gs.map.seaLevel = uint8_t(b & 0x1F);
  w.type.flags = (b & 0x20 ? kUnitZBuffer : 0) | (b & 0x40 ? kUnitCanHover : 0) | (b & 0x80 ? kUnitDigger : 0);
  Unit unit{}, cargo{};
  unit.type = cargo.type = &w.type;
  unit.typeIndex = cargo.typeIndex = 1;
  unit.owner = cargo.owner = &gs.players[c & 1];
  unit.flags = kUnitLayerGround | (c & 2 ? kUnitFlagBuilding : 0) | (c & 4 ? kUnitFlagOnSonar : 0);
  unit.activity = uint8_t(c & 8 ? kActivityCloaked : kActivityActive);
  unit.buildFractionLeft = float(d & 0x0F) / 15.0f;
  unit.angles[1] = uint16_t(d << 8);
  unit.position = {100 << 16, int32_t(c >> 4) << 16, 100 << 16};
  unit.objectState = ObjDraw_CreateObjectState(model);
  unit.objectState->owner = &unit;
  if (d & 0x10) {
    cargo.objectState = ObjDraw_CreateObjectState(model);
    cargo.objectState->owner = &cargo;
    cargo.position = {110 << 16, 12 << 16, 95 << 16};
    cargo.transporter = &unit;
    unit.firstCargo = &cargo;
  }
  TestPicture screen(320, 200, 100);
  for (int frame = 0; frame < 3; ++frame) {
    ObjDraw_DrawUnit(&screen.surface, &unit);
    unit.angles[0] = uint16_t(unit.angles[0] + 4000);
    if (frame == 1) w.composite.cache.Flush();
  }
  ObjDraw_FreeObjectState(cargo.objectState);
  ObjDraw_FreeObjectState(unit.objectState);
  // The cache may still hold blocks of the freed states: a flush must not write into them.
  w.composite.cache.Flush();
  Model_Free(model);
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  K3dPieceDesc root, arm;
  const int32_t u = 65536;
  root.name = "base";
  root.vertices = {{0, 0, 8 * u}, {8 * u, 0, 8 * u}, {8 * u, 0, 0}, {0, 0, 0}};
  root.primitives = {{20, {0, 1, 2, 3}, "", 1}, {30, {3, 2, 1}, "", 1}};
  arm.name = "arm";
  arm.y = 4 * u;
  arm.vertices = {{0, 0, 0}, {3 * u, 2 * u, 0}, {3 * u, 0, -3 * u}};
  arm.primitives = {{40, {0, 1, 2}, "", 1}, {5, {0, 1, 2, 0}, "tex", 2}};
  root.children = {arm};
  const std::vector<uint8_t> file = BuildK3dFile({root});
  for (const uint8_t* options : {(const uint8_t*)"\x00\x00\x00\x00", (const uint8_t*)"\x6f\x2a\x1e\x37",
                                 (const uint8_t*)"\x2c\xff\x03\x1f", (const uint8_t*)"\x24\x9a\x06\x10"}) {
    std::vector<uint8_t> seed(options, options + 4);
    seed.insert(seed.end(), file.begin(), file.end());
    seeds->push_back(seed);
  }
  return seeds->size();
}
