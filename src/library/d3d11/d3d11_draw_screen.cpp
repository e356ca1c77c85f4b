#include "library/d3d11/d3d11_draw_screen.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "library/base/log.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_draw_targets.h"
#include "library/d3d11/d3d11_mask.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"

namespace ReZev {

namespace {

struct ColourFormatEntry {
  DXGI_FORMAT format;
  int bits;
  uint32_t red, green, blue, alpha;
  int channels, channelBits, isFloat;
};
constexpr std::array<ColourFormatEntry, 17> kColourFormats = {{
    {DXGI_FORMAT::B5G6R5_UNORM, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0},
    {DXGI_FORMAT::B5G5R5A1_UNORM, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0},
    {DXGI_FORMAT::B4G4R4A4_UNORM, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0},
    {DXGI_FORMAT::R8G8B8A8_UNORM, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, 0, 0, 0},
    {DXGI_FORMAT::B8G8R8X8_UNORM, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0, 0, 0},
    {DXGI_FORMAT::B8G8R8A8_UNORM, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0, 0, 0},
    {DXGI_FORMAT::R16G16B16A16_UNORM, 64, 0, 0, 0, 0, 4, 16, 0},
    {DXGI_FORMAT::R16G16B16A16_FLOAT, 64, 0, 0, 0, 0, 4, 16, 1},
    {DXGI_FORMAT::R32G32B32A32_FLOAT, 128, 0, 0, 0, 0, 4, 32, 1},
    {DXGI_FORMAT::R8_UNORM, 8, 0, 0, 0, 0, 1, 8, 0},
    {DXGI_FORMAT::R16_UNORM, 16, 0, 0, 0, 0, 1, 16, 0},
    {DXGI_FORMAT::R16_FLOAT, 16, 0, 0, 0, 0, 1, 16, 1},
    {DXGI_FORMAT::R32_FLOAT, 32, 0, 0, 0, 0, 1, 32, 1},
    {DXGI_FORMAT::R8G8_UNORM, 16, 0, 0, 0, 0, 2, 8, 0},
    {DXGI_FORMAT::R16G16_UNORM, 32, 0, 0, 0, 0, 2, 16, 0},
    {DXGI_FORMAT::R16G16_FLOAT, 32, 0, 0, 0, 0, 2, 16, 1},
    {DXGI_FORMAT::R32G32_FLOAT, 64, 0, 0, 0, 0, 2, 32, 1},
}};

// The staging copy of the last locked draw buffer, mapped until the unlock.
ID3D11Texture2D* g_ReadBack = nullptr;

constexpr int kGridIndexCapacity = 1000;

}  // namespace

const COLORFORMAT* Graphics_D3D11_GetColorFormatOfDXGIFormat(DXGI_FORMAT format) {
  static const std::array<COLORFORMAT, kColourFormats.size()> records = [] {
    std::array<COLORFORMAT, kColourFormats.size()> made{};
    for (size_t i = 0; i < kColourFormats.size(); ++i) {
      const ColourFormatEntry& e = kColourFormats[i];
      (void)CreateColorFormat(&made[i], e.bits, e.red, e.green, e.blue, e.alpha, e.channels, e.channelBits,
                              e.isFloat);  // Fills the record; cannot fail.
    }
    return made;
  }();
  for (size_t i = 0; i < kColourFormats.size(); ++i) {
    if (kColourFormats[i].format == format) return &records[i];
  }
  return nullptr;
}

int Graphics_D3D11_RenderTarget_MapForRead(ID3D11Texture2D* texture, ID3D11RenderTargetView*, int face, int level,
                                           const D3D11RECT* rect, BASEIMAGE* image, ID3D11Texture2D** readBack) {
  Graphics_D3D11_StateCache_FlushPending();
  if (!texture || !image || !readBack) return -1;
  D3D11_TEXTURE2D_DESC desc{};
  D3D11Api_Texture2D_GetDesc(texture, &desc);
  const COLORFORMAT* format = Graphics_D3D11_GetColorFormatOfDXGIFormat(desc.Format);
  if (!format) return -1;
  // A face or level the texture lacks has nothing to read: refused rather than handed back as an empty copy.
  if (face < 0 || level < 0 || static_cast<uint32_t>(face) >= std::max(1u, desc.ArraySize) ||
      static_cast<uint32_t>(level) >= std::max(1u, desc.MipLevels))
    return -1;
  int width = static_cast<int>(desc.Width), height = static_cast<int>(desc.Height);
  if (level > 0) (void)CalcMipLevelSize(width, height, level, &width, &height);  // Always 0.
  const D3D11RECT area = rect ? *rect : D3D11RECT{0, 0, width, height};
  if (area.left < 0 || area.top < 0 || area.right > width || area.bottom > height || area.left > area.right ||
      area.top > area.bottom) {
    return -1;
  }
  *readBack = nullptr;

  // A multisampled source is resolved into a plain texture of the chosen level first.
  D3D11_TEXTURE2D_DESC plain = desc;
  plain.Width = static_cast<uint32_t>(width);
  plain.Height = static_cast<uint32_t>(height);
  plain.MipLevels = plain.ArraySize = 1;
  plain.SampleCount = 1;
  plain.SampleQuality = 0;
  plain.Usage = D3D11_USAGE::DEFAULT;
  plain.BindFlags = plain.CPUAccessFlags = plain.MiscFlags = 0;
  const uint32_t subresource =
      static_cast<uint32_t>(face) * std::max(1u, desc.MipLevels) + static_cast<uint32_t>(level);
  const bool multisampled = desc.SampleCount != 1;
  // A single-sample level or face is read straight into the staging copy; a multisampled one is resolved first.
  const bool one_subresource = !multisampled && (desc.MipLevels > 1 || desc.ArraySize > 1 || subresource != 0);
  ID3D11Texture2D* intermediate = nullptr;
  if (multisampled) {
    if (D3D11Api_CreateTexture2D(&plain, nullptr, &intermediate) != kS_OK) {
      (void)LogWriteUtf16(u"ダウンサンプリング用テクスチャの作成に失敗しました\n");
      return -1;
    }
    D3D11Api_ResolveSubresource(intermediate, 0, texture, subresource, desc.Format);
  }
  D3D11_TEXTURE2D_DESC staging = plain;
  staging.Usage = D3D11_USAGE::STAGING;
  staging.CPUAccessFlags = kD3D11_CPU_ACCESS_READ;
  const auto fail = [&](const char16_t* why) {
    (void)LogWriteUtf16(why);
    // The reference count left is the other holders' business.
    if (*readBack) (void)D3D11Api_ReleaseTexture2D(*readBack);
    if (intermediate) (void)D3D11Api_ReleaseTexture2D(intermediate);
    *readBack = nullptr;
    return -1;
  };
  if (D3D11Api_CreateTexture2D(&staging, nullptr, readBack) != kS_OK) {
    return fail(u"描画対象バッファ読み取り用のテクスチャの作成に失敗しました\n");
  }
  if (one_subresource) {
    D3D11Api_CopySubresourceRegion(*readBack, 0, 0, 0, 0, texture, subresource, nullptr);
  } else {
    D3D11Api_CopyResource(*readBack, intermediate ? intermediate : texture);
  }
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (D3D11Api_Map(*readBack, 0, D3D11_MAP::READ, 0, &mapped) != kS_OK) {
    return fail(u"描画対象バッファ読み取り用のテクスチャのマッピングに失敗しました\n");
  }
  // The reference count left is the other holders' business.
  if (intermediate) (void)D3D11Api_ReleaseTexture2D(intermediate);

  image->format = *format;
  image->width = area.right - area.left;
  image->height = area.bottom - area.top;
  image->pitch = static_cast<int32_t>(mapped.RowPitch);
  image->pixels = static_cast<uint8_t*>(mapped.pData) + static_cast<size_t>(mapped.RowPitch) * area.top +
                  static_cast<size_t>(format->bytes_per_pixel) * area.left;
  image->mip_map_count = 0;
  image->cube_face_count = 0;
  return 0;
}

int Graphics_D3D11_LockDrawScreen(const D3D11RECT* rect, BASEIMAGE* image) {
  Graphics_D3D11_StateCache_FlushPending();
  (void)Graphics_D3D11_UnlockDrawBuffer();  // Always 0: it drops an earlier read-back.
  const D3D11SUBBACKBUFFER& sub = g_D3D11SubBackBuffer;
  ID3D11Texture2D* source = nullptr;
  if (sub.texture) {
    if (sub.multisampleTexture) {
      D3D11Api_ResolveSubresource(sub.texture, 0, sub.multisampleTexture, 0, DXGI_FORMAT::R8G8B8A8_UNORM);
    }
    source = sub.texture;
  } else {
    const int screen = g_D3D11WindowTargets.screenTarget;
    if (screen >= 0 && screen < kD3D11WindowTargets) source = g_D3D11WindowTargets.targets[screen].backBuffer;
  }
  if (!source || Graphics_D3D11_RenderTarget_MapForRead(source, nullptr, 0, 0, rect, image, &g_ReadBack) != 0) {
    (void)LogWriteUtf16(u"描画対象バッファのロックに失敗しました\n");
    return -1;
  }
  // The screen shows no alpha: what blending left there is no part of the picture, so a copy of the screen has
  // none either.
  const COLORFORMAT shown = image->format;
  if (shown.channel_count == 0 && shown.alpha_mask != 0) {
    (void)CreateColorFormat(&image->format, shown.bit_depth, shown.red_mask, shown.green_mask, shown.blue_mask,
                            0);  // Fills the record; cannot fail.
  }
  return 0;
}

int Graphics_D3D11_LockDrawBuffer(const int* rect, BASEIMAGE* image, GRAPHDATA* graph, int face, int mip, int tile) {
  if (!graph) {
    if (!rect) return Graphics_D3D11_LockDrawScreen(nullptr, image);
    const D3D11RECT area{rect[0], rect[1], rect[2], rect[3]};
    return Graphics_D3D11_LockDrawScreen(&area, image);
  }
  Graphics_D3D11_StateCache_FlushPending();
  (void)Graphics_D3D11_UnlockDrawBuffer();  // Always 0: it drops an earlier read-back.
  const GRAPHORIG* orig = graph->orig;
  const D3D11GRAPHTEXTURE* texture =
      orig && tile >= 0 && tile < orig->tileCount ? Graphics_D3D11_GraphTexture(orig->tiles[tile]) : nullptr;
  if (!texture || !texture->texture) {
    (void)LogWriteUtf16(u"描画対象バッファのロックに失敗しました\n");
    return -1;
  }
  // The graph is a rectangle of its shared image, which the tile holds from its own corner.
  const GRAPHTEXTILE& held = orig->tiles[tile];
  const int dx = graph->x - held.x, dy = graph->y - held.y;
  D3D11RECT area{};
  const D3D11RECT* use = nullptr;
  if (rect) {
    area = {rect[0] + dx, rect[1] + dy, rect[2] + dx, rect[3] + dy};
    use = &area;
  }
  ID3D11Texture2D* source = texture->multisampleTexture ? texture->multisampleTexture : texture->texture;
  if (Graphics_D3D11_RenderTarget_MapForRead(source, nullptr, face, mip, use, image, &g_ReadBack) != 0) {
    (void)LogWriteUtf16(u"描画対象バッファのロックに失敗しました\n");
    return -1;
  }
  return 0;
}

int Graphics_D3D11_CopyGraphRect(GRAPHDATA* dest, GRAPHDATA* source, int sourceHandle, int face, int mip, int x1,
                                 int y1, int x2, int y2, int destX, int destY) {
  Graphics_D3D11_StateCache_FlushPending();
  if (!dest || !dest->orig) return -1;
  const int width = x2 - x1, height = y2 - y1;
  const auto through_memory = [&] {
    const int rect[4] = {x1, y1, x2, y2};
    BASEIMAGE image{};
    if (LockGraphToBaseImage(rect, &image, sourceHandle, face, mip, 1, 0) < 0) return -1;
    const int whole[4] = {0, 0, width, height};
    const int result = BltBmpOrBaseImageToGraph3(whole, destX, destY, dest->head.handle, &image, nullptr, 0, 0, 0, 0);
    (void)UnlockGraphBaseImage();  // Closing the lock cannot fail.
    return result < 0 ? -1 : 0;
  };
  const GRAPHORIG& to = *dest->orig;
  D3D11GRAPHTEXTURE* target = to.tileCount > 0 ? Graphics_D3D11_GraphTexture(to.tiles[0]) : nullptr;
  if (!to.format.drawValidFlag || !target) return through_memory();

  ID3D11Texture2D* from_texture = nullptr;
  ID3D11ShaderResourceView* from_view = nullptr;
  int from_x = 0, from_y = 0;
  if (source) {
    const D3D11GRAPHTEXTURE* tile =
        source->orig && source->orig->tileCount > 0 ? Graphics_D3D11_GraphTexture(source->orig->tiles[0]) : nullptr;
    // Drawing samples the graph's plain view, which shows level 0 of a flat texture only: another face or level,
    // or any face of a cube, is read through memory from the face and level asked for.
    if (tile && (tile->faces > 1 || face > 0 || mip > 0)) return through_memory();
    if (tile) {
      Graphics_D3D11_ResolveTileMultisample(*tile, 0, *source->orig);
      from_texture = tile->texture;
      from_view = tile->view;
      from_x = source->x;
      from_y = source->y;
    }
  } else if (const D3D11SUBBACKBUFFER& sub = g_D3D11SubBackBuffer; sub.texture) {
    if (sub.multisampleTexture) {
      D3D11Api_ResolveSubresource(sub.texture, 0, sub.multisampleTexture, 0, DXGI_FORMAT::R8G8B8A8_UNORM);
    }
    from_texture = sub.texture;
    from_view = sub.view;
  } else if (const int screen = g_D3D11WindowTargets.screenTarget; screen >= 0 && screen < kD3D11WindowTargets) {
    const D3D11WINDOWTARGET& window = g_D3D11WindowTargets.targets[static_cast<size_t>(screen)];
    from_texture = window.backBuffer;
    from_view = window.view;
  }
  ID3D11RenderTargetView* to_view = target->targetViews ? target->targetViews[0] : nullptr;
  // Without a texture on either side nothing is copied, and the caller is told so.
  if (!from_texture || !from_view || !to_view) return -1;
  // A texture cannot be sampled while it is drawn into: a copy within one goes through memory.
  if (from_texture == target->texture) return through_memory();
  const D3D11RECT from{x1 + from_x, y1 + from_y, x2 + from_x, y2 + from_y};
  const D3D11RECT into{destX + dest->x, destY + dest->y, destX + dest->x + width, destY + dest->y + height};
  const int copied = Graphics_D3D11_StretchTextureRect(
      {.source = {from_texture, from_view, from}, .destination = {target->texture, to_view, into}});
  // A multisampled graph is drawn into through its samples, but drawn and copied from its texture.
  Graphics_D3D11_ResolveTileMultisample(*target, 0, to);
  return copied;
}

uint32_t Graphics_D3D11_PixelColour(const COLORFORMAT& format, const void* pixel) {
  const auto* bytes = static_cast<const uint8_t*>(pixel);
  int red = 0, green = 0, blue = 0;
  if (format.float_type) {
    const auto channel = [&](int i) {
      if (i >= format.channel_count) return 1.0f;
      if (format.channel_bits == 16) {
        uint16_t half = 0;
        std::memcpy(&half, bytes + i * 2, 2);
        return HalfToFloat(half);
      }
      float value = 0;
      std::memcpy(&value, bytes + i * 4, 4);
      return value;
    };
    // Not a number reads as nothing, as 0 and below do.
    const auto level = [](float value) {
      return !(value > 0) ? 0 : value >= 1.0f ? 255 : static_cast<int>(value * 255);
    };
    red = level(channel(0));
    green = level(channel(1));
    blue = level(channel(2));
  } else if (format.channel_count > 0) {
    // Channels of 8 or 16 bits with no masks to split them by: each read as a fraction of its largest value,
    // missing ones full, as with float channels.
    const auto level = [&](int i) {
      if (i >= format.channel_count) return 255;
      if (format.channel_bits == 8) return static_cast<int>(bytes[i]);
      uint16_t value = 0;
      std::memcpy(&value, bytes + i * 2, 2);
      return static_cast<int>(value * 255u / 65535u);
    };
    red = level(0);
    green = level(1);
    blue = level(2);
  } else {
    // Never more than the pixel itself is read.
    uint32_t word = 0;
    std::memcpy(&word, bytes, static_cast<size_t>(std::min<int>(format.bytes_per_pixel, 4)));
    int alpha = 0;
    SplitColorFormatPixel(&format, word, &red, &green, &blue, &alpha);
  }
  return 0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(blue);
}

int64_t Graphics_D3D11_GetPixel(int x, int y) {
  Graphics_D3D11_StateCache_FlushPending();
  // The one read-back is what an open lock shows: a pixel read would let it go under the lock's feet, so none is
  // read until that lock closes.
  if (g_ReadBack) return -1;
  BASEIMAGE image{};
  // The draw target: a render-target graph at its face and level, else the screen.
  const DRAWSETTINGS& s = g_DrawSettings;
  GRAPHDATA* graph = s.renderTarget[0] > 0 ? GetGraphData(s.renderTarget[0]) : nullptr;
  const int one[4] = {x, y, x + 1, y + 1};
  if (Graphics_D3D11_LockDrawBuffer(one, &image, graph, std::max(0, s.renderTargetFace[0]),
                                    std::max(0, s.renderTargetMip[0]), 0) != 0) {
    return -1;
  }
  const uint32_t colour = Graphics_D3D11_PixelColour(image.format, image.pixels);
  (void)Graphics_D3D11_UnlockDrawBuffer();  // Always 0: it drops the read-back.
  return colour;
}

int Graphics_D3D11_UnlockDrawBuffer() {
  if (g_ReadBack) {
    (void)D3D11Api_Unmap_ASync(g_ReadBack, 0, 0);  // Run at once, not posted: always 0.
    (void)D3D11Api_ReleaseTexture2D(g_ReadBack);   // The reference count left is the other holders' business.
  }
  g_ReadBack = nullptr;
  return 0;
}

namespace {

// A clear's colour from channels of 0 to 255.
[[nodiscard]] std::array<float, 4> ClearColour(int red, int green, int blue, int alpha) {
  return {static_cast<float>(red) / 255, static_cast<float>(green) / 255, static_cast<float>(blue) / 255,
          static_cast<float>(alpha) / 255};
}

}  // namespace

std::array<float, 4> Graphics_D3D11_BackgroundColour() {
  const GraphicsSystemState& s = g_GraphicsSystem;
  return ClearColour(s.backgroundRed, s.backgroundGreen, s.backgroundBlue, s.backgroundAlpha);
}

int Graphics_D3D11_FillGraph(GRAPHDATA* graph, int red, int green, int blue, int alpha) {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  if (!graph || !graph->orig || !graph->orig->format.drawValidFlag) return 2;
  Graphics_D3D11_StateCache_FlushPending();
  const std::array<float, 4> colour = ClearColour(red, green, blue, alpha);
  const GRAPHDRAWTILE* tiles = GraphDrawTiles(graph);
  for (int i = 0; i < graph->drawTileCount; ++i) {
    if (!tiles[i].tile) continue;
    const D3D11GRAPHTEXTURE* texture = Graphics_D3D11_GraphTexture(*tiles[i].tile);
    if (texture && texture->targetViews && texture->targetViews[0]) {
      D3D11Api_ClearRenderTargetView(texture->targetViews[0], colour.data());
      // The view is of the samples when the graph has them; drawing the graph reads its texture.
      Graphics_D3D11_ResolveTileMultisample(*texture, 0, *graph->orig);
    }
  }
  return 0;
}

int Graphics_D3D11_ClearDrawScreen(const int* rect) {
  if (!D3D11Api_IsDeviceCreated()) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  const std::array<float, 4> colour = Graphics_D3D11_BackgroundColour();
  // Each slot's draw target itself, not what the cache has bound: while masked drawing goes to the mask screen the
  // clear still goes to the target, as in software.
  for (int slot = 0; slot < kRenderTargetSlotCount; ++slot) {
    ID3D11RenderTargetView* view = Graphics_D3D11_DrawTargetViewOfSlot(slot);
    if (!view) continue;
    if (rect) {
      D3D11Api_ClearView(view, colour.data(), rect);
    } else {
      D3D11Api_ClearRenderTargetView(view, colour.data());
    }
  }
  if (g_D3D11DeviceState.depthView) {
    D3D11Api_ClearDepthStencilView(g_D3D11DeviceState.depthView, kD3D11_CLEAR_DEPTH, 1.0f, 0);
  }
  return 0;
}

int Graphics_D3D11_SharedVertexBuffer_DrawIndexed(int kind, D3D11_PRIMITIVE_TOPOLOGY topology, const void* vertices,
                                                  int vertexCount, const void* indices, int indexCount,
                                                  DXGI_FORMAT indexFormat, int setShaders) {
  if (kind < 0 || kind >= kD3D11VertexKinds || vertexCount <= 0 || indexCount <= 0 || !vertices || !indices) return -1;
  // Only these two widths can be read; anything else would be drawn from indices read at the wrong width.
  const int index_bytes = indexFormat == DXGI_FORMAT::R32_UINT ? 4 : indexFormat == DXGI_FORMAT::R16_UINT ? 2 : 0;
  if (index_bytes == 0) return -1;
  const int stride = kD3D11VertexStrides[static_cast<size_t>(kind)];
  if (Graphics_D3D11_SharedVertexBuffer_Setup(static_cast<size_t>(vertexCount) * static_cast<size_t>(stride)) != 0 ||
      Graphics_D3D11_SharedIndexBuffer_Setup(static_cast<size_t>(indexCount) * static_cast<size_t>(index_bytes)) != 0) {
    return -1;
  }
  ID3D11Buffer* vertex_buffer = Graphics_D3D11_SharedVertexBuffer();
  ID3D11Buffer* index_buffer = Graphics_D3D11_SharedIndexBuffer();
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (D3D11Api_Map_ASync(vertex_buffer, 0, D3D11_MAP::WRITE_DISCARD, 0, &mapped, 0) != kS_OK) return -1;
  std::memcpy(mapped.pData, vertices, static_cast<size_t>(vertexCount) * static_cast<size_t>(stride));
  (void)D3D11Api_Unmap_ASync(vertex_buffer, 0, 0);  // Run at once, not posted: always 0.
  if (D3D11Api_Map_ASync(index_buffer, 0, D3D11_MAP::WRITE_DISCARD, 0, &mapped, 0) != kS_OK) return -1;
  std::memcpy(mapped.pData, indices, static_cast<size_t>(indexCount) * static_cast<size_t>(index_bytes));
  (void)D3D11Api_Unmap_ASync(index_buffer, 0, 0);  // Run at once, not posted: always 0.

  if (Graphics_D3D11_SetDrawVertexKind(kind, topology, setShaders) < 0) return -1;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetVertexBuffer(vertex_buffer, static_cast<uint32_t>(stride));
  // The cache compares the format as well as the buffer, so the indices are read at the width they were written.
  (void)Graphics_D3D11_StateCache_SetIndexBuffer(index_buffer, indexFormat);
  Graphics_D3D11_StateCache_CommitBeforeDraw();
  D3D11Api_DrawIndexed(static_cast<uint32_t>(indexCount), 0, 0);
  ++g_GraphicsSystem.drawCallCount;
  return 0;
}

int Graphics_D3D11_DrawTriangleStripGrid(const void* vertices, int columns, int rows) {
  if (!D3D11Api_IsDeviceCreated()) return 0;
  if (columns < 2 || rows < 2) return -1;
  if (!StripGridFitsIndices16(columns, rows)) return -1;
  Graphics_D3D11_StateCache_FlushPending();
  std::vector<uint16_t> list;
  list.reserve(kGridIndexCapacity);
  const int vertex_count = columns * rows;
  bool drawn = true;
  const auto draw = [&] {
    if (list.empty()) return;
    if (Graphics_D3D11_SharedVertexBuffer_DrawIndexed(1, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLESTRIP, vertices,
                                                      vertex_count, list.data(), static_cast<int>(list.size()),
                                                      DXGI_FORMAT::R16_UINT, 1) != 0)
      drawn = false;
    list.clear();
  };
  int v = 0;
  for (int strip = 0; strip < rows - 1; ++strip) {
    if (static_cast<int>(list.size()) + 2 * columns + 2 > kGridIndexCapacity) {
      draw();
    } else if (!list.empty()) {
      list.push_back(static_cast<uint16_t>(v + columns));
    }
    for (int column = 0; column < columns; ++column, ++v) {
      list.push_back(static_cast<uint16_t>(v + columns));
      list.push_back(static_cast<uint16_t>(v));
    }
    if (strip < rows - 2) list.push_back(list.back());
  }
  draw();
  return drawn ? 0 : -1;
}

}  // namespace ReZev
