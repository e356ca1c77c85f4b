/*
 * Runs the Direct3D 9 device API against a live device and checks the pixels, return codes and
 * object counts that come back. The fixture fetches the back buffer and its size. A test then
 * uploads a texture, sets states, draws in screen space and copies the target to system memory to
 * compare bytes with values worked out on the CPU. Device state is shared by all the steps of a
 * test, so a state stays in force until another call replaces it, and the order of the calls
 * matters. Other tests draw little or nothing and check refused arguments, failed uploads or
 * single faces of a cube target.
 */
#include "library/d3d9/d3d9_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "library/d3d9/d3d9_blend_programs.h"
#include "library/d3d9/d3d9_shaders.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_vertex_formats.h"
#include "library/graphics/graphics_system.h"
#include "platform/gpu/gpu.h"
#include "support/x_display.h"
#include "tests/library/d3d9/d3d9_fixture.h"

namespace ReZev {
namespace {

// The field order is the one the device reads for kScreenVertex: position, then colour, then
// texture coordinates. The size, 16 + 4 + 8 = 28 bytes, is handed to the draw call as the stride,
// so a field added here needs a matching change in the vertex format.
struct Vertex {  // Screen-space, one colour, one texture coordinate set.
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
// Built from Direct3D 9's vertex format bits: 0x004 for a position already in screen space with
// rhw, 0x040 for a diffuse colour and 0x100 for one texture coordinate set.
constexpr uint32_t kScreenVertex = 0x144;

class D3D9Device : public d3d9_test::D3D9DeviceFixture<> {
 protected:
  // Leaves the tests with the back buffer held in back_, its size in width_ and height_, and the
  // format of Vertex selected. A test that draws another vertex type must set its own format
  // first.
  void SetUp() override {
    D3D9DeviceFixture::SetUp();
    // With no device ready, back_ stays null and the size stays 0, which is why TearDown tests the
    // pointer before releasing it.
    if (!Ready()) return;
    ASSERT_EQ(D3D9Api_GetBackBuffer(0, 0, 0, &back_), kD3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3DApi_GetDesc(back_, &desc), kD3D_OK);
    width_ = static_cast<int>(desc.Width), height_ = static_cast<int>(desc.Height);
    ASSERT_EQ(D3D9Api_SetFVF(kScreenVertex), kD3D_OK);
  }
  void TearDown() override {
    // The reference taken by GetBackBuffer is given back before the base fixture's tear-down runs.
    if (back_) (void)D3DApi_Release(back_);  // The reference count left is the other holders' business.
    D3D9DeviceFixture::TearDown();
  }

