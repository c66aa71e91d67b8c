#include "world/los.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/vks.h"
#include "graphics/anm.h"
#include "graphics/radar.h"
#include "world/gamedata.h"
#include "world/map.h"
#include "world/player.h"
#include "world/units.h"
#include "world/unittypes.h"

struct LosPoint {
  int16_t dx, dz;
};

// A table's 4 x numlines lines, merged where they start with the same points: the horizon
// along a shared start is the same for every line on it, so one node stands for all of them
// and counts once for each. Nodes are in an order that puts every node after its parent.
struct LosNode {
  int16_t dx, dz;
  uint16_t run;     // the point's place on its lines, from 1
  uint32_t parent;  // kLosNoParent for a line's first point
  uint32_t lines;   // lines through the node
};
constexpr uint32_t kLosNoParent = UINT32_MAX;

struct LosTable {
  std::vector<LosNode> nodes;
};

struct LosTables {
  std::vector<LosTable> tables;
};

// A sight picture as runs of sighted squares, row by row.
struct LosSpan {
  int16_t row, x0, x1;  // x1 exclusive
};
struct LosMask {
  int16_t originX = 0, originY = 0;
  std::vector<LosSpan> spans{{0, 0, 1}};  // until a frame says otherwise: the own square
};
struct LosMasks {
  std::vector<LosMask> frames;
};

namespace {

GameState& G() { return *g_gameState; }
LosState& L() { return g_gameState->los; }
MapState& M() { return g_gameState->map; }

bool SightOn() { return M().flags & kMapFlagLineOfSight; }
bool MappingOn() { return M().flags & kMapFlagMapping; }
bool TableMethod() { return M().flags & kMapFlagSightType; }

const LosMask kOwnSquare{};

Player* Viewer() { return G().focusPlayer < kPlayerSlots ? &G().players[G().focusPlayer] : nullptr; }

// The viewing player's sight or explored ground changed: the fog picture and the radar's
// explored picture are out of date.
void Notice(const Player* player) {
  if (player != Viewer()) return;
  M().flags &= ~kMapFlagFogPictureCurrent;
  G().radar.flags |= kRadarFlagRebuildMapped;
}

// ---- what a walk does to each square it reaches -----------------------------------------------

// Raises or lowers the player's counters. Counters stop at their ends rather than wrap.
template <bool kRaise>
struct CountOp {
  uint16_t* counters;
  int32_t width, height;

  explicit CountOp(Player* p)
      : counters(p->losBuffer), width(p->losBuffer ? p->losWidth : 0), height(p->losBuffer ? p->losHeight : 0) {}
  void Bump(uint16_t& c, uint32_t n = 1) const {
    if (kRaise) c = uint16_t(std::min<uint32_t>(c + n, UINT16_MAX));
    else c = uint16_t(c > n ? c - n : 0);
  }
  void At(int32_t x, int32_t z, uint32_t n = 1) const {
    if (uint32_t(x) < uint32_t(width) && uint32_t(z) < uint32_t(height)) Bump(counters[z * width + x], n);
  }
  void Row(int32_t z, int32_t x0, int32_t x1) const {
    if (uint32_t(z) >= uint32_t(height)) return;
    uint16_t* row = counters + z * width;
    for (int32_t x = std::max(x0, 0), end = std::min(x1, width); x < end; ++x) Bump(row[x]);
  }
};

// Sets the player's bit in the mapped words.
struct MapOp {
  uint16_t* words = nullptr;
  int32_t width = 0, height = 0;
  uint16_t bit = 0;
  bool added = false;

