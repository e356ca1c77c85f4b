#pragma once

namespace ReZev {

[[nodiscard]] int EndPlayingMusic();
/// The three steps of the stream service, which the message step runs itself on a single processor.
[[nodiscard]] int ProcessStreamSoundBuffers();
[[nodiscard]] int TrackStreamPlayPositions();
[[nodiscard]] int ProcessSoftSoundPlayers();
[[nodiscard]] int ProcessSoundPlayEnd();
[[nodiscard]] int ProcessMusicPlayers();

/// The library's message step, which a play to the end and a stop of the sequencer's music keep running: -1 when
/// the program must end. The library lends it; without it those waits run no step.
using SoundMessageStep = int (*)();
void SetSoundMessageStep(SoundMessageStep step);
/// Runs the lent step once: its result, or 0 without one.
[[nodiscard]] int RunSoundMessageStep();

}  // namespace ReZev
