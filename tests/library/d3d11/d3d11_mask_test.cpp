// The table of masked scenes drawn through the graphics core on the Direct3D 11 back end.
#include "support/gpu_mask_scenes.h"

namespace ReZev::scenes {
namespace {

constexpr int kAnyDevice = 3;

INSTANTIATE_TEST_SUITE_P(D3D11, GpuMaskScenes, ::testing::Values(Renderer{"D3D11", kAnyDevice, false, kGraphicsD3D11}),
                         RendererName);

}  // namespace
}  // namespace ReZev::scenes
