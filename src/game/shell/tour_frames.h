#pragma once

// The frame loop's side of a tour (platform/window/tour_input.h), in which the player runs unattended from a
// schedule of keys counted in frames: it runs as fast as the machine allows, and every frame reads the keys of its
// own number exactly once.

/// At start-up, before library start: under a tour the flip waits for no refresh, and the game's random numbers
/// start from the schedule's seed, so that the same keys give the same game.
void ApplyTourSettings();

/// True when the frame loop runs a tour: it then neither waits for the frame's time nor lets a late frame skip
/// its drawing.
[[nodiscard]] bool TourFramesRunning();

/// After the frame loop has read its input: the next frame's keys take effect, and the debug text written since
/// the last frame is handed on.
void EndTourFrameInput();

/// After a frame is drawn into the back screen: the shots now due are written from it.
void WriteTourShots();

/// At the end of the run: the last of the debug text is handed on.
void EndTourFrames();
