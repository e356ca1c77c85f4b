#pragma once

#include <cstdint>

class Game_PictureSlot;

/// What a script can ask about a picture (the type codes of `GetPictureInfo`).
enum PictureInfoType : int32_t {
  kInfoX = 0,
  kInfoY = 1,
  kInfoWidth = 2,
  kInfoHeight = 3,
  kInfoPattern = 4,
  kInfoOpacity = 5,
  kInfoAngle = 6,
  kInfoZoom = 7,
  kInfoMouseOver = 8,
  kInfoShown = 9,
  kInfoTextDone = 10,
  kInfoZoomX = 11,
  kInfoZoomY = 12,
  kInfoCorner1X = 13,  // 13..20: X and Y of corners 1 to 4 (top-left, top-right, bottom-left, bottom-right)
  kInfoCorner4Y = 20,
  kInfoMoviePosition = 21,
  kInfoMovieLength = 22,
};

/// One number about the picture, from its record and its last draw; -1 for a type outside 0..22 or a question
/// that does not apply. Changes nothing. The mouse position is the input state's.
[[nodiscard]] int GetPictureInfo(const Game_PictureSlot& picture, int type);

/// A movie's length in milliseconds from its frame period (microseconds; 1 when 0 or less) and its frame count,
/// in 64 bits, so that a movie of more than 35 minutes does not wrap.
[[nodiscard]] int64_t MovieLengthMs(int64_t framePeriodUs, int64_t frames);
/// The play position a script reads: while the movie plays, where it is; once stopped within 24 ms of its end,
/// its whole length.
[[nodiscard]] int64_t ReportedMoviePositionMs(int64_t positionMs, int32_t movieState, int64_t lengthMs);
