#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "font_file_builder.h"
#include "library/base/async_load.h"
#include "library/base/handle.h"
#include "library/base/memory.h"
#include "library/base/traced_lock.h"
#include "library/font/font_handle.h"
#include "library/font/font_state.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/system/library.h"
#include "library/text/char_code.h"
#include "platform/glyphs/glyph_source.h"
#include "support/hang_guard.h"

namespace ReZev {
namespace {

using namespace ReZev::font_files;

struct Image {
  MEMIMG view{};
  Image() { EXPECT_EQ(MemImg_Initialize(&view, 64, 32, -1, 0, 1, 0, 0, 0, nullptr), 0); }
  ~Image() { MemImg_Terminate(&view); }
  uint32_t At(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, view.Pixels + y * view.Store->Pitch + 4 * x, 4);
    return v;
  }
};

class FontDataFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MemImg_InitializeManager(), 0);
    const MemImgRect all{0, 0, 64, 32};
    (void)MemImg_SetDrawArea(&all);     // A store: always 0.
    (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
    (void)MemImg_SetBright(0xFFFFFF);   // A store: always 0.
    ASSERT_EQ(InitializeFonts(), 0);
    FillFontCreateSettings(&settings_);
  }
  void TearDown() override { (void)TerminateFonts(); }  // Fails only when never started.
  int Load(const Bytes& file) {
    return CreateFontFromDataFile(&settings_, file.data(), static_cast<int>(file.size()), -1, -1, 0);
  }
  static void ExpectGlyphAt(const Image& image, const Glyph& g, int x, int y) {
    for (int row = 0; row < g.height; ++row) {
      for (int column = 0; column < g.width; ++column) {
        const bool ink = (g.bitmap[row * g.pitch + column / 8] >> (7 - column % 8)) & 1;
        EXPECT_EQ(image.At(x + g.x_offset + column, y + g.y_offset + row), ink ? 0xFFFFFFu : 0u)
            << "code " << g.code << " at " << column << "," << row;
      }
    }
  }
  FontCreateSettings settings_{};
};

TEST_F(FontDataFileTest, GlyphsAreDrawnFromTheirRecordsRawOrPacked) {
  FontFile file;
  Glyph packed = MonoGlyph('B', 0x24);
  packed.packed = true;
  file.glyphs = {MonoGlyph('A', 0x18), packed};
  const int font = Load(file.Build());
  ASSERT_NE(font, -1);
  EXPECT_EQ(GetFontTextureCacheFlag(font), 0);
  Image image;
  ASSERT_EQ(DrawWideTextToImage(&image.view, 1, 3, u"AB", -1, 0xFFFFFF, font, 0, 0), 0);
  ExpectGlyphAt(image, file.glyphs[0], 1, 3);
  ExpectGlyphAt(image, file.glyphs[1], 1 + 9, 3);
  EXPECT_EQ(GetWideTextWidthToHandle(u"ABZ", -1, -1, font, 0), 18);  // Z has no record: no advance.
}

TEST_F(FontDataFileTest, DuplicateCodesTakeTheLaterBasicRecordAndTheEarlierLargeOne) {
  FontFile file;
  file.glyphs = {MonoGlyph('A', 0x11, 5), MonoGlyph('A', 0x22, 7), MonoGlyph(0x20000, 0x33, 11),
                 MonoGlyph(0x20000, 0x44, 13)};
  const int font = Load(file.Build());
  ASSERT_NE(font, -1);
  EXPECT_EQ(GetWideTextWidthToHandle(u"A", -1, -1, font, 0), 7);
  EXPECT_EQ(GetWideTextWidthToHandle(u"\U00020000", -1, -1, font, 0), 11);
  EXPECT_EQ(GetWideTextWidthToHandle(u"A\U000E0100", -1, -1, font, 0), 0);  // A variant is never supplied.
}

