#include "library/d3d9/d3d9_graph_texture.h"

#include <algorithm>
#include <array>

#include "library/base/handle.h"
#include "library/base/log.h"
#include "library/d3d11/main_thread_call.h"
#include "library/d3d9/d3d9_draw_screen.h"
#include "library/d3d9/d3d9_format_survey.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_staging_pool.h"
#include "library/d3d9/d3d9_transfer.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/graphics/graph_transfer.h"

namespace ReZev {
namespace {

/// The formats of the user texture format codes 1..22.
constexpr std::array<uint32_t, 23> kUserFormats = {
    0, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 34, 32, 33, 35, 36, 111, 112, 113, 114, 115, 116,
};

template <typename Object>
void Drop(Object*& object) {
  if (object) (void)D3DApi_Release(object);  // The reference count left is the other holders' business.
  object = nullptr;
}

[[nodiscard]] D3DFORMAT DepthFormatOf(int kind) {
  const auto& f = g_D3D9Formats;
  switch (kind) {
    case 1:
      return f.depth24;
    case 2:
      return f.depth32;
    default:
      return f.depth16;
  }
}

/// Makes the objects of one tile that are still missing.
[[nodiscard]] int CreateTile(GRAPHORIG& orig, GRAPHTEXTILE& tile, D3D9GRAPHTEXTURE& record, D3DFORMAT format,
                             int async) {
  const auto& desc = orig.format;
  const auto w = static_cast<uint32_t>(tile.textureWidth), h = static_cast<uint32_t>(tile.textureHeight);
  if (D3D9Api_IsDirect3D9ExCreated()) orig.format.placementFlag = 0;
  const bool target = desc.drawValidFlag != 0;
  if (target && !desc.cubeMapFlag) {
    uint32_t samples = desc.multiSampleCount, quality = desc.multiSampleQuality;
    // Not strict: it only lowers the count and quality to what the format takes, and never fails.
    if (samples) (void)D3D9Api_CheckDeviceMultiSampleType_ASync(format, &samples, &quality, 0, async);
    if (samples && !record.multisample &&
        D3D9Api_CreateRenderTarget_ASync(w, h, format, samples, quality, 0, &record.multisample, async) != kD3D_OK) {
      (void)LogWriteUtf16(u"書き込み専用サーフェスの作成に失敗しました\n");
      return -1;
    }
    // The screen has no multisampling, so a multisampled image cannot share the screen's depth buffer.
    if (samples != 0 || orig.hasDepthBuffer) {
      Drop(record.depth);
      if (D3D9Api_CreateDepthStencilSurface_ASync(w, h, DepthFormatOf(orig.depthBufferFormat), samples, quality, 0,
                                                  &record.depth, async) != kD3D_OK) {
        (void)LogWriteUtf16(u"書き込み専用マルチサンプル深度サーフェスの作成に失敗しました\n");
        return -1;
      }
    } else {
      Drop(record.depth);
    }
  }
  const uint32_t levels = static_cast<uint32_t>(std::max(orig.mipCount, 1));
  const uint32_t usage = target ? kD3DUSAGE_RENDERTARGET : 0;
  const D3DPOOL pool = desc.placementFlag && !target ? D3DPOOL::MANAGED : D3DPOOL::DEFAULT;
  if (!record.texture) {
    if (desc.cubeMapFlag) {
      if (D3D9Api_CreateCubeTexture_ASync(w, levels, usage, format, pool, &record.texture, async) != kD3D_OK) {
        (void)LogWriteUtf16(u"キューブマップテクスチャの作成に失敗しました\n");
        return -1;
      }
    } else if (D3D9Api_CreateTexture_ASync(w, h, levels, usage, format, pool, &record.texture, async) != kD3D_OK) {
      (void)LogWriteUtf16(u"テクスチャの作成に失敗しました\n");
      return -1;
    }
  }
  const int faces = desc.cubeMapFlag ? 6 : 1;
  for (int face = 0; face < faces; ++face) {
    IDirect3DSurface9*& surface = record.surfaces[static_cast<size_t>(face)];
    if (surface) continue;
    const HRESULT result = desc.cubeMapFlag ? D3D9Api_CubeTexture_GetCubeMapSurface_ASync(
                                                  record.texture, static_cast<uint32_t>(face), 0, &surface, async)
                                            : D3D9Api_Texture_GetSurfaceLevel_ASync(record.texture, 0, &surface, async);
    if (result != kD3D_OK) {
      (void)LogWriteUtf16(desc.cubeMapFlag ? u"キューブテクスチャのサーフェスアドレスの取得に失敗しました\n"
                                           : u"テクスチャのサーフェスアドレスの取得に失敗しました\n");
      return -1;
    }
  }
  if (target) {
    for (IDirect3DSurface9* surface : record.surfaces)
      // A courtesy to the first reader: a target's texels mean nothing until it is drawn into.
      if (surface) (void)D3D9Api_ColorFill_ASync(surface, nullptr, 0, async);
  }
  return 0;
}

[[nodiscard]] int CloseDrawing() {
  Graphics_D3D9_FlushPendingDrawing();
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  return 0;
}

/// The level-0 surface the copy and fill work on: the first face.
[[nodiscard]] IDirect3DSurface9* FirstSurface(const GRAPHORIG& orig) {
  if (orig.tileCount < 1) return nullptr;
  const D3D9GRAPHTEXTURE* record = Graphics_D3D9_GraphTexture(orig.tiles[0]);
  return record ? record->surfaces[0] : nullptr;
}

/// Carries what was written over `area` of the tile's surface `index` into its multisample surface, when it has one.
/// Drawing into the graph goes through the samples and they are resolved over the surface when the graph stops being
/// a draw target: without this, that resolve would put back what the samples held before. 0, or -1 when the copy
/// fails.
[[nodiscard]] int CopyIntoMSAASurface(const D3D9GRAPHTEXTURE& record, int index, const RECT& area, int async) {
  IDirect3DSurface9* from = record.surfaces[static_cast<size_t>(std::clamp(index, 0, 5))];
  if (!record.multisample || !from) return 0;
  return CallOrPost<D3D9Api_StretchRect>(async, from, &area, record.multisample, &area, int{D3DTEXF::NONE}) == kD3D_OK
             ? 0
             : -1;
}

/// Converts `source` of the image into a system-memory copy of the tile's texture and sends that rectangle to
/// every face of the render-target tile.
[[nodiscard]] int TransferIntoTarget(const GRAPHORIG& orig, const GRAPHTEXTILE& tile, D3D9GRAPHTEXTURE& record,
                                     const D3D9Transfer& base) {
  IDirect3DTexture9* staging = nullptr;
  const auto format = record.texture->format;
  if (D3D9Api_CreateTexture(static_cast<uint32_t>(tile.textureWidth), static_cast<uint32_t>(tile.textureHeight), 1, 0,
                            format, D3DPOOL::SYSTEMMEM, &staging) != kD3D_OK) {
    (void)LogWriteUtf16(u"画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
    return -1;
  }
  D3D9Transfer t = base;
  t.texture = staging;
  int result = Graphics_D3D9_BltBmpOrBaseImageToGraph3_NoMipMapBlt(t);
  IDirect3DSurface9* from = nullptr;
  if (result == 0 && D3D9Api_Texture_GetSurfaceLevel(staging, 0, &from) != kD3D_OK) result = -1;
  const int faces = orig.format.cubeMapFlag ? 6 : 1;
  for (int face = 0; result == 0 && face < faces; ++face) {
    IDirect3DSurface9* to = record.surfaces[static_cast<size_t>(face)];
    const int32_t point[2] = {t.dest.left, t.dest.top};
    if (!to || D3D9Api_UpdateSurface_ASync(from, &t.dest, to, point, base.async) != kD3D_OK) {
      (void)LogWriteUtf16(u"描画可能テクスチャへの画像の転送に失敗しました\n");
      result = -1;
    }
  }
  if (result == 0 && CopyIntoMSAASurface(record, 0, t.dest, base.async) != 0) {
    (void)LogWriteUtf16(u"描画可能テクスチャへの画像の転送に失敗しました\n");
    result = -1;
  }
  Drop(from);
  Drop(staging);
  return result;
}

/// Carries what a transfer wrote into a borrowed system-memory texture over to the tile's texture, level by level and
/// face by face; the rest of the borrowed texture still holds an earlier image of its size.
[[nodiscard]] int CopyWritten(const D3D9Transfer& t, bool mip_levels, IDirect3DBaseTexture9* into) {
  const bool cube = t.texture->kind == IDirect3DBaseTexture9::Kind::Cube;
  const auto level_of = [cube](IDirect3DBaseTexture9* texture, int face, int mip, IDirect3DSurface9** out) {
    return cube ? D3D9Api_CubeTexture_GetCubeMapSurface_ASync(texture, static_cast<uint32_t>(face),
                                                              static_cast<uint32_t>(mip), out, 0)
                : D3D9Api_Texture_GetSurfaceLevel(texture, static_cast<uint32_t>(mip), out);
  };
  for (int face = 0; face < (cube ? 6 : 1); ++face) {
    for (int mip = 0; mip < t.texture->levels; ++mip) {
      const RECT area = Graphics_D3D9_Transfer_WrittenRect(t, mip_levels, mip);
      if (area.right <= area.left || area.bottom <= area.top) continue;
      IDirect3DSurface9* from = nullptr;
      IDirect3DSurface9* to = nullptr;
      const int32_t point[2] = {area.left, area.top};
      const bool copied = level_of(t.texture, face, mip, &from) == kD3D_OK &&
                          level_of(into, face, mip, &to) == kD3D_OK &&
                          D3D9Api_UpdateSurface_ASync(from, &area, to, point, 0) == kD3D_OK;
      Drop(from);
      Drop(to);
      if (!copied) return -1;
    }
  }
  return 0;
}

/// Converts into the tile's texture, through a borrowed system-memory texture when the whole tile is replaced.
[[nodiscard]] int TransferIntoTexture(const GRAPHORIG& orig, GRAPHTEXTILE& tile, D3D9GRAPHTEXTURE& record,
                                      D3D9Transfer t, int async) {
  const auto transfer = [&orig](const D3D9Transfer& into) {
    return orig.mipCount < 2 ? Graphics_D3D9_BltBmpOrBaseImageToGraph3_NoMipMapBlt(into)
                             : Graphics_D3D9_BltBmpOrBaseImageToGraph3_MipMapBlt(into);
  };
  const bool whole =
      t.dest.left == 0 && t.dest.top == 0 && t.dest.right >= tile.usedWidth && t.dest.bottom >= tile.usedHeight;
  // The pool keys its textures by the format table, so an image with a format code of its own goes direct.
  if (!whole || orig.format.placementFlag || orig.format.backendFormat || async) {
    t.texture = record.texture;
    return transfer(t);
  }
  const int tile_index = static_cast<int>(&tile - orig.tiles);
  const int slot = Graphics_D3D9_SysMemTexture_GetForGraphWaiting(&orig, tile_index);
  if (slot < 0) return -1;
  t.texture = g_D3D9Resources.textures[static_cast<size_t>(slot)].texture;
  int result = transfer(t);
  if (result == 0) result = CopyWritten(t, orig.mipCount >= 2, record.texture);
  (void)Graphics_D3D9_SysMemTexture_Release(slot, 0);  // Releasing goes on whatever one staging object reports.
  return result;
}

}  // namespace

D3D9GRAPHTEXTURE* Graphics_D3D9_GraphTexture(const GRAPHTEXTILE& tile) {
  return tile.texture ? static_cast<D3D9GRAPHTEXTURE*>(tile.texture->objects[0]) : nullptr;
}

D3DFORMAT Graphics_D3D9_OrigFormat(const GRAPHORIG& orig) {
  const int code = orig.format.backendFormat;
  if (code > 0 && code < static_cast<int>(kUserFormats.size()))
    return static_cast<D3DFORMAT>(kUserFormats[static_cast<size_t>(code)]);
  if (orig.formatIndex < 0 || orig.formatIndex >= kD3D9TextureFormats) return D3DFORMAT::UNKNOWN;
  return g_D3D9Formats.texture[static_cast<size_t>(orig.formatIndex)];
}

int Graphics_D3D9_OrigTexture_Create(GRAPHORIG* orig, int async) {
  if (!D3D9Api_IsDeviceCreated() || !orig) return -1;
  if (!orig->format.textureFlag) return 0;
  const bool table_has = orig->formatIndex >= 0 && orig->formatIndex < kD3D9TextureFormats &&
                         g_D3D9Formats.texture[static_cast<size_t>(orig->formatIndex)] != D3DFORMAT::UNKNOWN;
  if (!table_has) {
    (void)LogWriteUtf16(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  const D3DFORMAT format = Graphics_D3D9_OrigFormat(*orig);
  for (int i = 0; i < orig->tileCount; ++i) {
    GRAPHTEXTILE& tile = orig->tiles[i];
    if (!tile.texture) return -1;
    void*& slot = tile.texture->objects[0];
    if (!slot) slot = new D3D9GRAPHTEXTURE{};
    if (CreateTile(*orig, tile, *static_cast<D3D9GRAPHTEXTURE*>(slot), format, async) != 0) return -1;
  }
  return 0;
}

int Graphics_D3D9_OrigTexture_Release(GRAPHORIG* orig) {
  if (!orig || !orig->format.textureFlag) return 0;
  for (int i = 0; i < orig->tileCount; ++i) {
    GRAPHTEXTILE& tile = orig->tiles[i];
    D3D9GRAPHTEXTURE* record = Graphics_D3D9_GraphTexture(tile);
    if (!record) continue;
    for (IDirect3DSurface9*& surface : record->surfaces) Drop(surface);
    Drop(record->multisample);
    Drop(record->depth);
    Drop(record->texture);
    delete record;
    tile.texture->objects[0] = nullptr;
  }
  return 0;
}

int Graphics_D3D9_BltBmpOrBaseImageToGraph3(const int* rect, int destX, int destY, int graphHandle,
                                            const BASEIMAGE* image, const BASEIMAGE* alphaImage, int,
                                            int useTransparentColour, int sharedTiles, int async) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  // From a loader thread the main thread, which owns the device and its batch, draws what waits and ends the scene.
  (void)CallOrPost<CloseDrawing>(async);  // A post from outside a loader thread is logged; the upload goes on.
  if (!rect || rect[2] <= rect[0] || rect[3] <= rect[1]) return 0;
  GRAPHDATA* graph = GetGraphData(graphHandle, async);
  if (!graph || !graph->orig || !image) return -1;
  GRAPHORIG& orig = *graph->orig;
  const int width = rect[2] - rect[0], height = rect[3] - rect[1];
  const int origin[2] = {rect[0], rect[1]};
  D3D9Transfer base;
  base.image = image;
  base.alpha = alphaImage;
  base.transparent = useTransparentColour && orig.format.alphaChannelFlag && !alphaImage ? 1 : 0;
  base.transparent_colour = orig.transparentColor;
  base.async = async;
  const auto one_tile = [&](GRAPHTEXTILE& tile, const int* texture_rect, const int* source_rect) {
    D3D9GRAPHTEXTURE* record = Graphics_D3D9_GraphTexture(tile);
    if (!record || !record->texture) return -1;
    D3D9Transfer t = base;
    t.source = ImageRect{source_rect[0], source_rect[1], source_rect[2], source_rect[3]};
    t.dest = RECT{texture_rect[0], texture_rect[1], texture_rect[2], texture_rect[3]};
    t.used_width = tile.usedWidth, t.used_height = tile.usedHeight;
    return orig.format.drawValidFlag ? TransferIntoTarget(orig, tile, *record, t)
                                     : TransferIntoTexture(orig, tile, *record, t, async);
  };
  int texture_rect[4], source_rect[4];
  if (sharedTiles) {
    for (int i = 0; i < orig.tileCount; ++i) {
      GRAPHTEXTILE& tile = orig.tiles[i];
      if (ClipOrigTextureRect(&tile, origin, width, height, destX, destY, texture_rect, source_rect, 0) != 0) continue;
      if (one_tile(tile, texture_rect, source_rect) != 0) return -1;
    }
    return 0;
  }
  GRAPHDRAWTILE* tiles = GraphDrawTiles(graph);
  for (int i = 0; i < graph->drawTileCount; ++i) {
    const GRAPHDRAWTILE& draw = tiles[i];
    if (!draw.tile ||
        ClipTextureTileRect(&draw, origin, width, height, destX, destY, texture_rect, source_rect, 0) != 0)
      continue;
    if (one_tile(*draw.tile, texture_rect, source_rect) != 0) return -1;
  }
  return 0;
}

int Graphics_D3D9_FillGraph(GRAPHDATA* graph, int red, int green, int blue, int alpha, int) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  if (!graph || !graph->orig) return -1;
  const GRAPHORIG& orig = *graph->orig;
  if (!orig.format.drawValidFlag) return 2;
  Graphics_D3D9_FlushPendingDrawing();
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  const auto channel = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  const uint32_t colour = channel(alpha) << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
  int result = 0;
  for (int i = 0; i < orig.tileCount; ++i) {
    const GRAPHTEXTILE& tile = orig.tiles[i];
    const D3D9GRAPHTEXTURE* record = Graphics_D3D9_GraphTexture(tile);
    if (!record || !record->surfaces[0]) continue;
    const RECT area{0, 0, tile.usedWidth, tile.usedHeight};
    if (D3D9Api_ColorFill(record->surfaces[0], &area, colour) != kD3D_OK ||
        CopyIntoMSAASurface(*record, 0, area, 0) != 0)
      result = -1;
  }
  return result;
}

int Graphics_D3D9_CopyGraphRect(GRAPHDATA* dest, GRAPHDATA* source, int sourceValue, int surfaceIndex, int mip, int x1,
                                int y1, int x2, int y2, int destX, int destY) {
  if (!dest || !dest->orig) return -1;
  Graphics_D3D9_FlushPendingDrawing();
  (void)Graphics_D3D9_EndScene();  // Closing no scene is no failure: the next drawing opens one again.
  // Only level 0 of a texture is drawn into and read back here: a level above it is refused rather than answered
  // with level 0's pixels.
  if (source && mip > 0) return -1;
  if (dest->orig->format.drawValidFlag) {
    IDirect3DSurface9* from = Graphics_D3D9_ScreenSurface();
    // Each graph is a rectangle of its shared image, which the first tile holds from its own corner.
    int from_x = 0, from_y = 0;
    if (source && source->orig && source->orig->tileCount > 0) {
      from_x = source->x - source->orig->tiles[0].x, from_y = source->y - source->orig->tiles[0].y;
      const D3D9GRAPHTEXTURE* record = Graphics_D3D9_GraphTexture(source->orig->tiles[0]);
      from = !record               ? nullptr
             : record->multisample ? record->multisample
                                   : record->surfaces[static_cast<size_t>(std::clamp(surfaceIndex, 0, 5))];
    }
    IDirect3DSurface9* to = FirstSurface(*dest->orig);
    // Without a surface on either side nothing is copied, and the caller is told so.
    if (!from || !to) return -1;
    const int to_x = destX + dest->x - dest->orig->tiles[0].x, to_y = destY + dest->y - dest->orig->tiles[0].y;
    const RECT area{x1 + from_x, y1 + from_y, x2 + from_x, y2 + from_y};
    const RECT target{to_x, to_y, to_x + x2 - x1, to_y + y2 - y1};
    if (D3D9Api_StretchRect(from, &area, to, &target, D3DTEXF::NONE) != kD3D_OK) return -1;
    return CopyIntoMSAASurface(*Graphics_D3D9_GraphTexture(dest->orig->tiles[0]), 0, target, 0);
  }
  BASEIMAGE image{};
  const int area[4] = {x1, y1, x2, y2};
  const HandleValue from = source ? source->head.handle : sourceValue;
  if (LockGraphToBaseImage(area, &image, from, surfaceIndex, mip, 1, 0) != 0) return -1;
  const int whole[4] = {0, 0, x2 - x1, y2 - y1};
  const int result =
      BltBmpOrBaseImageToGraph3(whole, destX, destY, dest->head.handle, &image, nullptr, 0, 0, kTransferIntoGraph, 0);
  (void)UnlockGraphBaseImage();  // Closing the lock cannot fail.
  return result;
}

int Graphics_D3D9_CheckDrawTargetGraph(int, GRAPHDATA* graph) {
  if (!graph) return 0;
  if (!graph->orig || !graph->orig->format.drawValidFlag || graph->orig->tileCount < 1) return -1;
  const D3D9GRAPHTEXTURE* record = Graphics_D3D9_GraphTexture(graph->orig->tiles[0]);
  return record && record->texture ? 0 : -1;
}

int Graphics_D3D9_ResolveMSAASurface(D3D9GRAPHTEXTURE* record, int index) {
  if (!record || !record->multisample || index < 0 || index > 5) return 0;
  IDirect3DSurface9* to = record->surfaces[static_cast<size_t>(index)];
  if (to && D3D9Api_StretchRect(record->multisample, nullptr, to, nullptr, D3DTEXF::NONE) != kD3D_OK) return -1;
  return 0;
}

int Graphics_D3D9_CopyMovieFrame(void* frameSurface, GRAPHDATA* graph) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  auto* from = static_cast<IDirect3DSurface9*>(frameSurface);
  if (!from || !graph || !graph->orig || graph->orig->tileCount < 1) return -1;
  const D3D9GRAPHTEXTURE* record = Graphics_D3D9_GraphTexture(graph->orig->tiles[0]);
  IDirect3DSurface9* to = nullptr;
  if (!record || !record->texture || D3D9Api_Texture_GetSurfaceLevel(record->texture, 0, &to) != kD3D_OK) return -1;
  const RECT area{0, 0, graph->width, graph->height};
  // A frame that did not arrive is no success: the graph would go on showing the one before.
  const bool copied = D3D9Api_StretchRect(from, &area, to, &area, D3DTEXF::NONE) == kD3D_OK;
  (void)D3DApi_Release(to);  // The reference count left is the texture's.
  return copied ? 0 : -1;
}

}  // namespace ReZev
