/*
 * Checks what ApplyPictureEffect and its helpers write into a picture's record, and how a filter
 * moves the picture onto a private copy of its image and back. The picture tests put a slot into
 * g_PictureList, through ShowPictureRange or by hand in ShowCapture, apply effects to it, step
 * them with UpdatePicture where time matters, and then read the slot's fields. The movie volume
 * and filter call tests need no picture and compare tables of inputs and results. Settings,
 * picture list and system state are globals, so a value changed by one test reaches the next
 * unless it is put back.
 */
#include "game/picture/picture_effect.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "game/picture/picture_update.h"
#include "game/state/system_state.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "picture_fixture.h"

namespace {

using picture_test::PictureFixture;

// Adds two image files and an optional screen capture to the software canvas setup. The capture
// belongs to the test, not to the picture that shows it, so its cleanup is here.
class PictureEffectTest : public PictureFixture {
 protected:
  // The base runs first because it creates the Data folder that the script saves into. a.png is 16
  // x 8 in one colour, and skin.png is 24 x 24, so that a 3 x 3 cut comes out even.
  void SetUp() override {
    PictureFixture::SetUp();
    test::RunPython(
        "from PIL import Image\n"
        "Image.new('RGB', (16, 8), (10, 120, 200)).save('Data/a.png')\n"
        "Image.new('RGB', (24, 24), (90, 90, 90)).save('Data/skin.png')\n");
  }
  void TearDown() override {
    if (capture_ > 0) {
      // The list goes before the graph: Clear(true) also empties the image cache, whose entry for
      // the capture only borrows this handle. Resetting the system state then keeps a deleted
      // handle from being found under the capture's source name by a later test.
      g_PictureList.Clear(true);
      g_SystemState.map_screen_copy.graph = -1;
      (void)ReZev::DeleteGraphHandle(capture_);  // A handle already gone is nothing to delete.
    }
    PictureFixture::TearDown();
  }

  /// Picture 1 showing the map's screen capture, loaded from `file` and cut into `columns` x `rows` patterns.
  Game_PictureSlot& ShowCapture(const char* file, int columns, int rows) {
    capture_ = ReZev::LoadGraphFile(file, 0);
    // ASSERT_ macros return without a value and so cannot stand in a function that returns a
    // reference. Failures are only recorded here, and the callers test HasFailure() before they
    // use the slot.
    EXPECT_GT(capture_, 0);
    // The source name <MAP_SCREENSHOT> is looked up through this handle, so it has to be set
    // before LoadPictureSource runs.
    g_SystemState.map_screen_copy.graph = capture_;
    Game_PictureSlot& p = g_PictureList.pictures.emplace_back();
    p.id = 1;
    p.notShown = false;
    p.specialSourceState = 1;
    EXPECT_TRUE(LoadPictureSource(p, columns, rows, "<MAP_SCREENSHOT>"));
    p.sourceName = "<MAP_SCREENSHOT>";
    return p;
  }

