// Shader, buffer and shadow-map handles, the user shader settings and the render-target slots.
#include "library/graphics/shaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics_fixture.h"
#include "library/base/async_load.h"
#include "library/base/memory.h"
#include "library/base/traced_lock.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"
#include "library/image/image_loaders.h"
#include "library/system/library.h"

namespace ReZev {
namespace {

// Checks shader, buffer and shadow-map handles together with the global drawing state they change,
// without a real GPU. Tests start on the software graphics of the base fixture; those that need a
// device put their own functions into the `g_D3D11BackEnd` table and make that back end the active
// one. Calls then go through the library's public functions, and the results are read back from
// globals such as `g_GraphicsCore`, `g_DrawSettings`, `g_ShadowMaps` and `g_Transform`. `TearDown`
// resets the table, the active system and the shader flag; a test that alters other device globals
// puts them back itself.
class Shaders : public testing::SoftwareGraphics {
 protected:
  // A GPU back end that has a device with programmable shaders and keeps the kind of each shader made.
  void UseFakeDevice() {
    g_D3D11BackEnd.IsDeviceCreated = [] { return 1; };
    g_D3D11BackEnd.Shader_Create = [](int handle, int kind, const void*, int, int, int) {
      GetShaderData(handle, 1)->kind = kind;
      return 0;
    };
    g_ActiveGraphicsSystem = kGraphicsD3D11;
    g_GraphicsCore.shadersUsable = 1;
  }
  void TearDown() override {
    // Clearing the whole table also drops functions that a test installed by itself. It comes
    // before the base teardown, so that one runs with the software system selected and cannot
    // reach a fake.
    g_D3D11BackEnd = {};
    g_ActiveGraphicsSystem = kGraphicsSoftware;
    g_GraphicsCore.shadersUsable = 0;
    SoftwareGraphics::TearDown();
  }

