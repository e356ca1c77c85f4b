#include "library/graphics/graph_transfer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/shadow_map.h"
#include "library/image/block_image.h"
#include "library/image/color_code.h"
#include "library/image/image_blit.h"
#include "library/raster/shapes.h"

namespace ReZev {
namespace {

constexpr int kBlockSide = 4;
constexpr int kNotDrawValid = 2;
constexpr int kDrawScreen = -1;
// Writes the drawn colour and takes the blend parameter as the destination's alpha (GPU back ends only).
constexpr int kBlendReplaceWithParamAlpha = 14;

int lock_open = 0;

[[nodiscard]] int RoundUpToBlock(int value) {
  return HeldPlace((int64_t{value} + kBlockSide - 1) / kBlockSide * kBlockSide);
}
[[nodiscard]] bool IsBlockType(int type) { return type >= 1 && type <= 7; }

/// A decompressed copy of a block-compressed image, freed with the holder.
struct DecodedImage {
  BASEIMAGE image{};
  bool owned = false;
  ~DecodedImage() {
    if (owned) (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  }
};

/// Makes `out` a plain-pixel stand-in for `source`; false when memory runs out, the blocks are too many to measure or
/// there are none to read.
[[nodiscard]] bool Decompress(const BASEIMAGE& source, DecodedImage& out) {
  out.image = source;
  if (!source.pixels) return false;
  const int64_t bytes = GetBaseImageDataSize(&source);
  if (bytes < 0) return false;  // More blocks than can be measured, so more than can be copied.
  void* copy = MemAlloc(static_cast<size_t>(std::max<int64_t>(bytes, 1)));
  if (!copy) return false;
  std::memcpy(copy, source.pixels, static_cast<size_t>(bytes));
  out.image.pixels = copy;
  if (DecompressBlockBaseImage(&out.image, 1) != 0) {
    MemFree(copy);
    return false;
  }
  out.owned = true;
  return true;
}

/// The one raw pixel of (r, g, b, a) in a software image's layout.
[[nodiscard]] uint32_t SoftPixel(const MEMIMG& image, int red, int green, int blue, int alpha) {
  return MakeColorFormatPixel(image.Store->Format, red, green, blue, alpha);
}

/// After a transfer into a palette image: the index of the transparent colour among its entries, 0 when absent.
void FindPaletteTransparentIndex(MEMIMG& image, uint32_t key) {
  MEMIMGPIXELS& store = *image.Store;
  if (!store.HasPalette || !store.Palette) return;
  const COLORFORMAT* format = MemImg_GetColorFormat(store.ColorType, 0, 0);
  const uint32_t wanted = MakeColorFormatPixel(format, (key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF, 255);
  const uint32_t before = store.TransparentColor;
  store.TransparentColor = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    const bool found = store.ColorType == 0
                           ? static_cast<const uint16_t*>(store.Palette)[i] == (wanted & 0xFFFF)
                           : (static_cast<const uint32_t*>(store.Palette)[i] & 0xFFFFFF) == (wanted & 0xFFFFFF);
    if (found) {
      store.TransparentColor = i;
      break;
    }
  }
  // A whole transfer mapped the transparent runs by the index it found there; they are mapped again by this one.
  if (store.RunMapValid && store.TransparentColor != before) MemImg_RebuildAuxiliary(&image);
}

/// Cuts [x, x + width) x [y, y + height) to a tile's part. The place is a caller's: the sums are taken in 64 bits,
/// and what is written lies inside the part.
[[nodiscard]] int ClipAgainst(int part_x, int part_y, int part_w, int part_h, int tex_x, int tex_y,
                              const int* srcOrigin, int width, int height, int x, int y, int* textureRect,
                              int* sourceRect, int blockAlign) {
  const int64_t px = part_x, py = part_y, pw = part_w, ph = part_h, w = width, h = height, at_x = x, at_y = y;
  if (at_x >= px + pw || px >= at_x + w || at_y >= py + ph || py >= at_y + h) return -1;
  const int64_t texture[4] = {tex_x + std::max<int64_t>(0, at_x - px), tex_y + std::max<int64_t>(0, at_y - py),
                              tex_x + std::min(pw, at_x + w - px), tex_y + std::min(ph, at_y + h - py)};
  const int64_t source[4] = {srcOrigin[0] + std::max<int64_t>(0, px - at_x),
                             srcOrigin[1] + std::max<int64_t>(0, py - at_y), srcOrigin[0] + std::min(w, px + pw - at_x),
                             srcOrigin[1] + std::min(h, py + ph - at_y)};
  for (int i = 0; i < 4; ++i) {
    textureRect[i] = HeldPlace(texture[i]);
    sourceRect[i] = HeldPlace(source[i]);
    if (blockAlign) {
      textureRect[i] = RoundUpToBlock(textureRect[i]);
      sourceRect[i] = RoundUpToBlock(sourceRect[i]);
    }
  }
  return 0;
}

/// One axis of a software transfer, cut to its destination box.
struct SoftDestination {
  int source, count, dest;
};

/// Cuts `count` units from `source`, placed at `dest` of a box `box_size` long that starts at `box_origin` of the
/// shared image, to the box.
[[nodiscard]] SoftDestination ClipToBox(int source, int count, int dest, int box_size, int box_origin) {
  int64_t from = source, length = count, to = dest;
  const int64_t skip = std::max<int64_t>(0, -to);
  from += skip, to += skip, length -= skip;
  length = std::min<int64_t>(length, box_size - to);
  if (length <= 0) return {0, 0, 0};
  return {static_cast<int>(from), static_cast<int>(length), static_cast<int>(to + box_origin)};
}

/// The software image of a graph handle, or the screen's for any other value.
const MEMIMG* SourceImage(HandleValue source) {
  if (const GRAPHDATA* graph = GetGraphData(source); graph && graph->orig && !graph->orig->format.textureFlag) {
    return &graph->softImage;
  }
  return &g_GraphicsSystem.softScreen;
}

}  // namespace

int BltBmpOrBaseImageToGraph3(const int* srcRect, int destX, int destY, HandleValue handle, const BASEIMAGE* image,
                              const BASEIMAGE* alphaImage, int, int useTransparentColor, int mode, int onLoaderThread) {
  if (!g_GraphicsSystem.started || !image) return -1;
  GRAPHDATA* graph = GetGraphData(handle, onLoaderThread);
  if (!graph || !graph->orig) return -1;
  BASEIMAGE colour = *image;
  BASEIMAGE alpha = alphaImage ? *alphaImage : BASEIMAGE{};
  const bool compressed = IsBlockType(colour.format.type);
  if (compressed) {
    colour.width = RoundUpToBlock(colour.width);
    colour.height = RoundUpToBlock(colour.height);
  }
  if ((graph->orig->format.cubeMapFlag != 0) != (colour.cube_face_count == 6)) return -1;
  // The rectangle may start at an offset that runs past the image's end: only what both images hold is copied.
  // Held to the image before a block image's corners are rounded up to whole blocks, which its size already is.
  // A start left of or above the image moves the destination by the columns and rows cut off, so that every pixel
  // lands where it would have: the graph's pixel (x, y) shows the image's (x + start, y + start).
  int x1 = std::max(srcRect[0], 0), y1 = std::max(srcRect[1], 0);
  int x2 = std::min(srcRect[2], colour.width), y2 = std::min(srcRect[3], colour.height);
  destX = HeldPlace(int64_t{destX} + x1 - srcRect[0]);
  destY = HeldPlace(int64_t{destY} + y1 - srcRect[1]);
  if (alphaImage) {
    x2 = std::min(x2, alpha.width);
    y2 = std::min(y2, alpha.height);
  }
  if (compressed) {
    x1 = RoundUpToBlock(x1);
    y1 = RoundUpToBlock(y1);
    x2 = RoundUpToBlock(x2);
    y2 = RoundUpToBlock(y2);
  }
  // Compared, not subtracted: corners further apart than an int holds would wrap to a size.
  if (x2 <= x1 || y2 <= y1) return 0;
  const int width = x2 - x1, height = y2 - y1;

  GRAPHORIG& orig = *graph->orig;
  DecodedImage decoded_colour, decoded_alpha;
  bool convert_colour = compressed, convert_alpha = alphaImage && IsBlockType(alpha.format.type);
  if (orig.format.textureFlag) {
    int colour_converts = 0, alpha_converts = 0;
    // Always 0.
    (void)Graphics_Hardware_GetBlockImageConversion(&orig, colour.format.type, alphaImage ? alpha.format.type : -1,
                                                    &colour_converts, &alpha_converts);
    convert_colour = convert_colour && colour_converts;
    convert_alpha = convert_alpha && alpha_converts;
  }
  if ((convert_colour && !Decompress(*image, decoded_colour)) ||
      (convert_alpha && !Decompress(*alphaImage, decoded_alpha))) {
    (void)LogWriteUtf16(u"標準イメージ用のメモリ確保に失敗しました\n");
    return -1;
  }
  const BASEIMAGE* use_colour = convert_colour ? &decoded_colour.image : image;
  const BASEIMAGE* use_alpha = !alphaImage ? nullptr : convert_alpha ? &decoded_alpha.image : alphaImage;

  if (orig.format.textureFlag) {
    const int rect[4] = {x1, y1, x1 + width, y1 + height};
    return Graphics_Hardware_BltBaseImageToGraph(rect, destX, destY, handle, use_colour, use_alpha,
                                                 orig.format.blendGraphFlag, useTransparentColor, mode,
                                                 onLoaderThread) < 0
               ? -1
               : 0;
  }
  MEMIMG& target = orig.softImage;
  // The destination box: the graph's own rectangle, or the whole shared image. A point left of or above it skips
  // the source columns and rows that fall outside, as the texture tiles do; nothing lands outside the box.
  const bool whole = mode == kTransferIntoWholeImage;
  const SoftDestination x_axis = ClipToBox(x1, width, destX, whole ? target.Width : graph->width, whole ? 0 : graph->x);
  const SoftDestination y_axis =
      ClipToBox(y1, height, destY, whole ? target.Height : graph->height, whole ? 0 : graph->y);
  if (x_axis.count <= 0 || y_axis.count <= 0) return 0;
  if (MemImg_BltFromBaseImage(use_colour, use_alpha, &target, x_axis.source, y_axis.source, x_axis.count, y_axis.count,
                              x_axis.dest, y_axis.dest, useTransparentColor) < 0) {
    return -1;
  }
  FindPaletteTransparentIndex(target, orig.transparentColor);
  return 0;
}

int BltBaseImageToGraph2(const BASEIMAGE* image, const BASEIMAGE* alphaImage, const int* srcRect, int destX, int destY,
                         HandleValue handle, int useTransparentColor, int onLoaderThread) {
  GRAPHDATA* graph = GetGraphData(handle, onLoaderThread);
  if (!graph || !graph->orig) return -1;
  graph->imageOffsetX = HeldPlace(int64_t{srcRect[0]} - destX);
  graph->imageOffsetY = HeldPlace(int64_t{srcRect[1]} - destY);
  graph->imageOffsetXF = static_cast<float>(graph->imageOffsetX);
  graph->imageOffsetYF = static_cast<float>(graph->imageOffsetY);
  return BltBmpOrBaseImageToGraph3(srcRect, destX, destY, handle, image, alphaImage, graph->orig->format.blendGraphFlag,
                                   useTransparentColor, kTransferIntoGraph, onLoaderThread);
}

int BltBaseImageToGraph(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int srcX, int srcY, HandleValue handle,
                        int useTransparentColor, int onLoaderThread) {
  GRAPHDATA* graph = GetGraphData(handle, onLoaderThread);
  if (!graph || !graph->orig || !image) return -1;
  graph->imageOffsetX = srcX;
  graph->imageOffsetY = srcY;
  graph->imageOffsetXF = static_cast<float>(srcX);
  graph->imageOffsetYF = static_cast<float>(srcY);
  const int rect[4] = {srcX, srcY, HeldPlace(int64_t{srcX} + image->width), HeldPlace(int64_t{srcY} + image->height)};
  return BltBmpOrBaseImageToGraph3(rect, 0, 0, handle, image, alphaImage, graph->orig->format.blendGraphFlag,
                                   useTransparentColor, kTransferIntoGraph, onLoaderThread);
}

int BltBmpOrBaseImageToGraph(const COLORFORMAT*, void*, void*, int useBitmap, const BASEIMAGE* image,
                             const BASEIMAGE* alphaImage, int srcX, int srcY, HandleValue handle) {
  if (useBitmap || !image) return -1;
  const int transparent = g_GraphicsSystem.noTransparentColor ? 0 : 1;
  if (BltBaseImageToGraph(image, alphaImage, srcX, srcY, handle, transparent, 0) != 0) return -1;
  return SetGraphRestoreData(nullptr, handle, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, image,
                             alphaImage, 0, 0, g_GraphicsSystem.noTransparentColor, -1, 0);
}

int BltBmpOrBaseImageToGraph2(const COLORFORMAT*, void*, void*, int useBitmap, const BASEIMAGE* image,
                              const BASEIMAGE* alphaImage, const int* srcRect, int destX, int destY,
                              HandleValue handle) {
  if (useBitmap || !image || !srcRect) return -1;
  return BltBaseImageToGraph2(image, alphaImage, srcRect, destX, destY, handle,
                              g_GraphicsSystem.noTransparentColor ? 0 : 1, 0);
}

int CopyDrawTargetToGraph(int x1, int y1, int x2, int y2, HandleValue handle) {
  int width = 0, height = 0;
  // The rectangle's size in 64 bits: corners at both ends of the int range span more than an int holds.
  if (GetGraphDimensions(handle, &width, &height) != 0 || width != int64_t{x2} - x1 || height != int64_t{y2} - y1)
    return -1;
  const DRAWSETTINGS& s = g_DrawSettings;
  return BltScreenAreaToGraph(s.renderTarget[0], s.renderTargetFace[0], s.renderTargetMip[0], x1, y1, x2, y2, 0, 0,
                              handle);
}

namespace {

/// Fills a rectangle of a software graph with one colour. A plain image takes it through the box fill, in the
/// blend mode, parameter and bright colour in force, over the whole rectangle whatever the draw area is. The box
/// fill leaves images with alpha or a palette alone, so those have their pixels replaced: a fill that left them
/// as they were would report work that was not done.
void FillSoftImage(MEMIMG& image, const MemImgRect& rect, int red, int green, int blue, int alpha,
                   bool onLoaderThread = false) {
  const MEMIMGPIXELS& store = *image.Store;
  // The software blend settings and draw area belong to the main thread's drawing: a loader thread's fill neither
  // reads nor moves them, and replaces the pixels as a transfer would.
  if (store.HasAlpha || store.HasPalette || onLoaderThread) {
    MemImg_Clear(&image, &rect, SoftPixel(image, red, green, blue, alpha));
    return;
  }
  const MemImgRect area = MemImgDrawArea;
  (void)MemImg_SetDrawArea(&rect);  // A store: always 0.
  MemImg_FillBox(&image, &rect, SoftPixel(image, red, green, blue, alpha));
  (void)MemImg_SetDrawArea(&area);  // A store: always 0.
}

}  // namespace

int FillGraph(HandleValue handle, int red, int green, int blue, int alpha, int onLoaderThread) {
  GRAPHDATA* graph = GetGraphData(handle, onLoaderThread);
  if (!graph || !graph->orig) return -1;
  if (graph->width != graph->orig->width || graph->height != graph->orig->height) {
    return FillGraphRect(handle, 0, 0, graph->width, graph->height, red, green, blue, alpha);
  }
  red = std::clamp(red, 0, 255);
  green = std::clamp(green, 0, 255);
  blue = std::clamp(blue, 0, 255);
  alpha = std::clamp(alpha, 0, 255);
  if (!graph->orig->format.textureFlag) {
    FillSoftImage(graph->softImage, {0, 0, graph->softImage.Width, graph->softImage.Height}, red, green, blue, alpha,
                  onLoaderThread != 0);
    return 0;
  }
  const int result = Graphics_Hardware_FillGraph(graph, red, green, blue, alpha, onLoaderThread);
  if (result != kNotDrawValid) return result < 0 ? -1 : 0;
  BASEIMAGE fill{};
  if (CreateARGB8BaseImage(graph->width, graph->height, &fill) != 0) return -1;
  (void)FillBaseImage(&fill, red, green, blue, alpha);  // Always 0 for the ARGB image made above.
  const int done = BltBmpOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &fill, nullptr, 0, 0, handle);
  (void)ReleaseBaseImage(&fill);  // Frees and clears the record; cannot fail.
  return done;
}

int FillGraphRect(HandleValue handle, int x, int y, int width, int height, int red, int green, int blue, int alpha) {
  GRAPHDATA* graph = GetGraphData(handle);
  if (!graph || !graph->orig) return -1;
  // Subtracted, not added: a huge width would wrap past the check and fill what it should refuse.
  if (x < 0 || y < 0 || width < 0 || height < 0 || width > graph->width - x || height > graph->height - y) return -1;
  red = std::clamp(red, 0, 255);
  green = std::clamp(green, 0, 255);
  blue = std::clamp(blue, 0, 255);
  alpha = std::clamp(alpha, 0, 255);
  const bool whole = x == 0 && y == 0 && width == graph->width && height == graph->height &&
                     graph->width == graph->orig->width && graph->height == graph->orig->height;
  if (whole) return FillGraph(handle, red, green, blue, alpha);
  if (!graph->orig->format.textureFlag) {
    const MemImgRect rect{x, y, x + width, y + height};
    FillSoftImage(graph->softImage, rect, red, green, blue, alpha);
    return 0;
  }
  if (width == 0 || height == 0) return 0;
  const GRAPHORIG& orig = *graph->orig;
  if (orig.format.drawValidFlag && graph->width == orig.width && graph->height == orig.height) {
    // A draw target is filled by drawing a box into it, the settings put back afterwards.
    DRAWSETTINGSBACKUP backup;
    (void)BackupDrawSettings(&backup);  // Refused only for a null record.
    int result = SetDrawTarget(handle);
    if (result == 0) {
      // The graph was just made the target, so it has a size; the blend code is one of the table.
      (void)SetDrawClipArea(0, 0, graph->width, graph->height);
      (void)SetBlendMode(kBlendReplaceWithParamAlpha, alpha);
      result = DrawFillBox(x, y, x + width, y + height, GetColorCode(red, green, blue));
    }
    // The settings saved just above were all in force, so they are all taken back; the fill is what is reported.
    (void)RestoreDrawSettings(&backup);
    return result < 0 ? -1 : 0;
  }
  BASEIMAGE fill{};
  if (CreateARGB8BaseImage(width, height, &fill) != 0) return -1;
  (void)FillBaseImage(&fill, red, green, blue, alpha);  // Always 0 for the ARGB image made above.
  const int rect[4] = {0, 0, width, height};
  // The transfer takes the fill image as the graph's source and moves the image offset to (-x, -y); the offset
  // says where the graph's own pixels lie in the image it is restored from, which a fill does not change.
  const int offset[2] = {graph->imageOffsetX, graph->imageOffsetY};
  const float offsetF[2] = {graph->imageOffsetXF, graph->imageOffsetYF};
  const int done = BltBmpOrBaseImageToGraph2(nullptr, nullptr, nullptr, 0, &fill, nullptr, rect, x, y, handle);
  if (GRAPHDATA* after = GetGraphData(handle)) {
    after->imageOffsetX = offset[0];
    after->imageOffsetY = offset[1];
    after->imageOffsetXF = offsetF[0];
    after->imageOffsetYF = offsetF[1];
  }
  (void)ReleaseBaseImage(&fill);  // Frees and clears the record; cannot fail.
  return done;
}

int BltScreenAreaToGraph(HandleValue source, int face, int mip, int x1, int y1, int x2, int y2, int destX, int destY,
                         HandleValue handle) {
  GRAPHDATA* graph = GetGraphData(handle);
  if (!graph || !graph->orig) return -1;
  int source_width = 0, source_height = 0;
  GRAPHDATA* source_graph = GetGraphData(source);
  if (source_graph) {
    source_width = source_graph->width;
    source_height = source_graph->height;
  } else if (GetShadowMapData(source)) {
    // A shadow map is no screen: copying the screen in its place would hand over pixels nobody asked for.
    return -1;
  } else {
    source_width = g_DrawSettings.drawScreenWidth;
    source_height = g_DrawSettings.drawScreenHeight;
  }
  if (x1 < 0 || x1 >= x2 || y1 < 0 || y1 >= y2 || x2 > source_width || y2 > source_height) return -1;
  if (destX < 0 || destY < 0 || graph->width - destX < x2 - x1 || graph->height - destY < y2 - y1) return -1;
  if (graph->orig->format.textureFlag) {
    return Graphics_Hardware_BltScreenToGraph(graph, source_graph, source, face, mip, source_width, source_height, x1,
                                              y1, x2, y2, destX, destY) < 0
               ? -1
               : 0;
  }
  const MEMIMG* from = SourceImage(source);
  if (!MemImg_IsValid(from)) return -1;
  const MemImgRect rect{x1, y1, x2, y2};
  return MemImg_Blt(&graph->softImage, from, &rect, destX, destY) < 0 ? -1 : 0;
}

int CalcMipLevelSize(int width, int height, int level, int* outWidth, int* outHeight) {
  // Once neither side can halve to anything but 0, every deeper level is one pixel: the rest of the levels change
  // nothing.
  const auto halves = [](int side) { return side < -1 || side > 1; };
  for (int i = 0; i < level && (halves(width) || halves(height)); ++i) {
    width /= 2;
    height /= 2;
  }
  if (outWidth) *outWidth = std::max(width, 1);
  if (outHeight) *outHeight = std::max(height, 1);
  return 0;
}

int LockGraphToBaseImage(const int* rect, BASEIMAGE* image, HandleValue handle, int face, int mip, int readOnly,
                         int tileIndex) {
  if (lock_open || !rect || !image) return -1;
  if (handle == kDrawScreen) {
    // The current draw target, at its own face and mip level unless others are named.
    handle = g_DrawSettings.renderTarget[0];
    if (face < 0) face = g_DrawSettings.renderTargetFace[0];
    if (mip < 0) mip = g_DrawSettings.renderTargetMip[0];
  }
  face = std::max(face, 0);
  mip = std::max(mip, 0);
  GRAPHDATA* graph = GetGraphData(handle);
  int width = 0, height = 0;
  if (graph) {
    (void)CalcMipLevelSize(graph->width, graph->height, mip, &width, &height);  // Always 0.
  } else if (GetShadowMapData(handle)) {
    return -1;  // A shadow map is no screen: the screen's pixels are not shown in its place.
  } else {
    (void)GetGraphDimensions(-2, &width, &height);  // The back screen always measures.
  }
  const int x1 = rect[0], y1 = rect[1], x2 = rect[2], y2 = rect[3];
  if (x1 < 0 || x1 >= x2 || y1 < 0 || y1 >= y2 || x2 > width || y2 > height) return -1;
  if (g_HardwareGraphicsReady) {
    if (Graphics_Hardware_LockGraph(rect, image, handle, graph, face, mip, readOnly, tileIndex) < 0) return -1;
  } else {
    const MEMIMG* source = graph && graph->orig ? &graph->softImage : &g_GraphicsSystem.softScreen;
    if (!source || !MemImg_IsValid(source)) return -1;
    const MEMIMGPIXELS& store = *source->Store;
    *image = BASEIMAGE{};
    image->format = *store.Format;
    image->pitch = store.Pitch;
    image->pixels = source->Pixels + static_cast<ptrdiff_t>(x1) * store.Format->bytes_per_pixel +
                    static_cast<ptrdiff_t>(y1) * store.Pitch;
    image->width = x2 - x1;
    image->height = y2 - y1;
    // The caller may write through the view; what depends on the pixels is rebuilt on the next transfer.
    const_cast<MEMIMGPIXELS&>(store).RunMapValid = 0;
  }
  lock_open = 1;
  return 0;
}

int UnlockGraphBaseImage() {
  if (lock_open && g_HardwareGraphicsReady)
    (void)Graphics_Hardware_UnlockGraph(-1, nullptr);  // An unlock that fails leaves the graph as the device has it.
  lock_open = 0;
  return 0;
}

int ClipTextureTileRect(const GRAPHDRAWTILE* tile, const int* srcOrigin, int width, int height, int x, int y,
                        int* textureRect, int* sourceRect, int blockAlign) {
  return ClipAgainst(tile->destX, tile->destY, tile->partWidth, tile->partHeight, tile->srcX, tile->srcY, srcOrigin,
                     width, height, x, y, textureRect, sourceRect, blockAlign);
}

int ClipOrigTextureRect(const GRAPHTEXTILE* tile, const int* srcOrigin, int width, int height, int x, int y,
                        int* textureRect, int* sourceRect, int blockAlign) {
  return ClipAgainst(tile->x, tile->y, tile->usedWidth, tile->usedHeight, 0, 0, srcOrigin, width, height, x, y,
                     textureRect, sourceRect, blockAlign);
}

int IsMultiSampleRenderTargetGraph(HandleValue handle) {
  const GRAPHDATA* graph = GetGraphData(handle);
  if (!graph || !graph->orig || !graph->orig->format.textureFlag) return 0;
  return graph->orig->format.multiSampleCount != 0 ? 1 : 0;
}

}  // namespace ReZev
