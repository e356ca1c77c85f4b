#include "library/filter/graph_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "library/filter/filter_colours.h"
#include "library/filter/filter_frame.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/graphics/shadow_map.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"

namespace ReZev {
namespace {

GraphFilterMovieAdvance g_MovieAdvance = nullptr;

// Owns an ARGB8 image for the length of one filter pass.
class WorkImage {
 public:
  WorkImage() = default;
  WorkImage(const WorkImage&) = delete;
  WorkImage& operator=(const WorkImage&) = delete;
  ~WorkImage() {
    if (image_.pixels) (void)ReleaseBaseImage(&image_);  // Frees and clears the record; cannot fail.
  }
  bool Create(int width, int height) { return CreateARGB8BaseImage(width, height, &image_) == 0; }
  BASEIMAGE& Image() { return image_; }
  PixelView View() { return {static_cast<uint8_t*>(image_.pixels), image_.width, image_.height, image_.pitch}; }

 private:
  BASEIMAGE image_{};
};

// A graph, a shadow map or the screen, with its size; `valid` false for anything else.
struct Target {
  bool valid = false;
  int width = 0, height = 0;
};

Target Resolve(int handle, bool screenAllowed) {
  Target t;
  if (handle == kFilterScreen) {
    t.valid = screenAllowed && GetMainScreenSizeSetting(&t.width, &t.height) == 0;
    return t;
  }
  if (GRAPHDATA* graph = GetGraphData(handle)) {
    // A movie's graph shows the frame of the present time.
    if (graph->orig && graph->orig->movieHandle >= 0 && g_MovieAdvance) g_MovieAdvance(graph->orig->movieHandle, 0);
    t.valid = GetGraphDimensions(handle, &t.width, &t.height) == 0;
    return t;
  }
  if (const SHADOWMAPDATA* shadow = GetShadowMapData(handle); shadow && shadow->width > 0) {
    t.valid = true;
    t.width = shadow->width, t.height = shadow->height;
  }
  return t;
}

// Plain 32-bit pixels with the colour bytes where the work images keep them: rows copy as they stand.
bool SameColourBytes(const COLORFORMAT& f) {
  return f.type == 0 && f.bytes_per_pixel == 4 && f.red_mask == 0xFF0000u && f.green_mask == 0xFF00u &&
         f.blue_mask == 0xFFu && f.alpha_mask == 0xFF000000u;
}

uint32_t* RowOf(const BASEIMAGE& image, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch);
}

// Copies one locked rectangle into `out` at (atX, atY).
[[nodiscard]] bool CopyLocked(const int rect[4], int handle, int tile, BASEIMAGE& out, int atX, int atY) {
  BASEIMAGE locked{};
  if (LockGraphToBaseImage(rect, &locked, handle, 0, 0, 1, tile) != 0) return false;
  const int width = rect[2] - rect[0];
  const bool direct = SameColourBytes(locked.format);
  // Pixels of a format without alpha are opaque.
  const uint32_t opaque = locked.format.alpha_width == 0 ? 0xFF000000u : 0u;
  for (int y = 0; y < rect[3] - rect[1]; ++y) {
    uint32_t* row = RowOf(out, atY + y) + atX;
    if (direct)
      std::memcpy(row, RowOf(locked, y), static_cast<size_t>(width) * 4);
    else
      for (int x = 0; x < width; ++x) row[x] = GetBaseImagePixelARGB(&locked, x, y) | opaque;
  }
  (void)UnlockGraphBaseImage();  // Closing the lock cannot fail.
  return true;
}

// Copies (x1, y1)-(x2, y2) of a graph or the screen into `image`, made at the rectangle's size. A graph held as
// several textures is read tile by tile. Shadow maps have no pixels to read in software.
[[nodiscard]] bool GraphFilter_ReadGraphToBaseImage(int handle, WorkImage& image, const int rect[4]) {
  if (!image.Create(rect[2] - rect[0], rect[3] - rect[1])) return false;
  if (handle == kFilterScreen) return CopyLocked(rect, handle, 0, image.Image(), 0, 0);
  GRAPHDATA* graph = GetGraphData(handle);
  if (!graph || !graph->orig) return false;
  const GRAPHORIG* orig = graph->orig;
  if (!orig->format.textureFlag || orig->tileCount <= 1) return CopyLocked(rect, handle, 0, image.Image(), 0, 0);
  for (int i = 0; i < orig->tileCount; ++i) {
    const GRAPHTEXTILE& tile = orig->tiles[i];
    // The tile in the graph's own coordinates.
    const int tx1 = tile.x - graph->x, ty1 = tile.y - graph->y;
    const int part[4] = {std::max(rect[0], tx1), std::max(rect[1], ty1), std::min(rect[2], tx1 + tile.usedWidth),
                         std::min(rect[3], ty1 + tile.usedHeight)};
    if (part[2] <= part[0] || part[3] <= part[1]) continue;
    if (!CopyLocked(part, handle, i, image.Image(), part[0] - rect[0], part[1] - rect[1])) return false;
  }
  return true;
}

// Stores the image at (destX, destY): into a graph by transfer, into the screen by writing its pixels (the
// software screen draws nothing in the copy blend mode, so the pixels are put there directly).
[[nodiscard]] bool WriteRect(int handle, int destX, int destY, WorkImage& image) {
  BASEIMAGE& in = image.Image();
  if (handle != kFilterScreen) {
    if (!IsValidGraphHandle(handle)) return false;
    const int rect[4] = {0, 0, in.width, in.height};
    return BltBmpOrBaseImageToGraph3(rect, destX, destY, handle, &in, nullptr, 0, 0, 0, 0) == 0;
  }
  const int rect[4] = {destX, destY, destX + in.width, destY + in.height};
  BASEIMAGE locked{};
  if (LockGraphToBaseImage(rect, &locked, kFilterScreen, 0, 0, 0, 0) != 0) return false;
  if (SameColourBytes(locked.format)) {
    for (int y = 0; y < in.height; ++y) std::memcpy(RowOf(locked, y), RowOf(in, y), static_cast<size_t>(in.width) * 4);
    (void)UnlockGraphBaseImage();  // Closing the lock cannot fail.
    return true;
  }
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      const uint32_t p = GetBaseImagePixelARGB(&in, x, y);
      (void)SetBaseImagePixel(&locked, x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF,
                              p >> 24);  // Inside the image.
    }
  (void)UnlockGraphBaseImage();  // Closing the lock cannot fail.
  return true;
}

