#pragma once

// The players for movies that are not Ogg Theora: the source reader's (MP4, QuickTime, ASF), which owns the
// record's `platform` field, and the filter graph's (AVI, MPEG), which owns its `graph_movie` field. The
// operations here go to whichever of the two holds the record.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "library/base/wide_arithmetic.h"
#include "library/movie/movie_system.h"

namespace ReZev {

/// 0 when a player took the file, with the first frame read; -1 otherwise.
[[nodiscard]] int OpenPlatformMovie(MOVIEHANDLE& movie, const char16_t* path, int async);
[[nodiscard]] int PausePlatformMovie(MOVIEHANDLE& movie);
[[nodiscard]] int ResumePlatformMovie(MOVIEHANDLE& movie, int playType, int resumeOnly);
[[nodiscard]] int SeekPlatformMovieTime(MOVIEHANDLE& movie, int milliseconds);
/// -1 for a frame the movie does not have, or one its player could not move to.
[[nodiscard]] int SeekPlatformMovieFrame(MOVIEHANDLE& movie, int frame);
[[nodiscard]] int TellPlatformMovieTime(MOVIEHANDLE& movie);
/// The graph player asks its graph; the source reader's movie keeps its playing flag as a Theora movie does.
[[nodiscard]] int GetPlatformMovieState(MOVIEHANDLE& movie);
[[nodiscard]] int GetPlatformMovieTotalFrames(const MOVIEHANDLE& movie);
[[nodiscard]] int64_t GetPlatformMovieFrameTimeUs(const MOVIEHANDLE& movie);
[[nodiscard]] int SetPlatformMovieVolume(MOVIEHANDLE& movie, int volume);
[[nodiscard]] int SetPlatformMovieSpeed(MOVIEHANDLE& movie, double speed);
/// The clock and frame step of one `AdvanceMovieFrame`.
[[nodiscard]] int UpdatePlatformMovie(MOVIEHANDLE& movie);
void ReleasePlatformMovie(MOVIEHANDLE& movie);

// The source reader's player.
[[nodiscard]] int OpenReaderMovie(MOVIEHANDLE& movie, const char16_t* path, int async);
[[nodiscard]] int PauseReaderMovie(MOVIEHANDLE& movie);
[[nodiscard]] int ResumeReaderMovie(MOVIEHANDLE& movie, int playType, int resumeOnly);
[[nodiscard]] int SeekReaderMovieTime(MOVIEHANDLE& movie, int milliseconds);
[[nodiscard]] int SeekReaderMovieFrame(MOVIEHANDLE& movie, int frame);
[[nodiscard]] int TellReaderMovieTime(MOVIEHANDLE& movie);
[[nodiscard]] int GetReaderMovieTotalFrames(const MOVIEHANDLE& movie);
[[nodiscard]] int64_t GetReaderMovieFrameTimeUs(const MOVIEHANDLE& movie);
[[nodiscard]] int SetReaderMovieVolume(MOVIEHANDLE& movie, int volume);
[[nodiscard]] int SetReaderMovieSpeed(MOVIEHANDLE& movie, double speed);
[[nodiscard]] int UpdateReaderMovie(MOVIEHANDLE& movie);
void ReleaseReaderMovie(MOVIEHANDLE& movie);
/// Where the planes of an IYUV picture lie in a buffer of the source reader: the Y plane (Y stride x Y rows
/// bytes), then the U plane and the V plane (chroma stride x chroma rows bytes each).
struct IyuvLayout {
  int y_stride, y_rows, chroma_stride, chroma_rows;
};
/// The first of the decoders' paddings, from 16 x 32 down to 2 x 2, that a buffer of `length` bytes can hold for
/// a picture of `width` x `height`; none when it holds not even the last.
[[nodiscard]] std::optional<IyuvLayout> FindIyuvLayout(size_t length, int width, int height);
/// The frame a picture stamped `time` (100-ns units) belongs to, at `numerator` / `denominator` frames a second, or
/// one frame every `period` when the stream names no rate (numerator 0). A quarter period early still counts as the
/// frame. A stamp far out on a file's clock is held to the ends of int, beyond every frame a movie counts.
[[nodiscard]] int SampleFrameOf(int64_t time, int64_t period, int numerator, int denominator);
/// Forgets the reader's start, so that the next open starts it again; 0. The movie handle type's end calls it.
[[nodiscard]] int EndMediaFoundation();
/// 1 from the reader's first start until its end.
[[nodiscard]] int IsMediaFoundationStarted();

// The filter graph's player. Its update runs the record's callback itself, and only when the sink has a new
// frame. An archived file is played from a temporary copy of the same extension, deleted with the record.
[[nodiscard]] int OpenGraphMovie(MOVIEHANDLE& movie, const char16_t* path, int async);
[[nodiscard]] int PauseGraphMovie(MOVIEHANDLE& movie);
[[nodiscard]] int ResumeGraphMovie(MOVIEHANDLE& movie);
[[nodiscard]] int SeekGraphMovieTime(MOVIEHANDLE& movie, int milliseconds);
[[nodiscard]] int SeekGraphMovieFrame(MOVIEHANDLE& movie, int frame);
[[nodiscard]] int TellGraphMovieTime(MOVIEHANDLE& movie);
/// The playing flag, cleared when the graph has stopped at its end and the movie does not loop.
[[nodiscard]] int GetGraphMovieState(MOVIEHANDLE& movie);
[[nodiscard]] int GetGraphMovieTotalFrames(const MOVIEHANDLE& movie);
[[nodiscard]] int64_t GetGraphMovieFrameTimeUs(const MOVIEHANDLE& movie);
[[nodiscard]] int SetGraphMovieVolume(MOVIEHANDLE& movie, int volume);
[[nodiscard]] int SetGraphMovieSpeed(MOVIEHANDLE& movie, double speed);
[[nodiscard]] int UpdateGraphMovie(MOVIEHANDLE& movie);
void ReleaseGraphMovie(MOVIEHANDLE& movie);

/// `value` truncated toward zero and held to the range of int; NaN gives 0. For figures that a file's frame rate
/// or a caller's play speed can carry past that range.
[[nodiscard]] inline int SaturateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int>(value);
}

/// `dividend` / `divisor`, held to the top of int64 where the quotient lies beyond it.
[[nodiscard]] int64_t HeldQuotient(Uint128 dividend, uint64_t divisor);
/// 16.16 fixed-point rates and speeds, shared by every player. Both hold their results to the top of int64.
[[nodiscard]] int64_t MovieTimeToFrame(int64_t microseconds, int64_t fixedRate);
/// The play time after `elapsed` microseconds at `speed`, which counts in steps of 1/65536.
[[nodiscard]] int64_t ScaledElapsed(int64_t elapsed, double speed);
/// `a + b` held to the range of int64: a play time that a speed has run past the end of time stays there.
[[nodiscard]] inline int64_t HeldSum(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

}  // namespace ReZev
