// The picture commands: show, move (also by corners), erase, delay reset, effect, query and the screen mask, over
// ranges of the picture list.

#include <algorithm>
#include <string>
#include <string_view>

#include "game/foundation/globals.h"
#include "game/map/map_state.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_info.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_show.h"
#include "game/picture/picture_slot.h"
#include "game/picture/picture_update.h"
#include "game/picture/screen_mask.h"
#include "game/script/command_codes.h"
#include "game/script/command_support.h"
#include "game/script/interpreter_state.h"

namespace {

constexpr char kKeywordStart = '<';               // "<SCREENSHOT>", "<SQUARE>" and the other sources that are not files
constexpr std::string_view kCutStart = "<CUT/X";  // "<CUT/Xx1-x2/Yy1-y2>" and the source that is cut

// A source split into its cut prefix (empty without one) and what follows it.
struct SourceParts {
  std::string_view prefix;
  std::string_view rest;
};

[[nodiscard]] SourceParts SplitCut(std::string_view source) {
  if (!source.starts_with(kCutStart)) return {{}, source};
  const size_t end = source.find('>');
  if (end == std::string_view::npos) return {source, {}};
  return {source.substr(0, end + 1), source.substr(end + 1)};
}

// The file part of a source: none for a keyword, the file behind a cut prefix, else the whole text.
[[nodiscard]] bool NamesFile(std::string_view rest) { return !rest.empty() && rest.front() != kKeywordStart; }

// Text 0 names a file when the command takes one, also behind a cut prefix; false when the path was refused.
[[nodiscard]] bool FileParameterIsSafe(const Game_EventInterpreter& interpreter, const EventCommand& command) {
  const SourceParts parts = SplitCut(TextParameter(command, 0));
  if (!NamesFile(parts.rest)) return true;
  return CheckScriptPath(ScriptPath(interpreter, parts.rest));
}

// The source as the picture list takes it: keywords as written, file names with their value codes expanded.
[[nodiscard]] std::string PictureSource(const Game_EventInterpreter& interpreter, const EventCommand& command) {
  const SourceParts parts = SplitCut(TextParameter(command, 0));
  if (!NamesFile(parts.rest)) return std::string{parts.prefix} + std::string{parts.rest};
  return std::string{parts.prefix} + ScriptPath(interpreter, parts.rest);
}

[[nodiscard]] int32_t Value(const Game_EventInterpreter& interpreter, const EventCommand& command, size_t index) {
  return ReadOperand(interpreter, Parameter(command, index), false);
}

// Every shown picture with first <= ID <= last, in ID order.
template <typename Action>
void ForEachPicture(int32_t first, int32_t last, Action&& action) {
  int index = 0;
  FindPictureIndex(first, index);
  auto& pictures = g_PictureList.pictures;
  for (auto i = static_cast<size_t>(index); i < pictures.size() && pictures[i].id <= last; ++i) action(pictures[i]);
}

// Number parameter `index` as an operand, or `fallback` when the command ends before it.
[[nodiscard]] int32_t OptionalValue(const Game_EventInterpreter& interpreter, const EventCommand& command, size_t index,
                                    int32_t fallback) {
  return index < command.numbers.size() ? Value(interpreter, command, index) : fallback;
}

// Colour percentages from `at` on (red, green, blue; 0 to 200, 100 leaves a channel as it is) packed as the show
// and the move take a colour; `fallback` when the command ends before them, and no colour for a red of -1.
[[nodiscard]] int32_t ReadColour(const Game_EventInterpreter& interpreter, const EventCommand& command, size_t at,
                                 int32_t fallback) {
  constexpr int32_t kKeepColour = -1, kNeutral = 100;
  static constexpr int32_t kMost = 200;
  if (at >= command.numbers.size()) return fallback;
  const int32_t red = Value(interpreter, command, at);
  if (red == kKeepColour) return kNoColourGiven;
  const auto part = [](int32_t percent) { return std::clamp(percent, 0, kMost); };
  return part(red) * 65536 + part(OptionalValue(interpreter, command, at + 1, kNeutral)) * 256 +
         part(OptionalValue(interpreter, command, at + 2, kNeutral));
}

// The values a show takes after its position, from `at` on: opacity, flags, frames, columns, rows, pattern, then
// (not for corners) zoom x, zoom y and angle, then red, green and blue, delay and relative. Absent ones show the
// picture whole, unturned, at its own size and colour, at once. Returns the position after them.
[[nodiscard]] size_t ReadShowValues(const Game_EventInterpreter& interpreter, const EventCommand& command, size_t at,
                                    bool zoomAndAngle, PictureShowRequest& request) {
  request.opacity = OptionalValue(interpreter, command, at++, request.opacity);
  request.flags = OptionalValue(interpreter, command, at++, request.flags);
  request.frames = OptionalValue(interpreter, command, at++, request.frames);
  request.divX = OptionalValue(interpreter, command, at++, request.divX);
  request.divY = OptionalValue(interpreter, command, at++, request.divY);
  request.pattern = OptionalValue(interpreter, command, at++, request.pattern);
  if (zoomAndAngle) {
    request.zoomX = OptionalValue(interpreter, command, at++, request.zoomX);
    request.zoomY = OptionalValue(interpreter, command, at++, request.zoomY);
    request.angle = OptionalValue(interpreter, command, at++, request.angle);
  }
  request.colour = ReadColour(interpreter, command, at, request.colour);
  at += 3;
  request.delay = OptionalValue(interpreter, command, at++, request.delay);
  request.relative = OptionalValue(interpreter, command, at++, 0) != 0;
  return at;
}

// [1400 .. 1402, first, last, ...]: a show of the id range; the source is a path below the game, a keyword, or
// the text of a text picture (with its escape codes expanded).
[[nodiscard]] Step Show(Game_EventInterpreter& interpreter, const EventCommand& command) {
  const int32_t code = command.numbers[0];
  const bool corners = code == kCommandPictureShowCorners;
  if (!HasParameters(command, corners ? 11 : code == kCommandPictureShow ? 8 : 6, 1)) return Step::Next;
  PictureShowRequest request;
  if (code == kCommandPictureShowText) {
    request.source = ExpandText(interpreter, TextParameter(command, 0));
  } else {
    if (!FileParameterIsSafe(interpreter, command)) return Step::Next;
    request.source = PictureSource(interpreter, command);
  }
  if (corners) {
    request.kind = kShowCorners;
    for (size_t c = 0; c < 4; ++c) {
      request.cornerX[c] = Value(interpreter, command, 3 + 2 * c);
      request.cornerY[c] = Value(interpreter, command, 4 + 2 * c);
    }
    // Four corners say the size and the turn: zoom and angle keep what the picture has.
    request.zoomX = request.zoomY = request.angle = kKeepValue;
    (void)ReadShowValues(interpreter, command, 11, false, request);  // the corner form ends with them
  } else {
    request.anchor = Value(interpreter, command, 3);
    request.x = Value(interpreter, command, 4);
    request.y = Value(interpreter, command, 5);
    const size_t end = ReadShowValues(interpreter, command, 6, true, request);
    if (code == kCommandPictureShow && OptionalValue(interpreter, command, end, 0) != 0) request.kind = kShowWindow;
  }
  const int32_t first = Value(interpreter, command, 1), last = Value(interpreter, command, 2);
  if (code == kCommandPictureShow) ShowPictureRange(first, last, request);
  if (corners) ShowPictureCornersRange(first, last, request);
  if (code == kCommandPictureShowText) ShowStringPictureRange(first, last, request);
  return Step::Next;
}

void NoteMovedBy(Game_PictureSlot& p) {
  // The debug tools' picture list tells who moved it last.
  p.lastMovedBy = {g_MapState.mapId, LastEventPosition.map_event, LastEventPosition.common_event,
                   LastEventPosition.line};
}

// [1403, first, last, frames, x, y, opacity, angle, then optionally pattern, blend, zoom x, zoom y, red, green,
// blue, delay, relative]: what a move is not given stays.
[[nodiscard]] Step Move(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 8)) return Step::Next;
  const int32_t frames = Value(interpreter, command, 3), x = Value(interpreter, command, 4);
  const int32_t y = Value(interpreter, command, 5), opacity = Value(interpreter, command, 6);
  const int32_t angle = Value(interpreter, command, 7);
  const int32_t pattern = OptionalValue(interpreter, command, 8, kKeepValue);
  const int32_t blend = OptionalValue(interpreter, command, 9, kKeepBlend) & 15;
  const int32_t zoomX = OptionalValue(interpreter, command, 10, kKeepValue);
  const int32_t zoomY = OptionalValue(interpreter, command, 11, kKeepValue);
  const int32_t colour = ReadColour(interpreter, command, 12, kNoColourGiven);
  const int32_t delay = OptionalValue(interpreter, command, 15, 0);
  const bool relative = OptionalValue(interpreter, command, 16, 0) != 0;
  ForEachPicture(Value(interpreter, command, 1), Value(interpreter, command, 2), [&](Game_PictureSlot& p) {
    MovePicture(p, x, y, pattern, opacity, blend, frames, zoomX, zoomY, angle, colour, delay, relative);
    NoteMovedBy(p);
  });
  return Step::Next;
}

