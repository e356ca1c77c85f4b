#include "library/base/wide_arithmetic.h"

namespace ReZev {
namespace {

[[nodiscard]] uint64_t Join(uint32_t low, uint32_t high) { return uint64_t{high} << 32 | low; }

}  // namespace

Uint128 Multiply64To128(uint64_t a, uint64_t b) {
  // Four 32 x 32 partial products; the middle two may each carry into the high word.
  const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {(middle << 32) | (p00 & 0xFFFFFFFFu), p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32)};
}

uint64_t Divide128By64(Uint128 dividend, uint64_t divisor) {
  if (divisor == 0) return 0;
  // Restoring long division, one quotient bit per step from the top; the remainder always stays below the divisor,
  // so the 65th bit shifted out of it is enough to know that it has reached the divisor.
  uint64_t remainder = 0, quotient = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const uint64_t in = bit >= 64 ? dividend.high >> (bit - 64) & 1 : dividend.low >> bit & 1;
    const bool overflow = remainder >> 63;
    remainder = remainder << 1 | in;
    if (overflow || remainder >= divisor) {
      remainder -= divisor;
      if (bit < 64) quotient |= uint64_t{1} << bit;
    }
  }
  return quotient;
}

void Multiply64To128(Words64 a, Words64 b, std::span<uint32_t, 4> product) {
  const Uint128 result = Multiply64To128(Join(a[0], a[1]), Join(b[0], b[1]));
  product[0] = static_cast<uint32_t>(result.low);
  product[1] = static_cast<uint32_t>(result.low >> 32);
  product[2] = static_cast<uint32_t>(result.high);
  product[3] = static_cast<uint32_t>(result.high >> 32);
}

void Divide128By64(Words128 dividend, Words64 divisor, std::span<uint32_t, 2> quotient) {
  const uint64_t result =
      Divide128By64({Join(dividend[0], dividend[1]), Join(dividend[2], dividend[3])}, Join(divisor[0], divisor[1]));
  quotient[0] = static_cast<uint32_t>(result);
  quotient[1] = static_cast<uint32_t>(result >> 32);
}

uint32_t Uint64Mod(const uint64_t* value, uint32_t divisor) { return static_cast<uint32_t>(*value % divisor); }

}  // namespace ReZev
