// The shape drawers' and masks' way to a GPU back end. Software drawing has no device state to keep in
// step, so every entry returns 0 there; the GPU back ends' bodies are not part of this build yet, so with one
// selected an entry reports failure.
#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/lights.h"
#include "library/graphics/mask.h"
#include "library/graphics/transform.h"

namespace ReZev {

namespace {

// The selection is read afresh on each call, so the result follows a change of graphics system at
// once. Any value other than kGraphicsSoftware gives -1. This is a different test from
// HardwareDrawing(), which looks at g_HardwareGraphicsReady.
int NoBackEndBody() { return g_ActiveGraphicsSystem == kGraphicsSoftware ? 0 : -1; }

}  // namespace

// No entry from here on reads its arguments, so a null pointer gives the same result as a valid
// one and nothing is written through the pointers.
int Graphics_Hardware_DrawFillBox(int, int, int, int, uint32_t) { return NoBackEndBody(); }
int Graphics_Hardware_DrawBoxOutline(int, int, int, int, uint32_t) { return NoBackEndBody(); }
int Graphics_Hardware_DrawLine(int, int, int, int, uint32_t) { return NoBackEndBody(); }
int Graphics_Hardware_DrawThickLine(float, float, float, float, float, float, float, float, uint32_t, int) {
  return NoBackEndBody();
}
int Graphics_Hardware_DrawTriangle(int, int, int, int, int, int, uint32_t, int) { return NoBackEndBody(); }
int Graphics_Hardware_ClearDrawTarget(const int*) { return NoBackEndBody(); }
int Graphics_Hardware_DrawScreenVertices(SCREENVERTEX*, int, int, void*, int) { return NoBackEndBody(); }
// Does not go through NoBackEndBody, since a 0 here could be taken for a pixel's value. The 64-bit
// result keeps -1 apart from every 32-bit colour: 0xFFFFFFFF comes back as 4294967295.
int64_t Graphics_Hardware_GetDrawTargetPixel(int, int) { return -1; }
int Graphics_Hardware_DrawCircle(int, int, int, uint32_t, int, int, int) { return NoBackEndBody(); }
// DrawCircle sends every thickness other than 1 here, unchecked, so 0 or a negative can arrive;
// the software path refuses those below 2 itself.
int Graphics_Hardware_DrawCircleRing(int, int, int, uint32_t, int) { return NoBackEndBody(); }
int Graphics_Hardware_DrawOval(int, int, int, int, uint32_t, int, int, int) { return NoBackEndBody(); }
// DrawOval has ruled out radii of 0 or less, but not a ring thicker than the oval: radius 3 with
// thickness 8 gives an inner radius of 3 - 4 + 1 = 0, which the software path refuses in
// CalcOvalRingSpans.
int Graphics_Hardware_DrawOvalRing(int, int, int, int, uint32_t, int) { return NoBackEndBody(); }
int Graphics_Hardware_Mask_SetAsideScreen() { return NoBackEndBody(); }
int Graphics_Hardware_Mask_CreateScreen(int, int) { return NoBackEndBody(); }
int Graphics_Hardware_Mask_CopyOldScreen(int, int) { return NoBackEndBody(); }
int Graphics_Hardware_Mask_EndDraw(const int*) { return NoBackEndBody(); }
int Graphics_Hardware_Mask_BeginDraw(const int*) { return NoBackEndBody(); }
int Graphics_Hardware_Mask_Fill(int) { return NoBackEndBody(); }
int Graphics_Hardware_Mask_ReleaseScreen() { return NoBackEndBody(); }
int Graphics_Hardware_Mask_ApplyRenderTarget() { return NoBackEndBody(); }
int Graphics_Hardware_Mask_UpdateImage(const int*) { return NoBackEndBody(); }
int Graphics_Hardware_ApplyWorldMatrix(const Matrix4&) { return NoBackEndBody(); }
int Graphics_Hardware_ApplyViewMatrix(const Matrix4&) { return NoBackEndBody(); }
// Unlike the world and view entries, this one is handed no matrix, so the projection has to come
// from state kept elsewhere.
int Graphics_Hardware_ApplyProjection() { return NoBackEndBody(); }
int Graphics_Hardware_SetLightingEnable(int) { return NoBackEndBody(); }
int Graphics_Hardware_SetLightState(int, const LIGHTPARAM*) { return NoBackEndBody(); }
int Graphics_Hardware_SetLightEnable(int, int) { return NoBackEndBody(); }

}  // namespace ReZev
