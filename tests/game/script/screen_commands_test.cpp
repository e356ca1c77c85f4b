// The screen commands and the frame's screen steps, drawn in software on the 320 x 240 back screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "game/foundation/globals.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_show.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/script/screen_effects.h"
#include "game/shell/map_scene.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graphics_fixture.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/image/color_code.h"
#include "platform/system/file.h"
#include "script_builder.h"
#include "support/files.h"

namespace {

using namespace script_test;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class ScreenCommands : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    g_ScreenState = Game_ScreenState{};
    ResetGame();
    g_GameSettings.screen_width = kWidth;
    g_GameSettings.screen_height = kHeight;
    g_GameSettings.screen_scale = 1;
    InstallScreenServices();
    g_SystemState = Game_SystemState{};
    g_SystemState.copy_screen = CopyScreenToNewGraph;
    ResetScreenEffects();
    std::filesystem::create_directories("Data");
    EXPECT_EQ(ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen), 0);
  }
  void TearDown() override {
    ResetScreenEffects();
    SoftwareGraphics::TearDown();
  }

  void Run(const std::vector<EventCommand>& commands) {
    interpreter.Setup(1, commands, 3, -1, 0);
    CommandsThisFrame = 0;
    interpreter.Update();
  }

  /// The 0x00RRGGBB colour of a back-screen pixel.
  static uint32_t ScreenPixel(int x, int y) {
    const ReZev::MEMIMG& screen = ReZev::g_GraphicsSystem.softScreen;
    const auto* row =
        reinterpret_cast<const uint32_t*>(screen.Pixels + static_cast<ptrdiff_t>(y) * screen.Store->Pitch);
    return row[x] & 0xFFFFFF;
  }
  static void Fill(int r, int g, int b, int x1 = 0, int x2 = kWidth) {
    EXPECT_EQ(ReZev::SetBlendMode(ReZev::kBlendNone, 255), 0);
    EXPECT_EQ(ReZev::DrawFillBox(x1, 0, x2, kHeight, ReZev::GetColorCode(r, g, b)), 0);
  }
  static int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }
  static void ExpectNear(uint32_t got, int r, int g, int b, const char* what) {
    EXPECT_NEAR(Channel(got, 16), r, 2) << what;
    EXPECT_NEAR(Channel(got, 8), g, 2) << what;
    EXPECT_NEAR(Channel(got, 0), b, 2) << what;
  }

  Game_EventInterpreter interpreter;
};

