// The filter passes of the older GPU back end on its device layer: render-target textures made there, the pass
// drawn from screen-space triangles with the filter constants in the pixel float registers, and the result held
// against the software bodies.
#include "library/d3d9/d3d9_filter_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/filter/graph_filter.h"
#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"
#include "library/image/image_tables.h"
#include "support/files.h"
#include "tests/library/d3d9/d3d9_fixture.h"
#include "tests/library/filter/filter_pixels.h"

namespace ReZev {
namespace {

using namespace filter_test;

// Keeps the surfaces a test makes until tear-down, so that tests can hand plain copies of them to
// the passes without releasing anything.
class D3D9FilterPass : public d3d9_test::D3D9DeviceFixture<> {
 protected:
  void SetUp() override {
    D3D9DeviceFixture::SetUp();
    if (!Ready()) return;
    (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
    // Beyond its use as the default target, a non-null back buffer tells tear-down that there is
    // something to undo.
    ASSERT_EQ(D3D9Api_GetBackBuffer(0, 0, 0, &back_), kD3D_OK);
    std::array<std::array<int, 3>, kD3D9CacheSamplers> address{};
    // The state cache starts from known defaults with the back buffer as target, so what an
    // earlier test left cannot make a pass skip a state it needs.
    ASSERT_EQ(Graphics_D3D9_StateCache_SetDefault(64, 64, back_, address), 0);
    EXPECT_EQ(Graphics_D3D9_ShaderConstStore_Initialize(g_D3D9ShaderConstStore), 0);
    // The constant store sends registers to the device only while shaders are in use.
    g_GraphicsCore.GraphicsShaderValid = 1;
  }
  // Undoes the set-up in an order that matters: the back buffer becomes the target again before
  // the test's textures are released, so neither the device nor the cache still points at one of
  // them as its target.
  void TearDown() override {
    g_GraphicsCore.GraphicsShaderValid = 0;
    if (back_) {
      EXPECT_EQ(Graphics_D3D9_StateCache_SetRenderTarget(back_, 0), 0);
      // Direct3D 9 refuses to end a scene that was never begun, so this also expects one to be
      // open at this point.
      EXPECT_EQ(D3D9Api_EndScene(), kD3D_OK);
      Graphics_D3D9_Filter_ReleaseShaders();
      for (auto& [texture, surface] : made_) {
        // The reference count left is the other holders' business.
        (void)D3DApi_Release(surface);
        (void)D3DApi_Release(texture);
      }
      (void)D3DApi_Release(back_);  // The reference count left is the other holders' business.
    }
    D3D9DeviceFixture::TearDown();
  }

  // Makes a render-target texture filled with the given pixels, row by row without padding, and
  // returns it with its top surface. The references belong to made_, so callers must not release
  // them. The pixels go through a second texture because a render-target texture in the default
  // pool cannot be locked.
  D3D9FilterSurface Surface(int width, int height, const Pixels& pixels) {
    D3D9FilterSurface s;
    EXPECT_EQ(D3D9Api_CreateTexture(width, height, 1, kD3DUSAGE_RENDERTARGET, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT,
                                    &s.texture),
              kD3D_OK);
    // Render targets take their pixels from a system-memory texture.
    IDirect3DTexture9* staging = nullptr;
    EXPECT_EQ(D3D9Api_CreateTexture(width, height, 1, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::SYSTEMMEM, &staging), kD3D_OK);
    // The expectations above have already recorded the failure; returning here avoids locking or
    // filling a null texture. Such a result is not added to made_.
    if (!s.texture || !staging) return s;
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D9Api_Texture_LockRect_ASync(staging, 0, &locked, nullptr, 0, 0), kD3D_OK);
    // Copied by rows because the pitch may be larger than the pixels need: 37 pixels take 148
    // bytes, but the next row can start further on.
    for (int y = 0; y < height; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &pixels[static_cast<size_t>(y) * width],
                  static_cast<size_t>(width) * 4);
    EXPECT_EQ(D3D9Api_Texture_UnlockRect_ASync(staging, 0, 0), kD3D_OK);
    EXPECT_EQ(D3D9Api_UpdateTexture(staging, s.texture), kD3D_OK);
    (void)D3DApi_Release(staging);  // The reference count left is the other holders' business.
    EXPECT_EQ(D3D9Api_Texture_GetSurfaceLevel(s.texture, 0, &s.surface), kD3D_OK);
    // Asking for the surface level added a reference of its own, so tear-down has to release the
    // surface as well as the texture.
    made_.push_back({s.texture, s.surface});
    return s;
  }
  // Brings a render target back into memory as tightly packed rows. The copy must have the size
  // and format of the target, so width and height have to be the full dimensions of the surface
  // and not those of a part; tests cut parts out afterwards with Crop.
  static Pixels Read(const D3D9FilterSurface& s, int width, int height) {
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(D3D9Api_CreateOffscreenPlainSurface(width, height, D3DFORMAT::A8R8G8B8, D3DPOOL::SYSTEMMEM, &copy),
              kD3D_OK);
    EXPECT_EQ(D3D9Api_GetRenderTargetData(s.surface, copy), kD3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D9Api_Surface_LockRect(copy, &locked, nullptr, kD3DLOCK_READONLY), kD3D_OK);
    Pixels out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      std::memcpy(&out[static_cast<size_t>(y) * width], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                  static_cast<size_t>(width) * 4);
    EXPECT_EQ(D3D9Api_Surface_UnlockRect(copy), kD3D_OK);
    (void)D3DApi_Release(copy);  // The reference count left is the other holders' business.
    return out;
  }
  // Describes a source rectangle and where its top-left corner lands. The right and bottom edges
  // are exclusive: 4, 2, 31, 21 covers 27 x 19 pixels. Pass counts and blend values are left to
  // the caller.
  static GRAPHFILTERINFO Request(int type, int x1, int y1, int x2, int y2, int destX, int destY) {
    GRAPHFILTERINFO info;
    info.type = type;
    info.x1 = x1, info.y1 = y1, info.x2 = x2, info.y2 = y2;
    info.destX = destX, info.destY = destY;
    return info;
  }

