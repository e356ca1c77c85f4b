#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Game_TextBox;

/// What pictures need of a text picture's text box. The text side installs these (the text box lives above the
/// pictures); while they are missing, a text picture cannot be shown and a saved one loads without its text.
struct PictureTextHooks {
  /// A new text box that lays out `sourceText` from scratch, its typing not yet started.
  std::shared_ptr<Game_TextBox> (*create)(const std::string& sourceText) = nullptr;
  /// The text the box shows, as a save stores it.
  std::string (*sourceText)(const Game_TextBox& box) = nullptr;
  /// Typing speed, the nearest-sampling switch of its picture and the point the text is laid out from.
  void (*configure)(Game_TextBox& box, int32_t typingSpeed, int32_t nearestFilterOwner, double originX,
                    double originY) = nullptr;
  /// Lays the text out and gives its size in pixels.
  void (*measure)(Game_TextBox& box, int32_t& width, int32_t& height) = nullptr;

  bool Installed() const { return create && sourceText && configure && measure; }
};

extern PictureTextHooks g_PictureTextHooks;