  explicit MapOp(const Player* p) {
    const MapState& m = M();
    if (!m.mappedBits || p->playerNumber >= kPlayerSlots) return;
    words = m.mappedBits;
    width = m.widthCells / 2;
    height = m.heightCells / 2;
    bit = uint16_t(1u << p->playerNumber);
  }
  void At(int32_t x, int32_t z, uint32_t = 1) {
    if (uint32_t(x) >= uint32_t(width) || uint32_t(z) >= uint32_t(height)) return;
    uint16_t& w = words[z * width + x];
    added |= !(w & bit);
    w |= bit;
  }
  void Row(int32_t z, int32_t x0, int32_t x1) {
    for (int32_t x = std::max(x0, 0), end = std::min(x1, width); x < end; ++x) At(x, z);
  }
};

// ---- sight pictures ------------------------------------------------------------------------

int MaskCount() { return L().masks ? int(L().masks->frames.size()) : 0; }

const LosMask& Mask(int index) {
  const int n = MaskCount();
  return n == 0 ? kOwnSquare : L().masks->frames[size_t(std::clamp(index, 0, n - 1))];
}

int PictureFor(int16_t distance) { return std::max(std::min(distance / 32 - 5, MaskCount() - 1), 0); }

LosMask MaskFromFrame(const AnmFrame* f) {
  LosMask m;
  if (!f || !f->pixels || f->compressed || f->subFrameCount) return m;  // no bytes to read: the own square
  m.originX = f->originX;
  m.originY = f->originY;
  m.spans.clear();
  for (int y = 0; y < f->height; ++y) {
    const uint8_t* row = f->pixels + size_t(y) * f->width;
    for (int x = 0; x < f->width;) {
      if (row[x] == f->transparent) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < f->width && row[x] != f->transparent) ++x;
      m.spans.push_back({int16_t(y), int16_t(start), int16_t(x)});
    }
  }
  return m;
}

// The pictures are copied once from the frames, so a stamp and its unstamp use the same one
// even if the frames go away between them.
void BuildMasks() {
  delete L().masks;
  L().masks = nullptr;
  const AnmSequence* seq = G().gameData.sequences.vismask;
  const int n = Anm_SequenceFrameCount(seq);
  if (n <= 0) return;
  L().masks = new LosMasks;
  for (int i = 0; i < n; ++i) L().masks->frames.push_back(MaskFromFrame(Anm_SequenceFrame(seq, i)));
}

int16_t PictureSquareX(const SightSource* s, const LosMask& m) { return int16_t(s->position.x / (1 << 21) - m.originX); }
int16_t PictureSquareZ(const SightSource* s, const LosMask& m) {
  return int16_t(s->position.z / (1 << 21) - s->position.y / 65536 / 64 - m.originY);
}

template <class Op>
void WalkMask(const SightSource* s, Op& op) {
  const LosMask& m = Mask(*s->stamp);
  for (const LosSpan& span : m.spans) op.Row(s->square[1] + span.row, s->square[0] + span.x0, s->square[0] + span.x1);
}

// ---- sight tables ---------------------------------------------------------------------------

bool InsideGrid(int32_t x, int32_t z) {
  return uint32_t(x) < uint32_t(L().gridWidth) && uint32_t(z) < uint32_t(L().gridHeight);
}

const LosTable* TableFor(int16_t distance) {
  const LosTables* t = L().tables;
  if (!t || t->tables.empty()) return nullptr;
  return &t->tables[size_t(std::clamp<int>(distance / 32, 0, int(t->tables.size()) - 1))];
}

int EyeOf(const SightSource* s) { return std::clamp(s->position.y / 65536 + s->eyeHeight, 0, 255); }

// The own square, then every line outward while the horizon lets the points show.
template <class Op>
void WalkTable(const SightSource* s, Op& op) {
  const int32_t sx = s->square[0], sz = s->square[1];
  const int eye = *s->stamp;
  op.At(sx, sz);
  const LosTable* t = TableFor(s->sightDistance);
  if (!t) return;
  const uint8_t* grid = L().heightGrid;
  const uint32_t gw = uint32_t(L().gridWidth), gh = uint32_t(L().gridHeight);
  // The horizon (slope h / g) after each node, packed in one word; before a line's first point
  // it is -1 / 0, which hides nothing. Most nodes follow their parent, whose horizon is still
  // in h and g: reading it back from memory would wait on the store just made.
  static thread_local std::vector<uint64_t> horizon;
  horizon.resize(t->nodes.size());
  uint64_t* hg = horizon.data();
  int32_t h = -1, g = 0;
  for (size_t i = 0; i < t->nodes.size(); ++i) {
    const LosNode& n = t->nodes[i];
    if (n.parent == kLosNoParent) {
      h = -1;
      g = 0;
    } else if (n.parent != i - 1) {
      h = int32_t(uint32_t(hg[n.parent]));
      g = int32_t(uint32_t(hg[n.parent] >> 32));
    }
    const int32_t x = sx + n.dx, z = sz + n.dz;
    if (uint32_t(x) < gw && uint32_t(z) < gh) {
      const uint8_t* e = grid + 2 * (size_t(z) * gw + x);
      const int32_t w = n.run;
      if (w * h < (e[0] - eye) * g) {  // hidden squares never raise the horizon
        op.At(x, z, n.lines);
        if (w * h < (e[1] - eye) * g) {
          h = e[1] - eye;
          g = w;
        }
      }
    }
    hg[i] = uint64_t(uint32_t(h)) | uint64_t(uint32_t(g)) << 32;
  }
}