// Four- and eight-bit files make smoothed fonts (of types 18 and 34, with an edge 19 and 35) whose cells keep 16
// levels: 4-bit values as they are, 8-bit values as 16 v / 255 levels less one. With an edge, a pixel's edge level
// is the highest body level within the edge's reach, and its alpha 16 b + (15 - b) e (255 for a full body).
TEST_F(FontDataFileTest, GreyFilesMakeSmoothFontsThatKeepTheirLevels) {
  struct Case {
    uint8_t kind;
    int edge, type;
    Bytes row;
    uint16_t width;
    std::vector<uint32_t> alpha;  // Of each pixel, written into an alpha image.
  };
  const Case cases[] = {
      {1, -1, 18, {0x01, 0x7F}, 4, {0, 16, 112, 240}},
      {1, 1, 19, {0x01, 0x7F}, 4, {16, 16 + 14 * 7, 7 * 16 + 8 * 15, 255}},
      {2, -1, 34, {0, 15, 16, 128, 255}, 5, {0, 0, 0, 112, 240}},
      {2, 2, 35, {0, 15, 16, 128, 255}, 5, {0, 7 * 16, 15 * 16, 7 * 16 + 8 * 15, 255}},
  };
  for (const Case& c : cases) {
    FontFile file;
    file.kind = c.kind;
    Bytes bitmap = c.row;
    bitmap.resize(8, 0);
    file.glyphs = {Glyph{'A', 0, 0, 9, c.width, 1, 8, bitmap}};
    const Bytes bytes = file.Build();
    const int font = CreateFontFromDataFile(&settings_, bytes.data(), static_cast<int>(bytes.size()), c.edge, -1, 0);
    ASSERT_NE(font, -1) << c.type;
    int type = -1, edge = -1;
    ASSERT_EQ(GetFontState(nullptr, nullptr, nullptr, font, &type, nullptr, &edge, nullptr), 0);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(edge, std::max(c.edge, 0)) << c.type;
    MEMIMG image{};
    ASSERT_EQ(MemImg_Initialize(&image, 32, 32, -1, 0, 1, 0, 1, 0, nullptr), 0);
    MemImg_Clear(&image, nullptr, 0);
    const MemImgRect clip{0, 0, 32, 32};
    TextLayoutRequest draw;
    draw.mode = 1;
    draw.text = u"A";
    draw.colour = 0xFFFFFF;
    draw.destImage = &image;
    draw.clip = &clip;
    draw.font = LookupFontHandle(font);
    ASSERT_EQ(LayoutText(draw), 9 + 2 * std::max(c.edge, 0));
    const int inset = std::max(c.edge, 0);  // The edge surrounds the body.
    for (size_t x = 0; x < c.alpha.size(); ++x) {
      const uint8_t* p = image.Pixels + inset * image.Store->Pitch + 4 * (inset + x);
      EXPECT_EQ(p[3], c.alpha[x]) << c.type << " pixel " << x;
    }
    MemImg_Terminate(&image);
  }
}

// Codes above U+FFFF are found through a list of at most 1,024: past that the oldest leaves the list, while its
// cell stays until the ring reaches it, and it is rendered again into a new slot when it is asked for.
TEST_F(FontDataFileTest, TheListOfLargeCodesDropsItsOldest) {
  constexpr int kCodes = 1030;
  FontFile file;
  for (int i = 0; i < kCodes; ++i) file.glyphs.push_back(Glyph{0x20000u + i, 0, 0, 3, 0, 0, 0, {}});
  ASSERT_EQ(SetFontCacheCapacity(2024), 0);
  FillFontCreateSettings(&settings_);
  const int font = Load(file.Build());
  ASSERT_NE(font, -1);
  FontHandleData* data = LookupFontHandle(font);
  auto width_of = [&](int i) {
    const char32_t code = 0x20000 + i;
    const char16_t units[] = {static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)),
                              static_cast<char16_t>(0xDC00 + (code & 0x3FF)), 0};
    return GetWideTextWidthToHandle(units, -1, -1, font, 0);
  };
  for (int i = 0; i < kCodes; ++i) ASSERT_EQ(width_of(i), 3) << i;
  EXPECT_EQ(data->list_count, 1024);
  EXPECT_EQ(data->ring_index, kCodes);
  EXPECT_EQ(data->slots[0].code, 0x20000u);  // Its cell is still there, out of the list.
  EXPECT_EQ(data->slots[0].in_use, 0);
  EXPECT_EQ(width_of(kCodes - 1), 3);  // Still listed: found, not rendered again.
  EXPECT_EQ(data->ring_index, kCodes);
  EXPECT_EQ(width_of(0), 3);
  EXPECT_EQ(data->ring_index, kCodes + 1);
  EXPECT_EQ(data->slots[kCodes].code, 0x20000u);
  // The creation settings always take the value.
  (void)SetFontCacheCapacity(0);
}

