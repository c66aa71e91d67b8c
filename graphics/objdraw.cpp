/*
 * Draws units and 3D features from their models: the pieces are turned into object space, rendered
 * into a cached picture, and that picture is put on the surface with its shadow. ObjDraw_DrawUnit
 * drives it, first updating the turned vertices when transformNeeded is set, then calling
 * DrawObject, which renders anew when useCount is 0 or a needed picture is gone. Moving pieces,
 * attached units and the build effect are merged each frame in the shared work frame, with a
 * height plane deciding what hides what. Pictures and shadows live in a memory cache that may take
 * them back, so their pointers must be tested again after each allocation. Where no picture or
 * plane exists, pieces are drawn straight onto the surface.
 */
#include "graphics/objdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "graphics/camera.h"
#include "graphics/depthpoly.h"
#include "graphics/primitives.h"
#include "orders/motion.h"
#include "world/map.h"
#include "world/scriptfile.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

constexpr uint8_t kClearColour = 1;  // the transparent colour of the pictures made here
constexpr int32_t kViewLeft = 128;   // the game view's screen origin
constexpr int32_t kViewTop = 32;
// In 16-bit angle units, where 65536 is a full circle; smaller turns keep the present vertices and
// picture.
constexpr int kTurnThreshold = 7;
constexpr int kUnlitShade = 15;

// Direction towards the light, used as it stands without being scaled to length 1, so its length
// also sets the strength of the shading.
float g_light[3] = {-0.8f, 1.0f, 0.25f};

// ---- Creation ---------------------------------------------------------------------------------

// An object whose record i holds model piece order[i], linked like the model's pieces.
ObjectState* Build(Model* model, const std::vector<int>& order, Unit* owner) {
  // The order must name each model piece exactly once; slotOf is its inverse, from model index to
  // record. The new state has transformNeeded set and useCount 0, so the first draw transforms and
  // renders it.
  ObjectState* s = new ObjectState{};
  s->owner = owner;
  s->transformNeeded = 1;
  s->pieceCount = int32_t(order.size());
  s->pieces = new ObjectPiece[order.size()]{};
  std::vector<int> slotOf(order.size());
  for (size_t i = 0; i < order.size(); ++i) slotOf[size_t(order[i])] = int(i);
  // The model's links are pointers into its piece array, so the distance from the start gives the
  // model index, and slotOf the record. A null link stays null.
  auto recordOf = [&](const ModelPiece* p) -> ObjectPiece* {
    return p ? &s->pieces[slotOf[size_t(p - model->pieces.data())]] : nullptr;
  };
  for (size_t i = 0; i < order.size(); ++i) {
    ModelPiece* p = &model->pieces[size_t(order[i])];
    ObjectPiece& o = s->pieces[i];
    o.piece = p;
    o.vertices.assign(p->vertices, p->vertices + p->vertexCount);
    // Pieces with fewer than three vertices have no face to fill; they still take part in the
    // transform as parents or joints.
    o.flags = kPieceCached | kPieceLit | (p->vertexCount >= 3 ? kPieceDrawable : 0);
    o.parent = recordOf(p->parent);
    o.sibling = recordOf(p->sibling);
    o.child = recordOf(p->child);
  }
  if (!order.empty()) s->root = recordOf(Model_Root(model));
  return s;
}

// ---- Transform --------------------------------------------------------------------------------

Vec3i AddVec(Vec3i a, int32_t x, int32_t y, int32_t z) {
  // Added as unsigned so that an overflow wraps instead of being undefined.
  return {int32_t(uint32_t(a.x) + uint32_t(x)), int32_t(uint32_t(a.y) + uint32_t(y)),
          int32_t(uint32_t(a.z) + uint32_t(z))};
}

// The piece's position goes through the same turns and shifts as its vertices, so it ends where
// the piece's own origin lies within the object.
void Move(ObjectPiece* p, const int16_t angles[3], const Vec3i& t) {
  Math_RotateVector3(&p->position, &p->position, angles);
  p->position = AddVec(p->position, t.x, t.y, t.z);
  for (Vec3i& v : p->vertices) {
    Math_RotateVector3(&v, &v, angles);
    v = AddVec(v, t.x, t.y, t.z);
  }
}

// The piece and all its descendants.
void MoveSubtree(ObjectPiece* p, const int16_t angles[3], const Vec3i& t) {
  Move(p, angles, t);
  for (ObjectPiece* c = p->child; c; c = c->sibling) MoveSubtree(c, angles, t);
}

// Children first, so that each vertex is turned by its own piece, then by every ancestor.
void TransformLevel(ObjectState* s, ObjectPiece* first, bool top) {
  // With a root, a child and a grandchild, the grandchild's vertices are moved three times: by its
  // own angles, by the child's, then by the root's. Going parent first would turn them about axes
  // that had not been put in place yet.
  for (ObjectPiece* p = first; p; p = p->sibling) {
    TransformLevel(s, p->child, false);
    int16_t angles[3] = {int16_t(p->angleZ), int16_t(p->angleY), int16_t(p->angleX)};
    // The object's own turn is added just at the root's level, from where MoveSubtree carries it
    // to every descendant. The sums are cut to 16 bits, which is the right wrap for angles.
    if (top) {
      angles[0] = int16_t(angles[0] + s->angleX);
      angles[1] = int16_t(angles[1] + s->heading);
      angles[2] = int16_t(angles[2] + s->angleZ);
    }
    const ModelPiece* m = p->piece;
    // Turning comes before shifting, so the piece spins about its own origin; the shift is the
    // model's fixed offset plus the movable offset of the record.
    MoveSubtree(p, angles, AddVec({p->offsetX, p->offsetY, p->offsetZ}, m->offsetX, m->offsetY, m->offsetZ));
  }
}

// The difference is taken in 16 bits, so passing zero is no jump: stored -2 and now 6 differ by 8
// and count as turned, stored -1 and now 3 differ by 4 and do not.
bool Turned(int16_t stored, uint16_t now) { return std::abs(int16_t(now - uint16_t(stored))) > kTurnThreshold; }

bool CarriedInside(const Unit* u) { return (u->flags & kUnitFlagCarriedOutOfSight) != 0; }