template <class Op>
void Walk(const SightSource* s, Op& op) {
  if (TableMethod()) WalkTable(s, op);
  else WalkMask(s, op);
}

void Count(SightSource* s, bool raise) {
  if (!s->player) return;
  if (raise) {
    CountOp<true> op(s->player);
    if (op.counters) Walk(s, op);
  } else {
    CountOp<false> op(s->player);
    if (op.counters) Walk(s, op);
  }
  Notice(s->player);
}

// Los_StampSight and, when map is set, Los_MapArea at the same square in one walk.
struct StampMapOp {
  CountOp<true> count;
  MapOp map;
  void At(int32_t x, int32_t z, uint32_t n = 1) {
    count.At(x, z, n);
    map.At(x, z);
  }
  void Row(int32_t z, int32_t x0, int32_t x1) {
    count.Row(z, x0, x1);
    map.Row(z, x0, x1);
  }
};

void StampAndMap(SightSource* s, bool map) {
  if (!s->player) return;
  StampMapOp op{CountOp<true>(s->player), MapOp(s->player)};
  const bool counted = SightOn() && op.count.counters;
  if (!counted) op.count.width = op.count.height = 0;
  if (!map || !op.map.words) op.map.width = op.map.height = 0;
  if (!counted && op.map.width == 0) return;
  Walk(s, op);
  if (SightOn() || op.map.added) Notice(s->player);
}

void FirstStamp(SightSource* s) {
  *s->stamp = 0;
  if (TableMethod()) {
    Los_Restamp(s);
    return;
  }
  const int picture = PictureFor(s->sightDistance);
  s->square[0] = PictureSquareX(s, Mask(picture));
  s->square[1] = PictureSquareZ(s, Mask(picture));
  *s->stamp = uint8_t(picture);
  StampAndMap(s, true);
}

void RaiseToSea(Vec3i* p) { p->y = std::max(p->y, (int32_t(M().seaLevel) + 1) * 65536); }

SightSource UnitSource(Unit* u) {
  SightSource s{};
  s.player = u->owner;
  s.square = u->lastLosCell;
  s.sightDistance = u->type->sightdistance;
  s.eyeHeight = UnitType_EyeHeight(u->type);
  s.stamp = &u->losTableIndex;
  s.position = u->position;
  RaiseToSea(&s.position);
  return s;
}

void AimAtOwnFields(SightSource* s) {
  s->square = s->ownSquare;
  s->stamp = &s->ownStamp;
}

// ---- reading the tables file ----------------------------------------------------------------

struct TableText {
  std::string error;

  bool Fail(const std::string& why) {
    if (error.empty()) error = why;
    return false;
  }
};

// The integers of a value separated by commas and blanks; false at anything else.
bool Numbers(const char* text, std::vector<int32_t>* out) {
  const char* p = text;
  const char* end = text + std::strlen(text);
  while (p < end) {
    if (*p == ',' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
      ++p;
      continue;
    }
    int32_t v = 0;
    auto [next, ec] = std::from_chars(p, end, v);
    if (ec != std::errc() || (next < end && !std::strchr(", \t\r\n", *next))) return false;
    out->push_back(v);
    p = next;
  }
  return true;
}

bool ReadCount(const VksNode* node, const char* key, int cap, int* out, TableText* r) {
  *out = 0;
  const char* value = Vks_GetString(node, key);
  if (!value) return true;
  std::vector<int32_t> n;
  if (!Numbers(value, &n) || n.size() != 1) return r->Fail(std::string(key) + " is not a number");
  if (n[0] < 0 || n[0] > cap) return r->Fail(std::string(key) + " " + std::to_string(n[0]) + " is outside 0.." + std::to_string(cap));
  *out = n[0];
  return true;
}

