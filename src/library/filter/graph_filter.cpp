#include "library/filter/graph_filter.h"

#include <algorithm>
#include <cstring>

#include "library/graphics/graph.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"

namespace ReZev {
namespace {

// Owns an ARGB8 image for the length of one filter pass.
class WorkImage {
 public:
  WorkImage() = default;
  WorkImage(const WorkImage&) = delete;
  WorkImage& operator=(const WorkImage&) = delete;
  ~WorkImage() {
    if (image_.pixels) ReleaseBaseImage(&image_);
  }
  bool Create(int width, int height) { return CreateARGB8BaseImage(width, height, &image_) == 0; }
  BASEIMAGE& Image() { return image_; }
  PixelView View() { return {static_cast<uint8_t*>(image_.pixels), image_.width, image_.height, image_.pitch}; }

 private:
  BASEIMAGE image_{};
};

bool Size(int handle, int* width, int* height) {
  if (handle == kFilterScreen) return GetGraphDimensions(kFilterScreen, width, height) == 0;
  if (!IsValidGraphHandle(handle)) return false;
  return GetGraphDimensions(handle, width, height) == 0;
}

// Copies (x1, y1)-(x2, y2) of a graph or the screen into `image`, which has the rectangle's size.
bool ReadRect(int handle, const int rect[4], WorkImage& image) {
  if (!image.Create(rect[2] - rect[0], rect[3] - rect[1])) return false;
  BASEIMAGE locked{};
  if (LockGraphToBaseImage(rect, &locked, handle, 0, 0, 1, 0) != 0) return false;
  BASEIMAGE& out = image.Image();
  for (int y = 0; y < out.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out.pixels) + static_cast<ptrdiff_t>(y) * out.pitch);
    for (int x = 0; x < out.width; ++x) row[x] = GetBaseImagePixelARGB(&locked, x, y);
  }
  UnlockGraphBaseImage();
  return true;
}

// Stores the image at (destX, destY): into a graph by transfer, into the screen by writing its pixels.
bool WriteRect(int handle, int destX, int destY, WorkImage& image) {
  BASEIMAGE& in = image.Image();
  if (handle != kFilterScreen) {
    const int rect[4] = {0, 0, in.width, in.height};
    return BltBmpOrBaseImageToGraph3(rect, destX, destY, handle, &in, nullptr, 0, 0, 0, 0) == 0;
  }
  const int rect[4] = {destX, destY, destX + in.width, destY + in.height};
  BASEIMAGE locked{};
  if (LockGraphToBaseImage(rect, &locked, kFilterScreen, 0, 0, 0, 0) != 0) return false;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      const uint32_t p = GetBaseImagePixelARGB(&in, x, y);
      SetBaseImagePixel(&locked, x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, p >> 24);
    }
  UnlockGraphBaseImage();
  return true;
}

constexpr int kCompareLess = 2, kCompareGreater = 5;

int Arg(std::span<const double> arguments, size_t index) {
  return index < arguments.size() ? static_cast<int>(arguments[index]) : 0;
}

// The packed blue, green, red, alpha word of four red, green, blue, alpha arguments from `first`.
uint32_t PackedColour(std::span<const double> arguments, size_t first) {
  return static_cast<uint32_t>(Arg(arguments, first + 2) & 0xFF) |
         static_cast<uint32_t>(Arg(arguments, first + 1) & 0xFF) << 8 |
         static_cast<uint32_t>(Arg(arguments, first) & 0xFF) << 16 |
         static_cast<uint32_t>(Arg(arguments, first + 3) & 0xFF) << 24;
}

bool SoftwareBodyBuilt(int type) {
  switch (type) {
    case kFilterMono:
    case kFilterDownScale:
    case kFilterBrightClip:
    case kFilterLevel:
    case kFilterTwoColor:
    case kFilterGradientMap:
    case kFilterGauss:
    case kFilterHsb:
    case kFilterInvert:
    case kFilterReplacement:
    case kFilterPremultipliedAlpha:
    case kFilterInterpolatedAlpha:
      return true;
    default:
      return false;
  }
}

