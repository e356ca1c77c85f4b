#pragma once

#include <cstddef>
#include <cstdint>

namespace ReZev {

/// A pixel layout. Stored in files field by field in this order, 1,064 bytes.
struct COLORFORMAT {
  uint8_t type;           // 0 plain pixels; 1 to 5 DXT1 to DXT5 blocks; 6 and 7 BC7 blocks as read.
  uint8_t channel_count;  // 0 a mask or palette format; 1 to 4 equal channels in the order R, G, B, A.
  uint8_t channel_bits;   // 8, 16 or 32 in a channel format.
  uint8_t float_type;     // 1 when channels are half or single floats.
  uint8_t bytes_per_pixel;
  uint8_t bit_depth;  // Of a mask or palette format: 4, 8, 16, 24 or 32.
  uint8_t unused_shift;
  uint8_t unused_width;
  uint8_t red_width, green_width, blue_width, alpha_width;
  uint8_t red_shift, green_shift, blue_shift, alpha_shift;
  uint32_t red_mask, green_mask, blue_mask, alpha_mask;
  uint32_t unused_mask;           // Packing sets these bits to 1.
  int32_t highest_palette_index;  // 255 in the 8-bit palette formats, else 0.
  uint32_t palette[256];          // 0xAARRGGBB as little-endian words.
};

/// An image in system memory. The caller owns the record; the record owns `pixels` (from `MemAlloc`).
struct BASEIMAGE {
  COLORFORMAT format;
  int32_t width;
  int32_t height;
  int32_t pitch;  // Bytes from one row to the next; rows run top-down.
  void* pixels;
  int32_t mip_map_count;    // 0 or 1: one level.
  int32_t cube_face_count;  // 0 plain, 6 a cube map.
};

struct FloatColor {
  float red, green, blue, alpha;
};

// Format creators. The fixed ones write only the fields of their layout and leave the palette as it was.
[[nodiscard]] int CreateColorFormat(COLORFORMAT* format, int bit_depth, uint32_t red_mask, uint32_t green_mask,
                                    uint32_t blue_mask, uint32_t alpha_mask, int channel_count = 0,
                                    int channel_bits = 0, int float_type = 0);
[[nodiscard]] int CreateARGB8ColorFormat(COLORFORMAT* format);
[[nodiscard]] int CreateXRGB8ColorFormat(COLORFORMAT* format);
[[nodiscard]] int CreateFullColorFormat(COLORFORMAT* format);
[[nodiscard]] int CreateR5G6B5ColorFormat(COLORFORMAT* format);
[[nodiscard]] int CreateX1R5G5B5ColorFormat(COLORFORMAT* format);
[[nodiscard]] int CreatePaletteColorFormat(COLORFORMAT* format);
[[nodiscard]] int CreateGrayColorFormat(COLORFORMAT* format);
[[nodiscard]] int CreatePal8ColorFormat(COLORFORMAT* format, int alpha);
[[nodiscard]] int UpdateColorFormatUnusedMask(COLORFORMAT* format);

// Image creators: pitch is the row rounded up to 4 bytes, the pixels are not cleared; -1 when out of memory.
[[nodiscard]] int CreateARGB8BaseImage(int width, int height, BASEIMAGE* image);
[[nodiscard]] int CreateXRGB8BaseImage(int width, int height, BASEIMAGE* image);
[[nodiscard]] int CreateFullColorBaseImage(int width, int height, BASEIMAGE* image);
[[nodiscard]] int CreateRGBAF32BaseImage(int width, int height, BASEIMAGE* image);
[[nodiscard]] int CreatePal8BaseImage(int width, int height, BASEIMAGE* image, int alpha);
[[nodiscard]] int CreateBaseImageOfFormat(int width, int height, const COLORFORMAT* format, BASEIMAGE* image);
/// A view into `source` that shares its buffer: never released, valid while the source is. Plain one-level
/// images only.
[[nodiscard]] int CreateSubBaseImage(const BASEIMAGE* source, int x1, int y1, int x2, int y2, BASEIMAGE* view);
/// Frees the pixels and clears the record; an empty record is fine.
[[nodiscard]] int ReleaseBaseImage(BASEIMAGE* image);

/// Components are 0..255. Palette formats give the nearest entry; narrow components are truncated.
[[nodiscard]] uint32_t MakeColorFormatPixel(const COLORFORMAT* format, int red, int green, int blue, int alpha);
/// Null outputs are skipped; a component the format lacks is 0.
void SplitColorFormatPixel(const COLORFORMAT* format, uint32_t pixel, int* red, int* green, int* blue, int* alpha);
/// 0xAARRGGBB with narrow components left-aligned (a 5-bit 31 reads as 248). No range check.
[[nodiscard]] uint32_t GetBaseImagePixelARGB(const BASEIMAGE* image, int x, int y);
/// Block images are decompressed in place first.
[[nodiscard]] int GetBaseImagePixelRGBA(BASEIMAGE* image, int x, int y, int* red, int* green, int* blue, int* alpha);
[[nodiscard]] int SetBaseImagePixel(BASEIMAGE* image, int x, int y, int red, int green, int blue, int alpha);
[[nodiscard]] int GetBaseImageMaxPaletteIndex(const BASEIMAGE* image);
/// Bytes of every level of every face, partial blocks included; -1 for an unknown type or a size past 2 GiB.
[[nodiscard]] int64_t GetBaseImageDataSize(const BASEIMAGE* image);
/// The first byte of face `face` of `image`: a cube map's faces lie one after the other, each with all its levels.
/// Null without pixels, for a face the image does not have, or for a layout whose size cannot be measured.
[[nodiscard]] const uint8_t* GetBaseImageFacePixels(const BASEIMAGE& image, int face);
[[nodiscard]] uint32_t MakeARGBCode(int red, int green, int blue, int alpha);
[[nodiscard]] FloatColor* MakeColorF(FloatColor* color, float red, float green, float blue, float alpha);
[[nodiscard]] float HalfToFloat(uint16_t half);
[[nodiscard]] uint16_t FloatToHalf(float value);

/// The separate alpha image of an image file: "_a" before the extension of the last path component
/// (pic.png gives pic_a.png, pic gives pic_a). `output_size` is in bytes.
[[nodiscard]] int MakeAlphaFileName(const char16_t* file_name, char16_t* output, size_t output_size);

[[nodiscard]] int InitBaseImageModule();
[[nodiscard]] int EndBaseImageModule();

}  // namespace ReZev
