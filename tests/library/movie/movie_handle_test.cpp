#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <span>
#include <thread>

#include "../graphics/graphics_fixture.h"
#include "library/archive/archive_stream.h"
#include "library/filter/graph_filter.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_restore.h"
#include "library/movie/movie_platform.h"
#include "library/movie/movie_system.h"
#include "library/window/window_system.h"
#include "movie_clips.h"
#include "support/archive_packer.h"
#include "support/hang_guard.h"

namespace ReZev {
namespace {

using testing::kClipFrames;

constexpr testing::ClipLayout kClip{"4:2:0", "yuv420p", 64, 48, 1};

class MovieGraph : public testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    (void)InitBaseImageModule();  // The colour tables that frames are converted with.
    ASSERT_EQ(InitMovieHandleType(), 0);
    testing::MakeClip("clip.ogv", kClip);
    graph_ = LoadGraphFile("clip.ogv", 0);
    ASSERT_NE(graph_, -1);
  }
  void TearDown() override {
    (void)DeleteGraphHandle(graph_);  // A handle already gone is nothing to delete.
    EXPECT_EQ(TermMovieHandleType(), 0);
    SoftwareGraphics::TearDown();
  }

  /// The frame whose luma level the graph's top-left pixel shows; the top-left chroma of every clip picture is
  /// (90, 100).
  int ShownFrame() {
    EXPECT_EQ(AdvanceMovieFrame(GetGraphData(graph_)->orig->movieHandle, 0), 0);  // As every draw of the graph does.
    return testing::StudioRangeFrameOf(Pixel(graph_, 0, 0));
  }

  MOVIEHANDLE* Movie() const { return GetMovieHandleData(GetGraphData(graph_)->orig->movieHandle); }