// Step 1 of the transform for one unit: a turn of more than 7 units asks for a new transform
// and, when the root is in the cached picture, a new picture.
void CheckTurn(Unit* u) {
  // The comparison is with the angles last accepted, not those of the previous frame, so a slow
  // turn adds up until it passes the threshold. The three angles are then taken over together.
  ObjectState* s = u->objectState;
  if (!s) return;
  if (!Turned(s->angleX, u->angles[0]) && !Turned(s->heading, u->angles[1]) && !Turned(s->angleZ, u->angles[2]))
    return;
  s->angleX = int16_t(u->angles[0]);
  s->heading = int16_t(u->angles[1]);
  s->angleZ = int16_t(u->angles[2]);
  s->transformNeeded = 1;
  if (s->root && (s->root->flags & kPieceCached)) s->useCount = 0;
}

void Transform(ObjectState* s) {
  if (!s->transformNeeded) return;
  // Starts again from the model's vertices, because the turns are made in place; going on from the
  // last result would apply old turns twice and pile up rounding errors.
  for (int32_t i = 0; i < s->pieceCount; ++i) {
    ObjectPiece& p = s->pieces[i];
    p.vertices.assign(p.piece->vertices, p.piece->vertices + p.piece->vertexCount);
    p.position = {0, 0, 0};
  }
  TransformLevel(s, s->root, true);
  s->transformNeeded = 0;
}

// The attached units that are drawn with their transporter.
template <class Visit>
void ForEachAttached(Unit* u, Visit visit) {
  for (Unit* c = u->firstCargo; c; c = c->nextLink)
    if (!CarriedInside(c) && c->objectState) visit(c);
}

// ---- Unit properties --------------------------------------------------------------------------

uint32_t TypeFlags(const Unit* u) { return u->type ? u->type->flags : 0; }
bool IsBuilding(const Unit* u) { return (u->flags & kUnitFlagBuilding) != 0; }
bool IsDigger(const Unit* u) { return (TypeFlags(u) & kUnitDigger) != 0; }
bool UnderConstruction(const Unit* u) { return u->buildFractionLeft != 0.0f; }
int HeightBase(const Unit* u) { return IsDigger(u) ? kHeightBaseDigger : kHeightBase; }
// A cloaked unit, and every object while a debug display shows the ground beneath.
bool Translucent(const Unit* u) {
  return (u->activity & kActivityCloaked) != 0 || g_gameState->inGameFrame.debugDisplay != 0;
}
uint16_t Options() { return g_gameState->settings.displayOptions; }
// The shift rounds down, also below zero: -0.5 gives -1.
int32_t Whole(int32_t v) { return v >> 16; }

int OwnerLogo(const Unit* u) { return u->owner && u->owner->info ? u->owner->info[kNetInfoLogo] : 0; }

// ---- Pieces and textures ----------------------------------------------------------------------

// Pieces chosen by the selector: 1 cached, 0 per-frame, -1 all.
bool Selected(const ObjectPiece& p, int pieces) {
  if (!(p.flags & kPieceDrawable)) return false;
  if (pieces < 0) return true;
  return ((p.flags & kPieceCached) != 0) == (pieces == 1);
}

// The selection primitive comes first and is never drawn.
int FirstDrawnPrimitive(const ModelPiece* m) { return m->selection != -1 ? 1 : 0; }

// The texture of a four-point primitive; null when it has none that can be drawn.
const AnmFrame* TextureOf(const ModelPrimitive& pr, int logo, bool frame0) {
  // A fixed texture is a frame of its own. An animated one uses its sequence in one of three ways:
  // the owner's logo number picks the frame, frame 0 is forced for still pictures, or the cursor
  // tells the current frame.
  if (!(pr.flags & kPrimitiveAnimated)) return pr.slot == TextureSlot::Frame ? pr.textureFrame : nullptr;
  if (pr.slot != TextureSlot::Cursor) return nullptr;
  AnmSequence* seq = pr.textureCursor.sequence;
  if (pr.flags & kPrimitiveLogo) return Anm_SequenceFrame(seq, logo);
  return frame0 ? Anm_SequenceFrame(seq, 0) : Anm_CursorFrame(&pr.textureCursor);
}

// The quad fillers are given one plain block of pixels, so compressed frames and frames made of
// sub-frames are left out.
bool PlainTexture(const AnmFrame* f) { return f && f->pixels && !f->compressed && !f->subFrameCount; }

// Picture coordinates of an object-space vertex (origin not yet added).
int32_t Column(const Vec3i& v) { return Whole(v.x); }
// Up the screen is positive z, and height lifts a point by half its pixels: z = -10 and y = 6 give
// row 10 - 3 = 7. The negation is unsigned because the lowest int32_t has no positive counterpart.
int32_t Row(const Vec3i& v) { return Whole(int32_t(0u - uint32_t(v.z))) - (Whole(v.y) >> 1); }

