/*
 * Runs the Direct3D 11 layer on a virtual X display: objects are created, counted, mapped, copied
 * and released, and their bytes read back. The fixture loads the libraries, makes the factory and
 * then the device, and undoes this after the test. The counts per object kind follow the layer's
 * own create and release calls, not the lifetime of the object, which a binding or a view can
 * prolong. The calls ending in _ASync take a last argument: 0 runs them at once, 1 posts them to
 * the main thread, which must be serving requests while the loader thread waits for the result.
 */
#include "library/d3d11/d3d11_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "library/base/async_load.h"
#include "library/base/traced_lock.h"
#include "platform/gpu/gpu.h"
#include "support/x_display.h"

namespace ReZev {
namespace {

class D3D11Layer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      // A missing display fails the test where one is required and skips it elsewhere; both macros
      // return from SetUp, so the device steps below are not reached.
      if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
    // The device comes last because its creation fails with -1 while the library is not loaded.
    ASSERT_EQ(D3D11Api_LoadD3D11DLL(), 0);
    ASSERT_EQ(D3D11Api_LoadDXGIDLL(1), 0);
    ASSERT_EQ(D3D11Api_CreateDXGIFactory(1), 0);
    ASSERT_EQ(D3D11Api_CreateDevice(), 0);
  }
  // GoogleTest calls this even after SetUp failed or skipped, so these calls can also meet a layer
  // of which nothing, or just a part, was set up.
  void TearDown() override {
    // Tear-down, which reports nothing a test reads.
    (void)D3D11Api_ReleaseDevice();
    (void)D3D11Api_FreeD3D11DLL();
    (void)D3D11Api_FreeDXGIDLL(1);
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the display outlives the
  // device that uses it.
  test::XDisplay x_{64, 64};
};

// One mip level, one array slice and one sample, for use as a shader resource without CPU access;
// tests change single fields afterwards.
D3D11_TEXTURE2D_DESC TextureDesc(uint32_t width, uint32_t height, DXGI_FORMAT format = DXGI_FORMAT::R8G8B8A8_UNORM) {
  return {width, height, 1, 1, format, 1, 0, D3D11_USAGE::DEFAULT, kD3D11_BIND_SHADER_RESOURCE, 0, 0};
}

TEST_F(D3D11Layer, OnlySuccessfulCreationsCountAndEveryReleaseLowersTheCount) {
  EXPECT_EQ(D3D11Api_IsDeviceCreated(), 1);
  EXPECT_EQ(D3D11Api_GetFeatureLevel(), 0xb000u);
  ID3D11Buffer* buffer = nullptr;
  const D3D11_BUFFER_DESC empty{0, D3D11_USAGE::DEFAULT, kD3D11_BIND_VERTEX_BUFFER, 0};
  EXPECT_NE(D3D11Api_CreateBuffer(&empty, nullptr, &buffer), kS_OK);
  ID3D11Texture2D* texture = nullptr;
  auto compressed = TextureDesc(4, 4, DXGI_FORMAT::BC1_UNORM);
  EXPECT_NE(D3D11Api_CreateTexture2D(&compressed, nullptr, &texture), kS_OK);  // GL lacks it: refused.
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Buffer), 0);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Texture2D), 0);

  const D3D11_BUFFER_DESC desc{16, D3D11_USAGE::DYNAMIC, kD3D11_BIND_VERTEX_BUFFER, 0};
  ASSERT_EQ(D3D11Api_CreateBuffer(&desc, nullptr, &buffer), kS_OK);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Buffer), 1);

  // A binding holds a reference: the release lowers the count, and the buffer lives on for the binding.
  (void)D3DApi_AddRef(buffer);  // The new reference count is not needed.
  // The references go from 1 at creation to 2 with the added one and back to 1 here, while the
  // object count drops to 0 at once.
  EXPECT_EQ(D3D11Api_ReleaseBuffer(buffer), 1u);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Buffer), 0);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Mapping and filling the buffer shows that it is still alive although it is no longer counted.
  ASSERT_EQ(D3D11Api_Map(buffer, 0, D3D11_MAP::WRITE_DISCARD, 0, &mapped), kS_OK);
  std::memset(mapped.pData, 7, 16);
  (void)D3D11Api_Unmap_ASync(buffer, 0, 0);  // Not what this test checks.
  EXPECT_EQ(D3DApi_Release(buffer), 0u);
}

