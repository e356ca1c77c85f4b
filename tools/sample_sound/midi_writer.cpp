/*
 * Turns notes and settings given at absolute ticks into the bytes of a standard MIDI file. The
 * track methods only queue encoded events, in whatever order the caller likes. Chunk then sorts a
 * copy, rewrites the times as deltas and puts the length in front, and MidiFile joins the chunks
 * behind a header.
 */
#include "midi_writer.h"

#include <algorithm>

namespace sample_sound {

namespace {

// Splits the value into 7-bit groups, lowest first, then writes them highest first with the top
// bit set on each byte but the last. For example, 480 is 3 * 128 + 96 and becomes 0x83 0x60. Zero
// still gives one byte, and five groups are enough for 32 bits.
void VariableLength(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

void BigEndian(std::vector<std::byte>& out, uint32_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(std::byte(value >> shift & 0xFF));
}

// `tag` needs at least four characters; a terminator after them isn't written.
void Append(std::vector<std::byte>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(std::byte(tag[i]));
}

}  // namespace

// Only the low 24 bits of the tempo are stored: 600000 becomes 0x09 0x27 0xC0.
void MidiTrack::Tempo(uint32_t tick, uint32_t microseconds_per_quarter) {
  events_.push_back({tick,
                     1,
                     {0xFF, 0x51, 0x03, uint8_t(microseconds_per_quarter >> 16), uint8_t(microseconds_per_quarter >> 8),
                      uint8_t(microseconds_per_quarter)}});
}

// The channel is ORed into the low four bits of the status byte, so it has to be 0 to 15.
void MidiTrack::Program(uint32_t tick, uint8_t program) {
  events_.push_back({tick, 1, {uint8_t(0xC0 | channel_), program}});
}

void MidiTrack::Controller(uint32_t tick, uint8_t controller, uint8_t value) {
  events_.push_back({tick, 1, {uint8_t(0xB0 | channel_), controller, value}});
}

// The end has order 0 and the start order 2, so a key repeated without a gap is released before it
// sounds again. The length must be at least one tick, or the end would sort before its own start.
void MidiTrack::Note(uint32_t tick, uint32_t length, uint8_t key, uint8_t velocity) {
  events_.push_back({tick, 2, {uint8_t(0x90 | channel_), key, velocity}});
  events_.push_back({tick + length, 0, {uint8_t(0x80 | channel_), key, 0x40}});
}

std::vector<std::byte> MidiTrack::Chunk(uint32_t end_tick) const {
  auto events = events_;
  // The sort is stable, so settings at the same tick keep the order in which they were added.
  std::ranges::stable_sort(
      events, [](const Event& a, const Event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
  std::vector<uint8_t> body;
  uint32_t now = 0;
  for (const Event& event : events) {
    VariableLength(body, event.tick - now);
    now = event.tick;
    body.insert(body.end(), event.bytes.begin(), event.bytes.end());
  }
  // The max keeps this unsigned difference from wrapping when an event lies past `end_tick`; the
  // track then ends with that event.
  VariableLength(body, std::max(end_tick, now) - now);
  body.insert(body.end(), {0xFF, 0x2F, 0x00});
  std::vector<std::byte> chunk;
  Append(chunk, "MTrk");
  // The length counts the body alone, not the tag or itself, which is why the body is built first.
  BigEndian(chunk, static_cast<uint32_t>(body.size()), 4);
  for (const uint8_t b : body) chunk.push_back(std::byte(b));
  return chunk;
}

std::vector<std::byte> MidiFile(const std::vector<MidiTrack>& tracks, uint16_t ticks_per_quarter, uint32_t end_tick) {
  std::vector<std::byte> file;
  Append(file, "MThd");
  BigEndian(file, 6, 4);
  BigEndian(file, 1, 2);
  BigEndian(file, static_cast<uint32_t>(tracks.size()), 2);
  BigEndian(file, ticks_per_quarter, 2);
  for (const MidiTrack& track : tracks) {
    const auto chunk = track.Chunk(end_tick);
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  return file;
}

}  // namespace sample_sound
