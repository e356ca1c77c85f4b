#include "library/d3d11/d3d11_vertex_batch.h"

#include <span>
#include <vector>

#include "library/base/log.h"
#include "library/d3d11/d3d11_device.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/d3d11/main_thread_call.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_system.h"
#include "library/window/close_request.h"

namespace ReZev {

D3D11VERTEXBATCH g_D3D11VertexBatch{};

namespace {

using F = DXGI_FORMAT;
// The colour elements; the colour-order flag turns them into blue-first ones.
constexpr F kColour = F::R8G8B8A8_UNORM;

[[nodiscard]] constexpr D3D11_INPUT_ELEMENT_DESC E(const char* semantic, uint32_t index, F format, uint32_t offset) {
  return {semantic, index, format, 0, offset, 0, 0};
}

constexpr D3D11_INPUT_ELEMENT_DESC kKind0[] = {E("POSITION", 0, F::R32G32B32A32_FLOAT, 0), E("COLOR", 0, kColour, 16)};
constexpr D3D11_INPUT_ELEMENT_DESC kKind1[] = {E("POSITION", 0, F::R32G32B32A32_FLOAT, 0), E("COLOR", 0, kColour, 16),
                                               E("TEXCOORD", 0, F::R32G32_FLOAT, 20)};
constexpr D3D11_INPUT_ELEMENT_DESC kKind2[] = {E("POSITION", 0, F::R32G32B32A32_FLOAT, 0), E("COLOR", 0, kColour, 16),
                                               E("COLOR", 1, kColour, 20), E("TEXCOORD", 0, F::R32G32_FLOAT, 24),
                                               E("TEXCOORD", 1, F::R32G32_FLOAT, 32)};
constexpr D3D11_INPUT_ELEMENT_DESC kKind3[] = {E("POSITION", 0, F::R32G32B32_FLOAT, 0), E("COLOR", 0, kColour, 12)};
constexpr D3D11_INPUT_ELEMENT_DESC kKind4[] = {E("POSITION", 0, F::R32G32B32_FLOAT, 0), E("COLOR", 0, kColour, 12),
                                               E("TEXCOORD", 0, F::R32G32_FLOAT, 16)};
constexpr D3D11_INPUT_ELEMENT_DESC kKind5[] = {E("POSITION", 0, F::R32G32B32_FLOAT, 0),
                                               E("NORMAL", 0, F::R32G32B32_FLOAT, 12),
                                               E("COLOR", 0, kColour, 24),
                                               E("COLOR", 1, kColour, 28),
                                               E("TEXCOORD", 0, F::R32G32_FLOAT, 32),
                                               E("TEXCOORD", 1, F::R32G32_FLOAT, 40)};
constexpr D3D11_INPUT_ELEMENT_DESC kKind6[] = {E("POSITION", 0, F::R32G32B32_FLOAT, 0),
                                               E("POSITION", 1, F::R32G32B32A32_FLOAT, 12),
                                               E("NORMAL", 0, F::R32G32B32_FLOAT, 28),
                                               E("TANGENT", 0, F::R32G32B32_FLOAT, 40),
                                               E("BINORMAL", 0, F::R32G32B32_FLOAT, 52),
                                               E("COLOR", 0, kColour, 64),
                                               E("COLOR", 1, kColour, 68),
                                               E("TEXCOORD", 0, F::R32G32_FLOAT, 72),
                                               E("TEXCOORD", 1, F::R32G32_FLOAT, 80)};
constexpr std::array<std::span<const D3D11_INPUT_ELEMENT_DESC>, kD3D11VertexKinds> kStandardKinds = {
    kKind0, kKind1, kKind2, kKind3, kKind4, kKind5, kKind6};

constexpr int kMeshTypes = 2, kSkinningKinds = 3;
std::array<ID3D11InputLayout*, kMeshTypes * kSkinningKinds> g_ModelLayouts{};
std::array<ID3D11VertexShader*, kMeshTypes * kSkinningKinds> g_ModelLayoutShaders{};

// The model set's first vertex-shader group: eight shaders for each pair of mesh type and skinning kind, in that
// order; a layout of a pair is checked against the first shader of its eight.
constexpr int kModelVertexGroupStart = 2, kModelShadersPerPair = 8;

[[nodiscard]] int StrideOf(int kind) { return kD3D11VertexStrides[static_cast<size_t>(kind)]; }

[[nodiscard]] int BatchKind() {
  const int kind = g_D3D11DrawCache.batchTextureKind;
  return kind >= 0 && kind <= 2 ? kind : 0;
}

void MapBatch() {
  D3D11VERTEXBATCH& b = g_D3D11VertexBatch;
  if (b.buffer && !b.mapped) {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (D3D11Api_Map_ASync(b.buffer, 0, D3D11_MAP::WRITE_DISCARD, 0, &mapped, 0) == kS_OK)
      b.mapped = static_cast<std::byte*>(mapped.pData);
  }
  b.write = b.mapped;
}

void DrawBatch() {
  D3D11VERTEXBATCH& b = g_D3D11VertexBatch;
  const int kind = BatchKind();
  if (b.mapped) {
    (void)D3D11Api_Unmap_ASync(b.buffer, 0, 0);  // Run at once, not posted: always 0.
    b.mapped = nullptr;
  }
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetPrimitiveTopology(b.topology);
  const D3D11VERTEXKIND& k = g_D3D11VertexKinds[static_cast<size_t>(kind)];
  D3D11DEVICESTATE& s = g_D3D11DeviceState;
  // The cache refuses only without a device, when there is nothing to draw.
  if (s.inputLayout != k.layout) (void)Graphics_D3D11_StateCache_SetInputLayout(k.layout);
  if (s.vertexShader != k.shader) (void)Graphics_D3D11_StateCache_SetVertexShader(k.shader, 1);
  if (s.geometryShader) (void)Graphics_D3D11_StateCache_ClearGeometryShader();
  const auto stride = static_cast<uint32_t>(StrideOf(kind));
  if (s.vertexBuffer != b.buffer || s.vertexStride != stride)
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetVertexBuffer(b.buffer, stride);
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  D3D11Api_Draw(static_cast<uint32_t>(b.count), 0);
  ++g_GraphicsSystem.drawCallCount;
}

[[nodiscard]] int Graphics_D3D11_FlushVertexBatch_Request(int primitiveClass) {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  D3D11VERTEXBATCH& b = g_D3D11VertexBatch;
  // Nothing reads the vertices of a skipped batch: the refresh found a blend that lets no pixel through. Once the
  // library is asked to quit, nothing more is drawn either.
  if (b.count != 0 && !g_D3D11DrawCache.batchSkipDraw && !GetQuitRequested()) DrawBatch();
  b.count = 0;
  if (primitiveClass >= 0) b.primitiveClass = primitiveClass;
  MapBatch();
  return 0;
}

}  // namespace

int Graphics_D3D11_InputLayout_Standard_Release() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  for (D3D11VERTEXKIND& kind : g_D3D11VertexKinds) {
    // The reference count left is the other holders' business.
    if (kind.layout) (void)D3D11Api_ReleaseInputLayout(kind.layout);
    kind = {};
  }
  return 0;
}

