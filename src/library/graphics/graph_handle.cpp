/*
 * Creates, measures, cuts up and deletes graph handles. A graph is a view, a place and a size,
 * onto a reference-counted image that is held either as one or more texture tiles or, without
 * hardware graphics, as a memory image. SetupGraphHandle makes a new image and SetupSubGraph
 * shares an existing one; both finish in SetupGraphDrawInfo, which works out the part of the image
 * that the view draws. Restore records, from which a graph can be made again, carry their own
 * reference count. DeleteGraphCallback detaches a dying graph from the drawing state and gives up
 * its references, and the last view frees the image.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "library/base/async_job.h"
#include "library/base/async_load.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/file/path.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/window/window_control.h"

namespace ReZev {
namespace {

constexpr int kFrontScreen = -4;
constexpr int kBackScreen = -2;
// Stands in depthBufferGraph, a different field from the draw targets; the equal value of
// kBackScreen has no bearing on it.
constexpr int kDefaultDepthBuffer = -2;
constexpr int kSoftColorType16 = 0, kSoftColorType32 = 1, kSoftColorTypeBlend = 2;
constexpr uint32_t kPaletteTransparent = 0xFFFF;
// Keeps float error from adding a pixel: a part of 10.005 stays 10, while 10.02 becomes 11.
constexpr float kPartRoundingSlack = 0.01f;
// Counted in bytes, so the path buffer holds 1024 UTF-16 units, the terminator included.
constexpr size_t kRestorePathBytes = 2048;

/// `bytes` rounded up so that a record placed after them starts on its own alignment.
[[nodiscard]] size_t RecordAligned(int64_t bytes) {
  // With an alignment of 8, 13 bytes become 16, and 16 stay 16.
  constexpr auto kAlign = static_cast<int64_t>(alignof(BASEIMAGE));
  return static_cast<size_t>((bytes + kAlign - 1) / kAlign * kAlign);
}

// False also for a graph that has no image yet, so a false result does not prove that textures
// exist.
[[nodiscard]] bool IsSoftwareGraph(const GRAPHDATA& graph) { return graph.orig && graph.orig->format.textureFlag == 0; }

// A loader thread must not wait for a handle that it is itself still loading, so its lookups pass
// false here.
[[nodiscard]] bool OnMainThreadWaits(int onLoaderThread) { return onLoaderThread == 0; }

/// Drops one reference to a restore record, freeing it with the last.
void ReleaseRestoreData(GRAPHDATA& graph) {
  // The graph's pointer is cleared whatever the count, so a second call on the same graph does
  // nothing.
  GRAPHRESTOREDATA* data = graph.restoreData;
  graph.restoreData = nullptr;
  if (data && --data->refCount <= 0) MemFree(data);
}

/// Axis overlap test: either start lies inside the other's span, start inclusive, end exclusive.
template <typename T>
[[nodiscard]] bool SpansOverlap(T start_a, T size_a, T start_b, T size_b) {
  // Touching spans do not overlap: 0..10 and a span starting at 10 fail both tests. An empty view
  // at 5 does overlap a tile at 0..10, because the first test looks only at the tile's size.
  return (start_a >= start_b && start_a < start_b + size_b) || (start_b >= start_a && start_b < start_a + size_a);
}

/// One axis of a draw tile, in integer or in float placement.
template <class T>
void PlaceAxis(T tile_pos, T used, T graph_pos, T graph_size, T& dest, T& src, T& part) {
  // dest is the place in the view, src the place in the tile, part the length. The spans must
  // overlap, or part could come out negative. For a view at 200 of size 100 and a tile at 256 with
  // 100 used, 356 passes 300: dest is 56, src 0 and part 300 - 256 = 44.
  const bool passes_end = tile_pos + used > graph_pos + graph_size;
  if (tile_pos > graph_pos) {
    dest = tile_pos - graph_pos;
    src = 0;
    part = passes_end ? graph_pos + graph_size - tile_pos : used;
  } else {
    // The tile starts at or before the view. With the same view at 200 and a tile at 0 with 256
    // used, src is 200 and part is 0 + 256 - 200 = 56, which meets the 44 of the next tile without
    // a gap.
    dest = 0;
    src = graph_pos - tile_pos;
    part = passes_end ? graph_size : tile_pos + used - graph_pos;
  }
}

/// The integer part size of a float-placed axis, rounded up when the float part reaches into the next pixel.
[[nodiscard]] int IntegerPart(float src_f, float part_f, int src, int used) {
  // src is src_f cut to an integer, so the lost fraction goes back into the length. With src_f 2.5
  // and part_f 3 the end is 3.5, which rounds up to 4 pixels unless the tile has fewer used pixels
  // after src.
  const float end = src_f + part_f - static_cast<float>(src);
  int part = static_cast<int>(end);
  if (end - static_cast<float>(part) > kPartRoundingSlack) part = std::min(part + 1, used - src);
  return part;
}

// One of the two placements, integer or float, is worked out and the other is derived from it, so
// both sets of fields are filled whichever way the view was given. The corners are taken from the
// float set.
void FillDrawTile(GRAPHDRAWTILE& draw, GRAPHTEXTILE& tile, const GRAPHDATA& graph, int useFloat) {
  draw = GRAPHDRAWTILE{};
  if (!useFloat) {
    PlaceAxis(tile.x, tile.usedWidth, graph.x, graph.width, draw.destX, draw.srcX, draw.partWidth);
    PlaceAxis(tile.y, tile.usedHeight, graph.y, graph.height, draw.destY, draw.srcY, draw.partHeight);
    draw.destXF = static_cast<float>(draw.destX);
    draw.destYF = static_cast<float>(draw.destY);
    draw.srcXF = static_cast<float>(draw.srcX);
    draw.srcYF = static_cast<float>(draw.srcY);
    draw.partWidthF = static_cast<float>(draw.partWidth);
    draw.partHeightF = static_cast<float>(draw.partHeight);
  } else {
    PlaceAxis(static_cast<float>(tile.x), static_cast<float>(tile.usedWidth), graph.xf, graph.widthF, draw.destXF,
              draw.srcXF, draw.partWidthF);
    PlaceAxis(static_cast<float>(tile.y), static_cast<float>(tile.usedHeight), graph.yf, graph.heightF, draw.destYF,
              draw.srcYF, draw.partHeightF);
    draw.destX = static_cast<int>(draw.destXF);
    draw.destY = static_cast<int>(draw.destYF);
    draw.srcX = static_cast<int>(draw.srcXF);
    draw.srcY = static_cast<int>(draw.srcYF);
    // The source start is truncated above, so the length must be widened to cover the pixel in
    // which the float part ends.
    draw.partWidth = IntegerPart(draw.srcXF, draw.partWidthF, draw.srcX, tile.usedWidth);
    draw.partHeight = IntegerPart(draw.srcYF, draw.partHeightF, draw.srcY, tile.usedHeight);
  }
  const float x0 = draw.destXF, x1 = draw.destXF + draw.partWidthF;
  const float y0 = draw.destYF, y1 = draw.destYF + draw.partHeightF;
  // Texture coordinates divide by the full texture size, not by the used size: 100 used pixels of
  // a 128 texture end at 0.78125, which leaves the padding undrawn.
  const float tw = static_cast<float>(tile.textureWidth), th = static_cast<float>(tile.textureHeight);
  const float u0 = draw.srcXF / tw, u1 = (draw.srcXF + draw.partWidthF) / tw;
  const float v0 = draw.srcYF / th, v1 = (draw.srcYF + draw.partHeightF) / th;
  const float corners[4][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}};
  // A view clipped or asked to zero width is allowed, hence the guard against dividing by zero.
  const float slope = graph.widthF != 0 ? graph.heightF / graph.widthF : 0;
  for (int i = 0; i < 4; ++i) {
    std::memcpy(draw.vertex[i], corners[i], sizeof corners[i]);
    // Marks the corners on or above the line from the view's bottom left to its top right. In a
    // view of 100 by 50, corner (100, 0) gives 50 - 50 >= 0 and is marked; corner (100, 50) is
    // not. The line belongs to the whole view, so the tiles of one graph agree on it.
    draw.diagonal[i] = graph.heightF - corners[i][0] * slope >= corners[i][1] ? 1 : 0;
  }
  // Points into the shared image's tile array, so the draw tile is valid only as long as the graph
  // holds its reference to that image.
  draw.tile = &tile;
}

/// Cuts the non-square tiles of a device that takes only square textures; the extra pieces go to the end.
/// A side that is not a whole number of squares gets one more, partly past the image, so that no column or row is
/// left without a texture. -1 when the pieces would not fit in an image's tiles: the image could not be held whole.
[[nodiscard]] int CutToSquares(GRAPHTEXTILE* tiles, int count) {
  // count grows while pieces are appended, so the loop bound is held apart from it.
  const int original = count;
  for (int i = 0; i < original; ++i) {
    GRAPHTEXTILE& tile = tiles[i];
    const int w = tile.textureWidth, h = tile.textureHeight;
    if (w == h) continue;
    const int side = std::min(w, h);
    // Rounds up, then takes off the square that stays in place. 512 by 128 needs 3 extra; 300 by
    // 128 needs (300 + 127) / 128 - 1 = 2, the last one reaching to 384. The sum is made in 64
    // bits so that it cannot overflow.
    const int64_t extra = (int64_t{std::max(w, h)} + side - 1) / side - 1;
    // Checked before the pieces are written, so the caller's array of kMaxGraphTiles entries is
    // never overrun.
    if (extra > kMaxGraphTiles - count) return -1;
    // Shrunk before the copies are made, because the pieces take their size from this tile. The
    // long side survives in w and h.
    tile.textureWidth = tile.textureHeight = side;
    for (int k = 1; k <= extra; ++k) {
      GRAPHTEXTILE& piece = tiles[count++];
      piece = tile;
      if (w < h) {
        piece.y = tile.y + side * k;
      } else {
        piece.x = tile.x + side * k;
      }
    }
  }
  return count;
}

// Raised by the init callback of the Graph type and lowered at the end of its delete callback; the
// two must stay paired.
int graph_handle_count = 0;

[[nodiscard]] int InitGraphBlock(HANDLEHEAD*) {
  ++graph_handle_count;
  return 0;
}

}  // namespace

GRAPHDATA* GetGraphData(HandleValue handle, int onLoaderThread) {
  return reinterpret_cast<GRAPHDATA*>(LookupLoadedHandle(handle, kHandleTypeGraph, OnMainThreadWaits(onLoaderThread)));
}

int IsValidGraphHandle(HandleValue handle) { return GetGraphData(handle) ? 1 : 0; }

int GetGraphHandleCount() { return graph_handle_count; }

// Tries the screens, then graphs, then shadow maps. Either pointer may be null, and neither is
// written when the handle is none of these.
int GetGraphDimensions(HandleValue handle, int* width, int* height) {
  int w = 0, h = 0;
  if (handle == kFrontScreen || handle == kBackScreen) {
    w = g_GraphicsSystem.screenWidth;
    h = g_GraphicsSystem.screenHeight;
  } else if (const GRAPHDATA* graph = GetGraphData(handle)) {
    w = graph->width;
    h = graph->height;
  } else if (GetShadowMapDimensions(handle, &w, &h) != 0) {
    return -1;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

// For a graph of several tiles this is the size of the first texture, not of the whole grid. A
// graph without an image gives -1.
int GetGraphTextureDims(HandleValue handle, int* width, int* height) {
  int w = 0, h = 0;
  if (const GRAPHDATA* graph = GetGraphData(handle)) {
    if (!graph->orig) return -1;
    // A memory image has no texture padding, so its view size is the answer. With textures, a
    // picture 300 wide held in a 512 texture reports 512.
    if (IsSoftwareGraph(*graph) || graph->orig->tileCount == 0) {
      w = graph->width;
      h = graph->height;
    } else {
      w = graph->orig->tiles[0].textureWidth;
      h = graph->orig->tiles[0].textureHeight;
    }
  } else if (GetShadowMapDimensions(handle, &w, &h) != 0) {
    return -1;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int RegisterGraphicsHandleType(int type, int blockSize, int maximum, HandleInitCallback init,
                               HandleDeleteCallback onDelete, const char16_t* typeName) {
  // A type with a lock has its table already.
  if (GetHandleTypeLock(type) != nullptr) return 0;
  return InitHandleType(type, blockSize, maximum, init, onDelete, typeName);
}

int RegisterGraphHandleType() {
  // The block has room for kInlineDrawTiles draw tiles from the start, so SetupGraphDrawInfo has
  // to resize it only for graphs that show more tiles than that.
  return RegisterGraphicsHandleType(kHandleTypeGraph, GraphDataSize(kInlineDrawTiles), kGraphHandleMaximum,
                                    InitGraphBlock, DeleteGraphCallback, u"Graph");
}

// Fills the description in layers: general settings, then the draw target or plain flags, then the
// software or hardware rules. Later layers overwrite earlier ones, so the order of the blocks is
// part of the result.
void CalcGraphFormatDesc(GRAPHFORMATDESC* desc, const GRAPHCREATEPARAM* p, int width, int height, int alpha,
                         int palette, int paletteBits, int imageType, int mipCount) {
  const bool hardware = g_HardwareGraphicsReady != 0;
  *desc = GRAPHFORMATDESC{};
  desc->textureFlag = hardware ? 1 : 0;
  desc->placementFlag = static_cast<uint8_t>(p->texturePlacement);
  desc->cubeMapFlag = static_cast<uint8_t>(p->cubeMap);
  desc->reservedFlag = static_cast<uint8_t>(p->reservedFlag);
  desc->backendFormat = static_cast<uint8_t>(p->backendFormat);
  desc->imageType = static_cast<uint8_t>(imageType);
  // The argument wins over the setting, and -1 in both asks for a full chain. A setting of 0
  // becomes 1, since a texture has at least its top level.
  if (mipCount != -1) {
    desc->mipCount = static_cast<uint8_t>(mipCount);
  } else if (p->mipCount != -1) {
    desc->mipCount = static_cast<uint8_t>(p->mipCount == 0 ? 1 : p->mipCount);
  } else {
    // Counts the halvings down to 1 by 1, the shorter side waiting at 1. A 256 by 64 image goes
    // through eight steps and gets 9 levels.
    int levels = 1;
    for (int w = width, h = height; w > 1 || h > 1; ++levels) {
      w = std::max(w / 2, 1);
      h = std::max(h / 2, 1);
    }
    desc->mipCount = static_cast<uint8_t>(levels);
  }
  if (p->drawValid) {
    desc->drawValidFlag = 1;
    // A draw target takes its alpha from its own setting; the alpha argument is not used for the
    // flag. The mip count of 1 is replaced further down when hardware graphics run.
    desc->alphaChannelFlag = static_cast<uint8_t>(p->drawValidAlpha);
    desc->mipCount = 1;
    desc->oneBitAlphaFlag = 0;
    desc->blendGraphFlag = 0;
    desc->placementFlag = 0;
  } else {
    desc->drawValidFlag = 0;
    desc->alphaChannelFlag = static_cast<uint8_t>(alpha);
    desc->oneBitAlphaFlag = static_cast<uint8_t>(p->oneBitAlpha);
    desc->blendGraphFlag = static_cast<uint8_t>(p->isBlendGraph);
  }
  // A memory image has no mip levels, channel formats or multisampling, so whatever was set above
  // is cleared again. One-bit alpha is dropped too.
  if (!hardware) {
    desc->imageType = 0;
    desc->bitDepth = static_cast<uint8_t>(p->bitDepth ? p->bitDepth : GetScreenBitDepth());
    desc->paletteFlag = static_cast<uint8_t>(palette);
    desc->channelCount = desc->channelBits = desc->oneBitAlphaFlag = desc->floatFlag = desc->mipCount = 0;
    desc->multiSampleCount = desc->multiSampleQuality = 0;
    desc->systemMemFlag = 1;
    desc->placementFlag = 0;
    desc->cubeMapFlag = 0;
    // Without hardware a graph can be drawn into whatever p->drawValid says, with the blend graph
    // as the exception.
    desc->drawValidFlag = desc->blendGraphFlag ? 0 : 1;
    return;
  }
  // With no depth set, alpha asks for 32 bits, so an image with alpha keeps that depth even on a
  // 16-bit screen.
  desc->bitDepth = static_cast<uint8_t>(p->bitDepth ? p->bitDepth : (alpha == 1 ? 32 : GetScreenBitDepth()));
  desc->channelCount = static_cast<uint8_t>(p->channelCount);
  // Without a channel count the width is dropped, and GetTextureFormatIndex falls back on
  // bitDepth.
  desc->channelBits = static_cast<uint8_t>(p->channelCount > 0 ? p->channelBits : 0);
  desc->floatFlag = static_cast<uint8_t>(p->floatChannels);
  desc->systemMemFlag = 0;
  // Full alpha and one-bit alpha exclude each other; full alpha wins.
  if (desc->alphaChannelFlag) desc->oneBitAlphaFlag = 0;
  if (desc->blendGraphFlag) {
    // The blend graph comes before the draw target and palette cases, so it gets 32 bits with
    // alpha whatever depth or palette was asked for.
    desc->bitDepth = 32;
    desc->oneBitAlphaFlag = 0;
    desc->alphaChannelFlag = 1;
    desc->drawValidFlag = 0;
  } else if (desc->drawValidFlag) {
    // Replaces the values just set with the ones for draw targets. channelBits is taken here even
    // when the channel count is 0, which is how a target with channelBits 16 reaches the
    // four-channel 16-bit format.
    desc->mipCount = static_cast<uint8_t>(p->drawValidMipCount <= 0 ? 1 : p->drawValidMipCount);
    desc->channelCount = static_cast<uint8_t>(p->drawValidChannelCount);
    desc->channelBits = static_cast<uint8_t>(p->channelBits);
    desc->floatFlag = static_cast<uint8_t>(p->drawValidFloat);
    desc->multiSampleCount = static_cast<uint8_t>(p->multiSampleCount);
    desc->multiSampleQuality = static_cast<uint8_t>(p->multiSampleQuality);
  } else if (palette) {
    // Any palette width other than 4 counts as 8, so the index choice sees one of its two palette
    // depths.
    desc->bitDepth = static_cast<uint8_t>(paletteBits == 4 ? 4 : 8);
  }
}

// Lists the texture sizes that cover one axis of an image, in order, and returns how many there
// are; 0 means that it cannot be covered. The list needs room for kMaxTextureSizesPerAxis entries,
// and its sum may exceed the size, leaving padding.
int ListTextureTileSizes(int size, int* list, int maximum, int blockCompressed) {
  // Block-compressed textures are stored in 4 by 4 blocks, so 4 is their smallest side. A maximum
  // of 0 means the device's own limit.
  const int minimum = blockCompressed ? 4 : 1;
  if (maximum == 0) maximum = g_GraphicsDeviceCaps.maxTextureSize;
  if (maximum < minimum) return 0;
  const bool any_size = !g_GraphicsDeviceCaps.powerOfTwoOnly || g_GraphicsDeviceCaps.conditionalNonPowerOfTwo;
  if (any_size && size <= maximum) {
    // Whole blocks are needed here as well: a compressed side of 5 becomes 8.
    list[0] = blockCompressed ? (size + 3) / 4 * 4 : size;
    return 1;
  }
  if (size <= minimum) {
    list[0] = minimum;
    return 1;
  }
  // Finds the largest halving of the maximum that is not above the size. With a maximum of 1024, a
  // size of 300 leaves 256, and the next step takes the 512 that holds it; a size of exactly 256
  // stays 256.
  int e = maximum;
  while (e > minimum && e > size) e /= 2;
  if (2 * e <= maximum) {
    list[0] = e < size ? 2 * e : e;
    return 1;
  }
  // Reached when one texture cannot hold the axis. With a maximum of 1024, a size of 1300 is
  // covered by 1024, 256, 16 and 4, each piece being the largest halving that still fits in the
  // rest.
  int count = 0;
  bool covered = false;
  while (count < kMaxTextureSizesPerAxis) {
    list[count++] = e;
    size -= e;
    if (size <= 0) {
      covered = true;
      break;
    }
    // When the rest fills more than three quarters of a piece, doubling that piece replaces a run
    // of small ones. With a maximum of 512, a size of 1000 takes 512, then 256 with 232 left; 232
    // is above 192, so the 256 becomes 512 and the axis is done.
    if (size > e * 3 / 4 && e < maximum) {
      // The doubled last piece holds the rest.
      list[count - 1] = 2 * e;
      covered = true;
      break;
    }
    while (size < e && e > minimum) e /= 2;
  }
  if (!covered) return 0;  // More sizes than an axis may hold.
  // The smallest size can come twice, since it is not halved further. A compressed axis of 1030
  // with a maximum of 1024 gives 1024, 4, 4, and the two fours merge into one 8.
  if (count >= 2 && list[count - 1] == list[count - 2] && list[count - 1] * 2 <= maximum) {
    list[count - 2] *= 2;
    --count;
  }
  return count;
}

// Gives an existing handle its image: description, tiles, storage and draw information. On failure
// it returns -1 without undoing its work; the caller deletes the handle, and that releases what
// was attached so far.
int SetupGraphHandle(const GRAPHCREATEPARAM* p, HandleValue handle, int width, int height, int alpha, int palette,
                     int paletteBits, int imageType, int mipCount, int onLoaderThread) {
  // Looked up as a loader would, because an asynchronous handle is still marked as loading while
  // it is set up here.
  GRAPHDATA* graph = GetGraphData(handle, 1);
  if (!graph || width <= 0 || height <= 0) return -1;
  const bool hardware = g_HardwareGraphicsReady != 0;
  GRAPHFORMATDESC desc;
  CalcGraphFormatDesc(&desc, p, width, height, alpha, palette, paletteBits, imageType, mipCount);
  // Image types 1 to 7 need tile sides in whole blocks of four; the other types follow the plain
  // rule.
  const bool compressed = desc.imageType >= 1 && desc.imageType <= 7;

  GRAPHTEXTILE tiles[kMaxGraphTiles]{};
  int tile_count = 0;
  if (hardware) {
    if (p->singleTexture) {
      // One texture of exactly the image's size; the limits and power-of-two rules of
      // ListTextureTileSizes are not applied.
      tiles[0] = {nullptr, 0, 0, width, height, width, height};
      tile_count = 1;
    } else {
      int widths[kMaxTextureSizesPerAxis], heights[kMaxTextureSizesPerAxis];
      const int nw = ListTextureTileSizes(width, widths, p->maxTextureSize, compressed);
      const int nh = ListTextureTileSizes(height, heights, p->maxTextureSize, compressed);
      // Checked before the grid is written, so the local tile array cannot overflow.
      if (nw <= 0 || nh <= 0 || nw * nh > kMaxGraphTiles) return -1;
      // The steps add the size of the finished row or column and then move on, so a tile starts
      // where its neighbour's texture ends.
      for (int r = 0, y = 0; r < nh; y += heights[r++]) {
        for (int c = 0, x = 0; c < nw; x += widths[c++])
          tiles[tile_count++] = {nullptr, x, y, 0, 0, widths[c], heights[r]};
      }
    }
    if (g_GraphicsDeviceCaps.squareOnly) tile_count = CutToSquares(tiles, tile_count);
    if (tile_count < 0) return -1;
    // A draw target is one texture: one cut into squares could be drawn into only in its first.
    if (desc.drawValidFlag && tile_count > 1) return -1;
  }

  const size_t tile_bytes = sizeof(GRAPHTEXTILE) * static_cast<size_t>(tile_count);
  const size_t record_bytes = sizeof(GraphTextureRecord) * static_cast<size_t>(tile_count);
  // One block holds the image record, its tiles and their texture records, so a single free drops
  // all three. Without hardware the tile count is 0 and the record stands alone.
  auto* orig = static_cast<GRAPHORIG*>(MemAllocZero(sizeof(GRAPHORIG) + tile_bytes + record_bytes));
  if (!orig) {
    (void)LogWriteUtf16(u"グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
    return -1;
  }
  orig->refCount = 1;
  // Deletion treats 0 and above as a movie to delete, so the zeroed field must be set to -1.
  orig->movieHandle = -1;
  orig->format = desc;
  orig->transparentColor = static_cast<uint32_t>(p->transparentColor);
  orig->singleTexture = p->singleTexture;
  orig->width = width;
  orig->height = height;
  // From here the image belongs to the handle, and the failures below may simply return: deleting
  // the handle releases it.
  graph->orig = orig;
  graph->keepOnDeleteAll = p->keepOnDeleteAll;
  graph->keepUnlessShutdown = p->keepUnlessShutdown;
  graph->x = graph->y = 0;
  graph->xf = graph->yf = 0;
  graph->width = width;
  graph->height = height;
  graph->widthF = static_cast<float>(width);
  graph->heightF = static_cast<float>(height);

  if (hardware) {
    orig->formatIndex = GetTextureFormatIndex(&desc);
    orig->tileCount = tile_count;
    orig->mipCount = desc.mipCount;
    orig->tiles = reinterpret_cast<GRAPHTEXTILE*>(orig + 1);
    auto* records = reinterpret_cast<GraphTextureRecord*>(reinterpret_cast<std::byte*>(orig->tiles) + tile_bytes);
    for (int i = 0; i < tile_count; ++i) {
      GRAPHTEXTILE& tile = orig->tiles[i];
      tile = tiles[i];
      tile.texture = &records[i];
      // The used size is the part of the texture that holds image: 300 of a 512 texture. A square
      // piece lying wholly past the image gets a value of 0 or less, and the overlap test then
      // leaves it out.
      tile.usedWidth = std::min(width - tile.x, tile.textureWidth);
      tile.usedHeight = std::min(height - tile.y, tile.textureHeight);
    }
    if (desc.drawValidFlag && p->depthBuffer) {
      orig->hasDepthBuffer = 1;
      // Depth widths other than 24 and 32 give format 0.
      orig->depthBufferFormat = p->depthBufferBits == 24 ? 1 : p->depthBufferBits == 32 ? 2 : 0;
    }
    if (Graphics_Hardware_CreateOrigTexture(orig, onLoaderThread) < 0) return -1;
  } else if (desc.blendGraphFlag) {
    orig->formatIndex = kSoftFormat32;
    if (MemImg_Initialize(&orig->softImage, width, height, -1, 0, kSoftColorTypeBlend, 0, 0, 1, nullptr) != 0) {
      (void)LogWriteUtf16(u"ブレンド画像用メモリイメージの作成に失敗しました\n");
      return -1;
    }
  } else {
    const bool bits16 = desc.bitDepth == 16;
    orig->formatIndex = bits16 ? (desc.alphaChannelFlag ? kSoftFormat16Alpha : kSoftFormat16)
                               : (desc.alphaChannelFlag ? kSoftFormat32Alpha : kSoftFormat32);
    const int color_type = bits16 ? kSoftColorType16 : kSoftColorType32;
    // A palette image keeps this fixed value. For other images the key colour is first turned into
    // a pixel of the image's own layout, with its red, green and blue taken from bits 16, 8 and 0
    // upward.
    uint32_t transparent = kPaletteTransparent;
    if (!desc.paletteFlag) {
      const COLORFORMAT* format = MemImg_GetColorFormat(color_type, desc.alphaChannelFlag, 0);
      const auto key = static_cast<uint32_t>(p->transparentColor);
      transparent = MakeColorFormatPixel(format, (key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF, 255);
    }
    if (MemImg_Initialize(&orig->softImage, width, height, -1, transparent, color_type, desc.paletteFlag,
                          desc.alphaChannelFlag, 1, nullptr) != 0) {
      (void)LogWriteUtf16(u"メモリイメージの作成に失敗しました\n");
      return -1;
    }
  }
  return SetupGraphDrawInfo(handle, 0, onLoaderThread);
}

// Rebuilds what the view draws from its current place and size, so it has to run after either
// changes. A memory image gets a derived image for the view's rectangle; a textured one gets a
// draw tile for each tile the view touches.
int SetupGraphDrawInfo(HandleValue handle, int useFloat, int onLoaderThread) {
  GRAPHDATA* graph = GetGraphData(handle, onLoaderThread);
  if (!graph || !graph->orig) return -1;
  GRAPHORIG& orig = *graph->orig;
  if (orig.format.textureFlag == 0) {
    // The view's earlier memory image is given up first, since this may run more than once on a
    // graph.
    MemImg_Terminate(&graph->softImage);
    graph->softImage = MEMIMG{};
    MemImg_CreateDerived(&graph->softImage, &orig.softImage, graph->x, graph->y, graph->width, graph->height);
    return MemImg_IsValid(&graph->softImage) ? 0 : -1;
  }
  // The tiles are counted before any draw tile is written, because the count decides whether the
  // handle's block has to grow.
  int visible[kMaxGraphTiles];
  int count = 0;
  for (int i = 0; i < std::min(orig.tileCount, kMaxGraphTiles); ++i) {
    const GRAPHTEXTILE& tile = orig.tiles[i];
    const bool overlaps = useFloat ? SpansOverlap<float>(graph->xf, graph->widthF, static_cast<float>(tile.x),
                                                         static_cast<float>(tile.usedWidth)) &&
                                         SpansOverlap<float>(graph->yf, graph->heightF, static_cast<float>(tile.y),
                                                             static_cast<float>(tile.usedHeight))
                                   : SpansOverlap(graph->x, graph->width, tile.x, tile.usedWidth) &&
                                         SpansOverlap(graph->y, graph->height, tile.y, tile.usedHeight);
    if (overlaps) visible[count++] = i;
  }
  if (count == 0) {
    (void)LogWriteUtf16(u"テクスチャ描画情報の作成に失敗しました\n");
    return -1;
  }
  const int wanted = GraphDataSize(std::max(count, kInlineDrawTiles));
  // The block grows but is not shrunk, so a view that later shows fewer tiles keeps its room.
  if (graph->head.block_size < wanted) {
    if (ResizeHandleData(handle, wanted) != 0) {
      (void)LogWriteUtf16(u"画像描画情報格納用メモリの確保に失敗しました\n");
      return -1;
    }
    // Resizing may move the block, so the old pointer must not be used after it. The image record
    // lies in its own allocation and stays where it is.
    graph = reinterpret_cast<GRAPHDATA*>(LookupHandleNoLock(handle));
  }
  graph->drawTileCount = count;
  GRAPHDRAWTILE* draw = GraphDrawTiles(graph);
  for (int i = 0; i < count; ++i) FillDrawTile(draw[i], graph->orig->tiles[visible[i]], *graph, useFloat);
  return 0;
}

void RunCreateEmptyGraphJob(ASyncLoadJob* job) {
  ASyncJobReader fields{job};
  // The reads must follow the order in which CreateEmptyGraphHandle packs the job: settings,
  // handle, width, height, ignored flag, palette, palette bits, alpha.
  const auto settings = fields.Struct<GRAPHCREATEPARAM>();
  const HandleValue handle = fields.Int();
  const int width = fields.Int();
  const int height = fields.Int();
  (void)fields.Int();  // The ignored flag: packed, never used.
  const int palette = fields.Int();
  const int palette_bits = fields.Int();
  const int alpha = fields.Int();
  const int result = SetupGraphHandle(&settings, handle, width, height, alpha, palette, palette_bits, 0, -1, 1);
  // Reached on success and on failure alike, so the handle does not stay loading when the setup
  // fails.
  EndHandleASyncJob(handle, result, result != 0);
}

// Makes a graph with no picture data in it, either at once or through a queued job. In the queued
// case the handle comes back before its image exists, and a later setup failure is reported
// through the job, not through this return value.
HandleValue CreateEmptyGraphHandle(const GRAPHCREATEPARAM* p, int width, int height, int ignoredFlag, int palette,
                                   int paletteBits, int async, int onLoaderThread) {
  if (!onLoaderThread) (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  // A caller already on a loader thread does the work directly and queues no second job.
  if (async && !onLoaderThread) {
    // Made loading, so that a job finishing before it is attached cannot leave the graph ready too early.
    const HandleValue handle = CreateHandle(kHandleTypeGraph, 1, -1);
    if (handle < 0) return -1;
    const auto pack = [&](ASyncJobPacker& job) {
      job.Struct(*p);
      // Kept in step with the reads in RunCreateEmptyGraphJob, including the flag that is read
      // there and dropped.
      for (int value : {handle, width, height, ignoredFlag, palette, paletteBits, p->alphaChannel}) job.Int(value);
    };
    if (QueueHandleASyncJob(handle, RunCreateEmptyGraphJob, pack)) return handle;
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  const HandleValue handle = CreateHandle(kHandleTypeGraph, 0, -1);
  if (handle < 0) return -1;
  if (SetupGraphHandle(p, handle, width, height, p->alphaChannel, palette, paletteBits, 0, -1, onLoaderThread) != 0) {
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  return handle;
}

namespace {

/// The view itself, once its place and size are checked and clipped: the shared image, the restore record shared
/// with the source, the offsets, the sizes and the draw tiles.
[[nodiscard]] int SetupSubGraphData(HandleValue handle, int useFloat, int x, float xf, int y, float yf, int width,
                                    float widthF, int height, float heightF, HandleValue sourceHandle,
                                    int onLoaderThread) {
  GRAPHDATA* graph = GetGraphData(handle, 1);
  const GRAPHDATA* source = GetGraphData(sourceHandle, 1);
  graph->orig = source->orig;
  // Raised as soon as the image is shared and before any return, because deleting the handle after
  // a failure lowers the count again.
  ++graph->orig->refCount;
  // With no file name and the source as share handle, this attaches the source's restore record,
  // or none if the source has none.
  if (SetGraphRestoreFileName(handle, nullptr, 0, 0, 0, sourceHandle, onLoaderThread) != 0) return -1;
  // Both pointers are fetched again, so that none taken before the call above is used after it.
  graph = GetGraphData(handle, 1);
  source = GetGraphData(sourceHandle, 1);
  // The source's offset may lie anywhere a transfer put it: the sum is held, never wrapped.
  graph->imageOffsetX = HeldPlace(int64_t{source->imageOffsetX} + x);
  graph->imageOffsetY = HeldPlace(int64_t{source->imageOffsetY} + y);
  graph->imageOffsetXF = source->imageOffsetXF + xf;
  graph->imageOffsetYF = source->imageOffsetYF + yf;
  // Places are kept relative to the shared image, not to the source: a view at 20 of a source at
  // 100 lies at 120. A view of a view therefore needs no chain of parents.
  graph->x = source->x + x;
  graph->y = source->y + y;
  graph->xf = source->xf + xf;
  graph->yf = source->yf + yf;
  graph->width = width;
  graph->height = height;
  graph->widthF = widthF;
  graph->heightF = heightF;
  graph->keepOnDeleteAll = source->keepOnDeleteAll;
  graph->keepUnlessShutdown = source->keepUnlessShutdown;
  return SetupGraphDrawInfo(handle, useFloat, 1);
}

}  // namespace

// Checks and clips the request before anything is shared, so a refusal here leaves the handle
// without an image. The integer and float forms are both checked whatever useFloat says, and so
// both must be filled in.
int SetupSubGraph(HandleValue handle, int useFloat, int x, float xf, int y, float yf, int width, float widthF,
                  int height, float heightF, HandleValue sourceHandle, int onLoaderThread) {
  const GRAPHDATA* source = GetGraphData(sourceHandle, onLoaderThread);
  const GRAPHDATA* graph = GetGraphData(handle, 1);
  // The handle must differ from its source, or it would take a second reference to its own image.
  if (!source || !graph || !source->orig || graph == source) return -1;
  if (x < 0 || y < 0 || x >= source->width || y >= source->height) return -1;
  // Asked as "inside", so that a place or size that is not a number is refused too.
  if (!(xf >= 0 && yf >= 0 && xf < source->widthF && yf < source->heightF)) return -1;
  // A negative size would make a view that reaches outside its source.
  if (width < 0 || height < 0 || !(widthF >= 0) || !(heightF >= 0)) return -1;
  // Clips to the source's edge: a width of 50 at x 80 in a source 100 wide becomes 20.
  width = std::min(width, source->width - x);
  height = std::min(height, source->height - y);
  widthF = std::min(widthF, source->widthF - xf);
  heightF = std::min(heightF, source->heightF - yf);
  return SetupSubGraphData(handle, useFloat, x, xf, y, yf, width, widthF, height, heightF, sourceHandle,
                           onLoaderThread);
}

HandleValue CreateSubGraphF(int useFloat, int x, float xf, int y, float yf, int width, float widthF, int height,
                            float heightF, HandleValue sourceHandle, int onLoaderThread) {
  const HandleValue handle = CreateHandle(kHandleTypeGraph, 0, -1);
  if (handle < 0) return -1;
  // Deleting the handle after a failure also returns the image reference that the setup may have
  // taken.
  if (SetupSubGraph(handle, useFloat, x, xf, y, yf, width, widthF, height, heightF, sourceHandle, onLoaderThread) !=
      0) {
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  if (onLoaderThread) (void)DetachHandleASyncJob(handle);  // the handle is live: its job holds it
  return handle;
}

HandleValue CreateSubGraph(int x, int y, int width, int height, HandleValue sourceHandle) {
  // The same rectangle is passed in both forms, since the float values are checked and stored even
  // when integers decide the drawing.
  return CreateSubGraphF(0, x, static_cast<float>(x), y, static_cast<float>(y), width, static_cast<float>(width),
                         height, static_cast<float>(height), sourceHandle, 0);
}

int SetGraphRestoreData(int* noKeepFlagPointer, HandleValue handle, const char16_t* fileName, const COLORFORMAT*, void*,
                        void*, const void* fileImage, int fileImageSize, const void* alphaFileImage,
                        int alphaFileImageSize, const BASEIMAGE* baseImage, const BASEIMAGE* alphaBaseImage, int mirror,
                        int premultiply, int noTransparentColor, HandleValue shareHandle, int onLoaderThread) {
  GRAPHDATA* graph = GetGraphData(handle, onLoaderThread);
  if (!graph) return -1;
  // A negative handle means that nothing is shared. A valid one wins over the caller's own file
  // name or data.
  const GRAPHDATA* share = shareHandle >= 0 ? GetGraphData(shareHandle, onLoaderThread) : nullptr;
  graph = GetGraphData(handle, 1);
  // The old record goes before the new one is made, so a failure below leaves the graph with no
  // record instead of a stale one.
  ReleaseRestoreData(*graph);
  // A set flag asks that nothing be kept: the old record is gone, and that counts as success.
  if (noKeepFlagPointer && *noKeepFlagPointer) return 0;
  fileImageSize = std::max(fileImageSize, 0);
  alphaFileImageSize = alphaFileImage ? std::max(alphaFileImageSize, 0) : 0;
  const bool own_source = fileName || fileImage || baseImage;
  if (own_source && !share) {
    // Sums up one block for the record and the data behind it, so one free releases both. A file
    // name is preferred, then a file image, then a base image.
    size_t bytes = sizeof(GRAPHRESTOREDATA);
    char16_t full_path[kRestorePathBytes / sizeof(char16_t)]{};
    size_t path_units = 0;
    if (fileName) {
      if (MakeFullPath(fileName, full_path, sizeof full_path, nullptr) != 0) return -1;
      // One unit more for the terminator, which is copied with the path.
      path_units = std::char_traits<char16_t>::length(full_path) + 1;
      bytes += path_units * sizeof(char16_t);
    } else if (fileImage) {
      bytes += static_cast<size_t>(fileImageSize) + static_cast<size_t>(alphaFileImageSize);
    } else {
      const int64_t colour_bytes = GetBaseImageDataSize(baseImage);
      const int64_t alpha_bytes = alphaBaseImage ? GetBaseImageDataSize(alphaBaseImage) : 0;
      // Pixels whose size cannot be measured cannot be copied: the graph then has no record to be made again from.
      if (colour_bytes < 0 || alpha_bytes < 0) return -1;
      // Must match the steps of the copy loop below: one record, then its pixels rounded up, for
      // each image given.
      bytes += sizeof(BASEIMAGE) + RecordAligned(colour_bytes);
      if (alphaBaseImage) bytes += sizeof(BASEIMAGE) + RecordAligned(alpha_bytes);
    }
    auto* data = static_cast<GRAPHRESTOREDATA*>(MemAllocZero(bytes));
    if (!data) {
      (void)LogWriteUtf16(fileName ? u"転送する画像ファイルのファイル名を保存するメモリ領域の確保に失敗しました\n"
                          : fileImage ? u"転送する画像データを保存するメモリ領域の確保に失敗しました\n"
                                      : u"転送する基本イメージを保存するメモリ領域の確保に失敗しました\n");
      return -1;
    }
    auto* cursor = reinterpret_cast<std::byte*>(data + 1);
    if (fileName) {
      data->fileName = reinterpret_cast<char16_t*>(cursor);
      std::memcpy(cursor, full_path, path_units * sizeof(char16_t));
    } else if (fileImage) {
      data->fileImage = cursor;
      data->fileImageSize = fileImageSize;
      std::memcpy(cursor, fileImage, static_cast<size_t>(fileImageSize));
      cursor += fileImageSize;
      if (alphaFileImage && alphaFileImageSize > 0) {
        data->alphaFileImage = cursor;
        data->alphaFileImageSize = alphaFileImageSize;
        std::memcpy(cursor, alphaFileImage, static_cast<size_t>(alphaFileImageSize));
      }
    } else {
      const BASEIMAGE* images[2] = {baseImage, alphaBaseImage};
      BASEIMAGE** slots[2] = {&data->baseImage, &data->alphaBaseImage};
      for (int i = 0; i < 2; ++i) {
        if (!images[i]) continue;
        auto* copy = reinterpret_cast<BASEIMAGE*>(cursor);
        *copy = *images[i];
        cursor += sizeof(BASEIMAGE);
        const auto size = static_cast<size_t>(GetBaseImageDataSize(images[i]));
        // The copied record still points at the caller's pixels, so it is turned to the copy that
        // follows it in the block.
        copy->pixels = cursor;
        std::memcpy(cursor, images[i]->pixels, size);
        // The alpha image's record follows on its own alignment.
        cursor += RecordAligned(static_cast<int64_t>(size));
        *slots[i] = copy;
      }
    }
    data->mirror = mirror;
    data->premultiply = premultiply;
    data->noTransparentColor = noTransparentColor;
    // The record is attached last, when it is complete, with the one reference held by this graph.
    data->refCount = 1;
    graph->restoreData = data;
    return 0;
  }
  // Shares the other graph's record and counts it; ReleaseRestoreData takes that reference off
  // again.
  if (share && share->restoreData) {
    graph->restoreData = share->restoreData;
    ++graph->restoreData->refCount;
  }
  return 0;
}

int SetGraphRestoreFileName(HandleValue handle, const char16_t* fileName, int mirror, int premultiply,
                            int noTransparentColor, HandleValue shareHandle, int onLoaderThread) {
  return SetGraphRestoreData(nullptr, handle, fileName, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr,
                             nullptr, mirror, premultiply, noTransparentColor, shareHandle, onLoaderThread);
}

int DeleteGraphHandle(HandleValue handle) { return DeleteHandle(handle); }

// keepOnDeleteAll holds even while the graphics end; keepUnlessShutdown gives way as soon as
// ending is set.
int IsGraphKeptByDeleteAll(const GRAPHDATA* graph) {
  return graph->keepOnDeleteAll || (graph->keepUnlessShutdown && !g_GraphicsSystem.ending) ? 1 : 0;
}

int DeleteAllGraphs() {
  // The filter answers 1 for a graph to delete, the reverse of the keep test it calls.
  const int graphs = DeleteHandlesOfType(kHandleTypeGraph, [](HANDLEHEAD* block) {
    return IsGraphKeptByDeleteAll(reinterpret_cast<GRAPHDATA*>(block)) ? 0 : 1;
  });
  const int shadowMaps = DeleteHandlesOfType(kHandleTypeShadowMap, nullptr);
  (void)Graphics_Hardware_ReleaseAllWorkObjects();  // Always 0.
  // A type without its table (before the start) has no handle deleted: that is no success.
  return graphs < 0 || shadowMaps < 0 ? -1 : 0;
}

int DeleteInternalGraphs() {
  return DeleteHandlesOfType(kHandleTypeGraph, [](HANDLEHEAD* block) {
    const auto* graph = reinterpret_cast<GRAPHDATA*>(block);
    // An internal graph that has no image yet is left in place.
    return graph->internal && graph->orig ? 1 : 0;
  });
}

int SetGraphInternalFlag(HandleValue handle, int flag) {
  GRAPHDATA* graph = GetGraphData(handle, 1);
  if (!graph) return -1;
  graph->internal = flag != 0;
  return 0;
}

int SetGraphDeleteFlagPointer(HandleValue handle, int* pointer) {
  GRAPHDATA* graph = GetGraphData(handle);
  if (!graph) return -1;
  // The graph keeps this pointer and writes 1 through it when deleted, so the integer must live as
  // long as the graph or be taken off first by passing null.
  graph->deleteFlag = pointer;
  if (pointer) *pointer = 0;
  return 0;
}

// Detaches the graph from the drawing state before releasing its image, so that no draw target,
// blend or depth setting still names the handle. It also has to cope with a half-made graph, where
// the image or restore record is null.
int DeleteGraphCallback(HANDLEHEAD* block) {
  auto* graph = reinterpret_cast<GRAPHDATA*>(block);
  const HandleValue handle = block->handle;
  // Slot 0 is looked at even if the device reports no count, and the limit of 8 bounds the loop
  // over the slot arrays.
  const int slots = std::clamp(g_GraphicsDeviceCaps.renderTargetCount, 1, 8);
  for (int slot = 0; slot < slots; ++slot) {
    if (g_DrawSettings.renderTarget[slot] != handle) continue;
    if (slot == 0) {
      (void)SetDrawTarget(kFrontScreen);  // The front screen is a draw target whenever graphics run.
    } else if (g_HardwareGraphicsReady) {
      // Further slots are simply emptied with -1, while slot 0 is sent back to the front screen.
      g_DrawSettings.renderTarget[slot] = -1;
      g_DrawSettings.renderTargetFace[slot] = 0;
      g_DrawSettings.renderTargetMip[slot] = 0;
      (void)Graphics_Hardware_UpdateDrawTargetAlpha();              // The state is sent again before the next draw.
      (void)Graphics_Hardware_SetRenderTargetSlot(slot, -1, 0, 0);  // A slot the device refuses stays as it was.
    }
  }
  // Remembered before the setting is cleared, because the check on softBlendGraph below still
  // needs the answer.
  const bool blend_graph = g_DrawSettings.blendGraph == handle;
  if (blend_graph) g_DrawSettings.blendGraph = -1;
  if (g_GraphicsCore.depthBufferGraph == handle && g_GraphicsSystem.started) {
    (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
    // The default depth buffer takes over only if it passes this check; otherwise the setting is
    // left unchanged.
    if (Graphics_Hardware_CheckDepthBufferGraph(kDefaultDepthBuffer, nullptr) == 0) {
      g_GraphicsCore.depthBufferGraph = kDefaultDepthBuffer;
      (void)Graphics_Hardware_ApplyDepthBuffer();  // The depth buffer is set again before the next draw.
    }
  }
  // The view's own memory image goes first, while the shared image it was derived from still
  // exists.
  MemImg_Terminate(&graph->softImage);
  if (GRAPHORIG* orig = graph->orig) {
    // Tiled and text drawing read the blend image through this pointer; it must not outlive the image.
    // A graph that shares the image with the blend graph leaves it in place.
    if (softBlendGraph == &graph->softImage ||
        (softBlendGraph == &orig->softImage && (blend_graph || orig->refCount == 1))) {
      softBlendGraph = nullptr;
    }
    graph->orig = nullptr;
    // Other views may still use the image; its movie, textures or pixels go only with the last of
    // them.
    if (--orig->refCount <= 0) {
      if (orig->movieHandle >= 0)
        (void)DeleteHandle(orig->movieHandle);  // the handle goes either way; it fails only when already gone
      if (orig->format.textureFlag) {
        (void)Graphics_Hardware_ReleaseOrigTexture(orig);  // Always 0.
      } else {
        MemImg_Terminate(&orig->softImage);
      }
      // Also frees the tiles and texture records, which lie in the same block.
      MemFree(orig);
    }
  }
  ReleaseRestoreData(*graph);
  // Set after the image and restore record have been given up, so whoever watches the integer sees
  // 1 only once that is done.
  if (graph->deleteFlag) *graph->deleteFlag = 1;
  --graph_handle_count;
  return 0;
}

}  // namespace ReZev
