#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace platform {

/// The system's default code page for 8-bit text. There is no such setting on this system; Japanese (932) is
/// what the player's own text assumes.
[[nodiscard]] int OemCodePage();

/// Decodes single characters of one Windows code page (932, 936, 949, 950 or 1252) to UTF-16.
class CodePageDecoder {
 public:
  explicit CodePageDecoder(int code_page);
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  /// False when the code page is not known here; every decode then fails.
  [[nodiscard]] bool Ok() const { return converter_ != nullptr; }

  /// The one UTF-16 unit that all of `bytes` decodes to. Empty when the code page refuses the bytes, when they
  /// leave part of a character, or when they stand for more than one unit.
  [[nodiscard]] std::optional<char16_t> DecodeOne(std::span<const uint8_t> bytes);

 private:
  int code_page_;
  void* converter_ = nullptr;
};

}  // namespace platform
