// Ten thousand small sprites of one texture a frame, drawn by the older GPU back end's graph drawing, against an
// SDL renderer on its OpenGL driver drawing the same sprites on the same GL driver. Each frame ends with a pixel
// read, so that both wait for the GPU.
#include <SDL.h>

#include <cstring>
#include <memory>
#include <vector>

#include "harness/comparison.h"
#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_draw_settings.h"
#include "library/d3d9/d3d9_graph_draw.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "platform/gpu/gpu.h"
#include "support/x_display.h"

namespace {

using namespace ReZev;

// Times 10,000 sprites a frame through the Direct3D 9 back end and through SDL. One static Scene
// holds the display, the positions and the objects of both sides; it is built on the first call of
// either body and shared by both. Its constructor returns at the first failed step and sets ok
// only at the very end, so both bodies test ok before they use anything in it. Neither body clears
// its target between frames, so only the sprites and the final read are timed.
constexpr int kWidth = 640, kHeight = 480;
constexpr int kSprite = 16;
constexpr int kSprites = 10000;

// Alpha is always 255, red grows with x and blue with y. The largest value, 15 * 15 = 225, fits
// its byte.
uint32_t SpritePixel(int x, int y) {
  return 0xff000000u | static_cast<uint32_t>(x * 15) << 16 | static_cast<uint32_t>(y * 15);
}

// The positions every frame draws, the same for both sides.
std::vector<std::pair<int, int>> Positions() {
  std::vector<std::pair<int, int>> out;
  // A fixed seed gives the same positions in every run, so that results can be compared between
  // runs.
  uint32_t seed = 12345;
  for (int i = 0; i < kSprites; ++i) {
    // The unsigned product wraps at 32 bits, which is well defined and part of how this generator
    // works.
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after few steps, so the coordinates come from bit 8
    // and bit 20 upwards. The remainders keep x within 0 to 623 and y within 0 to 463, so the
    // whole sprite stays on the target.
    out.emplace_back(static_cast<int>((seed >> 8) % (kWidth - kSprite)),
                     static_cast<int>((seed >> 20) % (kHeight - kSprite)));
  }
  return out;
}

// The display is the first member, so it runs before the constructor's body opens any graphics and
// goes away last. Several members point at one another, so a Scene must stay where it was built.
struct Scene {
  test::XDisplay display{kWidth, kHeight};
  std::vector<std::pair<int, int>> positions = Positions();
  // The back end's side.
  IDirect3DSurface9* back = nullptr;
  IDirect3DTexture9* texture = nullptr;
  D3D9GRAPHTEXTURE objects{};
  GraphTextureRecord record{};
  GRAPHTEXTILE tile{};
  GRAPHORIG orig{};
  std::unique_ptr<std::byte[]> block;
  // The reference side.
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* sprite = nullptr;
  SDL_Texture* target = nullptr;
  bool ok = false;

