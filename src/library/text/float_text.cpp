// Floating conversions. The text is built with plain double arithmetic and a rounding rule of its own, which
// rounds an exact half down, and keeps the older conventions that stored texts were written with: three-digit
// exponents, six hexadecimal places for %a, and 1.#INF and 1.#QNAN for the values that are not numbers.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "library/base/memory.h"
#include "library/text/code_format.h"
#include "library/text/format_output.h"

namespace ReZev {
namespace {

constexpr int kDefaultPrecision = 6;
constexpr int kLargePrecision = 1024;
// Room for the integer digits of the largest double, the point and the exponent beside the precision's digits.
constexpr int kTextSlack = 400;

// ASCII text of one conversion, bounded by its area.
class Text {
 public:
  Text(char* area, int capacity) : area_(area), capacity_(capacity) {}
  void Clear() { length_ = 0; }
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
  void Reverse(int from) { std::reverse(area_ + from, area_ + length_); }
  const char* data() const { return area_; }
  int size() const { return length_; }

 private:
  char* area_;
  int capacity_;
  int length_ = 0;
};

constexpr const char* kLower = "0123456789abcdef";
constexpr const char* kUpper = "0123456789ABCDEF";

double PowerOfTen(int exponent) {
  double power = 1.0;
  for (int i = 0; i < exponent; ++i) power *= 10;
  for (int i = 0; i > exponent; --i) power /= 10;
  return power;
}

bool RoundsUp(double rest, double base) { return std::fmod(rest * base, base) > base / 2; }

// Writes `places` fraction digits of `fraction`, and returns what is left after them.
double PushFraction(Text& text, double fraction, int places, double base, const char* alphabet) {
  for (int i = 0; i < places; ++i) {
    fraction *= base;
    const double digit = std::floor(fraction);
    text.PushDigit(digit, alphabet);
    fraction -= digit;
  }
  return fraction;
}

double FixedDigits(Text& text, double magnitude, int places, bool hash) {
  text.Clear();
  double integral = std::floor(magnitude);
  const double fraction = magnitude - integral;
  if (integral < 1) {
    text.Push('0');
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
    FixedDigits(text, magnitude + PowerOfTen(-places), places, hash);
  }
}

// The magnitude as m x 10^exponent with 1 <= m < 10, step by step; 0 stays 0.
double Normalise(double magnitude, int& exponent, double base) {
  exponent = 0;
  if (magnitude == 0) return 0;
  for (; magnitude < 1; magnitude *= base) --exponent;
  for (; magnitude >= base; magnitude /= base) ++exponent;
  return magnitude;
}

// The first digit and `places` more of the normalised magnitude; returns the rest.
double ScientificDigits(Text& text, double magnitude, int places, int& exponent, const char* alphabet) {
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

// The digits of `magnitude` in exponent form with `places` digits after the first, rounded once. Returns the
// magnitude they show.
double RoundedScientific(Text& digits, double magnitude, int places, int& exponent) {
  if (!RoundsUp(ScientificDigits(digits, magnitude, places, exponent, kLower), 10)) return magnitude;
  const double rounded = magnitude + PowerOfTen(exponent - places);
  ScientificDigits(digits, rounded, places, exponent, kLower);
  return rounded;
}

void ExponentText(Text& text, Text& digits, double magnitude, int places, bool hash, bool upper) {
  int exponent = 0;
  RoundedScientific(digits, magnitude, places, exponent);
  text.Push(digits.data()[0]);
  if (places > 0 || hash) text.Push('.');
  for (int i = 1; i < digits.size(); ++i) text.Push(digits.data()[i]);
  PushExponent(text, exponent, upper);
}

void GeneralText(Text& text, Text& digits, double magnitude, int precision, bool hash, bool upper) {
  const int significant = precision < 0 ? kDefaultPrecision : precision == 0 ? 1 : precision;
  int exponent = 0;
  RoundedScientific(digits, magnitude, significant - 1, exponent);
  int last = -1;  // The last non-zero digit after the first.
  for (int i = 1; i < digits.size(); ++i) {
    if (digits.data()[i] != '0') last = i - 1;
  }
  if (exponent >= -4 && exponent < significant) {
    int places = 0;
    if (hash) {
      places = significant - 1 - exponent;
    } else if (exponent >= 0) {
      places = last - exponent + 1;
    } else {
      places = std::min(significant - 1 - exponent, last - exponent + 1);
    }
    // The fixed form rounds by itself; given the magnitude rounded once already it would round twice.
    FixedText(text, magnitude, std::max(places, 0), hash);
    return;
  }
  text.Push(digits.data()[0]);
  const int shown = hash ? significant - 1 : last + 1;
  if (shown > 0 || hash) text.Push('.');
  for (int i = 0; i < shown; ++i) text.Push(digits.data()[i + 1]);
  PushExponent(text, exponent, upper);
}

double HexDigits(Text& text, double magnitude, int places, int& exponent, const char* alphabet) {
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
    HexDigits(digits, magnitude + std::ldexp(1.0, exponent - 4 * places), places, exponent, alphabet);
  }
  text.Push('0');
  text.Push('x');
  text.Push(digits.data()[0]);
  if (places > 0 || hash) text.Push('.');
  for (int i = 1; i < digits.size(); ++i) text.Push(digits.data()[i]);
  text.Push(upper ? 'P' : 'p');
  text.Push(exponent < 0 ? '-' : '+');
  text.PushDecimal(std::abs(exponent), 1);
}

bool IsSpecial(int float_class) {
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

// Two text areas on the stack, or on the heap for a large precision.
class TextAreas {
 public:
  explicit TextAreas(int& precision) {
    if (precision >= kLargePrecision) {
      const size_t bytes = static_cast<size_t>(precision) + kTextSlack;
      heap_ = static_cast<char*>(MemAlloc(2 * bytes));
      if (heap_) {
        capacity_ = static_cast<int>(bytes);
      } else {
        precision = kLargePrecision;
      }
    }
  }
  ~TextAreas() { MemFree(heap_); }
  TextAreas(const TextAreas&) = delete;
  TextAreas& operator=(const TextAreas&) = delete;

  Text First() { return Text{heap_ ? heap_ : stack_[0], capacity_}; }
  Text Second() { return Text{heap_ ? heap_ + capacity_ : stack_[1], capacity_}; }

 private:
  static constexpr int kStackBytes = kLargePrecision + kTextSlack;
  char stack_[2][kStackBytes];
  char* heap_ = nullptr;
  int capacity_ = kStackBytes;
};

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

void PutFloat(FormatOutput& out, double value, uint32_t conversion, FormatSpec spec) {
  const int float_class = GetFloatClass(value);
  const bool special = IsSpecial(float_class);
  const bool negative = special ? float_class == kFloatNegativeInfinity : value < 0;
  TextAreas areas{spec.precision};
  Text text = areas.First();
  Text digits = areas.Second();
  const double magnitude = std::fabs(value);
  const int places = spec.precision < 0 ? kDefaultPrecision : spec.precision;
  const bool upper = conversion == 'E' || conversion == 'G' || conversion == 'A';
  if (special) {
    SpecialText(text, !(float_class & (kFloatNegativeInfinity | kFloatPositiveInfinity)), conversion, spec.precision,
                spec.hash);
  } else if (conversion == 'f') {
    FixedText(text, magnitude, places, spec.hash);
  } else if (conversion == 'e' || conversion == 'E') {
    ExponentText(text, digits, magnitude, places, spec.hash, upper);
  } else if (conversion == 'g' || conversion == 'G') {
    GeneralText(text, digits, magnitude, spec.precision, spec.hash, upper);
  } else {
    HexText(text, digits, magnitude, places, spec.hash, upper);
  }
  const char* sign = negative ? "-" : spec.plus ? "+" : spec.space ? " " : "";
  PutPadded(out, spec, sign, "", 0, text.data(), text.size(), spec.zero && !spec.minus);
}

}  // namespace ReZev