  // Holds the reference from GetBackBuffer and stays null when set-up stopped early.
  IDirect3DSurface9* back_ = nullptr;
  std::vector<std::pair<IDirect3DTexture9*, IDirect3DSurface9*>> made_;
};

// Odd, unequal sides make swapped dimensions, a wrong pitch or a half-pixel shift show up in the
// comparisons.
constexpr int kWidth = 37, kHeight = 23;

TEST_F(D3D9FilterPass, TheTwoHuePassesThroughAWorkTargetWriteTheSoftwareResultAtAnOffset) {
  const Pixels source = Noise(kWidth, kHeight, 1), background(40 * 30, 0xFF102030u);
  D3D9FilterPassSurfaces s;
  s.source = Surface(kWidth, kHeight, source);
  // The work target is larger than the part being filtered, so the second pass must find its
  // pixels inside a 64 x 32 texture instead of reading one that fits exactly.
  const D3D9FilterSurface work = Surface(64, 32, Pixels(64 * 32, 0)), target = Surface(40, 30, background);
  // The 27 x 19 part lands at 9, 7 and so fills columns 9 to 35 and rows 7 to 25 of the 40 x 30
  // target.
  GRAPHFILTERINFO info = Request(kFilterHsbPma, 4, 2, 31, 21, 9, 7);
  info.passCount = 2;
  GRAPHFILTERARGS args;
  args.premultiplied = 1;
  // The same three numbers go to SoftHsb below in the same order; changing them in one place alone
  // breaks the comparison.
  args.reals[1] = -75, args.reals[2] = 60, args.reals[3] = -15;
  s.destination = work;
  s.textures.sourceWidth = kWidth, s.textures.sourceHeight = kHeight;
  ASSERT_EQ(Graphics_D3D9_Filter_DrawSurfaces(info, args, s), 0);
  // The request stays the same for both passes, and passIndex selects the second half of the work.
  // What the first pass wrote now becomes the source.
  info.passIndex = 1;
  s.source = work, s.destination = target;
  // The sizes describe the texture being read, so they change together with the source; with 37 x
  // 23 left here the coordinates would be scaled for the wrong texture.
  s.textures.sourceWidth = 64, s.textures.sourceHeight = 32;
  ASSERT_EQ(Graphics_D3D9_Filter_DrawSurfaces(info, args, s), 0);

  Pixels in = Crop(source, kWidth, 4, 2, 27, 19), expected(in.size());
  SoftHsb(View(in, 27, 19), View(expected, 27, 19), 0, -75, 60, -15, true);
  const Pixels got = Read(target, 40, 30);
  EXPECT_EQ(Distance(Crop(got, 40, 9, 7, 27, 19), expected), 0);
  // Everything above row 7 must still be background, and so must the columns from 9 + 27 = 36
  // onwards, which shows that the pass stays inside its rectangle.
  EXPECT_EQ(Crop(got, 40, 0, 0, 40, 7), Crop(background, 40, 0, 0, 40, 7));
  EXPECT_EQ(Crop(got, 40, 36, 0, 4, 30), Crop(background, 40, 36, 0, 4, 30));
}

TEST_F(D3D9FilterPass, TheBlurAndABlendGiveTheSoftwareBytes) {
  const Pixels source = Noise(kWidth, kHeight, 2), blend = Noise(kWidth, kHeight, 3);
  D3D9FilterPassSurfaces s;
  s.source = Surface(kWidth, kHeight, source);
  s.textures.sourceWidth = kWidth, s.textures.sourceHeight = kHeight;
  const D3D9FilterSurface work = Surface(64, 32, Pixels(64 * 32, 0)),
                          target = Surface(kWidth, kHeight, Pixels(kWidth * kHeight, 0));
  GRAPHFILTERINFO info = Request(kFilterGauss, 0, 0, kWidth, kHeight, 0, 0);
  info.passCount = 2;
  GRAPHFILTERARGS args;
  // The 8 and the 3.0 are handed to SoftGauss below as well, so both sides blur with the same
  // parameters.
  args.values[0] = 8;
  args.reals[1] = 3.0f;
  s.destination = work;
  ASSERT_EQ(Graphics_D3D9_Filter_DrawSurfaces(info, args, s), 0);
  info.passIndex = 1;
  // A copy, so that s keeps the original image as its source for the blend further down.
  D3D9FilterPassSurfaces second = s;
  second.source = work, second.destination = target;
  second.textures.sourceWidth = 64, second.textures.sourceHeight = 32;
  ASSERT_EQ(Graphics_D3D9_Filter_DrawSurfaces(info, args, second), 0);
  // The software bodies work through views on copies, which leaves the source pixels as they were
  // for the blend part.
  Pixels in = source, expected(in.size());
  ASSERT_TRUE(SoftGauss(View(in, kWidth, kHeight), View(expected, kWidth, kHeight), 8, 3.0f));
  EXPECT_EQ(Distance(Read(target, kWidth, kHeight), expected), 0);

  // Replacing the whole request also drops the pass count and index of the blur, which must not
  // carry over into the blend.
  info = Request(kGraphBlendScreen, 0, 0, kWidth, kHeight, 0, 0);
  info.blend = 1;
  info.ratio = 0.6f;
  info.blendPosition = 1;
  s.second = Surface(kWidth, kHeight, blend);
  s.textures.secondWidth = kWidth, s.textures.secondHeight = kHeight;
  // The blurred target is used again; the blend covers its full area, so nothing of the blur
  // remains in the comparison.
  s.destination = target;
  ASSERT_EQ(Graphics_D3D9_Filter_DrawSurfaces(info, {}, s), 0);
  Pixels with = blend, mixed(in.size());
  in = source;
  SoftBlend(View(in, kWidth, kHeight), View(with, kWidth, kHeight), View(mixed, kWidth, kHeight), info.type,
            info.ratio);
  EXPECT_EQ(Distance(Read(target, kWidth, kHeight), mixed), 0);
}

TEST_F(D3D9FilterPass, TheBicubicScalerIsNearImageMagicksResize) {
  // Both directions grow by the same factor, 40 / 16 = 30 / 12 = 2.5, so most output pixels fall
  // between source pixels and the cubic weights matter.
  constexpr int kW = 16, kH = 12, kOutW = 40, kOutH = 30;
  Pixels source = Noise(kW, kH, 5);
  // The exchange file carries no alpha, so the source is made opaque to match the 0xFF put into
  // the expected pixels.
  for (auto& p : source) p |= 0xFF000000u;
  const test::TempFolder folder;
  std::vector<std::byte> rgb;
  // Taking the shifts from 16 down to 0 writes red, green and blue in the file's order: 0xFF102030
  // becomes the bytes 10, 20, 30.
  for (uint32_t p : source)
    for (int shift : {16, 8, 0}) rgb.push_back(static_cast<std::byte>(p >> shift & 0xFF));
  test::WriteFile(folder.Path() / "in.rgb", rgb);
  // Needs the convert command on the machine. Catrom is the Catmull-Rom cubic, and the exclamation
  // mark forces exactly 40 x 30 whatever the aspect ratio.
  test::RunCommand("convert -size 16x12 -depth 8 rgb:" + (folder.Path() / "in.rgb").string() +
                   " -filter Catrom -resize 40x30! -depth 8 rgb:" + (folder.Path() / "out.rgb").string());
  const auto reference = test::ReadFile(folder.Path() / "out.rgb");
  // A raw file has no header, so its length is the one check on its shape: 40 x 30 x 3 = 3600
  // bytes.
  ASSERT_EQ(reference.size(), static_cast<size_t>(kOutW * kOutH * 3));
  Pixels expected;
  for (size_t i = 0; i < reference.size(); i += 3)
    expected.push_back(0xFF000000u | static_cast<uint32_t>(reference[i]) << 16 |
                       static_cast<uint32_t>(reference[i + 1]) << 8 | static_cast<uint32_t>(reference[i + 2]));
  D3D9FilterPassSurfaces s;
  s.source = Surface(kW, kH, source);
  s.destination = Surface(kOutW, kOutH, Pixels(kOutW * kOutH, 0));
  s.textures.sourceWidth = kW, s.textures.sourceHeight = kH;
  GRAPHFILTERARGS args;
  // The scaler takes its output size from the first two values, since the request's rectangle
  // describes the source alone.
  args.values[0] = kOutW, args.values[1] = kOutH;
  ASSERT_EQ(Graphics_D3D9_Filter_DrawSurfaces(Request(kFilterBicubic, 0, 0, kW, kH, 0, 0), args, s), 0);
  // Another implementation rounds its weights and sums differently, so a distance of up to 2 is
  // accepted here, where the comparisons with the software bodies demand 0.
  EXPECT_LE(Distance(Read(s.destination, kOutW, kOutH), expected), 2);
}

// A pass is prepared as any drawing with a caller's shaders, and the caller's shaders and shader textures are theirs
// again afterwards.
TEST_F(D3D9FilterPass, APassDrawsThroughTheUserShaderPreparationAndKeepsTheCallersShaders) {
  D3D9FilterPassSurfaces s;
  s.source = Surface(kWidth, kHeight, Noise(kWidth, kHeight, 5));
  s.destination = Surface(kWidth, kHeight, Pixels(kWidth * kHeight, 0));
  s.textures.sourceWidth = kWidth, s.textures.sourceHeight = kHeight;
  // The flags word and the coordinate index start from values the pass must replace, so finding
  // 0x7500 and 1 afterwards proves that the preparation ran.
  g_D3D9Resources.last_flags = 0;
  g_D3D9AppliedBlend.stages[1].texcoord_index = 5;
  // Made-up handles that stand for the caller's own. They are there to be compared afterwards, so
  // the pass must put them aside and bring them back unchanged.
  g_GraphicsCore.userPixelShader = 0x1234, g_GraphicsCore.userVertexShader = 0x2345;
  g_GraphicsCore.userTextures[3] = 0x3456;
  ASSERT_EQ(Graphics_D3D9_Filter_DrawSurfaces(Request(kFilterInvert, 0, 0, kWidth, kHeight, 0, 0), {}, s), 0);
  EXPECT_EQ(g_D3D9Resources.last_flags, 0x7500) << "the flags word of the user-shader preparation";
  EXPECT_EQ(g_D3D9AppliedBlend.stages[1].texcoord_index, 1) << "each stage reads its own coordinate set";
  EXPECT_EQ(g_D3D9DrawCache.shader_refresh, 1) << "the next built-in drawing refreshes its blending";
  EXPECT_EQ(g_GraphicsCore.userPixelShader, 0x1234);
  EXPECT_EQ(g_GraphicsCore.userVertexShader, 0x2345);
  EXPECT_EQ(g_GraphicsCore.userTextures[3], 0x3456);
  // The handles name nothing real and the globals outlive the test, so they are cleared before
  // other drawing could pick them up.
  g_GraphicsCore.userPixelShader = g_GraphicsCore.userVertexShader = g_GraphicsCore.userTextures[3] = 0;
}

// A refused request must fail before it draws or clears anything.
TEST_F(D3D9FilterPass, RequestsWithoutAShaderHereFailAndLeaveTheDestination) {
  const Pixels background(kWidth * kHeight, 0x55667788u);
  D3D9FilterPassSurfaces s;
  s.source = Surface(kWidth, kHeight, Noise(kWidth, kHeight, 4));
  s.destination = Surface(kWidth, kHeight, background);
  s.textures.sourceWidth = kWidth, s.textures.sourceHeight = kHeight;
  GRAPHFILTERARGS args;
  // With no valid kind there is no shader to choose for the colour filter, so the request is
  // refused although its surfaces and rectangle are in order.
  args.hsbKind = -1;
  EXPECT_EQ(Graphics_D3D9_Filter_DrawSurfaces(Request(kFilterHsb, 0, 0, kWidth, kHeight, 0, 0), args, s), -1);
  // Ambient occlusion and the float colour scale have no pass on this back end.
  EXPECT_EQ(Graphics_D3D9_Filter_DrawSurfaces(Request(kFilterSsao, 0, 0, kWidth, kHeight, 0, 0), {}, s), -1);
  EXPECT_EQ(Graphics_D3D9_Filter_DrawSurfaces(Request(kFilterFloatColorScale, 0, 0, kWidth, kHeight, 0, 0), {}, s), -1);
  // The three requests share one destination, so a single comparison of all its pixels at the end
  // covers them together.
  EXPECT_EQ(Read(s.destination, kWidth, kHeight), background);
}

}  // namespace
}  // namespace ReZev
