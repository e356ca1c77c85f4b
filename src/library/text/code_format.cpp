/*
 * Formats printf-style text, and integers, in any of the library's character codes. The public
 * wrappers gather their arguments and codes and end in `CodeFormatV`, which decodes the format
 * into one value per character, so that the parser need not know the code. `Engine` then walks
 * those values, copies plain text to a bounded output and hands each conversion to a Put function
 * that takes its own argument. The arguments form one shared list read strictly in order, so a
 * conversion that takes the wrong type or number of them spoils those after it. `CodeIntToStr`
 * stands apart and writes its digits directly.
 */
#include "library/text/code_format.h"

#include <climits>
#include <utility>

#include "library/base/memory.h"
#include "library/text/char_code.h"
#include "library/text/code_string.h"
#include "library/text/format_output.h"
#include "library/text/value_array.h"

namespace ReZev {
namespace {

// Given as the size by the wrappers that take none; their callers must supply a buffer that holds
// the whole text and its terminator.
constexpr int kUnbounded = 0x7FFFFFFF;
constexpr int kMostWidthDigits = 1024;
constexpr int kPointerDigits = 8;
constexpr size_t kStackStringBytes = 512;
constexpr int kLowestRadix = 2;
constexpr size_t kSpareValues = 16;
constexpr int kHighestRadix = 36;

// Only kShort, kLongLong and kI64 change how an integer argument is read. The others are parsed so
// that the format is understood, and read as a plain int.
enum class Length { kNone, kShort, kLong, kLongLong, kW, kI, kI32, kI64 };

[[nodiscard]] bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Letters accepted here that `Engine::Convert` does not name fall through to its floating-point
// case and take a double, so a new letter of another type needs a case there as well.
[[nodiscard]] bool IsConversion(uint32_t c) {
  switch (c) {
    case 'c':
    case 'C':
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
    case 'n':
    case 'p':
    case 's':
    case 'S':
      return true;
    default:
      return false;
  }
}

[[nodiscard]] bool IsWide(Length length) { return length == Length::kLongLong || length == Length::kI64; }

// The state of one formatting call. For wide output %s and %c take wide text and %S and %C narrow
// text; for narrow output it is the other way round.
struct Engine {
  FormatOutput& out;
  int output_code;
  int output_unit;
  int own_code;    // The code of %s and %c.
  int other_code;  // The code of %S and %C.
  va_list& arguments;

  // Splits a number into sign, prefix, leading zeros and digits, and leaves the padding to
  // `PutPadded`. For -42 with %.5d that is "-", no prefix, 3 zeros and "42".
  void PutInteger(uint64_t magnitude, bool negative, bool is_signed, int radix, bool upper, FieldFormat field) {
    const int64_t precision = field.precision >= 0 ? field.precision : 1;
    // Left alignment or a given precision switches the 0 flag off, as in C.
    const bool zero_padding = field.zero && !field.minus && field.precision < 0;
    const char* sign = "";
    if (is_signed && radix == 10) sign = negative ? "-" : field.plus ? "+" : field.space ? " " : "";
    const char* prefix = "";
    if (field.hash && !is_signed) prefix = radix == 8 ? "0" : radix == 16 ? (upper ? "0X" : "0x") : "";
    char digits[64];
    int count = 0;
    const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (uint64_t rest = magnitude; rest != 0; rest /= radix) digits[count++] = alphabet[rest % radix];
    // The loop above yields no digit for 0. With the default precision of 1 the single '0' comes
    // from `zeros`; with precision 0 there are no such zeros, so the digit is stored here.
    if (magnitude == 0 && precision == 0) digits[count++] = '0';
    for (int i = 0; i < count / 2; ++i) std::swap(digits[i], digits[count - 1 - i]);
    const int64_t zeros = precision > count ? precision - count : 0;
    PutPadded(out, field, sign, prefix, zeros, digits, count, zero_padding);
  }

  // Without ll or I64 the argument is taken as an int. With h it is then cut to 16 bits, so 70000
  // prints as 4464.
  void PutSigned(Length length, FieldFormat field) {
    int64_t value = 0;
    if (IsWide(length)) {
      value = va_arg(arguments, long long);
    } else if (length == Length::kShort) {
      value = static_cast<int16_t>(va_arg(arguments, int));
    } else {
      value = va_arg(arguments, int);
    }
    // Negating in unsigned arithmetic keeps the lowest 64-bit value defined: its magnitude, 2^63,
    // has no signed counterpart.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    PutInteger(magnitude, value < 0, true, 10, false, field);
  }

