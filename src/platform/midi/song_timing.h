#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::midi {

/// The timing of a standard MIDI file: its tick unit and tempo changes, so that song positions can be
/// given in milliseconds. Times are at the song's own tempo, before any tempo factor.
class SongTiming {
 public:
  /// Nullopt when `song` is not a well-formed standard MIDI file (every track is read, none past its end).
  [[nodiscard]] static std::optional<SongTiming> Read(std::span<const std::byte> song);

  [[nodiscard]] int64_t TotalTicks() const { return totalTicks_; }
  [[nodiscard]] int64_t TotalMs() const { return TicksToMs(totalTicks_); }
  [[nodiscard]] int64_t TicksToMs(int64_t ticks) const;
  [[nodiscard]] int64_t MsToTicks(int64_t ms) const;

 private:
  struct TempoChange {
    int64_t tick;
    int64_t microsecondsPerQuarter;
    __int128 startMicroseconds;  // song time at `tick`: a long song at a slow tempo passes 64 bits
  };

  int64_t ticksPerQuarter_ = 0;     // 0 for time-code division
  int64_t ticksPerSecond_ = 0;      // time-code division only
  std::vector<TempoChange> tempo_;  // sorted by tick; the first is at tick 0
  int64_t totalTicks_ = 0;
};

}  // namespace platform::midi
