#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../graphics/graphics_fixture.h"
#include "library/movie/movie_platform.h"
#include "library/movie/movie_system.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_play.h"
#include "movie_clips.h"

namespace ReZev {
namespace {

/// Movies that the source reader plays, opened straight as Movie handles.
class ReaderMovie : public testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    InitBaseImageModule();
    ASSERT_EQ(InitMovieHandleType(), 0);
  }
  void TearDown() override {
    if (movie_ != -1) DeleteHandle(movie_);
    TermMovieHandleType();
    SoftwareGraphics::TearDown();
  }

  /// An MP4 of `frames` clip pictures at `rate` frames a second, a key frame every eighth; opened as `movie_`.
  void Open(const std::string& rate, int frames) {
    if (movie_ != -1) DeleteHandle(movie_);
    test::RunCommand("ffmpeg -v error -y -f lavfi -i \"color=c=black:s=64x48:r=" + rate +
                     ",format=yuv420p,geq=lum='40+6*mod(N,30)':cb='if(lt(X,W/2),90,170)':cr='if(lt(Y,H/2),100,"
                     "180)'\" -frames:v " +
                     std::to_string(frames) + " -c:v mpeg4 -g 8 -q:v 8 clip.mp4");
    const int settings[3] = {};
    movie_ = OpenMovieHandle(-1, settings, u"clip.mp4", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(movie_, -1);
    ASSERT_NE(GetMovieHandleData(movie_)->platform, nullptr);
    ASSERT_EQ(GetMovieHandleTotalFrames(movie_), frames);
  }

  /// The clip frame that the movie's picture shows after a draw's advance.
  int Shown() {
    AdvanceMovieFrame(movie_, 0);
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
      StopMovieHandle(movie_, 0);
    }
  }
}

TEST_F(ReaderMovie, AClockTwoFramesAheadStepsByOneAndThenThreeAndEveryTellAdvancesAsADrawDoes) {
  // Drawn at about 30 a second, a 60-frame movie never takes a step of two frames.
  Open("60", 120);
  int callbacks = 0;
  SetMovieHandleUpdateCallback(
      movie_, [](MOVIEHANDLE*, void* count) { ++*static_cast<int*>(count); }, &callbacks);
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

}  // namespace
}  // namespace ReZev

namespace ReZev {
namespace {

/// Movies with their sound, played on the disk output, which keeps time as a device does.
class MovieWithSound : public testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
    SoftwareGraphics::SetUp();
    InitBaseImageModule();
    ASSERT_EQ(StartSoundSystem(), 0);
    ASSERT_EQ(InitMovieHandleType(), 0);
  }
  void TearDown() override {
    TermMovieHandleType();
    EndSoundSystem();
    SoftwareGraphics::TearDown();
  }
};

