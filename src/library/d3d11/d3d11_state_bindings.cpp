// The device-state cache's bindings: the input assembler's topology, buffers and layout, the shaders (the library's
// own and those of Shader handles), the constant-buffer slots, the shader resources and the base state.
#include <array>

#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/d3d11/d3d11_state_setters.h"
#include "library/graphics/shaders.h"

namespace ReZev {
namespace {

using d3d11_state::NoDevice;
using d3d11_state::Same;
using d3d11_state::State;

}  // namespace

// The device test comes before the cache test here, so a call without a device gives -1 even for
// the topology already held; several setters below test in the other order.
int Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
  if (NoDevice()) return -1;
  if (Same(State().topology == topology)) return 0;
  State().topology = topology;
  D3D11Api_IASetPrimitiveTopology(topology);
  return 0;
}

// Buffer and stride are compared as a pair, so the same buffer read at another stride is bound
// again. A null buffer is only recorded: the device keeps the one it had.
int Graphics_D3D11_StateCache_SetVertexBuffer(ID3D11Buffer* buffer, uint32_t stride) {
  D3D11DEVICESTATE& state = State();
  if (Same(state.vertexBuffer == buffer && state.vertexStride == stride)) return 0;
  if (NoDevice()) return -1;
  state.vertexBuffer = buffer;
  state.vertexStride = stride;
  if (buffer) {
    const uint32_t offset = 0;
    D3D11Api_IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  }
  state.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format) {
  D3D11DEVICESTATE& state = State();
  // The format counts too: the same buffer read at another width must reach the device.
  if (Same(state.indexBuffer == buffer && state.indexFormat == format)) return 0;
  if (NoDevice()) return -1;
  state.indexBuffer = buffer;
  state.indexFormat = format;
  if (buffer) D3D11Api_IASetIndexBuffer(buffer, format, 0);
  return 0;
}

// A null layout is recorded without a device call; ClearVertexShader is what takes a layout off
// the device.
int Graphics_D3D11_StateCache_SetInputLayout(ID3D11InputLayout* layout) {
  if (NoDevice()) return -1;
  if (Same(State().inputLayout == layout)) return 0;
  State().inputLayout = layout;
  if (layout) D3D11Api_IASetInputLayout(layout);
  State().changed = 1;
  return 0;
}

// The owner flag belongs to the comparison. A shader passed first with byLibrary 1 and then with 0
// goes through again, so that ClearVertexShader later judges it by its present owner.
int Graphics_D3D11_StateCache_SetVertexShader(ID3D11VertexShader* shader, int byLibrary) {
  D3D11DEVICESTATE& state = State();
  if (Same(state.vertexShader == shader && state.vertexShaderByLibrary == byLibrary)) return 0;
  if (NoDevice()) return -1;
  state.vertexShader = shader;
  state.vertexShaderByLibrary = byLibrary;
  D3D11Api_VSSetShader(shader, nullptr, 0);
  // Only a shader the library does not own raises the changed flag here; the library's own are
  // swapped without it.
  if (!byLibrary) state.changed = 1;
  return 0;
}

// The pixel counterpart of SetVertexShader. RefreshBlendState passes 1 for a shader picked from
// the base tables, the handle setter passes 0.
int Graphics_D3D11_StateCache_SetPixelShader(ID3D11PixelShader* shader, int byLibrary) {
  D3D11DEVICESTATE& state = State();
  if (Same(state.pixelShader == shader && state.pixelShaderByLibrary == byLibrary)) return 0;
  if (NoDevice()) return -1;
  state.pixelShader = shader;
  state.pixelShaderByLibrary = byLibrary;
  D3D11Api_PSSetShader(shader, nullptr, 0);
  if (!byLibrary) state.changed = 1;
  return 0;
}

// Null is a valid argument and goes to the device, which empties the geometry stage.
int Graphics_D3D11_StateCache_SetGeometryShader(ID3D11GeometryShader* shader) {
  if (Same(State().geometryShader == shader)) return 0;
  if (NoDevice()) return -1;
  State().geometryShader = shader;
  D3D11Api_GSSetShader(shader, nullptr, 0);
  return 0;
}

namespace {

// The device object of a Shader handle of `kind`, or null.
[[nodiscard]] void* ShaderObjectOf(HandleValue handle, int kind) {
  // The kind is tested before the object is handed out because the callers cast the void pointer
  // unchecked. A pixel shader's handle given to the vertex setter yields null and so -1, not a
  // mistyped pointer.
  const SHADERDATA* shader = GetShaderData(handle);
  return shader && shader->kind == kind ? shader->platformPart.objects[0] : nullptr;
}

}  // namespace

int Graphics_D3D11_StateCache_SetVertexShaderHandle(HandleValue handle) {
  auto* shader = static_cast<ID3D11VertexShader*>(ShaderObjectOf(handle, kShaderVertex));
  return shader ? Graphics_D3D11_StateCache_SetVertexShader(shader, 0) : -1;
}

int Graphics_D3D11_StateCache_SetPixelShaderHandle(HandleValue handle) {
  auto* shader = static_cast<ID3D11PixelShader*>(ShaderObjectOf(handle, kShaderPixel));
  return shader ? Graphics_D3D11_StateCache_SetPixelShader(shader, 0) : -1;
}

int Graphics_D3D11_StateCache_SetGeometryShaderHandle(HandleValue handle) {
  auto* shader = static_cast<ID3D11GeometryShader*>(ShaderObjectOf(handle, kShaderGeometry));
  return shader ? Graphics_D3D11_StateCache_SetGeometryShader(shader) : -1;
}

