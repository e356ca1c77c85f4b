#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <random>
#include <thread>

#include "../graphics/graphics_fixture.h"
#include "library/archive/archive_stream.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_restore.h"
#include "library/movie/movie_system.h"
#include "movie_clips.h"
#include "support/archive_packer.h"
#include "support/hang_guard.h"

namespace ReZev {
namespace {

using testing::kClipFrames;

struct GraphClip {
  const char* file;
  const char* codec;
  int rate;  // Frames a second; 30 frames in all.
};
// MPEG-1 knows only the broadcast rates.
constexpr GraphClip kGraphClips[] = {{"clip.avi", "mpeg4", 10}, {"clip.mpg", "mpeg1video", 25}};
constexpr testing::ClipLayout kLayout{"4:2:0", "yuv420p", 64, 48, 1};

void MakeGraphClip(const GraphClip& clip, bool with_sound) {
  std::string command = "ffmpeg -v error -y -f lavfi -i \"color=c=black:s=64x48:r=" + std::to_string(clip.rate) +
                        ":d=" + std::to_string(kClipFrames / static_cast<double>(clip.rate)) +
                        ",format=yuv420p,geq=lum='40+6*N':cb='if(lt(X,W/2),90,170)':cr='if(lt(Y,H/2),100,180)'\"";
  if (with_sound)
    command +=
        " -f lavfi -i \"sine=frequency=440:duration=" + std::to_string(kClipFrames / static_cast<double>(clip.rate)) +
        "\" -c:a mp2";
  command += " -frames:v " + std::to_string(kClipFrames) + " -c:v " + std::string(clip.codec) + " -g 8 -q:v 2 \"" +
             clip.file + "\"";
  test::RunCommand(command);
}

class GraphMovie : public testing::SoftwareGraphics, public ::testing::WithParamInterface<GraphClip> {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    // Temporary copies go to a folder of this test's own, so that what is left behind can be seen.
    std::filesystem::create_directories("tmp");
    setenv("TMPDIR", std::filesystem::absolute("tmp").c_str(), 1);
    (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
    ASSERT_EQ(InitMovieHandleType(), 0);
    MakeGraphClip(GetParam(), true);
    // ffmpeg's own pictures: each frame's top-left Y, U and V.
    for (const auto& frame : testing::DecodeWithFfmpeg(GetParam().file, kLayout)) {
      const size_t luma = static_cast<size_t>(kLayout.width) * kLayout.height;
      const size_t chroma = luma / 4;
      corners_.push_back({frame[0], frame[luma], frame[luma + chroma]});
    }
    ASSERT_EQ(corners_.size(), static_cast<size_t>(kClipFrames));
  }
  void TearDown() override {
    if (graph_ != -1) (void)DeleteGraphHandle(graph_);  // A handle already gone is nothing to delete.
    EXPECT_EQ(TermMovieHandleType(), 0);
    SoftwareGraphics::TearDown();
  }

  int PeriodMs() const { return 1000 / GetParam().rate; }

  /// The frame of ffmpeg's decoding whose colour the graph's top-left pixel shows.
  int ShownFrame() {
    const uint32_t pixel = Pixel(graph_, 0, 0);
    const auto clamped = [](double value) { return std::clamp(value, 0.0, 255.0); };
    int best = -1;
    double distance = 1e9;
    for (int frame = 0; frame < kClipFrames; ++frame) {
      const auto& [y8, u8, v8] = corners_[static_cast<size_t>(frame)];
      // The sink converts with full-range BT.601.
      const double y = y8, u = u8 - 128.0, v = v8 - 128.0;
      const double off = std::abs(clamped(y + 1.402 * v) - (pixel >> 16 & 0xFF)) +
                         std::abs(clamped(y - 0.344 * u - 0.714 * v) - (pixel >> 8 & 0xFF)) +
                         std::abs(clamped(y + 1.772 * u) - (pixel & 0xFF));
      if (off < distance) distance = off, best = frame;
    }
    return best;
  }