  // Makes a one-level texture from tightly packed rows and returns it with one reference that the
  // caller must release. The bytes must divide evenly by h, which must not be zero.
  IDirect3DTexture9* Texture(D3DFORMAT format, int w, int h, const std::vector<uint8_t>& bytes) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3D9Api_CreateTexture(w, h, 1, 0, format, D3DPOOL::DEFAULT, &texture), kD3D_OK);
    // The checks here are EXPECT, since gtest's ASSERT macros return without a value and do not
    // compile in a function that returns a pointer. A failed creation is therefore handed on as
    // null for the test to stop at.
    if (!texture) return nullptr;
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D9Api_Texture_LockRect_ASync(texture, 0, &locked, nullptr, 0, 0), kD3D_OK);
    // The row length comes from the data, so the same code serves every pixel size: 7 x 5 texels
    // of four bytes give 140 / 5 = 28, and 2 x 2 texels of two bytes give 8 / 2 = 4. The rows are
    // copied one at a time because the locked pitch may be larger.
    const int row = static_cast<int>(bytes.size()) / h;
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, bytes.data() + y * row, row);
    EXPECT_EQ(D3D9Api_Texture_UnlockRect_ASync(texture, 0, 0), kD3D_OK);
    return texture;
  }

  // A quad covering whole pixels from (x, y), w x h, as the drawing code places it (corners at -0.5).
  void Quad(int x, int y, int w, int h, uint32_t colour) {
    // Direct3D 9 puts pixel centres at whole coordinates. For x = 10 and w = 7 the quad runs from
    // 9.5 to 16.5 and covers the centres 10 to 16. Pixel 10 then samples at u = 0.5 / 7, the
    // centre of texel 0, so an image of the quad's size is drawn texel for pixel. Without the
    // half, samples would fall on the edges between texels.
    const float l = x - 0.5f, t = y - 0.5f, r = l + w, b = t + h;
    // Strip order: top left, top right, bottom left, bottom right. With rhw 1 and the same depth
    // at each corner, the texture coordinates run evenly across the quad.
    const Vertex quad[4] = {
        {l, t, 0, 1, colour, 0, 0}, {r, t, 0, 1, colour, 1, 0}, {l, b, 0, 1, colour, 0, 1}, {r, b, 0, 1, colour, 1, 1}};
    // A failed ASSERT leaves only this helper; the test that called it carries on.
    ASSERT_EQ(D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, quad, sizeof(Vertex)), kD3D_OK);
  }

  // The back buffer's bytes (B, G, R, A per pixel), row 0 on top.
  std::vector<uint8_t> Screen() {
    // GetRenderTargetData copies into a system-memory surface, so each call makes one of the back
    // buffer's size and releases it after reading.
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(D3D9Api_CreateOffscreenPlainSurface(width_, height_, D3DFORMAT::X8R8G8B8, D3DPOOL::SYSTEMMEM, &copy),
              kD3D_OK);
    EXPECT_EQ(D3D9Api_GetRenderTargetData(back_, copy), kD3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D9Api_Surface_LockRect(copy, &locked, nullptr, kD3DLOCK_READONLY), kD3D_OK);
    // The result has no padding between rows: each row is copied from its pitched place to y *
    // width_ * 4, which is the layout At relies on.
    std::vector<uint8_t> out(static_cast<size_t>(width_) * height_ * 4);
    for (int y = 0; y < height_; ++y)
      std::memcpy(out.data() + static_cast<size_t>(y) * width_ * 4,
                  static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, static_cast<size_t>(width_) * 4);
    EXPECT_EQ(D3D9Api_Surface_UnlockRect(copy), kD3D_OK);
    (void)D3DApi_Release(copy);  // The reference count left is the other holders' business.
    return out;
  }
  // Returns a pointer into the given vector, valid only as long as that vector lives. Nothing
  // checks the range: x must be below width_ and y below height_.
  const uint8_t* At(const std::vector<uint8_t>& screen, int x, int y) const {
    return screen.data() + (static_cast<size_t>(y) * width_ + x) * 4;
  }

  // Puts a stage program on the device, disabling the stage after its last.
  static void UseProgram(const D3D9StageProgram& program) {
    // The number of stages is kept in the texture field of the first entry.
    const int count = program[0].texture;
    for (int i = 0; i < count; ++i) {
      const auto& s = program[static_cast<size_t>(i)];
      const auto u = static_cast<uint32_t>(i);
      EXPECT_EQ(D3D9Api_SetTextureStageState(u, D3DTSS::TEXCOORDINDEX, static_cast<uint32_t>(s.texcoord_index)),
                kD3D_OK);
      // A negative field means that the program says nothing about that state, so the device keeps
      // whatever an earlier program or test step put there.
      if (s.alpha_op >= 0) (void)D3D9Api_SetTextureStageState(u, D3DTSS::ALPHAOP, static_cast<uint32_t>(s.alpha_op));
      if (s.alpha_arg1 >= 0) {
        EXPECT_EQ(D3D9Api_SetTextureStageState(u, D3DTSS::ALPHAARG1, static_cast<uint32_t>(s.alpha_arg1)), kD3D_OK);
      }
      if (s.alpha_arg2 >= 0) {
        EXPECT_EQ(D3D9Api_SetTextureStageState(u, D3DTSS::ALPHAARG2, static_cast<uint32_t>(s.alpha_arg2)), kD3D_OK);
      }
      if (s.colour_op >= 0) (void)D3D9Api_SetTextureStageState(u, D3DTSS::COLOROP, static_cast<uint32_t>(s.colour_op));
      if (s.colour_arg1 >= 0) {
        EXPECT_EQ(D3D9Api_SetTextureStageState(u, D3DTSS::COLORARG1, static_cast<uint32_t>(s.colour_arg1)), kD3D_OK);
      }
      if (s.colour_arg2 >= 0) {
        EXPECT_EQ(D3D9Api_SetTextureStageState(u, D3DTSS::COLORARG2, static_cast<uint32_t>(s.colour_arg2)), kD3D_OK);
      }
    }
    // Direct3D 9 ends the texture cascade at the first stage whose colour operation is DISABLE, so
    // this stops stages left over from a longer program from taking part. With a count of 0 it is
    // stage 0 itself that is turned off.
    EXPECT_EQ(D3D9Api_SetTextureStageState(static_cast<uint32_t>(count), D3DTSS::COLOROP, D3DTOP::DISABLE), kD3D_OK);
    EXPECT_EQ(D3D9Api_SetTextureStageState(static_cast<uint32_t>(count), D3DTSS::ALPHAOP, D3DTOP::DISABLE), kD3D_OK);
  }

  // Puts one row of the library's blend table on the device. A negative source or destination
  // factor leaves the one already set, while the enable flag and the operation are written each
  // time.
  static void UseBlendRow(int mode) {
    const auto& row = D3D9BlendTableRow(mode);
    EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::ALPHABLENDENABLE, static_cast<uint32_t>(row.enable)), kD3D_OK);
    if (row.src >= 0) (void)D3D9Api_SetRenderState(D3DRS::SRCBLEND, static_cast<uint32_t>(row.src));
    if (row.dest >= 0) (void)D3D9Api_SetRenderState(D3DRS::DESTBLEND, static_cast<uint32_t>(row.dest));
    EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::BLENDOP, static_cast<uint32_t>(row.op)), kD3D_OK);
  }

  IDirect3DSurface9* back_ = nullptr;
  int width_ = 0, height_ = 0;
};

// An image whose every pixel differs, so that a flip, a shift or a swap of channels shows.
std::vector<uint8_t> Asymmetric(int w, int h) {
  // Bytes go in as B, G, R, A, the order of A8R8G8B8 in memory. Blue depends on x alone and green
  // on y alone, so a mismatch tells the direction of a shift. Blue would pass 255 from x = 9 (10 +
  // 270) and green from y = 6 (20 + 240), so larger images would repeat values.
  std::vector<uint8_t> bytes;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bytes.push_back(static_cast<uint8_t>(10 + 30 * x));          // Blue.
      bytes.push_back(static_cast<uint8_t>(20 + 40 * y));          // Green.
      bytes.push_back(static_cast<uint8_t>(200 - 7 * x - 5 * y));  // Red.
      bytes.push_back(static_cast<uint8_t>(255 - 9 * (x + y)));    // Alpha.
    }
  return bytes;
}