// [1409, first, last, frames, the four corners, then optionally opacity, pattern, blend, red, green, blue, delay,
// relative]: the pictures of the range are stretched to the corners; text and window pictures move to the first.
[[nodiscard]] Step MoveCorners(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 12)) return Step::Next;
  const int32_t frames = Value(interpreter, command, 3);
  int32_t xs[4], ys[4];
  for (size_t c = 0; c < 4; ++c) {
    xs[c] = Value(interpreter, command, 4 + 2 * c);
    ys[c] = Value(interpreter, command, 5 + 2 * c);
  }
  const int32_t opacity = OptionalValue(interpreter, command, 12, kKeepValue);
  const int32_t pattern = OptionalValue(interpreter, command, 13, kKeepValue);
  const int32_t blend = OptionalValue(interpreter, command, 14, kKeepBlend) & 15;
  const int32_t colour = ReadColour(interpreter, command, 15, kNoColourGiven);
  const int32_t delay = OptionalValue(interpreter, command, 18, 0);
  const bool relative = OptionalValue(interpreter, command, 19, 0) != 0;
  ForEachPicture(Value(interpreter, command, 1), Value(interpreter, command, 2), [&](Game_PictureSlot& p) {
    MovePictureCorners(p, xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], xs[3], ys[3], pattern, opacity, blend, frames,
                       kKeepValue, kKeepValue, kKeepValue, colour, delay, relative);
    NoteMovedBy(p);
  });
  return Step::Next;
}

