#include "game/picture/picture_reload.h"

#include <gtest/gtest.h>

#include "game/picture/picture_effect.h"
#include "game/picture/screen_mask.h"
#include "game/state/system_state.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/soft_image.h"
#include "picture_fixture.h"

namespace {

using picture_test::PictureFixture;

class PictureGraphicsReloadTest : public PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    test::RunPython(
        "from PIL import Image\n"
        "Image.new('RGB', (16, 8), (10, 120, 200)).save('Data/a.png')\n"
        "Image.new('RGB', (24, 24), (90, 90, 90)).save('Data/skin.png')\n");
    PictureShowRequest image = Request("a.png", 0, 0);
    image.divX = 2;
    ShowPictureRange(1, 1, image);
    PictureShowRequest window = Request("skin.png", 0, 0);
    window.kind = kShowWindow;
    window.divX = 300;
    window.divY = 200;
    ShowPictureRange(2, 2, window);
    PictureShowRequest square = Request("<SQUARE>", 0, 0);
    square.kind = kShowWindow;
    ShowPictureRange(3, 3, square);
    ShowPictureRange(4, 4, image);
    ApplyPictureEffect(Picture(4), kEffectInvert, 0, 0, 0, 0);
    ApplyPictureEffect(Picture(4), kEffectBlur, 3, 0, 0, 0);
  }
};

TEST_F(PictureGraphicsReloadTest, PixelReloadKeepsEveryImageHandle) {
  const int32_t graph = Picture(1).graph;
  const std::vector<int32_t> patterns = Picture(1).patternGraphs;
  const int32_t oldCopy = Picture(4).privateGraph;
  const int count = ReZev::GetGraphHandleCount();
  ReloadAllPictureGraphics(kReloadPixels);
  EXPECT_EQ(Picture(1).graph, graph);
  EXPECT_EQ(Picture(1).patternGraphs, patterns);
  // The filtered picture gets a fresh copy with both filters, and the old copy is gone.
  int w = 0, h = 0;
  EXPECT_EQ(ReZev::GetGraphDimensions(oldCopy, &w, &h), -1);
  EXPECT_EQ(ReZev::GetGraphDimensions(Picture(4).privateGraph, &w, &h), 0);
  EXPECT_EQ(Picture(4).graph, Picture(4).privateGraph);
  EXPECT_EQ(Picture(4).filters.size(), 2u);
  EXPECT_EQ(ReZev::GetGraphHandleCount(), count);
}

TEST_F(PictureGraphicsReloadTest, RecreationGivesFilesNewHandlesAndKeepsWindowsAndFilters) {
  const int32_t graph = Picture(1).graph;
  const int32_t square = Picture(3).graph;
  Picture(1).moviePositionMs = 0;
  Picture(2).moviePositionMs = -1;
  const int count = ReZev::GetGraphHandleCount();
  ReloadAllPictureGraphics(kRecreateGraphs);
  EXPECT_NE(Picture(1).graph, graph);
  int w = 0, h = 0;
  EXPECT_EQ(ReZev::GetGraphDimensions(Picture(1).patternGraphs.at(1), &w, &h), 0);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(Picture(1).movieReapplyPending, 1);
  EXPECT_EQ(Picture(2).movieReapplyPending, 0);  // Never positioned.
  EXPECT_EQ(Picture(2).columns, 300);
  EXPECT_EQ(Picture(2).rows, 200);
  EXPECT_EQ(Picture(2).patternGraphs.size(), 9u);
  EXPECT_EQ(Picture(3).graph, square);
  EXPECT_NE(Picture(4).privateGraph, -1);
  EXPECT_EQ(Picture(4).graph, Picture(4).privateGraph);
  EXPECT_EQ(Picture(4).filters.size(), 2u);
  EXPECT_EQ(ReZev::GetGraphHandleCount(), count);  // Nothing left behind.
}

