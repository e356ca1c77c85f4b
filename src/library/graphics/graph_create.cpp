#include "library/graphics/graph_create.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "library/base/async_job.h"
#include "library/base/async_load.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/file/file_handle.h"
#include "library/file/path.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graph_movie.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/soft_image.h"
#include "library/image/image_blit.h"
#include "library/text/char_code.h"
#include "library/window/window_control.h"

namespace ReZev {

GraphCreationSettings g_GraphCreationSettings{};

namespace {

constexpr uint32_t kDefaultTransparentColor = 0xFF00FF;
constexpr int kPaletteBits = 8;
constexpr int kFullPathBytes = 2048;
constexpr int kWhiteGraphSide = 8;

HandleValue white_graph = -1;
HandleValue noise_graph = -1;

constexpr int kNoiseGraphSide = 4;
constexpr float kNoiseValues[kNoiseGraphSide * kNoiseGraphSide] = {
    -0.572441f, 0.197599f,  0.575093f,  -0.518323f, -0.267191f, 0.373371f, 0.570049f, 0.168796f,
    -0.400464f, -0.727753f, -0.899124f, -0.234358f, -0.282207f, 0.222607f, 0.469522f, 0.743825f};

/// Makes a kept internal graph of `image` with `settings`; it reads -1 in `slot` once deleted.
[[nodiscard]] HandleValue MakeBuiltInGraph(const GRAPHCREATEPARAM& settings, const BASEIMAGE& image,
                                           HandleValue* slot) {
  const HandleValue handle = CreateHandle(kHandleTypeGraph, 0, -1);
  if (handle < 0) return -1;
  if (MakeGraphImageFromBaseImage(&settings, 0, handle, &image, nullptr, 0, 0) != 0) {
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  *slot = handle;
  (void)SetHandleDeleteNotify(handle, slot);  // fails only for a handle already gone, which has nothing to notify
  (void)SetGraphInternalFlag(handle, 1);      // The graph was made just above.
  return handle;
}

/// The images of one load; those this load decoded are freed with it, and a caller's images that it mirrored
/// are mirrored back.
struct LoadedImages {
  BASEIMAGE colour{}, alpha{};
  const BASEIMAGE* use_colour = nullptr;
  const BASEIMAGE* use_alpha = nullptr;
  bool owned = false;
  bool mirrored_callers = false;
  void MirrorCallers() {
    for (const BASEIMAGE* image : {use_colour, use_alpha}) {
      if (image)
        (void)MirrorBaseImageHorizontal(
            const_cast<BASEIMAGE*>(image));  // A caller's image that cannot be mirrored is used as it is.
    }
  }
  ~LoadedImages() {
    if (mirrored_callers) MirrorCallers();
    if (!owned) return;
    // Frees and clears the record; cannot fail.
    (void)ReleaseBaseImage(&colour);
    if (use_alpha) (void)ReleaseBaseImage(&alpha);
  }
};

[[nodiscard]] std::u16string FullPath(const char16_t* name) {
  char16_t path[kFullPathBytes / sizeof(char16_t)]{};
  // For a log line: a name too long to be made absolute is shown as it was given.
  return MakeFullPath(name, path, sizeof path, nullptr) == 0 ? path : name;
}

[[nodiscard]] bool LoadImagesForGraph(const GRAPHLOADPARAM& request, LoadedImages& images) {
  IMAGELOADPARAM param = request.imageLoad;
  param.transparent_colour_enabled = request.noTransparentColor ? 0 : param.transparent_colour_enabled;
  BASEIMAGE* alpha_out = request.create.noAlphaFile && !request.alphaFileImage ? nullptr : &images.alpha;
  int loaded = -1;
  if (request.fileName) {
    loaded = LoadImageWithAlphaFile(&param, request.fileName, nullptr, 0, kImageFromFile, nullptr, 0,
                                    request.create.noAlphaFile ? -1 : kImageFromFile, &images.colour, alpha_out,
                                    request.mirror);
  } else if (request.fileImage) {
    loaded = LoadImageWithAlphaFile(
        &param, nullptr, request.fileImage, static_cast<size_t>(request.fileImageSize), kImageFromMemory,
        request.alphaFileImage, static_cast<size_t>(request.alphaFileImageSize),
        request.alphaFileImage ? kImageFromMemory : -1, &images.colour, alpha_out, request.mirror);
  } else if (request.baseImage) {
    images.use_colour = request.baseImage;
    images.use_alpha = request.alphaBaseImage;
    if (request.mirror) {
      images.MirrorCallers();
      images.mirrored_callers = true;
    }
    return true;
  }
  if (loaded < 0) return false;
  images.owned = true;
  images.use_colour = &images.colour;
  images.use_alpha = loaded == 0 ? &images.alpha : nullptr;
  return true;
}

[[nodiscard]] bool FileExists(const char16_t* name) {
  const HandleValue file = OpenFileForReadWide(name, 0, 0);
  if (file <= 0) return false;
  (void)DeleteHandle(file);  // the handle goes either way; it fails only when already gone
  return true;
}

void GiveRestoreRecord(const GRAPHLOADPARAM& request, HandleValue handle, HandleValue share, int onLoaderThread) {
  if (request.noKeepRestoreData) return;
  const bool from_base = !request.fileName && !request.fileImage;
  // Without a record the graph is not made again after a device loss; it draws now.
  (void)SetGraphRestoreData(nullptr, handle, request.fileName, nullptr, nullptr, nullptr, request.fileImage,
                            request.fileImageSize, request.alphaFileImage, request.alphaFileImageSize,
                            from_base ? request.baseImage : nullptr, from_base ? request.alphaBaseImage : nullptr,
                            request.mirror, request.imageLoad.premultiplied_alpha, request.noTransparentColor, share,
                            onLoaderThread);
}

[[nodiscard]] HandleValue RunNewGraph(GRAPHLOADPARAM& request) {
  request.reload = 0;
  request.handle = -1;
  return CreateGraphFromLoadParam(&request, GetASyncLoadEnabled(), 0);
}

}  // namespace

void InitGraphCreateParam(GRAPHCREATEPARAM* p) {
  *p = GRAPHCREATEPARAM{};
  p->transparentColor = static_cast<int32_t>(g_GraphCreationSettings.transparentColor);
  p->bitDepth = g_GraphCreationSettings.bitDepth;
  p->oneBitAlpha = g_GraphCreationSettings.noOneBitAlpha ? 0 : 1;
  p->isBlendGraph = g_GraphCreationSettings.blendGraphLoad;
  p->texturePlacement = 1;
  p->depthBuffer = 1;
  p->noAlphaFile = g_GraphicsSystem.noAlphaFile;
  p->noPalette = g_GraphicsSystem.noPalette;
}

void InitRenderTargetCreateParam(GRAPHCREATEPARAM* p, int bitDepth, int alpha) {
  *p = GRAPHCREATEPARAM{};
  p->transparentColor = static_cast<int32_t>(kDefaultTransparentColor);
  p->bitDepth = bitDepth;
  p->alphaChannel = p->drawValidAlpha = alpha;
  p->drawValid = 1;
  p->mipCount = 1;
  p->reservedValue = 1;
  p->noAlphaFile = 1;
}

void InitGraphCreateParamDefault(GRAPHCREATEPARAM* p, int bitDepth, int alpha, int oneBitAlpha) {
  *p = GRAPHCREATEPARAM{};
  p->transparentColor = static_cast<int32_t>(kDefaultTransparentColor);
  p->bitDepth = bitDepth;
  p->alphaChannel = alpha;
  p->oneBitAlpha = oneBitAlpha;
  p->texturePlacement = 1;
  p->mipCount = 1;
  p->reservedValue = 1;
  p->noAlphaFile = 1;
}

void InitGraphLoadParam(GRAPHLOADPARAM* p) {
  *p = GRAPHLOADPARAM{};
  (void)InitImageLoadParam(&p->imageLoad, 0);  // Fills the record; cannot fail.
  InitGraphCreateParam(&p->create);
  p->noTransparentColor = g_GraphicsSystem.noTransparentColor;
  p->handle = p->baseHandle = -1;
}

int SetupGraphForBaseImage(const GRAPHCREATEPARAM* createParam, HandleValue handle, const BASEIMAGE* image,
                           const BASEIMAGE* alpha, int ignoredFlag, int onLoaderThread) {
  (void)ignoredFlag;
  if (!g_GraphicsSystem.started || !image) return -1;
  if (!onLoaderThread) (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  if (alpha && (alpha->width != image->width || alpha->height != image->height)) return -1;
  GRAPHCREATEPARAM settings = *createParam;
  settings.cubeMap = image->cube_face_count == 6;
  const COLORFORMAT& f = image->format;
  const bool palette = f.bytes_per_pixel == 1 && f.red_mask == 0xFF0000 && f.green_mask == 0xFF00 &&
                       f.blue_mask == 0xFF && !(g_HardwareGraphicsReady == 0 && f.alpha_width != 0) && !alpha &&
                       !settings.noPalette && f.channel_count == 0;
  if (f.channel_count && f.channel_bits) {
    settings.channelBits = f.channel_bits;
    if (settings.drawValid) {
      settings.drawValidFloat = f.float_type;
      settings.drawValidChannelCount = f.channel_count;
    } else {
      settings.floatChannels = f.float_type;
      settings.channelCount = f.channel_count;
    }
  }
  const int has_alpha = f.alpha_width != 0 || f.alpha_mask != 0 || (f.channel_count == 4) || alpha ? 1 : 0;
  return SetupGraphHandle(&settings, handle, image->width, image->height, has_alpha, palette ? 1 : 0,
                          palette ? kPaletteBits : 0, f.type, image->mip_map_count > 1 ? image->mip_map_count : -1,
                          onLoaderThread);
}

int MakeGraphImageFromBaseImage(const GRAPHCREATEPARAM* createParam, int reload, HandleValue handle,
                                const BASEIMAGE* image, const BASEIMAGE* alpha, int ignoredFlag, int onLoaderThread) {
  if (!image) return -1;
  (void)UpdateColorFormatUnusedMask(const_cast<COLORFORMAT*>(&image->format));  // Fills the record; cannot fail.
  if (alpha)
    (void)UpdateColorFormatUnusedMask(const_cast<COLORFORMAT*>(&alpha->format));  // Fills the record; cannot fail.
  const int transparent = g_GraphicsSystem.noTransparentColor ? 0 : 1;
  if (reload) {
    // Looked up without waiting: on a loader thread this load is the graph's pending one.
    const GRAPHDATA* graph = GetGraphData(handle, onLoaderThread);
    if (graph == nullptr) return -1;
    const int width = graph->width, height = graph->height;
    if (width != image->width || height != image->height) return -1;
    if (alpha && (alpha->width != width || alpha->height != height)) return -1;
  } else if (SetupGraphForBaseImage(createParam, handle, image, alpha, ignoredFlag, onLoaderThread) != 0) {
    return -1;
  }
  // A graph whose pixels never arrived is not a success.
  return BltBaseImageToGraph(image, alpha, 0, 0, handle, transparent, onLoaderThread) == 0 ? 0 : -1;
}

int LoadGraphFromLoadParam(GRAPHLOADPARAM* request, int onLoaderThread) {
  LoadedImages images;
  if (LoadImagesForGraph(*request, images)) {
    const int result =
        MakeGraphImageFromBaseImage(&request->create, request->reload, request->handle, images.use_colour,
                                    images.use_alpha, request->ignoredFlag, onLoaderThread);
    if (result == 0) GiveRestoreRecord(*request, request->handle, -1, onLoaderThread);
    return result;
  }
  if (request->reload || (!request->fileName && !request->fileImage)) return -1;
  if (request->fileName && !FileExists(request->fileName)) {
    (void)LogPrintfUtf16(u"画像ファイル %s がありません", FullPath(request->fileName).c_str());
    return -1;
  }
  // No image decoder took the file: it may be a movie.
  return SetupMovieGraph(request, onLoaderThread);
}

namespace {

/// Packs what a load job needs: the request, its file name as a full path, and the two image headers (their
/// pixels, like the files in memory, stay the caller's and must outlive the job).
void PackLoadRequest(ASyncJobPacker& job, const GRAPHLOADPARAM& request, const char16_t* fullPath) {
  job.Struct(request);
  job.WideString(fullPath);
  for (const BASEIMAGE* image : {request.baseImage, request.alphaBaseImage}) {
    job.Int(image ? 1 : 0);
    if (image) job.Struct(*image);
  }
}

using LoadRequestPacker = void (*)(ASyncJobPacker& job, const GRAPHLOADPARAM& request, const char16_t* fullPath);

/// Packs `request`, its file name made absolute, into a new loader job that runs `run`, and queues it for
/// `handles`, whose open load steps it closes. False when the name, the job or its place in the queue cannot be had.
[[nodiscard]] bool QueueRequestJob(const GRAPHLOADPARAM& request, std::span<const HandleValue> handles,
                                   LoadRequestPacker pack, void (*run)(ASyncLoadJob* job)) {
  char16_t full_path[kFullPathBytes / sizeof(char16_t)]{};
  const char16_t* name = request.fileName ? full_path : nullptr;
  const bool named = !request.fileName || MakeFullPath(request.fileName, full_path, sizeof full_path, nullptr) == 0;
  // A name that cannot be made absolute gives no job, which the queue refuses like one that cannot be made.
  ASyncLoadJob* job =
      named ? MakeASyncLoadJob(run, [&](ASyncJobPacker& fields) { pack(fields, request, name); }) : nullptr;
  return QueueHandleASyncJob(handles, job);
}

/// Queues the load of `request` for a loader thread; the graph reads as loading until the job has run.
[[nodiscard]] bool QueueLoadJob(const GRAPHLOADPARAM& request) {
  return QueueRequestJob(request, std::span{&request.handle, 1}, PackLoadRequest, RunLoadGraphJob);
}

}  // namespace

namespace {

/// The request packed by `PackLoadRequest`, its file name and image records pointing into the job and `images`.
void UnpackLoadRequest(ASyncJobReader& job, GRAPHLOADPARAM& request, BASEIMAGE (&images)[2]) {
  request = job.Struct<GRAPHLOADPARAM>();
  request.fileName = job.WideString();
  const BASEIMAGE** slots[2] = {&request.baseImage, &request.alphaBaseImage};
  for (int i = 0; i < 2; ++i) {
    *slots[i] = nullptr;
    if (job.Int() == 0) continue;
    images[i] = job.Struct<BASEIMAGE>();
    *slots[i] = &images[i];
  }
}

}  // namespace

void RunLoadGraphJob(ASyncLoadJob* job) {
  ASyncJobReader fields{job};
  GRAPHLOADPARAM request;
  BASEIMAGE images[2]{};
  UnpackLoadRequest(fields, request, images);
  const int result = LoadGraphFromLoadParam(&request, 1);
  EndHandleASyncJob(request.handle, result, result != 0 && !request.reload);
}

HandleValue CreateGraphFromLoadParam(GRAPHLOADPARAM* request, int async, int onLoaderThread) {
  if (!onLoaderThread) (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  const bool queued = async && !onLoaderThread;
  if (request->reload) {
    if (IsHandleASyncLoading(request->handle) == 1) return -1;
    if (queued) {
      // The graph reads as loading from here on, so that a job that ends early cannot leave it ready too soon.
      if (AttachHandleASyncJob(request->handle, -1) != 0) return -1;
      return QueueLoadJob(*request) ? 0 : -1;
    }
    return LoadGraphFromLoadParam(request, onLoaderThread) == 0 ? 0 : -1;
  }
  request->handle = CreateHandle(kHandleTypeGraph, queued ? 1 : 0, -1);
  if (request->handle < 0) return -1;
  if (queued ? QueueLoadJob(*request) : LoadGraphFromLoadParam(request, onLoaderThread) == 0) return request->handle;
  (void)DeleteHandle(request->handle);  // the handle goes either way; it fails only when already gone
  request->handle = -1;
  return -1;
}

HandleValue LoadGraphFromFileName(const char16_t* fileName, int ignoredFlag, int mirror, int movieOption) {
  if (!fileName) return -1;
  GRAPHLOADPARAM request;
  InitGraphLoadParam(&request);
  request.fileName = fileName;
  request.ignoredFlag = ignoredFlag;
  request.mirror = mirror;
  request.movieOption = movieOption;
  return RunNewGraph(request);
}

HandleValue LoadGraphFromFileCore(const char* fileName, int ignoredFlag, int mirror, int movieOption) {
  if (!fileName) return -1;
  const std::u16string wide = ApiFileNameToWide(fileName);
  return LoadGraphFromFileName(wide.c_str(), ignoredFlag, mirror, movieOption);
}

HandleValue LoadGraphFile(const char* fileName, int flag) { return LoadGraphFromFileCore(fileName, !flag, 0, 0); }

HandleValue LoadGraphAsBlendGraph(const char* fileName) {
  const int saved = g_GraphCreationSettings.blendGraphLoad;
  g_GraphCreationSettings.blendGraphLoad = 1;
  const HandleValue graph = LoadGraphFromFileCore(fileName, 1, 0, 0);
  g_GraphCreationSettings.blendGraphLoad = saved;
  return graph;
}

HandleValue LoadGraphFromFileWithParams(const void* fileImage, int fileImageSize, const void* alphaFileImage,
                                        int alphaFileImageSize, int ignoredFlag, int mirror) {
  if (!fileImage || fileImageSize <= 0) return -1;
  GRAPHLOADPARAM request;
  InitGraphLoadParam(&request);
  request.fileImage = fileImage;
  request.fileImageSize = fileImageSize;
  request.alphaFileImage = alphaFileImage && alphaFileImageSize > 0 ? alphaFileImage : nullptr;
  request.alphaFileImageSize = alphaFileImage ? std::max(alphaFileImageSize, 0) : 0;
  request.ignoredFlag = ignoredFlag;
  request.mirror = mirror;
  return RunNewGraph(request);
}

HandleValue CreateGraphFromBaseImages(const BASEIMAGE* baseImage, const BASEIMAGE* alphaBaseImage, int ignoredFlag,
                                      int mirror) {
  if (!baseImage) return -1;
  GRAPHLOADPARAM request;
  InitGraphLoadParam(&request);
  request.baseImage = baseImage;
  request.alphaBaseImage = alphaBaseImage;
  request.ignoredFlag = ignoredFlag;
  request.mirror = mirror;
  return RunNewGraph(request);
}

HandleValue CreateGraphFromBaseImage(const BASEIMAGE* baseImage) {
  return CreateGraphFromBaseImages(baseImage, nullptr, 1, 0);
}

HandleValue MakeGraphFromBaseImage(const BASEIMAGE* baseImage, const BASEIMAGE* alphaBaseImage, int ignoredFlag,
                                   int onLoaderThread) {
  if (!onLoaderThread) (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  const HandleValue handle = CreateHandle(kHandleTypeGraph, 0, -1);
  if (handle < 0) return -1;
  GRAPHCREATEPARAM settings;
  InitGraphCreateParam(&settings);
  if (MakeGraphImageFromBaseImage(&settings, 0, handle, baseImage, alphaBaseImage, ignoredFlag, onLoaderThread) != 0) {
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  return handle;
}

int ReloadGraphFromFileName(const char16_t* fileName, HandleValue handle, int mirror) {
  if (!fileName || !IsValidGraphHandle(handle)) return -1;
  GRAPHLOADPARAM request;
  InitGraphLoadParam(&request);
  request.fileName = fileName;
  request.reload = 1;
  request.handle = handle;
  request.ignoredFlag = 1;
  request.mirror = mirror;
  return CreateGraphFromLoadParam(&request, 0, 0) == 0 ? 0 : -1;
}

int ReloadGraphFromFile(const char* fileName, HandleValue handle, int mirror) {
  if (!fileName) return -1;
  const std::u16string wide = ApiFileNameToWide(fileName);
  return ReloadGraphFromFileName(wide.c_str(), handle, mirror);
}

int ReloadGraphFromFileImage(const void* fileImage, int fileImageSize, HandleValue handle, const void* alphaFileImage,
                             int alphaFileImageSize, int ignoredFlag, int mirror) {
  if (!fileImage || fileImageSize <= 0 || !IsValidGraphHandle(handle)) return -1;
  GRAPHLOADPARAM request;
  InitGraphLoadParam(&request);
  request.fileImage = fileImage;
  request.fileImageSize = fileImageSize;
  request.alphaFileImage = alphaFileImage && alphaFileImageSize > 0 ? alphaFileImage : nullptr;
  request.alphaFileImageSize = alphaFileImage ? std::max(alphaFileImageSize, 0) : 0;
  request.reload = 1;
  request.handle = handle;
  request.ignoredFlag = ignoredFlag;
  request.mirror = mirror;
  return CreateGraphFromLoadParam(&request, 0, 0) == 0 ? 0 : -1;
}

HandleValue MakeEmptyGraph(int width, int height, int ignoredFlag) {
  GRAPHCREATEPARAM settings;
  InitGraphCreateParam(&settings);
  return CreateEmptyGraphHandle(&settings, width, height, ignoredFlag, 0, 0, 0, 0);
}

HandleValue MakeRenderTargetGraph(int width, int height, int alpha) {
  if (alpha && !g_HardwareGraphicsReady) return -1;
  GRAPHCREATEPARAM settings;
  InitGraphCreateParam(&settings);
  settings.drawValid = 1;
  settings.drawValidAlpha = alpha;
  return CreateEmptyGraphHandle(&settings, width, height, 0, 0, 0, 0, 0);
}

namespace {

/// The steps between pieces; 0 in the request means the piece size.
struct DivSteps {
  int x, y;
  float xf, yf;
};

/// False when the grid of `divXCount` x `divYCount` cannot hold `divCount` pieces, or when pieces are asked for and
/// there are no handles to hold them. A request of no pieces holds: a new set of none is the whole image's graph alone.
[[nodiscard]] bool GridHoldsPieces(const GRAPHLOADPARAM& r) {
  return r.divXCount > 0 && int64_t{r.divXCount} * r.divYCount >= r.divCount &&
         (r.divCount <= 0 || r.divHandles != nullptr);
}

/// A reload gives the image to pieces that are there, starting with the first: a request of none has nothing to give
/// it to.
[[nodiscard]] bool ReloadHoldsPieces(const GRAPHLOADPARAM& r) { return r.divCount > 0 && GridHoldsPieces(r); }

[[nodiscard]] DivSteps StepsOf(const GRAPHLOADPARAM& r) {
  return {r.divXStep ? r.divXStep : r.divWidth, r.divYStep ? r.divYStep : r.divHeight,
          r.divXStepF != 0 ? r.divXStepF : r.divWidthF, r.divYStepF != 0 ? r.divYStepF : r.divHeightF};
}

}  // namespace

int ReloadDivGraphImage(GRAPHLOADPARAM* r, const BASEIMAGE* image, const BASEIMAGE* alpha, int onLoaderThread) {
  if (!image || !ReloadHoldsPieces(*r) || !g_GraphicsSystem.started) return -1;
  const DivSteps step = StepsOf(*r);
  const GRAPHORIG* shared = nullptr;
  bool one_image = true;
  for (int i = 0; i < r->divCount; ++i) {
    GRAPHDATA* piece = GetGraphData(r->divHandles[i], onLoaderThread);
    if (!piece || !piece->orig) return -1;
    const int column = i % r->divXCount, row = i / r->divXCount;
    const int x_index = r->mirror ? r->divXCount - 1 - column : column;
    piece->imageOffsetX = HeldPlace(int64_t{step.x} * x_index);
    piece->imageOffsetY = HeldPlace(int64_t{step.y} * row);
    piece->imageOffsetXF = step.xf * static_cast<float>(x_index);
    piece->imageOffsetYF = step.yf * static_cast<float>(row);
    if (i == 0) shared = piece->orig;
    one_image = one_image && piece->orig == shared;
  }
  const int transparent = r->noTransparentColor ? 0 : 1;
  const int blend = shared->format.blendGraphFlag;
  if (one_image) {
    const int whole[4] = {0, 0, image->width, image->height};
    return BltBmpOrBaseImageToGraph3(whole, 0, 0, r->divHandles[0], image, alpha, blend, transparent,
                                     kTransferIntoWholeImage, onLoaderThread) == 0
               ? 0
               : -1;
  }
  for (int i = 0; i < r->divCount; ++i) {
    const GRAPHDATA* piece = GetGraphData(r->divHandles[i], onLoaderThread);
    const int rect[4] = {piece->imageOffsetX, piece->imageOffsetY,
                         HeldPlace(int64_t{piece->imageOffsetX} + piece->width),
                         HeldPlace(int64_t{piece->imageOffsetY} + piece->height)};
    if (BltBmpOrBaseImageToGraph3(rect, 0, 0, r->divHandles[i], image, alpha, blend, transparent, kTransferIntoGraph,
                                  onLoaderThread) != 0)
      return -1;
  }
  return 0;
}

int CreateDivGraphFromGraphImage(GRAPHLOADPARAM* r, const BASEIMAGE* image, const BASEIMAGE* alpha,
                                 int onLoaderThread) {
  if (!image || !GridHoldsPieces(*r)) return -1;
  const DivSteps steps = StepsOf(*r);
  const int x_step = steps.x, y_step = steps.y;
  const float x_step_f = steps.xf, y_step_f = steps.yf;
  if (r->reload) {
    (void)UpdateColorFormatUnusedMask(const_cast<COLORFORMAT*>(&image->format));  // Fills the record; cannot fail.
    if (alpha)
      (void)UpdateColorFormatUnusedMask(const_cast<COLORFORMAT*>(&alpha->format));  // Fills the record; cannot fail.
    if (!ReloadHoldsPieces(*r) || GetGraphData(r->divHandles[0], onLoaderThread) == nullptr) return -1;
    if (image->width < int64_t{x_step} * r->divXCount || image->height < int64_t{y_step} * r->divYCount) return -1;
    if (alpha && (alpha->width != image->width || alpha->height != image->height)) return -1;
    return ReloadDivGraphImage(r, image, alpha, onLoaderThread);
  }
  if (MakeGraphImageFromBaseImage(&r->create, 0, r->baseHandle, image, alpha, r->ignoredFlag, onLoaderThread) != 0) {
    return -1;
  }
  const int64_t origin = r->mirror ? int64_t{x_step} * (r->divXCount - 1) : 0;
  const float origin_f = r->mirror ? x_step_f * static_cast<float>(r->divXCount - 1) : 0;
  const int64_t step = r->mirror ? -int64_t{x_step} : x_step;
  const float step_f = r->mirror ? -x_step_f : x_step_f;
  int piece = 0;
  for (int row = 0; row < r->divYCount && piece < r->divCount; ++row) {
    for (int column = 0; column < r->divXCount && piece < r->divCount; ++column, ++piece) {
      const int64_t x = origin + step * column;
      const float xf = origin_f + step_f * static_cast<float>(column);
      if (x + x_step > image->width || int64_t{row + 1} * y_step > image->height) {
        (void)LogWriteUtf16(
            u"グラフィックの分割に失敗しました。分割後の総サイズが分割元の画像よりも大きい指定になってしまっています。"
            u" in CreateDivGraphFromGraphImage\n");
        return -1;
      }
      if (SetupSubGraph(r->divHandles[piece], r->divUseFloat, HeldPlace(x), xf, HeldPlace(int64_t{row} * y_step),
                        static_cast<float>(row) * y_step_f, r->divWidth, r->divWidthF, r->divHeight, r->divHeightF,
                        r->baseHandle, onLoaderThread) != 0) {
        (void)LogWriteUtf16(u"グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n");
        return -1;
      }
    }
  }
  return 0;
}

namespace {

/// The pieces of a divided request, then its whole-image graph when the request makes a new set.
[[nodiscard]] std::vector<HandleValue> DivHandlesOf(const GRAPHLOADPARAM& r) {
  std::vector<HandleValue> handles(r.divHandles, r.divHandles + r.divCount);
  if (!r.reload) handles.push_back(r.baseHandle);
  return handles;
}

/// Loads the images of a divided request and cuts them; the first piece keeps the restore record, the others share
/// it.
[[nodiscard]] int LoadDivGraphImages(GRAPHLOADPARAM& r, int onLoaderThread) {
  LoadedImages images;
  if (!LoadImagesForGraph(r, images)) {
    if (r.fileName) (void)LogPrintfUtf16(u"画像ファイル %s のロードに失敗しました", FullPath(r.fileName).c_str());
    return -1;
  }
  if (CreateDivGraphFromGraphImage(&r, images.use_colour, images.use_alpha, onLoaderThread) != 0) {
    if (r.fileName) (void)LogPrintfUtf16(u"画像ファイル %s の分割読み込みに失敗しました", FullPath(r.fileName).c_str());
    return -1;
  }
  GiveRestoreRecord(r, r.divHandles[0], -1, onLoaderThread);
  for (int i = 1; i < r.divCount; ++i) GiveRestoreRecord(r, r.divHandles[i], r.divHandles[0], onLoaderThread);
  return 0;
}

void PackDivLoadRequest(ASyncJobPacker& job, const GRAPHLOADPARAM& request, const char16_t* fullPath) {
  PackLoadRequest(job, request, fullPath);
  for (int i = 0; i < request.divCount; ++i) job.Int(request.divHandles[i]);
}

/// Queues a divided load; every piece (and a new set's whole-image graph) reads as loading until the job has run.
[[nodiscard]] bool QueueDivLoadJob(const GRAPHLOADPARAM& request) {
  return QueueRequestJob(request, DivHandlesOf(request), PackDivLoadRequest, RunLoadDivGraphJob);
}

}  // namespace

void RunLoadDivGraphJob(ASyncLoadJob* job) {
  ASyncJobReader fields{job};
  GRAPHLOADPARAM request;
  BASEIMAGE images[2]{};
  UnpackLoadRequest(fields, request, images);
  std::vector<HandleValue> pieces(static_cast<size_t>(std::max(request.divCount, 0)));
  for (HandleValue& piece : pieces) piece = fields.Int();
  request.divHandles = pieces.data();
  const int result = LoadDivGraphImages(request, 1);
  if (request.reload) {
    for (const HandleValue handle : pieces) EndHandleASyncJob(handle, result, false);
    return;
  }
  // The whole-image graph goes first (the pieces keep the shared image alive), and the pieces of a set that failed
  // go each with its last load step: whoever waits for a piece finds the set as it stays.
  EndHandleASyncJob(request.baseHandle, result, true);
  for (const HandleValue handle : pieces) EndHandleASyncJob(handle, result, result != 0);
}

int LoadDivGraphFromLoadParam(GRAPHLOADPARAM* request, int async, int onLoaderThread) {
  GRAPHLOADPARAM& r = *request;
  if (!onLoaderThread) (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  if (r.divCount <= 0 || !r.divHandles) return -1;
  HandleValue* handles = r.divHandles;
  const int count = r.divCount;
  const bool queued = async && !onLoaderThread;
  if (r.reload) {
    for (int i = 0; i < count; ++i) {
      if (IsHandleASyncLoading(handles[i]) == 1) return -1;
    }
  }
  const auto fail = [&] {
    if (r.reload) return -1;
    for (int i = 0; i < count; ++i) {
      if (handles[i] >= 0)
        (void)DeleteHandle(handles[i]);  // the handle goes either way; it fails only when already gone
      handles[i] = -1;
    }
    if (r.baseHandle >= 0)
      (void)DeleteHandle(r.baseHandle);  // the handle goes either way; it fails only when already gone
    r.baseHandle = -1;
    return -1;
  };
  if (!r.reload) {
    // Made ready: a set that runs out of handles part-way deletes what it made, which a handle still loading would
    // make it wait for.
    std::fill(handles, handles + count, -1);
    r.baseHandle = -1;
    for (int i = 0; i < count; ++i) {
      handles[i] = CreateHandle(kHandleTypeGraph, 0, -1);
      if (handles[i] < 0) return fail();
    }
    r.baseHandle = CreateHandle(kHandleTypeGraph, 0, -1);
    if (r.baseHandle < 0) return fail();
  }
  if (queued) {
    // Loading from here on, so that a job that ends early cannot leave a piece ready too soon.
    for (const HandleValue handle : DivHandlesOf(r))
      (void)AttachHandleASyncJob(handle, -1);  // refused only by a piece already gone, which its job skips too
    return QueueDivLoadJob(r) ? 0 : fail();
  }
  if (LoadDivGraphImages(r, onLoaderThread) != 0) return fail();
  if (!r.reload) {
    // the handle goes either way; it fails only when already gone
    (void)DeleteHandle(r.baseHandle);  // The pieces keep the shared image alive.
    r.baseHandle = -1;
  }
  return 0;
}

HandleValue GetWhiteGraph() {
  if (white_graph >= 0 && IsValidGraphHandle(white_graph)) return white_graph;
  BASEIMAGE white{};
  if (CreateARGB8BaseImage(kWhiteGraphSide, kWhiteGraphSide, &white) != 0) return -1;
  std::memset(white.pixels, 0xFF, static_cast<size_t>(white.pitch) * kWhiteGraphSide);
  // Made at 32 bits: a 16-bit texture with alpha reads back each channel's four bits as 0xF0, not white.
  GRAPHCREATEPARAM settings;
  InitGraphCreateParamDefault(&settings, 32, 1, 0);
  const HandleValue handle = MakeBuiltInGraph(settings, white, &white_graph);
  (void)ReleaseBaseImage(&white);  // Frees and clears the record; cannot fail.
  return handle;
}

HandleValue GetSsaoNoiseGraph() {
  if (noise_graph >= 0 && IsValidGraphHandle(noise_graph)) return noise_graph;
  BASEIMAGE noise{};
  if (CreateRGBAF32BaseImage(kNoiseGraphSide, kNoiseGraphSide, &noise) != 0) return -1;
  for (int y = 0; y < kNoiseGraphSide; ++y) {
    auto* row =
        reinterpret_cast<float*>(static_cast<std::byte*>(noise.pixels) + static_cast<ptrdiff_t>(y) * noise.pitch);
    for (int x = 0; x < kNoiseGraphSide; ++x) {
      const float v = kNoiseValues[y * kNoiseGraphSide + x];
      row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = v;
      row[x * 4 + 3] = 1.0f;
    }
  }
  GRAPHCREATEPARAM settings;
  InitGraphCreateParamDefault(&settings, 32, 1, 0);
  settings.alphaChannel = 0;
  settings.oneBitAlpha = 0;
  settings.floatChannels = 1;
  settings.channelCount = 4;
  settings.channelBits = 32;
  const HandleValue handle = MakeBuiltInGraph(settings, noise, &noise_graph);
  (void)ReleaseBaseImage(&noise);  // Frees and clears the record; cannot fail.
  return handle;
}

HandleValue CreateGraphFromSoftImageHandle(HandleValue softImage) {
  const BASEIMAGE* image = GetSoftImageBaseImage(softImage);
  if (image == nullptr) return -1;
  return CreateGraphFromBaseImage(image);
}

namespace {

void ApplyLoadSettings(GRAPHLOADPARAM& request, const GraphLoadSettings& settings) {
  request.imageLoad = settings.imageLoad;
  request.create = settings.create;
  request.noTransparentColor = settings.noTransparentColor;
  request.noKeepRestoreData = settings.noKeepRestoreData;
}

}  // namespace

void InitGraphLoadSettings(GraphLoadSettings* settings) {
  GRAPHLOADPARAM request;
  InitGraphLoadParam(&request);
  *settings = {request.imageLoad, request.create, request.noTransparentColor, request.noKeepRestoreData};
}

namespace {

/// The divided load of an image file in memory, from a given settings block.
[[nodiscard]] int CreateDivGraphFromFileImageParams(const GraphLoadSettings& settings, const void* fileImage,
                                                    int fileImageSize, int count, int xCount, int yCount, int width,
                                                    int height, HandleValue* handles, int ignoredFlag, int mirror,
                                                    const void* alphaFileImage, int alphaFileImageSize, int async) {
  GRAPHLOADPARAM request;
  InitGraphLoadParam(&request);
  ApplyLoadSettings(request, settings);
  request.fileImage = fileImage;
  request.fileImageSize = fileImageSize;
  request.alphaFileImage = alphaFileImage && alphaFileImageSize > 0 ? alphaFileImage : nullptr;
  request.alphaFileImageSize = alphaFileImage ? std::max(alphaFileImageSize, 0) : 0;
  request.divCount = count;
  request.divXCount = xCount;
  request.divYCount = yCount;
  request.divWidth = width;
  request.divHeight = height;
  request.divWidthF = static_cast<float>(width);
  request.divHeightF = static_cast<float>(height);
  request.divHandles = handles;
  request.ignoredFlag = ignoredFlag;
  request.mirror = mirror;
  return LoadDivGraphFromLoadParam(&request, async, 0);
}

}  // namespace

int CreateDivGraphFromFileImage(const void* fileImage, int fileImageSize, int count, int xCount, int yCount, int width,
                                int height, HandleValue* handles, int ignoredFlag, int mirror,
                                const void* alphaFileImage, int alphaFileImageSize) {
  if (!fileImage || fileImageSize <= 0 || !handles || count <= 0 || width <= 0 || height <= 0) return -1;
  GraphLoadSettings settings;
  InitGraphLoadSettings(&settings);
  return CreateDivGraphFromFileImageParams(settings, fileImage, fileImageSize, count, xCount, yCount, width, height,
                                           handles, ignoredFlag, mirror, alphaFileImage, alphaFileImageSize,
                                           GetASyncLoadEnabled());
}

HandleValue CreateGraphFromBaseImageParams(const GraphLoadSettings* settings, int reload, HandleValue handle,
                                           const BASEIMAGE* baseImage, const BASEIMAGE* alphaBaseImage, int ignoredFlag,
                                           int mirror, int async, int onLoaderThread) {
  if (!settings || !baseImage) return -1;
  GRAPHLOADPARAM request;
  InitGraphLoadParam(&request);
  ApplyLoadSettings(request, *settings);
  request.reload = reload;
  request.handle = reload ? handle : -1;
  request.baseImage = baseImage;
  request.alphaBaseImage = alphaBaseImage;
  request.ignoredFlag = ignoredFlag;
  request.mirror = mirror;
  return CreateGraphFromLoadParam(&request, async, onLoaderThread);
}

HandleValue CreateGraphFromFileImageParams(const GraphLoadSettings* settings, int reload, HandleValue handle,
                                           const void* fileImage, int fileImageSize, const void* alphaFileImage,
                                           int alphaFileImageSize, int ignoredFlag, int mirror, int async) {
  if (!settings || !fileImage || fileImageSize <= 0) return -1;
  GRAPHLOADPARAM request;
  InitGraphLoadParam(&request);
  ApplyLoadSettings(request, *settings);
  request.reload = reload;
  request.handle = reload ? handle : -1;
  request.fileImage = fileImage;
  request.fileImageSize = fileImageSize;
  request.alphaFileImage = alphaFileImage && alphaFileImageSize > 0 ? alphaFileImage : nullptr;
  request.alphaFileImageSize = request.alphaFileImage ? alphaFileImageSize : 0;
  request.ignoredFlag = ignoredFlag;
  request.mirror = mirror;
  return CreateGraphFromLoadParam(&request, async, 0);
}

std::u16string ApiFileNameToWide(const char* name) {
  if (!name) return {};
  const int bytes =
      ConvertCharCodeString(name, -1, GetApiCharCode(), nullptr, INT_MAX, kCharCodeUtf16Le);  // Unbounded: measuring.
  if (bytes <= 0) return {};
  std::u16string wide(static_cast<size_t>(bytes) / sizeof(char16_t), u'\0');
  (void)ConvertCharCodeString(name, -1, GetApiCharCode(), wide.data(), bytes,
                              kCharCodeUtf16Le);  // Room measured above.
  wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
  return wide;
}

}  // namespace ReZev