// Text in a code of four-byte units becomes UTF-16 in a buffer of two units for each of them, so that characters
// beyond the basic plane are measured whole, in the local buffer of short texts and the allocated one of long ones.
TEST_F(FontDataFileTest, FourByteTextBeyondTheBasicPlaneIsMeasuredWhole) {
  FontFile file;
  file.glyphs = {MonoGlyph(0x20000, 1)};
  const int font = Load(file.Build());
  ASSERT_NE(font, -1);
  ASSERT_EQ(SetFontTextCode(kCharCodeUtf32Le, font), 0);
  for (const int count : {300, 1000}) {
    const std::u32string text(static_cast<size_t>(count), U'\U00020000');
    const auto* bytes = reinterpret_cast<const char*>(text.c_str());
    EXPECT_EQ(GetTextWidthToHandle(bytes, -1, font, 0), 9 * count) << count;
    EXPECT_EQ(GetTextWidthToHandle(bytes, count, font, 0), 9 * count) << count;
  }
}

TEST_F(FontDataFileTest, KerningComesFromTheFileAndOlderFilesHaveNone) {
  FontFile file;
  file.glyphs = {MonoGlyph('A', 1), MonoGlyph('V', 2)};
  file.kerning = {{'A', 'V', -3, 0}};
  const int font = Load(file.Build());
  ASSERT_NE(font, -1);
  EXPECT_EQ(GetWideTextWidthToHandle(u"AVA", -1, -1, font, 0), 27 - 3);
  file.version = 0;
  file.kerning.clear();
  const int old = Load(file.Build());
  ASSERT_NE(old, -1);
  EXPECT_EQ(GetWideTextWidthToHandle(u"AVA", -1, -1, old, 0), 27);
  file.version = 2;
  EXPECT_EQ(Load(file.Build()), -1);
  // Amounts that add up past any screen are held at a distance that stays countable.
  file.version = 1;
  file.kerning = {{'A', 'A', 0x7FFFFFFF, 0}};
  const int wild = Load(file.Build());
  ASSERT_NE(wild, -1);
  EXPECT_EQ(GetWideTextWidthToHandle(u"AAAA", -1, -1, wild, 0), 1 << 30);
  Image image;
  EXPECT_EQ(DrawWideTextToImage(&image.view, 0, 0, u"AAAA", -1, 0xFFFFFF, wild, 0, 0), 0);
}

