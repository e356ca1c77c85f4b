#pragma once

/// How the picture graphics come back: after a device loss the handles stay and get their pixels again; after a
/// screen-mode change they are deleted and made anew.
enum PictureReloadMode : int { kReloadPixels = 0, kRecreateGraphs = 1 };

/// Brings back every graph the pictures use: the image cache, the movie settings, the two screen captures, every
/// picture's image and patterns and its filters, and last the screen mask with its recorded fills and stamps. Any mode
/// other than the two makes only the captures again (with the pictures that show them), marks the movies and rebuilds
/// the mask.
void ReloadAllPictureGraphics(int flag);