// Clears (x, y, width, height) of a graph to blue, green, red and alpha 0 by transferring a cleared image into it,
// so that the clear replaces the pixels whatever blend settings the software fill would draw in.
[[nodiscard]] bool ClearRect(int handle, int x, int y, int width, int height) {
  WorkImage cleared;
  if (!cleared.Create(width, height)) return false;
  BASEIMAGE& image = cleared.Image();
  for (int row = 0; row < height; ++row) std::memset(RowOf(image, row), 0, static_cast<size_t>(width) * 4);
  return WriteRect(handle, x, y, cleared);
}

constexpr int kCompareLess = 2, kCompareGreater = 5;

// The images of one software pass: the source rectangle, the blend graph's same rectangle, and the result.
struct SoftPass {
  explicit SoftPass(const GRAPHFILTERINFO& passInfo) : info(passInfo) {}
  const GRAPHFILTERINFO& info;
  WorkImage source, blend, result;
};

// Reads the pass's images. `fresh` makes a new result image, of `width` x `height` when both are 0 or more and of
// the rectangle's size otherwise; without it the result starts as the destination's pixels. False when an image
// cannot be had.
[[nodiscard]] bool GraphFilter_SoftBegin(SoftPass& pass, bool fresh, int width = -1, int height = -1) {
  const GRAPHFILTERINFO& info = pass.info;
  if (width < 0 || height < 0) width = info.x2 - info.x1, height = info.y2 - info.y1;
  const PassRect r = GraphFilterPassSourceRect(info);
  const int rect[4] = {r.x1, r.y1, r.x2, r.y2};
  if (!GraphFilter_ReadGraphToBaseImage(info.passSource, pass.source, rect)) return false;
  if (info.blend && !GraphFilter_ReadGraphToBaseImage(info.blendGraph, pass.blend, rect)) return false;
  if (fresh) return pass.result.Create(width, height);
  const int destRect[4] = {info.destX, info.destY, info.destX + width, info.destY + height};
  return GraphFilter_ReadGraphToBaseImage(info.passDestination, pass.result, destRect);
}

