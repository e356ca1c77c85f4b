#include "library/d3d9/d3d9_shader_constants.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_device.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {

D3D9SHADERCONSTSTORE g_D3D9ShaderConstStore;

namespace {

constexpr std::array<int, kD3D9ConstKinds> kRegisters{256, 16, 16, 224, 16, 16};
constexpr std::array<int, kD3D9ConstKinds> kBytes{16, 16, 4, 16, 16, 4};

[[nodiscard]] bool Valid(int kind, int layer, int start, int count) {
  if (kind < 0 || kind >= kD3D9ConstKinds || layer < 0 || layer >= kD3D9ConstLayers) return false;
  const int registers = kRegisters[static_cast<size_t>(kind)];
  return start >= 0 && count >= 0 && start <= registers && count <= registers - start;
}

// Sends registers to the device method of the kind, from `bytes` packed at the kind's register size.
void Send(int kind, int start, const std::byte* bytes, int count) {
  const auto s = static_cast<uint32_t>(start), n = static_cast<uint32_t>(count);
  const auto* f = reinterpret_cast<const float*>(bytes);
  const auto* i = reinterpret_cast<const int32_t*>(bytes);
  switch (kind) {
    case 0:
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetVertexShaderConstantF(s, f, n);
      break;
    case 1:
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetVertexShaderConstantI(s, i, n);
      break;
    case 2:
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetVertexShaderConstantB(s, i, n);
      break;
    case 3:
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetPixelShaderConstantF(s, f, n);
      break;
    case 4:
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetPixelShaderConstantI(s, i, n);
      break;
    default:
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetPixelShaderConstantB(s, i, n);
      break;
  }
}

// The registers' values from their winners, packed at the kind's register size; zeros where none wins.
[[nodiscard]] std::vector<std::byte> Gather(const D3D9SHADERCONSTSTORE& store, int kind, int start, int count) {
  const auto k = static_cast<size_t>(kind);
  const auto bytes = static_cast<size_t>(kBytes[k]);
  std::vector<std::byte> out(static_cast<size_t>(count) * bytes);
  for (int r = start; r < start + count; ++r) {
    const uint8_t winner = store.winner[k][static_cast<size_t>(r)];
    if (winner == kD3D9NoLayer) continue;
    std::memcpy(out.data() + static_cast<size_t>(r - start) * bytes,
                store.layers[k][winner].values[static_cast<size_t>(r)].data(), bytes);
  }
  return out;
}

void Remember(D3D9SHADERCONSTSTORE& store, int kind, int start, const std::byte* bytes, int count) {
  const auto k = static_cast<size_t>(kind);
  const auto size = static_cast<size_t>(kBytes[k]);
  for (int r = 0; r < count; ++r) {
    auto& value = store.sent[k].values[static_cast<size_t>(start + r)];
    value = {};
    std::memcpy(value.data(), bytes + static_cast<size_t>(r) * size, size);
  }
}

}  // namespace

int Graphics_D3D9_ShaderConstStore_Initialize(D3D9SHADERCONSTSTORE& store) {
  store = D3D9SHADERCONSTSTORE{};
  for (auto& kind : store.winner) kind.fill(kD3D9NoLayer);
  for (size_t kind = 0; kind < kD3D9ConstKinds; ++kind) {
    for (auto& layer : store.layers[kind]) {
      layer.register_count = kRegisters[kind];
      layer.register_bytes = kBytes[kind];
    }
    store.sent[kind].register_count = kRegisters[kind];
    store.sent[kind].register_bytes = kBytes[kind];
  }
  return 0;
}

int Graphics_D3D9_ShaderConst_UseArea_Set(D3D9CONSTLAYER& layer, int add, int start, int count) {
  if (count <= 0) return 0;
  // Only the kind's registers can be used: the rest of the range is cut off, in 64 bits so that no end wraps.
  const int64_t room = layer.register_count > 0 && layer.register_count <= kD3D9ConstRegisters ? layer.register_count
                                                                                               : kD3D9ConstRegisters;
  const auto first = static_cast<int>(std::clamp<int64_t>(start, 0, room));
  const auto end = static_cast<int>(std::clamp<int64_t>(int64_t{start} + count, 0, room));
  if (first >= end) return 0;
  start = first;
  std::vector<D3D9CONSTRANGE> next;
  next.reserve(static_cast<size_t>(layer.range_count) + 2);
  if (add) {
    int s = start, e = end;
    bool placed = false;
    for (int i = 0; i < layer.range_count; ++i) {
      const auto r = layer.used[static_cast<size_t>(i)];
      if (r.end < s) {
        next.push_back(r);
      } else if (r.start > e) {
        if (!placed) next.push_back({static_cast<uint16_t>(s), static_cast<uint16_t>(e)}), placed = true;
        next.push_back(r);
      } else {  // Overlapping or touching: absorbed.
        s = std::min<int>(s, r.start);
        e = std::max<int>(e, r.end);
      }
    }
    if (!placed) next.push_back({static_cast<uint16_t>(s), static_cast<uint16_t>(e)});
  } else {
    for (int i = 0; i < layer.range_count; ++i) {
      const auto r = layer.used[static_cast<size_t>(i)];
      if (r.end <= start || r.start >= end) {
        next.push_back(r);
        continue;
      }
      if (r.start < start) next.push_back({r.start, static_cast<uint16_t>(start)});
      if (r.end > end) next.push_back({static_cast<uint16_t>(end), r.end});
    }
  }
  layer.range_count = static_cast<int32_t>(std::min(next.size(), layer.used.size()));
  std::copy_n(next.begin(), layer.range_count, layer.used.begin());
  return 0;
}

