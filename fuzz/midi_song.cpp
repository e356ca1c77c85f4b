// MIDI files come from game data: reading their timing must never read outside the file, and every
// position it gives must convert back and forth.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/midi/song_timing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto timing = platform::midi::SongTiming::Read(std::as_bytes(std::span{data, size}));
  if (!timing) return 0;
  const int64_t total = timing->TotalMs();
  for (const int64_t ms : {int64_t{0}, total / 3, total}) {
    const int64_t ticks = timing->MsToTicks(ms);
    if (ticks < 0 || timing->TicksToMs(ticks) > ms) __builtin_trap();
  }
  return 0;
}
