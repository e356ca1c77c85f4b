// MIDI files come from game data: reading their timing must never read outside the file, and every
// position it gives must convert back and forth. The player reads a song's timing before it plays it, seeks to a
// start position that a script gives in milliseconds and reports the synthesiser's tick in milliseconds: those
// roads are walked with the extreme values they can carry.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/midi/song_timing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto timing = platform::midi::SongTiming::Read(std::as_bytes(std::span{data, size}));
  if (!timing) return 0;
  const int64_t total = timing->TotalMs();
  for (const int64_t ms : {int64_t{0}, total / 3, total, int64_t{INT32_MAX}, INT64_MAX}) {
    const int64_t ticks = timing->MsToTicks(ms);
    if (ticks < 0 || timing->TicksToMs(ticks) > ms) __builtin_trap();
  }
  for (const int64_t ticks : {timing->TotalTicks(), int64_t{INT32_MAX}, INT64_MAX, int64_t{-1}}) {
    if (timing->TicksToMs(ticks) < 0) __builtin_trap();
  }
  return 0;
}
