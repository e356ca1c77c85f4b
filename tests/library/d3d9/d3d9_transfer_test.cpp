#include "library/d3d9/d3d9_transfer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>

#include "library/base/async_load.h"
#include "library/base/memory.h"
#include "library/base/traced_lock.h"
#include "support/loader_thread.h"
#include "support/x_display.h"
#include "tests/library/d3d9/d3d9_fixture.h"

namespace ReZev {
namespace {

class D3D9Transfers : public d3d9_test::D3D9DeviceFixture<> {
 protected:
  void SetUp() override {
    D3D9DeviceFixture::SetUp();
    if (!Ready()) return;
  }
  void TearDown() override {
    for (auto& image : images_) MemFree(image.pixels);
    if (texture_) (void)D3DApi_Release(texture_);  // The reference count left is the other holders' business.
    D3D9DeviceFixture::TearDown();
  }
  // A 32-bit image with `levels` levels one after another, each pixel from `pixel(level, x, y)`.
  BASEIMAGE& Image(int w, int h, int levels, bool alpha, uint32_t (*pixel)(int, int, int)) {
    BASEIMAGE image{};
    alpha ? CreateARGB8ColorFormat(&image.format) : CreateXRGB8ColorFormat(&image.format);
    size_t bytes = 0;
    for (int l = 0, lw = w, lh = h; l < levels; ++l, lw = std::max(1, lw / 2), lh = std::max(1, lh / 2))
      bytes += static_cast<size_t>(lw) * lh * 4;
    image.pixels = MemAlloc(bytes);
    image.width = w, image.height = h, image.pitch = w * 4, image.mip_map_count = levels;
    auto* p = static_cast<uint32_t*>(image.pixels);
    for (int l = 0, lw = w, lh = h; l < levels; ++l, lw = std::max(1, lw / 2), lh = std::max(1, lh / 2))
      for (int y = 0; y < lh; ++y)
        for (int x = 0; x < lw; ++x) *p++ = pixel(l, x, y);
    images_.push_back(image);
    return images_.back();
  }
  uint32_t Texel32(int level, int x, int y) {
    const auto& l = texture_->level[static_cast<size_t>(level)];
    uint32_t v;
    std::memcpy(&v, l.memory.data() + (static_cast<size_t>(y) * l.width + x) * 4, 4);
    return v;
  }
  std::vector<BASEIMAGE> images_;
  IDirect3DTexture9* texture_ = nullptr;
};

TEST_F(D3D9Transfers, ARectangleAtTheImagesEdgeRepeatsItsLastColumnAndRow) {
  ASSERT_EQ(D3D9Api_CreateTexture(64, 32, 1, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture_), kD3D_OK);
  const auto& image = Image(60, 30, 1, true, [](int, int x, int y) { return 0xff000000u | (x << 8) | y; });
  D3D9Transfer t;
  t.texture = texture_, t.image = &image;
  t.source = {0, 0, 60, 30};
  t.dest = {0, 0, 60, 30};
  t.used_width = 60, t.used_height = 30;
  ASSERT_EQ(Graphics_D3D9_BltBmpOrBaseImageToGraph3_NoMipMapBlt(t), 0);
  EXPECT_EQ(Texel32(0, 59, 7), 0xff000000u | (59 << 8) | 7);
  EXPECT_EQ(Texel32(0, 60, 7), Texel32(0, 59, 7)) << "column 60 repeats column 59";
  EXPECT_EQ(Texel32(0, 12, 30), Texel32(0, 12, 29)) << "row 30 repeats row 29";
  EXPECT_EQ(Texel32(0, 60, 30), Texel32(0, 59, 29)) << "the corner repeats the pixel above left";
  EXPECT_EQ(Texel32(0, 61, 7), 0u) << "nothing further";
}

TEST_F(D3D9Transfers, AllLevelsOfAnImageAreConvertedIntoADifferentFormat) {
  // Raw copies would put four-byte pixels into a two-byte texture and its X byte into an alpha channel.
  ASSERT_EQ(D3D9Api_CreateTexture(4, 4, 3, 0, D3DFORMAT::R5G6B5, D3DPOOL::DEFAULT, &texture_), kD3D_OK);
  const auto& image = Image(4, 4, 3, false, [](int, int, int) { return 0x00ff0000u; });
  D3D9Transfer t;
  t.texture = texture_, t.image = &image;
  t.source = {0, 0, 4, 4};
  t.dest = {0, 0, 4, 4};
  ASSERT_EQ(Graphics_D3D9_BltBmpOrBaseImageToGraph3_MipMapBlt(t), 0);
  for (int level = 0; level < 3; ++level) {
    const auto& l = texture_->level[static_cast<size_t>(level)];
    for (size_t i = 0; i < l.memory.size(); i += 2) {
      const uint16_t v =
          static_cast<uint16_t>(static_cast<uint8_t>(l.memory[i]) | (static_cast<uint8_t>(l.memory[i + 1]) << 8));
      ASSERT_EQ(v, 0xF800) << "level " << level;
    }
  }
  (void)D3DApi_Release(texture_);  // The reference count left is the other holders' business.
  texture_ = nullptr;
  ASSERT_EQ(D3D9Api_CreateTexture(2, 2, 2, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture_), kD3D_OK);
  const auto& unused_x = Image(2, 2, 2, false, [](int, int, int) { return 0x00123456u; });
  t.texture = texture_, t.image = &unused_x;
  t.source = {0, 0, 2, 2}, t.dest = {0, 0, 2, 2};
  ASSERT_EQ(Graphics_D3D9_BltBmpOrBaseImageToGraph3_MipMapBlt(t), 0);
  EXPECT_EQ(Texel32(0, 1, 1), 0xff123456u) << "an image without alpha is opaque";
  EXPECT_EQ(Texel32(1, 0, 0), 0xff123456u);
}

TEST_F(D3D9Transfers, MissingLevelsAreHalvedFromTheLevelAbove) {
  ASSERT_EQ(D3D9Api_CreateTexture(4, 4, 3, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture_), kD3D_OK);
  const auto& image = Image(4, 4, 1, true, [](int, int x, int y) { return (x + y) % 2 ? 0xffffffffu : 0xff000000u; });
  D3D9Transfer t;
  t.texture = texture_, t.image = &image;
  t.source = {0, 0, 4, 4}, t.dest = {0, 0, 4, 4};
  ASSERT_EQ(Graphics_D3D9_BltBmpOrBaseImageToGraph3_MipMapBlt(t), 0);
  EXPECT_EQ(Texel32(0, 1, 0), 0xffffffffu);
  for (const int level : {1, 2}) {
    const uint32_t v = Texel32(level, 0, 0);
    EXPECT_NEAR(static_cast<int>(v & 0xff), 128, 1) << level;
    EXPECT_EQ(v >> 24, 0xffu) << level;
  }
}

// A float texture keeps what a float image holds: values above 1 and fractions no byte can carry, at level 0 and in
// the levels halved from it.
TEST_F(D3D9Transfers, MissingLevelsOfAFloatTextureKeepTheImagesFloats) {
  ASSERT_EQ(D3D9Api_CreateTexture(4, 4, 3, 0, D3DFORMAT::A32B32G32R32F, D3DPOOL::DEFAULT, &texture_), kD3D_OK);
  BASEIMAGE image{};
  ASSERT_EQ(CreateRGBAF32BaseImage(4, 4, &image), 0);
  images_.push_back(image);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Red 2.5 or 0.5 in a checkerboard, green 0.3, blue x / 8, alpha 1.
      const float texel[4] = {(x + y) % 2 ? 2.5f : 0.5f, 0.3f, static_cast<float>(x) / 8.0f, 1.0f};
      std::memcpy(static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * 16, texel, 16);
    }
  D3D9Transfer t;
  t.texture = texture_, t.image = &image;
  t.source = {0, 0, 4, 4}, t.dest = {0, 0, 4, 4};
  ASSERT_EQ(Graphics_D3D9_BltBmpOrBaseImageToGraph3_MipMapBlt(t), 0);
  const auto texel = [&](int level, int x, int y) {
    const auto& l = texture_->level[static_cast<size_t>(level)];
    std::array<float, 4> v;
    std::memcpy(v.data(), l.memory.data() + (static_cast<size_t>(y) * l.width + x) * 16, 16);
    return v;
  };
  EXPECT_EQ(texel(0, 1, 0), (std::array<float, 4>{2.5f, 0.3f, 0.125f, 1.0f}));
  EXPECT_EQ(texel(0, 2, 2), (std::array<float, 4>{0.5f, 0.3f, 0.25f, 1.0f}));
  // Each halved texel is the mean of its 2 x 2 block: red (2 x 2.5 + 2 x 0.5) / 4 = 1.5 at every level.
  const auto level1 = texel(1, 1, 0);
  EXPECT_FLOAT_EQ(level1[0], 1.5f);
  EXPECT_FLOAT_EQ(level1[1], 0.3f);
  EXPECT_FLOAT_EQ(level1[2], (2.0f + 3.0f) / 16.0f);
  const auto level2 = texel(2, 0, 0);
  EXPECT_FLOAT_EQ(level2[0], 1.5f);
  EXPECT_FLOAT_EQ(level2[2], 1.5f / 8.0f);
}

// An image whose sides are not powers of two takes a corner of the halving buffer: its levels are halved from its own
// pixels alone, never from the rest of the buffer, which holds whatever the heap held before.
TEST_F(D3D9Transfers, LevelsOfAFloatImageSmallerThanItsTextureComeFromItsOwnPixels) {
  ASSERT_EQ(D3D9Api_CreateTexture(4, 4, 3, 0, D3DFORMAT::A32B32G32R32F, D3DPOOL::DEFAULT, &texture_), kD3D_OK);
  BASEIMAGE image{};
  ASSERT_EQ(CreateRGBAF32BaseImage(3, 3, &image), 0);
  images_.push_back(image);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const float texel[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      std::memcpy(static_cast<uint8_t*>(image.pixels) + y * image.pitch + x * 16, texel, 16);
    }
  // Freed blocks of the buffer's size, filled, so that stale bytes lie where the buffer is taken.
  for (int i = 0; i < 8; ++i) {
    void* stale = MemAlloc(4 * 4 * 16 * 2);
    ASSERT_NE(stale, nullptr);
    std::memset(stale, 0x42, 4 * 4 * 16 * 2);
    MemFree(stale);
  }
  D3D9Transfer t;
  t.texture = texture_, t.image = &image;
  t.source = {0, 0, 3, 3}, t.dest = {0, 0, 3, 3};
  ASSERT_EQ(Graphics_D3D9_BltBmpOrBaseImageToGraph3_MipMapBlt(t), 0);
  for (const int level : {1, 2}) {
    std::array<float, 4> v;
    std::memcpy(v.data(), texture_->level[static_cast<size_t>(level)].memory.data(), 16);
    EXPECT_EQ(v, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f})) << "level " << level;
  }
}

