// The reset loop's pass on the sample game: nothing the game that ran left behind shows in the next one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/picture/graphic_registry.h"
#include "game/shell/game_flow.h"
#include "game/shell/map_scene.h"
#include "game/shell/settings.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "library/graphics/graphics_fixture.h"
#include "support/files.h"
#include "support/paths.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kCaveGlow = 1;  // The sample's panorama row of "Picture/cave_panorama.png".
constexpr const char* kCavePanorama = "Picture/cave_panorama.png";

class ResetPass : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    for (const char* tool : {"zolt-build-data", "zolt-sample-art"}) {
      test::RunCommand(test::BuildPath(fs::path{"bin"} / tool).string() + " Data");
    }
    g_ScreenState.scene_number = kSceneReset;  // The error screen stays away: it would wait for a player.
    g_GameSettings.soft_mode = 1;
    // The start-up has read the databases before the first pass.
    ASSERT_TRUE(LoadAllDatabases(DataFolderPath, false));
  }
  void TearDown() override {
    g_MapScene.Release();
    (void)DeleteAllGraphic();  // always true
    SoftwareGraphics::TearDown();
  }

  static void ShowCavePanorama() {
    g_SystemState.panoramaNumber = kCaveGlow;
    g_MapScene.Draw();
  }
};

// The registry is emptied at every pass: a layer that kept its entry and number would take the same number set
// again as already loaded and draw whatever entry now has its index.
TEST_F(ResetPass, APanoramaOfTheSameNumberSetAfterAReturnToTheTitleIsLoadedAgain) {
  ASSERT_TRUE(RunResetPass(/*first_pass=*/true));
  ShowCavePanorama();
  ASSERT_NE(g_GraphicRegistry.Find(kCavePanorama), nullptr);

  ASSERT_TRUE(RunResetPass(/*first_pass=*/false));
  ASSERT_EQ(g_GraphicRegistry.Find(kCavePanorama), nullptr);
  ShowCavePanorama();
  EXPECT_NE(g_GraphicRegistry.Find(kCavePanorama), nullptr);
}

}  // namespace