TEST_F(MovieWithSound, WithoutTheLoopBitAMovieEndsOnItsLastFrameOnlyOnceItsSoundHasEnded) {
  // One second of pictures, two of sound.
  for (const auto& [file, video, audio] :
       {std::tuple{"long.ogv", "libtheora", "libvorbis"}, {"long.mp4", "mpeg4", "aac"}}) {
    SCOPED_TRACE(file);
    test::RunCommand(
        std::string("ffmpeg -v error -y -f lavfi -i "
                    "\"color=c=black:s=32x32:r=10:d=1,format=yuv420p,geq=lum='40+6*N':cb=128:cr=128\" -f lavfi -i "
                    "sine=frequency=440:duration=2 -c:v ") +
        video + " -c:a " + audio + " " + file);
    const std::u16string name(file, file + std::char_traits<char>::length(file));
    const int settings[3] = {};
    const HandleValue movie = OpenMovieHandle(-1, settings, name.c_str(), nullptr, 0, nullptr, nullptr);
    ASSERT_NE(movie, -1);
    ASSERT_NE(GetMovieHandleData(movie)->sound, -1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(PlayMovieHandle(movie, 1, 0), 0);
    const auto seconds = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    while (TellMovieHandleTime(movie) < 900 && seconds() < 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(TellMovieHandleTime(movie), 900) << "on the last frame";
    while (GetMovieHandleState(movie) == 1 && seconds() < 10) {
      EXPECT_EQ(TellMovieHandleTime(movie), 900);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(GetMovieHandleState(movie), 0);
    EXPECT_GT(seconds(), 1.7) << "the sound has played out";
    DeleteHandle(movie);
  }
}

}  // namespace
}  // namespace ReZev

namespace ReZev {
namespace {

TEST_F(MovieWithSound, ALoopThatWrapsStartsASoundNoLongerThanThePicturesAgain) {
  for (const auto& [file, video, audio] :
       {std::tuple{"loop.ogv", "libtheora", "libvorbis"}, {"loop.mp4", "mpeg4", "aac"}}) {
    SCOPED_TRACE(file);
    test::RunCommand(std::string("ffmpeg -v error -y -f lavfi -i \"color=c=black:s=32x32:r=10:d=1,format=yuv420p,"
                                 "geq=lum='40+6*N':cb=128:cr=128\" -f lavfi -i sine=frequency=440:duration=0.9 -c:v ") +
                     video + " -c:a " + audio + " " + file);
    const std::u16string name(file, file + std::char_traits<char>::length(file));
    const int settings[3] = {};
    const HandleValue movie = OpenMovieHandle(-1, settings, name.c_str(), nullptr, 0, nullptr, nullptr);
    ASSERT_NE(movie, -1);
    const HandleValue sound = GetMovieHandleData(movie)->sound;
    ASSERT_NE(sound, -1);
    ASSERT_EQ(PlayMovieHandle(movie, 3, 0), 0);
    // Once the last frames have come, the next change of frame is the wrap.
    int tell = 0;
    for (int i = 0; i < 4000 && tell < 800; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      tell = TellMovieHandleTime(movie);
    }
    for (int i = 0; i < 4000 && tell >= 700; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      tell = TellMovieHandleTime(movie);
    }
    ASSERT_LT(tell, 700) << "wrapped";
    EXPECT_EQ(CheckSoundMemPlaying(sound), 1) << "the sound plays again";
    EXPECT_LT(GetSoundMemCurrentTime(sound), 500) << "from its start";
    DeleteHandle(movie);
  }
}

}  // namespace
}  // namespace ReZev

namespace ReZev {
namespace {

TEST(MovieClock, SpeedsCountInSixtyFifthThousandthsAndTimesMapToFramesByTheSixteenSixteenRate) {
  const struct {
    int64_t elapsed;
    double speed;
    int64_t scaled;
  } kSpeeds[] = {
      {123457, 1.0, 123457},        // Exactly the elapsed time.
      {123457, 2.0, 246914},        //
      {123457, 0.5, 61728},         // Truncated.
      {3, 1.5, 4},                  //
      {1000000, 1.00001, 1000000},  // 1.00001 x 65536 truncates to 65536.
      {1000000, 1.0001, 1000091},   // 65542 / 65536.
      {1000000, 0.0, 0},            //
  };
  for (const auto& s : kSpeeds) EXPECT_EQ(ScaledElapsed(s.elapsed, s.speed), s.scaled) << s.speed;

  const int64_t ntsc = int64_t{30000} * 65536 / 1001;  // 1964113, a little slow.
  const struct {
    int64_t microseconds, rate, frame;
  } kTimes[] = {
      {999999, 10 * 65536, 9}, {1000000, 10 * 65536, 10},
      {1001000, ntsc, 29},  // The start of frame 30 by the stream's own rate.
      {1001001, ntsc, 30},     {int64_t{36000} * 1000000, 60 * 65536, 2160000},  // Ten hours.
      {-5, 10 * 65536, 0},
  };
  for (const auto& t : kTimes) EXPECT_EQ(MovieTimeToFrame(t.microseconds, t.rate), t.frame) << t.microseconds;
}

TEST_F(MovieWithSound, APlaySpeedRunsTheClockAndTheSoundFasterAlike) {
  for (const auto& [file, video, audio] :
       {std::tuple{"fast.ogv", "libtheora", "libvorbis"}, {"fast.mp4", "mpeg4", "aac"}}) {
    SCOPED_TRACE(file);
    test::RunCommand(std::string("ffmpeg -v error -y -f lavfi -i \"color=c=black:s=32x32:r=10:d=3,format=yuv420p,"
                                 "geq=lum='40+6*N':cb=128:cr=128\" -f lavfi -i sine=frequency=440:duration=3 -c:v ") +
                     video + " -c:a " + audio + " " + file);
    const std::u16string name(file, file + std::char_traits<char>::length(file));
    const int settings[3] = {};
    const HandleValue movie = OpenMovieHandle(-1, settings, name.c_str(), nullptr, 0, nullptr, nullptr);
    ASSERT_NE(movie, -1);
    const HandleValue sound = GetMovieHandleData(movie)->sound;
    ASSERT_NE(sound, -1);
    const int frequency = GetSoundMemFrequency(sound);
    ASSERT_EQ(SetMovieHandlePlaySpeed(movie, 2.0), 0);
    EXPECT_EQ(GetSoundMemFrequency(sound), 2 * frequency);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(PlayMovieHandle(movie, 1, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const int tell = TellMovieHandleTime(movie);
    const double wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(tell, 2 * 600 - 100);
    EXPECT_LE(tell, 2 * wall_ms);
    DeleteHandle(movie);
  }
}

}  // namespace
}  // namespace ReZev
