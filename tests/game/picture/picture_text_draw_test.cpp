#include "game/picture/picture_text_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/data/basic_data.h"
#include "game/picture/picture_draw.h"
#include "game/picture/picture_info.h"
#include "game/picture/picture_update.h"
#include "game/state/system_state.h"
#include "game/text/text_box.h"
#include "picture_fixture.h"

namespace {

using picture_test::PictureFixture;

constexpr int kGlyphWidth = 10;

struct Glyph {
  std::string text;
  double x, y, angle;
};
std::vector<Glyph> g_Glyphs;

// Every glyph where the text box puts it, at a fixed width per byte.
const TextBoxDrawCalls kRecorder{
    [](int x, int y, const char* text, unsigned, int, unsigned) {
      g_Glyphs.push_back({text, double(x), double(y), 0});
      return 0;
    },
    [](float x, float y, double, double, const char* text, unsigned, int, unsigned) {
      g_Glyphs.push_back({text, x, y, 0});
      return 0;
    },
    [](int x, int y, double, double, double angle, unsigned, int, unsigned, const char* text) {
      g_Glyphs.push_back({text, double(x), double(y), angle});
      return 0;
    },
    [](const char* text, int) { return static_cast<int>(std::string(text).size()) * kGlyphWidth; },
    [](int, int, int, int, int) { return 0; },
    [](int, int, double, double, double, int) { return 0; },
};

class PictureTextTest : public PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    g_TextDrawCalls = &kRecorder;
    g_Glyphs.clear();
  }
  void TearDown() override {
    g_TextDrawCalls = &kLibraryTextDrawCalls;
    g_SystemState.text_picture_typing_speed = 1'000'000;
    g_BasicGameData.version = 0;
    PictureFixture::TearDown();
  }
  static Game_PictureSlot& ShowText(const std::string& text, int x, int y, int speed) {
    g_SystemState.text_picture_typing_speed = speed;
    PictureShowRequest r = Request(text, x, y);
    ShowStringPictureRange(5, 5, r);
    return Picture(5);
  }
};

TEST_F(PictureTextTest, TextTypesEachUpdateAndReadsAsDoneOncePastItsEnd) {
  // Speed 60 types two bytes per update at frame step 1; "Hello" is done once the typing has passed its end by one
  // update: trunc(progress) - 2 + 1 >= 5 after three updates. At frame step 2 the same takes two updates.
  for (const auto& [step, updates] : {std::pair{1, 3}, std::pair{2, 2}}) {
    g_GameSettings.frames_per_update = step;
    Game_PictureSlot& p = ShowText("Hello", 0, 0, 60);
    ASSERT_TRUE(p.textBox);
    ASSERT_EQ(p.textBox->text, "Hello");
    for (int n = 0; n < updates; ++n) {
      EXPECT_EQ(GetPictureInfo(p, kInfoTextDone), 0) << "step " << step << " update " << n;
      UpdatePicture(p);
      EXPECT_EQ(p.textBox->typingProgress, 2.0 * step * (n + 1));
    }
    EXPECT_EQ(GetPictureInfo(p, kInfoTextDone), 1) << "step " << step;
  }
  g_GameSettings.frames_per_update = 1;

  // A key wait holds the text where it stands; a pause counts down first.
  Game_PictureSlot& p = ShowText("Hello", 0, 0, 60);
  p.textBox->pauseFrames = 2;
  UpdatePicture(p);
  UpdatePicture(p);
  EXPECT_EQ(p.textBox->typingProgress, 0.0);
  UpdatePicture(p);
  EXPECT_EQ(p.textBox->typingProgress, 2.0);
  p.textBox->keyWaitPending = 1;
  UpdatePicture(p);
  EXPECT_EQ(p.textBox->typingProgress, 2.0);
  EXPECT_EQ(p.textBox->previousProgress, 2.0);

  ShowPictureRange(6, 6, Request("<SQUARE>", 0, 0));
  EXPECT_EQ(GetPictureInfo(Picture(6), kInfoTextDone), -1);
}

TEST_F(PictureTextTest, TextIsDrawnFromItsBoxTurnedAboutItsCentre) {
  Game_PictureSlot& p = ShowText("Hi", 40, 30, 1'000'000);
  UpdateAllPictures();
  DrawPictureLayer(0);
  ASSERT_FALSE(g_Glyphs.empty());
  EXPECT_EQ(g_Glyphs.front().x, 40);
  EXPECT_EQ(g_Glyphs.front().y, 30);

  // Turned by 90 degrees, the origin moves so that the box turns about its centre: C - R(90) (w / 2, h / 2).
  g_BasicGameData.version = 230;
  p.targetAngle = p.startAngle = 900;
  const double w = p.patternWidth, h = p.patternHeight;
  ASSERT_GT(w, 0);
  g_Glyphs.clear();
  DrawPictureLayer(0);
  ASSERT_FALSE(g_Glyphs.empty());
  EXPECT_NEAR(g_Glyphs.front().angle, M_PI / 2, 1e-6);
  EXPECT_NEAR(g_Glyphs.front().x, std::trunc(40 + w / 2 + h / 2), 1);
  EXPECT_NEAR(g_Glyphs.front().y, std::trunc(30 + h / 2 - w / 2), 1);
}

}  // namespace
