#include <array>

#include "library/base/async_load.h"
#include "library/base/clock.h"
#include "library/base/handle.h"
#include "library/base/log.h"
#include "library/base/matrix.h"
#include "library/base/traced_lock.h"
#include "library/filter/filter_frame.h"
#include "library/font/font_handle.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/lights.h"
#include "library/graphics/mask.h"
#include "library/graphics/shaders.h"
#include "library/graphics/software_presenter.h"
#include "library/image/color_code.h"
#include "library/model/model_system.h"
#include "library/system/library.h"
#include "library/window/window_state.h"

namespace ReZev {

GraphicsSystemState g_GraphicsSystem{.defaultLight = -1};
GRAPHICSDEVICECAPS g_GraphicsDeviceCaps{};
GRAPHICSCORESTATE g_GraphicsCore{.depthBufferGraph = -2};
int g_HardwareGraphicsReady = 0;
int g_ActiveGraphicsSystem = kGraphicsSoftware;

namespace {

constexpr int kDefaultWidth = 640, kDefaultHeight = 480, kDefaultColorBits = 16;
constexpr int kStartFlipCount = 6;
constexpr int kDeviceKindD3D9 = 1, kDeviceKindD3D9Ex = 2, kDeviceKindAny = 3;
constexpr int kMemImgColorType16 = 0, kMemImgColorType32 = 1;

[[nodiscard]] int ColorTypeForBits(int bits) { return bits == 16 ? kMemImgColorType16 : kMemImgColorType32; }

void MarkFlip() {
  g_GraphicsSystem.previousFlipTime = g_GraphicsSystem.lastFlipTime;
  g_GraphicsSystem.lastFlipTime = static_cast<int64_t>(GetPerfCounter());
}

// Start settings are fixed once the library has started, also while a screen-mode change has the graphics ended.
[[nodiscard]] bool StartSettingsClosed() { return g_LibraryState.started || g_GraphicsSystem.started; }

void TerminateSoftwareScreenImages() {
  MemImg_Terminate(&g_GraphicsSystem.softScreen);
  MemImg_Terminate(&g_GraphicsSystem.auxScreen);
  MemImg_Terminate(&g_GraphicsSystem.fontWorkImage);
  MemImg_Terminate(&g_GraphicsSystem.fontWorkImageAlpha);
  if (softDrawTarget == &g_GraphicsSystem.softScreen) softDrawTarget = nullptr;
}

}  // namespace

int SetHardwareAllowed(int flag) {
  if (StartSettingsClosed()) return -1;
  g_GraphicsSystem.noHardware = flag == 0;
  return 0;
}

int SetDirect3D11Allowed(int flag) {
  if (StartSettingsClosed()) return -1;
  g_GraphicsSystem.noD3D11 = flag == 0;
  return 0;
}

int SetGraphicsDeviceKind(int kind) {
  if (StartSettingsClosed() || kind < 0 || kind > kDeviceKindAny) return -1;
  switch (kind) {
    case 0:
      // No GPU at all: software drawing.
      g_GraphicsSystem.noHardware = 1;
      g_GraphicsSystem.noD3D11 = 1;
      break;
    case kDeviceKindD3D9:
    case kDeviceKindD3D9Ex:
      return Graphics_D3D9_SelectDirect3D9(kind == kDeviceKindD3D9Ex ? 1 : 0);
    default:
      g_GraphicsSystem.noHardware = 0;
      g_GraphicsSystem.noD3D11 = 0;
      break;
  }
  return 0;
}

int SetUseHardwareDrawing(int flag) {
  if (StartSettingsClosed()) return -1;
  // Turning hardware off selects software drawing; it must not be undone by a device-kind store.
  if (flag == 0) return SetGraphicsDeviceKind(0);
  g_GraphicsSystem.noHardware = 0;
  return 0;
}

int SetUseSeparateAlphaImage(int flag) {
  g_GraphicsSystem.noAlphaFile = flag == 0;
  return 0;
}
int SetUsePaletteTextures(int flag) {
  g_GraphicsSystem.noPalette = flag == 0;
  return 0;
}
int SetUseTransparentColor(int flag) {
  g_GraphicsSystem.noTransparentColor = flag == 0;
  return 0;
}

int GetHardwareAllowed() { return g_GraphicsSystem.noHardware == 0 ? 1 : 0; }

int IsHardwareAccelerated() {
  if (!StartSettingsClosed()) return g_GraphicsSystem.noHardware == 0 ? 1 : 0;
  return g_HardwareGraphicsReady;
}

int GetShaderModelVersion() {
  if (!Graphics_Hardware_IsDeviceCreated()) return 0;
  return g_GraphicsCore.shaderModel;
}

const COLORFORMAT* GetScreenCaptureColorFormat(int index) {
  static const std::array<COLORFORMAT, 5> formats = [] {
    std::array<COLORFORMAT, 5> made{};
    // Fills the record; cannot fail.
    (void)CreateColorFormat(&made[0], 16, 0xF800, 0x07E0, 0x001F, 0);
    (void)CreateColorFormat(&made[1], 16, 0xF800, 0x07C0, 0x003E, 0);
    (void)CreateColorFormat(&made[2], 16, 0x7C00, 0x03E0, 0x001F, 0);
    // Fills the record; cannot fail.
    (void)CreateColorFormat(&made[3], 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0);
    (void)CreateColorFormat(&made[4], 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    return made;
  }();
  if (index < 0 || index >= static_cast<int>(formats.size())) return nullptr;
  return &formats[static_cast<size_t>(index)];
}

int ApplyDrawScreenDepthBuffer() { return Graphics_Hardware_ApplyDepthBuffer(); }

void UpdateScreenColorCodes() {
  const int bits = g_GraphicsSystem.colorBits == 0 ? kDefaultColorBits : g_GraphicsSystem.colorBits;
  screenColorState = {.hardware = g_HardwareGraphicsReady != 0, .color_bit_depth = bits};
}

int SetMainScreenSizeValue(int width, int height) {
  g_GraphicsSystem.screenWidth = width;
  g_GraphicsSystem.screenHeight = height;
  g_GraphicsSystem.settingWidth = width ? width : kDefaultWidth;
  g_GraphicsSystem.settingHeight = height ? height : kDefaultHeight;
  (void)SetProjectionScreenSize(g_GraphicsSystem.settingWidth, g_GraphicsSystem.settingHeight);  // always 0
  return 0;
}

int CreateSoftwareScreens() {
  GraphicsSystemState& s = g_GraphicsSystem;
  const int color_type = ColorTypeForBits(s.colorBits);
  if (MemImg_InitializeScreen(&s.softScreen, s.screenWidth, s.screenHeight, color_type) != 0) {
    (void)LogWriteUtf16(u"仮画面用の MEMIMG の作成に失敗しました\n");
    return -1;
  }
  if (MemImg_InitializeScreen(&s.auxScreen, s.screenWidth, s.screenHeight, color_type) != 0) {
    (void)LogWriteUtf16(u"補助用の MEMIMG の作成に失敗しました\n");
    return -1;
  }
  s.fontWorkImage = MEMIMG{};
  s.fontWorkImageAlpha = MEMIMG{};
  if (MemImg_Initialize(&s.fontWorkImage, s.screenWidth, s.screenHeight, -1, 0, color_type, 0, 0, 0, nullptr) != 0 ||
      MemImg_Initialize(&s.fontWorkImageAlpha, s.screenWidth, s.screenHeight, -1, 0, color_type, 0, 1, 0, nullptr) !=
          0) {
    return -1;
  }
  const uint32_t background = MakeColorFormatPixel(s.softScreen.Store->Format, s.backgroundRed, s.backgroundGreen,
                                                   s.backgroundBlue, s.backgroundAlpha);
  MemImg_Clear(&s.softScreen, nullptr, background);
  softDrawTarget = &s.softScreen;
  return 0;
}

int ReleaseSoftwareScreens() {
  TerminateSoftwareScreenImages();
  return 0;
}

int Graphics_ChooseSystemAndInitialize() {
  if (!g_GraphicsSystem.noHardware) {
    if (!g_GraphicsSystem.noD3D11) {
      g_ActiveGraphicsSystem = kGraphicsD3D11;
      if (Graphics_D3D11_Initialize() == 0) return 0;
    }
    g_ActiveGraphicsSystem = kGraphicsD3D9;
    if (Graphics_D3D9_Initialize() == 0) return 0;
  }
  // Software drawing, also after a GPU session earlier in the process: the back ends' bodies must not run now.
  g_ActiveGraphicsSystem = kGraphicsSoftware;
  g_HardwareGraphicsReady = 0;
  (void)Graphics_DDraw_CreateObject();  // Without it the software flip waits on the clock.
  if (!g_WindowModuleState.windowed && GetFullScreenResModeInUse() != 0 && Graphics_ChangeDisplayMode() != 0) {
    Graphics_DDraw_ReleaseObject();
    return -1;
  }
  Graphics_DDraw_MeasureVSyncInterval();
  return 0;
}

int Graphics_TerminateSystem() {
  int result = 0;
  // The filters' shaders go with the device that made them.
  (void)ResetFilterShaderHandles();
  if (g_ActiveGraphicsSystem == kGraphicsD3D9) {
    (void)Graphics_D3D9_Terminate();  // Always 0.
  } else if (g_ActiveGraphicsSystem == kGraphicsD3D11) {
    result = Graphics_D3D11_Terminate();
  } else {
    Graphics_DDraw_ReleaseObject();
  }
  g_HardwareGraphicsReady = 0;
  (void)FreeDisplayInfoTable();  // Always 0.
  return result;
}

int InitializeGraphics() {
  GraphicsSystemState& s = g_GraphicsSystem;
  if (s.started) return 0;
  const auto fail = [] {
    (void)TerminateGraphics();  // Ends what is there; always 0.
    return -1;
  };
  if (s.screenWidth == 0 || s.screenHeight == 0)
    (void)SetMainScreenSizeValue(kDefaultWidth, kDefaultHeight);  // A store: always 0.
  if (s.colorBits == 0) {
    s.colorBits = kDefaultColorBits;
    (void)MemImg_SetScreenColorType(kMemImgColorType16);  // A store: always 0.
  }
  // Without their tables no graph or shader could ever be made.
  if (RegisterGraphHandleType() != 0 || RegisterShaderHandleTypes() != 0) return fail();
  if (Graphics_ChooseSystemAndInitialize() < 0) return fail();
  UpdateScreenColorCodes();
  s.started = 1;
  if (g_HardwareGraphicsReady) {
    (void)Graphics_Hardware_InitializeDeviceState();  // Always 0.
  } else if (CreateSoftwareScreens() != 0) {
    // Without its screens software drawing has nowhere to draw.
    return fail();
  }
  (void)ResetDrawSettings();         // Always 0.
  (void)MemImg_InitializeManager();  // Fills tables: always 0.
  // The end of every earlier start ended the fonts and the masks, so a refusal here is a table that cannot be made.
  if (InitializeFonts() != 0 || InitializeMaskSystem() != 0) return fail();
  if (Graphics_Hardware_AfterInitialize() < 0) return fail();
  for (int i = 0; i < kStartFlipCount; ++i) {
    (void)ClearDrawTarget(nullptr);  // A screen that cannot be cleared shows what it held.
    s.flipping = 1;
    (void)Graphics_ScreenFlipPlatform();  // A flip that cannot show waits for the next one.
    s.flipping = 0;
    MarkFlip();
  }
  return 0;
}

int TerminateGraphics() {
  GraphicsSystemState& s = g_GraphicsSystem;
  // Fails only when the fonts have not started.
  (void)TerminateFonts();
  if (!s.started) return 0;
  s.ending = 1;
  (void)TerminateMaskSystem();                                         // -1 only when it never started.
  (void)DeleteAllModels();                                             // Always 0.
  (void)DeleteHandlesOfType(kHandleTypeGraph, [](HANDLEHEAD* block) {  // fails only for a type never set up
    return IsGraphKeptByDeleteAll(reinterpret_cast<GRAPHDATA*>(block)) ? 0 : 1;
  });
  (void)DeleteHandlesOfType(kHandleTypeShadowMap, nullptr);  // fails only for a type never set up
  (void)Graphics_Hardware_ReleaseAllWorkObjects();           // Always 0.
  for (int type :
       {kHandleTypeVertexBuffer, kHandleTypeIndexBuffer, kHandleTypeShaderConstantBuffer, kHandleTypeShader}) {
    (void)DeleteHandlesOfType(type, nullptr);  // fails only for a type never set up
  }
  // Always 0.
  (void)DeleteAllLights();
  (void)DeleteDefaultLight();
  TerminateSoftwareScreenImages();
  (void)Graphics_TerminateSystem();        // An end goes on whatever a step reports.
  (void)FreeDrawWorkBuffers();             // Always 0.
  (void)TermShaderHandleTypes();           // Always 0.
  (void)TermHandleType(kHandleTypeGraph);  // fails only for a type never set up
  s.ending = 0;
  s.started = 0;
  UpdateScreenColorCodes();
  return 0;
}

int Graphics_RestoreOrChangeSystem(int mode, int width, int height, int bits, int refresh) {
  // Every load ends before the device is made again. -1 only before the loader's set-up, with nothing queued, or off
  // the window's thread, where no restore runs.
  (void)FinishASyncLoadJobs(g_WindowModuleState.processor_count > 1 ? 0 : 2);
  if (g_HardwareGraphicsReady) {
    // The device is made again: the filters make their shaders again on it.
    (void)ResetFilterShaderHandles();
    int result = 0;
    if (g_ActiveGraphicsSystem == kGraphicsD3D9) {
      result = Graphics_D3D9_RestoreSystem(mode, width, height, bits, refresh);
    } else if (g_ActiveGraphicsSystem == kGraphicsD3D11) {
      result = Graphics_D3D11_RestoreSystem(mode, width, height, bits, refresh);
    }
    UpdateScreenColorCodes();
    if (g_ActiveGraphicsSystem == kGraphicsD3D9 || g_ActiveGraphicsSystem == kGraphicsD3D11) return result;
  }
  Graphics_DDraw_ReleaseObject();
  if (mode == 1) {
    (void)SetMainScreenSizeValue(width, height);  // A store: always 0.
    g_GraphicsSystem.colorBits = bits;
    g_GraphicsSystem.refreshRate = refresh;
    UpdateScreenColorCodes();
  }
  (void)SetFullScreenResModeInUse(GetFullScreenResMode());  // A store: always 0.
  if (Graphics_DDraw_CreateObject() != 0) return -1;
  if (!g_WindowModuleState.windowed && GetFullScreenResModeInUse() != 0 && Graphics_ChangeDisplayMode() != 0) {
    Graphics_DDraw_ReleaseObject();
    return -1;
  }
  Graphics_DDraw_MeasureVSyncInterval();
  return 0;
}

int RestoreGraphicsSystem() {
  (void)Graphics_RestoreOrChangeSystem(0, -1, -1, -1, -1);  // -1 falls back by itself.
  return 0;
}

}  // namespace ReZev
