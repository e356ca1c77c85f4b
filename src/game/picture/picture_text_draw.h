#pragma once

#include <cstdint>

class Game_TextBox;

/// What the per-frame update, drawing and the queries need of a text picture's text box, beside the show side's
/// `PictureTextHooks`. They call the text box by default; a test may put its own in place. While one is null, a
/// text picture does not type, is not drawn, and reads as fully typed.
struct PictureTextDrawHooks {
  /// One update of typing: the progress moves on by `frameUnit` x the typing speed / 30 unless the box waits for a
  /// key or pauses, and a pause counts down by `frameUnit`.
  void (*advanceTyping)(Game_TextBox& box, int32_t frameUnit) = nullptr;
  /// True once the typing has passed the end of the text by one update's worth at `frameUnit`.
  bool (*typingFinished)(const Game_TextBox& box, int32_t frameUnit) = nullptr;
  /// Draws the text with its top-left origin at (x, y) window pixels, turned about that origin by `angle` radians
  /// and scaled by the two factors, in the current blend mode and bright colour.
  void (*draw)(Game_TextBox& box, float x, float y, double angle, double zoomX, double zoomY) = nullptr;
};

extern PictureTextDrawHooks g_PictureTextDrawHooks;
