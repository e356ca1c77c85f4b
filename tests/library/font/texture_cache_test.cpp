// Fonts under the hardware renderer: a back end that accepts every texture and records every upload, and graph
// drawers that record every glyph drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "font_file_builder.h"
#include "library/base/async_load.h"
#include "library/base/handle.h"
#include "library/base/traced_lock.h"
#include "library/font/font_handle.h"
#include "library/font/font_state.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"

namespace ReZev {
namespace {

using namespace ReZev::font_files;

struct Upload {
  int x1, y1, x2, y2, dest_x, dest_y;
};

struct DrawnGlyph {
  std::string call;
  std::vector<float> values;  // Positions, then source rectangle or corners, as the call takes them.
  int graph;
  uint32_t bright;
  int blend_mode;
  int blend_graph;
};

std::vector<Upload> uploads;
std::vector<DrawnGlyph> drawn;

void Record(const char* call, std::vector<float> values, int graph) {
  drawn.push_back({call, std::move(values), graph, g_DrawSettings.brightColor & 0xFFFFFF, g_DrawSettings.blendMode,
                   g_DrawSettings.blendGraph});
}

const GlyphGraphDrawers kRecorders = {
    [](int x, int y, int graph, int) {
      return Record("at", {float(x), float(y)}, graph), 0;
    },
    [](float x, float y, int graph, int) {
      return Record("at_f", {x, y}, graph), 0;
    },
    [](float x1, float y1, float x2, float y2, int graph, int) {
      return Record("stretch_f", {x1, y1, x2, y2}, graph), 0;
    },
    [](int x, int y, int sx, int sy, int w, int h, int graph, int, int, int) {
      return Record("part", {float(x), float(y), float(sx), float(sy), float(w), float(h)}, graph), 0;
    },
    [](float x, float y, int sx, int sy, int w, int h, int graph, int, int, int) {
      return Record("part_f", {x, y, float(sx), float(sy), float(w), float(h)}, graph), 0;
    },
    [](float x1, float y1, float x2, float y2, int sx, int sy, int w, int h, int graph, int) {
      return Record("part_stretched_f", {x1, y1, x2, y2, float(sx), float(sy), float(w), float(h)}, graph), 0;
    },
    [](float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph, int) {
      return Record("quad", {x1, y1, x2, y2, x3, y3, x4, y4}, graph), 0;
    },
    [](const float* v, int graph, int) {
      return Record("quads", {v, v + 16}, graph), 0;
    },
};

// A cell of `cell` pixels square: the data file's widest glyph and height are the cell.
Bytes CellFont(int cell, std::vector<Glyph> glyphs = {}) {
  FontFile file;
  file.height = static_cast<uint16_t>(cell);
  file.cell_width = static_cast<uint16_t>(cell);
  file.glyphs = std::move(glyphs);
  return file.Build();
}

class TextureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterGraphHandleType(), 0);
    g_GraphicsSystem.started = 1;
    g_ActiveGraphicsSystem = kGraphicsD3D11;
    g_HardwareGraphicsReady = 1;
    g_GraphicsDeviceCaps = {};
    g_GraphicsDeviceCaps.maxTextureSize = 2048;
    g_GraphicsDeviceCaps.noHalfPixelOffset = 1;
    g_GraphicsSystem.screenWidth = 640;
    g_GraphicsSystem.screenHeight = 480;
    g_D3D11BackEnd.IsDeviceCreated = [] { return 1; };
    g_D3D11BackEnd.CreateOrigTexture = [](GRAPHORIG*, int) { return 0; };
    g_D3D11BackEnd.ReleaseOrigTexture = [](GRAPHORIG*) { return 0; };
    g_D3D11BackEnd.SetDrawArea = [](int, int, int, int) { return 0; };
    g_D3D11BackEnd.SetBlendGraph = [](void*, int, const int*) { return 0; };
    g_D3D11BackEnd.DrawFillBox = [](int, int, int, int, uint32_t) { return 0; };  // The inverting passes.
    g_D3D11BackEnd.BltBaseImageToGraph = [](const int* rect, int x, int y, int, const BASEIMAGE*, const BASEIMAGE*, int,
                                            int, int, int) {
      uploads.push_back({rect[0], rect[1], rect[2], rect[3], x, y});
      return 0;
    };
    uploads.clear();
    drawn.clear();
    saved_drawers_ = g_GlyphGraphDrawers;
    g_GlyphGraphDrawers = kRecorders;
    g_DrawSettings.drawScreenWidth = 640;
    g_DrawSettings.drawScreenHeight = 480;
    g_DrawSettings.renderTarget[0] = kDrawTargetBackScreen;
    EXPECT_EQ(SetDrawClipArea(0, 0, 640, 480), 0);
    g_DrawSettings.blendGraph = -1;
    g_DrawSettings.brightColor = 0xFFFFFF;
    ASSERT_EQ(MemImg_InitializeManager(), 0);
    ASSERT_EQ(InitializeFonts(), 0);
    // The creation settings always take the value.
    (void)SetFontCacheCapacity(0);
  }
  void TearDown() override {
    // Fails only when the fonts have not started.
    (void)TerminateFonts();
    g_GlyphGraphDrawers = saved_drawers_;
    (void)TermHandleType(kHandleTypeGraph);  // fails only for a type never set up
    g_D3D11BackEnd = {};
    g_ActiveGraphicsSystem = kGraphicsSoftware;
    g_HardwareGraphicsReady = 0;
    g_GraphicsSystem.screenWidth = g_GraphicsSystem.screenHeight = 0;
    g_GraphicsSystem.started = 0;
  }
  static int Load(const Bytes& file, int edge = -1) {
    FontCreateSettings settings;
    FillFontCreateSettings(&settings);
    return CreateFontFromDataFile(&settings, file.data(), static_cast<int>(file.size()), edge, -1, 0);
  }
  GlyphGraphDrawers saved_drawers_{};
};

