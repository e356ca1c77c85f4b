// Interim bodies until the Direct3D 9 back end lands: no device can be made there, so the graphics system falls
// back to software drawing.
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {

int Graphics_D3D9_Initialize() { return -1; }
int Graphics_D3D9_Terminate() { return 0; }
int Graphics_D3D9_RestoreSystem(int, int, int, int, int) { return -1; }
void Graphics_D3D9_SetDialogBoxMode(int) {}

}  // namespace ReZev
