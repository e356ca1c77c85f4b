#pragma once

#include "library/sound/sound_handle.h"

namespace ReZev {

/// Adds a 3D sound whose play has just succeeded to the list of sounds with per-step work; nothing when it is
/// already listed.
[[nodiscard]] int JoinActive3DSounds(SOUNDHANDLE* sound);
/// Takes a sound out of the list, as its deletion must; nothing when it is not listed.
[[nodiscard]] int LeaveActive3DSounds(SOUNDHANDLE* sound);
/// The per-step work of the listed sounds: a sound stays only while one of its buffers still has work (a reverb
/// tail); with an output that mixes in software none has, so every sound leaves at its first step. -1 when the
/// output is not ready.
[[nodiscard]] int ProcessActive3DSounds();

}  // namespace ReZev
