// The draw settings' and shape drawers' way to a GPU back end. Software drawing has no device state to keep in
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
#include "library/graphics/screen_flip.h"
#include "library/graphics/transform.h"

namespace ReZev {

namespace {

int NoBackEndBody() { return g_ActiveGraphicsSystem == kGraphicsSoftware ? 0 : -1; }

}  // namespace

int Graphics_Hardware_UpdateDrawColor() { return NoBackEndBody(); }
int Graphics_Hardware_SetAddColor(int, int, int) { return NoBackEndBody(); }
int Graphics_Hardware_SetBlendGraph(void*, int, const int*) { return NoBackEndBody(); }
int Graphics_Hardware_SetDrawArea(int, int, int, int) { return NoBackEndBody(); }
int Graphics_Hardware_SetDrawMode(int) { return NoBackEndBody(); }
int Graphics_Hardware_SetRenderTarget(int, int, int, void*, void*, void*, void*) { return NoBackEndBody(); }
int Graphics_Hardware_SetDrawTargetPost(int target) {
  // Drawing straight to the visible screen: a window timer keeps presenting it. The older back end presents on
  // a timer of its own.
  if (target == kDrawTargetFrontScreen && g_ActiveGraphicsSystem != kGraphicsD3D9) StartFrontScreenFlipTimer();
  return 0;
}
int Graphics_Hardware_SetFogColor(uint32_t) { return NoBackEndBody(); }
int Graphics_Hardware_SetFogEnable(int) { return NoBackEndBody(); }
int Graphics_Hardware_SetFogMode(int) { return NoBackEndBody(); }
int Graphics_Hardware_SetFogStartEnd(float, float) { return NoBackEndBody(); }
int Graphics_Hardware_SetMaxAnisotropy(int) { return NoBackEndBody(); }
int Graphics_Hardware_SetSamplerAddressMode(int, int, int) { return NoBackEndBody(); }
int Graphics_Hardware_ReapplyAllStates() { return NoBackEndBody(); }
int Graphics_Hardware_DrawGraph(int, int, float, float, GRAPHDATA*, GRAPHDATA*, int, int) { return NoBackEndBody(); }
int Graphics_Hardware_DrawStretchGraph(int, int, int, int, float, float, float, float, GRAPHDATA*, GRAPHDATA*, int,
                                       int) {
  return NoBackEndBody();
}
int Graphics_Hardware_DrawQuadGraph(const float*, GRAPHDATA*, GRAPHDATA*, int, int) { return NoBackEndBody(); }
int Graphics_Hardware_DrawRotatedGraph(int, int, float, float, double, double, GRAPHDATA*, GRAPHDATA*, int, int, int,
                                       int) {
  return NoBackEndBody();
}
int Graphics_Hardware_DrawRotatedGraphFast(int, int, float, float, float, float, GRAPHDATA*, GRAPHDATA*, int, int, int,
                                           int) {
  return NoBackEndBody();
}

}  // namespace ReZev