// Sides are kept in 64 bits so that extreme vertices cannot overflow before FitsFrame tests them.
// Columns -3 to 7 give a width of 14; with the origin 2 - minX = 5 they land on 2 to 12. With no
// point added both sides are 4.
struct Bounds {
  int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool any = false;
  void Add(int64_t x, int64_t y) {
    if (!any) minX = maxX = x, minY = maxY = y, any = true;
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  int64_t Width() const { return maxX - minX + 4; }
  int64_t Height() const { return maxY - minY + 4; }
};

// The picture rectangle of the drawable pieces, 2 pixels of margin on every side.
Bounds PictureBounds(const ObjectState* s) {
  // Pieces outside the cached picture count too, so that there is room for them when they are
  // later rendered over a copy of it.
  Bounds b;
  for (int32_t i = 0; i < s->pieceCount; ++i) {
    const ObjectPiece& p = s->pieces[i];
    if (!(p.flags & kPieceDrawable)) continue;
    for (const Vec3i& v : p.vertices) b.Add(Column(v), Row(v));
  }
  return b;
}

// AnmFrame keeps its sides in 16 bits, so a larger box must be refused before the cast.
bool FitsFrame(const Bounds& b) { return b.Width() <= 0xFFFF && b.Height() <= 0xFFFF; }

// ---- Render into a frame ----------------------------------------------------------------------

// How a frame render places vertices: the frame's origin, a scale of 1 or 2 for columns and
// rows (heights stay single), the height base.
struct Placement {
  int32_t originX, originY, scale, base;
  GfxVertex Place(const Vec3i& v) const {
    // The third value is what goes into the height plane: whole pixels of height plus the base.
    // Levels handed to the cut and tint calls must include the same base.
    return {(Column(v) + originX) * scale, (Row(v) + originY) * scale, Whole(v.y) + base};
  }
};

// One buffer shared by the piece renders to save allocations; its contents last only until the
// next primitive resizes and refills it.
std::vector<GfxVertex>& Scratch() {
  static std::vector<GfxVertex> points;
  return points;
}

// Face normals of the piece's primitives and the mean normal of each vertex.
struct Normals {
  std::vector<float> vertex;  // 3 per vertex
};

void FaceNormal(const ObjectPiece& p, const ModelPrimitive& pr, float out[3]) {
  // Straight up is the answer for faces without a usable normal: fewer than three indices,
  // repeated indices, or points on one line.
  out[0] = 0.0f, out[1] = 1.0f, out[2] = 0.0f;
  if (pr.indexCount < 3) return;
  const uint16_t a = pr.indices[0], b = pr.indices[1], c = pr.indices[2];
  if (a == b || b == c || a == c) return;
  const Vec3i &v0 = p.vertices[a], &v1 = p.vertices[b], &v2 = p.vertices[c];
  const double ux = double(v0.x) - v1.x, uy = double(v0.y) - v1.y, uz = double(v0.z) - v1.z;
  const double wx = double(v2.x) - v1.x, wy = double(v2.y) - v1.y, wz = double(v2.z) - v1.z;
  // The cross product of v0 - v1 and v2 - v1, so the order of the indices decides which side is
  // the front: (0,0,1) and (1,0,0) give (0,1,0), up. Doubles are used since products of two 16.16
  // differences outgrow 32 bits.
  const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Three distinct points on one line have no normal: they count as facing up.
  if (!(len > 0.0) || !std::isfinite(len)) return;
  out[0] = float(nx / len), out[1] = float(ny / len), out[2] = float(nz / len);
}

// Each vertex gets the mean normal of the faces that use it, so neighbouring faces shade smoothly
// into each other. Pieces without the lit flag get the same shade everywhere.
std::vector<int32_t> VertexShades(const ObjectPiece& p) {
  const ModelPiece* m = p.piece;
  std::vector<int32_t> shades(p.vertices.size(), kUnlitShade);
  if (!(p.flags & kPieceLit)) return shades;
  std::vector<float> sum(p.vertices.size() * 3, 0.0f);
  std::vector<int32_t> uses(p.vertices.size(), 0);
  for (int k = FirstDrawnPrimitive(m); k < m->primitiveCount; ++k) {
    const ModelPrimitive& pr = m->primitives[k];
    float n[3];
    FaceNormal(p, pr, n);
    for (int i = 0; i < pr.indexCount; ++i) {
      const uint16_t v = pr.indices[i];
      for (int j = 0; j < 3; ++j) sum[size_t(v) * 3 + j] += n[j];
      ++uses[v];
    }
  }
  for (size_t v = 0; v < p.vertices.size(); ++v) {
    // No drawn face uses this vertex, so there is nothing to divide by.
    if (!uses[v]) {
      shades[v] = 0;
      continue;
    }
    float dot = 0.0f;
    for (int j = 0; j < 3; ++j) dot += sum[v * 3 + j] / float(uses[v]) * g_light[j];
    // The mask keeps the result within 0 to 31, negative values wrapping to the upper end. Under
    // the default light a normal straight up gives 5 x 1.0 = 5, one straight down gives -5, which
    // becomes 27.
    shades[v] = int32_t(std::trunc(5.0f * dot)) & 31;
  }
  return shades;
}

// One piece into a frame; shades null renders unlit.
void RenderPiece(AnmFrame* target, const ObjectPiece& p, const Placement& at, const int32_t* shades, int logo,
                 bool frame0) {
  const ModelPiece* m = p.piece;
  std::vector<GfxVertex>& points = Scratch();
  for (int k = FirstDrawnPrimitive(m); k < m->primitiveCount; ++k) {
    const ModelPrimitive& pr = m->primitives[k];
    const bool flat = (pr.flags & kPrimitivePlainColour) != 0;
    const AnmFrame* texture = nullptr;
    if (!flat) {
      // Textures are mapped onto four corners, so a primitive with another number of points is
      // drawn only in plain colour.
      texture = pr.indexCount == 4 ? TextureOf(pr, logo, frame0) : nullptr;
      if (!PlainTexture(texture)) continue;
    }
    if (pr.indexCount < 3) continue;
    points.resize(size_t(pr.indexCount));
    for (int i = 0; i < pr.indexCount; ++i) points[i] = at.Place(p.vertices[pr.indices[i]]);
    if (!shades) {
      if (flat) Gfx_FillPolygonDepth(target, points.data(), pr.indexCount, uint8_t(pr.colour));
      else Gfx_DrawTexturedQuadDepth(target, texture, points.data(), nullptr);
      continue;
    }
    // Shades belong to vertices, so they are looked up through the primitive's indices, in step
    // with the points.
    std::vector<GfxShadedVertex> lit(size_t(pr.indexCount));
    for (int i = 0; i < pr.indexCount; ++i)
      lit[i] = {points[i].x, points[i].y, points[i].z, shades[pr.indices[i]]};
    if (flat) Gfx_FillPolygonShaded(target, lit.data(), pr.indexCount, uint8_t(pr.colour));
    else Gfx_DrawTexturedQuadShaded(target, texture, lit.data(), nullptr);
  }
}

// ---- Direct drawing on a surface --------------------------------------------------------------

GfxPoint Project(const Vec3i& position, const Vec3i& v, int32_t viewX, int32_t viewY) {
  // Position and vertex are added before the fraction is dropped, in 64 bits so the sum cannot
  // overflow. Depth is subtracted because object z runs up the screen while world z runs down it.
  const int64_t x = (int64_t(position.x) + v.x) >> 16;
  const int64_t y = (int64_t(position.y) + v.y) >> 16;
  const int64_t z = (int64_t(position.z) - v.z) >> 16;
  // Held to a quarter of the int32_t range, so differences between two projected points still fit
  // in 32 bits.
  return {int32_t(std::clamp<int64_t>(x - viewX + kViewLeft, INT32_MIN / 4, INT32_MAX / 4)),
          int32_t(std::clamp<int64_t>(z - (y >> 1) - viewY + kViewTop, INT32_MIN / 4, INT32_MAX / 4))};
}

// Works without a height plane: primitives are painted in model order, later ones over earlier
// ones.
void DrawPrimitivesDirect(Surface* surface, const ModelPiece* m, const Vec3i* vertices, int32_t vertexCount,
                          const Vec3i& position, int logo, int32_t viewX, int32_t viewY, bool frame0) {
  std::vector<GfxPoint> points;
  for (int k = FirstDrawnPrimitive(m); k < m->primitiveCount; ++k) {
    const ModelPrimitive& pr = m->primitives[k];
    const bool flat = (pr.flags & kPrimitivePlainColour) != 0;
    if (!flat && pr.indexCount != 4) continue;
    points.resize(size_t(std::max(pr.indexCount, 0)));
    bool inside = true;
    for (int i = 0; i < pr.indexCount && inside; ++i) {
      // The vertex array may come from outside with its own count, so a primitive pointing past
      // its end is skipped whole.
      inside = pr.indices[i] < vertexCount;
      if (inside) points[i] = Project(position, vertices[pr.indices[i]], viewX, viewY);
    }
    if (!inside) continue;
    if (flat) {
      if (pr.indexCount >= 3) Gfx_FillPolygon(surface, points.data(), pr.indexCount, uint8_t(pr.colour));
      continue;
    }
    const AnmFrame* texture = TextureOf(pr, logo, frame0);
    if (PlainTexture(texture)) Gfx_DrawTexturedQuad(surface, texture, points.data(), nullptr);
  }
}

void DrawPieceDirect(Surface* surface, const Unit* u, const ObjectPiece& p, int32_t viewX, int32_t viewY,
                     bool frame0) {
  DrawPrimitivesDirect(surface, p.piece, p.vertices.data(), int32_t(p.vertices.size()), u->position, OwnerLogo(u),
                       viewX, viewY, frame0);
}

// Every drawable piece, or only those outside the cached picture.
void DrawPiecesDirect(Surface* surface, const Unit* u, bool perFrameOnly, int32_t viewX, int32_t viewY,
                      bool frame0) {
  // Uses the vertices of the last Transform, so that has to run first; the callers here see to it
  // for the unit and for attached ones.
  const ObjectState* s = u->objectState;
  for (int32_t i = 0; i < s->pieceCount; ++i) {
    const ObjectPiece& p = s->pieces[i];
    if (!(p.flags & kPieceDrawable) || (perFrameOnly && (p.flags & kPieceCached))) continue;
    DrawPieceDirect(surface, u, p, viewX, viewY, frame0);
  }
}

// ---- Frames in ordinary memory ----------------------------------------------------------------

// An uncompressed frame with a second plane, owned here.
struct OwnedFrame {
  // The vector holds the pixels and, behind them, the plane; frame merely points into it, so it
  // must not be used after the OwnedFrame is gone.
  std::vector<uint8_t> data;
  AnmFrame frame{};
  OwnedFrame(int width, int height, bool withPlane) {
    const size_t n = size_t(width) * size_t(height);
    data.assign(withPlane ? 2 * n : n, kClearColour);
    frame.width = uint16_t(width), frame.height = uint16_t(height), frame.transparent = kClearColour;
    frame.pixels = data.data();
    if (withPlane) std::fill(data.begin() + ptrdiff_t(n), data.end(), 0), frame.plane = data.data() + n;
  }
  // A copy of a frame with plain pixels.
  explicit OwnedFrame(const AnmFrame& from) : OwnedFrame(from.width, from.height, from.plane != nullptr) {
    const size_t n = size_t(from.width) * from.height;
    std::memcpy(frame.pixels, from.pixels, n);
    if (from.plane) std::memcpy(frame.plane, from.plane, n);
    frame.originX = from.originX, frame.originY = from.originY, frame.transparent = from.transparent;
  }
};

bool PlainFrame(const AnmFrame* f) { return f && f->pixels && !f->compressed && !f->subFrameCount; }

void DrawPicture(Surface* surface, const AnmFrame* f, int32_t x, int32_t y, bool blended) {
  if (blended) Anm_DrawFrameBlended(surface, f, x, y);
  else Anm_DrawFrame(surface, f, x, y);
}

// The build effect's colour for a cycling value.
uint8_t CycleColour(int64_t c) {
  // Runs up and down without a jump: 0 to 15 give 160 to 175, 16 to 31 give 175 back to 160, and
  // 32 starts again at 160.
  const int m = int(c % 16);
  return uint8_t((c & 16) ? 175 - m : 160 + m);
}

// What happens to a pixel: made clear, left alone, or painted with the first or second cycling
// colour.
enum class Choice : uint8_t { Transparent, Unchanged, First, Second };

// Splits the heights in three: a band of up to four units just under level, the part below it and
// the part from level upwards.
struct EffectStep {
  int32_t level;
  Choice below, band, above;
};

// Five phases by what is left to build, g running from 255 down to 0: two sweeps of a band falling
// through an empty shape, a rise that fills it with colour, a rise that reveals the real picture,
// and a last falling band over the finished picture.
EffectStep BuildEffectStep(int g) {
  using C = Choice;
  if (g >= 236) return {(g - 235) * 255 / 20, C::Transparent, C::First, C::Transparent};
  if (g >= 201) return {(g - 200) * 255 / 35, C::Transparent, C::First, C::Transparent};
  // The cast wraps a negative number into 0 to 255 and so makes the level rise while g falls: g =
  // 200 gives -256, which is 0, and g = 116 gives -4, which is 252.
  if (g >= 116) return {uint8_t((115 - g) * 255 / 85 - 1), C::First, C::Second, C::Transparent};
  if (g >= 31) return {uint8_t((30 - g) * 255 / 85 - 1), C::Unchanged, C::Second, C::First};
  return {g * 255 / 30, C::Unchanged, C::First, C::Unchanged};
}

// The frame's pixels as a surface for the down-sampling.
Surface SurfaceOf(const AnmFrame* f) {
  Surface s{};
  Anm_SurfaceFromFrame(&s, f);
  return s;
}

}  // namespace