// [1404, first, last, frames, delay]: a fade out (at once without frames), after the delay; [1405, first, last]:
// the queued requests go.
[[nodiscard]] Step Erase(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 3)) return Step::Next;
  const bool erase = command.numbers[0] == kCommandPictureErase;
  const int32_t frames = Value(interpreter, command, 3);
  const int32_t delay = OptionalValue(interpreter, command, 4, 0);
  ForEachPicture(Value(interpreter, command, 1), Value(interpreter, command, 2), [&](Game_PictureSlot& p) {
    if (erase) {
      ErasePicture(p, frames, delay, kNoColourGiven);
    } else {
      p.delayedCommands.clear();
      p.delayedStrings.clear();
    }
  });
  return Step::Next;
}

// [1406, first, last, kind, value 1, value 2, value 3, frames].
[[nodiscard]] Step Effect(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 7)) return Step::Next;
  ApplyPictureEffectRange(Value(interpreter, command, 1), Value(interpreter, command, 2),
                          Value(interpreter, command, 3), Value(interpreter, command, 4),
                          Value(interpreter, command, 5), Value(interpreter, command, 6),
                          Value(interpreter, command, 7));
  return Step::Next;
}

// [1407, id, information type, target]: -1 when no picture has the id.
[[nodiscard]] Step Query(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 4)) return Step::Next;
  const int32_t id = Value(interpreter, command, 1);
  int index = 0;
  FindPictureIndex(id, index);
  const auto& pictures = g_PictureList.pictures;
  const bool found = static_cast<size_t>(index) < pictures.size() && pictures[static_cast<size_t>(index)].id == id;
  Store(interpreter, command.numbers[3],
        found ? GetPictureInfo(pictures[static_cast<size_t>(index)], Value(interpreter, command, 2)) : -1);
  return Step::Next;
}

// [1408, operation, x, y, stamp mode, centred]: operation 0 or 1 fills the whole mask with it; 2 stamps the mask
// image of text 0 at (x, y).
[[nodiscard]] Step Mask(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 2)) return Step::Next;
  const int32_t operation = Value(interpreter, command, 1);
  if (operation == 0 || operation == 1) {
    g_ScreenMask.FillScreenMask(operation);
    return Step::Next;
  }
  if (operation != 2) {
    ReportBadParameter(command, 1);
    return Step::Next;
  }
  if (!HasParameters(command, 6, 1)) return Step::Next;
  const std::string path = ScriptPath(interpreter, TextParameter(command, 0));
  if (!CheckScriptPath(path)) return Step::Next;
  g_ScreenMask.LoadMaskGraphic(Value(interpreter, command, 2), Value(interpreter, command, 3),
                               Value(interpreter, command, 4), Value(interpreter, command, 5), path);
  return Step::Next;
}

}  // namespace

Step RunPictureCommand(Game_EventInterpreter& interpreter, const EventCommand& command) {
  switch (command.numbers[0]) {
    case kCommandPictureShow:
    case kCommandPictureShowCorners:
    case kCommandPictureShowText:
      return Show(interpreter, command);
    case kCommandPictureMove:
      return Move(interpreter, command);
    case kCommandPictureMoveCorners:
      return MoveCorners(interpreter, command);
    case kCommandPictureErase:
    case kCommandPictureDelayReset:
      return Erase(interpreter, command);
    case kCommandPictureEffect:
      return Effect(interpreter, command);
    case kCommandPictureQuery:
      return Query(interpreter, command);
    case kCommandScreenMask:
      return Mask(interpreter, command);
    default:
      ReportBadParameter(command, 0);
      return Step::Next;
  }
}