// Writes the result at (destX, destY): 0, or -1 when it cannot be written.
[[nodiscard]] int GraphFilter_SoftEnd(SoftPass& pass) {
  return WriteRect(pass.info.passDestination, pass.info.destX, pass.info.destY, pass.result) ? 0 : -1;
}

// The body of a filter whose software form maps the source image to a fresh result image.
template <typename Work>
[[nodiscard]] int SoftBody(const GRAPHFILTERINFO& info, Work work) {
  SoftPass pass(info);
  if (!GraphFilter_SoftBegin(pass, true)) return -1;
  work(pass.source.View(), pass.result.View());
  return GraphFilter_SoftEnd(pass);
}

bool ShadersInUse() { return g_GraphicsCore.GraphicsShaderValid == 1; }

// The body arguments of a colour code and an alpha, as four floats 0 .. 1.
void CodeColour(int code, int alpha, float* rgba) {
  int red = 0, green = 0, blue = 0;
  (void)GetColorComponents(static_cast<uint32_t>(code), &red, &green, &blue);  // Splits the colour; cannot fail.
  rgba[0] = red / 255.0f, rgba[1] = green / 255.0f, rgba[2] = blue / 255.0f, rgba[3] = alpha / 255.0f;
}

// The 256 colours of a gradient graph's first row, reversed on request and premultiplied for premultiplied images;
// false when it cannot be read.
[[nodiscard]] bool GradientTable(int graph, bool reverse, bool premultiplied, uint32_t (&table)[256]) {
  int width = 0, height = 0;
  if (graph == kFilterScreen || !IsValidGraphHandle(graph) || GetGraphDimensions(graph, &width, &height) != 0)
    return false;
  const int rect[4] = {0, 0, width, 1};
  WorkImage row;
  if (!GraphFilter_ReadGraphToBaseImage(graph, row, rect)) return false;
  const auto* pixels = static_cast<const uint32_t*>(row.Image().pixels);
  for (int i = 0; i < 256; ++i) {
    const uint32_t p = pixels[(i * width) >> 8];
    table[reverse ? 255 - i : i] = premultiplied ? PremultipliedWord(p) : p;
  }
  return true;
}

// Colour from the luma graph and the whole UV graph. The right-half forms take the whole source and give its
// left half; the forms that keep the chroma inside the luma graph have no software body.
int SoftYuv(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  const bool right = info.type == kFilterY2uv1ToRgbRra || info.type == kFilterY2uv2ToRgbRra;
  if (args.uvGraph < 0) return -1;
  int width = 0, height = 0;
  if (GetGraphDimensions(info.passSource, &width, &height) != 0) return -1;
  if (right && (info.x1 != 0 || info.y1 != 0 || info.x2 != width / 2 || info.y2 != height)) return -1;
  // The whole luma graph is read, so that each pixel finds its chroma by its place in the graph.
  const int rect[4] = {0, 0, width, height};
  WorkImage luma, chroma, result;
  int uvWidth = 0, uvHeight = 0;
  if (GetGraphDimensions(args.uvGraph, &uvWidth, &uvHeight) != 0) return -1;
  const int uvRect[4] = {0, 0, uvWidth, uvHeight};
  if (!GraphFilter_ReadGraphToBaseImage(info.passSource, luma, rect) ||
      !GraphFilter_ReadGraphToBaseImage(args.uvGraph, chroma, uvRect) ||
      !result.Create(info.x2 - info.x1, info.y2 - info.y1))
    return -1;
  const auto scale = [](int full, int part) { return part == full ? 1 : part == full / 2 ? 2 : 4; };
  SoftYuvToRgb(luma.View(), chroma.View(), result.View(), info.x1, info.y1, scale(width, uvWidth),
               scale(height, uvHeight), right);
  return WriteRect(info.passDestination, info.destX, info.destY, result) ? 0 : -1;
}

// The filter bodies: the shader pass with shaders in use, else the software form.

int Filter_Mono(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_Mono(info, args);
  return SoftBody(info, [&args](PixelView in, PixelView out) { SoftMono(in, out, args.reals[0], args.reals[1]); });
}

int Filter_Gauss(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_Gauss(info, args);
  SoftPass pass(info);
  if (!GraphFilter_SoftBegin(pass, true)) return -1;
  if (!SoftGauss(pass.source.View(), pass.result.View(), args.values[0], args.reals[1])) return -1;
  return GraphFilter_SoftEnd(pass);
}