TEST_F(D3D11Layer, TheFormatSurveySeesOnlyWhatTheGpuKeeps) {
  const struct {
    DXGI_FORMAT format;
    uint32_t support;  // 0: refused.
  } kCases[] = {
      {DXGI_FORMAT::R8G8B8A8_UNORM, kD3D11_FORMAT_SUPPORT_TEXTURE2D | kD3D11_FORMAT_SUPPORT_RENDER_TARGET},
      {DXGI_FORMAT::B8G8R8A8_UNORM, kD3D11_FORMAT_SUPPORT_TEXTURE2D | kD3D11_FORMAT_SUPPORT_RENDER_TARGET},
      {DXGI_FORMAT::D16_UNORM, kD3D11_FORMAT_SUPPORT_TEXTURE2D | kD3D11_FORMAT_SUPPORT_DEPTH_STENCIL},
      {DXGI_FORMAT::BC3_UNORM, 0},
      {DXGI_FORMAT::UNKNOWN, 0},
  };
  for (const auto& c : kCases) {
    // Starts at a value that no case expects, so a refused format must store 0 and not leave the
    // output alone.
    uint32_t support = 99;
    EXPECT_EQ(D3D11Api_CheckFormatSupport(c.format, &support), c.support ? kS_OK : kE_FAIL)
        << static_cast<int>(c.format);
    EXPECT_EQ(support, c.support) << static_cast<int>(c.format);
  }
}

TEST_F(D3D11Layer, ATextureMapsBackItsPixelsExactly) {
  // The pitch is 5 * 4 + 4 = 24 bytes, so a source row ends in 4 bytes of padding that must not
  // end up in the texture.
  constexpr uint32_t kWidth = 5, kHeight = 3, kPitch = kWidth * 4 + 4;
  std::vector<unsigned char> image(kPitch * kHeight);
  // The factor 7 is odd, so the 72 bytes are all different and a shifted row or pixel cannot match
  // by chance.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7 + 3);
  const auto desc = TextureDesc(kWidth, kHeight);
  const D3D11_SUBRESOURCE_DATA data{image.data(), kPitch, 0};
  ID3D11Texture2D* texture = nullptr;
  ASSERT_EQ(D3D11Api_CreateTexture2D(&desc, &data, &texture), kS_OK);

  // One pixel changed through a box.
  const unsigned char pixel[4] = {1, 2, 3, 4};
  // Left 4, top 2, front 0, right 5, bottom 3, back 1, with the far edges excluded: the single
  // pixel at x 4, y 2.
  const D3D11_BOX box{4, 2, 0, 5, 3, 1};
  D3D11Api_UpdateSubresource(texture, 0, &box, pixel, 4, 0);
  // The same change in the expected image: row 2 starts at byte 48 and pixel 4 lies 16 bytes
  // further, at 64.
  std::memcpy(&image[2 * kPitch + 16], pixel, 4);

  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(D3D11Api_Map(texture, 0, D3D11_MAP::READ, 0, &mapped), kS_OK);
  EXPECT_EQ(D3D11Api_Map(texture, 0, D3D11_MAP::READ, 0, &mapped), kE_INVALIDARG);  // Already mapped.
  // The second map was refused and must have left the mapping intact, for the rows are read
  // through it. They are compared one by one, 20 bytes each, because the mapped pitch need not be
  // 24.
  for (uint32_t y = 0; y < kHeight; ++y) {
    EXPECT_EQ(std::memcmp(static_cast<const unsigned char*>(mapped.pData) + y * mapped.RowPitch, &image[y * kPitch],
                          kWidth * 4),
              0)
        << "row " << y;
  }
  (void)D3D11Api_Unmap_ASync(texture, 0, 0);  // Not what this test checks.
  EXPECT_EQ(D3D11Api_ReleaseTexture2D(texture), 0u);
}

TEST_F(D3D11Layer, MultisampleRequestsComeDownToWhatTheDriverTakes) {
  const auto most = static_cast<uint32_t>(platform::gpu::MaxSamples());
  ASSERT_GE(most, 2u);
  uint32_t samples = 1, quality = 5;
  EXPECT_EQ(D3D11Api_CheckMultisampleQualityLevels(DXGI_FORMAT::R8G8B8A8_UNORM, &samples, &quality, 1), 0);
  EXPECT_EQ(quality, 0u);

  samples = most * 4;
  quality = 3;
  // With a last argument of 0 the sample count is lowered to the maximum: if that is 8, a request
  // for 32 comes back as 8.
  EXPECT_EQ(D3D11Api_CheckMultisampleQualityLevels(DXGI_FORMAT::R8G8B8A8_UNORM, &samples, &quality, 0), 0);
  EXPECT_EQ(samples, most);
  EXPECT_EQ(quality, 0u);  // One quality level per count.

  samples = most * 4;
  quality = 3;
  // With a last argument of 1 the same request is refused instead of lowered, and the quality is
  // still set to 0.
  EXPECT_EQ(D3D11Api_CheckMultisampleQualityLevels(DXGI_FORMAT::R8G8B8A8_UNORM, &samples, &quality, 1), -1);
  EXPECT_EQ(quality, 0u);
}

