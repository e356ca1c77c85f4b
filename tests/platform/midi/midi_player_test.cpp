#include "platform/midi/midi_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "song_writer.h"
#include "support/files.h"
#include "support/tone.h"

namespace platform::midi {
namespace {

using namespace std::chrono_literals;
using namespace test_songs;

constexpr int kRate = 44100;
constexpr uint8_t kOcarina = 79;  // a nearly pure tone, so that the strongest frequency is the key's own

// One note of `key` on `channel`, sounding for `quarters` quarter notes at 120 beats a minute.
std::vector<std::byte> OneNote(uint8_t key, uint8_t channel = 0, uint32_t quarters = 4) {
  const auto status = [&](uint8_t kind) { return uint8_t(kind | channel); };
  return Song(480, {{{0, {status(0xC0), kOcarina}},
                     {0, {status(0x90), key, 110}},
                     {480 * quarters, {status(0x80), key, 0}},
                     EndOfTrack(0)}});
}

// Plays `song` through SDL's disk driver for `duration` and returns the left channel of what was played.
std::vector<float> Capture(const std::vector<std::byte>& song, const PlayOptions& options,
                           std::chrono::milliseconds duration, float volume = 0, double tempo = 1) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
  std::string error;
  auto player = MidiPlayer::Open(&error, MidiPlayer::DefaultSoundFonts(), {.rate = kRate});
  EXPECT_TRUE(player) << error;
  if (!player) return {};
  player->SetVolume(volume);
  player->SetTempo(tempo);
  EXPECT_TRUE(player->Play(song, options));
  // The driver writes as it plays, silence included; a busy machine may start the song late, so wait for
  // `duration` of sound after its first audible sample, not for the clock. A capture that stays silent for twice
  // `duration` is taken as silent.
  const auto frame_bytes = 2 * sizeof(float);
  const auto wanted = uintmax_t(duration.count()) * kRate / 1000 * frame_bytes;
  const auto limit = std::chrono::steady_clock::now() + 20s;
  const auto written = [] {
    std::error_code missing;
    const auto size = std::filesystem::file_size("played.raw", missing);
    return missing ? 0 : size;
  };
  for (uintmax_t needed = wanted; std::chrono::steady_clock::now() < limit;) {
    if (written() < needed) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    const auto played = test::ReadFloatSamples("played.raw");
    const auto onset = test::FirstAbove(test::ChannelOf(std::span{played}, 2, 0), 0.005f);
    const uintmax_t after_onset = onset < 0 ? 2 * wanted : uintmax_t(onset) * frame_bytes + wanted;
    if (after_onset <= needed) break;
    needed = after_onset;
  }
  player.reset();
  const auto played = test::ReadFloatSamples("played.raw");
  return test::ChannelOf(std::span{played}, 2, 0);
}

double KeyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

TEST(MidiPlayer, WithoutASoundFontSaysMidiIsUnavailableAndNamesIt) {
  std::string error;
  EXPECT_FALSE(MidiPlayer::Open(&error, {"/nonexistent/GeneralUser.sf2"}));
  EXPECT_NE(error.find("/nonexistent/GeneralUser.sf2"), std::string::npos) << error;
  // A file that is there but is no SoundFont.
  test::WriteFile("fake.sf2", "not a sound font");
  EXPECT_FALSE(MidiPlayer::Open(&error, {"fake.sf2"}));
  EXPECT_NE(error.find("fake.sf2"), std::string::npos) << error;
}

TEST(MidiPlayer, SoundsANoteAtItsKeyShiftedOnEveryChannelButTheDrums) {
  struct Case {
    int keyShift;
    int soundingKey;
  };
  const Case cases[] = {{0, 69}, {12, 81}, {-12, 57}, {7, 76}, {30, 93}};  // 30 is held to 24 semitones
  for (const auto& [keyShift, soundingKey] : cases) {
    const auto left = Capture(OneNote(69), {.loop = false, .keyShift = keyShift}, 900ms);
    const auto from = test::FirstAbove(left, 0.02f);
    ASSERT_GE(from, 0) << keyShift;
    ASSERT_GE(left.size(), size_t(from) + 16384) << keyShift;
    const auto sounding = std::span{left}.subspan(size_t(from) + 2048, 8192);
    const double expected = KeyFrequency(soundingKey);
    EXPECT_NEAR(test::DominantFrequency(sounding, kRate, 150, 2000) / expected, 1.0, 0.01)
        << "shift " << keyShift << ", expected " << expected << " Hz";
  }

  // A pitched drum sounds the same whatever the shift.
  const auto drum = [&](int keyShift) {
    const auto left = Capture(OneNote(56, 9, 1), {.loop = false, .keyShift = keyShift}, 600ms);
    const auto from = test::FirstAbove(left, 0.01f);
    EXPECT_GE(from, 0);
    return from < 0 ? 0.0 : test::DominantFrequency(std::span{left}.subspan(size_t(from), 4096), kRate, 150, 4000);
  };
  EXPECT_NEAR(drum(12) / drum(0), 1.0, 0.01);
}

TEST(MidiPlayer, VolumeIsInDecibelsAndTempoScalesTheSongsTime) {
  const auto note = OneNote(69);
  const auto full = Capture(note, {.loop = false}, 700ms);
  const auto half = Capture(note, {.loop = false}, 700ms, -6.0206f);
  const auto silent = Capture(note, {.loop = false}, 400ms, -100);
  const double fullPeak = test::Peak(full);
  ASSERT_GT(fullPeak, 0.02);
  EXPECT_NEAR(test::Peak(half) / fullPeak, 0.5, 0.02);
  EXPECT_LT(test::Peak(silent), 1e-5);

  // Two notes a second apart; at twice the tempo they come half a second apart.
  const auto twoNotes = Song(480, {{{0, {0xC0, kOcarina}},
                                    {0, {0x90, 69, 110}},
                                    {240, {0x80, 69, 0}},
                                    {720, {0x90, 69, 110}},
                                    {240, {0x80, 69, 0}},
                                    EndOfTrack(0)}});
  for (const double tempo : {1.0, 2.0}) {
    const auto left = Capture(twoNotes, {.loop = false}, 1500ms, 0, tempo);
    const auto first = test::FirstAbove(left, 0.01f);
    ASSERT_GE(first, 0);
    const double peak = test::Peak(std::span{left}.subspan(size_t(first), size_t(0.25 / tempo * kRate)));
    // The second onset: the first loud sample once the first note and its echo have died down.
    const size_t after = size_t(first) + size_t(0.7 / tempo * kRate);
    const auto second = test::FirstAbove(std::span{left}.subspan(after), float(peak / 2));
    ASSERT_GE(second, 0) << tempo;
    EXPECT_NEAR(double(after + size_t(second) - size_t(first)) / kRate, 1.0 / tempo, 0.03) << tempo;
  }
}

bool WaitFor(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (!condition())
    if (std::chrono::steady_clock::now() > limit)
      return false;
    else
      std::this_thread::sleep_for(5ms);
  return true;
}

TEST(MidiPlayer, PausesSeeksLoopsAndStops) {
  std::string error;
  auto player = MidiPlayer::Open(&error);
  ASSERT_TRUE(player) << error;
  EXPECT_FALSE(player->SoundFont().empty());
  EXPECT_EQ(player->State(), PlayerState::Stopped);
  EXPECT_FALSE(player->SeekMs(100));
  EXPECT_FALSE(player->Play(std::vector<std::byte>(100, std::byte{1})));
  EXPECT_EQ(player->State(), PlayerState::Stopped);

  const auto song = OneNote(60, 0, 8);  // four seconds
  ASSERT_TRUE(player->Play(song, {.loop = true, .startMs = 1000}));
  EXPECT_EQ(player->LengthMs(), 4000);
  EXPECT_EQ(player->State(), PlayerState::Playing);
  ASSERT_TRUE(WaitFor([&] { return player->PositionMs() >= 1100; }));

  player->Pause();
  EXPECT_EQ(player->State(), PlayerState::Paused);
  const int64_t held = player->PositionMs();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(player->PositionMs(), held);
  player->Resume();
  EXPECT_EQ(player->State(), PlayerState::Playing);

  ASSERT_TRUE(player->SeekMs(3900));
  // It loops: past the end it starts again from the beginning and goes on playing.
  ASSERT_TRUE(WaitFor([&] { return player->PositionMs() < 1000; }));
  EXPECT_EQ(player->State(), PlayerState::Playing);

  player->Stop();
  EXPECT_EQ(player->State(), PlayerState::Stopped);
  EXPECT_EQ(player->PositionMs(), 0);

  // A new song plays even while the player is held, and one that does not loop ends by itself.
  player->Pause();
  ASSERT_TRUE(player->Play(OneNote(60, 0, 1), {.loop = false, .startMs = 1 << 30}));
  EXPECT_EQ(player->State(), PlayerState::Playing);
  ASSERT_TRUE(WaitFor([&] { return player->State() == PlayerState::Stopped; }));
}

}  // namespace
}  // namespace platform::midi
