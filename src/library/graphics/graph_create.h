#pragma once

// Making graphs: from image files (on disk, in archives or in memory), from images, divided into pieces, empty,
// and as draw targets.

#include <string>

#include "library/base/handle.h"
#include "library/graphics/graph.h"
#include "library/image/image_loaders.h"

namespace ReZev {

/// The global creation settings every new request starts from.
struct GraphCreationSettings {
  uint32_t transparentColor;  // 0x00RRGGBB; written by the transparent-colour setting.
  int bitDepth;               // 0 the screen's.
  int noOneBitAlpha;          // Inverted: keeping an alpha bit for the transparent colour is on by default.
  int blendGraphLoad;         // Loads make blend graphs while set.
};
extern GraphCreationSettings g_GraphCreationSettings;

/// One load request.
struct GRAPHLOADPARAM {
  IMAGELOADPARAM imageLoad;
  GRAPHCREATEPARAM create;
  int noTransparentColor;
  int noKeepRestoreData;
  int reload;
  HandleValue handle;      // The target on reload; the new graph otherwise.
  HandleValue baseHandle;  // The whole-image graph of a divided load.
  const char16_t* fileName;
  const void* fileImage;
  int fileImageSize;
  const void* alphaFileImage;
  int alphaFileImageSize;
  const BASEIMAGE* baseImage;
  const BASEIMAGE* alphaBaseImage;
  int divCount, divXCount, divYCount, divUseFloat;
  int divWidth;
  float divWidthF;
  int divHeight;
  float divHeightF;
  int divXStep;
  float divXStepF;
  int divYStep;
  float divYStepF;
  HandleValue* divHandles;
  int ignoredFlag;
  int mirror;
  int movieOption;
};

void InitGraphLoadParam(GRAPHLOADPARAM* param);

/// The settings part of a load request, handed whole to the entry points that take one.
struct GraphLoadSettings {
  IMAGELOADPARAM imageLoad;
  GRAPHCREATEPARAM create;
  int noTransparentColor;
  int noKeepRestoreData;
};
/// The settings of a request from the current global settings.
void InitGraphLoadSettings(GraphLoadSettings* settings);

/// Each returns the new graph, or -1 with nothing left behind.
[[nodiscard]] HandleValue LoadGraphFile(const char* fileName, int flag);
[[nodiscard]] HandleValue LoadGraphFromFileCore(const char* fileName, int ignoredFlag, int mirror, int movieOption);
[[nodiscard]] HandleValue LoadGraphFromFileName(const char16_t* fileName, int ignoredFlag, int mirror, int movieOption);
[[nodiscard]] HandleValue LoadGraphAsBlendGraph(const char* fileName);
[[nodiscard]] HandleValue LoadGraphFromFileWithParams(const void* fileImage, int fileImageSize,
                                                      const void* alphaFileImage, int alphaFileImageSize,
                                                      int ignoredFlag, int mirror);
[[nodiscard]] HandleValue CreateGraphFromBaseImages(const BASEIMAGE* baseImage, const BASEIMAGE* alphaBaseImage,
                                                    int ignoredFlag, int mirror);
[[nodiscard]] HandleValue CreateGraphFromBaseImage(const BASEIMAGE* baseImage);
[[nodiscard]] HandleValue MakeGraphFromBaseImage(const BASEIMAGE* baseImage, const BASEIMAGE* alphaBaseImage,
                                                 int ignoredFlag, int onLoaderThread);
/// A graph of a SoftImage handle's pixels.
[[nodiscard]] HandleValue CreateGraphFromSoftImageHandle(HandleValue softImage);
/// A request built from `settings`: a new graph (its handle), or with `reload` the images into `handle` (0).
/// -1 on failure.
[[nodiscard]] HandleValue CreateGraphFromBaseImageParams(const GraphLoadSettings* settings, int reload,
                                                         HandleValue handle, const BASEIMAGE* baseImage,
                                                         const BASEIMAGE* alphaBaseImage, int ignoredFlag, int mirror,
                                                         int async, int onLoaderThread);
[[nodiscard]] HandleValue CreateGraphFromFileImageParams(const GraphLoadSettings* settings, int reload,
                                                         HandleValue handle, const void* fileImage, int fileImageSize,
                                                         const void* alphaFileImage, int alphaFileImageSize,
                                                         int ignoredFlag, int mirror, int async);

/// Load into an existing graph of the same size; 0 or -1, the graph unchanged on refusal.
[[nodiscard]] int ReloadGraphFromFile(const char* fileName, HandleValue handle, int mirror);
[[nodiscard]] int ReloadGraphFromFileName(const char16_t* fileName, HandleValue handle, int mirror);
[[nodiscard]] int ReloadGraphFromFileImage(const void* fileImage, int fileImageSize, HandleValue handle,
                                           const void* alphaFileImage, int alphaFileImageSize, int ignoredFlag,
                                           int mirror);

[[nodiscard]] HandleValue MakeEmptyGraph(int width, int height, int ignoredFlag);
/// -1 when an alpha channel is asked for in software drawing.
[[nodiscard]] HandleValue MakeRenderTargetGraph(int width, int height, int alpha);

/// Cuts an image file in memory into `count` graphs of width x height, `xCount` per row, into `handles`.
[[nodiscard]] int CreateDivGraphFromFileImage(const void* fileImage, int fileImageSize, int count, int xCount,
                                              int yCount, int width, int height, HandleValue* handles, int ignoredFlag,
                                              int mirror, const void* alphaFileImage, int alphaFileImageSize);
/// With `reload` set the pieces in `divHandles` receive the image, each its own part; otherwise `baseHandle` becomes a
/// graph of the whole image and each piece a sub-graph of it; a new set of no pieces is that graph alone. -1 for a
/// reload of no pieces, and for pieces asked for without handles to hold them.
[[nodiscard]] int CreateDivGraphFromGraphImage(GRAPHLOADPARAM* request, const BASEIMAGE* image,
                                               const BASEIMAGE* alphaImage, int onLoaderThread = 0);
[[nodiscard]] int ReloadDivGraphImage(GRAPHLOADPARAM* request, const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                      int onLoaderThread = 0);
/// The divided load of a request's source into `divCount` pieces: a new set is made into `divHandles` (all -1
/// again on failure), or with `reload` the pieces there receive the image. With `async` (off the loader thread)
/// the load is queued and every piece reads as loading until it has run; a new set whose load then fails is
/// deleted. 0 or -1.
[[nodiscard]] int LoadDivGraphFromLoadParam(GRAPHLOADPARAM* request, int async, int onLoaderThread);

/// The new graph's handle, 0 after a reload, -1 on failure. With `async` (off the loader thread) the load is queued
/// and the graph reads as loading until it has run; a new graph whose load then fails is deleted.
[[nodiscard]] HandleValue CreateGraphFromLoadParam(GRAPHLOADPARAM* request, int async, int onLoaderThread);
struct ASyncLoadJob;
/// The loader-thread body of an asynchronous load.
void RunLoadGraphJob(ASyncLoadJob* job);
/// The loader-thread body of an asynchronous divided load.
void RunLoadDivGraphJob(ASyncLoadJob* job);
[[nodiscard]] int LoadGraphFromLoadParam(GRAPHLOADPARAM* request, int onLoaderThread);
[[nodiscard]] int MakeGraphImageFromBaseImage(const GRAPHCREATEPARAM* createParam, int reload, HandleValue handle,
                                              const BASEIMAGE* baseImage, const BASEIMAGE* alphaBaseImage,
                                              int ignoredFlag, int onLoaderThread);
[[nodiscard]] int SetupGraphForBaseImage(const GRAPHCREATEPARAM* createParam, HandleValue handle,
                                         const BASEIMAGE* baseImage, const BASEIMAGE* alphaBaseImage, int ignoredFlag,
                                         int onLoaderThread);

/// An 8 x 8 all-white graph, made on first use and again after it was deleted.
[[nodiscard]] HandleValue GetWhiteGraph();
/// A 4 x 4 graph of float noise vectors for ambient occlusion, made on first use and again after it was deleted.
[[nodiscard]] HandleValue GetSsaoNoiseGraph();

/// A file name in the API char code as UTF-16; empty for null or a name that does not convert.
[[nodiscard]] std::u16string ApiFileNameToWide(const char* name);

}  // namespace ReZev
