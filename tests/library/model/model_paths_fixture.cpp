/*
 * Draws models on one of three GPU paths against a device made by hand, and reads the picture back
 * for a test to check. SetUp makes the device and its target, then the graph handle type, then
 * starts the model module, and TearDown undoes this with the device last. In between, a test sets
 * a camera and lights and calls Draw, which builds the model and hands it to Redraw to clear and
 * flush; Pixels and At then read the result. The Direct3D 9 paths also choose their shaders before
 * a redraw, from the lights and shadow maps set by then.
 */
#include "tests/library/model/model_paths_fixture.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d11/d3d11_vertex_batch.h"
#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_device.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_shaders.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_vertex_formats.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"
#include "library/model/model_d3d11.h"
#include "library/model/model_state.h"
#include "library/model/model_system.h"
#include "tests/library/d3d11/d3d11_fixture.h"
#include "tests/library/model/silhouette.h"

namespace ReZev::model_test {

std::string PathName(const ::testing::TestParamInfo<DrawingPath>& info) {
  switch (info.param) {
    case DrawingPath::D3D11:
      return "D3D11";
    case DrawingPath::D3D9Shaders:
      return "Shaders";
    case DrawingPath::D3D9FixedFunction:
      return "FixedFunction";
  }
  return "Unknown";
}

// The graphs' records as the back ends keep them; a deque keeps every record where it is.
struct ModelPaths::Textures {
  // MakeGraph links these members by address: orig points to tile, tile to record, record to
  // objects. An element must therefore not be moved or copied once it is linked.
  struct D3D11Texture {
    D3D11GRAPHTEXTURE objects{};
    GraphTextureRecord record{};
    GRAPHTEXTILE tile{};
    GRAPHORIG orig{};
  };
  std::deque<D3D11Texture> d3d11;
  std::deque<D3D9Graph> d3d9;
};

// Textures is completed only in this source file, so the constructor and destructor are defined
// here, where unique_ptr can see the whole type.
ModelPaths::ModelPaths() : textures_(std::make_unique<Textures>()) {}
ModelPaths::~ModelPaths() = default;

void ModelPaths::SetUp() {
  if (!x_.Ok()) {
    if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
    GTEST_SKIP() << "no virtual X server here";
  }
  ::test::KeepSoftwareGlDriverLoaded();
  if (OnD3D11()) {
    SetUpD3D11();
  } else {
    SetUpD3D9();
  }
  // A failed ASSERT in a helper returns from that helper only, so SetUp has to look for the
  // failure itself before it builds on the device.
  if (HasFatalFailure()) return;
  // The graph type must exist before MakeGraph asks for a handle of it for the white texture
  // below.
  ASSERT_EQ(InitHandleType(kHandleTypeGraph, sizeof(GRAPHDATA), 64, nullptr, nullptr, u"Graph"), 0);
  g_GraphicsSystem.noHardware = 0;
  ASSERT_EQ(MV1_StartUp(), 0);
  // Set only after the module has started, so TearDown does not shut down one that never did.
  started_ = true;
  g_ActiveGraphicsSystem = OnD3D11() ? 2 : 1;
  g_Model.whiteTexture = MakeGraph(1, 1, {0xFFFFFFFF});
  if (OnD3D11()) {
    Camera({0, 0, -6}, {0, 0, 0});
    Clear();
  } else {
    // Sets the camera too, which is why this branch has no Camera call.
    DeviceStates();
  }
}

void ModelPaths::SetUpD3D11() {
  ASSERT_EQ(D3D11Api_LoadD3D11DLL(), 0);
  ASSERT_EQ(D3D11Api_LoadDXGIDLL(0), 0);
  ASSERT_EQ(D3D11Api_CreateDXGIFactory(0), 0);
  ASSERT_EQ(D3D11Api_CreateDevice(), 0);
  (void)SetMainScreenSizeValue(kSize, kSize);  // A store: always 0.
  ASSERT_EQ(Graphics_D3D11_CommonConstantBuffers_Setup(), 0);
  d3d11_test::MakeScreenTarget(kSize, &target_, &view_);
  if (HasFatalFailure()) return;
  ASSERT_EQ(Graphics_D3D11_DepthBuffer_Create(), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDefault(), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target_, view_, 0), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(g_D3D11DepthBuffer.texture, g_D3D11DepthBuffer.view), 0);
  // Asks the device side whether the depth view is really bound. Without one, Direct3D 11 lets
  // every depth test pass, and surfaces would simply cover each other in drawing order.
  ASSERT_NE(D3D11Api_GetBoundDepthStencil(), nullptr);
  // The graphics core's switch, not the device's: every model draw sends it to the device again.
  (void)SetLightingEnable(0);  // Always 0: the switch is stored as given.
}