// Swapping with an empty vector gives the memory back, which clear would not promise; a later
// render just allocates again.
void ObjDraw_FreeScratchBuffers() { std::vector<GfxVertex>().swap(Scratch()); }

// ---- Object states ----------------------------------------------------------------------------

ObjectState* ObjDraw_CreateObjectState(Model* model) {
  // Records follow the model's own order and have no owner yet; ObjDraw_DrawUnit fills that in at
  // the first draw. A null model gives a state without pieces.
  std::vector<int> order(size_t(model ? Model_PieceCount(model) : 0));
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  return Build(model, order, nullptr);
}

// Record i must be the piece the script calls number i. For model pieces base, turret, barrel and
// script names turret, base, the records are turret, base, then barrel, which no name claimed.
ObjectState* ObjDraw_CreateScriptedObjectState(Model* model, const ScriptFile* file, Unit* owner) {
  const size_t count = size_t(model ? Model_PieceCount(model) : 0);
  std::vector<int> order(count, -1);
  std::vector<bool> placed(count, false);
  for (size_t i = 0; file && i < count && i < file->pieceNames.size(); ++i) {
    const int m = Model_FindPiece(model, file->pieceNames[i]);
    // A name that is unknown, or whose piece is already taken, leaves its slot at -1 for the
    // second pass, so no piece appears twice.
    if (m >= 0 && !placed[size_t(m)]) order[i] = m, placed[size_t(m)] = true;
  }
  size_t next = 0;
  for (int& slot : order) {
    if (slot >= 0) continue;
    while (placed[next]) ++next;
    slot = int(next);
    placed[next] = true;
  }
  return Build(model, order, owner);
}