// One line's pairs; a count past the pairs given takes the pairs there are, a lone last
// number is no pair.
bool ReadLine(const char* value, std::vector<LosPoint>* pairs, TableText* r) {
  std::vector<int32_t> n;
  if (!Numbers(value, &n)) return r->Fail("a line holds something other than numbers");
  if (n.empty()) return true;
  if (n[0] < 0 || n[0] > kLosMaxLinePoints) return r->Fail("a line's count " + std::to_string(n[0]) + " is outside 0..256");
  const size_t k = std::min(size_t(n[0]), (n.size() - 1) / 2);
  for (size_t i = 0; i < k; ++i) {
    const int32_t a = n[1 + 2 * i], b = n[2 + 2 * i];
    if (std::abs(a) > kLosMaxOffset || std::abs(b) > kLosMaxOffset) return r->Fail("a point lies further than 1024 squares");
    pairs->push_back({int16_t(a), int16_t(b)});
  }
  return true;
}

bool ReadTable(const VksNode* node, LosTable* t, TableText* r) {
  int lines = 0;
  if (node && !ReadCount(node, "numlines", kLosMaxLines, &lines, r)) return false;
  std::vector<std::vector<LosPoint>> quarter(static_cast<size_t>(lines));
  for (int i = 0; i < lines; ++i) {
    const std::string key = "line" + std::to_string(i + 1);
    if (const char* value = Vks_GetString(node, key.c_str()); value && !ReadLine(value, &quarter[size_t(i)], r)) return false;
  }
  // The same line turned by quarter turns: (a, -b), (b, a), (-a, b), (-b, -a).
  std::map<std::tuple<uint32_t, int16_t, int16_t>, uint32_t> children;
  for (int turn = 0; turn < 4; ++turn) {
    for (const auto& line : quarter) {
      uint32_t parent = kLosNoParent;
      for (size_t j = 0; j < line.size(); ++j) {
        const int16_t a = line[j].dx, b = line[j].dz;
        const LosPoint turned[4] = {{a, int16_t(-b)}, {b, a}, {int16_t(-a), b}, {int16_t(-b), int16_t(-a)}};
        const LosPoint p = turned[turn];
        auto [it, added] = children.try_emplace({parent, p.dx, p.dz}, uint32_t(t->nodes.size()));
        if (added) t->nodes.push_back({p.dx, p.dz, uint16_t(j + 1), parent, 0});
        ++t->nodes[it->second].lines;
        parent = it->second;
      }
    }
  }
  return true;
}

}  // namespace

// ---- tables ---------------------------------------------------------------------------------

int LosTables_Read(VksDocument* doc) {
  LosTables_Free();
  const VksNode* root = doc ? doc->root.get() : nullptr;
  TableText r;
  int count = 0;
  auto tables = std::make_unique<LosTables>();
  if (root && ReadCount(Vks_FindChild(root, "TABLEINFO"), "numtables", kLosMaxTables, &count, &r)) {
    tables->tables.resize(size_t(count));
    for (int n = 0; n < count; ++n) {
      const std::string name = "TABLE" + std::to_string(n + 1);
      if (!ReadTable(Vks_FindChild(root, name.c_str()), &tables->tables[size_t(n)], &r)) break;
    }
  }
  if (!r.error.empty()) {
    std::fprintf(stderr, "gamedata\\los.vks refused: %s\n", r.error.c_str());
    return 0;
  }
  L().tables = tables.release();
  return 1;
}

void LosTables_Load() {
  LosTables_Free();
  BuildMasks();
  char path[kGameDataPathMax];
  if (!GameData_MakePath(path, "gamedata", "los", "VKS")) return;
  VksDocument doc;
  Vks_InitDocument(&doc);
  if (Vks_LoadFile(&doc, path)) LosTables_Read(&doc);
  Vks_DestroyDocument(&doc);
}

void LosTables_Free() {
  delete L().tables;
  L().tables = nullptr;
}

int LosTables_Count() { return L().tables ? int(L().tables->tables.size()) : 0; }

// ---- the height grid ------------------------------------------------------------------------

