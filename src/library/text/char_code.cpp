/*
 * Reads, writes, counts and steps through the characters of a terminated text in a code chosen at
 * run time, on top of the `units` functions. Reading gives 0 both for the terminator and for a
 * character that cannot be read, so each walk over a text ends at whichever comes first. Writing
 * measures the character before encoding it, so a null buffer yields the length alone.
 */
#include "library/text/char_code.h"

#include <algorithm>
#include <limits>

#include "library/text/code_page_table.h"
#include "library/text/code_units.h"

namespace ReZev {

int GetCharCodeUnitSize(int code) { return units::UnitSize(code); }

int GetCodeCharBytes(const void* text, int code) { return units::CharBytes(static_cast<const uint8_t*>(text), code); }

uint32_t ReadCodePoint(const void* text, int code, int* bytes, int* unit_counter) {
  int length = 0;
  const uint32_t value = units::ReadCharacter(static_cast<const uint8_t*>(text), code, length);
  if (bytes) *bytes = length;
  // The counter moves in code units, so a four-byte UTF-16 character adds 4 / 2 = 2. A value of 0
  // adds nothing, which keeps the terminator out of a caller's running total.
  if (value != 0 && unit_counter) *unit_counter += length / GetCharCodeUnitSize(code);
  return value;
}

uint32_t GetCodePoint(const void* text, int code, int* bytes) { return ReadCodePoint(text, code, bytes, nullptr); }

int PutCodePoint(uint32_t value, int code, void* buffer, int size) {
  const int length = units::EncodedLength(value, code);
  if (length == 0 || length > size) return 0;
  if (buffer) units::Encode(value, code, static_cast<uint8_t*>(buffer));
  return length;
}

int PutCodePointUnbounded(uint32_t value, int code, void* buffer) {
  const int length = units::EncodedLength(value, code);
  if (length != 0 && buffer) units::Encode(value, code, static_cast<uint8_t*>(buffer));
  return length;
}

const void* CodeStrCharPointer(const void* text, int code, int count) {
  if (count == 0) return text;
  const auto* at = static_cast<const uint8_t*>(text);
  for (int passed = 0;;) {
    int length = 0;
    if (units::ReadCharacter(at, code, length) == 0) return nullptr;
    at += length;
    // The test comes after the read: for "AB" a count of 2 gives the place of the terminator, and
    // 3 gives null.
    if (++passed == count) return at;
  }
}

int CodeStrCharCount(const void* text, int code) {
  const size_t count = units::CountCharacters(static_cast<const uint8_t*>(text), code);
  return static_cast<int>(std::min<size_t>(count, std::numeric_limits<int>::max()));
}

int CodeStrToCodePoints(const void* text, int code, uint32_t* values) {
  const auto* at = static_cast<const uint8_t*>(text);
  size_t stored = 0;
  for (int length = 0;; at += length) {
    const uint32_t value = units::ReadCharacter(at, code, length);
    if (value == 0) break;
    if (values) values[stored] = value;
    ++stored;
  }
  if (values) values[stored] = 0;
  constexpr size_t kMostCharacters = static_cast<size_t>(std::numeric_limits<int>::max()) / 4 - 1;
  // The largest count let through, 536870910, gives 536870911 x 4 = 2147483644 bytes, which an int
  // still holds.
  return stored > kMostCharacters ? -1 : static_cast<int>((stored + 1) * 4);
}

}  // namespace ReZev
