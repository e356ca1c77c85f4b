// The player of MP4, QuickTime and ASF movies: seeking, telling, stepping and the planes of its pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../graphics/graphics_fixture.h"
#include "library/movie/movie_platform.h"
#include "library/movie/movie_system.h"
#include "movie_clips.h"
#include "support/paths.h"
#include "support/peak_memory.h"

namespace ReZev {
namespace {

/// Movies that the source reader plays, opened straight as Movie handles.
class ReaderMovie : public testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
    ASSERT_EQ(InitMovieHandleType(), 0);
  }
  void TearDown() override {
    if (movie_ != -1) (void)DeleteHandle(movie_);  // the handle goes either way; it fails only when already gone
    EXPECT_EQ(TermMovieHandleType(), 0);
    SoftwareGraphics::TearDown();
  }

  /// An MP4 of `frames` clip pictures at `rate` frames a second, a key frame every eighth; opened as `movie_`.
  void Open(const std::string& rate, int frames) {
    if (movie_ != -1) (void)DeleteHandle(movie_);  // the handle goes either way; it fails only when already gone
    test::RunCommand("ffmpeg -v error -y -f lavfi -i \"color=c=black:s=64x48:r=" + rate +
                     ",format=yuv420p,geq=lum='40+6*mod(N,30)':cb='if(lt(X,W/2),90,170)':cr='if(lt(Y,H/2),100,"
                     "180)'\" -frames:v " +
                     std::to_string(frames) + " -c:v mpeg4 -g 8 -q:v 8 clip.mp4");
    const int settings[3] = {};
    movie_ = OpenMovieHandle(-1, settings, u"clip.mp4", nullptr, 0, nullptr, nullptr, 0);
    ASSERT_NE(movie_, -1);
    ASSERT_NE(GetMovieHandleData(movie_)->platform, nullptr);
    ASSERT_EQ(GetMovieHandleTotalFrames(movie_), frames);
  }

  /// The clip frame that the movie's picture shows after a draw's advance.
  int Shown() {
    EXPECT_EQ(AdvanceMovieFrame(movie_, 0), 0);
    const BASEIMAGE* image = GetMovieHandleData(movie_)->current_image;
    return testing::StudioRangeFrameOf(*static_cast<const uint32_t*>(image->pixels) & 0xFFFFFF);
  }

  HandleValue movie_ = -1;
};

TEST_F(ReaderMovie, ASeekToAFramesStartShowsAndTellsThatFrame) {
  // At 24000/1001 frames a second frame 24 starts at exactly 1001 ms, on a key frame: the reader shows it there,
  // so the movie stands on it too.
  for (const auto& [rate, numerator, denominator] :
       {std::tuple{"10", 10, 1}, {"30000/1001", 30000, 1001}, {"24000/1001", 24000, 1001}}) {
    SCOPED_TRACE(rate);
    Open(rate, testing::kClipFrames);
    for (int frame = 0; frame < testing::kClipFrames; ++frame) {
      const int64_t start_ms_x_num = int64_t{frame} * denominator * 1000;  // The start in ms, times the numerator.
      const int ms = static_cast<int>((start_ms_x_num + numerator - 1) / numerator);
      ASSERT_EQ(SeekMovieHandle(movie_, ms), 0) << ms;
      EXPECT_EQ(TellMovieHandleTime(movie_), start_ms_x_num / numerator) << "seek to " << ms;
      EXPECT_EQ(Shown(), frame) << "seek to " << ms;
    }
  }
}