TEST_F(D3D9Device, AnAsymmetricImageDrawnOneToOneReadsBackExactly) {
  constexpr int w = 7, h = 5;
  const auto image = Asymmetric(w, h);
  IDirect3DTexture9* texture = Texture(D3DFORMAT::A8R8G8B8, w, h, image);
  ASSERT_NE(texture, nullptr);
  // The black background is what the checks around the quad rely on: a zero there means that
  // nothing was drawn.
  ASSERT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, 0xff000000u, 1.0f, 0), kD3D_OK);
  ASSERT_EQ(D3D9Api_SetTexture(0, texture), kD3D_OK);
  // The reference count left is the other holders' business.
  (void)D3DApi_Release(texture);  // The binding holds it.
  UseProgram(D3D9StageProgramOf(0));
  Quad(10, 20, w, h, 0xffffffffu);
  const auto screen = Screen();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* got = At(screen, 10 + x, 20 + y);
      const uint8_t* want = image.data() + (y * w + x) * 4;
      // Blue, green and red must match exactly, since white vertices and one texel per pixel leave
      // nothing to round. Alpha is not compared; the copy's format, X8R8G8B8, gives it no meaning.
      ASSERT_EQ(got[0], want[0]) << x << "," << y;
      ASSERT_EQ(got[1], want[1]) << x << "," << y;
      ASSERT_EQ(got[2], want[2]) << x << "," << y;
    }
  // The image's red is never below 138 here and its green never below 20, so a zero in the pixel
  // just outside an edge cannot come from a stray texel.
  EXPECT_EQ(At(screen, 9, 20)[2], 0) << "nothing left of the quad";
  EXPECT_EQ(At(screen, 10 + w, 20)[2], 0) << "nothing right of it";
  EXPECT_EQ(At(screen, 10, 19)[1], 0) << "nothing above it";
  EXPECT_EQ(At(screen, 10, 20 + h)[1], 0) << "nothing below it";
}

// A set declared four floats wide is stepped over whole: the stage reads the two-float set after it.
TEST_F(D3D9Device, TextureCoordinateSetsTakeTheWidthTheirFormatGives) {
  // Must match the format set below: 16 bytes of position, 4 of colour, 16 for the wide set and 8
  // for the set that is read, 44 in all.
  struct Wide {
    float x, y, z, rhw;
    uint32_t colour;
    float first[4];  // Nothing reads it; wrong places on the image if it were read.
    float u, v;
  };
  constexpr int w = 7, h = 5;
  const auto image = Asymmetric(w, h);
  IDirect3DTexture9* texture = Texture(D3DFORMAT::A8R8G8B8, w, h, image);
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, 0xff000000u, 1.0f, 0), kD3D_OK);
  ASSERT_EQ(D3D9Api_SetTexture(0, texture), kD3D_OK);
  (void)D3DApi_Release(texture);  // The reference count left is the other holders' business.
  UseProgram(D3D9StageProgramOf(0));
  // Has to follow UseProgram, which writes this same state from the program. It points stage 0 at
  // the second coordinate set.
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::TEXCOORDINDEX, 1), kD3D_OK);
  // The format keeps two bits per coordinate set from bit 16 up, and the value 2 there stands for
  // four floats. Set 1 keeps 0, which stands for two floats.
  constexpr uint32_t kFourFloatsFirst = 2u << 16;
  ASSERT_EQ(D3D9Api_SetFVF(0x44 | 2u << 8 | kFourFloatsFirst), kD3D_OK);
  // The same corners that Quad(10, 20, w, h) would give, written out because the vertex type
  // differs.
  const float l = 9.5f, t = 19.5f, r = l + w, b = t + h;
  // If the stage read the wide set, each pixel would sample at (0.5, 0.5), which is texel (3, 2),
  // and the whole quad would show that one colour.
  const Wide quad[4] = {{l, t, 0, 1, 0xffffffffu, {0.5f, 0.5f, 0.5f, 0.5f}, 0, 0},
                        {r, t, 0, 1, 0xffffffffu, {0.5f, 0.5f, 0.5f, 0.5f}, 1, 0},
                        {l, b, 0, 1, 0xffffffffu, {0.5f, 0.5f, 0.5f, 0.5f}, 0, 1},
                        {r, b, 0, 1, 0xffffffffu, {0.5f, 0.5f, 0.5f, 0.5f}, 1, 1}};
  ASSERT_EQ(D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, quad, sizeof(Wide)), kD3D_OK);
  const auto screen = Screen();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* got = At(screen, 10 + x, 20 + y);
      const uint8_t* want = image.data() + (y * w + x) * 4;
      ASSERT_EQ(got[0], want[0]) << x << "," << y;
      ASSERT_EQ(got[2], want[2]) << x << "," << y;
    }
}

