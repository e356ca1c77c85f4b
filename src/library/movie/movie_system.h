#pragma once

#include <cstdint>

#include "library/base/handle.h"

namespace ReZev {

/// Registers the "Movie" handle type at library start. 0, or -1 when already registered.
int InitMovieHandleType();
/// Ends movies and tears the type down at library end. 0, or -1 when not registered.
int TermMovieHandleType();

// Play controls of a Movie handle; each -1 for an invalid handle.
int GetMovieState(HandleValue movie);
int GetMovieTotalFrames(HandleValue movie);
int64_t GetMovieFrameTimeUs(HandleValue movie);
/// The play state returns to 0 unless `keepFlag` is set.
int PauseMovie(HandleValue movie, int keepFlag);
/// Play type -1 keeps the previous one; 0 counts as 1.
int PlayMovie(HandleValue movie, int playType, int flag);
int SeekMovie(HandleValue movie, int milliseconds);
int SetMovieVolume(int volume, HandleValue movie);
int SetMoviePlaySpeed(HandleValue movie, double speed);
int TellMovieTime(HandleValue movie);
/// Brings a movie shown in a graph up to the current time.
int AdvanceMovieFrame(HandleValue movie, int flag);

}  // namespace ReZev