TEST_F(TextureCacheTest, TheTextureGrowsToTheWantedCountOrToMostOfTheScreen) {
  struct Case {
    int cell, wanted, screen_width, screen_height;
    int width, height, capacity;
  };
  const Case cases[] = {
      {16, 250, 640, 480, 256, 256, 256},
      {24, 0, 640, 480, 512, 512, 441},
      {16, 0, 640, 480, 512, 512, 1024},
      {16, 0, 800, 600, 1024, 512, 2024},
  };
  for (const Case& c : cases) {
    g_GraphicsSystem.screenWidth = c.screen_width;
    g_GraphicsSystem.screenHeight = c.screen_height;
    // The creation settings always take the value.
    (void)SetFontCacheCapacity(c.wanted);
    const int font = Load(CellFont(c.cell));
    ASSERT_NE(font, -1);
    const FontHandleData* data = LookupFontHandle(font);
    EXPECT_EQ(GetFontTextureCacheFlag(font), 1);
    EXPECT_EQ(data->base.cell_width, c.cell);
    EXPECT_EQ(data->cache_width, c.width) << c.cell << " " << c.wanted;
    EXPECT_EQ(data->cache_height, c.height) << c.cell << " " << c.wanted;
    EXPECT_EQ(data->capacity, c.capacity) << c.cell << " " << c.wanted;
    int w = 0, h = 0;
    ASSERT_EQ(GetGraphDimensions(data->cache_graph, &w, &h), 0);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // A font already gone needs no deleting.
    (void)DeleteFontToHandle(font);
  }
}

TEST_F(TextureCacheTest, AFontLargerThanTheScreenCachesNoMoreCellsThanTheScreenShows) {
  g_GraphicsDeviceCaps.maxTextureSize = 8192;
  struct Case {
    int cell, wanted, width, height, capacity;
  };
  // Glyphs half a cell wide, a cell high: a 256-pixel cell still shows ten on 640 x 480, a 1,024-pixel one two,
  // whether the count is the automatic one or the game's 250.
  const Case cases[] = {{256, 0, 1024, 1024, 16},
                        {1024, 0, 2048, 1024, 2},
                        {1232, 0, 4096, 2048, 3},
                        {1024, 250, 2048, 1024, 2},
                        {64, 250, 1024, 1024, 256}};
  for (const Case& c : cases) {
    // The creation settings always take the value.
    (void)SetFontCacheCapacity(c.wanted);
    const int font = Load(CellFont(c.cell));
    ASSERT_NE(font, -1);
    const FontHandleData* data = LookupFontHandle(font);
    EXPECT_EQ(data->cache_width, c.width) << c.cell << " " << c.wanted;
    EXPECT_EQ(data->cache_height, c.height) << c.cell << " " << c.wanted;
    EXPECT_EQ(data->capacity, c.capacity) << c.cell << " " << c.wanted;
    // A font already gone needs no deleting.
    (void)DeleteFontToHandle(font);
  }
  (void)SetFontCacheCapacity(0);  // The creation settings always take the value.
}