  // A buffer of `count` elements of `stride` bytes, as the code that makes buffers leaves it.
  static HandleValue MakeBuffer(int type, int stride, int count) {
    // `type` must be a handle type whose data is a `USERBUFFERDATA`, because the pointer is cast
    // without a check.
    const HandleValue handle = CreateHandle(type, 0, -1);
    auto* buffer = reinterpret_cast<USERBUFFERDATA*>(LookupHandleNoLock(handle));
    buffer->stride = stride;
    buffer->count = count;
    // The cast makes the multiplication run in `size_t` instead of `int`. The zero fill lets a
    // test tell bytes that were never written from copied ones.
    buffer->elements = MemAllocZero(static_cast<size_t>(stride) * count);
    return handle;
  }
};

TEST_F(Shaders, UserShadersMustBeOfTheirKindAndAreForgottenWithTheirHandle) {
  // The fakes ignore the code pointer and its size, so these bytes need not form a valid shader.
  const unsigned char code[8] = {};
  // This has to run before `UseFakeDevice`, while the software system is still active.
  EXPECT_EQ(CreateShaderHandle(kShaderPixel, code, sizeof code, 0, 0, 0), -1) << "no device";
  UseFakeDevice();
  const HandleValue vertex = CreateShaderHandle(kShaderVertex, code, sizeof code, 0, 0, 0);
  const HandleValue pixel = CreatePixelShaderFromCode(code, sizeof code);
  ASSERT_GT(vertex, 0);
  ASSERT_GT(pixel, 0);
  // A shader of the wrong kind is refused and the setting stays 0, so the next check would catch a
  // handle stored before its kind is tested.
  EXPECT_EQ(SetUserPixelShader(vertex), -1);
  EXPECT_EQ(g_GraphicsCore.userPixelShader, 0);
  EXPECT_EQ(SetUserPixelShader(pixel), 0);
  EXPECT_EQ(SetUserVertexShader(vertex), 0);
  EXPECT_EQ(g_GraphicsCore.userPixelShader, pixel);
  // Handle 0 is accepted and means no user shader.
  EXPECT_EQ(SetUserVertexShader(0), 0);
  EXPECT_EQ(g_GraphicsCore.userVertexShader, 0);
  (void)DeleteHandle(pixel);  // the handle goes either way; it fails only when already gone
  // Deleting the handle also clears the setting that named it, so later draws cannot refer to a
  // dead handle.
  EXPECT_EQ(g_GraphicsCore.userPixelShader, 0);
  // A device that cannot make the shader leaves no handle behind.
  g_D3D11BackEnd.Shader_Create = [](int, int, const void*, int, int, int) { return -1; };
  EXPECT_EQ(CreateShaderHandle(kShaderPixel, code, sizeof code, 0, 0, 0), -1);
}

TEST_F(Shaders, WithAsynchronousLoadingOnAShaderIsMadeOnALoaderThread) {
  // The order matters: set up, start the threads, then switch asynchronous loading on. The end of
  // the test undoes this in reverse.
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(StartASyncLoadThreads(2), 0);
  UseFakeDevice();
  // Static because a lambda without captures can write only to such a variable. The -1 differs
  // from both values of the flag, so a function that was never called shows up.
  static int made_on_loader = -1;
  // Installed after `UseFakeDevice`, which would otherwise overwrite it with its own
  // `Shader_Create`.
  g_D3D11BackEnd.Shader_Create = [](int handle, int kind, const void*, int, int, int onLoaderThread) {
    made_on_loader = onLoaderThread;
    GetShaderData(handle, 1)->kind = kind;
    return 0;
  };
  (void)SetASyncLoadEnabled(1);  // always 0
  const unsigned char code[8] = {};
  const HandleValue pixel = CreatePixelShaderFromCode(code, sizeof code);
  // The handle is handed out before the shader is known to be made, so a positive value says
  // nothing yet about success.
  ASSERT_GT(pixel, 0);
  const SHADERDATA* shader = GetShaderData(pixel);  // Waits for the job.
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->kind, kShaderPixel);
  // Read only after `GetShaderData` has waited for the job; earlier, the loader thread might not
  // have written it yet.
  EXPECT_EQ(made_on_loader, 1);
  EXPECT_EQ(SetUserPixelShader(pixel), 0);
  // A creation that fails on the loader thread leaves no handle.
  g_D3D11BackEnd.Shader_Create = [](int, int, const void*, int, int, int) { return -1; };
  // The returned value is not checked, since the failure comes later on the loader thread. It
  // shows in the lookup, which waits and then finds no data.
  const HandleValue failed = CreatePixelShaderFromCode(code, sizeof code);
  EXPECT_EQ(GetShaderData(failed), nullptr);
  // always 0
  (void)SetASyncLoadEnabled(0);
  (void)CloseASyncLoadThreads();
  (void)TermASyncLoad();  // refused only when never set up
}

TEST_F(Shaders, TextureSlotsTakeGraphsAndShadowMapsOnly) {
  GRAPHCREATEPARAM param{};
  param.bitDepth = 32;
  const HandleValue graph = CreateEmptyGraphHandle(&param, 8, 8, 0, 0, 0, 0, 0);
  const HandleValue shadow = CreateHandle(kHandleTypeShadowMap, 0, -1);
  ASSERT_GT(graph, 0);
  ASSERT_GT(shadow, 0);
  // Slots run from 0 to 15: 15 is accepted below, while 16 and -1 are refused.
  EXPECT_EQ(SetShaderTextureSlot(3, graph), 0);
  EXPECT_EQ(SetShaderTextureSlot(15, shadow), 0);
  EXPECT_EQ(g_GraphicsCore.userTextures[15], shadow);
  EXPECT_EQ(SetShaderTextureSlot(16, graph), -1);
  EXPECT_EQ(SetShaderTextureSlot(-1, graph), -1);
  EXPECT_EQ(SetShaderTextureSlot(4, 12345), -1);
  // A graph of -1 empties the slot and succeeds, unlike the unknown handle 12345. The empty slot
  // is stored as 0, not as -1.
  EXPECT_EQ(SetShaderTextureSlot(3, -1), 0);
  EXPECT_EQ(g_GraphicsCore.userTextures[3], 0);
}

TEST_F(Shaders, BufferDataMustFitTheBufferAndReachesTheDevice) {
  // The vertex buffer holds 8 * 4 = 32 bytes and the index buffer 2 * 6 = 12. Both source arrays
  // have 64, so a copy that runs past a buffer still reads valid source memory.
  const HandleValue vertices = MakeBuffer(kHandleTypeVertexBuffer, 8, 4);
  const HandleValue indices = MakeBuffer(kHandleTypeIndexBuffer, 2, 6);
  const std::vector<unsigned char> data(64, 0xAB);
  // Start 1 and count 3 are in elements: bytes 8 to 31 are written and bytes 0 to 7 stay zero.
  EXPECT_EQ(SetVertexBufferData(1, data.data(), 3, vertices), 0) << "up to the last element";
  const auto* buffer = reinterpret_cast<const USERBUFFERDATA*>(LookupHandleNoLock(vertices));
  const auto* bytes = static_cast<const unsigned char*>(buffer->elements);
  EXPECT_EQ(bytes[7], 0);
  EXPECT_EQ(bytes[8], 0xAB);
  EXPECT_EQ(bytes[31], 0xAB);
  std::vector<unsigned char> other(64, 0xCD);
  // 2 + 3 = 5 elements is one more than the buffer has. Byte 16 is where this range would begin,
  // so it would turn to 0xCD if even a part were copied.
  EXPECT_EQ(SetVertexBufferData(2, other.data(), 3, vertices), -1);
  EXPECT_EQ(bytes[16], 0xAB) << "a refused range copies nothing";
  EXPECT_EQ(SetVertexBufferData(-1, other.data(), 1, vertices), -1);
  EXPECT_EQ(SetVertexBufferData(0, other.data(), 1, indices), -1) << "an index buffer is no vertex buffer";
  // 0 + 6 fills the buffer exactly, which is still allowed.
  EXPECT_EQ(SetIndexBufferData(0, other.data(), 6, indices), 0);
  // On a GPU back end whose write fails the call fails too.
  g_ActiveGraphicsSystem = kGraphicsD3D11;
  g_D3D11BackEnd.IndexBuffer_SetData = [](USERBUFFERDATA*, int, const void*, int) { return -1; };
  EXPECT_EQ(SetIndexBufferData(0, data.data(), 1, indices), -1);
}

TEST_F(Shaders, RenderTargetSlotZeroIsTheDrawTargetAndOtherSlotsNeedTheGpu) {
  GRAPHCREATEPARAM param{};
  param.bitDepth = 32;
  const HandleValue target = CreateEmptyGraphHandle(&param, 40, 30, 0, 0, 0, 0, 0);
  ASSERT_GT(target, 0);
  ASSERT_EQ(SetRenderTargetSlot(0, target, 0, 0), 0);
  EXPECT_EQ(GetDrawTarget(), target);
  DrawRect area{};
  EXPECT_EQ(GetDrawClipArea(&area), 0);
  // The clip area follows the new target's size of 40 by 30, so no separate clip call is needed
  // after the switch.
  EXPECT_EQ(area.x2, 40);
  EXPECT_EQ(area.y2, 30);
  EXPECT_EQ(SetRenderTargetSlot(1, target, 0, 0), -1);
  EXPECT_EQ(SetRenderTargetSlot(0, target, 0, 1), -1) << "a mip level needs the GPU";
  EXPECT_EQ(SetRenderTargetSlot(8, target, 0, 0), -1);
}

TEST_F(Shaders, ARenderTargetTheDeviceRefusesLeavesTheSlotAsItWas) {
  UseFakeDevice();
  g_D3D11BackEnd.SetRenderTargetSlot = [](int, int, int, int) { return -1; };
  g_HardwareGraphicsReady = 1;
  const int slots = g_GraphicsDeviceCaps.renderTargetCount;
  // With four targets, slot 2 is within the device's range, so its refusal below is not due to the
  // slot number. The old count is kept because `TearDown` does not restore it.
  g_GraphicsDeviceCaps.renderTargetCount = 4;
  // A copy, not a reference; a reference would change along with the settings and the comparisons
  // would prove nothing.
  const DRAWSETTINGS before = g_DrawSettings;
  EXPECT_EQ(SetRenderTargetSlot(2, 12345, 1, 2), -1);
  EXPECT_EQ(SetRenderTargetSlot(0, 12345, 3, 1), -1);
  for (int slot : {0, 2}) {
    EXPECT_EQ(g_DrawSettings.renderTarget[slot], before.renderTarget[slot]) << slot;
    EXPECT_EQ(g_DrawSettings.renderTargetFace[slot], before.renderTargetFace[slot]) << slot;
    EXPECT_EQ(g_DrawSettings.renderTargetMip[slot], before.renderTargetMip[slot]) << slot;
  }
  // The draw screen size goes with the target in slot 0, so a refused target must leave it alone
  // too.
  EXPECT_EQ(g_DrawSettings.drawScreenWidth, before.drawScreenWidth);
  EXPECT_EQ(g_DrawSettings.drawScreenHeight, before.drawScreenHeight);
  g_GraphicsDeviceCaps.renderTargetCount = slots;
  g_HardwareGraphicsReady = 0;
}

TEST_F(Shaders, TheTransparentColourReachesGraphsAndTheImageLoader) {
  (void)SetTransparentColor(0x112, 0x34, 0x56);  // A store: always 0.
  // Each component keeps only its low 8 bits: 0x112 becomes 0x12, which gives 0x123456 instead of
  // spilling above the red byte.
  EXPECT_EQ(g_GraphCreationSettings.transparentColor, 0x123456u);
  EXPECT_EQ(imageLoadSettings.transparent_colour, 0x123456u);
}

// The rotation's columns are the light's side, up and forward axes.
Vector3 Column(const Matrix4& m, int c) { return {m.m[0][c], m.m[1][c], m.m[2][c]}; }

// Compares with a tolerance because the axes and corners come out of float arithmetic.
void ExpectVector(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-6);
  EXPECT_NEAR(v.y, y, 1e-6);
  EXPECT_NEAR(v.z, z, 1e-6);
}

