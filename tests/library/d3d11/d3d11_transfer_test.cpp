#include "library/d3d11/d3d11_transfer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "library/d3d11/d3d11_draw_screen.h"
#include "library/d3d11/d3d11_settings.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/graphics/graph.h"
#include "library/image/base_image.h"
#include "platform/gpu/gpu.h"
#include "tests/library/d3d11/d3d11_fixture.h"

namespace ReZev {
namespace {

constexpr uint32_t kRgbOnly = 0xFFFFFF00;  // Of a 0xRRGGBBAA word.

// The pixel of the test images at (x, y) of face `face` and level `level`, as 0x00RRGGBB.
uint32_t Colour(int x, int y, int face = 0, int level = 0) {
  return static_cast<uint32_t>((x * 7 + face * 40) & 0xFF) << 16 |
         static_cast<uint32_t>((y * 11 + level * 50) & 0xFF) << 8 | static_cast<uint32_t>((x * y + 3) & 0xFF);
}

// An X8R8G8B8 image (bytes blue, green, red, unused) of `faces` faces of `levels` levels each, the levels of a face
// one after the other; `colour` gives each pixel.
struct TestImage {
  BASEIMAGE image{};
  std::vector<uint32_t> words;
  TestImage(int width, int height, int faces, int levels, uint32_t (*colour)(int, int, int, int)) {
    (void)CreateXRGB8ColorFormat(&image.format);  // Fills the record; cannot fail.
    image.width = width;
    image.height = height;
    image.pitch = width * 4;
    image.mip_map_count = levels > 1 ? levels : 0;
    image.cube_face_count = faces == 6 ? 6 : 0;
    size_t face_words = 0;
    for (int l = 0, w = width, h = height; l < levels; ++l, w = std::max(1, w / 2), h = std::max(1, h / 2))
      face_words += static_cast<size_t>(w) * h;
    words.resize(face_words * faces);
    size_t at = 0;
    for (int f = 0; f < faces; ++f)
      for (int l = 0, w = width, h = height; l < levels; ++l, w = std::max(1, w / 2), h = std::max(1, h / 2))
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) words[at++] = colour(x, y, f, l) | 0xFF000000u;
    image.pixels = words.data();
  }
};

class D3D11Transfer : public d3d11_test::D3D11Device {
 protected:
  void TearDown() override {
    // The reference count left is the other holders' business.
    for (ID3D11Texture2D* texture : textures_) (void)D3D11Api_ReleaseTexture2D(texture);
    (void)Graphics_D3D11_Texture_ReleaseCommonBuffer();  // Not what this test checks.
    EXPECT_EQ(d3d11_test::LiveObjects(), 0);
    D3D11Device::TearDown();
  }

  ID3D11Texture2D* MakeTexture(int width, int height, int levels, bool cube = false) {
    const D3D11_TEXTURE2D_DESC desc{static_cast<uint32_t>(width),
                                    static_cast<uint32_t>(height),
                                    static_cast<uint32_t>(levels),
                                    cube ? 6u : 1u,
                                    DXGI_FORMAT::R8G8B8A8_UNORM,
                                    1,
                                    0,
                                    D3D11_USAGE::DEFAULT,
                                    kD3D11_BIND_SHADER_RESOURCE,
                                    0,
                                    cube ? kD3D11_RESOURCE_MISC_TEXTURECUBE : 0u};
    ID3D11Texture2D* texture = nullptr;
    EXPECT_EQ(D3D11Api_CreateTexture2D(&desc, nullptr, &texture), kS_OK);
    textures_.push_back(texture);
    return texture;
  }

