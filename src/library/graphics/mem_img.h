#pragma once

// The library's software images: a view (`MEMIMG`) on a shared, reference-counted pixel store (`MEMIMGPIXELS`),
// and the one draw state with its lookup tables that the software renderer reads on every call.

#include <cstdint>

#include "library/image/base_image.h"

namespace ReZev {

/// `MEMIMG::Magic` of a view that is set up.
inline constexpr uint32_t kMemImgMagic = 0x12345678;

/// Run-map codes: kind in bits 7-6, run length minus 1 (1 to 64 pixels) in bits 5-0.
inline constexpr uint8_t kRunTransparent = 0x00;  // Colour key matched, or alpha 0.
inline constexpr uint8_t kRunOpaque = 0x40;       // Colour key not matched, or alpha 255.
inline constexpr uint8_t kRunPartial = 0x80;      // Alpha 1 to 254.
inline constexpr uint8_t kRunEndOfRow = 0xC0;
inline constexpr int kRunMaxLength = 64;

/// The shared pixel store; freed when the last view on it terminates.
struct MEMIMGPIXELS {
  int32_t ReferenceCount;
  int32_t Width, Height;  // Of the image that created the store.
  int32_t Pitch;          // Bytes from one row to the next.
  const COLORFORMAT* Format;
  int32_t TransparencyUsable;  // 0: the renderer ignores a caller's transparency request.
  uint32_t TransparentColor;   // A palette index for palette images.
  int32_t ColorType;           // 0 R5G6B5, 1 X8R8G8B8, 2 one 8-bit channel, 3 one 16-bit channel.
  int32_t HasPalette;
  int32_t PaletteUsed;  // One more than the highest index a transfer wrote.
  int32_t HasAlpha;
  int32_t PremultipliedValid;
  int32_t RunMapValid;  // Every write to the pixels clears it.
  int32_t CallerOwnsPixels;
  void* Palette;  // 256 entries in the colour type's layout, or null.
  uint8_t* PixelBuffer;
  uint8_t* PremultipliedPlane;  // Alpha images only, or null.
  uint8_t* RunMap;              // (Width + 5) x Height bytes, or null.
};

/// A view of a rectangle of a store. The embedding record owns it.
struct MEMIMG {
  uint32_t Magic;
  int32_t Width, Height;
  uint8_t* Pixels;               // The view's top-left pixel.
  uint8_t* PremultipliedPixels;  // The same pixel in the premultiplied plane, or null.
  MEMIMGPIXELS* Store;
};

/// Left, top, right, bottom; right and bottom exclusive.
struct MemImgRect {
  int32_t x1, y1, x2, y2;
};

inline constexpr int kSignedProductCentre = 256;

/// The renderer's settings and tables; zero until `MemImg_InitializeManager`.
extern int32_t MemImgScreenColorType;
extern MemImgRect MemImgDrawArea;
extern int32_t MemImgBlendMode;
extern int32_t MemImgBlendParam;    // 0..255
extern uint32_t MemImgBrightColor;  // 0x00RRGGBB; white when the low 24 bits are all ones.
extern uint8_t MemImgBlendGraphTable[256];
extern int32_t MemImgProductTable[256][256];          // [p][v] = floor(p * v / 255)
extern int32_t MemImgSignedProductTable[256][512];    // [p][256 + d] = p * d / 255 toward zero, d = -255..255
extern uint8_t MemImgInterpolationTable[64][64][64];  // [w][s][d] = floor((s * w + d * (63 - w)) / 63)

/// The signed product row of `p`, pointing at the entry for a difference of 0; index it with -255..255.
[[nodiscard]] inline const int32_t* MemImg_SignedProductRow(int p) {
  return &MemImgSignedProductTable[p][kSignedProductCentre];
}

/// 0, or -1 when `image` is already set up or memory runs out (the view then stays not set up).
/// `pitch` -1 rounds the row up to 16 bytes. `caller_pixels`, when given, is never freed here.
[[nodiscard]] int MemImg_Initialize(MEMIMG* image, int width, int height, int pitch, uint32_t transparent_color,
                                    int color_type, int has_palette, int has_alpha, int make_aux, void* caller_pixels);
/// A plain image of its own pixels; `color_type` -1 takes the screen colour type.
[[nodiscard]] int MemImg_InitializeScreen(MEMIMG* image, int width, int height, int color_type);
/// Releases one view; the store goes with its last view. A view that is not set up is left alone.
void MemImg_Terminate(MEMIMG* image);
[[nodiscard]] int MemImg_IsValid(const MEMIMG* image);
/// A view of a rectangle of `source`, sharing its store; nothing happens when the rectangle leaves the source.
void MemImg_CreateDerived(MEMIMG* image, const MEMIMG* source, int x, int y, int width, int height);
/// Copies `rect` of `source` (null: all of it) to (x, y) of `dest`, converting formats; the result of the
/// converter, or -1 when nothing of the rectangle lies inside both images.
[[nodiscard]] int MemImg_Blt(MEMIMG* dest, const MEMIMG* source, const MemImgRect* rect, int x, int y);
/// Converts the `BASEIMAGE` rectangle (x, y, width, height) into `image` at (dest_x, dest_y), with `alpha` (or
/// null) as its alpha. A transfer of the whole image rebuilds the run map and premultiplied plane. Negative when
/// the conversion fails, or when nothing lies inside both images.
[[nodiscard]] int MemImg_BltFromBaseImage(const BASEIMAGE* base, const BASEIMAGE* alpha, MEMIMG* image, int x, int y,
                                          int width, int height, int dest_x, int dest_y, int transparency);
/// Fills `rect` (null: the whole image), cut to the image, with one raw pixel value.
void MemImg_Clear(MEMIMG* image, const MemImgRect* rect, uint32_t value);
/// The shared format of a colour type, or null for an unknown type. The same pointer on every call.
[[nodiscard]] const COLORFORMAT* MemImg_GetColorFormat(int color_type, int has_alpha, int has_palette);

/// Rebuilds what depends on the whole store's pixels: the premultiplied plane of an alpha image and the run map,
/// each when the store has one, and marks them valid. Colour types 0 and 1 only.
void MemImg_RebuildAuxiliary(MEMIMG* image);

/// Builds the product tables; called once at graphics start.
[[nodiscard]] int MemImg_InitializeManager();
void MemImg_SetBlendGraphParam(int border, int range);
[[nodiscard]] int MemImg_SetScreenColorType(int type);
[[nodiscard]] int MemImg_SetDrawArea(const MemImgRect* rect);
[[nodiscard]] int MemImg_SetBlendMode(int mode, int param);
[[nodiscard]] int MemImg_SetBright(uint32_t color);

}  // namespace ReZev
