// The font-handle cache, the font family by character set, face names by script, the inline icons and the
// graphics restore.
#include "game/text/text_resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/state/variable_ids.h"
#include "game/state/variable_store.h"
#include "game/text/choice_window.h"
#include "game/text/graphics_restore.h"
#include "game/text/message_window.h"
#include "game/text/window_requests.h"
#include "library/font/font_handle.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_restore.h"
#include "platform/system/current_directory.h"
#include "support/files.h"
#include "text_fixture.h"

namespace {

using namespace text_test;

size_t CacheSize(int32_t slot, int32_t edge, int32_t table) {
  return g_TextResources.fontHandles[Game_TextResources::CacheIndex(slot, edge, table)].size();
}

class TextResourcesTest : public TextGame {};

TEST_F(TextResourcesTest, TheCacheMakesEachSizeOnceGrowsOnDemandAndClearsAfterFiftyCreations) {
  const int32_t font = GetFontHandle(0, 600, 5, 0, kSmoothingOff);
  EXPECT_GT(font, 0);
  EXPECT_EQ(CacheSize(0, 0, 0), 601u);
  EXPECT_EQ(GetFontHandle(0, 600, 5, 0, kSmoothingOff), font);
  EXPECT_EQ(g_TextResources.createdCount, 1);
  ClearFontCache();
  EXPECT_EQ(CacheSize(0, 0, 0), 500u);
  EXPECT_EQ(ReZev::CheckFontHandleValid(font), 0);

  for (int32_t size = 1; size <= 51; ++size) GetFontHandle(1, size, 5, 2, kSmoothingOn);
  EXPECT_EQ(g_TextResources.createdCount, 51);
  const int32_t kept = g_TextResources.fontHandles[Game_TextResources::CacheIndex(1, 2, 1)][7];
  EXPECT_TRUE(ReZev::CheckFontHandleValid(kept));
  GetFontHandle(1, 7, 5, 2, kSmoothingOn);  // tested before the creation: the cache is cleared first
  EXPECT_EQ(g_TextResources.createdCount, 1);
  EXPECT_EQ(g_TextResources.fontHandles[Game_TextResources::CacheIndex(1, 2, 1)][8], 0);
  EXPECT_EQ(ReZev::CheckFontHandleValid(kept), 0);
}

TEST_F(TextResourcesTest, TheCharacterSetChoosesTheFamilyListAndTheTextOptionTheFontTypes) {
  struct Case {
    int8_t charset;
    const char* family;
  };
  // None of these faces is installed here, so each list ends in its untested fallback.
  for (const Case& c : {Case{102, "Malgun Gothic"}, Case{-1, "MS UI Gothic"}, Case{3, "Microsoft JhengHei"},
                        Case{4, "Microsoft YaHei"}, Case{8, "Microsoft YaHei"}}) {
    g_BasicGameData.options[17] = static_cast<uint8_t>(c.charset);
    SetupFontFamily();
    EXPECT_EQ(g_TextResources.defaultFamily, c.family) << int(c.charset);
    EXPECT_EQ(g_SystemState.current_font_family, c.family);
  }
  g_BasicGameData.font_names = {"VL Gothic", "", "", ""};
  for (const auto& [option, types, mode, percent] :
       {std::tuple{0, std::array{34, 35}, 1, 100}, std::tuple{1, std::array{0, 1}, 0, 100},
        std::tuple{2, std::array{0, 1}, 0, 200}}) {
    g_BasicGameData.options[14] = static_cast<uint8_t>(option);
    SetupFontFamily();
    EXPECT_EQ(g_TextResources.fontTypes, types) << option;
    EXPECT_EQ(g_TextResources.smoothingMode, mode) << option;
    EXPECT_EQ(g_TextResources.renderPercent, percent) << option;
  }
  EXPECT_EQ(g_TextResources.fontNames[0], "VL Gothic");
  EXPECT_EQ(g_TextResources.fontNames[1], g_TextResources.defaultFamily);  // an empty face is the family
}

TEST_F(TextResourcesTest, FaceNamesFromScriptsKeepTheGameFaceUnlessInstalled) {
  g_BasicGameData.font_names = {"Game Face", "", "", ""};
  SetupFontFamily();
  struct Case {
    int32_t slot;
    const char* name;
    int32_t status;
    const char* face;
  };
  for (const Case& c : {Case{0, "VL Gothic", 1, "VL Gothic"}, Case{0, "No Such Face At All", -1, "Game Face"},
                        Case{0, "", 0, "Game Face"}}) {
    EXPECT_TRUE(SetFontName(c.slot, c.name));
    EXPECT_EQ(g_SystemState.face_names[0], c.name);
    EXPECT_EQ(g_SystemState.font_status[0], c.status) << c.name;
    EXPECT_EQ(g_TextResources.fontNames[0], c.face) << c.name;
  }
  SetFontName(4, "VL Gothic");
  EXPECT_EQ(g_SystemState.current_font_family, "VL Gothic");
  SetFontName(4, "No Such Face At All");
  EXPECT_EQ(g_SystemState.current_font_family, g_TextResources.defaultFamily);
}

void WriteIcon(const std::string& name, int width, int height) {
  const auto image = ReZev::testing::MakeBmp(width, height, ReZev::testing::Pattern);
  test::WriteFile("Data/BasicData/" + name, std::as_bytes(std::span{image}));
}

TEST_F(TextResourcesTest, IconsComeFromTheListFileByTheNumberInTheirName) {
  WriteIcon("icon001.png", 12, 10);
  WriteIcon("icon200.png", 24, 20);
  WriteIcon("other.png", 8, 8);
  test::WriteFile(
      "Data/BasicData/EncodedIconList.xxxxx",
      std::string_view{"icon001.png\r\nicon200.png\n\nic\nicon12000.png\niconx.png\nicon-3.png\nmissing9.png"});
  LoadIconGraphics();
  const auto& icons = g_TextResources;
  ASSERT_EQ(icons.iconHandles.size(), 201u);
  EXPECT_GT(icons.iconHandles[1], 0);
  EXPECT_GT(icons.iconHandles[200], 0);
  EXPECT_EQ(icons.iconHandles[2], 0);
  EXPECT_EQ(icons.iconHandles[0], 0);  // "iconx.png" names icon 0, but there is no such file
  EXPECT_EQ(icons.iconWidths[200], 24);
  EXPECT_EQ(icons.iconHeights[1], 10);

  // A second load lets go of the first one's graphs.
  const int32_t first = icons.iconHandles[1];
  LoadIconGraphics();
  EXPECT_NE(icons.iconHandles[1], first);
  int width = 0, height = 0;
  EXPECT_EQ(ReZev::GetGraphDimensions(first, &width, &height), -1);
}

TEST_F(TextResourcesTest, WithoutAListIconsAreFoundOnDiskWithThreeOrFourDigits) {
  WriteIcon("icon5.png", 4, 4);
  WriteIcon("icon0005.png", 6, 6);
  WriteIcon("icon042.png", 8, 8);
  WriteIcon("icon10000.png", 8, 8);
  LoadIconGraphics();
  const auto& icons = g_TextResources;
  ASSERT_EQ(icons.iconHandles.size(), 43u);
  EXPECT_EQ(icons.iconWidths[5], 6);
  EXPECT_EQ(icons.iconWidths[42], 8);
}

TEST_F(TextResourcesTest, RestoreKeepsRegistryHandlesAndRebuildRenewsThemFromTheGameFolder) {
  const auto image = ReZev::testing::MakeBmp(16, 16, ReZev::testing::Pattern);
  test::WriteFile("Data/chara.bmp", std::as_bytes(std::span{image}));
  WriteIcon("icon001.png", 8, 8);
  ASSERT_TRUE(LoadGraphic(2, 2, kDivideByCount, "chara.bmp"));
  LoadIconGraphics();
  const auto before = *g_GraphicRegistry.Find("chara.bmp");
  GameFolderPath = platform::CurrentDirectory() + "/";
  std::filesystem::create_directory("elsewhere");
  ASSERT_TRUE(platform::ChangeCurrentDirectory("elsewhere"));

  g_ScreenState.tile_refresh_request = 0;
  RestoreAllGraphic();
  EXPECT_EQ(platform::CurrentDirectory() + "/", GameFolderPath);
  EXPECT_EQ(*g_GraphicRegistry.Find("chara.bmp"), before);
  EXPECT_GT(g_TextResources.iconHandles[1], 0);
  EXPECT_EQ(g_ScreenState.tile_refresh_request, 1);

  g_ScreenState.tile_refresh_request = 0;
  RebuildAllGraphic();
  const auto after = *g_GraphicRegistry.Find("chara.bmp");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_NE(after[i], before[i]) << i;
  EXPECT_EQ(g_ScreenState.tile_refresh_request, 1);

  // Installed, it is what the library runs after a device loss.
  InstallGraphicsRestore();
  ASSERT_TRUE(platform::ChangeCurrentDirectory("elsewhere"));
  g_ScreenState.tile_refresh_request = 0;
  ReZev::RestoreGraphHandles();
  EXPECT_EQ(platform::CurrentDirectory() + "/", GameFolderPath);
  EXPECT_EQ(g_ScreenState.tile_refresh_request, 1);
  ReZev::SetGraphRestoreHandler(nullptr);
}

}  // namespace

namespace {

TEST_F(TextResourcesTest, ScriptsReadTheWindowValuesAndWriteFaceNamesThroughTheVariableStore) {
  g_VariableStore.sources.read_owned = [](SystemVariable) { return 7; };  // the screen's values, installed before
  InstallTextSources();
  currentChoice = 2;
  messageWindowOpenFlag = 1;
  EXPECT_EQ(g_VariableStore.GetNumber(call_id::kSystem + kSysCurrentChoice), 2);
  EXPECT_EQ(g_VariableStore.GetNumber(call_id::kSystem + kSysMessageWindowOpen), 1);
  EXPECT_EQ(g_VariableStore.GetNumber(call_id::kSystem + kSysWindowScale), 7);
  currentChoice = -1;
  messageWindowOpenFlag = 0;

  g_VariableStore.SetString(call_id::kSystemString + kSysStrFaceName0 + 1, "VL Gothic");
  EXPECT_EQ(g_TextResources.fontNames[1], "VL Gothic");
  EXPECT_EQ(g_SystemState.font_status[1], 1);
  g_VariableStore.sources = {};
}

}  // namespace