void ModelPaths::SetUpD3D9() {
  ASSERT_EQ(D3D9Api_LoadD3D9DLL(), 0);
  ASSERT_EQ(D3D9Api_CreateDirect3D9(), 0);
  ASSERT_EQ(D3D9Api_CreateDevice(), 0);
  // The call adds a reference to the back buffer, which TearDownD3D9 gives back. A non-null back_
  // also tells the tear-down that set-up got this far.
  ASSERT_EQ(D3D9Api_GetBackBuffer(0, 0, 0, &back_), kD3D_OK);
  if (Shaders()) {
    g_GraphicsCore.GraphicsShaderValid = 1;
    // This one reports success as 1, unlike the calls around it, which return 0.
    ASSERT_EQ(Graphics_D3D9_ShaderCode_Base_Unpack(), 1);
    ASSERT_EQ(Graphics_D3D9_VertexDecls_Create(), 0);
  }
}

void ModelPaths::TearDown() {
  // GoogleTest runs TearDown even after SetUp has skipped or failed. A skip before any target was
  // made leaves nothing to undo.
  if (IsSkipped() && !target_ && !back_) return;
  // On Direct3D 11 this switches the lights off through the device, so it has to come before the
  // device is released.
  ClearLights();
  if (started_) {
    (void)MV1_ShutDown();  // Tear-down, which reports nothing a test reads.
    g_ActiveGraphicsSystem = 0;
  }
  if (OnD3D11()) {
    TearDownD3D11();
  } else {
    TearDownD3D9();
  }
}

void ModelPaths::TearDownD3D11() {
  // Null when set-up stopped before the screen target was made; then only the device and the
  // libraries are let go.
  if (target_) {
    (void)SetLightingEnable(1);  // Always 0: the switch is stored as given.
    MV1_D3D11_ReleaseShaderObjects();
    (void)Graphics_D3D11_InputLayout_Model_Release();  // Tear-down, which reports nothing a test reads.
    Graphics_D3D11_ShaderCode_ReleaseAll();
    for (Textures::D3D11Texture& t : textures_->d3d11) {
      // The reference count left is the other holders' business.
      (void)D3D11Api_ReleaseShaderResourceView(t.objects.view);
      (void)D3D11Api_ReleaseTexture2D(t.objects.texture);
    }
    (void)TermHandleType(kHandleTypeGraph);  // fails only for a type never set up
    // The device made by the fixture is there.
    (void)Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);
    (void)Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
    // The reference count left is the other holders' business.
    (void)D3D11Api_ReleaseRenderTargetView(view_);
    (void)D3D11Api_ReleaseTexture2D(target_);
    // Tear-down, which reports nothing a test reads.
    (void)Graphics_D3D11_DepthBuffer_Release();
    (void)Graphics_D3D11_CommonConstantBuffers_Terminate();
    (void)Graphics_D3D11_BlendStateCache_Release();
    (void)Graphics_D3D11_DepthStencilStateCache_Release();
    (void)Graphics_D3D11_RasterizerStateCache_Release();
    (void)Graphics_D3D11_SamplerStateCache_Release();
    Graphics_D3D11_StateCache_Clear();
    // The context holds references to what is bound to it, so the bindings are dropped before the
    // live objects are counted.
    D3D11Api_ClearState();
    EXPECT_EQ(d3d11_test::LiveObjects(), 0) << "live objects at the end";
  }
  // Tear-down, which reports nothing a test reads.
  (void)D3D11Api_ReleaseDevice();
  (void)D3D11Api_FreeD3D11DLL();
  (void)D3D11Api_FreeDXGIDLL(0);
}

