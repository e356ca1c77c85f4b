/*
 * Keeps software images as views on reference-counted pixel stores, and holds the settings and
 * lookup tables for software drawing. Initialising a view allocates or adopts pixels, derived
 * views add a reference to the same store, and the last view to terminate frees it. Copies and
 * clears write through the view's own pixel pointer and then the store's two validity flags
 * matter: they drop to 0 for all views at once and return to 1 only through a rebuild over the
 * entire store. The format records are static and shared, so stores point at them without owning
 * them. The tables must be built once before a renderer reads them.
 */
#include "library/graphics/mem_img.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "library/base/memory.h"
#include "library/graphics/draw_settings.h"
#include "library/image/color_convert.h"

namespace ReZev {

// One set of settings for the whole process: a value stays in force for all later users until the
// next setter call. Within this code only MemImg_InitializeScreen reads one back.
int32_t MemImgScreenColorType;
MemImgRect MemImgDrawArea;
int32_t MemImgBlendMode;
int32_t MemImgBlendParam;
uint32_t MemImgBrightColor;
uint8_t MemImgBlendGraphTable[256];
int32_t MemImgProductTable[256][256];
int32_t MemImgSignedProductTable[256][512];
uint8_t MemImgInterpolationTable[64][64][64];

namespace {

constexpr int kPitchAlignment = 16;
// The worst row has a new run at each pixel, which takes width + 1 bytes with the end code, so a
// row cannot outgrow its share of the map.
constexpr int kRunMapSlack = 5;  // Bytes per row beyond the width.
constexpr int kPaletteEntries = 256;

// Must agree with the bytes_per_pixel of the format record for the same arguments: buffers are
// sized from this result, while derived views and clears step by the format. A palette image
// stores one index byte whatever its colour type, and alpha widens type 0 from 2 to 4 bytes.
[[nodiscard]] int BytesPerPixel(int color_type, bool has_palette, bool has_alpha) {
  if (has_palette) return 1;
  switch (color_type) {
    case 0:
      return has_alpha ? 4 : 2;
    case 1:
      return 4;
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return 0;
  }
}

// All four channels share one mask, so reading any of them gives the pixel's single value: 8 bits
// give 0xFF, 16 bits 0xFFFF. The shift needs `bits` below 32.
[[nodiscard]] COLORFORMAT ChannelFormat(int bits) {
  COLORFORMAT format{};
  const uint32_t mask = (1u << bits) - 1;
  format.bit_depth = static_cast<uint8_t>(bits);
  format.bytes_per_pixel = static_cast<uint8_t>(bits / 8);
  format.red_width = format.green_width = format.blue_width = format.alpha_width = static_cast<uint8_t>(bits);
  format.red_mask = format.green_mask = format.blue_mask = format.alpha_mask = mask;
  return format;
}

[[nodiscard]] COLORFORMAT BuildFormat(int color_type, bool has_alpha, bool has_palette) {
  // With type 0 the alpha lies directly above the 16 colour bits, which puts it in byte 2 of the
  // pixel; with type 1 it is the top byte. The alpha offsets used for the run map and the
  // premultiplied plane depend on this.
  constexpr uint32_t k16Alpha = 0xFF0000, k32Alpha = 0xFF000000;
  const int depth = has_palette ? 8 : (color_type == 0 && !has_alpha ? 16 : 32);
  COLORFORMAT format{};
  if (color_type == 0) {
    (void)CreateColorFormat(&format, depth, 0xF800, 0x07E0, 0x001F,
                            has_alpha ? k16Alpha : 0);  // Fills the record; cannot fail.
  } else {
    (void)CreateColorFormat(&format, depth, 0xFF0000, 0xFF00, 0xFF,
                            has_alpha ? k32Alpha : 0);  // Fills the record; cannot fail.
  }
  return format;
}

/// Cuts a copy of [x, x + width) x [y, y + height) at (dest_x, dest_y) to both images; false when nothing is left.
[[nodiscard]] bool ClipCopy(int64_t& x, int64_t& y, int64_t& width, int64_t& height, int64_t& dest_x, int64_t& dest_y,
                            int64_t source_width, int64_t source_height, int64_t dest_width, int64_t dest_height) {
  // Whatever hangs over the left or top edge of either image is skipped in both, so source and
  // destination stay in step. With from = -10, to = 5, count = 40 and sizes 100 and 50, skip is
  // 10, giving from = 0, to = 15, and min(30, 100, 35) = 30 pixels. Working in 64 bits keeps
  // negations and differences of extreme 32-bit coordinates from overflowing.
  const auto cut = [](int64_t& from, int64_t& to, int64_t& count, int64_t from_size, int64_t to_size) {
    const int64_t skip = std::max({int64_t{0}, -from, -to});
    from += skip, to += skip, count -= skip;
    count = std::min({count, from_size - from, to_size - to});
  };
  cut(x, dest_x, width, source_width, dest_width);
  cut(y, dest_y, height, source_height, dest_height);
  return width > 0 && height > 0;
}

/// Greedy runs of one row; `kind_of(x)` gives the run kind of pixel x.
template <class KindOf>
[[nodiscard]] uint8_t* WriteRunRow(uint8_t* out, int width, KindOf kind_of) {
  // A run longer than 64 pixels is split: 100 opaque pixels become 0x7F (64), 0x63 (36), then the
  // end code 0xC0.
  int x = 0;
  while (x < width) {
    const uint8_t kind = kind_of(x);
    int length = 1;
    while (length < kRunMaxLength && x + length < width && kind_of(x + length) == kind) ++length;
    *out++ = static_cast<uint8_t>(kind | (length - 1));
    x += length;
  }
  *out++ = kRunEndOfRow;
  // The next row starts right here, not at a fixed stride, so a reader has to walk the rows from
  // the top to find a given one.
  return out;
}

// Covers the store from its first pixel at its full size, never just one view's rectangle. The
// order of the tests matters: a palette image is judged by its index byte before its colour type
// is looked at.
void BuildRunMap(const MEMIMGPIXELS& store) {
  uint8_t* out = store.RunMap;
  for (int y = 0; y < store.Height; ++y) {
    const uint8_t* row = store.PixelBuffer + static_cast<ptrdiff_t>(y) * store.Pitch;
    if (store.HasPalette) {
      out = WriteRunRow(out, store.Width,
                        [&](int x) { return row[x] == store.TransparentColor ? kRunTransparent : kRunOpaque; });
    } else if (store.HasAlpha) {
      const int alpha_byte = store.ColorType == 1 ? 3 : 2;
      out = WriteRunRow(out, store.Width, [&](int x) {
        const uint8_t a = row[x * 4 + alpha_byte];
        return a == 0 ? kRunTransparent : a == 255 ? kRunOpaque : kRunPartial;
      });
    } else if (store.ColorType == 0) {
      // The key is compared as a full 32-bit number, so one with bits set above bit 15 matches no
      // pixel of this type.
      out = WriteRunRow(out, store.Width, [&](int x) {
        uint16_t value;
        std::memcpy(&value, row + x * 2, 2);
        return value == store.TransparentColor ? kRunTransparent : kRunOpaque;
      });
    } else {
      // All four bytes take part in the comparison, including the one that carries no colour:
      // 0xFF000000 does not match a key of 0.
      out = WriteRunRow(out, store.Width, [&](int x) {
        uint32_t value;
        std::memcpy(&value, row + x * 4, 4);
        return value == store.TransparentColor ? kRunTransparent : kRunOpaque;
      });
    }
  }
}

void BuildPremultiplied(const MEMIMGPIXELS& store) {
  for (int y = 0; y < store.Height; ++y) {
    const uint8_t* in = store.PixelBuffer + static_cast<ptrdiff_t>(y) * store.Pitch;
    uint8_t* out = store.PremultipliedPlane + static_cast<ptrdiff_t>(y) * store.Pitch;
    for (int x = 0; x < store.Width; ++x, in += 4, out += 4) {
      if (store.ColorType == 1) {
        const uint32_t a = in[3];
        // Dividing by 256 instead of 255 rounds slightly down: 255 at alpha 255 gives 254, and at
        // alpha 128 gives 127.
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(in[c] * a >> 8);
        out[3] = in[3];
      } else {
        const uint32_t c = in[0] | in[1] << 8, a = in[2];
        // The three 5-6-5 fields are multiplied in place and masked before the shift, so the
        // fraction of one field cannot spill into the field below. Blue 31 at alpha 128 gives
        // 0xF80, masked to 0xF00, shifted to 15. Bits 16 and up come out 0, leaving byte 2 free
        // for the alpha.
        const uint32_t word =
            ((((c & 0x001F) * a) & 0x1F00) | (((c & 0xF800) * a) & 0xF80000) | (((c & 0x07E0) * a) & 0x7E000)) >> 8;
        std::memcpy(out, &word, 4);
        out[2] = static_cast<uint8_t>(a);
      }
    }
  }
}

// To be called only once the reference count has reached 0. Format stays alone because it points
// into the shared static table.
void FreeStore(MEMIMGPIXELS* store) {
  if (!store->CallerOwnsPixels) MemFree(store->PixelBuffer);
  MemFree(store->PremultipliedPlane);
  MemFree(store->RunMap);
  MemFree(store->Palette);
  MemFree(store);
}

}  // namespace

// Magic and Store are read before anything is written, so the record must hold defined values: a
// null Store asks for a new one, while any other pointer is taken as an existing record to fill
// in.
int MemImg_Initialize(MEMIMG* image, int width, int height, int pitch, uint32_t transparent_color, int color_type,
                      int has_palette, int has_alpha, int make_aux, void* caller_pixels) {
  if (image->Magic == kMemImgMagic) return -1;
  if (width < 0 || height < 0 || color_type < 0 || color_type > 3) return -1;
  // Channel images can have neither palette nor alpha, and a palette wins over alpha. The flags
  // are settled here because the sizes, the format and the planes below all derive from them.
  if (color_type >= 2) has_palette = has_alpha = 0;
  if (has_palette) has_alpha = 0;
  has_palette = has_palette != 0;
  has_alpha = has_alpha != 0;

  const int bytes_per_pixel = BytesPerPixel(color_type, has_palette, has_alpha);
  const int64_t row_bytes = static_cast<int64_t>(bytes_per_pixel) * width;
  // A type 0 row of 9 pixels needs 18 bytes and is rounded up to 32.
  const int64_t pitch64 = pitch == -1 ? (row_bytes + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment : pitch;
  // An explicit pitch shorter than a row is refused, which includes negative values other than -1.
  if (pitch64 < row_bytes || pitch64 > INT32_MAX) return -1;
  const size_t pixel_bytes = static_cast<size_t>(pitch64) * static_cast<size_t>(height);

  MEMIMGPIXELS* store = image->Store;
  const bool own_store = store == nullptr;
  if (own_store) {
    store = static_cast<MEMIMGPIXELS*>(MemAllocZero(sizeof(MEMIMGPIXELS)));
    if (!store) return -1;
  }
  store->Width = width;
  store->Height = height;
  store->ReferenceCount = 1;
  store->TransparencyUsable = 1;
  store->TransparentColor = transparent_color;
  store->ColorType = color_type;
  store->HasPalette = has_palette;
  store->HasAlpha = has_alpha;
  // Both derived planes start out as invalid, since nothing has been computed from the pixels yet.
  store->PremultipliedValid = 0;
  store->RunMapValid = 0;
  store->Pitch = static_cast<int32_t>(pitch64);
  store->Format = MemImg_GetColorFormat(color_type, has_alpha, has_palette);
  // The pointers must be null before the first possible failure, because the clean-up below frees
  // whatever they hold.
  store->Palette = nullptr;
  store->PixelBuffer = nullptr;
  store->PremultipliedPlane = nullptr;
  store->RunMap = nullptr;

  // Undoes a partial set-up. Pixels from the caller are left alone, and so is a store record that
  // was already attached; Magic has not been written yet, so the view still counts as not set up.
  const auto fail = [&] {
    store->CallerOwnsPixels = caller_pixels != nullptr;
    MemFree(store->Palette);
    if (!caller_pixels) MemFree(store->PixelBuffer);
    MemFree(store->PremultipliedPlane);
    MemFree(store->RunMap);
    if (own_store) {
      MemFree(store);
      image->Store = nullptr;
    }
    return -1;
  };

  if (has_palette) {
    // Entries have the size of a colour without alpha: 2 bytes for type 0, 4 for type 1.
    store->Palette = MemAllocZero(static_cast<size_t>(kPaletteEntries) * (color_type == 0 ? 2 : 4));
    if (!store->Palette) return fail();
  }
  if (caller_pixels) {
    store->PixelBuffer = static_cast<uint8_t*>(caller_pixels);
    store->CallerOwnsPixels = 1;
  } else {
    // An empty image still asks for one byte, so that a null result can only mean failure.
    store->PixelBuffer = static_cast<uint8_t*>(MemAlloc(std::max<size_t>(pixel_bytes, 1)));
    store->CallerOwnsPixels = 0;
    if (!store->PixelBuffer) return fail();
  }
  if (make_aux) {
    if (has_alpha) {
      // Same pitch and pixel size as the main buffer, which lets one byte offset address the same
      // pixel in both.
      store->PremultipliedPlane = static_cast<uint8_t*>(MemAlloc(std::max<size_t>(pixel_bytes, 1)));
      if (!store->PremultipliedPlane) return fail();
    }
    if (color_type != 2) {
      const size_t map_bytes = (static_cast<size_t>(width) + kRunMapSlack) * static_cast<size_t>(height);
      store->RunMap = static_cast<uint8_t*>(MemAlloc(std::max<size_t>(map_bytes, 1)));
      if (!store->RunMap) return fail();
    }
  }

  image->Store = store;
  image->Width = width;
  image->Height = height;
  image->Magic = kMemImgMagic;
  image->Pixels = store->PixelBuffer;
  image->PremultipliedPixels = store->PremultipliedPlane;
  return 0;
}

// The record is wiped first without releasing anything, so a view that is still set up has to be
// terminated before it is passed here.
int MemImg_InitializeScreen(MEMIMG* image, int width, int height, int color_type) {
  *image = MEMIMG{};
  if (color_type == -1) color_type = MemImgScreenColorType;
  return MemImg_Initialize(image, width, height, -1, 0, color_type, 0, 0, 0, nullptr);
}

void MemImg_Terminate(MEMIMG* image) {
  if (image->Magic != kMemImgMagic) return;
  // The store outlives this call while other views remain, even when the view that created it goes
  // first. Clearing Magic afterwards makes a second call do nothing.
  if (MEMIMGPIXELS* store = image->Store; store && --store->ReferenceCount == 0) FreeStore(store);
  image->Store = nullptr;
  image->Magic = 0;
}

int MemImg_IsValid(const MEMIMG* image) { return image->Magic == kMemImgMagic && image->Store != nullptr; }

// Overwrites `image` without releasing a store it may refer to. The new view holds its own
// reference and so may outlive `source`.
void MemImg_CreateDerived(MEMIMG* image, const MEMIMG* source, int x, int y, int width, int height) {
  if (x < 0 || y < 0 || width < 0 || height < 0) return;
  // The sums are formed in 64 bits, so a large x plus width cannot wrap round and pass the test.
  if (static_cast<int64_t>(x) + width > source->Width || static_cast<int64_t>(y) + height > source->Height) return;
  MEMIMGPIXELS* store = source->Store;
  // Relative to the source view's own top-left pixel, so views of views add up. In a type 0 image
  // without alpha and with pitch 32, (3, 2) lies 3 * 2 + 2 * 32 = 70 bytes on.
  const ptrdiff_t offset =
      static_cast<ptrdiff_t>(x) * store->Format->bytes_per_pixel + static_cast<ptrdiff_t>(y) * store->Pitch;
  image->Width = width;
  image->Height = height;
  image->Magic = kMemImgMagic;
  image->Pixels = source->Pixels + offset;
  image->PremultipliedPixels = store->PremultipliedPlane ? source->PremultipliedPixels + offset : nullptr;
  image->Store = store;
  ++store->ReferenceCount;
}

// Coordinates are relative to each view, and clipping uses the view's size, not the store's, so a
// derived view never writes outside its rectangle.
int MemImg_Blt(MEMIMG* dest, const MEMIMG* source, const MemImgRect* rect, int x, int y) {
  const MemImgRect whole{0, 0, source->Width, source->Height};
  const MemImgRect& r = rect ? *rect : whole;
  int64_t sx = r.x1, sy = r.y1, width = int64_t{r.x2} - r.x1, height = int64_t{r.y2} - r.y1, dx = x, dy = y;
  // The converter does not clip: a rectangle reaching past either image would write or read outside it.
  if (!ClipCopy(sx, sy, width, height, dx, dy, source->Width, source->Height, dest->Width, dest->Height)) return -1;
  const MEMIMGPIXELS& from = *source->Store;
  MEMIMGPIXELS& to = *dest->Store;
  const ImageRect area{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sx + width),
                       static_cast<int32_t>(sy + height)};
  // The flags belong to the store, so a write through one view also invalidates the derived planes
  // for the others. Nothing is rebuilt here; that takes a call to MemImg_RebuildAuxiliary.
  to.RunMapValid = 0;
  to.PremultipliedValid = 0;
  return ConvertColorFormatBlt(dest->Pixels, to.Pitch, to.Format, source->Pixels, from.Pitch, from.Format, nullptr, 0,
                               nullptr, static_cast<int>(dx), static_cast<int>(dy), &area, 0, 0, 0, 0, 0, 0, 0, 0);
}

int MemImg_BltFromBaseImage(const BASEIMAGE* base, const BASEIMAGE* alpha, MEMIMG* image, int x, int y, int width,
                            int height, int dest_x, int dest_y, int transparency) {
  MEMIMGPIXELS& store = *image->Store;
  int64_t sx = x, sy = y, w = width, h = height, dx = dest_x, dy = dest_y;
  int64_t source_width = base->width, source_height = base->height;
  // With a separate alpha image only the area common to both sources can be copied, since one
  // rectangle is used to read them both.
  if (alpha)
    source_width = std::min<int64_t>(source_width, alpha->width),
    source_height = std::min<int64_t>(source_height, alpha->height);
  if (!ClipCopy(sx, sy, w, h, dx, dy, source_width, source_height, image->Width, image->Height)) return -1;
  const ImageRect area{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sx + w),
                       static_cast<int32_t>(sy + h)};
  const bool colour = store.ColorType == 0 || store.ColorType == 1;
  int result;
  if (colour) {
    result = ConvertColorFormatBlt(image->Pixels, store.Pitch, store.Format, base->pixels, base->pitch, &base->format,
                                   alpha ? alpha->pixels : nullptr, alpha ? alpha->pitch : 0,
                                   alpha ? &alpha->format : nullptr, static_cast<int>(dx), static_cast<int>(dy), &area,
                                   0, transparency, store.TransparentColor, 0, 0, 0, 0, 0);
    if (result < 0) return result;
  } else {
    // The single channel takes the source's red.
    result = ConvertColorFormatBlt(image->Pixels, store.Pitch, store.Format, base->pixels, base->pitch, &base->format,
                                   nullptr, 0, nullptr, static_cast<int>(dx), static_cast<int>(dy), &area, 0, 0, 0, 0,
                                   1, 1, 0, 0);
  }
  if (store.HasPalette) {
    // Without an alpha image the converter's result is the highest index written, so a result of
    // 15 means 16 entries are in use.
    if (!alpha) store.PaletteUsed = result + 1;
    // All entries are replaced even when only part of the image is copied, so index pixels already
    // present take on the new colours.
    for (int i = 0; i < kPaletteEntries; ++i) {
      const uint32_t entry = base->format.palette[i];
      const uint32_t blue = entry & 0xFF, green = (entry >> 8) & 0xFF, red = (entry >> 16) & 0xFF;
      if (store.ColorType == 1) {
        static_cast<uint32_t*>(store.Palette)[i] = blue | green << 8 | red << 16;
      } else {
        // Keeps the top 5, 6 and 5 bits: 0xFF8040 becomes 0xF800 | 0x0400 | 0x0008 = 0xFC08.
        static_cast<uint16_t*>(store.Palette)[i] =
            static_cast<uint16_t>((red & 0xF8) << 8 | (green & 0xFC) << 3 | blue >> 3);
      }
    }
  }
  // Images with alpha keep the setting they had, as their run kinds come from alpha and not from
  // the colour key.
  if (colour && !store.HasAlpha) store.TransparencyUsable = transparency != 0;
  store.PremultipliedValid = 0;
  store.RunMapValid = 0;
  // Rebuilding walks the entire store, so it is done only when the view was filled without any
  // clipping and a run map exists. After a partial copy both flags stay 0, and the caller rebuilds
  // once the last piece is in.
  if (width == image->Width && height == image->Height && colour && store.RunMap && w == width && h == height) {
    MemImg_RebuildAuxiliary(image);
  }
  return result;
}

