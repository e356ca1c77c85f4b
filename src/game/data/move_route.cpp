/*
 * Converts a movement route to bytes and back, in the form that event pages and script commands
 * embed. Reading fills a local route, handed over only when every command has parsed.
 */
#include "game/data/move_route.h"

#include <algorithm>

namespace {

constexpr size_t kLongestText = 254;
constexpr size_t kMostArguments = 255;
// Code byte, argument count byte and text length byte.
constexpr size_t kSmallestCommand = 3;

}  // namespace

void DestroyMoveRoute(MoveRoute& route) { route.commands.clear(); }

void WriteMoveRoute(ReZev::ByteWriter& out, const MoveRoute& route) {
  for (const uint8_t option : route.options) out.U8(option);
  out.I32(static_cast<int32_t>(route.commands.size()));
  for (const auto& command : route.commands) {
    out.U8(command.code);
    const size_t argument_count = std::min(command.arguments.size(), kMostArguments);
    out.U8(static_cast<uint8_t>(argument_count));
    for (size_t i = 0; i < argument_count; ++i) out.I32(command.arguments[i]);
    const std::string_view text = std::string_view{command.text}.substr(0, kLongestText);
    // The length counts the terminator: an empty text writes 1 and the longest, 254 bytes, writes
    // 255, the most a byte holds.
    out.U8(static_cast<uint8_t>(text.size() + 1));
    out.Text(text);
    out.U8(0);
  }
}

bool ReadMoveRoute(ReZev::ByteReader& in, MoveRoute& route, int32_t /*source*/) {
  MoveRoute read;
  for (uint8_t& option : read.options) option = in.U8();
  const size_t count = in.Count(kSmallestCommand);
  read.commands.resize(count);
  for (auto& command : read.commands) {
    command.code = in.U8();
    const uint8_t argument_count = in.U8();
    // Tested before the resize, so a damaged count allocates nothing: 10 arguments need 40 bytes
    // still unread.
    if (argument_count * sizeof(int32_t) > in.Remaining()) in.Fail();
    command.arguments.resize(in.Ok() ? argument_count : 0);
    for (int32_t& argument : command.arguments) argument = in.I32();
    const uint8_t text_size = in.U8();
    const std::string_view text = in.Text(text_size);
    // The order matters: `back` on an empty view is undefined, so a failed read and a zero length
    // are ruled out first.
    if (!in.Ok() || text_size == 0 || text.back() != '\0') {
      in.Fail();
      break;
    }
    command.text.assign(text.substr(0, text_size - 1u));
  }
  if (!in.Ok()) {
    route = MoveRoute{};
    route.commands.clear();
    return false;
  }
  route = std::move(read);
  return true;
}