  /// Level `level` of face `face` as 0xRRGGBBAA words.
  std::vector<uint32_t> ReadLevel(ID3D11Texture2D* texture, int face, int level) {
    const uint32_t w = std::max(1u, texture->desc.Width >> level), h = std::max(1u, texture->desc.Height >> level);
    ID3D11Texture2D* staging = nullptr;
    const D3D11_TEXTURE2D_DESC desc{
        w, h, 1, 1, DXGI_FORMAT::R8G8B8A8_UNORM, 1, 0, D3D11_USAGE::STAGING, 0, kD3D11_CPU_ACCESS_READ, 0};
    std::vector<uint32_t> out;
    if (D3D11Api_CreateTexture2D(&desc, nullptr, &staging) != kS_OK) return out;
    D3D11Api_CopySubresourceRegion(staging, 0, 0, 0, 0, texture,
                                   static_cast<uint32_t>(face) * texture->desc.MipLevels + static_cast<uint32_t>(level),
                                   nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (D3D11Api_Map(staging, 0, D3D11_MAP::READ, 0, &mapped) == kS_OK) {
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t* p = static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch + x * 4;
          out.push_back(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
        }
      (void)D3D11Api_Unmap_ASync(staging, 0, 0);  // Not what this test checks.
    }
    (void)D3D11Api_ReleaseTexture2D(staging);  // The reference count left is the other holders' business.
    return out;
  }

  D3D11TILEUPLOAD Upload(const GRAPHORIG& orig, ID3D11Texture2D* texture, const BASEIMAGE& image, D3D11RECT source,
                         D3D11RECT destination, int heldWidth, int heldHeight) {
    return {&orig,
            source,
            destination,
            texture,
            static_cast<int>(texture->desc.Width),
            static_cast<int>(texture->desc.Height),
            heldWidth,
            heldHeight,
            &image,
            &no_alpha_,
            Graphics_D3D11_GetColorFormatOfDXGIFormat(DXGI_FORMAT::R8G8B8A8_UNORM),
            0,
            0};
  }

  std::vector<ID3D11Texture2D*> textures_;
  BASEIMAGE no_alpha_{};
};

// 0xRRGGBB of the image in the texture's 0xRRGGBBAA.
uint32_t AsTexel(uint32_t rgb) { return rgb << 8; }

TEST_F(D3D11Transfer, ATileRepeatsItsLastColumnAndRowPastTheImage) {
  struct Case {
    int width, height;  // The image, held by a 128 x 64 texture.
    bool padded;
  };
  for (const Case c : {Case{100, 60, true}, Case{128, 64, false}}) {
    ID3D11Texture2D* texture = MakeTexture(128, 64, 1);
    const TestImage image(c.width, c.height, 1, 1, [](int x, int y, int, int) { return Colour(x, y); });
    GRAPHORIG orig{};
    ASSERT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(Upload(
                  orig, texture, image.image, {0, 0, c.width, c.height}, {0, 0, c.width, c.height}, c.width, c.height)),
              0);
    const std::vector<uint32_t> texels = ReadLevel(texture, 0, 0);
    ASSERT_EQ(texels.size(), 128u * 64u);
    const auto at = [&](int x, int y) { return texels[static_cast<size_t>(y) * 128 + x] & kRgbOnly; };
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 128; ++x) {
        uint32_t want = 0;
        if (x < c.width && y < c.height) {
          want = AsTexel(Colour(x, y));
        } else if (c.padded && x <= c.width && y <= c.height) {
          want = AsTexel(Colour(std::min(x, c.width - 1), std::min(y, c.height - 1)));
        }
        ASSERT_EQ(at(x, y), want) << c.width << " x " << c.height << " at " << x << ", " << y;
      }
    }
  }
}

