#include "library/d3d11/d3d11_draw_screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"
#include "tests/library/d3d11/d3d11_screen_fixture.h"

namespace ReZev {
namespace {

// An 8 x 8 render target as the screen, drawn through the state cache with untextured 2D vertices.
class D3D11DrawScreen : public d3d11_test::D3D11Screen {
 protected:
  void SetUp() override {
    D3D11Screen::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The device made by the fixture is there.
    (void)Graphics_D3D11_StateCache_SetCullMode(0);
    (void)Graphics_D3D11_StateCache_SetBlend(0, 0, 0, 0, 0, 0, 0, 0, 0);
    (void)Graphics_D3D11_StateCache_SetPixelShader(g_D3D11BaseShaders.untexturedPixel[0], 1);
    Clear();
  }

  void TearDown() override {
    if (layout_) (void)Graphics_D3D11_UnlockDrawBuffer();  // Not what this test checks.
    D3D11Screen::TearDown();
  }

  void Clear() {
    const float black[4] = {0, 0, 0, 1};
    D3D11Api_ClearRenderTargetView(view_, black);
  }

  // A grid of `columns` x `rows` white vertices spread evenly over the target.
  static std::vector<d3d11_test::Vertex2D> Grid(int columns, int rows) {
    std::vector<d3d11_test::Vertex2D> grid;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c)
        grid.push_back(
            {float(c) * kSize / float(columns - 1), float(r) * kSize / float(rows - 1), 0, 1, 0xFFFFFFFF, 0, 0});
    return grid;
  }

  int Lit() {
    int lit = 0;
    for (const uint32_t pixel : d3d11_test::ReadPixels(target_)) lit += pixel == 0xFFFFFFFFu;
    return lit;
  }
};

TEST_F(D3D11DrawScreen, TriangleStripGridsCoverTheirWholeAreaInAsFewDrawsAsTheIndexListAllows) {
  const struct {
    int columns, rows;
    int minimumDraws;
  } kCases[] = {{2, 2, 1}, {3, 5, 1}, {40, 30, 3}};  // 40 columns: 82 indices a strip, 12 strips to a draw.
  for (const auto& c : kCases) {
    Clear();
    const auto grid = Grid(c.columns, c.rows);
    const uint64_t before = D3D11Api_GetDrawCount();
    ASSERT_EQ(Graphics_D3D11_DrawTriangleStripGrid(grid.data(), c.columns, c.rows), 0);
    EXPECT_GE(D3D11Api_GetDrawCount() - before, static_cast<uint64_t>(c.minimumDraws)) << c.columns;
    EXPECT_EQ(Lit(), int(kSize * kSize)) << c.columns << " x " << c.rows;
  }
  const auto grid = Grid(2, 2);
  EXPECT_EQ(Graphics_D3D11_DrawTriangleStripGrid(grid.data(), 1, 2), -1);
  EXPECT_EQ(Graphics_D3D11_DrawTriangleStripGrid(grid.data(), 2, 1), -1);
}

TEST_F(D3D11DrawScreen, AGridWithMoreVerticesThanItsIndicesReachIsRefusedAndDrawsNothing) {
  struct Size {
    int columns, rows;
  };
  // 65537 and more vertices: the 16-bit indices of the strips would name vertex 65536 as vertex 0.
  for (const Size size : {Size{65537, 2}, Size{300, 300}}) {
    const auto grid = Grid(size.columns, size.rows);
    const uint64_t before = D3D11Api_GetDrawCount();
    EXPECT_EQ(Graphics_D3D11_DrawTriangleStripGrid(grid.data(), size.columns, size.rows), -1) << size.columns;
    EXPECT_EQ(D3D11Api_GetDrawCount(), before) << size.columns;
    EXPECT_EQ(Lit(), 0) << size.columns;
  }
  const auto largest = Grid(256, 256);
  EXPECT_EQ(Graphics_D3D11_DrawTriangleStripGrid(largest.data(), 256, 256), 0);
  EXPECT_EQ(Lit(), int(kSize * kSize));
}

TEST_F(D3D11DrawScreen, IndexedDrawsReadTheirIndicesAtTheWidthTheyWereGiven) {
  const auto grid = Grid(2, 2);  // Corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
  const uint32_t wide[6] = {0, 1, 2, 1, 3, 2};
  ASSERT_EQ(Graphics_D3D11_SharedVertexBuffer_DrawIndexed(1, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, grid.data(), 4,
                                                          wide, 6, DXGI_FORMAT::R32_UINT, 1),
            0);
  EXPECT_EQ(Lit(), int(kSize * kSize));
  // Then the same shared buffer with 16-bit indices: the upper-left half only.
  Clear();
  const uint16_t narrow[3] = {0, 1, 2};
  ASSERT_EQ(Graphics_D3D11_SharedVertexBuffer_DrawIndexed(1, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, grid.data(), 4,
                                                          narrow, 3, DXGI_FORMAT::R16_UINT, 1),
            0);
  const std::vector<uint32_t> pixels = d3d11_test::ReadPixels(target_);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      if (x + y == kSize - 1) continue;  // The diagonal's pixels go to whichever side the rule gives them.
      EXPECT_EQ(pixels[y * kSize + x] == 0xFFFFFFFFu, x + y < kSize - 1) << x << ", " << y;
    }
  }
  EXPECT_EQ(Graphics_D3D11_SharedVertexBuffer_DrawIndexed(1, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, grid.data(), 4,
                                                          narrow, 3, DXGI_FORMAT::R32_FLOAT, 1),
            -1);
  // Without the vertices or the indices there is nothing to copy into the shared buffers.
  EXPECT_EQ(Graphics_D3D11_SharedVertexBuffer_DrawIndexed(1, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, nullptr, 4, narrow,
                                                          3, DXGI_FORMAT::R16_UINT, 1),
            -1);
  EXPECT_EQ(Graphics_D3D11_SharedVertexBuffer_DrawIndexed(1, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, grid.data(), 4,
                                                          nullptr, 3, DXGI_FORMAT::R16_UINT, 1),
            -1);
}

