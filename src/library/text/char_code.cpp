// Interim conversion between UTF-8 and UTF-16 only, until the code-page tables take its place.
#include "library/text/char_code.h"

#include <cstring>
#include <string>

namespace ReZev {
namespace {

int api_char_code = 0;

std::u32string Decode(const void* source, int count, int code) {
  std::u32string points;
  if (code == kCharCodeUtf16Le) {
    const auto* units = static_cast<const char16_t*>(source);
    for (int i = 0; count < 0 ? units[i] != 0 : i < count; ++i) {
      char32_t unit = units[i];
      if (unit >= 0xD800 && unit < 0xDC00 && (count < 0 || i + 1 < count) && units[i + 1] >= 0xDC00 &&
          units[i + 1] < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00);
      }
      points.push_back(unit);
    }
    return points;
  }
  const auto* bytes = static_cast<const unsigned char*>(source);
  for (int i = 0; count < 0 ? bytes[i] != 0 : i < count;) {
    const unsigned lead = bytes[i];
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) point = (point << 6) | (bytes[i + k] & 0x3F);
    points.push_back(point);
    i += length;
  }
  return points;
}

}  // namespace

int ConvertCharCodeString(const void* source, int source_count, int source_code, void* destination,
                          int destination_size, int destination_code) {
  std::string out;
  for (const char32_t point : Decode(source, source_count, source_code)) {
    if (destination_code == kCharCodeUtf16Le) {
      auto put = [&](char16_t unit) { out.append(reinterpret_cast<const char*>(&unit), 2); };
      if (point >= 0x10000) {
        put(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
        put(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
      } else {
        put(static_cast<char16_t>(point));
      }
    } else if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point < 0x800) {
      out += static_cast<char>(0xC0 | (point >> 6));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      out += static_cast<char>(0xE0 | (point >> 12));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (point >> 18));
      out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    }
  }
  out.append(destination_code == kCharCodeUtf16Le ? 2 : 1, '\0');
  if (!destination) return static_cast<int>(out.size());
  if (destination_size < static_cast<int>(out.size())) return 0;
  std::memcpy(destination, out.data(), out.size());
  return static_cast<int>(out.size());
}

int GetApiCharCode() {
  SetDefaultCharCodes();
  return api_char_code;
}
int GetWideCharCode() { return kCharCodeUtf16Le; }
int SetApiCharCode(int code) {
  api_char_code = code;
  return 0;
}
void SetDefaultCharCodes() {
  if (api_char_code == 0) api_char_code = kCharCodeUtf8;
}

}  // namespace ReZev
