#include "library/d3d11/d3d11_buffers.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/base/traced_lock.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/graphics/screen_mode.h"

namespace ReZev {

std::array<D3D11CONSTANTBUFFER*, kD3D11SharedConstantBuffers> g_D3D11ConstantBuffers{};
std::array<D3D11VERTEXKIND, kD3D11VertexKinds> g_D3D11VertexKinds{};
D3D11DEPTHBUFFER g_D3D11DepthBuffer{};
D3D11MULTISAMPLE g_D3D11ScreenMultisample{};

int Graphics_D3D11_Shader_Normal3DDraw_Setup();

namespace {

constexpr int kRegisterBytes = 16;
constexpr int kSharedHeadroom = 16399;  // 16 KB more than asked, rounded up to whole registers.

struct ConstantBufferList {
  D3D11CONSTANTBUFFER* head = nullptr;
  int count = 0;
  TracedLock lock;
};

[[nodiscard]] ConstantBufferList& List() {
  static ConstantBufferList list;
  static std::once_flag ready;
  std::call_once(ready, [] { (void)TracedLockInit(list.lock); });  // always 0
  return list;
}

struct SharedBuffer {
  ID3D11Buffer* buffer = nullptr;
  int size = 0;
};
SharedBuffer g_SharedVertices, g_SharedIndices;

// The record and its copy in one block; the copy starts on a register boundary.
constexpr size_t kRecordBytes = (sizeof(D3D11CONSTANTBUFFER) + kRegisterBytes - 1) / kRegisterBytes * kRegisterBytes;

}  // namespace

D3D11CONSTANTBUFFER* Graphics_D3D11_ConstantBuffer_Create(int size, int async) {
  ConstantBufferList& list = List();
  TracedLockScope scope(list.lock);
  if (size <= 0 || size % kRegisterBytes != 0) {
    (void)LogWriteUtf16(u"定数バッファのサイズは１６の倍数である必要があります\n");
    return nullptr;
  }
  auto* block = static_cast<std::byte*>(MemAllocZero(kRecordBytes + static_cast<size_t>(size)));
  if (!block) {
    (void)LogWriteUtf16(u"定数バッファ情報を格納するメモリ領域の確保に失敗しました\n");
    return nullptr;
  }
  const D3D11_BUFFER_DESC desc{static_cast<uint32_t>(size), D3D11_USAGE::DEFAULT, kD3D11_BIND_CONSTANT_BUFFER, 0};
  ID3D11Buffer* buffer = nullptr;
  if (D3D11Api_CreateBuffer_ASync(&desc, nullptr, &buffer, async) != kS_OK) {
    (void)LogWriteUtf16(u"定数バッファ用の ID3D11Buffer の作成に失敗しました\n");
    // The reference count left is the other holders' business.
    if (buffer) (void)D3D11Api_ReleaseBuffer_ASync(buffer, async);
    MemFree(block);
    return nullptr;
  }
  auto* record = new (block) D3D11CONSTANTBUFFER{};
  record->size = size;
  record->buffer = buffer;
  record->data = block + kRecordBytes;
  record->next = list.head;
  if (list.head) list.head->prev = record;
  list.head = record;
  ++list.count;
  return record;
}

int Graphics_D3D11_ConstantBuffer_Release(D3D11CONSTANTBUFFER* record) {
  if (!record) return 0;
  ConstantBufferList& list = List();
  TracedLockScope scope(list.lock);
  // The cache forgets the buffer without a device call, so the next bind of that slot reaches the device.
  for (auto* slots : {&g_D3D11DeviceState.vsConstantBuffers, &g_D3D11DeviceState.psConstantBuffers}) {
    for (ID3D11Buffer*& slot : *slots) {
      if (slot == record->buffer) slot = nullptr;
    }
  }
  // The reference count left is the other holders' business.
  if (record->buffer) (void)D3D11Api_ReleaseBuffer(record->buffer);
  if (record->prev) record->prev->next = record->next;
  if (record->next) record->next->prev = record->prev;
  if (list.head == record) list.head = record->next;
  --list.count;
  record->~D3D11CONSTANTBUFFER();
  MemFree(record);
  return 0;
}

int Graphics_D3D11_ConstantBuffer_Update(D3D11CONSTANTBUFFER* record) {
  if (!record || !record->changed) return 0;
  D3D11Api_UpdateSubresource(record->buffer, 0, nullptr, record->data, 0, 0);
  record->changed = 0;
  return 0;
}

int Graphics_D3D11_ConstantBuffer_Count() { return List().count; }

int Graphics_D3D11_StateCache_SetPSConstantBufferRecords(int start, int count, D3D11CONSTANTBUFFER* const* records) {
  if (!D3D11SlotRunFits(start, count, kD3D11ConstantBufferSlots)) return -1;
  std::array<ID3D11Buffer*, kD3D11ConstantBufferSlots> buffers{};
  for (int i = 0; i < count; ++i) buffers[static_cast<size_t>(i)] = records[i] ? records[i]->buffer : nullptr;
  return Graphics_D3D11_StateCache_SetPSConstantBuffers(start, count, buffers.data());
}

int Graphics_D3D11_CommonConstantBuffers_Setup() {
  (void)LogWriteUtf16(u"各種シェーダー用定数バッファの作成.... ");
  for (int i = 0; i < kD3D11SharedConstantBuffers; ++i) {
    g_D3D11ConstantBuffers[static_cast<size_t>(i)] =
        Graphics_D3D11_ConstantBuffer_Create(kD3D11SharedConstantBufferSizes[static_cast<size_t>(i)], 0);
    if (!g_D3D11ConstantBuffers[static_cast<size_t>(i)]) {
      (void)LogWriteUtf16(u"失敗\n");
      (void)Graphics_D3D11_CommonConstantBuffers_Terminate();  // Tear-down goes on whatever one step reports.
      return -1;
    }
  }
  (void)LogWriteUtf16(u"成功\n");
  return 0;
}

int Graphics_D3D11_CommonConstantBuffers_Terminate() {
  for (D3D11CONSTANTBUFFER*& record : g_D3D11ConstantBuffers) {
    (void)Graphics_D3D11_ConstantBuffer_Release(record);  // Tear-down goes on whatever one step reports.
    record = nullptr;
  }
  return 0;
}

namespace {

[[nodiscard]] int GrowShared(SharedBuffer& shared, size_t bytes, uint32_t bind, const char16_t* failure) {
  if (static_cast<size_t>(shared.size) >= bytes && shared.buffer) return 0;
  // A size that its headroom would carry past int is refused, and the buffer there is kept.
  if (bytes > static_cast<size_t>(INT_MAX - kSharedHeadroom)) {
    (void)LogPrintfUtf16(failure, INT_MAX);
    return -1;
  }
  if (bind == kD3D11_BIND_VERTEX_BUFFER) {
    (void)Graphics_D3D11_SharedVertexBuffer_Terminate();  // Tear-down goes on whatever one step reports.
  } else {
    (void)Graphics_D3D11_SharedIndexBuffer_Terminate();  // Tear-down goes on whatever one step reports.
  }
  const int size = (static_cast<int>(bytes) + kSharedHeadroom) / kRegisterBytes * kRegisterBytes;
  const D3D11_BUFFER_DESC desc{static_cast<uint32_t>(size), D3D11_USAGE::DYNAMIC, bind, kD3D11_CPU_ACCESS_WRITE};
  if (D3D11Api_CreateBuffer(&desc, nullptr, &shared.buffer) != kS_OK) {
    shared.buffer = nullptr;
    (void)LogPrintfUtf16(failure, size);
    return -1;
  }
  shared.size = size;
  return 0;
}

}  // namespace

int Graphics_D3D11_SharedVertexBuffer_Setup(size_t bytes) {
  return GrowShared(g_SharedVertices, bytes, kD3D11_BIND_VERTEX_BUFFER,
                    u"汎用描画用の頂点バッファの作成に失敗しました( サイズ %d byte )\n");
}

int Graphics_D3D11_SharedIndexBuffer_Setup(size_t bytes) {
  return GrowShared(g_SharedIndices, bytes, kD3D11_BIND_INDEX_BUFFER,
                    u"汎用描画用のインデックスバッファの作成に失敗しました( サイズ %d byte )\n");
}

int Graphics_D3D11_SharedVertexBuffer_Terminate() {
  if (!g_SharedVertices.buffer) return 0;
  if (g_D3D11DeviceState.vertexBuffer == g_SharedVertices.buffer) {
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetVertexBuffer(nullptr, g_D3D11DeviceState.vertexStride);
  }
  (void)D3D11Api_ReleaseBuffer(g_SharedVertices.buffer);  // The reference count left is the other holders' business.
  g_SharedVertices = {};
  return 0;
}

int Graphics_D3D11_SharedIndexBuffer_Terminate() {
  if (!g_SharedIndices.buffer) return 0;
  if (g_D3D11DeviceState.indexBuffer == g_SharedIndices.buffer && D3D11Api_IsDeviceCreated()) {
    g_D3D11DeviceState.indexBuffer = nullptr;
    g_D3D11DeviceState.indexFormat = DXGI_FORMAT::R16_UINT;
  }
  (void)D3D11Api_ReleaseBuffer(g_SharedIndices.buffer);  // The reference count left is the other holders' business.
  g_SharedIndices = {};
  return 0;
}

ID3D11Buffer* Graphics_D3D11_SharedVertexBuffer() { return g_SharedVertices.buffer; }
ID3D11Buffer* Graphics_D3D11_SharedIndexBuffer() { return g_SharedIndices.buffer; }
int Graphics_D3D11_SharedVertexBuffer_Size() { return g_SharedVertices.size; }
int Graphics_D3D11_SharedIndexBuffer_Size() { return g_SharedIndices.size; }

int Graphics_D3D11_SetDrawVertexKind(int kind, D3D11_PRIMITIVE_TOPOLOGY topology, int setShaders) {
  D3D11DEVICESTATE& state = g_D3D11DeviceState;
  if (D3D11Api_IsDeviceCreated() && (state.topology != topology || state.force)) {
    state.topology = topology;
    D3D11Api_IASetPrimitiveTopology(topology);
  }
  const D3D11VERTEXKIND& vertex_kind = g_D3D11VertexKinds[static_cast<size_t>(kind)];
  if (state.inputLayout != vertex_kind.layout || state.force) {
    if (vertex_kind.layout) D3D11Api_IASetInputLayout(vertex_kind.layout);
    state.inputLayout = vertex_kind.layout;
    state.changed = 1;
  }
  if (!setShaders) return 0;
  if (kind == kD3D11Vertex3DKind) return Graphics_D3D11_Shader_Normal3DDraw_Setup() ? 0 : -1;
  if (state.vertexShader != vertex_kind.shader) {
    D3D11Api_VSSetShader(vertex_kind.shader, nullptr, 0);
    state.vertexShader = vertex_kind.shader;
    state.vertexShaderByLibrary = 1;
  }
  // The cache refuses only without a device, when there is nothing to draw.
  if (state.geometryShader) (void)Graphics_D3D11_StateCache_ClearGeometryShader();
  return 0;
}

int Graphics_D3D11_SharedVertexBuffer_Draw(int kind, D3D11_PRIMITIVE_TOPOLOGY topology, const void* vertices, int count,
                                           int setShaders) {
  if (kind < 0 || kind >= kD3D11VertexKinds || count <= 0 || !vertices) return -1;
  const int stride = kD3D11VertexStrides[static_cast<size_t>(kind)];
  if (Graphics_D3D11_SharedVertexBuffer_Setup(static_cast<size_t>(count) * static_cast<size_t>(stride)) < 0) return -1;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Always discarded: this path never appends to what an earlier draw wrote.
  if (D3D11Api_Map(g_SharedVertices.buffer, 0, D3D11_MAP::WRITE_DISCARD, 0, &mapped) != kS_OK) return -1;
  std::memcpy(mapped.pData, vertices, static_cast<size_t>(count) * static_cast<size_t>(stride));
  (void)D3D11Api_Unmap_ASync(g_SharedVertices.buffer, 0, 0);  // Run at once, not posted: always 0.

  if (Graphics_D3D11_SetDrawVertexKind(kind, topology, setShaders) < 0) return -1;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetVertexBuffer(g_SharedVertices.buffer, static_cast<uint32_t>(stride));
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  D3D11Api_Draw(static_cast<uint32_t>(count), 0);
  return 0;
}

int Graphics_D3D11_DepthBuffer_Create() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  (void)Graphics_D3D11_DepthBuffer_Release();  // Tear-down goes on whatever one step reports.
  (void)LogWriteUtf16(u"深度バッファを作成します.... ");
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  const D3D11MULTISAMPLE& samples = g_D3D11ScreenMultisample;
  // The screen's depth is always 16-bit, whatever deeper formats the device has.
  const D3D11_TEXTURE2D_DESC desc{static_cast<uint32_t>(width),
                                  static_cast<uint32_t>(height),
                                  1,
                                  1,
                                  DXGI_FORMAT::D16_UNORM,
                                  samples.count,
                                  samples.quality,
                                  D3D11_USAGE::DEFAULT,
                                  kD3D11_BIND_DEPTH_STENCIL,
                                  0,
                                  0};
  D3D11DEPTHBUFFER& depth = g_D3D11DepthBuffer;
  if (D3D11Api_CreateTexture2D(&desc, nullptr, &depth.texture) != kS_OK) {
    depth.texture = nullptr;
    (void)LogWriteUtf16(u"深度バッファ用 Texture2D の作成に失敗しました\n");
    return -1;
  }
  if (D3D11Api_CreateDepthStencilView(depth.texture, nullptr, &depth.view) != kS_OK) {
    depth.view = nullptr;
    (void)LogWriteUtf16(u"深度バッファ用 DepthStencilView の作成に失敗しました\n");
    (void)Graphics_D3D11_DepthBuffer_Release();  // Tear-down goes on whatever one step reports.
    return -1;
  }
  depth.width = width;
  depth.height = height;
  depth.bits = 16;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetDepthStencil(depth.texture, depth.view);
  D3D11Api_ClearDepthStencilView(depth.view, kD3D11_CLEAR_DEPTH, 1.0f, 0);
  (void)LogWriteUtf16(u"成功\n");
  return 0;
}

int Graphics_D3D11_DepthBuffer_Release() {
  D3D11DEPTHBUFFER& depth = g_D3D11DepthBuffer;
  if (g_D3D11DeviceState.depthTexture == depth.texture && depth.texture) {
    g_D3D11DeviceState.depthTexture = nullptr;
    g_D3D11DeviceState.depthView = nullptr;
    g_D3D11DeviceState.depthDesc = {};
  }
  // The reference count left is the other holders' business.
  if (depth.view) (void)D3D11Api_ReleaseDepthStencilView(depth.view);
  if (depth.texture) (void)D3D11Api_ReleaseTexture2D(depth.texture);
  depth = {};
  return 0;
}

}  // namespace ReZev
