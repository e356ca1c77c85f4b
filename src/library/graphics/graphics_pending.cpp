// Interim bodies of the neighbours of the graphics core until their owners land: no display modes, no flip,
// no masks, shaders or models, and nothing drawn.
#include "library/base/handle.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {

DisplayChoiceState g_DisplayChoiceState{};

int GetFullScreenResModeInUse() { return 0; }
int GetScreenBitDepth() { return g_GraphicsSystem.colorBits ? g_GraphicsSystem.colorBits : 16; }
void GetMainScreenSizeSetting(int* width, int* height) {
  if (width) *width = g_GraphicsSystem.settingWidth ? g_GraphicsSystem.settingWidth : 640;
  if (height) *height = g_GraphicsSystem.settingHeight ? g_GraphicsSystem.settingHeight : 480;
}
int GetHardwareAllowed() { return 1; }
int BuildDisplayInfoTable() { return -1; }
int GetDisplayModeCount(int) { return -1; }
DisplayModeInfo GetDisplayModeInfo(int, int) { return {}; }
int SetScreenMode(int, int, int, int) { return -1; }
int FlipScreenFromWindow() { return -1; }
int GraphicsBackEndFrameStep() { return 0; }

int Graphics_ChangeDisplayMode() { return -1; }
int GetFullScreenResMode() { return 0; }
int SetFullScreenResModeInUse(int) { return 0; }
int FreeDisplayInfoTable() { return 0; }
int Graphics_ScreenFlipPlatform() { return 0; }
int RegisterShaderHandleTypes() { return 0; }
int TermShaderHandleTypes() { return 0; }
int DeleteAllModels() { return 0; }
int GetShadowMapDimensions(HandleValue, int*, int*) { return -1; }

}  // namespace ReZev