TEST_F(FontDataFileTest, KerningPairsAreFoundWhereverAFileListsThem) {
  // Out of order, as a file may hold them: each pair is found by its first character, through the glyph's run and,
  // for a code the file has no glyph for, through the table itself.
  FontFile file;
  file.glyphs = {MonoGlyph('A', 1), MonoGlyph('B', 2), MonoGlyph('V', 3)};
  file.kerning = {{'V', 'B', -5, 0}, {'X', 'A', -2, 0}, {'A', 'V', -3, 0}, {'B', 'A', -1, 0}};
  const int font = Load(file.Build());
  ASSERT_NE(font, -1);
  const struct {
    const char16_t* text;
    int width;
  } cases[] = {{u"AV", 18 - 3}, {u"VB", 18 - 5}, {u"BA", 18 - 1}, {u"AVBA", 36 - 3 - 5 - 1}};
  for (const auto& c : cases)
    EXPECT_EQ(GetWideTextWidthToHandle(c.text, -1, -1, font, 0), c.width) << static_cast<int>(c.text[0]);
  // 'X' has no glyph: its pair is looked up in the table itself.
  EXPECT_EQ(GetWideTextWidthToHandle(u"XA", -1, -1, font, 0), GetWideTextWidthToHandle(u"X", -1, -1, font, 0) + 9 - 2);
}

// A glyph keeps its advance in 16 bits: a file's advance that the edge widens past them is held at the largest step,
// never wrapped round into a step backwards.
TEST_F(FontDataFileTest, AnAdvanceTheEdgeWidensPastSixteenBitsIsHeldThere) {
  FontFile file;
  file.glyphs = {MonoGlyph('A', 1, 32767), MonoGlyph('B', 2, -32768)};
  const Bytes image = file.Build();
  const int font = CreateFontFromDataFile(&settings_, image.data(), static_cast<int>(image.size()), 1, -1, 0);
  ASSERT_NE(font, -1);
  EXPECT_EQ(GetWideTextWidthToHandle(u"A", -1, -1, font, 0), 32767);
  EXPECT_EQ(GetWideTextWidthToHandle(u"AA", -1, -1, font, 0), 2 * 32767);
  EXPECT_EQ(GetWideTextWidthToHandle(u"AB", -1, -1, font, 0), 32767);  // -32768 + 2 for the edge.
}

TEST_F(FontDataFileTest, DamagedFilesAreRefused) {
  FontFile good;
  good.glyphs = {MonoGlyph('A', 1)};
  const Bytes intact = good.Build();
  struct Case {
    const char* what;
    Bytes file;
  };
  std::vector<Case> cases;
  cases.push_back({"truncated head", Bytes(intact.begin(), intact.begin() + 20)});
  cases.push_back({"truncated block", Bytes(intact.begin(), intact.begin() + 40)});
  Bytes magic = intact;
  magic[0] = 'X';
  cases.push_back({"magic", magic});
  FontFile many = good;
  many.record_count_override = 0x10000000;
  cases.push_back({"record count", many.Build()});
  Bytes bitmaps_past = intact;
  Put32(bitmaps_past, 8, 0xFFFFFF00u);
  cases.push_back({"bitmap offset", bitmaps_past});
  FontFile kerning = good;
  kerning.kerning = {{'A', 'A', 1, 0}};
  kerning.kerning_count_override = 0x01000000;
  cases.push_back({"kerning count", kerning.Build()});
  FontFile huge = good;
  huge.cell_width = 52692;  // A cell no cache can hold.
  cases.push_back({"cell width", huge.Build()});
  FontFile no_cell = good;
  no_cell.height = no_cell.cell_width = 0;
  cases.push_back({"no cell", no_cell.Build()});
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFontFromDataFile(&settings_, c.file.data(), static_cast<int>(c.file.size()), -1, -1, 0), -1)
        << c.what;
  }
  EXPECT_EQ(CreateFontFromDataFile(&settings_, nullptr, 10, -1, -1, 0), -1);
}

// The cell is as large as the wider of the cell width and the height, so a file that gives only one of them holds
// its glyphs and draws them.
TEST_F(FontDataFileTest, AFileThatGivesOnlyItsHeightOrOnlyItsCellWidthDraws) {
  for (const auto& [height, cell_width] : {std::pair<uint16_t, uint16_t>{16, 0}, {0, 8}}) {
    FontFile file;
    file.height = height;
    file.cell_width = cell_width;
    file.glyphs = {MonoGlyph('A', 0x18)};
    const int font = Load(file.Build());
    ASSERT_NE(font, -1) << height << "/" << cell_width;
    Image image;
    ASSERT_EQ(DrawWideTextToImage(&image.view, 1, 3, u"A", -1, 0xFFFFFF, font, 0, 0), 0);
    ExpectGlyphAt(image, file.glyphs[0], 1, 3);
    EXPECT_EQ(GetWideTextWidthToHandle(u"AA", -1, -1, font, 0), 18);
  }
}