// A stage's set (u, v) goes through its transform as the row (u, v, 1, 0); with three components kept the image is
// mirrored left to right, and with the projected flag the result is divided by the third component.
TEST_F(D3D9Device, AStagesTextureTransformMovesWhereItSamples) {
  constexpr int w = 7, h = 5;
  const auto image = Asymmetric(w, h);
  IDirect3DTexture9* texture = Texture(D3DFORMAT::A8R8G8B8, w, h, image);
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(D3D9Api_SetTexture(0, texture), kD3D_OK);
  (void)D3DApi_Release(texture);  // The reference count left is the other holders' business.
  UseProgram(D3D9StageProgramOf(0));
  D3DMATRIX mirror;
  mirror.m = {-1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1};  // u' = 1 - u, v' = v, third = 1.
  // The matrix is set once for the three cases; only the stage's flags decide whether it is used.
  // The first case, with the flags off, shows that a matrix merely being set changes nothing.
  ASSERT_EQ(D3D9Api_SetTransform(kD3DTS_TEXTURE0, &mirror), kD3D_OK);
  struct Case {
    uint32_t flags;
    bool mirrored;
  };
  // The mirror matrix gives 1 as its third component, so dividing by it changes nothing and the
  // projected case must show the same picture as the one before.
  for (const Case c :
       {Case{kD3DTTFF_DISABLE, false}, Case{kD3DTTFF_COUNT3, true}, Case{kD3DTTFF_COUNT3 | kD3DTTFF_PROJECTED, true}}) {
    SCOPED_TRACE(c.flags);
    ASSERT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::TEXTURETRANSFORMFLAGS, c.flags), kD3D_OK);
    ASSERT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, 0xff000000u, 1.0f, 0), kD3D_OK);
    Quad(10, 20, w, h, 0xffffffffu);
    const auto screen = Screen();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Column 0 has u = 0.5 / 7, which the matrix turns into 6.5 / 7, the centre of texel 6 = w
        // - 1 - 0.
        const int from = c.mirrored ? w - 1 - x : x;
        const uint8_t* got = At(screen, 10 + x, 20 + y);
        const uint8_t* want = image.data() + (y * w + from) * 4;
        ASSERT_EQ(got[0], want[0]) << x << "," << y;
        ASSERT_EQ(got[2], want[2]) << x << "," << y;
      }
  }
  // Projected with the third component 2: every coordinate halves, so a quad twice the image's size shows its
  // top-left quarter at four times the size.
  D3DMATRIX halve;
  // The third input is 1 and is scaled to 2, while u and v pass unchanged until the projected flag
  // divides them by it.
  halve.m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  ASSERT_EQ(D3D9Api_SetTransform(kD3DTS_TEXTURE0, &halve), kD3D_OK);
  ASSERT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::TEXTURETRANSFORMFLAGS, kD3DTTFF_COUNT3 | kD3DTTFF_PROJECTED),
            kD3D_OK);
  ASSERT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, 0xff000000u, 1.0f, 0), kD3D_OK);
  Quad(10, 20, 2 * w, 2 * h, 0xffffffffu);
  const auto screen = Screen();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Column 2x + 1 samples at (2x + 1.5) / 4w of the width: texel x / 2 (rows alike).
      const uint8_t* got = At(screen, 10 + 2 * x + 1, 20 + 2 * y + 1);
      // For x = 3 the pixel is the quad's column 7: u is 7.5 / 14, halved 7.5 / 28, and times 7
      // texels that is 1.875, so texel 1 = 3 / 2 in whole numbers.
      const uint8_t* want = image.data() + ((y / 2) * w + x / 2) * 4;
      ASSERT_EQ(got[2], want[2]) << x << "," << y;
    }
}

TEST_F(D3D9Device, SixteenBitTexturesReachTheScreenWidenedByTheirBits) {
  // Each channel of n bits becomes round(v x 255 / (2^n - 1)).
  struct Case {
    D3DFORMAT format;
    uint16_t pixel;
    uint8_t blue, green, red;
  };
  // Worked values: 0x0420 holds green 33, and 33 x 255 / 63 = 133.6 gives 134. 0x2108 holds 8 in
  // each channel, and 8 x 255 / 31 = 65.8 gives 66. In four bits 4 x 255 / 15 = 68, which is 0x44,
  // the digit written twice.
  const Case cases[] = {{D3DFORMAT::R5G6B5, 0xF81F, 255, 0, 255},
                        {D3DFORMAT::R5G6B5, 0x0420, 0, 134, 0},     // Green 33 of 63.
                        {D3DFORMAT::X1R5G5B5, 0x2108, 66, 66, 66},  // 8 of 31 in each.
                        {D3DFORMAT::A1R5G5B5, 0x83E0, 0, 255, 0},
                        {D3DFORMAT::A4R4G4B4, 0xF48C, 0xCC, 0x88, 0x44}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(2 * 2 * 2);
    // The low byte goes first, as the 16-bit formats lie in memory: 0xF81F is stored as 1F F8.
    for (size_t i = 0; i < bytes.size(); i += 2) bytes[i] = c.pixel & 0xff, bytes[i + 1] = c.pixel >> 8;
    IDirect3DTexture9* texture = Texture(c.format, 2, 2, bytes);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(D3D9Api_SetTexture(0, texture), kD3D_OK);
    (void)D3DApi_Release(texture);  // The reference count left is the other holders' business.
    UseProgram(D3D9StageProgramOf(0));
    Quad(0, 0, 2, 2, 0xffffffffu);
    const auto screen = Screen();
    // The four texels are equal, so one pixel inside the quad is enough.
    const uint8_t* got = At(screen, 1, 1);
    EXPECT_EQ(got[0], c.blue) << std::hex << c.pixel;
    EXPECT_EQ(got[1], c.green) << std::hex << c.pixel;
    EXPECT_EQ(got[2], c.red) << std::hex << c.pixel;
  }
}

// The library's blend modes over a textured quad with a vertex colour (brightness and blend value), against the
// modes' arithmetic on the CPU.
class D3D9DeviceBlend : public D3D9Device, public ::testing::WithParamInterface<bool> {};