void Los_BuildHeightGrid() {
  LosState& l = L();
  const MapState& m = M();
  Mem_Free(l.heightGrid);
  l.heightGrid = nullptr;
  l.gridWidth = l.gridHeight = 0;
  const int32_t gw = m.widthCells / 2, gh = m.heightCells / 2;
  if (!m.cells || gw <= 0 || gh <= 0) return;
  const size_t entries = (size_t(gw) * size_t(gh) + 7) & ~size_t(7);
  uint8_t* grid = static_cast<uint8_t*>(Mem_Alloc("LOS HEIGHT GRID", 2 * entries));
  if (!grid) return;
  for (size_t i = 0; i < entries; ++i) {
    grid[2 * i] = 0;
    grid[2 * i + 1] = 255;
  }
  auto take = [](uint8_t* e, int v) {
    e[0] = uint8_t(std::max<int>(e[0], v));
    e[1] = uint8_t(std::min<int>(e[1], v));
  };
  for (int32_t j = 0; j < m.widthCells; ++j) {
    uint8_t* remembered[2] = {};
    for (int32_t k = 0; k < m.heightCells; ++k) {
      const int t = m.cells[size_t(k) * m.widthCells + j].height;
      const int u = 16 * k - t / 2;
      if (u >= 0) {
        const int r = u / 32;
        const int v = t * (32 * r + 31) / (u + 31);
        for (uint8_t* e : remembered)
          if (e) take(e, v);
        remembered[0] = remembered[1] = nullptr;
        // The squares left and right of the corner; one when both are the same.
        const int32_t columns[2] = {(j - 1) / 2, j / 2};
        for (int i = 0; i < 2 && !(i == 1 && columns[1] == columns[0]); ++i)
          if (r < gh && columns[i] >= 0 && columns[i] < gw) remembered[i] = grid + 2 * (size_t(r) * gw + columns[i]);
        for (uint8_t* e : remembered)
          if (e) take(e, v);
      }
      for (uint8_t* e : remembered)
        if (e) take(e, t);
    }
  }
  for (size_t i = 0; i < entries; ++i) {
    const int high = grid[2 * i], low = grid[2 * i + 1];
    grid[2 * i] = uint8_t(std::max<int>(m.seaLevel, (low + 2 * high) / 3));
    grid[2 * i + 1] = uint8_t(std::max<int>(m.seaLevel, (high + 2 * low) / 3));
  }
  l.heightGrid = grid;
  l.gridWidth = gw;
  l.gridHeight = gh;
}

void Los_FreeMap() {
  LosState& l = L();
  Mem_Free(l.heightGrid);
  l.heightGrid = nullptr;
  l.gridWidth = l.gridHeight = 0;
  l.sourceCount = 0;
}

bool Los_GetGridHeights(int32_t sx, int32_t sz, uint8_t* high, uint8_t* low) {
  if (!L().heightGrid || !InsideGrid(sx, sz)) return false;
  const uint8_t* e = L().heightGrid + 2 * (size_t(sz) * L().gridWidth + sx);
  *high = e[0];
  *low = e[1];
  return true;
}

uint16_t Los_GetSightCount(const Player* player, int32_t sx, int32_t sz) {
  if (!player || !player->losBuffer || uint32_t(sx) >= uint32_t(player->losWidth) ||
      uint32_t(sz) >= uint32_t(player->losHeight))
    return 0;
  return player->losBuffer[size_t(sz) * size_t(player->losWidth) + size_t(sx)];
}

// ---- the stamping steps ---------------------------------------------------------------------

void Los_StampSight(SightSource* source) {
  if (SightOn()) Count(source, true);
}

// Only what a stamp put there is taken away: with line of sight off nothing was stamped, and a
// table source with stamp byte 0 stamped nothing.
void Los_UnstampSight(SightSource* source) {
  if (!SightOn() || (TableMethod() && *source->stamp == 0)) return;
  Count(source, false);
}

void Los_MapArea(SightSource* source) {
  if (!source->player || (TableMethod() && *source->stamp == 0)) return;
  MapOp op(source->player);
  if (!op.words) return;
  Walk(source, op);
  if (op.added) Notice(source->player);
}

