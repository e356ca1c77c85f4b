#include "game/picture/picture_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <vector>

#include "game/picture/picture_draw.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_reload.h"
#include "game/shell/input_state.h"
#include "game/state/last_error.h"
#include "game/state/screen_state.h"
#include "library/graphics/graph.h"
#include "picture_fixture.h"

namespace {

using picture_test::PictureFixture;

class PictureUpdateTest : public PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    test::RunPython(
        "from PIL import Image\n"
        "Image.new('RGB', (16, 8), (10, 120, 200)).save('Data/a.png')\n"
        "Image.new('RGB', (12, 12), (200, 120, 10)).save('Data/b.png')\n");
  }
  static void Show(int32_t first, int32_t last, const char* source = "a.png", int32_t delay = 0, int32_t x = 0) {
    PictureShowRequest r = Request(source, x, 0);
    r.delay = delay;
    ShowPictureRange(first, last, r);
  }
  static bool Exists(int32_t id) {
    int index = 0;
    FindPictureIndex(id, index);
    return index < static_cast<int>(g_PictureList.pictures.size()) &&
           g_PictureList.pictures[static_cast<size_t>(index)].id == id;
  }
  static std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (const auto& p : g_PictureList.pictures) ids.push_back(p.id);
    return ids;
  }
};

TEST_F(PictureUpdateTest, QueuedRequestsRunWhenTheirCountdownEndsInQueueOrder) {
  const struct { int32_t frameUnit, delay, updatesUntilRun; } cases[] = {{1, 1, 2}, {2, 3, 3}, {1, 5, 6}, {3, 1, 2}};
  for (const auto& c : cases) {
    g_PictureList.Clear(true);
    g_GameSettings.frames_per_update = c.frameUnit;
    Show(1, 1, "a.png", c.delay);
    ASSERT_TRUE(Exists(1));
    int updates = 0;
    while (Picture(1).notShown && updates < 20) {
      UpdateAllPictures();
      ++updates;
    }
    EXPECT_EQ(updates, c.updatesUntilRun) << c.frameUnit << '/' << c.delay;
  }
  g_GameSettings.frames_per_update = 1;

  // An erase with delay 10 and then a show with delay 5: the show runs first, the erase five updates later.
  g_PictureList.Clear(true);
  Show(2, 2);
  ErasePicture(Picture(2), 0, 10, kNoColourGiven);
  MovePicture(Picture(2), 50, 60, kKeepValue, kKeepValue, kKeepBlend, 0, kKeepValue, kKeepValue, kKeepValue,
              kNoColourGiven, 5, false);
  for (int i = 0; i < 6; ++i) UpdateAllPictures();
  EXPECT_EQ(Picture(2).targetX, 50);
  EXPECT_FALSE(Picture(2).eraseAtEnd);
  for (int i = 0; i < 5; ++i) UpdateAllPictures();
  EXPECT_FALSE(Exists(2));

  // Entries of no known kind, and one without even a countdown, are dropped when due and keep no picture alive.
  Show(3, 3);
  ErasePicture(Picture(3), 0, 0, kNoColourGiven);
  Picture(3).delayedCommands = {{}, {0, 42, 1, 2}};
  Picture(3).delayedStrings = {"", ""};
  UpdateAllPictures();
  EXPECT_FALSE(Exists(3));
}

TEST_F(PictureUpdateTest, AnEraseFadesReleasesAndRemovesInOneUpdate) {
  Show(4, 4);
  ErasePicture(Picture(4), 3, 0, kNoColourGiven);
  ErasePicture(Picture(4), 100, 0, kNoColourGiven);  // A second erase changes nothing.
  EXPECT_EQ(Picture(4).totalFrames, 3);
  UpdateAllPictures();
  UpdateAllPictures();
  ASSERT_TRUE(Exists(4));
  UpdateAllPictures();  // 3 -> 2 -> 1 -> 0: released and removed in this update.
  EXPECT_FALSE(Exists(4));
}

TEST_F(PictureUpdateTest, AnErasedPictureWaitingForAQueuedShowLetsItsImageGoAndFadesInAnew) {
  for (const int32_t id : {5, -5, INT_MIN}) {
    g_PictureList.Clear(true);
    Show(id, id);
    Show(id, id, "a.png", /*delay=*/2);
    ErasePicture(Picture(id), 0, 0, kNoColourGiven);
    UpdateAllPictures();
    ASSERT_TRUE(Exists(id)) << id;  // Kept for its queued show.
    EXPECT_EQ(Picture(id).graph, kNoPictureGraph) << id;
    EXPECT_EQ(std::ranges::count(g_PictureImageCache.names, "a.png"), 0) << id;

    for (int updates = 0; Picture(id).notShown && updates < 5; ++updates) UpdateAllPictures();
    ASSERT_FALSE(Picture(id).notShown) << id;
    EXPECT_NE(Picture(id).graph, kNoPictureGraph) << id;
    EXPECT_EQ(Picture(id).startOpacity, 0) << id;  // Shown as new: it fades in from nothing.
  }
}

