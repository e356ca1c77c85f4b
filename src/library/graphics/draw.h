#pragma once
// The drawing calls of the graphics core, for callers that draw.
#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/screen_flip.h"