void ModelPaths::TearDownD3D9() {
  if (back_) {
    // DeviceStates set this to 1; it is a global and would carry over into the next test.
    g_GraphicsCore.lightingOff = 0;
    (void)TermHandleType(kHandleTypeGraph);  // fails only for a type never set up
    // The reference count left is the other holders' business.
    for (D3D9Graph& t : textures_->d3d9) (void)D3DApi_Release(t.texture);
    if (Shaders()) {
      EXPECT_EQ(Graphics_D3D9_Shader_ReleaseAll(), 0);
      EXPECT_EQ(Graphics_D3D9_VertexDecls_Release(), 0);
      (void)Graphics_D3D9_ShaderCode_Base_Release();  // Always 1: releasing what is there.
      g_GraphicsCore.GraphicsShaderValid = 0;
    }
    EXPECT_EQ(D3D9Api_SetTexture(0, nullptr), kD3D_OK);
    (void)D3DApi_Release(back_);  // The reference count left is the other holders' business.
  }
  EXPECT_EQ(D3D9Api_ReleaseDevice(), 0);
  // Counted after the device is released, whereas the Direct3D 11 path counts while its device
  // still exists.
  EXPECT_EQ(D3D9Api_LiveObjects(), 0) << "every texture, surface and shader is gone at the end";
  EXPECT_EQ(D3D9Api_ReleaseDirect3D9(), 0);
  EXPECT_EQ(D3D9Api_FreeD3D9DLL(), 0);
}

// Texels are 0xAARRGGBB, row by row, and there must be at least width * height of them. Returns -1
// if the Direct3D 11 texture or its view cannot be made.
HandleValue ModelPaths::MakeGraph(int width, int height, const std::vector<uint32_t>& texels) {
  if (OnD3D9()) return MakeD3D9Graph(textures_->d3d9.emplace_back(), width, height, texels);
  // The texture's byte order: red in the low byte.
  std::vector<uint32_t> words;
  // Swaps red and blue and keeps alpha and green: 0xFF112233 becomes 0xFF332211, whose bytes in
  // memory are 11 22 33 FF.
  for (uint32_t t : texels) words.push_back((t & 0xFF00FF00u) | (t >> 16 & 0xFF) | (t & 0xFF) << 16);
  // Added to the deque before anything is created, so a texture whose view then fails is still
  // released in the tear-down.
  Textures::D3D11Texture& t = textures_->d3d11.emplace_back();
  const D3D11_TEXTURE2D_DESC desc{
      static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 1, DXGI_FORMAT::R8G8B8A8_UNORM, 1, 0,
      D3D11_USAGE::DEFAULT,         kD3D11_BIND_SHADER_RESOURCE,   0, 0};
  const D3D11_SUBRESOURCE_DATA data{words.data(), static_cast<uint32_t>(width * 4), 0};
  if (D3D11Api_CreateTexture2D(&desc, &data, &t.objects.texture) != kS_OK) return -1;
  if (D3D11Api_CreateShaderResourceView(t.objects.texture, nullptr, &t.objects.view) != kS_OK) return -1;
  t.record.objects[0] = &t.objects;
  t.tile.texture = &t.record;
  t.orig.tileCount = 1;
  t.orig.tiles = &t.tile;
  t.orig.movieHandle = -1;
  const HandleValue handle = CreateHandle(kHandleTypeGraph, 0, -1);
  // The handle's data points into the deque, so the element must stay there for as long as the
  // handle is in use.
  reinterpret_cast<GRAPHDATA*>(LookupHandleNoLock(handle))->orig = &t.orig;
  return handle;
}

void ModelPaths::Camera(const float (&eye)[3], const float (&target)[3]) {
  SetCamera(eye, target, 60, kSize, kSize, OnD3D11());
  if (OnD3D9()) SendCameraToD3D9();
}

// Sends the matrices to the device alone and makes no call to change the core's camera.
void ModelPaths::DeviceTransforms(const Matrix4& view, const Matrix4& projection) {
  if (OnD3D11()) {
    // The device made by the fixture is there.
    (void)Graphics_D3D11_StateCache_SetViewMatrix(view);
    (void)Graphics_D3D11_StateCache_SetProjectionMatrix(projection);
    return;
  }
  D3DMATRIX v, p;
  for (int i = 0; i < 16; ++i) {
    // Row by row, without transposing: i = 6 reads row 1, column 2.
    v.m[static_cast<size_t>(i)] = view.m[i / 4][i % 4];
    p.m[static_cast<size_t>(i)] = projection.m[i / 4][i % 4];
  }
  EXPECT_EQ(D3D9Api_SetTransform(kD3DTS_VIEW, &v), kD3D_OK);
  EXPECT_EQ(D3D9Api_SetTransform(kD3DTS_PROJECTION, &p), kD3D_OK);
}

