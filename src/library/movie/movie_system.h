#pragma once

#include <cstdint>

#include "library/base/handle.h"
#include "library/image/base_image.h"
#include "library/movie/plane_graphs.h"

namespace ReZev {

struct THEORADECODE;
struct MOVIEHANDLE;

/// Called by `AdvanceMovieFrame` after the movie has caught up with the time, so that the owner of the graph
/// can copy the current frame.
using MovieUpdateCallback = void (*)(MOVIEHANDLE* movie, void* user);

/// The object behind a Movie handle. The graphics core reads the frame fields after open and in its callback.
struct MOVIEHANDLE {
  HANDLEHEAD head;
  HandleValue graph;
  int play_type;  // The last play type given to play; 1 after open.
  int theora;     // 1 when the library's own Theora decoder plays the movie.
  THEORADECODE* decoder;
  uint64_t last_clock;  // Microsecond counter at the last clock update.
  int64_t play_time;    // Microseconds.
  int length_ms;
  int total_frames;
  double frames_per_second;
  void* stream;
  int stream_kind;  // 0 a file stream, 1 a memory stream.
  HandleValue sound;
  int64_t sound_length_ms;
  int sound_frequency;
  int sound_longer;  // 1 when the sound outlasts the pictures.
  double play_speed;
  int width, height;
  int settings[3];  // The movie-load settings given at open.
  int new_frame;    // 1 when the last advance moved to another frame.
  int paused, playing;
  uint64_t last_frame_change;
  MovieUpdateCallback callback;
  void* callback_user;
  int callback_ran;
  int advancing;      // 1 while `AdvanceMovieFrame` brings the frame in: the draws it makes ask for the frame again.
  int frame_updated;  // Set by the graph's owner after each copy of a frame.
  const BASEIMAGE* current_image;
  // The graphs the GPU converts a platform player's frame from, both -1 when the player hands over images.
  PlaneGraphs conversion;
  struct PlatformMovie* platform;  // The source reader's player of a movie that is not Ogg Theora, else null.
  struct GraphMovie* graph_movie;  // The filter graph's player of an AVI or MPEG movie, else null.
};

/// The three movie-load settings that every graph load hands to its movie: a side-by-side alpha movie (the
/// alpha picture in the right half), alpha from the platform's decoder, and no GPU conversion of planes.
/// Nothing in the player sets them; all start at 0.
struct MovieLoadSettings {
  int side_by_side_alpha;
  int platform_alpha;
  int no_shader_conversion;
};
extern MovieLoadSettings g_MovieLoadSettings;
/// Copies the global settings into `settings` in the order above.
void FillMovieLoadSettings(int settings[3]);

/// Registers the "Movie" handle type at library start. 0, or -1 when already registered.
[[nodiscard]] int InitMovieHandleType();
/// Ends movies and tears the type down at library end. 0, or -1 when not registered.
[[nodiscard]] int TermMovieHandleType();

/// Opens a movie that plays into `graph`, from a file (UTF-16) or, when `fileName` is null, from a file image
/// that the caller keeps alive. Ogg Theora plays from either; MP4, QuickTime, ASF, AVI and MPEG program streams
/// only from a file. Anything else fails with a log line. Width and height
/// are the picture size. The movie opens paused. The Movie handle, or -1.
/// `async` is set when the open runs as a step of an asynchronous load, on a loader thread: the handle holds a
/// load step until the open ends, the movie's sound loads as such a step would, and the filter graph is made on
/// the main thread.
[[nodiscard]] HandleValue OpenMovieHandle(HandleValue graph, const int settings[3], const char16_t* fileName,
                                          const void* image, int64_t imageSize, int* width, int* height, int async);
/// Play type -1 keeps the previous one; 0 counts as 1. With `resumeOnly` set a stopped movie stays stopped.
[[nodiscard]] int PlayMovieHandle(HandleValue movie, int playType, int resumeOnly);
/// The playing flag returns to 0 unless `keepState` is set.
[[nodiscard]] int StopMovieHandle(HandleValue movie, int keepState);
/// -1 for a time at or past the end.
[[nodiscard]] int SeekMovieHandle(HandleValue movie, int milliseconds);
[[nodiscard]] int TellMovieHandleTime(HandleValue movie);
/// 1 while playing.
[[nodiscard]] int GetMovieHandleState(HandleValue movie);
[[nodiscard]] int GetMovieHandleTotalFrames(HandleValue movie);
[[nodiscard]] int64_t GetMovieHandleFrameTimeUs(HandleValue movie);
/// Volume 0-10000.
[[nodiscard]] int SetMovieHandleVolume(int volume, HandleValue movie);
[[nodiscard]] int SetMovieHandlePlaySpeed(HandleValue movie, double speed);
[[nodiscard]] int SetMovieHandleUpdateCallback(HandleValue movie, MovieUpdateCallback callback, void* user);
/// Brings a movie up to the current time, then runs its update callback. The second argument is ignored. Always 0:
/// every draw of a movie graph calls it and has nothing to do about a movie that did not advance.
[[nodiscard]] int AdvanceMovieFrame(HandleValue movie, int ignored);
/// Window deactivation and activation: playing movies pause, and resume where they stood.
[[nodiscard]] int PauseAllMovies();
[[nodiscard]] int RestartMoviesAfterActivation();
[[nodiscard]] int InvalidateMovieFrameImage(HandleValue movie);
/// The record, or null for an invalid handle.
[[nodiscard]] MOVIEHANDLE* GetMovieHandleData(HandleValue movie);

}  // namespace ReZev
