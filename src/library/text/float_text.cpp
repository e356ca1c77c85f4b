// Floating conversions. The text is built with plain double arithmetic and a rounding rule of its own, which
// rounds an exact half down, and keeps the older conventions that stored texts were written with: three-digit
// exponents, six hexadecimal places for %a, and 1.#INF and 1.#QNAN for the values that are not numbers.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "library/text/code_format.h"
#include "library/text/format_output.h"

namespace ReZev {
namespace {

constexpr int kDefaultPrecision = 6;
// Every double's fraction runs out of digits within this many places (its lowest bit is 2^-1074, and each
// step takes a factor of 2), so the digits that a text holds stay few whatever the precision asks for.
constexpr int kTextBytes = 1600;

// ASCII text of one conversion, bounded by its area. Trailing fraction zeros are kept as a count, so a large
// precision needs neither a large area nor a long loop.
class Text {
 public:
  Text(char* area, int capacity) : area_(area), capacity_(capacity) {}
  void Clear() { length_ = 0, zero_at_ = 0, zeros_ = 0; }
  void Push(char c) {
    if (length_ < capacity_) area_[length_++] = c;
  }
  void PushDigit(double digit, const char* alphabet) { Push(alphabet[std::clamp(static_cast<int>(digit), 0, 15)]); }
  void PushDecimal(int value, int least_digits) {
    char digits[12];
    int count = 0;
    for (unsigned rest = static_cast<unsigned>(value); rest != 0 || count < least_digits; rest /= 10) {
      digits[count++] = static_cast<char>('0' + rest % 10);
    }
    while (count > 0) Push(digits[--count]);
  }
  /// `count` '0' characters at the end.
  void PushZeros(int64_t count) {
    if (count <= 0) return;
    if (zeros_ != 0 && zero_at_ != length_) {  // A second run is written out, as far as the area holds it.
      for (int64_t i = 0; i < count && length_ < capacity_; ++i) Push('0');
      return;
    }
    zero_at_ = length_;
    zeros_ += count;
  }
  /// `count` characters of `other` from `from` on, zeros included.
  void Append(const Text& other, int64_t from, int64_t count) {
    for (int64_t at = from; at < from + count && at < other.size(); ++at) {
      if (other.zeros_ != 0 && at >= other.zero_at_ && at < other.zero_at_ + other.zeros_) {
        const int64_t run = std::min(other.zero_at_ + other.zeros_, from + count) - at;
        PushZeros(run);
        at += run - 1;
        continue;
      }
      Push(other.area_[at < other.zero_at_ || other.zeros_ == 0 ? at : at - other.zeros_]);
    }
  }
  void Reverse(int from) { std::reverse(area_ + from, area_ + length_); }
  /// Adds one unit in the last place of a text of digits only. True when the carry runs out of the first digit,
  /// which then becomes 1 (9.99 becomes 1.00, a place further up).
  [[nodiscard]] bool CarryOne(const char* alphabet, int base) {
    for (int at = length_ - 1; at >= 0; --at) {
      const int digit = static_cast<int>(std::strchr(alphabet, area_[at]) - alphabet) + 1;
      area_[at] = alphabet[digit % base];
      if (digit < base) return false;
    }
    if (length_ > 0) area_[0] = alphabet[1];
    return true;
  }
  /// Drops the zeros that end a fraction, and the point when no digit is left after it.
  void TrimFraction() {
    const auto* point = static_cast<const char*>(std::memchr(area_, '.', static_cast<size_t>(length_)));
    if (!point) return;
    const int digits_from = static_cast<int>(point - area_) + 1;
    if (zeros_ != 0 && zero_at_ == length_) zeros_ = 0;
    while (length_ > digits_from && area_[length_ - 1] == '0') --length_;
    if (length_ == digits_from) --length_;
  }
  /// The characters kept as they are, and where the run of zeros goes among them.
  [[nodiscard]] const char* data() const { return area_; }
  [[nodiscard]] int Stored() const { return length_; }
  [[nodiscard]] int64_t ZeroAt() const { return zeros_ != 0 ? zero_at_ : length_; }
  [[nodiscard]] int64_t Zeros() const { return zeros_; }
  [[nodiscard]] int64_t size() const { return length_ + zeros_; }

