// Untrusted formats: the message catalogue's texts are used as formats, so the printf engine must stay inside
// its buffer whatever the format says. Formats that ask for strings or pointers are left out, and the
// conversions are few enough that the arguments passed cover every one they can take.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "library/text/char_code.h"
#include "library/text/code_format.h"

namespace {

constexpr int kCodes[] = {932, 936, 1200, 1201, 1252, 32765, 32766, 32767, 65001};
constexpr int kMostTaken = 16;    // '%' and '*' together: each takes at most one integer.
constexpr int kMostPercents = 8;  // Each takes at most one double.

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ReZev;
  if (size < 2 || size > 2048) return 0;
  const int code = kCodes[data[0] % std::size(kCodes)];
  const int units = data[1];
  std::vector<uint8_t> format(data + 2, data + size);
  format.resize((format.size() + 3) / 4 * 4 + 4, 0);
  // The engine sees decoded characters, so those are what must not ask for a string or a pointer.
  std::vector<uint32_t> values(format.size() + 1);
  (void)CodeStrToCodePoints(format.data(), code, values.data());  // Room for every unit and the closing 0.
  int percents = 0;
  int taken = 0;
  for (const uint32_t value : values) {
    if (value == 's' || value == 'S' || value == 'p') return 0;
    percents += value == '%';
    taken += value == '%' || value == '*';
  }
  if (percents > kMostPercents || taken > kMostTaken) return 0;

  const int unit = GetCharCodeUnitSize(code);
  std::vector<uint8_t> out(static_cast<size_t>(units * unit));
  (void)CodeSNPrintf(code, data[1] & 1, kCharCodeUtf8, kCharCodeUtf16Le, out.data(), units, format.data(), 1, -2, 30,
                     0x41, 5, 1000, -7, 0x3042, 9, 12, 1, 2, 3, 4, 5, 6, 1.5, -2.25, std::numeric_limits<double>::max(),
                     1e300, 0.0, 3.0e-310, 7.0, 1e-5, 123456.789);  // The target looks for faults, not for the count.
  return 0;
}