TEST_F(TextureCacheTest, ACellLargerThanAnyTextureFallsBackToASoftwareCacheThatCannotDraw) {
  g_GraphicsDeviceCaps.maxTextureSize = 16;
  const int font = Load(CellFont(24, {MonoGlyph('A', 3)}));
  ASSERT_NE(font, -1);  // The handle stays...
  EXPECT_EQ(GetFontTextureCacheFlag(font), 0);
  EXPECT_GT(LookupFontHandle(font)->capacity, 0);
  EXPECT_EQ(DrawWideTextToHandle(0, 0, u"A", -1, 0xFFFFFF, font, 0, 0), -1);  // ...but has nowhere to draw.
  EXPECT_TRUE(drawn.empty());
}

TEST_F(TextureCacheTest, GlyphsAreWhiteWithAlphaOnePixelInAndOnlyTheirCellsAreUploaded) {
  const Glyph a = MonoGlyph('A', 3), b = MonoGlyph('B', 5);
  const int font = Load(CellFont(16, {a, b}));
  ASSERT_NE(font, -1);
  const FontHandleData* data = LookupFontHandle(font);
  ASSERT_EQ(DrawWideTextToHandle(10, 20, u"AB", -1, 0x336699, font, 0, 0), 0);

  // One upload for the string's batch: the two cells of the first column.
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].x1, 0);
  EXPECT_EQ(uploads[0].y1, 0);
  EXPECT_EQ(uploads[0].x2, 16);
  EXPECT_EQ(uploads[0].y2, 32);
  const BASEIMAGE& cache = data->cache_image;
  ASSERT_EQ(cache.format.bytes_per_pixel, 2);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      uint16_t pixel;
      std::memcpy(&pixel, static_cast<const uint8_t*>(cache.pixels) + (1 + y) * cache.pitch + 2 * (1 + x), 2);
      const bool ink = (a.bitmap[y * a.pitch] >> (7 - x)) & 1;
      const uint32_t white = cache.format.red_mask | cache.format.green_mask | cache.format.blue_mask;
      EXPECT_EQ(pixel, ink ? white | cache.format.alpha_mask : white) << x << "," << y;
    }
  }
  // Each glyph is its cell's inner rectangle at the pen, in the text colour.
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].call, "part");
  EXPECT_EQ(drawn[0].values, (std::vector<float>{10 + 0, 20 + 2, 1, 1, 8, 8}));
  EXPECT_EQ(drawn[1].values, (std::vector<float>{10 + 9, 20 + 2, 1, 17, 8, 8}));
  EXPECT_EQ(drawn[0].graph, data->cache_graph);
  EXPECT_EQ(drawn[0].bright, 0x336699u);
  EXPECT_EQ(g_DrawSettings.brightColor, 0xFFFFFFu);  // The caller's colour is back.

  // Cached glyphs draw without another upload.
  ASSERT_EQ(DrawWideTextToHandle(10, 20, u"BA", -1, 0xFFFFFF, font, 0, 0), 0);
  EXPECT_EQ(uploads.size(), 1u);
}

