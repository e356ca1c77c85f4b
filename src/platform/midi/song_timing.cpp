/*
 * Reads a standard MIDI file for its length and tempo changes, then converts between ticks and
 * milliseconds. The tracks' events are walked for their tick distances and tempo events, while
 * notes are skipped. The changes of all tracks are sorted into one list that also holds the song
 * time at which each begins. A conversion finds the last change at or before the position and goes
 * on from there at its tempo. Files with time-code division have a fixed tick rate and bypass the
 * list.
 */
#include "platform/midi/song_timing.h"

#include <algorithm>
#include <limits>

namespace platform::midi {
namespace {

constexpr int64_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 beats a minute
constexpr uint8_t kMetaEvent = 0xFF;
constexpr uint8_t kSetTempo = 0x51;

// Tick counts of a long song times its tempo pass 64 bits: the products are taken in 128, and an answer past 64 bits
// is held at its end.
using Wide = __int128;

[[nodiscard]] int64_t Held(Wide value) {
  return static_cast<int64_t>(
      std::clamp<Wide>(value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
}

// Bounded big-endian reading of one chunk; every read past the end fails and sticks.
class SongBytes {
 public:
  explicit SongBytes(std::span<const std::byte> bytes) : bytes_{bytes} {}

  bool Ok() const { return ok_; }
  bool AtEnd() const { return at_ >= bytes_.size(); }

  // Most significant byte first: 07 A1 20 gives 500000. `count` is at most 4, or the upper bytes
  // would be shifted out.
  uint32_t Unsigned(int count) {
    uint32_t value = 0;
    for (int index = 0; index < count; ++index) value = value << 8 | Byte();
    return value;
  }

  // Past the end this gives 0 and clears `ok_`, so a caller can read several fields and test Ok
  // once.
  uint8_t Byte() {
    if (at_ >= bytes_.size()) {
      ok_ = false;
      return 0;
    }
    return uint8_t(bytes_[at_++]);
  }

  uint8_t Peek() const { return at_ < bytes_.size() ? uint8_t(bytes_[at_]) : 0; }

  // A variable-length quantity: at most four bytes of seven bits.
  uint32_t Quantity() {
    // The high bit says that another byte follows: 81 48 gives 1 * 128 + 72 = 200. A fourth byte
    // with that bit set is an error.
    uint32_t value = 0;
    for (int index = 0; index < 4; ++index) {
      const uint8_t byte = Byte();
      value = value << 7 | (byte & 0x7F);
      if (!(byte & 0x80)) return value;
    }
    ok_ = false;
    return 0;
  }

  std::span<const std::byte> Take(size_t count) {
    // Compares with what is left instead of adding to the position, so a huge count cannot wrap
    // round. Failing moves to the end, which also ends loops that wait for AtEnd.
    if (count > bytes_.size() - std::min(at_, bytes_.size())) {
      ok_ = false;
      at_ = bytes_.size();
      return {};
    }
    const auto taken = bytes_.subspan(at_, count);
    at_ += count;
    return taken;
  }

 private:
  std::span<const std::byte> bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Data bytes that follow a channel status byte.
[[nodiscard]] int ChannelDataBytes(uint8_t status) {
  // Program change and channel pressure carry one byte, the other channel messages two.
  const uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

}  // namespace

std::optional<SongTiming> SongTiming::Read(std::span<const std::byte> song) {
  SongBytes file{song};
  if (file.Unsigned(4) != 0x4D546864) return {};  // "MThd"
  // Taken by its stated length, so extra bytes in a longer header are passed over.
  SongBytes header{file.Take(file.Unsigned(4))};
  header.Unsigned(2);  // format
  const uint32_t tracks = header.Unsigned(2);
  const uint32_t division = header.Unsigned(2);
  if (!header.Ok() || !file.Ok() || division == 0) return {};

  SongTiming timing;
  if (division & 0x8000) {
    // The high byte is the frame rate, negated, and the low byte the ticks per frame: E7 28 means
    // 25 * 40 = 1000 ticks per second.
    const int framesPerSecond = -int(int8_t(division >> 8));
    timing.ticksPerSecond_ = int64_t(framesPerSecond) * int64_t(division & 0xFF);
    if (timing.ticksPerSecond_ <= 0) return {};
  } else {
    timing.ticksPerQuarter_ = division;
  }

  std::vector<std::pair<int64_t, int64_t>> changes;  // tick, microseconds per quarter
  for (uint32_t track = 0; track < tracks && !file.AtEnd(); ++track) {
    const uint32_t id = file.Unsigned(4);
    SongBytes events{file.Take(file.Unsigned(4))};
    if (!file.Ok()) return {};
    if (id != 0x4D54726B) continue;  // not "MTrk": skipped, as unknown chunks are
    int64_t tick = 0;
    uint8_t running = 0;
    while (!events.AtEnd()) {
      tick += events.Quantity();
      // Only peeked at: without the high bit it is already the first data byte of an event that
      // repeats the running status, and must stay to be read below.
      uint8_t status = events.Peek();
      if (status & 0x80) {
        events.Byte();
      } else {
        if (!running) return {};
        status = running;
      }
      if (status == kMetaEvent) {
        const uint8_t type = events.Byte();
        const auto data = events.Take(events.Quantity());
        if (type == kSetTempo && data.size() == 3) {
          SongBytes tempo{data};
          // At least 1, because MsToTicks divides by it.
          changes.emplace_back(tick, std::max<int64_t>(1, tempo.Unsigned(3)));
        }
      } else if (status == 0xF0 || status == 0xF7) {
        events.Take(events.Quantity());
      } else if (status >= 0xF0) {
        return {};  // system messages other than exclusive have no place in a file
      } else {
        running = status;
        for (int index = 0; index < ChannelDataBytes(status); ++index) events.Byte();
      }
      if (!events.Ok()) return {};
    }
    // Tracks run side by side from tick 0, so the longest one sets the length.
    timing.totalTicks_ = std::max(timing.totalTicks_, tick);
  }

  // Stable, so changes at the same tick stay in reading order and the last one wins below.
  std::ranges::stable_sort(changes, {}, &std::pair<int64_t, int64_t>::first);
  // With an entry at tick 0 the list is not empty, and the step back from upper_bound in both
  // conversions lands on a valid entry.
  timing.tempo_.push_back({0, kDefaultTempo, 0});
  for (const auto& [tick, tempo] : changes) {
    TempoChange& last = timing.tempo_.back();
    if (tick == last.tick) {
      last.microsecondsPerQuarter = tempo;
      continue;
    }
    // At 480 ticks per quarter, a change at tick 960 after the default tempo starts at 960 *
    // 500000 / 480 = 1000000 microseconds. The divisor is held at 1 or more for time-code files,
    // which have no ticks per quarter.
    const Wide start = last.startMicroseconds + Wide{tick - last.tick} * last.microsecondsPerQuarter /
                                                    std::max<int64_t>(timing.ticksPerQuarter_, 1);
    timing.tempo_.push_back({tick, tempo, start});
  }
  return timing;
}

int64_t SongTiming::TicksToMs(int64_t ticks) const {
  ticks = std::max<int64_t>(ticks, 0);
  if (ticksPerSecond_) return Held(Wide{ticks} * 1000 / ticksPerSecond_);
  const auto change = std::ranges::upper_bound(tempo_, ticks, {}, &TempoChange::tick) - 1;
  // Continuing that example with a new tempo of 250000, tick 1440 is 1000000 + 480 * 250000 / 480
  // microseconds, or 1250 ms.
  return Held(
      (change->startMicroseconds + Wide{ticks - change->tick} * change->microsecondsPerQuarter / ticksPerQuarter_) /
      1000);
}

int64_t SongTiming::MsToTicks(int64_t ms) const {
  const Wide microseconds = Wide{std::max<int64_t>(ms, 0)} * 1000;
  if (ticksPerSecond_) return Held(Wide{microseconds} * ticksPerSecond_ / 1000000);
  const auto change = std::ranges::upper_bound(tempo_, microseconds, {}, &TempoChange::startMicroseconds) - 1;
  return Held(change->tick +
              Wide{microseconds - change->startMicroseconds} * ticksPerQuarter_ / change->microsecondsPerQuarter);
}

}  // namespace platform::midi