 private:
  char* area_;
  int capacity_;
  int length_ = 0;
  int zero_at_ = 0;
  int64_t zeros_ = 0;
};

constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
constexpr const char* kLower = "0123456789abcdef";
constexpr const char* kUpper = "0123456789ABCDEF";

[[nodiscard]] double PowerOfTen(int exponent) {
  double power = 1.0;
  for (int i = 0; i < exponent && power != HUGE_VAL; ++i) power *= 10;
  for (int i = 0; i > exponent && power != 0; --i) power /= 10;
  return power;
}

[[nodiscard]] bool RoundsUp(double rest, double base) { return std::fmod(rest * base, base) > base / 2; }

// Writes `places` fraction digits of `fraction`, and returns what is left after them.
[[nodiscard]] double PushFraction(Text& text, double fraction, int places, double base, const char* alphabet) {
  for (int i = 0; i < places; ++i) {
    if (fraction == 0) {  // Every further digit is 0, and so is the rest.
      text.PushZeros(places - i);
      return 0;
    }
    fraction *= base;
    const double digit = static_cast<double>(static_cast<int>(fraction));  // The floor, as it is below 16.
    text.PushDigit(digit, alphabet);
    fraction -= digit;
  }
  return fraction;
}

[[nodiscard]] double FixedDigits(Text& text, double magnitude, int places, bool hash) {
  text.Clear();
  double integral = std::floor(magnitude);
  const double fraction = magnitude - integral;
  if (integral < 1) {
    text.Push('0');
  } else if (integral < kExactIntegers) {
    // Below 2^53 every step of the double arithmetic is exact, so whole numbers give the same digits.
    for (auto rest = static_cast<uint64_t>(integral); rest != 0; rest /= 10)
      text.Push(static_cast<char>('0' + rest % 10));
    text.Reverse(0);
  } else {
    for (; integral >= 1; integral = (integral - std::floor(std::fmod(integral, 10))) / 10) {
      text.PushDigit(std::floor(std::fmod(integral, 10)), kLower);
    }
    text.Reverse(0);
  }
  if (places > 0 || hash) text.Push('.');
  return PushFraction(text, fraction, places, 10, kLower);
}

void FixedText(Text& text, double magnitude, int places, bool hash) {
  if (RoundsUp(FixedDigits(text, magnitude, places, hash), 10)) {
    (void)FixedDigits(text, magnitude + PowerOfTen(-places), places,
                      hash);  // the digits are in `text`; only the first pass's remainder decides
  }
}

// The magnitude as m x 10^exponent with 1 <= m < 10, step by step; 0 stays 0.
[[nodiscard]] double Normalise(double magnitude, int& exponent, double base) {
  exponent = 0;
  if (magnitude == 0) return 0;
  for (; magnitude < 1; magnitude *= base) --exponent;
  for (; magnitude >= base; magnitude /= base) ++exponent;
  return magnitude;
}

// The first digit and `places` more of the normalised magnitude; returns the rest.
[[nodiscard]] double ScientificDigits(Text& text, double magnitude, int places, int& exponent, const char* alphabet) {
  text.Clear();
  const double normal = Normalise(magnitude, exponent, 10);
  const double first = std::floor(normal);
  text.PushDigit(first, alphabet);
  return PushFraction(text, normal - first, places, 10, alphabet);
}

void PushExponent(Text& text, int exponent, bool upper) {
  text.Push(upper ? 'E' : 'e');
  text.Push(exponent < 0 ? '-' : '+');
  text.PushDecimal(std::abs(exponent), 3);
}

// The digits of `magnitude` in exponent form with `places` digits after the first, rounded once.
void RoundedScientific(Text& digits, double magnitude, int places, int& exponent) {
  if (!RoundsUp(ScientificDigits(digits, magnitude, places, exponent, kLower), 10)) return;
  const double rounded = magnitude + PowerOfTen(exponent - places);
  if (std::isinf(rounded)) {
    // Next to the largest double the sum has no value of its own, and no power of ten would bring it below 10:
    // the unit is added to the digits instead.
    if (digits.CarryOne(kLower, 10)) ++exponent;
    return;
  }
  (void)ScientificDigits(digits, rounded, places, exponent,
                         kLower);  // the digits are in `digits`; only the first pass's remainder decides
}

void ExponentText(Text& text, Text& digits, double magnitude, int places, bool hash, bool upper) {
  int exponent = 0;
  RoundedScientific(digits, magnitude, places, exponent);
  text.Push(digits.data()[0]);
  if (places > 0 || hash) text.Push('.');
  text.Append(digits, 1, digits.size() - 1);
  PushExponent(text, exponent, upper);
}

void GeneralText(Text& text, Text& digits, double magnitude, int precision, bool hash, bool upper) {
  const int significant = precision < 0 ? kDefaultPrecision : precision == 0 ? 1 : precision;
  int exponent = 0;
  RoundedScientific(digits, magnitude, significant - 1, exponent);
  int last = -1;  // The last non-zero digit after the first.
  for (int i = 1; i < digits.Stored(); ++i) {
    if (digits.data()[i] != '0') last = i - 1;
  }
  if (exponent >= -4 && exponent < significant) {
    const int64_t all_places = int64_t{significant} - 1 - exponent;
    int64_t places = 0;
    if (hash) {
      places = all_places;
    } else if (exponent >= 0) {
      places = last - exponent + 1;
    } else {
      places = std::min<int64_t>(all_places, last - exponent + 1);
    }
    // The fixed form rounds by itself; given the magnitude rounded once already it would round twice.
    FixedText(text, magnitude, static_cast<int>(std::clamp<int64_t>(places, 0, INT_MAX)), hash);
    // The places count up to the last digit that is not 0, but a digit that the rounding above took from the
    // double arithmetic's error (79528 read as 79527.99999) can leave a 0 there; %g shows none without '#'.
    if (!hash) text.TrimFraction();
    return;
  }
  text.Push(digits.data()[0]);
  const int shown = hash ? significant - 1 : last + 1;
  if (shown > 0 || hash) text.Push('.');
  text.Append(digits, 1, shown);
  PushExponent(text, exponent, upper);
}

[[nodiscard]] double HexDigits(Text& text, double magnitude, int places, int& exponent, const char* alphabet) {
  text.Clear();
  const double normal = Normalise(magnitude, exponent, 2);
  const double first = std::floor(normal);
  text.PushDigit(first, alphabet);
  return PushFraction(text, normal - first, places, 16, alphabet);
}

void HexText(Text& text, Text& digits, double magnitude, int places, bool hash, bool upper) {
  const char* alphabet = upper ? kUpper : kLower;
  int exponent = 0;
  if (RoundsUp(HexDigits(digits, magnitude, places, exponent, alphabet), 16)) {
    constexpr int64_t kBelowEveryDouble = -1100;
    const int64_t scale = std::max(int64_t{exponent} - 4 * int64_t{places}, kBelowEveryDouble);
    const double rounded = magnitude + std::ldexp(1.0, static_cast<int>(scale));
    if (!std::isinf(rounded)) {
      (void)HexDigits(digits, rounded, places, exponent,
                      alphabet);  // the digits are in `digits`; only the first pass's remainder decides
    } else if (digits.CarryOne(alphabet, 16) || digits.data()[0] == alphabet[2]) {
      // As above, in the digits; 1.fff... carries to 2.000..., which is 1.000... a power of two further up.
      digits.Clear();
      digits.Push(alphabet[1]);
      digits.PushZeros(places);
      ++exponent;
    }
  }
  text.Push('0');
  text.Push('x');
  text.Push(digits.data()[0]);
  if (places > 0 || hash) text.Push('.');
  text.Append(digits, 1, digits.size() - 1);
  text.Push(upper ? 'P' : 'p');
  text.Push(exponent < 0 ? '-' : '+');
  text.PushDecimal(std::abs(exponent), 1);
}

[[nodiscard]] bool IsSpecial(int float_class) {
  return float_class & (kFloatSignallingNan | kFloatQuietNan | kFloatNegativeInfinity | kFloatPositiveInfinity);
}

void PushText(Text& text, const char* ascii) {
  for (; *ascii; ++ascii) text.Push(*ascii);
}

// 1.#INF and 1.#QNAN, cut and rounded by the precision the way stored texts show them.
void SpecialText(Text& text, bool nan, uint32_t conversion, int precision, bool hash) {
  static constexpr const char* kNan[] = {"1.$", "1.#R", "1.#QO", "1.#QNB", "1.#QNAN"};
  static constexpr const char* kInfinity[] = {"1.$", "1.#J", "1.#IO", "1.#INF", "1.#INF"};
  const bool general = conversion == 'g' || conversion == 'G';
  const bool hex = conversion == 'a' || conversion == 'A';
  int places = precision < 0 ? kDefaultPrecision : precision;
  if (general && places > 0) --places;
  if (hex) PushText(text, "00");
  if (places == 0) {
    PushText(text, hash ? "1." : "1");
  } else {
    const int row = places < 5 ? places - 1 : 4;
    const char* base = nan ? kNan[row] : kInfinity[row];
    PushText(text, base);
    if (!general) {
      for (int shown = static_cast<int>(std::strlen(base)) - 2; shown < places; ++shown) text.Push('0');
    }
  }
  if (conversion == 'e' || conversion == 'E') {
    text.Push(static_cast<char>(conversion));
    PushText(text, "+000");
  }
  if (hex) {
    text.Push(conversion == 'A' ? 'P' : 'p');
    PushText(text, "+0");
  }
}

}  // namespace

int GetFloatClass(double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  const bool negative = bits >> 63;
  const uint64_t exponent = bits >> 52 & 0x7FF;
  const uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  if (exponent == 0x7FF) {
    if (mantissa == 0) return negative ? kFloatNegativeInfinity : kFloatPositiveInfinity;
    return mantissa >> 51 ? kFloatQuietNan : kFloatSignallingNan;
  }
  if (exponent == 0) {
    if (mantissa == 0) return negative ? kFloatNegativeZero : kFloatPositiveZero;
    return negative ? kFloatNegativeDenormal : kFloatPositiveDenormal;
  }
  return negative ? kFloatNegativeNormal : kFloatPositiveNormal;
}

void PutFloat(FormatOutput& out, double value, uint32_t conversion, FieldFormat field) {
  const int float_class = GetFloatClass(value);
  const bool special = IsSpecial(float_class);
  const bool negative = special ? float_class == kFloatNegativeInfinity : value < 0;
  char text_area[kTextBytes];
  char digit_area[kTextBytes];
  Text text{text_area, kTextBytes};
  Text digits{digit_area, kTextBytes};
  const double magnitude = std::fabs(value);
  const int places = field.precision < 0 ? kDefaultPrecision : field.precision;
  const bool upper = conversion == 'E' || conversion == 'G' || conversion == 'A';
  if (special) {
    SpecialText(text, !(float_class & (kFloatNegativeInfinity | kFloatPositiveInfinity)), conversion, field.precision,
                field.hash);
  } else if (conversion == 'f') {
    FixedText(text, magnitude, places, field.hash);
  } else if (conversion == 'e' || conversion == 'E') {
    ExponentText(text, digits, magnitude, places, field.hash, upper);
  } else if (conversion == 'g' || conversion == 'G') {
    GeneralText(text, digits, magnitude, field.precision, field.hash, upper);
  } else {
    HexText(text, digits, magnitude, places, field.hash, upper);
  }
  const char* sign = negative ? "-" : field.plus ? "+" : field.space ? " " : "";
  PutPadded(out, field, sign, "", 0, text.data(), text.Stored(), field.zero && !field.minus, text.ZeroAt(),
            text.Zeros());
}

}  // namespace ReZev
