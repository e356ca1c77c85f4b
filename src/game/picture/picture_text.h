#pragma once

#include <cstdint>
#include <memory>

#include "game/text/text_box.h"

/// A text picture's text box, made by its first text show or load; other pictures have none. A copy of the record
/// (a save snapshot, a copied picture) gets its own copy of the box, typing progress included.
class PictureTextBox {
 public:
  PictureTextBox() = default;
  PictureTextBox(const PictureTextBox& other) : box_(Clone(other)) {}
  PictureTextBox& operator=(const PictureTextBox& other) {
    if (this != &other) box_ = Clone(other);
    return *this;
  }
  PictureTextBox(PictureTextBox&&) noexcept = default;
  PictureTextBox& operator=(PictureTextBox&&) noexcept = default;
  ~PictureTextBox() = default;

  explicit operator bool() const { return box_ != nullptr; }
  [[nodiscard]] Game_TextBox& operator*() const { return *box_; }
  [[nodiscard]] Game_TextBox* operator->() const { return box_.get(); }
  /// The box, made on first use.
  [[nodiscard]] Game_TextBox& Get() {
    if (!box_) box_ = std::make_unique<Game_TextBox>();
    return *box_;
  }

 private:
  [[nodiscard]] static std::unique_ptr<Game_TextBox> Clone(const PictureTextBox& other) {
    return other.box_ ? std::make_unique<Game_TextBox>(*other.box_) : nullptr;
  }
  std::unique_ptr<Game_TextBox> box_;
};

/// Lays out a text picture's text and gives its size in game pixels.
void MeasurePictureText(Game_TextBox& box, int32_t& width, int32_t& height);

/// What the per-frame update asks of a text picture's box to lay it out again.
struct PictureTextHooks {
  void (*measure)(Game_TextBox& box, int32_t& width, int32_t& height) = MeasurePictureText;
};

extern PictureTextHooks g_PictureTextHooks;