// `value` is written raw in the store's own layout, without colour conversion; bits beyond the
// pixel size are dropped.
void MemImg_Clear(MEMIMG* image, const MemImgRect* rect, uint32_t value) {
  DrawRect area = rect ? DrawRect{rect->x1, rect->y1, rect->x2, rect->y2} : DrawRect{0, 0, image->Width, image->Height};
  const DrawRect whole{0, 0, image->Width, image->Height};
  (void)ClipRect(&area, &whole);  // Always 0.
  if (area.x1 == area.x2 || area.y1 == area.y2) return;

  MEMIMGPIXELS& store = *image->Store;
  const int size = store.Format->bytes_per_pixel;
  // The fills below handle just these three sizes; leaving before the flags are touched keeps the
  // derived planes valid, since no pixel changes.
  if (size != 1 && size != 2 && size != 4) return;
  store.RunMapValid = 0;
  store.PremultipliedValid = 0;
  // The first row is filled pixel by pixel (or by bytes when the pixel's bytes are all alike); the others copy it.
  const int count = area.x2 - area.x1;
  const auto row_bytes = static_cast<size_t>(count) * static_cast<size_t>(size);
  const auto row_at = [&](int y) {
    return image->Pixels + static_cast<ptrdiff_t>(y) * store.Pitch + static_cast<ptrdiff_t>(area.x1) * size;
  };
  uint8_t* const first = row_at(area.y1);
  const uint32_t pixel = size == 1 ? value & 0xFFu : size == 2 ? value & 0xFFFFu : value;
  const uint32_t byte = pixel & 0xFFu;
  // The low byte spread over the pixel: if that equals the pixel, one memset fills the row. In a
  // 2-byte image 0xFFFF passes, while 0xF800 gives 0x0000 and takes the loop.
  const uint32_t repeated = size == 1 ? byte : size == 2 ? byte * 0x101u : byte * 0x1010101u;
  if (pixel == repeated) {
    std::memset(first, static_cast<int>(byte), row_bytes);
  } else if (size == 2) {
    const uint16_t half = static_cast<uint16_t>(pixel);
    for (int x = 0; x < count; ++x) std::memcpy(first + x * 2, &half, 2);
  } else {
    for (int x = 0; x < count; ++x) std::memcpy(first + x * 4, &pixel, 4);
  }
  // Copies only the rectangle's own bytes, so neighbouring pixels and the padding at the end of a
  // row stay as they were.
  for (int y = area.y1 + 1; y < area.y2; ++y) std::memcpy(row_at(y), first, row_bytes);
}