int Graphics_D3D9_ShaderConst_Upload(D3D9SHADERCONSTSTORE& store, int kind, int start, const void* values, int count) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  if (!Valid(kind, 0, start, count) || count == 0) return 0;
  std::vector<std::byte> gathered;
  const auto* bytes = static_cast<const std::byte*>(values);
  if (!bytes) {
    gathered = Gather(store, kind, start, count);
    bytes = gathered.data();
  }
  if (g_GraphicsCore.GraphicsShaderValid) Send(kind, start, bytes, count);
  Remember(store, kind, start, bytes, count);
  return 0;
}

int Graphics_D3D9_ShaderConst_Set(D3D9SHADERCONSTSTORE& store, int kind, int layer, int start, const void* values,
                                  int count, int markUsed) {
  if (!Valid(kind, layer, start, count) || !values) return 0;
  const auto k = static_cast<size_t>(kind), l = static_cast<size_t>(layer);
  auto& record = store.layers[k][l];
  // The store refuses only a kind or range out of bounds, none of which are passed here.
  if (markUsed) (void)Graphics_D3D9_ShaderConst_UseArea_Set(record, 1, start, count);
  const auto size = static_cast<size_t>(kBytes[k]);
  for (int r = 0; r < count; ++r) {
    auto& value = record.values[static_cast<size_t>(start + r)];
    value = {};
    std::memcpy(value.data(), static_cast<const std::byte*>(values) + static_cast<size_t>(r) * size, size);
  }
  const bool active = store.active[l] != 0;
  bool conflict = false;
  for (int r = start; r < start + count; ++r) {
    store.used_marks[k][l][static_cast<size_t>(r)] = 1;
    if (!active) continue;
    uint8_t& winner = store.winner[k][static_cast<size_t>(r)];
    if (winner == kD3D9NoLayer || winner <= layer) {
      winner = static_cast<uint8_t>(layer);
    } else {
      conflict = true;
    }
  }
  // The store refuses only a kind or range out of bounds, none of which are passed here.
  if (active) (void)Graphics_D3D9_ShaderConst_Upload(store, kind, start, conflict ? nullptr : values, count);
  return 0;
}

int Graphics_D3D9_ShaderConst_Reset(D3D9SHADERCONSTSTORE& store, int kind, int layer, int start, int count) {
  if (!Valid(kind, layer, start, count)) return 0;
  const auto k = static_cast<size_t>(kind), l = static_cast<size_t>(layer);
  // The store refuses only a kind or range out of bounds, none of which are passed here.
  (void)Graphics_D3D9_ShaderConst_UseArea_Set(store.layers[k][l], 0, start, count);
  // Only registers that fell back to a lower layer are sent: one that no layer marks any more keeps its device
  // value, even when a neighbour in the same range changed.
  int run = -1;
  for (int r = start; r <= start + count; ++r) {
    bool fell_back = false;
    if (r < start + count) {
      const auto ri = static_cast<size_t>(r);
      store.used_marks[k][l][ri] = 0;
      uint8_t& winner = store.winner[k][ri];
      if (winner == layer) {
        winner = kD3D9NoLayer;
        for (int below = layer - 1; below >= 0; --below) {
          if (store.used_marks[k][static_cast<size_t>(below)][ri]) {
            winner = static_cast<uint8_t>(below);
            fell_back = true;
            break;
          }
        }
      }
    }
    if (fell_back && run < 0) run = r;
    if (!fell_back && run >= 0) {
      // The store refuses only a kind or range out of bounds, none of which are passed here.
      (void)Graphics_D3D9_ShaderConst_Upload(store, kind, run, nullptr, r - run);
      run = -1;
    }
  }
  return 0;
}

int Graphics_D3D9_ShaderConst_SetActiveLayers(D3D9SHADERCONSTSTORE& store, uint32_t mask) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  if (mask == store.active_mask) return 0;
  store.active_mask = mask;
  for (int i = 0; i < kD3D9ConstLayers; ++i) store.active[static_cast<size_t>(i)] = (mask >> i) & 1;
  decltype(store.winner) next;
  for (auto& kind : next) kind.fill(kD3D9NoLayer);
  for (size_t layer = 0; layer < kD3D9ConstLayers; ++layer) {
    if (!store.active[layer]) continue;
    for (size_t kind = 0; kind < kD3D9ConstKinds; ++kind) {
      const auto& record = store.layers[kind][layer];
      for (int i = 0; i < record.range_count; ++i) {
        const auto range = record.used[static_cast<size_t>(i)];
        for (int r = range.start; r < range.end; ++r) next[kind][static_cast<size_t>(r)] = static_cast<uint8_t>(layer);
      }
    }
  }
  // Runs of registers whose new winner is a layer other than the stored one.
  std::vector<std::array<int, 3>> runs;
  for (int kind = 0; kind < kD3D9ConstKinds; ++kind) {
    const auto k = static_cast<size_t>(kind);
    const auto changed = [&](int r) {
      const uint8_t w = next[k][static_cast<size_t>(r)];
      return w != kD3D9NoLayer && w != store.winner[k][static_cast<size_t>(r)];
    };
    for (int r = 0; r < kRegisters[k];) {
      if (!changed(r)) {
        ++r;
        continue;
      }
      const int s = r;
      while (r < kRegisters[k] && changed(r)) ++r;
      runs.push_back({kind, s, r});
    }
  }
  store.winner = next;
  for (const auto& [kind, s, e] : runs) {
    const auto values = Gather(store, kind, s, e - s);
    Send(kind, s, values.data(), e - s);
    Remember(store, kind, s, values.data(), e - s);
  }
  return 0;
}

}  // namespace ReZev