// 0xAARRGGBB of a colour code and an alpha argument.
uint32_t CodeColour(std::span<const double> arguments, size_t code, size_t alpha) {
  int red = 0, green = 0, blue = 0;
  GetColorComponents(static_cast<uint32_t>(Arg(arguments, code)), &red, &green, &blue);
  const auto byte = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return byte(Arg(arguments, alpha)) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
}

// The 256 colours of a gradient graph's first row, reversed on request; false when it cannot be read.
bool GradientTable(int graph, bool reverse, uint32_t (&table)[256]) {
  int width = 0, height = 0;
  if (!Size(graph, &width, &height) || graph == kFilterScreen) return false;
  const int rect[4] = {0, 0, width, 1};
  WorkImage row;
  if (!ReadRect(graph, rect, row)) return false;
  const auto* pixels = static_cast<const uint32_t*>(row.Image().pixels);
  for (int i = 0; i < 256; ++i) table[reverse ? 255 - i : i] = pixels[(i * width) >> 8];
  return true;
}

// Runs one software body from `source` into `destination`; false when it could not run.
bool RunBody(int type, std::span<const double> arguments, PixelView source, PixelView destination) {
  switch (type) {
    case kFilterMono:
      SoftMono(source, destination, static_cast<float>(Arg(arguments, 0) * 100.0 / 255.0),
               static_cast<float>(Arg(arguments, 1) * 100.0 / 255.0));
      return true;
    case kFilterBrightClip:
      SoftBrightClip(source, destination, Arg(arguments, 0) == kCompareGreater, static_cast<float>(Arg(arguments, 1)),
                     Arg(arguments, 2) != 0, Arg(arguments, 2) != 0 ? CodeColour(arguments, 3, 4) : 0);
      return true;
    case kFilterLevel:
      SoftLevel(source, destination, static_cast<float>(Arg(arguments, 0)), static_cast<float>(Arg(arguments, 1)),
                static_cast<float>(Arg(arguments, 2)) / 100.0f, static_cast<float>(Arg(arguments, 3)),
                static_cast<float>(Arg(arguments, 4)));
      return true;
    case kFilterTwoColor:
      SoftTwoColor(source, destination, static_cast<float>(Arg(arguments, 0)), CodeColour(arguments, 1, 2),
                   CodeColour(arguments, 3, 4));
      return true;
    case kFilterGradientMap: {
      uint32_t table[256];
      if (!GradientTable(Arg(arguments, 0), Arg(arguments, 1) != 0, table)) return false;
      SoftGradientMap(source, destination, table);
      return true;
    }
    case kFilterGauss:
      return SoftGauss(source, destination, Arg(arguments, 0), static_cast<float>(Arg(arguments, 1)) / 100.0f);
    case kFilterHsb:
      SoftHsb(source, destination, Arg(arguments, 0), static_cast<float>(Arg(arguments, 1)),
              static_cast<float>(Arg(arguments, 2)) * 100.0f / 255.0f,
              static_cast<float>(Arg(arguments, 3)) * 100.0f / 255.0f);
      return true;
    case kFilterInvert:
      SoftInvert(source, destination);
      return true;
    case kFilterReplacement:
      SoftReplacement(source, destination, PackedColour(arguments, 0), PackedColour(arguments, 4));
      return true;
    case kFilterPremultipliedAlpha:
      SoftPremultipliedAlpha(source, destination);
      return true;
    case kFilterInterpolatedAlpha:
      SoftInterpolatedAlpha(source, destination);
      return true;
    default:
      return false;
  }
}

}  // namespace

