// Mask images from files, and the mask bracket across a flip.
#include "library/graphics/mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <span>
#include <vector>

#include "graphics_fixture.h"
#include "library/base/async_load.h"
#include "library/base/traced_lock.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/screen_flip.h"
#include "library/image/color_code.h"
#include "library/raster/shapes.h"
#include "library/system/library.h"
#include "support/files.h"

namespace ReZev {
namespace {

constexpr int kMaskW = 13, kMaskH = 7;

// Blue differs at every pixel; red and green are the same everywhere, so a mask read from another channel shows.
uint32_t MaskColour(int x, int y) { return 0x00A05000u | static_cast<uint32_t>((x * 19 + y * 7) & 0xFF); }

class MaskFiles : public testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    const std::vector<uint8_t> bmp = testing::MakeBmp(kMaskW, kMaskH, MaskColour);
    test::WriteFile("mask.bmp", std::span(reinterpret_cast<const std::byte*>(bmp.data()), bmp.size()));
  }

  static void ExpectBlueBytes(HandleValue mask) {
    int width = 0, height = 0;
    ASSERT_EQ(GetMaskHandleSize(&width, &height, mask), 0);
    ASSERT_EQ(width, kMaskW);
    ASSERT_EQ(height, kMaskH);
    // Stamped by copy onto a clear plane, the bytes show through the plane.
    ASSERT_EQ(MakeMaskScreen(), 0);
    ASSERT_EQ(DrawMaskToMaskScreen(0, 0, mask, 2), 0);
    for (int y = 0; y < kMaskH; ++y) {
      for (int x = 0; x < kMaskW; ++x) {
        EXPECT_EQ(g_MaskState.bytes[y * g_MaskState.pitch + x], MaskColour(x, y) & 0xFF) << x << ", " << y;
      }
    }
  }
};

TEST_F(MaskFiles, AnImageFileBecomesTheBytesOfItsBlueChannel) {
  const HandleValue mask = LoadMaskFromFile("mask.bmp");
  ASSERT_GT(mask, 0);
  ExpectBlueBytes(mask);
  EXPECT_EQ(LoadMaskFromFile("missing.bmp"), -1);
  EXPECT_EQ(LoadMaskFromFile(nullptr), -1);
}

TEST_F(MaskFiles, AQueuedLoadReturnsAtOnceAndIsWaitedForOnUse) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(StartASyncLoadThreads(2), 0);
  const HandleValue mask = LoadMaskWide(u"mask.bmp", 1);
  ASSERT_GT(mask, 0);
  ExpectBlueBytes(mask);
  // A file that is not there still gives a handle at once; the failed job deletes it.
  const HandleValue missing = LoadMaskWide(u"missing.bmp", 1);
  ASSERT_GT(missing, 0);
  EXPECT_EQ(GetMaskHandleSize(nullptr, nullptr, missing), -1);
  (void)CloseASyncLoadThreads();  // always 0
  (void)TermASyncLoad();          // refused only when never set up
}

TEST_F(MaskFiles, AFlipClosesTheBracketThatModelDrawingLeftOpen) {
  ASSERT_EQ(MakeMaskScreen(), 0);
  ASSERT_EQ(PaintMaskScreen(0), 0);
  // Model drawing opens one bracket over the draw area and leaves it pending.
  const DRAWSETTINGS& s = g_DrawSettings;
  // -1 only when the back end cannot bracket: the draw then goes unmasked.
  (void)BeginMaskedDraw(s.drawArea[0], s.drawArea[1], s.drawArea[2], s.drawArea[3]);
  g_MaskState.areaPending = 1;
  MemImg_FillBox(softDrawTarget, nullptr, 0x00336699);
  EXPECT_EQ(GetDrawTargetPixel(5, 5) & 0xFFFFFF, 0);  // Still in the work copy.
  g_LibraryState.started = 1;
  EXPECT_EQ(FlipScreen(), 0);
  g_LibraryState.started = 0;
  EXPECT_EQ(g_MaskState.areaPending, 0);
  EXPECT_EQ(g_MaskState.bracketDepth, 0);
  EXPECT_EQ(GetDrawTargetPixel(5, 5) & 0xFFFFFF, 0x336699);
}