TEST_F(Shaders, ALightStraightUpOrDownTakesItsSideFromTheXAxis) {
  const HandleValue shadow = CreateHandle(kHandleTypeShadowMap, 0, -1);
  const SHADOWMAPDATA* map = GetShadowMapData(shadow);
  ASSERT_NE(map, nullptr);
  // The default light shines down: (1, 0, 0) x (0, -1, 0) is (0, 0, -1).
  EXPECT_EQ(map->width, -1);
  ExpectVector(Column(map->lightRotation, 0), 0, 0, -1);
  // Up is forward x side: (0, -1, 0) x (0, 0, -1) = (1, 0, 0).
  ExpectVector(Column(map->lightRotation, 1), 1, 0, 0);
  ExpectVector(Column(map->lightRotation, 2), 0, -1, 0);
  // The direction need not have unit length: (0, 4, 0) is stored as (0, 1, 0). The side flips with
  // it, as (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
  ASSERT_EQ(SetShadowMapLightDirection(shadow, {0, 4, 0}), 0);
  ExpectVector(Column(map->lightRotation, 0), 0, 0, 1);
  ExpectVector(Column(map->lightRotation, 2), 0, 1, 0);
  EXPECT_EQ(SetShadowMapLightDirection(-5, {0, 1, 0}), -1);
}

