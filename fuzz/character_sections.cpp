// Saved characters from the outside: the character record and the player section of any save version must read
// inside the stream, and the player always keeps five followers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/map/player.h"
#include "game/state/save_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the save version, so that the older layouts are reached too.
  const auto version = static_cast<int16_t>(data[0] | (data[1] << 8));
  std::vector<std::byte> bytes(size - 2);
  if (!bytes.empty()) std::memcpy(bytes.data(), data + 2, bytes.size());

  SaveStream stream;
  stream.BeginRead(bytes, version, (data[0] & 1) == 0);
  Game_Character character;
  if (!character.Load(stream) && !stream.read_error) std::abort();

  stream.BeginRead(bytes, version, true);
  Game_Player player;
  if (!player.Load(stream) && !stream.read_error) std::abort();
  if (player.followers.size() != Game_Player::kFollowers) std::abort();
  return 0;
}