// A stamp ANDs, ORs or copies its bytes onto the plane at any alignment, clipped to the draw area; any other mode
// changes nothing. Growing the plane keeps what it holds in the top-left and makes the new part 0.
TEST_F(MaskFiles, StampsCombineWithThePlaneByteForByteAndAGrownPlaneKeepsThem) {
  ASSERT_EQ(MakeMaskScreen(), 0);
  constexpr int kStampW = 13, kStampH = 5, kAtX = -2, kAtY = 3;
  const auto plane = [](int x, int y) { return static_cast<uint8_t>(x * 37 + y * 11); };
  const auto stamp = [](int x, int y) { return static_cast<uint8_t>(x * 53 + y * 29 + 7); };
  std::vector<uint8_t> bytes(kStampW * kStampH);
  for (int y = 0; y < kStampH; ++y)
    for (int x = 0; x < kStampW; ++x) bytes[static_cast<size_t>(y * kStampW + x)] = stamp(x, y);
  const HandleValue mask = testing::MaskFromBytes(kStampW, kStampH, bytes);
  ASSERT_GT(mask, 0);
  const auto at = [](int x, int y) -> uint8_t& { return g_MaskState.bytes[y * g_MaskState.pitch + x]; };
  struct Mode {
    int mode;
    uint8_t (*combine)(uint8_t plane, uint8_t stamp);
  };
  const Mode modes[] = {
      {0, [](uint8_t p, uint8_t s) { return static_cast<uint8_t>(p & s); }},
      {1, [](uint8_t p, uint8_t s) { return static_cast<uint8_t>(p | s); }},
      {2, [](uint8_t, uint8_t s) { return s; }},
      {3, [](uint8_t p, uint8_t) { return p; }},
  };
  for (const Mode& m : modes) {
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) at(x, y) = plane(x, y);
    ASSERT_EQ(DrawMaskToMaskScreen(kAtX, kAtY, mask, m.mode), 0);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        const int sx = x - kAtX, sy = y - kAtY;
        const bool under = sx < kStampW && sy >= 0 && sy < kStampH;
        EXPECT_EQ(at(x, y), under ? m.combine(plane(x, y), stamp(sx, sy)) : plane(x, y))
            << "mode " << m.mode << " at " << x << ", " << y;
      }
  }
  // A stamp at the end of 32 bits lies off the plane, and does not wrap round onto it.
  const std::vector<uint8_t> kept(g_MaskState.bytes, g_MaskState.bytes + g_MaskState.pitch * 12);
  EXPECT_EQ(DrawMaskToMaskScreen(INT_MAX - 3, INT_MAX - 3, mask, 2), 0);
  EXPECT_EQ(std::vector<uint8_t>(g_MaskState.bytes, g_MaskState.bytes + g_MaskState.pitch * 12), kept);
  const HandleValue big = MakeRenderTargetGraph(400, 300, 0);
  ASSERT_GT(big, 0);
  ASSERT_EQ(SetDrawTarget(big), 0);
  ASSERT_GE(g_MaskState.width, 400);
  ASSERT_GE(g_MaskState.height, 300);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(at(x, y), plane(x, y)) << x << ", " << y;
  EXPECT_EQ(at(399, 299), 0);
  EXPECT_EQ(at(330, 5), 0);
  (void)DeleteMaskHandle(mask);  // A handle already gone is nothing to delete.
}