TEST_F(Shaders, TheLightsProjectionFitsTheBoxIntoTheUnitCube) {
  const HandleValue shadow = CreateHandle(kHandleTypeShadowMap, 0, -1);
  SHADOWMAPDATA* map = GetShadowMapData(shadow);
  ASSERT_EQ(SetShadowMapLightDirection(shadow, {0, 0, 1}), 0);  // Looking along z: the rotation is the identity.
  map->useFirstBox = 1;
  // The three bits of `i` pick the corner's x, y and z: i = 5 is binary 101 and gives (10, 0, 30).
  for (int i = 0; i < 8; ++i) map->boxes[0][i] = {(i & 1) * 10.0f, ((i >> 1) & 1) * 20.0f, (i >> 2) * 30.0f};
  FitShadowMapProjection(map);
  Vector3 near_corner, far_corner;
  // writes its output, read below
  (void)TransformVector3(&near_corner, {0, 0, 0}, map->lightViewProjection);
  (void)TransformVector3(&far_corner, {10, 20, 30}, map->lightViewProjection);
  // x and y span -1 to 1, but depth spans 0 to 1, hence the 0 here for the near corner.
  ExpectVector(near_corner, -1, -1, 0);
  ExpectVector(far_corner, 1, 1, 1);
  // Fitting also replaces the global camera, which is why the end of shadow-map drawing has to
  // restore it. The box's middle in y is 10, so the view moves by -10.
  EXPECT_EQ(g_Transform.mode, kProjectionUser);
  EXPECT_NEAR(g_Transform.view.m[3][1], -10, 1e-6);
}

