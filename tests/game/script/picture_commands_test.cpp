// The picture commands and the transfer reach the picture list and the map scene.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <span>

#include "game/foundation/globals.h"
#include "game/map/map_state.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_update.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/shell/map_scene.h"
#include "game/state/variable_store.h"
#include "library/graphics/graphics_fixture.h"
#include "script_builder.h"
#include "support/files.h"

namespace {

using namespace script_test;

class PictureCommands : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    ResetGame();
    const auto bmp = ReZev::testing::MakeBmp(64, 32, ReZev::testing::Pattern);
    test::WriteFile(std::filesystem::path{"Data"} / "a.bmp", std::as_bytes(std::span{bmp}));
  }
  void TearDown() override {
    g_PictureList.Clear(true);
    SoftwareGraphics::TearDown();
  }

  void Run(const std::vector<EventCommand>& commands) {
    interpreter.Setup(1, commands, 3, -1, 0);
    CommandsThisFrame = 0;
    interpreter.Update();
  }
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (const auto& p : g_PictureList.pictures) ids.push_back(p.id);
    return ids;
  }

  Game_EventInterpreter interpreter;
};

TEST_F(PictureCommands, ShowMoveQueryAndEraseAnIdRange) {
  g_VariableStore.normal[5] = 40;  // x by variable
  Run({Line({kCommandPictureShow, 2, 4, 0, Var(5), 10, 255, 0}, 0, {"a.bmp"}),
       Line({kCommandPictureMove, 3, 3, 0, 70, 20, 128, 0})});
  UpdateAllPictures();
  // The query command and the picture value code read the same information.
  Run({Line({kCommandPictureQuery, 3, 0, Var(6)}), Line({kCommandPictureQuery, 9, 0, Var(7)}),
       Line({kCommandSetString, Str(0), 0, 0, 0}, 0, {"\\pic[3:1]/\\pic[3]/\\pic[9:0]"})});
  EXPECT_EQ(g_VariableStore.normal[6], 70);
  EXPECT_EQ(g_VariableStore.strings[0], "20/70/-1");
  ASSERT_EQ(Ids(), (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(g_PictureList.pictures[0].targetX, 40);
  EXPECT_EQ(g_PictureList.pictures[1].targetX, 70);
  EXPECT_EQ(g_PictureList.pictures[1].targetOpacity, 128);
  EXPECT_EQ(g_PictureList.pictures[2].targetY, 10);
  EXPECT_EQ(g_VariableStore.normal[7], -1) << "no picture 9";
  // Who showed and who last moved each picture, as the debug tools' picture list names them: map, map event,
  // common event, line.
  const std::array<int32_t, 4> shown{g_MapState.mapId, 3, -1, 0}, moved{g_MapState.mapId, 3, -1, 1};
  EXPECT_EQ(g_PictureList.pictures[1].lastShownBy, shown);
  EXPECT_EQ(g_PictureList.pictures[1].lastMovedBy, moved);
  EXPECT_EQ(g_PictureList.pictures[0].lastMovedBy, (std::array<int32_t, 4>{-1, -1, -1, -1}));

  Run({Line({kCommandPictureErase, 2, 3, 0})});
  UpdateAllPictures();
  EXPECT_EQ(Ids(), (std::vector<int32_t>{4}));
}

TEST_F(PictureCommands, APathLeavingTheGameShowsNothingAlsoBehindACut) {
  for (const char* source : {"../outside.bmp", "<CUT/X0-8/Y0-8>../outside.bmp", "<CUT/X0-8/Y0-8>\\s[1]"}) {
    g_VariableStore.strings[1] = "../outside.bmp";
    const size_t logged = ErrorLog().size();
    Run({Line({kCommandPictureShow, 1, 1, 0, 0, 0, 255, 0}, 0, {source})});
    EXPECT_TRUE(g_PictureList.pictures.empty()) << source;
    EXPECT_NE(ErrorLog().find("ゲームフォルダ外部にはファイル出力/読込はできません", logged), std::string::npos)
        << source;
    g_PictureList.Clear(true);
  }
}

TEST_F(PictureCommands, ACutNamesItsFileWithValueCodesExpanded) {
  g_VariableStore.strings[1] = "a.bmp";
  Run({Line({kCommandPictureShow, 1, 1, 0, 0, 0, 255, 0}, 0, {"<CUT/X0-8/Y0-4>\\s[1]"})});
  ASSERT_EQ(Ids(), (std::vector<int32_t>{1}));
  EXPECT_EQ(g_PictureList.pictures[0].cutWidth, 8);
  EXPECT_EQ(g_PictureList.pictures[0].cutHeight, 4);
}

TEST_F(PictureCommands, ThePlayersTransferWaitsForTheNextFrame) {
  Run({Line({kCommandTransfer, -2, 2, 5, 6})});
  EXPECT_TRUE(g_MapScene.TransferPending());
}

}  // namespace