TEST_F(ReaderMovie, PlayNeverStepsBackFromTheFrameItStartsOn) {
  // At 30000/1001 frames a second the clock's rate, to 1/65536, puts a frame's start into the frame before; only
  // a loop past the end goes back.
  Open("30000/1001", testing::kClipFrames);
  for (int play_type : {1, 3}) {
    for (int frame = 1; frame < testing::kClipFrames - 1; ++frame) {
      ASSERT_EQ(SeekMovieHandle(movie_, (frame * 1001 + 29) / 30), 0);
      const int before = TellMovieHandleTime(movie_);
      ASSERT_EQ(PlayMovieHandle(movie_, play_type, 0), 0);
      EXPECT_GE(TellMovieHandleTime(movie_), before) << "frame " << frame << ", play type " << play_type;
      EXPECT_EQ(StopMovieHandle(movie_, 0), 0);
    }
  }
}

TEST_F(ReaderMovie, AClockTwoFramesAheadStepsByOneAndThenThreeAndEveryTellAdvancesAsADrawDoes) {
  // Drawn at about 30 a second, a 60-frame movie never takes a step of two frames.
  Open("60", 120);
  int callbacks = 0;
  ASSERT_EQ(SetMovieHandleUpdateCallback(
                movie_, [](MOVIEHANDLE*, void* count) { ++*static_cast<int*>(count); }, &callbacks),
            0);
  ASSERT_EQ(PlayMovieHandle(movie_, 1, 0), 0);
  std::vector<int> steps;
  int last = 0;
  for (int poll = 0; poll < 40 && GetMovieHandleState(movie_) == 1; ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
    const int before = callbacks;
    const int frame = static_cast<int>(std::lround(TellMovieHandleTime(movie_) * 60 / 1000.0));
    EXPECT_EQ(callbacks, before + 1) << "the tell runs the update callback";
    if (frame != last) steps.push_back(frame - last);
    last = frame;
  }
  ASSERT_GE(steps.size(), 10u);
  for (int step : steps) EXPECT_NE(step, 2);
  const int before = callbacks;
  ASSERT_EQ(StopMovieHandle(movie_, 0), 0);
  EXPECT_EQ(callbacks, before + 1) << "the stop brings the frame up to its time";
}

