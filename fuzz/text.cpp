// Untrusted bytes as text in every character code: conversion in both directions with and without room, the
// character walks and the text-to-number readers must stay inside the text.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/text/char_code.h"
#include "library/text/code_scan.h"
#include "library/text/code_string.h"

namespace {

constexpr int kCodes[] = {932, 936, 949, 950, 1200, 1201, 1252, 32764, 32765, 32766, 32767, 65001, 1000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ReZev;
  if (size < 3) return 0;
  const int from = kCodes[data[0] % std::size(kCodes)];
  const int to = kCodes[data[1] % std::size(kCodes)];
  const int room = data[2];
  // The text in whole 4-byte steps, closed by four zero bytes, so that it ends in a terminator in every code.
  std::vector<uint8_t> text(data + 3, data + size);
  text.resize((text.size() + 3) / 4 * 4 + 4, 0);
  const int units = static_cast<int>((size - 3) / 4);

  std::vector<uint8_t> out(static_cast<size_t>(room));
  (void)ConvertCharCodeString(text.data(), -1, from, out.data(), room,
                              to);  // What is written is checked below; the result is not.
  (void)ConvertCharCodeString(text.data(), units, from, out.data(), room, to);
  // A counted source without a terminator, in a block of exactly its units.
  if (const int unit = GetCharCodeUnitSize(from); unit > 0) {
    const std::vector<uint8_t> exact(data + 3, data + 3 + (size - 3) / unit * unit);
    (void)ConvertCharCodeString(exact.data(), static_cast<int>(exact.size()) / unit, from, out.data(), room, to);
  }
  const int needed = ConvertCharCodeString(text.data(), -1, from, nullptr, 0x7FFFFFFF, to);
  if (needed > 0) {
    std::vector<uint8_t> whole(static_cast<size_t>(needed));
    (void)ConvertCharCodeString(text.data(), -1, from, whole.data(), needed, to);
  }
  // The walks are what is tried here: a read outside the text or a wrong step, not the results.
  (void)CodeStrCharCount(text.data(), from);
  (void)CodeStrCharPointer(text.data(), from, room);
  (void)CodeStrCompareNoCase(from, text.data(), text.data());
  (void)CodeStrChr(from, text.data(), room);
  (void)CodeStrToInt(from, text.data());
  (void)CodeStrToInt64(from, text.data());
  return 0;
}