// A software cache holds the wanted number of glyphs, at most 2,024, or by itself 327,680 pixels of cells and at
// least 20.
TEST_F(FontDataFileTest, TheSoftwareCacheHoldsTheWantedCountOrAFixedArea) {
  struct Case {
    uint16_t cell;
    int wanted, capacity;
  };
  for (const Case c : {Case{64, 0, 80}, Case{200, 0, 20}, Case{16, 0, 1280}, Case{16, 250, 250}, Case{8, 5000, 2024}}) {
    FontFile file;
    file.height = c.cell;
    file.cell_width = c.cell;
    file.glyphs = {MonoGlyph('A', 1)};
    ASSERT_EQ(SetFontCacheCapacity(c.wanted), 0);
    FillFontCreateSettings(&settings_);
    const int font = Load(file.Build());
    ASSERT_NE(font, -1) << c.cell;
    const FontHandleData* data = LookupFontHandle(font);
    EXPECT_EQ(data->capacity, c.capacity) << c.cell << "/" << c.wanted;
    EXPECT_EQ(data->base.cell_width, c.cell);
    EXPECT_EQ(GetWideTextWidthToHandle(u"AA", -1, -1, font, 0), 18);
  }
  // The creation settings always take the value.
  (void)SetFontCacheCapacity(0);
  FillFontCreateSettings(&settings_);

  // The 20, or a wanted count, are no more than the screen shows, in glyphs half a cell wide: on 640 x 480 a
  // 200-pixel cell still keeps 20, a 1,024-pixel one 2.
  g_GraphicsSystem.screenWidth = 640;
  g_GraphicsSystem.screenHeight = 480;
  for (const Case c : {Case{200, 0, 20}, Case{1024, 0, 2}, Case{1024, 250, 2}, Case{16, 250, 250}}) {
    ASSERT_EQ(SetFontCacheCapacity(c.wanted), 0);
    FillFontCreateSettings(&settings_);
    FontFile file;
    file.height = c.cell;
    file.cell_width = c.cell;
    const int font = Load(file.Build());
    ASSERT_NE(font, -1) << c.cell;
    EXPECT_EQ(LookupFontHandle(font)->capacity, c.capacity) << c.cell << "/" << c.wanted;
  }
  (void)SetFontCacheCapacity(0);  // The creation settings always take the value.
  FillFontCreateSettings(&settings_);
  g_GraphicsSystem.screenWidth = g_GraphicsSystem.screenHeight = 0;
}

TEST_F(FontDataFileTest, AGlyphWhoseBitmapLiesOutsideTheFileIsNotDrawn) {
  struct Case {
    const char* what;
    Glyph glyph;
    uint32_t unpack_size;
  };
  Glyph far = MonoGlyph('A', 1);
  far.height = 60000;  // Rows past the end of the file.
  Glyph narrow = MonoGlyph('A', 1);
  narrow.width = 200;  // Rows wider than the pitch.
  Glyph packed = MonoGlyph('A', 1);
  packed.packed = true;
  const Case cases[] = {{"rows past the end", far, 0}, {"pitch", narrow, 0}, {"unpack size", packed, 4}};
  for (const Case& c : cases) {
    FontFile file;
    file.glyphs = {c.glyph};
    file.unpack_size_override = c.unpack_size;
    const int font = Load(file.Build());
    ASSERT_NE(font, -1) << c.what;
    Image image;
    EXPECT_EQ(GetWideTextWidthToHandle(u"A", -1, -1, font, 0), 0) << c.what;
    EXPECT_EQ(DrawWideTextToImage(&image.view, 0, 0, u"A", -1, 0xFFFFFF, font, 0, 0), 0);
  }
}

