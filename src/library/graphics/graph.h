#pragma once

// Graph handles: the drawable images of the library. A graph is a rectangle of a shared image (`GRAPHORIG`),
// which lives either in back-end textures (hardware drawing) or in a `MEMIMG` (software drawing).

#include <cstddef>
#include <cstdint>

#include "library/base/handle.h"
#include "library/graphics/mem_img.h"
#include "library/image/base_image.h"

namespace ReZev {

inline constexpr int kGraphHandleMaximum = 0x40000;
/// Texture sizes one axis of an image may be cut into.
inline constexpr int kMaxTextureSizesPerAxis = 32;
/// Texture tiles of one shared image.
inline constexpr int kMaxGraphTiles = 256;
/// Draw tiles kept inside the handle block; more make the handle system grow the block.
inline constexpr int kInlineDrawTiles = 4;

/// Texture format indexes of software images.
inline constexpr int kSoftFormat16 = 51;
inline constexpr int kSoftFormat16Alpha = 52;
inline constexpr int kSoftFormat32 = 53;
inline constexpr int kSoftFormat32Alpha = 54;
inline constexpr int kTextureFormatCount = 49;

/// The 19 format bytes of a shared image, one byte each.
struct GRAPHFORMATDESC {
  uint8_t textureFlag;  // 1 hardware texture, 0 software image.
  uint8_t cubeMapFlag;  // Six faces.
  uint8_t alphaChannelFlag;
  uint8_t drawValidFlag;  // Can be a draw target.
  uint8_t systemMemFlag;  // 1 for a software image.
  uint8_t placementFlag;  // Back-end texture placement; cleared for draw-valid images.
  uint8_t reservedFlag;   // Copied from the create settings; nothing reads it.
  uint8_t backendFormat;  // 0 derives the format from the format index.
  uint8_t imageType;      // 0 plain; 1..7 block-compressed (tile sizes multiples of 4); 8..11 special.
  uint8_t mipCount;
  uint8_t oneBitAlphaFlag;  // A1R5G5B5 / A8R8G8B8 in place of R5G6B5 / X8R8G8B8.
  uint8_t floatFlag;
  uint8_t bitDepth;      // 4 or 8 palette, 16, 32, 64 or 128.
  uint8_t channelCount;  // 0 an ordinary colour format.
  uint8_t channelBits;
  uint8_t blendGraphFlag;    // One 8-bit channel used by blend drawing.
  uint8_t paletteFlag;       // Software palette image.
  uint8_t multiSampleCount;  // Draw-valid images.
  uint8_t multiSampleQuality;
};
static_assert(sizeof(GRAPHFORMATDESC) == 19);

/// The back end's objects for one texture tile; opaque to the graphics core.
struct GraphTextureRecord {
  void* objects[6];
  int32_t values[4];
};

/// One texture of a hardware image.
struct GRAPHTEXTILE {
  GraphTextureRecord* texture;
  int32_t x, y;                   // Position in the shared image.
  int32_t usedWidth, usedHeight;  // Part of the texture the image covers; <= 0 past the image's edge.
  int32_t textureWidth, textureHeight;
};

/// The shared image behind one or more graphs; freed with the last graph that uses it.
struct GRAPHORIG {
  int32_t refCount;
  int32_t formatIndex;  // 0..48 hardware, 51..54 software.
  GRAPHFORMATDESC format;
  uint32_t transparentColor;  // 0x00RRGGBB.
  int32_t width, height;
  int32_t hasDepthBuffer;
  int32_t depthBufferFormat;  // 0 16-bit, 1 24-bit, 2 32-bit.
  int32_t restored;           // Scratch flag of the default restore.
  int32_t singleTexture;      // One texture of exactly the image size.
  int32_t movieHandle;        // -1 when no movie feeds the image.
  void* outsideTexture;       // A texture made outside the library, null when none.
  int32_t asyncLoading;
  MEMIMG softImage;  // Software image.
  int32_t mipCount;  // Hardware image.
  int32_t tileCount;
  GRAPHTEXTILE* tiles;  // tileCount records in the same block, then their texture records.
};

/// How one texture tile takes part in drawing one graph.
struct GRAPHDRAWTILE {
  int32_t destX, destY;
  float destXF, destYF;
  int32_t srcX, srcY;
  float srcXF, srcYF;
  int32_t partWidth, partHeight;
  float partWidthF, partHeightF;
  float vertex[4][4];   // top-left, top-right, bottom-left, bottom-right: x, y, u, v.
  uint8_t diagonal[4];  // 1 when the corner lies on or above the bottom-left to top-right diagonal.
  GRAPHTEXTILE* tile;
};

/// Where a graph's pixels came from, for the default restore. One block: this header, then the copies.
struct GRAPHRESTOREDATA {
  char16_t* fileName;
  BASEIMAGE* baseImage;
  BASEIMAGE* alphaBaseImage;
  void* fileImage;
  int32_t fileImageSize;
  void* alphaFileImage;
  int32_t alphaFileImageSize;
  int32_t mirror;
  int32_t premultiply;
  int32_t noTransparentColor;
  int32_t refCount;
};

/// The data block of a Graph handle.
struct GRAPHDATA {
  HANDLEHEAD head;
  int* deleteFlag;
  GRAPHRESTOREDATA* restoreData;
  int32_t imageOffsetX, imageOffsetY;
  float imageOffsetXF, imageOffsetYF;
  GRAPHORIG* orig;
  int32_t x, y;
  float xf, yf;
  int32_t width, height;
  float widthF, heightF;
  int32_t keepOnDeleteAll;
  int32_t keepUnlessShutdown;
  int32_t internal;
  MEMIMG softImage;  // Software graph: a view of the shared image's rectangle.
  int32_t drawTileCount;
  GRAPHDRAWTILE drawTiles[kInlineDrawTiles];  // The block grows when more are visible.
};

/// The draw tiles of a hardware graph; the block may hold more than the inline four.
[[nodiscard]] inline GRAPHDRAWTILE* GraphDrawTiles(GRAPHDATA* graph) {
  return reinterpret_cast<GRAPHDRAWTILE*>(reinterpret_cast<std::byte*>(graph) + offsetof(GRAPHDATA, drawTiles));
}
[[nodiscard]] inline constexpr int GraphDataSize(int draw_tiles) {
  return static_cast<int>(offsetof(GRAPHDATA, drawTiles) + sizeof(GRAPHDRAWTILE) * draw_tiles);
}

/// Creation settings of one graph.
struct GRAPHCREATEPARAM {
  int32_t transparentColor;
  int32_t bitDepth;  // 0 the screen's.
  int32_t floatChannels;
  int32_t channelCount;
  int32_t channelBits;
  int32_t oneBitAlpha;
  int32_t alphaChannel;
  int32_t cubeMap;
  int32_t isBlendGraph;
  int32_t texturePlacement;
  int32_t reservedFlag;
  int32_t backendFormat;
  int32_t drawValid;
  int32_t drawValidAlpha;
  int32_t drawValidFloat;
  int32_t depthBuffer;
  int32_t drawValidMipCount;
  int32_t drawValidChannelCount;
  int32_t depthBufferBits;
  int32_t multiSampleCount;
  int32_t multiSampleQuality;
  int32_t mipCount;        // -1 the full chain, 0 one level.
  int32_t maxTextureSize;  // 0 the device's.
  int32_t reservedValue;
  int32_t noAlphaFile;
  int32_t noPalette;
  int32_t keepOnDeleteAll;
  int32_t keepUnlessShutdown;
  int32_t singleTexture;
};

// Look-up and validity. Null, 0 or -1 for anything that is not a live Graph handle.
[[nodiscard]] GRAPHDATA* GetGraphData(HandleValue handle, int onLoaderThread = 0);
[[nodiscard]] int IsValidGraphHandle(HandleValue handle);
[[nodiscard]] int GetGraphHandleCount();
/// -2 and -4 (back and front screen) give the screen size. Either pointer may be null.
[[nodiscard]] int GetGraphDimensions(HandleValue handle, int* width, int* height);
[[nodiscard]] int GetGraphTextureDims(HandleValue handle, int* width, int* height);

// Creation.
/// With `async` (off the loader thread) the set-up is queued and the handle returned at once; it reads as
/// loading until the job has run.
[[nodiscard]] HandleValue CreateEmptyGraphHandle(const GRAPHCREATEPARAM* createParam, int width, int height,
                                                 int ignoredFlag, int palette, int paletteBits, int async,
                                                 int onLoaderThread);
struct ASyncLoadJob;
/// The loader-thread body of an asynchronous `CreateEmptyGraphHandle`.
void RunCreateEmptyGraphJob(ASyncLoadJob* job);
[[nodiscard]] int SetupGraphHandle(const GRAPHCREATEPARAM* createParam, HandleValue handle, int width, int height,
                                   int alpha, int palette, int paletteBits, int imageType, int mipCount,
                                   int onLoaderThread);
void CalcGraphFormatDesc(GRAPHFORMATDESC* desc, const GRAPHCREATEPARAM* createParam, int width, int height, int alpha,
                         int palette, int paletteBits, int imageType, int mipCount);
/// Texture sizes covering `size` pixels of one axis, at most `kMaxTextureSizesPerAxis`; their count.
[[nodiscard]] int ListTextureTileSizes(int size, int* list, int maximum, int blockCompressed);
[[nodiscard]] HandleValue CreateSubGraph(int x, int y, int width, int height, HandleValue sourceHandle);
[[nodiscard]] HandleValue CreateSubGraphF(int useFloat, int x, float xf, int y, float yf, int width, float widthF,
                                          int height, float heightF, HandleValue sourceHandle, int onLoaderThread);
[[nodiscard]] int SetupSubGraph(HandleValue handle, int useFloat, int x, float xf, int y, float yf, int width,
                                float widthF, int height, float heightF, HandleValue sourceHandle, int onLoaderThread);
[[nodiscard]] int SetupGraphDrawInfo(HandleValue handle, int useFloat, int onLoaderThread);

// Restore source.
[[nodiscard]] int SetGraphRestoreData(int* noKeepFlagPointer, HandleValue handle, const char16_t* fileName,
                                      const COLORFORMAT* colorFormat, void* windowsBitmap, void* alphaWindowsBitmap,
                                      const void* fileImage, int fileImageSize, const void* alphaFileImage,
                                      int alphaFileImageSize, const BASEIMAGE* baseImage,
                                      const BASEIMAGE* alphaBaseImage, int mirror, int premultiply,
                                      int noTransparentColor, HandleValue shareHandle, int onLoaderThread);
[[nodiscard]] int SetGraphRestoreFileName(HandleValue handle, const char16_t* fileName, int mirror, int premultiply,
                                          int noTransparentColor, HandleValue shareHandle, int onLoaderThread);

// Deletion and flags.
[[nodiscard]] int DeleteGraphHandle(HandleValue handle);
/// Every graph that `IsGraphKeptByDeleteAll` lets go, then every ShadowMap. -1 when either type is not set up.
[[nodiscard]] int DeleteAllGraphs();
[[nodiscard]] int IsGraphKeptByDeleteAll(const GRAPHDATA* graph);
/// Every internal graph that has an image. -1 when the Graph type is not set up.
[[nodiscard]] int DeleteInternalGraphs();
[[nodiscard]] int SetGraphInternalFlag(HandleValue handle, int flag);
[[nodiscard]] int SetGraphDeleteFlagPointer(HandleValue handle, int* pointer);
/// The Graph type's delete callback.
[[nodiscard]] int DeleteGraphCallback(HANDLEHEAD* block);

}  // namespace ReZev
