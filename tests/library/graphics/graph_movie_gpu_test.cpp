// Movie frames in hardware graphs on both GPU back ends with shaders on: the decoders' planes go into plane
// graphs that the graph filter turns into colour, and the picture is ffmpeg's own decoding of the clip, converted
// with studio-range BT.601, within a few steps; the no-conversion setting falls back to the CPU's picture, and a
// side-by-side movie takes its alpha from its right half.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "library/d3d9/d3d9_device.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/graphics/screen_mode.h"
#include "library/image/base_image.h"
#include "library/movie/movie_system.h"
#include "library/movie/theora_decode.h"
#include "library/window/window_state.h"
#include "support/files.h"
#include "support/gpu_graphics.h"
#include "tests/library/movie/movie_clips.h"

namespace ReZev {
namespace {

constexpr int kScreenWidth = 64, kScreenHeight = 48;
// Our planes are stretched to full range by a table and converted in 15-bit steps: a few levels off the exact
// studio-range conversion at most, where the samples lie inside the studio range.
constexpr int kTolerance = 3;
constexpr testing::ClipLayout kTheoraLayout{"4:2:0", "yuv420p", 64, 48, 1};

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB

using gpu_test::BackEnd;

/// Full-range BT.601, as the filter graph's sink converts its frames on the CPU, 0x00RRGGBB.
uint32_t FullRangePixel(const std::vector<uint8_t>& frame, int width, int height, int x, int y) {
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  const double luma = frame[static_cast<size_t>(y) * width + x];
  const size_t chroma = static_cast<size_t>(width) * height + static_cast<size_t>(y / 2) * cw + x / 2;
  const double u = frame[chroma] - 128.0, v = frame[chroma + static_cast<size_t>(cw) * ch] - 128.0;
  return static_cast<uint32_t>(testing::ClampChannel(luma + 1.402 * v)) << 16 |
         static_cast<uint32_t>(testing::ClampChannel(luma - 0.344136 * u - 0.714136 * v)) << 8 |
         static_cast<uint32_t>(testing::ClampChannel(luma + 1.772 * u));
}

int ChannelDistance(uint32_t a, uint32_t b, int shift) {
  return std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
}

class GpuMovieGraph : public gpu_test::GpuGraphics<::testing::TestWithParam<BackEnd>> {
 protected:
  GpuMovieGraph() : GpuGraphics(kScreenWidth, kScreenHeight) {}
  void SetUp() override {
    GpuGraphics::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(g_GraphicsCore.GraphicsShaderValid, 1);
    (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
    ASSERT_EQ(InitMovieHandleType(), 0);
    started_ = true;
  }
  void TearDown() override {
    g_MovieLoadSettings = {};
    if (started_) {
      EXPECT_EQ(TermMovieHandleType(), 0);
    }
    GpuGraphics::TearDown();
  }

  static MOVIEHANDLE* MovieOf(HandleValue graph) { return GetMovieHandleData(GetGraphData(graph)->orig->movieHandle); }

  /// Moves the movie to `frame` and lets the graph take it, as a draw of the graph does.
  static void ShowFrame(HandleValue graph, int frame) {
    ASSERT_EQ(SeekGraphMovie(graph, frame * 100 + 50), 0);
    EXPECT_EQ(AdvanceMovieFrame(GetGraphData(graph)->orig->movieHandle, 0), 0);
  }

  static Pixels Read(HandleValue graph) {
    int width = 0, height = 0;
    (void)GetGraphDimensions(graph, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
    const int rect[4] = {0, 0, width, height};
    return gpu_test::ReadRectArgb(graph, rect);
  }

  /// The Theora clip of `kTheoraLayout` loaded as a graph (-1 when it cannot be), and ffmpeg's frames of it.
  static HandleValue LoadTheoraClip(std::vector<std::vector<uint8_t>>* frames) {
    testing::MakeVaryingClip("clip.ogv", kTheoraLayout.width, kTheoraLayout.height, false, "libtheora");
    *frames = testing::DecodeWithFfmpeg("clip.ogv", kTheoraLayout);
    EXPECT_EQ(frames->size(), 10u);
    return frames->size() == 10u ? LoadGraphFile("clip.ogv", 0) : -1;
  }

  /// The largest colour difference between the graph and ffmpeg's frame.
  static int ColourDistance(HandleValue graph, const std::vector<uint8_t>& frame, int width, int height) {
    const Pixels got = Read(graph);
    EXPECT_EQ(got.size(), static_cast<size_t>(width) * height);
    if (got.size() != static_cast<size_t>(width) * height) return 256;
    int worst = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int shift : {0, 8, 16})
          worst = std::max(worst, ChannelDistance(got[static_cast<size_t>(y) * width + x],
                                                  testing::StudioPixel(frame, width, height, x, y), shift) -
                                      testing::Overshoot(frame, width, height, x, y));
    return worst;
  }

  static constexpr testing::ClipLayout kAviLayout{"4:2:0", "yuv420p", 64, 48, 1};

  /// An AVI clip that the filter graph plays, and ffmpeg's frames of it.
  static std::vector<std::vector<uint8_t>> MakeAviClip() {
    testing::MakeVaryingClip("clip.avi", kAviLayout.width, kAviLayout.height, false, "mpeg4");
    auto frames = testing::DecodeWithFfmpeg("clip.avi", kAviLayout);
    EXPECT_GE(frames.size(), 8u);
    return frames;
  }

  /// Plays the movie past 300 ms, with its planes in plane graphs when `planeGraphs`, then stops it and lets the
  /// graph take the frame it stopped on.
  static void PlayPastTheFirstFrames(HandleValue graph, bool planeGraphs) {
    const MOVIEHANDLE* movie = MovieOf(graph);
    ASSERT_EQ(PlayGraphMovie(graph, 1, 0), 0);
    // A playing clip passes 300 ms within a few seconds; the minute is for a loaded machine, and a stalled graph
    // ends the test with its state rather than at the runner's time limit.
    bool handed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(handed = (!planeGraphs || movie->conversion.y != -1) && TellGraphMovieTime(graph) >= 300) &&
           std::chrono::steady_clock::now() < deadline) {
      EXPECT_EQ(AdvanceMovieFrame(GetGraphData(graph)->orig->movieHandle, 0), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(handed) << "the sink's planes reached the graph (plane graph " << movie->conversion.y << ", movie time "
                        << TellGraphMovieTime(graph) << " ms)";
    (void)StopGraphMovie(graph, 0);  // -1 for a graph without a movie: nothing to stop.
    EXPECT_EQ(AdvanceMovieFrame(GetGraphData(graph)->orig->movieHandle, 0), 0);
  }

  /// Whichever frame is shown, how far it lies from the nearest of ffmpeg's frames in the colours the sink gives it
  /// on the CPU.
  static int BestFullRangeDistance(HandleValue graph, const std::vector<std::vector<uint8_t>>& frames) {
    const Pixels got = Read(graph);
    const int width = kAviLayout.width, height = kAviLayout.height;
    EXPECT_EQ(got.size(), static_cast<size_t>(width) * height);
    if (got.size() != static_cast<size_t>(width) * height) return 256;
    int best = 256;
    for (const auto& frame : frames) {
      int worst = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          for (int shift : {0, 8, 16})
            worst = std::max(worst, ChannelDistance(got[static_cast<size_t>(y) * width + x],
                                                    FullRangePixel(frame, width, height, x, y), shift));
      best = std::min(best, worst);
    }
    return best;
  }

  bool started_ = false;
};

TEST_P(GpuMovieGraph, ATheoraClipIsConvertedFromItsPlaneGraphsIntoFfmpegsPicture) {
  if (IsSkipped() || HasFatalFailure()) return;
  std::vector<std::vector<uint8_t>> frames;
  const HandleValue graph = LoadTheoraClip(&frames);
  ASSERT_NE(graph, -1);
  THEORADECODE* decoder = MovieOf(graph)->decoder;
  ASSERT_NE(decoder, nullptr);
  for (int frame : {0, 3, 9, 1}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    ShowFrame(graph, frame);
    EXPECT_NE(GetTheoraDecodeYGraph(decoder), -1) << "the GPU converts the planes";
    EXPECT_NE(GetTheoraDecodeUvGraph(decoder), -1);
    EXPECT_LE(ColourDistance(graph, frames[static_cast<size_t>(frame)], kTheoraLayout.width, kTheoraLayout.height),
              kTolerance);
  }
  // Nothing new: the graph is not written again.
  ASSERT_TRUE(FillGraph(graph, 1, 2, 3, 255) == 0);
  EXPECT_EQ(AdvanceMovieFrame(GetGraphData(graph)->orig->movieHandle, 0), 0);
  EXPECT_EQ(Read(graph)[0] & 0xFFFFFFu, 0x010203u);
  (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
}

TEST_P(GpuMovieGraph, TheNoConversionSettingShowsTheCpusPictureWithoutPlaneGraphs) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr testing::ClipLayout kLayout{"4:2:0", "yuv420p", 64, 48, 1};
  testing::MakeVaryingClip("clip.ogv", kLayout.width, kLayout.height, false, "libtheora");
  const auto frames = testing::DecodeWithFfmpeg("clip.ogv", kLayout);
  ASSERT_EQ(frames.size(), 10u);
  g_MovieLoadSettings.no_shader_conversion = 1;
  const HandleValue graph = LoadGraphFile("clip.ogv", 0);
  ASSERT_NE(graph, -1);
  THEORADECODE* decoder = MovieOf(graph)->decoder;
  ShowFrame(graph, 6);
  EXPECT_EQ(GetTheoraDecodeYGraph(decoder), -1);
  EXPECT_LE(ColourDistance(graph, frames[6], kLayout.width, kLayout.height), kTolerance);
  (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
}

TEST_P(GpuMovieGraph, ASideBySideClipShowsItsLeftHalfWithTheAlphaOfItsRightHalf) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kWidth = 64, kHeight = 32;
  constexpr testing::ClipLayout kLayout{"4:2:0", "yuv420p", kWidth, kHeight, 1};
  testing::MakeVaryingClip("pair.ogv", kWidth, kHeight, true, "libtheora");
  const auto frames = testing::DecodeWithFfmpeg("pair.ogv", kLayout);
  ASSERT_EQ(frames.size(), 10u);
  g_MovieLoadSettings.side_by_side_alpha = 1;
  const HandleValue graph = LoadGraphFile("pair.ogv", 0);
  ASSERT_NE(graph, -1);
  int width = 0, height = 0;
  (void)GetGraphDimensions(graph, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
  ASSERT_EQ(width, kWidth / 2);
  ASSERT_EQ(height, kHeight);
  ShowFrame(graph, 4);
  EXPECT_NE(GetTheoraDecodeYGraph(MovieOf(graph)->decoder), -1);
  const Pixels got = Read(graph);
  ASSERT_EQ(got.size(), size_t{kWidth / 2 * kHeight});
  int worst = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth / 2; ++x) {
      const uint32_t pixel = got[static_cast<size_t>(y) * (kWidth / 2) + x];
      const uint32_t colour = testing::StudioPixel(frames[4], kWidth, kHeight, x, y);
      const uint32_t alpha = testing::StudioPixel(frames[4], kWidth, kHeight, x + kWidth / 2, y) >> 16 & 0xFF;
      const int left = testing::Overshoot(frames[4], kWidth, kHeight, x, y);
      const int right = testing::Overshoot(frames[4], kWidth, kHeight, x + kWidth / 2, y);
      for (int shift : {0, 8, 16}) worst = std::max(worst, ChannelDistance(pixel, colour, shift) - left);
      worst = std::max(worst, std::abs(static_cast<int>(pixel >> 24) - static_cast<int>(alpha)) - right);
    }
  EXPECT_LE(worst, kTolerance);
  (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
}

TEST_P(GpuMovieGraph, AnMp4ClipIsConvertedFromTheMoviesPlaneGraphPair) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr testing::ClipLayout kLayout{"4:2:0", "yuv420p", 64, 48, 1};
  testing::MakeVaryingClip("clip.mp4", kLayout.width, kLayout.height, false, "mpeg4");
  const auto frames = testing::DecodeWithFfmpeg("clip.mp4", kLayout);
  ASSERT_GE(frames.size(), 8u);
  const HandleValue graph = LoadGraphFile("clip.mp4", 0);
  ASSERT_NE(graph, -1);
  const MOVIEHANDLE* movie = MovieOf(graph);
  ASSERT_EQ(movie->theora, 0);
  ShowFrame(graph, 5);
  EXPECT_NE(movie->conversion.y, -1) << "the player handed planes over";
  EXPECT_LE(ColourDistance(graph, frames[5], kLayout.width, kLayout.height), kTolerance);
  (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
}

TEST_P(GpuMovieGraph, AListOfVerticesTexturedWithAMovieGraphDrawsTheMoviesCurrentFrame) {
  if (IsSkipped() || HasFatalFailure()) return;
  std::vector<std::vector<uint8_t>> frames;
  const HandleValue graph = LoadTheoraClip(&frames);
  ASSERT_NE(graph, -1);
  ASSERT_EQ(FillGraph(graph, 1, 2, 3, 255), 0);
  ASSERT_EQ(SeekGraphMovie(graph, 3 * 100 + 50), 0);
  // The draw itself brings the graph up to the movie's time, as the graph drawers do.
  const SCREENVERTEX triangle[3] = {{0, 0, 0.2f, 1, 255, 255, 255, 255, 0, 0},
                                    {8, 0, 0.2f, 1, 255, 255, 255, 255, 1, 0},
                                    {0, 8, 0.2f, 1, 255, 255, 255, 255, 0, 1}};
  EXPECT_EQ(DrawScreenVertices(triangle, 3, 4, graph, 0), 0);
  EXPECT_LE(ColourDistance(graph, frames[3], kTheoraLayout.width, kTheoraLayout.height), kTolerance);
  EXPECT_EQ(DeleteGraphHandle(graph), 0);
}

TEST_P(GpuMovieGraph, AnAviClipPlaysFromTheSinksPlanesInTheSinksOwnColours) {
  if (IsSkipped() || HasFatalFailure()) return;
  const auto frames = MakeAviClip();
  const HandleValue graph = LoadGraphFile("clip.avi", 0);
  ASSERT_NE(graph, -1);
  ASSERT_NE(MovieOf(graph)->graph_movie, nullptr) << "the filter graph plays it";
  PlayPastTheFirstFrames(graph, true);
  EXPECT_LE(BestFullRangeDistance(graph, frames), kTolerance);
  (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
}

// Without the GPU's conversion the player turns the sink's planes into colour itself, in the sink's own colours too.
TEST_P(GpuMovieGraph, TheNoConversionSettingShowsAnAviClipInTheSinksOwnColours) {
  if (IsSkipped() || HasFatalFailure()) return;
  const auto frames = MakeAviClip();
  g_MovieLoadSettings.no_shader_conversion = 1;
  const HandleValue graph = LoadGraphFile("clip.avi", 0);
  ASSERT_NE(graph, -1);
  ASSERT_NE(MovieOf(graph)->graph_movie, nullptr) << "the filter graph plays it";
  PlayPastTheFirstFrames(graph, false);
  EXPECT_EQ(MovieOf(graph)->conversion.y, -1) << "no plane graphs";
  EXPECT_LE(BestFullRangeDistance(graph, frames), kTolerance);
  (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
}

INSTANTIATE_TEST_SUITE_P(BackEnds, GpuMovieGraph, ::testing::ValuesIn(gpu_test::kBothBackEnds), gpu_test::BackEndName);

}  // namespace
}  // namespace ReZev