TEST_F(FontDataFileTest, RestoreRebuildsADataFileFontFromItsCopy) {
  FontFile file;
  file.glyphs = {MonoGlyph('A', 0x18)};
  Bytes bytes = file.Build();
  const int font = Load(bytes);
  ASSERT_NE(font, -1);
  std::fill(bytes.begin(), bytes.end(), 0);  // The caller's image may go once the font is made.
  ASSERT_EQ(RestoreAllFonts(), 0);
  ASSERT_EQ(CheckFontHandleValid(font), 1);
  Image image;
  ASSERT_EQ(DrawWideTextToImage(&image.view, 0, 0, u"A", -1, 0xFFFFFF, font, 0, 0), 0);
  ExpectGlyphAt(image, file.glyphs[0], 0, 0);
}

}  // namespace
}  // namespace ReZev

namespace ReZev {
namespace {

TEST_F(FontDataFileTest, AnOverstatedUnpackSizeCostsOnlyWhatTheGlyphsNeed) {
  FontFile file;
  Glyph packed = MonoGlyph('A', 0x5A);
  packed.packed = true;
  file.glyphs = {packed};
  file.unpack_size_override = 0xFFFFFFF0u;
  const int font = Load(file.Build());
  ASSERT_NE(font, -1);
  EXPECT_EQ(LookupFontHandle(font)->unpack_size, packed.bitmap.size());
  Image image;
  ASSERT_EQ(DrawWideTextToImage(&image.view, 0, 0, u"A", -1, 0xFFFFFF, font, 0, 0), 0);
  ExpectGlyphAt(image, packed, 0, 0);
}

}  // namespace
}  // namespace ReZev

