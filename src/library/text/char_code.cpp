#include "library/text/char_code.h"

#include "library/text/code_page_table.h"
#include "library/text/code_units.h"

namespace ReZev {

int GetCharCodeUnitSize(int code) {
  switch (code) {
    case kCharCodeShiftJis:
    case kCharCodeGb2312:
    case kCharCodeUhc:
    case kCharCodeBig5:
    case kCharCodeWindows1252:
    case kCharCodeIso8859_15:
    case kCharCodeAscii:
    case kCharCodeUtf8:
      return 1;
    case kCharCodeUtf16Le:
    case kCharCodeUtf16Be:
      return 2;
    case kCharCodeUtf32Le:
    case kCharCodeUtf32Be:
      return 4;
    default:
      return -1;
  }
}

int GetCodeCharBytes(const void* text, int code) {
  const auto* bytes = static_cast<const uint8_t*>(text);
  switch (code) {
    case kCharCodeShiftJis:
      return units::IsShiftJisLead(bytes[0]) ? 2 : 1;
    case kCharCodeGb2312:
    case kCharCodeUhc:
    case kCharCodeBig5:
      return bytes[0] >= 0x80 ? 2 : 1;
    case kCharCodeUtf16Le:
    case kCharCodeUtf16Be:
      return units::IsHighSurrogate(units::Load16(bytes, code == kCharCodeUtf16Be)) ? 4 : 2;
    case kCharCodeWindows1252:
    case kCharCodeIso8859_15:
    case kCharCodeAscii:
      return 1;
    case kCharCodeUtf32Le:
    case kCharCodeUtf32Be:
      return 4;
    case kCharCodeUtf8:
      return units::Utf8Length(bytes[0]);
    default:
      return -1;
  }
}

uint32_t ReadCodePoint(const void* text, int code, int* bytes, int* unit_counter) {
  int length = 0;
  const uint32_t value = units::ReadCharacter(static_cast<const uint8_t*>(text), code, length);
  if (bytes) *bytes = length;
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
    if (++passed == count) return at;
  }
}

int CodeStrCharCount(const void* text, int code) {
  const auto* at = static_cast<const uint8_t*>(text);
  int count = 0;
  for (int length = 0; units::ReadCharacter(at, code, length) != 0; at += length) ++count;
  return count;
}

int CodeStrToCodePoints(const void* text, int code, uint32_t* values) {
  const auto* at = static_cast<const uint8_t*>(text);
  int stored = 0;
  for (int length = 0;; at += length) {
    const uint32_t value = units::ReadCharacter(at, code, length);
    if (value == 0) break;
    if (values) values[stored] = value;
    ++stored;
  }
  if (values) values[stored] = 0;
  return (stored + 1) * 4;
}

}  // namespace ReZev