TEST_F(TextureCacheTest, ACellWhoseUploadFailedIsUploadedBeforeTheNextString) {
  const int font = Load(CellFont(16, {MonoGlyph('A', 3), MonoGlyph('B', 5)}));
  ASSERT_NE(font, -1);
  const auto accept = g_D3D11BackEnd.BltBaseImageToGraph;
  g_D3D11BackEnd.BltBaseImageToGraph = [](const int*, int, int, int, const BASEIMAGE*, const BASEIMAGE*, int, int, int,
                                          int) { return -1; };
  (void)DrawWideTextToHandle(0, 0, u"A", -1, 0xFFFFFF, font, 0, 0);  // Drawn from a cell the texture lacks.
  EXPECT_TRUE(uploads.empty());
  g_D3D11BackEnd.BltBaseImageToGraph = accept;

  // The same string again, all cached: A's cell goes up first.
  ASSERT_EQ(DrawWideTextToHandle(0, 0, u"A", -1, 0xFFFFFF, font, 0, 0), 0);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].x1, 0);
  EXPECT_EQ(uploads[0].y1, 0);
  EXPECT_EQ(uploads[0].x2, 16);
  EXPECT_EQ(uploads[0].y2, 16);

  // Once up, nothing is sent again; a new glyph sends its own cell only.
  ASSERT_EQ(DrawWideTextToHandle(0, 0, u"AB", -1, 0xFFFFFF, font, 0, 0), 0);
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[1].y1, 16);
  EXPECT_EQ(uploads[1].y2, 32);
}

TEST_F(TextureCacheTest, EdgeFontsDrawEachGlyphsEdgeAndThenItsBody) {
  const int font = Load(CellFont(16, {MonoGlyph('A', 3), MonoGlyph('B', 5)}), 1);
  ASSERT_NE(font, -1);
  const FontHandleData* data = LookupFontHandle(font);
  ASSERT_EQ(data->font_type, 1);
  ASSERT_NE(data->edge_graph, -1);
  ASSERT_EQ(DrawWideTextToHandle(0, 0, u"AB", -1, 0xFFFFFF, font, 0xFF0000, 0), 0);
  ASSERT_EQ(drawn.size(), 4u);
  const int expected_graphs[] = {data->edge_graph, data->cache_graph, data->edge_graph, data->cache_graph};
  const uint32_t expected_bright[] = {0xFF0000, 0xFFFFFF, 0xFF0000, 0xFFFFFF};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(drawn[i].graph, expected_graphs[i]) << i;
    EXPECT_EQ(drawn[i].bright, expected_bright[i]) << i;
  }
  // The edge cells sit at the same place in the right half of the cache.
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[1].x1, uploads[0].x1 + data->cache_width);
  EXPECT_EQ(uploads[1].dest_x, uploads[0].dest_x + data->cache_width);
}

// A layout may draw only the edges or only the bodies; a blend graph set by the caller is off while each glyph
// draws and is set again, with its border values, afterwards.
TEST_F(TextureCacheTest, PassesDrawEdgesOrBodiesAndTheCallersBlendGraphWaits) {
  const int font = Load(CellFont(16, {MonoGlyph('A', 3), MonoGlyph('B', 5)}), 1);
  ASSERT_NE(font, -1);
  FontHandleData* data = LookupFontHandle(font);
  ASSERT_EQ(DrawWideTextToHandle(0, 0, u"AB", -1, 0xFFFFFF, font, 0xFF0000, 0), 0);  // Fills the cache.
  const int blend = data->cache_graph;
  ASSERT_EQ(SetBlendGraphWithParam(blend, 40, 70), 0);
  struct Case {
    int pass;
    std::vector<int> graphs;
  };
  const Case cases[] = {{0, {data->edge_graph, data->cache_graph, data->edge_graph, data->cache_graph}},
                        {1, {data->cache_graph, data->cache_graph}},
                        {2, {data->edge_graph, data->edge_graph}}};
  const MemImgRect area{0, 0, 640, 480};
  for (const Case& c : cases) {
    drawn.clear();
    TextLayoutRequest draw;
    draw.mode = 1;
    draw.text = u"AB";
    draw.colour = 0xFFFFFF;
    draw.edgeColour = 0xFF0000;
    draw.clip = &area;
    draw.font = data;
    draw.pass = c.pass;
    ASSERT_EQ(LayoutText(draw), 2 * (9 + 2));
    std::vector<int> graphs;
    for (const DrawnGlyph& g : drawn) {
      graphs.push_back(g.graph);
      EXPECT_EQ(g.blend_graph, -1) << c.pass;
      EXPECT_EQ(g.bright, g.graph == data->edge_graph ? 0xFF0000u : 0xFFFFFFu) << c.pass;
    }
    EXPECT_EQ(graphs, c.graphs) << c.pass;
    EXPECT_EQ(g_DrawSettings.blendGraph, blend);
    EXPECT_EQ(g_DrawSettings.blendGraphBorderParam, 40);
    EXPECT_EQ(g_DrawSettings.blendGraphBorderRange, 70);
  }
  EXPECT_EQ(SetBlendGraphWithParam(-1, 0, 0), 0);
}