  /// Polls the movie until `done` holds; false after a generous while.
  template <typename Done>
  bool WaitFor(Done done) {
    for (int i = 0; i < 20000; ++i) {
      (void)TellGraphMovieTime(graph_);  // -1 for a graph without a movie.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  HandleValue graph_ = -1;
};

TEST_F(MovieGraph, AnOggTheoraFileBecomesAPictureOfItsSizeThatSeeksAndTells) {
  const GRAPHDATA* data = GetGraphData(graph_);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->width, kClip.width);
  EXPECT_EQ(Movie()->theora, 1) << "the library's own decoder plays it";
  EXPECT_EQ(data->height, kClip.height);
  EXPECT_EQ(GetGraphMovieTotalFrames(graph_), kClipFrames);
  EXPECT_EQ(GetGraphMovieFrameTimeUs(graph_), 100000);
  EXPECT_EQ(GetGraphMovieState(graph_), 0) << "a movie opens paused";
  EXPECT_EQ(TellGraphMovieTime(graph_), 0);
  EXPECT_EQ(ShownFrame(), 0);

  EXPECT_EQ(SeekGraphMovie(graph_, 1550), 0);
  EXPECT_EQ(TellGraphMovieTime(graph_), 1500);
  EXPECT_EQ(ShownFrame(), 15);
  EXPECT_EQ(SeekGraphMovie(graph_, 3000), -1) << "at the end";
  EXPECT_EQ(TellGraphMovieTime(graph_), 1500);
  EXPECT_EQ(SeekGraphMovie(graph_, 200), 0);
  EXPECT_EQ(ShownFrame(), 2);
}

TEST_F(MovieGraph, AFilterReadsTheMoviesGraphAtThePresentFrame) {
  ASSERT_EQ(SeekGraphMovie(graph_, 1550), 0);
  ASSERT_EQ(testing::StudioRangeFrameOf(Pixel(graph_, 0, 0)), 0) << "nothing has brought the graph up to the seek";
  const HandleValue inverted = MakeEmptyGraph(kClip.width, kClip.height, 0);
  ASSERT_NE(inverted, -1);
  ASSERT_EQ(ApplyGraphFilterBlt(graph_, inverted, kFilterInvert, {}), 0);
  EXPECT_EQ(testing::StudioRangeFrameOf(~Pixel(inverted, 0, 0) & 0xFFFFFFu), 15);
  (void)DeleteGraphHandle(inverted);  // A handle already gone is nothing to delete.
}

// Bringing a frame into its graph runs filters that draw the movie's graph, and every draw asks the movie for its
// frame: that inner ask must not bring a frame in inside the outer one (a filter-graph movie holds its sink's frame
// lock there, and the next frame may already have been delivered).
TEST_F(MovieGraph, AFrameWhoseConversionDrawsTheMovieAgainDoesNotNestItsCallback) {
  struct Calls {
    HandleValue movie = -1;
    int calls = 0, depth = 0, deepest = 0;
  } calls;
  const int settings[3] = {};
  calls.movie = OpenMovieHandle(-1, settings, u"clip.ogv", nullptr, 0, nullptr, nullptr, 0);
  ASSERT_NE(calls.movie, -1);
  ASSERT_EQ(SetMovieHandleUpdateCallback(
                calls.movie,
                [](MOVIEHANDLE*, void* user) {
                  auto& c = *static_cast<Calls*>(user);
                  ++c.calls;
                  c.deepest = std::max(c.deepest, ++c.depth);
                  if (c.depth == 1) {
                    EXPECT_EQ(AdvanceMovieFrame(c.movie, 0), 0);
                  }
                  --c.depth;
                },
                &calls),
            0);
  ASSERT_EQ(PlayMovieHandle(calls.movie, 1, 0), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(AdvanceMovieFrame(calls.movie, 0), 0);
  EXPECT_EQ(calls.calls, 3);
  EXPECT_EQ(calls.deepest, 1);
  EXPECT_EQ(DeleteHandle(calls.movie), 0);
}

TEST_F(MovieGraph, PlayRunsToTheLastFrameAndEndsUnlessItLoops) {
  ASSERT_EQ(SeekGraphMovie(graph_, 2600), 0);
  ASSERT_EQ(PlayGraphMovie(graph_, 0, 0), 0);  // Play type 0 plays as 1.
  EXPECT_EQ(GetGraphMovieState(graph_), 1);
  ASSERT_TRUE(WaitFor([&] { return GetGraphMovieState(graph_) == 0; }));
  EXPECT_EQ(TellGraphMovieTime(graph_), 2900);
  EXPECT_EQ(ShownFrame(), 29);

  // The loop bit wraps past the end and goes on playing.
  ASSERT_EQ(SeekGraphMovie(graph_, 2700), 0);
  ASSERT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return TellGraphMovieTime(graph_) < 2700; }));
  EXPECT_EQ(GetGraphMovieState(graph_), 1);
  EXPECT_EQ(StopGraphMovie(graph_, 0), 0);
  EXPECT_EQ(GetGraphMovieState(graph_), 0);
  EXPECT_EQ(ShownFrame() * 100, TellGraphMovieTime(graph_));
  // Play type -1 keeps the loop, and the movie starts where it stopped.
  const int stopped_at = TellGraphMovieTime(graph_);
  ASSERT_EQ(PlayGraphMovie(graph_, -1, 0), 0);
  EXPECT_GE(TellGraphMovieTime(graph_), stopped_at);
}

TEST_F(MovieGraph, SeeksStopsAndPlaysWhileTheDecoderThreadWorksNeverHang) {
  // Each seek waits for the decoder's thread to pause, which may be reading, decoding or storing a picture.
  const ::test::HangGuard guard{std::chrono::seconds(120), "seeks of a playing Theora movie"};
  ASSERT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
  std::mt19937 random{3};
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  for (int step = 0; step < 400; ++step) {
    switch (below(5)) {
      case 0:
        EXPECT_EQ(StopGraphMovie(graph_, 0), 0);
        break;
      case 1:
        EXPECT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
        break;
      default:
        EXPECT_EQ(SeekGraphMovie(graph_, below(kClipFrames * 100)), 0);
        break;
    }
    ShownFrame();
    std::this_thread::sleep_for(std::chrono::microseconds(below(2000)));
  }
  EXPECT_EQ(SeekGraphMovie(graph_, 1550), 0);
  EXPECT_EQ(ShownFrame(), 15) << "it still shows the frame it stands on";
}

