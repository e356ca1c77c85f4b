/*
 * Reads values out of text under a scanf-style format, and turns decimal text into integers. Input
 * and format are first decoded into arrays of 32-bit values, so the parsing does not depend on how
 * many bytes a character takes. Run walks the format and hands each conversion to a method that
 * moves the shared input position forward and takes its destination from the shared argument list.
 * A method that returns false ends the scan, and the count reached so far is the result. Text
 * results are encoded again, character by character, as they are stored.
 */
#include "library/text/code_scan.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "library/text/char_code.h"
#include "library/text/code_string.h"
#include "library/text/code_units.h"
#include "library/text/value_array.h"

namespace ReZev {
namespace {

constexpr size_t kStackValues = 4096 / sizeof(uint32_t);
constexpr int kSpareValues = 16;
constexpr int kMostDigits = 255;
constexpr int kMostSetMembers = 1023;
constexpr int kInt64Digits = 256;

using Values = ValueBuffer<uint32_t, kStackValues>;

// The parsers below walk the decoded values up to a zero and test no length, so they depend on the
// terminator being there.
[[nodiscard]] bool Decode(const void* text, int code, Values& values) {
  return DecodeText(text, code, values, kSpareValues);
}

[[nodiscard]] bool IsScanSpace(uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
[[nodiscard]] bool IsNumberSpace(uint32_t c) { return IsScanSpace(c) || c == '\v' || c == '\f'; }
[[nodiscard]] bool IsDecimal(uint32_t c) { return c >= '0' && c <= '9'; }

// The 99 for a character that is no digit lies above every radix used, so the single test against
// the radix ends a number both at a letter and at an 8 in octal text.
[[nodiscard]] int DigitValue(uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return 99;
}

enum class Length { kNone, kShort, kLong, kI64 };

// A width: unlimited when negative; `Take` uses one place and says whether any is left.
struct Width {
  int left;
  [[nodiscard]] bool Unlimited() const { return left < 0; }
  [[nodiscard]] bool Available() const { return left != 0; }
  // False means that the place just used was the last one, not that the character was refused.
  // With a width of 2 the first call gives true and the second false; a negative width never
  // changes and always gives true.
  [[nodiscard]] bool Take() {
    if (left > 0) --left;
    return left != 0;
  }
};

struct SetMember {
  uint32_t low, high;
};

// The state of one scan. Both `in` and `arguments` only move forward, so a conversion cannot be
// retried, and each one that stores must take exactly one argument or the later ones would land in
// the wrong destinations.
struct Scanner {
  int code;
  int own_result_code;    // %s and %c
  int other_result_code;  // %S and %C
  const uint32_t* in;
  va_list& arguments;

  void SkipSpace() {
    while (IsScanSpace(*in)) ++in;
  }

  // Text destinations come as pointers to units of their code.
  [[nodiscard]] uint8_t* TextDestination(bool suppress) {
    // A suppressed conversion has no argument to take. The null it gets instead makes the writers
    // count units without storing them.
    return suppress ? nullptr : static_cast<uint8_t*>(va_arg(arguments, void*));
  }

  // Skips the space before a number and takes its minus sign. False when the scan stops: at the end of the text,
  // or when the width ends with the sign.
  [[nodiscard]] bool StartNumber(Width& width, bool& negative) {
    // Only a minus is taken here. A plus sign stays in the input, where it is no digit, so the
    // conversion fails.
    SkipSpace();
    if (*in == 0) return false;
    negative = *in == '-';
    if (!negative) return true;
    ++in;
    return width.Take();
  }

  // Returns false when the scan stops.
  [[nodiscard]] bool Integer(uint32_t letter, Length length, Width width, bool suppress) {
    bool negative = false;
    if (!StartNumber(width, negative)) return false;
    int radix = letter == 'o' || letter == 'O' ? 8 : letter == 'x' || letter == 'X' ? 16 : 10;
    int digits = 0;
    // Only this letter picks the radix from the text: 017 is read in octal as 1 * 8 + 7 = 15, and
    // 0x1F in hexadecimal as 1 * 16 + 15 = 31.
    if (letter == 'i' || letter == 'I') {
      radix = 10;
      if (*in == '0') {
        ++in;
        digits = 1;  // A lone 0 reads as zero.
        radix = 8;
        if (!width.Take()) return false;
        if (*in == 'x') {
          ++in;
          // The 0 was part of the prefix and no longer counts as a digit, so 0x with nothing after
          // it fails below.
          digits = 0;
          radix = 16;
          if (!width.Take()) return false;
        }
      }
    }
    uint64_t value = 0;
    // Unsigned arithmetic lets a number that is too long wrap modulo 2^64 instead of overflowing.
    for (int read = 0; read < kMostDigits && width.Available() && DigitValue(*in) < radix; ++read, ++digits) {
      value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(DigitValue(*in++));
      (void)width.Take();  // the loop's test reads what is left
    }
    // Tested before any argument is taken, so a failed conversion leaves its destination
    // untouched.
    if (digits == 0) return false;
    if (negative) value = 0 - value;
    if (suppress) return true;
    // The value is cut to the low bits of the destination: 70000 read with %hd stores 70000 -
    // 65536 = 4464. No length and `l` both store 32 bits.
    if (length == Length::kShort) {
      *va_arg(arguments, int16_t*) = static_cast<int16_t>(value);
    } else if (length == Length::kI64) {
      *va_arg(arguments, int64_t*) = static_cast<int64_t>(value);
    } else {
      *va_arg(arguments, int32_t*) = static_cast<int32_t>(value);
    }
    return true;
  }

  // Gathers the whole part, the fraction and the exponent separately and joins them at the end:
  // 12.5e2 gives 12, 0.5 and 2, and so 12.5 * 100 = 1250. `more` turns false once the width is
  // used up and then keeps every later part from reading: %3f on 12.5 takes "12." and stores 12,
  // leaving the 5 in the input.
  [[nodiscard]] bool Floating(Length length, Width width, bool suppress) {
    bool negative = false;
    if (!StartNumber(width, negative)) return false;
    double integral = 0;
    double fraction = 0;
    int integral_digits = 0;
    int fraction_digits = 0;
    int exponent = 0;
    auto take = [&] {
      ++in;
      return width.Take();
    };
    bool more = true;
    for (; more && IsDecimal(*in) && integral_digits < kMostDigits; ++integral_digits) {
      integral = integral * 10 + (*in - '0');
      more = take();
    }
    // A part that reaches the digit limit ends the number; what follows stays in the input for the
    // rest of the format.
    if (integral_digits == kMostDigits) more = false;
    if (more && *in == '.') {
      more = take();
      for (double place = 0.1; more && IsDecimal(*in) && fraction_digits < kMostDigits; place /= 10) {
        fraction += (*in - '0') * place;
        ++fraction_digits;
        more = take();
      }
      if (fraction_digits == kMostDigits) more = false;
    }
    // Digits on one side of the point are enough, so "5." and ".5" are numbers and a lone "." is
    // not.
    if (integral_digits == 0 && fraction_digits == 0) return false;
    if (more && (*in == 'e' || *in == 'E')) {
      more = take();
      bool exponent_negative = false;
      if (more && (*in == '-' || *in == '+')) {
        exponent_negative = *in == '-';
        more = take();
      }
      for (int read = 0; more && IsDecimal(*in) && read < kMostDigits; ++read) {
        exponent = exponent * 10 + static_cast<int>(*in - '0');
        if (exponent > 100000) exponent = 100000;  // Far beyond any double already.
        more = take();
      }
      if (exponent_negative) exponent = -exponent;
    }
    double value = integral + fraction;
    if (negative) value = -value;
    double power = 1.0;
    // Each loop also ends when the power reaches infinity or zero, so an exponent of 100000 costs
    // a few hundred steps and not 100000.
    for (int i = 0; i < exponent && power != HUGE_VAL; ++i) power *= 10;
    for (int i = 0; i > exponent && power != 0; --i) power /= 10;
    // Zero stays zero at any exponent: times a power that ran out of range it would read as NaN.
    if (value != 0) value *= power;
    if (suppress) return true;
    if (length == Length::kLong) {
      *va_arg(arguments, double*) = value;
    } else {
      *va_arg(arguments, float*) = static_cast<float>(value);
    }
    return true;
  }

  // Writes one input character into a result code; returns the units written.
  [[nodiscard]] int PutMapped(uint32_t value, int result_code, uint8_t*& at) {
    if (result_code != code) {
      const uint32_t mapped = ConvertCodePoint(value, code, result_code);
      value = mapped != 0 ? mapped : units::kReplacement;  // A zero would end the text early.
    }
    // The size is needed even when nothing is stored, because the callers measure their width in
    // units of the result code. They have already turned away codes without a unit size, which the
    // division relies on.
    const int bytes = PutCodePointUnbounded(value, result_code, at);
    if (at) at += bytes;
    return bytes / GetCharCodeUnitSize(result_code);
  }

  // Does not skip space and writes no terminator. The width counts units of the result code, and a
  // character is written whole: a width of 4 with characters of three units takes two of them.
  void Characters(int result_code, Width width, bool suppress) {
    auto* at = TextDestination(suppress);
    // The destination is taken before this test so that the arguments after it stay in step even
    // when the result code is unknown.
    if (GetCharCodeUnitSize(result_code) < 0) return;
    const int wanted = width.Unlimited() ? 1 : width.left;
    for (int units = 0; units < wanted && *in != 0;) units += PutMapped(*in++, result_code, at);
  }

  [[nodiscard]] bool String(int result_code, Width width, bool suppress) {
    SkipSpace();
    if (*in == 0) return false;
    auto* at = TextDestination(suppress);
    if (GetCharCodeUnitSize(result_code) < 0) return true;
    for (int units = 0; *in != 0 && !IsScanSpace(*in);) {
      units += PutMapped(*in++, result_code, at);
      if (!width.Unlimited() && units >= width.left) break;
    }
    if (at) (void)PutCodePointUnbounded(0, result_code, at);  // The terminator, which always fits.
    return true;
  }

  // `format` points after the '['; it is moved past the closing ']'.
  [[nodiscard]] bool Set(const uint32_t*& format, Width width, bool suppress) {
    bool negated = false;
    if (*format == '^') {
      negated = true;
      ++format;
    }
    SetMember members[kMostSetMembers];
    int count = 0;
    // The range's first end is the character written before the '-', which is a member of its own only when
    // no range ended on it: in e-c-a both c-e and a-c belong to the set.
    bool last_is_single = false;
    auto add = [&](uint32_t low, uint32_t high) {
      if (count < kMostSetMembers) members[count++] = {low, high};
    };
    // A ']' in first place closes an empty set and is not a member: %[] matches nothing and %[^]
    // matches everything.
    if (*format == ']') {
      ++format;
    } else {
      for (bool first = true; *format != ']'; first = false) {
        if (*format == 0) return false;
        // A '-' in first place or right before the ']' is an ordinary member.
        if (*format == '-' && !first && format[1] != ']' && format[1] != 0) {
          const uint32_t a = format[-1] & 0xFF;
          const uint32_t b = format[1] & 0xFF;
          const SetMember range{a < b ? a : b, a < b ? b : a};
          // The first end of the range was just added as a single member. The range covers it, so
          // it takes over that entry and saves a place.
          if (last_is_single) {
            members[count - 1] = range;
          } else {
            add(range.low, range.high);
          }
          last_is_single = false;
          format += 2;
          continue;
        }
        // Worked out before the call, since a full list drops the character; a range after it must
        // then not overwrite the last entry, which belongs to something else.
        last_is_single = count < kMostSetMembers;
        add(*format, *format);
        ++format;
      }
      ++format;
    }
    // Space before the match is dropped even if the set contains it; space after the first matched
    // character is tested like any other.
    SkipSpace();
    if (*in == 0) return false;
    auto* at = TextDestination(suppress);
    auto belongs = [&](uint32_t c) {
      for (int i = 0; i < count; ++i) {
        if (c >= members[i].low && c <= members[i].high) return !negated;
      }
      return negated;
    };
    // Unlike %s, the width counts characters here, and the text is stored in the input's own code
    // without mapping. When nothing matches, the result is an empty string and the scan goes on.
    for (int taken = 0; *in != 0 && belongs(*in) && (width.Unlimited() || taken < width.left); ++taken) {
      const int bytes = PutCodePointUnbounded(*in++, code, at);
      if (at) at += bytes;
    }
    if (at) (void)PutCodePointUnbounded(0, code, at);  // The terminator, which always fits.
    return true;
  }

  // Carries out the conversion after the '%' at `format`; false when the scan stops. `counted` says whether
  // it adds to the count.
  [[nodiscard]] bool Conversion(const uint32_t*& format, bool& counted) {
    bool suppress = false;
    if (*format == '*') {
      suppress = true;
      ++format;
    }
    // Negative stands for no width given. A written width of 0 ends the scan, and a huge one is
    // held at INT_MAX so that it cannot turn negative and read as unlimited.
    Width width{-1};
    if (IsDecimal(*format)) {
      int64_t number = 0;
      while (IsDecimal(*format)) number = std::min<int64_t>(number * 10 + (*format++ - '0'), INT_MAX);
      if (number == 0) return false;
      width.left = static_cast<int>(number);
    }
    Length length = Length::kNone;
    if (*format == 'h' || *format == 'H') {
      length = Length::kShort, ++format;
    } else if (*format == 'l' || *format == 'L') {
      length = Length::kLong, ++format;
    } else if (format[0] == 'I' && format[1] == '6' && format[2] == '4') {
      length = Length::kI64, format += 3;
    }
    const uint32_t letter = *format;
    if (letter == 0) return false;
    ++format;
    // Set before the conversion runs, but Run looks at it only after success, so a conversion that
    // fails is not counted.
    counted = !suppress;
    switch (letter) {
      case 'd':
      case 'D':
      case 'u':
      case 'U':
      case 'o':
      case 'O':
      case 'x':
      case 'X':
      case 'i':
      case 'I':
        return Integer(letter, length, width, suppress);
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
        return Floating(length, width, suppress);
      case 'c':
        Characters(own_result_code, width, suppress);
        return true;
      case 'C':
        Characters(other_result_code, width, suppress);
        return true;
      case 's':
        return String(own_result_code, width, suppress);
      case 'S':
        return String(other_result_code, width, suppress);
      case '[':
        if (length != Length::kNone) return false;
        return Set(format, width, suppress);
      default:
        if (*in != 0) ++in;  // The letter is matched as text; a differing character is consumed all the same.
        return true;
    }
  }

  // Returns the number of conversions that succeeded without being suppressed, and 0 for empty
  // input. The count does not show differing literals: "%d,%d" on "3;4" consumes the ';' and still
  // returns 2.
  [[nodiscard]] int Run(const uint32_t* format) {
    int count = 0;
    while (*format != 0) {
      if (IsScanSpace(*format)) {
        while (IsScanSpace(*format)) ++format;
        // Space in the format matches any amount of space in the input, including none.
        SkipSpace();
        if (*in == 0) return count;
        continue;
      }
      if (format[0] == '%' && format[1] != '%') {
        ++format;
        bool counted = false;
        if (!Conversion(format, counted)) return count;
        if (counted) ++count;
        continue;
      }
      MatchLiteral(format);
    }
    return count;
  }

  // A run of literal characters, or %% for one '%'. A character that differs is consumed, and the rest of the
  // run is skipped.
  void MatchLiteral(const uint32_t*& format) {
    if (format[0] == '%') {
      if (*in != 0) ++in;
      format += 2;
      return;
    }
    bool matching = true;
    for (; *format != 0 && *format != '%' && !IsScanSpace(*format); ++format) {
      if (!matching) continue;
      // Once a character differs the input stays put: "abc" against "axc" consumes "ax", and the c
      // is left for the next part of the format.
      if (*in == 0 || *in++ != *format) matching = false;
    }
  }
};

// The digits after white space and a sign; false when the text could not be decoded.
struct DecimalText {
  bool negative = false;
  // Points into the buffer given to ReadDecimal, so that buffer has to outlive this.
  const uint32_t* digits = nullptr;
  int count = 0;
};

[[nodiscard]] bool ReadDecimal(int code, const void* text, Values& values, DecimalText& number) {
  if (!Decode(text, code, values)) return false;
  const uint32_t* at = values.data();
  while (IsNumberSpace(*at)) ++at;
  if (*at == '-' || *at == '+') number.negative = *at++ == '-';
  number.digits = at;
  while (IsDecimal(at[number.count])) ++number.count;
  return true;
}

}  // namespace

int CodeScanFormatV(int code, int wide_input, int narrow_result_code, int wide_result_code, const void* input,
                    const void* format, va_list arguments) {
  Values input_values;
  Values format_values;
  if (!Decode(input, code, input_values) || !Decode(format, code, format_values)) return 0;
  va_list copy;
  // The scanner needs a reference to a true va_list, which a parameter is not on platforms where
  // the type is an array. The copy also leaves the caller's list where it was.
  va_copy(copy, arguments);
  // %s and %c follow the width of the call, and %S and %C take the other code.
  Scanner scanner{code, wide_input ? wide_result_code : narrow_result_code,
                  wide_input ? narrow_result_code : wide_result_code, input_values.data(), copy};
  const int count = scanner.Run(format_values.data());
  va_end(copy);
  return count;
}

int CodeSScanf(int code, int wide_input, int narrow_result_code, int wide_result_code, const void* input,
               const void* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int count = CodeScanFormatV(code, wide_input, narrow_result_code, wide_result_code, input, format, arguments);
  va_end(arguments);
  return count;
}

// Null and text without digits give 0; text that cannot be decoded, or 256 digits or more counting
// leading zeros, gives -1. Shorter numbers beyond 64 bits wrap around and are not held at a limit.
int64_t CodeStrToInt64(int code, const void* text) {
  if (!text) return 0;
  Values values;
  DecimalText number;
  if (!ReadDecimal(code, text, values, number)) return -1;
  if (number.count >= kInt64Digits) return -1;
  uint64_t value = 0;
  for (int i = 0; i < number.count; ++i) value = value * 10 + (number.digits[i] - '0');
  return static_cast<int64_t>(number.negative ? 0 - value : value);
}

int CodeStrToInt(int code, const void* text) {
  if (!text) return 0;
  Values values;
  DecimalText number;
  if (!ReadDecimal(code, text, values, number)) return -1;
  constexpr uint64_t kBeyond = uint64_t{1} << 31;  // Past either limit; growing further changes nothing.
  uint64_t value = 0;
  for (int i = 0; i < number.count; ++i) {
    value = value * 10 + (number.digits[i] - '0');
    // The cap keeps the next multiplication by ten far inside 64 bits. It lies one above 2^31 so
    // that 2147483648 itself passes unchanged: 3000000000 becomes 2147483649 and ends as INT_MAX.
    if (value > kBeyond) value = kBeyond + 1;
  }
  // The limit is tested before the cast, so the negation only sees values up to 2147483647, and
  // -2147483648 comes out as INT_MIN.
  if (number.negative) return value >= kBeyond ? INT_MIN : -static_cast<int>(value);
  return value > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

}  // namespace ReZev
