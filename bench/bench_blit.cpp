// The blitters against memcpy and SDL's own 8-bit blits on the same rectangles, side by side
// (bench/side_by_side.h): each case first checks that both sides draw the same pixels.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "graphics/anm.h"
#include "graphics/blit.h"
#include "tests/support/anm_builder.h"

namespace {

constexpr int kW = 640, kH = 480, kSprite = 64, kKey = 0;

struct Picture {
  std::vector<uint8_t> pixels;
  Surface surface{};
  SDL_Surface* sdl = nullptr;
  Picture(int w, int h) : pixels(size_t(w) * h) {
    Gfx_InitSurface(&surface, w, h, uint32_t(w), pixels.data());
    sdl = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 8, w, SDL_PIXELFORMAT_INDEX8);
  }
  ~Picture() { SDL_FreeSurface(sdl); }
};

enum SpriteKind { kDetailed, kFlat, kBanded, kShort };

// Sprite-like pictures: an opaque disc in each 64 x 64 cell with transparent corners, its
// colours by one of four patterns, from run-heavy to detailed; kShort also scatters holes,
// so its rows are runs of one to three pixels, shown or transparent.
void FillSprite(Picture* p, uint32_t seed, SpriteKind kind = kDetailed) {
  std::mt19937 rng(seed);
  const int w = p->surface.width, h = p->surface.height;
  int left = 0;
  uint8_t run = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = x % kSprite - kSprite / 2, dy = y % kSprite - kSprite / 2;
      const bool inside = dx * dx + dy * dy < (kSprite / 2 - 2) * (kSprite / 2 - 2);
      uint8_t colour = 0;
      switch (kind) {
        case kDetailed: colour = uint8_t(1 + rng() % 200); break;           // shaded art: every pixel differs
        case kFlat: colour = uint8_t(1 + (y / 16) * 3); break;              // large areas of one colour
        case kBanded: colour = uint8_t(1 + (x / 4 + y / 3) % 200); break;  // runs of four
        case kShort:
          if (left == 0) left = 1 + int(rng() % 3), run = rng() % 3 ? uint8_t(1 + rng() % 200) : kKey;
          --left;
          colour = run;
          break;
      }
      p->pixels[size_t(y) * w + x] = inside ? colour : kKey;
    }
}

const char* KindName(int64_t kind) {
  static const char* const names[] = {"detailed", "flat", "banded", "short runs"};
  return names[kind];
}

void SdlBlit(SDL_Surface* src, SDL_Rect* from, SDL_Surface* dst, int x, int y) {
  SDL_Rect to{x, y, from ? from->w : src->w, from ? from->h : src->h};
  SDL_BlitSurface(src, from, dst, &to);
}

// Runs each side once on a destination filled with 255 and tells whether both drew the same.
template <class Ours, class Peer>
bool SameDrawing(Picture* dst, Ours ours, Peer peer) {
  std::fill(dst->pixels.begin(), dst->pixels.end(), uint8_t(255));
  ours();
  const std::vector<uint8_t> drawn = dst->pixels;
  std::fill(dst->pixels.begin(), dst->pixels.end(), uint8_t(255));
  peer();
  return dst->pixels == drawn;
}

template <class Ours, class Peer>
void Race(benchmark::State& state, Picture* dst, Ours ours, Peer peer) {
  if (!SameDrawing(dst, ours, peer)) return state.SkipWithError("the two sides draw different pixels");
  bench::SideBySide(state, ours, peer);
}

void BM_CopySurface640VsMemcpy(benchmark::State& state) {
  Picture src(kW, kH), dst(kW, kH);
  FillSprite(&src, 1);
  Race(state, &dst, [&] { Blit_CopySurface(&dst.surface, &src.surface, 0, 0); },
       [&] { std::memcpy(dst.pixels.data(), src.pixels.data(), src.pixels.size()); });
}

void BM_CopySurface640VsSdl(benchmark::State& state) {
  Picture src(kW, kH), dst(kW, kH);
  FillSprite(&src, 1);
  Race(state, &dst, [&] { Blit_CopySurface(&dst.surface, &src.surface, 0, 0); },
       [&] { SdlBlit(src.sdl, nullptr, dst.sdl, 0, 0); });
}

void BM_CopySurfaceKeyed640VsSdl(benchmark::State& state) {
  Picture src(kW, kH), dst(kW, kH);
  FillSprite(&src, 2);
  SDL_SetColorKey(src.sdl, SDL_TRUE, kKey);
  Race(state, &dst, [&] { Blit_CopySurfaceKeyed(&dst.surface, &src.surface, 0, 0, kKey); },
       [&] { SdlBlit(src.sdl, nullptr, dst.sdl, 0, 0); });
}

GfxPoint SpritePlace(int i) { return {(i * 97) % (kW - kSprite), (i * 53) % (kH - kSprite)}; }