TEST_F(TextureCacheTest, PositionsAndScalesChooseTheirDrawersWithTheCellMargin) {
  const Glyph a = MonoGlyph('A', 3);  // x offset 0, y offset 2, 8 x 8, advance 9.
  const int font = Load(CellFont(16, {a}));
  ASSERT_NE(font, -1);
  ASSERT_EQ(DrawExtendWideTextToHandleF(10.5f, 20.25f, 1.0, 1.0, u"AA", -1, 0xFFFFFF, font, 0, 0), 0);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].call, "part_stretched_f");
  EXPECT_EQ(drawn[0].values, (std::vector<float>{9.5f, 21.25f, 19.5f, 31.25f, 0, 0, 10, 10}));
  EXPECT_EQ(drawn[1].values, (std::vector<float>{18.5f, 21.25f, 28.5f, 31.25f, 0, 0, 10, 10}));
  drawn.clear();
  ASSERT_EQ(DrawExtendWideTextToHandle(10, 20, 2.0, 3.0, u"A", -1, 0xFFFFFF, font, 0, 0), 0);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].values, (std::vector<float>{8, 23, 28, 53, 0, 0, 10, 10}));
  EXPECT_EQ(GetExtendWideTextWidthToHandle(2.0, u"AA", -1, -1, font, 0), 36);
}

TEST_F(TextureCacheTest, TurnedTextDrawsEachCellWithItsMarginAsAQuad) {
  const int font = Load(CellFont(16, {MonoGlyph('A', 3)}));
  ASSERT_NE(font, -1);
  for (const int no_half_pixel : {1, 0}) {
    g_GraphicsDeviceCaps.noHalfPixelOffset = no_half_pixel;
    drawn.clear();
    ASSERT_EQ(DrawRotatedWideTextToHandle(10, 20, 1.0, 1.0, 0.0, 0.0, 0.0, 0xFFFFFF, font, 0, 0, u"AA", -1), 0);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].call, "quads");
    const float p = no_half_pixel ? 0.0f : -0.5f;
    const float u = 10.0f / 512;
    // The cell at (0, 0) with its margin: layout position (10, 22) less one pixel, 10 x 10 pixels.
    EXPECT_EQ(drawn[0].values, (std::vector<float>{9 + p, 21 + p, 0, 0, 19 + p, 21 + p, u, 0, 9 + p, 31 + p, 0, u,
                                                   19 + p, 31 + p, u, u}));
    EXPECT_EQ(drawn[1].values[0], 18 + p);  // The second one a whole advance on.
  }
}

TEST_F(TextureCacheTest, VerticalTextTurnsTheCacheAQuarterUnderANarrowedDrawArea) {
  const int font = Load(CellFont(16, {MonoGlyph('A', 3)}));
  ASSERT_NE(font, -1);
  static std::vector<std::vector<int>> areas;
  areas.clear();
  g_GlyphGraphDrawers.draw_quad_graph = [](float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                           float y4, int graph, int) {
    areas.push_back({g_DrawSettings.drawArea[0], g_DrawSettings.drawArea[1], g_DrawSettings.drawArea[2],
                     g_DrawSettings.drawArea[3]});
    return Record("quad", {x1, y1, x2, y2, x3, y3, x4, y4}, graph), 0;
  };
  ASSERT_EQ(DrawWideTextToHandle(100, 10, u"A\nA", -1, 0xFFFFFF, font, 0, 1), 0);
  ASSERT_EQ(drawn.size(), 2u);
  // First line: xg = 100 + 16 - 2 = 114, yg = 10; the whole 512 x 512 cache turned about the glyph's cell.
  EXPECT_EQ(drawn[0].values, (std::vector<float>{115, 9, 115, 521, -397, 521, -397, 9}));
  EXPECT_EQ(areas[0], (std::vector<int>{105, 10, 115, 18}));
  // The second line, one line height (16) to the left.
  EXPECT_EQ(areas[1], (std::vector<int>{89, 10, 99, 18}));
  EXPECT_EQ(g_DrawSettings.drawArea[0], 0);
  EXPECT_EQ(g_DrawSettings.drawArea[2], 640);
}