// What a GPU back end is asked to do with the mask, recorded.
struct MaskOnDevice {
  static inline int begin[4], end[4], update[4], fill = -1, applied = 0;
  MaskOnDevice() {
    g_D3D11BackEnd.Mask_BeginDraw = [](const int* r) { return std::copy(r, r + 4, begin), 0; };
    g_D3D11BackEnd.Mask_EndDraw = [](const int* r) { return std::copy(r, r + 4, end), 0; };
    g_D3D11BackEnd.Mask_UpdateImage = [](const int* r) { return std::copy(r, r + 4, update), 0; };
    g_D3D11BackEnd.Mask_Fill = [](int flag) { return fill = flag, 0; };
    g_D3D11BackEnd.Mask_ApplyRenderTarget = [] { return ++applied, 0; };
    g_ActiveGraphicsSystem = kGraphicsD3D11;
    g_HardwareGraphicsReady = 1;
  }
  ~MaskOnDevice() {
    g_D3D11BackEnd = {};
    g_ActiveGraphicsSystem = kGraphicsSoftware;
    g_HardwareGraphicsReady = 0;
  }
};

TEST_F(MaskFiles, OnTheGpuTheBracketAndTheStampsGoToTheDeviceClippedToTheDrawArea) {
  ASSERT_EQ(MakeMaskScreen(), 0);
  const HandleValue mask = LoadMaskFromFile("mask.bmp");
  ASSERT_GT(mask, 0);
  {
    MaskOnDevice device;
    ASSERT_EQ(SetMaskScreenEnable(1), 0);
    EXPECT_EQ(device.applied, 1);
    (void)BeginMaskedDraw(-10, -10, 50, 400);  // -1 only when the back end cannot bracket: the draw then goes unmasked.
    (void)EndMaskedDraw(-10, -10, 50, 400);    // -1 only when the back end cannot bracket.
    EXPECT_EQ((std::vector<int>(device.begin, device.begin + 4)), (std::vector<int>{0, 0, 50, 240}));
    EXPECT_EQ((std::vector<int>(device.end, device.end + 4)), (std::vector<int>{0, 0, 50, 240}));
    ASSERT_EQ(DrawMaskToMaskScreen(315, -3, mask, 1), 0);
    EXPECT_EQ((std::vector<int>(device.update, device.update + 4)), (std::vector<int>{315, 0, 320, kMaskH - 3}));
    ASSERT_EQ(PaintMaskScreen(1), 0);
    EXPECT_EQ(device.fill, 1);
    // A back end that cannot take the plane's bracket has not drawn through it.
    g_D3D11BackEnd.Mask_BeginDraw = nullptr;
    EXPECT_EQ(BeginMaskedDraw(0, 0, 4, 4), -1);
    (void)EndMaskedDraw(0, 0, 4, 4);  // -1 only when the back end cannot bracket.
  }
  EXPECT_EQ(g_MaskState.bracketDepth, 0);
}

// A mask screen the device could not make is not taken for made by the next call: that one makes it. So too after
// a device loss, where the restore that the device refuses leaves no plane behind for the next restore to pass.
TEST_F(MaskFiles, AMaskScreenTheDeviceRefusedIsMadeAgainByTheNextCall) {
  static int creates = 0, refusals = 1;
  creates = 0, refusals = 1;
  MaskOnDevice device;
  g_D3D11BackEnd.Mask_CreateScreen = [](int, int) { return ++creates, refusals-- > 0 ? -1 : 0; };
  g_D3D11BackEnd.Mask_ReleaseScreen = [] { return 0; };
  EXPECT_EQ(MakeMaskScreen(), -1);
  EXPECT_EQ(g_MaskState.created, 0);
  EXPECT_EQ(SetMaskScreenEnable(1), -1) << "no mask to draw through";
  ASSERT_EQ(MakeMaskScreen(), 0);
  EXPECT_EQ(creates, 2);
  EXPECT_EQ(g_MaskState.created, 1);

  ASSERT_EQ(ReleaseMaskScreenSurfaces(), 0);
  refusals = 1;
  EXPECT_EQ(RestoreMaskScreen(), -1);
  EXPECT_EQ(SetMaskScreenEnable(1), -1) << "no mask to draw through";
  ASSERT_EQ(RestoreMaskScreen(), 0);
  EXPECT_EQ(creates, 4);
  EXPECT_EQ(g_MaskState.effective, 1);
  ASSERT_EQ(ReleaseMaskScreen(), 0);
}