TEST_F(MovieGraph, DeactivationPausesAndActivationResumesOnlyPlayingMovies) {
  ASSERT_EQ(PlayGraphMovie(graph_, 1, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return TellGraphMovieTime(graph_) >= 300; }));
  Movie()->callback_ran = 0;
  ASSERT_EQ(PauseAllMovies(), 0);
  EXPECT_EQ(Movie()->callback_ran, 1) << "the graph is brought up to the frame where the movie stops";
  const int paused_at = TellGraphMovieTime(graph_);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(TellGraphMovieTime(graph_), paused_at);
  EXPECT_EQ(GetGraphMovieState(graph_), 1) << "still meant to play";
  ASSERT_EQ(RestartMoviesAfterActivation(), 0);
  ASSERT_TRUE(WaitFor([&] { return TellGraphMovieTime(graph_) > paused_at; }));

  // A movie that the game stopped stays stopped; a resume-only play does not start it either.
  ASSERT_EQ(StopGraphMovie(graph_, 0), 0);
  EXPECT_EQ(PauseAllMovies(), 0);
  EXPECT_EQ(RestartMoviesAfterActivation(), 0);
  EXPECT_EQ(GetGraphMovieState(graph_), 0);
  EXPECT_EQ(PlayGraphMovie(graph_, 1, 1), 0);
  EXPECT_EQ(GetGraphMovieState(graph_), 0);
}

TEST_F(MovieGraph, TheWindowsActivationChangesPauseAndResumeTheMovies) {
  ASSERT_EQ(PlayGraphMovie(graph_, 1, 0), 0);
  ASSERT_EQ(ChangeActiveState(0, 0, 0, 0), 0);
  EXPECT_EQ(Movie()->paused, 1) << "paused with the sounds";
  EXPECT_EQ(Movie()->playing, 1);
  const int paused_at = TellGraphMovieTime(graph_);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(TellGraphMovieTime(graph_), paused_at);
  ASSERT_EQ(ChangeActiveState(1, 0, 0, 0), 0);
  EXPECT_EQ(Movie()->paused, 0);
  ASSERT_TRUE(WaitFor([&] { return TellGraphMovieTime(graph_) > paused_at; }));
}

TEST_F(MovieGraph, PlayNeverStepsBackFromTheFrameItStartsOn) {
  // At 29.97 frames a second a frame's start, truncated to whole microseconds, maps to the frame before.
  test::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=s=32x32:r=30000/1001:d=2 -c:v libtheora ntsc.ogv");
  (void)DeleteGraphHandle(graph_);  // A handle already gone is nothing to delete.
  graph_ = LoadGraphFile("ntsc.ogv", 0);
  ASSERT_NE(graph_, -1);
  const int frames = GetGraphMovieTotalFrames(graph_);
  ASSERT_GT(frames, 50);
  for (int play_type : {1, 3}) {
    for (int frame = 1; frame < frames - 1; ++frame) {
      const int ms = static_cast<int>(std::ceil(frame * 1001.0 / 30.0));
      ASSERT_EQ(SeekGraphMovie(graph_, ms), 0);
      const int before = TellGraphMovieTime(graph_);
      ASSERT_EQ(PlayGraphMovie(graph_, play_type, 0), 0);
      EXPECT_GE(TellGraphMovieTime(graph_), before) << "frame " << frame << ", play type " << play_type;
      (void)StopGraphMovie(graph_, 0);  // -1 for a graph without a movie: nothing to stop.
    }
  }
}