  void PutUnsigned(Length length, int radix, bool upper, FieldFormat field) {
    uint64_t value = 0;
    if (IsWide(length)) {
      value = va_arg(arguments, unsigned long long);
    } else if (length == Length::kShort) {
      // The cast drops the sign extension of a promoted short, so -1 with %hu prints as 65535 and
      // not as a 64-bit number.
      value = static_cast<uint16_t>(va_arg(arguments, int));
    } else {
      value = va_arg(arguments, unsigned);
    }
    PutInteger(value, false, false, radix, upper, field);
  }

  // Prints the low 32 bits of the address in upper-case hexadecimal with at least eight digits, so
  // 0x1234 becomes 00001234. `field` is a copy, so the precision set here stays local.
  void PutPointer(FieldFormat field) {
    const auto address = reinterpret_cast<uintptr_t>(va_arg(arguments, void*));
    field.precision = kPointerDigits;
    PutInteger(static_cast<uint32_t>(address), false, false, 16, true, field);
  }

  void PutCharacter(int code, FieldFormat field) {
    const int unit = GetCharCodeUnitSize(code);
    uint32_t value = 0;
    if (unit > 0) {
      value = static_cast<uint32_t>(va_arg(arguments, int));
      // A char above 0x7F may arrive sign-extended: -23 & 0xFF gives back 0xE9. Four-byte units
      // skip the mask, since a shift by 32 bits is undefined.
      if (unit < 4) value &= (1u << (8 * unit)) - 1;
    }
    if (value != 0 && code != output_code) {
      value = ConvertCodePoint(value, code, output_code);
      if (value == 0) value = units::kReplacement;  // A zero here would cut the text.
    }
    const int64_t pad = field.width > 1 ? field.width - 1 : 0;
    const uint32_t pad_character = field.zero && !field.minus ? '0' : ' ';
    if (!field.minus && !out.Repeat(pad_character, pad)) return;
    if (!out.Put(value)) return;                  // A character that does not fit ends the field; the format goes on.
    if (field.minus) (void)out.Repeat(' ', pad);  // The last step: a full buffer ends the text either way.
  }

  void PutString(int code, FieldFormat field) {
    const void* text = va_arg(arguments, const void*);
    // The argument has been taken by now, so a null string prints nothing, not even its padding,
    // and later conversions still find their own arguments.
    if (!text) return;
    const void* own = text;
    ValueBuffer<uint8_t, kStackStringBytes> converted;
    if (code != output_code) {
      // Reserves eight output units for each source unit, the terminator included. The sum is done
      // in 64 bits so that a size beyond int is noticed and the field dropped.
      const int64_t bytes = (int64_t{CodeStrLength(code, text)} + 1) * output_unit * 8;
      if (bytes > INT_MAX || !converted.Reserve(static_cast<size_t>(bytes))) return;
      (void)ConvertCharCodeString(text, -1, code, converted.data(), static_cast<int>(bytes),
                                  output_code);  // Room is reserved for the whole text.
      own = converted.data();
    }
    int64_t length = CodeStrLength(output_code, own);
    // Precision and width count units of the output code, after conversion, and not characters.
    // With %5.2s and "abc" in an 8-bit code, the length is 2 and the padding 3.
    if (field.precision >= 0 && length > field.precision) length = field.precision;
    const int64_t pad = field.width >= 0 ? field.width - length : 0;
    const auto* units = static_cast<const uint8_t*>(own);
    if (field.minus) {
      out.PutUnits(units, length, output_unit);
      (void)out.Repeat(' ', pad);  // The last step: a full buffer ends the text either way.
      return;
    }
    if (!out.Repeat(field.zero ? '0' : ' ', pad)) return;
    out.PutUnits(units, length, output_unit);
  }

  void Convert(uint32_t letter, Length length, const FieldFormat& field) {
    switch (letter) {
      case 'd':
      case 'i':
        PutSigned(length, field);
        return;
      case 'o':
        PutUnsigned(length, 8, false, field);
        return;
      case 'u':
        PutUnsigned(length, 10, false, field);
        return;
      case 'x':
        PutUnsigned(length, 16, false, field);
        return;
      case 'X':
        PutUnsigned(length, 16, true, field);
        return;
      case 'p':
        PutPointer(field);
        return;
      case 'c':
        PutCharacter(own_code, field);
        return;
      case 'C':
        PutCharacter(other_code, field);
        return;
      case 's':
        PutString(own_code, field);
        return;
      case 'S':
        PutString(other_code, field);
        return;
      // Neither takes an argument nor stores a count.
      case 'n':
        return;
      default:
        PutFloat(out, va_arg(arguments, double), letter, field);
        return;
    }
  }

