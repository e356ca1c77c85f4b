/*
 * Checks the memory images: their layout, clearing, run maps, premultiplied planes, lookup tables
 * and transfers from base images. MemImg_Initialize gives a view a store, and MemImg_CreateDerived
 * makes further views that count as references to that store. Pixel writes leave the run map and
 * premultiplied plane out of date until MemImg_RebuildAuxiliary or a transfer over the whole image
 * makes them again, and the store's valid flags record this. The blend graph and the product
 * tables are globals, so they are filled before a test reads them.
 */
#include "library/graphics/mem_img.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ReZev {
namespace {

// Ends its view on scope exit, so an ASSERT that returns early still releases the store. The view
// starts zeroed, which MemImg_Initialize needs, since it refuses a view already set up.
struct Image {
  MEMIMG view{};
  ~Image() { MemImg_Terminate(&view); }
};

// Passing -1 as the pitch lets the image choose it: the row's bytes rounded up to a multiple of
// 16. Ten pixels of 2 bytes take 20 bytes and get 32, while eight of them fill 16 exactly and stay
// at 16.
TEST(MemImg, InitializeLaysOutEachColourType) {
  struct Case {
    int color_type, palette, alpha, width, bytes_per_pixel, pitch;
  };
  const Case cases[] = {{0, 0, 0, 10, 2, 32}, {0, 0, 1, 10, 4, 48}, {1, 1, 0, 10, 1, 16},
                        {1, 0, 1, 3, 4, 16},  {2, 0, 0, 17, 1, 32}, {3, 1, 1, 8, 2, 16}};
  for (const auto& c : cases) {
    Image image;
    ASSERT_EQ(MemImg_Initialize(&image.view, c.width, 2, -1, 0, c.color_type, c.palette, c.alpha, 1, nullptr), 0);
    const MEMIMGPIXELS& store = *image.view.Store;
    EXPECT_EQ(store.Format->bytes_per_pixel, c.bytes_per_pixel) << c.color_type;
    EXPECT_EQ(store.Pitch, c.pitch) << c.color_type;
    // Compares pointers, not contents: the store must refer to the very record the lookup returns
    // for its final type and flags.
    EXPECT_EQ(store.Format, MemImg_GetColorFormat(store.ColorType, store.HasAlpha, store.HasPalette));
    // The last case asks for palette and alpha with type 3, and the store must have dropped both.
    // Hence the checks read the store's flags and not the requested ones.
    EXPECT_FALSE(store.ColorType >= 2 && (store.HasPalette || store.HasAlpha)) << c.color_type;
    EXPECT_FALSE(store.HasPalette && store.HasAlpha) << c.color_type;
    EXPECT_EQ(store.RunMap == nullptr, c.color_type == 2);
    EXPECT_EQ(store.TransparencyUsable, 1);
  }
  EXPECT_EQ(MemImg_GetColorFormat(4, 0, 0), nullptr);
  EXPECT_EQ(MemImg_GetColorFormat(1, 1, 0)->alpha_mask, 0xFF000000u);
  EXPECT_EQ(MemImg_GetColorFormat(0, 0, 0)->green_mask, 0x07E0u);
}

TEST(MemImg, InitializeRefusesAViewAlreadySetUp) {
  Image image;
  ASSERT_EQ(MemImg_Initialize(&image.view, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
  MEMIMGPIXELS* store = image.view.Store;
  // The second call asks for another size and colour type, so a partial overwrite would show in
  // the store pointer or the width.
  EXPECT_EQ(MemImg_Initialize(&image.view, 8, 8, -1, 0, 0, 0, 0, 0, nullptr), -1);
  EXPECT_EQ(image.view.Store, store);
  EXPECT_EQ(image.view.Width, 4);
}

TEST(MemImg, DerivedViewsShareTheStoreUntilTheLastEnds) {
  Image source, derived, whole, outside;
  ASSERT_EQ(MemImg_Initialize(&source.view, 8, 6, -1, 0, 1, 0, 1, 1, nullptr), 0);
  MemImg_CreateDerived(&derived.view, &source.view, 2, 3, 4, 2);
  MemImg_CreateDerived(&whole.view, &source.view, 0, 0, 8, 6);
  // Columns 5 to 8 are asked of an image whose last column is 7. The view stays invalid and takes
  // no reference, so the count below is 3: source, derived and whole.
  MemImg_CreateDerived(&outside.view, &source.view, 5, 0, 4, 1);  // one past the right edge
  EXPECT_EQ(derived.view.Pixels, source.view.Pixels + 3 * source.view.Store->Pitch + 2 * 4);
  EXPECT_EQ(derived.view.PremultipliedPixels, source.view.PremultipliedPixels + 3 * source.view.Store->Pitch + 8);
  EXPECT_EQ(whole.view.Pixels, source.view.Pixels);
  EXPECT_EQ(MemImg_IsValid(&outside.view), 0);
  EXPECT_EQ(source.view.Store->ReferenceCount, 3);

  MemImg_Terminate(&source.view);
  EXPECT_EQ(MemImg_IsValid(&source.view), 0);
  // One row of the derived view, 4 pixels of 4 bytes. The source view has ended by now, so this
  // write relies on the derived view's own reference keeping the store alive.
  std::memset(derived.view.Pixels, 0x5A, 16);  // still the store's pixels, under the sanitizers too
  EXPECT_EQ(derived.view.Store->ReferenceCount, 2);
}

TEST(MemImg, ClearFillsOnlyTheImagePartOfTheRectangle) {
  Image image;
  ASSERT_EQ(MemImg_Initialize(&image.view, 4, 3, -1, 0, 0, 0, 0, 1, nullptr), 0);
  MemImg_Clear(&image.view, nullptr, 0);
  // Set by hand, as no map has been built here, so that the clear can be seen to reset it.
  image.view.Store->RunMapValid = 1;
  // Right and bottom are exclusive. The first rectangle is cut to columns 0 and 1 of rows 1 and 2;
  // the second starts at column 4, the image's width, and covers nothing.
  const MemImgRect partly{-2, 1, 2, 9}, outside{4, 0, 9, 3};
  MemImg_Clear(&image.view, &partly, 0xABCD1234);
  MemImg_Clear(&image.view, &outside, 0xFFFF);
  std::vector<uint16_t> rows;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint16_t value;
      std::memcpy(&value, image.view.Pixels + y * image.view.Store->Pitch + x * 2, 2);
      rows.push_back(value);
    }
  }
  EXPECT_EQ(rows, (std::vector<uint16_t>{0, 0, 0, 0, 0x1234, 0x1234, 0, 0, 0x1234, 0x1234, 0, 0}));
  EXPECT_EQ(image.view.Store->RunMapValid, 0);
}

// Each pixel size, with values whose bytes are alike and unlike: the rectangle holds the value's pixel and
// everything around it keeps its bytes.
TEST(MemImg, ClearWritesThePixelOfEachSizeInsideTheRectangleOnly) {
  struct Case {
    int color_type, palette, bytes;
    uint32_t value, pixel;
  };
  // Only the low bytes that fit the pixel count: 0x12344242 has unlike bytes as a whole, yet its
  // 16-bit pixel 0x4242 has two equal ones.
  const Case cases[] = {{1, 0, 4, 0x00ABCDEF, 0x00ABCDEF},
                        {1, 0, 4, 0x5A5A5A5A, 0x5A5A5A5A},
                        {0, 0, 2, 0x12344242, 0x4242},
                        {0, 0, 2, 0xFFFF1234, 0x1234},
                        {1, 1, 1, 0x12345677, 0x77}};
  for (const Case& c : cases) {
    Image image;
    ASSERT_EQ(MemImg_Initialize(&image.view, 7, 5, 40, 0, c.color_type, c.palette, 0, 1, nullptr), 0);  // rows apart
    const int pitch = image.view.Store->Pitch;
    // Fills the gaps between the rows as well, giving the bytes around the rectangle a known
    // value.
    std::memset(image.view.Pixels, 0x33, static_cast<size_t>(pitch) * 5);
    const MemImgRect rect{1, 1, 6, 4};
    MemImg_Clear(&image.view, &rect, c.value);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 7; ++x) {
        uint32_t got = 0;
        std::memcpy(&got, image.view.Pixels + y * pitch + x * c.bytes, static_cast<size_t>(c.bytes));
        const bool inside = x >= 1 && x < 6 && y >= 1 && y < 4;
        const uint32_t around = c.bytes == 4 ? 0x33333333u : c.bytes == 2 ? 0x3333u : 0x33u;
        ASSERT_EQ(got, inside ? c.pixel : around)
            << c.bytes << " bytes, value " << std::hex << c.value << " at " << x << "," << y;
      }
    }
  }
}