// Without a device the mask screen is a plane and a work image: when the work image cannot be made no plane stays
// behind either, so the call fails and the next one makes both, after which the mask holds drawing back.
TEST_F(MaskFiles, ASoftwareMaskScreenWhoseWorkImageCannotBeMadeIsMadeAgainByTheNextCall) {
  const int32_t kept = MemImgScreenColorType;
  MemImgScreenColorType = 4;  // No such colour type: the work image cannot be made.
  EXPECT_EQ(MakeMaskScreen(), -1);
  MemImgScreenColorType = kept;
  EXPECT_EQ(g_MaskState.created, 0);
  EXPECT_EQ(SetMaskScreenEnable(1), -1) << "no mask to draw through";
  ASSERT_EQ(MakeMaskScreen(), 0);
  ASSERT_EQ(PaintMaskScreen(1), 0);
  const auto before = GetDrawTargetPixel(5, 5);
  ASSERT_EQ(DrawFillBox(0, 0, 16, 16, GetColorCode(255, 0, 0)), 0);
  EXPECT_EQ(GetDrawTargetPixel(5, 5), before) << "every byte of the plane holds the drawing back";
  ASSERT_EQ(ReleaseMaskScreen(), 0);
}

// A draw target the mask screen cannot grow to leaves no plane for a while; the mask stays switched on as the game
// left it, so the plane made with the next target holds drawing back again.
TEST_F(MaskFiles, ADrawTargetTheMaskCannotGrowToLeavesTheMaskSwitchedOn) {
  ASSERT_EQ(MakeMaskScreen(), 0);
  ASSERT_EQ(GetMaskScreenEnable(), 1);
  const HandleValue wide = MakeRenderTargetGraph(400, 8, 0);
  ASSERT_GT(wide, 0);
  const int32_t kept = MemImgScreenColorType;
  MemImgScreenColorType = 4;  // No such colour type: the grown work image cannot be made.
  EXPECT_EQ(SetDrawTarget(wide), 0);
  MemImgScreenColorType = kept;
  EXPECT_EQ(g_MaskState.bytes, nullptr);
  EXPECT_EQ(GetMaskScreenEnable(), 1);
  ASSERT_EQ(SetDrawTarget(kDrawTargetFrontScreen), 0);
  ASSERT_NE(g_MaskState.bytes, nullptr);
  EXPECT_EQ(g_MaskState.effective, 1);
  ASSERT_EQ(PaintMaskScreen(1), 0);
  const auto before = GetDrawTargetPixel(5, 5);
  ASSERT_EQ(DrawFillBox(0, 0, 16, 16, GetColorCode(255, 0, 0)), 0);
  EXPECT_EQ(GetDrawTargetPixel(5, 5), before) << "every byte of the plane holds the drawing back";
  ASSERT_EQ(ReleaseMaskScreen(), 0);
}

