// VertexBuffer and IndexBuffer handles get their Direct3D 9 buffers when the device is made again, holding what the
// handles keep, and later writes reach them.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "library/base/async_load.h"
#include "library/base/handle.h"
#include "library/base/memory.h"
#include "library/base/traced_lock.h"
#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_device.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/shaders.h"
#include "library/window/window_state.h"
#include "platform/gpu/gpu.h"
#include "support/loader_thread.h"
#include "support/x_display.h"

namespace ReZev {
namespace {

constexpr int kOlderDevice = 1;

// A buffer handle as the graphics core keeps one: `count` elements of `stride` bytes, numbered from `first`.
HandleValue MakeBuffer(int type, int stride, int count, uint8_t first) {
  const HandleValue handle = CreateHandle(type, 0, -1);
  auto* buffer = reinterpret_cast<USERBUFFERDATA*>(LookupHandleNoLock(handle));
  if (!buffer) return -1;
  buffer->stride = stride;
  buffer->count = count;
  buffer->elements = MemAlloc(static_cast<size_t>(stride) * count);
  for (int i = 0; i < stride * count; ++i) static_cast<uint8_t*>(buffer->elements)[i] = static_cast<uint8_t>(first + i);
  return handle;
}

IDirect3DBuffer9* DeviceBuffer(HandleValue handle) {
  auto* buffer = reinterpret_cast<USERBUFFERDATA*>(LookupHandleNoLock(handle));
  if (!buffer || !buffer->platform) return nullptr;
  return static_cast<IDirect3DBuffer9*>(buffer->platform->objects[0]);
}

// The device buffer's bytes, or none when the handle has no device buffer.
std::vector<uint8_t> DeviceBytes(HandleValue handle) {
  IDirect3DBuffer9* device = DeviceBuffer(handle);
  if (!device) return {};
  auto* buffer = reinterpret_cast<USERBUFFERDATA*>(LookupHandleNoLock(handle));
  void* data = nullptr;
  const auto size = static_cast<uint32_t>(buffer->stride * buffer->count);
  if (D3D9Api_LockBuffer(device, 0, size, &data, 0) != kD3D_OK) return {};
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  EXPECT_EQ(D3D9Api_UnlockBuffer(device), kD3D_OK);
  return bytes;
}

std::vector<uint8_t> Kept(HandleValue handle) {
  auto* buffer = reinterpret_cast<USERBUFFERDATA*>(LookupHandleNoLock(handle));
  const auto* bytes = static_cast<const uint8_t*>(buffer->elements);
  return {bytes, bytes + buffer->stride * buffer->count};
}

class D3D9UserBuffers : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
    D3D9Api_SetShadersOff(ShadersOff() ? 1 : 0);
    static int window = 0;
    g_WindowModuleState.main_window = &window;
    g_WindowModuleState.windowed = 1;
    g_WindowModuleState.active = 1;
    (void)SetMainScreenSizeValue(32, 32);  // A store: always 0.
    g_GraphicsSystem.colorBits = 32;
    (void)MemImg_SetScreenColorType(1);  // A store: always 0.
    ASSERT_EQ(SetUseHardwareDrawing(1), 0);
    ASSERT_EQ(SetGraphicsDeviceKind(kOlderDevice), 0);
    ASSERT_EQ(InitializeGraphics(), 0);
    ASSERT_EQ(g_ActiveGraphicsSystem, kGraphicsD3D9);
    started_ = true;
  }
  void TearDown() override {
    if (started_) (void)TerminateGraphics();  // Ends what is there; always 0.
    D3D9Api_SetShadersOff(0);
  }
  bool ShadersOff() const { return GetParam(); }
  ::test::XDisplay x_{32, 32};
  bool started_ = false;
};