TEST_F(D3D11DrawScreen, ARenderTargetMapsForReadingWithItsRectangleAndPixelLayout) {
  const float colour[4] = {1, 0.5f, 0, 1};
  D3D11Api_ClearRenderTargetView(view_, colour);
  BASEIMAGE image{};
  ID3D11Texture2D* read_back = nullptr;
  const D3D11RECT rect{2, 3, 5, 7};
  ASSERT_EQ(Graphics_D3D11_RenderTarget_MapForRead(target_, view_, 0, 0, &rect, &image, &read_back), 0);
  ASSERT_NE(read_back, nullptr);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 4);
  EXPECT_GE(image.pitch, int(kSize * 4));
  EXPECT_EQ(image.format.red_mask, 0x000000FFu);
  EXPECT_EQ(image.format.alpha_mask, 0xFF000000u);
  uint32_t first = 0, last = 0;
  std::memcpy(&first, image.pixels, 4);
  std::memcpy(&last, static_cast<uint8_t*>(image.pixels) + image.pitch * 3 + 8, 4);
  EXPECT_EQ(first & 0xFFFF00FFu, 0xFF0000FFu);  // Red 255, blue 0, alpha 255; green near 128.
  EXPECT_NEAR(double(first >> 8 & 0xFF), 128, 1);
  EXPECT_EQ(last, first);
  (void)D3D11Api_Unmap_ASync(read_back, 0, 0);  // Not what this test checks.
  (void)D3D11Api_ReleaseTexture2D(read_back);   // The reference count left is the other holders' business.

  const D3D11RECT outside{6, 6, 9, 8};
  EXPECT_EQ(Graphics_D3D11_RenderTarget_MapForRead(target_, view_, 0, 0, &outside, &image, &read_back), -1);
  EXPECT_EQ(Graphics_D3D11_LockDrawScreen(nullptr, &image), -1);  // No screen target here.
}