TEST_F(Shaders, EndingShadowMapDrawingPutsTheCameraBackOnce) {
  const HandleValue shadow = CreateHandle(kHandleTypeShadowMap, 0, -1);
  SHADOWMAPDATA* map = GetShadowMapData(shadow);
  EXPECT_EQ(EndShadowMapDraw(), -1) << "nothing is being drawn";
  // What the start of shadow-map drawing keeps: the current state.
  const DRAWSETTINGS& s = g_DrawSettings;
  // The end of drawing writes these values back, so they must hold the current state before the
  // camera is changed.
  ShadowMapSavedState& saved = map->saved;
  for (int slot = 0; slot < kRenderTargetSlotCount; ++slot) saved.renderTarget[slot] = s.renderTarget[slot];
  saved.useMask = 0;
  saved.fogEnable = 0;
  saved.cameraView = g_Transform.view;
  saved.screenCenterX = 160;
  saved.screenCenterY = 120;
  saved.projectionMode = g_Transform.mode;
  saved.nearZ = g_Transform.nearZ;
  saved.farZ = g_Transform.farZ;
  saved.aspectFactor = g_Transform.aspectFactor;
  saved.fieldOfView = g_Transform.fieldOfView;
  saved.orthoSize = g_Transform.orthoSize;
  saved.projectionSource = g_Transform.projectionSource;
  // Taken before the fit below moves the camera. Projecting one point before and after tests the
  // restored view, projection and centre together.
  const Vector3D centre = WorldToScreenPosD({160, 120, 0});
  map->drawing = 1;
  // Drawing is marked in two places, on the map and in this global record; the end needs both to
  // agree.
  g_ShadowMaps = {1, shadow, {}, 0};
  map->useFirstBox = 1;
  for (int i = 0; i < 8; ++i) map->boxes[0][i] = {(i & 1) * 10.0f, ((i >> 1) & 1) * 20.0f, (i >> 2) * 30.0f};
  FitShadowMapProjection(map);
  ASSERT_EQ(EndShadowMapDraw(), 0);
  const Vector3D again = WorldToScreenPosD({160, 120, 0});
  EXPECT_NEAR(again.x, centre.x, 1e-6);
  EXPECT_NEAR(again.y, centre.y, 1e-6);
  EXPECT_EQ(g_Transform.mode, saved.projectionMode);
  EXPECT_EQ(map->drawing, 0);
  EXPECT_EQ(EndShadowMapDraw(), -1);
}

