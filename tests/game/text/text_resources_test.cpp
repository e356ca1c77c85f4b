// The font-handle cache, the font family by character set, face names by script, the inline icons and the
// graphics restore.
#include "game/text/text_resources.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "game/state/last_error.h"
#include "game/state/variable_ids.h"
#include "game/state/variable_store.h"
#include "game/text/choice_window.h"
#include "game/text/graphics_restore.h"
#include "game/text/message_window.h"
#include "game/text/window_requests.h"
#include "library/archive/archive_stream.h"
#include "library/font/font_handle.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_restore.h"
#include "platform/system/current_directory.h"
#include "support/archive_packer.h"
#include "support/files.h"
#include "text_fixture.h"

namespace {

using namespace text_test;

// Each combination of slot, edge and table has its own list, indexed directly by font size, so
// holding size n takes n + 1 entries.
size_t CacheSize(int32_t slot, int32_t edge, int32_t table) {
  return g_TextResources.fontHandles[Game_TextResources::CacheIndex(slot, edge, table)].size();
}

class TextResourcesTest : public TextGame {};

TEST_F(TextResourcesTest, TheCacheMakesEachSizeOnceGrowsOnDemandAndClearsAfterFiftyCreations) {
  // Size 600 lies past the 500 entries of a cleared list, so the list grows to 601.
  const int32_t font = GetFontHandle(0, 600, 5, 0, kSmoothingOff);
  EXPECT_GT(font, 0);
  EXPECT_EQ(CacheSize(0, 0, 0), 601u);
  EXPECT_EQ(GetFontHandle(0, 600, 5, 0, kSmoothingOff), font);
  EXPECT_EQ(g_TextResources.createdCount, 1);
  ClearFontCache();
  EXPECT_EQ(CacheSize(0, 0, 0), 500u);
  EXPECT_EQ(ReZev::CheckFontHandleValid(font), 0);

  // The limit is tested before a creation: the 51st call finds a count of 50 and still goes ahead,
  // so the count reaches 51 with the earlier fonts kept.
  for (int32_t size = 1; size <= 51; ++size) (void)GetFontHandle(1, size, 5, 2, kSmoothingOn);
  EXPECT_EQ(g_TextResources.createdCount, 51);
  const int32_t kept = g_TextResources.fontHandles[Game_TextResources::CacheIndex(1, 2, 1)][7];
  EXPECT_TRUE(ReZev::CheckFontHandleValid(kept));
  (void)GetFontHandle(1, 7, 5, 2, kSmoothingOn);  // tested before the creation: the cache is cleared first
  // Size 7 was cached, yet the count of 51 clears everything first and the font is made anew,
  // giving a count of 1. Even a request for a known size can therefore end earlier handles, so a
  // caller should not hold one across calls.
  EXPECT_EQ(g_TextResources.createdCount, 1);
  EXPECT_EQ(g_TextResources.fontHandles[Game_TextResources::CacheIndex(1, 2, 1)][8], 0);
  EXPECT_EQ(ReZev::CheckFontHandleValid(kept), 0);
}

TEST_F(TextResourcesTest, SizesBeyondTheLargestShareTheLargestFontsEntry) {
  // A ruby or a text picture may ask for any size: the cache grows only as far as a font can be made.
  const int32_t largest = GetFontHandle(0, ReZev::kLargestFontSize, 5, 0, kSmoothingOff);
  EXPECT_GT(largest, 0);
  // INT32_MAX is cut down to the largest size before it indexes the list; a list of size + 1
  // entries would otherwise overflow the 32-bit size. Both requests share one entry and one
  // creation.
  EXPECT_EQ(GetFontHandle(0, INT32_MAX, 5, 0, kSmoothingOff), largest);
  EXPECT_EQ(CacheSize(0, 0, 0), static_cast<size_t>(ReZev::kLargestFontSize) + 1);
  EXPECT_EQ(g_TextResources.createdCount, 1);
}

// A machine without a single font face: the font configuration lists none, so no font can be made.
class NoFaceTextResourcesTest : public TextResourcesTest {
 protected:
  // The configuration has to be in place before the base SetUp, which runs `SetupFontFamily`;
  // fontconfig reads FONTCONFIG_FILE when it loads its configuration. The path is absolute, so it
  // does not depend on the working directory.
  void SetUp() override {
    test::WriteFile("no-faces.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    setenv("FONTCONFIG_FILE", (std::filesystem::current_path() / "no-faces.conf").c_str(), 1);
    TextResourcesTest::SetUp();
  }
};

TEST_F(NoFaceTextResourcesTest, AFontThatCannotBeMadeIsReportedOnceAndItsSlotFallsBackToTheFamily) {
  // The creation fails, again after a clear, and once more from the family.
  g_TextResources.fontNames[2] = "VL Gothic";
  LastErrorText.clear();
  EXPECT_LE(GetFontHandle(2, 16, 5, 0, kSmoothingOff), 0);
  EXPECT_EQ(LastErrorText, "VL Gothic\nThis font was not generable.\n");
  EXPECT_EQ(g_TextResources.fontNames[2], g_TextResources.defaultFamily);
  // Several tries were made, but the clear between them reset the count, so it is not a tally of
  // attempts.
  EXPECT_EQ(g_TextResources.createdCount, 1);

  // The failed result stays cached: the size is not tried (nor reported) again until the next clear.
  const int32_t failed = g_TextResources.fontHandles[Game_TextResources::CacheIndex(2, 0, 0)][16];
  EXPECT_LE(failed, 0);
  // Zero marks an entry not yet tried, so a failure has to be stored as a negative value to stop a
  // retry.
  EXPECT_NE(failed, 0);
  LastErrorText.clear();
  EXPECT_EQ(GetFontHandle(2, 16, 5, 0, kSmoothingOff), failed);
  EXPECT_TRUE(LastErrorText.empty());
  EXPECT_EQ(g_TextResources.createdCount, 1);

  // Other sizes of the slot now come from the family, which here cannot be made either.
  EXPECT_LE(GetFontHandle(2, 20, 5, 0, kSmoothingOff), 0);
  // Size 20 has an entry of its own, so a creation is tried, and the message names the family
  // because the slot's face was replaced above.
  EXPECT_EQ(LastErrorText, g_TextResources.defaultFamily + "\nThis font was not generable.\n");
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
  // The order matters: the first case puts VL Gothic in slot 0, so the next one shows a return to
  // the game's configured face and not just a slot left as it was.
  for (const Case& c : {Case{0, "VL Gothic", 1, "VL Gothic"}, Case{0, "No Such Face At All", -1, "Game Face"},
                        Case{0, "", 0, "Game Face"}}) {
    EXPECT_TRUE(SetFontName(c.slot, c.name));
    // The script's own text is kept even when the face is refused, while `fontNames` holds the
    // face in use. The status tells the cases apart: 1 for taken, -1 for not installed, 0 for an
    // empty name.
    EXPECT_EQ(g_SystemState.face_names[0], c.name);
    EXPECT_EQ(g_SystemState.font_status[0], c.status) << c.name;
    EXPECT_EQ(g_TextResources.fontNames[0], c.face) << c.name;
  }
  // Slot 4 lies past the four faces and stands for the family itself, which goes back to the
  // default family on an unknown name.
  EXPECT_TRUE(SetFontName(4, "VL Gothic"));
  EXPECT_EQ(g_SystemState.current_font_family, "VL Gothic");
  EXPECT_TRUE(SetFontName(4, "No Such Face At All"));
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
  // The list mixes CRLF and LF endings with an empty line, a name too short to hold a number and
  // names with no file. None of these stretches the table: the highest number loaded is 200, so it
  // has 201 places.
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
  // The -1 shows that the first graph was deleted and not merely replaced in the table.
  EXPECT_EQ(ReZev::GetGraphDimensions(first, &width, &height), -1);
}

TEST_F(TextResourcesTest, AnIconNumberNamedTwiceKeepsTheLaterFileAndTheListIsFoundInTheArchive) {
  // Only in the archive: the list and the icons come through the file layer, never from the folder on disk.
  const auto small = ReZev::testing::MakeBmp(6, 6, ReZev::testing::Pattern);
  const auto large = ReZev::testing::MakeBmp(14, 12, ReZev::testing::Pattern);
  test::WriteFile("pack/BasicData/icon007.png", std::as_bytes(std::span{small}));
  test::WriteFile("pack/BasicData/icon0007.png", std::as_bytes(std::span{large}));
  test::WriteFile("pack/BasicData/EncodedIconList.xxxxx", std::string_view{"icon007.png\nicon0007.png"});
  // The files are packed from `pack`, so no Data folder exists on disk and a load that bypassed
  // the archive would find nothing. The key string set below must equal the packing key.
  test::PackFolder("pack", "Data.zolt", {.key = "icon key"});
  // always 0
  (void)ReZev::SetArchiveExtension("zolt");
  (void)ReZev::SetArchiveKeyString("icon key");
  ASSERT_FALSE(std::filesystem::exists("Data/BasicData"));

  LoadIconGraphics();
  const auto& icons = g_TextResources;
  ASSERT_EQ(icons.iconHandles.size(), 8u);
  EXPECT_EQ(icons.iconWidths[7], 14);
  EXPECT_EQ(icons.iconHeights[7], 12);
  ASSERT_EQ(icons.displacedIcons.size(), 1u);
  const int32_t earlier = icons.displacedIcons[0];
  EXPECT_TRUE(ReZev::IsValidGraphHandle(earlier));  // kept until the next load
  LoadIconGraphics();
  EXPECT_FALSE(ReZev::IsValidGraphHandle(earlier));
  // The list still holds one graph, not two: a load releases the graphs displaced earlier before
  // it adds its own.
  EXPECT_EQ(icons.displacedIcons.size(), 1u);
  // always 0
  (void)ReZev::SetArchiveExtension("");
  (void)ReZev::SetArchiveKeyString(nullptr);
}

TEST_F(TextResourcesTest, WithoutAListIconsAreFoundOnDiskWithThreeOrFourDigits) {
  WriteIcon("icon5.png", 4, 4);
  WriteIcon("icon0005.png", 6, 6);
  WriteIcon("icon042.png", 8, 8);
  WriteIcon("icon10000.png", 8, 8);
  LoadIconGraphics();
  const auto& icons = g_TextResources;
  // The table ends at "icon042.png", giving 42 + 1 places, so the five digits of "icon10000.png"
  // are passed over. Number 5 has width 6, which is the four-digit file and not the one-digit
  // "icon5.png".
  ASSERT_EQ(icons.iconHandles.size(), 43u);
  EXPECT_EQ(icons.iconWidths[5], 6);
  EXPECT_EQ(icons.iconWidths[42], 8);
}

TEST_F(TextResourcesTest, RestoreKeepsRegistryHandlesAndRebuildRenewsThemFromTheGameFolder) {
  const auto image = ReZev::testing::MakeBmp(16, 16, ReZev::testing::Pattern);
  test::WriteFile("Data/chara.bmp", std::as_bytes(std::span{image}));
  WriteIcon("icon001.png", 8, 8);
  const auto window = ReZev::testing::MakeBmp(24, 24, ReZev::testing::Pattern);
  for (const char* name : {"Data/mark.bmp", "Data/skin.bmp", "Data/cursor.bmp", "Data/rule.bmp"}) {
    test::WriteFile(name, std::as_bytes(std::span{window}));
  }
  SetDatabaseType(10, {{1}, {1}, {1}}, {"mark.bmp", "skin.bmp", "cursor.bmp"});
  ASSERT_TRUE(LoadGraphic(2, 2, kDivideByCount, "chara.bmp"));
  LoadIconGraphics();
  LoadWindowSkinGraphics();
  LoadMessageCursorGraphic();
  // The transition graphs through counting stand-ins, so that each remake shows as a new value.
  static int32_t made = 0;
  // The static initialiser runs once per process, so a repeated run needs this reset. Being
  // static, the counter can be used by the lambdas without a capture.
  made = 0;
  g_ScreenState.services.make_screen = [](int32_t, int32_t) { return ++made; };
  // Adding 100 keeps rule graphs apart from the screens, which take plain counts; any other name
  // fails with -1.
  g_ScreenState.services.load_graph = [](const std::string& name) { return name == "rule.bmp" ? 100 + ++made : -1; };
  g_ScreenState.services.delete_graph = [](int32_t) {};
  (void)g_ScreenState.LoadTransitionGraphic("rule.bmp");
  const auto before = *g_GraphicRegistry.Find("chara.bmp");
  // Window graphics and icons come back as new handles after either kind of loss.
  struct Loaded {
    int32_t skin, cursor, mark, icon, rule;
    std::array<int32_t, 2> screens;
  };
  const auto loaded = [] {
    // An empty list yields -1, which fails the greater-than-zero check instead of reading past the
    // end.
    return Loaded{g_ChoiceWindow.skinGraphs.empty() ? -1 : g_ChoiceWindow.skinGraphs[0],
                  g_ChoiceWindow.cursorGraphs.empty() ? -1 : g_ChoiceWindow.cursorGraphs[0],
                  g_MessageWindow.cursorGraph,
                  g_TextResources.iconHandles.size() > 1 ? g_TextResources.iconHandles[1] : -1,
                  g_ScreenState.transition_rule_graph,
                  g_ScreenState.transition_screens};
  };
  // For the four graphs held by the library, the old handle must also be dead. The transition
  // values are bare counts, so the checks there look at the numbers alone.
  const auto expect_renewed = [](const Loaded& old, const Loaded& now) {
    for (const auto& [was, is] : {std::pair{old.skin, now.skin}, std::pair{old.cursor, now.cursor},
                                  std::pair{old.mark, now.mark}, std::pair{old.icon, now.icon}}) {
      EXPECT_GT(is, 0);
      EXPECT_NE(is, was);
      EXPECT_FALSE(ReZev::IsValidGraphHandle(was));
    }
    EXPECT_NE(now.rule, old.rule);
    EXPECT_GT(now.rule, 100);
    EXPECT_NE(now.screens, old.screens);
    EXPECT_GT(now.screens[0], 0);
    EXPECT_GT(now.screens[1], 0);
  };
  Loaded previous = loaded();
  GameFolderPath = platform::CurrentDirectory() + "/";
  std::filesystem::create_directory("elsewhere");
  // From here a relative path such as "Data/chara.bmp" finds nothing, so reloading from disk
  // depends on first returning to the game folder.
  ASSERT_TRUE(platform::ChangeCurrentDirectory("elsewhere"));

  g_ScreenState.tile_refresh_request = 0;
  RestoreAllGraphic();
  EXPECT_EQ(platform::CurrentDirectory() + "/", GameFolderPath);
  // `RestoreAllGraphic` leaves the registry's handles as they were, so holders need not look them
  // up again; after `RebuildAllGraphic` below they must.
  EXPECT_EQ(*g_GraphicRegistry.Find("chara.bmp"), before);
  EXPECT_EQ(g_ScreenState.tile_refresh_request, 1);
  expect_renewed(previous, loaded());
  // Without this the next check would compare with handles that the first restore had already
  // replaced.
  previous = loaded();

  g_ScreenState.tile_refresh_request = 0;
  RebuildAllGraphic();
  const auto after = *g_GraphicRegistry.Find("chara.bmp");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_NE(after[i], before[i]) << i;
  EXPECT_EQ(g_ScreenState.tile_refresh_request, 1);
  expect_renewed(previous, loaded());

  // Installed, it is what the library runs after a device loss.
  InstallGraphicsRestore();
  // The rebuild left the process in the game folder, so the relative name resolves again.
  ASSERT_TRUE(platform::ChangeCurrentDirectory("elsewhere"));
  g_ScreenState.tile_refresh_request = 0;
  (void)ReZev::RestoreGraphHandles();  // Always 0.
  EXPECT_EQ(platform::CurrentDirectory() + "/", GameFolderPath);
  EXPECT_EQ(g_ScreenState.tile_refresh_request, 1);
  (void)ReZev::SetGraphRestoreHandler(nullptr);  // A store: always 0.
  FreeWindowSkinGraphics();
  // The fixture's SetUp does not reset the services, so the counting lambdas would otherwise last
  // into later tests in the same process.
  g_ScreenState.services = {};
}

}  // namespace

namespace {

TEST_F(TextResourcesTest, ScriptsReadTheWindowValuesAndWriteFaceNamesThroughTheVariableStore) {
  // This reader has to be in place before `InstallTextSources`, which answers the values it owns
  // and passes others on: the window scale still comes back as 7.
  g_VariableStore.sources.read_owned = [](SystemVariable) { return 7; };  // the screen's values, installed before
  InstallTextSources();
  currentChoice = 2;
  messageWindowOpenFlag = 1;
  EXPECT_EQ(g_VariableStore.GetNumber(call_id::kSystem + kSysCurrentChoice), 2);
  EXPECT_EQ(g_VariableStore.GetNumber(call_id::kSystem + kSysMessageWindowOpen), 1);
  EXPECT_EQ(g_VariableStore.GetNumber(call_id::kSystem + kSysWindowScale), 7);
  currentChoice = -1;
  messageWindowOpenFlag = 0;

  // The id is that of the first face name plus the slot, here 1. The write has the effect of
  // `SetFontName`: the installed face goes into the slot with status 1.
  g_VariableStore.SetString(call_id::kSystemString + kSysStrFaceName0 + 1, "VL Gothic");
  EXPECT_EQ(g_TextResources.fontNames[1], "VL Gothic");
  EXPECT_EQ(g_SystemState.font_status[1], 1);
  g_VariableStore.sources = {};
}

}  // namespace