TEST_F(TextureCacheTest, ALostCacheTextureIsMadeAgainAndRefilled) {
  const int font = Load(CellFont(16, {MonoGlyph('A', 3)}));
  ASSERT_NE(font, -1);
  FontHandleData* data = LookupFontHandle(font);
  ASSERT_EQ(DrawWideTextToHandle(0, 0, u"A", -1, 0xFFFFFF, font, 0, 0), 0);
  ASSERT_EQ(DeleteGraphHandle(data->cache_graph), 0);
  EXPECT_EQ(data->texture_needs_creation, 1);
  uploads.clear();
  drawn.clear();
  ASSERT_EQ(DrawWideTextToHandle(0, 0, u"A", -1, 0xFFFFFF, font, 0, 0), 0);
  EXPECT_EQ(data->texture_needs_creation, 0);
  EXPECT_EQ(uploads.size(), 1u);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].graph, data->cache_graph);
  EXPECT_EQ(CheckFontHandleValid(font), 1);
}

TEST_F(TextureCacheTest, WithoutNativeSubtractionTextIsAddedBetweenInvertingPasses) {
  const int font = Load(CellFont(16, {MonoGlyph('A', 3)}));
  ASSERT_NE(font, -1);
  g_GraphicsDeviceCaps.blendOperationSupported = 0;
  ASSERT_EQ(SetBlendMode(kBlendSub, 255), 0);
  ASSERT_EQ(DrawWideTextToHandle(0, 0, u"AA", -1, 0xFFFFFF, font, 0, 0), 0);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].blend_mode, kBlendAddForSub);
  EXPECT_EQ(drawn[1].blend_mode, kBlendAddForSub);
  EXPECT_EQ(g_DrawSettings.blendMode, kBlendSub);
  g_GraphicsDeviceCaps.blendOperationSupported = 1;
  drawn.clear();
  ASSERT_EQ(DrawWideTextToHandle(0, 0, u"A", -1, 0xFFFFFF, font, 0, 0), 0);
  EXPECT_EQ(drawn[0].blend_mode, kBlendSub);
  EXPECT_EQ(SetBlendMode(kBlendNone, 255), 0);
}

TEST_F(TextureCacheTest, AnOversizeGlyphStaysInsideItsTextureCell) {
  const int font = Load(CellFont(16));
  ASSERT_NE(font, -1);
  FontHandleData* data = LookupFontHandle(font);
  std::vector<uint8_t> ink(64 * 8, 0xFF);  // 64 x 64 pixels of one bit each.
  ASSERT_EQ(RenderGlyphToCache(data, &data->slots[0], 'X', 0, 0, kGlyphKindMono, ink.data(), 64, 64, 8, 0, 0, 10), 0);
  EXPECT_EQ(data->slots[0].width, 14);
  EXPECT_EQ(data->slots[0].height, 14);
  const BASEIMAGE& cache = data->cache_image;
  auto alpha = [&](int x, int y) {
    uint16_t pixel;
    std::memcpy(&pixel, static_cast<const uint8_t*>(cache.pixels) + y * cache.pitch + 2 * x, 2);
    return pixel & cache.format.alpha_mask;
  };
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(alpha(15, i), 0u) << "the cell's last column is its margin";
    EXPECT_EQ(alpha(i, 15), 0u) << "the cell's last row is its margin";
    EXPECT_EQ(alpha(16 + i, i), 0u) << "the next column of cells";
    EXPECT_EQ(alpha(i, 16 + i % 16), 0u) << "the next cell down";
  }
  EXPECT_NE(alpha(14, 14), 0u);
}

