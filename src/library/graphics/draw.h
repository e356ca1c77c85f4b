#pragma once
// The drawing calls of the graphics core, for callers that draw.
#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"

namespace ReZev {

/// Shows the back screen. -1 on failure.
[[nodiscard]] int FlipScreen();

}  // namespace ReZev
