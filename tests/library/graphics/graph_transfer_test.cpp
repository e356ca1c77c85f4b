#include "library/graphics/graph_transfer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "library/base/handle.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/mem_img.h"
#include "library/graphics/shaders.h"
#include "library/image/base_image.h"
#include "support/files.h"

namespace ReZev {
namespace {

using testing::MakeImage;
using testing::Pattern;

constexpr uint32_t kUntouched = 0x0A0B0C;

class GraphTransfer : public testing::SoftwareGraphics {
 protected:
  HandleValue Blank(int width, int height) {
    const HandleValue graph = MakeEmptyGraph(width, height, 0);
    EXPECT_EQ(FillGraph(graph, 0x0A, 0x0B, 0x0C, 255), 0);
    return graph;
  }
  /// How often the log holds the message of a transfer whose stand-in image could not be made.
  static size_t MemoryMessages() {
    const std::string log = test::ReadText("Log.txt");
    const std::string message = "標準イメージ用のメモリ確保に失敗しました";
    size_t count = 0;
    for (size_t at = log.find(message); at != std::string::npos; at = log.find(message, at + 1)) ++count;
    return count;
  }
};

TEST_F(GraphTransfer, AnImageLargerThanTheGraphGivesItsTopLeftOrItsOffsetPart) {
  BASEIMAGE image = MakeImage(100, 100, Pattern);
  const HandleValue graph = Blank(64, 64);
  ASSERT_EQ(BltBaseImageToGraph(&image, nullptr, 0, 0, graph, 0, 0), 0);
  EXPECT_EQ(Pixel(graph, 63, 63), Pattern(63, 63));
  EXPECT_EQ(GetGraphData(graph)->imageOffsetX, 0);

  ASSERT_EQ(BltBaseImageToGraph(&image, nullptr, 32, 32, graph, 0, 0), 0);
  EXPECT_EQ(Pixel(graph, 0, 0), Pattern(32, 32));
  EXPECT_EQ(Pixel(graph, 63, 63), Pattern(95, 95));
  EXPECT_EQ(GetGraphData(graph)->imageOffsetX, 32);
  EXPECT_EQ(GetGraphData(graph)->imageOffsetYF, 32.0f);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(GraphTransfer, AnOffsetRunningPastTheImageCopiesOnlyWhatTheImageHolds) {
  // 40 columns and rows of the image are left from (60, 70); the rest of the graph keeps its pixels.
  BASEIMAGE image = MakeImage(100, 100, Pattern);
  const HandleValue graph = Blank(64, 64);
  ASSERT_EQ(BltBaseImageToGraph(&image, nullptr, 60, 70, graph, 0, 0), 0);
  EXPECT_EQ(Pixel(graph, 39, 29), Pattern(99, 99));
  EXPECT_EQ(Pixel(graph, 40, 0), kUntouched);
  EXPECT_EQ(Pixel(graph, 0, 30), kUntouched);
  const int past_the_end[4] = {100, 0, 164, 64};
  EXPECT_EQ(BltBaseImageToGraph2(&image, nullptr, past_the_end, 0, 0, graph, 0, 0), 0);
  EXPECT_EQ(Pixel(graph, 63, 63), kUntouched);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(GraphTransfer, AnOffsetLeftOfOrAboveTheImageLeavesEveryPixelAtItsPlace) {
  // The graph's pixel (x, y) shows the image's (x + offset): from (-10, -4) the image's (0, 0) lands at (10, 4), and
  // the columns and rows before it, which the image does not hold, keep their pixels.
  BASEIMAGE image = MakeImage(64, 64, Pattern);
  const HandleValue graph = Blank(64, 64);
  ASSERT_EQ(BltBaseImageToGraph(&image, nullptr, -10, -4, graph, 0, 0), 0);
  EXPECT_EQ(Pixel(graph, 10, 4), Pattern(0, 0));
  EXPECT_EQ(Pixel(graph, 63, 63), Pattern(53, 59));
  EXPECT_EQ(Pixel(graph, 9, 30), kUntouched);
  EXPECT_EQ(Pixel(graph, 30, 3), kUntouched);
  EXPECT_EQ(GetGraphData(graph)->imageOffsetX, -10);

  const int rect[4] = {-3, 0, 5, 8};
  ASSERT_EQ(BltBaseImageToGraph2(&image, nullptr, rect, 20, 30, graph, 0, 0), 0);
  EXPECT_EQ(Pixel(graph, 23, 30), Pattern(0, 0)) << "the rectangle's own start counts from the destination";
  EXPECT_EQ(Pixel(graph, 27, 37), Pattern(4, 7));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(GraphTransfer, AnInvertedRectangleCopiesNothingHoweverFarApartItsCornersLie) {
  // Right of or below its far corner, a rectangle is empty, also where the distance between its corners is more
  // than an int holds.
  BASEIMAGE image = MakeImage(8, 8, Pattern);
  const HandleValue graph = Blank(16, 16);
  const int inverted[][4] = {{5, 0, 2, 8}, {1, 1, INT_MIN, INT_MIN}, {INT_MAX, 0, INT_MIN, 8}, {0, 2, 8, INT_MIN}};
  for (const auto& rect : inverted) {
    EXPECT_EQ(BltBaseImageToGraph2(&image, nullptr, rect, 0, 0, graph, 0, 0), 0) << rect[0] << ' ' << rect[2];
    EXPECT_EQ(BltBmpOrBaseImageToGraph3(rect, 0, 0, graph, &image, nullptr, 0, 0, kTransferIntoWholeImage, 0), 0);
  }
  for (const int at : {0, 1, 7, 15}) EXPECT_EQ(Pixel(graph, at, at), kUntouched) << at;
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

// A block image whose blocks cannot be had fails the transfer with the memory message and reads none of its bytes:
// 131072 x 65536 pixels of the first block type would be 4 GiB of blocks, more than the decompression can copy, and
// an image without pixels has none to copy.
TEST_F(GraphTransfer, ABlockImageTooLargeToMeasureOrWithoutPixelsIsRefusedUnread) {
  uint8_t blocks[64] = {};
  const struct {
    int width, height;
    uint8_t* pixels;
  } kImages[] = {{131072, 65536, blocks}, {8, 8, nullptr}};
  for (const auto& c : kImages) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    BASEIMAGE image{};
    (void)CreateARGB8ColorFormat(&image.format);  // Fills the record; cannot fail.
    image.format.type = 1;
    image.width = c.width;
    image.height = c.height;
    image.pixels = c.pixels;
    if (c.pixels) {
      ASSERT_LT(GetBaseImageDataSize(&image), 0);
    }
    const HandleValue graph = Blank(8, 8);
    const int rect[4] = {0, 0, 8, 8};
    const size_t before = MemoryMessages();
    EXPECT_EQ(BltBaseImageToGraph2(&image, nullptr, rect, 0, 0, graph, 0, 0), -1);
    EXPECT_EQ(Pixel(graph, 0, 0), kUntouched);
    EXPECT_EQ(MemoryMessages(), before + 1);
  }
}

TEST_F(GraphTransfer, ATransferIntoASubGraphLandsAtItsPlaceInTheSharedImage) {
  BASEIMAGE image = MakeImage(8, 8, Pattern);
  const HandleValue graph = Blank(64, 64);
  const HandleValue part = CreateSubGraph(16, 16, 32, 32, graph);
  ASSERT_EQ(BltBaseImageToGraph(&image, nullptr, 0, 0, part, 0, 0), 0);
  EXPECT_EQ(Pixel(graph, 16, 16), Pattern(0, 0));
  EXPECT_EQ(Pixel(graph, 23, 23), Pattern(7, 7));
  EXPECT_EQ(Pixel(graph, 15, 16), kUntouched);

  const int whole[4] = {0, 0, 8, 8};
  ASSERT_EQ(BltBmpOrBaseImageToGraph3(whole, 60, 0, part, &image, nullptr, 0, 0, kTransferIntoWholeImage, 0), 0);
  EXPECT_EQ(Pixel(graph, 63, 0), Pattern(3, 0)) << "whole-image mode stops at the shared image's edge";
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(GraphTransfer, ADestinationLeftOfOrAboveTheGraphCopiesOnlyWhatFallsInsideIt) {
  BASEIMAGE image = MakeImage(8, 8, Pattern);
  const HandleValue graph = Blank(64, 64);
  const HandleValue part = CreateSubGraph(16, 16, 32, 32, graph);
  const int whole[4] = {0, 0, 8, 8};
  ASSERT_EQ(BltBaseImageToGraph2(&image, nullptr, whole, -4, -2, part, 0, 0), 0);
  EXPECT_EQ(Pixel(graph, 16, 16), Pattern(4, 2));
  EXPECT_EQ(Pixel(graph, 19, 21), Pattern(7, 7));
  EXPECT_EQ(Pixel(graph, 15, 16), kUntouched) << "nothing lands left of the graph";
  EXPECT_EQ(Pixel(graph, 16, 15), kUntouched) << "nothing lands above the graph";
  ASSERT_EQ(BltBmpOrBaseImageToGraph3(whole, -6, 0, part, &image, nullptr, 0, 0, kTransferIntoWholeImage, 0), 0);
  EXPECT_EQ(Pixel(graph, 0, 0), Pattern(6, 0)) << "whole-image mode cuts at the shared image's edge";

  // Points and rectangles at the ends of the int range land nowhere and are no failure.
  const int extremes[][4] = {
      {0, 0, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX - 1, 0, INT_MAX, 8}};
  for (const auto& rect : extremes) {
    for (const int dest : {INT_MIN, INT_MAX, -INT_MAX}) {
      EXPECT_EQ(BltBaseImageToGraph2(&image, nullptr, rect, dest, dest, part, 0, 0), 0) << dest;
      EXPECT_EQ(BltBmpOrBaseImageToGraph3(rect, dest, 0, part, &image, nullptr, 0, 0, kTransferIntoWholeImage, 0), 0);
    }
  }
  EXPECT_EQ(BltBaseImageToGraph(&image, nullptr, INT_MAX, INT_MAX, part, 0, 0), 0);
  EXPECT_EQ(Pixel(graph, 47, 47), kUntouched);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

// A palette graph's transparent colour is the palette index of the transparent-colour setting, looked up after the
// pixels arrive. Drawn whole (through the map of its transparent runs) or cut at the screen's edge, those pixels
// are left out alike.
TEST_F(GraphTransfer, APaletteGraphDrawnWholeLeavesOutTheIndexOfTheTransparentColour) {
  ASSERT_EQ(SetTransparentColor(255, 0, 255), 0);
  BASEIMAGE image{};
  ASSERT_EQ(CreatePal8BaseImage(4, 1, &image, 0), 0);
  image.format.palette[1] = 0xFFFF0000;  // red
  image.format.palette[2] = 0xFFFF00FF;  // magenta, the transparent colour
  const uint8_t indices[4] = {1, 2, 2, 1};
  std::memcpy(image.pixels, indices, 4);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  ASSERT_GT(graph, 0);
  ASSERT_EQ(GetGraphData(graph)->softImage.Store->HasPalette, 1);
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  constexpr uint32_t kBlue = 0x0000FF, kRed = 0xFF0000;
  for (const int x : {0, -1}) {
    ASSERT_EQ(DrawFillBox(0, 0, 8, 1, kBlue), 0);
    ASSERT_EQ(DrawGraphAt(x, 0, graph, 1), 0);
    std::vector<uint32_t> row;
    for (int i = 0; i < 4; ++i) row.push_back(static_cast<uint32_t>(GetDrawTargetPixel(i, 0)) & 0xFFFFFF);
    const std::vector<uint32_t> expected =
        x == 0 ? std::vector<uint32_t>{kRed, kBlue, kBlue, kRed} : std::vector<uint32_t>{kBlue, kBlue, kRed, kBlue};
    EXPECT_EQ(row, expected) << "drawn at " << x;
  }
  (void)SetTransparentColor(0, 0, 0);  // A store: always 0.
  (void)ReleaseBaseImage(&image);      // Frees and clears the record; cannot fail.
}

// A fill of a plain software graph is a box fill in the blend mode and bright colour in force, over the whole
// graph or rectangle whatever the draw area is. Expected pixels by hand from a 0x0A0B0C graph and (200, 100, 50).
TEST_F(GraphTransfer, FillBlendsByTheSoftwareBlendSettingsOverTheWholeGraph) {
  struct Case {
    int mode, param;
    uint32_t bright, expected;
  };
  const Case cases[] = {
      {0, 255, 0xFFFFFF, 0xC86432u},
      // Alpha at 64: d + ((c - d) * 64 >> 8) per channel, floored after the division by 256.
      {1, 64, 0xFFFFFF, 0x392115u},
      // Copy tinted by a half bright colour: each channel * 128 >> 8.
      {0, 255, 0x808080, 0x643219u},
  };
  const MemImgRect corner{0, 0, 2, 2};
  for (const Case& c : cases) {
    // Both blank before the state is set: the blank is itself a fill.
    const HandleValue graph = Blank(16, 16), rect = Blank(16, 16);
    (void)MemImg_SetBlendMode(c.mode, c.param);  // A store: always 0.
    (void)MemImg_SetBright(c.bright);            // A store: always 0.
    (void)MemImg_SetDrawArea(&corner);           // A store: always 0.
    ASSERT_EQ(FillGraph(graph, 200, 100, 50, 255), 0);
    EXPECT_EQ(Pixel(graph, 0, 0), c.expected) << c.mode << " " << c.param;
    EXPECT_EQ(Pixel(graph, 15, 15), c.expected) << "the draw area does not cut the fill";
    ASSERT_EQ(FillGraphRect(rect, 4, 4, 8, 8, 200, 100, 50, 255), 0);
    EXPECT_EQ(Pixel(rect, 4, 4), c.expected) << c.mode << " " << c.param;
    EXPECT_EQ(Pixel(rect, 11, 11), c.expected);
    EXPECT_EQ(Pixel(rect, 12, 12), kUntouched);
    EXPECT_EQ(MemImgDrawArea.x2, 2) << "the draw area is put back";
    (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
    (void)MemImg_SetBright(0xFFFFFF);   // A store: always 0.
  }
}

TEST_F(GraphTransfer, FillGraphRectClampsComponentsAndRefusesRectanglesOffTheGraph) {
  const HandleValue graph = Blank(16, 16);
  ASSERT_EQ(FillGraphRect(graph, 4, 4, 2, 2, 300, -5, 1, 255), 0);
  EXPECT_EQ(Pixel(graph, 5, 5), 0xFF0001u) << "components are clamped";
  EXPECT_EQ(Pixel(graph, 6, 6), kUntouched);
  EXPECT_EQ(FillGraphRect(graph, 15, 0, 2, 1, 0, 0, 0, 255), -1);
  // Sizes that run past the end of 32 bits are refused, not wrapped round into the graph.
  EXPECT_EQ(FillGraphRect(graph, 1, 0, INT_MAX, 1, 0, 0, 0, 255), -1);
  EXPECT_EQ(FillGraphRect(graph, 0, 1, 1, INT_MAX, 0, 0, 0, 255), -1);
  EXPECT_EQ(Pixel(graph, 1, 1), kUntouched);
}

// The box fill draws nothing into an image with alpha; such a graph (the graph filter clears work graphs to
// transparent black this way) has its pixels replaced, alpha included, whatever the blend mode.
// A loader thread's fill (a movie graph made black before its first frame) leaves the main thread's software
// draw settings alone: the pixels are replaced, and the draw area stays as the main thread set it.
TEST_F(GraphTransfer, AFillOnALoaderThreadReplacesThePixelsAndLeavesTheDrawSettings) {
  const HandleValue graph = Blank(16, 16);
  const MemImgRect corner{0, 0, 2, 2};
  (void)MemImg_SetBlendMode(1, 64);   // A store: always 0.
  (void)MemImg_SetDrawArea(&corner);  // A store: always 0.
  ASSERT_EQ(FillGraph(graph, 200, 100, 50, 255, 1), 0);
  EXPECT_EQ(Pixel(graph, 15, 15), 0xC86432u);
  EXPECT_EQ(MemImgDrawArea.x2, 2);
  (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
}

TEST_F(GraphTransfer, FillReplacesThePixelsOfAGraphWithAlpha) {
  GRAPHCREATEPARAM param{};
  param.alphaChannel = 1;
  const HandleValue graph = CreateEmptyGraphHandle(&param, 8, 8, 0, 0, 0, 0, 0);
  ASSERT_GT(graph, 0);
  const MEMIMG& image = GetGraphData(graph)->softImage;
  ASSERT_EQ(image.Store->HasAlpha, 1);
  (void)MemImg_SetBlendMode(2, 128);  // A store: always 0.
  ASSERT_EQ(FillGraph(graph, 10, 20, 30, 40), 0);
  const uint32_t expected = MakeColorFormatPixel(image.Store->Format, 10, 20, 30, 40);
  uint32_t seen = 0;
  std::memcpy(&seen, image.Pixels + 7 * image.Store->Pitch + 7 * 4, 4);
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(FillGraphRect(graph, 0, 0, 4, 4, 0, 0, 0, 0), 0);
  std::memcpy(&seen, image.Pixels, 4);
  EXPECT_EQ(seen, MakeColorFormatPixel(image.Store->Format, 0, 0, 0, 0));
  (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
}

TEST_F(GraphTransfer, ScreenAreasCopyIntoGraphsWithinBothBounds) {
  const HandleValue source = Blank(32, 32);
  BASEIMAGE image = MakeImage(32, 32, Pattern);
  EXPECT_EQ(BltBaseImageToGraph(&image, nullptr, 0, 0, source, 0, 0), 0);
  const HandleValue graph = Blank(16, 16);
  ASSERT_EQ(BltScreenAreaToGraph(source, 0, 0, 8, 8, 16, 16, 4, 4, graph), 0);
  EXPECT_EQ(Pixel(graph, 4, 4), Pattern(8, 8));
  EXPECT_EQ(Pixel(graph, 11, 11), Pattern(15, 15));
  EXPECT_EQ(BltScreenAreaToGraph(source, 0, 0, 8, 8, 16, 16, 9, 9, graph), -1);
  EXPECT_EQ(BltScreenAreaToGraph(source, 0, 0, 8, 8, 40, 16, 0, 0, graph), -1);
  EXPECT_EQ(BltScreenAreaToGraph(source, 0, 0, 8, 8, 8, 16, 0, 0, graph), -1);
  EXPECT_EQ(BltScreenAreaToGraph(source, 0, 0, 8, 8, 16, 16, INT_MAX - 4, 0, graph), -1);
  EXPECT_EQ(BltScreenAreaToGraph(source, 0, 0, 8, 8, 16, 16, 0, INT_MAX - 4, graph), -1);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // A screen value copies from the screen, also while a graph is the draw target, within the draw screen's size.
  MEMIMG& screen = g_GraphicsSystem.softScreen;
  reinterpret_cast<uint32_t*>(screen.Pixels + 3 * screen.Store->Pitch)[2] = 0x00135790;
  const HandleValue target = MakeRenderTargetGraph(8, 8, 0);
  ASSERT_EQ(FillGraph(target, 1, 1, 1, 255), 0);
  ASSERT_EQ(SetDrawTarget(target), 0);
  ASSERT_EQ(BltScreenAreaToGraph(kDrawTargetBackScreen, 0, 0, 2, 3, 3, 4, 0, 0, graph), 0);
  EXPECT_EQ(Pixel(graph, 0, 0), 0x135790u);
  EXPECT_EQ(BltScreenAreaToGraph(kDrawTargetBackScreen, 0, 0, 0, 0, 9, 4, 0, 0, graph), -1);
}

// A shadow map, named as the source or drawn into, is no screen: nothing of the screen is copied or locked in its
// place.
TEST_F(GraphTransfer, AShadowMapIsNeitherCopiedNorLockedAsTheScreen) {
  MEMIMG& screen = g_GraphicsSystem.softScreen;
  reinterpret_cast<uint32_t*>(screen.Pixels)[0] = 0x00135790;
  const HandleValue graph = Blank(4, 4);
  const HandleValue shadow = CreateHandle(kHandleTypeShadowMap, 0, -1);
  ASSERT_GT(shadow, 0);
  EXPECT_EQ(BltScreenAreaToGraph(shadow, 0, 0, 0, 0, 4, 4, 0, 0, graph), -1);
  EXPECT_EQ(Pixel(graph, 0, 0), kUntouched);
  const int drawn_into = g_DrawSettings.renderTarget[0];
  g_DrawSettings.renderTarget[0] = shadow;
  EXPECT_EQ(CopyDrawTargetToGraph(0, 0, 4, 4, graph), -1);
  const int rect[4] = {0, 0, 4, 4};
  BASEIMAGE image{};
  EXPECT_EQ(LockGraphToBaseImage(rect, &image, -1, -1, -1, 1, 0), -1);
  g_DrawSettings.renderTarget[0] = drawn_into;
  EXPECT_EQ(Pixel(graph, 0, 0), kUntouched);
  EXPECT_EQ(LockGraphToBaseImage(rect, &image, shadow, 0, 0, 1, 0), -1);
  EXPECT_EQ(image.pixels, nullptr);
  // The screen value still copies the screen.
  ASSERT_EQ(BltScreenAreaToGraph(kDrawTargetBackScreen, 0, 0, 0, 0, 4, 4, 0, 0, graph), 0);
  EXPECT_EQ(Pixel(graph, 0, 0), 0x135790u);
}

TEST_F(GraphTransfer, TheDrawTargetCopiesIntoAGraphOfTheRectanglesSize) {
  MEMIMG& screen = g_GraphicsSystem.softScreen;
  reinterpret_cast<uint32_t*>(screen.Pixels + 7 * screen.Store->Pitch)[5] = 0x00ABCDEF;
  const HandleValue graph = Blank(4, 4);
  EXPECT_EQ(CopyDrawTargetToGraph(4, 4, 9, 8, graph), -1);
  EXPECT_EQ(CopyDrawTargetToGraph(INT_MIN, INT_MIN, INT_MAX, INT_MAX, graph), -1);
  ASSERT_EQ(CopyDrawTargetToGraph(4, 4, 8, 8, graph), 0);
  EXPECT_EQ(Pixel(graph, 1, 3), 0xABCDEFu);
}

TEST_F(GraphTransfer, AnImageTransferBecomesTheGraphsRestoreSource) {
  BASEIMAGE image = MakeImage(4, 4, Pattern);
  const HandleValue graph = Blank(4, 4);
  ASSERT_EQ(BltBmpOrBaseImageToGraph(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, graph), 0);
  const GRAPHRESTOREDATA* record = GetGraphData(graph)->restoreData;
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->baseImage, nullptr);
  EXPECT_EQ(GetBaseImagePixelARGB(record->baseImage, 3, 3) & 0xFFFFFF, Pattern(3, 3));
  int bitmap = 0;
  EXPECT_EQ(BltBmpOrBaseImageToGraph(nullptr, &bitmap, nullptr, 1, nullptr, nullptr, 0, 0, graph), -1);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(GraphTransfer, ALockViewsTheGraphsPixelsUntilUnlocked) {
  const HandleValue graph = Blank(10, 3);
  const int rect[4] = {2, 1, 6, 3};
  BASEIMAGE view{};
  ASSERT_EQ(LockGraphToBaseImage(rect, &view, graph, -1, -1, 0, 0), 0);
  EXPECT_EQ(view.width, 4);
  EXPECT_EQ(view.height, 2);
  EXPECT_EQ(GetBaseImagePixelARGB(&view, 0, 0) & 0xFFFFFF, kUntouched);
  EXPECT_EQ(SetBaseImagePixel(&view, 1, 1, 1, 2, 3, 255), 0);
  EXPECT_EQ(Pixel(graph, 3, 2), 0x010203u);
  EXPECT_EQ(LockGraphToBaseImage(rect, &view, graph, 0, 0, 0, 0), -1) << "one lock at a time";
  EXPECT_EQ(UnlockGraphBaseImage(), 0);

  const int too_wide[4] = {0, 0, 3, 1};
  EXPECT_EQ(LockGraphToBaseImage(too_wide, &view, graph, 0, 2, 0, 0), -1) << "mip 2 of 10 x 3 is 2 x 1";
  int w = 0, h = 0;
  EXPECT_EQ(CalcMipLevelSize(10, 3, 2, &w, &h), 0);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);

  // -1 locks the current draw target: a draw-target graph here, at the graph's size, not the screen's.
  const HandleValue target = MakeRenderTargetGraph(12, 8, 0);
  ASSERT_EQ(FillGraph(target, 0x30, 0x20, 0x10, 255), 0);
  ASSERT_EQ(SetDrawTarget(target), 0);
  const int whole[4] = {0, 0, 12, 8};
  ASSERT_EQ(LockGraphToBaseImage(whole, &view, -1, -1, -1, 0, 0), 0);
  EXPECT_EQ(GetBaseImagePixelARGB(&view, 11, 7) & 0xFFFFFF, 0x302010u);
  EXPECT_EQ(UnlockGraphBaseImage(), 0);
  const int past_graph[4] = {0, 0, 13, 8};
  EXPECT_EQ(LockGraphToBaseImage(past_graph, &view, -1, -1, -1, 0, 0), -1);
}

TEST_F(GraphTransfer, AMipLevelHalvesEachSideDownToOnePixelHoweverDeep) {
  const struct {
    int width, height, level, w, h;
  } cases[] = {{10, 3, 0, 10, 3},           {10, 3, 1, 5, 1},       {1 << 20, 8, 3, 1 << 17, 1},
               {1 << 20, 8, 20, 1, 1},      {1 << 20, 8, 21, 1, 1}, {INT_MAX, INT_MAX, 30, 1, 1},
               {INT_MAX, 6, INT_MAX, 1, 1}, {0, 0, INT_MAX, 1, 1}};
  for (const auto& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(CalcMipLevelSize(c.width, c.height, c.level, &w, &h), 0);
    EXPECT_EQ(w, c.w) << c.width << ' ' << c.level;
    EXPECT_EQ(h, c.h) << c.height << ' ' << c.level;
  }
  // The deepest level a lock can name is one pixel of the graph.
  const HandleValue graph = Blank(10, 3);
  const int one[4] = {0, 0, 1, 1};
  BASEIMAGE view{};
  ASSERT_EQ(LockGraphToBaseImage(one, &view, graph, 0, INT_MAX, 0, 0), 0);
  EXPECT_EQ(UnlockGraphBaseImage(), 0);
  const int two[4] = {0, 0, 2, 1};
  EXPECT_EQ(LockGraphToBaseImage(two, &view, graph, 0, INT_MAX, 0, 0), -1);
}

TEST(TileClipping, ARectangleIsCutToTheTilesPart) {
  GRAPHDRAWTILE tile{};
  tile.destX = 12;
  tile.destY = 0;
  tile.srcX = 0;
  tile.srcY = 4;
  tile.partWidth = 48;
  tile.partHeight = 20;
  const int origin[2] = {100, 200};
  int texture[4], source[4];
  ASSERT_EQ(ClipTextureTileRect(&tile, origin, 30, 10, 0, 5, texture, source, 0), 0);
  EXPECT_EQ(std::vector<int>(texture, texture + 4), (std::vector<int>{0, 9, 18, 19}));
  EXPECT_EQ(std::vector<int>(source, source + 4), (std::vector<int>{112, 200, 130, 210}));
  ASSERT_EQ(ClipTextureTileRect(&tile, origin, 30, 10, 1, 5, texture, source, 1), 0);
  EXPECT_EQ(std::vector<int>(source, source + 4), (std::vector<int>{112, 200, 132, 212}));
  EXPECT_EQ(ClipTextureTileRect(&tile, origin, 12, 10, 0, 0, texture, source, 0), -1);

  // Places at the ends of the int range lie off the part; a rectangle as wide as the range from far left covers it.
  for (const int x : {INT_MAX, INT_MAX - 20, INT_MIN, INT_MIN + 5})
    EXPECT_EQ(ClipTextureTileRect(&tile, origin, 30, 10, x, x, texture, source, 1), -1) << x;
  const int corner[2] = {0, 0};
  ASSERT_EQ(ClipTextureTileRect(&tile, corner, INT_MAX, INT_MAX, -INT_MAX + 100, 0, texture, source, 0), 0);
  EXPECT_EQ(std::vector<int>(texture, texture + 4), (std::vector<int>{0, 4, 48, 24}));
  EXPECT_EQ(std::vector<int>(source, source + 4), (std::vector<int>{INT_MAX - 88, 0, INT_MAX - 40, 20}));
  ASSERT_EQ(ClipTextureTileRect(&tile, corner, INT_MAX, 10, 50, 5, texture, source, 0), 0)
      << "a part reaching past the range";
  EXPECT_EQ(std::vector<int>(texture, texture + 4), (std::vector<int>{38, 9, 48, 19}));
  EXPECT_EQ(std::vector<int>(source, source + 4), (std::vector<int>{0, 0, 10, 10}));
}

}  // namespace
}  // namespace ReZev