TEST_F(TextureCacheTest, EveryFontTypeFillsItsTextureCellUpToItsPeak) {
  // Smooth glyphs of 65 levels peak at (64 - 1) x 4; sixteen-fold super-sampling and full edge-font bodies reach
  // 255; plain types have one alpha bit.
  struct Case {
    int type;
    uint32_t peak;  // 0: the one-bit alpha.
  };
  const Case cases[] = {{0, 0},    {1, 0},    {2, 252},  {3, 255},  {18, 252},
                        {19, 255}, {34, 252}, {35, 255}, {50, 255}, {51, 255}};
  for (const Case& c : cases) {
    FontCreateSettings settings;
    FillFontCreateSettings(&settings);
    const int font = CreateFontHandleWide(&settings, u"VL Gothic", 32, 6, c.type, -1, 1, 0, -1, 0);
    ASSERT_NE(font, -1);
    const FontHandleData* data = LookupFontHandle(font);
    ASSERT_EQ(data->cache_depth, c.peak ? 32 : 16) << c.type;
    ASSERT_EQ(DrawWideTextToHandle(0, 0, u"■", -1, 0xFFFFFF, font, 0, 0), 0);
    const BASEIMAGE& cache = data->cache_image;
    const int bytes = cache.format.bytes_per_pixel;
    uint32_t highest = 0;
    for (int y = 0; y < data->base.cell_width; ++y) {
      for (int x = 0; x < data->base.cell_width; ++x) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, static_cast<const uint8_t*>(cache.pixels) + y * cache.pitch + bytes * x, bytes);
        highest = std::max(highest, (pixel & cache.format.alpha_mask) >> cache.format.alpha_shift);
      }
    }
    EXPECT_EQ(highest, c.peak ? c.peak : 1u) << c.type;
    // A font already gone needs no deleting.
    (void)DeleteFontToHandle(font);
  }
}

TEST_F(TextureCacheTest, WithoutADeviceTextureFontsNeitherDrawNorMeasure) {
  const int font = Load(CellFont(16, {MonoGlyph('A', 3)}));
  ASSERT_NE(font, -1);
  g_D3D11BackEnd.IsDeviceCreated = [] { return 0; };
  EXPECT_EQ(GetWideTextWidthToHandle(u"A", -1, -1, font, 0), -1);
  // A line that cannot be drawn leaves the rest as it is.
  (void)DrawWideTextToHandle(0, 0, u"A", -1, 0xFFFFFF, font, 0, 0);
  EXPECT_TRUE(drawn.empty());
}

// A font made by a loader thread's job makes its cache texture as a loader thread does: the back end is told so,
// and hands the device work to the main thread.
TEST_F(TextureCacheTest, AFontMadeByALoaderThreadMakesItsCacheTextureAsALoaderThread) {
  static std::atomic<int> made{0}, made_as_main{0};
  made = made_as_main = 0;
  g_D3D11BackEnd.CreateOrigTexture = [](GRAPHORIG*, int async) {
    ++made;
    if (!async) ++made_as_main;
    return 0;
  };
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(StartASyncLoadThreads(1), 0);
  FontCreateSettings settings;
  FillFontCreateSettings(&settings);
  const Bytes file = CellFont(16, {MonoGlyph('A', 3)});
  const int from_file = CreateFontFromDataFile(&settings, file.data(), static_cast<int>(file.size()), -1, -1, 1);
  const int from_face = CreateFontHandleWide(&settings, u"VL Gothic", 16, 6, 0, -1, -1, 0, -1, 1);
  for (const int font : {from_file, from_face}) {
    ASSERT_NE(font, -1);
    // Waited for without running the job here: it is the loader thread's.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (IsHandleASyncLoading(font) == 1 && std::chrono::steady_clock::now() < limit) {
      (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
      SleepMilliSeconds(1);
    }
    EXPECT_EQ(GetFontTextureCacheFlag(font), 1);
  }
  EXPECT_EQ(made, 2);
  EXPECT_EQ(made_as_main, 0);
  EXPECT_EQ(CloseASyncLoadThreads(), 0);
  EXPECT_EQ(TermASyncLoad(), 0);
}

}  // namespace
}  // namespace ReZev