TEST_F(PictureUpdateTest, AFrameCountFarBelowZeroEndsItsTransitionInsteadOfWrapping) {
  // As a save may hold them: frames left at the lowest 32-bit number, stepped, frozen by a new show, and erased.
  Show(5, 5);
  Picture(5).remainingFrames = INT32_MIN;
  UpdateAllPictures();
  EXPECT_EQ(Picture(5).remainingFrames, -1);
  Picture(5).remainingFrames = INT32_MIN;
  Show(5, 5);
  EXPECT_TRUE(Exists(5));
  Show(4, 4);
  ErasePicture(Picture(4), 3, 0, kNoColourGiven);
  Picture(4).remainingFrames = INT32_MIN;
  UpdateAllPictures();
  EXPECT_FALSE(Exists(4)) << "the erase ends rather than running for 2^31 frames";
}

TEST_F(PictureUpdateTest, MovesKeepWhatTheyAreToldToKeepAndGlideFromTheShownState) {
  Show(1, 1);
  Game_PictureSlot& p = Picture(1);
  MovePicture(p, 100, 0, kKeepValue, 128, kKeepBlend, 10, 150, kKeepValue, kKeepValue, kNoColourGiven, 0, false);
  EXPECT_EQ(p.targetZoomX, 100);  // Zoom changes only with both axes.
  EXPECT_EQ(p.targetZoomY, 100);
  EXPECT_EQ(p.targetOpacity, 128);
  for (int i = 0; i < 5; ++i) UpdatePicture(p);  // Half-way: x 50.
  MovePicture(p, 0, 0, kKeepValue, kKeepValue, kKeepBlend, 4, 200, 50, 900, 200 * 65536 + 100 * 256, 0, false);
  EXPECT_EQ(p.startX, 60);  // The freeze counts this update's frame off first: 100 + (0 - 100) x 4 / 10.
  EXPECT_EQ(p.targetZoomX, 200);
  EXPECT_EQ(p.targetZoomY, 50);
  EXPECT_EQ(p.targetAngle, 900);
  EXPECT_EQ(p.targetColor[0], 255);
  EXPECT_EQ(p.targetColor[1], 0);
  EXPECT_EQ(p.targetColor[2], -255);
  MovePicture(p, 10, 20, kKeepValue, kKeepValue, kKeepBlend, 0, kKeepValue, kKeepValue, kKeepValue, kNoColourGiven, 0,
              true);
  EXPECT_EQ(p.targetX, p.startX + 10);
  EXPECT_EQ(p.targetY, p.startY + 20);

  // A corner move on an image takes its present rectangle as the corners; on a window it moves the anchor.
  MovePictureCorners(p, 0, 0, 30, 0, 0, 30, 30, 30, kKeepValue, kKeepValue, kKeepBlend, 0, kKeepValue, kKeepValue,
                     kKeepValue, kNoColourGiven, 0, false);
  EXPECT_TRUE(p.cornerMode);
  EXPECT_EQ(p.cornerTargetX[3], 30);
  p.isWindow = true;
  p.cornerMode = false;
  MovePictureCorners(p, 7, 8, 30, 0, 0, 30, 30, 30, kKeepValue, kKeepValue, kKeepBlend, 0, kKeepValue, kKeepValue,
                     kKeepValue, kNoColourGiven, 0, false);
  EXPECT_FALSE(p.cornerMode);
  EXPECT_EQ(p.targetX, 7);

  // A pattern beyond the image's patterns is reported; the new targets stay, the running timing goes on.
  p.isWindow = false;
  p.remainingFrames = p.totalFrames = 6;
  LastErrorText.clear();
  g_ScreenState.scene_number = kSceneFrameLoop;  // The error screen shows, and is confirmed at once.
  g_InputState.confirm_pressed = true;
  g_GameSettings.message_language = 0;  // Japanese: the text as it stands.
  MovePicture(p, 40, 0, 3, kKeepValue, kKeepBlend, 30, kKeepValue, kKeepValue, kKeepValue, kNoColourGiven, 0, false);
  EXPECT_NE(LastErrorText.find("ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID1 パターン3(Max1)"), std::string::npos)
      << LastErrorText;
  EXPECT_NE(LastErrorText.find("※ディレイが設定されていた場合は、↓の位置とは異なります"), std::string::npos);
  EXPECT_EQ(p.targetX, 40);
  EXPECT_EQ(p.pattern, 3);
  EXPECT_EQ(p.totalFrames, 6);
  g_ScreenState.scene_number = 0;
  g_InputState = {};
}

