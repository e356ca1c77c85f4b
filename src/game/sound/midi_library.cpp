/*
 * Keeps one MIDI player and a list of songs by item number, and offers both through a table of
 * function pointers. LoadMidiPlayer opens the player and fills the table; the Midi functions at
 * the end call through it and skip null entries. A song is stored as its whole file image, which
 * is handed to the player at each start. The playback functions in the table need an open player,
 * so they may run only between a successful LoadMidiPlayer and UnloadMidiPlayer.
 */
#include "game/sound/midi_library.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "game/foundation/int_range.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "platform/midi/midi_player.h"
#include "platform/midi/song_timing.h"

MidiEntryPointTable MidiPlayerEntryPoints;

namespace {

constexpr int32_t kLoopOption = 1;
// The master volume scale: -12 is full volume and every step below takes 1/128 of it away, so that the sound
// manager's percent volumes stay proportional.
constexpr int32_t kFullVolume = -12;
constexpr int32_t kSilentVolume = -140;
constexpr float kSilentDecibels = -100.0f;

struct MidiLibrary {
  std::unique_ptr<platform::midi::MidiPlayer> player;
  std::map<int32_t, std::vector<std::byte>> songs;  // the play list by item
  int32_t playing_item = 0;
};

[[nodiscard]] MidiLibrary& Library() {
  static MidiLibrary library;
  return library;
}

// The ratio is 1 at -12, which gives 0 dB. At -76 it is 64/128, about -6 dB, and the lowest step
// above silence, -139, gives 1/128, about -42 dB. Volumes above -12 are not capped and come out
// positive.
[[nodiscard]] float VolumeToDecibels(int32_t volume) {
  // Any int may come: the distance from silence is taken in doubles.
  const double amplitude =
      (static_cast<double>(volume) - kSilentVolume) / static_cast<double>(kFullVolume - kSilentVolume);
  // The logarithm is infinite at zero and undefined below it, so silence takes the floor here.
  if (amplitude <= 0.0) return kSilentDecibels;
  return std::max(kSilentDecibels, static_cast<float>(20.0 * std::log10(amplitude)));
}

// LoadMidiPlayer has already opened the output, so this only tells whether a player exists; both
// arguments are ignored.
[[nodiscard]] int32_t OpenDevice(int32_t, int32_t) { return Library().player ? 0 : -1; }

// The fade-in time is ignored. A negative start becomes 0, and a key shift of 30 becomes 24.
void Play(int32_t option, int32_t item, int32_t start_ms, int32_t, int32_t key_shift) {
  auto& library = Library();
  const auto song = library.songs.find(item);
  if (song == library.songs.end() ||
      !library.player->Play(song->second, {.loop = (option & kLoopOption) != 0,
                                           .startMs = std::max(0, start_ms),
                                           .keyShift = std::clamp(key_shift, -24, 24)})) {
    // For an unknown item the player was not called at all, so an earlier song would go on without
    // this stop.
    library.player->Stop();
    library.playing_item = 0;
    return;
  }
  library.playing_item = item;
}

void Stop(int32_t) {
  Library().player->Stop();
  Library().playing_item = 0;
}

void SetMasterVolume(int32_t volume) { Library().player->SetVolume(VolumeToDecibels(volume)); }

void GetPlayerStatus(MidiPlayerStatus* status) {
  if (!status) return;
  const auto& player = *Library().player;
  const auto state = player.State();
  status->state = state == platform::midi::PlayerState::Playing  ? 1
                  : state == platform::midi::PlayerState::Paused ? 2
                                                                 : 0;
  // playing_item is not cleared when the player stops by itself, so it counts only while the state
  // is not 0.
  status->item = status->state == 0 ? 0 : Library().playing_item;
  status->position_ms = Saturate(player.PositionMs());
}

[[nodiscard]] bool AddListFromMemory(const std::byte* image, int32_t size, int32_t, int32_t item) {
  if (!image || size <= 0) return false;
  const std::span<const std::byte> song{image, static_cast<size_t>(size)};
  // Tested before the assignment, so a refused image leaves the item's earlier song in place.
  if (!platform::midi::SongTiming::Read(song)) return false;
  Library().songs[item].assign(song.begin(), song.end());
  return true;
}

void ClearList() {
  // Stopping first also resets playing_item, so no status names an item that the list has lost.
  Stop(0);
  Library().songs.clear();
}

[[nodiscard]] bool GetSmfInformation(MidiSongInformation* information, int32_t item) {
  const auto& songs = Library().songs;
  const auto song = songs.find(item);
  if (!information || song == songs.end()) return false;
  // The length is not stored: the image is read again at each request.
  const auto timing = platform::midi::SongTiming::Read(song->second);
  if (!timing) return false;
  // A song at a slow tempo may last longer than the int range counts in milliseconds: it is held at its top.
  information->length_ms = Saturate(timing->TotalMs());
  return true;
}

}  // namespace

