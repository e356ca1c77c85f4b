#pragma once

#include <cstdint>

namespace ReZev {

/// Limited-range YUV terms in units of 1/16384, indexed by the byte.
struct YuvTableSet {
  int32_t y_term[256];        // 19070 (i - 16)
  int32_t red_from_v[256];    // 26148 (i - 128)
  int32_t green_from_u[256];  // -6406 (i - 128)
  int32_t green_from_v[256];  // -13320 (i - 128)
  int32_t blue_from_u[256];   // 33062 (i - 128)
};

// Built by InitBaseImageModule and read-only afterwards; the movie frames and the graph filters read them too.
constexpr int kClampTableOffset = 512;
/// ClampTable[v + kClampTableOffset] = v clamped to 0..255, for v in -512..767.
extern uint8_t ClampTable[1280];
extern YuvTableSet YuvTables;
/// MulTable[a][b] = floor(a b / 255).
extern uint8_t MulTable[256][256];
/// DivTable[c][a] = 0 for a = 0, else min(floor(255 c / a), 255).
extern uint8_t DivTable[256][256];

}  // namespace ReZev