int Filter_DownScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_DownScale(info, args);
  SoftPass pass(info);
  if (!GraphFilter_SoftBegin(pass, true, (info.x2 - info.x1) / info.factor, (info.y2 - info.y1) / info.factor))
    return -1;
  SoftDownScale(pass.source.View(), pass.result.View(), info.factor);
  // In place, the rest of the rectangle read is left transparent.
  if (info.source == info.destination &&
      !ClearRect(info.source, info.x1, info.y1, info.x2 - info.x1, info.y2 - info.y1))
    return -1;
  return GraphFilter_SoftEnd(pass);
}

int Filter_BrightClip(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_BrightClip(info, args);
  const int* v = args.values;
  // Checks that fail before anything is read.
  if (v[0] != kCompareLess && v[0] != kCompareGreater) return -1;
  if (v[2] == 1 && args.count < 5) return -1;  // a fill needs its colour
  // The destination keeps its own pixels where the clip has no fill.
  SoftPass pass(info);
  if (!GraphFilter_SoftBegin(pass, false)) return -1;
  SoftBrightClip(pass.source.View(), pass.result.View(), v[0] == kCompareGreater, static_cast<float>(v[1]), v[2] != 0,
                 v[2] != 0 ? FloatColour(&args.reals[4]) : 0, args.premultiplied != 0);
  return GraphFilter_SoftEnd(pass);
}

int Filter_BrightnessScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_BrightnessScale(info, args);
  return SoftBody(info, [&args](PixelView in, PixelView out) {
    SoftBrightnessScale(in, out, args.values[0], args.values[1], args.premultiplied != 0);
  });
}

int Filter_Hsb(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_Hsb(info, args);
  if (args.hsbKind < 0 || args.hsbKind > 1) return -1;  // only shift and replace exist
  const float* f = args.reals;
  return SoftBody(info, [&args, f](PixelView in, PixelView out) {
    SoftHsb(in, out, args.hsbKind, f[1], f[2], f[3], args.premultiplied != 0);
  });
}

int Filter_Invert(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_Invert(info, args);
  return SoftBody(info, [&args](PixelView in, PixelView out) { SoftInvert(in, out, args.premultiplied != 0); });
}

int Filter_Level(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_Level(info, args);
  const float* f = args.reals;
  return SoftBody(info, [&args, f](PixelView in, PixelView out) {
    SoftLevel(in, out, f[0], f[1], f[2], f[3], f[4], args.premultiplied != 0);
  });
}

int Filter_TwoColor(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_TwoColor(info, args);
  if (args.count < 5) return -1;  // both colours are needed
  const float* f = args.reals;
  return SoftBody(info, [&args, f](PixelView in, PixelView out) {
    SoftTwoColor(in, out, f[0], FloatColour(&f[1]), FloatColour(&f[5]), args.premultiplied != 0);
  });
}

int Filter_GradientMap(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_GradientMap(info, args);
  const bool pma = args.premultiplied != 0;
  uint32_t gradient[256];
  if (!GradientTable(args.gradientGraph, args.values[1] != 0, pma, gradient)) return -1;
  return SoftBody(info, [&gradient, pma](PixelView in, PixelView out) { SoftGradientMap(in, out, gradient, pma); });
}

int Filter_Replacement(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_Replacement(info, args);
  return SoftBody(info, [&args](PixelView in, PixelView out) {
    SoftReplacement(in, out, static_cast<uint32_t>(args.values[0]), static_cast<uint32_t>(args.values[1]),
                    args.premultiplied != 0);
  });
}

int Filter_PremultipliedAlpha(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_PremultipliedAlpha(info, args);
  return SoftBody(info, [](PixelView in, PixelView out) { SoftPremultipliedAlpha(in, out); });
}

int Filter_InterpolatedAlpha(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_InterpolatedAlpha(info, args);
  return SoftBody(info, [](PixelView in, PixelView out) { SoftInterpolatedAlpha(in, out); });
}

int Filter_YuvToRgb(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_YuvToRgb(info, args);
  return SoftYuv(info, args);
}