TEST_F(D3D11Transfer, ThePaddingRepeatsTheEdgeInTexturesOfEveryTexelSize) {
  // A white 8 x 4 upload first leaves the staging buffer full; a dark 5 x 3 image then pads column 5 and row 3.
  for (const DXGI_FORMAT format :
       {DXGI_FORMAT::R8_UNORM, DXGI_FORMAT::R16G16B16A16_FLOAT, DXGI_FORMAT::R32G32B32A32_FLOAT}) {
    const COLORFORMAT* texel = Graphics_D3D11_GetColorFormatOfDXGIFormat(format);
    ASSERT_NE(texel, nullptr);
    const D3D11_TEXTURE2D_DESC desc{8, 4, 1, 1, format, 1, 0, D3D11_USAGE::DEFAULT, kD3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(D3D11Api_CreateTexture2D(&desc, nullptr, &texture), kS_OK);
    textures_.push_back(texture);
    GRAPHORIG orig{};
    const auto upload = [&](const TestImage& image, int width, int height) {
      D3D11TILEUPLOAD u =
          Upload(orig, texture, image.image, {0, 0, width, height}, {0, 0, width, height}, width, height);
      u.textureFormat = texel;
      return Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(u);
    };
    ASSERT_EQ(upload(TestImage(8, 4, 1, 1, [](int, int, int, int) { return 0xFFFFFFu; }), 8, 4), 0);
    ASSERT_EQ(upload(TestImage(5, 3, 1, 1, [](int x, int y, int, int) { return Colour(x, y) & 0x3F3F3Fu; }), 5, 3), 0);

    BASEIMAGE read{};
    ID3D11Texture2D* read_back = nullptr;
    ASSERT_EQ(Graphics_D3D11_RenderTarget_MapForRead(texture, nullptr, 0, 0, nullptr, &read, &read_back), 0);
    const auto bytes = [&](int x, int y) {
      const auto* p = static_cast<const uint8_t*>(read.pixels) + static_cast<size_t>(y) * read.pitch +
                      static_cast<size_t>(x) * texel->bytes_per_pixel;
      return std::vector<uint8_t>(p, p + texel->bytes_per_pixel);
    };
    for (int y = 0; y < 4; ++y) EXPECT_EQ(bytes(5, y), bytes(4, std::min(y, 2))) << int(format) << " row " << y;
    for (int x = 0; x < 5; ++x) EXPECT_EQ(bytes(x, 3), bytes(x, 2)) << int(format) << " column " << x;
    (void)D3D11Api_Unmap_ASync(read_back, 0, 0);  // Not what this test checks.
    (void)D3D11Api_ReleaseTexture2D(read_back);   // The reference count left is the other holders' business.
  }
}

TEST_F(D3D11Transfer, ABlockImageIntoPartOfATextureIsRefusedAndWritesNothing) {
  ID3D11Texture2D* texture = MakeTexture(16, 16, 1);
  ID3D11Texture2D* mipped = MakeTexture(16, 16, 2);
  std::vector<uint8_t> blocks(16 * 16 / 2, 0xAB);
  BASEIMAGE image{};
  image.format.type = 1;  // DXT1.
  image.format.bit_depth = 4;
  image.width = image.height = 16;
  image.pixels = blocks.data();
  GRAPHORIG orig{};
  const D3D11RECT part{0, 0, 8, 8};
  EXPECT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(Upload(orig, texture, image, part, part, 16, 16)), -1);
  EXPECT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(Upload(orig, mipped, image, part, part, 16, 16), 2), -1);
  for (ID3D11Texture2D* t : {texture, mipped}) {
    for (const uint32_t texel : ReadLevel(t, 0, 0)) ASSERT_EQ(texel, 0u);
  }
}

// A loader thread's upload is posted to the main thread; one the main thread does not take (here: posted from a
// thread that is no loader thread) fails the upload and leaves the texture as it was, on every road through it.
TEST_F(D3D11Transfer, AnUploadThatTheMainThreadDoesNotTakeFails) {
  const TestImage plain(8, 8, 1, 1, [](int x, int y, int, int) { return Colour(x, y); });
  const TestImage levels(8, 8, 1, 4, [](int x, int y, int, int l) { return Colour(x, y, 0, l); });
  const struct {
    const char* road;
    const TestImage& image;
    int levels, held;  // Of the texture; of it, what the image covers.
  } kCases[] = {
      {"one level, padded", plain, 1, 8},
      {"levels of the image", levels, 4, 8},
      {"levels halved", plain, 4, 8},
  };
  GRAPHORIG orig{};
  for (const auto& c : kCases) {
    ID3D11Texture2D* texture = MakeTexture(16, 16, c.levels);
    D3D11TILEUPLOAD upload = Upload(orig, texture, c.image.image, {0, 0, 8, 8}, {0, 0, 8, 8}, c.held, c.held);
    upload.async = 1;
    const int result = c.levels == 1 ? Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(upload)
                                     : Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(upload, c.levels);
    EXPECT_EQ(result, -1) << c.road;
    for (const uint32_t texel : ReadLevel(texture, 0, 0)) ASSERT_EQ(texel, 0u) << c.road;
  }
}

