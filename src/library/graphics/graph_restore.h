#pragma once

// Refilling every graph after the device was re-created: with the program's own function, or from what each
// graph was loaded from.

namespace ReZev {

using GraphRestoreHandler = void (*)();

/// Null stores the built-in restore itself.
int SetGraphRestoreHandler(GraphRestoreHandler handler);
int HasGraphRestoreHandler();
/// Runs the stored restore (the built-in one when none is stored), then re-creates the fonts. 0.
int RestoreGraphHandles();
/// Reloads every graph from its restore record; a source that cannot be loaded is logged and passed over.
int RestoreGraphImagesBuiltIn();

}  // namespace ReZev