// Runs each mode once through the fixed-function stages and once through the library's shaders,
// against the same expected values, so the two paths are held to the same arithmetic.
TEST_P(D3D9DeviceBlend, ModesMatchTheirFormulaWithinTwoLevels) {
  const bool shaders = GetParam();
  if (shaders) {
    (void)Graphics_D3D9_Shader_Base_Create();  // Set-up and tear-down: what a test checks it reads itself.
    ASSERT_EQ(g_GraphicsCore.GraphicsShaderValid, 1);
    ASSERT_EQ(D3D9Api_SetVertexShader(g_D3D9Shaders.base_2d), kD3D_OK);
  }
  const std::vector<uint8_t> texel{40, 200, 120, 160};  // B, G, R, A.
  const uint8_t background[4] = {90, 60, 180, 255};
  const uint32_t vertex = 0xB4C0E060u;  // Alpha 180, red 192, green 224, blue 96.
  const double vr = 192 / 255.0, vg = 224 / 255.0, vb = 96 / 255.0, va = 180 / 255.0;
  // tex and bright are both in the order blue, green, red, the order of the bytes read back, so
  // one index c serves for all of them.
  const double tex[3] = {texel[0] / 255.0, texel[1] / 255.0, texel[2] / 255.0}, ta = texel[3] / 255.0;
  const double bright[3] = {vb, vg, vr};
  // The arguments run from 0 to 1: texel colour, vertex colour, texel alpha, vertex alpha and the
  // colour already on the target.
  struct Mode {
    int mode;
    double (*formula)(double t, double v, double ta, double va, double d);
  };
  // Mode 1 in blue: the texel is 40 / 255 = 0.157, the vertex 96 / 255 = 0.376, the two alphas
  // multiply to 0.443 and the target holds 90 / 255 = 0.353. That gives 0.157 x 0.376 x 0.443 +
  // 0.353 x 0.557 = 0.223, or about 57 of 255.
  const Mode modes[] = {
      {0, [](double t, double v, double, double, double) { return t * v; }},
      {1, [](double t, double v, double ta, double va, double d) { return t * v * ta * va + d * (1 - ta * va); }},
      {2, [](double t, double v, double ta, double va, double d) { return std::min(1.0, d + t * v * ta * va); }},
      {4, [](double t, double v, double, double, double d) { return d * t * v; }},
      {10,
       [](double t, double v, double ta, double va, double d) { return (1 - t) * v * ta * va + d * (1 - ta * va); }},
      {16, [](double t, double v, double ta, double va, double d) { return std::max(0.0, d - t * v * ta * va); }},
      {17, [](double t, double v, double ta, double va, double d) { return t * v * va + d * (1 - ta * va); }},
  };
  // All 16 texels are the same, so neither the sampling position nor filtering can affect the
  // result.
  IDirect3DTexture9* texture = Texture(D3DFORMAT::A8R8G8B8, 4, 4, [&] {
    std::vector<uint8_t> all;
    for (int i = 0; i < 16; ++i) all.insert(all.end(), texel.begin(), texel.end());
    return all;
  }());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(D3D9Api_SetTexture(0, texture), kD3D_OK);
  (void)D3DApi_Release(texture);  // The reference count left is the other holders' business.
  for (const auto& [mode, formula] : modes) {
    const auto& row = D3D9BlendTableRow(mode);
    // The background is listed as B, G, R, A while a clear colour is packed as ARGB, so the bytes
    // are turned round: 180, 60 and 90 become 0xffB43C5A.
    const uint32_t clear =
        0xff000000u | (uint32_t{background[2]} << 16) | (uint32_t{background[1]} << 8) | background[0];
    // Cleared again for each mode, because the formulas that use d need the known background and
    // not the previous mode's result.
    ASSERT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, clear, 1.0f, 0), kD3D_OK);
    UseBlendRow(mode);
    if (shaders) {
      ASSERT_EQ(D3D9Api_SetPixelShader(Graphics_D3D9_Shader_Textured(1, row.category, 0)), kD3D_OK);
    } else {
      UseProgram(D3D9StageProgramOf(D3D9StageProgramIndex(row.category, -1, 1, row.enable, 1)));
    }
    Quad(4, 4, 4, 4, vertex);
    const auto screen = Screen();
    const uint8_t* got = At(screen, 5, 5);
    for (int c = 0; c < 3; ++c) {
      const double want = formula(tex[c], bright[c], ta, va, background[c] / 255.0) * 255.0;
      // Two levels of slack leave room for rounding to eight bits along the way.
      EXPECT_NEAR(got[c], want, 2.0) << "mode " << mode << " channel " << c;
    }
  }
  if (shaders) {
    EXPECT_EQ(Graphics_D3D9_Shader_ReleaseAll(), 0);
    // The flag is global and outlives this test, so it is put back to 0 once the shaders are
    // released.
    g_GraphicsCore.GraphicsShaderValid = 0;
  }
}

INSTANTIATE_TEST_SUITE_P(ShadersOffAndOn, D3D9DeviceBlend, ::testing::Bool());

TEST_F(D3D9Device, EachStateCombinationIsBuiltOnceAndAlphaTestsDropPixels) {
  const auto image = Asymmetric(4, 4);  // Alphas from 255 down to 201.
  IDirect3DTexture9* texture = Texture(D3DFORMAT::A8R8G8B8, 4, 4, image);
  EXPECT_EQ(D3D9Api_SetTexture(0, texture), kD3D_OK);
  (void)D3DApi_Release(texture);  // The reference count left is the other holders' business.
  UseProgram(D3D9StageProgramOf(D3D9StageProgramIndex(0, -1, 0, 0, 1)));
  EXPECT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, 0xff000000u, 1.0f, 0), kD3D_OK);
  // The count is read after the states are set and compared as a difference, so programs built
  // earlier do not matter. The combination drawn next must itself be new at this point, or the
  // count would not rise.
  const int before = D3D9Api_FixedFunctionProgramCount();
  Quad(0, 0, 4, 4, 0xffffffffu);
  Quad(8, 0, 4, 4, 0xffffffffu);
  EXPECT_EQ(D3D9Api_FixedFunctionProgramCount(), before + 1);
  // The alpha test makes a new combination of states, so the next draw has to add exactly one more
  // program.
  EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::ALPHATESTENABLE, 1), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::ALPHAFUNC, D3DCMP::GREATER), kD3D_OK);
  // The limit falls on a value in the image: x + y = 3 gives alpha 255 - 27 = 228, which GREATER
  // drops, while x + y = 2 gives 237, which stays.
  EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::ALPHAREF, 228), kD3D_OK);
  Quad(0, 8, 4, 4, 0xffffffffu);
  EXPECT_EQ(D3D9Api_FixedFunctionProgramCount(), before + 2);
  const auto screen = Screen();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool kept = 255 - 9 * (x + y) > 228;
      // Blue is at least 10 in the image, so a zero can only be the black of the clear.
      EXPECT_EQ(At(screen, x, 8 + y)[0] != 0, kept) << x << "," << y;
    }
}