TEST_F(D3D11Transfer, MipLevelsAreHalvedFromTheLevelAbove) {
  ID3D11Texture2D* texture = MakeTexture(8, 8, 4);
  const TestImage image(8, 8, 1, 1, [](int x, int y, int, int) { return Colour(x, y); });
  GRAPHORIG orig{};
  ASSERT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(
                Upload(orig, texture, image.image, {0, 0, 8, 8}, {0, 0, 8, 8}, 8, 8), 4),
            0);
  // Each level's channel is the truncated mean of the 2 x 2 block above it.
  std::vector<uint32_t> level;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) level.push_back(Colour(x, y));
  for (int l = 0, size = 8; l < 4; ++l, size /= 2) {
    std::vector<uint32_t> want;
    for (const uint32_t rgb : level) want.push_back(AsTexel(rgb));
    std::vector<uint32_t> seen = ReadLevel(texture, 0, l);
    for (uint32_t& texel : seen) texel &= kRgbOnly;
    EXPECT_EQ(seen, want) << "level " << l;
    std::vector<uint32_t> next;
    for (int y = 0; y < size / 2; ++y)
      for (int x = 0; x < size / 2; ++x) {
        uint32_t rgb = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          uint32_t sum = 0;
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
              sum += (level[static_cast<size_t>((2 * y + dy) * size + 2 * x + dx)] >> shift) & 0xFF;
          rgb |= (sum / 4) << shift;
        }
        next.push_back(rgb);
      }
    level = next;
  }
}

// An image whose sides are not powers of two takes a corner of the halving buffer, which holds an earlier upload's
// bytes: each level is halved from the image's own pixels, an odd side dropping its last column or row, and a level
// rectangle one texel wider or higher than the halved image repeats its last column or row.
TEST_F(D3D11Transfer, MipLevelsOfAnImageSmallerThanItsBufferComeFromItsOwnPixels) {
  GRAPHORIG orig{};
  ID3D11Texture2D* earlier = MakeTexture(8, 8, 1);
  const TestImage bright(8, 8, 1, 1, [](int, int, int, int) { return 0xFFFFFFu; });
  ASSERT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(
                Upload(orig, earlier, bright.image, {0, 0, 8, 8}, {0, 0, 8, 8}, 8, 8), 1),
            0);
  const TestImage dark(3, 3, 1, 1, [](int x, int y, int, int) { return x < 2 && y < 2 ? 0x102030u : 0x405060u; });
  struct Case {
    D3D11RECT destination;
    std::vector<uint32_t> level1, level2;  // 0xRRGGBB, row by row over the level rectangle.
  };
  const Case cases[] = {
      // Level 1 is the mean of (0..1, 0..1); level 2 halves that one texel.
      {{0, 0, 3, 3}, {0x102030u}, {0x102030u}},
      // At (1, 1) the level 1 rectangle is (0, 0)-(2, 2): its second column and row repeat the halved texel.
      {{1, 1, 4, 4}, {0x102030u, 0x102030u, 0x102030u, 0x102030u}, {0x102030u}},
  };
  for (const Case& c : cases) {
    ID3D11Texture2D* texture = MakeTexture(4, 4, 3);
    ASSERT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(
                  Upload(orig, texture, dark.image, {0, 0, 3, 3}, c.destination, 4, 4), 3),
              0);
    const int left = c.destination.left;
    for (const int l : {1, 2}) {
      const std::vector<uint32_t>& want = l == 1 ? c.level1 : c.level2;
      const int side = 4 >> l, box = l == 1 ? (left == 0 ? 1 : 2) : 1;
      const std::vector<uint32_t> seen = ReadLevel(texture, 0, l);
      ASSERT_EQ(seen.size(), static_cast<size_t>(side * side));
      for (int y = 0; y < box; ++y)
        for (int x = 0; x < box; ++x)
          EXPECT_EQ(seen[static_cast<size_t>(((left >> l) + y) * side + (left >> l) + x)] & kRgbOnly,
                    AsTexel(want[static_cast<size_t>(y * box + x)]))
              << "at " << left << ", level " << l << " texel " << x << "," << y;
    }
  }
}

