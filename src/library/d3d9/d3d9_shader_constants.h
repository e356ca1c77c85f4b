#pragma once

// The shader-constant store: for each of the six constant kinds and four layers, the values written and the
// registers marked used. A register on the device carries the value of the highest active layer that set it; a
// write goes straight to the device when its layer wins, and a change of the active layers sends only the runs of
// registers whose winner changed.

#include <array>
#include <cstdint>

namespace ReZev {

/// Kinds: 0 vertex float, 1 vertex integer, 2 vertex bool, 3 pixel float, 4 pixel integer, 5 pixel bool.
inline constexpr int kD3D9ConstKinds = 6;
inline constexpr int kD3D9ConstLayers = 4;
inline constexpr int kD3D9ConstRegisters = 256;
inline constexpr uint8_t kD3D9NoLayer = 255;

struct D3D9CONSTRANGE {
  uint16_t start, end;  // [start, end)
};

struct D3D9CONSTLAYER {
  std::array<D3D9CONSTRANGE, 256> used{};  // Sorted, disjoint, never touching.
  int32_t range_count = 0;
  int32_t register_count = 0;
  int32_t register_bytes = 0;
  std::array<std::array<uint32_t, 4>, kD3D9ConstRegisters> values{};
};

struct D3D9SHADERCONSTSTORE {
  std::array<int32_t, kD3D9ConstLayers> active{};
  uint32_t active_mask = 0;
  std::array<std::array<D3D9CONSTLAYER, kD3D9ConstLayers>, kD3D9ConstKinds> layers{};
  std::array<std::array<std::array<uint8_t, kD3D9ConstRegisters>, kD3D9ConstLayers>, kD3D9ConstKinds> used_marks{};
  std::array<D3D9CONSTLAYER, kD3D9ConstKinds> sent{};
  std::array<std::array<uint8_t, kD3D9ConstRegisters>, kD3D9ConstKinds> winner{};
};

/// The one store of the back end.
extern D3D9SHADERCONSTSTORE g_D3D9ShaderConstStore;

[[nodiscard]] int Graphics_D3D9_ShaderConstStore_Initialize(D3D9SHADERCONSTSTORE& store);
/// Writes registers [start, start + count) of one layer from `values` (count x the kind's register bytes); with
/// `markUsed` the range joins the layer's used area. Out-of-range requests change nothing.
[[nodiscard]] int Graphics_D3D9_ShaderConst_Set(D3D9SHADERCONSTSTORE& store, int kind, int layer, int start,
                                                const void* values, int count, int markUsed);
/// Unmarks registers of one layer; each that this layer carried falls back to the highest lower layer still
/// marking it, or keeps its device value when there is none.
[[nodiscard]] int Graphics_D3D9_ShaderConst_Reset(D3D9SHADERCONSTSTORE& store, int kind, int layer, int start,
                                                  int count);
/// Makes the layers of `mask` active; -1 without a device.
[[nodiscard]] int Graphics_D3D9_ShaderConst_SetActiveLayers(D3D9SHADERCONSTSTORE& store, uint32_t mask);
/// Sends one run; `values` null gathers each register from its winner (zeros where there is none). -1 without a
/// device.
[[nodiscard]] int Graphics_D3D9_ShaderConst_Upload(D3D9SHADERCONSTSTORE& store, int kind, int start, const void* values,
                                                   int count);
/// Adds (`add` 1) or removes a range of a used-area list; the part outside the layer's registers is cut off.
[[nodiscard]] int Graphics_D3D9_ShaderConst_UseArea_Set(D3D9CONSTLAYER& layer, int add, int start, int count);

}  // namespace ReZev
