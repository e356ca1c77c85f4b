#pragma once

// The arithmetic of the set-number command, shared by its general form and the interpreter's fast form. Private to
// game/script.

#include <algorithm>
#include <cstdint>

enum NumberCalculation : int32_t {
  kTakeFirst,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kRemainder,
  kBitAnd,
  kRandomBetween,
  kCalculationCount,
};
enum NumberAssignment : int32_t {
  kAssign,
  kAddTo,
  kSubtractFrom,
  kMultiplyBy,
  kDivideBy,
  kRemainderOf,
  kKeepLarger,
  kKeepSmaller,
  kAssignmentCount,
};

/// Sums and products wrap around, as 32-bit numbers do.
[[nodiscard]] inline int32_t Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
/// A division by 0 gives 0; the one quotient that does not fit wraps.
[[nodiscard]] inline int32_t Quotient(int32_t a, int32_t b) { return b == 0 ? 0 : Wrapped(int64_t{a} / b); }
[[nodiscard]] inline int32_t Remainder(int32_t a, int32_t b) {
  return b == 0 ? 0 : static_cast<int32_t>(int64_t{a} % b);
}

/// A number from the game's random generator between `a` and `b`, both included.
[[nodiscard]] int32_t RandomBetween(int32_t a, int32_t b);

[[nodiscard]] inline int32_t Calculate(int32_t calculation, int32_t a, int32_t b) {
  switch (calculation) {
    case kAdd:
      return Wrapped(int64_t{a} + b);
    case kSubtract:
      return Wrapped(int64_t{a} - b);
    case kMultiply:
      return Wrapped(int64_t{a} * b);
    case kDivide:
      return Quotient(a, b);
    case kRemainder:
      return Remainder(a, b);
    case kBitAnd:
      return a & b;
    case kRandomBetween:
      return RandomBetween(a, b);
    default:
      return a;
  }
}

[[nodiscard]] inline int32_t Assign(int32_t assignment, int32_t current, int32_t value) {
  switch (assignment) {
    case kAddTo:
      return Wrapped(int64_t{current} + value);
    case kSubtractFrom:
      return Wrapped(int64_t{current} - value);
    case kMultiplyBy:
      return Wrapped(int64_t{current} * value);
    case kDivideBy:
      return Quotient(current, value);
    case kRemainderOf:
      return Remainder(current, value);
    case kKeepLarger:
      return std::max(current, value);
    case kKeepSmaller:
      return std::min(current, value);
    default:
      return value;
  }
}
