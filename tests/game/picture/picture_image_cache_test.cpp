/*
 * Checks the cache that lets pictures with the same source and division share one loaded image.
 * LoadPictureSource fills a slot from an existing entry or adds a new one, while
 * MarkPictureImageForRelease only notes a name and ReleaseUnusedPictureImages later drops what no
 * picture needs. ReloadPictureFile replaces an entry and repairs the pictures that show it. The
 * tests compare library handle counts and handle validity, since a leaked or deleted graph does
 * not show in the slot's own fields. Slots, cache and settings are partly global, so the fixture
 * empties them after each test.
 */
#include "game/picture/picture_image_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "game/foundation/globals.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_list.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/state/last_error.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_fixture.h"
#include "support/files.h"

namespace {

using ReZev::testing::MakeBmp;
using ReZev::testing::Pattern;

// Works on the cache and the slots directly, without showing pictures through the normal request
// path.
class PictureImageCacheTest : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    g_GameSettings.soft_mode = 1;  // Drawn in software, as filtered copies are made there.
    // All three are 32 x 16. The last two names differ only in case, so a file system that ignores
    // case keeps one file for both, which is harmless as the pixels are equal.
    for (const char* name : {"a.bmp", "a_loop.bmp", "a_Loop.bmp"}) WriteImage(name, 32, 16);
  }
  void TearDown() override {
    // Clear(true) empties the cache but keeps the release marks, so these are cleared separately.
    // The list has to go while the graphics library is still up, before the base's TearDown.
    g_PictureList.Clear(true);
    g_PictureImageCache.releaseMarks.clear();
    g_PictureImageCache.releasedBy.clear();
    g_SystemState.screen_copy.graph = -1;
    g_GameSettings.soft_mode = 0;
    SoftwareGraphics::TearDown();
  }
  // Replaces a file that already exists, which is how a test changes an image between its load and
  // its reload.
  static void WriteImage(const std::string& name, int width, int height) {
    const auto bmp = MakeBmp(width, height, Pattern);
    test::WriteFile(std::filesystem::path{"Data"} / name, std::as_bytes(std::span{bmp}));
  }
  // Gives the slot an ID and a source name only. It holds no image until the test loads one, which
  // is enough where only the names matter.
  static Game_PictureSlot& Add(int32_t id, const std::string& source) {
    Game_PictureSlot& picture = g_PictureList.pictures.emplace_back();
    picture.id = id;
    picture.sourceName = source;
    return picture;
  }
  // Counts one per division, since the same name is stored again for each different cut.
  static size_t Entries(const std::string& name) { return std::ranges::count(g_PictureImageCache.names, name); }
};

TEST_F(PictureImageCacheTest, EachDivisionIsItsOwnEntryAndAReleaseDropsThemAll) {
  Game_PictureSlot whole;
  Game_PictureSlot quarters;
  ASSERT_TRUE(LoadPictureSource(quarters, 2, 2, "a.bmp"));
  ASSERT_TRUE(LoadPictureSource(whole, 1, 1, "a.bmp"));
  EXPECT_EQ(Entries("a.bmp"), 2u);
  ASSERT_EQ(quarters.patternGraphs.size(), 4u);
  // The 32 x 16 image cut 2 x 2 gives patterns of 16 x 8.
  EXPECT_EQ(quarters.patternWidth, 16);
  EXPECT_EQ(quarters.patternHeight, 8);
  EXPECT_EQ(quarters.movieState, 1);
  EXPECT_EQ(quarters.movieVolume, 100);

  Game_PictureSlot again;
  // Taken after both divisions are loaded, so it serves twice: the third load must leave it
  // unchanged and the release must lower it.
  const int handles = ReZev::GetGraphHandleCount();
  ASSERT_TRUE(LoadPictureSource(again, 2, 2, "a.bmp"));
  EXPECT_EQ(ReZev::GetGraphHandleCount(), handles);  // Reused, no file read.
  EXPECT_EQ(again.graph, quarters.graph);
  EXPECT_EQ(again.patternGraphs, quarters.patternGraphs);

  // The three slots are local and not in g_PictureList, so no listed picture shows a.bmp and both
  // entries may go. One mark by name covers every division.
  MarkPictureImageForRelease("a.bmp", 1);
  ReleaseUnusedPictureImages();
  EXPECT_EQ(Entries("a.bmp"), 0u);
  EXPECT_EQ(ReZev::GetGraphHandleCount(), handles - 7);  // Two images, four quarters and one whole pattern.
  EXPECT_TRUE(g_PictureImageCache.releaseMarks.empty());
}

