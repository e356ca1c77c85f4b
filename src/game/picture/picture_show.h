#pragma once

#include <cstdint>
#include <string>

class Game_PictureSlot;

/// A request value that keeps the current target.
constexpr int32_t kKeepValue = -1000000;
/// A blend value in a show's flags that keeps the current blend mode.
constexpr int32_t kKeepBlend = 15;
/// Show flags beyond the blend mode in bits 0-3.
constexpr int32_t kShowFollowsMap = 0x100;
constexpr int32_t kShowWindowFill = 0x200;
/// Colour bit that means "no colour given".
constexpr int32_t kNoColourGiven = 1 << 24;
/// Show kinds.
constexpr int32_t kShowImage = 0;
constexpr int32_t kShowWindow = 4;
constexpr int32_t kShowCorners = 5;

/// One show request as the script's Picture command gives it, every value already resolved.
struct PictureShowRequest {
  int32_t divX = 1, divY = 1;  // Pattern columns and rows; a window's width and height in pixels.
  int32_t x = 0, y = 0;
  int32_t cornerX[4] = {}, cornerY[4] = {};  // Corner shows: top-left, top-right, bottom-left, bottom-right.
  int32_t pattern = 1, opacity = 255, flags = 0, frames = 0;
  int32_t zoomX = 100, zoomY = 100, angle = 0, anchor = 0;
  int32_t colour = 6579300;
  int32_t delay = 0;
  bool relative = false;
  int32_t kind = kShowImage;
  std::string source;  // Or a text picture's text, escape codes expanded.
};

/// The most IDs one range operation makes pictures for: as many as the library has graphs, since every shown
/// picture holds one at least, so a wider range could never be shown correctly.
inline constexpr int64_t kMostPicturesInRange = 32000;

/// Whether a range operation may make pictures for every ID from `firstId` to `lastId` (either order); a wider
/// range is reported on the error screen (the range and the script location) and nothing of it is done.
[[nodiscard]] bool PictureRangeFits(int32_t firstId, int32_t lastId);

/// Shows every ID from `firstId` to `lastId` with the same request, making the pictures that do not exist yet; a
/// range of more than 10000 IDs is warned about and shown all the same, one wider than `kMostPicturesInRange` is
/// refused. Nothing when `lastId` < `firstId`.
void ShowPictureRange(int32_t firstId, int32_t lastId, const PictureShowRequest& request);
void ShowPictureCornersRange(int32_t firstId, int32_t lastId, const PictureShowRequest& request);
void ShowStringPictureRange(int32_t firstId, int32_t lastId, const PictureShowRequest& request);

/// Shows the request on one picture: queued when it has a delay; otherwise a transition from what the picture
/// shows now (a new picture fades in). A failure is reported on the error screen and leaves the picture released.
void ShowPicture(Game_PictureSlot& picture, const PictureShowRequest& request);
void ShowPictureCorners(Game_PictureSlot& picture, const PictureShowRequest& request);
void ShowStringPicture(Game_PictureSlot& picture, const PictureShowRequest& request);
