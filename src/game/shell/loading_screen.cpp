#include "game/shell/loading_screen.h"

#include <chrono>
#include <thread>

#include "game/foundation/message_lookup.h"
#include "game/shell/settings.h"
#include "library/font/default_font.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/screen_flip.h"
#include "library/image/color_code.h"
#include "library/system/library.h"

namespace {

constexpr int kFadeSteps = 12;
constexpr auto kStepTime = std::chrono::milliseconds(16);
constexpr int kMargin = 12;

bool visible = false;

// The notice at `brightness` 0 (black) to 255.
void DrawLoadingScreen(int brightness) {
  (void)ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);  // The back screen is a draw target whenever graphics run.
  // What fails to draw is missing from this frame only; the next frame draws it again.
  (void)ReZev::ClearDrawTargetAll();
  const int level = brightness;
  const int width = g_GameSettings.screen_width, height = g_GameSettings.screen_height;
  // What fails to draw is missing from this frame only; the next frame draws it again.
  (void)ReZev::DrawFillBox(0, 0, width, height,
                           ReZev::GetColorCode(8 * level / 255, 12 * level / 255, 28 * level / 255));
  const char* notice = GetLocalizedText(u"起動中です、初期化処理を行っています");
  const int text_width = ReZev::GetTextWidthWithDefaultFont(notice, -1, 0);
  // A line that cannot be drawn leaves the rest as it is.
  (void)ReZev::DrawTextWithDefaultFont(width - text_width - kMargin, height - 16 - kMargin, notice,
                                       ReZev::GetColorCode(level, level, level), ReZev::GetColorCode(0, 0, 0));
  (void)ReZev::FlipScreen();  // A flip that cannot show waits for the next frame.
}

void Fade(int from, int to) {
  for (int step = 0; step <= kFadeSteps; ++step) {
    if (ReZev::ProcessLibraryMessages() != 0) return;
    DrawLoadingScreen(from + (to - from) * step / kFadeSteps);
    std::this_thread::sleep_for(kStepTime);
  }
}

}  // namespace

void FadeInLoadingScreen() {
  if (visible) return;
  Fade(0, 255);
  visible = true;
}

void FadeOutLoadingScreen() {
  if (!visible) return;
  Fade(255, 0);
  visible = false;
}