void Los_Restamp(SightSource* s) {
  if (!TableMethod()) {
    const int picture = PictureFor(s->sightDistance);
    const int16_t x = PictureSquareX(s, Mask(picture)), z = PictureSquareZ(s, Mask(picture));
    if (x == s->square[0] && z == s->square[1] && picture == *s->stamp) return;
    Los_UnstampSight(s);
    s->square[0] = x;
    s->square[1] = z;
    *s->stamp = uint8_t(picture);
  } else {
    const int eye = EyeOf(s);
    const int16_t x = int16_t(s->position.x >> 16 >> 5), z = int16_t(((s->position.z >> 16) - eye / 2) >> 5);
    // A source that stamped nothing yet (stamp byte 0) is never skipped, or a first stamp at a
    // low eye on the stored square would leave it blind.
    if (*s->stamp != 0 && x == s->square[0] && z == s->square[1] && std::abs(eye - *s->stamp) <= 5) return;
    Los_UnstampSight(s);
    s->square[0] = x;
    s->square[1] = z;
    if (!InsideGrid(x, z)) {
      *s->stamp = 0;
      return;
    }
    *s->stamp = uint8_t(eye);
  }
  StampAndMap(s, MappingOn());
}

void Los_StampSource(SightSource* source) {
  if (SightOn()) FirstStamp(source);
}

// ---- units and temporary sources ------------------------------------------------------------

void Los_StampUnit(Unit* unit) {
  if (!SightOn() || !unit->owner) return;
  SightSource s = UnitSource(unit);
  FirstStamp(&s);
}

void Los_UpdateUnit(Unit* unit) {
  if (!unit->owner) return;
  SightSource s = UnitSource(unit);
  Los_Restamp(&s);
}

void Los_UnstampUnit(Unit* unit) {
  if (!unit->owner) return;
  SightSource s = UnitSource(unit);
  Los_UnstampSight(&s);
}

void Los_AddSightSource(const Vec3i* position, int16_t distance, uint8_t eyeHeight, int32_t duration) {
  LosState& l = L();
  Player* viewer = Viewer();
  if (!SightOn() || !viewer || l.sourceCount >= kMaxSightSources) return;
  SightSource& s = l.sources[l.sourceCount++];
  s = SightSource{};
  s.player = viewer;
  AimAtOwnFields(&s);
  s.sightDistance = distance;
  s.eyeHeight = eyeHeight;
  s.position = *position;
  RaiseToSea(&s.position);
  s.endTick = G().clock.gameTime + duration;
  FirstStamp(&s);
}

void Los_ExpireSightSources() {
  LosState& l = L();
  const int32_t now = G().clock.gameTime;
  int32_t kept = 0;
  for (int32_t i = 0; i < l.sourceCount; ++i) {
    SightSource& s = l.sources[i];
    if (s.endTick < now) {
      Los_UnstampSight(&s);
      continue;
    }
    if (kept != i) {
      l.sources[kept] = s;
      AimAtOwnFields(&l.sources[kept]);
    }
    ++kept;
  }
  l.sourceCount = kept;
}

void Los_RebuildAll(int resetMapped) {
  MapState& m = M();
  if (resetMapped && m.mappedBits) {
    const uint16_t word = MappingOn() ? 0 : 0xFFFF;
    std::fill(m.mappedBits, m.mappedBits + (m.mappedBytes + 1) / 2, word);
  }
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = G().players[i];
    const bool counted = p.inUse && p.controller >= kControllerHuman && p.controller <= kControllerRemote &&
                         p.playerNumber != kNoPlayer;
    if (counted && p.losBuffer) std::fill(p.losBuffer, p.losBuffer + p.losSize, uint16_t(SightOn() ? 0 : 1));
  }
  BuildMasks();
  if (SightOn()) {
    for (uint32_t n = 0; G().units && n < G().unitCount; ++n) {
      Unit* u = &G().units[n];
      if (u->typeIndex == 0 || !u->owner) continue;
      SightSource s = UnitSource(u);
      FirstStamp(&s);
    }
    // The temporary sources are stamped again too: they are unstamped when they expire, and
    // the counters they were in have just been cleared.
    for (int32_t i = 0; i < L().sourceCount; ++i) FirstStamp(&L().sources[i]);
  }
  m.flags &= ~kMapFlagFogPictureCurrent;
  G().radar.flags |= kRadarFlagRebuildMapped;
  Radar_UpdateMapped();
  Radar_DrawUnits();
}