TEST_F(D3D11Transfer, AnImageWithAllItsLevelsIsConvertedUnlessTheFormatsAgree) {
  // Blue-first pixels into a red-first texture: copied as they are, red and blue would trade places.
  ID3D11Texture2D* texture = MakeTexture(8, 4, 3);
  const TestImage image(8, 4, 1, 3, [](int x, int y, int, int l) { return Colour(x, y, 0, l); });
  GRAPHORIG orig{};
  ASSERT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(
                Upload(orig, texture, image.image, {0, 0, 8, 4}, {0, 0, 8, 4}, 8, 4), 3),
            0);
  for (int l = 0; l < 3; ++l) {
    const int w = std::max(1, 8 >> l), h = std::max(1, 4 >> l);
    const std::vector<uint32_t> seen = ReadLevel(texture, 0, l);
    ASSERT_EQ(seen.size(), static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(seen[static_cast<size_t>(y * w + x)] & kRgbOnly, AsTexel(Colour(x, y, 0, l))) << l;
  }
}

// A tile of an image with levels that is larger than the texture, or a rectangle off the image's corner: the
// image's levels do not lie at the texture's sizes, so level 0 comes from the rectangle and the rest are halved.
TEST_F(D3D11Transfer, ARectangleOfALargerImageWithLevelsTakesItsOwnPixels) {
  ID3D11Texture2D* texture = MakeTexture(4, 4, 3);
  const TestImage image(8, 8, 1, 4, [](int x, int y, int, int l) { return Colour(x, y, 0, l); });
  GRAPHORIG orig{};
  ASSERT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(
                Upload(orig, texture, image.image, {4, 4, 8, 8}, {0, 0, 4, 4}, 4, 4), 3),
            0);
  const std::vector<uint32_t> seen = ReadLevel(texture, 0, 0);
  ASSERT_EQ(seen.size(), 16u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(seen[static_cast<size_t>(y * 4 + x)] & kRgbOnly, AsTexel(Colour(x + 4, y + 4))) << x << "," << y;
}

TEST_F(D3D11Transfer, ACubeMapTakesEveryLevelOfEveryFace) {
  ID3D11Texture2D* texture = MakeTexture(4, 4, 3, true);
  const TestImage image(4, 4, 6, 1, [](int, int, int f, int) { return Colour(0, 0, f); });
  GRAPHORIG orig{};
  orig.format.cubeMapFlag = 1;
  ASSERT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(
                Upload(orig, texture, image.image, {0, 0, 4, 4}, {0, 0, 4, 4}, 4, 4), 3),
            0);
  for (int f = 0; f < 6; ++f)
    for (int l = 0; l < 3; ++l) {
      const std::vector<uint32_t> seen = ReadLevel(texture, f, l);
      ASSERT_FALSE(seen.empty());
      for (const uint32_t texel : seen) EXPECT_EQ(texel & kRgbOnly, AsTexel(Colour(0, 0, f))) << f << "/" << l;
    }
}

// An image with more levels than the cube takes: each face starts at its own level 0, not at the level of the face
// before that the cube had no room for.
TEST_F(D3D11Transfer, ACubeMapWithFewerLevelsThanItsImageTakesEachFacesOwnLevels) {
  ID3D11Texture2D* texture = MakeTexture(4, 4, 2, true);
  const TestImage image(4, 4, 6, 3, [](int, int, int f, int l) { return Colour(0, 0, f, l); });
  GRAPHORIG orig{};
  orig.format.cubeMapFlag = 1;
  ASSERT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(
                Upload(orig, texture, image.image, {0, 0, 4, 4}, {0, 0, 4, 4}, 4, 4), 2),
            0);
  for (int f = 0; f < 6; ++f)
    for (int l = 0; l < 2; ++l) {
      const std::vector<uint32_t> seen = ReadLevel(texture, f, l);
      ASSERT_FALSE(seen.empty());
      for (const uint32_t texel : seen) EXPECT_EQ(texel & kRgbOnly, AsTexel(Colour(0, 0, f, l))) << f << "/" << l;
    }
}