// Runs are greedy, at most 64 pixels, and every row ends with 0xC0.
TEST(MemImg, RunMapCodesRunsOfEachKind) {
  Image keyed;
  ASSERT_EQ(MemImg_Initialize(&keyed.view, 100, 2, -1, 7, 1, 1, 0, 1, nullptr), 0);
  std::memset(keyed.view.Pixels, 7, 100);                            // row 0: all transparent
  std::memset(keyed.view.Pixels + keyed.view.Store->Pitch, 3, 100);  // row 1: all opaque
  keyed.view.Pixels[keyed.view.Store->Pitch + 99] = 7;
  MemImg_RebuildAuxiliary(&keyed.view);
  // A code holds the kind in its top two bits and the length less one in the low six. Row 0 is 64
  // + 36 transparent pixels, 0x3F and 0x23; row 1 is 64 + 35 opaque ones, 0x7F and 0x62, then one
  // transparent, 0x00. Row 1's codes follow directly after row 0's 0xC0.
  const uint8_t* map = keyed.view.Store->RunMap;
  EXPECT_EQ(std::vector<uint8_t>(map, map + 7), (std::vector<uint8_t>{0x3F, 0x23, 0xC0, 0x7F, 0x62, 0x00, 0xC0}));
  EXPECT_EQ(keyed.view.Store->RunMapValid, 1);

  Image alpha;
  ASSERT_EQ(MemImg_Initialize(&alpha.view, 4, 1, -1, 0, 1, 0, 1, 1, nullptr), 0);
  // Alpha 0 is transparent, 255 opaque and 128 the third kind, 0x80, so the codes are a run of
  // two, 0x01, then 0x80 and 0x40.
  const uint8_t alphas[] = {0, 0, 128, 255};
  for (int x = 0; x < 4; ++x) {
    const uint32_t pixel = 0x00C08040u | uint32_t{alphas[x]} << 24;
    std::memcpy(alpha.view.Pixels + x * 4, &pixel, 4);
  }
  MemImg_RebuildAuxiliary(&alpha.view);
  EXPECT_EQ(std::vector<uint8_t>(alpha.view.Store->RunMap, alpha.view.Store->RunMap + 4),
            (std::vector<uint8_t>{0x01, 0x80, 0x40, 0xC0}));
  // Premultiplied: each colour byte times the alpha >> 8.
  EXPECT_EQ(std::vector<uint8_t>(alpha.view.PremultipliedPixels + 8, alpha.view.PremultipliedPixels + 16),
            (std::vector<uint8_t>{0x20, 0x40, 0x60, 128, 0x3F, 0x7F, 0xBF, 255}));

  // The smallest map: the single pixel equals the transparent colour 0, giving one run of length
  // one and the row's end.
  Image narrow;
  ASSERT_EQ(MemImg_Initialize(&narrow.view, 1, 1, -1, 0, 0, 0, 0, 1, nullptr), 0);
  std::memset(narrow.view.Pixels, 0, 2);
  MemImg_RebuildAuxiliary(&narrow.view);
  EXPECT_EQ(std::vector<uint8_t>(narrow.view.Store->RunMap, narrow.view.Store->RunMap + 2),
            (std::vector<uint8_t>{0x00, 0xC0}));
}

