// Each operation on a movie that is not Ogg Theora goes to the player that holds it: the source reader's, or
// else the filter graph's.
#include "library/movie/movie_platform.h"

namespace ReZev {

int OpenPlatformMovie(MOVIEHANDLE& movie, const char16_t* path, int async) {
  // The reader has the first try; the filter graph is asked only when that fails, and its result
  // is then final.
  if (OpenReaderMovie(movie, path, async) == 0) return 0;
  return OpenGraphMovie(movie, path, async);
}

int PausePlatformMovie(MOVIEHANDLE& movie) {
  // A set graph_movie picks the filter graph. Otherwise the reader's function runs, which returns
  // -1 if the record holds no reader movie either.
  return movie.graph_movie ? PauseGraphMovie(movie) : PauseReaderMovie(movie);
}

int ResumePlatformMovie(MOVIEHANDLE& movie, int playType, int resumeOnly) {
  return movie.graph_movie ? ResumeGraphMovie(movie) : ResumeReaderMovie(movie, playType, resumeOnly);
}

int SeekPlatformMovieTime(MOVIEHANDLE& movie, int milliseconds) {
  return movie.graph_movie ? SeekGraphMovieTime(movie, milliseconds) : SeekReaderMovieTime(movie, milliseconds);
}

int SeekPlatformMovieFrame(MOVIEHANDLE& movie, int frame) {
  // The reader's frame seek only marks the picture as stale, so the next update or resume reads
  // it, whereas its time seek reads at once.
  return movie.graph_movie ? SeekGraphMovieFrame(movie, frame) : SeekReaderMovieFrame(movie, frame);
}

int TellPlatformMovieTime(MOVIEHANDLE& movie) {
  return movie.graph_movie ? TellGraphMovieTime(movie) : TellReaderMovieTime(movie);
}

// A reader movie's state is the record's own flag, which its update clears once a movie that does
// not loop has reached its last frame and its sound has stopped.
int GetPlatformMovieState(MOVIEHANDLE& movie) { return movie.graph_movie ? GetGraphMovieState(movie) : movie.playing; }

int GetPlatformMovieTotalFrames(const MOVIEHANDLE& movie) {
  return movie.graph_movie ? GetGraphMovieTotalFrames(movie) : GetReaderMovieTotalFrames(movie);
}

int64_t GetPlatformMovieFrameTimeUs(const MOVIEHANDLE& movie) {
  return movie.graph_movie ? GetGraphMovieFrameTimeUs(movie) : GetReaderMovieFrameTimeUs(movie);
}

int SetPlatformMovieVolume(MOVIEHANDLE& movie, int volume) {
  return movie.graph_movie ? SetGraphMovieVolume(movie, volume) : SetReaderMovieVolume(movie, volume);
}

int SetPlatformMovieSpeed(MOVIEHANDLE& movie, double speed) {
  return movie.graph_movie ? SetGraphMovieSpeed(movie, speed) : SetReaderMovieSpeed(movie, speed);
}

int UpdatePlatformMovie(MOVIEHANDLE& movie) {
  return movie.graph_movie ? UpdateGraphMovie(movie) : UpdateReaderMovie(movie);
}

void ReleasePlatformMovie(MOVIEHANDLE& movie) {
  // Both are called without a test of graph_movie; the reader's returns at once when it holds
  // nothing.
  ReleaseReaderMovie(movie);
  ReleaseGraphMovie(movie);
}

}  // namespace ReZev
