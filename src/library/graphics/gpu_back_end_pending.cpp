// Interim bodies until the GPU back ends land: no device can be made, so the graphics system draws in software.
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {

int Graphics_D3D11_Initialize() { return -1; }
int Graphics_D3D11_Terminate() { return 0; }
int Graphics_D3D11_RestoreSystem(int, int, int, int, int) { return -1; }

}  // namespace ReZev