TEST(MemImg, PremultipliesSixteenBitPixelsInTheirFields) {
  Image image;
  ASSERT_EQ(MemImg_Initialize(&image.view, 1, 1, -1, 0, 0, 0, 1, 1, nullptr), 0);
  // With alpha, a 16-bit colour type takes 4 bytes a pixel: the colour in the low 16 bits and the
  // alpha in the byte above.
  const uint32_t pixel = 0xFFFF | 0x80u << 16;  // white at alpha 128
  std::memcpy(image.view.Pixels, &pixel, 4);
  MemImg_RebuildAuxiliary(&image.view);
  uint32_t premultiplied;
  std::memcpy(&premultiplied, image.view.PremultipliedPixels, 4);
  // Red 31 * 128 >> 8 = 15, green 63 -> 31, blue 31 -> 15, alpha in byte 2.
  EXPECT_EQ(premultiplied, (15u << 11 | 31u << 5 | 15u) | 0x80u << 16);
}

TEST(MemImgTables, HoldTheirDefiningValues) {
  (void)MemImg_InitializeManager();  // Fills tables: always 0.
  // The products keep full scale: 255 by 255 must stay 255, where a plain shift by 8 would give
  // 254.
  EXPECT_EQ(MemImgProductTable[255][255], 255);
  EXPECT_EQ(MemImgProductTable[128][255], 128);
  EXPECT_EQ(MemImgProductTable[254][255], 254);
  EXPECT_EQ(MemImgProductTable[200][100], 78);
  // The row pointer stands at the table's centre, so negative indices are valid. 31 * 128 / 255 is
  // about 15.6, and rounding down instead of toward zero would give -16 on the negative side.
  EXPECT_EQ(MemImg_SignedProductRow(128)[-31], -15);  // toward zero
  EXPECT_EQ(MemImg_SignedProductRow(128)[31], 15);
  EXPECT_EQ(MemImg_SignedProductRow(255)[-255], -255);
  EXPECT_EQ(MemImgSignedProductTable[128][kSignedProductCentre - 1], 0);
  // The first index is the weight: 63 gives the second index's value whole, 0 the third's.
  EXPECT_EQ(MemImgInterpolationTable[63][40][5], 40);
  EXPECT_EQ(MemImgInterpolationTable[0][40][5], 5);
  EXPECT_EQ(MemImgInterpolationTable[32][63][0], 32);
}