namespace ReZev {
namespace {

TEST_F(FontDataFileTest, FontsAreMadeByLoaderThreadsWhenAsked) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(StartASyncLoadThreads(2), 0);
  FontFile file;
  file.glyphs = {MonoGlyph('A', 3, 11)};
  const Bytes good = file.Build();
  Bytes damaged = good;
  damaged[0] = 'X';
  const int from_file = CreateFontFromDataFile(&settings_, good.data(), static_cast<int>(good.size()), -1, -1, 1);
  const int from_face = CreateFontHandleWide(&settings_, u"VL Gothic", 20, 6, 0, -1, -1, 0, -1, 1);
  const int refused = CreateFontFromDataFile(&settings_, damaged.data(), static_cast<int>(damaged.size()), -1, -1, 1);
  ASSERT_NE(from_file, -1);
  ASSERT_NE(from_face, -1);
  ASSERT_NE(refused, -1);  // Known bad only once its job has run.
  // Using a font waits for its job.
  EXPECT_EQ(GetWideTextWidthToHandle(u"AA", -1, -1, from_file, 0), 22);
  EXPECT_EQ(GetFontSizeToHandle(from_face), 20);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (IsHandleASyncLoading(refused) == 1 && std::chrono::steady_clock::now() < limit) {
    (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
    SleepMilliSeconds(1);
  }
  EXPECT_EQ(CheckFontHandleValid(refused), 0);
  EXPECT_EQ(CheckFontHandleValid(from_file), 1);

  // A font made by name follows the library's loading setting: its face is opened where the font is set up, which
  // the notice of a replaced name tells.
  static std::thread::id opened_on;
  platform::glyphs::SetSubstituteNotice([](const char*, const char*) { opened_on = std::this_thread::get_id(); });
  ASSERT_EQ(SetApiCharCode(kCharCodeUtf8), 0);
  for (const int async : {1, 0}) {
    ASSERT_EQ(SetASyncLoadEnabled(async), 0);
    opened_on = {};
    const std::string name = "Not Installed Anywhere " + std::to_string(async);
    const int font = CreateFontHandleFromName(name.c_str(), 18, -1, 0, -1, -1, 0, -1);
    ASSERT_NE(font, -1);
    EXPECT_EQ(GetFontSizeToHandle(font), 18);
    EXPECT_NE(opened_on, std::thread::id{});
    EXPECT_EQ(opened_on == std::this_thread::get_id(), async == 0) << async;
  }
  platform::glyphs::SetSubstituteNotice(nullptr);
  EXPECT_EQ(CloseASyncLoadThreads(), 0);
  EXPECT_EQ(TermASyncLoad(), 0);
}

std::atomic<int> g_LoadingFont{-1}, g_SizeSeenOnLoader{0};
std::atomic<bool> g_LookedUp{false};

void SizeOfTheLoadingFont(ASyncLoadJob*) {
  while (g_LoadingFont == -1) std::this_thread::yield();
  g_SizeSeenOnLoader = GetFontSizeToHandle(g_LoadingFont);
  g_LookedUp = true;
}

// The only loader thread is busy with a job that uses a font whose own load is queued behind it: the job finishes
// that load itself rather than taking a font that is only loading for a bad one.
TEST_F(FontDataFileTest, AJobUsingAFontStillQueuedLoadsItThere) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(StartASyncLoadThreads(1), 0);
  ASyncLoadJob* job = AllocASyncLoadJob(0);
  ASSERT_NE(job, nullptr);
  job->function = SizeOfTheLoadingFont;
  ASSERT_GE(AddASyncLoadJob(job), 0);
  FontFile file;
  file.glyphs = {MonoGlyph('A', 3, 11)};
  const Bytes image = file.Build();
  const int font = CreateFontFromDataFile(&settings_, image.data(), static_cast<int>(image.size()), -1, -1, 1);
  ASSERT_NE(font, -1);
  g_LoadingFont = font;
  while (!g_LookedUp) (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
  EXPECT_EQ(g_SizeSeenOnLoader, GetFontSizeToHandle(font));
  EXPECT_GT(g_SizeSeenOnLoader, 0);
  EXPECT_EQ(CloseASyncLoadThreads(), 0);
  EXPECT_EQ(TermASyncLoad(), 0);
}

void Never(ASyncLoadJob*) {}

TEST_F(FontDataFileTest, AFontWhoseJobCannotBeQueuedIsRefusedAndLeavesNoHandle) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);  // No threads: every job stays queued.
  for (int i = 0; i < kASyncLoadJobCapacity; ++i) {
    ASyncLoadJob* job = AllocASyncLoadJob(0);
    job->function = Never;
    ASSERT_GE(AddASyncLoadJob(job), 0);
  }
  const std::vector<HandleValue> before = ListHandlesOfType(kHandleTypeFont);
  FontFile file;
  file.glyphs = {MonoGlyph('A', 3, 11)};
  static Bytes image;
  image = file.Build();
  static FontCreateSettings settings;
  settings = settings_;
  static std::atomic<int> from_file{0}, from_face{0};
  // The refusal must not wait for a load that was never queued.
  EXPECT_TRUE(test::ReturnsWithin(std::chrono::seconds(10), [] {
    from_file = CreateFontFromDataFile(&settings, image.data(), static_cast<int>(image.size()), -1, -1, 1);
    from_face = CreateFontHandleWide(&settings, u"VL Gothic", 20, 6, 0, -1, -1, 0, -1, 1);
  }));
  EXPECT_EQ(from_file, -1);
  EXPECT_EQ(from_face, -1);
  EXPECT_EQ(ListHandlesOfType(kHandleTypeFont), before);
  for (int i = 0; i < kASyncLoadJobCapacity; ++i) (void)DeleteASyncLoadJob(i, 0);  // clean-up
  EXPECT_EQ(TermASyncLoad(), 0);
}

}  // namespace
}  // namespace ReZev

