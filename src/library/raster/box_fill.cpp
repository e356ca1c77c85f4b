// Filled boxes: the clipped rectangle painted row by row with the constant colour.

#include <algorithm>

#include "library/raster/constant_colour.h"
#include "library/raster/draw_setup.h"
#include "library/raster/shapes.h"

namespace ReZev {

void MemImg_FillBox(MEMIMG* dest, const MemImgRect* rect, uint32_t colour) {
  using namespace raster;
  // HasAlpha is compared with exactly 1, so other values pass this check.
  if (!dest || !dest->Store || dest->Store->HasPalette || dest->Store->HasAlpha == 1) return;
  MemImgRect box{0, 0, dest->Width, dest->Height};
  if (rect) {
    // Corners may come in either order: (10, 8, 2, 3) becomes (2, 3, 10, 8), which paints 8 by 5
    // pixels because the right and bottom edges are excluded. A null rect keeps the whole image.
    box = {std::min(rect->x1, rect->x2), std::min(rect->y1, rect->y2), std::max(rect->x1, rect->x2),
           std::max(rect->y1, rect->y2)};
  }
  MemImgRect clip;
  if (!ClipInto(box.x1, box.y1, box.x2, box.y2, WritableArea(*dest), clip)) return;
  const auto paint = ConstantPaint::For(*dest, colour);
  if (!paint) return;
  for (int y = clip.y1; y < clip.y2; ++y) paint->Run(paint->At(clip.x1, y), clip.x2 - clip.x1);
}

}  // namespace ReZev
