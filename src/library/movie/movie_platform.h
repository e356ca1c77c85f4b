#pragma once

// The players for movies that are not Ogg Theora. Each takes a record whose `platform` field it owns.

#include <cstdint>

#include "library/movie/movie_system.h"

namespace ReZev {

/// 0 when a player took the file, with the first frame read; -1 otherwise.
int OpenPlatformMovie(MOVIEHANDLE& movie, const char16_t* path);
int PausePlatformMovie(MOVIEHANDLE& movie);
int ResumePlatformMovie(MOVIEHANDLE& movie, int playType, int resumeOnly);
int SeekPlatformMovieTime(MOVIEHANDLE& movie, int milliseconds);
int TellPlatformMovieTime(MOVIEHANDLE& movie);
int GetPlatformMovieTotalFrames(const MOVIEHANDLE& movie);
int64_t GetPlatformMovieFrameTimeUs(const MOVIEHANDLE& movie);
int SetPlatformMovieVolume(MOVIEHANDLE& movie, int volume);
int SetPlatformMovieSpeed(MOVIEHANDLE& movie, double speed);
/// The clock and frame step of one `AdvanceMovieFrame`.
int UpdatePlatformMovie(MOVIEHANDLE& movie);
void ReleasePlatformMovie(MOVIEHANDLE& movie);

/// 16.16 fixed-point rates and speeds, shared by every player.
int64_t MovieTimeToFrame(int64_t microseconds, int64_t fixedRate);
/// The play time after `elapsed` microseconds at `speed`, which counts in steps of 1/65536.
int64_t ScaledElapsed(int64_t elapsed, double speed);

}  // namespace ReZev
