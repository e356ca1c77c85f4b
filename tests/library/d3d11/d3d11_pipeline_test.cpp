/*
 * Draws tiny scenes through the `D3D11Api_` calls onto an 8 x 8 target and compares the pixels
 * read back with values worked out by hand. A drawing test calls `SetUpTarget` first, which binds
 * all the state a draw needs, then changes what it is about and calls `DrawQuads`. Whatever a test
 * creates itself it must also release, because `TearDown` frees just the fixture's own objects and
 * then expects no live ones. Shaders are given as text: a template's name followed by definitions.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "library/d3d11/d3d11_api.h"
#include "platform/gpu/gpu.h"
#include "tests/library/d3d11/d3d11_fixture.h"

namespace ReZev {
namespace {

using d3d11_test::Vertex2D;

// The object pointers stay null until `SetUpTarget` fills them, so a test that needs just the
// device can leave it out.
class D3D11Pipeline : public d3d11_test::D3D11Device {
 protected:
  template <typename Object>
  static Object* Made(HRESULT result, Object* object) {
    EXPECT_EQ(result, kS_OK);
    return object;
  }

  // The caller owns the reference returned. A failed creation is recorded without ending the test,
  // and the pointer handed back then is whatever the call left there.
  ID3D11Buffer* Buffer(uint32_t bind, const void* data, uint32_t size) {
    const D3D11_BUFFER_DESC desc{size, D3D11_USAGE::DEFAULT, bind, 0};
    const D3D11_SUBRESOURCE_DATA init{data, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    EXPECT_EQ(D3D11Api_CreateBuffer(&desc, &init, &buffer), kS_OK);
    return buffer;
  }

  // Makes a texture of one level and one slice, at four bytes a texel, so a row of `pixels` is
  // `width * 4` bytes with no padding. The caller releases it.
  ID3D11Texture2D* Texture(uint32_t width, uint32_t height, uint32_t bind, const void* pixels) {
    const D3D11_TEXTURE2D_DESC desc{width, height, 1, 1, DXGI_FORMAT::R8G8B8A8_UNORM, 1, 0, D3D11_USAGE::DEFAULT,
                                    bind,  0,      0};
    const D3D11_SUBRESOURCE_DATA init{pixels, width * 4, 0};
    ID3D11Texture2D* texture = nullptr;
    // Direct3D 11 takes a null pointer here for "no initial contents", so null `pixels` must drop
    // the whole description and not just its data pointer.
    EXPECT_EQ(D3D11Api_CreateTexture2D(&desc, pixels ? &init : nullptr, &texture), kS_OK);
    return texture;
  }

  // Binds an 8 x 8 target cleared to opaque black, the 2D shaders and their constants.
  void SetUpTarget(const char* pixel_shader) {
    // Made before anything else, since `TearDown` takes a non-null `target_` as the sign that
    // there is something to release.
    target_ = Texture(kSize, kSize, kD3D11_BIND_RENDER_TARGET | kD3D11_BIND_SHADER_RESOURCE, nullptr);
    ASSERT_EQ(D3D11Api_CreateRenderTargetView(target_, nullptr, &view_), kS_OK);
    D3D11Api_OMSetRenderTargets(1, &view_, nullptr);
    const float black[4] = {0, 0, 0, 1};
    D3D11Api_ClearRenderTargetView(view_, black);
    const D3D11_VIEWPORT viewport{0, 0, kSize, kSize, 0, 1};
    D3D11Api_RSSetViewports(1, &viewport);

    const std::string vs = "2d.vs KIND=1";
    // The length counts the ending zero here but not for the pixel shader below; creation has to
    // accept both forms.
    ASSERT_EQ(D3D11Api_CreateVertexShader(vs.c_str(), vs.size() + 1, nullptr, &vs_), kS_OK);
    ASSERT_EQ(D3D11Api_CreatePixelShader(pixel_shader, std::strlen(pixel_shader), nullptr, &ps_), kS_OK);
    D3D11Api_VSSetShader(vs_, nullptr, 0);
    D3D11Api_PSSetShader(ps_, nullptr, 0);
    ASSERT_EQ(D3D11Api_CreateInputLayout(d3d11_test::kVertex2DElements, 3, nullptr, 0, &layout_), kS_OK);
    D3D11Api_IASetInputLayout(layout_);
    D3D11Api_IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST);

    // Direct3D 11 wants constant buffers in multiples of 16 bytes: these 64 floats make 256 and
    // the pixel shader's 20 make 80. The matrix goes at the front and the rest stays zero.
    float vs_base[64] = {};
    const auto anti = d3d11_test::AntiViewport(kSize, kSize);
    std::memcpy(vs_base, anti.data(), sizeof anti);
    vs_base_ = Buffer(kD3D11_BIND_CONSTANT_BUFFER, vs_base, sizeof vs_base);
    float ps_base[20] = {1, 1, 1, 1, 0, -1.0f / 255};  // Factor white, alpha test off.
    ps_base_ = Buffer(kD3D11_BIND_CONSTANT_BUFFER, ps_base, sizeof ps_base);
    // The constants sit in slot 1 for both stages; binding from slot 0 with a null first entry
    // leaves slot 0 empty.
    ID3D11Buffer* vs_slots[2] = {nullptr, vs_base_};
    D3D11Api_VSSetConstantBuffers(0, 2, vs_slots);
    ID3D11Buffer* ps_slots[2] = {nullptr, ps_base_};
    D3D11Api_PSSetConstantBuffers(0, 2, ps_slots);
  }

  // Draws the vertices as a plain triangle list, so three of them make a single triangle. Each
  // call uploads a buffer of its own and drops its reference after the draw; the binding holds it
  // until another buffer or `ClearState` replaces it.
  void DrawQuads(std::span<const Vertex2D> vertices) {
    ID3D11Buffer* buffer =
        Buffer(kD3D11_BIND_VERTEX_BUFFER, vertices.data(), static_cast<uint32_t>(vertices.size_bytes()));
    const uint32_t stride = sizeof(Vertex2D), offset = 0;
    D3D11Api_IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
    D3D11Api_Draw(static_cast<uint32_t>(vertices.size()), 0);
    (void)D3D11Api_ReleaseBuffer(buffer);  // The reference count left is the other holders' business.
  }

  void TearDown() override {
    if (target_) {
      // Bindings hold references too, among them the last vertex buffer, so they must go before
      // the count below can reach zero.
      D3D11Api_ClearState();
      // The reference count left is the other holders' business.
      for (ID3D11Buffer* buffer : {vs_base_, ps_base_}) (void)D3D11Api_ReleaseBuffer(buffer);
      (void)D3D11Api_ReleaseInputLayout(layout_);
      (void)D3D11Api_ReleaseVertexShader(vs_);
      (void)D3D11Api_ReleasePixelShader(ps_);
      (void)D3D11Api_ReleaseRenderTargetView(view_);
      (void)D3D11Api_ReleaseTexture2D(target_);
      EXPECT_EQ(d3d11_test::LiveObjects(), 0);
    }
    D3D11Device::TearDown();
  }

  static constexpr uint32_t kSize = 8;
  ID3D11Texture2D* target_ = nullptr;
  ID3D11RenderTargetView* view_ = nullptr;
  ID3D11VertexShader* vs_ = nullptr;
  ID3D11PixelShader* ps_ = nullptr;
  ID3D11InputLayout* layout_ = nullptr;
  ID3D11Buffer *vs_base_ = nullptr, *ps_base_ = nullptr;
};

// Sides of 3 and 2 and six different texels make a flip, a transposition or swapped channels show
// up as wrong pixels.
TEST_F(D3D11Pipeline, AnAsymmetricTextureDrawnOneToOneReadsBackExactly) {
  SetUpTarget("2d.ps TEXTURE=1");
  // 3 x 2 texels, every one different, written as bytes red, green, blue, alpha.
  const uint32_t texels[6] = {0xFF302010, 0xFF605040, 0xFF908070, 0xFFC0B0A0, 0xFFF0E0D0, 0xFF0A0B0C};
  ID3D11Texture2D* texture = Texture(3, 2, kD3D11_BIND_SHADER_RESOURCE, texels);
  ID3D11ShaderResourceView* srv = nullptr;
  ASSERT_EQ(D3D11Api_CreateShaderResourceView(texture, nullptr, &srv), kS_OK);
  D3D11Api_PSSetShaderResources(0, 1, &srv);
  // Covers columns 2 to 4 and rows 1 to 2, one pixel for each texel.
  const auto quad = d3d11_test::Quad(2, 1, 3, 2);
  DrawQuads(quad);
  DrawQuads(quad);  // The second draw finds its program built.
  EXPECT_EQ(D3D11Api_GetDrawCount(), 2u);
  EXPECT_EQ(D3D11Api_GetProgramCount(), 1);

  const auto pixels = d3d11_test::ReadPixels(target_);
  ASSERT_EQ(pixels.size(), kSize * kSize);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      // `ReadPixels` gives red in the top byte and alpha in the lowest, so this is the opaque
      // black of the clear.
      uint32_t expected = 0x000000FF;
      if (x >= 2 && x < 5 && y >= 1 && y < 3) {
        const uint32_t t = texels[(y - 1) * 3 + (x - 2)];  // Little-endian bytes: red in the low byte.
        // Reverses the byte order: the first texel, 0xFF302010, is expected at (2, 1) as
        // 0x102030FF.
        expected = (t & 0xFF) << 24 | (t >> 8 & 0xFF) << 16 | (t >> 16 & 0xFF) << 8 | t >> 24;
      }
      EXPECT_EQ(pixels[y * kSize + x], expected) << x << ", " << y;
    }
  }
  // The reference count left is the other holders' business.
  (void)D3D11Api_ReleaseShaderResourceView(srv);
  (void)D3D11Api_ReleaseTexture2D(texture);
}

TEST_F(D3D11Pipeline, VertexColourAndAlphaBlendingAgreeWithTheFormula) {
  SetUpTarget("2d.ps");
  D3D11_BLEND_DESC desc{};
  // All render targets get the same entry: colour is source x alpha + destination x (1 - alpha),
  // alpha is taken from the source, and 0xF writes all four channels.
  desc.RenderTarget.fill({1, D3D11_BLEND::SRC_ALPHA, D3D11_BLEND::INV_SRC_ALPHA, D3D11_BLEND_OP::ADD, D3D11_BLEND::ONE,
                          D3D11_BLEND::ZERO, D3D11_BLEND_OP::ADD, 0xF});
  ID3D11BlendState* blend = nullptr;
  ASSERT_EQ(D3D11Api_CreateBlendState(&desc, &blend), kS_OK);
  // Over the black of `SetUpTarget` the destination's share would be zero; white makes it count.
  const float white[4] = {1, 1, 1, 1};
  D3D11Api_ClearRenderTargetView(view_, white);
  D3D11Api_OMSetBlendState(blend, nullptr, 0xFFFFFFFF);
  // The reference count left is the other holders' business.
  (void)D3D11Api_ReleaseBlendState(blend);                             // The binding keeps it.
  const auto quad = d3d11_test::Quad(0, 0, kSize, kSize, 0x80FF4000);  // Alpha 128 of red 255, green 64, blue 0.
  DrawQuads(quad);
  // Index 9 is column 1 of row 1, inside the quad that fills the target.
  const uint32_t pixel = d3d11_test::ReadPixels(target_)[9];
  // The cast comes before the subtraction because an unsigned difference below zero would wrap.
  // Two steps are allowed for rounding.
  const auto near = [](uint32_t got, double want) { return std::abs(static_cast<double>(got) - want) <= 2; };
  const double a = 128 / 255.0;
  // With a = 128 / 255 the wanted values are red 255, green about 159 and blue 127.
  EXPECT_TRUE(near(pixel >> 24, 255 * a + 255 * (1 - a))) << std::hex << pixel;
  EXPECT_TRUE(near(pixel >> 16 & 0xFF, 64 * a + 255 * (1 - a))) << std::hex << pixel;
  EXPECT_TRUE(near(pixel >> 8 & 0xFF, 0 * a + 255 * (1 - a))) << std::hex << pixel;
}

TEST_F(D3D11Pipeline, AViewOfALowerLevelDrawsIntoThatLevelOnly) {
  SetUpTarget("2d.ps");
  // Level 0 is 16 x 16, so level 1 is 8 x 8 and the viewport and matrix from `SetUpTarget` still
  // fit it.
  const D3D11_TEXTURE2D_DESC desc{
      2 * kSize, 2 * kSize, 2, 1, DXGI_FORMAT::R8G8B8A8_UNORM, 1, 0, D3D11_USAGE::DEFAULT, kD3D11_BIND_RENDER_TARGET,
      0,         0};
  ID3D11Texture2D* mipped = nullptr;
  ASSERT_EQ(D3D11Api_CreateTexture2D(&desc, nullptr, &mipped), kS_OK);
  const D3D11_VIEW_DESC level1{DXGI_FORMAT::R8G8B8A8_UNORM, 4, 1, 0, 1};
  ID3D11RenderTargetView* view = nullptr;
  ASSERT_EQ(D3D11Api_CreateRenderTargetView(mipped, &level1, &view), kS_OK);
  const float black[4] = {0, 0, 0, 1};
  D3D11Api_ClearRenderTargetView(view, black);
  D3D11Api_OMSetRenderTargets(1, &view, nullptr);
  DrawQuads(d3d11_test::Quad(2, 1, 3, 2));

  std::vector<std::byte> pixels(kSize * kSize * 4);
  ASSERT_TRUE(platform::gpu::ReadLayer(mipped->gpu, 1, 0, {0, 0, kSize, kSize}, pixels, kSize * 4));
  // Takes the red byte, the first of a pixel's four: 255 in the white quad, 0 on the black clear.
  const auto at = [&](int x, int y) { return std::to_integer<int>(pixels[(y * kSize + x) * 4]); };
  EXPECT_EQ(at(2, 1), 255);
  EXPECT_EQ(at(4, 2), 255);
  EXPECT_EQ(at(0, 0), 0);
  // The quad ends at column 4, so this is the first pixel to its right.
  EXPECT_EQ(at(5, 1), 0);
  // Takes the view out of the output binding, which would otherwise still hold it after the
  // release below.
  D3D11Api_OMSetRenderTargets(1, &view_, nullptr);
  // The reference count left is the other holders' business.
  (void)D3D11Api_ReleaseRenderTargetView(view);
  (void)D3D11Api_ReleaseTexture2D(mipped);
}

TEST_F(D3D11Pipeline, ShaderDescriptorsAreCheckedAtCreation) {
  const struct {
    const char* code;
    bool vertex, valid;
  } kCases[] = {
      {"2d.vs KIND=1", true, true},
      {"2d.ps TEXTURE=1 CATEGORY=4", false, true},
      {"2d.ps", true, false},           // A pixel template as a vertex shader.
      {"nothing.vs", true, false},      // No such template.
      {"2d.ps TEXTURE", false, false},  // A definition without a value.
      {"2d.ps A=1;B", false, false},    // Text that is no name.
      {"", false, false},
  };
  // No target is set up here; creation alone has to accept or refuse the text.
  for (const auto& c : kCases) {
    const size_t size = std::strlen(c.code);
    HRESULT result;
    if (c.vertex) {
      ID3D11VertexShader* shader = nullptr;
      result = D3D11Api_CreateVertexShader(c.code, size, nullptr, &shader);
      // The reference count left is the other holders' business.
      if (shader) (void)D3D11Api_ReleaseVertexShader(shader);
    } else {
      ID3D11PixelShader* shader = nullptr;
      result = D3D11Api_CreatePixelShader(c.code, size, nullptr, &shader);
      if (shader)
        (void)D3D11Api_ReleasePixelShader(shader);  // The reference count left is the other holders' business.
    }
    EXPECT_EQ(result == kS_OK, c.valid) << c.code;
  }
  ID3D11GeometryShader* geometry = nullptr;
  EXPECT_EQ(D3D11Api_CreateGeometryShader("x", 1, nullptr, &geometry), kE_FAIL);
  // Counted here because `TearDown` skips its own check when `target_` is null.
  EXPECT_EQ(d3d11_test::LiveObjects(), 0);
}

}  // namespace
}  // namespace ReZev

namespace ReZev {
namespace {

// A face is the front one when it winds clockwise on the picture, row 0 on top.
TEST_F(D3D11Pipeline, BackCullingDropsOnlyFacesThatWindCounterClockwiseOnThePicture) {
  SetUpTarget("2d.ps");
  const auto quad = d3d11_test::Quad(0, 0, 4, 4, 0xFFFF0000);  // Two triangles, clockwise on the picture.
  const std::array<Vertex2D, 3> clockwise = {quad[0], quad[1], quad[2]};
  // Swapping the last two corners keeps the triangle's shape and reverses its winding.
  std::array<Vertex2D, 3> counter = {quad[0], quad[2], quad[1]};
  for (Vertex2D& v : counter) v.x += 4;  // The same triangle the other way round, to the right.
  struct Case {
    D3D11_CULL_MODE cull;
    int32_t counterClockwiseFront;
    bool leftShown, rightShown;
  };
  // With the flag at 0 the left, clockwise triangle is the front face, so culling the back drops
  // the right one. The last case sets the flag, which swaps the faces, and the same cull mode
  // drops the left one.
  const Case cases[] = {{D3D11_CULL_MODE::BACK, 0, true, false},
                        {D3D11_CULL_MODE::FRONT, 0, false, true},
                        {D3D11_CULL_MODE::NONE, 0, true, true},
                        {D3D11_CULL_MODE::BACK, 1, false, true}};
  for (const Case& c : cases) {
    // Cleared for each case, or a triangle shown by an earlier one would still be there.
    const float black[4] = {0, 0, 0, 1};
    D3D11Api_ClearRenderTargetView(view_, black);
    D3D11_RASTERIZER_DESC desc{};
    desc.FillMode = D3D11_FILL_MODE::SOLID;
    desc.CullMode = c.cull;
    desc.FrontCounterClockwise = c.counterClockwiseFront;
    desc.DepthClipEnable = 1;
    ID3D11RasterizerState* state = nullptr;
    ASSERT_EQ(D3D11Api_CreateRasterizerState(&desc, &state), kS_OK);
    D3D11Api_RSSetState(state);
    DrawQuads(clockwise);
    DrawQuads(counter);
    const auto pixels = d3d11_test::ReadPixels(target_);
    ASSERT_EQ(pixels.size(), kSize * kSize);
    // Column 0 of row 1 lies in the left triangle and column 4 at the same place in the right one.
    // The colour 0xFFFF0000 has alpha first, and reads back as 0xFF0000FF with red first.
    EXPECT_EQ(pixels[1 * kSize + 0] == 0xFF0000FFu, c.leftShown) << static_cast<int>(c.cull);
    EXPECT_EQ(pixels[1 * kSize + 4] == 0xFF0000FFu, c.rightShown) << static_cast<int>(c.cull);
    // Goes back to the default state, so that the binding no longer holds the one released next.
    D3D11Api_RSSetState(nullptr);
    (void)D3D11Api_ReleaseRasterizerState(state);  // The reference count left is the other holders' business.
  }
}

}  // namespace
}  // namespace ReZev