TEST_F(MovieGraph, ClipsInsideAnArchivePlayLikePlainOnesWithoutACopy) {
  // Theora reads the archive member through the library's stream, the source reader through a byte source over
  // it: neither leaves a copy in the temporary folder.
  std::filesystem::create_directories("tmp");
  setenv("TMPDIR", std::filesystem::absolute("tmp").c_str(), 1);
  testing::MakeClip("clip.mp4", kClip, "mpeg4");
  std::filesystem::create_directories("pack/Movie");
  for (const char* file : {"clip.ogv", "clip.mp4"}) std::filesystem::rename(file, std::string("pack/Movie/") + file);
  test::PackFolder("pack", "Data.zolt", {.key = "game key"});
  std::filesystem::remove_all("pack");
  // always 0
  (void)SetArchiveExtension("zolt");
  (void)SetArchiveKeyString("game key");
  for (const char* file : {"clip.ogv", "clip.mp4"}) {
    SCOPED_TRACE(file);
    (void)DeleteGraphHandle(graph_);  // A handle already gone is nothing to delete.
    graph_ = LoadGraphFile((std::string("Data/Movie/") + file).c_str(), 0);
    ASSERT_NE(graph_, -1);
    EXPECT_EQ(GetGraphMovieTotalFrames(graph_), kClipFrames);
    ASSERT_EQ(SeekGraphMovie(graph_, 2300), 0);
    EXPECT_EQ(ShownFrame(), 23);
    ASSERT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return TellGraphMovieTime(graph_) < 2300; })) << "wraps";
    (void)StopGraphMovie(graph_, 0);  // -1 for a graph without a movie: nothing to stop.
    EXPECT_EQ(ShownFrame() * 100, TellGraphMovieTime(graph_));
    EXPECT_TRUE(std::filesystem::is_empty("tmp"));
  }
  (void)DeleteGraphHandle(graph_);  // A handle already gone is nothing to delete.
  graph_ = -1;
  EXPECT_TRUE(std::filesystem::is_empty("tmp"));
  // always 0
  (void)SetArchiveExtension("");
  (void)SetArchiveKeyString(nullptr);
}

TEST_F(MovieGraph, Mp4AndAsfMoviesPlayThroughTheSourceReader) {
  const struct {
    const char* file;
    const char* codec;
  } kMovies[] = {{"clip.mp4", "mpeg4"}, {"clip.mov", "mpeg4"}, {"clip.wmv", "wmv2"}};
  EXPECT_EQ(IsMediaFoundationStarted(), 0) << "a Theora movie does not start the reader";
  for (const auto& [file, codec] : kMovies) {
    SCOPED_TRACE(file);
    testing::MakeClip(file, kClip, codec);
    (void)DeleteGraphHandle(graph_);  // A handle already gone is nothing to delete.
    graph_ = LoadGraphFile(file, 0);
    ASSERT_NE(graph_, -1);
    EXPECT_EQ(GetGraphData(graph_)->width, kClip.width);
    EXPECT_NE(Movie()->platform, nullptr) << "the source reader plays it";
    EXPECT_EQ(IsMediaFoundationStarted(), 1);
    EXPECT_EQ(GetGraphMovieTotalFrames(graph_), kClipFrames);
    EXPECT_EQ(GetGraphMovieFrameTimeUs(graph_), 100000);
    EXPECT_EQ(ShownFrame(), 0);
    ASSERT_EQ(SeekGraphMovie(graph_, 1550), 0);
    EXPECT_EQ(TellGraphMovieTime(graph_), 1500);
    EXPECT_EQ(ShownFrame(), 15);
    ASSERT_EQ(SeekGraphMovie(graph_, 200), 0);
    EXPECT_EQ(ShownFrame(), 2);
    EXPECT_EQ(SeekGraphMovie(graph_, 3000), -1);

    ASSERT_EQ(SeekGraphMovie(graph_, 2700), 0);
    ASSERT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return TellGraphMovieTime(graph_) < 2700; })) << "wraps";
    (void)StopGraphMovie(graph_, 0);  // -1 for a graph without a movie: nothing to stop.
    EXPECT_EQ(ShownFrame() * 100, TellGraphMovieTime(graph_));
    ASSERT_EQ(SeekGraphMovie(graph_, 2600), 0);
    ASSERT_EQ(PlayGraphMovie(graph_, 1, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return GetGraphMovieState(graph_) == 0; }));
    EXPECT_EQ(ShownFrame(), 29);
  }
  (void)DeleteGraphHandle(graph_);  // A handle already gone is nothing to delete.
  graph_ = -1;
  ASSERT_EQ(TermMovieHandleType(), 0);
  EXPECT_EQ(IsMediaFoundationStarted(), 0) << "the type's end ends the reader's start";
  ASSERT_EQ(InitMovieHandleType(), 0);
}