void ObjDraw_FreeObjectState(ObjectState* state) {
  if (!state) return;
  // The cache holds the addresses of these two pointers and would write into freed memory if the
  // state went first.
  if (g_gameState && g_gameState->unitTypes.composite) {
    CMemoryCache& cache = g_gameState->unitTypes.composite->cache;
    cache.ForgetOwner(&state->picture);
    cache.ForgetOwner(&state->shadow);
  }
  delete[] state->pieces;
  delete state;
}

void ObjDraw_UpdateUnitObject(Unit* unit) {
  ObjectState* s = unit ? unit->objectState : nullptr;
  if (!s) return;
  CheckTurn(unit);
  // Attached units have their angles checked here, but their vertices are transformed only where
  // they are drawn.
  ForEachAttached(unit, CheckTurn);
  Transform(s);
}

void ObjDraw_DrawUnit(Surface* surface, Unit* unit) {
  // A carried unit is skipped because its transporter draws it.
  if (!unit || !unit->objectState || unit->transporter) return;
  ObjDraw_UpdateUnitObject(unit);
  CompositeBuffer* c = g_gameState->unitTypes.composite;
  if (!c) return;
  // A 3D feature's state is drawn through the feature pseudo-unit, which becomes its owner.
  if (!unit->objectState->owner) unit->objectState->owner = unit;
  c->DrawObject(unit->objectState, surface);
}

void ObjDraw_SetLightVector(int32_t a, int32_t b, int32_t c) {
  // The arguments are hundredths: 100 means 1.0. Pictures already in the cache keep their old
  // shading until they are rendered again.
  g_light[0] = float(a * 0.01), g_light[1] = float(b * 0.01), g_light[2] = float(c * 0.01);
}

const float* ObjDraw_GetLightVector() { return g_light; }

// ---- The renderer -----------------------------------------------------------------------------

int CompositeBuffer::Init(uint32_t budget) {
  // Rounded up to whole blocks of 4096, so 5000 becomes 8192, and held to the largest such
  // multiple that an int32_t can carry.
  const uint32_t rounded = std::min<uint32_t>((budget + 4095u) / 4096u * 4096u, uint32_t(INT32_MAX) / 4096u * 4096u);
  if (!cache.Create(int32_t(rounded))) return 0;
  work = Anm_CreateFrameWithPlane("CompositeBuffer", kCompositeWorkSide, kCompositeWorkSide);
  if (!work) {
    // The two allocations stand or fall together, so a failed Init leaves no cache behind.
    cache.FreeBuffer();
    return 0;
  }
  work->transparent = kClearColour;
  return 1;
}

void CompositeBuffer::Free() {
  Mem_Free(work);
  work = nullptr;
  cache.FreeBuffer();
}

// For pieces that belong to no object state, drawn with the camera's current view. Without an
// owner logo textures show frame 0; animated ones keep running.
void ObjDraw_DrawPieceDirect(Surface* surface, const ModelPiece* piece, const Vec3i* vertices, int32_t vertexCount,
                             const Vec3i& position, const Unit* owner) {
  if (!piece || !vertices) return;
  const CameraState& view = g_gameState->camera;
  DrawPrimitivesDirect(surface, piece, vertices, vertexCount, position, owner ? OwnerLogo(owner) : 0, view.viewX,
                       view.viewY, false);
}

void CompositeBuffer::DrawObject(ObjectState* state, Surface* surface) {
  Unit* u = state ? state->owner : nullptr;
  if (!u) return;
  const bool building = IsBuilding(u);
  const int32_t speed = u->motion ? u->motion->speed : 0;
  // Textures stand still on a building that is not active and on a unit that is not moving.
  const bool staticTextures = building ? !(u->activity & kActivityActive) : speed == 0;
  const AnmFrame* picture = state->picture;
  // A use count of 0 asks for a new picture. Otherwise a building, or a type with the z-buffer
  // flag, gets one when the cache has taken its picture, and a building in a build step needs one
  // with a plane for the build effect. Other units without a picture are drawn directly until
  // their next turn.
  const bool rebuild = state->useCount == 0 || (building && !picture) ||
                       (building && UnderConstruction(u) && (u->flags & kUnitFlagBuildStep) && picture &&
                        !picture->plane) ||
                       ((TypeFlags(u) & kUnitZBuffer) && !picture);
  if (rebuild) {
    // The old shadow shows the old shape; clearing it makes DrawCachedObject build another.
    state->shadow = nullptr;
    RenderImage(state, 0, 1);
  }
  const CameraState& view = g_gameState->camera;
  if (state->picture) DrawCachedObject(surface, state, view.viewX, view.viewY, staticTextures);
  else DrawPiecesDirect(surface, u, false, view.viewX, view.viewY, staticTextures);
  // Counted even when rendering failed, so the reset made by CheckTurn is used up by one draw.
  ++state->useCount;
}

