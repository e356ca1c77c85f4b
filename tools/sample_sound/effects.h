#pragma once

#include "synth.h"

namespace sample_sound {

// The interface and world sounds, each short and starting and ending at silence.
Mono CursorSound();   // a soft tick as the cursor moves
Mono ConfirmSound();  // two rising notes
Mono CancelSound();   // two falling notes, softer
Mono DoorSound();     // a creak, then the door knocking shut
Mono ChimeSound();    // a bright four-note bell

}  // namespace sample_sound