TEST_F(D3D11DrawScreen, AFaceOrLevelTheTextureLacksIsNotReadAsAnEmptyCopy) {
  struct Subresource {
    int face, level;
  };
  // The target has one face and one level; each of these names another subresource.
  for (const Subresource at : {Subresource{0, 1}, Subresource{0, 20}, Subresource{1, 0}, Subresource{6, 0},
                               Subresource{-1, 0}, Subresource{0, -1}, Subresource{INT_MAX, INT_MAX}}) {
    BASEIMAGE image{};
    ID3D11Texture2D* read_back = nullptr;
    const D3D11RECT one{0, 0, 1, 1};
    EXPECT_EQ(Graphics_D3D11_RenderTarget_MapForRead(target_, view_, at.face, at.level, &one, &image, &read_back), -1)
        << at.face << ", " << at.level;
    EXPECT_EQ(read_back, nullptr);
  }
}

TEST_F(D3D11DrawScreen, ClearingTheDrawScreenKeepsToItsRectangle) {
  g_DrawSettings.renderTarget[0] = kDrawTargetSetSize;  // The target the cache has bound.
  g_GraphicsSystem.backgroundRed = 255;
  g_GraphicsSystem.backgroundGreen = g_GraphicsSystem.backgroundBlue = 0;
  g_GraphicsSystem.backgroundAlpha = 255;
  const int rect[4] = {1, 2, 4, 9};  // Runs past the bottom: clipped there.
  ASSERT_EQ(Graphics_D3D11_ClearDrawScreen(rect), 0);
  std::vector<uint32_t> pixels = d3d11_test::ReadPixels(target_);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 2;
      EXPECT_EQ(pixels[y * kSize + x], inside ? 0xFF0000FFu : 0x000000FFu) << x << ", " << y;
    }
  }
  ASSERT_EQ(Graphics_D3D11_ClearDrawScreen(nullptr), 0);
  pixels = d3d11_test::ReadPixels(target_);
  for (const uint32_t pixel : pixels) EXPECT_EQ(pixel, 0xFF0000FFu);
  g_GraphicsSystem.backgroundRed = g_GraphicsSystem.backgroundAlpha = 0;
  g_DrawSettings.renderTarget[0] = 0;
}

// The clear goes to each slot's draw target: a view the cache still holds for a slot that draws nowhere is kept.
TEST_F(D3D11DrawScreen, ClearingTheDrawScreenClearsTheDrawTargetsNotWhatTheCacheHolds) {
  ID3D11Texture2D* other = nullptr;
  ID3D11RenderTargetView* other_view = nullptr;
  d3d11_test::MakeScreenTarget(kSize, &other, &other_view);
  ASSERT_NE(other_view, nullptr);
  const float green[4] = {0, 1, 0, 1};
  D3D11Api_ClearRenderTargetView(other_view, green);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(other, other_view, 1), 0);
  g_DrawSettings.renderTarget[0] = kDrawTargetSetSize;
  g_DrawSettings.renderTarget[1] = 0;
  g_GraphicsSystem.backgroundRed = g_GraphicsSystem.backgroundAlpha = 255;
  ASSERT_EQ(Graphics_D3D11_ClearDrawScreen(nullptr), 0);
  for (const uint32_t pixel : d3d11_test::ReadPixels(target_)) EXPECT_EQ(pixel, 0xFF0000FFu);
  for (const uint32_t pixel : d3d11_test::ReadPixels(other)) EXPECT_EQ(pixel, 0x00FF00FFu);
  g_GraphicsSystem.backgroundRed = g_GraphicsSystem.backgroundAlpha = 0;
  g_DrawSettings.renderTarget[0] = 0;
  (void)Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 1);  // The device made by the fixture is there.
  // The reference count left is the other holders' business.
  (void)D3D11Api_ReleaseRenderTargetView(other_view);
  (void)D3D11Api_ReleaseTexture2D(other);
}

