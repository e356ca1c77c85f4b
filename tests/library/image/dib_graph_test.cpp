#include "library/image/dib_graph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "library/base/memory.h"
#include "library/image/image_loaders.h"
#include "support/files.h"

namespace ReZev {
namespace {

DibInfo Header(int width, int height, int bits, uint32_t compression) {
  DibInfo info{};
  info.header.size = 40;
  info.header.width = width;
  info.header.height = height;
  info.header.planes = 1;
  info.header.bit_count = static_cast<uint16_t>(bits);
  info.header.compression = compression;
  return info;
}

std::vector<uint8_t> Rows(const DibGraph* graph) {
  const auto* bytes = static_cast<const uint8_t*>(graph->pixels);
  return {bytes, bytes + static_cast<size_t>(graph->pitch) * -graph->info.header.height};
}

TEST(DibGraph, EightBitBitmapsKeepTheirPaletteAndComeOutTopDown) {
  DibInfo info = Header(3, 2, 8, kDibPlain);
  info.colours[0] = 0x00102030, info.colours[255] = 0x00FFEEDD;
  const uint8_t stored[] = {1, 2, 3, 0, 4, 5, 6, 0};  // Bottom row first.
  DibGraph* graph = CreateDIBGraph(&info, stored, sizeof stored);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->info.header.bit_count, 8);
  EXPECT_EQ(graph->info.header.height, -2);
  EXPECT_EQ(graph->pitch, 4);
  EXPECT_EQ(Rows(graph), (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));
  EXPECT_EQ(graph->info.colours[0], 0x00102030u);
  EXPECT_EQ(graph->info.colours[255], 0x00FFEEDDu);
  DeleteDIBGraph(graph);

  // Rows the data does not reach are black.
  graph = CreateDIBGraph(&info, stored, 4);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(Rows(graph), (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3, 0}));
  DeleteDIBGraph(graph);

  // Indices in runs: two 7s on the bottom row, then a 9 and the end of the bitmap.
  const DibInfo runs = Header(2, 2, 8, kDibRle8);
  const uint8_t packed[] = {2, 7, 0, 0, 1, 9, 0, 1};
  graph = CreateDIBGraph(&runs, packed, sizeof packed);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->info.header.bit_count, 8);
  EXPECT_EQ(graph->info.header.compression, kDibPlain);
  EXPECT_EQ(Rows(graph), (std::vector<uint8_t>{9, 0, 0, 0, 7, 7, 0, 0}));
  DeleteDIBGraph(graph);
}

TEST(DibGraph, OtherLayoutsBecomeTwentyFourBitColour) {
  struct Case {
    const char* name;
    DibInfo info;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> bgr;  // The first row, padding included.
  };
  DibInfo four = Header(2, 1, 4, kDibPlain);
  four.colours[1] = 0x00FF0000, four.colours[2] = 0x000000FF;
  DibInfo fields = Header(2, -1, 16, kDibBitFields);
  fields.colours[0] = 0xF800, fields.colours[1] = 0x07E0, fields.colours[2] = 0x001F;
  DibInfo mono = Header(3, 1, 1, kDibPlain);
  mono.colours[1] = 0x00FFFFFF;
  DibInfo runs = Header(3, 1, 4, kDibRle4);
  runs.colours[0] = 0x00FFFFFF, runs.colours[1] = 0x00FF0000;
  const Case cases[] = {
      {"4-bit", four, {0x12, 0, 0, 0}, {0, 0, 255, 255, 0, 0, 0, 0}},
      {"16-bit bit fields", fields, {0x00, 0xF8, 0x1F, 0x00}, {0, 0, 255, 255, 0, 0, 0, 0}},
      {"1-bit", mono, {0xA0, 0, 0, 0}, {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0}},
      // One pixel in a run, then the end: the pixels no run reaches are black, not colour 0.
      {"4-bit runs", runs, {1, 0x10, 0, 1}, {0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    DibGraph* graph = CreateDIBGraph(&c.info, c.pixels.data(), c.pixels.size());
    ASSERT_NE(graph, nullptr) << c.name;
    EXPECT_EQ(graph->info.header.bit_count, 24) << c.name;
    EXPECT_EQ(graph->info.header.compression, kDibPlain) << c.name;
    EXPECT_EQ(Rows(graph), c.bgr) << c.name;
    DeleteDIBGraph(graph);
  }
}

TEST(DibGraph, RefusesHeadersThatDescribeNoBitmap) {
  const uint8_t data[16] = {};
  for (const DibInfo& info : {Header(0, 1, 24, kDibPlain), Header(2, 0, 24, kDibPlain), Header(2, 2, 8, kDibRle4),
                              Header(2, 2, 5, kDibPlain)})
    EXPECT_EQ(CreateDIBGraph(&info, data, sizeof data), nullptr);
}

TEST(DibGraph, LoadsImageFilesIntoBitmaps) {
  test::RunPython(
      "from PIL import Image\nim = Image.new('RGB', (3, 1))\n"
      "im.putdata([(255, 0, 0), (0, 255, 0), (0, 0, 255)])\nim.save('pic.png')\n"
      "Image.new('L', (2, 2), 9).save('gray.png')\n");
  DibGraph* graph = LoadImageFileToDIB(u"pic.png");
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->info.header.bit_count, 24);
  EXPECT_EQ(Rows(graph), (std::vector<uint8_t>{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}));
  DeleteDIBGraph(graph);

  const auto gray = test::ReadFile("gray.png");
  graph = LoadImageToDIB(nullptr, gray.data(), gray.size(), kImageFromMemory);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->info.header.bit_count, 8);
  EXPECT_EQ(graph->info.colours[9] & 0xFFFFFF, 0x090909u);
  EXPECT_EQ(Rows(graph), (std::vector<uint8_t>{9, 9, 0, 0, 9, 9, 0, 0}));
  DeleteDIBGraph(graph);

  EXPECT_EQ(LoadImageFileToDIB(u"missing.png"), nullptr);
}

}  // namespace
}  // namespace ReZev
