#pragma once

#include <cstdint>

#include "library/graphics/display_info.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/mem_img.h"
#include "library/graphics/screen_flip.h"
#include "library/graphics/screen_mode.h"
#include "library/graphics/soft_image.h"
#include "library/graphics/software_presenter.h"
#include "library/image/base_image.h"

namespace ReZev {

/// The process-wide graphics settings and the software screens. Switches on by default are kept inverted, so
/// an all-zero record means the defaults.
struct GraphicsSystemState {
  int started;                    // 1 between a successful start and the end.
  int ending;                     // 1 while the graphics system ends.
  int screenWidth, screenHeight;  // 0 until set; the start makes them 640 x 480.
  int settingWidth, settingHeight;
  int colorBits;    // 0 until set; the start makes it 16.
  int refreshRate;  // 0 any.
  int noHardware;   // 1 software drawing only.
  int noD3D11;
  int modeChanging;
  int flipping;
  int64_t lastFlipTime, previousFlipTime;
  int drawCallCount, previousDrawCallCount;
  MEMIMG softScreen, auxScreen, fontWorkImage, fontWorkImageAlpha;  // Software drawing only.
  int noAlphaFile, noPalette, noTransparentColor;                   // Graph-creation switches, inverted.
  int defaultLight;                                                 // -1 when none.
  int backgroundRed, backgroundGreen, backgroundBlue, backgroundAlpha;
  int backgroundColorUsed;  // 1: the window's borders are painted in the background colour, else black.
};
extern GraphicsSystemState g_GraphicsSystem;

/// What the device can do; written by the GPU back ends at device start.
struct GRAPHICSDEVICECAPS {
  int maxTextureWidth, maxTextureHeight, maxTextureSize;
  int renderTargetCount;
  int maxPrimitiveCount, maxVertexIndex;
  int powerOfTwoOnly, squareOnly, conditionalNonPowerOfTwo;
  int blendOperationSupported;  // Without it subtractive blending is emulated.
  int noHalfPixelOffset;
  int colorCalculation;
  int graphCreationFlag;
  char16_t systemName[512], deviceName[512], driverName[512];
};
extern GRAPHICSDEVICECAPS g_GraphicsDeviceCaps;

/// The material of ordinary 3D drawing, colours red, green, blue, alpha from 0 to 1.
struct GRAPHICSMATERIAL {
  float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  float ambient[4] = {0, 0, 0, 0};
  float specular[4] = {0.8f, 0.8f, 0.8f, 0};
  float emissive[4] = {0, 0, 0, 0};
  float power = 20.0f;
};

/// Flags and counters that the graphics core shares with the back ends.
struct GRAPHICSCORESTATE {
  int deviceReady;
  int settingsChanged;
  int shadersUsable;
  int GraphicsShaderValid;  // 1 while programmable shaders are in use; graph filters and movies choose by it.
  int vertexColorBGRA;
  int lightingOff;
  int lightsChanged;
  int materialChanged;  // A model draw put its own material on the device: the next ordinary draw sends `material`.
  GRAPHICSMATERIAL material;
  float globalAmbient[4];  // A model's material leaves its global ambient colour here; every material set copies it.
  int drawTargetAlpha;     // 1 while the only draw target is a render-target graph with an alpha channel.
  int shadowMapUseCount;
  int transform2DActive;
  int displaySettingsChanged;
  int userTextures[16];
  int userVertexShader, userGeometryShader, userPixelShader;  // 0 none.
  int shaderModel;                                            // Shader model x 100 of the device in use; 0 without one.
  int depthBufferGraph;                                       // -2 the default depth buffer.
};
extern GRAPHICSCORESTATE g_GraphicsCore;

/// 1 once the hardware drawing set-up has finished; 0 before and in software mode.
extern int g_HardwareGraphicsReady;
/// 0 none or software, 1 and 2 the two hardware back ends (`GraphicsSystemType`).
extern int g_ActiveGraphicsSystem;

/// Non-zero while hardware drawing is allowed; 0 is software mode.
[[nodiscard]] int GetHardwareAllowed();
/// 0, or negative on failure.
[[nodiscard]] int InitializeGraphics();
[[nodiscard]] int TerminateGraphics();

// Settings made before the library starts: -1 and no change once it has started.
[[nodiscard]] int SetHardwareAllowed(int flag);
[[nodiscard]] int SetDirect3D11Allowed(int flag);
[[nodiscard]] int SetGraphicsDeviceKind(int kind);
[[nodiscard]] int SetUseHardwareDrawing(int flag);
// Graph-creation switches, at any time.
[[nodiscard]] int SetUseSeparateAlphaImage(int flag);
[[nodiscard]] int SetUsePaletteTextures(int flag);
[[nodiscard]] int SetUseTransparentColor(int flag);
[[nodiscard]] int IsHardwareAccelerated();
[[nodiscard]] int GetShaderModelVersion();
/// One of five fixed read-back formats; null outside 0..4.
[[nodiscard]] const COLORFORMAT* GetScreenCaptureColorFormat(int index);
[[nodiscard]] int ApplyDrawScreenDepthBuffer();
[[nodiscard]] int Graphics_ChooseSystemAndInitialize();
[[nodiscard]] int Graphics_TerminateSystem();
[[nodiscard]] int Graphics_RestoreOrChangeSystem(int mode, int width, int height, int bits, int refresh);
[[nodiscard]] int RestoreGraphicsSystem();
[[nodiscard]] int CreateSoftwareScreens();
[[nodiscard]] int ReleaseSoftwareScreens();
/// Stores the screen size (and its setting copies, 640 x 480 for zero).
[[nodiscard]] int SetMainScreenSizeValue(int width, int height);
/// Tells the colour codes what the screen is now: a GPU back end's plain words, or the software screen's 16- or
/// 32-bit pixels. Called wherever the hardware-drawing flag or the screen's colour bits change.
void UpdateScreenColorCodes();

/// Where software drawing draws, and the blend image it reads; null when none.
inline MEMIMG* softDrawTarget = nullptr;
inline MEMIMG* softBlendGraph = nullptr;

}  // namespace ReZev