TEST_F(D3D11DrawScreen, APixelOfTheDrawScreenIsReadFromTheSubBackBuffer) {
  ASSERT_EQ(Graphics_D3D11_SubBackBuffer_Setup(), 0);
  const float colour[4] = {0.2f, 0.4f, 0.6f, 1};
  const int32_t rect[4] = {3, 5, 4, 6};
  D3D11Api_ClearView(g_D3D11SubBackBuffer.targetView, colour, rect);
  EXPECT_EQ(Graphics_D3D11_GetPixel(3, 5), 0xFF336699);  // 0.2, 0.4, 0.6 of 255.
  EXPECT_EQ(Graphics_D3D11_GetPixel(4, 5), 0xFF000000);
  EXPECT_EQ(Graphics_D3D11_GetPixel(8, 0), -1);
  (void)Graphics_D3D11_StateCache_SetRenderTarget(target_, view_, 0);  // The device made by the fixture is there.
  (void)Graphics_D3D11_SubBackBuffer_Release();                        // Tear-down, which reports nothing a test reads.
}

TEST(D3D11ColourFormats, PixelsBecomeColoursWithFloatsClampedAndMissingChannelsFull) {
  const struct {
    DXGI_FORMAT format;
    std::vector<uint8_t> bytes;
    uint32_t colour;
  } kCases[] = {
      {DXGI_FORMAT::R16_FLOAT, {0x00, 0x38}, 0xFF7FFFFF},                          // 0.5 as a half float.
      {DXGI_FORMAT::R32G32_FLOAT, {0, 0, 0x80, 0x3F, 0, 0, 0, 0xBF}, 0xFFFF00FF},  // 1.0 and -0.5.
      {DXGI_FORMAT::R32G32_FLOAT, {0, 0, 0xC0, 0x7F, 0, 0, 0, 0x3F}, 0xFF007FFF},  // Not a number and 0.5.
      {DXGI_FORMAT::R8G8B8A8_UNORM, {0x10, 0x20, 0x30, 0x40}, 0xFF102030},
      {DXGI_FORMAT::B5G6R5_UNORM, {0x1F, 0x00}, 0xFF0000FF},
      // Integer channels without masks: a fraction of their largest value, and only the pixel's own bytes read.
      {DXGI_FORMAT::R8_UNORM, {0x80}, 0xFF80FFFF},
      {DXGI_FORMAT::R16G16_UNORM, {0xFF, 0xFF, 0x00, 0x80}, 0xFFFF7FFF},
      {DXGI_FORMAT::R16G16B16A16_UNORM, {0, 0, 0x00, 0x40, 0xFF, 0xFF, 0, 0}, 0xFF003FFF},
  };
  for (const auto& c : kCases) {
    const COLORFORMAT* format = Graphics_D3D11_GetColorFormatOfDXGIFormat(c.format);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(Graphics_D3D11_PixelColour(*format, c.bytes.data()), c.colour) << static_cast<int>(c.format);
  }
}

TEST(D3D11ColourFormats, DescribeTheFormatsTheBackEndReads) {
  const COLORFORMAT* bgra = Graphics_D3D11_GetColorFormatOfDXGIFormat(DXGI_FORMAT::B8G8R8A8_UNORM);
  ASSERT_NE(bgra, nullptr);
  EXPECT_EQ(bgra->red_mask, 0x00FF0000u);
  EXPECT_EQ(bgra->bytes_per_pixel, 4);
  const COLORFORMAT* half = Graphics_D3D11_GetColorFormatOfDXGIFormat(DXGI_FORMAT::R16_FLOAT);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->channel_count, 1);
  EXPECT_EQ(half->float_type, 1);
  EXPECT_EQ(half->bytes_per_pixel, 2);
  EXPECT_EQ(Graphics_D3D11_GetColorFormatOfDXGIFormat(DXGI_FORMAT::BC1_UNORM), nullptr);
}

}  // namespace
}  // namespace ReZev