// Takes the vertex shader and the input layout off together. With keepLibraryShader set, a library
// shader stays along with its layout, unless force is up.
int Graphics_D3D11_StateCache_ClearVertexShader(int keepLibraryShader) {
  if (NoDevice()) return -1;
  D3D11DEVICESTATE& state = State();
  if (!state.force) {
    if (state.vertexShaderByLibrary && keepLibraryShader) return 0;
    if (!state.vertexShader && !state.inputLayout) return 0;
  }
  // Each of the two is cleared on the device only where the cache holds one; under force both go,
  // whatever the cache says.
  if (state.force || state.vertexShader) D3D11Api_VSSetShader(nullptr, nullptr, 0);
  if (state.force || state.inputLayout) D3D11Api_IASetInputLayout(nullptr);
  state.vertexShader = nullptr;
  state.inputLayout = nullptr;
  state.vertexShaderByLibrary = 0;
  state.changed = 1;
  return 0;
}

// With nothing bound this succeeds even without a device, as the cache is asked first.
int Graphics_D3D11_StateCache_ClearGeometryShader() {
  if (!State().geometryShader && !State().force) return 0;
  if (NoDevice()) return -1;
  D3D11Api_GSSetShader(nullptr, nullptr, 0);
  State().geometryShader = nullptr;
  return 0;
}

namespace {

// Serves both stages: the caller supplies the stage's slot array and its bind function. The run is
// compared as a whole, so if one buffer of four differs, all four are sent.
[[nodiscard]] int SetConstantBuffers(std::array<ID3D11Buffer*, kD3D11ConstantBufferSlots>& slots, int start, int count,
                                     ID3D11Buffer* const* buffers,
                                     void (*bind)(uint32_t, uint32_t, ID3D11Buffer* const*)) {
  if (NoDevice()) return -1;
  // Must precede the comparison and the copy, which both index the slot array from `start` for
  // `count` entries.
  if (!D3D11SlotRunFits(start, count, kD3D11ConstantBufferSlots)) return -1;
  const bool same = std::equal(buffers, buffers + count, slots.begin() + start);
  if (Same(same)) return 0;
  std::copy(buffers, buffers + count, slots.begin() + start);
  bind(static_cast<uint32_t>(start), static_cast<uint32_t>(count), buffers);
  return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetVSConstantBuffers(int start, int count, ID3D11Buffer* const* buffers) {
  return SetConstantBuffers(State().vsConstantBuffers, start, count, buffers, D3D11Api_VSSetConstantBuffers);
}

int Graphics_D3D11_StateCache_SetPSConstantBuffers(int start, int count, ID3D11Buffer* const* buffers) {
  return SetConstantBuffers(State().psConstantBuffers, start, count, buffers, D3D11Api_PSSetConstantBuffers);
}

// Narrows the run to the span between the first and the last view that differ. With start 0, count
// 4 and changes at 1 and 3, three views go to slots 1 to 3; the unchanged one at 2 is included
// because a single device call takes a gapless run.
int Graphics_D3D11_StateCache_SetPSShaderResources(int start, int count, ID3D11ShaderResourceView* const* views) {
  if (count <= 0) return 0;
  if (NoDevice()) return -1;
  if (!D3D11SlotRunFits(start, count, kD3D11CachedShaderResources)) return -1;
  auto& slots = State().psShaderResources;
  int first = -1, last = -1;
  for (int i = 0; i < count; ++i) {
    if (slots[static_cast<size_t>(start + i)] == views[i] && !State().force) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return 0;
  std::copy(views + first, views + last + 1, slots.begin() + start + first);
  D3D11Api_PSSetShaderResources(static_cast<uint32_t>(start + first), static_cast<uint32_t>(last - first + 1),
                                views + first);
  return 0;
}

// Goes through all slots without stopping at a hit, since one view may sit in several. The cache
// entry is cleared even without a device: a stale pointer could make a later view at the same
// address look already bound.
int Graphics_D3D11_StateCache_UnbindShaderResource(ID3D11ShaderResourceView* view) {
  if (!view) return 0;
  auto& slots = State().psShaderResources;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i] != view) continue;
    slots[i] = nullptr;
    if (D3D11Api_IsDeviceCreated()) {
      ID3D11ShaderResourceView* none = nullptr;
      D3D11Api_PSSetShaderResources(static_cast<uint32_t>(i), 1, &none);
    }
  }
  return 0;
}

// Gathered draws go out first, while the state they were gathered under still holds. The hull,
// domain and compute stages are emptied without a cache comparison, then the four state objects
// are applied.
int Graphics_D3D11_StateCache_SetBaseState() {
  if (NoDevice()) return -1;
  Graphics_D3D11_StateCache_FlushPending();
  D3D11Api_HSSetShader(nullptr, nullptr, 0);
  D3D11Api_DSSetShader(nullptr, nullptr, 0);
  D3D11Api_CSSetShader(nullptr, nullptr, 0);
  // A state object the device refuses is logged where it is made, and the one bound before stays.
  (void)Graphics_D3D11_SamplerStates_Apply();
  (void)Graphics_D3D11_RasterizerState_Apply();
  (void)Graphics_D3D11_DepthStencilState_Apply();
  (void)Graphics_D3D11_BlendState_Apply();
  return 0;
}

}  // namespace ReZev
