#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sample_sound {

/// One track of a standard MIDI file, built in absolute ticks.
class MidiTrack {
 public:
  explicit MidiTrack(uint8_t channel) : channel_{channel} {}
  void Tempo(uint32_t tick, uint32_t microseconds_per_quarter);
  void Program(uint32_t tick, uint8_t program);
  void Controller(uint32_t tick, uint8_t controller, uint8_t value);
  void Note(uint32_t tick, uint32_t length, uint8_t key, uint8_t velocity);
  /// The track chunk, its events in time order (a note's end before another's start at the same tick).
  std::vector<std::byte> Chunk(uint32_t end_tick) const;

 private:
  struct Event {
    uint32_t tick;
    int order;  // ends, then settings, then starts
    std::vector<uint8_t> bytes;
  };
  uint8_t channel_;
  std::vector<Event> events_;
};

/// A type-1 file of the tracks, all ending at `end_tick`.
std::vector<std::byte> MidiFile(const std::vector<MidiTrack>& tracks, uint16_t ticks_per_quarter, uint32_t end_tick);

}  // namespace sample_sound
