// The filter passes of the newer GPU back end on its device layer: textures made there, the pass drawn through the
// layer's quad with the filter constants in pixel slot 3, and the result held against the software bodies.
#include "library/d3d11/d3d11_filter_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_stretch_rect.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/filter/graph_filter.h"
#include "library/graphics/transform.h"
#include "library/image/base_image.h"
#include "library/image/image_tables.h"
#include "platform/gpu/gpu.h"
#include "support/files.h"
#include "tests/library/d3d11/d3d11_screen_fixture.h"
#include "tests/library/filter/filter_pixels.h"

namespace ReZev {
namespace {

using namespace filter_test;

// Owns every surface a test makes: Surface() records the three objects in made_, and TearDown
// releases them before the base fixture takes its own things down. Tests can therefore copy
// D3D11FilterSurface values freely without releasing anything.
class D3D11FilterPass : public d3d11_test::D3D11Screen {
 protected:
  void SetUp() override {
    D3D11Screen::SetUp();
    // A skip or fatal failure in the base set-up does not stop this function by itself, so it has
    // to return before using a device that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    (void)InitBaseImageModule();  // -1 when already started; the tables are there either way.
    ASSERT_EQ(Graphics_D3D11_StretchRectStates_Create(), 0);
  }
  void TearDown() override {
    // Without layout_ the set-up did not get as far as making anything, so only the base has work
    // to do.
    if (layout_) {
      for (auto& [texture, view, target] : made_) {
        // The reference count left is the other holders' business.
        if (target) (void)D3D11Api_ReleaseRenderTargetView(target);
        // Tear-down, which reports nothing a test reads.
        if (view) (void)Graphics_D3D11_ShaderResourceView_Release(view);
        (void)D3D11Api_ReleaseTexture2D(texture);  // The reference count left is the other holders' business.
      }
      // Shaders and states belong to the device, so they go before the base tear-down.
      Graphics_D3D11_Filter_ReleaseShaders();
      (void)Graphics_D3D11_StretchRectStates_Release();  // Tear-down, which reports nothing a test reads.
    }
    D3D11Screen::TearDown();
  }

  // The view and target may be null if their creation failed, which is why the tear-down tests
  // each of them.
  struct Made {
    ID3D11Texture2D* texture;
    ID3D11ShaderResourceView* view;
    ID3D11RenderTargetView* target;
  };

  // A graph-like texture of blue, green, red, alpha bytes that can be read and drawn into.
  D3D11FilterSurface Surface(int width, int height, const Pixels& pixels) {
    // One level, one slice, one sample, and bound both as a render target and as a shader
    // resource, so the output of one pass can be the input of the next.
    const D3D11_TEXTURE2D_DESC desc{static_cast<uint32_t>(width),
                                    static_cast<uint32_t>(height),
                                    1,
                                    1,
                                    DXGI_FORMAT::B8G8R8A8_UNORM,
                                    1,
                                    0,
                                    D3D11_USAGE::DEFAULT,
                                    kD3D11_BIND_RENDER_TARGET | kD3D11_BIND_SHADER_RESOURCE,
                                    0,
                                    0};
    // The rows are packed with no padding, so the pitch is four bytes a pixel.
    const D3D11_SUBRESOURCE_DATA init{pixels.data(), static_cast<uint32_t>(width) * 4, 0};
    D3D11FilterSurface s;
    EXPECT_EQ(D3D11Api_CreateTexture2D(&desc, &init, &s.texture), kS_OK);
    EXPECT_EQ(D3D11Api_CreateShaderResourceView(s.texture, nullptr, &s.view), kS_OK);
    EXPECT_EQ(D3D11Api_CreateRenderTargetView(s.texture, nullptr, &s.target), kS_OK);
    // Recorded even after a failed expectation, so whatever was made is still released.
    made_.push_back({s.texture, s.view, s.target});
    return s;
  }
  static Pixels Read(const D3D11FilterSurface& s) {
    Pixels out;
    // ReadPixels puts the first byte in memory at the top, so the four bytes are reversed to get
    // back to the layout given to Surface(). For example 0x11223344 is stored as 44 33 22 11, read
    // as 0x44332211 and turned back into 0x11223344.
    for (uint32_t bgra : d3d11_test::ReadPixels(s.texture))
      out.push_back((bgra & 0xFF) << 24 | (bgra >> 8 & 0xFF) << 16 | (bgra >> 16 & 0xFF) << 8 | bgra >> 24);
    return out;
  }
  // The right and bottom edges are exclusive: x from 2 to 35 is 33 pixels wide.
  static GRAPHFILTERINFO Request(int type, int x1, int y1, int x2, int y2, int destX, int destY) {
    GRAPHFILTERINFO info;
    info.type = type;
    info.x1 = x1, info.y1 = y1, info.x2 = x2, info.y2 = y2;
    info.destX = destX, info.destY = destY;
    return info;
  }

