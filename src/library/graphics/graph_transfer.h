#pragma once

// Pixels into graphs: from images, from the draw screen or another graph, colour fills, and locking a graph's
// pixels as an image.

#include "library/base/handle.h"
#include "library/graphics/graph.h"
#include "library/image/base_image.h"

namespace ReZev {

/// Destination modes of a transfer.
enum GraphTransferMode : int { kTransferIntoGraph = 0, kTransferIntoWholeImage = 1 };

/// Copies `srcRect` (x1, y1, x2, y2) of `image` (and `alphaImage`, or null) to (destX, destY) of the graph, or of
/// its whole shared image in mode 1. The rectangle is cut to both images; an empty one does nothing. 0 or -1.
[[nodiscard]] int BltBmpOrBaseImageToGraph3(const int* srcRect, int destX, int destY, HandleValue graph,
                                            const BASEIMAGE* image, const BASEIMAGE* alphaImage, int blendGraphFlag,
                                            int useTransparentColor, int mode, int onLoaderThread);
[[nodiscard]] int BltBaseImageToGraph2(const BASEIMAGE* image, const BASEIMAGE* alphaImage, const int* srcRect,
                                       int destX, int destY, HandleValue graph, int useTransparentColor,
                                       int onLoaderThread);
/// The graph's size of the image from (srcX, srcY) into the graph at (0, 0); records that offset.
[[nodiscard]] int BltBaseImageToGraph(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int srcX, int srcY,
                                      HandleValue graph, int useTransparentColor, int onLoaderThread);
/// Fills the graph with one colour, replacing its pixels; components are clamped to 0..255.
[[nodiscard]] int FillGraph(HandleValue graph, int red, int green, int blue, int alpha, int onLoaderThread = 0);
[[nodiscard]] int FillGraphRect(HandleValue graph, int x, int y, int width, int height, int red, int green, int blue,
                                int alpha);
/// `BltBaseImageToGraph` with transparent-colour processing unless it is switched off globally; on success the
/// graph's restore record becomes a copy of the images. System bitmaps (`useBitmap`) do not exist here: -1.
[[nodiscard]] int BltBmpOrBaseImageToGraph(const COLORFORMAT* colorFormat, void* bitmap, void* alphaBitmap,
                                           int useBitmap, const BASEIMAGE* image, const BASEIMAGE* alphaImage, int srcX,
                                           int srcY, HandleValue graph);
/// The same into `srcRect` at (destX, destY); the restore record is left as it is.
[[nodiscard]] int BltBmpOrBaseImageToGraph2(const COLORFORMAT* colorFormat, void* bitmap, void* alphaBitmap,
                                            int useBitmap, const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                            const int* srcRect, int destX, int destY, HandleValue graph);
/// Copies (x1, y1, x2, y2) of the current draw target into a graph of exactly that size.
[[nodiscard]] int CopyDrawTargetToGraph(int x1, int y1, int x2, int y2, HandleValue graph);
/// Copies the rectangle of a graph or of the draw screen (`source` -2 / -4) into the graph at (destX, destY).
[[nodiscard]] int BltScreenAreaToGraph(HandleValue source, int face, int mip, int x1, int y1, int x2, int y2, int destX,
                                       int destY, HandleValue graph);

/// Opens the one lock: `image` then views the rectangle's pixels until `UnlockGraphBaseImage`. `graph` -1 locks
/// the draw screen.
[[nodiscard]] int LockGraphToBaseImage(const int* rect, BASEIMAGE* image, HandleValue graph, int face, int mip,
                                       int readOnly, int tileIndex);
[[nodiscard]] int UnlockGraphBaseImage();

/// Halves both sizes `level` times; each result at least 1. Null outputs are skipped.
[[nodiscard]] int CalcMipLevelSize(int width, int height, int level, int* outWidth, int* outHeight);
/// Cuts a source rectangle placed at (x, y) in graph space against one draw tile; -1 when they do not meet.
[[nodiscard]] int ClipTextureTileRect(const GRAPHDRAWTILE* tile, const int* srcOrigin, int width, int height, int x,
                                      int y, int* textureRect, int* sourceRect, int blockAlign);
[[nodiscard]] int ClipOrigTextureRect(const GRAPHTEXTILE* tile, const int* srcOrigin, int width, int height, int x,
                                      int y, int* textureRect, int* sourceRect, int blockAlign);
[[nodiscard]] int IsMultiSampleRenderTargetGraph(HandleValue graph);

}  // namespace ReZev
