/*
 * Builds MIDI files in memory for the tests from lists of events, each a delta time and its raw
 * bytes. Song writes the header and then a chunk for each track, using the two Put helpers for
 * numbers. It checks nothing and adds no end-of-track event, so tests can also write malformed
 * songs.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace platform::midi::test_songs {

struct Event {
  uint32_t delta;  // ticks since the previous event of the track
  std::vector<uint8_t> bytes;
};

inline void PutBigEndian(std::vector<std::byte>& out, uint32_t value, int count) {
  for (int index = count - 1; index >= 0; --index) out.push_back(std::byte(value >> (8 * index)));
}

// Writes seven bits a byte, highest group first, with the top bit set on all but the last: 480
// becomes 0x83 0x60. Zero still takes one byte, and bits above the 28th are dropped.
inline void PutQuantity(std::vector<std::byte>& out, uint32_t value) {
  uint8_t groups[4];
  int count = 0;
  do groups[count++] = value & 0x7F;
  while ((value >>= 7) && count < 4);
  while (count-- > 0) out.push_back(std::byte(groups[count] | (count ? 0x80 : 0)));
}

/// A standard MIDI file with the given division and tracks, written field by field.
inline std::vector<std::byte> Song(uint16_t division, std::initializer_list<std::vector<Event>> tracks) {
  std::vector<std::byte> out;
  PutBigEndian(out, 0x4D546864, 4);
  PutBigEndian(out, 6, 4);
  PutBigEndian(out, tracks.size() > 1 ? 1 : 0, 2);
  PutBigEndian(out, uint32_t(tracks.size()), 2);
  PutBigEndian(out, division, 2);
  for (const auto& track : tracks) {
    // The chunk's length stands before its data, so the events are gathered here first.
    std::vector<std::byte> body;
    for (const auto& [delta, bytes] : track) {
      PutQuantity(body, delta);
      for (const uint8_t byte : bytes) body.push_back(std::byte(byte));
    }
    PutBigEndian(out, 0x4D54726B, 4);
    PutBigEndian(out, uint32_t(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

inline Event Tempo(uint32_t delta, uint32_t microsecondsPerQuarter) {
  return {delta,
          {0xFF, 0x51, 0x03, uint8_t(microsecondsPerQuarter >> 16), uint8_t(microsecondsPerQuarter >> 8),
           uint8_t(microsecondsPerQuarter)}};
}

inline Event EndOfTrack(uint32_t delta) { return {delta, {0xFF, 0x2F, 0x00}}; }

}  // namespace platform::midi::test_songs
