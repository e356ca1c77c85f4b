// A small printf for log lines: flags, width, precision, the integer length modifiers, and d i u o x X c s S p %.
#include "library/base/log_format.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "library/text/char_code.h"

namespace ReZev {
namespace {

std::u16string FromCode(const void* text, int code) {
  if (!text) return u"(null)";
  const int bytes = ConvertCharCodeString(text, -1, code, nullptr, 0, kCharCodeUtf16Le);
  std::u16string out(static_cast<size_t>(bytes) / 2, u'\0');
  if (out.empty()) return out;
  ConvertCharCodeString(text, -1, code, out.data(), bytes, kCharCodeUtf16Le);
  out.pop_back();
  return out;
}

std::u16string Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  int length = 0;  // 0 none, 1 h, 2 l, 3 ll or I64.
};

void Pad(std::u16string& out, std::u16string piece, const Spec& spec) {
  const bool left = spec.flags.find('-') != std::string::npos;
  if (spec.width > 0 && piece.size() < static_cast<size_t>(spec.width)) {
    const std::u16string fill(static_cast<size_t>(spec.width) - piece.size(), u' ');
    piece = left ? piece + fill : fill + piece;
  }
  out += piece;
}

std::u16string Number(char conversion, const Spec& spec, va_list& arguments) {
  std::string format = "%" + spec.flags;
  if (spec.width >= 0) format += std::to_string(spec.width);
  if (spec.precision >= 0) format += "." + std::to_string(spec.precision);
  char buffer[96];
  const bool is_signed = conversion == 'd' || conversion == 'i';
  if (spec.length == 3) {
    const long long value = va_arg(arguments, long long);
    std::snprintf(buffer, sizeof buffer, (format + "ll" + conversion).c_str(), value);
  } else {
    int value = va_arg(arguments, int);
    if (spec.length == 1) value = is_signed ? static_cast<int16_t>(value) : static_cast<uint16_t>(value);
    std::snprintf(buffer, sizeof buffer, (format + conversion).c_str(), value);
  }
  return Widen(buffer);
}

}  // namespace

std::u16string FormatLogText(const char16_t* format, va_list arguments, bool wide_output, int narrow_code,
                             size_t limit) {
  std::u16string out;
  if (!format) return out;
  va_list list;
  va_copy(list, arguments);
  for (const char16_t* at = format; *at && out.size() < limit; ++at) {
    if (*at != u'%') {
      out += *at;
      continue;
    }
    Spec spec;
    ++at;
    while (*at && std::u16string_view{u"-+ #0"}.find(*at) != std::u16string_view::npos) spec.flags += char(*at++);
    auto read_number = [&](int& field) {
      if (*at == u'*') {
        field = va_arg(list, int);
        ++at;
        return;
      }
      if (*at < u'0' || *at > u'9') return;
      field = 0;
      while (*at >= u'0' && *at <= u'9') field = field * 10 + (*at++ - u'0');
    };
    read_number(spec.width);
    if (*at == u'.') {
      ++at;
      spec.precision = 0;
      read_number(spec.precision);
    }
    if (*at == u'h')
      spec.length = 1, ++at;
    else if (*at == u'l' && at[1] == u'l')
      spec.length = 3, at += 2;
    else if (*at == u'l' || *at == u'w')
      spec.length = 2, ++at;
    else if (std::u16string_view{at}.starts_with(u"I64"))
      spec.length = 3, at += 3;
    else if (std::u16string_view{at}.starts_with(u"I32"))
      at += 3;
    const char16_t conversion = *at;
    if (!conversion) break;
    switch (conversion) {
      case u'd':
      case u'i':
      case u'u':
      case u'o':
      case u'x':
      case u'X':
        out += Number(static_cast<char>(conversion), spec, list);
        break;
      case u'p':
        out += Number('X', Spec{"", 8, -1, 0}, list);
        break;
      case u's':
      case u'S': {
        const void* text = va_arg(list, const void*);
        const bool wide = (conversion == u's') == wide_output;
        std::u16string piece = FromCode(text, wide ? kCharCodeUtf16Le : narrow_code);
        if (spec.precision >= 0 && piece.size() > static_cast<size_t>(spec.precision)) piece.resize(spec.precision);
        Pad(out, piece, spec);
        break;
      }
      case u'c':
      case u'C':
        Pad(out, std::u16string(1, static_cast<char16_t>(va_arg(list, int))), spec);
        break;
      default:
        out += conversion;  // %% and anything unknown print as they stand.
    }
  }
  va_end(list);
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace ReZev
