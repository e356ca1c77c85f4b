#pragma once

namespace ReZev {

int InitSoundConvertSystem();
int InitSoundSystem();
int EndPlayingMusic();
int TermSoundSystem();
int TermSoundConvertSystem();
/// The three steps of the stream service, which the message step runs itself on a single processor.
int ProcessStreamSoundBuffers();
int TrackStreamPlayPositions();
int ProcessSoftSoundPlayers();
int ProcessSoundPlayEnd();
int ProcessMusicPlayers();
int ProcessSoundDeviceChange();

}  // namespace ReZev