// What a device with vertex shaders made of the four buffers.
void CheckBuffers(HandleValue vertices, HandleValue indices16, HandleValue indices32, HandleValue vertices3D) {
  for (const HandleValue h : {vertices, indices16, indices32, vertices3D}) {
    ASSERT_NE(DeviceBuffer(h), nullptr);
    EXPECT_EQ(DeviceBytes(h), Kept(h));
  }
  EXPECT_EQ(DeviceBuffer(indices16)->format, D3DFORMAT::INDEX16);
  EXPECT_EQ(DeviceBuffer(indices32)->format, D3DFORMAT::INDEX32);
  EXPECT_EQ(DeviceBuffer(vertices)->fvf, 0u) << "drawn through a declaration";
  EXPECT_EQ(DeviceBuffer(vertices3D)->fvf, 0x2D2u) << "the library's 3D vertex";

  const uint8_t changed[20 * 2] = {9, 8, 7, 6, 5};
  ASSERT_EQ(SetVertexBufferData(1, changed, 2, vertices), 0);
  const std::vector<uint8_t> bytes = DeviceBytes(vertices);
  ASSERT_EQ(bytes.size(), 80u);
  EXPECT_EQ(std::memcmp(bytes.data() + 20, changed, sizeof changed), 0) << "the write reached the device buffer";
  EXPECT_EQ(bytes[0], 1) << "the first element stays";
  EXPECT_EQ(SetVertexBufferData(3, changed, 2, vertices), -1) << "a range past the end";
}

TEST_P(D3D9UserBuffers, ANewDeviceMakesTheBuffersWithTheirKeptElements) {
  const HandleValue vertices = MakeBuffer(kHandleTypeVertexBuffer, 20, 4, 1);
  const HandleValue indices16 = MakeBuffer(kHandleTypeIndexBuffer, 2, 6, 100);
  const HandleValue indices32 = MakeBuffer(kHandleTypeIndexBuffer, 4, 3, 200);
  const HandleValue vertices3D = MakeBuffer(kHandleTypeVertexBuffer, 48, 2, 7);
  ASSERT_NE(vertices, -1);
  EXPECT_TRUE(DeviceBytes(vertices).empty()) << "nothing makes a buffer before the device is made again";

  platform::gpu::ForceDeviceLoss();
  Graphics_Hardware_CheckDeviceLost();
  ASSERT_EQ(D3D9Api_IsDeviceCreated(), 1);
  if (ShadersOff()) {
    // Without vertex shaders nothing could read them.
    for (const HandleValue h : {vertices, indices16, indices32, vertices3D}) EXPECT_TRUE(DeviceBytes(h).empty());
  } else {
    CheckBuffers(vertices, indices16, indices32, vertices3D);
  }
  for (const HandleValue h : {vertices, indices16, indices32, vertices3D})
    (void)DeleteHandle(h);  // the handle goes either way; it fails only when already gone
}

std::atomic<HandleValue> loader_buffer{-1};
std::atomic<int> loader_result{1};
std::atomic<int> loader_done{0};
std::atomic<bool> loader_held_gpu{false};
const uint8_t kLoaderBytes[40] = {21, 22, 23, 24, 25, 26, 27, 28};

void SetFromLoader(ASyncLoadJob*) {
  loader_result = IsASyncLoadThread() ? SetVertexBufferData(2, kLoaderBytes, 2, loader_buffer) : 1;
  loader_held_gpu = SDL_GL_GetCurrentContext() != nullptr;  // The GPU context was taken to this thread.
  loader_done = 1;
}

// A loader thread's write reaches the device buffer through the main thread, which keeps the GPU to itself.
TEST_P(D3D9UserBuffers, ALoaderThreadsWriteReachesTheDeviceThroughTheMainThread) {
  if (ShadersOff()) GTEST_SKIP() << "without vertex shaders there is no device buffer";
  const HandleValue vertices = MakeBuffer(kHandleTypeVertexBuffer, 20, 4, 1);
  platform::gpu::ForceDeviceLoss();
  Graphics_Hardware_CheckDeviceLost();
  ASSERT_NE(DeviceBuffer(vertices), nullptr);

  loader_buffer = vertices;
  ASSERT_TRUE(test::RunOnALoaderThread(SetFromLoader, loader_done));
  EXPECT_EQ(loader_result, 0);
  EXPECT_FALSE(loader_held_gpu) << "only the main thread uses the GPU";
  const std::vector<uint8_t> bytes = DeviceBytes(vertices);
  ASSERT_EQ(bytes.size(), 80u);
  EXPECT_EQ(std::memcmp(bytes.data() + 40, kLoaderBytes, sizeof kLoaderBytes), 0);
  // The main thread still draws.
  EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  ASSERT_EQ(DrawFillBox(0, 0, 8, 8, 0x00ff8040), 0);
  EXPECT_EQ(GetDrawTargetPixel(3, 3) & 0xffffff, 0xff8040);
  (void)DeleteHandle(vertices);  // the handle goes either way; it fails only when already gone
}

INSTANTIATE_TEST_SUITE_P(ShadersOnAndOff, D3D9UserBuffers, ::testing::Bool());

}  // namespace
}  // namespace ReZev
