// The library's start, end and message step call the sound module through these.
#include "library/sound/sound_decoder.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_system.h"

namespace ReZev {

int InitSoundConvertSystem() { return StartSoundDecoders(); }
int InitSoundSystem() { return StartSoundSystem(); }
int EndPlayingMusic() { return 0; }
int TermSoundSystem() { return EndSoundSystem(); }
int TermSoundConvertSystem() { return EndSoundDecoders(); }
// Streams are not refilled yet: nothing makes a stream handle.
int ProcessStreamSoundBuffers() { return 0; }
int TrackStreamPlayPositions() { return 0; }
int ProcessSoftSoundPlayers() { return 0; }
// No operation puts a handle on the delete-when-stopped list, and no music handle is ever made.
int ProcessSoundPlayEnd() { return 0; }
int ProcessMusicPlayers() { return 0; }
int ProcessSoundDeviceChange() { return CheckSoundDeviceChange(); }

}  // namespace ReZev