int ApplyGraphFilterRectBlt(int source, int destination, int x1, int y1, int x2, int y2, int destX, int destY, int type,
                            std::span<const double> arguments) {
  int sourceWidth = 0, sourceHeight = 0, destWidth = 0, destHeight = 0;
  if (source == kFilterScreen || !Size(source, &sourceWidth, &sourceHeight)) return -1;
  if (!Size(destination, &destWidth, &destHeight)) return -1;
  if (x2 <= x1 || y2 <= y1) return -1;
  if (static_cast<unsigned>(type) >= kFilterTypeCount) return -1;
  // Only hue shift (0) and hue replacement (1) exist.
  if (type == kFilterHsb && static_cast<unsigned>(Arg(arguments, 0)) > 1) return -1;
  // The shader bodies come with the GPU back ends; until then a request with shaders in use cannot run.
  if (g_GraphicsCore.programmableShadersInUse == 1) return -1;
  // The bicubic and Lanczos scalers, ambient occlusion and the float colour scale are shader work only: in
  // software they leave the destination as it is.
  if (type >= kFilterBicubic && type <= kFilterFloatColorScale) return 0;
  if (!SoftwareBodyBuilt(type)) return -1;
  if (type == kFilterBrightClip) {
    const int compare = Arg(arguments, 0);
    if (compare != kCompareLess && compare != kCompareGreater) return -1;
    if (Arg(arguments, 2) == 1 && arguments.size() < 5) return -1;  // a fill needs its colour
  }
  if (type == kFilterTwoColor && arguments.size() < 5) return -1;

  if (x1 < 0) destX -= x1, x1 = 0;
  if (y1 < 0) destY -= y1, y1 = 0;
  if (destX < 0) x1 -= destX, destX = 0;
  if (destY < 0) y1 -= destY, destY = 0;
  x2 = std::min(x2, sourceWidth);
  y2 = std::min(y2, sourceHeight);
  if (x2 <= x1 || y2 <= y1 || x1 >= sourceWidth || y1 >= sourceHeight || x2 <= 0 || y2 <= 0 || destX >= destWidth ||
      destY >= destHeight)
    return 0;
  // A down-scale writes 1 / factor of what it reads.
  const int rate = Arg(arguments, 0);
  const int factor = type != kFilterDownScale ? 1 : rate <= 2 ? 2 : rate <= 4 ? 4 : 8;
  if ((x2 - x1) / factor + destX > destWidth) x2 = x1 + (destWidth - destX) * factor;
  if ((y2 - y1) / factor + destY > destHeight) y2 = y1 + (destHeight - destY) * factor;
  const int outWidth = (x2 - x1) / factor, outHeight = (y2 - y1) / factor;
  // A rectangle smaller than one block gives nothing to write.
  if (outWidth <= 0 || outHeight <= 0) return 0;

  const int rect[4] = {x1, y1, x2, y2};
  WorkImage in, out;
  if (!ReadRect(source, rect, in)) return -1;
  // Brightness clip keeps the destination's own pixels where it clips without a fill.
  if (type == kFilterBrightClip) {
    const int destRect[4] = {destX, destY, destX + (x2 - x1), destY + (y2 - y1)};
    if (!ReadRect(destination, destRect, out)) return -1;
  } else if (!out.Create(outWidth, outHeight)) {
    return -1;
  }
  if (type == kFilterDownScale) {
    SoftDownScale(in.View(), out.View(), factor);
    // In place, the rest of the rectangle read is left transparent.
    if (source == destination && FillGraphRect(source, x1, y1, x2 - x1, y2 - y1, 0, 0, 0, 0) != 0) return -1;
  } else if (!RunBody(type, arguments, in.View(), out.View())) {
    return -1;
  }
  return WriteRect(destination, destX, destY, out) ? 0 : -1;
}

int ApplyGraphFilterBlt(int source, int destination, int type, std::span<const double> arguments) {
  int width = 0, height = 0;
  if (source == kFilterScreen || !Size(source, &width, &height)) return -1;
  return ApplyGraphFilterRectBlt(source, destination, 0, 0, width, height, 0, 0, type, arguments);
}

int ApplyGraphFilterInPlace(int graph, int type, std::span<const double> arguments) {
  return ApplyGraphFilterBlt(graph, graph, type, arguments);
}

}  // namespace ReZev