  // Parses the conversion after the '%' at `at` and carries it out. Returns where the format goes on: after
  // the conversion letter, or at the character that ended a dropped conversion, which is then read as text.
  [[nodiscard]] const uint32_t* ParseConversion(const uint32_t* at) {
    FieldFormat field;
    Length length = Length::kNone;
    bool flags_open = true;
    bool dot = false;
    bool has_length = false;
    for (;;) {
      const uint32_t c = *at;
      if (c == 0) return at;
      // Flags may come in any order, but end at the first width digit or dot. In "%-08.3d" the '-'
      // and '0' are flags, 8 is the width and 3 the precision.
      if ((c == ' ' || c == '#' || c == '+' || c == '-') && flags_open && !dot && !has_length) {
        (c == ' ' ? field.space : c == '#' ? field.hash : c == '+' ? field.plus : field.minus) = true;
        ++at;
      } else if (c == '0' && !dot && !has_length) {
        field.zero = true;
        ++at;
      } else if (IsDigit(c) && !has_length) {
        // Unsigned, so that a very long number wraps around instead of overflowing an int. A '0'
        // gets here only after the dot, or inside a number already begun, as in the width 10.
        uint32_t number = 0;
        for (int digits = 0; IsDigit(*at) && digits < kMostWidthDigits; ++digits) number = number * 10 + (*at++ - '0');
        (dot ? field.precision : field.width) = static_cast<int>(number);
        if (!dot) flags_open = false;
      } else if (c == '.' && !dot && !has_length) {
        dot = true;
        field.precision = 0;
        flags_open = false;
        ++at;
      } else if (c == '*' && !has_length) {
        const int value = va_arg(arguments, int);
        (dot ? field.precision : field.width) = value < 0 ? -1 : value;
        ++at;
      } else if (c == 'h' || c == 'l' || c == 'w' || c == 'I') {
        // From here on only another length letter or the conversion letter continues the
        // conversion. A later length replaces the earlier one, so hh acts as h.
        has_length = true;
        ++at;
        if (c == 'h') {
          length = Length::kShort;
        } else if (c == 'w') {
          length = Length::kW;
        } else if (c == 'l') {
          // Looking ahead cannot pass the end of the format: the closing 0 matches none of the
          // characters tested, and a second one is looked at only after the first matched.
          length = *at == 'l' ? (++at, Length::kLongLong) : Length::kLong;
        } else if (at[0] == '6' && at[1] == '4') {
          length = Length::kI64, at += 2;
        } else if (at[0] == '3' && at[1] == '2') {
          length = Length::kI32, at += 2;
        } else {
          length = Length::kI;
        }
      } else if (IsConversion(c)) {
        Convert(c, length, field);
        return at + 1;
      } else if (c == 'Z') {
        // Skipped together with its flags and width, without taking an argument for the letter.
        return at + 1;
      } else {
        // The character is not consumed, so "%y" prints "y". Arguments already taken by '*' stay
        // taken.
        return at;
      }
    }
  }

