// The table of masked scenes drawn through the graphics core on the Direct3D 9 back end, with its built-in shaders
// and on a device that has none.
#include "support/gpu_mask_scenes.h"

namespace ReZev::scenes {
namespace {

constexpr int kDirect3D9 = 1;

INSTANTIATE_TEST_SUITE_P(D3D9, GpuMaskScenes,
                         ::testing::Values(Renderer{"ShadersOn", kDirect3D9, false, kGraphicsD3D9},
                                           Renderer{"ShadersOff", kDirect3D9, true, kGraphicsD3D9}),
                         RendererName);

}  // namespace
}  // namespace ReZev::scenes