// The triangle winds clockwise on the picture, the device's front face, so the default culling keeps it.
TEST_F(D3D9Device, FlatShadingTakesEachTrianglesFirstVertexAndClockwiseFacesSurviveTheDefaultCulling) {
  EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::SHADEMODE, D3DSHADE::FLAT), kD3D_OK);
  // Both operations pass on the vertex colour alone, so no texture is needed.
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::COLOROP, D3DTOP::SELECTARG2), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::COLORARG2, D3DTA::DIFFUSE), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::ALPHAOP, D3DTOP::SELECTARG2), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::ALPHAARG2, D3DTA::DIFFUSE), kD3D_OK);
  // The fixture's format without its texture coordinate set, to match Plain.
  EXPECT_EQ(D3D9Api_SetFVF(0x44), kD3D_OK);
  struct Plain {
    float x, y, z, rhw;
    uint32_t colour;
  };
  const Plain triangle[3] = {
      {-0.5f, -0.5f, 0, 1, 0xffff0000u}, {15.5f, -0.5f, 0, 1, 0xff00ff00u}, {-0.5f, 15.5f, 0, 1, 0xff0000ffu}};
  ASSERT_EQ(D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLELIST, 1, triangle, sizeof(Plain)), kD3D_OK);
  const auto screen = Screen();
  // One point near each corner. With smooth shading (12, 1) would be mostly green and (1, 12)
  // mostly blue, so pure red at all three shows that the first vertex colours the whole face.
  for (const auto& [x, y] : {std::pair{1, 1}, std::pair{12, 1}, std::pair{1, 12}}) {
    const uint8_t* got = At(screen, x, y);
    EXPECT_EQ(got[2], 255) << x << "," << y;
    EXPECT_EQ(got[1], 0) << x << "," << y;
    EXPECT_EQ(got[0], 0) << x << "," << y;
  }
  EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::CULLMODE, D3DCULL::CW), kD3D_OK);
  // Without this clear the red of the first draw would still be there and hide the fact that the
  // second was culled.
  EXPECT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, 0xff000000u, 1.0f, 0), kD3D_OK);
  ASSERT_EQ(D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLELIST, 1, triangle, sizeof(Plain)), kD3D_OK);
  // The temporary vector lives until the end of the full expression, so the pointer from At is
  // still good when it is read.
  EXPECT_EQ(At(Screen(), 1, 1)[2], 0) << "culled as clockwise";
}

// Lit vertices: the material's colour times the light's by the cosine of the angle between normal and light.
TEST_F(D3D9Device, DirectionalLightingFollowsTheNormalsAngle) {
  struct Lit {
    float x, y, z, nx, ny, nz;
  };
  // Position (0x002) and normal (0x010). The position is not in screen space, so these vertices go
  // through the transforms and the lighting; with identity matrices corners at -1 and 1 fill the
  // target.
  EXPECT_EQ(D3D9Api_SetFVF(0x12), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::CULLMODE, D3DCULL::NONE), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::LIGHTING, 1), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::COLOROP, D3DTOP::SELECTARG2), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::COLORARG2, D3DTA::DIFFUSE), kD3D_OK);
  D3DMATERIAL9 material;
  material.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
  material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  ASSERT_EQ(D3D9Api_SetMaterial(&material), kD3D_OK);
  // Adds 16 / 255 to each channel, as the material's ambient colour is 1 throughout. It is the
  // second term of the expected values below.
  EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::AMBIENT, 0x00101010), kD3D_OK);
  D3DLIGHT9 light;  // White, along +z.
  ASSERT_EQ(D3D9Api_SetLight(0, &light), kD3D_OK);
  ASSERT_EQ(D3D9Api_LightEnable(0, 1), kD3D_OK);
  const float kPi = 3.14159265f;
  // Facing the light, at half strength, and turned away. At 100 degrees the cosine is negative and
  // counts as 0, so only the ambient part is left.
  for (const float angle : {0.0f, 60.0f, 100.0f}) {
    // At angle 0 the normal is (0, 0, -1), straight against a light that travels along +z.
    const float a = angle * kPi / 180.0f, nx = std::sin(a), nz = -std::cos(a);
    const Lit quad[4] = {
        {-1, 1, 0.5f, nx, 0, nz}, {1, 1, 0.5f, nx, 0, nz}, {-1, -1, 0.5f, nx, 0, nz}, {1, -1, 0.5f, nx, 0, nz}};
    EXPECT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, 0xff000000u, 1.0f, 0), kD3D_OK);
    ASSERT_EQ(D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, quad, sizeof(Lit)), kD3D_OK);
    const double lit = std::max(0.0, std::cos(static_cast<double>(a)));
    const auto screen = Screen();
    const uint8_t* got = At(screen, width_ / 2, height_ / 2);
    // Red at 60 degrees: 0.5 x 0.5 + 0.063 = 0.313, or about 80. Blue at 0 degrees would come to
    // 1.063 and is held at 255.
    EXPECT_NEAR(got[2], std::min(255.0, (0.5 * lit + 16 / 255.0) * 255), 2.0) << angle;
    EXPECT_NEAR(got[1], std::min(255.0, (0.25 * lit + 16 / 255.0) * 255), 2.0) << angle;
    EXPECT_NEAR(got[0], std::min(255.0, (1.0 * lit + 16 / 255.0) * 255), 2.0) << angle;
  }
}

