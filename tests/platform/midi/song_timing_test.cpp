#include "platform/midi/song_timing.h"

#include <gtest/gtest.h>

#include "song_writer.h"

namespace platform::midi {
namespace {

using namespace test_songs;

TEST(SongTiming, ConvertsTicksAndMillisecondsThroughEveryTempoChange) {
  struct Probe {
    int64_t ticks, ms;
  };
  struct Case {
    const char* name;
    std::vector<std::byte> song;
    int64_t totalMs;
    std::vector<Probe> probes;  // both ways
  };
  const Case cases[] = {
      // 120 beats a minute unless told otherwise: 480 ticks are half a second.
      {"default tempo",
       Song(480, {{{0, {0x90, 60, 100}}, {960, {0x80, 60, 0}}, EndOfTrack(0)}}),
       1000,
       {{0, 0}, {240, 250}, {960, 1000}}},
      // Twice as fast from tick 960 (one second in): the next 960 ticks take half a second.
      {"tempo change",
       Song(480, {{Tempo(960, 250000), EndOfTrack(960)}}),
       1500,
       {{960, 1000}, {1440, 1250}, {1920, 1500}}},
      // A tempo map in the first track of a multi-track file governs the notes of the others.
      {"tempo in its own track",
       Song(96, {{Tempo(0, 1000000), EndOfTrack(0)}, {{192, {0x90, 60, 100}}, EndOfTrack(96)}}),
       3000,
       {{96, 1000}, {288, 3000}}},
      // 25 frames a second of 40 ticks: a thousand ticks a second whatever the tempo says.
      {"time code", Song(0xE728, {{Tempo(0, 250000), EndOfTrack(2500)}}), 2500, {{1000, 1000}, {2500, 2500}}},
      // Running status: the note-off reuses the note-on's status byte.
      {"running status",
       Song(480, {{{0, {0x90, 60, 100}}, {480, {60, 0}}, {0, {0xC0, 5}}, EndOfTrack(480)}}),
       1000,
       {{480, 500}}},
  };
  for (const auto& [name, song, totalMs, probes] : cases) {
    const auto timing = SongTiming::Read(song);
    ASSERT_TRUE(timing) << name;
    EXPECT_EQ(timing->TotalMs(), totalMs) << name;
    for (const auto& [ticks, ms] : probes) {
      EXPECT_EQ(timing->TicksToMs(ticks), ms) << name << " at tick " << ticks;
      EXPECT_EQ(timing->MsToTicks(ms), ticks) << name << " at " << ms << " ms";
    }
  }
}

TEST(SongTiming, ASongWhoseTicksTimesItsTempoPassSixtyFourBitsIsTimedExactly) {
  // The slowest tempo, one tick a quarter note, and the longest delta many times over.
  constexpr uint32_t kLongest = 0x0FFFFFFF, kSlowest = 0xFFFFFF;
  constexpr int kEvents = 3000;
  std::vector<Event> track{Tempo(0, kSlowest)};
  for (int i = 0; i < kEvents; ++i) track.push_back({kLongest, {0xFF, 0x01, 0x00}});
  track.push_back(Tempo(0, 500000));
  track.push_back(EndOfTrack(1000));
  std::vector<std::byte> song = Song(1, {});
  std::vector<std::byte> body;
  for (const auto& [delta, bytes] : track) {
    PutQuantity(body, delta);
    for (const uint8_t byte : bytes) body.push_back(std::byte(byte));
  }
  song[11] = std::byte{1};  // one track
  PutBigEndian(song, 0x4D54726B, 4);
  PutBigEndian(song, uint32_t(body.size()), 4);
  song.insert(song.end(), body.begin(), body.end());

  const auto timing = SongTiming::Read(song);
  ASSERT_TRUE(timing);
  const __int128 slow_ticks = __int128{kEvents} * kLongest;
  const __int128 change_us = slow_ticks * kSlowest;  // about 1.3e19: past 64 bits
  ASSERT_GT(change_us, __int128{INT64_MAX});
  EXPECT_EQ(timing->TotalTicks(), int64_t(slow_ticks) + 1000);
  EXPECT_EQ(timing->TotalMs(), int64_t((change_us + 1000 * 500000) / 1000));
  const int64_t half = int64_t(slow_ticks / 2);
  const int64_t half_ms = int64_t(__int128{half} * kSlowest / 1000);
  EXPECT_EQ(timing->TicksToMs(half), half_ms);
  EXPECT_EQ(timing->MsToTicks(half_ms), int64_t(__int128{half_ms} * 1000 / kSlowest));
  const int64_t late_ms = int64_t(change_us / 1000) + 2000;  // four seconds of the later tempo's ticks past it
  EXPECT_EQ(timing->MsToTicks(late_ms), int64_t(slow_ticks) + int64_t((__int128{late_ms} * 1000 - change_us) / 500000));
  // An answer past 64 bits is held at the end, never wrapped round to the past.
  EXPECT_EQ(timing->TicksToMs(INT64_MAX), INT64_MAX);
  EXPECT_GE(timing->MsToTicks(INT64_MAX), 0);
}

TEST(SongTiming, RefusesFilesThatAreNotWellFormed) {
  const auto good = Song(480, {{{0, {0x90, 60, 100}}, EndOfTrack(480)}});
  auto badId = good;
  badId[0] = std::byte{'X'};
  auto longTrack = good;
  longTrack[21] = std::byte{0x40};  // the track claims more bytes than the file has
  const std::pair<const char*, std::vector<std::byte>> cases[] = {
      {"header id", badId},
      {"track past the end", longTrack},
      {"cut short", std::vector<std::byte>(good.begin(), good.end() - 2)},
      {"data without a status", Song(480, {{{0, {60, 100}}}})},
      {"five-byte quantity", Song(480, {{{0, {0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}}})},
      {"meta event past the track", Song(480, {{{0, {0xFF, 0x01, 0x10, 'a'}}}})},
      {"no division", Song(0, {{EndOfTrack(0)}})},
  };
  for (const auto& [name, song] : cases) EXPECT_FALSE(SongTiming::Read(song)) << name;
  EXPECT_FALSE(SongTiming::Read({}));
}

}  // namespace
}  // namespace platform::midi