// Each face of a cube image holds all its levels before the next face begins: a face is found past every level of
// the faces before it, whether the texture takes the image's levels, halves its own or has only one.
TEST_F(D3D11Transfer, EachFaceOfACubeImageWithLevelsIsFoundPastTheLevelsBeforeIt) {
  const TestImage image(4, 4, 6, 2, [](int x, int y, int f, int l) { return Colour(x, y, f, l); });
  GRAPHORIG orig{};
  orig.format.cubeMapFlag = 1;
  ID3D11Texture2D* halved = MakeTexture(4, 4, 3, true);
  ASSERT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(
                Upload(orig, halved, image.image, {0, 0, 4, 4}, {0, 0, 4, 4}, 4, 4), 3),
            0);
  ID3D11Texture2D* single = MakeTexture(4, 4, 1, true);
  ASSERT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(
                Upload(orig, single, image.image, {0, 0, 4, 4}, {0, 0, 4, 4}, 4, 4)),
            0);
  for (ID3D11Texture2D* texture : {halved, single})
    for (int f = 0; f < 6; ++f) {
      const std::vector<uint32_t> seen = ReadLevel(texture, f, 0);
      ASSERT_EQ(seen.size(), 16u);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
          EXPECT_EQ(seen[static_cast<size_t>(y * 4 + x)] & kRgbOnly, AsTexel(Colour(x, y, f, 0))) << "face " << f;
    }
}

// A one-channel texture takes the halved image at every level, never what the staging buffer held before: an
// earlier upload leaves other bytes there.
TEST_F(D3D11Transfer, MipLevelsThatCannotBeHalvedFailTheUpload) {
  GRAPHORIG orig{};
  {
    ID3D11Texture2D* earlier = MakeTexture(4, 4, 3);
    const TestImage pattern(4, 4, 1, 1, [](int x, int y, int, int) { return Colour(x, y); });
    ASSERT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(
                  Upload(orig, earlier, pattern.image, {0, 0, 4, 4}, {0, 0, 4, 4}, 4, 4), 3),
              0);
  }
  const D3D11_TEXTURE2D_DESC desc{
      4, 4, 3, 1, DXGI_FORMAT::R8_UNORM, 1, 0, D3D11_USAGE::DEFAULT, kD3D11_BIND_SHADER_RESOURCE, 0, 0};
  ID3D11Texture2D* texture = nullptr;
  ASSERT_EQ(D3D11Api_CreateTexture2D(&desc, nullptr, &texture), kS_OK);
  textures_.push_back(texture);
  const TestImage plain(4, 4, 1, 1, [](int, int, int, int) { return 0xC84020u; });
  D3D11TILEUPLOAD upload = Upload(orig, texture, plain.image, {0, 0, 4, 4}, {0, 0, 4, 4}, 4, 4);
  upload.textureFormat = Graphics_D3D11_GetColorFormatOfDXGIFormat(DXGI_FORMAT::R8_UNORM);
  ASSERT_NE(upload.textureFormat, nullptr);
  ASSERT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(upload, 3), 0);
  for (int l = 0; l < 3; ++l) {
    const int size = 4 >> l;
    std::vector<std::byte> bytes(static_cast<size_t>(size * size));
    ASSERT_TRUE(platform::gpu::ReadLayer(texture->gpu, l, 0, {0, 0, size, size}, bytes, size));
    for (const std::byte texel : bytes) EXPECT_EQ(std::to_integer<int>(texel), 0xC8) << "level " << l;
  }
}