  /// Advances the movie as every draw of its graph does, until `done` holds; false after a generous while.
  template <typename Done>
  bool WaitFor(Done done) {
    for (int i = 0; i < 20000; ++i) {
      EXPECT_EQ(AdvanceMovieFrame(GetGraphData(graph_)->orig->movieHandle, 0), 0);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  /// The picture shown stands where the movie's position says, give or take the frames in flight.
  void ExpectShownMatchesPosition() {
    const int tell = TellGraphMovieTime(graph_);
    const int shown = ShownFrame();
    EXPECT_LE(std::abs(shown - tell / PeriodMs()), 2) << "shown " << shown << " at " << tell << " ms";
  }

  void CheckPlaySeekAndWrap() {
    EXPECT_EQ(GetGraphMovieTotalFrames(graph_), kClipFrames);
    EXPECT_EQ(GetGraphMovieFrameTimeUs(graph_), PeriodMs() * 1000);
    EXPECT_EQ(GetGraphMovieState(graph_), 0) << "a movie opens paused";
    EXPECT_EQ(TellGraphMovieTime(graph_), 0);

    ASSERT_EQ(PlayGraphMovie(graph_, 1, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return ShownFrame() >= 3; }));
    EXPECT_EQ(StopGraphMovie(graph_, 0), 0);
    WaitFor([&] { return true; });
    ExpectShownMatchesPosition();

    // Play goes on from where the movie stopped, never back; a seek while playing shows the frame it lands on
    // and plays on from there.
    const int stopped_at = TellGraphMovieTime(graph_);
    ASSERT_EQ(PlayGraphMovie(graph_, 1, 0), 0);
    EXPECT_GE(TellGraphMovieTime(graph_), stopped_at);
    const int target = 15 * PeriodMs() + PeriodMs() / 2;
    ASSERT_EQ(SeekGraphMovie(graph_, target), 0);
    EXPECT_GE(TellGraphMovieTime(graph_), target);
    ASSERT_TRUE(WaitFor([&] { return ShownFrame() >= 15; }));
    EXPECT_LE(ShownFrame(), 18);

    // Played to the end, it stops on the last frame.
    ASSERT_TRUE(WaitFor([&] { return GetGraphMovieState(graph_) == 0; }));
    EXPECT_EQ(TellGraphMovieTime(graph_), kClipFrames * PeriodMs());
    EXPECT_EQ(ShownFrame(), kClipFrames - 1);

    // The loop bit wraps at the end and goes on playing.
    ASSERT_EQ(SeekGraphMovie(graph_, 26 * PeriodMs()), 0);
    ASSERT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return TellGraphMovieTime(graph_) < 20 * PeriodMs(); })) << "wraps";
    ASSERT_TRUE(WaitFor([&] { return ShownFrame() < 20; }));
    EXPECT_EQ(GetGraphMovieState(graph_), 1);
    EXPECT_EQ(StopGraphMovie(graph_, 0), 0);
    WaitFor([&] { return true; });
    ExpectShownMatchesPosition();
  }

  bool NoTemporaryFileLeft() { return std::filesystem::is_empty("tmp"); }

  std::vector<std::array<uint8_t, 3>> corners_;
  HandleValue graph_ = -1;
};

TEST_P(GraphMovie, PlaysSeeksAndWrapsThroughTheFilterGraph) {
  graph_ = LoadGraphFile(GetParam().file, 0);
  ASSERT_NE(graph_, -1);
  EXPECT_EQ(GetGraphData(graph_)->width, kLayout.width);
  EXPECT_NE(GetMovieHandleData(GetGraphData(graph_)->orig->movieHandle)->graph_movie, nullptr)
      << "the filter graph plays it";
  EXPECT_EQ(GetGraphData(graph_)->height, kLayout.height);
  CheckPlaySeekAndWrap();
  // Volume and speed reach the graph.
  EXPECT_EQ(SetGraphMovieVolume(0, graph_), 0);
  EXPECT_EQ(SetGraphMoviePlaySpeed(graph_, 2.0), 0);
}

TEST_P(GraphMovie, AnArchivedMovieIsPlayedFromACopyThatGoesWithTheHandle) {
  std::filesystem::create_directories("pack/Movie");
  std::filesystem::rename(GetParam().file, std::filesystem::path("pack/Movie") / GetParam().file);
  test::PackFolder("pack", "Data.zolt", {.key = "game key"});
  std::filesystem::remove_all("pack");
  // always 0
  (void)SetArchiveExtension("zolt");
  (void)SetArchiveKeyString("game key");
  graph_ = LoadGraphFile((std::string("Data/Movie/") + GetParam().file).c_str(), 0);
  ASSERT_NE(graph_, -1) << test::ReadText("Log.txt");
  ASSERT_FALSE(NoTemporaryFileLeft());
  const auto copy = std::filesystem::directory_iterator("tmp")->path();
  EXPECT_EQ(copy.extension(), std::filesystem::path(GetParam().file).extension()) << "the copy keeps its extension";
  CheckPlaySeekAndWrap();
  (void)DeleteGraphHandle(graph_);  // A handle already gone is nothing to delete.
  graph_ = -1;
  EXPECT_TRUE(NoTemporaryFileLeft());
  // always 0
  (void)SetArchiveExtension("");
  (void)SetArchiveKeyString(nullptr);
}

