#include "library/graphics/graph_create.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "library/base/async_load.h"
#include "library/base/traced_lock.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/soft_image.h"
#include "library/system/library.h"
#include "support/files.h"
#include "support/hang_guard.h"

namespace ReZev {
namespace {

using testing::MakeBmp;

/// Each 32 x 32 cell of the picture has its own colour: 0xRR00CC with R the column and C the row.
uint32_t Cells(int x, int y) { return static_cast<uint32_t>(((x / 32 + 1) * 0x40) << 16 | ((y / 32 + 1) * 0x40)); }

using GraphCreate = testing::SoftwareGraphics;

TEST_F(GraphCreate, AFileInMemoryBecomesAGraphOfItsPixels) {
  const auto bmp = MakeBmp(5, 3, [](int x, int y) { return static_cast<uint32_t>(x * 0x100000 + y * 0x10); });
  const HandleValue graph = LoadGraphFromFileWithParams(bmp.data(), static_cast<int>(bmp.size()), nullptr, 0, 0, 0);
  ASSERT_GE(graph, 0);
  int width = 0, height = 0;
  (void)GetGraphDimensions(graph, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
  EXPECT_EQ(width, 5);
  EXPECT_EQ(height, 3);
  EXPECT_EQ(Pixel(graph, 4, 2), 0x400020u);
  const GRAPHRESTOREDATA* record = GetGraphData(graph)->restoreData;
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->fileImageSize, static_cast<int>(bmp.size()));

  const HandleValue mirrored = LoadGraphFromFileWithParams(bmp.data(), static_cast<int>(bmp.size()), nullptr, 0, 0, 1);
  EXPECT_EQ(Pixel(mirrored, 0, 2), 0x400020u);
}

TEST_F(GraphCreate, AFileOnDiskLoadsAndAMissingOneIsRefused) {
  const auto bmp = MakeBmp(4, 4, [](int, int) { return 0x336699u; });
  test::WriteFile("picture.bmp", std::span(reinterpret_cast<const std::byte*>(bmp.data()), bmp.size()));
  const HandleValue graph = LoadGraphFile("picture.bmp", 1);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(Pixel(graph, 3, 3), 0x336699u);
  const GRAPHRESTOREDATA* record = GetGraphData(graph)->restoreData;
  ASSERT_NE(record->fileName, nullptr);
  EXPECT_TRUE(std::u16string(record->fileName).ends_with(u"picture.bmp"));

  const int before = GetGraphHandleCount();
  EXPECT_EQ(LoadGraphFile("missing.bmp", 1), -1);
  EXPECT_EQ(GetGraphHandleCount(), before) << "a failed load leaves no handle behind";
  // The file layer writes full paths with backslashes.
  std::string missing = (std::filesystem::current_path() / "missing.bmp").string();
  std::replace(missing.begin(), missing.end(), '/', '\\');
  EXPECT_NE(test::ReadText("Log.txt").find("画像ファイル " + missing + " がありません"), std::string::npos);

  // A file that is there but that no decoder takes is tried as a movie, and no movie reader takes it either.
  const std::byte junk[64] = {std::byte{'n'}, std::byte{'o'}, std::byte{'t'}};
  test::WriteFile("neither.bmp", junk);
  EXPECT_EQ(LoadGraphFile("neither.bmp", 1), -1);
  EXPECT_EQ(GetGraphHandleCount(), before);
  const std::string log = test::ReadText("Log.txt");
  EXPECT_NE(log.find("Image File Load Error : neither.bmp \r\n"), std::string::npos) << "with the log's line end";
  EXPECT_EQ(log.find("neither.bmp がありません"), std::string::npos) << "the file is there";
}

TEST_F(GraphCreate, ReloadNeedsTheSameSize) {
  const auto small = MakeBmp(32, 32, [](int, int) { return 0x112233u; });
  const auto large = MakeBmp(64, 64, [](int, int) { return 0x445566u; });
  const HandleValue graph = LoadGraphFromFileWithParams(small.data(), static_cast<int>(small.size()), nullptr, 0, 0, 0);
  EXPECT_EQ(ReloadGraphFromFileImage(large.data(), static_cast<int>(large.size()), graph, nullptr, 0, 0, 0), -1);
  EXPECT_EQ(Pixel(graph, 0, 0), 0x112233u);
  const auto other = MakeBmp(32, 32, [](int, int) { return 0x778899u; });
  EXPECT_EQ(ReloadGraphFromFileImage(other.data(), static_cast<int>(other.size()), graph, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(Pixel(graph, 31, 31), 0x778899u);
}

TEST_F(GraphCreate, DividedPiecesComeInRowOrderAndMirroredFromTheRight) {
  const auto bmp = MakeBmp(96, 64, Cells);
  HandleValue pieces[6];
  ASSERT_EQ(
      CreateDivGraphFromFileImage(bmp.data(), static_cast<int>(bmp.size()), 6, 3, 2, 32, 32, pieces, 0, 0, nullptr, 0),
      0);
  for (int i = 0; i < 6; ++i) {
    const int column = i % 3, row = i / 3;
    EXPECT_EQ(Pixel(pieces[i], 5, 5), Cells(column * 32, row * 32)) << i;
    EXPECT_EQ(GetGraphData(pieces[i])->restoreData, GetGraphData(pieces[0])->restoreData);
  }
  EXPECT_EQ(GetGraphHandleCount(), 6) << "the whole-image graph goes once the pieces hold the image";

  HandleValue mirrored[6];
  ASSERT_EQ(CreateDivGraphFromFileImage(bmp.data(), static_cast<int>(bmp.size()), 6, 3, 2, 32, 32, mirrored, 0, 1,
                                        nullptr, 0),
            0);
  EXPECT_EQ(Pixel(mirrored[0], 5, 5), Cells(0, 0)) << "piece 0 is still the left-most cell, mirrored";

  HandleValue too_many[8];
  EXPECT_EQ(CreateDivGraphFromFileImage(bmp.data(), static_cast<int>(bmp.size()), 8, 4, 2, 32, 32, too_many, 0, 0,
                                        nullptr, 0),
            -1);
  for (HandleValue handle : too_many) EXPECT_EQ(handle, -1);
  EXPECT_NE(test::ReadText("Log.txt").find(
                "グラフィックの分割に失敗しました。分割後の総サイズが分割元の画像よりも大きい指定に"
                "なってしまっています。 in CreateDivGraphFromGraphImage"),
            std::string::npos);
  EXPECT_EQ(GetGraphHandleCount(), 12);
}

TEST_F(GraphCreate, GridsAndStepsAtTheEndsOfTheIntRangeAreJudgedByTheirTrueProducts) {
  const auto bmp = MakeBmp(96, 64, Cells);
  const int size = static_cast<int>(bmp.size());
  // A grid of 65536 x 65536 holds two pieces, though the count of its cells is 2^32.
  HandleValue two[2];
  ASSERT_EQ(CreateDivGraphFromFileImage(bmp.data(), size, 2, 65536, 65536, 32, 32, two, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(Pixel(two[1], 5, 5), Cells(32, 0));
  struct Case {
    int x_count, y_count, width, height, mirror;
  };
  // Columns and rows whose places lie past the int range are past the image too.
  for (const Case& c : {Case{(1 << 26) + 1, 1, 32, 32, 1}, Case{2, 1, INT_MAX, 32, 1}, Case{2, 1, INT_MAX, 32, 0}}) {
    HandleValue pieces[2];
    EXPECT_EQ(CreateDivGraphFromFileImage(bmp.data(), size, 2, c.x_count, c.y_count, c.width, c.height, pieces, 0,
                                          c.mirror, nullptr, 0),
              -1)
        << c.x_count << ' ' << c.width << ' ' << c.mirror;
  }
  BASEIMAGE image{};
  ASSERT_EQ(CreateXRGB8BaseImage(96, 64, &image), 0);
  GRAPHLOADPARAM request;
  InitGraphLoadParam(&request);
  request.reload = 1;
  request.divHandles = two;
  request.divCount = 2;
  request.divXCount = 65536;
  request.divYCount = 65536;
  request.divWidth = request.divHeight = 65536;
  EXPECT_EQ(CreateDivGraphFromGraphImage(&request, &image, nullptr), -1) << "65536 columns of 65536 exceed 96 pixels";
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(GraphCreate, ARequestWithoutPiecesMakesOnlyTheWholeGraphAndAReloadOfNoneIsRefused) {
  BASEIMAGE image = testing::MakeImage(64, 32, Cells);
  HandleValue pieces[2];
  const auto bmp = MakeBmp(64, 32, Cells);
  ASSERT_EQ(
      CreateDivGraphFromFileImage(bmp.data(), static_cast<int>(bmp.size()), 2, 2, 1, 32, 32, pieces, 0, 0, nullptr, 0),
      0);
  struct Case {
    int count;
    HandleValue* handles;
  };
  for (const int reload : {0, 1}) {
    for (const Case& c : {Case{0, pieces}, Case{-3, pieces}, Case{2, nullptr}}) {
      GRAPHLOADPARAM request;
      InitGraphLoadParam(&request);
      request.reload = reload;
      request.divCount = c.count;
      request.divXCount = 2;
      request.divYCount = 1;
      request.divWidth = request.divHeight = 32;
      request.divHandles = c.handles;
      request.baseHandle = reload ? -1 : CreateHandle(kHandleTypeGraph, 0, -1);
      EXPECT_EQ(ReloadDivGraphImage(&request, &image, nullptr), -1) << c.count << ' ' << reload;
      // A new set of no pieces is the whole image's graph alone; handles missing for pieces asked for are refused.
      const bool whole_only = !reload && c.count <= 0;
      EXPECT_EQ(CreateDivGraphFromGraphImage(&request, &image, nullptr), whole_only ? 0 : -1)
          << c.count << ' ' << reload;
      if (whole_only) {
        int width = 0, height = 0;
        EXPECT_EQ(GetGraphDimensions(request.baseHandle, &width, &height), 0);
        EXPECT_EQ(width, 64);
        EXPECT_EQ(height, 32);
      }
      // the handle goes either way; it fails only when already gone
      if (request.baseHandle >= 0) (void)DeleteHandle(request.baseHandle);
    }
  }
  // The pieces keep what they show.
  EXPECT_EQ(Pixel(pieces[1], 5, 5), Cells(32, 0));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(GraphCreate, AGraphWhosePixelsCannotArriveIsAFailure) {
  // A cube image cannot go into a software graph: the transfer refuses it, so the graph must not be reported.
  BASEIMAGE cube{};
  EXPECT_EQ(CreateXRGB8BaseImage(4, 4, &cube), 0);
  cube.cube_face_count = 6;
  const int before = GetGraphHandleCount();
  EXPECT_EQ(CreateGraphFromBaseImage(&cube), -1);
  EXPECT_EQ(MakeGraphFromBaseImage(&cube, nullptr, 0, 0), -1);
  EXPECT_EQ(GetGraphHandleCount(), before);
  (void)ReleaseBaseImage(&cube);  // Frees and clears the record; cannot fail.
}

TEST_F(GraphCreate, AGraphOfImagesKeepsBothForItsRestoreWhateverTheirPixelsMeasure) {
  // Three pixels of four bytes a row, three rows: 36 bytes, after which the alpha image's own record starts on its
  // alignment and keeps its pixels.
  BASEIMAGE colour = testing::MakeImage(3, 3, testing::Pattern);
  BASEIMAGE alpha = testing::MakeImage(3, 3, [](int x, int y) { return static_cast<uint32_t>(x * 16 + y); });
  ASSERT_EQ(GetBaseImageDataSize(&colour) % 8, 4);
  const HandleValue graph = CreateGraphFromBaseImages(&colour, &alpha, 1, 0);
  ASSERT_GE(graph, 0);
  const GRAPHRESTOREDATA* record = GetGraphData(graph)->restoreData;
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->alphaBaseImage, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(record->alphaBaseImage) % alignof(BASEIMAGE), 0u);
  EXPECT_EQ(GetBaseImagePixelARGB(record->alphaBaseImage, 2, 1) & 0xFFFFFF, 0x21u);
  EXPECT_EQ(GetBaseImagePixelARGB(record->baseImage, 2, 2) & 0xFFFFFF, testing::Pattern(2, 2));

  // Pixels of a layout whose size cannot be measured are not copied: the graph is kept without a record.
  BASEIMAGE unmeasured = colour;
  unmeasured.format.type = 8;
  ASSERT_LT(GetBaseImageDataSize(&unmeasured), 0);
  const HandleValue other = CreateGraphFromBaseImage(&unmeasured);
  ASSERT_GE(other, 0);
  EXPECT_EQ(GetGraphData(other)->restoreData, nullptr);
  // Frees and clears the record; cannot fail.
  (void)ReleaseBaseImage(&colour);
  (void)ReleaseBaseImage(&alpha);
}

TEST_F(GraphCreate, EmptyAndDrawTargetGraphs) {
  EXPECT_EQ(MakeRenderTargetGraph(16, 16, 1), -1) << "software drawing has no alpha draw targets";
  EXPECT_GE(MakeRenderTargetGraph(16, 16, 0), 0);
  EXPECT_EQ(MakeEmptyGraph(0, 16, 0), -1);
  const HandleValue graph = MakeEmptyGraph(16, 8, 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(GetGraphData(graph)->orig->formatIndex, kSoftFormat32);
}

TEST(TextureFormats, IndexesFollowTheFormatBytes) {
  struct Case {
    GRAPHFORMATDESC desc;
    int index;
  };
  auto desc = [](uint8_t bits, uint8_t alpha, uint8_t one_bit, uint8_t draw_valid) {
    GRAPHFORMATDESC d{};
    d.bitDepth = bits;
    d.alphaChannelFlag = alpha;
    d.oneBitAlphaFlag = one_bit;
    d.drawValidFlag = draw_valid;
    return d;
  };
  GRAPHFORMATDESC dxt5{};
  dxt5.imageType = 5;
  GRAPHFORMATDESC one_float{};
  one_float.channelCount = 1;
  one_float.floatFlag = 1;
  one_float.channelBits = 32;
  const Case cases[] = {{desc(16, 0, 0, 0), 6},
                        {desc(32, 0, 0, 0), 7},
                        {desc(16, 1, 0, 0), 8},
                        {desc(32, 1, 0, 0), 9},
                        {desc(16, 0, 1, 0), 10},
                        {desc(32, 0, 1, 0), 11},
                        {desc(16, 0, 0, 1), 35},
                        {desc(32, 1, 0, 1), 37},
                        {desc(8, 0, 0, 0), 1},
                        {desc(4, 1, 0, 0), 2},
                        {dxt5, 16},
                        {one_float, 30}};
  for (const Case& c : cases) EXPECT_EQ(GetTextureFormatIndex(&c.desc), c.index) << c.index;
  EXPECT_EQ(GetTextureFormatColorFormat(10)->alpha_mask, 0x8000u);
  EXPECT_EQ(GetTextureFormatColorFormat(6)->green_mask, 0x07E0u);
  EXPECT_EQ(GetTextureFormatColorFormat(23), nullptr);
  EXPECT_EQ(GetTextureFormatColorFormat(49), nullptr);
  EXPECT_EQ(GetTextureFormatColorFormat(16)->type, 5);
}

TEST_F(GraphCreate, DividedPiecesReloadEachTheirOwnPartOfANewImage) {
  const auto bmp = MakeBmp(96, 64, Cells);
  HandleValue pieces[6];
  ASSERT_EQ(
      CreateDivGraphFromFileImage(bmp.data(), static_cast<int>(bmp.size()), 6, 3, 2, 32, 32, pieces, 0, 0, nullptr, 0),
      0);
  // Another picture: cell colours shifted, so an old pixel and a wrong offset both show.
  const auto shifted = [](int x, int y) { return Cells(x, y) ^ 0x00FF00u; };
  BASEIMAGE image = testing::MakeImage(96, 64, shifted);
  GRAPHLOADPARAM request;
  InitGraphLoadParam(&request);
  request.reload = 1;
  request.divCount = 6;
  request.divXCount = 3;
  request.divYCount = 2;
  request.divWidth = request.divHeight = 32;
  request.divWidthF = request.divHeightF = 32;
  request.divHandles = pieces;
  for (const int mirror : {0, 1}) {
    request.mirror = mirror;
    ASSERT_EQ(CreateDivGraphFromGraphImage(&request, &image, nullptr), 0) << mirror;
    // The pieces share one image, which takes the new one whole; a mirrored set counts its offsets from the right.
    for (int i = 0; i < 6; ++i) {
      const int column = i % 3, row = i / 3;
      EXPECT_EQ(Pixel(pieces[i], 5, 7), shifted(column * 32 + 5, row * 32 + 7)) << i << " mirrored " << mirror;
      EXPECT_EQ(GetGraphData(pieces[i])->imageOffsetX, (mirror ? 2 - column : column) * 32);
      EXPECT_EQ(GetGraphData(pieces[i])->imageOffsetY, row * 32);
    }
  }
  // An image too small for the grid is refused and the pieces keep what they show.
  BASEIMAGE small = testing::MakeImage(64, 64, Cells);
  EXPECT_EQ(CreateDivGraphFromGraphImage(&request, &small, nullptr), -1);
  EXPECT_EQ(Pixel(pieces[1], 5, 7), shifted(32 + 5, 7));
  // Frees and clears the record; cannot fail.
  (void)ReleaseBaseImage(&small);
  (void)ReleaseBaseImage(&image);
}

TEST_F(GraphCreate, GivenSettingsAndSoftImagesMakeGraphs) {
  BASEIMAGE image = testing::MakeImage(20, 10, testing::Pattern);
  GraphLoadSettings settings;
  InitGraphLoadSettings(&settings);
  const HandleValue graph = CreateGraphFromBaseImageParams(&settings, 0, -1, &image, nullptr, 0, 0, 0, 0);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(Pixel(graph, 19, 9), testing::Pattern(19, 9));
  // Reloading goes into the same graph, which must have the image's size.
  BASEIMAGE other = testing::MakeImage(20, 10, [](int, int) { return 0x345678u; });
  EXPECT_EQ(CreateGraphFromBaseImageParams(&settings, 1, graph, &other, nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(Pixel(graph, 3, 3), 0x345678u);
  BASEIMAGE wrong = testing::MakeImage(21, 10, [](int, int) { return 0x111111u; });
  EXPECT_EQ(CreateGraphFromBaseImageParams(&settings, 1, graph, &wrong, nullptr, 0, 0, 0, 0), -1);
  EXPECT_EQ(Pixel(graph, 3, 3), 0x345678u);

  ASSERT_EQ(InitializeSoftImageSystem(), 0);
  const HandleValue soft = CreateSoftImageHandle(8, 6);
  ASSERT_GE(soft, 0);
  BASEIMAGE* pixels = GetSoftImageBaseImage(soft);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(SetBaseImagePixel(pixels, x, y, x * 30, y * 40, 200, 255), 0);
  }
  const HandleValue from_soft = CreateGraphFromSoftImageHandle(soft);
  ASSERT_GE(from_soft, 0);
  EXPECT_EQ(Pixel(from_soft, 7, 5), static_cast<uint32_t>(7 * 30 << 16 | 5 * 40 << 8 | 200));
  EXPECT_EQ(CreateGraphFromSoftImageHandle(graph), -1) << "a graph is not a soft image";
  (void)TerminateSoftImageSystem();                                         // -1 only when it never started.
  for (BASEIMAGE* i : {&image, &other, &wrong}) (void)ReleaseBaseImage(i);  // Frees and clears the record; cannot fail.
}

TEST_F(GraphCreate, BuiltInGraphsAreKeptAndMadeAgainAfterTheInternalOnesGo) {
  const HandleValue white = GetWhiteGraph();
  const HandleValue noise = GetSsaoNoiseGraph();
  ASSERT_GE(white, 0);
  ASSERT_GE(noise, 0);
  EXPECT_EQ(GetWhiteGraph(), white);
  EXPECT_EQ(GetSsaoNoiseGraph(), noise);
  int width = 0, height = 0;
  (void)GetGraphDimensions(noise, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 4);
  EXPECT_EQ(Pixel(white, 7, 7), 0xFFFFFFu);
  // Noise vector 3 of the table is negative, vector 15 (0.743825) positive: a software image keeps 0..1 of it.
  EXPECT_EQ(Pixel(noise, 3, 0), 0u);
  EXPECT_NEAR(static_cast<double>(Pixel(noise, 3, 3) & 0xFF), 0.743825 * 255, 1.0);
  const HandleValue user = MakeEmptyGraph(4, 4, 0);
  ASSERT_EQ(DeleteInternalGraphs(), 0);
  EXPECT_FALSE(IsValidGraphHandle(white));
  EXPECT_FALSE(IsValidGraphHandle(noise));
  EXPECT_TRUE(IsValidGraphHandle(user));
  EXPECT_GE(GetWhiteGraph(), 0);
  EXPECT_TRUE(IsValidGraphHandle(GetSsaoNoiseGraph()));
}

TEST_F(GraphCreate, ALoadCanRunOnALoaderThread) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(StartASyncLoadThreads(2), 0);
  GraphLoadSettings settings;
  InitGraphLoadSettings(&settings);
  const auto bmp = MakeBmp(16, 8, [](int x, int y) { return testing::Pattern(x, y); });
  const int size = static_cast<int>(bmp.size());
  const HandleValue graph = CreateGraphFromFileImageParams(&settings, 0, -1, bmp.data(), size, nullptr, 0, 0, 0, 1);
  ASSERT_GE(graph, 0);
  const GRAPHDATA* data = GetGraphData(graph);  // Waits for the job.
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(IsHandleASyncLoading(graph), 0);
  EXPECT_EQ(data->head.async_result, 0);
  EXPECT_EQ(Pixel(graph, 15, 7), testing::Pattern(15, 7));
  ASSERT_NE(data->restoreData, nullptr);
  EXPECT_EQ(data->restoreData->fileImageSize, size);

  // A reload into it, and a load that fails: its graph is gone once the job has run.
  const auto other = MakeBmp(16, 8, [](int, int) { return 0x5A5A5Au; });
  EXPECT_EQ(CreateGraphFromFileImageParams(&settings, 1, graph, other.data(), static_cast<int>(other.size()), nullptr,
                                           0, 0, 0, 1),
            0);
  EXPECT_EQ(Pixel(graph, 3, 3), 0x5A5A5Au);
  const unsigned char junk[64] = {'n', 'o', 't'};
  const HandleValue failed = CreateGraphFromFileImageParams(&settings, 0, -1, junk, 64, nullptr, 0, 0, 0, 1);
  EXPECT_EQ(GetGraphData(failed), nullptr);
  (void)CloseASyncLoadThreads();  // always 0
  (void)TermASyncLoad();          // refused only when never set up
}

TEST_F(GraphCreate, AMirroredImageRequestMirrorsTheGraphAndGivesTheImageBack) {
  BASEIMAGE image = testing::MakeImage(8, 4, testing::Pattern);
  GraphLoadSettings settings;
  InitGraphLoadSettings(&settings);
  const HandleValue plain = CreateGraphFromBaseImages(&image, nullptr, 1, 1);
  const HandleValue given = CreateGraphFromBaseImageParams(&settings, 0, -1, &image, nullptr, 1, 1, 0, 0);
  const HandleValue reloaded = MakeEmptyGraph(8, 4, 0);
  ASSERT_EQ(CreateGraphFromBaseImageParams(&settings, 1, reloaded, &image, nullptr, 1, 1, 0, 0), 0);
  const auto mirrored_everywhere = [&](const char* when) {
    for (const HandleValue graph : {plain, given, reloaded}) {
      ASSERT_GE(graph, 0);
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
          ASSERT_EQ(Pixel(graph, x, y), testing::Pattern(7 - x, y)) << when << " graph " << graph << " at " << x;
        }
      }
    }
  };
  mirrored_everywhere("loaded");
  const auto* row = static_cast<const uint32_t*>(image.pixels);
  EXPECT_EQ(row[0] & 0xFFFFFF, testing::Pattern(0, 0)) << "the caller's image is given back as it came";
  EXPECT_EQ(row[7] & 0xFFFFFF, testing::Pattern(7, 0));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  // The restore record keeps the image as the graphs show it.
  for (const HandleValue graph : {plain, given, reloaded}) EXPECT_EQ(FillGraph(graph, 0, 0, 0, 255), 0);
  (void)RestoreGraphHandles();  // Always 0.
  mirrored_everywhere("restored");
}

TEST_F(GraphCreate, ADividedLoadFromAFileNamesTheFileWhenItFails) {
  const auto bmp = MakeBmp(64, 32, Cells);
  test::WriteFile("sheet.bmp", std::span(reinterpret_cast<const std::byte*>(bmp.data()), bmp.size()));
  std::string folder = std::filesystem::current_path().string();
  std::replace(folder.begin(), folder.end(), '/', '\\');  // The file layer writes full paths with backslashes.
  struct Case {
    const char16_t* file;
    int width;
    const char* message;
  };
  const Case cases[] = {{u"absent.bmp", 32, "画像ファイル {}\\absent.bmp のロードに失敗しました"},
                        {u"sheet.bmp", 40, "画像ファイル {}\\sheet.bmp の分割読み込みに失敗しました"}};
  const int before = GetGraphHandleCount();
  for (const Case& c : cases) {
    HandleValue pieces[2] = {7, 7};
    GRAPHLOADPARAM request;
    InitGraphLoadParam(&request);
    request.fileName = c.file;
    request.divCount = 2;
    request.divXCount = 2;
    request.divYCount = 1;
    request.divWidth = request.divHeight = c.width;
    request.divWidthF = request.divHeightF = static_cast<float>(c.width);
    request.divHandles = pieces;
    EXPECT_EQ(LoadDivGraphFromLoadParam(&request, 0, 0), -1);
    EXPECT_EQ(pieces[0], -1);
    EXPECT_EQ(pieces[1], -1);
    std::string message = c.message;
    message.replace(message.find("{}"), 2, folder);
    EXPECT_NE(test::ReadText("Log.txt").find(message), std::string::npos) << message;
  }
  EXPECT_EQ(GetGraphHandleCount(), before) << "a failed divided load leaves no handle behind";
}

TEST_F(GraphCreate, WithAsynchronousLoadingOnNewGraphsAndDividedSetsLoadOnALoaderThread) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(StartASyncLoadThreads(2), 0);
  (void)SetASyncLoadEnabled(1);  // always 0
  const int before = GetGraphHandleCount();
  const auto bmp = MakeBmp(96, 64, Cells);
  const int size = static_cast<int>(bmp.size());
  // Holding the Graph type's lock keeps every job from ending its graph's load step.
  TracedLock* graph_lock = GetHandleTypeLock(kHandleTypeGraph);
  (void)TracedLockEnter(*graph_lock);  // always 0
  const HandleValue whole = LoadGraphFromFileWithParams(bmp.data(), size, nullptr, 0, 0, 0);
  HandleValue pieces[6];
  const int divided = CreateDivGraphFromFileImage(bmp.data(), size, 6, 3, 2, 32, 32, pieces, 0, 0, nullptr, 0);
  const int loading[3] = {IsHandleASyncLoading(whole), IsHandleASyncLoading(pieces[0]),
                          IsHandleASyncLoading(pieces[5])};
  (void)TracedLockLeave(*graph_lock);  // always 0
  ASSERT_EQ(divided, 0);
  EXPECT_EQ(loading[0] + loading[1] + loading[2], 3) << "the calls return before their loads have run";
  ASSERT_NE(GetGraphData(whole), nullptr);  // Waits for its job.
  EXPECT_EQ(Pixel(whole, 95, 63), Cells(95, 63));
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(GetGraphData(pieces[i]), nullptr) << i;
    EXPECT_EQ(Pixel(pieces[i], 5, 7), Cells(i % 3 * 32 + 5, i / 3 * 32 + 7)) << i;
    EXPECT_EQ(GetGraphData(pieces[i])->head.async_result, 0);
  }
  ASSERT_NE(GetGraphData(pieces[0])->restoreData, nullptr);
  EXPECT_EQ(GetGraphData(pieces[5])->restoreData, GetGraphData(pieces[0])->restoreData);
  EXPECT_EQ(GetGraphHandleCount(), before + 7) << "the whole-image graph of the set is gone";

  // The set receives another image on the loader thread, each piece its own part of it.
  const auto shifted = [](int x, int y) { return Cells(x, y) ^ 0x00FF00u; };
  const auto other = MakeBmp(96, 64, shifted);
  GRAPHLOADPARAM request;
  InitGraphLoadParam(&request);
  request.reload = 1;
  request.fileImage = other.data();
  request.fileImageSize = static_cast<int>(other.size());
  request.divCount = 6;
  request.divXCount = 3;
  request.divYCount = 2;
  request.divWidth = request.divHeight = 32;
  request.divWidthF = request.divHeightF = 32;
  request.divHandles = pieces;
  ASSERT_EQ(LoadDivGraphFromLoadParam(&request, 1, 0), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Pixel(pieces[i], 5, 7), shifted(i % 3 * 32 + 5, i / 3 * 32 + 7)) << i;

  // A set whose image cannot be read is gone once its job has run.
  const unsigned char junk[64] = {'n', 'o', 't'};
  HandleValue failed[2];
  ASSERT_EQ(CreateDivGraphFromFileImage(junk, 64, 2, 2, 1, 8, 8, failed, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(GetGraphData(failed[0]), nullptr);
  EXPECT_EQ(GetGraphData(failed[1]), nullptr);
  EXPECT_EQ(GetGraphHandleCount(), before + 7);
  // always 0
  (void)SetASyncLoadEnabled(0);
  (void)CloseASyncLoadThreads();
  (void)TermASyncLoad();  // refused only when never set up
}

// A piece of a set loaded on a loader thread is ready only once the set is as it stays: its whole-image graph gone,
// and a piece of a set whose image cannot be read never, since it goes with its load.
TEST_F(GraphCreate, APieceOfADividedSetIsReadyOnlyOnceTheSetIsAsItStays) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(StartASyncLoadThreads(1), 0);
  (void)SetASyncLoadEnabled(1);  // always 0
  // What each piece's end of load saw, from its completion call on the thread that ended the load.
  struct Seen {
    std::atomic<int> ready{0}, most_graphs{0};
  };
  TracedLock* graph_lock = GetHandleTypeLock(kHandleTypeGraph);
  const auto load = [&](const void* image, int size, int side, Seen& seen) {
    HandleValue pieces[2];
    // Under the Graph type's lock the job cannot end a load before the probes are in place.
    (void)TracedLockEnter(*graph_lock);  // always 0
    const int made = CreateDivGraphFromFileImage(image, size, 2, 2, 1, side, side, pieces, 0, 0, nullptr, 0);
    for (int i = 0; made == 0 && i < 2; ++i) {
      HANDLEHEAD* block = LookupLoadedHandle(pieces[i], kHandleTypeGraph, false);
      if (!block) continue;
      block->completion_data = &seen;
      block->completion_callback = [](HandleValue, void* data) {
        auto& s = *static_cast<Seen*>(data);
        ++s.ready;
        s.most_graphs = std::max(s.most_graphs.load(), GetGraphHandleCount());
      };
    }
    (void)TracedLockLeave(*graph_lock);  // always 0
    ASSERT_EQ(made, 0);
    for (const HandleValue piece : pieces) (void)GetGraphData(piece);  // Waits for the job; null once it failed.
  };
  const int before = GetGraphHandleCount();
  const auto bmp = MakeBmp(64, 32, Cells);
  Seen read;
  load(bmp.data(), static_cast<int>(bmp.size()), 32, read);
  EXPECT_EQ(read.ready, 2);
  EXPECT_EQ(read.most_graphs, before + 2) << "a piece was ready beside the whole-image graph";
  EXPECT_EQ(GetGraphHandleCount(), before + 2);

  const unsigned char junk[64] = {'n', 'o', 't'};
  Seen unread;
  load(junk, 64, 8, unread);
  EXPECT_EQ(unread.ready, 0) << "a piece of a set that failed was found ready";
  EXPECT_EQ(GetGraphHandleCount(), before + 2);
  // always 0
  (void)SetASyncLoadEnabled(0);
  (void)CloseASyncLoadThreads();
  (void)TermASyncLoad();  // refused only when never set up
}

TEST_F(GraphCreate, ADividedLoadThatRunsOutOfHandlesPartWayDeletesWhatItMadeAtOnce) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);  // No threads: nothing queued would ever run.
  (void)SetASyncLoadEnabled(1);                          // always 0
  std::vector<HandleValue> filler;
  for (HandleValue handle; (handle = CreateHandle(kHandleTypeGraph, 0, -1)) >= 0;) filler.push_back(handle);
  ASSERT_EQ(DeleteHandle(filler.back()), 0);  // Room for the first piece alone.
  filler.pop_back();
  static std::vector<unsigned char> bmp;
  bmp = MakeBmp(16, 8, Cells);
  static HandleValue pieces[2];
  static std::atomic<int> result{0};
  EXPECT_TRUE(test::ReturnsWithin(std::chrono::seconds(10), [] {
    result =
        CreateDivGraphFromFileImage(bmp.data(), static_cast<int>(bmp.size()), 2, 2, 1, 8, 8, pieces, 0, 0, nullptr, 0);
  })) << "deleting the piece it made waited for a load that was never queued";
  EXPECT_EQ(result, -1);
  EXPECT_EQ(pieces[0], -1);
  EXPECT_EQ(ListHandlesOfType(kHandleTypeGraph).size(), filler.size());
  for (const HandleValue handle : filler) (void)DeleteHandle(handle);  // clean-up
  (void)SetASyncLoadEnabled(0);                                        // always 0
  (void)TermASyncLoad();                                               // refused only when never set up
}

// The pieces of a divided set share one job: deleting one while it waits leaves the job to the others, and the
// deleted piece goes when the job has run.
TEST_F(GraphCreate, DeletingOnePieceOfAQueuedDividedSetLeavesTheOthersTheirLoad) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);  // No threads: the job runs when a lookup asks for it.
  (void)SetASyncLoadEnabled(1);                          // always 0
  static std::vector<unsigned char> bmp;
  bmp = MakeBmp(16, 8, Cells);
  static HandleValue pieces[2];
  ASSERT_EQ(
      CreateDivGraphFromFileImage(bmp.data(), static_cast<int>(bmp.size()), 2, 2, 1, 8, 8, pieces, 0, 0, nullptr, 0),
      0);
  ASSERT_EQ(IsHandleASyncLoading(pieces[1]), 1);
  ASSERT_EQ(DeleteHandle(pieces[0]), 0);
  {
    // The lookup runs the job now only on the main thread, which is this one.
    const test::HangGuard guard{std::chrono::seconds(10), "a piece whose set lost one piece"};
    EXPECT_EQ(IsValidGraphHandle(pieces[1]), 1);
  }
  EXPECT_EQ(IsHandleASyncLoading(pieces[1]), 0);
  EXPECT_EQ(ListHandlesOfType(kHandleTypeGraph).size(), 1u) << "the deleted piece went once the job had run";
  (void)DeleteHandle(pieces[1]);  // clean-up
  (void)SetASyncLoadEnabled(0);   // always 0
  (void)TermASyncLoad();          // refused only when never set up
}

}  // namespace
}  // namespace ReZev