  Scene() {
    if (!display.Ok()) return;
    // Each call needs the one before it: library, interface, device. The || chain stops at the
    // first failure.
    if (D3D9Api_LoadD3D9DLL() != 0 || D3D9Api_CreateDirect3D9() != 0 || D3D9Api_CreateDevice() != 0) return;
    if (D3D9Api_GetBackBuffer(0, 0, 0, &back) != kD3D_OK) return;
    g_ActiveGraphicsSystem = kGraphicsD3D9;
    std::array<std::array<int, 3>, kD3D9CacheSamplers> address{};
    if (Graphics_D3D9_StateCache_SetDefault(kWidth, kHeight, back, address) != 0) return;
    g_DrawSettings.brightColor = 0xffffff;
    (void)ResetDrawSettings();  // Graphics run, so the reset is whole.
    // The area is set after the reset, so the reset cannot undo it, and before the settings are
    // applied.
    int* area = g_DrawSettings.drawArea;
    area[0] = 0, area[1] = 0, area[2] = kWidth, area[3] = kHeight;
    Graphics_D3D9_DrawState_Reset();
    Graphics_D3D9_VertexBatch_Drop();
    Graphics_D3D9_ApplyDrawSettings(0);
    D3DLOCKED_RECT locked;
    if (D3D9Api_CreateTexture(kSprite, kSprite, 1, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture) != kD3D_OK ||
        D3D9Api_Texture_LockRect_ASync(texture, 0, &locked, nullptr, 0, 0) != kD3D_OK)
      return;
    for (int y = 0; y < kSprite; ++y)
      for (int x = 0; x < kSprite; ++x) {
        const uint32_t p = SpritePixel(x, y);
        // Rows are stepped by Pitch, since a locked texture may have rows longer than the 64 bytes
        // that 16 pixels take.
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &p, 4);
      }
    (void)D3D9Api_Texture_UnlockRect_ASync(texture, 0, 0);  // After a lock that succeeded.
    // From here the graph is linked by hand: the graph points to orig, orig to tile, tile to
    // record, record to objects, and objects to the texture.
    objects.texture = texture;
    record.objects[0] = &objects;
    tile = {&record, 0, 0, kSprite, kSprite, kSprite, kSprite};
    orig.tileCount = 1;
    orig.tiles = &tile;
    // The graph's data and its draw tiles share one block whose size depends on the number of
    // tiles, here one. make_unique zeroes the block, so fields not set below are 0.
    block = std::make_unique<std::byte[]>(static_cast<size_t>(GraphDataSize(1)));
    GRAPHDATA* g = Graph();
    g->orig = &orig;
    g->width = g->height = kSprite;
    g->widthF = g->heightF = kSprite;
    g->drawTileCount = 1;
    GRAPHDRAWTILE& t = GraphDrawTiles(g)[0];
    t.tile = &tile;
    // Each row is one corner as x, y, u, v: top left, top right, bottom left, bottom right. The
    // copy below relies on the vertex array having this same layout.
    const float corners[4][4] = {{0, 0, 0, 0}, {kSprite, 0, 1, 0}, {0, kSprite, 0, 1}, {kSprite, kSprite, 1, 1}};
    std::memcpy(t.vertex, corners, sizeof corners);

    // SDL reads the hint when the renderer is created, so it has to come first.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    window = SDL_CreateWindow("sprites", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer) return;
    sprite = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSprite, kSprite);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kSprite; ++y)
      for (int x = 0; x < kSprite; ++x) pixels.push_back(SpritePixel(x, y));
    SDL_UpdateTexture(sprite, nullptr, pixels.data(), kSprite * 4);
    SDL_SetTextureBlendMode(sprite, SDL_BLENDMODE_NONE);
    target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);
    // The target is bound once here and stays bound, so RendererSprites draws into it and reads
    // from it without setting it again.
    SDL_SetRenderTarget(renderer, target);
    ok = sprite && target;
  }
  GRAPHDATA* Graph() { return reinterpret_cast<GRAPHDATA*>(block.get()); }
};

// The scene is made on the first call. Both bodies call this ahead of their timed loop, so the
// setup is not measured.
Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BackEndSprites(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GPU drawing here");
    return;
  }
  std::byte pixel[4];
  // Taken only after the ok test, as back is still null when the setup stopped early.
  const int back = s.back->texture->gpu;
  for (auto _ : state) {
    // The frame is timed, not looked at.
    for (const auto& [x, y] : s.positions)
      (void)Graphics_D3D9_Graph_Draw(x, y, static_cast<float>(x), static_cast<float>(y), s.Graph(), nullptr, 0, 1);
    (void)Graphics_D3D9_FlushVertexBatch(0);
    (void)platform::gpu::Read(back, {0, 0, 1, 1}, pixel, 4);  // Waits for the frame; the pixel is not used.
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}

void RendererSprites(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GPU drawing here");
    return;
  }
  uint32_t pixel = 0;
  const SDL_Rect one{0, 0, 1, 1};
  for (auto _ : state) {
    for (const auto& [x, y] : s.positions) {
      const SDL_Rect to{x, y, kSprite, kSprite};
      SDL_RenderCopy(s.renderer, s.sprite, nullptr, &to);
    }
    // The read makes SDL carry out its queued copies, so the sprites' drawing falls within the
    // timed iteration.
    SDL_RenderReadPixels(s.renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}

const bench::Comparison kSprites9{"sprites_d3d9", BackEndSprites, RendererSprites, 1.0};

}  // namespace
