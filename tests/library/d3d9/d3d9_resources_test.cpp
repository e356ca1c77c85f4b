/*
 * Checks how the Direct3D 9 back end decides on texture conversion, waits for staging memory, and
 * creates its brightness volume, Z buffer and system memory surfaces and textures. The first two
 * need no device and call plain functions; the rest run in the D3D9Resources fixture. Those work
 * on the global g_D3D9Resources, so what a test puts there stays until cleared: TearDown drops the
 * volume texture and the Z buffer, and the pool test empties its own slot.
 */
#include "library/d3d9/d3d9_resources.h"

#include <gtest/gtest.h>

#include <string>

#include "library/d3d9/d3d9_format_survey.h"
#include "support/files.h"
#include "support/x_display.h"
#include "tests/library/d3d9/d3d9_fixture.h"

namespace ReZev {
namespace {

TEST(D3D9TextureConversion, PlainTexturesConvertEveryNonPlainImageAndBlockTexturesOnlyOtherBlocks) {
  int image = -1, alpha = -1;
  Graphics_D3D9_Texture_NeedsConversion(D3DFORMAT::DXT5, 5, &image, 1, &alpha);
  EXPECT_EQ(image, 0);
  EXPECT_EQ(alpha, 1) << "DXT1 into a DXT5 texture";
  Graphics_D3D9_Texture_NeedsConversion(D3DFORMAT::DXT5, 0, &image, -1, &alpha);
  EXPECT_EQ(image, 0);
  EXPECT_EQ(alpha, 0);
  // A null alpha pointer is accepted when the image answer alone is wanted.
  Graphics_D3D9_Texture_NeedsConversion(D3DFORMAT::UNKNOWN, 7, &image, 3, nullptr);
  EXPECT_EQ(image, 1);
  Graphics_D3D9_Texture_NeedsConversion(D3DFORMAT::UNKNOWN, 0, &image, 8, &alpha);
  EXPECT_EQ(image, 0);
  EXPECT_EQ(alpha, 0);
}

struct Waiting {
  int misses_left;
  bool lent;
  int pumps = 0;
};

TEST(D3D9StagingWait, WaitsOnlyWhileSomethingIsLentOut) {
  const auto find = [](void* c) {
    auto& w = *static_cast<Waiting*>(c);
    // Each call spends one miss: with misses_left at 3, three finds give -1 and the fourth gives
    // 7.
    return w.misses_left-- > 0 ? -1 : 7;
  };
  const auto lent = [](void* c) { return static_cast<Waiting*>(c)->lent; };
  Waiting out{3, true};
  EXPECT_EQ(Graphics_D3D9_WaitForStaging(find, lent, nullptr, &out), 7);
  Waiting failed{1, false};  // A failed creation with nothing lent: no wait can end.
  EXPECT_EQ(Graphics_D3D9_WaitForStaging(find, lent, nullptr, &failed), -1);
  // With a thousand misses, the callback's -1 ends the wait long before find could succeed.
  Waiting ending{1000, true};
  EXPECT_EQ(Graphics_D3D9_WaitForStaging(
                find, lent, [] { return -1; }, &ending),
            -1)
      << "the program ends";
}

class D3D9Resources : public d3d9_test::D3D9DeviceFixture<> {
 protected:
  void SetUp() override {
    D3D9DeviceFixture::SetUp();
    if (!Ready()) return;
  }
  void TearDown() override {
    auto& r = g_D3D9Resources;
    // The reference count left is the other holders' business.
    if (r.max_bright) (void)D3DApi_Release(r.max_bright);
    if (r.z_buffer) (void)D3DApi_Release(r.z_buffer);
    // The pointers are global, so a stale one would be released again by the next test's TearDown.
    r.max_bright = nullptr, r.z_buffer = nullptr;
    D3D9DeviceFixture::TearDown();
  }
};

TEST_F(D3D9Resources, TheVolumeTextureHoldsEachColoursBrightestAndTheZBufferIsAPowerOfTwo) {
  ASSERT_EQ(Graphics_D3D9_MaxBrightVolumeTexture_Create(), 0);
  const auto& level = g_D3D9Resources.max_bright->level[0];
  // The volume is 128 texels a side at 4 bytes each, with x for red, y for green and z for blue in
  // steps of 2. Texel (100, 50, 25) lies at ((25 * 128 + 50) * 128 + 100) * 4 = byte 1664400.
  auto texel = [&](int x, int y, int z) { return level.memory.data() + ((z * 128 + y) * 128 + x) * 4; };
  const auto* t = reinterpret_cast<const uint8_t*>(texel(100, 50, 25));  // Colour (200, 100, 50).
  // Bytes run blue, green, red, alpha. The colour is scaled until its largest channel is 255: 100
  // * 255 / 200 rounds to 128, and 50 * 255 / 200 to 64.
  EXPECT_EQ(t[2], 255);
  EXPECT_EQ(t[1], 128);
  EXPECT_EQ(t[0], 64);
  EXPECT_EQ(t[3], 255);
  const auto* dark = reinterpret_cast<const uint8_t*>(texel(7, 0, 3));
  // The AND gives 255 only if all three channels are 255.
  EXPECT_EQ(dark[0] & dark[1] & dark[2], 255) << "near black is white";

  ASSERT_EQ(Graphics_D3D9_ZBuffer_Create(800, 600), 0);
  // Each side is rounded up by itself: 800 and 600 both reach 1024.
  EXPECT_EQ(g_D3D9Resources.z_width, 1024);
  EXPECT_EQ(g_D3D9Resources.z_height, 1024);
  EXPECT_EQ(g_D3D9Resources.z_bits, 16);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(D3DApi_GetDesc(g_D3D9Resources.z_buffer, &desc), kD3D_OK);
  EXPECT_EQ(desc.Format, D3DFORMAT::D16);
}

TEST_F(D3D9Resources, AScreenSideBeyondTheLargestIntPowerOfTwoGetsNoZBuffer) {
  // 2^30 + 1 has no power of two in int to round up to; the start fails rather than making some other size.
  ASSERT_EQ(Graphics_D3D9_ZBuffer_Create(800, (1 << 30) + 1), -1);
  EXPECT_EQ(g_D3D9Resources.z_buffer, nullptr);
  EXPECT_EQ(g_D3D9Resources.z_height, 0);
}

TEST_F(D3D9Resources, AFailedStagingCreationReportsFailure) {
  D3D9SYSMEMSURFACE surface;
  surface.width = 16, surface.height = 16, surface.format = static_cast<int32_t>(D3DFORMAT::P8);
  EXPECT_EQ(Graphics_D3D9_SysMemSurface_Create(surface), -1);
  EXPECT_EQ(surface.surface, nullptr);
  // Only the format changes, so the refusal above came from P8 and the struct can be used again
  // after a failure.
  surface.format = static_cast<int32_t>(D3DFORMAT::A8R8G8B8);
  ASSERT_EQ(Graphics_D3D9_SysMemSurface_Create(surface), 0);
  (void)D3DApi_Release(surface.surface);  // The reference count left is the other holders' business.
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  // The search resumes behind each match, so overlapping matches count once. The piece must not be
  // empty, or the position would stop advancing.
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

TEST_F(D3D9Resources, TheFirstFailedStagingTextureDumpsThePoolAndLaterOnesOnlyTheirLine) {
  auto& pool = g_D3D9Resources.textures;
  // The dump lists valid slots, so this planted one accounts for the count of 1 and the No3 line
  // expected below.
  pool[3] = {};
  pool[3].valid = 1, pool[3].in_use = 1, pool[3].use_count = 2, pool[3].width = 8, pool[3].height = 4;
  pool[3].levels = 1, pool[3].format = 7;
  D3D9SYSMEMTEXTURE entry;
  entry.width = 16, entry.height = 16, entry.levels = 1, entry.format = -1;  // No format: the device refuses.
  EXPECT_EQ(Graphics_D3D9_SysMemTexture_Create(entry), -1);
  EXPECT_EQ(Graphics_D3D9_SysMemTexture_Create(entry), -1);
  // Emptied before the checks, so the made-up entry cannot reach later users of the global pool.
  pool[3] = {};
  const std::string log = test::ReadText("Log.txt");
  EXPECT_EQ(Count(log, "メモリテクスチャの作成に失敗しました  エラーコード:0x8876086c SizeX:16 SizeY:16 Format:0 "), 3u)
      << "twice for the first failure, once for the second:\n"
      << log;
  EXPECT_EQ(Count(log, "非管理テクスチャへのデータ転送用システムメモリ配置テクスチャの数：1\r\n"), 1u);
  EXPECT_EQ(Count(log, "No3. UseFlag:1 UseCount:2 CubeMap:0 SizeX:8 SizeY:4 MipMapCount:1 Format:7\r\n"), 1u);
  EXPECT_EQ(Count(log, "\r\n\r\n"), 0u) << "each line ends once";
}

}  // namespace
}  // namespace ReZev