TEST_F(D3D9Device, FailedCreationsReturnAnErrorAndLeaveNothing) {
  // Starts as a non-null value that is never followed, so the null check below proves that the
  // failed call wrote the pointer.
  IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
  EXPECT_NE(D3D9Api_CreateTexture(16, 16, 1, 0, D3DFORMAT::DXT1, D3DPOOL::DEFAULT, &texture), kD3D_OK);
  EXPECT_EQ(texture, nullptr);
  EXPECT_NE(D3D9Api_CreateTexture(16, 16, 1, 0, D3DFORMAT::P8, D3DPOOL::DEFAULT, &texture), kD3D_OK);
  // A width of zero, and in the next call a render target asked for in system memory: arguments
  // that are refused although the format itself is accepted elsewhere.
  EXPECT_NE(D3D9Api_CreateTexture(0, 16, 1, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture), kD3D_OK);
  EXPECT_NE(D3D9Api_CreateTexture(16, 16, 1, kD3DUSAGE_RENDERTARGET, D3DFORMAT::A8R8G8B8, D3DPOOL::SYSTEMMEM, &texture),
            kD3D_OK);
  IDirect3DSurface9* surface = reinterpret_cast<IDirect3DSurface9*>(1);
  EXPECT_NE(D3D9Api_CreateDepthStencilSurface(16, 16, D3DFORMAT::A8R8G8B8, 0, 0, 1, &surface), kD3D_OK);
  EXPECT_EQ(surface, nullptr);
  // A render-target texture cannot be locked; its surfaces are read with GetRenderTargetData.
  ASSERT_EQ(D3D9Api_CreateTexture(8, 8, 1, kD3DUSAGE_RENDERTARGET, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture),
            kD3D_OK);
  D3DLOCKED_RECT locked;
  EXPECT_NE(D3D9Api_Texture_LockRect_ASync(texture, 0, &locked, nullptr, 0, 0), kD3D_OK);
  // The right edge, 9, lies one past the 8-pixel width.
  const RECT outside{4, 4, 9, 8};
  IDirect3DTexture9* plain = nullptr;
  // Zero levels asks for the full chain: 8, 4, 2 and 1 make the four levels checked next.
  ASSERT_EQ(D3D9Api_CreateTexture(8, 8, 0, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &plain), kD3D_OK);
  EXPECT_EQ(plain->levels, 4) << "a full chain down to 1 x 1";
  EXPECT_NE(D3D9Api_Texture_LockRect_ASync(plain, 0, &locked, &outside, 0, 0), kD3D_OK);
  // The lock just before was refused, so there is nothing to unlock.
  EXPECT_NE(D3D9Api_Texture_UnlockRect_ASync(plain, 0, 0), kD3D_OK) << "not locked";
  // The reference count left is the other holders' business.
  (void)D3DApi_Release(plain);
  (void)D3DApi_Release(texture);
}

// Places and sizes whose sums pass the end of their numbers are refused, not taken as the small sum they wrap to.
TEST_F(D3D9Device, RectanglesWhoseEdgesWrapAreRefused) {
  // In 32 bits 0xFFFFFF00 + 0x200 wraps to 0x100 and 0xFFFFFFFF + 2 wraps to 1. Both sums look
  // like small edges, so a check on the sum alone would let them through.
  const D3DVIEWPORT9 wrapping[] = {{UINT32_MAX - 0xff, 0, 0x200, 8, 0, 1}, {0, UINT32_MAX, 8, 2, 0, 1}};
  for (const auto& v : wrapping) EXPECT_EQ(D3D9Api_SetViewport(&v), kD3DERR_INVALIDCALL) << v.X << "," << v.Y;
  EXPECT_EQ(Graphics_D3D9_StateCache_SetViewportRect(INT32_MIN, 0, INT32_MAX, 8), -1) << "a width of 2^32 - 1";
  IDirect3DSurface9* staging = nullptr;
  ASSERT_EQ(D3D9Api_CreateOffscreenPlainSurface(4, 4, D3DFORMAT::A8R8G8B8, D3DPOOL::SYSTEMMEM, &staging), kD3D_OK);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D9Api_CreateTexture(8, 8, 1, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture), kD3D_OK);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(D3D9Api_Texture_GetSurfaceLevel(texture, 0, &level), kD3D_OK);
  // The source is 4 x 4, so INT32_MAX + 4 and INT32_MAX - 1 + 4 both pass the end of a signed
  // 32-bit number. The third place does not overflow but starts far left of the surface.
  for (const auto& at : {std::array<int32_t, 2>{INT32_MAX, 0}, {0, INT32_MAX - 1}, {INT32_MIN, 0}})
    EXPECT_EQ(D3D9Api_UpdateSurface_ASync(staging, nullptr, level, at.data(), 0), kD3DERR_INVALIDCALL) << at[0];
  // The reference count left is the other holders' business.
  (void)D3DApi_Release(level);
  (void)D3DApi_Release(texture);
  (void)D3DApi_Release(staging);
}

// A texture whose clearing upload the GPU service refuses would show whatever the service left there: it is refused,
// and leaves the count of live objects as it found it.
TEST_F(D3D9Device, ATextureWhoseClearingUploadIsRefusedIsRefusedAndCountedOut) {
  // Taken before either creation, so that an object left behind by a failed one shows as a
  // difference at the end.
  const int live = D3D9Api_LiveObjects();
  IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
  IDirect3DCubeTexture9* cube = reinterpret_cast<IDirect3DCubeTexture9*>(1);
  platform::gpu::FailNextUploads(1);
  EXPECT_NE(D3D9Api_CreateTexture(8, 8, 1, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture), kD3D_OK);
  platform::gpu::FailNextUploads(1);
  EXPECT_NE(D3D9Api_CreateCubeTexture(4, 3, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &cube), kD3D_OK);
  // Set back to 0 so that no refusal is left waiting for a later upload.
  platform::gpu::FailNextUploads(0);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(cube, nullptr);
  EXPECT_EQ(D3D9Api_LiveObjects(), live);
}