// With a player already open, this only fills the table again. On failure the table is left as it
// was; notice may be null.
bool LoadMidiPlayer(std::string* notice) {
  auto& library = Library();
  if (!library.player) {
    std::string why;
    library.player = platform::midi::MidiPlayer::Open(&why);
    if (!library.player) {
      const auto fonts = platform::midi::MidiPlayer::DefaultSoundFonts();
      // A SoundFont that is there but cannot be played (no sound device, a damaged file) is named by what failed.
      if (notice && !platform::midi::MidiPlayer::FindSoundFont(fonts).empty()) {
        *notice = FormatMessage(GetLocalizedText(u"%s\r\nMIDI再生なしで起動します。"), why.c_str());
      } else if (notice) {
        *notice =
            FormatMessage(GetLocalizedText(u"SoundFont「 %s 」が見つかりませんでした。\r\nMIDI再生なしで起動します。"),
                          fonts.empty() ? "" : fonts.front().c_str());
      }
      return false;
    }
  }
  MidiPlayerEntryPoints = {
      .open_device = OpenDevice,
      .play = Play,
      .stop = Stop,
      .pause = [] { Library().player->Pause(); },
      .restart = [] { Library().player->Resume(); },
      .set_master_tempo = [](float factor) { Library().player->SetTempo(factor); },
      .set_master_volume = SetMasterVolume,
      .get_player_status = GetPlayerStatus,
      .add_list_from_memory = AddListFromMemory,
      .delete_list_item = [](int32_t item) { Library().songs.erase(item); },
      .clear_list = ClearList,
      .get_smf_information = GetSmfInformation,
  };
  return true;
}

void UnloadMidiPlayer() {
  // Emptied first, so the Midi functions already do nothing when the player goes.
  MidiPlayerEntryPoints = {};
  auto& library = Library();
  library.songs.clear();
  library.playing_item = 0;
  library.player.reset();
}

void MidiPlay(int32_t item, int32_t start_ms, int32_t key_shift) {
  if (MidiPlayerEntryPoints.play) MidiPlayerEntryPoints.play(kLoopOption, item, start_ms, 0, key_shift);
}

void MidiStop() {
  if (MidiPlayerEntryPoints.stop) MidiPlayerEntryPoints.stop(0);
}

void MidiPause() {
  if (MidiPlayerEntryPoints.pause) MidiPlayerEntryPoints.pause();
}

void MidiRestart() {
  if (MidiPlayerEntryPoints.restart) MidiPlayerEntryPoints.restart();
}

void MidiSetVolume(int32_t volume) {
  if (MidiPlayerEntryPoints.set_master_volume) MidiPlayerEntryPoints.set_master_volume(volume);
}

void MidiSetTempo(int32_t tempo_percent) {
  if (MidiPlayerEntryPoints.set_master_tempo)
    MidiPlayerEntryPoints.set_master_tempo(static_cast<float>(tempo_percent) * 0.01f);
}

bool MidiAddSong(const std::vector<std::byte>& image, int32_t item) {
  // A false result makes PlayFile and InitMidi mark the row with -1, so an absent player must not
  // count as a refusal.
  if (!MidiPlayerEntryPoints.add_list_from_memory) return true;
  return MidiPlayerEntryPoints.add_list_from_memory(image.data(), static_cast<int32_t>(image.size()), kLoopOption,
                                                    item);
}

void MidiDeleteSong(int32_t item) {
  if (MidiPlayerEntryPoints.delete_list_item) MidiPlayerEntryPoints.delete_list_item(item);
}