// Samples both ends and the two entries around the middle. Border 128 with range 255 returns the
// index itself at these points; with range 0, entry 127 drops to 0 while 128 and 255 keep their
// values.
TEST(MemImgTables, BlendGraphWeightsFollowBorderAndRange) {
  struct Case {
    int border, range;
    uint8_t at0, at127, at128, at255;
  };
  const Case cases[] = {
      {0, 255, 255, 255, 255, 255}, {128, 255, 0, 127, 128, 255}, {255, 255, 0, 0, 0, 1}, {128, 0, 0, 0, 128, 255}};
  for (const auto& c : cases) {
    MemImg_SetBlendGraphParam(c.border, c.range);
    const uint8_t* t = MemImgBlendGraphTable;
    EXPECT_EQ((std::vector<int>{t[0], t[127], t[128], t[255]}), (std::vector<int>{c.at0, c.at127, c.at128, c.at255}))
        << c.border << "/" << c.range;
  }
}

}  // namespace
}  // namespace ReZev

namespace ReZev {
namespace {

// A base image over pixels it owns. image.pixels points into the vector, so resizing the vector or
// copying the struct would leave that pointer aimed at the wrong memory. Rows are width * 4 bytes
// in both formats; a palette image uses one byte per pixel at the start of each.
struct Base {
  BASEIMAGE image{};
  std::vector<uint32_t> pixels;
  Base(int width, int height, bool palette) {
    if (palette) {
      (void)CreateColorFormat(&image.format, 8, 0xFF0000, 0xFF00, 0xFF, 0);  // Fills the record; cannot fail.
      image.format.highest_palette_index = 255;
    } else {
      (void)CreateARGB8ColorFormat(&image.format);  // Fills the record; cannot fail.
    }
    image.width = width;
    image.height = height;
    image.pitch = width * 4;
    pixels.resize(static_cast<size_t>(width) * height);
    image.pixels = pixels.data();
  }
};

// Starts from zero because fewer than 4 bytes may be copied; a smaller pixel then sits in the low
// bits on a little-endian machine.
uint32_t PixelAt(const MEMIMG& image, int x, int y) {
  uint32_t value = 0;
  const int size = image.Store->Format->bytes_per_pixel;
  std::memcpy(&value, image.Pixels + y * image.Store->Pitch + x * size, size);
  return value;
}

TEST(MemImgTransfer, AWholeImageTransferRebuildsTheRunMapAndPremultipliedPlane) {
  Base base(5, 2, false);
  const uint32_t row[5] = {0x00112233, 0xFF445566, 0x80FFFFFF, 0xFF000000, 0x01020304};
  for (int y = 0; y < 2; ++y) std::memcpy(base.pixels.data() + y * 5, row, sizeof row);
  Image image;
  ASSERT_EQ(MemImg_Initialize(&image.view, 5, 2, -1, 0, 1, 0, 1, 1, nullptr), 0);
  ASSERT_GE(MemImg_BltFromBaseImage(&base.image, nullptr, &image.view, 0, 0, 5, 2, 0, 0, 1), 0);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(image.view, x, 1), row[x]) << x;
  const MEMIMGPIXELS& store = *image.view.Store;
  EXPECT_EQ(store.RunMapValid, 1);
  EXPECT_EQ(store.PremultipliedValid, 1);
  // The alphas 0x00, 0xFF, 0x80, 0xFF, 0x01 change kind at each pixel, so there are five runs of
  // length one. Alpha 1 already counts as partly transparent.
  EXPECT_EQ(std::vector<uint8_t>(store.RunMap, store.RunMap + 5), (std::vector<uint8_t>{0x00, 0x40, 0x80, 0x40, 0x80}));