TEST_F(PictureUpdateTest, ACornerMoveStartsFromTheRectangleThePictureStandsIn) {
  test::RunPython("from PIL import Image\nImage.new('RGB', (15, 9)).save('Data/odd.png')\n");
  PictureShowRequest r = Request("odd.png", 100, 50);
  r.anchor = kAnchorCentre;
  r.zoomX = r.zoomY = 200;
  ShowPictureRange(1, 1, r);
  Game_PictureSlot& p = Picture(1);
  MovePictureCorners(p, 0, 0, 0, 0, 0, 0, 0, 0, kKeepValue, kKeepValue, kKeepBlend, 0, kKeepValue, kKeepValue,
                     kKeepValue, kNoColourGiven, 0, true);
  // The centre lies whole pixels in, 7 and 4, as a show places it; the far edges take the half pixel of scale 1.
  EXPECT_EQ(p.cornerTargetX, (std::array<double, 4>{86, 116.5, 86, 116.5}));
  EXPECT_EQ(p.cornerTargetY, (std::array<double, 4>{42, 42, 60.5, 60.5}));
  EXPECT_EQ(p.lastDrawnLeft, 86);
  EXPECT_EQ(p.lastDrawnRight, 116);
  EXPECT_EQ(p.lastDrawnBottom, 60);
}

TEST_F(PictureUpdateTest, CountersStepShakesEndlesslyAndAnimationsTurnBack) {
  Show(1, 1);
  Game_PictureSlot& p = Picture(1);
  ApplyPictureEffect(p, kEffectShake, 4, 4, 100001, 1);
  for (int i = 0; i < 500; ++i) UpdatePicture(p);
  EXPECT_GE(p.shakeCount, 100000);

  const struct {
    int kind, first, last;
    std::vector<int32_t> shown;  // animPattern after each step of one frame
  } cases[] = {
      {kEffectAnimateOnce, 1, 3, {2, 3, 3, 3}},
      {kEffectAnimateLoop, 1, 3, {2, 3, 1, 2}},
      {kEffectAnimateBackAndForth, 1, 3, {2, 3, 2, 1, 2}},
      {kEffectAnimateBackAndForth, 3, 1, {2, 1, 2, 3, 2}},
  };
  for (const auto& c : cases) {
    ApplyPictureEffect(p, c.kind, c.first, c.last, 0, 1);
    for (size_t i = 0; i < c.shown.size(); ++i) {
      UpdatePicture(p);
      EXPECT_EQ(p.animPattern, c.shown[i]) << c.kind << " step " << i;
    }
  }
}

