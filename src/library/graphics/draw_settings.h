#pragma once
// The one draw state that every drawing call reads: blending, brightness, add colour, blend graph, alpha test,
// fog, samplers, the draw target and the draw area on it. Main thread only.

#include <cstdint>

namespace ReZev {

/// Draw-target values that are not graph handles; negative so they never collide with one.
inline constexpr int kDrawTargetBackScreen = -2;
inline constexpr int kDrawTargetUnsizedA = -3;  // Accepted without a size of its own.
inline constexpr int kDrawTargetFrontScreen = -4;
inline constexpr int kDrawTargetSetSize = -6;  // The draw-screen size already set.
inline constexpr int kDrawTargetUnsizedB = -16;

inline constexpr int kSamplerSlotCount = 16;
inline constexpr int kRenderTargetSlotCount = 8;
inline constexpr int kBlendModeCount = 33;  // Codes 0..32.
inline constexpr int kDrawWorkBufferCount = 3;

/// Blend mode codes shared by the back ends and the software renderer.
enum BlendMode : int {
  kBlendNone = 0,
  kBlendAlpha = 1,
  kBlendAdd = 2,
  kBlendSub = 3,
  kBlendMul = 4,
  kBlendAddForSub = 5,  // Additive pass of the subtraction emulation.
  kBlendKeep = 8,
  kBlendInvert = 9,
  kBlendAlphaInverted = 10,
  kBlendMulAlpha = 11,
};

struct DRAWSETTINGS {
  int32_t zEnable3D, zWrite3D, zFunc3D, zBias3D;
  int32_t zEnable2D, zWrite2D, zFunc2D, zBias2D;
  int32_t drawAreaEmpty;  // 1: every drawing call returns 0 at once.
  int32_t fillMode;
  int32_t cullMode;
  int32_t addressModeU[kSamplerSlotCount], addressModeV[kSamplerSlotCount], addressModeW[kSamplerSlotCount];
  int32_t fogEnable;
  int32_t fogMode;
  uint32_t fogColor;
  float fogStart, fogEnd;
  float drawZ;
  int32_t drawMode;  // 0 nearest, 1 bilinear, 2 anisotropic.
  int32_t maxAnisotropy;
  int32_t blendMode;
  int32_t blendParam;  // 0..255
  int32_t blendGraph;  // -1 none.
  int32_t blendGraphBorderParam, blendGraphBorderRange;
  int32_t alphaTestMode;  // -1 the back end's default.
  int32_t alphaTestRef;
  uint32_t brightColor;  // 0x00RRGGBB
  float addColorF[3];
  int32_t addColor[3];
  int32_t renderTarget[kRenderTargetSlotCount];  // Slot 0 is the draw target.
  int32_t renderTargetFace[kRenderTargetSlotCount];
  int32_t renderTargetMip[kRenderTargetSlotCount];
  int32_t requestedDrawArea[4];  // As last passed to SetDrawClipArea; kept over a reset.
  int32_t drawArea[4];           // x1, y1, x2, y2; x2 and y2 exclusive; always inside the target.
  float drawAreaF[4];
  int32_t drawScreenWidth, drawScreenHeight;
  int32_t transform2DActive;  // Hardware only.
  // Read by the GPU back ends. Zero after a reset and written by nothing in the player, so the paths behind them
  // stay off.
  int32_t forcedAlphaBlend;
  int32_t customBlendEnable;
  int32_t customBlendSrc, customBlendDest, customBlendOp;
  int32_t customBlendSrcAlpha, customBlendDestAlpha, customBlendOpAlpha;
  int32_t blendGraphPosX, blendGraphPosY, blendGraphPosMode;
  int32_t specularOff;
  int32_t keepDestAlpha;
  int32_t pixelVariant;
  int32_t noVertexDiffuse, noVertexSpecular;  // Forbid vertex colours as material sources.
  int32_t useDoublePrecision;                 // Matrices and model frames in doubles; off, and kept over a reset.
};

extern DRAWSETTINGS g_DrawSettings;
/// Set by every setter that changes what a back end must re-read; the back ends clear it.
extern int g_DrawSettingsChanged;

/// The state saved around library work that changes settings for a while.
struct DRAWSETTINGSBACKUP {
  int32_t hardware;
  int32_t reserved;
  int32_t background[4];
  int32_t blendMode, blendParam;
  int32_t drawMode;
  int32_t waitVSync;
  int32_t drawTarget;
  double viewMatrix[4][4], projectionMatrix[4][4], viewportMatrix[4][4], worldMatrix[4][4];
  int32_t projectionKind;  // 0 perspective, 1 orthographic, 2 matrix given directly.
  double fieldOfView, orthoSize, nearZ, farZ, aspectFactor;
  double projectionGiven[4][4];
  int32_t drawArea[4];
  int32_t addressModeU[kSamplerSlotCount], addressModeV[kSamplerSlotCount], addressModeW[kSamplerSlotCount];
  int32_t maxAnisotropy, cullMode;
};

/// x1, y1, x2, y2.
struct DrawRect {
  int32_t x1, y1, x2, y2;
};

/// A place worked out in 64 bits, held within 32: an image placed near the limit cannot wrap round to the far side.
[[nodiscard]] constexpr int32_t HeldPlace(int64_t place) {
  return place > INT32_MAX ? INT32_MAX : place < INT32_MIN ? INT32_MIN : static_cast<int32_t>(place);
}
[[nodiscard]] constexpr int32_t FarEdge(int32_t start, int32_t length) { return HeldPlace(int64_t{start} + length); }
/// A caller's float place truncated toward zero as the integer draws take it, held within 32 bits the same way;
/// what is not a number is 0.
[[nodiscard]] constexpr int32_t HeldTruncated(double place) {
  if (place != place) return 0;
  return place >= INT32_MAX ? INT32_MAX : place <= INT32_MIN ? INT32_MIN : static_cast<int32_t>(place);
}

// Setters: 0, also when nothing changes; -1 on refusal. Out-of-range values are clamped, never refused.
[[nodiscard]] int SetBlendMode(int mode, int param);  // -1 for a code outside 0..32.
[[nodiscard]] int SetDrawBrightness(int red, int green, int blue);
[[nodiscard]] int SetAddColor(int red, int green, int blue);
[[nodiscard]] int SetAlphaTestMode(int mode, int ref);
[[nodiscard]] int SetTextureFilterMode(int mode);
[[nodiscard]] int SetFogSwitch(int on);
[[nodiscard]] int SetZBufferEnable2D(int on);
/// `sampler` -1 sets all slots; a slot above 15 is ignored; other negative slots are refused.
[[nodiscard]] int SetSamplerAddressModeUV(int u, int v, int sampler);
/// Types 0 (one int), 1 (border parameter and range) and 2 (none); -1 for another type or a bad handle.
[[nodiscard]] int SetBlendGraphHandle(int handle, int type, ...);
[[nodiscard]] int SetBlendGraphWithParam(int handle, int borderParam, int borderRange);
[[nodiscard]] int SetBlendGraphCore(int handle, int type, const int* params);
/// Clamps to the target and sorts each axis; an empty result stops all drawing until an area with size is set.
[[nodiscard]] int SetDrawClipArea(int x1, int y1, int x2, int y2);
[[nodiscard]] int SetDrawTarget(int value);

// Getters.
[[nodiscard]] int GetDrawTarget();
[[nodiscard]] int GetBlendMode(int* mode, int* param);
[[nodiscard]] int GetAddColor(int* red, int* green, int* blue);
[[nodiscard]] int GetDrawClipArea(DrawRect* rect);
[[nodiscard]] int GetNoHalfPixelOffsetFlag();
/// The transparent colour that new graphs get, split; -1 on an 8-bit screen.
[[nodiscard]] int GetTransparentColor(int* red, int* green, int* blue);

[[nodiscard]] int ResetDrawSettings();
[[nodiscard]] int BackupDrawSettings(DRAWSETTINGSBACKUP* backup);
[[nodiscard]] int RestoreDrawSettings(const DRAWSETTINGSBACKUP* backup);
[[nodiscard]] int Setup2DTransform();
[[nodiscard]] int ApplyFogEnableToDevice();
[[nodiscard]] int FlushPendingDraws();
/// What the draw state needs of the model module, which installs it when it defers a draw and clears it when it
/// ends; an unset entry is skipped, as when no model draw was ever deferred.
struct DrawSettingsModelHooks {
  int (*flush_pending_draw)();  ///< Draws the model whose draw was deferred.
};
void SetDrawSettingsModelHooks(const DrawSettingsModelHooks& hooks);
/// The deferred model draw, drawn now (every draw-state change of either GPU back end asks); 0 when none is
/// pending or no model module runs, else the draw's result.
[[nodiscard]] int FlushPendingModelDraw();
/// A reversed axis becomes empty (it is not swapped); then each edge is clamped into `clip`.
[[nodiscard]] int ClipRect(DrawRect* rect, const DrawRect* clip);
/// Grow-only scratch buffers 0..2 of the shape drawers; on failure the old buffer stays. -1 on failure.
[[nodiscard]] int ReserveDrawWorkBuffer(int index, int64_t size);
/// The buffer `index` as last reserved, or null.
[[nodiscard]] void* DrawWorkBuffer(int index);
[[nodiscard]] int FreeDrawWorkBuffers();
/// Subtractive blending on a device without it: invert, add, invert back over `rect`.
[[nodiscard]] int SubBlendEmulation_Pre(const DrawRect* rect);
[[nodiscard]] int SubBlendEmulation_Post(const DrawRect* rect);

// What the draw settings pass to a GPU back end. With no back end they do nothing and return 0.
[[nodiscard]] int Graphics_Hardware_UpdateDrawColor();
[[nodiscard]] int Graphics_Hardware_SetAddColor(int red, int green, int blue);
[[nodiscard]] int Graphics_Hardware_SetBlendGraph(void* graph, int type, const int* params);
[[nodiscard]] int Graphics_Hardware_SetDrawArea(int x1, int y1, int x2, int y2);
[[nodiscard]] int Graphics_Hardware_SetDrawMode(int mode);
[[nodiscard]] int Graphics_Hardware_SetRenderTarget(int target, int oldFace, int oldMip, void* newGraph, void* oldGraph,
                                                    void* newShadowMap, void* oldShadowMap);
[[nodiscard]] int Graphics_Hardware_SetDrawTargetPost(int target);
[[nodiscard]] int Graphics_Hardware_SetFogColor(uint32_t color);
[[nodiscard]] int Graphics_Hardware_SetFogEnable(int on);
[[nodiscard]] int Graphics_Hardware_SetFogMode(int mode);
[[nodiscard]] int Graphics_Hardware_SetFogStartEnd(float start, float end);
[[nodiscard]] int Graphics_Hardware_SetMaxAnisotropy(int value);
[[nodiscard]] int Graphics_Hardware_SetSamplerAddressMode(int u, int v, int sampler);
[[nodiscard]] int Graphics_Hardware_ReapplyAllStates();

}  // namespace ReZev
