// 10,000 small sprites of one texture a frame into a 640 x 480 render target: the Direct3D 11 back end's graph
// drawing through its vertex batch, against SDL's own 2D renderer on its OpenGL driver drawing the same sprites.
// Both draw on the same software GL driver under a private X server; each frame ends by reading one pixel back,
// so that the GPU work is counted, not only its queueing.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "harness/comparison.h"
#include "library/d3d11/d3d11_graph_draw.h"
#include "platform/gpu/gpu.h"
#include "support/x_display.h"
#include "tests/library/d3d11/d3d11_draw_fixture.h"

namespace {

using namespace ReZev;

// Times frames of 10,000 sprites through two scenes that share the sprite's pixels, the positions
// and the X display. Each scene is a static local of its benchmark body, so it is set up once, on
// the first call and ahead of the timed loop. A body first checks that its scene came up and skips
// with an error if not. Then it runs one Frame per iteration: clear the target, draw the sprites,
// read a pixel.
constexpr int kWidth = 640, kHeight = 480, kSprite = 16, kSprites = 10000;

// Builds the sprite row by row as opaque ARGB pixels, with red growing along x and blue along y.
// The largest value is 15 * 15 = 225, so neither colour spills into its neighbour's byte.
std::vector<uint32_t> SpritePixels() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < kSprite; ++y)
    for (int x = 0; x < kSprite; ++x) pixels.push_back(0xFF000000u | static_cast<uint32_t>(x * 15) << 16 | y * 15u);
  return pixels;
}

// Where sprite i goes: spread over the screen, the same for both sides.
std::array<int, 2> Place(int i) { return {(i * 37) % (kWidth - kSprite), (i * 53) % (kHeight - kSprite)}; }

// The display starts on the first call, and both scenes call this before they touch any graphics
// library. It can be as small as 64 x 64 because the sprites go into a 640 x 480 texture, not into
// a window.
test::XDisplay& Display() {
  static test::XDisplay display{64, 64};
  return display;
}

// Sets up the Direct3D 11 back end by hand, without the rest of the engine. The result of each
// checked step is gathered in ready, which stays false once a step has failed.
struct OurScene {
  ID3D11Texture2D* target = nullptr;
  ID3D11RenderTargetView* view = nullptr;
  std::unique_ptr<d3d11_test::TestGraph> sprite;
  bool ready = false;

  OurScene() {
    Display();
    // The order matters: libraries, then factory, then device. The && chain stops at the first
    // failure, so no later step in it runs without what it builds on.
    ready = D3D11Api_LoadD3D11DLL() == 0 && D3D11Api_LoadDXGIDLL(0) == 0 && D3D11Api_CreateDXGIFactory(0) == 0 &&
            D3D11Api_CreateDevice() == 0;
    g_GraphicsCore.vertexColorBGRA = 1;
    (void)SetMainScreenSizeValue(kWidth, kHeight);  // A store: always 0.
    ready = ready && Graphics_D3D11_CommonConstantBuffers_Setup() == 0 && Graphics_D3D11_Shader_Base_Create() == 0 &&
            Graphics_D3D11_InputLayout_Standard_Create() == 0 && Graphics_D3D11_VertexBatchBuffer_Create() == 0;
    const D3D11_TEXTURE2D_DESC desc{kWidth,
                                    kHeight,
                                    1,
                                    1,
                                    DXGI_FORMAT::R8G8B8A8_UNORM,
                                    1,
                                    0,
                                    D3D11_USAGE::DEFAULT,
                                    kD3D11_BIND_RENDER_TARGET | kD3D11_BIND_SHADER_RESOURCE,
                                    0,
                                    0};
    // The view is made from the texture, so the texture must exist first; && holds the view back
    // when it does not.
    ready = ready && D3D11Api_CreateTexture2D(&desc, nullptr, &target) == kS_OK &&
            D3D11Api_CreateRenderTargetView(target, nullptr, &view) == kS_OK;
    ready = ready && Graphics_D3D11_StateCache_SetDefault() == 0 &&
            Graphics_D3D11_StateCache_SetRenderTarget(target, view, 0) == 0;
    Matrix4 anti;
    const auto registers = d3d11_test::AntiViewport(kWidth, kHeight);
    // The registers hold the matrix column by column, so row r, column c is read from c * 4 + r:
    // row 0, column 3 comes from register 12.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) anti.m[r][c] = registers[static_cast<size_t>(c * 4 + r)];
    ready = ready && Graphics_D3D11_StateCache_SetAntiViewportMatrix(anti) == 0;
    // Everything is zeroed first, so a setting that is not named below is 0 for the whole run.
    g_DrawSettings = {};
    DRAWSETTINGS& d = g_DrawSettings;
    d.zFunc3D = d.zFunc2D = 4;
    d.fillMode = 3;
    for (int i = 0; i < kSamplerSlotCount; ++i) d.addressModeU[i] = d.addressModeV[i] = d.addressModeW[i] = 3;
    d.drawZ = 0.2f;
    d.maxAnisotropy = 1;
    d.blendMode = 1;
    d.blendParam = 255;
    d.blendGraph = -1;
    d.alphaTestMode = -1;
    d.brightColor = 0xFFFFFF;
    // The draw area is kept twice, as integers and as floats; both copies must describe the same
    // rectangle.
    const int area[4] = {0, 0, kWidth, kHeight};
    for (int i = 0; i < 4; ++i) {
      d.drawArea[i] = area[i];
      d.drawAreaF[i] = static_cast<float>(area[i]);
    }
    g_Transform.textureTransformApplied = 1;
    // The settings above were written straight into the globals, so the changed flag has to be
    // raised by hand as well.
    g_DrawSettingsChanged = 1;
    g_D3D11DrawCache.alphaTestMode = -1;
    g_D3D11DrawCache.lastFlags = -1;
    ready = ready && Graphics_D3D11_UpdateBaseDiffuseColor() == 0;
    g_ActiveGraphicsSystem = kGraphicsD3D11;
    sprite = std::make_unique<d3d11_test::TestGraph>(kSprite, kSprite, SpritePixels(), kSprite, kSprite, true);
  }

