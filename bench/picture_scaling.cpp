// Pictures updated and drawn a second: 5,000 pictures against 100. A picture costs the same however many share the
// list, so the rate per picture holds.
#include <filesystem>

#include "game/foundation/globals.h"
#include "game/picture/picture_draw.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_show.h"
#include "game/picture/picture_update.h"
#include "game/shell/settings.h"
#include "harness/comparison.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"
#include "support/files.h"

namespace {

/// A folder of its own with one small image, and a software screen of 640 x 480.
struct Scene {
  test::TempFolder folder;
  Scene() {
    std::filesystem::current_path(folder.Path());
    test::RunPython(R"PY(
from PIL import Image
import os
os.makedirs('Data', exist_ok=True)
im = Image.new('RGBA', (32, 16))
for y in range(16):
    for x in range(32):
        im.putpixel((x, y), (x * 8, y * 16, 128, 255 if (x + y) % 5 else 0))
im.save('Data/dot.png')
)PY");
    (void)ReZev::SetHardwareAllowed(0);  // -1 only after the library started.
    ReZev::g_GraphicsSystem.colorBits = 32;
    (void)ReZev::MemImg_SetScreenColorType(1);  // A store: always 0.
    (void)ReZev::InitializeGraphics();          // Software drawing starts without a device.
    // The back screen is a draw target whenever graphics run.
    (void)ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);
    g_GameSettings.screen_width = 640;
    g_GameSettings.screen_height = 480;
    g_GameSettings.soft_mode = 1;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

/// `count` pictures of two 16 x 16 patterns, spread over the screen, each moving and with a running effect.
void ShowPictures(int32_t count) {
  g_PictureList.Clear(true);
  for (int32_t id = 1; id <= count; ++id) {
    PictureShowRequest r;
    r.source = "dot.png";
    r.divX = 2;
    r.x = id * 37 % 620;
    r.y = id * 53 % 460;
    r.opacity = 200;
    ShowPictureRange(id, id, r);
  }
  for (Game_PictureSlot& p : g_PictureList.pictures) {
    MovePicture(p, static_cast<int>(p.targetX) + 20, static_cast<int>(p.targetY), kKeepValue, kKeepValue, kKeepBlend,
                1000000, kKeepValue, kKeepValue, kKeepValue, kNoColourGiven, 0, false);
    ApplyPictureEffect(p, kEffectAnimateLoop, 1, 2, 0, 8);
  }
}

void PictureFrames(benchmark::State& state, int32_t count) {
  TheScene();
  ShowPictures(count);
  for (auto _ : state) {
    UpdateAllPictures();
    DrawPictureLayer(kBandBelowWindows);
  }
  state.SetItemsProcessed(state.iterations() * count);
  g_PictureList.Clear(true);
}

void ManyPictures(benchmark::State& state) { PictureFrames(state, 5000); }
void FewPictures(benchmark::State& state) { PictureFrames(state, 100); }

const bench::Comparison kPictureScaling{"picture_scaling", ManyPictures, FewPictures, 0.5};

}  // namespace
