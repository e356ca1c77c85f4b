/*
 * Checks soft images, and the saving of screen and graph rectangles, against one computed picture.
 * The fixture paints the software screen with Pattern(x, y), so a test can work out the colour any
 * pixel must have after a copy or a save without keeping a reference image. Copies are read back
 * through GetBaseImagePixelARGB, while the contents of saved files are decoded by an outside
 * program, so a mistake shared by the library's own writer and reader would still show. Files go
 * to the working directory under relative names. The last test stands outside the fixture because
 * it starts and ends the soft image system itself.
 */
#include "library/graphics/soft_image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "graphics_fixture.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/image/base_image.h"
#include "support/files.h"

namespace ReZev {
namespace {

using testing::MakeImage;
using testing::Pattern;

class SoftImages : public testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    ASSERT_EQ(InitializeSoftImageSystem(), 0);
    // The screen shows the test pattern.
    MEMIMG& screen = g_GraphicsSystem.softScreen;
    for (int y = 0; y < screen.Height; ++y) {
      // The row is found in bytes through the pitch, which need not be Width * 4, and only then
      // viewed as 32-bit pixels.
      auto* row = reinterpret_cast<uint32_t*>(screen.Pixels + static_cast<ptrdiff_t>(y) * screen.Store->Pitch);
      for (int x = 0; x < screen.Width; ++x) row[x] = Pattern(x, y);
    }
  }
  void TearDown() override {
    (void)TerminateSoftImageSystem();  // -1 only when it never started.
    // Reverse order of SetUp: soft images end while the graphics are still up.
    SoftwareGraphics::TearDown();
  }
};

TEST_F(SoftImages, TheWholeScreenFitsOnlyAnImageOfItsSize) {
  const HandleValue fits = CreateSoftImageHandle(320, 240);
  const HandleValue narrow = CreateSoftImageHandle(319, 240);
  ASSERT_GE(fits, 0);
  ASSERT_EQ(ReadDrawScreenToSoftImage(0, 0, 320, 240, fits), 0);
  // The far corner shows that the copy reached the last column and row. The mask drops alpha,
  // which Pattern leaves at zero.
  EXPECT_EQ(GetBaseImagePixelARGB(GetSoftImageBaseImage(fits), 319, 239) & 0xFFFFFF, Pattern(319, 239));
  EXPECT_EQ(ReadDrawScreenToSoftImage(0, 0, 320, 240, narrow), -1);
  // A refused read must leave the image as it was created, with not even the part that would have
  // fitted copied.
  EXPECT_EQ(GetBaseImagePixelARGB(GetSoftImageBaseImage(narrow), 0, 0) & 0xFFFFFF, 0u);

  BASEIMAGE target = MakeImage(8, 8, [](int, int) { return 0u; });
  // The source is 4 x 4, so placed at (4, 4) it fills columns and rows 4 to 7 of the 8 x 8 target
  // exactly. Starting at 5 would need column 8.
  ASSERT_EQ(ReadDrawScreenToBaseImageAt(10, 20, 14, 24, &target, 4, 4), 0);
  EXPECT_EQ(GetBaseImagePixelARGB(&target, 4, 4) & 0xFFFFFF, Pattern(10, 20));
  EXPECT_EQ(GetBaseImagePixelARGB(&target, 3, 3) & 0xFFFFFF, 0u);
  EXPECT_EQ(ReadDrawScreenToBaseImageAt(10, 20, 14, 24, &target, 5, 4), -1);
  // INT_MAX - 1 plus the width 4 overflows an int, so a check that simply added them could see a
  // negative right edge and accept it.
  EXPECT_EQ(ReadDrawScreenToBaseImageAt(10, 20, 14, 24, &target, INT_MAX - 1, 4), -1) << "no wrap past the check";
  EXPECT_EQ(ReadDrawScreenToBaseImageAt(10, 20, 14, 24, &target, 4, INT_MAX - 1), -1);
  (void)ReleaseBaseImage(&target);  // Frees and clears the record; cannot fail.

  (void)DeleteAllSoftImages();  // -1 only before soft images start.
  // The handle value outlives its image, and both calls must notice that.
  EXPECT_EQ(ReadDrawScreenToSoftImage(0, 0, 8, 8, fits), -1);
  EXPECT_EQ(GetSoftImageBaseImage(fits), nullptr);
}

