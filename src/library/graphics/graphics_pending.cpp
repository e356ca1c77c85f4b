// Interim bodies until the graphics core lands: no display modes and no drawing, and a start that fails.
#include "library/base/handle.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {

int g_HardwareGraphicsReady = 0;
int g_ActiveGraphicsSystem = 0;

int GetHardwareAllowed() { return 1; }
int SetGraphRestoreHandler(void (*)()) { return 0; }
int InitializeGraphics() { return -1; }
int TerminateGraphics() { return 0; }
int SetDrawTarget(int) { return -1; }
int GraphicsBackEndFrameStep() { return 0; }
void* Graphics_DDraw_GetObject() { return nullptr; }
int DeleteMaskHandle(int handle) { return DeleteHandle(handle); }

int InitSoftImageSystem() { return -1; }
int DeleteAllSoftImages() { return 0; }
int TermSoftImageSystem() { return -1; }

}  // namespace ReZev