const COLORFORMAT* MemImg_GetColorFormat(int color_type, int has_alpha, int has_palette) {
  // Types 0 and 1 by alpha and palette, then types 2 and 3: built on first request, kept for good.
  static const COLORFORMAT formats[] = {BuildFormat(0, false, false),
                                        BuildFormat(0, true, false),
                                        BuildFormat(0, false, true),
                                        BuildFormat(0, true, true),
                                        BuildFormat(1, false, false),
                                        BuildFormat(1, true, false),
                                        BuildFormat(1, false, true),
                                        BuildFormat(1, true, true),
                                        ChannelFormat(8),
                                        ChannelFormat(16)};
  if (color_type == 0 || color_type == 1) {
    // Has to follow the order of the array above: type 1 with alpha and no palette is 1 * 4 + 1 =
    // 5.
    return &formats[color_type * 4 + (has_alpha ? 1 : 0) + (has_palette ? 2 : 0)];
  }
  // The channel formats follow the eight colour formats, at 8 and 9.
  if (color_type == 2 || color_type == 3) return &formats[6 + color_type];
  return nullptr;
}

// Call this after writing pixels directly or in pieces. It works on the entire store even when
// `image` is a small view of it, and a flag is set only after its plane has been filled.
void MemImg_RebuildAuxiliary(MEMIMG* image) {
  MEMIMGPIXELS& store = *image->Store;
  if (store.ColorType != 0 && store.ColorType != 1) return;
  if (store.HasAlpha && store.PremultipliedPlane) {
    BuildPremultiplied(store);
    store.PremultipliedValid = 1;
  }
  if (store.RunMap) {
    BuildRunMap(store);
    store.RunMapValid = 1;
  }
}