TEST_F(MovieGraph, AnMp4DeletedInMidPlayOrCutShortNeitherHangsNorLeaks) {
  test::RunCommand(
      "ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=10:d=3 -f lavfi -i sine=frequency=440:duration=3 "
      "-c:v mpeg4 -g 8 -c:a aac -movflags +faststart whole.mp4");
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    (void)DeleteGraphHandle(graph_);  // A handle already gone is nothing to delete.
    graph_ = LoadGraphFile("whole.mp4", 0);
    ASSERT_NE(graph_, -1);
    ASSERT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
    for (int seek = 0; seek < round; ++seek)
      (void)SeekGraphMovie(graph_, seek * 700 + 350);  // -1 for a graph without a movie.
    ASSERT_TRUE(WaitFor([&] { return ShownFrame() >= 0; }));
    if (round == 3) (void)StopGraphMovie(graph_, 0);  // -1 for a graph without a movie: nothing to stop.
  }

  // The index comes first, so the cut file opens; its pictures end a third before the clock does.
  const auto whole = test::ReadFile("whole.mp4");
  test::WriteFile("cut.mp4", std::span{whole}.first(whole.size() * 2 / 3));
  (void)DeleteGraphHandle(graph_);  // A handle already gone is nothing to delete.
  graph_ = LoadGraphFile("cut.mp4", 0);
  ASSERT_NE(graph_, -1);
  ASSERT_EQ(SeekGraphMovie(graph_, 1500), 0);
  ASSERT_EQ(PlayGraphMovie(graph_, 1, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return GetGraphMovieState(graph_) == 0; }));
  EXPECT_EQ(TellGraphMovieTime(graph_), 2900);
}

TEST_F(MovieGraph, WhatNoPlayerHereCarriesIsNoPicture) {
  test::WriteFile("broken.png", test::ToBytes("\x89PNG\r\n\x1a\n broken"));
  test::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=25:d=1 -c:v mpeg2video clip.ts");
  for (const char* file : {"broken.png", "clip.ts"}) EXPECT_EQ(LoadGraphFile(file, 0), -1) << file;
  EXPECT_NE(test::ReadText("Log.txt").find("Movie File Open Error : broken.png"), std::string::npos);
}

