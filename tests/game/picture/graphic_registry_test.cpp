/*
 * Loads small images by name through the global registry, then checks the handle lists, the piece
 * sizes and single pixels. The test images are coloured by position, so a pixel read from a piece
 * must equal the colour function at the piece's corner plus the same offset, which proves where
 * the cut was made. Registry, settings, scene, input and last-error text are globals shared by the
 * tests: the fixture empties the registry after each test, and tests that switch the language and
 * scene to get messages set them back at their end.
 */
#include "game/picture/graphic_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/foundation/globals.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/state/last_error.h"
#include "game/state/screen_state.h"
#include "library/archive/archive_stream.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_fixture.h"
#include "support/archive_packer.h"
#include "support/files.h"

namespace {

using ReZev::testing::MakeBmp;
using ReZev::testing::Pattern;

// The registry reads below the data folder of the current folder, which each test has to itself.
void WriteImage(const std::string& name, int width, int height, uint32_t (*colour)(int, int) = Pattern) {
  const auto bmp = MakeBmp(width, height, colour);
  test::WriteFile(std::filesystem::path{"Data"} / name, std::as_bytes(std::span{bmp}));
}

// The mask clears the top byte that ~ sets, leaving a 24-bit colour: 0x102030 becomes 0xEFDFCF.
// Every one of the 24 bits differs from Pattern at the same spot, so an old pixel cannot pass for
// a new one.
uint32_t Inverted(int x, int y) { return ~Pattern(x, y) & 0xFFFFFF; }

struct Size {
  int width, height;
  bool operator==(const Size&) const = default;
};

Size SizeOf(int32_t graph) {
  // Starting from -1 tells a call that wrote nothing apart from one that wrote zeros.
  Size size{-1, -1};
  // -1 leaves the zeros: what is not there measures nothing.
  (void)ReZev::GetGraphDimensions(graph, &size.width, &size.height);
  return size;
}

class GraphicRegistryTest : public ReZev::testing::SoftwareGraphics {
 protected:
  // Names left in the global registry would make a later load of the same name keep the earlier
  // cut. They are dropped before the base fixture shuts down.
  void TearDown() override {
    (void)DeleteAllGraphic();  // always true
    SoftwareGraphics::TearDown();
  }
  // An unknown name fails the test but does not stop it, and yields an empty list, so callers
  // assert the size before indexing. The reference points into the registry: a test that compares
  // lists across a reload or a delete takes a copy with plain auto.
  static const std::vector<int32_t>& Handles(const std::string& name) {
    const auto* list = g_GraphicRegistry.Find(name);
    EXPECT_NE(list, nullptr) << name;
    static const std::vector<int32_t> kNone;
    return list ? *list : kNone;
  }
};

TEST_F(GraphicRegistryTest, CutsByCountOrByPieceSizeRowByRow) {
  WriteImage("grid.bmp", 64, 48);
  WriteImage("wide.bmp", 100, 64);
  WriteImage("one.bmp", 20, 10);
  ASSERT_TRUE(LoadGraphic(2, 2, kDivideByCount, "grid.bmp"));
  ASSERT_TRUE(LoadGraphic(32, 32, kDivideByPieceSize, "wide.bmp"));
  ASSERT_TRUE(LoadGraphic(1, 1, kDivideByCount, "one.bmp"));

  const auto& grid = Handles("grid.bmp");
  // Slot 0 holds the whole image and the four pieces follow it.
  ASSERT_EQ(grid.size(), 5u);
  // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(SizeOf(grid[0]), (Size{64, 48}));
  // Piece (c, r) at 1 + r x columns + c, each showing its own corner of the image.
  const int corners[4][2] = {{0, 0}, {32, 0}, {0, 24}, {32, 24}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(SizeOf(grid[1 + i]), (Size{32, 24}));
    // For i = 3 the corner is (32, 24), so pixel (3, 2) of the piece is pixel (35, 26) of the
    // image.
    EXPECT_EQ(Pixel(grid[1 + i], 3, 2), Pattern(corners[i][0] + 3, corners[i][1] + 2)) << i;
  }

  // The width is shared out by the count, not cut at the piece size.
  const auto& wide = Handles("wide.bmp");
  // 100 / 32 gives 3 columns and 64 / 32 gives 2 rows: six pieces and the whole image.
  ASSERT_EQ(wide.size(), 7u);
  // 100 pixels over 3 columns make pieces 33 wide, not the 32 asked for; one pixel column is left
  // over.
  EXPECT_EQ(SizeOf(wide[1]), (Size{33, 32}));
  // Piece 6 is column 2 of row 1, so it begins at (2 x 33, 32).
  EXPECT_EQ(Pixel(wide[6], 0, 0), Pattern(66, 32));
  const int32_t wide_index = g_GraphicRegistry.nameToIndex.at("wide.bmp");
  EXPECT_EQ(g_GraphicRegistry.columnCounts[wide_index], 3);
  EXPECT_EQ(g_GraphicRegistry.rowCounts[wide_index], 2);

  const auto& one = Handles("one.bmp");
  // Even a 1 x 1 cut makes a piece beside the whole image.
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(SizeOf(one[1]), (Size{20, 10}));

  // Indices follow the order of loading: grid 0, wide 1, one 2.
  EXPECT_EQ(g_GraphicRegistry.nameToIndex.at("grid.bmp"), 0);
  EXPECT_EQ(g_GraphicRegistry.nameToIndex.at("one.bmp"), 2);
}

TEST_F(GraphicRegistryTest, KeepsTheFirstCutAndRegistersNothingForEmptyOrFailedNames) {
  WriteImage("grid.bmp", 64, 48);
  ASSERT_TRUE(LoadGraphic(2, 2, kDivideByCount, "grid.bmp"));
  const auto first = Handles("grid.bmp");
  // A registered name succeeds at once and the new cut is ignored.
  EXPECT_TRUE(LoadGraphic(4, 1, kDivideByCount, "grid.bmp"));
  EXPECT_EQ(Handles("grid.bmp"), first);

  // An empty name counts as success here, although nothing is registered; LoadDivGraphic answers
  // -1 to the same name.
  EXPECT_TRUE(LoadGraphic(1, 1, kDivideByCount, ""));
  EXPECT_FALSE(LoadGraphic(1, 1, kDivideByCount, "later.bmp"));
  test::WriteFile("Data/clip.mp4", std::string_view{"not an image"});
  test::WriteFile("Data/art.png", std::string_view{"\x89PNG broken"});
  EXPECT_FALSE(LoadGraphic(1, 1, kDivideByCount, "clip.mp4"));
  EXPECT_FALSE(LoadGraphic(1, 1, kDivideByCount, "art.png"));
  EXPECT_EQ(g_GraphicRegistry.nameToIndex.size(), 1u);
  EXPECT_EQ(g_GraphicRegistry.handleLists.size(), 1u);

  // A failure is not remembered: the file is tried again.
  WriteImage("later.bmp", 8, 8);
  EXPECT_TRUE(LoadGraphic(1, 1, kDivideByCount, "later.bmp"));
  // The failed attempts used up no index, so the second image that loads gets 1.
  EXPECT_EQ(g_GraphicRegistry.nameToIndex.at("later.bmp"), 1);
}

TEST_F(GraphicRegistryTest, AFailedLoadSaysWhetherTheFileIsMissingAMovieOrUnreadable) {
  // Japanese messages, a running frame loop and a player who confirms at once: the lines land in the last error.
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_InputState = {};
  g_InputState.confirm_pressed = true;
  test::WriteFile("Data/clip.mp4", std::string_view{"not an image"});
  test::WriteFile("Data/clip.png", std::string_view{"\x89PNG broken"});
  test::WriteFile("Data/mp4", std::string_view{"not an image"});
  const struct {
    const char* name;
    std::string lines;
  } cases[] = {
      {"gone.png",
       "■LoadGraphic error:以下のファイルが見つかりません\n■エラー:「Data/gone.png」が見つかりません\n\n"
       "ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"},
      {"clip.mp4", "■LoadGraphic error:動画ファイルは読み込めません\nclip.mp4\n"},
      {"clip.png",
       "【アクセスエラー】ファイルにアクセスできませんでした。 \n"
       "WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。\nclip.png"},
      // Too short to end in a movie extension.
      {"mp4",
       "【アクセスエラー】ファイルにアクセスできませんでした。 \n"
       "WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。\nmp4"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that a text left by the case before cannot satisfy the check.
    LastErrorText.clear();
    EXPECT_FALSE(LoadGraphic(1, 1, kDivideByCount, c.name));
    EXPECT_EQ(LastErrorText, c.lines) << c.name;
  }

  // The loader of owned graphs names the cut it was asked for, unless it is quiet; a reload names the path and
  // the name of the file that has gone.
  LastErrorText.clear();
  EXPECT_EQ(LoadDivGraphic(3, 4, nullptr, true, "gone.png"), -1);
  EXPECT_TRUE(LastErrorText.empty());
  EXPECT_EQ(LoadDivGraphic(3, 4, nullptr, false, "gone.png"), -1);
  EXPECT_EQ(LastErrorText, "■ファイル Data/gone.png (分割 3,4)が見つかりません\n\nファイル読み込みエラー\n");
  WriteImage("kept.bmp", 8, 8);
  ASSERT_TRUE(LoadGraphic(1, 1, kDivideByCount, "kept.bmp"));
  // The name stays registered while its file goes, which is the case a reload has to report.
  std::filesystem::remove("Data/kept.bmp");
  LastErrorText.clear();
  EXPECT_FALSE(ReLoadGraphic(0));
  EXPECT_EQ(LastErrorText,
            "■ReLoadGraphic error:ファイル Data/kept.bmp が見つかりません\nkept.bmp\nファイル読み込みエラー\n");
  g_ScreenState.scene_number = kSceneReset;
  g_GameSettings.message_language = 1;
}

TEST_F(GraphicRegistryTest, ANameOutsideTheDataFolderIsRefusedBeforeAnythingIsOpened) {
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_InputState = {};
  g_InputState.confirm_pressed = true;
  // The image is there to be found beside the data folder: only the check keeps it out.
  const auto bmp = MakeBmp(8, 8, Pattern);
  test::WriteFile("outside.bmp", std::as_bytes(std::span{bmp}));
  const std::string refused = "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)\n";
  // Three ways out: climbing at once, climbing after entering a subfolder, and an absolute path.
  for (const char* name : {"../outside.bmp", "sub/../../outside.bmp", "/tmp/outside.bmp"}) {
    LastErrorText.clear();
    EXPECT_FALSE(LoadGraphic(1, 1, kDivideByCount, name)) << name;
    EXPECT_EQ(LastErrorText, refused + name + "\n") << name;
    std::vector<int32_t> pieces;
    // Quiet or not, the result is -1, and the caller's vector gets no entry.
    EXPECT_EQ(LoadDivGraphic(3, 3, &pieces, /*quiet=*/true, name), -1) << name;
    EXPECT_TRUE(pieces.empty()) << name;
  }
  EXPECT_TRUE(g_GraphicRegistry.nameToIndex.empty());
  g_ScreenState.scene_number = kSceneReset;
  g_GameSettings.message_language = 1;
}

TEST_F(GraphicRegistryTest, ACutThatDoesNotFitTheImageIsShownAndCutsNothing) {
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_InputState = {};
  g_InputState.confirm_pressed = true;
  WriteImage("strip.bmp", 8, 6);
  // Counted before the load, so that exactly one new handle shows that no piece was made and then
  // forgotten.
  const int before = ReZev::GetGraphHandleCount();
  LastErrorText.clear();
  // The load still succeeds: 100000 rows do not fit 6 pixels, so the image is kept whole and its
  // list has one entry instead of two.
  ASSERT_TRUE(LoadGraphic(1, 100000, kDivideByCount, "strip.bmp"));  // a frame count from a data file
  EXPECT_EQ(Handles("strip.bmp").size(), 1u);
  EXPECT_EQ(ReZev::GetGraphHandleCount(), before + 1);
  EXPECT_EQ(LastErrorText, "分割数が画像サイズより大きすぎます！ 横1分割 縦100000分割  サイズX=8 Y=6\nstrip.bmp\n");
  // A reload in either mode keeps it uncut.
  ASSERT_TRUE(ReLoadGraphic(1));
  EXPECT_EQ(Handles("strip.bmp").size(), 1u);

  // The 7 is a marker: a refused cut replaces the vector's contents with the whole graph alone,
  // whereas a 1 x 1 request leaves the vector untouched.
  std::vector<int32_t> pieces{7};
  const int32_t graph = LoadDivGraphic(3, 3 * 100000, &pieces, /*quiet=*/false, "strip.bmp");
  EXPECT_EQ(pieces, std::vector<int32_t>{graph});
  (void)ReZev::DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
  // The edge: exactly one pixel a piece still cuts.
  WriteImage("cells.bmp", 8, 6);
  ASSERT_TRUE(LoadGraphic(8, 6, kDivideByCount, "cells.bmp"));
  // 8 x 6 = 48 pieces and the whole image, so the last piece is at 48.
  EXPECT_EQ(Handles("cells.bmp").size(), 49u);
  EXPECT_EQ(SizeOf(Handles("cells.bmp")[48]), (Size{1, 1}));
  g_ScreenState.scene_number = kSceneReset;
  g_GameSettings.message_language = 1;
}

TEST_F(GraphicRegistryTest, ReloadKeepsHandlesInModeZeroAndRenewsThemInModeOne) {
  WriteImage("grid.bmp", 64, 48);
  ASSERT_TRUE(LoadGraphic(2, 2, kDivideByCount, "grid.bmp"));
  const auto before = Handles("grid.bmp");

  // New pixels reach the pieces through the base graph they share.
  WriteImage("grid.bmp", 64, 48, Inverted);
  ASSERT_TRUE(ReLoadGraphic(0));
  EXPECT_EQ(Handles("grid.bmp"), before);
  // Handle 4 is the piece with its corner at (32, 24), so its pixel (1, 1) is (33, 25) of the
  // image. The handle was taken before the reload and shows the new pixels.
  EXPECT_EQ(Pixel(before[4], 1, 1), Inverted(33, 25));

  ASSERT_TRUE(ReLoadGraphic(1));
  const auto after = Handles("grid.bmp");
  ASSERT_EQ(after.size(), 5u);
  // Renewal replaces the handles only: the name keeps its index and the cut its column count.
  EXPECT_EQ(g_GraphicRegistry.nameToIndex.at("grid.bmp"), 0);
  EXPECT_EQ(g_GraphicRegistry.columnCounts[0], 2);
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_FALSE(ReZev::IsValidGraphHandle(before[i])) << i;
    EXPECT_TRUE(ReZev::IsValidGraphHandle(after[i])) << i;
  }
  EXPECT_EQ(Pixel(after[4], 1, 1), Inverted(33, 25));
}

TEST_F(GraphicRegistryTest, ReloadStopsAtTheFirstMissingFileInNameOrder) {
  // Loaded out of name order on purpose: going by load order, c.bmp would be renewed before the
  // missing b.bmp is reached, and the check on c below would fail.
  for (const char* name : {"c.bmp", "a.bmp", "b.bmp"}) {
    WriteImage(name, 8, 8);
    ASSERT_TRUE(LoadGraphic(1, 1, kDivideByCount, name));
  }
  const auto a = Handles("a.bmp");
  const auto c = Handles("c.bmp");
  std::filesystem::remove("Data/b.bmp");
  EXPECT_FALSE(ReLoadGraphic(1));
  EXPECT_NE(Handles("a.bmp"), a);  // Before the missing one: renewed.
  EXPECT_EQ(Handles("c.bmp"), c);  // After it: untouched.
  EXPECT_TRUE(ReZev::IsValidGraphHandle(c[0]));
}

TEST_F(GraphicRegistryTest, DeleteAllFreesEveryHandle) {
  WriteImage("grid.bmp", 64, 48);
  ASSERT_TRUE(LoadGraphic(2, 2, kDivideByCount, "grid.bmp"));
  // A copy, since the registry's own lists are emptied by the delete.
  const auto handles = Handles("grid.bmp");
  EXPECT_TRUE(DeleteAllGraphic());
  EXPECT_TRUE(g_GraphicRegistry.nameToIndex.empty());
  EXPECT_TRUE(g_GraphicRegistry.handleLists.empty());
  EXPECT_TRUE(g_GraphicRegistry.columnCounts.empty());
  EXPECT_TRUE(g_GraphicRegistry.rowCounts.empty());
  for (const int32_t handle : handles) EXPECT_FALSE(ReZev::IsValidGraphHandle(handle));
}

TEST_F(GraphicRegistryTest, DivGraphicFillsTheCallersVectorOnlyWhenItIsCut) {
  WriteImage("skin.bmp", 48, 48);
  std::vector<int32_t> kept{7, 8};
  const int32_t whole = LoadDivGraphic(1, 1, &kept, false, "skin.bmp");
  EXPECT_EQ(SizeOf(whole), (Size{48, 48}));
  // An uncut image is handed back through the return value alone, and the old entries stay.
  EXPECT_EQ(kept, (std::vector<int32_t>{7, 8}));

  std::vector<int32_t> pieces{7};
  const int32_t base = LoadDivGraphic(3, 3, &pieces, false, "skin.bmp");
  // The whole image and nine pieces; the old 7 is gone.
  ASSERT_EQ(pieces.size(), 10u);
  EXPECT_EQ(pieces[0], base);
  EXPECT_EQ(SizeOf(pieces[9]), (Size{16, 16}));
  // Piece 9 is column 2 of row 2, each 16 pixels, so it begins at (32, 32).
  EXPECT_EQ(Pixel(pieces[9], 0, 0), Pattern(32, 32));
  // These graphs never enter the registry, so DeleteAllGraphic does not reach them and the caller
  // has to delete them.
  EXPECT_TRUE(g_GraphicRegistry.nameToIndex.empty());

  EXPECT_EQ(LoadDivGraphic(1, 1, nullptr, true, "missing.bmp"), -1);
  EXPECT_EQ(LoadDivGraphic(1, 1, nullptr, true, ""), -1);
}

TEST_F(GraphicRegistryTest, ANameIsFoundInTheDataFoldersArchive) {
  const auto bmp = MakeBmp(32, 16, Pattern);
  test::WriteFile("pack/chars/hero.bmp", std::as_bytes(std::span{bmp}));
  // The archive stands in for the Data folder, so the image is asked for by its path inside it.
  // The extension and key set next must match the ones it was packed with, and must be set before
  // the load.
  test::PackFolder("pack", "Data.zolt", {.key = "game key"});
  // always 0
  (void)ReZev::SetArchiveExtension("zolt");
  (void)ReZev::SetArchiveKeyString("game key");
  // With no loose file to fall back on, a successful load can only come from the archive.
  ASSERT_FALSE(std::filesystem::exists("Data/chars/hero.bmp"));
  ASSERT_TRUE(LoadGraphic(2, 1, kDivideByCount, "chars/hero.bmp"));
  const auto& list = Handles("chars/hero.bmp");
  ASSERT_EQ(list.size(), 3u);
  // Two columns of 16 pixels: piece 2 begins at (16, 0), so its pixel (1, 2) is (17, 2) of the
  // image.
  EXPECT_EQ(Pixel(list[2], 1, 2), Pattern(17, 2));
  EXPECT_TRUE(ReLoadGraphic(1));
  // always 0
  (void)ReZev::SetArchiveExtension("");
  (void)ReZev::SetArchiveKeyString(nullptr);
}

}  // namespace