// Frame counts, periods and phases come from scripts and saves, so every one of them may lie at an end of 32 bits.
TEST_F(PictureUpdateTest, CountsAtTheEndsOf32BitsStepWithoutWrapping) {
  Show(1, 1);
  Game_PictureSlot& p = Picture(1);
  // A transition between the two ends of the angles, frozen after one of ten frames: nine tenths of the way back.
  p.startAngle = INT32_MAX;
  p.targetAngle = INT32_MIN;
  p.remainingFrames = p.totalFrames = 10;
  MovePicture(p, 0, 0, kKeepValue, kKeepValue, kKeepBlend, INT32_MIN, kKeepValue, kKeepValue, kKeepValue,
              kNoColourGiven, 0, false);
  EXPECT_EQ(p.startAngle, 1717986917);  // INT32_MIN + (2^32 - 1) x 9 / 10
  EXPECT_EQ(p.remainingFrames, INT32_MIN);
  UpdatePicture(p);
  EXPECT_EQ(p.remainingFrames, -1);  // A count below zero is a transition that has ended.
  MovePicture(p, 0, 0, kKeepValue, kKeepValue, kKeepBlend, INT32_MIN, kKeepValue, kKeepValue, 30, kNoColourGiven, 0,
              false);
  MovePicture(p, 0, 0, kKeepValue, kKeepValue, kKeepBlend, 5, kKeepValue, kKeepValue, kKeepValue, kNoColourGiven, 0,
              false);
  EXPECT_EQ(p.startAngle, 30);  // The ended transition stands at its target.
  EXPECT_EQ(p.remainingFrames, 5);

  // The longest shake and blink: their phases step on and stay ints.
  ApplyPictureEffect(p, kEffectShake, 4, 4, 3, INT32_MAX);
  EXPECT_EQ(p.shakePhase, INT32_MAX);
  UpdatePicture(p);
  EXPECT_EQ(p.shakePhase, INT32_MAX - 1);
  p.shakePhase = INT32_MIN;  // As a save may hold it: the next swing starts.
  UpdatePicture(p);
  EXPECT_EQ(p.shakePhase, INT32_MAX);
  EXPECT_EQ(p.shakeCount, 2);
  p.blinkPeriod = INT32_MAX;
  p.blinkMode = 0;
  p.blinkPhase = INT32_MAX - 1;
  UpdatePicture(p);
  EXPECT_EQ(p.blinkPhase, 0);
  // The longest zoom pulse, with the most negative pause: it starts at the largest count and, as the pause has
  // passed at once, starts again there.
  ApplyPictureEffect(p, kEffectZoomPulse, 50, 50, INT32_MIN, INT32_MAX);
  EXPECT_EQ(p.zoomPulseCounter, INT32_MAX);
  UpdatePicture(p);
  EXPECT_EQ(p.zoomPulseCounter, INT32_MAX);
  p.zoomPulsePause = 5;
  p.zoomPulseCounter = INT32_MIN;  // As a save may hold it: the pause has passed, the next cycle starts.
  UpdatePicture(p);
  EXPECT_EQ(p.zoomPulseCounter, INT32_MAX);
  // An animation whose counter and pattern a save left at the ends: the counter stays there, the pattern stops at
  // the largest int.
  ApplyPictureEffect(p, kEffectAnimateOnce, 0, 5, 0, 1);
  p.animStepCounter = INT32_MIN;
  UpdatePicture(p);
  EXPECT_EQ(p.animStepCounter, INT32_MIN);
  for (const int mode : {0, 1, 2}) {
    p.animMode = mode;
    p.animStepFrames = p.animStepCounter = 1;
    p.animPattern = INT32_MAX;
    UpdatePicture(p);
    EXPECT_EQ(p.animPattern, INT32_MAX) << mode;
  }
  p.animMode = -2;
  p.animStepFrames = p.animStepCounter = 1;
  p.animPattern = INT32_MIN;
  UpdatePicture(p);
  EXPECT_EQ(p.animPattern, INT32_MIN);
  p.animStepFrames = 0;
  p.pattern = 1;
  // A saved count of frames left far beyond the total: the frozen opacity stays at the end of the int range.
  p.startOpacity = 0;
  p.targetOpacity = 255;
  p.remainingFrames = INT32_MAX;
  p.totalFrames = 1;
  MovePicture(p, 0, 0, kKeepValue, kKeepValue, kKeepBlend, 5, kKeepValue, kKeepValue, kKeepValue, kNoColourGiven, 0,
              false);
  EXPECT_EQ(p.startOpacity, INT32_MIN);

  // An erase over the fewest frames there are lets the picture go at once.
  ErasePicture(p, INT32_MIN, 0, kNoColourGiven);
  UpdateAllPictures();
  EXPECT_FALSE(Exists(1));
}

TEST_F(PictureUpdateTest, MoviesAreFollowedEveryUpdateSoThatALoopingOneStartsAgain) {
  Show(1, 2);
  for (const int32_t id : {1, 2}) {
    Game_PictureSlot& p = Picture(id);
    p.movieReapplyPending = 0;
    p.movieState = 1;
    p.movieLoop = 1;
    p.moviePositionMs = 1234;
    p.isMovie = id == 1 ? 1 : 0;
  }
  UpdateAllPictures();
  // The graph reports a stopped movie: the looping one is started again from 0; a still image is left alone.
  EXPECT_EQ(Picture(1).moviePositionMs, 0);
  EXPECT_EQ(Picture(1).movieState, 1);
  EXPECT_EQ(Picture(2).moviePositionMs, 1234);
  Picture(1).movieLoop = 0;
  Picture(1).moviePositionMs = 77;
  UpdateAllPictures();
  EXPECT_EQ(Picture(1).movieState, 0);
}