// The number returned is a device slot on Direct3D 11 and a core light handle on Direct3D 9;
// ClearLights reads lights_ the same way. On Direct3D 9, add lights before Redraw, because the
// shaders are selected there.
int ModelPaths::AddLight(const LIGHTPARAM& light) {
  if (OnD3D11()) {
    (void)SetLightingEnable(1);  // Always 0: the switch is stored as given.
    // Slots run 0, 1, 2 and so on without gaps, because lights_ is only ever emptied as a whole.
    const int slot = static_cast<int>(lights_.size());
    // The device made by the fixture is there.
    (void)Graphics_D3D11_StateCache_SetLight(slot, light);
    (void)Graphics_D3D11_StateCache_SetLightEnable(slot, 1);
    lights_.push_back(slot);
    return slot;
  }
  g_GraphicsCore.lightingOff = 0;
  const int handle = CreateDirectionalLight(0, 0, 1);
  auto* data = const_cast<LIGHTDATA*>(GetLightData(handle));
  if (!data) return -1;
  // Replaces all the parameters, so the direction given at creation does not last and the light
  // may be of another type. They are written directly, so the changed mark is set by hand.
  data->param = light;
  data->changed = 1;
  lights_.push_back(handle);
  return handle;
}

int ModelPaths::LightFromBehindTheCamera(const float (&diffuse)[3], const float (&specular)[3]) {
  LIGHTPARAM light{};
  light.type = kLightDirectional;
  std::copy_n(diffuse, 3, light.diffuse);
  std::copy_n(specular, 3, light.specular);
  light.diffuse[3] = light.specular[3] = 1;
  // Shines along +z, the way the default camera at z = -6 looks, so faces turned towards that
  // camera are lit.
  light.direction[2] = 1;
  return AddLight(light);
}

// Emptying the list makes the next Direct3D 11 light start at slot 0 again. The lighting switch
// that AddLight turned on is not set back here.
void ModelPaths::ClearLights() {
  for (const int light : lights_) {
    if (OnD3D11()) {
      (void)Graphics_D3D11_StateCache_SetLightEnable(light, 0);  // The device made by the fixture is there.
    } else {
      (void)DeleteLight(light);  // Each light was made by this fixture; one gone already needs nothing.
    }
  }
  lights_.clear();
}

HandleValue ModelPaths::Draw(const ModelSpec& spec, HandleValue* baseOut) {
  const HandleValue base = MakeModelBase(spec);
  const HandleValue model = MakeModel(base, spec);
  EXPECT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  if (baseOut) *baseOut = base;
  Redraw(model);
  if (OnD3D9() && Shaders()) {
    // Shows that the draw did not fall back to the fixed-function pipeline. The count covers every
    // model shader held so far, so one made by an earlier draw also satisfies it.
    EXPECT_GT(ModelShadersMade(), 0) << "drawn through the model shaders";
  }
  return model;
}

void ModelPaths::Redraw(HandleValue model) {
  // Lights or shadow maps may have changed since the last draw, so the shaders are selected
  // afresh.
  if (OnD3D9()) Select();
  Clear();
  MV1_SetPendingMeshDraw(Model(model));
  EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
}

// Both back ends start from opaque black and depth 1, the far end, so the first surface drawn at a
// pixel passes a less-or-equal depth test.
void ModelPaths::Clear() {
  if (OnD3D9()) {
    EXPECT_EQ(D3D9Api_Clear(0, nullptr, 3, 0xFF000000, 1.0f, 0), kD3D_OK);  // Target and depth, inside the viewport.
    return;
  }
  const float black[4] = {0, 0, 0, 1};
  D3D11Api_ClearRenderTargetView(view_, black);
  D3D11Api_ClearDepthStencilView(g_D3D11DepthBuffer.view, kD3D11_CLEAR_DEPTH, 1.0f, 0);
}