TEST_F(D3D11Layer, APostedCallFromTheMainThreadIsRefusedAndMakesNothing) {
  const D3D11_BUFFER_DESC desc{16, D3D11_USAGE::DEFAULT, kD3D11_BIND_VERTEX_BUFFER, 0};
  ID3D11Buffer* buffer = nullptr;
  EXPECT_EQ(D3D11Api_CreateBuffer_ASync(&desc, nullptr, &buffer, 1), -1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Buffer), 0);
  ASSERT_EQ(D3D11Api_CreateBuffer_ASync(&desc, nullptr, &buffer, 0), kS_OK);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Buffer), 1);
  EXPECT_EQ(D3D11Api_ReleaseBuffer_ASync(buffer, 0), 0u);
}

// A loader job that makes a texture with pixels, clears and maps it, and releases it, every call posted.
std::atomic<int> posted_steps{0};
// This id and the pixel below are not atomic; the loader writes both before its final step is
// added to the atomic counter that the test polls.
std::thread::id posted_on;
uint32_t posted_pixel = 0;

// Creating, mapping and releasing add one step each, so 3 means that the whole chain worked.
void MakeTextureOnALoader(ASyncLoadJob*) {
  posted_on = std::this_thread::get_id();
  D3D11_TEXTURE2D_DESC desc = TextureDesc(2, 2);
  // A staging texture takes no bind flags in Direct3D 11, and it needs CPU access to be mapped.
  desc.Usage = D3D11_USAGE::STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = kD3D11_CPU_ACCESS_READ | kD3D11_CPU_ACCESS_WRITE;
  const uint32_t pixels[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
  const D3D11_SUBRESOURCE_DATA data{pixels, 8, 0};
  ID3D11Texture2D* texture = nullptr;
  if (D3D11Api_CreateTexture2D_ASync(&desc, &data, &texture, 1) == kS_OK && texture) ++posted_steps;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (D3D11Api_Map_ASync(texture, 0, D3D11_MAP::READ, 0, &mapped, 1) == kS_OK) {
    // Index 1 is the second pixel of the first row, 0x55667788. It is copied out before the unmap,
    // after which the pointer is no longer valid.
    posted_pixel = static_cast<const uint32_t*>(mapped.pData)[1];
    (void)D3D11Api_Unmap_ASync(texture, 0, 1);  // Not what this test checks.
    ++posted_steps;
  }
  if (D3D11Api_ReleaseTexture2D_ASync(texture, 1) == 0) ++posted_steps;
}

TEST_F(D3D11Layer, ALoaderThreadHandsItsCallsToTheMainThreadAndWaitsForTheirResults) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(StartASyncLoadThreads(2), 0);
  posted_steps = 0;
  ASyncLoadJob* job = AllocASyncLoadJob(0);
  job->function = MakeTextureOnALoader;
  ASSERT_GE(AddASyncLoadJob(job), 0);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Serves the loader's posted calls, without which it would wait forever. Running out of time
  // ends the loop rather than the test, so the loader threads are still closed below.
  while (posted_steps < 3 && std::chrono::steady_clock::now() < limit) {
    (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
    SleepMilliSeconds(1);
  }
  EXPECT_EQ(posted_steps, 3);
  EXPECT_NE(posted_on, std::this_thread::get_id());
  EXPECT_EQ(posted_pixel, 0x55667788u);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Texture2D), 0);  // Counted and uncounted on the main thread.
  EXPECT_EQ(CloseASyncLoadThreads(), 0);
  EXPECT_EQ(TermASyncLoad(), 0);
}