int CompositeBuffer::RenderImage(ObjectState* state, int withPlane, int pieces) {
  Unit* u = state->owner;
  if (!u || !cache.BufferSize()) return 0;
  const Bounds b = PictureBounds(state);
  if (!FitsFrame(b)) return 0;
  // Heights are kept when the caller asks, when the type wants them, and during construction,
  // where the build effect works by height.
  const bool plane = withPlane || (TypeFlags(u) & kUnitZBuffer) || UnderConstruction(u);
  const int w = int(b.Width()), h = int(b.Height());
  if (!(plane ? cache.AllocPictureWithPlane(&state->picture, w, h) : cache.AllocPicture(&state->picture, w, h)))
    return 0;
  AnmFrame* f = state->picture;
  // A reused block keeps its old pixels: start clear.
  std::memset(f->pixels, kClearColour, size_t(w) * h);
  if (f->plane) std::memset(f->plane, 0, size_t(w) * h);
  // Moves the smallest column to 2: minX = -10 gives origin 12. Drawing at the unit's screen point
  // then puts the object's origin on that point.
  f->originX = int16_t(2 - b.minX);
  f->originY = int16_t(2 - b.minY);
  // Taken before pieces may change below; a render for the cache shows first frames, since it is
  // reused for many draws.
  const bool frame0 = pieces != 0;
  // Under construction the picture holds every piece.
  if (UnderConstruction(u)) pieces = -1;
  if (IsBuilding(u) && (Options() & kDisplayShading)) RenderPiecesLit(state, f, pieces, frame0);
  else RenderPieces(state, f, pieces, frame0);
  return 1;
}

// Renders the selected pieces into target; with anti-aliasing at double size through the work
// frame, then reduced into target.
template <class RenderOne>
static void RenderSelected(CompositeBuffer* c, ObjectState* state, AnmFrame* target, int pieces, bool composing,
                           RenderOne renderOne) {
  Unit* u = state->owner;
  const Placement single{target->originX, target->originY, 1, HeightBase(u)};
  AnmFrame* work = c->work;
  // Doubling serves building pictures that fit twice over in the work frame. It is barred while
  // composing, because the work frame then holds the composition and would be overwritten.
  const bool doubled = (Options() & kDisplayAntiAlias) && IsBuilding(u) && pieces != 0 && work && !composing &&
                       2 * int(target->width) <= kCompositeWorkSide && 2 * int(target->height) <= kCompositeWorkSide;
  AnmFrame* into = target;
  Placement at = single;
  if (doubled) {
    // The work frame's memory is fixed at the maximum size; only its stated sides change, and the
    // part in use is cleared because it still holds the last picture.
    work->width = uint16_t(2 * target->width), work->height = uint16_t(2 * target->height);
    work->originX = int16_t(2 * target->originX), work->originY = int16_t(2 * target->originY);
    const size_t n = size_t(work->width) * work->height;
    std::memset(work->pixels, kClearColour, n);
    std::memset(work->plane, 0, n);
    into = work;
    at.scale = 2;
  }
  // Runs from the last record to the first, so record 0 is rendered last.
  for (int32_t i = state->pieceCount - 1; i >= 0; --i) {
    const ObjectPiece& p = state->pieces[i];
    if (Selected(p, pieces)) renderOne(into, p, at);
  }
  if (!doubled) return;
  const Surface source = SurfaceOf(work);
  Anm_DownsampleBlend(&source, target);
  // Heights are not blended, since a mean of two surfaces would lie on neither. Each takes the
  // upper left of its four doubled pixels: column 3, row 1 reads column 6, row 2.
  if (target->plane)
    for (int r = 0; r < target->height; ++r)
      for (int col = 0; col < target->width; ++col)
        target->plane[size_t(r) * target->width + col] = work->plane[size_t(2 * r) * work->width + 2 * col];
}

void CompositeBuffer::RenderPieces(ObjectState* state, AnmFrame* target, int pieces, int staticTextures) {
  const int logo = OwnerLogo(state->owner);
  const bool frame0 = pieces != 0 || staticTextures;
  auto unlit = [&](AnmFrame* into, const ObjectPiece& p, const Placement& at) {
    RenderPiece(into, p, at, nullptr, logo, frame0);
  };
  RenderSelected(this, state, target, pieces, composing_, unlit);
}

void CompositeBuffer::RenderPiecesLit(ObjectState* state, AnmFrame* target, int pieces, int staticTextures) {
  const int logo = OwnerLogo(state->owner);
  const bool frame0 = pieces != 0 || staticTextures;
  auto lit = [&](AnmFrame* into, const ObjectPiece& p, const Placement& at) {
    // Shades follow from the turned vertices, so the light stays fixed in the world while the
    // object turns.
    const std::vector<int32_t> shades = VertexShades(p);
    RenderPiece(into, p, at, shades.data(), logo, frame0);
  };
  RenderSelected(this, state, target, pieces, composing_, lit);
}

