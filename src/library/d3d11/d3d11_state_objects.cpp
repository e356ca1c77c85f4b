/*
 * Turns the descriptions held in g_D3D11DeviceState into Direct3D 11 state objects and binds them.
 * Graphics_D3D11_StateCache_CommitBeforeDraw tests the dirty flags and runs the apply function of
 * each changed kind, which asks an index function for a place in g_Tables, makes the object if
 * that place is empty, and binds it. A description with no place gets a one-off object that
 * belongs to g_Tables.current. The one-off flag beside each current pointer decides whether the
 * object is released on replacement, so pointer and flag have to change together. The release
 * functions empty the tables, and a later apply fills them anew.
 */
#include "library/d3d11/d3d11_state_objects.h"

#include <algorithm>
#include <vector>

#include "library/base/log.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_state_cache.h"

namespace ReZev {
namespace {

using B = D3D11_BLEND;
using O = D3D11_BLEND_OP;

// Takes the colour source, destination and operation first, then the same three for alpha. The
// fixed 0xF is the write mask that lets red, green, blue and alpha through, so no row built here
// masks a channel.
[[nodiscard]] constexpr D3D11BLENDMODEROW Row(int category, int enable, B src, B dest, O op, B src_alpha, B dest_alpha,
                                              O op_alpha, int alpha_test) {
  return {category, {enable, src, dest, op, src_alpha, dest_alpha, op_alpha, 0xF}, alpha_test};
}

}  // namespace

// A row's position is its mode number, so rows cannot be reordered or left out. With ADD the
// result is source x first factor + target x second factor; REV_SUBTRACT takes the source part
// away from the target part. A source of 0.5 with alpha 0.5 over a target of 0.75 gives 0.25 +
// 0.75 = 1.0 in mode 2 and 0.75 - 0.25 = 0.5 in mode 16. Rows 0, 6 and 7 have blending off, so
// their factors have no effect.
const std::array<D3D11BLENDMODEROW, kD3D11BlendModes> kD3D11BlendModeTable = {{
    Row(0, 0, B::ONE, B::ZERO, O::ADD, B::ONE, B::ZERO, O::ADD, 1),                                     // 0
    Row(0, 1, B::SRC_ALPHA, B::INV_SRC_ALPHA, O::ADD, B::SRC_ALPHA, B::INV_SRC_ALPHA, O::ADD, 1),       // 1
    Row(0, 1, B::SRC_ALPHA, B::ONE, O::ADD, B::SRC_ALPHA, B::ONE, O::ADD, 1),                           // 2
    Row(0, 1, B::INV_DEST_COLOR, B::ZERO, O::ADD, B::INV_DEST_ALPHA, B::ZERO, O::ADD, 1),               // 3
    Row(0, 1, B::ZERO, B::SRC_COLOR, O::ADD, B::ZERO, B::SRC_ALPHA, O::ADD, 0),                         // 4
    Row(0, 1, B::SRC_ALPHA, B::ONE, O::ADD, B::SRC_ALPHA, B::ONE, O::ADD, 1),                           // 5
    Row(0, 0, B::ONE, B::ZERO, O::ADD, B::ONE, B::ZERO, O::ADD, 1),                                     // 6
    Row(0, 0, B::ONE, B::ZERO, O::ADD, B::ONE, B::ZERO, O::ADD, 1),                                     // 7
    Row(0, 1, B::ZERO, B::ONE, O::ADD, B::ZERO, B::ONE, O::ADD, 0),                                     // 8
    Row(0, 1, B::INV_DEST_COLOR, B::ZERO, O::ADD, B::INV_DEST_ALPHA, B::ZERO, O::ADD, 0),               // 9
    Row(2, 1, B::SRC_ALPHA, B::INV_SRC_ALPHA, O::ADD, B::SRC_ALPHA, B::INV_SRC_ALPHA, O::ADD, 1),       // 10
    Row(1, 1, B::ZERO, B::SRC_COLOR, O::ADD, B::ZERO, B::SRC_ALPHA, O::ADD, 1),                         // 11
    Row(3, 1, B::SRC_ALPHA, B::INV_SRC_ALPHA, O::ADD, B::SRC_ALPHA, B::INV_SRC_ALPHA, O::ADD, 1),       // 12
    Row(3, 1, B::SRC_ALPHA, B::ONE, O::ADD, B::SRC_ALPHA, B::ONE, O::ADD, 1),                           // 13
    Row(0, 1, B::ONE, B::ZERO, O::ADD, B::ONE, B::ZERO, O::ADD, 0),                                     // 14
    Row(0, 1, B::ONE, B::INV_SRC_ALPHA, O::ADD, B::ONE, B::INV_SRC_ALPHA, O::ADD, 0),                   // 15
    Row(0, 1, B::SRC_ALPHA, B::ONE, O::REV_SUBTRACT, B::SRC_ALPHA, B::ONE, O::REV_SUBTRACT, 1),         // 16
    Row(4, 1, B::ONE, B::INV_SRC_ALPHA, O::ADD, B::ONE, B::INV_SRC_ALPHA, O::ADD, 1),                   // 17
    Row(4, 1, B::ONE, B::ONE, O::ADD, B::ONE, B::ONE, O::ADD, 1),                                       // 18
    Row(4, 1, B::ONE, B::ONE, O::REV_SUBTRACT, B::ONE, B::ONE, O::REV_SUBTRACT, 1),                     // 19
    Row(5, 1, B::ONE, B::INV_SRC_ALPHA, O::ADD, B::ONE, B::INV_SRC_ALPHA, O::ADD, 1),                   // 20
    Row(6, 1, B::ONE, B::INV_SRC_ALPHA, O::ADD, B::ONE, B::INV_SRC_ALPHA, O::ADD, 1),                   // 21
    Row(6, 1, B::ONE, B::ONE, O::ADD, B::ONE, B::ONE, O::ADD, 1),                                       // 22
    Row(0, 1, B::ZERO, B::ZERO, O::ADD, B::ZERO, B::ZERO, O::ADD, 0),                                   // 23
    Row(0, 1, B::ONE, B::INV_SRC_ALPHA, O::ADD, B::ONE, B::INV_SRC_ALPHA, O::ADD, 0),                   // 24
    Row(0, 1, B::ONE, B::ONE, O::ADD, B::ZERO, B::ONE, O::ADD, 0),                                      // 25
    Row(0, 1, B::DEST_COLOR, B::INV_SRC_ALPHA, O::ADD, B::ZERO, B::ONE, O::ADD, 0),                     // 26
    Row(0, 1, B::ZERO, B::INV_SRC_COLOR, O::ADD, B::ZERO, B::INV_SRC_ALPHA, O::ADD, 0),                 // 27
    Row(0, 1, B::SRC_ALPHA, B::INV_SRC_ALPHA, O::ADD, B::ONE, B::INV_SRC_ALPHA, O::ADD, 0),             // 28
    Row(0, 1, B::SRC_ALPHA, B::ONE, O::ADD, B::ONE, B::ONE, O::ADD, 0),                                 // 29
    Row(0, 1, B::DEST_COLOR, B::INV_SRC_ALPHA, O::ADD, B::INV_SRC_ALPHA, B::INV_SRC_ALPHA, O::ADD, 0),  // 30
    Row(0, 1, B::ONE, B::INV_SRC_COLOR, O::ADD, B::INV_SRC_COLOR, B::INV_SRC_COLOR, O::ADD, 0),         // 31
    Row(0, 1, B::SRC_ALPHA, B::INV_SRC_ALPHA, O::ADD, B::SRC_ALPHA, B::INV_SRC_ALPHA, O::ADD, 0),       // 32
}};

// The code is a position in kFactors, so 4 gives SRC_ALPHA. A code outside the list, such as -1 or
// 11, gives ONE instead of reading beyond the array.
D3D11_BLEND Graphics_D3D11_CustomBlendFactor(int code) {
  static constexpr B kFactors[] = {
      B::ZERO,          B::ONE,        B::SRC_COLOR,      B::INV_SRC_COLOR, B::SRC_ALPHA,
      B::INV_SRC_ALPHA, B::DEST_COLOR, B::INV_DEST_COLOR, B::DEST_ALPHA,    B::INV_DEST_ALPHA,
      B::SRC_ALPHA_SAT};
  return code >= 0 && code < static_cast<int>(std::size(kFactors)) ? kFactors[code] : B::ONE;
}

// Works like the factor lookup: 2 gives REV_SUBTRACT, and a code outside 0 to 4 gives ADD.
D3D11_BLEND_OP Graphics_D3D11_CustomBlendOp(int code) {
  static constexpr O kOps[] = {O::ADD, O::SUBTRACT, O::REV_SUBTRACT, O::MIN, O::MAX};
  return code >= 0 && code < static_cast<int>(std::size(kOps)) ? kOps[code] : O::ADD;
}

namespace {

// This mode is built from the separate codes in state.blend. They can change while the mode number
// stays 32, which a table entry made once could not follow.
constexpr int kCustomBlendMode = 32;
// This mode takes state.fullBlend as it stands, so it has no table entry either.
constexpr int kFullBlendMode = -1;

// The filters the sampler table holds, in table order.
constexpr uint32_t kTableFilters[] = {0, 1, 4, 5, 16, 17, 20, 21, 85, 128, 129, 132, 133, 144, 145, 148, 149, 213};

// The tables own the objects they hold, and null marks a place not made yet. The current pointers
// either borrow such an object or, with their one-off flag set, own an object of their own.
struct Tables {
  D3D11STATEOBJECTS current{};
  std::array<ID3D11BlendState*, kD3D11BlendTableEntries> blend{};
  std::array<ID3D11DepthStencilState*, kD3D11DepthStencilTableEntries> depth{};
  std::array<ID3D11RasterizerState*, kD3D11RasterizerTableEntries> rasterizer{};
  std::vector<ID3D11SamplerState*> samplers = std::vector<ID3D11SamplerState*>(kD3D11SamplerTableEntries);
  // Leads from a filter number to its position in kTableFilters. Before FillFilterIndex has run it
  // holds zeros, which would read as position 0, so filterIndexReady has to be tested before a
  // lookup.
  std::array<int16_t, 256> filterIndex{};
  bool filterIndexReady = false;
};

Tables g_Tables;

// The -1 goes in first so that a filter missing from the list differs from the one at position 0.
// Afterwards filter 16 leads to 4, while filter 2 stays at -1. The largest listed filter, 213,
// fits the 256 places.
void FillFilterIndex() {
  g_Tables.filterIndex.fill(-1);
  for (size_t i = 0; i < std::size(kTableFilters); ++i)
    g_Tables.filterIndex[kTableFilters[i]] = static_cast<int16_t>(i);
  g_Tables.filterIndexReady = true;
}

// What both stencil faces must hold for a table place, because the depth-stencil index has no room
// for stencil operations.
constexpr D3D11_DEPTH_STENCILOP_DESC kKeepAlways{D3D11_STENCIL_OP::KEEP, D3D11_STENCIL_OP::KEEP, D3D11_STENCIL_OP::KEEP,
                                                 D3D11_COMPARISON_FUNC::ALWAYS};

// Lets go of the current object before another takes over. A table object is merely forgotten,
// since its table still owns it; a one-off object is released. Clearing the flag too keeps the
// next table object from being released as if it were one-off. Direct3D holds its own reference to
// a bound state object, so one released here can still be in use by the context.
template <typename Object, typename Release>
void Drop(Object*& current, int32_t& one_off, Release release) {
  if (current && one_off) release(current);
  current = nullptr;
  one_off = 0;
}

}  // namespace

// Gives each mode two neighbouring places: mode 5 has 10, or 11 when the destination alpha is
// kept. The blend apply deals with modes -1 and 32 before it asks here.
int Graphics_D3D11_BlendTableIndex(int mode, int keepDestinationAlpha) {
  if (mode < 0 || mode >= kCustomBlendMode) return -1;
  return mode * 2 + (keepDestinationAlpha ? 1 : 0);
}

// Gives a place only when DepthEnable, the write mask and DepthFunc say all there is to say. Any
// other setting has to return -1, or two different descriptions would share one object. DepthFunc
// stays below 9, so the parts cannot overlap: depth on, writing on and function 4 give 18 + 9 + 4
// = 31, and the largest index is 35.
int Graphics_D3D11_DepthStencilTableIndex(const D3D11_DEPTH_STENCIL_DESC& d) {
  const auto func = static_cast<int>(d.DepthFunc);
  if (d.StencilEnable != 0 || d.StencilReadMask != 0xFF || d.StencilWriteMask != 0xFF || d.FrontFace != kKeepAlways ||
      d.BackFace != kKeepAlways || (d.DepthEnable != 0 && d.DepthEnable != 1) || func < 1 || func > 8 ||
      d.DepthWriteMask > 1)
    return -1;
  return d.DepthEnable * 18 + (d.DepthWriteMask == 1 ? 9 : 0) + func;
}

// Follows the same rule: whatever the index cannot express, such as a depth bias or scissoring,
// returns -1. Cull 3, fill 3, clipping on and multisampling off give 48 + 12 + 2 + 0 = 62; the
// largest index, 63, is the last place of the table.
int Graphics_D3D11_RasterizerTableIndex(const D3D11_RASTERIZER_DESC& r) {
  const auto cull = static_cast<int>(r.CullMode), fill = static_cast<int>(r.FillMode);
  if (r.FrontCounterClockwise != 0 || r.DepthBias != 0 || r.DepthBiasClamp != 0.0f || r.SlopeScaledDepthBias != 0.0f ||
      r.ScissorEnable != 0 || r.AntialiasedLineEnable != 0 || cull < 1 || cull > 3 || fill < 2 || fill > 3 ||
      (r.DepthClipEnable != 0 && r.DepthClipEnable != 1) || (r.MultisampleEnable != 0 && r.MultisampleEnable != 1))
    return -1;
  return cull * 16 + fill * 4 + r.DepthClipEnable * 2 + r.MultisampleEnable;
}

// Filter 21 is at position 7, so with all three address modes 3 and an anisotropy of 16 the index
// is 4536 + 324 + 54 + 9 + 2 = 4925. The largest, with position 17, address modes 5 and anisotropy
// 16, is 11663, the last place.
int Graphics_D3D11_SamplerTableIndex(const D3D11_SAMPLER_DESC& s) {
  if (!g_Tables.filterIndexReady) FillFilterIndex();
  // The lowest and highest finite float, which leave the mip range open. The comparison is exact,
  // so a sampler with MinLOD 0 gets a one-off object.
  constexpr float kLowest = -3.402823466e38f, kHighest = 3.402823466e38f;
  // Three anisotropy values have a place, numbered 0 to 2; 4 or 8, for example, gives -1.
  const int anisotropy = s.MaxAnisotropy == 1 ? 0 : s.MaxAnisotropy == 2 ? 1 : s.MaxAnisotropy == 16 ? 2 : -1;
  // The range test has to come before the lookup, because the map ends at 255.
  const int filter = s.Filter < 256 ? g_Tables.filterIndex[s.Filter] : -1;
  const auto u = static_cast<int>(s.AddressU), v = static_cast<int>(s.AddressV), w = static_cast<int>(s.AddressW);
  const auto address_ok = [](int mode) { return mode >= 1 && mode <= 5; };
  if (s.MipLODBias != 0.0f || anisotropy < 0 || filter < 0 || s.ComparisonFunc != D3D11_COMPARISON_FUNC::ALWAYS ||
      s.BorderColor != std::array<float, 4>{} || s.MinLOD != kLowest || s.MaxLOD != kHighest || !address_ok(u) ||
      !address_ok(v) || !address_ok(w))
    return -1;
  // Address modes count from 1 to 5 and take six places each, which the table's size allows for.
  return filter * 648 + u * 108 + v * 18 + w * 3 + anisotropy;
}

// Picks one of three sources by mode: the full description, the custom codes or the mode table.
// Each failing path returns before the bind, with current.blend already null and the context left
// as it was.
int Graphics_D3D11_BlendState_Apply() {
  D3D11DEVICESTATE& state = g_D3D11DeviceState;
  D3D11STATEOBJECTS& current = g_Tables.current;
  // Cleared before anything can fail, so a refused description is tried once per change and not
  // again at each draw.
  state.blendDirty = 0;
  Drop(current.blend, current.blendOneOff, D3D11Api_ReleaseBlendState);
  const D3D11BLENDSETTING& b = state.blend;
  ID3D11BlendState* object = nullptr;
  if (b.mode == kFullBlendMode) {
    if (D3D11Api_CreateBlendState(&state.fullBlend, &object) != kS_OK) {
      (void)LogWriteUtf16(u"ID3D11BlendState の作成に失敗しました　箇所１\n");
      return -1;
    }
    // Set only after the creation succeeded; a failure leaves a null pointer with a flag of 0.
    current.blendOneOff = 1;
  } else if (b.mode == kCustomBlendMode) {
    D3D11_BLEND_DESC desc{};
    desc.RenderTarget.fill(
        {b.enable, Graphics_D3D11_CustomBlendFactor(b.source), Graphics_D3D11_CustomBlendFactor(b.destination),
         Graphics_D3D11_CustomBlendOp(b.operation), Graphics_D3D11_CustomBlendFactor(b.alphaSource),
         Graphics_D3D11_CustomBlendFactor(b.alphaDestination), Graphics_D3D11_CustomBlendOp(b.alphaOperation), 0xF});
    if (D3D11Api_CreateBlendState(&desc, &object) != kS_OK) {
      (void)LogWriteUtf16(u"ID3D11BlendState の作成に失敗しました　箇所３\n");
      return -1;
    }
    current.blendOneOff = 1;
  } else {
    const int index = Graphics_D3D11_BlendTableIndex(b.mode, b.keepDestinationAlpha);
    if (index < 0) return -1;
    // A reference into the table, so the creation below stores the new object directly in its
    // place.
    ID3D11BlendState*& entry = g_Tables.blend[static_cast<size_t>(index)];
    if (!entry) {
      D3D11_BLEND_DESC desc{};
      D3D11_RENDER_TARGET_BLEND_DESC target = kD3D11BlendModeTable[static_cast<size_t>(b.mode)].blend;
      if (b.keepDestinationAlpha == 1) {  // The target's alpha stays as it is.
        // New alpha = source x 0 + target x 1. The colour factors of the mode stay as the table
        // has them.
        target.SrcBlendAlpha = B::ZERO;
        target.DestBlendAlpha = B::ONE;
        target.BlendOpAlpha = O::ADD;
      }
      desc.RenderTarget.fill(target);
      if (D3D11Api_CreateBlendState(&desc, &entry) != kS_OK) {
        // A null entry makes the next apply with this index try again.
        entry = nullptr;
        (void)LogWriteUtf16(u"ID3D11BlendState の作成に失敗しました　箇所２\n");
        return -1;
      }
    }
    object = entry;
  }
  current.blend = object;
  // Neither the mode table nor the custom factor list reads the constant blend factor, so these
  // zeros can matter only to a full description.
  const float factor[4] = {0, 0, 0, 0};
  D3D11Api_OMSetBlendState(object, factor, 0xFFFFFFFF);
  return 0;
}

namespace {

// The shared steps of the depth-stencil and rasterizer applies.
template <typename Object, typename Desc, size_t Entries, typename Create, typename Release>
[[nodiscard]] int ApplyTabled(const Desc& desc, int index, std::array<Object*, Entries>& table, Object*& current,
                              int32_t& one_off, Create create, Release release, const char16_t* table_failure,
                              const char16_t* one_off_failure) {
  // The old object goes first, so after a failure current is null and one_off is 0. The caller
  // must then skip its bind.
  Drop(current, one_off, release);
  Object* object = nullptr;
  if (index >= 0) {
    Object*& entry = table[static_cast<size_t>(index)];
    if (!entry && create(&desc, &entry) != kS_OK) {
      entry = nullptr;
      (void)LogWriteUtf16(table_failure);
      return -1;
    }
    object = entry;
  } else {
    if (create(&desc, &object) != kS_OK) {
      (void)LogWriteUtf16(one_off_failure);
      return -1;
    }
    // Marks the caller's slot as owner, so the next Drop releases this object. The table branch
    // leaves the 0 that Drop set.
    one_off = 1;
  }
  current = object;
  return 0;
}

}  // namespace

// ApplyTabled finds or makes the object but does not bind it; binding here, after the error test,
// keeps a failure from binding null.
int Graphics_D3D11_DepthStencilState_Apply() {
  D3D11DEVICESTATE& state = g_D3D11DeviceState;
  D3D11STATEOBJECTS& current = g_Tables.current;
  state.depthStencilDirty = 0;
  if (ApplyTabled(state.depthStencil, Graphics_D3D11_DepthStencilTableIndex(state.depthStencil), g_Tables.depth,
                  current.depthStencil, current.depthStencilOneOff, D3D11Api_CreateDepthStencilState,
                  D3D11Api_ReleaseDepthStencilState, u"ID3D11DepthStencilState の作成に失敗しました　箇所２\n",
                  u"ID3D11DepthStencilState の作成に失敗しました　箇所１\n") < 0)
    return -1;
  D3D11Api_OMSetDepthStencilState(current.depthStencil, 0);
  return 0;
}

int Graphics_D3D11_RasterizerState_Apply() {
  D3D11DEVICESTATE& state = g_D3D11DeviceState;
  D3D11STATEOBJECTS& current = g_Tables.current;
  state.rasterizerDirty = 0;
  if (ApplyTabled(state.rasterizer, Graphics_D3D11_RasterizerTableIndex(state.rasterizer), g_Tables.rasterizer,
                  current.rasterizer, current.rasterizerOneOff, D3D11Api_CreateRasterizerState,
                  D3D11Api_ReleaseRasterizerState, u"ID3D11RasterizerState の作成に失敗しました　箇所２\n",
                  u"ID3D11RasterizerState の作成に失敗しました　箇所１\n") < 0)
    return -1;
  D3D11Api_RSSetState(current.rasterizer);
  return 0;
}

// Walks the slots once, refreshes the dirty ones, or all of them under the force flag, and binds
// neighbouring refreshed slots with one call. If slots 0, 1 and 3 are dirty, the device gets two
// calls: two samplers from slot 0, then one from slot 3.
int Graphics_D3D11_SamplerStates_Apply() {
  if (!g_Tables.filterIndexReady) FillFilterIndex();
  D3D11DEVICESTATE& state = g_D3D11DeviceState;
  D3D11STATEOBJECTS& current = g_Tables.current;
  state.anySamplerDirty = 0;
  int run_start = -1;
  // Binds the slots from run_start up to, but not including, end. With no run open it does
  // nothing, so it can be called at each unchanged slot.
  const auto bind_run = [&](int end) {
    if (run_start < 0) return;
    D3D11Api_PSSetSamplers(static_cast<uint32_t>(run_start), static_cast<uint32_t>(end - run_start),
                           current.samplers.data() + run_start);
    run_start = -1;
  };
  for (int slot = 0; slot < kD3D11Samplers; ++slot) {
    const auto i = static_cast<size_t>(slot);
    if (!state.samplerDirty[i] && !state.force) {
      bind_run(slot);
      continue;
    }
    state.samplerDirty[i] = 0;
    Drop(current.samplers[i], current.samplerOneOff[i], D3D11Api_ReleaseSamplerState);
    const int index = Graphics_D3D11_SamplerTableIndex(state.samplers[i]);
    if (index >= 0) {
      ID3D11SamplerState*& entry = g_Tables.samplers[static_cast<size_t>(index)];
      if (!entry && D3D11Api_CreateSamplerState(&state.samplers[i], &entry) != kS_OK) {
        entry = nullptr;
        (void)LogWriteUtf16(u"ID3D11SamplerState の作成に失敗しました　箇所２\n");
        return -1;
      }
      current.samplers[i] = entry;
    } else {
      if (D3D11Api_CreateSamplerState(&state.samplers[i], &current.samplers[i]) != kS_OK) {
        current.samplers[i] = nullptr;
        (void)LogWriteUtf16(u"ID3D11SamplerState の作成に失敗しました　箇所１\n");
        return -1;
      }
      current.samplerOneOff[i] = 1;
    }
    // Opens a run at the first refreshed slot; later neighbours leave the start alone.
    if (run_start < 0) run_start = slot;
  }
  // A run that reaches the last slot has no unchanged slot after it to close it, so it is bound
  // here.
  bind_run(kD3D11Samplers);
  return 0;
}

// Each kind has its own flag, so a draw that changed no state makes no state calls. The constant
// buffers are handed over on each commit.
void Graphics_D3D11_StateCache_CommitBeforeDraw() {
  D3D11DEVICESTATE& state = g_D3D11DeviceState;
  // A state object the device refuses is logged where it is made, and the draw keeps the one bound before.
  if (state.anySamplerDirty) (void)Graphics_D3D11_SamplerStates_Apply();
  if (state.rasterizerDirty) (void)Graphics_D3D11_RasterizerState_Apply();
  if (state.depthStencilDirty) (void)Graphics_D3D11_DepthStencilState_Apply();
  if (state.blendDirty) (void)Graphics_D3D11_BlendState_Apply();
  // Always 0: each copy goes to the GPU as it is.
  for (D3D11CONSTANTBUFFER* record : g_D3D11ConstantBuffers) (void)Graphics_D3D11_ConstantBuffer_Update(record);
}

int Graphics_D3D11_StateCache_Commit() {
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  return 0;
}

namespace {

// Nulling each entry lets a later apply make the object again and keeps a second release from
// touching it.
template <typename Object, size_t Entries, typename Release>
void ReleaseTable(std::array<Object*, Entries>& table, Release release) {
  for (Object*& entry : table) {
    if (entry) release(entry);
    entry = nullptr;
  }
}

}  // namespace

// The current pointer is dropped before the table is emptied. If it borrows a table entry, Drop
// just forgets it and ReleaseTable releases it once; if it is one-off, it is not in the table and
// Drop releases it. The cleared dirty flag keeps a later commit from rebuilding until the state is
// marked again.
int Graphics_D3D11_BlendStateCache_Release() {
  g_D3D11DeviceState.blendDirty = 0;
  Drop(g_Tables.current.blend, g_Tables.current.blendOneOff, D3D11Api_ReleaseBlendState);
  ReleaseTable(g_Tables.blend, D3D11Api_ReleaseBlendState);
  return 0;
}

int Graphics_D3D11_DepthStencilStateCache_Release() {
  g_D3D11DeviceState.depthStencilDirty = 0;
  Drop(g_Tables.current.depthStencil, g_Tables.current.depthStencilOneOff, D3D11Api_ReleaseDepthStencilState);
  ReleaseTable(g_Tables.depth, D3D11Api_ReleaseDepthStencilState);
  return 0;
}

int Graphics_D3D11_RasterizerStateCache_Release() {
  g_D3D11DeviceState.rasterizerDirty = 0;
  Drop(g_Tables.current.rasterizer, g_Tables.current.rasterizerOneOff, D3D11Api_ReleaseRasterizerState);
  ReleaseTable(g_Tables.rasterizer, D3D11Api_ReleaseRasterizerState);
  return 0;
}

// The flags of the single slots are cleared with the common one, or the next sampler apply would
// still refresh the slots marked earlier. The filter map stays, since it holds positions and no
// objects.
int Graphics_D3D11_SamplerStateCache_Release() {
  D3D11DEVICESTATE& state = g_D3D11DeviceState;
  state.samplerDirty.fill(0);
  state.anySamplerDirty = 0;
  for (int slot = 0; slot < kD3D11Samplers; ++slot) {
    const auto i = static_cast<size_t>(slot);
    Drop(g_Tables.current.samplers[i], g_Tables.current.samplerOneOff[i], D3D11Api_ReleaseSamplerState);
  }
  for (ID3D11SamplerState*& entry : g_Tables.samplers) {
    if (entry) (void)D3D11Api_ReleaseSamplerState(entry);  // The reference count left is the other holders' business.
    entry = nullptr;
  }
  return 0;
}

// The reference shows the live record, not a snapshot: the next apply or release changes what the
// caller sees through it.
const D3D11STATEOBJECTS& Graphics_D3D11_CurrentStateObjects() { return g_Tables.current; }

// An index out of range gives null, so the -1 of Graphics_D3D11_BlendTableIndex can be passed
// straight in.
ID3D11BlendState* Graphics_D3D11_BlendTableEntry(int index) {
  return index >= 0 && index < kD3D11BlendTableEntries ? g_Tables.blend[static_cast<size_t>(index)] : nullptr;
}

ID3D11SamplerState* Graphics_D3D11_SamplerTableEntry(int index) {
  return index >= 0 && index < kD3D11SamplerTableEntries ? g_Tables.samplers[static_cast<size_t>(index)] : nullptr;
}

}  // namespace ReZev
