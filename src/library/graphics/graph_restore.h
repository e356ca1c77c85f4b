#pragma once

// Refilling every graph after the device was re-created: with the program's own function, or from what each
// graph was loaded from.

#include <cstdint>

#include "library/base/handle.h"

namespace ReZev {

using GraphRestoreHandler = void (*)();

/// Null stores the built-in restore itself.
[[nodiscard]] int SetGraphRestoreHandler(GraphRestoreHandler handler);
[[nodiscard]] int HasGraphRestoreHandler();
/// Runs the stored restore (the built-in one when none is stored), then re-creates the fonts. 0.
[[nodiscard]] int RestoreGraphHandles();
/// Reloads every graph from its restore record; a source that cannot be loaded is logged and passed over.
[[nodiscard]] int RestoreGraphImagesBuiltIn();

// The movie playing into a graph. Each is -1 for an invalid graph and 0 for a graph without a movie; otherwise
// the movie's own answer.
[[nodiscard]] int GetGraphMovieState(HandleValue graph);
[[nodiscard]] int GetGraphMovieTotalFrames(HandleValue graph);
[[nodiscard]] int64_t GetGraphMovieFrameTimeUs(HandleValue graph);
[[nodiscard]] int StopGraphMovie(HandleValue graph, int keepFlag);
[[nodiscard]] int PlayGraphMovie(HandleValue graph, int playType, int flag);
[[nodiscard]] int SeekGraphMovie(HandleValue graph, int milliseconds);
[[nodiscard]] int SetGraphMovieVolume(int volume, HandleValue graph);
[[nodiscard]] int SetGraphMoviePlaySpeed(HandleValue graph, double speed);
[[nodiscard]] int TellGraphMovieTime(HandleValue graph);

}  // namespace ReZev
