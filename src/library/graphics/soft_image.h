#pragma once

// Soft images: 32-bit images in system memory filled from the draw screen; and saving a rectangle of the draw
// screen or of a graph to an image file.

#include "library/base/handle.h"
#include "library/image/base_image.h"

namespace ReZev {

inline constexpr int kSoftImageHandleMaximum = 8192;

/// File types of the savers.
enum ImageSaveType : int { kSaveBmp = 0, kSaveJpeg = 1, kSavePng = 2, kSaveDds = 3 };

/// -1 when already started.
[[nodiscard]] int InitializeSoftImageSystem();
/// -1 when not started.
[[nodiscard]] int TerminateSoftImageSystem();
/// An X8R8G8B8 image of the size; -1 on failure.
[[nodiscard]] HandleValue CreateSoftImageHandle(int width, int height);
[[nodiscard]] int DeleteSoftImage(HandleValue handle);
[[nodiscard]] int DeleteAllSoftImages();
/// The handle's image, or null for anything that is not a live SoftImage handle.
[[nodiscard]] BASEIMAGE* GetSoftImageBaseImage(HandleValue handle);

/// Copies the rectangle (x1, y1, x2, y2) of the draw screen into the image at (destX, destY), converting to its
/// format. -1 for an empty rectangle or one that does not fit; the image is then unchanged.
[[nodiscard]] int ReadDrawScreenToBaseImageAt(int x1, int y1, int x2, int y2, BASEIMAGE* image, int destX, int destY);
[[nodiscard]] int ReadDrawScreenToBaseImage(int x1, int y1, int x2, int y2, BASEIMAGE* image);
[[nodiscard]] int ReadDrawScreenToSoftImage(int x1, int y1, int x2, int y2, HandleValue handle);

/// Saving; names in the API char code, or UTF-16 for the File forms. -1 when nothing could be written.
[[nodiscard]] int WriteDrawScreenJpeg(int x1, int y1, int x2, int y2, const char* fileName, int quality, int option);
[[nodiscard]] int WriteDrawScreenPng(int x1, int y1, int x2, int y2, const char* fileName, int compressionLevel);
[[nodiscard]] int WriteGraphPng(HandleValue graph, int x1, int y1, int x2, int y2, const char* fileName,
                                int compressionLevel);
[[nodiscard]] int WriteDrawScreenFileCore(int x1, int y1, int x2, int y2, const char* fileName, int type, int quality,
                                          int option, int level);
[[nodiscard]] int WriteGraphFileCore(HandleValue graph, int x1, int y1, int x2, int y2, const char* fileName, int type,
                                     int quality, int option, int level);
[[nodiscard]] int WriteDrawScreenFile(int x1, int y1, int x2, int y2, const char16_t* fileName, int type, int quality,
                                      int option, int level);
[[nodiscard]] int WriteGraphFile(HandleValue graph, int x1, int y1, int x2, int y2, const char16_t* fileName, int type,
                                 int quality, int option, int level);

}  // namespace ReZev
