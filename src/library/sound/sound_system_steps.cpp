// The library's start, end and message step call the sound module through these.
#include "library/sound/soft_sound.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_stream.h"
#include "library/sound/sound_system.h"

namespace ReZev {

int EndPlayingMusic() { return 0; }
int ProcessStreamSoundBuffers() { return IsSoundOutputReady() ? ServiceSoundStreams() : -1; }
int TrackStreamPlayPositions() { return IsSoundOutputReady() ? TrackStreamPositions() : -1; }
int ProcessSoftSoundPlayers() { return FeedSoftSoundPlayers(); }
// No operation puts a handle on the delete-when-stopped list, and no music handle is ever made.
int ProcessSoundPlayEnd() { return 0; }
int ProcessMusicPlayers() { return 0; }

}  // namespace ReZev