int MemImg_InitializeManager() {
  for (int p = 0; p < 256; ++p) {
    for (int v = 0; v < 256; ++v) MemImgProductTable[p][v] = p * v / 255;
    // Index 0 would stand for a difference of -256, which cannot occur between two bytes; the loop
    // below starts at index 1.
    MemImgSignedProductTable[p][0] = 0;
    // Integer division drops the fraction toward zero, so 128 * -3 / 255 is -1 and not -2;
    // negative and positive differences are treated alike.
    for (int d = -255; d <= 255; ++d) MemImgSignedProductTable[p][kSignedProductCentre + d] = p * d / 255;
  }
  // Weight 63 gives s exactly and weight 0 gives d; for w = 32, s = 63, d = 0 the entry is 2016 /
  // 63 = 32.
  for (int w = 0; w < 64; ++w) {
    for (int s = 0; s < 64; ++s) {
      for (int d = 0; d < 64; ++d)
        MemImgInterpolationTable[w][s][d] = static_cast<uint8_t>((s * w + d * (63 - w)) / 63);
    }
  }
  return 0;
}

// Builds a ramp from 0 to 255 whose position follows `border` and whose width follows `range`.
// Border 128 with range 63 gives r = 64 and a = 128 * 1280 / 256 = 640, so an entry is 4v - 384: 0
// up to v = 96, 128 at v = 128, and 255 from v = 160. Border 0 gives 255 everywhere.
void MemImg_SetBlendGraphParam(int border, int range) {
  border = std::clamp(border, 0, 255);
  // Adding 1 keeps the divisor at 1 or more, so range 0 gives the steepest ramp.
  const int r = std::clamp(range, 0, 255) + 1;
  const int a = border * (65536 / r + 256) / 256;
  for (int v = 0; v < 256; ++v)
    MemImgBlendGraphTable[v] = static_cast<uint8_t>(std::clamp(v * 256 / r + 256 - a, 0, 255));
}

int MemImg_SetScreenColorType(int type) {
  MemImgScreenColorType = type;
  return 0;
}

// The rectangle is copied as it stands and not cut to any image, so it may reach past the one
// drawn to.
int MemImg_SetDrawArea(const MemImgRect* rect) {
  MemImgDrawArea = *rect;
  return 0;
}

// Nothing is clamped here; the caller has to keep `param` within 0..255.
int MemImg_SetBlendMode(int mode, int param) {
  MemImgBlendMode = mode;
  MemImgBlendParam = param;
  return 0;
}

int MemImg_SetBright(uint32_t color) {
  MemImgBrightColor = color;
  return 0;
}

}  // namespace ReZev