TEST_P(GraphMovie, ACopyThatCannotBeWrittenWholeFailsTheOpenAndIsDeleted) {
  std::filesystem::create_directories("pack/Movie");
  std::filesystem::rename(GetParam().file, std::filesystem::path("pack/Movie") / GetParam().file);
  test::PackFolder("pack", "Data.zolt", {.key = "game key"});
  // always 0
  (void)SetArchiveExtension("zolt");
  (void)SetArchiveKeyString("game key");
  // Files of this process may grow no further than a part of the movie: the copy's writes come up short.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{4096, 4096};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  graph_ = LoadGraphFile((std::string("Data/Movie/") + GetParam().file).c_str(), 0);
  EXPECT_EQ(graph_, -1);
  EXPECT_TRUE(NoTemporaryFileLeft());
  // always 0
  (void)SetArchiveExtension("");
  (void)SetArchiveKeyString(nullptr);
}

/// Threads of this process.
size_t ThreadCount() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

TEST_P(GraphMovie, DeletingInMidPlayOrMidSeekNeitherHangsNorLeaks) {
  size_t threads = 0;
  for (int round = 0; round < 6; ++round) {
    if (round == 1) threads = ThreadCount();  // After the first round, whatever the system keeps for good.

    graph_ = LoadGraphFile(GetParam().file, 0);
    ASSERT_NE(graph_, -1);
    ASSERT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
    for (int seek = 0; seek < round; ++seek)
      (void)SeekGraphMovie(graph_, (seek * 7 % kClipFrames) * PeriodMs());  // -1 for a graph without a movie.
    if (round % 2) WaitFor([&] { return ShownFrame() > 0; });
    if (round % 3 == 2) (void)StopGraphMovie(graph_, 0);  // -1 for a graph without a movie: nothing to stop.
    (void)DeleteGraphHandle(graph_);                      // A handle already gone is nothing to delete.
    graph_ = -1;
  }
  EXPECT_EQ(ThreadCount(), threads) << "a deleted movie leaves no thread of its graph behind";
}

TEST_P(GraphMovie, SeeksStopsAndPlaysAtAnyMomentOfAFrameNeverHang) {
  // Each seek flushes the graph while its threads deliver: one frame waits for its time, one falls due, one is
  // drawn. The pauses between seeks land anywhere within a frame's period.
  const ::test::HangGuard guard{std::chrono::seconds(120), "seeks of a playing movie"};
  graph_ = LoadGraphFile(GetParam().file, 0);
  ASSERT_NE(graph_, -1);
  const int movie = GetGraphData(graph_)->orig->movieHandle;
  ASSERT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
  std::mt19937 random{static_cast<uint32_t>(GetParam().rate)};
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  for (int seek = 0; seek < 400; ++seek) {
    ASSERT_EQ(SeekGraphMovie(graph_, below(kClipFrames * PeriodMs())), 0);
    EXPECT_EQ(AdvanceMovieFrame(movie, 0), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(below(PeriodMs() * 1000 / 4)));
    if (seek % 40 == 20) {
      EXPECT_EQ(StopGraphMovie(graph_, 0), 0);
      EXPECT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
    }
  }
  ASSERT_EQ(SeekGraphMovie(graph_, 0), 0);
  EXPECT_TRUE(WaitFor([&] { return TellGraphMovieTime(graph_) >= 5 * PeriodMs(); })) << "it plays on";
  EXPECT_EQ(GetGraphMovieState(graph_), 1);
}

TEST_P(GraphMovie, ACutFileStillPlaysToItsEnd) {
  const auto whole = test::ReadFile(GetParam().file);
  test::WriteFile(GetParam().file, std::span{whole}.first(whole.size() * 2 / 3));
  graph_ = LoadGraphFile(GetParam().file, 0);
  if (graph_ == -1) GTEST_SKIP() << "the container refuses a cut file";  // Nothing to play, nothing to hang.
  ASSERT_EQ(PlayGraphMovie(graph_, 1, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return GetGraphMovieState(graph_) == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Containers, GraphMovie, ::testing::ValuesIn(kGraphClips),
                         [](const auto& info) { return std::string(info.param.codec); });

}  // namespace
}  // namespace ReZev
