/*
 * Keeps a copy of the Direct3D 11 pipeline state, so that setters can compare a request with it
 * before touching the device. Changes to rasterizer, depth, blend and sampler values first flush
 * the geometry gathered so far, then mark a description dirty; viewport and render targets go to
 * the device at once. SetDefault fills the copy with start values and ends in ReapplyAll, which
 * raises the force flag and passes the cached values back through their setters. RefreshBlendState
 * translates the draw cache, which holds what the drawing asks for, into a blend mode, alpha test,
 * textures and pixel shader.
 */
#include "library/d3d11/d3d11_state_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_draw_settings.h"
#include "library/d3d11/d3d11_draw_targets.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/d3d11/d3d11_state_setters.h"
#include "library/d3d11/d3d11_stretch_rect.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/graphics/border_wipe.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/graphics/shaders.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"

namespace ReZev {

namespace {
constexpr int kShadowMapSlot = 8;  // The first texture slot of the shadow maps.
}  // namespace

D3D11DEVICESTATE g_D3D11DeviceState{};

namespace {

using d3d11_state::NoDevice;
using d3d11_state::Same;
using d3d11_state::State;

// Makes no device call: it only notes that the description has changed. It returns 0 so that a
// setter can end with it.
[[nodiscard]] int MarkRasterizer() {
  State().rasterizerDirty = 1;
  State().changed = 1;
  return 0;
}

[[nodiscard]] int MarkDepthStencil() {
  State().depthStencilDirty = 1;
  State().changed = 1;
  return 0;
}

}  // namespace

// Resets the copy alone. No device call is made, so the device keeps its bindings until the
// setters send new ones.
void Graphics_D3D11_StateCache_Clear() { g_D3D11DeviceState = {}; }

// Has to run before a new value is stored or sent: geometry still waiting would otherwise be drawn
// with state set after it was queued.
void Graphics_D3D11_StateCache_FlushPending() {
  (void)Graphics_Hardware_FlushVertexBatch(0);  // A batch the device refuses is dropped; the next draw starts anew.
  (void)FlushPendingModelDraw();                // A model draw that fails is that draw lost; the state change goes on.
}

// The pattern of the setters below: device test, comparison, flush, store, mark. Comparing before
// the flush keeps a repeated value from breaking up the batch, and flushing before the store lets
// waiting geometry use the old mode.
int Graphics_D3D11_StateCache_SetFillMode(D3D11_FILL_MODE mode) {
  if (NoDevice()) return -1;
  if (Same(State().rasterizer.FillMode == mode)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().rasterizer.FillMode = mode;
  return MarkRasterizer();
}

// Takes a code, not the enum: 1 culls back faces, 2 front faces, and any other value culls
// nothing. CullCode is the reverse mapping.
int Graphics_D3D11_StateCache_SetCullMode(int cull) {
  if (NoDevice()) return -1;
  const D3D11_CULL_MODE mode = cull == 1   ? D3D11_CULL_MODE::BACK
                               : cull == 2 ? D3D11_CULL_MODE::FRONT
                                           : D3D11_CULL_MODE::NONE;
  if (Same(State().rasterizer.CullMode == mode)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().rasterizer.CullMode = mode;
  return MarkRasterizer();
}

int Graphics_D3D11_StateCache_SetDepthBias(int bias) {
  if (NoDevice()) return -1;
  if (Same(State().rasterizer.DepthBias == bias)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().rasterizer.DepthBias = bias;
  return MarkRasterizer();
}

int Graphics_D3D11_StateCache_SetZEnable(int enable) {
  if (NoDevice()) return -1;
  if (Same(State().depthStencil.DepthEnable == enable)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().depthStencil.DepthEnable = enable;
  return MarkDepthStencil();
}

int Graphics_D3D11_StateCache_SetZWriteEnable(int enable) {
  if (NoDevice()) return -1;
  // Reduced to 0 or 1 before the comparison, so enable values of 1 and 5 count as the same request
  // and cause no flush.
  const uint32_t mask = enable != 0 ? 1 : 0;
  if (Same(State().depthStencil.DepthWriteMask == mask)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().depthStencil.DepthWriteMask = mask;
  return MarkDepthStencil();
}

int Graphics_D3D11_StateCache_SetZFunc(D3D11_COMPARISON_FUNC func) {
  if (NoDevice()) return -1;
  if (Same(State().depthStencil.DepthFunc == func)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().depthStencil.DepthFunc = func;
  return MarkDepthStencil();
}

// The nine values are stored and compared as one setting; a difference in a single one flushes and
// marks the blend state dirty.
int Graphics_D3D11_StateCache_SetBlend(int mode, int enable, int source, int destination, int operation,
                                       int alphaSource, int alphaDestination, int alphaOperation,
                                       int keepDestinationAlpha) {
  if (NoDevice()) return -1;
  const D3D11BLENDSETTING next{mode,        enable,           source,         destination,         operation,
                               alphaSource, alphaDestination, alphaOperation, keepDestinationAlpha};
  if (Same(State().blend == next)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().blend = next;
  State().blendDirty = 1;
  State().changed = 1;
  return 0;
}

// Modes 0, 1 and 2 give every sampler the point, linear or anisotropic filter.
int Graphics_D3D11_StateCache_SetDrawMode(int mode) {
  if (NoDevice()) return -1;
  if (Same(State().drawMode == mode)) return 0;
  if (!State().force) Graphics_D3D11_StateCache_FlushPending();
  static constexpr uint32_t kFilters[] = {kD3D11_FILTER_MIN_MAG_MIP_POINT, kD3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                          kD3D11_FILTER_ANISOTROPIC};
  // Guards the table index below; a mode outside 0 to 2 leaves the filters and the cached mode as
  // they were.
  if (mode < 0 || mode > 2) return -1;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetSamplerFilter(kFilters[mode], -1);
  // Stored after the filter call, which leaves drawMode alone for these three filters when they go
  // to all samplers.
  State().drawMode = mode;
  State().changed = 1;
  return 0;
}

namespace {

// The shared walk of the per-sampler setters: `field` reads or writes the value of one sampler.
template <typename Value, typename Field>
[[nodiscard]] int SetSamplerField(Value value, int slot, bool all, Field field) {
  // `all` is decided before `slot` is used, so slot may be negative on that path. On the
  // single-sampler path it indexes the array directly, and the callers must have checked its
  // range.
  D3D11DEVICESTATE& state = State();
  if (all) {
    // Looks at all samplers before flushing, so a request that changes nothing does not cut the
    // batch. Under force the walk goes on regardless.
    if (!state.force && std::all_of(state.samplers.begin(), state.samplers.end(),
                                    [&](D3D11_SAMPLER_DESC& s) { return field(s) == value; }))
      return 0;
    Graphics_D3D11_StateCache_FlushPending();
    for (int i = 0; i < kD3D11Samplers; ++i) {
      D3D11_SAMPLER_DESC& sampler = state.samplers[static_cast<size_t>(i)];
      // Only samplers whose value really changes are marked, which leaves the state objects of the
      // others as they are.
      if (field(sampler) == value && !state.force) continue;
      field(sampler) = value;
      state.samplerDirty[static_cast<size_t>(i)] = 1;
      state.anySamplerDirty = 1;
    }
    state.changed = 1;
    return 0;
  }
  D3D11_SAMPLER_DESC& sampler = state.samplers[static_cast<size_t>(slot)];
  if (field(sampler) == value && !state.force) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  field(sampler) = value;
  state.samplerDirty[static_cast<size_t>(slot)] = 1;
  state.anySamplerDirty = 1;
  state.changed = 1;
  return 0;
}

// Acts as a whitelist: SetSamplerFilter refuses a filter not listed here before any state is
// changed.
[[nodiscard]] bool IsLibraryFilter(uint32_t filter) {
  static constexpr uint32_t kFilters[] = {0, 1, 4, 5, 16, 17, 20, 21, 85, 128, 129, 132, 133, 144, 145, 148, 149, 213};
  return std::find(std::begin(kFilters), std::end(kFilters), filter) != std::end(kFilters);
}

}  // namespace

int Graphics_D3D11_StateCache_SetSamplerFilter(uint32_t filter, int slot) {
  if (NoDevice()) return -1;
  if (!IsLibraryFilter(filter) || slot >= kD3D11Samplers) return -1;
  const bool all = slot < 0;
  // A filter set on one sampler, or one that is no draw mode's filter, means the samplers no
  // longer follow a draw mode. After SetDrawMode(1) and a point filter on sampler 3, drawMode is
  // -1, so the next SetDrawMode(1) differs from the cache and restores the linear filter
  // everywhere.
  if (!all || (filter != kD3D11_FILTER_MIN_MAG_MIP_POINT && filter != kD3D11_FILTER_MIN_MAG_MIP_LINEAR &&
               filter != kD3D11_FILTER_ANISOTROPIC))
    State().drawMode = -1;
  return SetSamplerField(filter, slot, all, [](D3D11_SAMPLER_DESC& s) -> uint32_t& { return s.Filter; });
}

int Graphics_D3D11_StateCache_SetMaxAnisotropy(int anisotropy, int slot) {
  if (NoDevice()) return -1;
  // Out-of-range values are brought to the nearest limit, not refused: 0 becomes 1 and 40 becomes
  // 16.
  const auto value = static_cast<uint32_t>(std::clamp(anisotropy, 1, 16));
  // A slot past the last sampler is ignored with 0, whereas the filter and address setters return
  // -1 for it.
  if (slot >= kD3D11Samplers) return 0;
  const bool all = slot < 0;
  if (all) {
    if (Same(State().maxAnisotropy == static_cast<int32_t>(value))) return 0;
    State().maxAnisotropy = static_cast<int32_t>(value);
  } else {
    // Marks the samplers as possibly mixed. Without this, a later call for all samplers with the
    // former value would be taken as already done and leave this sampler different.
    State().maxAnisotropy = -1;
  }
  return SetSamplerField(value, slot, all, [](D3D11_SAMPLER_DESC& s) -> uint32_t& { return s.MaxAnisotropy; });
}

namespace {

// Only -1 stands for all samplers here; -2 is refused, while the filter and anisotropy setters
// take any negative slot as all.
template <typename Field>
[[nodiscard]] int SetAddress(D3D11_TEXTURE_ADDRESS_MODE mode, int slot, Field field) {
  if (NoDevice()) return -1;
  if (slot >= kD3D11Samplers || slot < -1) return -1;
  return SetSamplerField(mode, slot, slot == -1, field);
}

}  // namespace

int Graphics_D3D11_StateCache_SetTextureAddressU(D3D11_TEXTURE_ADDRESS_MODE mode, int slot) {
  return SetAddress(mode, slot, [](D3D11_SAMPLER_DESC& s) -> D3D11_TEXTURE_ADDRESS_MODE& { return s.AddressU; });
}
int Graphics_D3D11_StateCache_SetTextureAddressV(D3D11_TEXTURE_ADDRESS_MODE mode, int slot) {
  return SetAddress(mode, slot, [](D3D11_SAMPLER_DESC& s) -> D3D11_TEXTURE_ADDRESS_MODE& { return s.AddressV; });
}
int Graphics_D3D11_StateCache_SetTextureAddressW(D3D11_TEXTURE_ADDRESS_MODE mode, int slot) {
  return SetAddress(mode, slot, [](D3D11_SAMPLER_DESC& s) -> D3D11_TEXTURE_ADDRESS_MODE& { return s.AddressW; });
}
int Graphics_D3D11_StateCache_SetTextureAddressUVW(D3D11_TEXTURE_ADDRESS_MODE u, D3D11_TEXTURE_ADDRESS_MODE v,
                                                   D3D11_TEXTURE_ADDRESS_MODE w, int slot) {
  // The address setters fail only for a missing device or a bad slot, which are the same for all
  // three axes. A refusal therefore comes at the first axis, before anything has changed.
  if (Graphics_D3D11_StateCache_SetTextureAddressU(u, slot) < 0) return -1;
  if (Graphics_D3D11_StateCache_SetTextureAddressV(v, slot) < 0) return -1;
  return Graphics_D3D11_StateCache_SetTextureAddressW(w, slot);
}
int Graphics_D3D11_StateCache_SetTextureAddress(D3D11_TEXTURE_ADDRESS_MODE mode, int slot) {
  return Graphics_D3D11_StateCache_SetTextureAddressUVW(mode, mode, mode, slot);
}

int Graphics_D3D11_StateCache_SetViewport(const D3D11_VIEWPORT& viewport) {
  if (NoDevice()) return -1;
  D3D11_VIEWPORT& cached = State().viewport;
  // Position and size alone decide; a viewport that differs only in its depth range counts as the
  // same.
  const bool same = cached.TopLeftX == viewport.TopLeftX && cached.TopLeftY == viewport.TopLeftY &&
                    cached.Width == viewport.Width && cached.Height == viewport.Height;
  if (Same(same)) return 0;
  // A forced resend of the same viewport needs no flush, as waiting geometry would land in the
  // same place. A real change is sent immediately below, so waiting geometry must be drawn before
  // it.
  if (!same && !State().force) Graphics_D3D11_StateCache_FlushPending();
  cached = viewport;
  D3D11Api_RSSetViewports(1, &cached);
  return 0;
}

// Turns two corners into origin and size: (100, 50) to (740, 530) becomes a viewport at (100, 50)
// of 640 by 480, with depth from 0 to 1.
int Graphics_D3D11_StateCache_SetViewportRect(float x1, float y1, float x2, float y2) {
  return Graphics_D3D11_StateCache_SetViewport({x1, y1, x2 - x1, y2 - y1, 0.0f, 1.0f});
}

// Binds the cached targets only when the textures agree in size. Callers change one slot at a
// time, so a set may disagree for a while: if slots 0 and 1 are 640 by 480 and slot 0 becomes 256
// by 256, the device keeps the old pair until slot 1 is changed or emptied. A postponed binding
// returns 0, like a completed one.
int Graphics_D3D11_StateCache_ApplyRenderTargets() {
  if (NoDevice()) return -1;
  D3D11DEVICESTATE& state = State();
  const D3D11_TEXTURE2D_DESC* reference = nullptr;
  for (const D3D11RENDERTARGETSLOT& slot : state.renderTargets) {
    if (!slot.texture) continue;
    // The first slot that holds a texture gives the size the others are measured against; empty
    // slots take no part.
    if (!reference) {
      reference = &slot.desc;
    } else if (slot.desc.Width != reference->Width || slot.desc.Height != reference->Height) {
      return 0;  // The targets wait for a consistent set.
    }
  }
  // The depth texture must match as well, but without a colour target there is nothing to compare
  // it with and it is bound as it is.
  if (reference && state.depthTexture &&
      (state.depthDesc.Width != reference->Width || state.depthDesc.Height != reference->Height))
    return 0;
  std::array<ID3D11RenderTargetView*, kD3D11RenderTargetSlots> views{};
  // All slots are passed, null ones included, so a target that was removed from the cache also
  // leaves the device.
  for (size_t i = 0; i < views.size(); ++i) views[i] = state.renderTargets[i].view;
  // Without any colour target the depth view goes alone.
  D3D11Api_OMSetRenderTargets(kD3D11RenderTargetSlots, views.data(), state.depthView);
  return 0;
}

int Graphics_D3D11_StateCache_SetRenderTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view, int slot) {
  if (NoDevice()) return -1;
  if (slot < 0 || slot >= kD3D11RenderTargetSlots) return -1;
  D3D11RENDERTARGETSLOT& target = State().renderTargets[static_cast<size_t>(slot)];
  if (Same(target.texture == texture && target.view == view)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  target.texture = texture;
  target.view = view;
  // The description is copied, so the size checks in ApplyRenderTargets work on the cache alone
  // and need not read the texture.
  target.desc = texture ? texture->desc : D3D11_TEXTURE2D_DESC{};
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_ApplyRenderTargets();
  // Drawing into a smaller mip level needs a viewport of that level's size. Level 2 of a 1024 by
  // 512 texture gives 256 by 128, so the viewport is set; at level 0 the size equals the texture's
  // and the current viewport stays.
  if (slot == 0 && texture && view) {
    const uint32_t level = view->mipSlice;
    // A side never drops below one pixel: a height of 2 at level 3 shifts to 0 and is raised to 1.
    const uint32_t width = std::max(1u, texture->desc.Width >> level);
    const uint32_t height = std::max(1u, texture->desc.Height >> level);
    if (width != texture->desc.Width || height != texture->desc.Height) {
      // The cache refuses only without a device, when there is nothing to draw.
      (void)Graphics_D3D11_StateCache_SetViewport(
          {0, 0, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f});
    }
  }
  return 0;
}

// Shares the size rule with the colour targets: a depth texture of another size is remembered but
// bound only once the set agrees, and the result is 0 either way.
int Graphics_D3D11_StateCache_SetDepthStencil(ID3D11Texture2D* texture, ID3D11DepthStencilView* view) {
  if (NoDevice()) return -1;
  D3D11DEVICESTATE& state = State();
  if (Same(state.depthTexture == texture && state.depthView == view)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  state.depthTexture = texture;
  state.depthView = view;
  state.depthDesc = texture ? texture->desc : D3D11_TEXTURE2D_DESC{};
  return Graphics_D3D11_StateCache_ApplyRenderTargets();
}

namespace {

// ReapplyAll needs this because SetCullMode expects its own codes. In Direct3D 11 the enum's BACK
// is 3, which SetCullMode would read as no culling.
[[nodiscard]] int CullCode(D3D11_CULL_MODE mode) {
  return mode == D3D11_CULL_MODE::FRONT ? 2 : mode == D3D11_CULL_MODE::BACK ? 1 : 0;
}

}  // namespace

// Hands the cached values back to their own setters, so the device ends up matching the cache.
// Without a device there is nothing to restore, and that counts as success.
int Graphics_D3D11_StateCache_ReapplyAll() {
  if (NoDevice()) return 0;
  D3D11DEVICESTATE& s = State();
  // Must be up before the first setter runs: the values passed are the cached ones, and a plain
  // comparison would find nothing to do.
  s.force = 1;
  s.changed = 1;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetFogEnable(s.fog);
  (void)Graphics_D3D11_StateCache_SetViewport(s.viewport);
  (void)Graphics_D3D11_StateCache_SetPSShaderResources(0, 2, s.psShaderResources.data());
  (void)Graphics_D3D11_StateCache_SetBaseState();
  // A draw mode of -1 means the samplers carry filters of their own; setting a mode here would
  // overwrite them.
  if (s.drawMode >= 0) (void)Graphics_D3D11_StateCache_SetDrawMode(s.drawMode);
  (void)Graphics_D3D11_StateCache_RefreshBlendState();
  (void)Graphics_D3D11_StateCache_SetZEnable(s.depthStencil.DepthEnable);
  (void)Graphics_D3D11_StateCache_SetZWriteEnable(s.depthStencil.DepthWriteMask == 1 ? 1 : 0);
  (void)Graphics_D3D11_StateCache_SetZFunc(s.depthStencil.DepthFunc);
  (void)Graphics_D3D11_StateCache_SetDepthBias(s.rasterizer.DepthBias);
  (void)Graphics_D3D11_StateCache_SetFillMode(s.rasterizer.FillMode);
  (void)Graphics_D3D11_StateCache_SetCullMode(CullCode(s.rasterizer.CullMode));
  (void)Graphics_D3D11_StateCache_SetMaterial(s.material);
  (void)Graphics_D3D11_StateCache_SetSpecularEnable(s.specular);
  (void)Graphics_D3D11_StateCache_SetDiffuseMaterialSource(s.diffuseFromVertex);
  (void)Graphics_D3D11_StateCache_SetSpecularMaterialSource(s.specularFromVertex);
  (void)Graphics_D3D11_StateCache_SetPrimitiveTopology(s.topology);
  (void)Graphics_D3D11_StateCache_SetInputLayout(s.inputLayout);
  (void)Graphics_D3D11_StateCache_SetVertexShader(s.vertexShader, s.vertexShaderByLibrary);
  (void)Graphics_D3D11_StateCache_SetIndexBuffer(s.indexBuffer, s.indexFormat);
  (void)Graphics_D3D11_StateCache_SetGeometryShader(s.geometryShader);
  (void)Graphics_D3D11_StateCache_SetPixelShader(s.pixelShader, s.pixelShaderByLibrary);
  (void)Graphics_D3D11_StateCache_SetVertexBuffer(s.vertexBuffer, s.vertexStride);
  (void)Graphics_D3D11_StateCache_ApplyRenderTargets();
  D3D11Api_RSSetViewports(1, &s.viewport);
  for (D3D11CONSTANTBUFFER* record : g_D3D11ConstantBuffers) {
    if (!record) continue;
    // The record must be marked first so that its contents are taken as new and copied to the GPU
    // buffer again.
    record->changed = 1;
    (void)Graphics_D3D11_ConstantBuffer_Update(record);  // Always 0: the copy goes to the GPU as it is.
  }
  // A shared buffer without a record gives null, which leaves its slot empty.
  const auto buffer = [](D3D11SharedConstantBuffer which) {
    D3D11CONSTANTBUFFER* record = D3D11ConstantBuffer(which);
    return record ? record->buffer : nullptr;
  };
  // The position in the array is the slot the shaders read from, so the order here has to match
  // their registers. The common buffer takes slot 0 in both stages.
  ID3D11Buffer* const vs[4] = {buffer(D3D11_CB_COMMON), buffer(D3D11_CB_VS_BASE), buffer(D3D11_CB_VS_SHADOWTEX),
                               buffer(D3D11_CB_VS_SKIN)};
  ID3D11Buffer* const ps[4] = {buffer(D3D11_CB_COMMON), buffer(D3D11_CB_PS_BASE), buffer(D3D11_CB_PS_SHADOW),
                               buffer(D3D11_CB_PS_FILTER)};
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetVSConstantBuffers(0, 4, vs);
  (void)Graphics_D3D11_StateCache_SetPSConstantBuffers(0, 4, ps);
  // Lowered only at the end; left up, it would have later setters resend values that had not
  // changed.
  s.force = 0;
  return 0;
}

// The sub back buffer, where there is one, takes precedence over the window's back buffer, and its
// multisampled texture over the plain one. With neither present the current target stays and the
// result is 0.
int Graphics_D3D11_StateCache_SetScreenRenderTarget() {
  if (NoDevice()) return -1;
  const D3D11SUBBACKBUFFER& sub = g_D3D11SubBackBuffer;
  if (sub.texture) {
    return Graphics_D3D11_StateCache_SetRenderTarget(sub.multisampleTexture ? sub.multisampleTexture : sub.texture,
                                                     sub.targetView, 0);
  }
  const D3D11WINDOWTARGET& screen =
      g_D3D11WindowTargets.targets[static_cast<size_t>(g_D3D11WindowTargets.screenTarget)];
  if (!screen.backBuffer) return 0;
  return Graphics_D3D11_StateCache_SetRenderTarget(screen.backBuffer, screen.targetView, 0);
}

// Writes the descriptions straight into the cache, sends the rest through the setters under force,
// then has ReapplyAll bring over the whole state, shaders and constant buffers included.
int Graphics_D3D11_StateCache_SetDefault() {
  if (NoDevice()) return -1;
  D3D11DEVICESTATE& s = State();
  s.force = 1;
  // Solid filling without culling or depth bias, with depth clipping and multisampling on, and
  // scissoring and line antialiasing off.
  s.rasterizer = {D3D11_FILL_MODE::SOLID, D3D11_CULL_MODE::NONE, 0, 0, 0.0f, 0.0f, 1, 0, 1, 0};
  const D3D11_DEPTH_STENCILOP_DESC keep{D3D11_STENCIL_OP::KEEP, D3D11_STENCIL_OP::KEEP, D3D11_STENCIL_OP::KEEP,
                                        D3D11_COMPARISON_FUNC::ALWAYS};
  // Depth test and depth writing both start switched off; LESS_EQUAL takes effect once SetZEnable
  // turns the test on.
  s.depthStencil = {0, 0, D3D11_COMPARISON_FUNC::LESS_EQUAL, 0, 0xFF, 0xFF, keep, keep};
  s.fullBlend = {};
  // Source times one plus destination times zero, with blending disabled: a pixel simply replaces
  // what was there, in all four channels.
  s.fullBlend.RenderTarget.fill({0, D3D11_BLEND::ONE, D3D11_BLEND::ZERO, D3D11_BLEND_OP::ADD, D3D11_BLEND::ONE,
                                 D3D11_BLEND::ZERO, D3D11_BLEND_OP::ADD, 0xF});
  // The level-of-detail limits span the whole float range, so they never restrict the choice of
  // mip level.
  const D3D11_SAMPLER_DESC sampler{kD3D11_FILTER_MIN_MAG_MIP_POINT,
                                   D3D11_TEXTURE_ADDRESS_MODE::CLAMP,
                                   D3D11_TEXTURE_ADDRESS_MODE::CLAMP,
                                   D3D11_TEXTURE_ADDRESS_MODE::CLAMP,
                                   0.0f,
                                   16,
                                   D3D11_COMPARISON_FUNC::ALWAYS,
                                   {0, 0, 0, 0},
                                   -3.402823466e38f,
                                   3.402823466e38f};
  s.samplers.fill(sampler);
  // An address mode the graphics core has left unset is clamping, as the samplers now are.
  DRAWSETTINGS& settings = g_DrawSettings;
  for (int i = 0; i < kD3D11Samplers; ++i) {
    for (int32_t* mode : {&settings.addressModeU[i], &settings.addressModeV[i], &settings.addressModeW[i]}) {
      // Zero is no address mode in Direct3D 11, where the values begin at 1. Only unset entries
      // are filled in; a mode chosen earlier is kept.
      if (*mode == 0) *mode = static_cast<int>(D3D11_TEXTURE_ADDRESS_MODE::CLAMP);
    }
  }
  // The descriptions above were written without the setters that normally mark them, so every mark
  // is raised by hand; otherwise the state objects would not be made anew.
  s.samplerDirty.fill(1);
  s.anySamplerDirty = 1;
  s.rasterizerDirty = s.depthStencilDirty = s.blendDirty = 1;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetDrawMode(0);
  (void)Graphics_D3D11_StateCache_SetMaxAnisotropy(16, -1);
  Matrix4 identity;
  (void)SetMatrixIdentity(&identity);  // writes its output; 0 for a real one
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetTextureTransform(0, identity);
  (void)Graphics_D3D11_StateCache_SetLightingEnable(1);
  const D3D11MATERIAL material{{0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 0}, {0.8f, 0.8f, 0.8f, 0.0f}, {0, 0, 0, 0}, 20.0f};
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetMaterial(material);
  (void)Graphics_D3D11_StateCache_SetDiffuseMaterialSource(1);
  (void)Graphics_D3D11_StateCache_SetSpecularMaterialSource(1);
  (void)Graphics_D3D11_StateCache_SetSpecularEnable(1);
  (void)Graphics_D3D11_StateCache_SetFogEnable(0);
  (void)Graphics_D3D11_StateCache_SetFogMode(0);
  (void)Graphics_D3D11_StateCache_SetFogColor(0);
  s.fogDensity = 1.0f;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetFogStartEnd(0.0f, 1.0f);
  (void)Graphics_D3D11_StateCache_SetAmbientColor({0, 0, 0, 0});
  // The viewport covers the size set for the main screen, whatever target is current at this
  // point.
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetViewport(
      {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f});
  // The draw cache starts over too: no switches, no blending, no alpha test, nothing to draw with, the screen as
  // the target.
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_SetDrawPixelVariantSwitch(0);
  (void)Graphics_D3D11_SetDrawPixelSwitch3D(0);
  (void)Graphics_D3D11_SetDrawPixelIntSwitch(0);
  (void)Graphics_D3D11_StateCache_SetScreenRenderTarget();
  constexpr int kNoCustom[7] = {};
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_SetDrawBlendMode(0, kNoCustom, 0, 0);
  (void)Graphics_D3D11_StateCache_SetBlend(0, 0, 0, 0, 0, 0, 0, 0, 0);
  (void)Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST);
  (void)Graphics_D3D11_SetDrawAlphaTest(-1, 0);
  (void)Graphics_D3D11_StateCache_SetAlphaTestRef(-1);
  (void)Graphics_D3D11_StateCache_SetAlphaTestMode(D3D11_COMPARISON_FUNC::GREATER);
  (void)Graphics_D3D11_SetDrawTexture(nullptr, nullptr);
  (void)Graphics_D3D11_SetDrawBlendTexture(nullptr, nullptr, 0, 0);
  // ReapplyAll raises the flag again for its own pass and lowers it when done.
  s.force = 0;
  return Graphics_D3D11_StateCache_ReapplyAll();
}

}  // namespace ReZev

namespace ReZev {

// Holds the requests of the drawing functions, such as textures, blend mode and alpha test. They
// take effect on the device when RefreshBlendState reads them.
D3D11DRAWCACHE g_D3D11DrawCache{};

namespace {

constexpr int kGreater = static_cast<int>(D3D11_COMPARISON_FUNC::GREATER);
constexpr int kGreaterEqual = static_cast<int>(D3D11_COMPARISON_FUNC::GREATER_EQUAL);

// The defaults describe a test that lets everything through, since even an alpha of 0 is greater
// than -1. RefreshBlendState sends the same two values when no test applies.
struct AlphaTest {
  bool active = false;
  int mode = kGreater, reference = -1;
};

// The factor colour of a wipe wider than one level: the blend value is scaled and offset so that the band of
// `range` levels below the position fades in.
[[nodiscard]] std::array<float, 4> WipeFactor(int position, int range) {
  // Converts the offset from levels of 0 to 255 into the shader's unit range; an offset of 51
  // levels becomes 0.2.
  const float offset = static_cast<float>(BorderWipeOffset(position, range)) / 255.0f;
  return {0, 0, static_cast<float>(BorderWipeBandOf(range).scale), offset};
}

}  // namespace

// Works in a fixed order: choose the row of the blend table, derive the alpha test and the shader
// index from it, then send textures, test, factor, blend and shader. Depends on the depth switch
// too, so a change of DepthEnable can lead to another shader.
int Graphics_D3D11_StateCache_RefreshBlendState() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  D3D11DRAWCACHE& d = g_D3D11DrawCache;
  D3D11DEVICESTATE& s = g_D3D11DeviceState;
  d.shaderRefresh = d.textureChanged = 0;
  s.changed = 1;

  // The second texture counts only together with a first one; alone it is treated as an untextured
  // draw.
  const bool texture = d.drawTexture != nullptr, blend_texture = texture && d.blendTexture != nullptr;
  // Blend mode 3 uses row 16 of the table. Plain drawing moves to row 14 when the target keeps
  // alpha, but the texture rules below look at d.blendMode, not m, and can still turn that 14 into
  // 1.
  int m = d.blendMode == 3 ? 16 : d.blendMode;
  if (m == 0 && g_GraphicsCore.drawTargetAlpha) m = 14;
  // Drawing without blending blends a texture's own alpha (or its cut-out colour under a blend graph, or a wipe's
  // edge) on every target; a blend mode the caller chose stays, also under a wipe.
  if (texture && d.blendMode == 0) {
    if (!blend_texture) {
      if (d.alphaChannel == 1) m = 1;
    } else if (d.blendKind == 1) {
      m = 1;
    } else if (d.alphaChannel == 1 || d.transparentColour == 1) {
      m = 1;
    }
  }
  // Keeps the table index valid: a mode without a row is drawn as mode 0.
  if (m < 0 || m >= kD3D11BlendModes) m = 0;
  const D3D11BLENDMODEROW& row = kD3D11BlendModeTable[static_cast<size_t>(m)];
  const int c = row.category;
  // Set only for a texture with neither alpha nor a cut-out colour, and then only while the depth
  // test is off or a blend texture is in use. It selects the odd pair in each group of four
  // shaders.
  const int t = (!d.alphaChannel && !d.transparentColour && (!s.depthStencil.DepthEnable || blend_texture)) ? 1 : 0;
  const int v = d.pixelVariant ? 1 : 0;
  const AlphaTest asked{d.alphaTestMode != -1, d.alphaTestMode, d.alphaTestRef};
  const auto not_default = [](const AlphaTest& a) { return Graphics_D3D11_NeedAlphaTestShader(a.active, a.mode); };
  AlphaTest test;
  std::array<float, 4> factor{};
  bool set_factor = false;
  ID3D11PixelShader* shader = nullptr;
  const D3D11BASESHADERS& shaders = g_D3D11BaseShaders;
  // Reset on each refresh, since only the wipe case below raises it; a finished wipe must not
  // suppress later draws.
  d.batchSkipDraw = 0;
  if (!texture) {
    if (asked.active) test = asked;
    // Two shaders per category, the second for an alpha test that needs its own: category 3 with
    // such a test gives index 7.
    shader = shaders.untexturedPixel[static_cast<size_t>(c * 2 + not_default(test))];
  } else if (!blend_texture) {
    // The caller's test wins over the built-in ones. Next comes the cut-out colour, which drops
    // alpha up to 16, then blended rows that ask for it, which drop only alpha 0.
    if (asked.active) {
      test = asked;
    } else if (d.transparentColour == 1) {
      test = {true, kGreater, 16};
    } else if (row.blend.BlendEnable && row.defaultAlphaTest) {
      test = {true, kGreater, 0};
    }
    // Eight shaders per category: with c 2, v 1, t 0 and a test that needs its own shader, the
    // index is 16 + 4 + 0 + 1 = 21.
    shader = shaders.texturedPixel[static_cast<size_t>(c * 8 + v * 4 + t * 2 + not_default(test))];
  } else {
    // Group 0 is the single-texture set used above, so blend kinds start at 1. The clamp keeps the
    // index inside the table: a kind of 5 falls into group 3.
    const int group = 1 + std::clamp(d.blendKind, 0, 2);
    int a = 0;
    switch (d.blendKind) {
      case 0:
        if (asked.active) {
          test = asked;
        } else if (d.transparentColour == 1 || row.blend.BlendEnable || d.alphaChannel == 1) {
          test = {true, kGreater, 0};
        }
        a = not_default(test);
        // The blend amount travels in the factor's alpha, scaled from 0 to 255 down to 0 to 1; 128
        // becomes about 0.502.
        factor = {1, 1, 1, static_cast<float>(d.blendParam) / 255.0f};
        set_factor = true;
        break;
      case 1: {
        const int p = d.blendPosition, r = d.blendRange;
        // At position 255 the draw is marked to be skipped, though the state below is still worked
        // out.
        if (p == 255) d.batchSkipDraw = 1;
        if (r <= 1) {
          // With a range of at most 1 the edge is hard: a pixel passes when its value reaches the
          // position. At position 0 everything would pass, so textures with alpha or a cut-out
          // colour use 1, which still drops their fully transparent pixels.
          test = {true, kGreaterEqual, p == 0 && (d.alphaChannel || d.transparentColour) ? 1 : p};
          // A hard edge needs no blending. The shader category was read from the earlier row and
          // stays.
          m = 0;
          factor = {0, 0, 1.0f, 0};
          a = 1;
        } else {
          // The soft edge comes from the factor alone; no alpha test is set, so the band can fade.
          factor = WipeFactor(p, r);
        }
        set_factor = true;
        break;
      }
      default:
        if (asked.active) {
          test = asked;
          a = not_default(test);
        } else if (row.blend.BlendEnable) {
          test = {true, kGreater, 0};
        }
        break;
    }
    // The same index as for a single texture, moved on by whole groups: group 2 starts at twice
    // the group size.
    shader = shaders.texturedPixel[static_cast<size_t>(group * kD3D11TexturedGroupSize + c * 8 + v * 4 + t * 2 + a)];
  }
  d.batchTextureKind = blend_texture ? 2 : texture ? 1 : 0;

  // Long enough for the two drawing textures and the shadow-map slots; entries not filled in stay
  // null.
  std::array<ID3D11ShaderResourceView*, kShadowMapSlot + kShadowMapUseSlots> views{d.drawTexture, d.blendTexture};
  int count = blend_texture ? 2 : texture ? 1 : 0;
  // The shadow maps set for drawing are read on slots 8 to 10, clamped and filtered.
  if (g_ShadowMaps.useCount > 0) {
    for (int i = 0; i < kShadowMapUseSlots; ++i) {
      const HandleValue handle = g_ShadowMaps.use[i];
      ID3D11ShaderResourceView* view =
          handle > 0 ? Graphics_D3D11_ShadowMap_TextureView(GetShadowMapData(handle)) : nullptr;
      // A slot without a handle or without a view is passed over and does not extend the count.
      if (!view) continue;
      const int slot = kShadowMapSlot + i;
      views[static_cast<size_t>(slot)] = view;
      // The cache refuses only without a device, when there is nothing to draw.
      (void)Graphics_D3D11_StateCache_SetTextureAddress(D3D11_TEXTURE_ADDRESS_MODE::CLAMP, slot);
      (void)Graphics_D3D11_StateCache_SetSamplerFilter(kD3D11_FILTER_MIN_MAG_MIP_LINEAR, slot);
      // The run must reach the last shadow map. With one map at slot 8 the count is 9, and the
      // null entries before it, such as slots 2 to 7, are unbound by the same call.
      count = slot + 1;
    }
  }
  // The cache refuses only without a device, when there is nothing to draw.
  if (count > 0) (void)Graphics_D3D11_StateCache_SetPSShaderResources(0, count, views.data());

  // These two flags describe the test in force, while the setters below send its values and are
  // called only on a difference. Without a test the neutral pair, -1 and GREATER, is sent instead.
  s.alphaTestActive = test.active ? 1 : 0;
  s.alphaTestNotDefault = not_default(test);
  if (test.active) {
    // The cache refuses only without a device, when there is nothing to draw.
    if (s.alphaTestRef != test.reference) (void)Graphics_D3D11_StateCache_SetAlphaTestRef(test.reference);
    if (s.alphaTestMode != test.mode)
      // The cache refuses only without a device, when there is nothing to draw.
      (void)Graphics_D3D11_StateCache_SetAlphaTestMode(static_cast<D3D11_COMPARISON_FUNC>(test.mode));
  } else {
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetAlphaTestRef(-1);
    (void)Graphics_D3D11_StateCache_SetAlphaTestMode(D3D11_COMPARISON_FUNC::GREATER);
  }
  // The cache refuses only without a device, when there is nothing to draw.
  if (set_factor) (void)Graphics_D3D11_StateCache_SetFactorColor(factor.data());
  // The custom factors accompany every mode, so changing them counts as a blend change even while
  // m names a table row.
  const D3D11BLENDSETTING& x = d.custom;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetBlend(m, x.enable, x.source, x.destination, x.operation, x.alphaSource,
                                           x.alphaDestination, x.alphaOperation, x.keepDestinationAlpha);
  // The cache refuses only without a device, when there is nothing to draw.
  if (shader && shader != s.pixelShader) (void)Graphics_D3D11_StateCache_SetPixelShader(shader, 1);
  // Read after the shader has been set. If the table had no shader for this case, the earlier one
  // is still bound and is what gets recorded.
  d.refreshedShader = s.pixelShader;
  return 0;
}

}  // namespace ReZev
