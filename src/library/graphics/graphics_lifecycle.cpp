#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {

GraphicsSystemState g_GraphicsSystem{.defaultLight = -1};
GRAPHICSDEVICECAPS g_GraphicsDeviceCaps{};
GRAPHICSCORESTATE g_GraphicsCore{.depthBufferGraph = -2, .renderTargets = {-4, -1, -1, -1, -1, -1, -1, -1}};

}  // namespace ReZev
