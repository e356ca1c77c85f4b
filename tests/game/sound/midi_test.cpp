/*
 * Drives the game's sound manager with MIDI background music, then the real MIDI player behind it.
 * For the manager tests, the global entry point table is filled with functions that write each
 * call as a line of text into one shared list, so a test plays or fades something, advances the
 * updates and compares the lines in order. Taking the list also empties it, so each look covers
 * just the calls since the last one. The player tests load the real table instead, feed it MIDI
 * files built in memory, and check what it reports, the sound it writes to disk and the notice it
 * gives when it cannot start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "game/foundation/message_lookup.h"
#include "sound_fixture.h"
#include "support/tone.h"

namespace {

using sound_test::GameSound;
using sound_test::kRows;

/// What the sound manager asked of the MIDI player, in order.
std::vector<std::string> g_calls;

void Record(std::string call) { g_calls.push_back(std::move(call)); }

// The lambdas capture nothing and reach the test only through the shared list. The numbers are
// written in argument order, so "play 1 3 0 0 24" reads as option 1, item 3, start 0, fade 0, key
// 24.
MidiEntryPointTable RecordingPlayer() {
  MidiEntryPointTable table;
  table.play = [](int32_t option, int32_t item, int32_t start, int32_t fade, int32_t key) {
    Record("play " + std::to_string(option) + ' ' + std::to_string(item) + ' ' + std::to_string(start) + ' ' +
           std::to_string(fade) + ' ' + std::to_string(key));
  };
  table.stop = [](int32_t) { Record("stop"); };
  table.pause = [] { Record("pause"); };
  table.restart = [] { Record("restart"); };
  // The tempo arrives as a factor and is logged in percent: 1.5 becomes "tempo 150". Rounding
  // keeps a float just under its value, such as 0.7999, from being logged as 79.
  table.set_master_tempo = [](float tempo) { Record("tempo " + std::to_string(std::lround(tempo * 100))); };
  table.set_master_volume = [](int32_t volume) { Record("volume " + std::to_string(volume)); };
  // The bytes themselves are not looked at; the size stands for the song, and returning true tells
  // the manager that it is listed.
  table.add_list_from_memory = [](const std::byte*, int32_t size, int32_t, int32_t item) {
    Record("add " + std::to_string(item) + ' ' + std::to_string(size));
    return true;
  };
  table.delete_list_item = [](int32_t item) { Record("delete " + std::to_string(item)); };
  return table;
}

/// A one-track standard MIDI file: program 0, then `key` held for `ticks` at 480 ticks a quarter, 120 bpm.
test::Bytes Song(int key = 69, int ticks = 960) {
  std::vector<uint8_t> track = {0x00, 0xC0, 0x00, 0x00, 0x90, uint8_t(key), 0x64};
  // The wait before the note's end is a two-byte variable-length number: the high seven bits with
  // the continuation bit set, then the low seven. 960 gives 0x87 0x40. Ticks above 16383 would
  // need a third byte, so they do not fit here.
  track.push_back(uint8_t(0x80 | (ticks >> 7)));
  track.push_back(uint8_t(ticks & 0x7F));
  for (const uint8_t b : {0x80, key, 0x40, 0x00, 0xFF, 0x2F, 0x00}) track.push_back(uint8_t(b));
  // The header says format 0, one track and 0x01E0 = 480 ticks a quarter. The track length is
  // written in its last byte alone, which is enough for the 16 bytes of this track. No tempo event
  // is written, so the standard's default of 120 bpm holds and 960 ticks last one second.
  std::vector<uint8_t> file = {'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                               1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(track.size())};
  file.insert(file.end(), track.begin(), track.end());
  test::Bytes bytes(file.size());
  std::ranges::transform(file, bytes.begin(), [](uint8_t b) { return std::byte{b}; });
  return bytes;
}

// Rows 0, 2 and 3 name the same MIDI song and row 1 a wave file, so a test can move between the
// two kinds. Row 2 adds a tempo of 150 and a key of 30, row 3 a key of -30.
class Midi : public GameSound {
 protected:
  void SetUp() override {
    GameSound::SetUp();
    // The list is global and would otherwise carry calls over from the test before.
    g_calls.clear();
    MidiPlayerEntryPoints = RecordingPlayer();
    test::WriteFile("Data/song.mid", Song());
    Tone("a.wav", 440, 2);
    SetRow(kSoundBgm, 0, "song.mid");
    SetRow(kSoundBgm, 1, "a.wav");
    SetRow(kSoundBgm, 2, "song.mid", 0, 150, 30);
    SetRow(kSoundBgm, 3, "song.mid", 0, 0, -30);
  }
  /// The calls since the last look.
  static std::vector<std::string> Calls() { return std::exchange(g_calls, {}); }
};

TEST_F(Midi, TheFirstPlayRegistersTheDatabasesSongsAndStartsMuted) {
  g_SoundManager.Play(kSoundBgm, 2, 0, 0, -1);
  const auto size = std::to_string(Song().size());
  // A row's item in the player's list is the row plus one, so rows 0, 2 and 3 become items 1, 3
  // and 4, and the wave in row 1 is passed over. The volume goes down to -127 before the song
  // starts, and the row's key of 30 is held to 24.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"add 1 " + size, "add 3 " + size, "add 4 " + size, "volume -127",
                                               "tempo 150", "play 1 3 0 0 24"}));
  // This field has three values in these tests: 1 for a MIDI song that is listed, 0 for a file of
  // another kind, and -1 for a MIDI song that could not be listed.
  EXPECT_EQ(g_SoundManager.bgmIsMidi[0], 1);
  EXPECT_EQ(g_SoundManager.bgmIsMidi[1], 0);
  EXPECT_TRUE(g_SoundManager.curBgmIsMidi);
  EXPECT_EQ(g_SystemState.current_bgm_file, "song.mid");
  EXPECT_EQ(g_SystemState.bgm_item3, 0);
  g_SoundManager.Play(kSoundBgm, 3, 0, 0, -1);
  EXPECT_EQ(Calls().back(), "play 1 4 0 0 -24");
  g_SoundManager.Play(kSoundBgm, 3, 0, 2500, -1);  // the same song from 2.5 s
  // A new start position for the playing song stops it and plays it again, this time with key 0
  // and not the row's -24.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"stop", "play 1 4 2500 0 0"}));
}

TEST_F(Midi, TheMasterVolumeFollowsTheFadeOnTheScaleOfTheDataVersion) {
  struct Case {
    uint16_t version;
    std::string full, faded;
  };
  for (const Case& c : {Case{250, "volume -12", "volume -125"}, Case{210, "volume -6", "volume -69"}}) {
    g_BasicGameData.version = c.version;
    g_SoundManager.Play(kSoundBgm, 0, 4, 0, -1);
    // Six updates are more than the fade of 4 needs, so the last volume logged is the one the fade
    // ends on.
    Updates(6);
    auto calls = Calls();
    EXPECT_EQ(calls.back(), c.full) << c.version;
    g_SoundManager.Play(kSoundBgm, kNoSound, 4, 0, -1);
    Updates(6);
    calls = Calls();
    // The line before the last is read below, so the list must hold at least two.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], c.faded) << c.version;
    EXPECT_EQ(calls.back(), "stop") << c.version;
  }
}

TEST_F(Midi, AMutedMasterPausesThePlayerAndRaisingItRestartsIt) {
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  Updates(2);
  Calls();
  g_SystemState.bgm_master_volume = 0;
  g_SoundManager.ApplyMasterVolume(kSoundBgm, 0);
  Updates(2);
  // Two updates give a single pause: the manager remembers that the player is paused and does not
  // ask again.
  EXPECT_EQ(Calls(), std::vector<std::string>{"pause"});
  EXPECT_TRUE(MidiPaused);
  g_SystemState.bgm_master_volume = 100;
  g_SoundManager.ApplyMasterVolume(kSoundBgm, 100);
  Updates(1);
  // The restart comes first, then the volume is sent anew: (100 - 110) x 1.27 = -12.7, cut to -12.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"restart", "volume -12"}));
  g_SoundManager.SetTrackTempo(kSoundBgm, 80);
  EXPECT_EQ(Calls(), std::vector<std::string>{"tempo 80"});
}

TEST_F(Midi, ANonMidiTrackStopsTheFadingSongAndMissingSongsPlayNothing) {
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  Calls();
  g_SoundManager.Play(kSoundBgm, 1, 30, 0, -1);
  Updates(2);
  const auto fading = Calls();
  // One volume for each update and no stop yet: the fade of 30 has only begun, which the next call
  // depends on.
  ASSERT_EQ(fading.size(), 2u);
  EXPECT_TRUE(fading[0].starts_with("volume -"));
  g_SoundManager.Play(kSoundBgm, kNoSound, 30, 0, -1);  // the song still fades: it stops at once
  EXPECT_EQ(Calls(), std::vector<std::string>{"stop"});

  // A song named by file that is missing plays nothing, not the row's earlier song.
  const int32_t row = g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 100, 100, 0, "song.mid");
  EXPECT_EQ(g_SoundManager.bgmIsMidi[row], 1);
  std::filesystem::remove("Data/song.mid");
  // Requests by file take the spare rows in turn. The song took one, and these fill the rest, so
  // the next request comes round to the song's row.
  for (int i = 1; i < kSpareSoundRows; ++i)
    EXPECT_GE(g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 100, 100, 0, "a.wav"), sound_test::kRows);
  Calls();
  EXPECT_EQ(g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 100, 100, 0, "song.mid"), row);
  // The row was listed as a song before, so the failed read has to replace the old 1; otherwise
  // the play below would start the earlier song's item.
  EXPECT_EQ(g_SoundManager.bgmIsMidi[row], -1);
  g_SoundManager.Play(kSoundBgm, row, 0, 0, -1);
  EXPECT_TRUE(std::ranges::none_of(Calls(), [](const std::string& call) { return call.starts_with("play"); }));
  EXPECT_EQ(g_SystemState.current_bgm, row);
}

TEST_F(Midi, ASongThatCannotSoundPlaysNothingAndTheOldTrackFadesOut) {
  enum class Why { kNoPlayer, kMissingFile };
  for (const Why why : {Why::kNoPlayer, Why::kMissingFile}) {
    SCOPED_TRACE(why == Why::kNoPlayer ? "no player" : "missing file");
    // Both cases run in one test, so the global state is built afresh for each, or the second
    // would start from the first one's track.
    g_SystemState = Game_SystemState{};
    g_SoundManager = Game_SoundManager{};
    (void)g_SoundManager.InitSoundLists();  // always 1
    MidiPlayerEntryPoints = RecordingPlayer();
    MidiAvailable = 1;
    if (why == Why::kNoPlayer) {
      MidiPlayerEntryPoints = {};
      MidiAvailable = 0;
    } else {
      std::filesystem::remove("Data/song.mid");
    }
    g_SoundManager.Play(kSoundBgm, 1, 0, 0, -1);
    Updates(2);
    const int32_t old = g_SoundManager.curBgmHandle;
    ASSERT_TRUE(Playing(old));
    g_SoundManager.Play(kSoundBgm, 0, 3, 0, -1);
    EXPECT_EQ(g_SystemState.current_bgm, 0);
    EXPECT_EQ(g_SystemState.current_bgm_file, "song.mid");
    // The wanted song is recorded as current although nothing sounds, and the old wave's handle is
    // let go here while its fade goes on.
    EXPECT_EQ(g_SoundManager.curBgmHandle, 0);
    EXPECT_FALSE(g_SoundManager.curBgmIsMidi);
    // Out over four ticks, from 100 %, then stopped and released.
    std::vector<int> volumes;
    for (int i = 0; i < 4; ++i) {
      g_SoundManager.UpdateFades();
      volumes.push_back(LibraryVolumeOf(old));
    }
    // The library's volume is the percentage times 5 / 2 in whole numbers: 100, 75, 50 and 25 %
    // give 250, 187, 125 and 62. A fade of 3 takes four ticks.
    EXPECT_EQ(volumes, (std::vector<int>{250, 75 * 5 / 2, 50 * 5 / 2, 25 * 5 / 2}));
    Updates(1);
    EXPECT_TRUE(Deleted(old));
    EXPECT_EQ(g_SystemState.current_bgm, 0);
    EXPECT_TRUE(std::ranges::none_of(Calls(), [](const std::string& call) { return call.starts_with("play"); }));
  }
  EXPECT_EQ(g_SoundManager.bgmIsMidi[0], -1);
  EXPECT_NE(ErrorLog().find("MIDI Reading Error"), std::string::npos) << ErrorLog();
  EXPECT_NE(ErrorLog().find("[Initialize] Cannot locate MIDI file type 1-0:song.mid"), std::string::npos);

  // After a song, a missing one: the song that played fades out through the player's volume and stops.
  g_SystemState = Game_SystemState{};
  g_SoundManager = Game_SoundManager{};
  (void)g_SoundManager.InitSoundLists();  // always 1
  MidiPlayerEntryPoints = RecordingPlayer();
  MidiAvailable = 1;
  // The missing-file case ran last and removed the song, so it is written again.
  test::WriteFile("Data/song.mid", Song());
  SetRow(kSoundBgm, 1, "gone.mid");
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  Updates(2);
  Calls();
  g_SoundManager.Play(kSoundBgm, 1, 3, 0, -1);
  EXPECT_EQ(g_SoundManager.bgmIsMidi[1], -1);
  // With L = 3 the sum is -12.7 - 31.75 = -44.45, cut to -44; each further step takes off another
  // 31.75.
  Updates(5);
  // trunc((100 - 110) x 1.27 - (T - L) x 127 / T) over T = 4, the last one adjusted for new data.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"volume -12", "volume -44", "volume -76", "volume -107", "volume -125", "stop"}));
}

TEST_F(Midi, ASongNamedByFileIsListedUnderItsRowAndAnotherFileTakesItOff) {
  const auto size = std::to_string(Song().size());
  const int32_t row = g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 100, 100, 0, "song.mid");
  ASSERT_EQ(row, kRows);
  EXPECT_EQ(Calls(), std::vector<std::string>{"add " + std::to_string(row + 1) + ' ' + size});
  g_SoundManager.Play(kSoundBgm, row, 0, 0, -1);
  EXPECT_EQ(Calls().back(), "play 1 " + std::to_string(row + 1) + " 0 0 0");
  // The same song asked for again is listed anew, and only changes tempo and volume.
  EXPECT_EQ(g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 50, 80, 0, "song.mid"), kNothingToPlay);
  // The repeated request goes to the next spare row, so its item is row + 2. The song already
  // playing is not stopped or started again.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"add " + std::to_string(row + 2) + ' ' + size, "tempo 80"}));
  EXPECT_EQ(g_SoundManager.bgmVolume, 50);
  // The repeat returned nothing to play and did not use up its spare row, so the wave lands in
  // that same row and the song listed there must first be deleted.
  EXPECT_EQ(g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 100, 100, 0, "a.wav"), row + 1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"delete " + std::to_string(row + 2)});
  EXPECT_EQ(g_SoundManager.bgmIsMidi[row + 1], 0);
}

TEST_F(Midi, AFileForARowBelowZeroListsAndTakesOffNoSong) {
  // A saved spare row of a type with fewer rows than its spares comes back below 0: the player's list has no item
  // for it, and no song of another row is taken off.
  g_SoundManager.PlayFile(kSoundBgm, -3, "song.mid");
  g_SoundManager.PlayFile(kSoundBgm, -1, "a.wav");
  // By the rule of row plus one, rows -3 and -1 would be items -2 and 0; neither an add nor a
  // delete may go out for them.
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(Midi, InitializeStopsTheSongAtOnceAndTheNextPlayRegistersTheSongsAgain) {
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  Calls();
  EXPECT_EQ(g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 100, 100, 0, "INITIALIZE"), kNothingToPlay);
  EXPECT_EQ(Calls(), std::vector<std::string>{"stop"});
  EXPECT_FALSE(g_SoundManager.midiReady);
  g_SoundManager.Play(kSoundBgm, 1, 0, 0, -1);
  const auto calls = Calls();
  // Row 1 is a wave, yet playing it lists the songs of rows 0, 2 and 3 again: registration belongs
  // to the first BGM play after a reset, whatever its kind.
  EXPECT_EQ(std::ranges::count_if(calls, [](const std::string& call) { return call.starts_with("add"); }), 3);
}

TEST_F(Midi, WithoutAPlayerAMidiBgmIsOnlyRecorded) {
  MidiPlayerEntryPoints = {};
  MidiAvailable = 0;
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  EXPECT_EQ(g_SystemState.current_bgm, 0);
  EXPECT_FALSE(g_SoundManager.curBgmIsMidi);
  EXPECT_EQ(g_SoundManager.curBgmHandle, 0);
  // The updates run with the table empty and must get by without calling through it.
  Updates(3);
}

TEST(MidiPlayer, PlaysARegisteredSongByItemThroughTheSoundFont) {
  // SDL's disk driver writes the sound to a file instead of a device. SDL reads these variables
  // when it opens the audio, so they are set before the player is loaded.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "midi.raw", 1);
  std::string notice;
  ASSERT_TRUE(LoadMidiPlayer(&notice)) << notice;
  ASSERT_EQ(MidiPlayerEntryPoints.open_device(-1, 0), 0);
  const auto song = Song(69, 1920);  // A4 for two seconds
  // Ten bytes end inside the 14-byte file header, so the song is refused and item 5 stays free for
  // the whole one.
  EXPECT_FALSE(MidiPlayerEntryPoints.add_list_from_memory(song.data(), 10, 1, 5));
  ASSERT_TRUE(MidiPlayerEntryPoints.add_list_from_memory(song.data(), int32_t(song.size()), 1, 5));
  MidiSongInformation information;
  ASSERT_TRUE(MidiPlayerEntryPoints.get_smf_information(&information, 5));
  // 1920 ticks at 480 a quarter are four quarters of half a second.
  EXPECT_EQ(information.length_ms, 2000);
  EXPECT_FALSE(MidiPlayerEntryPoints.get_smf_information(&information, 6));
  MidiPlayerEntryPoints.set_master_volume(-12);
  MidiPlayerEntryPoints.play(1, 5, 0, 0, 0);
  MidiPlayerStatus status;
  MidiPlayerEntryPoints.get_player_status(&status);
  EXPECT_EQ(status.state, 1);
  EXPECT_EQ(status.item, 5);
  // The disk output writes as it plays: wait for a second and a half of it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto written = [] {
    std::error_code missing;
    const auto size = std::filesystem::file_size("midi.raw", missing);
    // On an error file_size returns the largest value, which would end the wait at once; a file
    // not there yet counts as empty.
    return missing ? 0 : size;
  };
  // 66150 frames are 1.5 s at 44100 Hz, each with two float channels. The time limit ends the wait
  // if the output stalls.
  while (written() < 66150u * 2 * sizeof(float) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  MidiPlayerEntryPoints.stop(0);
  MidiPlayerEntryPoints.get_player_status(&status);
  EXPECT_EQ(status.state, 0);
  UnloadMidiPlayer();
  EXPECT_EQ(MidiPlayerEntryPoints.play, nullptr);

  const auto samples = test::ReadFloatSamples("midi.raw");
  const auto left = test::ChannelOf(samples, 2, 0);
  const auto first = test::FirstAbove(left, 0.01f);
  ASSERT_GE(first, 0);
  // The window below ends 20000 samples after the first sound, so the recording must reach past
  // that before the span is made.
  ASSERT_GT(left.size(), size_t(first) + 24000);
  // The first 4000 samples hold the note's attack and are skipped; the 16000 after them are about
  // 0.36 s of steady tone.
  const std::span<const float> held{left.data() + first + 4000, 16000};
  EXPECT_NEAR(test::DominantFrequency(held, 44100, 200, 1000), 440.0, 2.0);
}

TEST(MidiPlayer, ASongLongerThanTheIntRangeInMillisecondsIsToldAtItsTopAndAnyMasterVolumeIsTaken) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "midi.raw", 1);
  std::string notice;
  ASSERT_TRUE(LoadMidiPlayer(&notice)) << notice;
  // One tick a quarter at the slowest tempo (16.8 s a quarter), and the longest delta before the end: about 4.5e12 ms.
  const std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00};
  std::vector<uint8_t> file = {'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                               1,   0x00, 0x01, 'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(track.size())};
  file.insert(file.end(), track.begin(), track.end());
  test::Bytes song(file.size());
  std::ranges::transform(file, song.begin(), [](uint8_t b) { return std::byte{b}; });
  ASSERT_TRUE(MidiPlayerEntryPoints.add_list_from_memory(song.data(), int32_t(song.size()), 1, 3));
  MidiSongInformation information;
  ASSERT_TRUE(MidiPlayerEntryPoints.get_smf_information(&information, 3));
  // The length is held at the top of the range and does not wrap round to a small or negative
  // number.
  EXPECT_EQ(information.length_ms, INT32_MAX);
  // The manager's volumes come from scripts: the ends of the int range are volumes too.
  for (const int32_t volume : {INT32_MAX, INT32_MIN, -12}) MidiPlayerEntryPoints.set_master_volume(volume);
  UnloadMidiPlayer();
}

// A SoundFont that is there with no sound device to play it on: the notice names the device, not the SoundFont.
TEST(MidiPlayer, WithoutASoundDeviceTheNoticeSaysSoAndDoesNotBlameTheSoundFont) {
  if (!std::filesystem::exists("/usr/share/sounds/sf2/TimGM6mb.sf2") &&
      !std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2")) {
    GTEST_SKIP() << "no SoundFont installed";
  }
  // SDL knows no driver of this name, so opening the audio fails whatever devices the machine has.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::string notice;
  ASSERT_FALSE(LoadMidiPlayer(&notice));
  EXPECT_NE(notice.find("no sound output"), std::string::npos) << notice;
  // The text depends on the message language, so it is looked up as the player would; substr drops
  // the leading "%s", where the reason stands in the notice.
  EXPECT_TRUE(notice.ends_with(std::string{GetLocalizedText(u"%s\r\nMIDI再生なしで起動します。")}.substr(2))) << notice;
  EXPECT_EQ(notice.find("SoundFont"), std::string::npos) << notice;
  EXPECT_EQ(MidiPlayerEntryPoints.play, nullptr);
}

}  // namespace