void CompositeBuffer::DrawCachedObject(Surface* surface, ObjectState* state, int32_t viewX, int32_t viewY,
                                       int staticTextures) {
  Unit* u = state->owner;
  // Subtracted in 64 bits with the view scaled to 16.16, then cut to whole pixels.
  const int64_t relZ = (int64_t(u->position.z) - int64_t(viewY) * 65536) >> 16;
  const int32_t x = int32_t(((int64_t(u->position.x) - int64_t(viewX) * 65536) >> 16) + kViewLeft);
  const int32_t y = int32_t(relZ - (Whole(u->position.y) >> 1) + kViewTop);
  const int32_t ground = Map_GetGroundHeight(&u->position);
  // The shadow lies on the ground, not at the unit's height: with the unit at 40 and the ground at
  // 10 it falls 20 - 5 = 15 rows lower than the picture, and 5 columns to the right.
  const int32_t shadowX = x + 5, shadowY = int32_t(relZ - (ground >> 1) + kViewTop);
  const uint32_t flags = TypeFlags(u);
  const int base = HeightBase(u);
  // Since the plane stores height plus base, below + base is the sea's surface in plane terms.
  const int32_t below = int32_t(g_gameState->map.seaLevel) - Whole(u->position.y);  // pixels under the sea
  const bool building = IsBuilding(u), digger = IsDigger(u);
  const bool vehicleShadow =
      (Options() & kDisplayVehicleShadows) && !(flags & kUnitCanHover) && !(flags & kUnitFloater);
  AnmFrame* picture = state->picture;
  const bool withPlane = picture->plane != nullptr;

  // Works on a copy because blackening and cutting change the pixels, and the cached picture is
  // still needed. A negative level means no cut.
  auto blackCopy = [&](int cutLevel) {
    OwnedFrame black(*picture);
    Anm_BlackenFrame(&black.frame);
    if (cutLevel >= 0) Anm_CutBelow(&black.frame, cutLevel);
    Anm_DrawFrameBlended(surface, &black.frame, shadowX, shadowY);
  };
  auto buildingShadow = [&]() {
    if (u->typeIndex == 0 && Whole(u->position.y) < g_gameState->map.seaLevel) return;
    // Built on first need and kept until DrawObject renders a new picture.
    if (!state->shadow) BuildShadowImage(state, picture);
    picture = state->picture;  // the shadow's block may have taken the picture's
    if (state->shadow && picture) Anm_DrawFrameBlended(surface, state->shadow, shadowX, shadowY);
  };
  // Drawn before the object so that the object covers it. A digger's shadow is cut at its base,
  // the level of its origin; a vehicle standing in water casts one just from the part above the
  // sea.
  if ((Options() & kDisplayShadows) && !(flags & kUnitNoShadow)) {
    if (withPlane && digger) blackCopy(kHeightBaseDigger);
    else if (building && !digger) buildingShadow();
    else if (vehicleShadow) blackCopy(withPlane && below > 0 ? below + base : -1);
  }
  // Making the shadow cost the picture its block; there is nothing left to draw in this frame.
  if (!picture) return;
  const bool blended = Translucent(u);
  // Without heights, or when the union is too large for the work frame, things are layered by
  // order alone: the picture, its moving pieces, then the attached units.
  if (!withPlane || !ComposeWithCargo(state, staticTextures)) {
    DrawPicture(surface, picture, x, y, blended);
    DrawPiecesDirect(surface, u, true, viewX, viewY, staticTextures);
    ForEachAttached(u, [&](Unit* c) {
      Transform(c->objectState);
      DrawPiecesDirect(surface, c, false, viewX, viewY, staticTextures);
    });
    return;
  }
  if (below > 0) {
    const GameState& gs = *g_gameState;
    const bool own = u->owner == &gs.players[gs.focusPlayer];
    // The part under water is tinted for the player in focus if the unit is theirs or on sonar;
    // for others it is cut away.
    if (own || (u->flags & kUnitFlagOnSonar)) Anm_BlueTintBelow(work, below + base);
    else Anm_CutBelow(work, below + base);
  }
  if (digger) Anm_CutBelow(work, kHeightBaseDigger);
  DrawPicture(surface, work, x, y, blended);
}

// Builds this frame's complete view of the unit in the work frame and returns 0, with nothing
// drawn, when that is impossible. The cached picture is left as it is.
int CompositeBuffer::ComposeWithCargo(ObjectState* state, int staticTextures) {
  Unit* u = state->owner;
  const AnmFrame* picture = state->picture;
  if (!work || !PlainFrame(picture) || !picture->plane) return 0;
  // The union, in pixels relative to the unit's screen point.
  int64_t left = -picture->originX, top = -picture->originY;
  int64_t right = left + picture->width, bottom = top + picture->height;
  struct Cargo {
    Unit* unit;
    int32_t dx, dy, dz;
  };
  std::vector<Cargo> cargo;
  ForEachAttached(u, [&](Unit* c) {
    Transform(c->objectState);
    const Bounds b = PictureBounds(c->objectState);
    // Differences are unsigned so that they wrap; they place the attached unit relative to its
    // carrier.
    const Cargo k{c, int32_t(uint32_t(c->position.x) - uint32_t(u->position.x)),
                  int32_t(uint32_t(c->position.y) - uint32_t(u->position.y)),
                  int32_t(uint32_t(c->position.z) - uint32_t(u->position.z))};
    // Shifting by 17 drops the fraction and halves the height in one step, as on screen.
    const int64_t px = Whole(k.dx), py = int64_t(Whole(k.dz)) - (k.dy >> 17);
    left = std::min(left, px + b.minX - 2), top = std::min(top, py + b.minY - 2);
    right = std::max(right, px + b.maxX + 2), bottom = std::max(bottom, py + b.maxY + 2);
    cargo.push_back(k);
  });
  const int64_t w = right - left, h = bottom - top;
  if (w > kCompositeWorkSide || h > kCompositeWorkSide) return 0;
  work->width = uint16_t(w), work->height = uint16_t(h);
  work->originX = int16_t(-left), work->originY = int16_t(-top);
  const size_t n = size_t(w) * size_t(h);
  // The union contains the picture's rectangle, so equal sides mean the same rectangle and a
  // straight copy will do.
  if (w == picture->width && h == picture->height) {
    std::memcpy(work->pixels, picture->pixels, n);
    std::memcpy(work->plane, picture->plane, n);
  } else {
    std::memset(work->pixels, kClearColour, n);
    std::memset(work->plane, 0, n);
    // Where the picture starts inside the union: with its origin at 20 and left at -30, it begins
    // in column 10.
    const int64_t ox = -picture->originX - left, oy = -picture->originY - top;
    for (int r = 0; r < picture->height; ++r) {
      const size_t from = size_t(r) * picture->width, to = size_t(oy + r) * size_t(w) + size_t(ox);
      std::memcpy(work->pixels + to, picture->pixels + from, picture->width);
      std::memcpy(work->plane + to, picture->plane + from, picture->width);
    }
  }
  // Set before the renders below, which would otherwise be allowed to borrow the work frame for
  // doubling.
  composing_ = true;
  ApplyBuildEffect(work, state);
  // A building under construction has its moving pieces in the picture already, as RenderImage
  // takes every piece then.
  if (!(IsBuilding(u) && UnderConstruction(u))) RenderPieces(state, work, 0, staticTextures);
  for (const Cargo& k : cargo) {
    ObjectState* cs = k.unit->objectState;
    // An attached unit is rendered afresh with a plane and with all its pieces. This allocation
    // may push the carrier's picture out of the cache, which does no harm now that it has been
    // copied.
    if (!RenderImage(cs, 1, -1) || !cs->picture) continue;
    ApplyBuildEffect(cs->picture, cs);
    // The last value lifts the copied heights by the difference between the two units, so that
    // both planes are compared on one scale.
    Anm_DepthCopyFrame(cs->picture, work, Whole(k.dx), Whole(k.dz) - (k.dy >> 17), Whole(k.dy));
  }
  composing_ = false;
  return 1;
}

