#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "library/base/byte_reader.h"
#include "library/base/byte_writer.h"

class SaveStream;

struct MoveCommand {
  uint8_t code = 0;
  std::vector<int32_t> arguments;
  std::string text;
};

/// Option bytes: movement type, animation speed, move speed, move frequency, option bits, route flags.
struct MoveRoute {
  static constexpr size_t kOptionCount = 6;
  std::array<uint8_t, kOptionCount> options{0, 3, 3, 3, 3, 2};
  std::vector<MoveCommand> commands;

  /// The page options that a page refresh applies: bit 0 stepping animation, bit 1 walking animation, bit 2
  /// direction fix, bit 3 pass-through, bit 4 always on top, and further page options above.
  [[nodiscard]] uint8_t optionFlags() const { return options[kOptionFlagsByte]; }
  /// Bit 0 repeat the route from its start; bit 1 skip a movement command that cannot be carried out.
  [[nodiscard]] uint8_t routeFlags() const { return options[kRouteFlagsByte]; }

  bool operator==(const MoveRoute&) const = default;

 private:
  static constexpr size_t kOptionFlagsByte = 4;
  static constexpr size_t kRouteFlagsByte = 5;
};

[[nodiscard]] inline bool operator==(const MoveCommand& a, const MoveCommand& b) {
  return a.code == b.code && a.arguments == b.arguments && a.text == b.text;
}

/// Which stream `ReadMoveRoute` reads from; the character reader passes the save stream.
enum MoveRouteSource : int32_t { kMoveRouteFromDataFile = 0, kMoveRouteFromSave = 1 };

void DestroyMoveRoute(MoveRoute& route);

/// The six option bytes, an int32 command count, then per command its code byte, an argument count byte, the int32
/// arguments, a byte holding the text length + 1 and the text with its terminating zero. A text too long for that
/// byte is cut at 254 bytes; an argument list longer than 255 is cut at 255.
void WriteMoveRoute(ReZev::ByteWriter& out, const MoveRoute& route);
/// Reads the same form. False, with `route` emptied, when the bytes run out, a count exceeds what is left, or a
/// text's length byte is 0 or its terminator is missing.
[[nodiscard]] bool ReadMoveRoute(ReZev::ByteReader& in, MoveRoute& route, int32_t source = kMoveRouteFromSave);

/// The same through the save stream: writing honours its measuring pass, and a read that fails sets its read error.
void WriteMoveRoute(SaveStream& stream, const MoveRoute& route);
[[nodiscard]] bool ReadMoveRoute(SaveStream& stream, MoveRoute& route, int32_t source = kMoveRouteFromSave);
