#pragma once

namespace ReZev {

int EndPlayingMusic();
/// The three steps of the stream service, which the message step runs itself on a single processor.
int ProcessStreamSoundBuffers();
int TrackStreamPlayPositions();
int ProcessSoftSoundPlayers();
int ProcessSoundPlayEnd();
int ProcessMusicPlayers();

}  // namespace ReZev