TEST_F(SoftImages, EmptyRectanglesAreRefusedEverywhere) {
  const HandleValue image = CreateSoftImageHandle(8, 8);
  const HandleValue graph = MakeEmptyGraph(8, 8, 0);
  // Right and bottom edges are exclusive, so x from 2 to 2 is zero pixels wide.
  EXPECT_EQ(ReadDrawScreenToSoftImage(2, 0, 2, 4, image), -1);
  EXPECT_EQ(WriteDrawScreenFile(2, 0, 2, 4, u"a.bmp", kSaveBmp, 0, 0, 0), -1);
  EXPECT_EQ(WriteGraphFile(graph, 2, 0, 2, 4, u"b.bmp", kSaveBmp, 0, 0, 0), -1);
  EXPECT_EQ(WriteDrawScreenFile(0, 0, 321, 4, u"c.bmp", kSaveBmp, 0, 0, 0), -1);
  // The refusal has to come before the file is created, or an empty file would stay behind.
  EXPECT_FALSE(std::filesystem::exists("a.bmp") || std::filesystem::exists("b.bmp") ||
               std::filesystem::exists("c.bmp"));
  // The draw screen is the draw target, not the screen behind it.
  ASSERT_EQ(SetDrawTarget(graph), 0);
  // Nine columns would fit the 320-wide screen but not the 8-wide graph, so this fails only if the
  // bounds come from the current target.
  EXPECT_EQ(WriteDrawScreenFile(0, 0, 9, 8, u"d.bmp", kSaveBmp, 0, 0, 0), -1);
  EXPECT_EQ(WriteDrawScreenFile(0, 0, 8, 8, u"e.bmp", kSaveBmp, 0, 0, 0), 0);
  EXPECT_FALSE(std::filesystem::exists("d.bmp"));
}

