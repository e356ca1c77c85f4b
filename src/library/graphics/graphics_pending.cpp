// Interim bodies of the neighbours of the graphics core until their owners land: no display modes, no flip,
// no masks or shaders, and nothing drawn.
#include "library/base/handle.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {

int GetHardwareAllowed() { return g_GraphicsSystem.noHardware == 0 ? 1 : 0; }
int GraphicsBackEndFrameStep() { return 0; }

}  // namespace ReZev
