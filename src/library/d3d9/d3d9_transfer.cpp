#include "library/d3d9/d3d9_transfer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/graphics/graphics_back_end.h"
#include "library/image/image_blit.h"

namespace ReZev {
namespace {

[[nodiscard]] bool BlockCompressed(D3DFORMAT format) {
  const auto f = static_cast<uint32_t>(format);
  return f >= static_cast<uint32_t>(D3DFORMAT::DXT1) && f <= static_cast<uint32_t>(D3DFORMAT::DXT5) &&
         (f & 0xffffff) == 0x545844;
}

[[nodiscard]] int Refuse() {
  // Nothing reaches the texture, so the caller must not take the upload for done.
  (void)LogWriteUtf16(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
  return -1;
}

// Locks a level of a face, converts `source` of the image into it at (x, y), unlocks.
[[nodiscard]] bool Convert(IDirect3DBaseTexture9* texture, int face, int mip, const RECT& area,
                           const COLORFORMAT& target, const void* pixels, int pitch, const COLORFORMAT& format,
                           const D3D9Transfer& t, const ImageRect& source, const void* alpha_pixels, int alpha_pitch,
                           const COLORFORMAT* alpha_format) {
  D3DLOCKED_RECT locked;
  const bool cube = texture->kind == IDirect3DBaseTexture9::Kind::Cube;
  const HRESULT result =
      cube ? D3D9Api_CubeTexture_LockRect_ASync(texture, static_cast<uint32_t>(face), static_cast<uint32_t>(mip),
                                                &locked, &area, 0, t.async)
           : D3D9Api_Texture_LockRect_ASync(texture, static_cast<uint32_t>(mip), &locked, &area, 0, t.async);
  if (result != kD3D_OK) return false;
  const bool to_alpha = t.transparent && target.alpha_width > 0 && !alpha_pixels;
  (void)ConvertColorFormatBlt(locked.pBits, locked.Pitch, &target, pixels, pitch, &format, alpha_pixels, alpha_pitch,
                              alpha_format, 0, 0, &source, 0, to_alpha ? 1 : 0, t.transparent_colour, 0, 0, 0, 0,
                              0);  // Refused only for an empty area or a nibble target; a texture is neither.
  return (cube ? D3D9Api_CubeTexture_UnlockRect_ASync(texture, static_cast<uint32_t>(face), static_cast<uint32_t>(mip),
                                                      t.async)
               : D3D9Api_Texture_UnlockRect_ASync(texture, static_cast<uint32_t>(mip), t.async)) == kD3D_OK;
}

// The level below `from` (w x h 32-bit pixels), each pixel the mean of a 2 x 2 block, edges clamped.
[[nodiscard]] std::vector<uint32_t> Halve(const std::vector<uint32_t>& from, int w, int h) {
  const int hw = std::max(1, w / 2), hh = std::max(1, h / 2);
  std::vector<uint32_t> out(static_cast<size_t>(hw) * hh);
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < hw; ++x) {
      uint32_t pixel = 0;
      for (int c = 0; c < 32; c += 8) {
        uint32_t sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const int sx = std::min(2 * x + dx, w - 1), sy = std::min(2 * y + dy, h - 1);
            sum += (from[static_cast<size_t>(sy) * w + sx] >> c) & 0xff;
          }
        pixel |= ((sum + 2) / 4) << c;
      }
      out[static_cast<size_t>(y) * hw + x] = pixel;
    }
  return out;
}

// Whether the image's own levels fit the texture as they lie: the whole image is the whole texture, so every further
// level has the texture's size at that level. A rectangle off the image's corner, or one tile of an image larger than
// its texture, has its levels elsewhere in the image.
[[nodiscard]] bool ImageLevelsFillTexture(const D3D9Transfer& t) {
  const auto& level0 = t.texture->level[0];
  const int width = level0.width, height = level0.height;
  const RECT& d = t.dest;
  const ImageRect& s = t.source;
  return d.left == 0 && d.top == 0 && d.right == width && d.bottom == height && s.left == 0 && s.top == 0 &&
         s.right == width && s.bottom == height && t.image->width == width && t.image->height == height;
}

// Whether the whole-image transfer takes every level from the image's own: all of them in a plain format, laid as
// the texture's.
[[nodiscard]] bool FromImageLevels(const D3D9Transfer& t) {
  return ImageLevelsFillTexture(t) && std::max(1, t.image->mip_map_count) >= t.texture->levels &&
         t.image->format.type == 0;
}

// The rectangle of level 0 that the rectangle transfer writes: the destination, with the column right of it and the
// row below it when those are the edge of the image part inside a larger texture.
[[nodiscard]] RECT GrownRect(const D3D9Transfer& t) {
  const auto& level0 = t.texture->level[0];
  RECT grown = t.dest;
  if (t.used_width < level0.width && grown.right == t.used_width) ++grown.right;
  if (t.used_height < level0.height && grown.bottom == t.used_height) ++grown.bottom;
  return grown;
}

// The rectangle of level `mip` that the halving transfer writes: the destination with every edge shifted right by
// `mip` bits, at least one pixel, inside the level, and no larger than the halved image.
[[nodiscard]] RECT HalvedRect(const D3D9Transfer& t, int mip) {
  const auto& level = t.texture->level[static_cast<size_t>(mip)];
  int w = t.source.right - t.source.left, h = t.source.bottom - t.source.top;
  for (int k = 0; k < mip; ++k) w = std::max(1, w / 2), h = std::max(1, h / 2);
  RECT area{t.dest.left >> mip, t.dest.top >> mip, t.dest.right >> mip, t.dest.bottom >> mip};
  area.right = std::min(std::max(area.right, area.left + 1), level.width);
  area.bottom = std::min(std::max(area.bottom, area.top + 1), level.height);
  area.right = area.left + std::min(w, area.right - area.left);
  area.bottom = area.top + std::min(h, area.bottom - area.top);
  return area;
}

// Whether a component of `format` is wider than a byte or a float, which the 8-bit working copy would cut.
[[nodiscard]] bool WiderThanAByte(const COLORFORMAT& format) {
  return format.channel_count > 0 || format.red_width > 8 || format.green_width > 8 || format.blue_width > 8 ||
         format.alpha_width > 8;
}

// The levels of a format with components wider than a byte or of floats: level 0 converted from the image into the
// first half of a buffer in the texture's own format, as wide and high as the powers of two that hold the source
// rectangle, and each further level halved from the one before into the other half. Only the image's own w x h
// corner of a level holds pixels: an odd side drops its last column or row, as the 8-bit halving does, so no block
// reaches into the rest of the buffer.
[[nodiscard]] int HalveInTextureFormat(const D3D9Transfer& t, const COLORFORMAT& target, int faces) {
  const int width = PowerOfTwoHolding(t.source.right - t.source.left);
  const int height = PowerOfTwoHolding(t.source.bottom - t.source.top);
  if (width < 0 || height < 0) return -1;
  const int pitch = width * target.bytes_per_pixel;
  const size_t half = static_cast<size_t>(pitch) * static_cast<size_t>(height);
  const std::unique_ptr<uint8_t, decltype(&MemFree)> buffer(static_cast<uint8_t*>(MemAlloc(half * 2)), &MemFree);
  if (!buffer) {
    (void)LogWriteUtf16(u"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
    return -1;
  }
  uint8_t* const halves[2] = {buffer.get(), buffer.get() + half};
  D3D9Transfer plain = t;  // The levels are copied from the buffer as they are: no colour turns transparent twice.
  plain.transparent = 0;
  for (int face = 0; face < faces; ++face) {
    const bool to_alpha = t.transparent && target.alpha_width > 0 && !t.alpha;
    const uint8_t* colour = GetBaseImageFacePixels(*t.image, faces == 6 ? face : 0);
    const uint8_t* alpha = t.alpha ? GetBaseImageFacePixels(*t.alpha, faces == 6 ? face : 0) : nullptr;
    if (!colour || (t.alpha && !alpha)) return -1;
    (void)ConvertColorFormatBlt(halves[0], pitch, &target, colour, t.image->pitch, &t.image->format, alpha,
                                t.alpha ? t.alpha->pitch : 0, t.alpha ? &t.alpha->format : nullptr, 0, 0, &t.source, 0,
                                to_alpha ? 1 : 0, t.transparent_colour, 0, 0, 0, 0, 0);  // As in Convert.
    int w = t.source.right - t.source.left, h = t.source.bottom - t.source.top;
    for (int mip = 0; mip < t.texture->levels; ++mip) {
      if (mip > 0) {
        if (DownscaleHalfBlt(&target, halves[mip & 1], pitch, halves[(mip - 1) & 1], pitch, 0, 0, 0, 0,
                             HalvingReadSide(w), HalvingReadSide(h)) < 0)
          return -1;  // A level that cannot be made would keep whatever the texture held.
        w = std::max(1, w / 2), h = std::max(1, h / 2);
      }
      const RECT area = HalvedRect(t, mip);  // The same texels as the 8-bit halving writes.
      const ImageRect source{0, 0, area.right - area.left, area.bottom - area.top};
      if (!Convert(t.texture, face, mip, area, target, halves[mip & 1], pitch, target, plain, source, nullptr, 0,
                   nullptr)) {
        (void)LogWriteUtf16(u"ミップマップテクスチャのロックに失敗しました\n");
        return -1;
      }
    }
  }
  return 0;
}

}  // namespace

RECT Graphics_D3D9_Transfer_WrittenRect(const D3D9Transfer& t, bool mip_levels, int mip) {
  if (!t.texture || !t.image || mip < 0 || mip >= t.texture->levels || (!mip_levels && mip > 0)) return RECT{};
  if (!mip_levels) return GrownRect(t);
  if (FromImageLevels(t)) {
    const auto& level = t.texture->level[static_cast<size_t>(mip)];
    return RECT{0, 0, level.width, level.height};
  }
  return HalvedRect(t, mip);
}

bool D3D9ColorFormatOf(D3DFORMAT format, COLORFORMAT* out) {
  // One table of pixel layouts serves the uploads, the locks and the flip alike.
  const COLORFORMAT* record = Graphics_D3D9_GetColorFormatOfD3DFormat(static_cast<uint32_t>(format));
  *out = record != nullptr ? *record : COLORFORMAT{};
  return record != nullptr;
}

int Graphics_D3D9_BltBmpOrBaseImageToGraph3_NoMipMapBlt(const D3D9Transfer& t) {
  if (!t.texture || !t.image) return -1;
  if (BlockCompressed(t.texture->format)) return Refuse();
  COLORFORMAT target;
  if (!D3D9ColorFormatOf(t.texture->format, &target)) return -1;
  const RECT grown = GrownRect(t);
  const bool column = grown.right > t.dest.right, row = grown.bottom > t.dest.bottom;
  const int faces = t.texture->kind == IDirect3DBaseTexture9::Kind::Cube ? 6 : 1;
  const int bytes = D3D9FormatBytes(t.texture->format);
  for (int face = 0; face < faces; ++face) {
    const bool cube = faces == 6;
    const uint8_t* colour = GetBaseImageFacePixels(*t.image, cube ? face : 0);
    const uint8_t* alpha = t.alpha ? GetBaseImageFacePixels(*t.alpha, cube ? face : 0) : nullptr;
    if (!colour || (t.alpha && !alpha)) return -1;
    D3DLOCKED_RECT locked;
    const HRESULT result = cube ? D3D9Api_CubeTexture_LockRect_ASync(t.texture, static_cast<uint32_t>(face), 0, &locked,
                                                                     &grown, 0, t.async)
                                : D3D9Api_Texture_LockRect_ASync(t.texture, 0, &locked, &grown, 0, t.async);
    if (result != kD3D_OK) {
      (void)LogWriteUtf16(u"テクスチャのロックに失敗しました\n");
      return -1;
    }
    const bool to_alpha = t.transparent && target.alpha_width > 0 && !t.alpha;
    (void)ConvertColorFormatBlt(locked.pBits, locked.Pitch, &target, colour, t.image->pitch, &t.image->format, alpha,
                                t.alpha ? t.alpha->pitch : 0, t.alpha ? &t.alpha->format : nullptr, 0, 0, &t.source, 0,
                                to_alpha ? 1 : 0, t.transparent_colour, 0, 0, 0, 0, 0);  // As in Convert.
    // The grown edge repeats the image's last column and row, so filtering at the border sees no stray texels.
    auto* base = static_cast<uint8_t*>(locked.pBits);
    const int w = t.dest.right - t.dest.left, h = t.dest.bottom - t.dest.top;
    if (column && (bytes == 2 || bytes == 4)) {
      for (int y = 0; y < h; ++y)
        std::memcpy(base + y * locked.Pitch + w * bytes, base + y * locked.Pitch + (w - 1) * bytes, bytes);
    }
    if (row) std::memcpy(base + h * locked.Pitch, base + (h - 1) * locked.Pitch, static_cast<size_t>(w) * bytes);
    if (row && column && (bytes == 2 || bytes == 4))
      std::memcpy(base + h * locked.Pitch + w * bytes, base + (h - 1) * locked.Pitch + (w - 1) * bytes, bytes);
    if ((cube ? D3D9Api_CubeTexture_UnlockRect_ASync(t.texture, static_cast<uint32_t>(face), 0, t.async)
              : D3D9Api_Texture_UnlockRect_ASync(t.texture, 0, t.async)) != kD3D_OK)
      return -1;
  }
  return 0;
}

int Graphics_D3D9_BltBmpOrBaseImageToGraph3_MipMapBlt(const D3D9Transfer& t) {
  if (!t.texture || !t.image) return -1;
  if (BlockCompressed(t.texture->format)) return Refuse();
  COLORFORMAT target;
  if (!D3D9ColorFormatOf(t.texture->format, &target)) return -1;
  const int faces = t.texture->kind == IDirect3DBaseTexture9::Kind::Cube ? 6 : 1;
  const int levels = t.texture->levels;
  if (FromImageLevels(t)) {
    // Every level from the image, each converted (a plain copy when the formats agree).
    for (int face = 0; face < faces; ++face) {
      const uint8_t* pixels = GetBaseImageFacePixels(*t.image, faces == 6 ? face : 0);
      if (!pixels) return -1;
      int w = t.image->width, h = t.image->height, pitch = t.image->pitch;
      for (int mip = 0; mip < levels; ++mip) {
        const auto& level = t.texture->level[static_cast<size_t>(mip)];
        const RECT area{0, 0, level.width, level.height};
        const ImageRect source{0, 0, std::min(w, level.width), std::min(h, level.height)};
        if (!Convert(t.texture, face, mip, area, target, pixels, pitch, t.image->format, t, source, nullptr, 0,
                     nullptr)) {
          (void)LogWriteUtf16(faces == 6 ? u"キューブマップミップマップテクスチャのロックに失敗しました\n"
                                         : u"ミップマップテクスチャのロックに失敗しました\n");
          return -1;
        }
        pixels += static_cast<size_t>(pitch) * h;
        w = std::max(1, w / 2), h = std::max(1, h / 2);
        pitch = w * t.image->format.bytes_per_pixel;
      }
    }
    return 0;
  }
  const int w0 = t.source.right - t.source.left, h0 = t.source.bottom - t.source.top;
  if (w0 <= 0 || h0 <= 0) return -1;
  if (WiderThanAByte(target)) return HalveInTextureFormat(t, target, faces);
  // Level 0 from the image into a 32-bit working copy, then each level halved from the one before: every component
  // of the remaining formats fits a byte.
  COLORFORMAT work;
  (void)CreateARGB8ColorFormat(&work);  // Fills the record; cannot fail.
  for (int face = 0; face < faces; ++face) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w0) * h0);
    const bool to_alpha = t.transparent && target.alpha_width > 0 && !t.alpha;
    const uint8_t* colour = GetBaseImageFacePixels(*t.image, faces == 6 ? face : 0);
    const uint8_t* alpha = t.alpha ? GetBaseImageFacePixels(*t.alpha, faces == 6 ? face : 0) : nullptr;
    if (!colour || (t.alpha && !alpha)) return -1;
    (void)ConvertColorFormatBlt(pixels.data(), w0 * 4, &work, colour, t.image->pitch, &t.image->format, alpha,
                                t.alpha ? t.alpha->pitch : 0, t.alpha ? &t.alpha->format : nullptr, 0, 0, &t.source, 0,
                                to_alpha ? 1 : 0, t.transparent_colour, 0, 0, 0, 0, 0);  // As in Convert.
    int w = w0, h = h0;
    for (int mip = 0; mip < levels; ++mip) {
      const RECT area = HalvedRect(t, mip);
      const ImageRect source{0, 0, area.right - area.left, area.bottom - area.top};
      if (!Convert(t.texture, face, mip, area, target, pixels.data(), w * 4, work, t, source, nullptr, 0, nullptr)) {
        (void)LogWriteUtf16(u"ミップマップテクスチャのロックに失敗しました\n");
        return -1;
      }
      if (mip + 1 < levels) {
        pixels = Halve(pixels, w, h);
        w = std::max(1, w / 2), h = std::max(1, h / 2);
      }
    }
  }
  return 0;
}

}  // namespace ReZev
