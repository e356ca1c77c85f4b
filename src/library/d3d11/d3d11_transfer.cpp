#include "library/d3d11/d3d11_transfer.h"

#include <algorithm>
#include <cstring>

#include "library/base/handle.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/d3d11/d3d11_draw_screen.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_stretch_rect.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/max_bright.h"
#include "library/image/color_convert.h"
#include "library/image/image_blit.h"

namespace ReZev {

namespace {

constexpr int kVolumeSize = 128;
constexpr int kDarkLimit = 16;  // Colours this dark on every channel map to white.

struct StagingBuffer {
  void* data = nullptr;
  size_t size = 0;
};
StagingBuffer g_Staging;

struct MaxBrightVolume {
  ID3D11Texture3D* texture = nullptr;
  ID3D11ShaderResourceView* view = nullptr;
};
MaxBrightVolume g_MaxBright;

constexpr char16_t kBlockRefused[] = u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n";

// DXT1, DXT3, DXT5, BC7 and BC7 sRGB keep their blocks; DXT2 and DXT4 are decompressed before they come here.
[[nodiscard]] bool KeepsBlocks(const BASEIMAGE& image) {
  const int type = image.format.type;
  return type == 1 || type == 3 || type == 5 || type == 6 || type == 7;
}

[[nodiscard]] bool IsBlockImage(const BASEIMAGE& image) { return image.format.type >= 1 && image.format.type <= 7; }

[[nodiscard]] bool SameLayout(const COLORFORMAT& a, const COLORFORMAT& b) {
  return a.type == b.type && a.bytes_per_pixel == b.bytes_per_pixel && a.channel_count == b.channel_count &&
         a.channel_bits == b.channel_bits && a.float_type == b.float_type && a.red_mask == b.red_mask &&
         a.green_mask == b.green_mask && a.blue_mask == b.blue_mask && a.alpha_mask == b.alpha_mask;
}

[[nodiscard]] int Faces(const GRAPHORIG& orig) { return orig.format.cubeMapFlag ? 6 : 1; }

/// Either the shared staging buffer or, for a loader thread, a block of its own freed with this.
class UploadBuffer {
 public:
  UploadBuffer(size_t size, int async, const char16_t* privateFailure) {
    if (async) {
      own_ = MemAlloc(size);
      if (!own_) (void)LogWriteUtf16(privateFailure);
      data_ = own_;
    } else if (Graphics_D3D11_Texture_SetupCommonBuffer(size) == 0) {
      data_ = g_Staging.data;
    }
  }
  ~UploadBuffer() { MemFree(own_); }
  UploadBuffer(const UploadBuffer&) = delete;
  UploadBuffer& operator=(const UploadBuffer&) = delete;
  uint8_t* data() const { return static_cast<uint8_t*>(data_); }

 private:
  void* own_ = nullptr;
  void* data_ = nullptr;
};

constexpr int kTextureChannelBits = 8;

/// A channel of `width` bits (1 to 7) at the top of a byte, its top bits repeated into the bits below.
[[nodiscard]] uint8_t RepeatTopBits(uint32_t byte, int width) {
  const uint32_t value = byte >> (kTextureChannelBits - width);
  uint32_t out = 0;
  for (int shift = kTextureChannelBits - width; shift > -width; shift -= width)
    out |= shift >= 0 ? value << shift : value >> -shift;
  return static_cast<uint8_t>(out);
}

/// The 16-bit colour formats have no texture of their own here: the format survey gives their images a texture of
/// 8 bits a channel. Widened by shifts, as the converter does, a channel of 5 or 6 bits leaves its low bits empty
/// and a white image draws as 0xF8FCF8, where a 16-bit texture draws white. The channels narrower than the
/// texture's take their top bits repeated into the low ones instead, so that 0 stays 0 and a full channel is full.
void FillLowBitsOfNarrowChannels(uint8_t* out, int pitch, int width, int height, const COLORFORMAT& texture,
                                 const COLORFORMAT& source, bool alphaFromSource) {
  const bool bytes = texture.type == 0 && texture.channel_count == 0 && !texture.float_type &&
                     texture.bytes_per_pixel == 4 && texture.red_width == kTextureChannelBits &&
                     texture.green_width == kTextureChannelBits && texture.blue_width == kTextureChannelBits;
  const bool narrow = source.type == 0 && source.channel_count == 0 && !source.float_type &&
                      source.bytes_per_pixel == 2 && source.highest_palette_index == 0;
  if (!bytes || !narrow) return;
  struct Channel {
    int shift, width;
  };
  Channel channels[4];
  int count = 0;
  const auto add = [&](int shift, int sourceWidth, int textureWidth) {
    if (textureWidth == kTextureChannelBits && sourceWidth > 0 && sourceWidth < kTextureChannelBits)
      channels[count++] = {shift, sourceWidth};
  };
  add(texture.red_shift, source.red_width, texture.red_width);
  add(texture.green_shift, source.green_width, texture.green_width);
  add(texture.blue_shift, source.blue_width, texture.blue_width);
  if (alphaFromSource) add(texture.alpha_shift, source.alpha_width, texture.alpha_width);
  if (count == 0) return;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = out + static_cast<ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = row + static_cast<ptrdiff_t>(x) * texture.bytes_per_pixel;
      for (int i = 0; i < count; ++i) {
        uint8_t& byte = pixel[channels[i].shift / kTextureChannelBits];
        byte = RepeatTopBits(byte, channels[i].width);
      }
    }
  }
}

