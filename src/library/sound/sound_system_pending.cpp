// Interim bodies until the sound module lands: no sound starts.
#include "library/sound/sound_system.h"

namespace ReZev {

int InitSoundConvertSystem() { return -1; }
int InitSoundSystem() { return -1; }
int EndPlayingMusic() { return 0; }
int TermSoundSystem() { return 0; }
int TermSoundConvertSystem() { return -1; }
int ProcessStreamSoundBuffers() { return 0; }
int TrackStreamPlayPositions() { return 0; }
int ProcessSoftSoundPlayers() { return 0; }
int ProcessSoundPlayEnd() { return 0; }
int ProcessMusicPlayers() { return 0; }

}  // namespace ReZev