/// The checksum of an Ogg page: CRC-32 with the polynomial 0x04C11DB7, most significant bit first, from 0.
uint32_t OggPageChecksum(std::span<const uint8_t> page) {
  uint32_t crc = 0;
  for (const uint8_t byte : page) {
    crc ^= static_cast<uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

TEST_F(MovieGraph, AFileWhoseFrameRateIsAlmostNothingStillOpensAndSeeks) {
  auto clip = test::ReadFile("clip.ogv");
  auto* bytes = reinterpret_cast<uint8_t*>(clip.data());
  // The first page holds only the identification header: 27 bytes of page header, one lacing value, then the
  // packet, whose frame rate is the big-endian pair at 22 (numerator) and 26 (denominator).
  constexpr size_t kPacket = 28, kNumerator = kPacket + 22, kDenominator = kPacket + 26;
  ASSERT_GT(clip.size(), kDenominator + 4);
  ASSERT_EQ(std::memcmp(bytes, "OggS", 4), 0);
  ASSERT_EQ(bytes[26], 1u) << "one segment";
  ASSERT_EQ(std::memcmp(bytes + kPacket, "\x80theora", 7), 0);
  const size_t page = kPacket + bytes[27];
  const uint8_t rate[8] = {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF};  // 1 / 4294967295 frames a second.
  std::memcpy(bytes + kNumerator, rate, 4);
  std::memcpy(bytes + kDenominator, rate + 4, 4);
  std::memset(bytes + 22, 0, 4);
  const uint32_t checksum = OggPageChecksum({bytes, page});
  for (int i = 0; i < 4; ++i) bytes[22 + i] = static_cast<uint8_t>(checksum >> (8 * i));

  const int settings[3] = {};
  const HandleValue movie =
      OpenMovieHandle(-1, settings, nullptr, clip.data(), static_cast<int64_t>(clip.size()), nullptr, nullptr, 0);
  ASSERT_NE(movie, -1);
  EXPECT_EQ(GetMovieHandleFrameTimeUs(movie), int64_t{4294967295} * 1000000);
  // Its length, some 4 x 10^15 seconds, is more milliseconds than an int holds: held there, any time can be sought.
  EXPECT_EQ(SeekMovieHandle(movie, 1000), 0);
  EXPECT_EQ(SeekMovieHandle(movie, INT32_MAX - 1), 0);
  EXPECT_EQ(DeleteHandle(movie), 0);
}

TEST_F(MovieGraph, TheTimeOfAFrameBeyondTwoMillionIsTold) {
  // The clip, followed by pages of empty packets (each a frame that shows the picture before it) until frame
  // 2,200,000 exists: at 10 frames a second that frame starts at 220,000,000 ms, which its number times 1000 is not
  // inside an int.
  auto clip = test::ReadFile("clip.ogv");
  auto* bytes = reinterpret_cast<uint8_t*>(clip.data());
  size_t last = 0;
  uint32_t sequence = 0, serial = 0;
  for (size_t at = 0; at < clip.size();) {
    ASSERT_EQ(std::memcmp(bytes + at, "OggS", 4), 0);
    last = at;
    std::memcpy(&serial, bytes + at + 14, 4);
    std::memcpy(&sequence, bytes + at + 18, 4);
    size_t length = 27 + bytes[at + 26];
    for (int i = 0; i < bytes[at + 26]; ++i) length += bytes[at + 27 + i];
    at += length;
  }
  const auto seal = [&](size_t at, size_t length) {
    std::memset(bytes + at + 22, 0, 4);
    const uint32_t checksum = OggPageChecksum({bytes + at, length});
    std::memcpy(bytes + at + 22, &checksum, 4);
  };
  bytes[last + 5] &= ~0x04;  // The last page no longer ends the stream.
  seal(last, clip.size() - last);
  constexpr int kFrame = 2200000, kPerPage = 255;
  const int pages = (kFrame + 1 - kClipFrames + kPerPage - 1) / kPerPage;
  for (int p = 0; p < pages; ++p) {
    const size_t at = clip.size();
    clip.resize(at + 27 + kPerPage);
    bytes = reinterpret_cast<uint8_t*>(clip.data());
    std::memcpy(bytes + at, "OggS", 4);
    bytes[at + 4] = 0;
    bytes[at + 5] = p == pages - 1 ? 0x04 : 0x00;
    const int64_t no_granule = -1;
    std::memcpy(bytes + at + 6, &no_granule, 8);
    std::memcpy(bytes + at + 14, &serial, 4);
    const uint32_t number = sequence + 1 + static_cast<uint32_t>(p);
    std::memcpy(bytes + at + 18, &number, 4);
    bytes[at + 26] = kPerPage;
    std::memset(bytes + at + 27, 0, kPerPage);
    seal(at, 27 + kPerPage);
  }

  const int settings[3] = {};
  const HandleValue movie =
      OpenMovieHandle(-1, settings, nullptr, clip.data(), static_cast<int64_t>(clip.size()), nullptr, nullptr, 0);
  ASSERT_NE(movie, -1);
  ASSERT_GT(GetMovieHandleTotalFrames(movie), kFrame);
  constexpr int kTime = kFrame / testing::kClipRate * 1000;
  ASSERT_EQ(SeekMovieHandle(movie, kTime), 0);
  EXPECT_EQ(TellMovieHandleTime(movie), kTime);
  EXPECT_EQ(DeleteHandle(movie), 0);
}

TEST_F(MovieGraph, OnlyTheoraPlaysFromMemory) {
  const auto wave = test::ToBytes("RIFF\x24\0\0\0WAVEfmt ");
  const int settings[3] = {};
  EXPECT_EQ(OpenMovieHandle(-1, settings, nullptr, wave.data(), static_cast<int64_t>(wave.size()), nullptr, nullptr, 0),
            -1);
  EXPECT_NE(test::ReadText("Log.txt").find("ムービーファイルオープン処理時に失敗しました"), std::string::npos);

  const auto clip = test::ReadFile("clip.ogv");
  int width = 0, height = 0;
  const HandleValue movie =
      OpenMovieHandle(-1, settings, nullptr, clip.data(), static_cast<int64_t>(clip.size()), &width, &height, 0);
  ASSERT_NE(movie, -1);
  EXPECT_EQ(width, kClip.width);
  EXPECT_EQ(GetMovieHandleTotalFrames(movie), kClipFrames);
  EXPECT_EQ(DeleteHandle(movie), 0);
  EXPECT_EQ(GetMovieHandleState(movie), -1) << "a deleted handle";
}

TEST_F(MovieGraph, AFileImageThatIsNotThereFailsWithTheMemoryMoviesLogLine) {
  const auto Lines = [] {
    const std::string log = test::ReadText("Log.txt");
    const std::string line = "ムービーファイルオープン処理時に失敗しました";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size())) ++count;
    return count;
  };
  const uint8_t byte = 0;
  struct Case {
    const void* image;
    int64_t size;
  };
  const int settings[3] = {};
  for (const Case c : {Case{nullptr, 100}, Case{&byte, 0}, Case{&byte, -5}, Case{&byte, int64_t{1} << 33}}) {
    const size_t before = Lines();
    EXPECT_EQ(OpenMovieHandle(-1, settings, nullptr, c.image, c.size, nullptr, nullptr, 0), -1) << c.size;
    EXPECT_EQ(Lines(), before + 1) << c.size;
  }
}

}  // namespace
}  // namespace ReZev

