#include "game/picture/picture_text_draw.h"

#include <algorithm>
#include <cmath>

#include "game/text/text_box.h"

namespace {

/// Typing never runs further than this, so that the progress stays exact in a double.
constexpr double kMaxTypingProgress = 50000000.0;
/// Typing speeds are characters per 30 frames.
constexpr double kTypingSpeedFrames = 30.0;

void AdvancePictureTyping(Game_TextBox& box, int32_t frameUnit) {
  box.previousProgress = box.typingProgress;
  // A key-wait marker holds the text where it stands until the text is set anew.
  if (!box.keyWaitPending && box.pauseFrames <= 0) {
    box.typingProgress =
        std::min(kMaxTypingProgress, box.typingProgress + frameUnit * box.typingSpeed / kTypingSpeedFrames);
  }
  if (box.pauseFrames >= 1) box.pauseFrames -= frameUnit;
}

[[nodiscard]] bool PictureTypingFinished(const Game_TextBox& box, int32_t frameUnit) {
  // One update's worth of typing is taken off, so the text counts as finished once the typing has passed its end.
  return std::trunc(box.typingProgress) + box.uncountedBytes - frameUnit * box.typingSpeed / kTypingSpeedFrames + 1 >=
         static_cast<double>(box.text.size());
}

void DrawPictureText(Game_TextBox& box, float x, float y, double angle, double zoomX, double zoomY) {
  box.originX = x;
  box.originY = y;
  box.Draw(true, angle, zoomX, zoomY);
}

}  // namespace

PictureTextDrawHooks g_PictureTextDrawHooks{AdvancePictureTyping, PictureTypingFinished, DrawPictureText};