// The fixture resets neither counter itself, so what one draw adds is the difference between two
// readings.
int64_t ModelPaths::DrawCount() const { return OnD3D11() ? MV1_D3D11_DrawCount() : g_GraphicsSystem.drawCallCount; }

std::vector<uint32_t> ModelPaths::Pixels() {
  std::vector<uint32_t> out;
  if (OnD3D11()) {
    out = d3d11_test::ReadPixels(target_);
  } else {
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC desc;
    EXPECT_EQ(D3DApi_GetDesc(back_, &desc), kD3D_OK);
    // GetRenderTargetData needs a system-memory surface of the same size and format as the back
    // buffer, so the whole buffer is copied although only its top left kSize square is read.
    EXPECT_EQ(D3D9Api_CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL::SYSTEMMEM, &copy),
              kD3D_OK);
    EXPECT_EQ(D3D9Api_GetRenderTargetData(back_, copy), kD3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D9Api_Surface_LockRect(copy, &locked, nullptr, kD3DLOCK_READONLY), kD3D_OK);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // Rows are Pitch bytes apart, which can be more than the width times 4.
        const uint8_t* p = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
        // Memory holds blue, green, red: bytes 33 22 11 give 0x112233FF. Red is on top here,
        // unlike in MakeGraph's texels, and alpha is always written as 0xFF.
        out.push_back(uint32_t{p[2]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[0]} << 8 | 0xFF);
      }
    EXPECT_EQ(D3D9Api_Surface_UnlockRect(copy), kD3D_OK);
    (void)D3DApi_Release(copy);  // The reference count left is the other holders' business.
  }
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // A parameterised test's name contains a slash, which would read as a directory in a file name.
  // The running number keeps several pictures from one test apart.
  std::replace(name.begin(), name.end(), '/', '_');
  Save(out, name + "_" + std::to_string(++pictures_), kSize);
  return out;
}

// The point must project inside the picture, since nothing is clamped. Fractions are cut off: with
// kSize 64, (10.7, 3.2) reads index 3 * 64 + 10 = 202.
uint32_t ModelPaths::At(const std::vector<uint32_t>& pixels, const float (&point)[3]) {
  const auto at = ::test::model::Project(point);
  return pixels[static_cast<size_t>(static_cast<int>(at[1]) * kSize + static_cast<int>(at[0]))];
}

void ModelPaths::DeviceStates() {
  std::array<std::array<int, 3>, kD3D9CacheSamplers> address{};
  EXPECT_EQ(Graphics_D3D9_StateCache_SetDefault(kSize, kSize, back_, address), 0);
  Camera({0, 0, -6}, {0, 0, 0});
  EXPECT_EQ(Graphics_D3D9_StateCache_SetLightingEnable(0), 0);
  // The call above sets the device's switch and this the core's flag. Select reads the flag, so it
  // must be set first.
  g_GraphicsCore.lightingOff = 1;
  Select();
  // The scenes are drawn into the top left 64 x 64 pixels of the back buffer.
  D3DVIEWPORT9 viewport{0, 0, kSize, kSize, 0, 1};
  EXPECT_EQ(D3D9Api_SetViewport(&viewport), kD3D_OK);
}

void ModelPaths::Select() {
  D3D9ShaderSelectionInput input;
  input.lighting = g_GraphicsCore.lightingOff ? 0 : 1;
  const LIGHTPARAM* lights[kMaxDeviceLights];
  const int count = GetEnabledLights(lights, kMaxDeviceLights);
  // Only the first six enabled lights take part in the selection; with eight enabled, the last two
  // are left out.
  for (int i = 0; i < count && i < 6; ++i) input.kinds[static_cast<size_t>(i)] = lights[i]->type;
  input.drawing_shadow_map = g_ShadowMaps.drawingActive;
  input.shadow_maps = g_ShadowMaps.use[0] > 0 || g_ShadowMaps.use[1] > 0 || g_ShadowMaps.use[2] > 0;
  Graphics_D3D9_Shader_UpdateSelection(input);
}

// Counts the non-null entries over all the shader tables, so 0 means that no model shader has been
// made.
int ModelPaths::ModelShadersMade() {
  int made = 0;
  for (const auto& table : g_D3D9ModelShaders.objects)
    for (const auto* shader : table) made += shader != nullptr;
  return made;
}

}  // namespace ReZev::model_test
