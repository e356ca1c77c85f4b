// A heavy map frame in software at 1280 x 720, updated and drawn through the map scene: three tile layers, fog,
// 300 events walking at random, 200 translucent pictures of 128 x 128 (a quarter of them turning or zoomed) and a
// message that is typing. One update and one draw a frame, on one core; the frames a second are set against real
// time, 60 a second, and must reach four times that.
#include <filesystem>
#include <string>

#include "game/data/basic_data.h"
#include "game/data/event_data.h"
#include "game/foundation/globals.h"
#include "game/foundation/random.h"
#include "game/map/event.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "game/picture/graphic_registry.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_show.h"
#include "game/picture/picture_update.h"
#include "game/script/screen_effects.h"
#include "game/shell/map_scene.h"
#include "game/shell/settings.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"
#include "game/text/choice_window.h"
#include "game/text/message_window.h"
#include "game/text/text_resources.h"
#include "game/text/window_requests.h"
#include "harness/comparison.h"
#include "library/base/sin_cos.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"
#include "library/text/char_code.h"
#include "library/window/window_state.h"
#include "support/files.h"

namespace {

constexpr int32_t kScreenWidth = 1280;
constexpr int32_t kScreenHeight = 720;
constexpr int32_t kTile = 32;
constexpr int32_t kMapWidth = 80;
constexpr int32_t kMapHeight = 60;
constexpr int32_t kEvents = 300;
constexpr int32_t kPictures = 200;
constexpr double kRealTimeFrames = 60;
constexpr double kRequiredRatio = 4;

// Three lines of mixed text, typed at one character an update.
const std::string kMessage =
    "村の長老が言った。「東の洞窟には、古い記憶の結晶が眠っている。」\n"
    "The path along the river is long, and the night comes early in autumn.\n"
    "灯りを持って行きなさい。道に迷ったら、川の音を聞くのだ。";

/// The scene's images, drawn by Pillow into Data/: the chip sheet, an autotile, a walking sheet, a translucent
/// picture and a screen-sized fog.
void WriteImages() {
  test::RunPython(R"PY(
from PIL import Image
import os
os.makedirs('Data', exist_ok=True)
# Ground chips on the first row, opaque; overhead chips on the second, a round crown with a soft rim.
base = Image.new('RGBA', (256, 64))
for y in range(64):
    for x in range(256):
        alpha = 255
        if y >= 32:
            d = ((x % 32 - 15.5) ** 2 + (y % 32 - 15.5) ** 2) ** 0.5
            alpha = 255 if d < 13 else 128 if d < 14 else 0
        base.putpixel((x, y), (x % 251, y * 4 % 256, (x + y) % 256, alpha))
base.save('Data/base.png')
auto = Image.new('RGBA', (64, 160))
for y in range(160):
    for x in range(64):
        auto.putpixel((x, y), (40 + x, 120, 200 - y // 2, 255))
auto.save('Data/auto.png')
walker = Image.new('RGBA', (96, 128))
for y in range(128):
    for x in range(96):
        inside = 6 <= x % 32 < 26 and 2 <= y % 32 < 31
        walker.putpixel((x, y), (255, 0, 0, 255) if inside else (0, 0, 0, 0))
walker.save('Data/walker.png')
card = Image.new('RGBA', (128, 128))
for y in range(128):
    for x in range(128):
        card.putpixel((x, y), (x * 2, y * 2, 255 - x, 64 + (x + y) % 192))
card.save('Data/card.png')
fog = Image.new('RGBA', (1280, 720))
fog.putdata([(200, 210, 230, (x * 3 + y * 5) % 256) for y in range(720) for x in range(1280)])
fog.save('Data/fog.png')
)PY");
}

void StartSoftwareScreen() {
  (void)ReZev::SetApiCharCode(ReZev::kCharCodeUtf8);  // a known code, always taken
  ReZev::g_WindowModuleState.windowed = 1;
  (void)ReZev::SetHardwareAllowed(0);                                // -1 only after the library started.
  (void)ReZev::SetMainScreenSizeValue(kScreenWidth, kScreenHeight);  // A store: always 0.
  ReZev::g_GraphicsSystem.colorBits = 32;
  (void)ReZev::MemImg_SetScreenColorType(1);                 // A store: always 0.
  (void)ReZev::InitializeGraphics();                         // Software drawing starts without a device.
  (void)ReZev::InitSinCosTable();                            // always 0
  (void)ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);  // The back screen is a draw target whenever graphics run.
  g_GameSettings.screen_width = kScreenWidth;
  g_GameSettings.screen_height = kScreenHeight;
  g_GameSettings.screen_scale = 1;
  g_GameSettings.frames_per_update = 1;
  g_GameSettings.soft_mode = 1;
  g_GameSettings.tile_size = kTile;
  g_BasicGameData.options[0] = kTile;
  g_ScreenState.scene_number = kSceneFrameLoop;
  // An error is written to the error log and ends the run instead of waiting for a key.
  ReZev::g_WindowModuleState.close_posted = 1;
}

/// The live map: chips on layer 0, autotiles on layer 1 and overhead chips on layer 2, every cell passable, and 300
/// walkers spread over the view around the player in its middle.
void BuildMap() {
  Game_MapState& map = g_MapState;
  map.Reset();
  map.mapId = 0;
  map.map.width = kMapWidth;
  map.map.height = kMapHeight;
  const auto cells = static_cast<size_t>(kMapWidth * kMapHeight);
  map.map.cells.assign(3 * cells, kEmptyMapCell);
  for (int32_t x = 0; x < kMapWidth; ++x) {
    for (int32_t y = 0; y < kMapHeight; ++y) {
      const auto at = static_cast<size_t>(x * kMapHeight + y);
      map.map.cells[at] = (x + y) % 8;
      if ((x * 3 + y) % 5 == 0) map.map.cells[cells + at] = 201234;
      if ((x + y * 7) % 9 == 0) map.map.cells[2 * cells + at] = 8 + x % 8;
    }
  }
  map.tileImageName = "base.png";
  map.autotileImageNames[0] = "auto.png";
  map.passFlags.assign(64, 0);
  map.terrainTags.assign(64, 0);
  for (int k = 8; k < 16; ++k) map.passFlags[32 + k] = 0x10;  // Overhead chips lie above the characters.

  g_VariableStore.Resize(10, {}, 10);
  g_VariableStore.current_map = 0;
  map.map.events.clear();
  map.events.clear();
  map.events.reserve(kEvents);
  // 15 rows of 20, every other column, each row shifted by one against the last: 40 x 22 tiles round the middle.
  const int32_t left = kMapWidth / 2 - 20;
  const int32_t top = kMapHeight / 2 - 11;
  for (int32_t i = 0; i < kEvents; ++i) {
    MapEventData record;
    record.id = i + 1;
    const int32_t row = i / 20;
    record.x = left + 2 * (i % 20) + row % 2;
    record.y = top + row * 3 / 2;
    EventPageData& page = record.pages.front();
    page.graphic_number = -1;
    page.graphic_name = "walker.png";
    page.route.options = {2, 3, 3, 5, 3, 2};  // Random moves, often.
    map.map.events.push_back(record);
    map.events.emplace_back(0, record);
  }
  g_Player = Game_Player{};
  g_Player.SetPosition(kMapWidth / 2, kMapHeight / 2, 0);
  g_Player.SetGraphic("walker.png");
  CentreScrollOnPlayer();
  (void)GetRandomValue(kRandomSet, 4711);  // Seeding draws nothing.
}

/// Fog over the whole map, half strength, drifting.
void StartFog() {
  g_SystemState = NewGameSystemState();
  g_SystemState.fogText = "fog.png\n8\n4\n0";
  g_SystemState.fogByName = 1;
  g_SystemState.fogOpacity = 128;
  g_SystemState.message_typing_speed = 30;
  g_SystemState.message_open_delay = 0;
}

/// 200 pictures spread over the screen, each gliding on a long move; every fourth one turns (in two of three
/// cases) or is zoomed.
void ShowPictures() {
  g_PictureList.Clear(true);
  for (int32_t id = 1; id <= kPictures; ++id) {
    PictureShowRequest r;
    r.source = "card.png";
    r.x = id * 97 % (kScreenWidth - 128);
    r.y = id * 61 % (kScreenHeight - 128);
    r.opacity = 160 + id % 64;
    if (id % 4 == 0) {
      if (id % 3 != 0) {
        r.angle = id * 37 % 3600;
      } else {
        r.zoomX = 150;
        r.zoomY = 125;
      }
    }
    ShowPictureRange(id, id, r);
  }
  for (Game_PictureSlot& p : g_PictureList.pictures) {
    const bool turns = p.id % 4 == 0 && p.id % 3 != 0;
    MovePicture(p, static_cast<int>(p.targetX) + 60, static_cast<int>(p.targetY) + 30, kKeepValue, kKeepValue,
                kKeepBlend, 1000000, kKeepValue, kKeepValue, turns ? 360000 : kKeepValue, kNoColourGiven, 0, false);
  }
}

/// The message types on; once it is complete it starts again.
void KeepTyping() {
  if (!g_MessageWindow.isOpen || messageTextComplete) {
    CloseMessageWindow();
    pendingMessageText = kMessage;
  }
}

struct Scene {
  test::TempFolder folder;
  Scene() {
    std::filesystem::current_path(folder.Path());
    WriteImages();
    StartSoftwareScreen();
    SetupFontFamily();
    StartFog();
    BuildMap();
    g_MapScene.Build();
    ShowPictures();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

/// The frame loop's updates and draw without its wait and flip: the map and its events, the party and the scroll
/// layers, the windows, the pictures and the screen effects; then the whole scene, back to front.
void Frame() {
  KeepTyping();
  g_MapScene.UpdateMap();
  g_MapScene.UpdateParty();
  UpdateChoiceWindow();
  UpdateMessageWindow();
  UpdateAllPictures();
  UpdateScreenEffects();
  (void)ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);  // The back screen is a draw target whenever graphics run.
  (void)ReZev::ClearDrawTargetAll();                         // Timed only: the graphics tests check what it draws.
  g_MapScene.Draw();
}

void HeavyFrames(benchmark::State& state) {
  TheScene();
  for (auto _ : state) Frame();
  state.SetItemsProcessed(state.iterations());
  if (std::filesystem::exists("Game_ErrorLog.txt")) {
    static const std::string log = test::ReadText("Game_ErrorLog.txt");
    state.SkipWithError(log.c_str());
  }
}

const bench::Comparison kHeavyScene{"heavy_scene", HeavyFrames, kRealTimeFrames, kRequiredRatio};

}  // namespace