namespace ReZev {
namespace {

class SideBySideMovie : public testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
    ASSERT_EQ(InitMovieHandleType(), 0);
  }
  void TearDown() override {
    g_MovieLoadSettings = {};
    EXPECT_EQ(TermMovieHandleType(), 0);
    SoftwareGraphics::TearDown();
  }
};

// In software drawing the CPU's picture is copied: the left half as colour, the right half as its alpha.
TEST_F(SideBySideMovie, TheSoftwareGraphShowsTheLeftHalfWithTheAlphaOfTheRightHalf) {
  constexpr int kWidth = 64, kHeight = 32;
  constexpr testing::ClipLayout kLayout{"4:2:0", "yuv420p", kWidth, kHeight, 1};
  testing::MakeVaryingClip("pair.ogv", kWidth, kHeight, true, "libtheora");
  const auto frames = testing::DecodeWithFfmpeg("pair.ogv", kLayout);
  ASSERT_EQ(frames.size(), 10u);
  g_MovieLoadSettings.side_by_side_alpha = 1;
  const HandleValue graph = LoadGraphFile("pair.ogv", 0);
  ASSERT_NE(graph, -1);
  const GRAPHDATA* data = GetGraphData(graph);
  ASSERT_EQ(data->width, kWidth / 2);
  ASSERT_EQ(SeekGraphMovie(graph, 250), 0);
  EXPECT_EQ(AdvanceMovieFrame(data->orig->movieHandle, 0), 0);
  const MEMIMG& image = GetGraphData(graph)->softImage;
  int worst = 0;
  for (int y = 0; y < kHeight; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.Pixels + static_cast<ptrdiff_t>(y) * image.Store->Pitch);
    for (int x = 0; x < kWidth / 2; ++x) {
      const uint32_t colour = testing::StudioPixel(frames[2], kWidth, kHeight, x, y);
      const uint32_t alpha = testing::StudioPixel(frames[2], kWidth, kHeight, x + kWidth / 2, y) >> 16 & 0xFF;
      for (int shift : {0, 8, 16})
        worst = std::max(worst,
                         std::abs(static_cast<int>(row[x] >> shift & 0xFF) - static_cast<int>(colour >> shift & 0xFF)));
      worst = std::max(worst, std::abs(static_cast<int>(row[x] >> 24) - static_cast<int>(alpha)));
    }
  }
  EXPECT_LE(worst, 3);
  (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
}

}  // namespace
}  // namespace ReZev