// Cutting 32 pixels into 64 columns would leave patterns of no width, so the load uses the whole
// image as a single pattern.
TEST_F(PictureImageCacheTest, ADivisionBeyondTheImageFallsBackToOnePattern) {
  Game_PictureSlot first;
  ASSERT_TRUE(LoadPictureSource(first, 64, 1, "a.bmp"));
  EXPECT_EQ(first.columns, 1);
  EXPECT_EQ(first.patternGraphs.size(), 1u);
  EXPECT_EQ(first.patternWidth, 32);
  // The entry is filed under the 64 columns asked for, not the 1 column used. A repeated request
  // for 64 therefore finds it instead of loading the file again.
  EXPECT_EQ(g_PictureImageCache.columnCounts.back(), 64);
  Game_PictureSlot second;
  ASSERT_TRUE(LoadPictureSource(second, 64, 1, "a.bmp"));
  // After a cache hit, columns can be larger than the number of patterns. Code that indexes
  // patternGraphs has to go by the size of that list.
  EXPECT_EQ(second.columns, 64);  // The entry is reused as it was asked for.
  EXPECT_EQ(second.patternGraphs.size(), 1u);
}

// The marker is compared with case, so _loop in the name turns looping on and _Loop does not.
TEST_F(PictureImageCacheTest, LoopingFollowsTheExactMarker) {
  Game_PictureSlot looping;
  Game_PictureSlot once;
  ASSERT_TRUE(LoadPictureSource(looping, 1, 1, "a_loop.bmp"));
  ASSERT_TRUE(LoadPictureSource(once, 1, 1, "a_Loop.bmp"));
  EXPECT_EQ(looping.movieLoop, 1);
  EXPECT_EQ(once.movieLoop, 0);
}

TEST_F(PictureImageCacheTest, TheMovieFlagFollowsTheSourceShownNow) {
  WriteImage("clip.ogv", 32, 16);  // Named as a movie; an image loader takes it all the same.
  Game_PictureSlot first;
  Game_PictureSlot second;
  ASSERT_TRUE(LoadPictureSource(first, 1, 1, "clip.ogv"));
  ASSERT_TRUE(LoadPictureSource(second, 1, 1, "a.bmp"));
  EXPECT_EQ(first.isMovie, 1);
  EXPECT_EQ(second.isMovie, 0);
  // Each now takes the other's cached source.
  ASSERT_TRUE(LoadPictureSource(first, 1, 1, "a.bmp"));
  // Both loads are cache hits, so the flag has to be set on that path as well. A 1 left over in
  // the first slot would make later filters skip a still image.
  ASSERT_TRUE(LoadPictureSource(second, 1, 1, "clip.ogv"));
  EXPECT_EQ(first.isMovie, 0) << "a still image can be filtered again";
  EXPECT_EQ(second.isMovie, 1) << "a movie is never filtered";
}