  std::vector<Made> made_;
};

// Odd and unequal sizes, so that swapped axes or a wrong texel step change the result.
constexpr int kWidth = 37, kHeight = 23;

TEST_F(D3D11FilterPass, ABlurInPlaceGoesThroughAWorkTargetAndBackAsTheSoftwareBlurDoes) {
  const Pixels source = Noise(kWidth, kHeight, 1);
  D3D11FilterPassSurfaces s;
  s.source = Surface(kWidth, kHeight, source);
  // Kept apart because s.source is overwritten for the second pass, while the graph is needed
  // again as destination and for reading back.
  const D3D11FilterSurface graph = s.source;
  // Larger than the 33 x 21 area on purpose: the work texture's own size, not the graph's, has to
  // set the texel step when it is read.
  const D3D11FilterSurface work = Surface(64, 32, Pixels(64 * 32, 0));
  GRAPHFILTERINFO info = Request(kFilterGauss, 2, 1, 35, 22, 2, 1);
  info.passCount = 2;
  GRAPHFILTERARGS args;
  args.values[0] = 16;
  args.reals[1] = 6.0f;
  s.destination = work;
  s.textures.sourceWidth = kWidth, s.textures.sourceHeight = kHeight;
  ASSERT_EQ(Graphics_D3D11_Filter_DrawSurfaces(info, args, s), 0);
  info.passIndex = 1;
  // The roles swap for the way back. A texture cannot be sampled and drawn into at the same time,
  // which is why a blur in place needs the work surface at all.
  s.source = work, s.destination = graph;
  s.textures.sourceWidth = 64, s.textures.sourceHeight = 32;
  ASSERT_EQ(Graphics_D3D11_Filter_DrawSurfaces(info, args, s), 0);

  // The software blur gets only the cropped rectangle, so a match also shows that the pass took
  // nothing from the pixels around it.
  Pixels in = Crop(source, kWidth, 2, 1, 33, 21), expected(in.size());
  ASSERT_TRUE(SoftGauss(View(in, 33, 21), View(expected, 33, 21), 16, 6.0f));
  const Pixels got = Read(graph);
  EXPECT_EQ(Distance(Crop(got, kWidth, 2, 1, 33, 21), expected), 0);
  // The first and last pixels, (0, 0) and (36, 22), lie outside the rectangle from (2, 1) to (35,
  // 22) and must be untouched.
  EXPECT_EQ(got[0], source[0]);
  EXPECT_EQ(got.back(), source.back());
}

TEST_F(D3D11FilterPass, AnOffsetHuePassWritesOnlyItsRectangle) {
  const Pixels source = Noise(kWidth, kHeight, 2);
  const Pixels background(40 * 30, 0xFF204060u);
  D3D11FilterPassSurfaces s;
  s.source = Surface(kWidth, kHeight, source);
  s.destination = Surface(40, 30, background);
  s.textures.sourceWidth = kWidth, s.textures.sourceHeight = kHeight;
  // The 25 x 17 source area at (5, 3) lands at (11, 9), so it ends before column 36 and row 26 of
  // the destination.
  const GRAPHFILTERINFO info = Request(kFilterHsbPma, 5, 3, 30, 20, 11, 9);
  GRAPHFILTERARGS args;
  args.premultiplied = 1;
  args.reals[1] = 140, args.reals[2] = -35, args.reals[3] = 25;
  ASSERT_EQ(Graphics_D3D11_Filter_DrawSurfaces(info, args, s), 0);
  Pixels in = Crop(source, kWidth, 5, 3, 25, 17), expected(in.size());
  SoftHsb(View(in, 25, 17), View(expected, 25, 17), 0, 140, -35, 25, true);
  const Pixels got = Read(s.destination);
  EXPECT_EQ(Distance(Crop(got, 40, 11, 9, 25, 17), expected), 0);
  // Rows 0 to 8 and 26 to 29 lie above and below the drawn area (9 + 17 = 26) and keep the
  // background.
  EXPECT_EQ(Crop(got, 40, 0, 0, 40, 9), Crop(background, 40, 0, 0, 40, 9));
  EXPECT_EQ(Crop(got, 40, 0, 26, 40, 4), Crop(background, 40, 0, 26, 40, 4));
}

TEST_F(D3D11FilterPass, BlendsReadTheBlendGraphAtTheBlendPlace) {
  const Pixels source = Noise(kWidth, kHeight, 3), blend = Noise(50, 40, 4);
  D3D11FilterPassSurfaces s;
  s.source = Surface(kWidth, kHeight, source);
  s.second = Surface(50, 40, blend);
  s.textures.sourceWidth = kWidth, s.textures.sourceHeight = kHeight;
  s.textures.secondWidth = 50, s.textures.secondHeight = 40;
  GRAPHFILTERINFO info = Request(kGraphBlendOverlay + kGraphBlendPremultipliedOffset, 0, 0, 20, 15, 0, 0);
  info.blend = 1;
  info.ratio = 180 / 255.0f;
  // With blendPosition set, the blend graph is read from (9, 7) instead of the source's place; the
  // software side crops the same 20 x 15 area there.
  info.blendPosition = 1, info.blendX = 9, info.blendY = 7;
  GRAPHFILTERARGS args;
  args.premultiplied = 1;
  s.destination = Surface(20, 15, Pixels(20 * 15, 0));
  ASSERT_EQ(Graphics_D3D11_Filter_DrawSurfaces(info, args, s), 0);
  Pixels in = Crop(source, kWidth, 0, 0, 20, 15), with = Crop(blend, 50, 9, 7, 20, 15), expected(in.size());
  SoftBlend(View(in, 20, 15), View(with, 20, 15), View(expected, 20, 15), info.type, info.ratio);
  EXPECT_EQ(Distance(Read(s.destination), expected), 0);

  // A channel mix of the blend graph's channels alone is drawn with the two exchanged.
  info.type = kGraphBlendRgbaMix;
  info.blendX = info.blendY = 0;
  // Clears the premultiplied flag of the first blend, which must not carry over into the mix.
  args = {};
  // All four selectors are 4 or more, so they name channels of the blend graph and none of the
  // source.
  const int selectors[4] = {6, 5, 4, 7};
  std::copy_n(selectors, 4, args.values);
  D3D11FilterPassSurfaces same = s;
  // The same seed is used again below to get the same noise for the software mix.
  same.second = Surface(kWidth, kHeight, Noise(kWidth, kHeight, 5));
  same.textures.secondWidth = kWidth, same.textures.secondHeight = kHeight;
  same.destination = Surface(20, 15, Pixels(20 * 15, 0));
  ASSERT_EQ(Graphics_D3D11_Filter_DrawSurfaces(info, args, same), 0);
  Pixels mixWith = Crop(Noise(kWidth, kHeight, 5), kWidth, 0, 0, 20, 15), mixed(in.size());
  SoftRgbaMix(View(in, 20, 15), View(mixWith, 20, 15), View(mixed, 20, 15), selectors);
  EXPECT_EQ(Distance(Read(same.destination), mixed), 0);
}

TEST_F(D3D11FilterPass, TheScalersDrawTheWholeSourceOverTheRequestedSize) {
  constexpr int kW = 16, kH = 12, kOutW = 40, kOutH = 30;
  Pixels source = Noise(kW, kH, 6);
  // The reference files hold red, green and blue only, so the source is made opaque and alpha
  // plays no part in the comparison.
  for (auto& p : source) p |= 0xFF000000u;
  const test::TempFolder folder;
  std::vector<std::byte> rgb;
  for (uint32_t p : source)
    for (int shift : {16, 8, 0}) rgb.push_back(static_cast<std::byte>(p >> shift & 0xFF));
  test::WriteFile(folder.Path() / "in.rgb", rgb);
  // Pairs each scaler with the ImageMagick filter that serves as its reference; the test needs the
  // convert command on the machine.
  for (const auto& [type, filter] : {std::pair{kFilterBicubic, "Catrom"}, std::pair{kFilterLanczos3, "Lanczos"}}) {
    SCOPED_TRACE(filter);
    test::RunCommand("convert -size 16x12 -depth 8 rgb:" + (folder.Path() / "in.rgb").string() + " -filter " + filter +
                     " -resize 40x30! -depth 8 rgb:" + (folder.Path() / "out.rgb").string());
    const auto reference = test::ReadFile(folder.Path() / "out.rgb");
    // 40 x 30 x 3 is 3600 bytes; a command that failed or wrote another size is caught here,
    // before the loop reads in threes.
    ASSERT_EQ(reference.size(), static_cast<size_t>(kOutW * kOutH * 3));
    Pixels expected;
    for (size_t i = 0; i < reference.size(); i += 3)
      expected.push_back(0xFF000000u | static_cast<uint32_t>(reference[i]) << 16 |
                         static_cast<uint32_t>(reference[i + 1]) << 8 | static_cast<uint32_t>(reference[i + 2]));
    D3D11FilterPassSurfaces s;
    s.source = Surface(kW, kH, source);
    // Three columns and two rows more than the output, so that drawing beyond the requested size
    // can be noticed.
    s.destination = Surface(kOutW + 3, kOutH + 2, Pixels((kOutW + 3) * (kOutH + 2), 0));
    s.textures.sourceWidth = kW, s.textures.sourceHeight = kH;
    GRAPHFILTERINFO info = Request(type, 0, 0, kW, kH, 0, 0);
    GRAPHFILTERARGS args;
    // The output size travels in the arguments, as the request's rectangle describes the source.
    args.values[0] = kOutW, args.values[1] = kOutH;
    ASSERT_EQ(Graphics_D3D11_Filter_DrawSurfaces(info, args, s), 0);
    const Pixels got = Read(s.destination);
    // A small difference is allowed because the reference comes from a separate implementation
    // with its own rounding.
    EXPECT_LE(Distance(Crop(got, kOutW + 3, 0, 0, kOutW, kOutH), expected), 3);
    // The last pixel is in the margin and must still be zero.
    EXPECT_EQ(got.back(), 0u);
  }
}

TEST_F(D3D11FilterPass, AmbientOcclusionOfAFlatDepthLeavesTheColourGraphAsItIs) {
  constexpr int kW = 16, kH = 12;
  const Pixels colour = Noise(kW, kH, 8);
  const D3D11FilterSurface depth = Surface(kW, kH, Pixels(kW * kH, 0xFF808080u));
  const D3D11FilterSurface noise = Surface(4, 4, Noise(4, 4, 9));
  // Both work surfaces start white, the opposite of the black that stands for no occlusion, so a
  // pass that wrote nothing would be noticed.
  const D3D11FilterSurface work0 = Surface(kW, kH, Pixels(kW * kH, 0xFFFFFFFFu));
  const D3D11FilterSurface work1 = Surface(kW, kH, Pixels(kW * kH, 0xFFFFFFFFu));
  const D3D11FilterSurface graph = Surface(kW, kH, colour), target = Surface(kW, kH, Pixels(kW * kH, 0));
  GRAPHFILTERINFO info = Request(kFilterSsao, 0, 0, kW, kH, 0, 0);
  info.passCount = 3;
  GRAPHFILTERARGS args;
  args.values[5] = 0x000000;  // darkened toward black
  args.reals[1] = 0.5f, args.reals[2] = 0.01f, args.reals[3] = 1.0f, args.reals[4] = 1.0f, args.reals[6] = 1.0f;
  // The chain runs from the graph to work0, on to work1 and then to the target: the first pass
  // finds the occlusion, the second works on that result, and the third mixes it with the colour.
  const D3D11FilterSurface sources[3] = {graph, work0, work1}, destinations[3] = {work0, work1, target};
  for (int pass = 0; pass < 3; ++pass) {
    D3D11FilterPassSurfaces s;
    s.source = sources[pass], s.destination = destinations[pass];
    // The second texture changes its role: depth for the first two passes, the colour graph for
    // the mix.
    s.second = pass < 2 ? depth : graph;
    // Only the first pass reads the noise; its 4 x 4 texels have to repeat to cover 16 x 12
    // pixels.
    if (pass == 0) s.third = noise, s.thirdWrap = true;
    s.textures.sourceWidth = kW, s.textures.sourceHeight = kH;
    s.textures.secondWidth = kW, s.textures.secondHeight = kH;
    info.passIndex = pass;
    ASSERT_EQ(Graphics_D3D11_Filter_DrawSurfaces(info, args, s), 0) << pass;
  }
  // Nothing stands in front of a flat surface: no occlusion, and the colour comes through.
  EXPECT_EQ(Distance(Read(work1), Pixels(kW * kH, 0xFF000000u)), 0);
  EXPECT_LE(Distance(Read(target), colour), 1);
}

// The mix pass samples its textures at the nearest texel: a colour graph of two pixels laid over four takes each
// pixel twice, with nothing blended between them.
TEST_F(D3D11FilterPass, AmbientOcclusionMixesTheNearestTexelOfTheColourGraph) {
  constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;
  // Black means no occlusion, so the colours should come through the mix unchanged.
  const D3D11FilterSurface unoccluded = Surface(4, 1, Pixels(4, 0xFF000000u));
  const D3D11FilterSurface colour = Surface(2, 1, Pixels{kRed, kBlue}), target = Surface(4, 1, Pixels(4, 0));
  D3D11FilterPassSurfaces s;
  s.source = unoccluded, s.destination = target, s.second = colour;
  s.textures.sourceWidth = 4, s.textures.sourceHeight = 1;
  s.textures.secondWidth = 2, s.textures.secondHeight = 1;
  GRAPHFILTERINFO info = Request(kFilterSsao, 0, 0, 4, 1, 0, 0);
  // The last of the three passes can run alone, because its occlusion input is supplied
  // ready-made.
  info.passCount = 3, info.passIndex = 2;
  GRAPHFILTERARGS args;
  args.reals[6] = 1.0f;
  ASSERT_EQ(Graphics_D3D11_Filter_DrawSurfaces(info, args, s), 0);
  // The four pixel centres fall at 0.25, 0.75, 1.25 and 1.75 on the two texels, which picks 0, 0,
  // 1, 1. Bilinear sampling would already mix a quarter of blue into the second pixel.
  EXPECT_EQ(Read(target), (Pixels{kRed, kRed, kBlue, kBlue}));
}

TEST_F(D3D11FilterPass, AmbientOcclusionDarkensTheFarSideOfADepthStep) {
  constexpr int kW = 16, kH = 8;
  // The left half near (depth 0.2), the right half far (0.8), seen through the identity projection.
  Pixels step(kW * kH);
  // 0x33 is 51 of 255, or 0.2, and 0xCC is 204 of 255, or 0.8; the step lies between columns 7 and
  // 8.
  for (int i = 0; i < kW * kH; ++i) step[static_cast<size_t>(i)] = i % kW < kW / 2 ? 0xFF333333u : 0xFFCCCCCCu;
  // The pass reads this global projection, so it is saved here and put back before the results are
  // checked.
  const Matrix4 saved = g_Transform.projectionF;
  g_Transform.projectionF = {};
  for (int i = 0; i < 4; ++i) g_Transform.projectionF.m[i][i] = 1.0f;
  // Every noise texel is the same, so differences between columns come from the depth and not from
  // the noise.
  const D3D11FilterSurface depth = Surface(kW, kH, step), noise = Surface(4, 4, Pixels(16, 0xFF8080FFu));
  const D3D11FilterSurface occlusion = Surface(kW, kH, Pixels(kW * kH, 0));
  D3D11FilterPassSurfaces s;
  s.source = Surface(kW, kH, Pixels(kW * kH, 0xFFFFFFFFu));
  s.destination = occlusion;
  s.second = depth;
  s.third = noise, s.thirdWrap = true;
  s.textures.sourceWidth = kW, s.textures.sourceHeight = kH;
  s.textures.secondWidth = kW, s.textures.secondHeight = kH;
  GRAPHFILTERINFO info = Request(kFilterSsao, 0, 0, kW, kH, 0, 0);
  info.passCount = 3;
  GRAPHFILTERARGS args;
  args.reals[1] = 0.5f, args.reals[2] = 0.01f, args.reals[3] = 2.0f, args.reals[4] = 1.0f;
  // An expectation and not an assertion: returning here would skip the line that restores the
  // projection.
  EXPECT_EQ(Graphics_D3D11_Filter_DrawSurfaces(info, args, s), 0);
  g_Transform.projectionF = saved;
  const Pixels o = Read(occlusion);
  // Takes the red byte of a pixel in row 4, the middle of the eight, away from the top and bottom
  // edges.
  const auto at = [&](int x) { return static_cast<int>(o[static_cast<size_t>(kH / 2 * kW + x)] >> 16 & 0xFF); };
  EXPECT_EQ(at(2), 0) << "the near side has nothing in front of it";
  EXPECT_GT(at(kW / 2 + 1), 0) << "the far side beside the step is hidden in part";
  // Column 9 is right beside the step and column 15 at the far edge, so occlusion may not grow
  // with distance from the step.
  EXPECT_GE(at(kW / 2 + 1), at(kW - 1));
}

// A pass whose quad cannot be drawn fails: a work target would otherwise hand on what it held before.
TEST_F(D3D11FilterPass, APassThatCannotSetUpItsQuadFails) {
  D3D11FilterPassSurfaces s;
  s.source = Surface(kWidth, kHeight, Noise(kWidth, kHeight, 8));
  s.destination = Surface(kWidth, kHeight, Pixels(kWidth * kHeight, 0));
  s.textures.sourceWidth = kWidth, s.textures.sourceHeight = kHeight;
  GRAPHFILTERARGS args;
  args.reals[1] = 40;
  const GRAPHFILTERINFO info = Request(kFilterHsb, 0, 0, kWidth, kHeight, 0, 0);
  // The first draw has to succeed: it shows that the request is valid, and it leaves the shaders
  // ready, so that the later failure can only come from the quad.
  ASSERT_EQ(Graphics_D3D11_Filter_DrawSurfaces(info, args, s), 0);
  // The shaders and constants stay; only a new vertex buffer cannot be made.
  ASSERT_EQ(Graphics_D3D11_SharedVertexBuffer_Terminate(), 0);
  // Comes after the buffer is gone: with a working device the next draw could simply make a new
  // one.
  platform::gpu::ForceDeviceLoss();
  EXPECT_EQ(Graphics_D3D11_Filter_DrawSurfaces(info, args, s), -1);
}

TEST_F(D3D11FilterPass, ARequestWithoutAShaderFailsAndLeavesTheDestination) {
  // Four different bytes, so even a partial write or a change of channel order would show.
  const Pixels background(kWidth * kHeight, 0x11223344u);
  D3D11FilterPassSurfaces s;
  s.source = Surface(kWidth, kHeight, Noise(kWidth, kHeight, 7));
  s.destination = Surface(kWidth, kHeight, background);
  s.textures.sourceWidth = kWidth, s.textures.sourceHeight = kHeight;
  GRAPHFILTERINFO info = Request(kFilterHsb, 0, 0, kWidth, kHeight, 0, 0);
  GRAPHFILTERARGS args;
  args.hsbKind = 2;  // neither shift nor replace
  EXPECT_EQ(Graphics_D3D11_Filter_DrawSurfaces(info, args, s), -1);
  // A brightness clip by a comparison other than "less" and "greater", and one whose fill lacks its colour.
  args = {};
  // The arguments were reset just before, so hsbKind from the previous request has no part in this
  // refusal.
  args.values[0] = 3, args.count = 2;
  EXPECT_EQ(Graphics_D3D11_Filter_DrawSurfaces(Request(kFilterBrightClip, 0, 0, kWidth, kHeight, 0, 0), args, s), -1);
  // The count ends at values[2], so the fill asked for there has no colour after it.
  args.values[0] = 5, args.values[2] = 1, args.count = 3;
  EXPECT_EQ(Graphics_D3D11_Filter_DrawSurfaces(Request(kFilterBrightClip, 0, 0, kWidth, kHeight, 0, 0), args, s), -1);
  // A blend without its blend graph.
  info = Request(kGraphBlendAdd, 0, 0, kWidth, kHeight, 0, 0);
  // Turns the request into a blend while s.second is still unset.
  info.blend = 1;
  EXPECT_EQ(Graphics_D3D11_Filter_DrawSurfaces(info, {}, s), -1);
  // One read after all four refusals covers them together, as they share the same destination.
  EXPECT_EQ(Read(s.destination), background);
}

}  // namespace
}  // namespace ReZev
