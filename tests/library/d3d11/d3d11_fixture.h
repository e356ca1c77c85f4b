#pragma once

// A Direct3D 11 device on the software GL driver under a virtual X server, and what draws 2D vertices in
// pixels of a small render target and reads it back.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "support/x_display.h"

namespace ReZev::d3d11_test {

class D3D11Device : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
    ASSERT_EQ(D3D11Api_LoadD3D11DLL(), 0);
    ASSERT_EQ(D3D11Api_LoadDXGIDLL(0), 0);
    ASSERT_EQ(D3D11Api_CreateDXGIFactory(0), 0);
    ASSERT_EQ(D3D11Api_CreateDevice(), 0);
  }
  void TearDown() override {
    // Tear-down, which reports nothing a test reads.
    (void)D3D11Api_ReleaseDevice();
    (void)D3D11Api_FreeD3D11DLL();
    (void)D3D11Api_FreeDXGIDLL(0);
  }

  ::test::XDisplay x_{64, 64};
};

/// The 2D vertex of the textured templates: pixels, z, 1 / w, colour (blue first), texture coordinates.
struct Vertex2D {
  float x, y, z, rhw;
  uint32_t colour;  // 0xAARRGGBB
  float u, v;
};

inline constexpr D3D11_INPUT_ELEMENT_DESC kVertex2DElements[] = {
    {"POSITION", 0, DXGI_FORMAT::R32G32B32A32_FLOAT, 0, 0, 0, 0},
    {"COLOR", 0, DXGI_FORMAT::B8G8R8A8_UNORM, 0, 16, 0, 0},
    {"TEXCOORD", 0, DXGI_FORMAT::R32G32_FLOAT, 0, 20, 0, 0},
};

/// Registers 0-3 of the vertex base buffer: pixels of a `width` x `height` area to clip space, stored transposed.
inline std::array<float, 16> AntiViewport(float width, float height) {
  // Row-vector matrix M: x' = 2x / w - 1, y' = 1 - 2y / h. Register r holds column r of M.
  return {2 / width, 0, 0, -1, 0, -2 / height, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
}

/// Two triangles covering the pixel rectangle (x, y, w, h) with the whole texture.
inline std::array<Vertex2D, 6> Quad(float x, float y, float w, float h, uint32_t colour = 0xFFFFFFFF) {
  const Vertex2D a{x, y, 0, 1, colour, 0, 0}, b{x + w, y, 0, 1, colour, 1, 0}, c{x, y + h, 0, 1, colour, 0, 1},
      d{x + w, y + h, 0, 1, colour, 1, 1};
  return {a, b, c, b, d, c};
}

/// The pixels of a render-target texture as 0xRRGGBBAA words, row 0 on top.
/// A square R8G8B8A8 texture that can be drawn into and read as a texture, and its render-target view: the screen of a
/// device test. Both stay null when either cannot be made.
inline void MakeScreenTarget(uint32_t size, ID3D11Texture2D** target, ID3D11RenderTargetView** view) {
  const D3D11_TEXTURE2D_DESC desc{size,
                                  size,
                                  1,
                                  1,
                                  DXGI_FORMAT::R8G8B8A8_UNORM,
                                  1,
                                  0,
                                  D3D11_USAGE::DEFAULT,
                                  kD3D11_BIND_RENDER_TARGET | kD3D11_BIND_SHADER_RESOURCE,
                                  0,
                                  0};
  ASSERT_EQ(D3D11Api_CreateTexture2D(&desc, nullptr, target), kS_OK);
  ASSERT_EQ(D3D11Api_CreateRenderTargetView(*target, nullptr, view), kS_OK);
}

inline std::vector<uint32_t> ReadPixels(ID3D11Texture2D* texture) {
  const D3D11_TEXTURE2D_DESC& desc = texture->desc;
  D3D11_TEXTURE2D_DESC staging_desc = desc;
  staging_desc.Usage = D3D11_USAGE::STAGING;
  staging_desc.BindFlags = 0;
  staging_desc.SampleCount = 1;
  ID3D11Texture2D* staging = nullptr;
  std::vector<uint32_t> pixels;
  if (D3D11Api_CreateTexture2D(&staging_desc, nullptr, &staging) != kS_OK) return pixels;
  D3D11Api_CopyResource(staging, texture);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (D3D11Api_Map(staging, 0, D3D11_MAP::READ, 0, &mapped) == kS_OK) {
    for (uint32_t y = 0; y < desc.Height; ++y) {
      const auto* row = static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch;
      for (uint32_t x = 0; x < desc.Width; ++x) {
        const uint8_t* p = row + x * 4;
        pixels.push_back(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
      }
    }
    (void)D3D11Api_Unmap_ASync(staging, 0, 0);  // Not what this test checks.
  }
  (void)D3D11Api_ReleaseTexture2D(staging);  // The reference count left is the other holders' business.
  return pixels;
}

/// All live objects of the layer, of every kind.
inline int LiveObjects() {
  int total = 0;
  for (int kind = 0; kind < kD3D11ObjectKinds; ++kind)
    total += D3D11Api_GetObjectCount(static_cast<D3D11ObjectKind>(kind));
  return total;
}

/// What drawing made beside a fixture's own objects: the shaders, the shared buffers and the state objects.
inline void ReleaseSharedDrawObjects() {
  // Tear-down, which reports nothing a test reads.
  (void)Graphics_D3D11_Shader_ReleaseAll();
  Graphics_D3D11_ShaderCode_ReleaseAll();
  (void)Graphics_D3D11_SharedVertexBuffer_Terminate();
  (void)Graphics_D3D11_SharedIndexBuffer_Terminate();
  (void)Graphics_D3D11_CommonConstantBuffers_Terminate();
  (void)Graphics_D3D11_BlendStateCache_Release();
  (void)Graphics_D3D11_DepthStencilStateCache_Release();
  (void)Graphics_D3D11_RasterizerStateCache_Release();
  (void)Graphics_D3D11_SamplerStateCache_Release();
}

}  // namespace ReZev::d3d11_test