TEST_F(PictureImageCacheTest, FilesThatCannotBeShownLeaveTheCacheAlone) {
  const std::string text = "not an image";
  test::WriteFile(std::filesystem::path{"Data"} / "text.bmp", std::as_bytes(std::span{text}));
  Game_PictureSlot picture;
  // The names cover a file that is absent, one that exists but does not decode, an empty name and
  // an unknown special source.
  for (const char* name : {"missing.bmp", "text.bmp", "", "<NOTHING>"}) {
    EXPECT_FALSE(LoadPictureSource(picture, 1, 1, name)) << name;
  }
  EXPECT_FALSE(LoadPictureSourcePrivate(picture, 1, 1, "missing.bmp"));
  EXPECT_TRUE(g_PictureImageCache.names.empty());
  // The slot keeps its initial graph of 0, so a failed load leaves it with no handle that could be
  // drawn or deleted.
  EXPECT_EQ(picture.graph, 0);
}

TEST_F(PictureImageCacheTest, AnEmptyNameIsReportedAsAMissingFile) {
  // Japanese messages, a running frame loop and a player who confirms at once: the error lands in the last one.
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_InputState = {};
  g_InputState.confirm_pressed = true;
  Game_PictureSlot picture;
  // Runs the shared and the private loader in turn, as both must report the error in the same way.
  for (const bool own : {false, true}) {
    // Without this the second pass could succeed on the message left by the first.
    LastErrorText.clear();
    EXPECT_FALSE(own ? LoadPictureSourcePrivate(picture, 1, 1, "") : LoadPictureSource(picture, 1, 1, "")) << own;
    EXPECT_TRUE(LastErrorText.starts_with("【ピクチャ表示】ファイル読み込みエラー\n")) << LastErrorText;
    EXPECT_NE(LastErrorText.find("が見つかりません"), std::string::npos) << LastErrorText;
  }
  EXPECT_TRUE(g_PictureImageCache.names.empty());
  // Scene and language are globals that TearDown does not restore.
  g_ScreenState.scene_number = kSceneReset;
  g_GameSettings.message_language = 1;
}

// In this mode the loader takes another path, so a good cut, an undecodable file and a missing
// file are tried again. Only the good one may leave an entry.
TEST_F(PictureImageCacheTest, InTestPlayAFileIsReadWholeAndDecodedFromMemory) {
  TestPlayMode = 1;
  const std::string text = "not an image";
  test::WriteFile(std::filesystem::path{"Data"} / "text.bmp", std::as_bytes(std::span{text}));
  Game_PictureSlot picture;
  ASSERT_TRUE(LoadPictureSource(picture, 2, 1, "a.bmp"));
  EXPECT_EQ(picture.patternWidth, 16);
  EXPECT_EQ(picture.patternGraphs.size(), 2u);
  EXPECT_FALSE(LoadPictureSource(picture, 1, 1, "text.bmp"));
  EXPECT_FALSE(LoadPictureSource(picture, 1, 1, "missing.bmp"));
  EXPECT_EQ(g_PictureImageCache.names, (std::vector<std::string>{"a.bmp"}));
  TestPlayMode = 0;
}

TEST_F(PictureImageCacheTest, ReleasePassKeepsNamesOtherPicturesShow) {
  Add(5, "b.bmp");
  Add(6, "a.bmp");
  ASSERT_TRUE(LoadPictureSource(g_PictureList.pictures[1], 1, 1, "a.bmp"));
  // Picture 5 gives up the name, but picture 6 still has it as its source, so the entry stays.
  MarkPictureImageForRelease("a.bmp", 5);
  ReleaseUnusedPictureImages();
  EXPECT_EQ(Entries("a.bmp"), 1u);
  // The usage check goes by sourceName. Once this changes no picture names a.bmp, and the next
  // mark lets the entry go.
  g_PictureList.pictures[1].sourceName = "b.bmp";
  MarkPictureImageForRelease("a.bmp", 6);
  ReleaseUnusedPictureImages();
  EXPECT_EQ(Entries("a.bmp"), 0u);
}