// The scalers, ambient occlusion and the float colour scale are shader work only: without shaders they do nothing.
int Filter_Bicubic(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return ShadersInUse() ? Graphics_Hardware_Filter_Bicubic(info, args) : 0;
}
int Filter_Lanczos3(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return ShadersInUse() ? Graphics_Hardware_Filter_Lanczos3(info, args) : 0;
}
int Filter_SSAO(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return ShadersInUse() ? Graphics_Hardware_Filter_SSAO(info, args) : 0;
}
int Filter_FloatColorScale(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  return ShadersInUse() ? Graphics_Hardware_Filter_FloatColorScale(info, args) : 0;
}

int Filter_Blend(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_Blend(info, args);
  SoftPass pass(info);
  if (!GraphFilter_SoftBegin(pass, true)) return -1;
  SoftBlend(pass.source.View(), pass.blend.View(), pass.result.View(), info.type, info.ratio);
  return GraphFilter_SoftEnd(pass);
}

int Filter_RGBAMix(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (ShadersInUse()) return Graphics_Hardware_Filter_RGBAMix(info, args);
  SoftPass pass(info);
  if (!GraphFilter_SoftBegin(pass, true)) return -1;
  const int selectors[4] = {args.values[0], args.values[1], args.values[2], args.values[3]};
  SoftRgbaMix(pass.source.View(), pass.blend.View(), pass.result.View(), selectors);
  return GraphFilter_SoftEnd(pass);
}

// The body of each filter type other than the premultiplied twins, which share their straight twin's.
constexpr GraphFilterBody kFilterBodies[kFilterFloatColorScale + 1] = {
    Filter_Mono,
    Filter_Gauss,
    Filter_DownScale,
    Filter_BrightClip,
    Filter_BrightnessScale,
    Filter_Hsb,
    Filter_Invert,
    Filter_Level,
    Filter_TwoColor,
    Filter_GradientMap,
    Filter_Replacement,
    Filter_PremultipliedAlpha,
    Filter_InterpolatedAlpha,
    Filter_YuvToRgb,
    Filter_YuvToRgb,
    Filter_YuvToRgb,
    Filter_YuvToRgb,
    Filter_Bicubic,
    Filter_Lanczos3,
    Filter_SSAO,
    Filter_FloatColorScale,
};

int RunBody(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (!info.blend) return kFilterBodies[GraphFilterBaseType(info)](info, args);
  const bool mix = info.type == kGraphBlendRgbaMix || info.type == kGraphBlendRgbaMix + kGraphBlendPremultipliedOffset;
  return mix ? Filter_RGBAMix(info, args) : Filter_Blend(info, args);
}

// An integer argument: truncated, held to the range of an int, and 0 for what is not a number.
int Arg(std::span<const double> arguments, size_t index) {
  if (index >= arguments.size() || std::isnan(arguments[index])) return 0;
  constexpr double kLowest = std::numeric_limits<int>::min(), kHighest = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(arguments[index], kLowest, kHighest));
}

// The packed blue, green, red, alpha word of four red, green, blue, alpha arguments from `first`.
int PackedColour(std::span<const double> arguments, size_t first) {
  return static_cast<int>(static_cast<uint32_t>(Arg(arguments, first + 2) & 0xFF) |
                          static_cast<uint32_t>(Arg(arguments, first + 1) & 0xFF) << 8 |
                          static_cast<uint32_t>(Arg(arguments, first) & 0xFF) << 16 |
                          static_cast<uint32_t>(Arg(arguments, first + 3) & 0xFF) << 24);
}

