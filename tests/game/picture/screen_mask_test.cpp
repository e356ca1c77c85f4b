/*
 * Exercises the game's screen mask on the software renderer from two sides: the mask plane in
 * memory, and the lists the mask keeps of what was done to it. A stamp loads its image once, keeps
 * the handle under the file name, marks the plane and adds an entry of x, y and mode to the
 * operations, with the file name at the same index in a second list. A rebuild replays those
 * entries, so they must hold final screen positions. A fill is an entry too, told apart by an x of
 * -9999.
 */
#include "game/picture/screen_mask.h"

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
#include "library/graphics/graphics_fixture.h"
#include "library/graphics/mask.h"
#include "support/files.h"

namespace {

using ReZev::testing::MakeBmp;
using Operations = std::vector<std::vector<int32_t>>;

class ScreenMaskTest : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    // The left ten columns are white and the right ten black, so a stamp shows in the plane
    // whether it landed at the right x and which half marked it.
    const auto bmp = MakeBmp(20, 10, [](int x, int) { return x < 10 ? 0xFFFFFFu : 0u; });
    test::WriteFile(std::filesystem::path{"Data"} / "hole.bmp", std::as_bytes(std::span{bmp}));
  }
  void TearDown() override {
    // The rebuild test leaves the scale at 2 so that its replay runs at that scale; without this
    // line the following tests would stamp at doubled positions.
    g_GameSettings.screen_scale = 1;
    (void)ReZev::ReleaseMaskScreen();  // -1 only before the masks start.
    (void)ReZev::DeleteAllMasks();     // -1 only before the masks start.
    SoftwareGraphics::TearDown();
  }
  /// The mask plane as it stands, row by row.
  static std::vector<uint8_t> Plane() {
    const ReZev::MaskModuleState& state = ReZev::g_MaskState;
    if (state.bytes == nullptr) return {};
    // Copies whole rows of pitch bytes, which can be wider than the visible width, so a position
    // in the copy has to be worked out with the pitch as well.
    return {state.bytes, state.bytes + static_cast<size_t>(state.pitch) * static_cast<size_t>(state.height)};
  }
  static uint8_t At(const std::vector<uint8_t>& plane, int x, int y) {
    return plane[static_cast<size_t>(y) * static_cast<size_t>(ReZev::g_MaskState.pitch) + static_cast<size_t>(x)];
  }
  Game_ScreenMask mask;
};

TEST_F(ScreenMaskTest, StampsLoadEachFileOnceAndAFillForgetsThem) {
  mask.LoadMaskGraphic(3, 4, 1, 0, "hole.bmp");
  mask.LoadMaskGraphic(5, 6, 0, 1, "hole.bmp");  // Centred: half of 20 x 10 off.
  EXPECT_TRUE(mask.exists);
  ASSERT_EQ(mask.maskHandles.size(), 1u);
  EXPECT_NE(mask.maskHandles.at("hole.bmp"), -1);
  // The second stamp is recorded where it landed: 5 - 10 = -5 and 6 - 5 = 1. The fill entry in
  // front is there although the test asked for no fill, so a replay starts from a known plane.
  EXPECT_EQ(mask.operations, (Operations{{-9999, -1, 0}, {3, 4, 1}, {-5, 1, 0}}));
  EXPECT_EQ(mask.operationNames, (std::vector<std::string>{"", "hole.bmp", "hole.bmp"}));

  mask.FillScreenMask(1);
  EXPECT_EQ(mask.operations, (Operations{{-9999, -1, 1}}));
  EXPECT_EQ(mask.operationNames, (std::vector<std::string>{""}));
}

TEST_F(ScreenMaskTest, OtherModesLoadButNeitherStampNorRecord) {
  mask.LoadMaskGraphic(0, 0, 2, 0, "hole.bmp");
  EXPECT_EQ(mask.maskHandles.size(), 1u);
  EXPECT_EQ(mask.operations, (Operations{{-9999, -1, 0}}));
}

TEST_F(ScreenMaskTest, AMissingFileIsReportedOnceAndItsStampsAreStillRecorded) {
  // Japanese messages, a running frame loop and a player who confirms at once: the lines land in the last error.
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_InputState = {};
  g_InputState.confirm_pressed = true;
  LastErrorText.clear();
  mask.LoadMaskGraphic(1, 1, 1, 0, "none.bmp");
  EXPECT_EQ(LastErrorText,
            "■LoadGraphic error:以下のファイルが見つかりません\nnone.bmp\n"
            "ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります");
  LastErrorText.clear();
  mask.LoadMaskGraphic(2, 2, 1, 0, "none.bmp");
  EXPECT_EQ(LastErrorText, "");  // Neither tried nor reported again.
  EXPECT_EQ(mask.maskHandles.at("none.bmp"), -1);
  EXPECT_EQ(mask.operations.size(), 3u);
  g_ScreenState.scene_number = kSceneReset;
  g_GameSettings.message_language = 1;
}