 private:
  // Stays at -1 in tests that never call ShowCapture, and TearDown then skips the capture cleanup.
  int32_t capture_ = -1;
};

TEST_F(PictureEffectTest, FramesFollowTheFrameStepAndColoursPackIntoTheirParts) {
  ShowPictureRange(1, 1, Request("a.png", 0, 0));
  Game_PictureSlot& p = Picture(1);
  // Each row is frames per update, frames asked for and duration stored. The division drops the
  // remainder, so 10 frames at 3 per update give 3. A positive count is kept at 1 or more, as 1 /
  // 2 would otherwise become 0 and lose the flash, while a count of 0 stays 0.
  const struct { int32_t step, frames, stored; } frames[] = {{1, 1, 1}, {2, 1, 1}, {2, 10, 5}, {3, 10, 3}, {2, 0, 0}};
  for (const auto& f : frames) {
    g_GameSettings.frames_per_update = f.step;
    ApplyPictureEffect(p, kEffectFlash, 0, 0, 0, f.frames);
    EXPECT_EQ(p.flashDuration, f.stored) << f.step << '/' << f.frames;
  }
  g_GameSettings.frames_per_update = 1;

  // Each part is 100 plus half the given value, held to 0..200 and packed as red * 65536 + green *
  // 256 + blue. So 255 gives 227, held to 200, and -300 gives -50, held to 0. The halving rounds
  // towards zero: -1 leaves 100 and 3 gives 101. Three zeros pack to 6579300, which is 100 in
  // every part.
  const struct {
    int32_t r, g, b, packed;
  } colours[] = {
      {255, -300, 0, 200 * 65536 + 0 * 256 + 100}, {0, 0, 0, 6579300}, {-1, 3, 200, 100 * 65536 + 101 * 256 + 200}};
  for (const auto& c : colours) {
    ApplyPictureEffect(p, kEffectFlash, c.r, c.g, c.b, 5);
    EXPECT_EQ(p.flashColor, c.packed) << c.r << ',' << c.g << ',' << c.b;
  }
}

TEST_F(PictureEffectTest, MovieVolumesFollowTheCubeOfTheMissingPercentAndTheMasterVolume) {
  // The percent is first scaled by the master, then the level is 10000 * (1 - missing share
  // cubed). Master 80 with percent 25 gives 20 %, so 0.8 is missing: 0.8 cubed is 0.512 and the
  // level is 4880. Master 50 with percent 100 equals master 100 with percent 50. Percents outside
  // 0..100 end at the nearer limit, even -2000000000, whose product with 100 does not fit in 32
  // bits.
  const struct {
    int32_t master, percent, level;
  } cases[] = {{100, 100, 10000}, {100, 50, 8750},   {50, 100, 8750},       {100, 0, 0}, {100, 90, 9990},
               {80, 25, 4880},    {100, 300, 10000}, {100, -2000000000, 0}, {0, 100, 0}};
  // The movie follows the BGM master, as music does.
  for (const auto& c : cases) {
    g_SystemState.bgm_master_volume = c.master;
    EXPECT_EQ(MovieVolumeLevel(c.percent), c.level) << c.master << '/' << c.percent;
  }
  // The shown SetUp methods do not set the master volume, so it is put back here for the tests
  // that follow.
  g_SystemState.bgm_master_volume = 100;
}

// A relative hue is wrapped into -180..179, so 270 becomes -90 and 540 becomes -180, while an
// absolute hue passes unwrapped behind a leading 1. Blur picks a width of 8, 16 or 32 from its
// strength, and a negative strength counts as 0. Levels hold the first two values to 0..255 and
// put a fixed 100 before the last two. An entry of an unknown kind or with too few values gives
// type 0 and no arguments.
TEST(PictureFilterCall, EntriesBecomeTheFilterLayersTypesAndArguments) {
  const struct {
    std::vector<int32_t> entry;
    int type;
    std::vector<int> arguments;
  } cases[] = {
      {{kFilterHueRelative, 270, 10, 20, 0}, 5, {0, -90, 10, 20}},
      {{kFilterHueRelative, -90, 0, 0, 0}, 5, {0, -90, 0, 0}},
      {{kFilterHueRelative, 540, 0, 0, 0}, 5, {0, -180, 0, 0}},
      {{kFilterHueAbsolute, 540, 1, 2, 0}, 5, {1, 540, 1, 2}},
      {{kFilterBlur, 7, 0, 0, 0}, 1, {8, 7 * 8 * 10}},
      {{kFilterBlur, 10, 0, 0, 0}, 1, {16, 1100}},
      {{kFilterBlur, 20, 0, 0, 0}, 1, {32, 3360}},
      {{kFilterBlur, -3, 0, 0, 0}, 1, {8, 0}},
      // 16 x (e1 + 1) x 10 just below the int range, then held at its end.
      {{kFilterBlur, 13'421'771, 0, 0, 0}, 1, {32, 2'147'483'520}},
      {{kFilterBlur, 13'421'772, 0, 0, 0}, 1, {32, INT32_MAX}},
      {{kFilterBlur, INT32_MAX, 0, 0, 0}, 1, {32, INT32_MAX}},
      {{kFilterInvert, 0, 0, 0, 0}, 6, {}},
      {{kFilterLevels, -5, 300, 20, 128}, 7, {0, 255, 100, 20, 128}},
      {{4, 1, 2, 3, 4}, 0, {}},
      {{kFilterBlur, 10}, 0, {}},  // Too short.
  };
  // The last blur rows guard the arithmetic: 13421772 gives 160 * 13421773 = 2147483680, just
  // above INT32_MAX, and for INT32_MAX itself the + 1 alone would overflow 32 bits.
  for (const auto& c : cases) {
    const GraphFilterCall call = GraphFilterCallOf(c.entry);
    // Printing entry[1] needs at least two values in each row, which the short blur row just
    // meets.
    EXPECT_EQ(call.type, c.type) << c.entry[0] << '/' << c.entry[1];
    EXPECT_EQ(call.arguments, c.arguments) << c.entry[0] << '/' << c.entry[1];
  }
}

TEST_F(PictureEffectTest, FilterEntriesCarryTheConvertedFrames) {
  ShowPictureRange(1, 1, Request("a.png", 0, 0));
  g_GameSettings.frames_per_update = 2;
  // The sixth argument is a frame count for the timed effects but the fourth value for a filter.
  // It goes through the same conversion in both cases, so 200 at 2 frames per update is stored as
  // 100.
  ApplyPictureEffect(Picture(1), kEffectLevels, 0, 255, 0, 200);
  g_GameSettings.frames_per_update = 1;
  ASSERT_EQ(Picture(1).filters.size(), 1u);
  EXPECT_EQ(Picture(1).filters[0], (std::vector<int32_t>{kFilterLevels, 0, 255, 0, 100}));  // Output high halved.
}

// When an effect is replaced part-way, the new glide must begin at the value on screen. Starting
// from the old target or the old start would make the picture jump.
TEST_F(PictureEffectTest, GlidingEffectsStartFromWhatTheyShowNow) {
  ShowPictureRange(1, 1, Request("a.png", 0, 0));
  Game_PictureSlot& p = Picture(1);
  ApplyPictureEffect(p, kEffectTone, 200, 0, -200, 10);  // Parts 200, 100, 0.
  // Five of ten steps take red from the neutral 100 half-way to 200, which is 150, and blue
  // half-way to 0, which is 50. Green has 100 as both ends and does not move.
  for (int i = 0; i < 5; ++i) UpdatePicture(p);
  ApplyPictureEffect(p, kEffectTone, 0, 0, 0, 4);
  EXPECT_EQ(p.toneStart, 150 * 65536 + 100 * 256 + 50);  // Half-way, not the old target.

  ApplyPictureEffect(p, kEffectPointZoom, 30, 40, 200, 6);  // From 100 %: the centre does not glide.
  EXPECT_EQ(p.zoomCentreStartX, 30);
  EXPECT_EQ(p.zoomCentreStartY, 40);
  // Three of six steps from 100 % to 200 % reach 150 %, which becomes the start of the next zoom.
  for (int i = 0; i < 3; ++i) UpdatePicture(p);
  ApplyPictureEffect(p, kEffectPointZoom, 90, 0, 100, 6);  // From 150 %: it glides from (30, 40).
  EXPECT_EQ(p.zoomPercentStart, 150);
  EXPECT_EQ(p.zoomCentreStartX, 30);

  ApplyPictureEffect(p, kEffectOffset, 40, -20, 0, 4);
  // One of four steps covers a quarter of the way: 40 / 4 = 10 and -20 / 4 = -5.
  UpdatePicture(p);
  ApplyPictureEffect(p, kEffectOffset, 0, 0, 0, 4);
  EXPECT_EQ(p.offsetStartX, 10);
  EXPECT_EQ(p.offsetStartY, -5);

  // The movie kinds keep what they asked for, which a load or a reload applies again.
  ApplyPictureEffect(p, kEffectMovieSpeed, 150, 0, 0, 0);
  // The picture is a still image, yet the movie values are stored all the same. A speed of 0 also
  // sets movieState to 0, and a speed of 150 sets it to 1.
  EXPECT_EQ(p.movieSpeed, 150);
  EXPECT_EQ(p.movieState, 1);
  ApplyPictureEffect(p, kEffectMovieSpeed, 0, 0, 0, 0);
  EXPECT_EQ(p.movieSpeed, 0);
  EXPECT_EQ(p.movieState, 0);
  ApplyPictureEffect(p, kEffectMoviePosition, 2500, 0, 0, 0);
  EXPECT_EQ(p.moviePositionMs, 2500);
  ApplyPictureEffect(p, kEffectMovieVolume, 40, 0, 0, 0);
  EXPECT_EQ(p.movieVolume, 40);

  ApplyPictureEffect(p, kEffectReset, 0, 0, 0, 0);
  EXPECT_EQ(p.movieVolume, 40);  // Movie settings are not effects.
  // A freshly built record is the reference for the neutral values. They are not all zero: the
  // zoom rests at 100 % and the tone at 100 in each part.
  const Game_PictureSlot blank;
  EXPECT_EQ(p.toneTarget, blank.toneTarget);
  EXPECT_EQ(p.zoomPercentTarget, 100);
  EXPECT_EQ(p.offsetStartX, 0);
}

// Every effect kind writes its fields; the reset puts each of them back as a new record has it, and keeps the
// filters, the movie settings and the mask switch.
TEST_F(PictureEffectTest, ResetReturnsEveryEffectFieldToANewRecordsValue) {
  ShowPictureRange(1, 1, Request("a.png", 0, 0));
  Game_PictureSlot& p = Picture(1);
  // The arguments differ from one another and none is 0, so a field written by one of these kinds
  // is unlikely to match its default by chance.
  for (const int kind : {0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 13, 14, 17, 6, 10}) {
    ApplyPictureEffect(p, kind, 37, -41, 53, 12);
  }
  // Three updates move the counters and phases off their starting values. The 12 frames asked for
  // are longer than that, so the timed effects are still running when the reset comes.
  for (int i = 0; i < 3; ++i) UpdatePicture(p);
  // Gives the picture exactly one filter entry and a private copy, both of which have to outlive
  // the reset.
  ApplyPictureEffect(p, kEffectInvert, 0, 0, 0, 0);
  p.useMask = 1;
  // Set directly, so that the reset has flags to clear whatever the three updates left in them.
  p.effectActiveZoom = p.effectActiveAngleOpacity = p.effectActivePivot = true;

  using Field = int32_t Game_PictureSlot::*;
  // Pointers to members let one loop compare the same field in two records. An effect field added
  // to the slot needs a line here, or the reset of that field goes unchecked.
  static constexpr Field kEffectFields[] = {&Game_PictureSlot::flashColor,
                                            &Game_PictureSlot::flashDuration,
                                            &Game_PictureSlot::flashCounter,
                                            &Game_PictureSlot::pulseColor,
                                            &Game_PictureSlot::pulseDuration,
                                            &Game_PictureSlot::pulseCounter,
                                            &Game_PictureSlot::toneTarget,
                                            &Game_PictureSlot::toneStart,
                                            &Game_PictureSlot::toneDuration,
                                            &Game_PictureSlot::toneCounter,
                                            &Game_PictureSlot::offsetTargetX,
                                            &Game_PictureSlot::offsetStartX,
                                            &Game_PictureSlot::offsetTargetY,
                                            &Game_PictureSlot::offsetStartY,
                                            &Game_PictureSlot::offsetDuration,
                                            &Game_PictureSlot::offsetCounter,
                                            &Game_PictureSlot::shakeAmplitudeX,
                                            &Game_PictureSlot::shakeAmplitudeY,
                                            &Game_PictureSlot::shakeCount,
                                            &Game_PictureSlot::shakePeriod,
                                            &Game_PictureSlot::shakePhase,
                                            &Game_PictureSlot::zoomCentreTargetX,
                                            &Game_PictureSlot::zoomCentreStartX,
                                            &Game_PictureSlot::zoomCentreTargetY,
                                            &Game_PictureSlot::zoomCentreStartY,
                                            &Game_PictureSlot::zoomPercentTarget,
                                            &Game_PictureSlot::zoomPercentStart,
                                            &Game_PictureSlot::zoomCentreDuration,
                                            &Game_PictureSlot::zoomCentreCounter,
                                            &Game_PictureSlot::blinkColor,
                                            &Game_PictureSlot::blinkPeriod,
                                            &Game_PictureSlot::blinkPhase,
                                            &Game_PictureSlot::blinkMode,
                                            &Game_PictureSlot::zoomPulseX,
                                            &Game_PictureSlot::zoomPulseY,
                                            &Game_PictureSlot::zoomPulseCounter,
                                            &Game_PictureSlot::zoomPulsePeriod,
                                            &Game_PictureSlot::zoomPulsePause,
                                            &Game_PictureSlot::animFirst,
                                            &Game_PictureSlot::animLast,
                                            &Game_PictureSlot::animStepCounter,
                                            &Game_PictureSlot::animStepFrames,
                                            &Game_PictureSlot::animMode,
                                            &Game_PictureSlot::animPattern,
                                            &Game_PictureSlot::pivotTargetX,
                                            &Game_PictureSlot::pivotStartX,
                                            &Game_PictureSlot::pivotTargetY,
                                            &Game_PictureSlot::pivotStartY,
                                            &Game_PictureSlot::pivotDuration,
                                            &Game_PictureSlot::pivotCounter,
                                            &Game_PictureSlot::zoomMulTargetX,
                                            &Game_PictureSlot::zoomMulStartX,
                                            &Game_PictureSlot::zoomMulTargetY,
                                            &Game_PictureSlot::zoomMulStartY,
                                            &Game_PictureSlot::zoomMulDuration,
                                            &Game_PictureSlot::zoomMulCounter,
                                            &Game_PictureSlot::angleOffsetTarget,
                                            &Game_PictureSlot::angleOffsetStart,
                                            &Game_PictureSlot::angleOffsetDuration,
                                            &Game_PictureSlot::angleOffsetCounter,
                                            &Game_PictureSlot::opacityOffsetTarget,
                                            &Game_PictureSlot::opacityOffsetStart,
                                            &Game_PictureSlot::opacityOffsetDuration,
                                            &Game_PictureSlot::opacityOffsetCounter};
  const Game_PictureSlot blank;
  size_t changed = 0;
  for (const Field field : kEffectFields) changed += p.*field != blank.*field ? 1 : 0;
  // Without this check the reset test would pass even if the effects wrote nothing. The limit is
  // below the table's 64 fields because some may rightly equal their default, such as the start of
  // a first glide.
  EXPECT_GT(changed, 50u);  // The kinds above really wrote their fields.

  ApplyPictureEffect(p, kEffectReset, 0, 0, 0, 0);
  // The index is printed on failure and counts from 0 in the order of the table.
  for (size_t i = 0; i < std::size(kEffectFields); ++i) {
    EXPECT_EQ(p.*kEffectFields[i], blank.*kEffectFields[i]) << "field " << i;
  }
  EXPECT_EQ(blank.toneTarget, 6579300);
  EXPECT_FALSE(p.effectActiveZoom || p.effectActiveAngleOpacity || p.effectActivePivot);
  // The reset ends timed effects only. Dropping the filters and the private copy is the work of
  // kEffectRemoveFilters.
  EXPECT_EQ(p.filters.size(), 1u);
  EXPECT_NE(p.privateGraph, kNoPrivateGraph);
  EXPECT_EQ(p.useMask, 1);
}

TEST_F(PictureEffectTest, FiltersSkipTextShapesAndMoviesAndRangesSkipMissingIds) {
  ShowPictureRange(1, 1, Request("a.png", 0, 0));
  PictureShowRequest square = Request("<SQUARE>", 0, 0);
  // For this kind divX and divY are a size in pixels, not a number of patterns, so the square is
  // 10 x 10.
  square.kind = kShowWindow;
  square.divX = square.divY = 10;
  ShowPictureRange(2, 2, square);
  // The range covers a file picture, a shape and three IDs without a picture. Only the first gains
  // a filter entry and a private copy.
  ApplyPictureEffectRange(1, 5, kEffectInvert, 0, 0, 0, 0);
  EXPECT_EQ(Picture(1).filters.size(), 1u);
  EXPECT_NE(Picture(1).privateGraph, -1);
  EXPECT_TRUE(Picture(2).filters.empty());
  EXPECT_EQ(g_PictureList.pictures.size(), 2u);  // Nothing is created for IDs 3 to 5.
  // Only the flag is set, on a picture that already has one filter. The blur must then add no
  // second entry, as the flag alone decides.
  Picture(1).isMovie = 1;
  ApplyPictureEffect(Picture(1), kEffectBlur, 10, 0, 0, 0);
  EXPECT_EQ(Picture(1).filters.size(), 1u);

  // The range starts at 2 to show that picture 1 is left alone. The mask switch, unlike a filter,
  // does reach the shape.
  ApplyPictureEffectRange(2, 9, kEffectMaskOn, 0, 0, 0, 0);
  EXPECT_EQ(Picture(1).useMask, 0);
  EXPECT_EQ(Picture(2).useMask, 1);
  ApplyPictureEffectRange(2, 2, kEffectMaskOff, 0, 0, 0, 0);
  EXPECT_EQ(Picture(2).useMask, 0);
  ApplyPictureEffectRange(50, 60, kEffectMaskOn, 0, 0, 0, 0);  // No pictures there: nothing.
}

TEST_F(PictureEffectTest, PrivateCopiesKeepTheSharedImageAsideAndGiveItBackWhole) {
  // Counted before anything is shown. Shared images, patterns and private copies must all be gone
  // again at the end, so a handle left behind by any step shows up as a difference.
  const int baseline = ReZev::GetGraphHandleCount();
  // Software drawing: the file is loaded again privately (the library refuses render targets with alpha here).
  {
    ShowPictureRange(1, 1, Request("a.png", 0, 0));
    // A window of 300 x 200 pixels: its skin is cut 3 x 3, whatever its frame size says.
    PictureShowRequest window = Request("skin.png", 0, 0);
    window.kind = kShowWindow;
    // The window's size lands in the slot's columns, so the copy cannot use columns as the number
    // of cuts: 300 across a 24-pixel skin would leave patterns of no width.
    window.divX = 300;
    window.divY = 200;
    ShowPictureRange(2, 2, window);
    for (const int32_t id : {1, 2}) {
      Game_PictureSlot& p = Picture(id);
      const int32_t shared = p.graph;
      // A copy of the handles, not a reference, since the filter replaces the slot's own list.
      const std::vector<int32_t> patterns = p.patternGraphs;
      ApplyPictureEffect(p, kEffectInvert, 0, 0, 0, 0);
      ASSERT_NE(p.privateGraph, -1) << id;
      EXPECT_EQ(p.graph, p.privateGraph);
      EXPECT_EQ(p.sharedGraph, shared);
      EXPECT_EQ(p.patternGraphs.size(), patterns.size()) << id;
      int w = 0, h = 0;
      ASSERT_EQ(ReZev::GetGraphDimensions(p.graph, &w, &h), 0);
      EXPECT_EQ(w, id == 1 ? 16 : 24);
      // The column count is the same before and after the copy is made, 300 for the window,
      // although its skin has three columns.
      EXPECT_EQ(p.columns, id == 1 ? 1 : 300);
      ApplyPictureEffect(p, kEffectRemoveFilters, 0, 0, 0, 0);
      EXPECT_EQ(p.graph, shared);
      // The very same handles have to return, not newly made ones of equal size, because the cache
      // still owns them.
      EXPECT_EQ(p.patternGraphs, patterns);
      EXPECT_TRUE(p.filters.empty());
    }
    // A cut picture keeps its cut as its pattern size, while its copy holds the whole source in its real division.
    PictureShowRequest cut = Request("<CUT/X2-10/Y0-4>a.png", 0, 0);
    cut.divX = 2;
    ShowPictureRange(3, 3, cut);
    Game_PictureSlot& p = Picture(3);
    // Two columns make each pattern 8 pixels wide. The cut from 2 to 10 ends at that edge, which
    // leaves 8 - 2 = 6.
    ASSERT_EQ(p.patternWidth, 6);
    ApplyPictureEffect(p, kEffectInvert, 0, 0, 0, 0);
    ASSERT_NE(p.privateGraph, -1);
    int w = 0, h = 0;
    ASSERT_EQ(ReZev::GetGraphDimensions(p.graph, &w, &h), 0);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    ASSERT_EQ(p.patternGraphs.size(), 2u);
    ASSERT_EQ(ReZev::GetGraphDimensions(p.patternGraphs[1], &w, &h), 0);
    // The copy's pattern is the full 16 / 2 = 8 wide. The cut is kept only in patternWidth and
    // patternHeight, so the copy must not overwrite those two with its own sizes.
    EXPECT_EQ(w, 8);
    EXPECT_EQ(p.patternWidth, 6);
    EXPECT_EQ(p.patternHeight, 4);
    EXPECT_EQ(p.columns, 2);
    // Ends the slot that p refers to, so nothing may use p after this. The cache is emptied too,
    // which brings the handle count back to the baseline.
    g_PictureList.Clear(true);
  }
  EXPECT_EQ(ReZev::GetGraphHandleCount(), baseline);
}

TEST_F(PictureEffectTest, ACapturePicturesFilterLeavesTheCachedPatternsAlive) {
  Game_PictureSlot& p = ShowCapture("Data/a.png", 2, 2);
  ASSERT_FALSE(HasFailure());
  // These patterns belong to the cache entry. Removing the filter may delete the private copy's
  // patterns but not these, as another picture could be using them.
  const std::vector<int32_t> cached = p.patternGraphs;
  ApplyPictureEffect(p, kEffectInvert, 0, 0, 0, 0);
  ASSERT_NE(p.privateGraph, -1);  // A render target without alpha in software.
  EXPECT_EQ(p.patternGraphs.size(), 4u);
  ApplyPictureEffect(p, kEffectRemoveFilters, 0, 0, 0, 0);
  EXPECT_EQ(p.patternGraphs, cached);
  for (const int32_t pattern : cached) {
    int w = 0, h = 0;
    EXPECT_EQ(ReZev::GetGraphDimensions(pattern, &w, &h), 0);
    // The 16-pixel capture cut into two columns gives 8. Reading the size also proves that the
    // handle still stands for a graph.
    EXPECT_EQ(w, 8);
  }
}

TEST_F(PictureEffectTest, ACapturesCopyShowsItsTransparentColouredPixelsAsEmptyNotAsOldMemory) {
  // Left half black, the transparent colour: the transparent draw into the copy leaves those pixels alone.
  test::RunPython(
      "from PIL import Image\n"
      "im = Image.new('RGB', (16, 8), (0, 0, 0))\n"
      "im.paste((10, 120, 200), (8, 0, 16, 8))\n"
      "im.save('Data/half.png')\n");
  Game_PictureSlot& p = ShowCapture("Data/half.png", 1, 1);
  ASSERT_FALSE(HasFailure());
  // A graph of the copy's size, painted white and freed, so the copy's new pixel memory likely held white.
  const int32_t used = ReZev::MakeRenderTargetGraph(16, 8, 0);
  ASSERT_GT(used, 0);
  ASSERT_EQ(ReZev::FillGraph(used, 255, 255, 255, 255), 0);
  ASSERT_EQ(ReZev::DeleteGraphHandle(used), 0);
  // Called directly, with no filter, so the copy can be compared with the source pixel by pixel.
  MakePrivatePictureCopy(p);
  ASSERT_NE(p.privateGraph, -1);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      // 0x0A78C8 is the colour (10, 120, 200) of the right half. The left half is never drawn, so
      // it is 0 only if the copy was cleared first; leftover white would read 0xFFFFFF.
      EXPECT_EQ(Pixel(p.privateGraph, x, y), x < 8 ? 0u : 0x0A78C8u) << x << ',' << y;
    }
  }
}

}  // namespace
