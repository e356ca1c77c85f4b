#pragma once

namespace ReZev {

/// Stops and deletes the music played through another handle, if any; the library end calls it. 0.
[[nodiscard]] int StopCurrentMusicHandle();
/// Deletes every handle of the delete-when-stopped list that has stopped; every message step calls it. 0, or -1
/// when the output is not ready.
[[nodiscard]] int ProcessDeleteWhenStopped();
/// Keeps every playing music's flags in step with the synthesizer; every message step calls it. 0, or -1 when the
/// output is not ready or an update fails.
[[nodiscard]] int UpdateMusicHandles();

/// The library's message step, which a play to the end and a stop of the sequencer's music keep running: -1 when
/// the program must end. The library lends it; without it those waits run no step.
using SoundMessageStep = int (*)();
void SetSoundMessageStep(SoundMessageStep step);
/// Runs the lent step once: its result, or 0 without one.
[[nodiscard]] int RunSoundMessageStep();

}  // namespace ReZev
