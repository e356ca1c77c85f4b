/*
 * Checks that the global picture list stays sorted by id, holds no id twice and can be searched
 * through its sampled index, whatever mix of shows, copies, moves and erases has run. Small cases
 * build records by hand and compare lookups with worked positions. The random cases drive the
 * public picture calls from fixed seeds and compare each round with a standard lower bound. Graph
 * handle counts taken before and after show whether images and filtered copies were let go. The
 * tests share the global list, so it is emptied after each one.
 */
#include "game/picture/picture_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "game/foundation/globals.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_image_cache.h"
#include "game/picture/picture_show.h"
#include "game/picture/picture_update.h"
#include "game/shell/settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_fixture.h"
#include "support/files.h"

namespace {

class PictureListTest : public ReZev::testing::SoftwareGraphics {
 protected:
  // The list goes first, so that its images are released before the graphics fixture is torn down.
  void TearDown() override {
    g_PictureList.Clear(true);
    SoftwareGraphics::TearDown();
  }
  // Makes bare records that carry nothing but an id, in the order given, so callers pass ids in
  // rising order. RebuildIndex must follow, because the records are added without going through a
  // show and the samples would still describe the previous list.
  static void SetIds(std::initializer_list<int32_t> ids) {
    g_PictureList.pictures.clear();
    for (const int32_t id : ids) g_PictureList.pictures.emplace_back().id = id;
    g_PictureList.RebuildIndex();
  }
  // Gives the position of the first record whose id is not below the one asked for, which equals
  // the list's size when there is none. The start value -7 is no valid position, so a lookup that
  // left its result unset would fail the comparison.
  static int Find(int id) {
    int index = -7;
    FindPictureIndex(id, index);
    return index;
  }
};

TEST_F(PictureListTest, SampledIndexAndLookupFollowTheWorkedCase) {
  EXPECT_EQ(Find(1), 0);  // Empty list.
  SetIds({5, 9, 40});
  for (int i = 0; i < kSampledIdCount; ++i) {
    const int32_t expected = i <= 9 ? 5 : (i <= 20 ? 9 : 40);
    EXPECT_EQ(g_PictureList.sampledIds[static_cast<size_t>(i)], expected) << i;
  }
  // An id in the list gives its own position; a missing one gives the place where it would be
  // inserted. So 10 gives 2, the position of 40, and 41 gives 3, one past the last record.
  EXPECT_EQ(Find(9), 1);
  EXPECT_EQ(Find(10), 2);
  EXPECT_EQ(Find(-3), 0);
  EXPECT_EQ(Find(41), 3);
}

TEST_F(PictureListTest, StaleIndexNeverPointsOutsideTheList) {
  SetIds({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
          21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40});
  // The samples still describe 40 ids while only 3 records are left, so a lookup of 39 has to be
  // capped at the real size.
  g_PictureList.pictures.resize(3);  // Shrunk without a rebuild.
  EXPECT_LE(Find(39), 3);
}

TEST_F(PictureListTest, FreshRecordReadsAsNeverShownAndOffScreen) {
  const Game_PictureSlot slot;
  EXPECT_EQ(slot.id, -1);
  EXPECT_EQ(slot.pattern, 1);
  EXPECT_EQ(slot.targetZoomX, 100);
  EXPECT_EQ(slot.targetZoomY, 100);
  EXPECT_EQ(slot.toneTarget, 6579300);
  EXPECT_EQ(slot.toneStart, 6579300);
  EXPECT_TRUE(slot.notShown);
  EXPECT_EQ(slot.lastDrawnLeft, -100);
  EXPECT_EQ(slot.lastDrawnBottom, -100);
  EXPECT_EQ(slot.privateGraph, -1);
}

TEST_F(PictureListTest, CopiesOfARecordHaveTheirOwnTextBox) {
  Game_PictureSlot original;
  // Get comes first because a new record holds no text box, as the last check of this test shows.
  original.textBox.Get().sourceText = "one";
  original.textBox->typingProgress = 3;
  Game_PictureSlot copy = original;
  copy.textBox->sourceText = "two";
  copy.textBox->typingProgress = 9;
  EXPECT_EQ(original.textBox->sourceText, "one");
  EXPECT_EQ(original.textBox->typingProgress, 3);
  Game_PictureSlot assigned;
  assigned = copy;
  EXPECT_EQ(assigned.textBox->sourceText, "two");
  // Equal text would also pass if both records shared one box, so the addresses are compared too.
  EXPECT_NE(&*assigned.textBox, &*copy.textBox);
  EXPECT_FALSE(Game_PictureSlot{}.textBox);  // Only text pictures make one.
}

TEST_F(PictureListTest, RandomRangeShowsKeepIdsSortedUniqueAndFindable) {
  std::mt19937 random{1234};
  std::set<int32_t> expected;
  const int handlesBefore = ReZev::GetGraphHandleCount();
  PictureShowRequest request;
  request.kind = kShowWindow;
  request.source = "<SQUARE>";
  request.divX = 30;
  request.divY = 20;
  for (int round = 0; round < 300; ++round) {
    const int32_t first = static_cast<int32_t>(random() % 2000) - 500;
    // Ranges start between -500 and 1499 and cover 1 to 12 ids. Many overlap earlier ones, and an
    // id shown again must replace its record, which the set models by ignoring repeats.
    const int32_t last = first + static_cast<int32_t>(random() % 12);
    request.delay = static_cast<int32_t>(random() % 3);
    ShowPictureRange(first, last, request);
    for (int32_t id = first; id <= last; ++id) expected.insert(id);

    const auto& pictures = g_PictureList.pictures;
    ASSERT_EQ(pictures.size(), expected.size());
    ASSERT_TRUE(std::ranges::equal(pictures, expected, {}, &Game_PictureSlot::id));
    ASSERT_EQ(g_PictureList.count, static_cast<int32_t>(pictures.size()));
    // Probes run from -550 to 1549, past both ends of the possible ids, -500 and 1510.
    const int32_t probe = static_cast<int32_t>(random() % 2100) - 550;
    const auto lower = std::ranges::lower_bound(expected, probe);
    ASSERT_EQ(Find(probe), std::distance(expected.begin(), lower)) << probe;
  }
  // The pictures are still in the list here, so showing this shape must take no graph handle at
  // all.
  EXPECT_EQ(ReZev::GetGraphHandleCount(), handlesBefore);
}

TEST_F(PictureListTest, RandomShowsMovesCopiesErasesAndReloadsKeepIdsUniqueAndLeakNoHandle) {
  for (const char* name : {"a.bmp", "b.bmp"}) {
    const auto bmp = ReZev::testing::MakeBmp(16, 8, ReZev::testing::Pattern);
    test::WriteFile(std::filesystem::path{"Data"} / name, std::as_bytes(std::span{bmp}));
  }
  g_GameSettings.soft_mode = 1;  // Filters make private copies in software.
  const int handlesBefore = ReZev::GetGraphHandleCount();
  std::mt19937 random{99};
  // Gives a number from 0 to n - 1; n must be above zero.
  const auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  for (int round = 0; round < 400; ++round) {
    const int32_t first = pick(60);
    const int32_t last = first + pick(4);
    switch (pick(8)) {
      case 0: {
        // Files, cut-outs, window skins, shapes, text and corner shows, at once or queued.
        static const char* const kSources[] = {"a.bmp", "b.bmp", "<CUT/X2-9/Y1-6>a.bmp", "<SQUARE>"};
        PictureShowRequest request;
        request.source = kSources[pick(4)];
        request.divX = 1 + pick(2);
        request.frames = pick(3);
        request.delay = pick(3) == 0 ? 1 : 0;
        const int32_t how = pick(4);
        if (how == 0) {
          request.kind = kShowWindow;
          request.divX = 40;
          request.divY = 30;
        }
        // Not an else branch of the window case above: a window show passes both tests and ends in
        // the plain ShowPictureRange below.
        if (how == 1) {
          // X and y of a corner get the same number, so the four corners lie on one diagonal. That
          // is enough here, since only records and handles are checked.
          for (int c = 0; c < 4; ++c) request.cornerX[c] = request.cornerY[c] = pick(50);
          ShowPictureCornersRange(first, last, request);
        } else if (how == 2) {
          request.source = "text";
          ShowStringPictureRange(first, last, request);
        } else {
          ShowPictureRange(first, last, request);
        }
        break;
      }
      case 1:
        // The target may overlap the source range, and some source ids may not exist.
        CopyPictureRange(first, last, pick(60), pick(2) == 0);
        break;
      case 2:
        // Walking the list while erasing relies on ErasePicture leaving the number of records
        // alone; they are dropped in UpdateAllPictures.
        for (Game_PictureSlot& picture : g_PictureList.pictures) {
          if (picture.id >= first && picture.id <= last) ErasePicture(picture, pick(3), 0, 6579300);
        }
        break;
      case 3:
        ApplyPictureEffectRange(first, last, pick(2) == 0 ? kEffectInvert : kEffectRemoveFilters, 0, 0, 0, 0);
        break;
      case 4:
        for (Game_PictureSlot& picture : g_PictureList.pictures) {
          if (picture.id >= first && picture.id <= last) {
            MovePicture(picture, pick(100), pick(100), kKeepValue, 255, kKeepBlend, pick(3), kKeepValue, kKeepValue,
                        pick(3600), kNoColourGiven, pick(2), pick(2) == 0);
          }
        }
        break;
      case 5:
        ReloadPictureFile(pick(2) == 0 ? "A.BMP" : "b.bmp");  // The file was written anew.
        break;
      default:
        break;  // Only a frame passes.
    }
    UpdateAllPictures();

    const auto& pictures = g_PictureList.pictures;
    ASSERT_TRUE(std::ranges::is_sorted(pictures, std::less<>{}, &Game_PictureSlot::id)) << round;
    // Sorting alone allows equal neighbours. In a sorted list duplicates are always adjacent, so
    // both checks together prove strictly rising ids.
    ASSERT_EQ(std::ranges::adjacent_find(pictures, {}, &Game_PictureSlot::id), pictures.end()) << round;
    const int32_t probe = pick(70) - 5;
    const auto lower = std::ranges::lower_bound(pictures, probe, {}, &Game_PictureSlot::id);
    ASSERT_EQ(Find(probe), lower - pictures.begin()) << round;
  }
  const size_t filtered =
      std::ranges::count_if(g_PictureList.pictures, [](const Game_PictureSlot& p) { return p.privateGraph != -1; });
  EXPECT_GT(filtered, 0u);  // The mix did reach private copies.
  for (Game_PictureSlot& picture : g_PictureList.pictures) ErasePicture(picture, 0, 0, 6579300);
  UpdateAllPictures();
  EXPECT_TRUE(g_PictureList.pictures.empty());
  // The count was taken before the first show, so neither private copies nor images shared between
  // pictures may remain.
  EXPECT_EQ(ReZev::GetGraphHandleCount(), handlesBefore);
  g_GameSettings.soft_mode = 0;
}

TEST_F(PictureListTest, ClearingWithTheImagesAlsoFreesFilteredCopies) {
  const auto bmp = ReZev::testing::MakeBmp(16, 8, ReZev::testing::Pattern);
  test::WriteFile(std::filesystem::path{"Data"} / "a.bmp", std::as_bytes(std::span{bmp}));
  g_GameSettings.soft_mode = 1;  // Filters make private copies in software.
  const int handlesBefore = ReZev::GetGraphHandleCount();
  PictureShowRequest request;
  request.source = "a.bmp";
  request.divX = 2;
  ShowPictureRange(1, 3, request);
  ApplyPictureEffectRange(2, 3, kEffectInvert, 0, 0, 0, 0);
  // Index 1 is id 2, the first filtered picture. Without a private copy, the handle check below
  // would prove nothing about filters.
  ASSERT_NE(g_PictureList.pictures[1].privateGraph, -1);
  // As when a saved game is applied over the running one.
  g_PictureList.Clear(true);
  EXPECT_EQ(ReZev::GetGraphHandleCount(), handlesBefore);
  g_GameSettings.soft_mode = 0;
}

TEST_F(PictureListTest, RangesShowEveryIdWideOrNoneReversed) {
  PictureShowRequest request;
  request.kind = kShowWindow;
  request.source = "<SQUARE>";
  ShowPictureRange(8, 7, request);
  EXPECT_TRUE(g_PictureList.pictures.empty());
  ShowPictureRange(6, 6, request);
  ShowPictureRange(-5000, 5000, request);  // Warned about as too wide, then shown all the same.
  ASSERT_EQ(g_PictureList.pictures.size(), 10001u);
  EXPECT_EQ(g_PictureList.pictures.front().id, -5000);
  EXPECT_EQ(g_PictureList.pictures.back().id, 5000);
  // Id 6 was already there and is replaced, not added: -5000 to 5000 makes 10001 records, and id 6
  // sits at 6 + 5000.
  EXPECT_EQ(g_PictureList.pictures[5006].id, 6);

  g_PictureList.Clear(false);  // At the very end of the ID space the walk must not wrap round.
  // With INT32_MAX as the last id, the condition id <= last holds for every 32-bit id, so the walk
  // has to stop before stepping past it.
  ShowPictureRange(INT32_MAX - 1, INT32_MAX, request);
  ASSERT_EQ(g_PictureList.pictures.size(), 2u);
  EXPECT_EQ(g_PictureList.pictures[1].id, INT32_MAX);
}

}  // namespace