namespace ReZev {
namespace {

// Layout in exact numbers: every glyph advances 9, the cell is 16 high and has no trim.
TEST_F(FontDataFileTest, LinesStepByTheLineHeightAndTheLastLineByTheCellHeight) {
  FontFile file;
  file.glyphs = {MonoGlyph('A', 1), MonoGlyph('B', 2), MonoGlyph('C', 3)};
  const int font = Load(file.Build());
  ASSERT_NE(font, -1);
  struct Case {
    const char16_t* text;
    int vertical, line_spacing;
    int width, height, lines;
  };
  const Case cases[] = {
      {u"AB\nC", 0, -1, 18, 32, 2}, {u"AB\n", 0, -1, 18, 32, 2}, {u"", 0, -1, 0, 0, 0},
      {u"AB\nC", 1, -1, 32, 18, 2}, {u"A\tB", 0, -1, 18, 16, 1}, {u"AB\nC", 0, 20, 18, 36, 2},  // Spacing stays.
  };
  for (const Case& c : cases) {
    if (c.line_spacing >= 0) {
      ASSERT_EQ(SetFontLineSpacing(c.line_spacing, font), 0);
    }
    int size[2] = {-1, -1}, lines = -1, count = -1;
    TextLayoutRequest measure;
    measure.font = LookupFontHandle(font);
    measure.text = c.text;
    measure.vertical = c.vertical;
    measure.sizeOut = size;
    measure.lineCountOut = &lines;
    measure.charCountOut = &count;
    const int at = static_cast<int>(&c - cases);
    EXPECT_EQ(LayoutText(measure), c.vertical ? c.height : c.width) << at;  // The widest line.
    EXPECT_EQ(size[0], c.width) << at;
    EXPECT_EQ(size[1], c.height) << at;
    if (c.text[0]) {
      EXPECT_EQ(lines, c.lines) << at;
    }
  }
  // Each character's record: its bytes and its box before its own advance.
  TextCharInfo info[4] = {};
  int count = 0;
  TextLayoutRequest measure;
  measure.font = LookupFontHandle(font);
  measure.text = u"A\nB";
  measure.x = 5;
  measure.y = 7;
  measure.charInfoOut = info;
  measure.charInfoCapacity = 4;
  measure.charCountOut = &count;
  // Only measures and draws; a failure leaves nothing drawn.
  (void)LayoutText(measure);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::string(info[0].bytes, info[0].byteCount), "A");
  EXPECT_EQ(info[2].x, 5.0f);
  EXPECT_EQ(info[2].y, 7.0f + 20);
  EXPECT_EQ(info[0].width, 9.0f);
  EXPECT_EQ(info[1].width, 0.0f);
  // The bytes are in the library's 8-bit code.
  ASSERT_EQ(SetApiCharCode(932), 0);
  measure.text = u"あ";
  // Only measures and draws; a failure leaves nothing drawn.
  (void)LayoutText(measure);
  EXPECT_EQ(std::string(info[0].bytes, info[0].byteCount), "\x82\xA0");
  ASSERT_EQ(SetApiCharCode(kCharCodeUtf8), 0);
  // Only measures and draws; a failure leaves nothing drawn.
  (void)LayoutText(measure);
  EXPECT_EQ(std::string(info[0].bytes, info[0].byteCount), "あ");
}

TEST_F(FontDataFileTest, StringsPast1024UnitsAreLaidOutWhole) {
  FontFile file;
  file.glyphs = {MonoGlyph('A', 1)};
  const int font = Load(file.Build());
  ASSERT_NE(font, -1);
  for (const int units : {1024, 1025, 5000}) {
    const std::u16string text(static_cast<size_t>(units), u'A');
    const int before = GetMemAllocCount();
    EXPECT_EQ(GetWideTextWidthToHandle(text.c_str(), -1, -1, font, 0), 9 * units);
    EXPECT_EQ(GetMemAllocCount(), before);  // Whatever was borrowed is given back.
  }
}

}  // namespace
}  // namespace ReZev
