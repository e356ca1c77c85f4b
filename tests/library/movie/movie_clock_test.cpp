// The clock of the movies that play with their sound: Theora and the source reader's, on the disk output.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>

#include "../graphics/graphics_fixture.h"
#include "library/movie/movie_platform.h"
#include "library/movie/movie_system.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_play.h"
#include "support/files.h"

namespace ReZev {
namespace {

/// Movies with their sound, played on the disk output, which keeps time as a device does.
class MovieWithSound : public testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
    SoftwareGraphics::SetUp();
    (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
    ASSERT_EQ(StartSoundSystem(), 0);
    ASSERT_EQ(InitMovieHandleType(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(TermMovieHandleType(), 0);
    (void)EndSoundSystem();  // ends what the test started
    SoftwareGraphics::TearDown();
  }
};

/// Makes `file`: `picture_seconds` of pictures at 10 a second and `sound_seconds` of a 440 Hz tone, coded with `video`
/// and `audio`, and opens it as a movie. -1 when it does not open.
HandleValue OpenClipWithSound(const char* file, const char* video, const char* audio, int picture_seconds,
                              const char* sound_seconds) {
  test::RunCommand("ffmpeg -v error -y -f lavfi -i \"color=c=black:s=32x32:r=10:d=" + std::to_string(picture_seconds) +
                   ",format=yuv420p,geq=lum='40+6*N':cb=128:cr=128\" -f lavfi -i sine=frequency=440:duration=" +
                   sound_seconds + " -c:v " + video + " -c:a " + audio + " " + file);
  const std::u16string name(file, file + std::char_traits<char>::length(file));
  const int settings[3] = {};
  return OpenMovieHandle(-1, settings, name.c_str(), nullptr, 0, nullptr, nullptr, 0);
}

TEST_F(MovieWithSound, WithoutTheLoopBitAMovieEndsOnItsLastFrameOnlyOnceItsSoundHasEnded) {
  // One second of pictures, two of sound.
  for (const auto& [file, video, audio] :
       {std::tuple{"long.ogv", "libtheora", "libvorbis"}, {"long.mp4", "mpeg4", "aac"}}) {
    SCOPED_TRACE(file);
    const HandleValue movie = OpenClipWithSound(file, video, audio, 1, "2");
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
    (void)DeleteHandle(movie);  // the handle goes either way; it fails only when already gone
  }
}

TEST_F(MovieWithSound, ALoopThatWrapsStartsASoundNoLongerThanThePicturesAgain) {
  for (const auto& [file, video, audio] :
       {std::tuple{"loop.ogv", "libtheora", "libvorbis"}, {"loop.mp4", "mpeg4", "aac"}}) {
    SCOPED_TRACE(file);
    const HandleValue movie = OpenClipWithSound(file, video, audio, 1, "0.9");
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
    (void)DeleteHandle(movie);  // the handle goes either way; it fails only when already gone
  }
}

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
      // Speeds and products past the 16.16 and 64-bit ranges are held at the top; NaN stands still as 0 does.
      {65536, 1e300, INT64_MAX},  // The factor held at the top of int64, times 65536 / 65536.
      {INT64_MAX, 4.0, INT64_MAX},
      {1000, -1e300, 0},
      {1000, std::nan(""), 0},
  };
  for (const auto& s : kSpeeds) EXPECT_EQ(ScaledElapsed(s.elapsed, s.speed), s.scaled) << s.speed;

  const int64_t ntsc = int64_t{30000} * 65536 / 1001;  // 1964113, a little slow.
  const struct {
    int64_t microseconds, rate, frame;
  } kTimes[] = {
      {999999, 10 * 65536, 9}, {1000000, 10 * 65536, 10},
      {1001000, ntsc, 29},  // The start of frame 30 by the stream's own rate.
      {1001001, ntsc, 30},     {int64_t{36000} * 1000000, 60 * 65536, 2160000},  // Ten hours.
      {-5, 10 * 65536, 0},     {INT64_MAX, int64_t{1} << 47, INT64_MAX},         // Past the end of time.
  };
  for (const auto& t : kTimes) EXPECT_EQ(MovieTimeToFrame(t.microseconds, t.rate), t.frame) << t.microseconds;
}

TEST_F(MovieWithSound, APlaySpeedRunsTheClockAndTheSoundFasterAlike) {
  for (const auto& [file, video, audio] :
       {std::tuple{"fast.ogv", "libtheora", "libvorbis"}, {"fast.mp4", "mpeg4", "aac"}}) {
    SCOPED_TRACE(file);
    const HandleValue movie = OpenClipWithSound(file, video, audio, 3, "3");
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
    (void)DeleteHandle(movie);  // the handle goes either way; it fails only when already gone
  }
}

TEST_F(MovieWithSound, APlaySpeedPastEveryRateHoldsTheSoundAtTheHighestRate) {
  for (const auto& [file, video, audio] :
       {std::tuple{"rush.ogv", "libtheora", "libvorbis"}, {"rush.mp4", "mpeg4", "aac"}}) {
    SCOPED_TRACE(file);
    const HandleValue movie = OpenClipWithSound(file, video, audio, 1, "1");
    ASSERT_NE(movie, -1);
    const HandleValue sound = GetMovieHandleData(movie)->sound;
    ASSERT_NE(sound, -1);
    ASSERT_EQ(SetSoundMemFrequency(INT32_MAX, sound), 0);
    const int highest = GetSoundMemFrequency(sound);
    ASSERT_EQ(SetSoundMemFrequency(-1, sound), 0);
    // 1e6 times the file's rate lies far past what an int holds (a script can ask for 21 million times).
    ASSERT_EQ(SetMovieHandlePlaySpeed(movie, 1e6), 0);
    EXPECT_EQ(GetSoundMemFrequency(sound), highest);
    (void)DeleteHandle(movie);  // the handle goes either way; it fails only when already gone
  }
}

TEST_F(MovieWithSound, APlaySpeedPastTheClocksRangeRunsTheMovieToItsLastFrame) {
  for (const auto& [file, video, audio] :
       {std::tuple{"far.ogv", "libtheora", "libvorbis"}, {"far.mp4", "mpeg4", "aac"}}) {
    SCOPED_TRACE(file);
    const HandleValue movie = OpenClipWithSound(file, video, audio, 1, "1");
    ASSERT_NE(movie, -1);
    const int last = GetMovieHandleTotalFrames(movie) - 1;
    ASSERT_EQ(SetMovieHandlePlaySpeed(movie, 1e300), 0);
    ASSERT_EQ(PlayMovieHandle(movie, 1, 0), 0);
    // Each advance runs the play time on by more than the movie holds, and the second from a time already held.
    for (int advance = 0; advance < 3; ++advance) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ASSERT_EQ(AdvanceMovieFrame(movie, 0), 0);
    }
    EXPECT_EQ(TellMovieHandleTime(movie), last * 100) << "the start of the last of the frames at 10 a second";
    (void)DeleteHandle(movie);  // the handle goes either way; it fails only when already gone
  }
}

}  // namespace
}  // namespace ReZev