TEST_F(ScreenCommands, TheToneDarkensTheMapLayersAndAddsItsBrightPartOverTheScreen) {
  Run({Line({kCommandScreenTone, -128, 0, 300})});  // 300 is held at 255
  EXPECT_EQ(g_SystemState.screen_tone, (std::array<int32_t, 3>{-128, 0, 255}));
  Run({Line({kCommandScreenTone, -128, 0, 64})});
  ApplyToneBrightness();
  Fill(200, 100, 100);  // a map layer
  DrawScreenToneAndFilters();
  // Red at 127/255 of its brightness, green as drawn, blue raised by 64.
  ExpectNear(ScreenPixel(10, 10), 200 * 127 / 255, 100, 164, "toned");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(ScreenCommands, FiltersBlurAndShiftTheScreenMovingToTheirValuesOverTheirFrames) {
  Fill(0, 0, 0);
  Fill(255, 255, 255, kWidth / 2);
  Run({Line({kCommandScreenFilter, kScreenFilterBlur, 800, 0, 0, 4})});
  EXPECT_FALSE(g_ScreenEffects.blur.Active());  // no frame has passed yet
  for (int i = 0; i < 2; ++i) UpdateScreenEffects();
  EXPECT_EQ(g_ScreenEffects.blur.Current()[0], 400);
  for (int i = 0; i < 2; ++i) UpdateScreenEffects();
  EXPECT_EQ(g_ScreenEffects.blur.Current()[0], 800);
  DrawScreenToneAndFilters();
  // The edge is softened on both sides; far from it the screen is as it was.
  const int left = Channel(ScreenPixel(kWidth / 2 - 1, 100), 16);
  const int right = Channel(ScreenPixel(kWidth / 2, 100), 16);
  EXPECT_GT(left, 20);
  EXPECT_LT(right, 235);
  ExpectNear(ScreenPixel(20, 100), 0, 0, 0, "dark side");
  ExpectNear(ScreenPixel(300, 100), 255, 255, 255, "bright side");

  // The colour shift to full darkness, at once; kind 0 then ends every filter.
  Run({Line({kCommandScreenFilter, kScreenFilterColour, 0, 0, -255})});
  Fill(200, 60, 60);
  DrawScreenToneAndFilters();
  EXPECT_LT(Channel(ScreenPixel(300, 100), 16), 100);
  Run({Line({kCommandScreenFilter, kScreenFilterNone})});
  EXPECT_FALSE(g_ScreenEffects.blur.Active() || g_ScreenEffects.colour.Active());

  Run({Line({kCommandScreenFilter, 7, 1, 1, 1})});
  EXPECT_NE(ErrorLog().find("イベントコマンド 1501 の引数 1 の値 7 は使えません"), std::string::npos);
}

TEST_F(ScreenCommands, AFadeShowsTheSavedScreenGoingIntoTheNewOne) {
  Fill(255, 0, 0);  // the last frame
  Run({Line({kCommandScreenTransition, kTransitionFade, 4})});
  UpdateScreenEffects();  // 3 of 4 updates left
  Fill(0, 0, 255);        // the new frame
  DrawScreenTransition();
  const int old_share = 255 * 3 / 4;
  ExpectNear(ScreenPixel(50, 50), 255 * old_share / 255, 0, 255 * (255 - old_share) / 255, "fading");
  for (int i = 0; i < 3; ++i) UpdateScreenEffects();
  Fill(0, 0, 255);
  DrawScreenTransition();
  ExpectNear(ScreenPixel(50, 50), 0, 0, 255, "done");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(ScreenCommands, ARuleWipeLetsTheNewScreenThroughWhereTheRuleIsDarkFirst) {
  // A rule of half the screen's size, dark on the left and light on the right; it is stretched to the screen.
  const auto rule = ReZev::testing::MakeBmp(kWidth / 2, kHeight / 2, [](int x, int) {
    const uint32_t grey = x < kWidth / 4 ? 0 : 255;
    return grey << 16 | grey << 8 | grey;
  });
  test::WriteFile(std::filesystem::path{"Data"} / "rule.bmp", std::as_bytes(std::span{rule}));
  Fill(255, 0, 0);
  Run({Line({kCommandScreenTransition, kTransitionRule, 4, 1}, 0, {"rule.bmp"})});
  EXPECT_EQ(ErrorLog(), "");
  for (int i = 0; i < 2; ++i) UpdateScreenEffects();  // half-way
  Fill(0, 0, 255);
  DrawScreenTransition();
  ExpectNear(ScreenPixel(20, 100), 0, 0, 255, "dark rule: the new screen");
  ExpectNear(ScreenPixel(300, 100), 255, 0, 0, "light rule: the saved screen");

  Run({Line({kCommandScreenTransition, kTransitionRule, 4}, 0, {"missing.bmp"})});
  EXPECT_NE(ErrorLog().find("トランジションを開始できませんでした"), std::string::npos);
  Run({Line({kCommandScreenTransition, kTransitionRule, 4}, 0, {"../rule.bmp"})});
  EXPECT_NE(ErrorLog().find("ゲームフォルダ外部にはファイル出力/読込はできません"), std::string::npos);
}

TEST_F(ScreenCommands, AFloatRuleImageBeyondTheUnitRangeReadsAsItsNearestLevel) {
  // A 1 x 1 float rule (four 32-bit floats, red first) of -1.0 everywhere: as dark as a rule gets, so the new screen
  // comes through first. Its colour values below 0 must not spill over into the other channels.
  std::vector<uint32_t> dds(32 + 4);
  dds[0] = 0x20534444;  // "DDS "
  dds[1] = 124, dds[2] = 0x1007, dds[3] = 1, dds[4] = 1;
  dds[19] = 32, dds[20] = 4, dds[21] = 116;  // the pixel layout: a format number, 116 for four 32-bit floats
  dds[27] = 0x1000;
  const float level = -1.0f;
  for (int i = 0; i < 4; ++i) std::memcpy(&dds[32 + i], &level, sizeof level);
  test::WriteFile(std::filesystem::path{"Data"} / "rule.dds", std::as_bytes(std::span{dds}));
  Fill(255, 0, 0);
  Run({Line({kCommandScreenTransition, kTransitionRule, 4, 1}, 0, {"rule.dds"})});
  EXPECT_EQ(ErrorLog(), "");
  for (int i = 0; i < 2; ++i) UpdateScreenEffects();  // half-way
  Fill(0, 0, 255);
  DrawScreenTransition();
  ExpectNear(ScreenPixel(100, 100), 0, 0, 255, "a rule below black: the new screen");
}

TEST_F(ScreenCommands, ARegionOfTheScreenIsSavedAsTheImageItsNameAsksFor) {
  for (int x = 0; x < kWidth; x += 10) Fill(x * 255 / kWidth, 40, 255 - x * 255 / kWidth, x, x + 10);
  Run({Line({kCommandScreenSaveRegion, 30, 20, 50, 400}, 0, {"shots/region.png"}),
       Line({kCommandScreenSaveRegion, 30, 20, 50, 40}, 0, {"shots/region.jpg"})});
  EXPECT_EQ(ErrorLog(), "");
  const std::string seen = test::RunPython(
      "from PIL import Image\n"
      "for name in ('shots/region.png', 'shots/region.jpg'):\n"
      "    im = Image.open(name).convert('RGB')\n"
      "    print(im.format if hasattr(im, 'format') else '', im.size, im.getpixel((5, 5)))\n");
  // Cut to the screen: 50 x 220 from (30, 20); the pixel at (35, 25) is the band that starts at x 30.
  EXPECT_NE(seen.find("(50, 220) (" + std::to_string(30 * 255 / kWidth) + ", 40, " +
                      std::to_string(255 - 30 * 255 / kWidth) + ")"),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find("(50, 40)"), std::string::npos) << seen;

  Run({Line({kCommandScreenSaveRegion, 400, 0, 10, 10}, 0, {"off.png"})});
  EXPECT_NE(ErrorLog().find("スクリーンショットの保存に失敗しました."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("off.png"));
  // Far past the window at a window scale of 2 (as a variable read through a call id may put it): the near edge is
  // not scaled beyond the int range, round to the far side of 0.
  g_GameSettings.screen_scale = 2;
  EXPECT_FALSE(SaveScreenRegion(INT32_MAX, INT32_MAX, 10, 10, "far.png"));
  g_GameSettings.screen_scale = 1;
  EXPECT_FALSE(std::filesystem::exists("far.png"));
  Run({Line({kCommandScreenSaveRegion, 0, 0, 10, 10}, 0, {"/tmp/out.png"})});
  EXPECT_NE(ErrorLog().find("/tmp/out.png"), std::string::npos);
}

TEST_F(ScreenCommands, APictureOfTheSavedFileShowsTheNewImage) {
  Fill(255, 0, 0);
  Run({Line({kCommandScreenSaveRegion, 0, 0, 16, 16}, 0, {"Data/shot.png"})});
  PictureShowRequest request;
  request.source = "shot.png";
  ShowPictureRange(1, 1, request);
  ASSERT_EQ(g_PictureList.pictures.size(), 1u);
  EXPECT_EQ(Pixel(g_PictureList.pictures[0].graph, 4, 4) & 0xFFFFFF, 0xFF0000u);

  // Written again, the folder spelt in any case and with either separator: the picture follows.
  const struct {
    const char* file;
    uint8_t red, green;
  } writes[] = {{"Data/shot.png", 0, 255}, {"data\\shot.png", 255, 0}, {"DATA/Shot.PNG", 0, 255}};
  for (const auto& w : writes) {
    Fill(w.red, w.green, 0);
    Run({Line({kCommandScreenSaveRegion, 0, 0, 16, 16}, 0, {w.file})});
    EXPECT_EQ(ErrorLog(), "");
    EXPECT_EQ(Pixel(g_PictureList.pictures[0].graph, 4, 4) & 0xFFFFFF, w.red * 0x10000u + w.green * 0x100u) << w.file;
  }
  // So is the rest of the name, below the data folder.
  Run({Line({kCommandScreenSaveRegion, 0, 0, 16, 16}, 0, {"Data/sub/shot.png"})});
  request.source = "sub/shot.png";
  ShowPictureRange(2, 2, request);
  Fill(0, 0, 255);
  Run({Line({kCommandScreenSaveRegion, 0, 0, 16, 16}, 0, {"Data\\sub\\shot.png"})});
  EXPECT_EQ(ErrorLog(), "");
  ASSERT_EQ(g_PictureList.pictures.size(), 2u);
  EXPECT_EQ(Pixel(g_PictureList.pictures[1].graph, 4, 4) & 0xFFFFFF, 0x0000FFu);
  g_PictureList.Clear(true);
}

TEST_F(ScreenCommands, ARegionIsNeverSavedThroughALinkOut) {
  const test::TempFolder outside;
  test::WriteFile(outside.Path() / "victim.png", "the user's");
  std::filesystem::create_directory_symlink(outside.Path(), "shots");
  std::filesystem::create_symlink(outside.Path() / "victim.png", "linked.png");
  ASSERT_TRUE(platform::ConfineFilesTo(std::filesystem::current_path().string()));
  Run({Line({kCommandScreenSaveRegion, 0, 0, 10, 10}, 0, {"shots/region.png"}),
       Line({kCommandScreenSaveRegion, 0, 0, 10, 10}, 0, {"shots/deeper/region.jpg"}),
       Line({kCommandScreenSaveRegion, 0, 0, 10, 10}, 0, {"linked.png"})});
  EXPECT_NE(ErrorLog().find("shots/region.png"), std::string::npos);
  EXPECT_EQ(test::ReadText(outside.Path() / "victim.png"), "the user's");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator{outside.Path()}, {}), 1);
  EXPECT_FALSE(std::filesystem::is_symlink("linked.png"));  // the link itself was replaced by the image
  EXPECT_TRUE(platform::ConfineFilesTo(""));
}

}  // namespace
