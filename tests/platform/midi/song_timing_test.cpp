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
