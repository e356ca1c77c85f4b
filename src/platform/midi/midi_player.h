#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/output_device.h"

namespace platform::midi {

enum class PlayerState : uint8_t { Stopped, Playing, Paused };

struct PlayOptions {
  bool loop = true;
  int64_t startMs = 0;  ///< where to begin, at the song's own tempo
  int keyShift = 0;     ///< semitones, -24..24; the drum channel keeps its keys
};

/// Plays standard MIDI files from memory through a SoundFont synthesizer on an output stream of its own,
/// so it goes on whatever the sound module does with its sounds. All members are for one thread.
class MidiPlayer {
 public:
  /// The SoundFonts tried when none is named: the General MIDI set the player ships with, then the
  /// system's default.
  [[nodiscard]] static std::vector<std::string> DefaultSoundFonts();
  /// The first of `soundFonts` that is a file, as `Open` looks for it; empty when none is.
  [[nodiscard]] static std::string FindSoundFont(const std::vector<std::string>& soundFonts = DefaultSoundFonts());

  /// Null when MIDI is not available: `error` then says why, naming the SoundFont when none was found.
  [[nodiscard]] static std::unique_ptr<MidiPlayer> Open(
      std::string* error, const std::vector<std::string>& soundFonts = DefaultSoundFonts(),
      const audio::OutputRequest& output = {});

  ~MidiPlayer();
  MidiPlayer(const MidiPlayer&) = delete;
  MidiPlayer& operator=(const MidiPlayer&) = delete;

  /// The SoundFont in use.
  [[nodiscard]] const std::string& SoundFont() const;

  /// Replaces what plays with `song` (copied), and plays it even if the player was paused. False, with
  /// nothing playing, when it is not a MIDI file. A start past the song's end starts at its end.
  [[nodiscard]] bool Play(std::span<const std::byte> song, const PlayOptions& options = {});
  /// Silences the song and forgets it.
  void Stop();
  /// Holds the song where it is, sounding notes included; Resume goes on from there.
  void Pause();
  void Resume();

  /// Where the song is, in milliseconds at its own tempo; 0 when nothing is loaded.
  [[nodiscard]] int64_t PositionMs() const;
  /// The song's length in milliseconds at its own tempo; 0 when nothing is loaded.
  [[nodiscard]] int64_t LengthMs() const;
  /// Moves within the current song; false when nothing is loaded.
  [[nodiscard]] bool SeekMs(int64_t ms);

  /// Stopped once a song that does not loop has ended.
  [[nodiscard]] PlayerState State() const;

  /// Loudness in decibels, 0 = the SoundFont's own level; -100 and below are silent.
  void SetVolume(float decibels);
  /// Speed factor of the song's tempo, 1 = as written; kept between 0.01 and 100.
  void SetTempo(double factor);

 private:
  struct Synth;
  explicit MidiPlayer(std::unique_ptr<Synth> synth);
  std::unique_ptr<Synth> synth_;
};

}  // namespace platform::midi