TEST(MaskOnSixteenBits, OnlyPixelsUnderZeroBytesTakeTheDrawing) {
  int window = 0;
  g_WindowModuleState.main_window = &window;
  g_WindowModuleState.windowed = 1;
  ASSERT_EQ(SetUseHardwareDrawing(0), 0);
  (void)SetMainScreenSizeValue(64, 32);  // A store: always 0.
  g_GraphicsSystem.colorBits = 16;
  (void)MemImg_SetScreenColorType(0);  // A store: always 0.
  ASSERT_EQ(InitializeGraphics(), 0);
  ASSERT_EQ(g_GraphicsSystem.softScreen.Store->Format->bytes_per_pixel, 2);
  ASSERT_EQ(MakeMaskScreen(), 0);
  constexpr int kW = 9, kH = 5, kAtX = 10, kAtY = 6;
  std::vector<uint8_t> bytes(kW * kH);
  for (int i = 0; i < kW * kH; ++i) bytes[static_cast<size_t>(i)] = (i % 3 == 0) ? 0 : 0x80;
  const HandleValue mask = testing::MaskFromBytes(kW, kH, bytes);
  ASSERT_GT(mask, 0);
  ASSERT_EQ(DrawMaskToMaskScreen(kAtX, kAtY, mask, 2), 0);
  ASSERT_EQ(DrawFillBox(0, 0, 64, 32, GetColorCode(255, 0, 0)), 0);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int mx = x - kAtX, my = y - kAtY;
      const bool blocked = mx >= 0 && mx < kW && my >= 0 && my < kH && bytes[static_cast<size_t>(my * kW + mx)] != 0;
      EXPECT_EQ(GetDrawTargetPixel(x, y), blocked ? 0 : 0xF800) << x << ", " << y;
    }
  }
  (void)TerminateGraphics();  // Ends what is there; always 0.
  g_WindowModuleState.main_window = nullptr;
}

TEST(MaskOnSixteenBits, ADrawTargetOfAnotherDepthTakesOnlyWhatThePlaneLetsThrough) {
  int window = 0;
  g_WindowModuleState.main_window = &window;
  g_WindowModuleState.windowed = 1;
  ASSERT_EQ(SetUseHardwareDrawing(0), 0);
  (void)SetMainScreenSizeValue(64, 32);  // A store: always 0.
  g_GraphicsSystem.colorBits = 16;
  (void)MemImg_SetScreenColorType(0);  // A store: always 0.
  ASSERT_EQ(InitializeGraphics(), 0);
  // A 32-bit graph to draw on, while the mask's work image has the screen's 16-bit pixels.
  GRAPHCREATEPARAM param{};
  param.drawValid = 1;
  param.bitDepth = 32;
  const HandleValue target = CreateEmptyGraphHandle(&param, 64, 32, 0, 0, 0, 0, 0);
  ASSERT_GT(target, 0);
  ASSERT_EQ(GetGraphData(target)->softImage.Store->Format->bytes_per_pixel, 4);
  ASSERT_EQ(SetDrawTarget(target), 0);
  ASSERT_EQ(ClearDrawTargetAll(), 0);
  ASSERT_EQ(MakeMaskScreen(), 0);
  ASSERT_EQ(g_MaskState.workImage.Store->Format->bytes_per_pixel, 2);
  constexpr int kW = 64, kH = 32;
  std::vector<uint8_t> bytes(kW * kH);
  for (int i = 0; i < kW * kH; ++i) bytes[static_cast<size_t>(i)] = (i % 5 < 2) ? 0 : 0xFF;
  const HandleValue mask = testing::MaskFromBytes(kW, kH, bytes);
  ASSERT_GT(mask, 0);
  ASSERT_EQ(DrawMaskToMaskScreen(0, 0, mask, 2), 0);
  ASSERT_EQ(DrawFillBox(0, 0, kW / 2, kH, GetColorCode(255, 255, 255)), 0);
  ASSERT_EQ(ReleaseMaskScreen(), 0);
  const MEMIMG& image = GetGraphData(target)->softImage;
  int wrong = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, image.Pixels + static_cast<ptrdiff_t>(y) * image.Store->Pitch + x * 4, 4);
      const bool open = x < kW / 2 && bytes[static_cast<size_t>(y * kW + x)] == 0;
      // White as the 16-bit work image holds it: each channel keeps its top 5 or 6 bits.
      const bool white = (pixel & 0xF8FCF8u) == 0xF8FCF8u;
      wrong += (open ? !white : (pixel & 0xFFFFFF) != 0) ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
  (void)TerminateGraphics();  // Ends what is there; always 0.
  g_WindowModuleState.main_window = nullptr;
}

}  // namespace
}  // namespace ReZev
