#pragma once

#include <cstdint>

namespace ReZev {

/// The part of a music record that the music output owns: the song as the synthesizer holds it.
struct MusicPlatformPart {
  void* segment;  // Null when the music has no song loaded in the synthesizer.
};

/// The fields of one music record that the music output reads and writes.
struct MusicPlatformFields {
  int32_t* playing;
  int32_t* seen_playing;
  MusicPlatformPart* part;
};

/// The sequencer's end-of-song notice: plays again from the start when the loop flag is set, else closes the
/// sequencer when it is open. 0.
[[nodiscard]] int OnMidiMciNotify();
/// Output kind 0: whether the sequencer is open; kinds 1 and 2: the music's playing flag; -1 for any other kind.
[[nodiscard]] int GetMusicPlayingPlatform(const MusicPlatformFields& music);
/// Every frame for the playing music (kinds 1 and 2): the playing flag follows the synthesizer once the song has
/// been seen playing. 0.
[[nodiscard]] int UpdateMusicPlatform(const MusicPlatformFields& music);
/// Stops the music at once and deletes the temporary song file. 0.
[[nodiscard]] int StopMusicPlatform(const MusicPlatformFields& music);
/// Lets go of the music's song. 0.
[[nodiscard]] int ReleaseMusicPlatform(const MusicPlatformFields& music);
/// Clears the loop flag, so that the next end-of-song notice closes the sequencer.
void ClearMusicLoopFlag();

}  // namespace ReZev