TEST_F(PictureUpdateTest, CopyingOntoARangeKeepsEveryIdOnce) {
  Show(3, 3);
  Show(11, 11, "b.png");
  CopyPictureRange(10, 12, 3, false);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 10, 11, 12}));
  EXPECT_EQ(Picture(11).sourceName, "a.png");
  UpdateAllPictures();
  EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 10, 11, 12}));

  // A fading picture or one with queued requests gives way as well, and a move releases the source.
  ErasePicture(Picture(11), 30, 0, kNoColourGiven);
  ErasePicture(Picture(12), 0, 40, kNoColourGiven);
  CopyPictureRange(11, 12, 3, true);
  UpdateAllPictures();
  EXPECT_EQ(Ids(), (std::vector<int32_t>{10, 11, 12}));
  EXPECT_FALSE(Picture(11).eraseAtEnd);
  EXPECT_TRUE(Picture(12).delayedCommands.empty());

  // Copies of a filtered picture filter the shared image afresh, so they outlive the source's own copy.
  ApplyPictureEffect(Picture(10), kEffectInvert, 0, 0, 0, 0);
  const int32_t shared = Picture(10).sharedGraph;
  const int32_t sourceCopy = Picture(10).privateGraph;
  ASSERT_NE(sourceCopy, -1);
  CopyPictureRange(30, 31, 10, true);
  UpdateAllPictures();
  EXPECT_FALSE(Exists(10));
  for (const int32_t id : {30, 31}) {
    EXPECT_EQ(Picture(id).sharedGraph, shared) << id;
    EXPECT_NE(Picture(id).privateGraph, -1) << id;
    EXPECT_EQ(Picture(id).filters.size(), 1u) << id;
    int w = 0, h = 0;
    EXPECT_EQ(ReZev::GetGraphDimensions(Picture(id).graph, &w, &h), 0) << id;
  }
  EXPECT_NE(Picture(30).privateGraph, Picture(31).privateGraph);

  CopyPictureRange(20, 21, 99, false);  // No such source: nothing.
  EXPECT_EQ(Ids(), (std::vector<int32_t>{11, 12, 30, 31}));

  // A range named downward from the largest ID runs up from it, and there are no IDs beyond.
  CopyPictureRange(INT32_MAX - 1, INT32_MAX - 4, 11, false);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{11, 12, 30, 31, INT32_MAX - 1, INT32_MAX}));
  UpdateAllPictures();
  EXPECT_EQ(Ids(), (std::vector<int32_t>{11, 12, 30, 31, INT32_MAX - 1, INT32_MAX}));
  EXPECT_TRUE(Exists(INT32_MAX));
}

TEST_F(PictureUpdateTest, RandomShowsMovesCopiesErasesAndReloadsKeepIdsSortedUniqueAndLeakNoHandle) {
  const int baseline = ReZev::GetGraphHandleCount();
  std::mt19937 random(20261228);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int step = 0; step < 400; ++step) {
    const int first = pick(-5, 40), last = first + pick(0, 4);
    switch (pick(0, 6)) {
      case 0:
        Show(first, last, pick(0, 1) ? "a.png" : "b.png", pick(0, 3), pick(-20, 300));
        break;
      case 1:
        ApplyPictureEffectRange(first, last, pick(0, 1) ? kEffectCopy : kEffectMove, pick(-5, 40), 0, 0, 0);
        break;
      case 2:
      case 3: {
        int index = 0;
        FindPictureIndex(first, index);
        auto& pictures = g_PictureList.pictures;
        for (auto i = static_cast<size_t>(index); i < pictures.size() && pictures[i].id <= last; ++i) {
          if (pick(0, 1)) {
            ErasePicture(pictures[i], pick(0, 3), pick(0, 2), kNoColourGiven);
          } else {
            MovePicture(pictures[i], pick(0, 300), pick(0, 200), kKeepValue, pick(0, 255), kKeepBlend, pick(0, 5),
                        kKeepValue, kKeepValue, pick(0, 3600), kNoColourGiven, pick(0, 2), false);
          }
        }
        break;
      }
      case 4:
        ApplyPictureEffectRange(first, last, kEffectInvert, 0, 0, 0, 0);
        break;
      case 5:
        ReloadAllPictureGraphics(pick(0, 1));
        break;
      default:
        UpdateAllPictures();
        DrawPictureLayer(0);
        break;
    }
    const std::vector<int32_t> ids = Ids();
    ASSERT_TRUE(std::ranges::is_sorted(ids)) << "step " << step;
    ASSERT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), ids.size()) << "step " << step;
  }
  for (int i = 0; i < 10; ++i) UpdateAllPictures();
  for (auto& p : g_PictureList.pictures) ReleasePicture(p);
  UpdateAllPictures();
  g_PictureList.Clear(true);
  EXPECT_EQ(ReZev::GetGraphHandleCount(), baseline);
}

}  // namespace