// The variable arguments in the form each body takes them.
GRAPHFILTERARGS ParseArguments(int blend, int type, std::span<const double> arguments) {
  GRAPHFILTERARGS a;
  a.count = static_cast<int>(std::min<size_t>(arguments.size(), 8));
  for (int i = 0; i < a.count; ++i) a.values[i] = Arg(arguments, static_cast<size_t>(i));
  if (blend) {
    a.premultiplied = type >= kGraphBlendPremultipliedOffset;
    return a;
  }
  a.premultiplied = type >= kFilterBrightClipPma;
  const int base = a.premultiplied ? type - kFilterPremultipliedOffset : type;
  float* f = a.reals;
  const int* v = a.values;
  switch (base) {
    case kFilterMono:
      f[0] = v[0] * 100.0f / 255.0f, f[1] = v[1] * 100.0f / 255.0f;
      break;
    case kFilterGauss:
      f[1] = v[1] / 100.0f;
      break;
    case kFilterBrightClip:
      f[1] = static_cast<float>(v[1]);
      if (v[2] != 0) CodeColour(v[3], v[4], &f[4]);
      break;
    case kFilterHsb:
      a.hsbKind = v[0];
      f[1] = static_cast<float>(v[1]), f[2] = v[2] * 100.0f / 255.0f, f[3] = v[3] * 100.0f / 255.0f;
      break;
    case kFilterLevel:
      f[0] = static_cast<float>(v[0]), f[1] = static_cast<float>(v[1]), f[2] = v[2] / 100.0f;
      f[3] = static_cast<float>(v[3]), f[4] = static_cast<float>(v[4]);
      break;
    case kFilterTwoColor:
      // Every luma lies within 0 .. 255: a threshold beyond compares as its end does.
      f[0] = static_cast<float>(std::clamp(v[0], 0, 256));
      CodeColour(v[1], v[2], &f[1]);
      CodeColour(v[3], v[4], &f[5]);
      break;
    case kFilterGradientMap:
      a.gradientGraph = v[0];
      break;
    case kFilterReplacement:
      a.values[0] = PackedColour(arguments, 0), a.values[1] = PackedColour(arguments, 4);
      break;
    case kFilterY2uv1ToRgb:
    case kFilterY2uv1ToRgbRra:
      a.uvGraph = v[0];
      break;
    default:
      for (int i = 0; i < a.count; ++i) f[i] = static_cast<float>(arguments[static_cast<size_t>(i)]);
      break;
  }
  return a;
}

// The UV graph of the one-graph chroma forms is as large as the source, or a half or a quarter of it, on each
// axis.
bool ChromaFits(int uvGraph, int width, int height) {
  int uw = 0, uh = 0;
  if (!IsValidGraphHandle(uvGraph) || GetGraphDimensions(uvGraph, &uw, &uh) != 0) return false;
  const auto fits = [](int full, int part) { return part == full || part == full / 2 || part == full / 4; };
  return fits(width, uw) && fits(height, uh);
}

}  // namespace

void SetGraphFilterMovieAdvance(GraphFilterMovieAdvance advance) { g_MovieAdvance = advance; }

