// The graphics core started on one of the GPU back ends, on the software GL driver under a virtual X server, with
// a small screen at 32 bits, and the read-back of graphs and of the screen through the core's own lock. The end of
// each test ends the graphics system and checks that no object of either GPU layer is left alive.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "library/d3d11/d3d11_api.h"
#include "library/d3d9/d3d9_device.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"
#include "library/window/window_state.h"
#include "support/x_display.h"

namespace ReZev::gpu_test {

/// A back end the graphics core is started on.
struct BackEnd {
  const char* name;
  int deviceKind;  // SetGraphicsDeviceKind's value.
  int system;      // The graphics system that must come up.
};
inline constexpr BackEnd kDirect3D9{"Direct3D9", 1, kGraphicsD3D9};
inline constexpr BackEnd kDirect3D11{"Direct3D11", 3, kGraphicsD3D11};
inline constexpr BackEnd kBothBackEnds[] = {kDirect3D9, kDirect3D11};

inline std::string BackEndName(const ::testing::TestParamInfo<BackEnd>& info) { return info.param.name; }

/// Every object of both GPU layers that is still alive.
inline int LiveGpuObjects() {
  int total = D3D9Api_LiveObjects();
  for (int kind = 0; kind < kD3D11ObjectKinds; ++kind)
    total += D3D11Api_GetObjectCount(static_cast<D3D11ObjectKind>(kind));
  return total;
}

/// `rect` of a graph (-1: the draw screen) as 0xAARRGGBB words, row by row; empty when the lock fails.
inline std::vector<uint32_t> ReadRectArgb(HandleValue graph, const int* rect, int face = 0, int mip = 0, int tile = 0) {
  std::vector<uint32_t> pixels;
  BASEIMAGE image{};
  if (LockGraphToBaseImage(rect, &image, graph, face, mip, 1, tile) < 0) return pixels;
  for (int y = 0; y < rect[3] - rect[1]; ++y)
    for (int x = 0; x < rect[2] - rect[0]; ++x) pixels.push_back(GetBaseImagePixelARGB(&image, x, y));
  EXPECT_EQ(UnlockGraphBaseImage(), 0);
  return pixels;
}

/// The same without alpha: 0x00RRGGBB.
inline std::vector<uint32_t> ReadRectRgb(HandleValue graph, const int* rect, int face = 0, int mip = 0, int tile = 0) {
  std::vector<uint32_t> pixels = ReadRectArgb(graph, rect, face, mip, tile);
  for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

/// The whole of a `width` x `height` graph, or of the draw screen (-1) at that size, as 0x00RRGGBB.
inline std::vector<uint32_t> ReadRgb(HandleValue graph, int width, int height) {
  const int rect[4] = {0, 0, width, height};
  return ReadRectRgb(graph, rect);
}

/// The graphics core on a GPU back end: `Base` is ::testing::Test, whose back end `ChosenBackEnd` names, or
/// ::testing::TestWithParam<BackEnd>, whose parameter names it.
template <typename Base = ::testing::Test>
class GpuGraphics : public Base {
 protected:
  static constexpr int kLeastSide = 64;  // Of the X screen, whatever the library's screen.
  GpuGraphics(int width, int height, BackEnd backEnd = kDirect3D11)
      : width_(width),
        height_(height),
        back_end_(backEnd),
        x_{std::max(width, kLeastSide), std::max(height, kLeastSide)} {}

  void SetUp() override {
    if (!x_.Ok()) {
      if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
    if constexpr (std::is_base_of_v<::testing::WithParamInterface<BackEnd>, Base>) back_end_ = this->GetParam();
    // Tests may stand in for bodies of either table; the end puts them back.
    saved_d3d9_ = g_D3D9BackEnd;
    saved_d3d11_ = g_D3D11BackEnd;
    g_WindowModuleState.main_window = &window_;
    g_WindowModuleState.windowed = 1;
    (void)SetMainScreenSizeValue(width_, height_);  // A store: always 0.
    g_GraphicsSystem.colorBits = 32;
    (void)MemImg_SetScreenColorType(1);  // A store: always 0.
    ASSERT_EQ(SetGraphicsDeviceKind(back_end_.deviceKind), 0);
    ASSERT_EQ(InitializeGraphics(), 0);
    ASSERT_EQ(g_ActiveGraphicsSystem, back_end_.system) << back_end_.name;
    ASSERT_EQ(g_HardwareGraphicsReady, 1);
  }
  void TearDown() override {
    if (g_GraphicsSystem.started) {
      (void)TerminateGraphics();  // Ends what is there; always 0.
      EXPECT_EQ(LiveGpuObjects(), 0) << "live objects at the end";
    }
    g_D3D9BackEnd = saved_d3d9_;
    g_D3D11BackEnd = saved_d3d11_;
  }

  const BackEnd& ChosenBackEnd() const { return back_end_; }
  bool OnDirect3D9() const { return back_end_.system == kGraphicsD3D9; }

  /// The whole screen as 0x00RRGGBB.
  std::vector<uint32_t> ReadScreen() const { return ReadRgb(-1, width_, height_); }

  int width_, height_;

 private:
  BackEnd back_end_;
  ::test::XDisplay x_;
  int window_ = 0;
  GraphicsBackEndInterface saved_d3d9_{}, saved_d3d11_{};
};

}  // namespace ReZev::gpu_test
