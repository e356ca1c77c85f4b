// A hundred packed copies of a small cube a frame on the older GPU back end: drawn through the model shaders in
// batches from the shared buffers, against the same copies drawn by the fixed-function stages one by one from
// system-memory vertices. Each frame ends with a pixel read, so that both wait for the GPU.
#include <array>

#include "harness/comparison.h"
#include "library/base/handle.h"
#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_device.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_shaders.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_vertex_formats.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/model/model_state.h"
#include "library/model/model_system.h"
#include "platform/gpu/gpu.h"
#include "support/model_builder.h"
#include "support/x_display.h"

namespace {

using namespace ReZev;
using namespace test::model;

constexpr int kSize = 256;
constexpr int kCopies = 100;  // The scene's copies.

struct Scene {
  test::XDisplay display{kSize, kSize};
  IDirect3DSurface9* back = nullptr;
  D3D9Graph white;
  HandleValue model = -1;
  bool ok = false;

  Scene() {
    if (!display.Ok()) return;
    if (D3D9Api_LoadD3D9DLL() != 0 || D3D9Api_CreateDirect3D9() != 0 || D3D9Api_CreateDevice() != 0) return;
    if (D3D9Api_GetBackBuffer(0, 0, 0, &back) != kD3D_OK) return;
    g_GraphicsSystem.noHardware = 0;
    g_GraphicsCore.GraphicsShaderValid = 1;
    if (Graphics_D3D9_ShaderCode_Base_Unpack() != 1 || Graphics_D3D9_VertexDecls_Create() != 0) return;
    if (MV1_StartUp() != 0) return;
    g_ActiveGraphicsSystem = 1;
    // The white default texture, as a graph whose texture the scene made.
    (void)InitHandleType(kHandleTypeGraph, sizeof(GRAPHDATA), 8, nullptr, nullptr,
                         u"Graph");  // an unset type refuses every handle, so a failure shows at the first one made
    g_Model.whiteTexture = MakeD3D9Graph(white, 1, 1, {0xFFFFFFFF});
    if (g_Model.whiteTexture < 0) return;
    std::array<std::array<int, 3>, kD3D9CacheSamplers> address{};
    if (Graphics_D3D9_StateCache_SetDefault(kSize, kSize, back, address) != 0) return;
    SetCamera({0, 0, -6}, {0, 0, 0}, 60, kSize, kSize, false);
    SendCameraToD3D9();
    (void)Graphics_D3D9_StateCache_SetLightingEnable(0);  // Refused only without the device made above.
    g_GraphicsCore.lightingOff = 1;
    Graphics_D3D9_Shader_UpdateSelection({});
    D3DVIEWPORT9 viewport{0, 0, kSize, kSize, 0, 1};
    (void)D3D9Api_SetViewport(&viewport);  // The back buffer's own size.

    // The test scene of a hundred packed copies at thirty a batch.
    ModelSpec spec = PackedCubeGrid(10, 0.12f, 0.5f);
    spec.meshes[0].cullMode = 1;
    const HandleValue base = MakeModelBase(spec);
    MV1_GetModelBase(base)->triLists[0].copiesPerBatch = 30;
    model = MakeModel(base, spec);
    ok = MV1_CreateAllModelBaseVertexBuffers(0) == 0;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void DrawCopies(benchmark::State& state, bool shaders) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GPU drawing here");
    return;
  }
  // Without programmable shaders every list takes the fixed-function stages.
  g_GraphicsCore.GraphicsShaderValid = shaders ? 1 : 0;
  std::byte pixel[4];
  const int back = s.back->texture->gpu;
  for (auto _ : state) {
    (void)D3D9Api_Clear(0, nullptr, 3, 0xFF000000, 1.0f, 0);  // The frame is timed, not looked at.
    MV1_SetPendingMeshDraw(Model(s.model));
    (void)MV1_FlushPendingMeshDraw();  // The frame is timed, not looked at.
    (void)platform::gpu::Read(back, {kSize / 2, kSize / 2, 1, 1}, pixel,
                              4);  // Waits for the frame; the pixel is not used.
  }
  g_GraphicsCore.GraphicsShaderValid = 1;
  state.SetItemsProcessed(state.iterations() * kCopies);
}

void ShaderPath(benchmark::State& state) { DrawCopies(state, true); }
void FixedFunctionPath(benchmark::State& state) { DrawCopies(state, false); }

const bench::Comparison kPackedCopies9{"model_d3d9_packed_copies", ShaderPath, FixedFunctionPath, 1.0};

}  // namespace