// A reload gives a picture its graphs again and nothing else: a cut-out keeps its rectangle's size, and a picture
// moving between two pattern sizes keeps both.
TEST_F(PictureGraphicsReloadTest, CutOutsKeepTheirRectangleAndSizesStayAsShown) {
  PictureShowRequest cut = Request("<CUT/X2-7/Y1-4>a.png", 0, 0);
  ShowPictureRange(5, 5, cut);
  Picture(1).startPatternWidth = 3;  // Still gliding from a narrower pattern.
  for (const int flag : {int{kReloadPixels}, int{kRecreateGraphs}}) {
    ReloadAllPictureGraphics(flag);
    EXPECT_EQ(Picture(5).patternWidth, 5) << flag;
    EXPECT_EQ(Picture(5).patternHeight, 3) << flag;
    EXPECT_EQ(Picture(5).startPatternWidth, 5) << flag;
    EXPECT_EQ(Picture(5).cutWidth, 5) << flag;
    EXPECT_EQ(Picture(1).patternWidth, 8) << flag;
    EXPECT_EQ(Picture(1).startPatternWidth, 3) << flag;
  }
}

TEST_F(PictureGraphicsReloadTest, CapturePicturesShowTheRemadeCaptureWithAnyFlag) {
  // -1 only when already started.
  (void)ReZev::InitializeSoftImageSystem();  // Library start makes it; the fixture starts only the graphics.
  for (const int flag : {int{kReloadPixels}, int{kRecreateGraphs}, 7}) {
    // A map-screen copy held as a soft image too, shown by a picture through its cache entry, cut 2 x 1.
    ScreenCapture& copy = g_SystemState.map_screen_copy;
    copy.soft_image = ReZev::CreateSoftImageHandle(32, 16);
    copy.graph = ReZev::CreateGraphFromSoftImageHandle(copy.soft_image);
    const int32_t before = copy.graph;
    Game_PictureSlot& p = g_PictureList.pictures.emplace_back();
    p.id = 90;
    p.notShown = false;
    p.specialSourceState = 1;
    ASSERT_TRUE(LoadPictureSource(p, 2, 1, kMapScreenshotSource));
    p.sourceName = p.heldImageName = kMapScreenshotSource;
    g_PictureList.RebuildIndex();

    ReloadAllPictureGraphics(flag);
    Game_PictureSlot& shown = Picture(90);
    EXPECT_NE(copy.graph, before) << flag;
    EXPECT_EQ(shown.graph, copy.graph) << flag;
    ASSERT_EQ(shown.patternGraphs.size(), 2u) << flag;
    for (const int32_t pattern : shown.patternGraphs) {
      int w = 0, h = 0;
      EXPECT_EQ(ReZev::GetGraphDimensions(pattern, &w, &h), 0) << flag;  // A live piece of the new capture.
      EXPECT_EQ(w, 16) << flag;
    }
    // The replaced capture graph is gone once nothing shows it; repeated restores leave no graph behind.
    int w = 0, h = 0;
    EXPECT_NE(ReZev::GetGraphDimensions(before, &w, &h), 0) << flag;
    g_PictureList.Clear(true);
    (void)ReZev::DeleteGraphHandle(copy.graph);     // A handle already gone is nothing to delete.
    (void)ReZev::DeleteSoftImage(copy.soft_image);  // A handle already gone is nothing to delete.
    copy = ScreenCapture{};
  }
  (void)ReZev::TerminateSoftImageSystem();  // -1 only when it never started.
}

TEST_F(PictureGraphicsReloadTest, TheScreenMaskIsMadeAgainWithEitherFlag) {
  for (const int flag : {int{kReloadPixels}, int{kRecreateGraphs}, 7}) {
    g_ScreenMask.exists = false;
    ReloadAllPictureGraphics(flag);
    EXPECT_TRUE(g_ScreenMask.exists) << flag;
  }
  // A flag other than the two leaves the pictures' handles alone.
  const int32_t graph = Picture(1).graph;
  ReloadAllPictureGraphics(7);
  EXPECT_EQ(Picture(1).graph, graph);
}

}  // namespace