  // Four of the five columns: the auxiliary data is not rebuilt, only marked out of date.
  ASSERT_GE(MemImg_BltFromBaseImage(&base.image, nullptr, &image.view, 0, 0, 4, 2, 0, 0, 1), 0);
  EXPECT_EQ(store.RunMapValid, 0);
  EXPECT_EQ(store.PremultipliedValid, 0);
}

TEST(MemImgTransfer, PaletteTransfersRebuildThePaletteInTheImageLayout) {
  Base base(3, 1, true);
  const uint8_t indices[4] = {2, 7, 4, 0};
  std::memcpy(base.pixels.data(), indices, 3);
  base.image.format.palette[7] = 0xAAFF8040;  // red 0xFF, green 0x80, blue 0x40
  for (const int color_type : {0, 1}) {
    Image image;
    ASSERT_EQ(MemImg_Initialize(&image.view, 3, 1, -1, 0, color_type, 1, 0, 1, nullptr), 0);
    ASSERT_GE(MemImg_BltFromBaseImage(&base.image, nullptr, &image.view, 0, 0, 3, 1, 0, 0, 0), 0);
    // One more than the highest index among the pixels, 7, although the base format declares 255
    // as its highest.
    EXPECT_EQ(image.view.Store->PaletteUsed, 8);
    EXPECT_EQ(std::vector<uint8_t>(image.view.Pixels, image.view.Pixels + 3), (std::vector<uint8_t>{2, 7, 4}));
    if (color_type == 1) {
      // The entry's top byte 0xAA is cleared in the 32-bit layout.
      EXPECT_EQ(static_cast<uint32_t*>(image.view.Store->Palette)[7], 0x00FF8040u);
    } else {
      // Red 0xFF fills the top five bits, green 0x80 becomes 32 and blue 0x40 becomes 8, together
      // 0xFC08.
      EXPECT_EQ(static_cast<uint16_t*>(image.view.Store->Palette)[7], 0xF800 | (0x80 >> 2) << 5 | 0x40 >> 3);
    }
    EXPECT_EQ(image.view.Store->TransparencyUsable, 0);
  }
}

// The converter does not clip; transfers reaching past either image are cut to both.
TEST(MemImgTransfer, TransfersPastEitherImageWriteOnlyInsideIt) {
  constexpr int kW = 4, kH = 2, kPitch = 16, kGuard = 32;
  // The image lies in the caller's buffer between two guard bands. Its pitch is exactly four
  // pixels, so a write past the right edge would land in the next row or the guard.
  std::vector<uint8_t> buffer(kGuard + kPitch * kH + kGuard, 0xA5);
  Image image, copy;
  ASSERT_EQ(MemImg_Initialize(&image.view, kW, kH, kPitch, 0, 1, 0, 0, 0, buffer.data() + kGuard), 0);
  std::memset(image.view.Pixels, 0, kPitch * kH);
  Base base(5, 2, false);
  for (auto& p : base.pixels) p = 0xFF123456;
  // Placed at (2, 1), only two columns and one row of the source fit: pixels (2, 1) and (3, 1).
  EXPECT_GE(MemImg_BltFromBaseImage(&base.image, nullptr, &image.view, 0, 0, 5, 2, 2, 1, 0), 0);
  // Source column 3 falls on column -1 and source row -1 on row 0, so only source pixel (4, 0)
  // lies inside both images, and it lands on (0, 1).
  EXPECT_GE(MemImg_BltFromBaseImage(&base.image, nullptr, &image.view, 3, -1, 9, 9, -1, 0, 0), 0);
  // Column 4 is already past the image, and a transfer with nothing left returns a negative value.
  EXPECT_LT(MemImg_BltFromBaseImage(&base.image, nullptr, &image.view, 0, 0, 5, 2, 4, 0, 0), 0);

  ASSERT_EQ(MemImg_Initialize(&copy.view, 3, 3, -1, 0, 1, 0, 0, 0, nullptr), 0);
  MemImg_Clear(&copy.view, nullptr, 0x00ABCDEF);
  const MemImgRect past{1, 1, 9, 9};
  // The rectangle is cut to the 2 x 2 pixels the copy has, and of those only the first fits,
  // replacing what the first transfer left at (3, 1).
  EXPECT_GE(MemImg_Blt(&image.view, &copy.view, &past, 3, 1), 0);
  EXPECT_LT(MemImg_Blt(&image.view, &copy.view, nullptr, 4, 4), 0);
  for (int i = 0; i < kGuard; ++i) {
    ASSERT_EQ(buffer[i], 0xA5);
    ASSERT_EQ(buffer[kGuard + kPitch * kH + i], 0xA5);
  }
  EXPECT_EQ(PixelAt(image.view, 0, 1) & 0xFFFFFF, 0x123456u);  // source (4, 0) of the second transfer
  EXPECT_EQ(PixelAt(image.view, 1, 1), 0u);
  EXPECT_EQ(PixelAt(image.view, 0, 0), 0u);
  EXPECT_EQ(PixelAt(image.view, 2, 1) & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(PixelAt(image.view, 3, 1), 0x00ABCDEFu);
}

}  // namespace
}  // namespace ReZev