TEST_F(ReaderMovie, ALoopFromAPlayTimeFarPastTheIntRangeOfFramesGoesOnWithinTheFrameItLandsOn) {
  // At a speed past the clock's range the play time stands at the top of int64, 2^63 - 1 us, which at 10 frames a
  // second is frame 92,233,720,368,547, past the int range: it loops to frame 92,233,720,368,547 mod 30 = 7, and the
  // time past that frame's start (75,807 us) carries over.
  Open("10", 30);
  ASSERT_EQ(SeekMovieHandle(movie_, 2000), 0);
  ASSERT_EQ(SetMovieHandlePlaySpeed(movie_, 1e300), 0);
  ASSERT_EQ(PlayMovieHandle(movie_, 3, 0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(AdvanceMovieFrame(movie_, 0), 0);
  // Stood still from here, the movie stays on that frame.
  ASSERT_EQ(SetMovieHandlePlaySpeed(movie_, 0), 0);
  for (int tell = 0; tell < 3; ++tell) EXPECT_EQ(TellMovieHandleTime(movie_), 700) << tell;
  EXPECT_EQ(Shown(), 7);
}

TEST_F(ReaderMovie, AHeaderClaimingAHugeFrameIsRefusedBeforeAnyRoomIsTakenForIt) {
  test::RunCommand("ffmpeg -v error -y -f lavfi -i color=c=gray:s=64x48:r=10:d=1 -c:v mjpeg clip.mov");
  // The sample entry's width and height (16-bit, big-endian, 32 bytes into the entry) and every picture's frame
  // header claim 16,000 x 16,000: its XRGB image alone would be some 1 GB, four times the decoded-picture limit.
  test::RunPython(R"(
data = bytearray(open('clip.mov', 'rb').read())
claim = (16000).to_bytes(2, 'big') * 2
entry = data.find(b'stsd') + 12
assert data[entry + 32:entry + 36] == (64).to_bytes(2, 'big') + (48).to_bytes(2, 'big')
data[entry + 32:entry + 36] = claim
at = data.find(b'\xff\xc0')
while at >= 0:
    data[at + 5:at + 9] = claim
    at = data.find(b'\xff\xc0', at + 2)
open('huge.mov', 'wb').write(data)
)");
  const int settings[3] = {};
  const long before = test::PeakResidentKiB(true);
  ASSERT_GT(before, 0);
  EXPECT_EQ(OpenMovieHandle(-1, settings, u"huge.mov", nullptr, 0, nullptr, nullptr, 0), -1);
  EXPECT_LT(test::PeakResidentKiB(false) - before, 64 * 1024) << "KiB held while refusing the file";

  // The clip as made opens.
  movie_ = OpenMovieHandle(-1, settings, u"clip.mov", nullptr, 0, nullptr, nullptr, 0);
  ASSERT_NE(movie_, -1);
  EXPECT_EQ(GetMovieHandleData(movie_)->width, 64);
}

TEST_F(ReaderMovie, AFrameStartPastTheIntRangeOfMillisecondsIsToldAsItsEnd) {
  Open("10", 30);
  // The same pictures, their time stamps stretched a million times: 100 frames in 9,666,667 s.
  test::RunCommand("ffmpeg -v error -y -itsscale 1000000 -i clip.mp4 -c copy slow.mp4");
  (void)DeleteHandle(movie_);  // the handle goes either way; it fails only when already gone
  const int settings[3] = {};
  movie_ = OpenMovieHandle(-1, settings, u"slow.mp4", nullptr, 0, nullptr, nullptr, 0);
  ASSERT_NE(movie_, -1);
  MOVIEHANDLE& data = *GetMovieHandleData(movie_);
  ASSERT_NE(data.platform, nullptr);
  ASSERT_EQ(GetMovieHandleTotalFrames(movie_), 30);
  const struct { int frame, told_ms; } cases[] = {{20, 1933333400}, {29, INT32_MAX}};
  for (const auto& c : cases) {
    ASSERT_EQ(SeekReaderMovieFrame(data, c.frame), 0);
    EXPECT_EQ(TellReaderMovieTime(data), c.told_ms) << c.frame;
  }
}

TEST_F(ReaderMovie, ASeekToATimeWhoseFrameLiesPastTheIntRangeFails) {
  // A million frames a second: 115,964,117 ms is frame 115,964,117,000, which is 27 x 2^32 + 8.
  test::RunCommand(
      "ffmpeg -v error -y -f lavfi -i color=c=gray:s=64x48:r=10:d=3 -frames:v 30 -c:v mjpeg "
      "-video_track_timescale 10000000 -r 1000000 fast.mov");
  const int settings[3] = {};
  movie_ = OpenMovieHandle(-1, settings, u"fast.mov", nullptr, 0, nullptr, nullptr, 0);
  ASSERT_NE(movie_, -1);
  ASSERT_NE(GetMovieHandleData(movie_)->platform, nullptr);
  ASSERT_EQ(GetMovieHandleTotalFrames(movie_), 30);
  EXPECT_EQ(SeekMovieHandle(movie_, 115964117), -1);
  EXPECT_EQ(SeekMovieHandle(movie_, 0), 0);
}

TEST_F(ReaderMovie, AHeaderClaimingMoreFramesThanAnIntCountsIsHeldThere) {
  test::RunCommand("ffmpeg -v error -y -f lavfi -i color=c=gray:s=32x32:r=10:d=1 -c:v wmv2 clip.wmv");
  // The file properties' play and send durations (64-bit, 100 ns, 64 bytes into the object) claim 2^62: some
  // 4.6 x 10^12 frames at 10 a second.
  test::RunPython(R"(
import struct, uuid
data = bytearray(open('clip.wmv', 'rb').read())
at = data.find(uuid.UUID('8CABDCA1-A947-11CF-8EE4-00C00C205365').bytes_le) + 64
struct.pack_into('<QQ', data, at, 1 << 62, 1 << 62)
open('long.wmv', 'wb').write(data)
)");
  const int settings[3] = {};
  movie_ = OpenMovieHandle(-1, settings, u"long.wmv", nullptr, 0, nullptr, nullptr, 0);
  ASSERT_NE(movie_, -1);
  ASSERT_NE(GetMovieHandleData(movie_)->platform, nullptr);
  EXPECT_EQ(GetMovieHandleTotalFrames(movie_), INT32_MAX);
  EXPECT_EQ(SeekMovieHandle(movie_, 500), 0) << "the frames the file holds play as before";
}

TEST(IyuvLayout, TheFirstPaddingThatTheBufferHoldsIsTaken) {
  const struct {
    size_t length;
    int width, height;
    std::optional<IyuvLayout> layout;
  } kCases[] = {
      {6144, 50, 40, IyuvLayout{64, 64, 32, 32}},  // 16 x 32
      {6143, 50, 40, IyuvLayout{64, 48, 32, 24}},  // 16 x 16
      {4608, 50, 40, IyuvLayout{64, 48, 32, 24}},
      {4607, 50, 40, IyuvLayout{56, 40, 28, 20}},  // 8 x 8
      {3120, 50, 40, IyuvLayout{52, 40, 26, 20}},  // 4 x 4
      {3000, 50, 40, IyuvLayout{50, 40, 25, 20}},  // 2 x 2
      {2999, 50, 40, std::nullopt},
      // An odd size keeps its last chroma column and row, as the source reader pads it.
      {48 * 32 + 2 * 24 * 16, 33, 17, IyuvLayout{48, 32, 24, 16}},
      {1'000'000, 0, 40, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.length << " bytes for " << c.width << " x " << c.height);
    const auto layout = FindIyuvLayout(c.length, c.width, c.height);
    ASSERT_EQ(layout.has_value(), c.layout.has_value());
    if (!layout) continue;
    EXPECT_EQ(layout->y_stride, c.layout->y_stride);
    EXPECT_EQ(layout->y_rows, c.layout->y_rows);
    EXPECT_EQ(layout->chroma_stride, c.layout->chroma_stride);
    EXPECT_EQ(layout->chroma_rows, c.layout->chroma_rows);
  }
}

TEST(SampleFrame, AStampCountsFromAQuarterPeriodEarlyAndOneFarOutIsHeldPastEveryFrame) {
  constexpr int64_t kTenFpsPeriod = 1'000'000;  // 100-ns units.
  constexpr int64_t kUnnamedPeriod = 166'666;
  const struct {
    int64_t time, period;
    int numerator, denominator;
    int frame;
  } kCases[] = {
      {0, kTenFpsPeriod, 10, 1, 0},
      {2'749'999, kTenFpsPeriod, 10, 1, 2},  // (2,749,999 + 250,000) / 1,000,000
      {2'750'000, kTenFpsPeriod, 10, 1, 3},
      {-5'000'000, kTenFpsPeriod, 10, 1, 0},
      {791'663, kUnnamedPeriod, 0, 1, 4},  // (791,663 + 41,666) / 166,666
      {791'664, kUnnamedPeriod, 0, 1, 5},
      // Frame 2^32 at ten a second, and the ends of the stamp's range.
      {4'294'967'296'000'000, kTenFpsPeriod, 10, 1, INT32_MAX},
      {INT64_MAX, kTenFpsPeriod, 10, 1, INT32_MAX},
      {INT64_MAX, kUnnamedPeriod, 0, 1, INT32_MAX},
      {INT64_MIN, kUnnamedPeriod, 0, 1, INT32_MIN},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.time << " at " << c.numerator << "/" << c.denominator);
    EXPECT_EQ(SampleFrameOf(c.time, c.period, c.numerator, c.denominator), c.frame);
  }
}

}  // namespace
}  // namespace ReZev