TEST_F(PictureImageCacheTest, APictureThatTookItsImageBackNeverHoldsADeletedGraph) {
  for (const bool filtered : {false, true}) {
    // Picture 5 let go of a.bmp and showed it again within the frame, so the usage check passes it over.
    g_PictureList.Clear(true);
    Game_PictureSlot& picture = Add(5, "a.bmp");
    ASSERT_TRUE(LoadPictureSource(picture, 2, 1, "a.bmp"));
    picture.heldImageName = "a.bmp";
    // A plain load would set 32 / 2 = 16 here, so a 5 after the release pass shows that the cut
    // was kept.
    picture.patternWidth = 5;  // Narrowed by a cut rectangle.
    int32_t privateGraph = -1;
    if (filtered) {
      // Builds the state of a filtered picture by hand: the cache's handles move to the shared
      // fields, and graph and privateGraph name the copy. In this state the pass has to look after
      // the shared fields and leave graph alone.
      picture.sharedGraph = picture.graph;
      picture.sharedPatternGraphs = picture.patternGraphs;
      privateGraph = picture.privateGraph = picture.graph = ReZev::MakeEmptyGraph(32, 16, 0);
      picture.patternGraphs.clear();
    }
    // The mark carries the ID of the very picture that shows the image again. Being passed over
    // must not leave it with handles that the release has deleted.
    MarkPictureImageForRelease("a.bmp", 5);
    ReleaseUnusedPictureImages();

    const Game_PictureSlot& after = g_PictureList.pictures[0];
    const int32_t shared = filtered ? after.sharedGraph : after.graph;
    const auto& patterns = filtered ? after.sharedPatternGraphs : after.patternGraphs;
    EXPECT_EQ(ReZev::IsValidGraphHandle(shared), 1) << filtered;
    ASSERT_EQ(patterns.size(), 2u) << filtered;
    for (const int32_t pattern : patterns) EXPECT_EQ(ReZev::IsValidGraphHandle(pattern), 1) << filtered;
    EXPECT_EQ(after.patternWidth, 5) << filtered;
    if (filtered) {
      EXPECT_EQ(after.graph, privateGraph);
      (void)ReZev::DeleteGraphHandle(privateGraph);  // A handle already gone is nothing to delete.
    }
  }
}

TEST_F(PictureImageCacheTest, ReloadMatchesWithoutCaseAndReloadsUnderTheOwnName) {
  Game_PictureSlot& picture = Add(1, "a.bmp");
  ASSERT_TRUE(LoadPictureSource(picture, 2, 1, "a.bmp"));
  const int32_t oldGraph = picture.graph;
  WriteImage("a.bmp", 64, 8);
  const int handles = ReZev::GetGraphHandleCount();
  // The name is matched without case, but the file must be opened as a.bmp: where file names are
  // case-sensitive, A.BMP does not exist.
  ReloadPictureFile("A.BMP");
  EXPECT_EQ(ReZev::IsValidGraphHandle(oldGraph), 0);
  // The old image and its two patterns go and three new handles take their place, so the count is
  // unchanged.
  EXPECT_EQ(ReZev::GetGraphHandleCount(), handles);
  EXPECT_EQ(g_PictureImageCache.names, (std::vector<std::string>{"a.bmp"}));
  // The new file is 64 x 8, and the picture's two columns are applied again: 64 / 2 = 32.
  EXPECT_EQ(g_PictureList.pictures[0].patternWidth, 32);
  EXPECT_EQ(g_PictureList.pictures[0].patternHeight, 8);
}

TEST_F(PictureImageCacheTest, AReloadedCutOutKeepsTheSizeOfItsRectangle) {
  Game_PictureSlot& picture = Add(1, "a.bmp");
  ASSERT_TRUE(LoadPictureSource(picture, 1, 1, "a.bmp"));
  // Sets the cut by hand as a shown cut-out would have it. A reload that took its sizes from the
  // file would put 32 and 16 in place of 7 and 5.
  picture.cutActive = 1;
  picture.cutX = 2;
  picture.cutWidth = 7;
  picture.cutY = 1;
  picture.cutHeight = 5;
  picture.patternWidth = 7;
  picture.patternHeight = 5;
  ReloadPictureFile("a.bmp");
  EXPECT_EQ(g_PictureList.pictures[0].patternWidth, 7);
  EXPECT_EQ(g_PictureList.pictures[0].patternHeight, 5);
}