TEST_F(Shaders, ANewDrawTargetEndsShadowMapDrawing) {
  const HandleValue shadow = CreateHandle(kHandleTypeShadowMap, 0, -1);
  SHADOWMAPDATA* map = GetShadowMapData(shadow);
  // The saved target is the front screen while the new one is the back screen. If drawing ended
  // after the new target was set, the restore would overwrite it and the last check would fail.
  for (int slot = 0; slot < kRenderTargetSlotCount; ++slot) map->saved.renderTarget[slot] = kDrawTargetFrontScreen;
  map->drawing = 1;
  g_ShadowMaps = {1, shadow, {}, 0};
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(map->drawing, 0);
  EXPECT_EQ(g_ShadowMaps.drawingActive, 0);
  EXPECT_EQ(GetDrawTarget(), kDrawTargetBackScreen);
}

TEST_F(Shaders, DrawingIntoAShadowMapThatIsGoneOrNotDrawnEndsAllTheSame) {
  const HandleValue gone = CreateHandle(kHandleTypeShadowMap, 0, -1);
  (void)DeleteHandle(gone);  // the handle goes either way; it fails only when already gone
  const HandleValue idle = CreateHandle(kHandleTypeShadowMap, 0, -1);
  // `gone` has no data left, and `idle` has data but its `drawing` mark is 0. Both report -1, yet
  // both must clear the global mark.
  for (const HandleValue drawn : {gone, idle}) {
    g_ShadowMaps = {1, drawn, {}, 0};
    EXPECT_EQ(EndShadowMapDraw(), -1) << drawn;
    EXPECT_EQ(g_ShadowMaps.drawingActive, 0) << "a mark left set would make every later draw a shadow draw";
  }
  g_ShadowMaps = {1, gone, {}, 0};
  // The failed end inside this call must not make the change of target fail.
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(g_ShadowMaps.drawingActive, 0);
}

TEST_F(Shaders, DeletingTheShadowMapBeingDrawnPutsTheDrawTargetBack) {
  const HandleValue shadow = CreateHandle(kHandleTypeShadowMap, 0, -1);
  SHADOWMAPDATA* map = GetShadowMapData(shadow);
  for (int slot = 0; slot < kRenderTargetSlotCount; ++slot) map->saved.renderTarget[slot] = kDrawTargetBackScreen;
  map->saved.projectionMode = g_Transform.mode;
  map->saved.projectionSource = g_Transform.projectionSource;
  map->saved.cameraView = g_Transform.view;
  // Must come before the drawing marks are set, since a new draw target ends shadow-map drawing.
  // It also makes the current target differ from the saved one, so the restore can be seen.
  ASSERT_EQ(SetDrawTarget(kDrawTargetFrontScreen), 0);
  map->drawing = 1;
  g_ShadowMaps = {1, shadow, {}, 0};
  (void)DeleteHandle(shadow);  // the handle goes either way; it fails only when already gone
  EXPECT_EQ(g_ShadowMaps.drawingActive, 0);
  EXPECT_EQ(GetDrawTarget(), kDrawTargetBackScreen);
}

TEST_F(Shaders, DeletingAShadowMapInUseFreesItsSlotAndTellsItsFlag) {
  const HandleValue shadow = CreateHandle(kHandleTypeShadowMap, 0, -1);
  int deleted = 0;
  // The map keeps this address and writes to it on deletion, so the flag must live at least until
  // then.
  GetShadowMapData(shadow)->deleteNotify = &deleted;
  // Slot 1 is used while slot 0 is empty: `useCount` is the number of slots in use, not the
  // highest index.
  g_ShadowMaps.use[1] = shadow;
  g_ShadowMaps.useCount = 1;
  (void)DeleteHandle(shadow);  // the handle goes either way; it fails only when already gone
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(g_ShadowMaps.use[1], 0);
  EXPECT_EQ(g_ShadowMaps.useCount, 0);
  EXPECT_EQ(GetShadowMapData(shadow), nullptr);
  g_ShadowMaps = {};
}

}  // namespace
}  // namespace ReZev