// Repaints the given picture in place, so it is handed the work frame or an attached unit's fresh
// picture, not the carrier's cached one.
void CompositeBuffer::ApplyBuildEffect(AnmFrame* picture, ObjectState* state) {
  Unit* u = state->owner;
  if (!u || !PlainFrame(picture) || !picture->plane || !UnderConstruction(u)) return;
  const int g = std::clamp(int(std::trunc(double(u->buildFractionLeft) * 255.0)), 0, 255);
  const int64_t t = std::max<int32_t>(g_gameState->clock.gameTime, 0);
  // The unit number shifts the cycle so that neighbours do not flash together. In 30 units of game
  // time the first colour moves 33 steps and the second 57.
  const uint8_t c1 = CycleColour(int64_t(u->unitNumber ^ 5) + t * 33 / 30);
  const uint8_t c2 = CycleColour(int64_t(u->unitNumber ^ 9) + t * 57 / 30);
  const EffectStep step = BuildEffectStep(g);
  // Level 100 makes the band 96 to 99; levels up to 3 start it at 0 instead of below zero.
  const int32_t bandStart = step.level <= 3 ? 0 : step.level - 4;
  const uint8_t clear = picture->transparent;
  for (size_t i = 0, n = size_t(picture->width) * picture->height; i < n; ++i) {
    uint8_t& p = picture->pixels[i];
    // Only the object's own pixels take part: the empty ground around it stays empty.
    if (p == clear) continue;
    const int32_t hgt = picture->plane[i];
    const Choice c = hgt < bandStart ? step.below : hgt < step.level ? step.band : step.above;
    if (c == Choice::Transparent) p = clear;
    else if (c == Choice::First) p = c1;
    else if (c == Choice::Second) p = c2;
  }
  // The edges come after the pixels, so the wire frame shows even where the step above has cleared
  // the shape.
  const Placement at{picture->originX, picture->originY, 1, HeightBase(u)};
  std::vector<GfxVertex> points;
  for (int32_t i = 0; i < state->pieceCount; ++i) {
    const ObjectPiece& piece = state->pieces[i];
    if (!(piece.flags & kPieceDrawable)) continue;
    const ModelPiece* m = piece.piece;
    for (int k = FirstDrawnPrimitive(m); k < m->primitiveCount; ++k) {
      const ModelPrimitive& pr = m->primitives[k];
      if (pr.indexCount < 2) continue;
      points.resize(size_t(pr.indexCount));
      for (int j = 0; j < pr.indexCount; ++j) points[j] = at.Place(piece.vertices[pr.indices[j]]);
      Gfx_OutlinePolygonDepth(picture, points.data(), pr.indexCount, c2);
    }
  }
}

void CompositeBuffer::BuildShadowImage(ObjectState* state, AnmFrame* picture) {
  Unit* u = state->owner;
  if (!u) return;
  auto place = [](const Vec3i& v) {
    // Height slants the shadow: a point 40 pixels up moves 10 columns right and 10 rows up.
    const int32_t q = v.y >> 18;  // a quarter of the height in pixels
    return GfxVertex{Column(v) + q, Whole(int32_t(0u - uint32_t(v.z))) - q, Whole(v.y) + 25};
  };
  Bounds b;
  for (int32_t i = 0; i < state->pieceCount; ++i) {
    const ObjectPiece& p = state->pieces[i];
    // Moving pieces are left out because the shadow is reused while they change.
    if ((p.flags & (kPieceDrawable | kPieceCached)) != (kPieceDrawable | kPieceCached)) continue;
    for (const Vec3i& v : p.vertices) {
      const GfxVertex g = place(v);
      b.Add(g.x, g.y);
    }
  }
  if (!b.any || !FitsFrame(b)) return;
  OwnedFrame shadow(int(b.Width()), int(b.Height()), true);
  shadow.frame.originX = int16_t(2 - b.minX), shadow.frame.originY = int16_t(2 - b.minY);
  std::vector<GfxVertex> points;
  for (int32_t i = 0; i < state->pieceCount; ++i) {
    const ObjectPiece& p = state->pieces[i];
    if ((p.flags & (kPieceDrawable | kPieceCached)) != (kPieceDrawable | kPieceCached)) continue;
    const ModelPiece* m = p.piece;
    for (int k = FirstDrawnPrimitive(m); k < m->primitiveCount; ++k) {
      const ModelPrimitive& pr = m->primitives[k];
      if (pr.indexCount < 3) continue;
      points.resize(size_t(pr.indexCount));
      for (int j = 0; j < pr.indexCount; ++j) {
        points[j] = place(p.vertices[pr.indices[j]]);
        points[j].x += shadow.frame.originX, points[j].y += shadow.frame.originY;
      }
      // Filled with 0, which differs from the clear colour 1 and so counts as shadow.
      Gfx_FillPolygonDepth(&shadow.frame, points.data(), pr.indexCount, 0);
    }
  }
  // The 5 and 0 match the offset between picture and shadow on level ground.
  if (PlainFrame(picture)) Anm_PunchMask(picture, &shadow.frame, 5, 0);
  // The heights served only to build the shape; dropping them keeps the stored shadow small.
  shadow.frame.plane = nullptr;
  // With no destination the call only measures, so the block can be allocated at its exact size
  // before the second call writes the rows.
  const size_t bytes = Anm_CompressFrame(nullptr, &shadow.frame);
  constexpr size_t kAlign = CMemoryCache::kAlign;
  // The frame record is rounded up to the cache's alignment so that the rows behind it start
  // aligned.
  constexpr size_t kHeader = (sizeof(AnmFrame) + kAlign - 1) / kAlign * kAlign;
  if (!bytes || bytes > size_t(INT32_MAX) - kHeader || !cache.Alloc(&state->shadow, int32_t(kHeader + bytes))) return;
  AnmFrame* f = state->shadow;
  // Record and rows share one block, so the cache takes both back together.
  uint8_t* rows = reinterpret_cast<uint8_t*>(f) + kHeader;
  Anm_CompressFrame(rows, &shadow.frame);
  *f = AnmFrame{shadow.frame.width, shadow.frame.height, shadow.frame.originX, shadow.frame.originY, kClearColour,
                1, 0, 0, rows, nullptr, nullptr};
}
