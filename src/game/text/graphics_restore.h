#pragma once

/// Brings every game graphic back after the graphics device was lost: the graphic registry into its existing
/// handles; the window skin, the cursors and the icons as new handles; the transition graphs; and the tile map on
/// the next frame. Runs with the game folder as the current folder again, whatever changed it meanwhile.
void RestoreAllGraphic();

/// The same after a change of the screen mode, with every registry handle created anew.
void RebuildAllGraphic();

/// Makes `RestoreAllGraphic` the library's restore function. Once, at start-up, before the reset loop runs.
void InstallGraphicsRestore();
