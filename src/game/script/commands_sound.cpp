// Music, ambience and effects, through the game's sound manager.

#include <algorithm>

#include "game/foundation/globals.h"
#include "game/script/command_codes.h"
#include "game/script/command_support.h"
#include "game/sound/sound_manager.h"
#include "game/state/variable_store.h"
#include "library/sound/sound_play.h"

namespace {

constexpr int32_t kNotPlaying = -1;

[[nodiscard]] bool KindIsValid(const EventCommand& command) {
  const int32_t kind = Parameter(command, 1);
  if (kind >= 0 && kind < kSoundKindCount) return true;
  ReportBadParameter(command, 1);
  return false;
}

[[nodiscard]] int32_t Operand(const Game_EventInterpreter& interpreter, const EventCommand& command, size_t index) {
  return ReadOperand(interpreter, Parameter(command, index), false);
}

// [1200, kind, sound id, fade or delay, start ms, tag]: the row of the system database; -1 stops the channel.
[[nodiscard]] Step PlayById(Game_EventInterpreter& interpreter, const EventCommand& command) {
  g_SoundManager.Play(command.numbers[1], Operand(interpreter, command, 2), Operand(interpreter, command, 3),
                      Operand(interpreter, command, 4), Parameter(command, 5));
  return Step::Next;
}

// [1201, kind, fade or delay, start ms, volume, tempo, item 3], text 0 the file (and optional lines of volume,
// tempo and item 3), or "INITIALIZE".
[[nodiscard]] Step PlayByFile(Game_EventInterpreter& interpreter, const EventCommand& command) {
  const std::string request = ScriptPath(interpreter, TextParameter(command, 0));
  // The name is checked as it will be opened; an empty one opens nothing and stops the channel.
  if (const std::string file = SoundRequestFile(request); !file.empty() && !CheckScriptPath(file)) return Step::Next;
  const int32_t kind = command.numbers[1];
  const int32_t fade = Operand(interpreter, command, 2);
  const int32_t start_ms = Operand(interpreter, command, 3);
  const int32_t row =
      g_SoundManager.ExecuteSoundCommand(kind, fade, Operand(interpreter, command, 6), Operand(interpreter, command, 4),
                                         Operand(interpreter, command, 5), start_ms, request);
  // -1 (an empty name) stops the channel; the answer that nothing is to be played plays nothing.
  if (row != kNothingToPlay) g_SoundManager.Play(kind, row, fade, start_ms, -1);
  return Step::Next;
}

// [1204, kind, target]: where the channel's current track plays, in milliseconds; -1 when nothing plays there.
[[nodiscard]] Step SoundTime(Game_EventInterpreter& interpreter, const EventCommand& command) {
  const auto target = interpreter.ResolveId(Parameter(command, 2));
  if (!target) return Step::Next;
  const int32_t kind = command.numbers[1];
  const int32_t handle = kind == kSoundBgm   ? (g_SoundManager.curBgmIsMidi ? 0 : g_SoundManager.curBgmHandle)
                         : kind == kSoundBgs ? g_SoundManager.curBgsHandle
                                             : 0;
  const int64_t ms = handle != 0 ? ReZev::GetSoundMemCurrentTime(handle) : kNotPlaying;
  g_VariableStore.SetNumber(*target, static_cast<int32_t>(ms < 0 ? kNotPlaying : std::min<int64_t>(ms, INT32_MAX)));
  return Step::Next;
}

}  // namespace

Step RunSoundCommand(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 2) || !KindIsValid(command)) return Step::Next;
  switch (command.numbers[0]) {
    case kCommandSoundById:
      return PlayById(interpreter, command);
    case kCommandSoundByFile:
      return PlayByFile(interpreter, command);
    case kCommandSoundLoad:  // [1202, kind, sound id]
      // The command gives no answer: a refused load has shown its error and leaves the row unloaded.
      static_cast<void>(g_SoundManager.LoadDatabaseSound(command.numbers[1], Operand(interpreter, command, 2)));
      return Step::Next;
    case kCommandSoundUnload:  // [1203, kind, sound id]
      // Nothing loaded, or a track that a channel plays: there is nothing to unload.
      static_cast<void>(g_SoundManager.UnloadDatabaseSound(command.numbers[1], Operand(interpreter, command, 2)));
      return Step::Next;
    case kCommandSoundTime:
      return SoundTime(interpreter, command);
    default:
      return ReportUnknownCommand(command.numbers[0]);
  }
}
