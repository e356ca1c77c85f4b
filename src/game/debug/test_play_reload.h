#pragma once

// The test-play data reload (F11): the map file, the tileset settings, the system and user databases and the
// common events are read again into the running game. The variable database, whose values the game owns, is not.

/// Reloads those files, stops the sound and every running script, sets the map up again from its file at the same
/// scroll, and starts its own music. The caller then marks the frame's reload pending, so that the next frame
/// rebuilds the map scene. A file that cannot be read keeps what was loaded before.
void ReloadTestPlayData();

/// Stops the BGM, the BGS and the MIDI player, releases every loaded sound, and counts the sound rows of the system
/// database again: the channels' current sounds are none afterwards, so the same music starts afresh.
void StopAndResetGameSound();