// A tile of an image with levels that is larger than the texture: the image's levels do not lie at the texture's
// sizes, so level 0 comes from the rectangle and the rest are halved from it.
TEST_F(D3D9Transfers, ARectangleOfALargerImageWithLevelsTakesItsOwnPixels) {
  ASSERT_EQ(D3D9Api_CreateTexture(4, 4, 3, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture_), kD3D_OK);
  const auto& image = Image(8, 8, 4, true, [](int l, int x, int y) { return 0xff000000u | (l << 16) | (x << 8) | y; });
  D3D9Transfer t;
  t.texture = texture_, t.image = &image;
  t.source = {4, 4, 8, 8}, t.dest = {0, 0, 4, 4};
  ASSERT_EQ(Graphics_D3D9_BltBmpOrBaseImageToGraph3_MipMapBlt(t), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Texel32(0, x, y), 0xff000000u | ((x + 4) << 8) | (y + 4)) << x << "," << y;
  // Level 1 halves the rectangle: (0, 0) is the mean of (4..5, 4..5), rounded.
  EXPECT_EQ(Texel32(1, 0, 0), 0xff000000u | (5 << 8) | 5);
}

// Each face of a cube image holds all its levels before the next face begins: a face is found past every level of
// the faces before it, whether the texture takes the image's levels, halves its own from level 0 or has only one.
TEST_F(D3D9Transfers, EachFaceOfACubeImageWithLevelsIsFoundPastTheLevelsBeforeIt) {
  constexpr int kEdge = 4;
  const auto colour = [](int face, int level, int x, int y) {
    return 0xff000000u | static_cast<uint32_t>(face) << 16 | static_cast<uint32_t>(level) << 8 |
           static_cast<uint32_t>(y * 4 + x);
  };
  const struct { int image_levels, texture_levels, checked_levels; } cases[] = {{3, 3, 3}, {2, 3, 1}, {3, 1, 1}};
  for (const auto& c : cases) {
    std::vector<uint32_t> words;
    for (int f = 0; f < 6; ++f)
      for (int l = 0, side = kEdge; l < c.image_levels; ++l, side /= 2)
        for (int y = 0; y < side; ++y)
          for (int x = 0; x < side; ++x) words.push_back(colour(f, l, x, y));
    BASEIMAGE image{};
    (void)CreateARGB8ColorFormat(&image.format);  // Fills the record; cannot fail.
    image.width = image.height = kEdge, image.pitch = kEdge * 4;
    image.mip_map_count = c.image_levels, image.cube_face_count = 6;
    image.pixels = words.data();
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3D9Api_CreateCubeTexture(kEdge, static_cast<uint32_t>(c.texture_levels), 0, D3DFORMAT::A8R8G8B8,
                                        D3DPOOL::DEFAULT, &cube),
              kD3D_OK);
    D3D9Transfer t;
    t.texture = cube, t.image = &image;
    t.source = {0, 0, kEdge, kEdge}, t.dest = {0, 0, kEdge, kEdge};
    t.used_width = t.used_height = kEdge;
    ASSERT_EQ(c.texture_levels == 1 ? Graphics_D3D9_BltBmpOrBaseImageToGraph3_NoMipMapBlt(t)
                                    : Graphics_D3D9_BltBmpOrBaseImageToGraph3_MipMapBlt(t),
              0)
        << c.image_levels << " into " << c.texture_levels;
    for (uint32_t f = 0; f < 6; ++f)
      for (int l = 0, side = kEdge; l < c.checked_levels; ++l, side /= 2) {
        D3DLOCKED_RECT locked;
        const auto level = static_cast<uint32_t>(l);
        ASSERT_EQ(D3D9Api_CubeTexture_LockRect_ASync(cube, f, level, &locked, nullptr, kD3DLOCK_READONLY, 0), kD3D_OK);
        for (int y = 0; y < side; ++y)
          for (int x = 0; x < side; ++x) {
            uint32_t texel;
            std::memcpy(&texel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            EXPECT_EQ(texel, colour(static_cast<int>(f), l, x, y))
                << c.image_levels << " into " << c.texture_levels << ", face " << f << " level " << l;
          }
        ASSERT_EQ(D3D9Api_CubeTexture_UnlockRect_ASync(cube, f, level, 0), kD3D_OK);
      }
    (void)D3DApi_Release(cube);  // The reference count left is the other holders' business.
  }
}

