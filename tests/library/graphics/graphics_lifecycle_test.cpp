/*
 * Starts, restores and ends the graphics system without a GPU device, and checks what each step
 * leaves in the global state. Settings such as the size, the depth and the use of hardware go into
 * the globals first, InitializeGraphics builds the screens and the presenter from them, and
 * TerminateGraphics takes these down again. The fixture's teardown ends whatever a test left
 * running, so a test may stop at a failed assertion. The capture formats at the end need no
 * started graphics.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "library/base/async_load.h"
#include "library/base/traced_lock.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/graphics/shaders.h"
#include "library/graphics/software_presenter.h"
#include "library/image/color_code.h"
#include "library/system/library.h"
#include "library/window/window_state.h"
#include "support/hang_guard.h"

namespace ReZev {
namespace {

// Its address serves as the main window; a null main_window means that there is no window, as the
// restore test shows.
int window = 0;

class GraphicsLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    g_WindowModuleState.main_window = &window;
    g_WindowModuleState.windowed = 1;
  }
  void TearDown() override { (void)TerminateGraphics(); }  // Ends what is there; always 0.
};

TEST_F(GraphicsLifecycle, WithHardwareOffTheStartMakesTheFourSoftwareScreens) {
  ASSERT_EQ(SetUseHardwareDrawing(0), 0);
  EXPECT_EQ(IsHardwareAccelerated(), 0) << "turning hardware off must select software drawing";
  g_GraphicsSystem.backgroundRed = 10;
  g_GraphicsSystem.backgroundGreen = 20;
  g_GraphicsSystem.backgroundBlue = 30;
  ASSERT_EQ(InitializeGraphics(), 0);
  EXPECT_EQ(g_GraphicsSystem.screenWidth, 640);
  EXPECT_EQ(g_GraphicsSystem.screenHeight, 480);
  EXPECT_EQ(g_GraphicsSystem.colorBits, 16);
  EXPECT_EQ(g_ActiveGraphicsSystem, kGraphicsSoftware);
  EXPECT_EQ(IsHardwareAccelerated(), 0);
  // All four screens share the width and colour type 0, the type that goes with 16-bit drawing.
  for (const MEMIMG* screen : {&g_GraphicsSystem.softScreen, &g_GraphicsSystem.auxScreen,
                               &g_GraphicsSystem.fontWorkImage, &g_GraphicsSystem.fontWorkImageAlpha}) {
    ASSERT_TRUE(MemImg_IsValid(screen));
    EXPECT_EQ(screen->Width, 640);
    EXPECT_EQ(screen->Store->ColorType, 0);
  }
  EXPECT_EQ(g_GraphicsSystem.fontWorkImageAlpha.Store->HasAlpha, 1);
  EXPECT_EQ(softDrawTarget, &g_GraphicsSystem.softScreen);
  // The first pixel is R5G6B5: 10 >> 3 is 1, 20 >> 2 is 5 and 30 >> 3 is 3, which pack to 0x0800 |
  // 0x00A0 | 0x0003 = 0x08A3.
  const uint16_t first = *reinterpret_cast<const uint16_t*>(g_GraphicsSystem.softScreen.Pixels);
  EXPECT_EQ(first, (10 >> 3) << 11 | (20 >> 2) << 5 | (30 >> 3)) << "cleared with the background colour";
  EXPECT_NE(Graphics_DDraw_GetObject(), nullptr);

  EXPECT_EQ(InitializeGraphics(), 0) << "a second start changes nothing";
  EXPECT_EQ(TerminateGraphics(), 0);
  EXPECT_FALSE(MemImg_IsValid(&g_GraphicsSystem.softScreen));
  EXPECT_EQ(g_GraphicsSystem.started, 0);
  EXPECT_EQ(Graphics_DDraw_GetObject(), nullptr);
}

TEST_F(GraphicsLifecycle, WhenNoGpuDeviceCanBeMadeTheStartFallsBackToSoftware) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);  // A video driver without GL: every GPU back end fails to start.
  ASSERT_EQ(SetGraphicsDeviceKind(3), 0);
  EXPECT_EQ(IsHardwareAccelerated(), 1) << "before the start it tells what is allowed";
  ASSERT_EQ(InitializeGraphics(), 0);
  EXPECT_EQ(g_ActiveGraphicsSystem, kGraphicsSoftware);
  // A failed GPU back end is not an error, so the start above still returned 0. From here
  // IsHardwareAccelerated tells what was really started, and so it drops from 1 to 0.
  EXPECT_EQ(g_HardwareGraphicsReady, 0);
  EXPECT_EQ(IsHardwareAccelerated(), 0);
  EXPECT_TRUE(MemImg_IsValid(&g_GraphicsSystem.softScreen));
}

TEST_F(GraphicsLifecycle, ASoftwareStartAfterAGpuSessionDrawsInSoftware) {
  // What a GPU session leaves behind once it has ended: its system as the active one.
  g_ActiveGraphicsSystem = kGraphicsD3D11;
  ASSERT_EQ(SetUseHardwareDrawing(0), 0);
  g_GraphicsSystem.colorBits = 32;
  (void)MemImg_SetScreenColorType(1);  // A store: always 0.
  ASSERT_EQ(InitializeGraphics(), 0);
  EXPECT_EQ(g_ActiveGraphicsSystem, kGraphicsSoftware);
  // The right and bottom edges are exclusive: 2, 1, 5, 3 fills x 2 to 4 and y 1 to 2, so (4, 2) is
  // the last pixel painted and (5, 2) stays clear.
  ASSERT_EQ(DrawRectangle(2, 1, 5, 3, GetColorCode(255, 128, 0), 1), 0);
  const MEMIMG& screen = g_GraphicsSystem.softScreen;
  // The pitch counts bytes, so the row offset is added before the cast to 32-bit pixels. The mask
  // drops the top byte, which holds 0xFF in a 32-bit colour code.
  const auto pixel = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(screen.Pixels + static_cast<ptrdiff_t>(y) * screen.Store->Pitch)[x] &
           0xFFFFFF;
  };
  EXPECT_EQ(pixel(2, 1), 0xFF8000u);
  EXPECT_EQ(pixel(4, 2), 0xFF8000u);
  EXPECT_EQ(pixel(5, 2), 0u);
}

TEST_F(GraphicsLifecycle, ASoftwareRestoreRemakesThePresenterOrFailsWithoutIt) {
  ASSERT_EQ(SetUseHardwareDrawing(0), 0);
  ASSERT_EQ(InitializeGraphics(), 0);
  ASSERT_NE(Graphics_DDraw_GetObject(), nullptr);
  // A first argument of 0 asks for a restore in the present mode, and the -1 values are not
  // stored.
  EXPECT_EQ(Graphics_RestoreOrChangeSystem(0, -1, -1, -1, -1), 0);
  EXPECT_NE(Graphics_DDraw_GetObject(), nullptr);
  EXPECT_EQ(g_GraphicsSystem.screenWidth, 640) << "a plain restore keeps the mode";
  // The changing form stores the new mode first.
  EXPECT_EQ(Graphics_RestoreOrChangeSystem(1, 320, 200, 32, 75), 0);
  EXPECT_EQ(g_GraphicsSystem.screenWidth, 320);
  EXPECT_EQ(g_GraphicsSystem.screenHeight, 200);
  EXPECT_EQ(g_GraphicsSystem.colorBits, 32);
  EXPECT_EQ(g_GraphicsSystem.refreshRate, 75);
  // Full screen at the largest mode needs a display to switch; there is none, so the restore fails and leaves
  // the presenter released.
  g_WindowModuleState.windowed = 0;
  (void)SetFullScreenResMode(kFullScreenResMaximum);  // A store: always 0.
  EXPECT_EQ(Graphics_RestoreOrChangeSystem(0, -1, -1, -1, -1), -1);
  EXPECT_EQ(Graphics_DDraw_GetObject(), nullptr);
  // Windowed again, so that the next failure comes from the missing window and not from the
  // display.
  g_WindowModuleState.windowed = 1;
  (void)SetFullScreenResMode(kFullScreenResDesktop);  // A store: always 0.
  // Without a window there is nothing to present on.
  g_WindowModuleState.main_window = nullptr;
  EXPECT_EQ(Graphics_RestoreOrChangeSystem(0, -1, -1, -1, -1), -1);
  EXPECT_EQ(Graphics_DDraw_GetObject(), nullptr);
  g_WindowModuleState.main_window = &window;
  // A failed restore is not final: with the window back, the presenter is made anew from the
  // released state.
  EXPECT_EQ(RestoreGraphicsSystem(), 0);
  EXPECT_NE(Graphics_DDraw_GetObject(), nullptr);
}

// Atomic because a job's function may run on a loader thread, although the test below starts none.
std::atomic<int> loads_run{0};
void CountLoad(ASyncLoadJob*) { ++loads_run; }

TEST_F(GraphicsLifecycle, ARestoreFinishesTheQueuedLoadsFirstAlsoWithoutLoaderThreads) {
  ASSERT_EQ(SetUseHardwareDrawing(0), 0);
  ASSERT_EQ(InitializeGraphics(), 0);
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);  // Set up, but no thread was ever started.
  loads_run = 0;
  // With no loader thread to take these two jobs, the restoring thread has to run them itself;
  // merely waiting for the queue to empty would never end.
  for (int i = 0; i < 2; ++i) {
    ASyncLoadJob* job = AllocASyncLoadJob(0);
    ASSERT_NE(job, nullptr);
    job->function = CountLoad;
    ASSERT_GE(AddASyncLoadJob(job), 0);
  }
  {
    const test::HangGuard guard{std::chrono::seconds(20), "a restore with loads that no loader thread takes"};
    EXPECT_EQ(Graphics_RestoreOrChangeSystem(0, -1, -1, -1, -1), 0);
  }
  // Both counts are needed: the first shows that the jobs ran, the second that none is still held
  // in the queue.
  EXPECT_EQ(loads_run, 2);
  EXPECT_EQ(GetASyncLoadJobCount(), 0);
  EXPECT_EQ(TermASyncLoad(), 0);
}

TEST_F(GraphicsLifecycle, ColourCodesFollowTheScreenItStarted) {
  ASSERT_EQ(SetUseHardwareDrawing(0), 0);
  (void)SetMainScreenSizeValue(16, 8);  // A store: always 0.
  // The depth and the colour type of soft images are separate settings that are changed together:
  // 16 with type 0 here, 32 with type 1 further down.
  g_GraphicsSystem.colorBits = 16;
  (void)MemImg_SetScreenColorType(0);  // A store: always 0.
  ASSERT_EQ(InitializeGraphics(), 0);
  // A 16-bit screen takes R5G6B5 codes, which the drawing writes as they are.
  EXPECT_EQ(GetColorCode(255, 255, 255), 0xFFFFu);
  // These are the smallest values that survive the loss of low bits: 8 >> 3, 4 >> 2 and 8 >> 3 are
  // each 1, giving 0x0800 | 0x0020 | 0x0001.
  EXPECT_EQ(GetColorCode(8, 4, 8), 0x0821u);
  ASSERT_EQ(DrawFillBox(0, 0, 4, 4, GetColorCode(255, 0, 0)), 0);
  EXPECT_EQ(*reinterpret_cast<const uint16_t*>(g_GraphicsSystem.softScreen.Pixels), 0xF800);
  int r = 0, g = 0, b = 0;
  (void)GetColorComponents(0xF800, &r, &g, &b);  // Splits the colour; cannot fail.
  // The 5-bit maximum 31 widens to the full 255, not to 31 * 8 = 248, so white and pure red
  // survive the round trip.
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  (void)TerminateGraphics();  // Ends what is there; always 0.
  g_GraphicsSystem.colorBits = 32;
  (void)MemImg_SetScreenColorType(1);  // A store: always 0.
  ASSERT_EQ(InitializeGraphics(), 0);
  // At 32 bits the top byte of a code is 0xFF, so even black is not 0.
  EXPECT_EQ(GetColorCode(0, 0, 0), 0xFF000000u);
  EXPECT_EQ(GetColorCode(1, 2, 3), 0xFF010203u);
}

TEST_F(GraphicsLifecycle, StartSettingsAreRefusedOnceStarted) {
  ASSERT_EQ(SetUseHardwareDrawing(0), 0);
  ASSERT_EQ(InitializeGraphics(), 0);
  // A copy to compare with, since a refused call must also leave the setting as it was.
  const GraphicsSystemState before = g_GraphicsSystem;
  EXPECT_EQ(SetHardwareAllowed(0), -1);
  EXPECT_EQ(SetDirect3D11Allowed(0), -1);
  EXPECT_EQ(SetGraphicsDeviceKind(1), -1);
  EXPECT_EQ(SetUseHardwareDrawing(1), -1);
  EXPECT_EQ(g_GraphicsSystem.noHardware, before.noHardware);
  EXPECT_EQ(g_GraphicsSystem.noD3D11, before.noD3D11);
  // Transparent colour is not a start setting, so it can still change. It is stored inverted: 0
  // for use becomes 1 in noTransparentColor.
  EXPECT_EQ(SetUseTransparentColor(0), 0);
  EXPECT_EQ(g_GraphicsSystem.noTransparentColor, 1);
  (void)TerminateGraphics();  // Ends what is there; always 0.
  // With the graphics ended, 4 is refused for its value alone, while 1 is taken and rules out
  // Direct3D 11.
  EXPECT_EQ(SetGraphicsDeviceKind(4), -1);
  EXPECT_EQ(SetGraphicsDeviceKind(1), 0);
  EXPECT_EQ(g_GraphicsSystem.noD3D11, 1);
  // A started library keeps them fixed even while its graphics are ended, as during a screen-mode change.
  g_LibraryState.started = 1;
  EXPECT_EQ(SetHardwareAllowed(1), -1);
  EXPECT_EQ(SetDirect3D11Allowed(1), -1);
  EXPECT_EQ(SetUseHardwareDrawing(1), -1);
  EXPECT_EQ(IsHardwareAccelerated(), 0) << "no device was started";
  // Set back by hand because the teardown does not do it; left at 1, the next test could not
  // choose software drawing.
  g_LibraryState.started = 0;
}

TEST_F(GraphicsLifecycle, AStartWhoseScreensCannotBeMadeFailsAndEndsAgain) {
  (void)SetUseHardwareDrawing(0);         // -1 only after the library started.
  (void)SetMainScreenSizeValue(-1, 480);  // A store: always 0.
  EXPECT_EQ(InitializeGraphics(), -1) << "software drawing without its screens must not report success";
  // The failed start has to clear started itself, or the next call would be taken for a second
  // start and change nothing.
  EXPECT_EQ(g_GraphicsSystem.started, 0);
  EXPECT_EQ(Graphics_DDraw_GetObject(), nullptr);
  (void)SetMainScreenSizeValue(64, 48);  // A store: always 0.
  ASSERT_EQ(InitializeGraphics(), 0) << "and a later start still works";
  EXPECT_GE(MakeEmptyGraph(8, 8, 0), 0);
}

TEST_F(GraphicsLifecycle, HandleTypesThatAFailedStartLeftAreTakenAsTheyAre) {
  (void)SetUseHardwareDrawing(0);  // -1 only after the library started.
  // A start that fails in the back-end choice ends nothing and leaves its handle types.
  ASSERT_EQ(RegisterGraphHandleType(), 0);
  ASSERT_EQ(RegisterShaderHandleTypes(), 0);
  // Both handle types exist already, and the start must accept them instead of failing on a second
  // registration. The graph made afterwards shows that the type is usable.
  ASSERT_EQ(InitializeGraphics(), 0);
  EXPECT_GE(MakeEmptyGraph(8, 8, 0), 0);
}

TEST_F(GraphicsLifecycle, TheEndDeletesEveryGraphEvenThoseKeptByDeleteAll) {
  ASSERT_EQ(SetUseHardwareDrawing(0), 0);
  ASSERT_EQ(InitializeGraphics(), 0);
  GRAPHCREATEPARAM settings;
  InitGraphCreateParam(&settings);
  // DeleteAllGraphs passes over a graph with this flag, but the end of the graphics does not, so
  // the handle count falls to 0.
  settings.keepUnlessShutdown = 1;
  const HandleValue kept = CreateEmptyGraphHandle(&settings, 8, 8, 0, 0, 0, 0, 0);
  ASSERT_GE(kept, 0);
  (void)DeleteAllGraphs();  // -1 only before graphs start: nothing to delete.
  EXPECT_TRUE(IsValidGraphHandle(kept));
  (void)TerminateGraphics();  // Ends what is there; always 0.
  EXPECT_EQ(GetGraphHandleCount(), 0);
}

TEST(ScreenCaptureFormats, FiveFixedFormatsMadeOnce) {
  const COLORFORMAT* first = GetScreenCaptureColorFormat(0);
  ASSERT_NE(first, nullptr);
  // The same pointer comes back, so the format is kept and not built for each call.
  EXPECT_EQ(GetScreenCaptureColorFormat(0), first);
  // The masks tell the layouts apart: 0x07C0 is green in bits 6 to 10, 0x7C00 is red in bits 10 to
  // 14, and 0xFF is red in the lowest byte.
  EXPECT_EQ(GetScreenCaptureColorFormat(1)->green_mask, 0x07C0u);
  EXPECT_EQ(GetScreenCaptureColorFormat(2)->red_mask, 0x7C00u);
  EXPECT_EQ(GetScreenCaptureColorFormat(3)->red_mask, 0xFFu);
  EXPECT_EQ(GetScreenCaptureColorFormat(4)->bit_depth, 32);
  EXPECT_EQ(GetScreenCaptureColorFormat(4)->alpha_mask, 0u);
  // Valid indexes run from 0 to 4; one past either end gives null.
  EXPECT_EQ(GetScreenCaptureColorFormat(5), nullptr);
  EXPECT_EQ(GetScreenCaptureColorFormat(-1), nullptr);
}

}  // namespace
}  // namespace ReZev
