/*
 * Fills the shared lookup tables for clamping, YUV conversion and byte products and quotients when
 * the module starts. A second start, or an end without a start, returns -1. Ending only clears the
 * flag: the tables keep their values, and a later start writes the same ones again.
 */
#include "library/image/image_tables.h"

#include <algorithm>

#include "library/image/base_image.h"

namespace ReZev {

uint8_t ClampTable[1280];
YuvTableSet YuvTables;
uint8_t MulTable[256][256];
uint8_t DivTable[256][256];

namespace {

bool moduleStarted = false;

void BuildTables() {
  for (int v = -kClampTableOffset; v < 1280 - kClampTableOffset; ++v)
    ClampTable[v + kClampTableOffset] = static_cast<uint8_t>(std::clamp(v, 0, 255));
  for (int i = 0; i < 256; ++i) {
    YuvTables.y_term[i] = 19070 * (i - 16);
    YuvTables.red_from_v[i] = 26148 * (i - 128);
    YuvTables.green_from_u[i] = -6406 * (i - 128);
    YuvTables.green_from_v[i] = -13320 * (i - 128);
    YuvTables.blue_from_u[i] = 33062 * (i - 128);
  }
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      MulTable[a][b] = static_cast<uint8_t>(a * b / 255);
      // Zero is tested before dividing, and quotients saturate: 255 * 200 / 100 = 510 is stored as
      // 255.
      DivTable[a][b] = b == 0 ? 0 : static_cast<uint8_t>(std::min(255 * a / b, 255));
    }
  }
}

}  // namespace

int InitBaseImageModule() {
  if (moduleStarted) return -1;
  BuildTables();
  moduleStarted = true;
  return 0;
}

int EndBaseImageModule() {
  if (!moduleStarted) return -1;
  moduleStarted = false;
  return 0;
}

}  // namespace ReZev