// 1,000 opaque 64 x 64 sprites against a memcpy of each of their rows.
void BM_Sprites64OpaqueVsMemcpy(benchmark::State& state) {
  Picture sheet(kSprite, kSprite), dst(kW, kH);
  FillSprite(&sheet, 4);
  const GfxRect whole{0, 0, kSprite - 1, kSprite - 1};
  Race(
      state, &dst,
      [&] {
        for (int i = 0; i < 1000; ++i) {
          const GfxPoint at = SpritePlace(i);
          Blit_CopyRect(&dst.surface, &sheet.surface, &whole, &at);
        }
      },
      [&] {
        for (int i = 0; i < 1000; ++i) {
          const GfxPoint at = SpritePlace(i);
          for (int j = 0; j < kSprite; ++j)
            std::memcpy(&dst.pixels[size_t(at.y + j) * kW + at.x], &sheet.pixels[size_t(j) * kSprite], kSprite);
        }
      });
}

void BM_Sprites64OpaqueVsSdl(benchmark::State& state) {
  Picture sheet(kSprite, kSprite), dst(kW, kH);
  FillSprite(&sheet, 4);
  const GfxRect whole{0, 0, kSprite - 1, kSprite - 1};
  SDL_Rect from{0, 0, kSprite, kSprite};
  Race(
      state, &dst,
      [&] {
        for (int i = 0; i < 1000; ++i) {
          const GfxPoint at = SpritePlace(i);
          Blit_CopyRect(&dst.surface, &sheet.surface, &whole, &at);
        }
      },
      [&] {
        for (int i = 0; i < 1000; ++i) SdlBlit(sheet.sdl, &from, dst.sdl, SpritePlace(i).x, SpritePlace(i).y);
      });
}

void BM_Sprites64KeyedVsSdl(benchmark::State& state) {
  Picture sheet(kSprite, kSprite), dst(kW, kH);
  FillSprite(&sheet, 3);
  SDL_SetColorKey(sheet.sdl, SDL_TRUE, kKey);
  const GfxRect whole{0, 0, kSprite - 1, kSprite - 1};
  SDL_Rect from{0, 0, kSprite, kSprite};
  Race(
      state, &dst,
      [&] {
        for (int i = 0; i < 60; ++i) {
          const GfxPoint at = SpritePlace(i);
          Blit_CopyRectKeyed(&dst.surface, &sheet.surface, &whole, &at, kKey);
        }
      },
      [&] {
        for (int i = 0; i < 60; ++i) SdlBlit(sheet.sdl, &from, dst.sdl, SpritePlace(i).x, SpritePlace(i).y);
      });
}

// A compressed 64 x 64 frame read from an ANM file made in memory, as the game loads its frames,
// and the same pixels as an SDL surface with a colour key and run-length acceleration.
struct RleSprite {
  Picture sheet{kSprite, kSprite};
  std::vector<uint8_t> file;
  AnmFile* anm = nullptr;
  const AnmFrame* frame = nullptr;
  explicit RleSprite(SpriteKind kind) {
    FillSprite(&sheet, 5, kind);
    AnmFrameDesc desc;
    desc.width = desc.height = kSprite;
    desc.transparent = kKey;
    desc.compress = true;
    desc.pixels = sheet.pixels;
    file = BuildAnmFile({{"sprite", false, {desc}, {1}}});
    anm = Anm_ParseFile(file.data(), file.size());
    frame = anm ? Anm_SequenceFrame(&anm->sequences[0], 0) : nullptr;
  }
  ~RleSprite() { Anm_FreeFile(anm); }
};

// One palette for both surfaces: SDL then copies pixels as they are, without a colour map.
SDL_Surface* SdlRleSurface(const Picture& sheet, SDL_Palette* palette) {
  SDL_Surface* packed = SDL_CreateRGBSurfaceWithFormat(0, kSprite, kSprite, 8, SDL_PIXELFORMAT_INDEX8);
  std::memcpy(packed->pixels, sheet.pixels.data(), sheet.pixels.size());
  SDL_SetSurfacePalette(packed, palette);
  SDL_SetColorKey(packed, SDL_TRUE, kKey);
  SDL_SetSurfaceRLE(packed, 1);
  return packed;
}

// Anm_DrawFrame's placement and clipping, then the decoded rows through their portable path, as
// on processors without AVX-512.
void DrawDecodedPortable(Surface* s, const AnmFrame* f, int32_t x, int32_t y) {
  const int32_t left = x - f->originX, top = y - f->originY;
  GfxRect to{left, top, left + f->width - 1, top + f->height - 1}, from{0, 0, f->width - 1, f->height - 1};
  if (!Anm_ClipRects(s, &to, &from)) return;
  const GfxPoint at{to.left, to.top};
  Blit_RleDecodedCopyPortable(s->pixels, s->pitch, &at, f->decodedSlot->decoded.load(), &from);
}

enum RleWay { kDecoded, kPortable, kWalker };