int GraphFilterBlendCore(int blend, int source, int blendGraph, int destination, int ratio, int type, int x1, int y1,
                         int x2, int y2, int blendX, int blendY, int blendPosition, int blendX2, int blendY2,
                         int blendRectangle, int destX, int destY, std::span<const double> arguments) {
  const Target from = Resolve(source, false), to = Resolve(destination, true);
  if (!from.valid || !to.valid) return -1;
  if (x2 <= x1 || y2 <= y1) return -1;
  if (blend) {
    // The blend graph is a graph: a shadow map has no picture to mix in.
    if (!IsValidGraphHandle(blendGraph) || !Resolve(blendGraph, false).valid ||
        static_cast<unsigned>(type) >= kGraphBlendTypeCount)
      return -1;
  } else if (static_cast<unsigned>(type) >= kFilterTypeCount) {
    return -1;
  }
  GRAPHFILTERINFO info;
  info.blend = blend ? 1 : 0;
  info.type = type;
  info.ratio = static_cast<float>(std::clamp(ratio, 0, 255)) / 255.0f;

  // Clipped in 64 bits: a corner or a destination near the ends of the int range moves the other past them, and a
  // wrapped sum would be taken for a place inside the graphs.
  int64_t left = x1, top = y1, toX = destX, toY = destY, blendLeft = blendX, blendTop = blendY;
  if (left < 0) toX -= left, blendLeft -= left, left = 0;
  if (top < 0) toY -= top, blendTop -= top, top = 0;
  if (toX < 0) left -= toX, blendLeft -= toX, toX = 0;
  if (toY < 0) top -= toY, blendTop -= toY, toY = 0;
  x2 = std::min(x2, from.width);
  y2 = std::min(y2, from.height);
  if (x2 <= left || y2 <= top || left >= from.width || top >= from.height || x2 <= 0 || y2 <= 0 || toX >= to.width ||
      toY >= to.height)
    return 0;
  // Each now lies inside its graph.
  x1 = static_cast<int>(left), y1 = static_cast<int>(top), destX = static_cast<int>(toX), destY = static_cast<int>(toY);
  blendX = HeldPlace(blendLeft), blendY = HeldPlace(blendTop);
  // A down-scale writes 1 / factor of what it reads.
  const int rate = Arg(arguments, 0);
  const bool downScale = !blend && type == kFilterDownScale;
  const int factor = !downScale ? 1 : rate <= 2 ? 2 : rate <= 4 ? 4 : 8;
  if ((x2 - x1) / factor + destX > to.width) x2 = x1 + (to.width - destX) * factor;
  if ((y2 - y1) / factor + destY > to.height) y2 = y1 + (to.height - destY) * factor;
  // A rectangle smaller than one block gives nothing to write.
  if ((x2 - x1) / factor <= 0 || (y2 - y1) / factor <= 0) return 0;

  info.source = source, info.destination = destination, info.blendGraph = blend ? blendGraph : -1;
  info.downScale = downScale ? 1 : 0;
  info.factor = factor;
  info.x1 = x1, info.y1 = y1, info.x2 = x2, info.y2 = y2;
  info.blendX = blendX, info.blendY = blendY, info.blendPosition = blendPosition;
  info.blendX2 = blendX2, info.blendY2 = blendY2, info.blendRectangle = blendRectangle;
  info.destX = destX, info.destY = destY;
  const GRAPHFILTERARGS args = ParseArguments(info.blend, type, downScale ? std::span<const double>{} : arguments);
  if (!blend && (type == kFilterY2uv1ToRgb || type == kFilterY2uv1ToRgbRra) &&
      !ChromaFits(args.uvGraph, from.width, from.height))
    return -1;

  // Ambient occlusion and the float colour scale exist only on the newer GPU back end; on the older one, as in
  // software, they do nothing. No pass runs, so that no work target is copied over the destination.
  if (!blend && g_GraphicsCore.GraphicsShaderValid == 1 && g_ActiveGraphicsSystem == kGraphicsD3D9 &&
      (type == kFilterSsao || type == kFilterFloatColorScale))
    return 0;
  // Always 0: the plan is set in the record.
  (void)GraphFilter_HwBegin(info, args);
  int result = 0, last = destination, lastBody = 0;
  for (info.passIndex = 0; info.passIndex < info.passCount; ++info.passIndex) {
    // A pass that cannot be set up ends the run as a failed body does: what the passes before it left in a work
    // target is only part of the filter, and is not copied into the destination.
    if (GraphFilter_HwPassBegin(info, last) != 0 || !Resolve(info.passDestination, true).valid) {
      result = lastBody = -1;
      break;
    }
    lastBody = RunBody(info, args);
    last = info.passDestination;
    // A shader down-scale in place waits in a work target until the finish copies it: the rest of the area read
    // is cleared in between, as the software body does. A clear that fails leaves the graph as it was.
    if (downScale && source == destination && info.passIndex == 0 && g_GraphicsCore.GraphicsShaderValid == 1 &&
        last != destination && lastBody >= 0 && !ClearRect(source, x1, y1, x2 - x1, y2 - y1))
      lastBody = -1;
    // A body that could not run fails the call, so that a caller never takes an untouched graph for filtered. The
    // passes after it would read a work target it never wrote and carry that into the destination, so the run
    // ends there and nothing is copied back.
    if (lastBody < 0) {
      result = -1;
      break;
    }
  }
  // Always 0.
  (void)GraphFilter_HwEnd();
  if (GraphFilter_HwFinish(info, last, lastBody) != 0) result = -1;
  return result;
}

int ApplyGraphFilterRectBlt(int source, int destination, int x1, int y1, int x2, int y2, int destX, int destY, int type,
                            std::span<const double> arguments) {
  return GraphFilterBlendCore(0, source, -1, destination, 0, type, x1, y1, x2, y2, 0, 0, 0, 0, 0, 0, destX, destY,
                              arguments);
}

int ApplyGraphFilterBlt(int source, int destination, int type, std::span<const double> arguments) {
  int width = 0, height = 0;
  if (source == kFilterScreen || !Resolve(source, false).valid || GetGraphDimensions(source, &width, &height) != 0) {
    const SHADOWMAPDATA* shadow = GetShadowMapData(source);
    if (!shadow || shadow->width <= 0) return -1;
    width = shadow->width, height = shadow->height;
  }
  return ApplyGraphFilterRectBlt(source, destination, 0, 0, width, height, 0, 0, type, arguments);
}

int ApplyGraphFilterInPlace(int graph, int type, std::span<const double> arguments) {
  return ApplyGraphFilterBlt(graph, graph, type, arguments);
}

}  // namespace ReZev
