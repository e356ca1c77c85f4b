// Interim bodies until the movie module lands.
#include "library/movie/movie_system.h"

namespace ReZev {

// No handle type gets registered here, so the teardown's -1 below agrees with it.
int InitMovieHandleType() { return -1; }
int TermMovieHandleType() { return -1; }
// The handle is never examined, so a valid one gets the same -1.
int GetMovieState(HandleValue) { return -1; }
int GetMovieTotalFrames(HandleValue) { return -1; }
int64_t GetMovieFrameTimeUs(HandleValue) { return -1; }
int PauseMovie(HandleValue, int) { return -1; }
int PlayMovie(HandleValue, int, int) { return -1; }
int SeekMovie(HandleValue, int) { return -1; }
// Volume comes first and the handle second, the reverse of `SetMoviePlaySpeed`.
int SetMovieVolume(int, HandleValue) { return -1; }
int SetMoviePlaySpeed(HandleValue, double) { return -1; }
int TellMovieTime(HandleValue) { return -1; }
int AdvanceMovieFrame(HandleValue, int) { return -1; }

}  // namespace ReZev