TEST_F(D3D11Transfer, OnlyBlockImagesWithoutTheirTextureFormatAreConverted) {
  const DXGI_FORMAT kept = g_D3D11TextureFormats.formats[10];
  g_D3D11TextureFormats.formats[10] = DXGI_FORMAT::BC3_UNORM;
  GRAPHORIG texture{};
  texture.format.textureFlag = 1;
  texture.formatIndex = 10;
  GRAPHORIG software{};
  struct Case {
    const GRAPHORIG* orig;
    int colour, alpha;
    int wantColour, wantAlpha;
  };
  const Case cases[] = {
      {&texture, 5, -1, 0, 0},  // DXT5 into BC3.
      {&texture, 1, 5, 1, 0},   // DXT1 into BC3 converts; the alpha image's DXT5 does not.
      {&texture, 2, 0, 1, 0},   // DXT2 always.
      {&texture, 4, 4, 1, 1},   // DXT4 too.
      {&texture, 0, 0, 0, 0},   // Plain pixels never.
      {&software, 5, 7, 1, 1},  // Into a software image every block image.
      {&software, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    int colour = -1, alpha = -1;
    EXPECT_EQ(Graphics_D3D11_Texture_NeedsConversion(c.orig, c.colour, &colour, c.alpha, &alpha), 0);
    EXPECT_EQ(colour, c.wantColour) << c.colour;
    EXPECT_EQ(alpha, c.wantAlpha) << c.alpha;
  }
  EXPECT_EQ(Graphics_D3D11_Texture_NeedsConversion(&texture, 1, nullptr, 1, nullptr), 0);
  g_D3D11TextureFormats.formats[10] = kept;
}

TEST_F(D3D11Transfer, TheStagingBufferOnlyGrowsAndTheVolumeTextureLeavesNothing) {
  ASSERT_EQ(Graphics_D3D11_Texture_SetupCommonBuffer(4096), 0);
  ASSERT_EQ(Graphics_D3D11_Texture_SetupCommonBuffer(100), 0);
  EXPECT_EQ(Graphics_D3D11_Texture_CommonBufferSize(), 4096u);
  ASSERT_EQ(Graphics_D3D11_Texture_SetupCommonBuffer(8192), 0);
  EXPECT_EQ(Graphics_D3D11_Texture_CommonBufferSize(), 8192u);
  // The two level buffers of an 8192 x 8192 image of 16-byte texels, or of a 16384 x 16384 RGBA8 one, take 2 GiB:
  // the buffer then holds that much, or there is none and the upload fails. Never the old small one.
  constexpr size_t kPastTwoGiB = (size_t{1} << 31) + 64;
  const int grown = Graphics_D3D11_Texture_SetupCommonBuffer(kPastTwoGiB);
  if (grown == 0) {
    EXPECT_GE(Graphics_D3D11_Texture_CommonBufferSize(), kPastTwoGiB);
  } else {
    EXPECT_EQ(Graphics_D3D11_Texture_CommonBufferSize(), 0u);
  }
  EXPECT_EQ(Graphics_D3D11_Texture_ReleaseCommonBuffer(), 0);
  EXPECT_EQ(Graphics_D3D11_Texture_CommonBufferSize(), 0u);

  ASSERT_EQ(Graphics_D3D11_MaxBrightVolumeTexture_Create(), 0);
  ASSERT_NE(Graphics_D3D11_MaxBrightVolumeTexture(), nullptr);
  EXPECT_NE(Graphics_D3D11_MaxBrightVolumeTextureView(), nullptr);
  // Texel (x, y, z) holds the brightest colour of (2x, 2y, 2z), red in byte 2 and blue in byte 0: (200, 100, 50)
  // becomes (255, 128, 64), and colours dark on every channel become white.
  const auto texel = [](int x, int y, int z) {
    std::array<std::byte, 4> bytes{};
    EXPECT_TRUE(platform::gpu::ReadLayer(Graphics_D3D11_MaxBrightVolumeTexture()->gpu, 0, z, {x, y, 1, 1}, bytes, 4));
    return std::array<int, 4>{std::to_integer<int>(bytes[0]), std::to_integer<int>(bytes[1]),
                              std::to_integer<int>(bytes[2]), std::to_integer<int>(bytes[3])};
  };
  EXPECT_EQ(texel(100, 50, 25), (std::array<int, 4>{64, 128, 255, 255}));
  EXPECT_EQ(texel(3, 7, 2), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(texel(127, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(d3d11_test::LiveObjects(), 2);
  (void)Graphics_D3D11_MaxBrightVolumeTexture_Release();  // Tear-down, which reports nothing a test reads.
  EXPECT_EQ(d3d11_test::LiveObjects(), 0);
}

TEST(D3D11TransferWithoutDevice, UploadsAndTheVolumeTextureFail) {
  const int rect[4] = {0, 0, 4, 4};
  BASEIMAGE image{};
  EXPECT_EQ(Graphics_D3D11_BltBmpOrBaseImageToGraph3(rect, 0, 0, 1, &image, nullptr, 0, 0, 0, 0), -1);
  EXPECT_EQ(Graphics_D3D11_MaxBrightVolumeTexture_Create(), -1);
}

}  // namespace
}  // namespace ReZev