struct LoaderTransfer {
  const D3D9Transfer* transfer = nullptr;
  std::atomic<int> result{1}, done{0};
  std::atomic<bool> held_gpu{false};
} g_Loader;

void TransferOnLoader(ASyncLoadJob*) {
  g_Loader.result = IsASyncLoadThread() ? Graphics_D3D9_BltBmpOrBaseImageToGraph3_NoMipMapBlt(*g_Loader.transfer) : 1;
  g_Loader.held_gpu = SDL_GL_GetCurrentContext() != nullptr;
  g_Loader.done = 1;
}

// A loader thread fills the texture's memory while the main thread locks it and sends it to the GPU.
TEST_F(D3D9Transfers, ALoaderThreadsTransferLeavesTheGpuToTheMainThread) {
  ASSERT_EQ(D3D9Api_CreateTexture(8, 8, 1, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture_), kD3D_OK);
  const auto& image = Image(8, 8, 1, true, [](int, int x, int y) { return 0xff000000u | (x << 16) | y; });
  D3D9Transfer t;
  t.texture = texture_, t.image = &image;
  t.source = {0, 0, 8, 8}, t.dest = {0, 0, 8, 8};
  t.used_width = 8, t.used_height = 8;
  t.async = 1;
  g_Loader.transfer = &t;
  ASSERT_TRUE(test::RunOnALoaderThread(TransferOnLoader, g_Loader.done));
  EXPECT_EQ(g_Loader.result, 0);
  EXPECT_FALSE(g_Loader.held_gpu) << "only the main thread uses the GPU";
  EXPECT_EQ(Texel32(0, 5, 3), 0xff050003u);
}

}  // namespace
}  // namespace ReZev
