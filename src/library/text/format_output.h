#pragma once

// The bounded writer behind the printf engine: every piece is written only when it and the terminator still
// fit.

#include <cstdint>
#include <cstring>

#include "library/text/code_units.h"

namespace ReZev {

/// The flags, width and precision of one conversion; -1 for an absent width or precision.
struct FieldFormat {
  bool minus = false;
  bool plus = false;
  bool space = false;
  bool hash = false;
  bool zero = false;
  int width = -1;
  int precision = -1;
};

class FormatOutput {
 public:
  FormatOutput(uint8_t* buffer, int64_t capacity, int code, int terminator)
      : buffer_(buffer),
        capacity_(capacity),
        code_(code),
        terminator_(terminator),
        big_endian_(code == kCharCodeUtf16Be || code == kCharCodeUtf32Be) {}

  [[nodiscard]] int64_t Room() const { return capacity_ - written_; }
  /// No room is left for anything but the terminator.
  [[nodiscard]] bool Full() const { return Room() <= terminator_; }
  [[nodiscard]] int64_t Written() const { return written_; }

  /// False when the character does not fit, or cannot be written in the code.
  [[gnu::always_inline]] [[nodiscard]] bool Put(uint32_t value) {
    if (value < 0x80) return PutAscii(value);
    const int length = units::EncodedLength(value, code_);
    if (length == 0 || Room() < length + terminator_) return false;
    units::Encode(value, code_, buffer_ + written_);
    written_ += length;
    return true;
  }

  [[nodiscard]] bool Repeat(uint32_t value, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
      if (!Put(value)) return false;
    }
    return true;
  }

  // ASCII is one unit of its own value in every code, the terminator's size.
  [[gnu::always_inline]] [[nodiscard]] bool PutAscii(uint32_t value) {
    if (Room() < 2 * terminator_) return false;
    uint8_t* at = buffer_ + written_;
    if (terminator_ == 1) {
      at[0] = static_cast<uint8_t>(value);
    } else if (terminator_ == 2) {
      units::Store16(value, at, big_endian_);
    } else {
      units::Store32(value, at, big_endian_);
    }
    written_ += terminator_;
    return true;
  }

  [[nodiscard]] bool PutAscii(const char* text, int64_t length) {
    for (int64_t i = 0; i < length; ++i) {
      if (!Put(static_cast<uint8_t>(text[i]))) return false;
    }
    return true;
  }

  /// Copies units of the output code as they are, cut to what fits.
  void PutUnits(const uint8_t* units, int64_t count, int unit_size) {
    const int64_t fits = (Room() - terminator_) / unit_size;
    const int64_t bytes = (count < fits ? count : fits) * unit_size;
    if (bytes <= 0) return;
    std::memcpy(buffer_ + written_, units, static_cast<size_t>(bytes));
    written_ += bytes;
  }

  void Terminate() {
    if (Room() >= terminator_) units::Encode(0, code_, buffer_ + written_);
  }

 private:
  uint8_t* buffer_;
  int64_t capacity_;
  int code_;
  int terminator_;
  bool big_endian_;
  int64_t written_ = 0;
};

/// Lays out a number's text: sign, prefix, then the body, with the width filled by spaces or zeros.
/// `zeros` are extra '0' characters between the prefix and the body (an integer's precision); `run_length`
/// more go into the body before its character `run_at` (a fraction's trailing zeros).
inline void PutPadded(FormatOutput& out, const FieldFormat& field, const char* sign, const char* prefix, int64_t zeros,
                      const char* body, int64_t body_length, bool zero_padding, int64_t run_at = 0,
                      int64_t run_length = 0) {
  const int64_t sign_length = static_cast<int64_t>(std::strlen(sign));
  const int64_t prefix_length = static_cast<int64_t>(std::strlen(prefix));
  const int64_t width = field.width < 0 ? 0 : field.width;
  const int64_t pad = width - (sign_length + prefix_length + zeros + body_length + run_length);
  if (!field.minus && !zero_padding && !out.Repeat(' ', pad)) return;
  if (!out.PutAscii(sign, sign_length) || !out.PutAscii(prefix, prefix_length)) return;
  if (zero_padding && !field.minus && !out.Repeat('0', pad)) return;
  if (run_length == 0) run_at = body_length;
  if (!out.Repeat('0', zeros) || !out.PutAscii(body, run_at) || !out.Repeat('0', run_length) ||
      !out.PutAscii(body + run_at, body_length - run_at)) {
    return;
  }
  if (field.minus) (void)out.Repeat(' ', pad);  // The last step: a full buffer ends the text either way.
}

/// The floating conversions e, E, f, g, G, a and A of one double.
void PutFloat(FormatOutput& out, double value, uint32_t conversion, FieldFormat field);

}  // namespace ReZev
