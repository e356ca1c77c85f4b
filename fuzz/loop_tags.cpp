// Loop tags come from sound files in game data: the game's scan of a file's first bytes and the library's reader of
// a loop side file must take any bytes, read nothing outside them, and give a loop end only past its start.
#include <cstddef>
#include <cstdint>
#include <span>

#include "game/sound/sound_manager.h"
#include "library/sound/sound_loop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bytes = std::as_bytes(std::span{data, size});
  // Never destroyed: its destructor would delete the library's sound handles, and no sound system runs here.
  static Game_SoundManager& manager = *new Game_SoundManager;
  manager.loopPoint.clear();
  manager.loopEnd.clear();
  constexpr int32_t kHandle = 1;
  manager.ReadLoopTags(kHandle, bytes);
  const auto point = manager.loopPoint.find(kHandle);
  const auto end = manager.loopEnd.find(kHandle);
  if (point != manager.loopPoint.end() && point->second <= 0) __builtin_trap();
  if (end != manager.loopEnd.end() && end->second <= 0) __builtin_trap();

  if (const auto area = ReZev::ParseLoopSideText(bytes); area && area->end <= area->start) __builtin_trap();
  return 0;
}
