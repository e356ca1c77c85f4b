// Setting numbers.

#include <algorithm>

#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/random.h"
#include "game/script/command_support.h"
#include "game/script/number_math.h"
#include "game/state/variable_store.h"

namespace {

constexpr int32_t kFirstLiteral = 1 << 0;
constexpr int32_t kSecondLiteral = 1 << 1;
// The smallest id that can be a target. An operand below 1,000,000 is the number itself, so there
// is no place behind it to store to.
constexpr int32_t kLowestStoredId = 1'000'000;

}  // namespace

// Both bounds are included and may come in either order. With 3 and 1, low is 1 and the span 3, so
// a draw of 7 gives 1 + 7 % 3 = 2.
int32_t RandomBetween(int32_t a, int32_t b) {
  const auto [low, high] = std::minmax(a, b);
  // Counted in 64 bits because the full int32_t range holds 4294967296 values. Equal bounds give a
  // span of 1, so the remainder never divides by zero.
  const int64_t span = int64_t{high} - low + 1;
  return static_cast<int32_t>(low + static_cast<int64_t>(GetRandomValue(kRandomDraw, 0)) % span);
}

// [code, target, assignment, first, second, calculation, flags]: target (assignment) (first (calculation) second);
// flags bit 0 and 1 take the operands as they stand instead of as ids.
Step RunSetNumber(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 4)) return Step::Next;
  const int32_t assignment = command.numbers[2];
  const int32_t calculation = Parameter(command, 5);
  // Both selectors are checked before an operand is read or a number stored, so a refused command
  // leaves the target as it was.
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
  // The resolved id is tested, not the one written in the command, since resolving may yield a
  // different id.
  if (*target < kLowestStoredId) {
    ReportScriptError(
        FormatMessage(GetLocalizedText(u"変数操作エラーD：999999以下の場所に格納しようとしました > %d"), *target));
    return Step::Next;
  }
  const int32_t flags = Parameter(command, 6);
  const int32_t first = ReadOperand(interpreter, command.numbers[3], (flags & kFirstLiteral) != 0);
  // A calculation that takes only the first operand never looks up the second, and 0 fills its
  // place.
  const int32_t second =
      calculation == kTakeFirst ? 0 : ReadOperand(interpreter, Parameter(command, 4), (flags & kSecondLiteral) != 0);
  const int32_t value = Calculate(calculation, first, second);
  // A plain assignment does not depend on the old number, so the store is read only for the other
  // kinds.
  const int32_t current = assignment == kAssign ? 0 : g_VariableStore.GetNumber(*target);
  g_VariableStore.SetNumber(*target, Assign(assignment, current, value));
  return Step::Next;
}