int Graphics_D3D11_InputLayout_Standard_Create() {
  (void)Graphics_D3D11_InputLayout_Standard_Release();  // Tear-down goes on whatever one step reports.
  (void)LogWriteUtf16(u"各種 ID3D11InputLayout の作成.... ");
  const bool blue_first = g_GraphicsCore.vertexColorBGRA != 0;
  for (int kind = 0; kind < kD3D11VertexKinds; ++kind) {
    std::vector<D3D11_INPUT_ELEMENT_DESC> elements(kStandardKinds[static_cast<size_t>(kind)].begin(),
                                                   kStandardKinds[static_cast<size_t>(kind)].end());
    if (blue_first) {
      for (D3D11_INPUT_ELEMENT_DESC& e : elements)
        if (e.Format == F::R8G8B8A8_UNORM) e.Format = F::B8G8R8A8_UNORM;
    }
    const SHADERCODEINFO& code = g_D3D11BaseShaderCode.standardVertex[static_cast<size_t>(kind)];
    D3D11VERTEXKIND& slot = g_D3D11VertexKinds[static_cast<size_t>(kind)];
    if (D3D11Api_CreateInputLayout(elements.data(), static_cast<uint32_t>(elements.size()), code.code, code.size,
                                   &slot.layout) != kS_OK) {
      slot.layout = nullptr;
      (void)LogWriteUtf16(u"標準描画用の ID3D11InputLayout の作成に失敗\n");
      return -1;
    }
    slot.shader = g_D3D11BaseShaders.standardVertex[static_cast<size_t>(kind)];
  }
  (void)LogWriteUtf16(u"成功\n");
  return 0;
}

ID3D11InputLayout* Graphics_D3D11_InputLayout_Model(int meshType, int skinning) {
  if (meshType < 0 || meshType >= kMeshTypes || skinning < 0 || skinning >= kSkinningKinds) return nullptr;
  return g_ModelLayouts[static_cast<size_t>(meshType * kSkinningKinds + skinning)];
}