TEST_F(D3D9Device, SystemMemoryCopiesReachTheGpuThroughUpdateSurfaceAndTexture) {
  constexpr int w = 6, h = 3;
  const auto image = Asymmetric(w, h);
  IDirect3DSurface9* staging = nullptr;
  ASSERT_EQ(D3D9Api_CreateOffscreenPlainSurface(w, h, D3DFORMAT::A8R8G8B8, D3DPOOL::SYSTEMMEM, &staging), kD3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D9Api_Surface_LockRect(staging, &locked, nullptr, 0), kD3D_OK);
  // Copied row by row, since the staging surface's pitch need not equal w * 4.
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &image[y * w * 4], w * 4);
  EXPECT_EQ(D3D9Api_Surface_UnlockRect(staging), kD3D_OK);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D9Api_CreateTexture(8, 4, 1, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &texture), kD3D_OK);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(D3D9Api_Texture_GetSurfaceLevel(texture, 0, &level), kD3D_OK);
  // The 6 x 3 image placed at (2, 1) ends exactly at the right and bottom edges of the 8 x 4
  // texture, the largest offset that still fits.
  const int32_t at[2] = {2, 1};
  ASSERT_EQ(D3D9Api_UpdateSurface_ASync(staging, nullptr, level, at, 0), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTexture(0, texture), kD3D_OK);
  UseProgram(D3D9StageProgramOf(0));
  Quad(0, 0, 8, 4, 0xffffffffu);
  const auto screen = Screen();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(At(screen, 2 + x, 1 + y)[2], image[(y * w + x) * 4 + 2]) << x << "," << y;
  // Texel (1, 1) is just left of the copied area. It reads 0 because a new texture starts out
  // cleared and the copy did not reach it.
  EXPECT_EQ(At(screen, 1, 1)[2], 0);
  // The reference count left is the other holders' business.
  (void)D3DApi_Release(level);
  (void)D3DApi_Release(texture);
  (void)D3DApi_Release(staging);
}

// Each face of a cube render target is a target of its own: fills, clears, copies and draws reach that face, and
// reading a face back reads what the device drew there.
TEST_F(D3D9Device, EveryFaceOfACubeTargetTakesItsOwnDrawing) {
  constexpr int kEdge = 4;
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(D3D9Api_CreateCubeTexture_ASync(kEdge, 1, kD3DUSAGE_RENDERTARGET, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT,
                                            &cube, 0),
            kD3D_OK);
  IDirect3DSurface9* faces[6] = {};
  for (uint32_t f = 0; f < 6; ++f)
    ASSERT_EQ(D3D9Api_CubeTexture_GetCubeMapSurface_ASync(cube, f, 0, &faces[f], 0), kD3D_OK);
  // Copies one face to system memory and returns the red byte of a single pixel, which is enough
  // as each operation below covers a whole face.
  const auto red_of = [&](int face) {
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(D3D9Api_CreateOffscreenPlainSurface(kEdge, kEdge, D3DFORMAT::A8R8G8B8, D3DPOOL::SYSTEMMEM, &copy),
              kD3D_OK);
    EXPECT_EQ(D3D9Api_GetRenderTargetData(faces[face], copy), kD3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D9Api_Surface_LockRect(copy, &locked, nullptr, kD3DLOCK_READONLY), kD3D_OK);
    // One pitch down to row 1, four bytes along to pixel 1, then two more past blue and green.
    const int red = static_cast<uint8_t*>(locked.pBits)[locked.Pitch + 4 + 2];  // Pixel (1, 1).
    EXPECT_EQ(D3D9Api_Surface_UnlockRect(copy), kD3D_OK);
    (void)D3DApi_Release(copy);  // The reference count left is the other holders' business.
    return red;
  };
  // Face f starts with red 10 + f, so each face can be told from the others and a write to the
  // wrong one shows.
  for (int f = 0; f < 6; ++f) ASSERT_EQ(D3D9Api_ColorFill(faces[f], nullptr, 0xff000000u | (10u + f) << 16), kD3D_OK);
  // Copies red 12 from face 2 over the 15 that face 5 was filled with; face 2 itself must keep its
  // 12.
  ASSERT_EQ(D3D9Api_StretchRect(faces[2], nullptr, faces[5], nullptr, 0), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetRenderState(D3DRS::ZENABLE, 0), kD3D_OK);
  ASSERT_EQ(D3D9Api_SetRenderTarget(0, faces[3]), kD3D_OK);
  ASSERT_EQ(D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, 0xff500000u, 1, 0), kD3D_OK);
  ASSERT_EQ(D3D9Api_SetRenderTarget(0, faces[4]), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::COLOROP, D3DTOP::SELECTARG2), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::COLORARG2, D3DTA::DIFFUSE), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::ALPHAOP, D3DTOP::SELECTARG2), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTextureStageState(0, D3DTSS::ALPHAARG2, D3DTA::DIFFUSE), kD3D_OK);
  Quad(0, 0, kEdge, kEdge, 0xff600000u);
  // The back buffer is bound again before the faces are read back and released.
  ASSERT_EQ(D3D9Api_SetRenderTarget(0, back_), kD3D_OK);
  // Faces 0 to 2 keep their fill, face 3 has the clear's red, face 4 the quad's, and face 5 the
  // copy of face 2. They are read only after all the drawing, so a later step that spilled onto
  // another face would show.
  const int want[6] = {10, 11, 12, 0x50, 0x60, 12};
  for (int f = 0; f < 6; ++f) EXPECT_EQ(red_of(f), want[f]) << "face " << f;
  // The reference count left is the other holders' business.
  for (IDirect3DSurface9* face : faces) (void)D3DApi_Release(face);
  (void)D3DApi_Release(cube);
}

}  // namespace
}  // namespace ReZev