TEST_F(SoftImages, SavedRectanglesReadBackWithAnotherDecoder) {
  // Columns 5 to 8 and rows 6 to 7 are saved, giving 4 x 2 pixels. Pixel (3, 1) of the file is
  // therefore screen pixel (8, 7).
  ASSERT_EQ(WriteDrawScreenPng(5, 6, 9, 8, "screen.png", -1), 0);
  // ImageMagick reads the file on its own.
  const std::string pixels = test::RunCommand("convert screen.png -format '%w %h %[pixel:p{3,1}]' info:");
  char expected[64];
  const uint32_t p = Pattern(8, 7);
  std::snprintf(expected, sizeof expected, "4 2 srgb(%u,%u,%u)", p >> 16, (p >> 8) & 0xFF, p & 0xFF);
  EXPECT_EQ(pixels, expected);

  BASEIMAGE image = MakeImage(6, 6, Pattern);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  ASSERT_EQ(WriteGraphFile(graph, 1, 1, 5, 5, u"graph.bmp", kSaveBmp, 0, 0, 0), 0);
  const std::string graph_pixels = test::RunCommand("convert graph.bmp -format '%w %[pixel:p{0,0}]' info:");
  const uint32_t q = Pattern(1, 1);
  std::snprintf(expected, sizeof expected, "4 srgb(%u,%u,%u)", q >> 16, (q >> 8) & 0xFF, q & 0xFF);
  EXPECT_EQ(graph_pixels, expected);

  // Save type 4 reports success yet writes no file, so a result of 0 alone does not prove that one
  // exists.
  EXPECT_EQ(WriteGraphFile(graph, 0, 0, 6, 6, u"nothing.bin", 4, 0, 0, 0), 0);
  EXPECT_FALSE(std::filesystem::exists("nothing.bin"));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(SoftImages, EverySavedPixelOfTheRectangleIsTheScreensInEachFormat) {
  // 33 x 25 pixels away from the origin. At three bytes a pixel a row takes 99 bytes, not a
  // multiple of four, so a mistake in row padding would shift the colours.
  constexpr int kX1 = 7, kY1 = 5, kX2 = 40, kY2 = 30;
  const struct {
    int type;
    const char* file;
    int tolerance;  // JPEG is lossy: each channel may stray this far.
  } formats[] = {
      {kSaveBmp, "shot.bmp", 0}, {kSavePng, "shot.png", 0}, {kSaveDds, "shot.dds", 0}, {kSaveJpeg, "shot.jpg", 40}};
  for (const auto& f : formats) {
    const std::u16string name(f.file, f.file + std::char_traits<char>::length(f.file));
    ASSERT_EQ(WriteDrawScreenFile(kX1, kY1, kX2, kY2, name.c_str(), f.type, 100, 0, -1), 0) << f.file;
    // ImageMagick decodes the file on its own into plain 8-bit RGB.
    const std::string raw = std::string(f.file) + ".rgb";
    test::RunCommand(std::string("convert ") + f.file + " -alpha off -depth 8 rgb:" + raw);
    const test::Bytes rgb = test::ReadFile(raw);
    // Fatal on purpose: the loops below index rgb without a bounds check and need all 2475 bytes.
    ASSERT_EQ(rgb.size(), static_cast<size_t>((kX2 - kX1) * (kY2 - kY1) * 3)) << f.file;
    int wrong = 0;
    for (int y = kY1; y < kY2; ++y) {
      for (int x = kX1; x < kX2; ++x) {
        const uint32_t p = Pattern(x, y);
        // Screen pixel (8, 6) is row 1, column 1 of the file: (1 * 33 + 1) * 3 = 102.
        const size_t at = (static_cast<size_t>(y - kY1) * (kX2 - kX1) + (x - kX1)) * 3;
        for (int c = 0; c < 3; ++c) {
          const int want = static_cast<int>((p >> (16 - 8 * c)) & 0xFF);
          const int got = static_cast<int>(std::to_integer<uint8_t>(rgb[at + c]));
          // Counts wrong channels, so a broken format gives one failure instead of thousands.
          wrong += std::abs(got - want) > f.tolerance ? 1 : 0;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << f.file;
  }
}

TEST_F(SoftImages, AFileThatCannotBeWrittenIsReportedAsAFailure) {
  EXPECT_EQ(WriteDrawScreenFile(0, 0, 4, 4, u"no such folder/shot.bmp", kSaveBmp, 0, 0, 0), -1);
  const HandleValue graph = MakeEmptyGraph(4, 4, 0);
  EXPECT_EQ(WriteGraphFile(graph, 0, 0, 2, 2, u"no such folder/graph.png", kSavePng, 0, 0, -1), -1);
  BASEIMAGE view{};
  const int rect[4] = {0, 0, 1, 1};
  // Saving locks the graph, and a failed save must still unlock it. A lock left open would make
  // this one fail.
  EXPECT_EQ(LockGraphToBaseImage(rect, &view, graph, 0, 0, 0, 0), 0) << "the lock was closed again";
  EXPECT_EQ(UnlockGraphBaseImage(), 0);
}

TEST_F(SoftImages, AWholeDrawTargetGraphSavesAsOneDdsFile) {
  BASEIMAGE image = MakeImage(8, 4, Pattern);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  ASSERT_EQ(WriteGraphFile(graph, 0, 0, 8, 4, u"graph.dds", kSaveDds, 0, 0, 0), 0);
  const std::string info = test::RunCommand("convert graph.dds -alpha off -format '%w %h %[pixel:p{7,3}]' info:");
  const uint32_t p = Pattern(7, 3);
  char expected[64];
  std::snprintf(expected, sizeof expected, "8 4 srgb(%u,%u,%u)", p >> 16, (p >> 8) & 0xFF, p & 0xFF);
  EXPECT_EQ(info, expected);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

// On a device the draw screen may be a face and level of a graph: reading or saving it reads that face and level.
TEST_F(SoftImages, TheDrawScreenIsReadAtTheFaceAndLevelItIsDrawnAt) {
  // Static, because the lambdas below capture nothing and the image they hand out points at texels
  // after they return.
  static int locked_face = -1, locked_mip = -1;
  static uint32_t texels[4 * 4] = {};
  g_D3D11BackEnd.LockGraph = [](const int* rect, BASEIMAGE* image, int, GRAPHDATA*, int face, int mip, int, int) {
    locked_face = face, locked_mip = mip;
    *image = BASEIMAGE{};
    (void)CreateXRGB8ColorFormat(&image->format);  // Fills the record; cannot fail.
    image->width = rect[2] - rect[0], image->height = rect[3] - rect[1];
    image->pitch = 4 * 4;
    image->pixels = texels;
    return 0;
  };
  g_D3D11BackEnd.UnlockGraph = [](int, GRAPHDATA*) { return 0; };
  // These two values route the library's calls to the replaced back end functions.
  g_ActiveGraphicsSystem = kGraphicsD3D11;
  g_HardwareGraphicsReady = 1;
  g_DrawSettings.renderTargetFace[0] = 3, g_DrawSettings.renderTargetMip[0] = 1;
  BASEIMAGE target = MakeImage(4, 4, [](int, int) { return 0u; });
  EXPECT_EQ(ReadDrawScreenToBaseImageAt(0, 0, 4, 4, &target, 0, 0), 0);
  EXPECT_EQ(locked_face, 3);
  EXPECT_EQ(locked_mip, 1);
  // Cleared so that the save cannot pass on values left by the read.
  locked_face = locked_mip = -1;
  EXPECT_EQ(WriteDrawScreenFile(0, 0, 4, 4, u"face.bmp", kSaveBmp, 0, 0, 0), 0);
  EXPECT_EQ(locked_face, 3);
  EXPECT_EQ(locked_mip, 1);
  // The globals must be back on software before TearDown. The checks above are EXPECTs, so a
  // failed one still reaches these lines.
  g_DrawSettings.renderTargetFace[0] = 0, g_DrawSettings.renderTargetMip[0] = 0;
  g_D3D11BackEnd = {};
  g_ActiveGraphicsSystem = kGraphicsSoftware;
  g_HardwareGraphicsReady = 0;
  (void)ReleaseBaseImage(&target);  // Frees and clears the record; cannot fail.
}

// A size whose rows or whole image no block can hold is refused before anything is reckoned past 64 bits.
TEST_F(SoftImages, SizesNoImageCanHoldAreRefused) {
  const struct {
    int width, height;
  } refused[] = {{INT_MAX, INT_MAX}, {INT_MAX, 1}, {1 << 29, 2}, {1 << 16, 1 << 16}, {-1, 4}, {4, INT_MIN}};
  for (const auto& size : refused) {
    EXPECT_EQ(CreateSoftImageHandle(size.width, size.height), -1) << size.width << " x " << size.height;
  }
  EXPECT_GE(CreateSoftImageHandle(1, 1), 0);
}

TEST(SoftImageSystem, StartsAndEndsOnce) {
  ASSERT_EQ(InitializeSoftImageSystem(), 0);
  // A second start is refused rather than counted, so a single terminate ends the system.
  EXPECT_EQ(InitializeSoftImageSystem(), -1);
  const HandleValue image = CreateSoftImageHandle(3, 2);
  ASSERT_GE(image, 0);
  // Three pixels of four bytes, with no padding.
  EXPECT_EQ(GetSoftImageBaseImage(image)->pitch, 12);
  EXPECT_EQ(DeleteSoftImage(image), 0);
  EXPECT_EQ(DeleteSoftImage(image), -1);
  EXPECT_EQ(TerminateSoftImageSystem(), 0);
  EXPECT_EQ(TerminateSoftImageSystem(), -1);
}

}  // namespace
}  // namespace ReZev