/// Converts `source` of face `face` of the image (and its alpha image) to (0, 0) of `out`; false when the converter
/// refuses the pair of formats, which leaves `out` unfilled.
[[nodiscard]] bool ConvertFace(const D3D11TILEUPLOAD& u, int face, const ImageRect& source, void* out, int pitch) {
  const BASEIMAGE& image = *u.image;
  const BASEIMAGE& alpha = *u.alpha;
  const bool to_alpha = u.useTransparentColour && u.textureFormat->alpha_width > 0 && !alpha.pixels;
  if (ConvertColorFormatBlt(out, pitch, u.textureFormat, GetBaseImageFacePixels(image, face), image.pitch,
                            &image.format, GetBaseImageFacePixels(alpha, face), alpha.pitch,
                            alpha.pixels ? &alpha.format : nullptr, 0, 0, &source, 0, to_alpha ? 1 : 0,
                            u.orig->transparentColor, 0, 0, 0, 0, 0) < 0) {
    return false;
  }
  FillLowBitsOfNarrowChannels(static_cast<uint8_t*>(out), pitch, source.right - source.left, source.bottom - source.top,
                              *u.textureFormat, image.format, !alpha.pixels);
  return true;
}

[[nodiscard]] ImageRect ImageRectOf(const D3D11RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

[[nodiscard]] bool CoversWholeTexture(const D3D11TILEUPLOAD& u) {
  return u.destination == D3D11RECT{0, 0, u.textureWidth, u.textureHeight};
}

/// Whether the image's own levels fit the texture as they lie: its whole first level is the whole texture, so every
/// further level has the texture's size at that level. A rectangle off the image's corner, or one tile of an image
/// larger than a texture, has its levels elsewhere in the image.
[[nodiscard]] bool ImageLevelsFillTexture(const D3D11TILEUPLOAD& u) {
  const BASEIMAGE& image = *u.image;
  const auto stored = [&](int size) { return IsBlockImage(image) ? (size + 3) / 4 * 4 : size; };
  return CoversWholeTexture(u) && u.source == D3D11RECT{0, 0, u.textureWidth, u.textureHeight} &&
         stored(image.width) == u.textureWidth && stored(image.height) == u.textureHeight;
}

[[nodiscard]] uint32_t Sub(int face, int mipCount, int level) { return static_cast<uint32_t>(face * mipCount + level); }

}  // namespace

int Graphics_D3D11_Texture_SetupCommonBuffer(size_t size) {
  if (g_Staging.data && g_Staging.size >= size) return 0;
  MemFree(g_Staging.data);
  g_Staging = {};
  void* made = size > 0 ? MemAlloc(size) : nullptr;
  if (!made) {
    (void)LogWriteUtf16(
        u"テクスチャに画像を転送するためのメモリの確保に失敗しました[Graphics_D3D11_Texture_SetupCommonBuffer]\n");
    return -1;
  }
  g_Staging = {made, size};
  return 0;
}

size_t Graphics_D3D11_Texture_CommonBufferSize() { return g_Staging.size; }

int Graphics_D3D11_Texture_ReleaseCommonBuffer() {
  MemFree(g_Staging.data);
  g_Staging = {};
  return 0;
}

int Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(const D3D11TILEUPLOAD& u) {
  const BASEIMAGE& image = *u.image;
  const int faces = Faces(*u.orig);
  if (IsBlockImage(image)) {
    // Blocks go in whole or not at all: a part of a texture cannot take them, and nothing reached it.
    if (!KeepsBlocks(image) || !CoversWholeTexture(u)) {
      (void)LogWriteUtf16(kBlockRefused);
      return -1;
    }
    const int bits = image.format.bit_depth ? image.format.bit_depth : image.format.bytes_per_pixel * 8;
    const D3D11_BOX box{0, 0, 0, static_cast<uint32_t>(u.textureWidth), static_cast<uint32_t>(u.textureHeight), 1};
    for (int face = 0; face < faces; ++face) {
      const uint8_t* blocks = GetBaseImageFacePixels(image, face);
      if (!blocks ||
          D3D11Api_UpdateSubresource_ASync(u.texture, static_cast<uint32_t>(face), &box, blocks,
                                           static_cast<uint32_t>(u.textureWidth * bits * 4 / 8), 0, u.async) < 0)
        return -1;
    }
    return 0;
  }
  const int bytes = u.textureFormat->bytes_per_pixel;
  const D3D11RECT& d = u.destination;
  const int pad_right = u.heldWidth < u.textureWidth && d.right == u.heldWidth ? 1 : 0;
  const int pad_bottom = u.heldHeight < u.textureHeight && d.bottom == u.heldHeight ? 1 : 0;
  const int pitch = (u.heldWidth + pad_right) * bytes;
  const size_t size = static_cast<size_t>(u.heldHeight + pad_bottom) * static_cast<size_t>(pitch);
  UploadBuffer buffer(size, u.async,
                      u"テクスチャに画像を転送するためのメモリの確保に失敗しました[Graphics_D3D11_"
                      u"BltBmpOrBaseImageToGraph3_NoMipMapBlt]\n");
  if (!buffer.data()) return -1;
  const int width = u.source.right - u.source.left, height = u.source.bottom - u.source.top;
  const ImageRect source = ImageRectOf(u.source);
  for (int face = 0; face < faces; ++face) {
    uint8_t* out = buffer.data();
    if (!ConvertFace(u, face, source, out, pitch)) return -1;
    // The texel past the held part repeats the last one, so bilinear filtering at the edge sees the image. The
    // column is uploaded whatever the texel size, so it is filled for every size: left alone it would take what
    // the staging buffer held from an earlier upload.
    const int last_row = u.heldHeight - d.top - 1, last_column = u.heldWidth - d.left;
    if (pad_bottom) {
      std::memcpy(out + static_cast<size_t>(last_row + 1) * pitch, out + static_cast<size_t>(last_row) * pitch,
                  static_cast<size_t>(width) * bytes);
    }
    if (pad_right) {
      for (int y = 0; y < height; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * pitch;
        std::memcpy(row + last_column * bytes, row + (last_column - 1) * bytes, bytes);
      }
      if (pad_bottom) {
        std::memcpy(out + static_cast<size_t>(last_row + 1) * pitch + last_column * bytes,
                    out + static_cast<size_t>(last_row) * pitch + (last_column - 1) * bytes, bytes);
      }
    }
    const D3D11_BOX box{static_cast<uint32_t>(d.left),
                        static_cast<uint32_t>(d.top),
                        0,
                        static_cast<uint32_t>(d.right + pad_right),
                        static_cast<uint32_t>(d.bottom + pad_bottom),
                        1};
    if (D3D11Api_UpdateSubresource_ASync(u.texture, static_cast<uint32_t>(face), &box, out,
                                         static_cast<uint32_t>(pitch), 0, u.async) < 0)
      return -1;
  }
  return 0;
}

int Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(const D3D11TILEUPLOAD& u, int mipCount) {
  const BASEIMAGE& image = *u.image;
  const int faces = Faces(*u.orig);
  const int image_levels = std::max(1, image.mip_map_count);
  const bool block = IsBlockImage(image);
  if (ImageLevelsFillTexture(u) && image_levels >= mipCount && (!block || KeepsBlocks(image))) {
    // The image's own levels, one after the other, faces one after the other.
    const bool raw = block || SameLayout(image.format, *u.textureFormat);
    const int bits = block ? image.format.bit_depth : image.format.bytes_per_pixel * 8;
    const uint8_t* level_pixels = static_cast<const uint8_t*>(image.pixels);
    for (int face = 0; face < faces; ++face) {
      int w = u.textureWidth, h = u.textureHeight;
      // Every level of the image is stepped over, so that the next face starts at its own level 0 when the image
      // holds more levels than the texture takes.
      for (int level = 0; level < image_levels; ++level) {
        size_t level_bytes = 0;
        uint32_t pitch = 0;
        D3D11_BOX box{0, 0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1};
        if (block) {
          const int blocks_w = (w + 3) / 4, blocks_h = (h + 3) / 4;
          level_bytes = static_cast<size_t>(blocks_w) * blocks_h * bits * 2;
          pitch = static_cast<uint32_t>(blocks_w * bits * 2);
          box.right = static_cast<uint32_t>(blocks_w * 4);
          box.bottom = static_cast<uint32_t>(blocks_h * 4);
        } else {
          pitch = static_cast<uint32_t>(w * image.format.bytes_per_pixel);
          level_bytes = static_cast<size_t>(pitch) * h;
        }
        if (level >= mipCount) {
          // A level the texture has no room for.
        } else if (raw) {
          if (D3D11Api_UpdateSubresource_ASync(u.texture, Sub(face, mipCount, level), &box, level_pixels, pitch, 0,
                                               u.async) < 0)
            return -1;
        } else {
          // The level is converted: copying it as it is would give the texture the wrong channels, and a wider
          // texture format would read past the level.
          const int out_pitch = w * u.textureFormat->bytes_per_pixel;
          UploadBuffer buffer(static_cast<size_t>(out_pitch) * h, u.async,
                              u"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
          if (!buffer.data()) return -1;
          BASEIMAGE level_image = image;
          level_image.pixels = const_cast<uint8_t*>(level_pixels);
          level_image.pitch = static_cast<int32_t>(pitch);
          level_image.width = w;
          level_image.height = h;
          D3D11TILEUPLOAD level_upload = u;
          level_upload.image = &level_image;
          const BASEIMAGE no_alpha{};
          level_upload.alpha = &no_alpha;
          if (!ConvertFace(level_upload, 0, ImageRect{0, 0, w, h}, buffer.data(), out_pitch)) return -1;
          if (D3D11Api_UpdateSubresource_ASync(u.texture, Sub(face, mipCount, level), &box, buffer.data(),
                                               static_cast<uint32_t>(out_pitch), 0, u.async) < 0)
            return -1;
        }
        level_pixels += level_bytes;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
      }
    }
    return 0;
  }
  if (block) {
    (void)LogWriteUtf16(kBlockRefused);
    return -1;
  }
  const D3D11RECT& d = u.destination;
  const int width = PowerOfTwoHolding(d.right - d.left);
  const int height = PowerOfTwoHolding(d.bottom - d.top);
  if (width < 0 || height < 0) return -1;
  const int pitch = width * u.textureFormat->bytes_per_pixel;
  const size_t half = static_cast<size_t>(pitch) * height;
  UploadBuffer buffer(half * 2, u.async, u"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
  if (!buffer.data()) return -1;
  uint8_t* levels[2] = {buffer.data(), buffer.data() + half};
  const int bytes = u.textureFormat->bytes_per_pixel;
  for (int face = 0; face < faces; ++face) {
    // The buffer holds an earlier upload's bytes past the image's own w x h corner of each level: an odd side
    // drops its last column or row when halved, so no block reaches past the corner.
    int level_w = d.right - d.left, level_h = d.bottom - d.top;
    for (int level = 0; level < mipCount; ++level) {
      uint8_t* out = levels[level & 1];
      if (level == 0) {
        if (!ConvertFace(u, face, ImageRectOf(u.source), out, pitch)) return -1;
      } else {
        // A format the halving cannot take would leave the level with what the buffer held before.
        if (DownscaleHalfBlt(u.textureFormat, out, pitch, levels[(level - 1) & 1], pitch, 0, 0, 0, 0,
                             HalvingReadSide(level_w), HalvingReadSide(level_h)) < 0) {
          return -1;
        }
        level_w = std::max(1, level_w / 2);
        level_h = std::max(1, level_h / 2);
      }
      D3D11_BOX box{static_cast<uint32_t>(d.left >> level),  static_cast<uint32_t>(d.top >> level),    0,
                    static_cast<uint32_t>(d.right >> level), static_cast<uint32_t>(d.bottom >> level), 1};
      if (box.right == box.left) box.right = box.left + 1;
      if (box.bottom == box.top) box.bottom = box.top + 1;
      // A box a texel wider or higher than the halved image repeats its last column and row there.
      const int box_w = static_cast<int>(box.right - box.left), box_h = static_cast<int>(box.bottom - box.top);
      for (int y = 0; y < level_h; ++y)
        for (int x = level_w; x < box_w; ++x)
          std::memcpy(out + y * pitch + x * bytes, out + y * pitch + (level_w - 1) * bytes, static_cast<size_t>(bytes));
      for (int y = level_h; y < box_h; ++y)
        std::memcpy(out + y * pitch, out + (level_h - 1) * pitch, static_cast<size_t>(box_w) * bytes);
      if (D3D11Api_UpdateSubresource_ASync(u.texture, Sub(face, mipCount, level), &box, out,
                                           static_cast<uint32_t>(pitch), 0, u.async) < 0)
        return -1;
    }
  }
  return 0;
}

int Graphics_D3D11_BltBmpOrBaseImageToGraph3(const int* sourceRect, int destX, int destY, int graphHandle,
                                             const BASEIMAGE* image, const BASEIMAGE* alphaImage, int,
                                             int useTransparentColour, int origTiles, int async) {
  if (!D3D11Api_IsDeviceCreated() || !sourceRect || !image) return -1;
  // From a loader thread the batch is drawn on the main thread, which owns it; a model mesh waiting to be drawn
  // is left to the main thread's next flush.
  (void)Graphics_Hardware_FlushVertexBatch(async);  // A batch the device refuses is dropped; the next draw starts anew.
  if (!async) (void)FlushPendingModelDraw();        // A model draw that fails is that draw lost; the transfer goes on.
  const int width = sourceRect[2] - sourceRect[0], height = sourceRect[3] - sourceRect[1];
  if (width == 0 || height == 0) return 0;
  // From the main thread the graph's own load is finished first; it may have failed and deleted the graph.
  auto* graph = reinterpret_cast<GRAPHDATA*>(LookupLoadedHandle(graphHandle, kHandleTypeGraph, !async));
  if (!graph || !graph->orig) return -1;
  const GRAPHORIG& orig = *graph->orig;
  const int index = orig.formatIndex;
  if (index < 0 || index >= kD3D11FormatIndexes) return -1;
  const COLORFORMAT* texture_format =
      Graphics_D3D11_GetColorFormatOfDXGIFormat(g_D3D11TextureFormats.formats[static_cast<size_t>(index)]);
  if (!texture_format) return -1;
  const int block = IsBlockImage(*image) ? 1 : 0;
  const BASEIMAGE no_alpha{};
  const int mip_count = std::max(1, orig.mipCount);

  const auto upload = [&](const GRAPHTEXTILE& tile, const int* texture_rect, const int* source) {
    D3D11GRAPHTEXTURE* objects = Graphics_D3D11_GraphTexture(tile);
    if (!objects || !objects->texture) return -1;
    const D3D11TILEUPLOAD u{&orig,
                            {source[0], source[1], source[2], source[3]},
                            {texture_rect[0], texture_rect[1], texture_rect[2], texture_rect[3]},
                            objects->texture,
                            tile.textureWidth,
                            tile.textureHeight,
                            tile.usedWidth,
                            tile.usedHeight,
                            image,
                            alphaImage ? alphaImage : &no_alpha,
                            texture_format,
                            useTransparentColour,
                            async};
    const int written = mip_count > 1 ? Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(u, mip_count)
                                      : Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(u);
    // A multisampled graph is drawn into through its samples, which are resolved over its texture when it stops
    // being a draw target: they take what was written, or the next resolve would put back what was there before.
    if (written >= 0 && !async && objects->multisampleTexture && objects->targetViews && objects->targetViews[0]) {
      const D3D11RECT area{texture_rect[0], texture_rect[1], texture_rect[2], texture_rect[3]};
      // Without its quad the samples keep what they held; the texture has the image all the same.
      (void)Graphics_D3D11_StretchTextureRect(
          {.source = {objects->texture, objects->view, area},
           .destination = {objects->multisampleTexture, objects->targetViews[0], area}});
    }
    return written;
  };
  int texture_rect[4], source[4];
  if (origTiles) {
    for (int i = 0; i < orig.tileCount; ++i) {
      const GRAPHTEXTILE& tile = orig.tiles[i];
      if (ClipOrigTextureRect(&tile, sourceRect, width, height, destX, destY, texture_rect, source, block) < 0) {
        continue;
      }
      if (upload(tile, texture_rect, source) < 0) return -1;
    }
    return 0;
  }
  GRAPHDRAWTILE* tiles = GraphDrawTiles(graph);
  for (int i = 0; i < graph->drawTileCount; ++i) {
    if (!tiles[i].tile) continue;
    if (ClipTextureTileRect(&tiles[i], sourceRect, width, height, destX, destY, texture_rect, source, block) < 0) {
      continue;
    }
    if (upload(*tiles[i].tile, texture_rect, source) < 0) return -1;
  }
  return 0;
}

int Graphics_D3D11_MaxBrightVolumeTexture_Create() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  (void)Graphics_D3D11_MaxBrightVolumeTexture_Release();  // Tear-down goes on whatever one step reports.
  const auto fail = [](const char16_t* why) {
    (void)LogWriteUtf16(why);
    (void)Graphics_D3D11_MaxBrightVolumeTexture_Release();  // Tear-down goes on whatever one step reports.
    return -1;
  };
  const D3D11_TEXTURE3D_DESC desc{kVolumeSize,
                                  kVolumeSize,
                                  kVolumeSize,
                                  1,
                                  DXGI_FORMAT::R8G8B8A8_UNORM,
                                  D3D11_USAGE::DEFAULT,
                                  kD3D11_BIND_SHADER_RESOURCE,
                                  0,
                                  0};
  if (D3D11Api_CreateTexture3D_ASync(&desc, nullptr, &g_MaxBright.texture, 0) != kS_OK) {
    g_MaxBright.texture = nullptr;
    return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
  }
  if (D3D11Api_CreateShaderResourceView(g_MaxBright.texture, nullptr, &g_MaxBright.view) != kS_OK) {
    g_MaxBright.view = nullptr;
    return fail(
        u"RGBカラーを輝度を最大にしたRGB値に変換する為のボリュームテクスチャ用シェーダーリソースビューの作成に失敗しま"
        u"した");
  }
  constexpr size_t kBytes = size_t{kVolumeSize} * kVolumeSize * kVolumeSize * 4;
  auto* texels = static_cast<uint8_t*>(MemAlloc(kBytes));
  if (!texels) return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用メモリの確保に失敗しました\n");
  uint8_t* texel = texels;
  for (int z = 0; z < kVolumeSize; ++z) {
    for (int y = 0; y < kVolumeSize; ++y) {
      for (int x = 0; x < kVolumeSize; ++x, texel += 4) {
        const int r = 2 * x, g = 2 * y, b = 2 * z;
        if (r < kDarkLimit && g < kDarkLimit && b < kDarkLimit) {
          texel[0] = texel[1] = texel[2] = 255;
        } else {
          ConvertRGBToMaxBright(r, g, b, &texel[2], &texel[1], &texel[0]);
        }
        texel[3] = 255;
      }
    }
  }
  const D3D11_BOX box{0, 0, 0, kVolumeSize, kVolumeSize, kVolumeSize};
  D3D11Api_UpdateSubresource(g_MaxBright.texture, 0, &box, texels, kVolumeSize * 4, kVolumeSize * kVolumeSize * 4);
  MemFree(texels);
  return 0;
}

int Graphics_D3D11_MaxBrightVolumeTexture_Release() {
  // The reference count left is the other holders' business.
  if (g_MaxBright.view) (void)D3D11Api_ReleaseShaderResourceView(g_MaxBright.view);
  if (g_MaxBright.texture) (void)D3D11Api_ReleaseTexture3D(g_MaxBright.texture);
  g_MaxBright = {};
  return 0;
}

ID3D11Texture3D* Graphics_D3D11_MaxBrightVolumeTexture() { return g_MaxBright.texture; }
ID3D11ShaderResourceView* Graphics_D3D11_MaxBrightVolumeTextureView() { return g_MaxBright.view; }

}  // namespace ReZev