int Graphics_D3D11_InputLayout_Model_Create(int meshType, int skinning) {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  if (meshType < 0 || meshType >= kMeshTypes || skinning < 0 || skinning >= kSkinningKinds) return -1;
  const auto index = static_cast<size_t>(meshType * kSkinningKinds + skinning);
  if (g_ModelLayouts[index]) return 0;

  std::vector<D3D11_INPUT_ELEMENT_DESC> elements = {
      E("POSITION", 0, F::R32G32B32_FLOAT, 0),     E("NORMAL", 0, F::R32G32B32_FLOAT, 12),
      E("COLOR", 0, F::R8G8B8A8_UNORM, 24),        E("COLOR", 1, F::R8G8B8A8_UNORM, 28),
      E("TEXCOORD", 0, F::R32G32B32A32_FLOAT, 32), E("TEXCOORD", 1, F::R32G32B32A32_FLOAT, 48)};
  uint32_t offset = 64;
  if (meshType == 1) {
    elements.push_back(E("TANGENT", 0, F::R32G32B32_FLOAT, 64));
    elements.push_back(E("BINORMAL", 0, F::R32G32B32_FLOAT, 76));
    offset = 88;
  }
  if (skinning >= 1) {
    elements.push_back(E("BLENDINDICES", 0, F::R8G8B8A8_UINT, offset));
    elements.push_back(E("BLENDWEIGHT", 0, F::R32G32B32A32_FLOAT, offset + 4));
  }
  if (skinning == 2) {
    elements.push_back(E("BLENDINDICES", 1, F::R8G8B8A8_UINT, offset + 20));
    elements.push_back(E("BLENDWEIGHT", 1, F::R32G32B32A32_FLOAT, offset + 24));
  }

  if (Graphics_D3D11_ShaderCode_Model_Unpack() == 0) return -1;
  const SHADERCODEINFO& code = g_D3D11ModelShaderCode[kModelVertexGroupStart + index * kModelShadersPerPair];
  ID3D11VertexShader*& shader = g_ModelLayoutShaders[index];
  if (!shader && (code.size == 0 || D3D11Api_CreateVertexShader(code.code, code.size, nullptr, &shader) != kS_OK)) {
    shader = nullptr;
    (void)LogWriteUtf16(u"Graphics_D3D11_InputLayout_Model_Create で頂点シェーダーの作成に失敗しました\n");
    return -1;
  }
  if (D3D11Api_CreateInputLayout(elements.data(), static_cast<uint32_t>(elements.size()), code.code, code.size,
                                 &g_ModelLayouts[index]) != kS_OK) {
    g_ModelLayouts[index] = nullptr;
    return -1;
  }
  return 0;
}

int Graphics_D3D11_InputLayout_Model_Release() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  for (ID3D11InputLayout*& layout : g_ModelLayouts) {
    if (layout) (void)D3D11Api_ReleaseInputLayout(layout);  // The reference count left is the other holders' business.
    layout = nullptr;
  }
  for (ID3D11VertexShader*& shader : g_ModelLayoutShaders) {
    if (shader) (void)D3D11Api_ReleaseVertexShader(shader);  // The reference count left is the other holders' business.
    shader = nullptr;
  }
  return 0;
}

int Graphics_D3D11_VertexBatchBuffer_Create() {
  (void)Graphics_D3D11_VertexBatchBuffer_Release();  // Tear-down goes on whatever one step reports.
  (void)LogWriteUtf16(u"標準描画用の頂点バッファの作成.... ");
  const D3D11_BUFFER_DESC desc{kD3D11VertexBatchBytes, D3D11_USAGE::DYNAMIC, kD3D11_BIND_VERTEX_BUFFER,
                               kD3D11_CPU_ACCESS_WRITE};
  if (D3D11Api_CreateBuffer(&desc, nullptr, &g_D3D11VertexBatch.buffer) != kS_OK) {
    g_D3D11VertexBatch.buffer = nullptr;
    (void)LogWriteUtf16(u"失敗\n");
    return -1;
  }
  (void)LogWriteUtf16(u"成功\n");
  return 0;
}

int Graphics_D3D11_VertexBatchBuffer_Release() {
  D3D11VERTEXBATCH& b = g_D3D11VertexBatch;
  if (b.buffer) {
    if (b.mapped) (void)D3D11Api_Unmap_ASync(b.buffer, 0, 0);  // Run at once, not posted: always 0.
    (void)D3D11Api_ReleaseBuffer(b.buffer);  // The reference count left is the other holders' business.
  }
  b = {};
  return 0;
}

int Graphics_D3D11_FlushVertexBatch(int primitiveClass, int async) {
  return CallOrPost<Graphics_D3D11_FlushVertexBatch_Request>(async, primitiveClass);
}

void* Graphics_D3D11_VertexBatch_Reserve(D3D11_PRIMITIVE_TOPOLOGY topology, int n) {
  // A model mesh still waiting to be drawn goes first, so that what is batched now lands over it.
  (void)FlushPendingModelDraw();  // A model draw that fails is that draw lost; this batch goes on.
  D3D11VERTEXBATCH& b = g_D3D11VertexBatch;
  const int kind = BatchKind();
  // A run the buffer cannot hold even when empty would be written past it.
  if (n < 0 || n >= D3D11BatchCapacity(kind)) return nullptr;
  if (b.primitiveClass != 0 || b.topology != topology || b.count + n >= D3D11BatchCapacity(kind)) {
    (void)Graphics_D3D11_FlushVertexBatch_Request(
        0);  // Without a device nothing is mapped, and the test below refuses the reserve.
    b.topology = topology;
  } else if (!b.write) {
    MapBatch();
  }
  if (!b.write) return nullptr;
  std::byte* at = b.write;
  b.write += static_cast<size_t>(n) * static_cast<size_t>(StrideOf(kind));
  b.count += n;
  return at;
}

}  // namespace ReZev
