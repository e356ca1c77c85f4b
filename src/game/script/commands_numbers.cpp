// Setting numbers.

#include <algorithm>

#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/random.h"
#include "game/script/command_support.h"
#include "game/state/variable_store.h"

namespace {

constexpr int32_t kFirstLiteral = 1 << 0;
constexpr int32_t kSecondLiteral = 1 << 1;
constexpr int32_t kLowestStoredId = 1'000'000;

enum Calculation : int32_t {
  kTakeFirst,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kRemainder,
  kBitAnd,
  kRandomBetween,
  kCalculationCount
};
enum Assignment : int32_t {
  kAssign,
  kAddTo,
  kSubtractFrom,
  kMultiplyBy,
  kDivideBy,
  kRemainderOf,
  kKeepLarger,
  kKeepSmaller,
  kAssignmentCount
};

// Sums and products wrap around, as 32-bit numbers do.
int32_t Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// A division by 0 gives 0; the one quotient that does not fit wraps.
int32_t Quotient(int32_t a, int32_t b) { return b == 0 ? 0 : Wrapped(int64_t{a} / b); }
int32_t Remainder(int32_t a, int32_t b) { return b == 0 ? 0 : static_cast<int32_t>(int64_t{a} % b); }

int32_t RandomBetween(int32_t a, int32_t b) {
  const auto [low, high] = std::minmax(a, b);
  const int64_t span = int64_t{high} - low + 1;
  return static_cast<int32_t>(low + static_cast<int64_t>(GetRandomValue(kRandomDraw, 0)) % span);
}

int32_t Calculate(int32_t calculation, int32_t a, int32_t b) {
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

int32_t Assign(int32_t assignment, int32_t current, int32_t value) {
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

}  // namespace

// [code, target, assignment, first, second, calculation, flags]: target (assignment) (first (calculation) second);
// flags bit 0 and 1 take the operands as they stand instead of as ids.
Step RunSetNumber(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 4)) return Step::Next;
  const int32_t assignment = command.numbers[2];
  const int32_t calculation = Parameter(command, 5);
  if (assignment < 0 || assignment >= kAssignmentCount) {
    ReportBadParameter(command, 2);
    return Step::Next;
  }
  if (calculation < 0 || calculation >= kCalculationCount) {
    ReportBadParameter(command, 5);
    return Step::Next;
  }
  const auto target = interpreter.ResolveId(command.numbers[1]);
  if (!target) return Step::Next;
  if (*target < kLowestStoredId) {
    ReportScriptError(
        FormatMessage(GetLocalizedText(u"変数操作エラーD：999999以下の場所に格納しようとしました > %d"), *target));
    return Step::Next;
  }
  const int32_t flags = Parameter(command, 6);
  const int32_t first = ReadOperand(interpreter, command.numbers[3], (flags & kFirstLiteral) != 0);
  const int32_t second =
      calculation == kTakeFirst ? 0 : ReadOperand(interpreter, Parameter(command, 4), (flags & kSecondLiteral) != 0);
  const int32_t value = Calculate(calculation, first, second);
  const int32_t current = assignment == kAssign ? 0 : g_VariableStore.GetNumber(*target);
  g_VariableStore.SetNumber(*target, Assign(assignment, current, value));
  return Step::Next;
}
