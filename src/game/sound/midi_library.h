#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// What the MIDI player is doing, for scripts.
struct MidiPlayerStatus {
  int32_t state = 0;        // 0 stopped, 1 playing, 2 paused
  int32_t item = 0;         // the list item that plays, 0 = none
  int32_t position_ms = 0;  // at the song's own tempo
};

/// A registered song, for scripts.
struct MidiSongInformation {
  int32_t length_ms = 0;  // at the song's own tempo
};

/// The MIDI player's calls. Songs are registered in a play list by item number and played by item; the
/// player renders them through a SoundFont synthesizer on an output of its own, apart from the library's
/// sounds. Every entry is null until `LoadMidiPlayer` succeeded, and a caller skips a null entry.
///
/// Master volume is on the player's own scale: -12 is full volume, and each step below lowers it, -140 being
/// about silence; the sound manager turns its percent volumes into this scale. Tempo is a speed factor.
struct MidiEntryPointTable {
  /// Opens the output; `device` -1 is the default. 0, or -1 when it cannot be opened.
  int32_t (*open_device)(int32_t device, int32_t option) = nullptr;
  /// Plays list item `item` from `start_ms` (at the song's tempo), transposed by `key_shift` semitones
  /// (-24..24, drums keep their keys). `option` 1 loops the song. An unknown item stops the player.
  void (*play)(int32_t option, int32_t item, int32_t start_ms, int32_t fade_in_ms, int32_t key_shift) = nullptr;
  void (*stop)(int32_t fade_out_ms) = nullptr;
  void (*pause)() = nullptr;
  void (*restart)() = nullptr;
  void (*set_master_tempo)(float factor) = nullptr;
  void (*set_master_volume)(int32_t volume) = nullptr;
  void (*get_player_status)(MidiPlayerStatus* status) = nullptr;
  /// Copies the file image into list item `item`, replacing what it held. False when it is no MIDI file.
  bool (*add_list_from_memory)(const std::byte* image, int32_t size, int32_t option, int32_t item) = nullptr;
  void (*delete_list_item)(int32_t item) = nullptr;
  void (*clear_list)() = nullptr;
  /// False for an item that holds no song.
  bool (*get_smf_information)(MidiSongInformation* information, int32_t item) = nullptr;
};

extern MidiEntryPointTable MidiPlayerEntryPoints;

// The sound manager's and the shell's calls of the player, each skipped when the player does not offer it.
void MidiPlay(int32_t item, int32_t start_ms, int32_t key_shift);
void MidiStop();
void MidiPause();
void MidiRestart();
void MidiSetVolume(int32_t volume);
void MidiSetTempo(int32_t tempo_percent);
/// False when the player refused the song; true also when there is no player to give it to.
[[nodiscard]] bool MidiAddSong(const std::vector<std::byte>& image, int32_t item);
void MidiDeleteSong(int32_t item);

/// Starts the MIDI player and fills `MidiPlayerEntryPoints`. False when no SoundFont can be found (or no output
/// opens), with `notice` set to the start-up message that names the SoundFont the player looks for, in the
/// player's language. Start-up calls it when "Game.dat" asks for MIDI; on failure it sets `MidiAvailable` to 0 and
/// shows the notice; on success it opens the device and keeps `clear_list` for the shutdown.
[[nodiscard]] bool LoadMidiPlayer(std::string* notice);
/// Stops the player, empties its list and clears `MidiPlayerEntryPoints`.
void UnloadMidiPlayer();