TEST_F(D3D11Layer, ABoundTargetStillDrawsAfterItsReleasesAndCopiesToStaging) {
  auto desc = TextureDesc(3, 2);
  desc.BindFlags = kD3D11_BIND_RENDER_TARGET;
  ID3D11Texture2D* texture = nullptr;
  ASSERT_EQ(D3D11Api_CreateTexture2D(&desc, nullptr, &texture), kS_OK);
  ID3D11ShaderResourceView* wrong = nullptr;
  EXPECT_EQ(D3D11Api_CreateShaderResourceView(texture, nullptr, &wrong), kE_INVALIDARG);  // Not made for it.
  ID3D11RenderTargetView* view = nullptr;
  ASSERT_EQ(D3D11Api_CreateRenderTargetView(texture, nullptr, &view), kS_OK);
  D3D11Api_OMSetRenderTargets(1, &view, nullptr);
  D3D11Api_OMSetRenderTargets(1, &view, nullptr);  // The same binding again.
  // Setting the same view twice must not add a second reference: the binding holds one to the view
  // and the view one to the texture, so both releases return 1.
  EXPECT_EQ(D3D11Api_ReleaseRenderTargetView(view), 1u);
  EXPECT_EQ(D3D11Api_ReleaseTexture2D(texture), 1u);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::RenderTargetView), 0);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Texture2D), 0);

  const float green[4] = {0, 1, 0, 1};
  D3D11Api_ClearRenderTargetView(D3D11Api_GetBoundRenderTarget(0), green);
  ID3D11Texture2D* target = nullptr;
  // The test has given up its own pointers, so it reaches the texture through the binding.
  // GetResource adds a reference, which is given back near the end of the test.
  D3D11Api_View_GetResource(D3D11Api_GetBoundRenderTarget(0), &target);
  ASSERT_NE(target, nullptr);

  auto staging_desc = TextureDesc(3, 2);
  staging_desc.Usage = D3D11_USAGE::STAGING;
  staging_desc.BindFlags = 0;
  ID3D11Texture2D* staging = nullptr;
  ASSERT_EQ(D3D11Api_CreateTexture2D(&staging_desc, nullptr, &staging), kS_OK);
  D3D11Api_CopyResource(staging, target);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(D3D11Api_Map(staging, 0, D3D11_MAP::READ, 0, &mapped), kS_OK);
  const auto* pixels = static_cast<const unsigned char*>(mapped.pData);
  // Bytes 0, 1 and 3 of a pixel are red, green and alpha; the cleared 1.0 reads back as 255.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(pixels[i * 4 + 0], 0) << i;
    EXPECT_EQ(pixels[i * 4 + 1], 255) << i;
    EXPECT_EQ(pixels[i * 4 + 3], 255) << i;
  }
  (void)D3D11Api_Unmap_ASync(staging, 0, 0);  // Not what this test checks.
  // The reference count left is the other holders' business.
  (void)D3D11Api_ReleaseTexture2D(staging);
  (void)D3DApi_Release(target);
  D3D11Api_OMSetRenderTargets(0, nullptr, nullptr);  // The last references go with the binding.
  EXPECT_EQ(D3D11Api_GetBoundRenderTarget(0), nullptr);
}

TEST_F(D3D11Layer, VolumeTexturesAreMadeFromSlicesAndCounted) {
  const D3D11_TEXTURE3D_DESC desc{
      2, 2, 3, 1, DXGI_FORMAT::R8G8B8A8_UNORM, D3D11_USAGE::DEFAULT, kD3D11_BIND_SHADER_RESOURCE, 0, 0};
  std::vector<unsigned char> texels(2 * 2 * 3 * 4, 9);
  // A row is 2 * 4 = 8 bytes and a slice two rows, 16 bytes; three slices use the 48 bytes of
  // texels.
  const D3D11_SUBRESOURCE_DATA data{texels.data(), 8, 16};
  ID3D11Texture3D* volume = nullptr;
  ASSERT_EQ(D3D11Api_CreateTexture3D_ASync(&desc, &data, &volume, 0), kS_OK);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Texture3D), 1);
  ID3D11ShaderResourceView* view = nullptr;
  ASSERT_EQ(D3D11Api_CreateShaderResourceView(volume, nullptr, &view), kS_OK);
  EXPECT_GE(view->Gpu(), 0);
  EXPECT_EQ(D3D11Api_ReleaseTexture3D(volume), 1u);  // The view keeps it.
  (void)D3D11Api_ReleaseShaderResourceView(view);    // The reference count left is the other holders' business.
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Texture3D), 0);

  auto compressed = desc;
  compressed.Format = DXGI_FORMAT::BC1_UNORM;
  EXPECT_NE(D3D11Api_CreateTexture3D_ASync(&compressed, nullptr, &volume, 0), kS_OK);
  // The variable still held the released texture before this call, so null shows that a refused
  // creation clears its output.
  EXPECT_EQ(volume, nullptr);
}

// Uses no fixture, so no display, library or device is set up; creations must return an error
// instead of reaching for a device.
TEST(D3D11LayerWithoutDevice, CreationsFailAndCountNothing) {
  EXPECT_EQ(D3D11Api_CreateDevice(), -1);  // The library is not loaded.
  const D3D11_BUFFER_DESC desc{16, D3D11_USAGE::DEFAULT, kD3D11_BIND_VERTEX_BUFFER, 0};
  ID3D11Buffer* buffer = nullptr;
  EXPECT_EQ(D3D11Api_CreateBuffer(&desc, nullptr, &buffer), kE_FAIL);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::Buffer), 0);
  EXPECT_EQ(D3D11Api_IsDeviceCreated(), 0);
}

}  // namespace
}  // namespace ReZev
