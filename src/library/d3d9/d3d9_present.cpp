#include "library/d3d9/d3d9_present.h"

#include <algorithm>

#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_start.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/screen_flip.h"
#include "library/graphics/screen_mode.h"
#include "library/graphics/software_presenter.h"
#include "library/window/window_state.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"

namespace ReZev {

int Graphics_D3D9_PresentScreen() {
  int width = 0, height = 0;
  GetMainScreenSizeSetting(&width, &height);
  Graphics_Hardware_FlushVertexBatch(0);
  Graphics_D3D9_EndScene();
  IDirect3DSurface9* back = g_D3D9Start.back_buffer;
  if (!back) return 0;  // No device to show from.
  const SCREENMODESETTINGS& mode = g_ScreenModeSettings;
  if (g_WindowModuleState.minimised) {
    // Nothing is shown; a game that runs on while minimised still keeps the display's pace.
    if (g_WindowModuleState.run_while_inactive && mode.no_vsync == 0) Graphics_DDraw_WaitVSync();
    return 0;
  }
  D3DSURFACE_DESC desc;
  D3DApi_GetDesc(back, &desc);
  platform::gpu::Rect source{0, 0, std::min(width, static_cast<int>(desc.Width)),
                             std::min(height, static_cast<int>(desc.Height))};
  // With the 320 x 240 emulation in a window only the top-left 320 x 240 is shown, over the whole picture.
  const bool in_window = g_WindowModuleState.windowed || GetFullScreenResModeInUse() == 0;
  if (in_window && mode.doubling_320x240) source = {0, 0, std::min(source.width, 320), std::min(source.height, 240)};
  if (platform::gpu::DeviceLost()) return -1;
  void* window = platform::GpuPresentWindow();
  const bool shown = window ? platform::gpu::PresentOn(window, back->texture->gpu, source)
                            : platform::gpu::Present(back->texture->gpu, source);
  return shown ? 0 : -1;
}

int Graphics_D3D9_SetPresentTimer(int on) {
  if (on) StartFrontScreenFlipTimer();
  return 0;
}

}  // namespace ReZev