TEST_F(ScreenMaskTest, AnEmptyOrRefusedNameIsReportedOnceAndItsStampsAreStillRecorded) {
  struct Case {
    std::string name;
    std::string first_report;
  };
  const Case cases[] = {
      {"",
       "■LoadGraphic error:以下のファイルが見つかりません\n\n"
       "ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"},
      {"../hole.bmp", "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)\n../hole.bmp\n"},
  };
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own mask, because a failed name stays in maskHandles as -1 and is then
    // not reported again.
    Game_ScreenMask fresh;
    g_InputState = {};
    g_InputState.confirm_pressed = true;
    LastErrorText.clear();
    fresh.LoadMaskGraphic(1, 1, 1, 0, c.name);
    EXPECT_EQ(LastErrorText, c.first_report);
    LastErrorText.clear();
    fresh.LoadMaskGraphic(2, 2, 1, 0, c.name);
    EXPECT_EQ(LastErrorText, "");  // A script stamping it in every frame is told once.
    ASSERT_TRUE(fresh.maskHandles.contains(c.name));
    EXPECT_EQ(fresh.maskHandles.at(c.name), -1);
    EXPECT_EQ(fresh.operations, (Operations{{-9999, -1, 0}, {1, 1, 1}, {2, 2, 1}}));
  }
  g_ScreenState.scene_number = kSceneReset;
  g_GameSettings.message_language = 1;
}

TEST_F(ScreenMaskTest, FarLeftStampsNeverReadAsAFill) {
  // The x is held at -9998, one above the -9999 that marks a fill; otherwise a replay could take a
  // far left stamp for a fill.
  mask.LoadMaskGraphic(-20000, 7, 1, 0, "hole.bmp");
  EXPECT_EQ(mask.operations.back(), (std::vector<int32_t>{-9998, 7, 1}));
}

TEST_F(ScreenMaskTest, StampsAtTheEndsOfTheIntRangeAreScaledAndCentredWithoutWrapping) {
  g_GameSettings.screen_scale = 2;
  mask.LoadMaskGraphic(INT32_MAX, INT32_MIN, 1, 1, "hole.bmp");  // Centred: 10 and 5 off, at the ends already.
  g_GameSettings.screen_scale = 1;
  EXPECT_EQ(mask.operations.back(), (std::vector<int32_t>{INT32_MAX, INT32_MIN, 1}));
}

TEST_F(ScreenMaskTest, RebuildReplaysStampsWhereTheyWereStampedAtAnyScale) {
  g_GameSettings.screen_scale = 2;
  mask.LoadMaskGraphic(10, 5, 1, 0, "hole.bmp");
  const Operations stamped = mask.operations;
  // The entry holds the scaled position, 10 x 2 and 5 x 2. The replay must use it as it stands,
  // since scaling again would put the stamp at 40, 20.
  EXPECT_EQ(stamped.back(), (std::vector<int32_t>{20, 10, 1}));
  const auto plane = Plane();
  ASSERT_FALSE(plane.empty());
  EXPECT_NE(At(plane, 20, 10), 0);  // The mask's white left half, at twice the game position.
  EXPECT_EQ(At(plane, 19, 10), 0);
  EXPECT_EQ(At(plane, 30, 10), 0);  // Its black right half.
  mask.RebuildScreenMask();
  EXPECT_EQ(Plane(), plane);
  EXPECT_EQ(mask.operations, stamped);
  EXPECT_TRUE(mask.recording);
  EXPECT_NE(mask.maskHandles.at("hole.bmp"), -1);  // Loaded again.
}

TEST_F(ScreenMaskTest, ResetDeletesTheHandlesAndRecordsAClearFill) {
  mask.LoadMaskGraphic(1, 1, 1, 0, "hole.bmp");
  const int32_t handle = mask.maskHandles.at("hole.bmp");
  mask.ResetScreenMask();
  EXPECT_TRUE(mask.maskHandles.empty());
  // Asks the library with the old handle, which shows that the mask itself was deleted and not
  // merely dropped from the map.
  EXPECT_EQ(ReZev::GetMaskHandleSize(nullptr, nullptr, handle), -1);
  EXPECT_EQ(mask.operations, (Operations{{-9999, -1, 0}}));
}

}  // namespace
