/*
 * Converts whole texts between a numbered code page and UTF-16 through iconv. Both directions open
 * a converter for the one call and give up when iconv refuses the pair of names. They share one
 * loop and differ in the callback for bad input, which appends a substitute in the output's own
 * encoding and says how many input bytes to skip.
 */
#include "platform/system/code_page_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr int kSystemDefault = 0;
constexpr int kUtf8 = 65001;
constexpr char16_t kReplacementCharacter = 0xFFFD;
constexpr char kDefaultCharacter = '?';

[[nodiscard]] std::string IconvName(int code_page) {
  switch (code_page) {
    case kSystemDefault:
    case kUtf8:
      return "UTF-8";
    case 1200:
      return "UTF-16LE";
    case 1201:
      return "UTF-16BE";
    case 20127:
      return "ASCII";
    default:
      // Any other number is left for iconv to accept or refuse: 932 becomes "CP932".
      return "CP" + std::to_string(code_page);
  }
}

class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : handle_{iconv_open(to.c_str(), from.c_str())} {}
  ~Converter() {
    if (Ok()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  [[nodiscard]] bool Ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `input` whole; `on_bad` is called with the output so far when the input at `in` cannot be converted,
  // and returns how many input bytes to step over.
  template <typename OnBad>
  [[nodiscard]] std::string Run(std::string_view input, OnBad on_bad) {
    std::string output;
    char buffer[1024];
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    while (in_left > 0) {
      char* out = buffer;
      size_t out_left = sizeof buffer;
      const size_t result = iconv(handle_, &in, &in_left, &out, &out_left);
      output.append(buffer, static_cast<size_t>(out - buffer));
      // A full buffer is no failure: iconv has moved `in` past what it converted, so the next
      // round goes on with an empty buffer.
      if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
      // Clamped, so that `in_left` cannot wrap below zero.
      const size_t skip = std::min(in_left, on_bad(output));
      in += skip;
      in_left -= skip;
      // Back to the initial shift state, so that the bad input does not colour what follows.
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    char* out = buffer;
    size_t out_left = sizeof buffer;
    iconv(handle_, nullptr, nullptr, &out, &out_left);  // The shift state's closing bytes, if any.
    output.append(buffer, static_cast<size_t>(out - buffer));
    return output;
  }

 private:
  iconv_t handle_;
};

}  // namespace

std::optional<std::u16string> DecodeCodePage(int code_page, std::string_view bytes) {
  Converter converter{"UTF-16LE", IconvName(code_page)};
  if (!converter.Ok()) return std::nullopt;
  const std::string units = converter.Run(bytes, [](std::string& output) {
    output.append(reinterpret_cast<const char*>(&kReplacementCharacter), sizeof kReplacementCharacter);
    // One byte only, so that a good character right after a bad byte is still found.
    return size_t{1};
  });
  std::u16string text(units.size() / 2, u'\0');
  std::memcpy(text.data(), units.data(), text.size() * 2);
  return text;
}

std::optional<std::string> EncodeCodePage(int code_page, std::u16string_view text) {
  Converter converter{IconvName(code_page), "UTF-16LE"};
  if (!converter.Ok()) return std::nullopt;
  const std::string_view units{reinterpret_cast<const char*>(text.data()), text.size() * 2};
  return converter.Run(units, [](std::string& output) {
    output += kDefaultCharacter;
    return sizeof(char16_t);
  });
}

}  // namespace platform