  void Run(const uint32_t* format) {
    for (const uint32_t* at = format; *at != 0 && !out.Full();) {
      // At least one value always follows a '%', if only the closing 0, so `at[1]` can be read. A
      // lone '%' at the end goes to the parser, which returns at that 0 and prints nothing.
      if (at[0] != '%' || at[1] == '%') {
        if (!out.Put(at[0])) return;
        at += at[0] == '%' ? 2 : 1;
        continue;
      }
      at = ParseConversion(at + 1);
    }
  }
};

}  // namespace

int CodeFormatV(int output_code, int wide_output, int narrow_argument_code, int wide_argument_code, void* buffer,
                int size, const void* format, va_list arguments) {
  ValueBuffer<uint32_t, 4096 / sizeof(uint32_t)> values;
  if (!DecodeText(format, output_code, values, kSpareValues)) return -1;
  const int unit = GetCharCodeUnitSize(output_code);
  // `size` counts code units and the output works in bytes: 10 units of UTF-16 are 20 bytes. The
  // product is formed in 64 bits because `kUnbounded` times a unit size exceeds an int.
  const int64_t capacity = unit > 0 && size > 0 ? int64_t{size} * unit : 0;
  const int terminator =
      PutCodePoint(0, output_code, nullptr, static_cast<int>(capacity < INT_MAX ? capacity : INT_MAX));
  // There is no room even for a terminator, or the code is unrecognised; the buffer is left
  // untouched.
  if (terminator == 0) return 0;
  FormatOutput out{static_cast<uint8_t*>(buffer), capacity, output_code, terminator};
  va_list copy;
  // The engine reads from a copy, so the caller's list is not advanced, even on platforms where a
  // va_list parameter is really a pointer to the caller's.
  va_copy(copy, arguments);
  Engine engine{out,
                output_code,
                unit,
                wide_output ? wide_argument_code : narrow_argument_code,
                wide_output ? narrow_argument_code : wide_argument_code,
                copy};
  engine.Run(values.data());
  va_end(copy);
  out.Terminate();
  return static_cast<int>(out.Written() / unit);
}

int CodeSNPrintf(int output_code, int wide_output, int narrow_argument_code, int wide_argument_code, void* buffer,
                 int size, const void* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result =
      CodeFormatV(output_code, wide_output, narrow_argument_code, wide_argument_code, buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

int CodeSPrintf(int output_code, int wide_output, int narrow_argument_code, int wide_argument_code, void* buffer,
                const void* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = CodeFormatV(output_code, wide_output, narrow_argument_code, wide_argument_code, buffer, kUnbounded,
                                 format, arguments);
  va_end(arguments);
  return result;
}

int CodeVSPrintf(int output_code, int wide_output, int narrow_argument_code, int wide_argument_code, void* buffer,
                 const void* format, va_list arguments) {
  return CodeFormatV(output_code, wide_output, narrow_argument_code, wide_argument_code, buffer, kUnbounded, format,
                     arguments);
}

// Here %s takes text in the API char code and %S text in the wide code; `WideSNPrintf` has them
// swapped.
int ApiSNPrintf(char* buffer, int size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int api = GetApiCharCode();
  const int result = CodeFormatV(api, 0, api, GetWideCharCode(), buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

int WideVSNPrintf(char16_t* buffer, int size, const char16_t* format, va_list arguments) {
  const int wide = GetWideCharCode();
  return CodeFormatV(wide, 1, GetApiCharCode(), wide, buffer, size, format, arguments);
}

int WideSNPrintf(char16_t* buffer, int size, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = WideVSNPrintf(buffer, size, format, arguments);
  va_end(arguments);
  return result;
}

int WideSPrintf(char16_t* buffer, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = WideVSNPrintf(buffer, kUnbounded, format, arguments);
  va_end(arguments);
  return result;
}

// The destination needs room for up to 34 characters: the lowest int in radix 2 takes a sign, 32
// digits and the terminator. An unrecognised code leaves it unwritten, without a terminator.
void* CodeIntToStr(int code, int value, void* destination, int radix) {
  if (GetCharCodeUnitSize(code) < 0) return destination;
  if (radix < kLowestRadix || radix > kHighestRadix) {  // No digits to write them with.
    (void)PutCodePointUnbounded(0, code, destination);  // The terminator, which always fits.
    return destination;
  }
  auto* at = static_cast<uint8_t*>(destination);
  // Every radix gets a minus sign and a magnitude, not a two's complement pattern: -255 in radix
  // 16 is "-ff".
  if (value < 0) at += PutCodePointUnbounded('-', code, at);
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char digits[32];
  int count = 0;
  // The body runs at least once, so 0 gives "0". Digits come out lowest first and are written from
  // the back.
  do {
    const uint32_t digit = magnitude % static_cast<uint32_t>(radix);
    digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    magnitude /= static_cast<uint32_t>(radix);
  } while (magnitude != 0);
  while (count > 0) at += PutCodePointUnbounded(static_cast<uint8_t>(digits[--count]), code, at);
  (void)PutCodePointUnbounded(0, code, at);  // The terminator, which always fits.
  return destination;
}

char16_t* WideIntToStr(int value, char16_t* destination, int radix) {
  return static_cast<char16_t*>(CodeIntToStr(GetWideCharCode(), value, destination, radix));
}

}  // namespace ReZev