TEST_F(PictureImageCacheTest, ReloadReplaysFiltersAndShowsNothingOnceTheFileIsGone) {
  Add(1, "a.bmp");
  Add(2, "a.bmp");
  for (Game_PictureSlot& picture : g_PictureList.pictures) ASSERT_TRUE(LoadPictureSource(picture, 1, 1, "a.bmp"));
  Game_PictureSlot& filtered = g_PictureList.pictures[1];
  filtered.filters = {{3, 0, 0, 0, 0}};
  // Works from the stored entries alone, which is why a reload can build the filtered copy again
  // from the new file.
  ReplayPictureFilters(filtered);
  ASSERT_NE(filtered.privateGraph, -1);
  const int32_t oldCopy = filtered.privateGraph;

  ReloadPictureFile("a.bmp");
  const Game_PictureSlot& again = g_PictureList.pictures[1];
  // The old copy holds the old file's pixels, so it has to be deleted and made anew, not kept.
  EXPECT_EQ(ReZev::IsValidGraphHandle(oldCopy), 0);
  EXPECT_NE(again.privateGraph, -1);
  EXPECT_EQ(again.graph, again.privateGraph);
  // The shared handle must follow the new cache entry. Otherwise removing the filter later would
  // give the picture a deleted graph.
  EXPECT_EQ(again.sharedGraph, g_PictureImageCache.graphs.at(0));

  std::filesystem::remove(std::filesystem::path{"Data"} / "a.bmp");
  ReloadPictureFile("a.bmp");
  for (const Game_PictureSlot& picture : g_PictureList.pictures) {
    // With the file gone, the plain and the filtered picture both end without handles, and no
    // entry stays behind for the name.
    EXPECT_EQ(picture.graph, 0) << picture.id;
    EXPECT_TRUE(picture.patternGraphs.empty()) << picture.id;
  }
  EXPECT_TRUE(g_PictureImageCache.names.empty());
}

TEST_F(PictureImageCacheTest, ScreenshotEntriesBorrowTheCaptureGraph) {
  const int32_t capture = ReZev::MakeEmptyGraph(40, 30, 0);
  g_SystemState.screen_copy.graph = capture;
  Game_PictureSlot picture;
  ASSERT_TRUE(LoadPictureSource(picture, 2, 2, kScreenshotSource));
  EXPECT_EQ(picture.graph, capture);
  // The 40-pixel capture cut into two columns gives 20.
  EXPECT_EQ(picture.patternWidth, 20);
  // Drops the entry without deleting its graph. The cache owns graphs loaded from files, but a
  // capture stays with the system state.
  ReloadPictureFile(kScreenshotSource);
  EXPECT_TRUE(g_PictureImageCache.names.empty());
  EXPECT_EQ(ReZev::IsValidGraphHandle(capture), 1);  // Still the system state's.
}

TEST_F(PictureImageCacheTest, ClearingTheListKeepsOrEmptiesTheCache) {
  Game_PictureSlot& picture = Add(1, "a.bmp");
  ASSERT_TRUE(LoadPictureSource(picture, 1, 1, "a.bmp"));
  MarkPictureImageForRelease("x.bmp", 2);
  g_PictureList.Clear(false);
  EXPECT_EQ(Entries("a.bmp"), 1u);
  // Taken after Clear(false), which keeps the image and its one pattern for the next picture.
  // Clear(true) then frees just these two.
  const int handles = ReZev::GetGraphHandleCount();
  g_PictureList.Clear(true);
  EXPECT_TRUE(g_PictureImageCache.names.empty());
  EXPECT_EQ(ReZev::GetGraphHandleCount(), handles - 2);
  EXPECT_TRUE(g_PictureImageCache.releaseMarks.contains("x.bmp"));  // Marks stay.
}

}  // namespace