// Compressed 64 x 64 frames drawn whole (Anm_DrawFrame: placement, clipping and the drawing)
// against SDL's run-length accelerated colour-keyed blit (SDL_BlitSurface: clipping and its
// walker), both at the same 60 places on the same destination. With range(1) set, the places
// spread past every edge of the destination, so both sides clip. SDL encodes its runs at the
// first blit and we decode our frame's rows at its first draw: both happen before the timing
// (BM_RleFirstDraw64VsSdl times them). kPortable draws the decoded rows without AVX-512;
// kWalker draws a copy of the file's record, which the run-length walker draws.
void RaceRleSprites(benchmark::State& state, RleWay way) {
  RleSprite sprite(SpriteKind(state.range(0)));
  Picture dst(kW, kH);
  if (!sprite.frame) return state.SkipWithError("the sprite's file did not read");
  Anm_DrawFrame(&dst.surface, sprite.frame, 0, 0);
  if (!sprite.frame->decodedSlot->decoded.load()) return state.SkipWithError("the frame's rows were not decoded");
  AnmFrame copy = *sprite.frame;
  copy.decodedSlot = nullptr;
  const AnmFrame* frame = way == kWalker ? &copy : sprite.frame;
  const auto draw = way == kPortable ? DrawDecodedPortable : Anm_DrawFrame;
  SDL_Surface* packed = SdlRleSurface(sprite.sheet, dst.sdl->format->palette);
  SDL_Rect from{0, 0, kSprite, kSprite};
  SdlBlit(packed, &from, dst.sdl, 0, 0);
  if (!(packed->flags & SDL_RLEACCEL)) state.SkipWithError("SDL did not run-length encode the sprite");
  const bool clipped = state.range(1) != 0;
  const auto place = [clipped](int i) {
    if (clipped) return GfxPoint{(i * 97) % (kW + kSprite) - kSprite / 2 - 16, (i * 53) % (kH + kSprite) - kSprite / 2 - 16};
    return SpritePlace(i);
  };
  Race(
      state, &dst,
      [&] {
        for (int i = 0; i < 60; ++i) draw(&dst.surface, frame, place(i).x, place(i).y);
      },
      [&] {
        for (int i = 0; i < 60; ++i) SdlBlit(packed, &from, dst.sdl, place(i).x, place(i).y);
      });
  static const char* const ways[] = {"", " portable", " walker"};
  state.SetLabel(std::string(KindName(state.range(0))) + (clipped ? " clipped" : "") + ways[way]);
  SDL_FreeSurface(packed);
}

void BM_RleSprites64VsSdl(benchmark::State& state) { RaceRleSprites(state, kDecoded); }
void BM_RlePortable64VsSdl(benchmark::State& state) { RaceRleSprites(state, kPortable); }
void BM_RleWalker64VsSdl(benchmark::State& state) { RaceRleSprites(state, kWalker); }

// The set-up and first draw of one frame: reading its file, decoding its rows and
// drawing it once, against making the SDL surface, setting its key and run-length
// acceleration, SDL's encoding at the first blit and that blit.
void BM_RleFirstDraw64VsSdl(benchmark::State& state) {
  RleSprite sprite(SpriteKind(state.range(0)));
  Picture dst(kW, kH);
  const GfxPoint at = SpritePlace(7);
  Race(
      state, &dst,
      [&] {
        AnmFile* anm = Anm_ParseFile(sprite.file.data(), sprite.file.size());
        Anm_DrawFrame(&dst.surface, Anm_SequenceFrame(&anm->sequences[0], 0), at.x, at.y);
        Anm_FreeFile(anm);
      },
      [&] {
        SDL_Surface* packed = SdlRleSurface(sprite.sheet, dst.sdl->format->palette);
        SDL_Rect from{0, 0, kSprite, kSprite};
        SdlBlit(packed, &from, dst.sdl, at.x, at.y);
        SDL_FreeSurface(packed);
      });
  state.SetLabel(KindName(state.range(0)));
}

}  // namespace

BENCHMARK(BM_CopySurface640VsMemcpy);
BENCHMARK(BM_CopySurface640VsSdl);
BENCHMARK(BM_CopySurfaceKeyed640VsSdl);
BENCHMARK(BM_Sprites64OpaqueVsMemcpy);
BENCHMARK(BM_Sprites64OpaqueVsSdl);
BENCHMARK(BM_Sprites64KeyedVsSdl);
BENCHMARK(BM_RleSprites64VsSdl)->ArgsProduct({{kDetailed, kFlat, kBanded, kShort}, {0, 1}});
BENCHMARK(BM_RlePortable64VsSdl)->ArgsProduct({{kDetailed, kFlat, kBanded, kShort}, {0, 1}});
BENCHMARK(BM_RleWalker64VsSdl)->ArgsProduct({{kDetailed, kFlat, kBanded, kShort}, {0, 1}});
BENCHMARK(BM_RleFirstDraw64VsSdl)->DenseRange(kDetailed, kShort);
