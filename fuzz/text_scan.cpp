// Untrusted input and formats for the scanner: every destination is one large block, and the input is short
// enough that no conversion can fill it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/text/code_scan.h"

namespace {

constexpr int kCodes[] = {932, 949, 1200, 1201, 1252, 32765, 32766, 32767, 65001};
constexpr size_t kMostInput = 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ReZev;
  if (size < 2) return 0;
  const int code = kCodes[data[0] % std::size(kCodes)];
  const size_t split = 2 + (size - 2) * data[1] / 256;
  std::vector<uint8_t> input(data + 2, data + split);
  std::vector<uint8_t> format(data + split, data + size);
  if (input.size() > kMostInput || format.size() > kMostInput) return 0;
  int conversions = 0;
  for (const auto byte : format) conversions += byte == '%';
  if (conversions > 16) return 0;
  input.resize((input.size() + 3) / 4 * 4 + 4, 0);
  format.resize((format.size() + 3) / 4 * 4 + 4, 0);

  // Each conversion writes at most six bytes for each input byte and a terminator.
  std::vector<uint8_t> block(kMostInput * 8 + 64);
  void* d = block.data();
  (void)CodeSScanf(code, data[1] & 1, 65001, 1200, input.data(), format.data(), d, d, d, d, d, d, d, d, d, d, d, d, d,
                   d, d,
                   d);  // The target looks for faults, not for the count.
  return 0;
}