  /// False when a sprite or the batch was not drawn, which would make the time a wrong one.
  bool Frame() {
    const float black[4] = {0, 0, 0, 1};
    D3D11Api_ClearRenderTargetView(view, black);
    int failures = 0;
    for (int i = 0; i < kSprites; ++i) {
      const auto [x, y] = Place(i);
      // The comparison is made before the addition, so a failed draw adds exactly 1, whatever its
      // error code is.
      failures += Graphics_D3D11_Graph_Draw(x, y, static_cast<float>(x), static_cast<float>(y), sprite->Data(), nullptr,
                                            1, 1) != 0;
    }
    // Sprites can still wait in the vertex batch after the last draw call. They must be flushed
    // before the pixel is read, or the read would not wait for them.
    failures += Graphics_D3D11_FlushVertexBatch(-1, 0) != 0;
    std::array<std::byte, 4> pixel{};
    (void)platform::gpu::Read(target->gpu, {0, 0, 1, 1}, pixel, 4);  // Waits for the frame; the pixel is not used.
    return failures == 0;
  }
};

// Holds the SDL side. A null renderer is the sign that the scene cannot be used, and the benchmark
// body tests for it.
struct SdlScene {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* target = nullptr;
  SDL_Texture* sprite = nullptr;

  SdlScene() {
    Display();
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // SDL looks at these hints when it creates a renderer, so they must be set before that call.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    window = SDL_CreateWindow("sprites", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    SDL_RendererInfo info{};
    // The driver hint is only a preference and SDL may fall back to another driver, so the
    // renderer is asked for its name.
    if (renderer && (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view{info.name} != "opengl")) {
      SDL_DestroyRenderer(renderer);
      renderer = nullptr;  // Another driver would be no comparison on the same GL driver.
      return;
    }
    target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);
    sprite = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSprite, kSprite);
    const std::vector<uint32_t> pixels = SpritePixels();
    // The last argument is the length of a row in bytes: 16 pixels of 4 bytes, 64.
    SDL_UpdateTexture(sprite, nullptr, pixels.data(), kSprite * 4);
    // All the sprite's pixels have alpha 255, so blending gives the same picture as copying, but
    // the blend stage still runs.
    SDL_SetTextureBlendMode(sprite, SDL_BLENDMODE_BLEND);
  }

  void Frame() {
    SDL_SetRenderTarget(renderer, target);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (int i = 0; i < kSprites; ++i) {
      const auto [x, y] = Place(i);
      const SDL_Rect rect{x, y, kSprite, kSprite};
      SDL_RenderCopy(renderer, sprite, nullptr, &rect);
    }
    uint32_t pixel = 0;
    const SDL_Rect one{0, 0, 1, 1};
    // Reading pixels makes SDL send its batched commands and wait for the result. Without it the
    // loop would time little more than the queueing.
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
  }
};

void Ours(benchmark::State& state) {
  static OurScene scene;
  if (!scene.ready) {
    state.SkipWithError("no Direct3D 11 device on the GL driver");
    return;
  }
  for (auto _ : state) {
    if (!scene.Frame()) {
      state.SkipWithError("a sprite was not drawn");
      return;
    }
  }
  // Items are sprites, so one iteration counts as 10,000 of them.
  state.SetItemsProcessed(state.iterations() * kSprites);
}

void SdlRenderer(benchmark::State& state) {
  static SdlScene scene;
  if (!scene.renderer) {
    state.SkipWithError("SDL's OpenGL renderer is not available");
    return;
  }
  for (auto _ : state) scene.Frame();
  state.SetItemsProcessed(state.iterations() * kSprites);
}

const bench::Comparison kSprites10000{"sprites_d3d11", Ours, SdlRenderer, 1.0};

}  // namespace
