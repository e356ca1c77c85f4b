// The picture commands and the transfer reach the picture list and the map scene.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <span>

#include "game/foundation/globals.h"
#include "game/map/map_state.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_show.h"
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

// Runs picture commands through a real event interpreter and checks what they leave in the global
// picture list, the variable store and the map scene. A test hands its command lines to Run, calls
// UpdateAllPictures where a result depends on a picture update, then reads the slots. The picture
// list outlives a single Run, so later commands in a test act on pictures that earlier ones left
// there.
class PictureCommands : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    ResetGame();
    // The width matters to the tests: split into two columns, 64 pixels give the pattern width of
    // 32 expected further down.
    const auto bmp = ReZev::testing::MakeBmp(64, 32, ReZev::testing::Pattern);
    test::WriteFile(std::filesystem::path{"Data"} / "a.bmp", std::as_bytes(std::span{bmp}));
  }
  void TearDown() override {
    // Pictures are dropped while the graphics set up by the base fixture are still there, so the
    // base TearDown has to come last.
    g_PictureList.Clear(true);
    SoftwareGraphics::TearDown();
  }

  void Run(const std::vector<EventCommand>& commands) {
    // The 3 and the -1 come back as map event and common event in lastShownBy and lastMovedBy.
    // Lines count from 0 again with each Run.
    interpreter.Setup(1, commands, 3, -1, 0);
    // The count is a global that outlives a Run, so it is set back to keep earlier commands from
    // counting towards this one.
    CommandsThisFrame = 0;
    interpreter.Update();
  }
  // Keeps the list's own order, so comparing the result also proves which picture each index below
  // refers to.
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
  // Picture 3 was moved to (70, 20): the code with :1 gives y, the one without gives x, and the
  // absent picture 9 gives -1.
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
  // Picture 2 was shown but lies outside the move's range of 3 to 3, so all four entries still say
  // that nothing moved it.
  EXPECT_EQ(g_PictureList.pictures[0].lastMovedBy, (std::array<int32_t, 4>{-1, -1, -1, -1}));

  Run({Line({kCommandPictureErase, 2, 3, 0})});
  UpdateAllPictures();
  EXPECT_EQ(Ids(), (std::vector<int32_t>{4}));
}

TEST_F(PictureCommands, EveryOptionOfAShowReachesThePicture) {
  // Frames, columns, rows, pattern, zoom, angle and colour (200 %, 100 %, 0 %); a window shape; a delayed show that
  // keeps its colour; a text picture turned and zoomed.
  Run({Line({kCommandPictureShow, 1, 1, kAnchorCentre, 10, 20, 200, 2, 30, 2, 1, 2, 150, 50, 900, 200, 100, 0}, 0,
            {"a.bmp"}),
       Line({kCommandPictureShow, 2, 2, 0, 5, 6, 255, 0, 0, 40, 30, 1, 100, 100, 0, 100, 100, 100, 0, 0, 1}, 0,
            {"<SQUARE>FRAME"}),
       Line({kCommandPictureShow, 3, 3, 0, 0, 0, 255, 0, 0, 1, 1, 1, 100, 100, 0, -1, 0, 0, 5}, 0, {"a.bmp"}),
       Line({kCommandPictureShowText, 4, 4, 0, 0, 0, 255, 0, 0, 0, 0, 1, 200, 300, 450}, 0, {"hi"})});
  ASSERT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4}));
  // A reference into the list, not a copy: the corner show at the end reuses id 1, and its changes
  // are read through this same name.
  const Game_PictureSlot& image = g_PictureList.pictures[0];
  EXPECT_EQ(image.anchor, kAnchorCentre);
  EXPECT_EQ(image.targetOpacity, 200);
  EXPECT_EQ(image.blendMode, 2);
  EXPECT_EQ(image.totalFrames, 30);
  EXPECT_EQ(image.columns, 2);
  EXPECT_EQ(image.patternWidth, 32);
  EXPECT_EQ(image.pattern, 2);
  EXPECT_EQ(image.targetZoomX, 150);
  EXPECT_EQ(image.targetZoomY, 50);
  EXPECT_EQ(image.targetAngle, 900);
  // 100 % is neutral and maps to 0, so 200 % becomes 255 and 0 % becomes -255.
  EXPECT_EQ(image.targetColor, (std::array<int32_t, 3>{255, 0, -255}));

  const Game_PictureSlot& window = g_PictureList.pictures[1];
  EXPECT_TRUE(window.isWindow);
  EXPECT_EQ(window.shapeMode, 0);
  EXPECT_EQ(window.shapeFilled, 0);
  // For a window, columns and rows carry its size, 40 by 30, instead of a pattern grid.
  EXPECT_EQ(window.columns, 40);
  EXPECT_EQ(window.rows, 30);

  const Game_PictureSlot& waiting = g_PictureList.pictures[2];
  // A delayed show already takes a place in the list, marked as not shown, and queues its command
  // with the delay of 5 in front.
  EXPECT_TRUE(waiting.notShown);
  ASSERT_EQ(waiting.delayedCommands.size(), 1u);
  EXPECT_EQ(waiting.delayedCommands[0][0], 5);
  EXPECT_NE(waiting.delayedCommands[0][14] & kNoColourGiven, 0) << "a red of -1 keeps the colour";

  const Game_PictureSlot& text = g_PictureList.pictures[3];
  EXPECT_TRUE(text.isText);
  EXPECT_EQ(text.targetZoomX, 200);
  EXPECT_EQ(text.targetZoomY, 300);
  EXPECT_EQ(text.targetAngle, 450);

  // Four corners give the size and the turn: a corner show keeps the zoom and the angle.
  g_PictureList.pictures[0].remainingFrames = 0;
  Run({Line({kCommandPictureShowCorners, 1, 1, 0, 0, 9, 0, 0, 9, 9, 9, 128, 0, 10}, 0, {"a.bmp"})});
  EXPECT_TRUE(image.cornerMode);
  EXPECT_EQ(image.targetOpacity, 128);
  EXPECT_EQ(image.totalFrames, 10);
  // Still the 900 and the 150 of the first show of picture 1, as the corner command carries
  // neither.
  EXPECT_EQ(image.targetAngle, 900);
  EXPECT_EQ(image.targetZoomX, 150);
}

TEST_F(PictureCommands, MovesAndErasesTakeTheirOptionsAndTheirDelays) {
  Run({Line({kCommandPictureShow, 1, 2, 0, 10, 20, 255, 0, 0, 2, 1}, 0, {"a.bmp"})});
  // Pattern, blend, zoom and colour (0 %, 100 %, 200 %), relative; then a move and an erase that wait.
  Run({Line({kCommandPictureMove, 1, 1, 0, 5, -5, 100, 0, 2, 1, 200, 150, 0, 100, 200, 0, 1}),
       Line({kCommandPictureMove, 2, 2, 0, 0, 0, 0, 0, 1, 1, 100, 100, 100, 100, 100, 4}),
       Line({kCommandPictureErase, 1, 1, 0, 3})});
  const Game_PictureSlot& moved = g_PictureList.pictures[0];
  // Relative to the show at (10, 20): 10 + 5 and 20 - 5 both give 15.
  EXPECT_EQ(moved.targetX, 15);
  EXPECT_EQ(moved.targetY, 15);
  EXPECT_EQ(moved.targetOpacity, 100);
  EXPECT_EQ(moved.pattern, 2);
  EXPECT_EQ(moved.blendMode, 1);
  EXPECT_EQ(moved.targetZoomX, 200);
  EXPECT_EQ(moved.targetZoomY, 150);
  EXPECT_EQ(moved.targetColor, (std::array<int32_t, 3>{-255, 0, 255}));
  // The erase has a delay of 3, so it sits in the queue and the slot is not yet marked for
  // erasing.
  EXPECT_FALSE(moved.eraseAtEnd);
  ASSERT_EQ(moved.delayedCommands.size(), 1u);
  EXPECT_EQ(moved.delayedCommands[0][1], kDelayedErase);
  const Game_PictureSlot& waiting = g_PictureList.pictures[1];
  // The waiting move aims at 0, but the target stays at the shown 10 while the move is queued.
  EXPECT_EQ(waiting.targetX, 10);
  ASSERT_EQ(waiting.delayedCommands.size(), 1u);
  EXPECT_EQ(waiting.delayedCommands[0][0], 4);
  EXPECT_EQ(waiting.delayedCommands[0][1], kDelayedMove);

  Run({Line({kCommandPictureMoveCorners, 2, 2, 10, 0, 0, 40, 0, 0, 30, 40, 30})});
  EXPECT_TRUE(waiting.cornerMode);
  // The command lists corners as x, y pairs, (0, 0), (40, 0), (0, 30), (40, 30), which the slot
  // splits into one array for each axis.
  EXPECT_EQ(waiting.cornerTargetX, (std::array<double, 4>{0, 40, 0, 40}));
  EXPECT_EQ(waiting.cornerTargetY, (std::array<double, 4>{0, 0, 30, 30}));
  EXPECT_EQ(waiting.totalFrames, 10);
  EXPECT_EQ(waiting.targetOpacity, 255) << "kept";
  EXPECT_EQ(waiting.lastMovedBy, (std::array<int32_t, 4>{g_MapState.mapId, 3, -1, 0}));
}

TEST_F(PictureCommands, APathLeavingTheGameShowsNothingAlsoBehindACut) {
  for (const char* source : {"../outside.bmp", "<CUT/X0-8/Y0-8>../outside.bmp", "<CUT/X0-8/Y0-8>\\s[1]"}) {
    g_VariableStore.strings[1] = "../outside.bmp";
    // The search below starts at this offset, so a message logged for an earlier source cannot
    // pass for this one.
    const size_t logged = ErrorLog().size();
    Run({Line({kCommandPictureShow, 1, 1, 0, 0, 0, 255, 0}, 0, {source})});
    EXPECT_TRUE(g_PictureList.pictures.empty()) << source;
    EXPECT_NE(ErrorLog().find("ゲームフォルダ外部にはファイル出力/読込はできません", logged), std::string::npos)
        << source;
    // Empties the list for the next source, since a failed expectation does not stop the loop.
    g_PictureList.Clear(true);
  }
}

TEST_F(PictureCommands, ACutNamesItsFileWithValueCodesExpanded) {
  g_VariableStore.strings[1] = "a.bmp";
  Run({Line({kCommandPictureShow, 1, 1, 0, 0, 0, 255, 0}, 0, {"<CUT/X0-8/Y0-4>\\s[1]"})});
  ASSERT_EQ(Ids(), (std::vector<int32_t>{1}));
  // X0-8 gives a width of 8 and Y0-4 a height of 4; the unequal sides would show up swapped axes.
  EXPECT_EQ(g_PictureList.pictures[0].cutWidth, 8);
  EXPECT_EQ(g_PictureList.pictures[0].cutHeight, 4);
}

TEST_F(PictureCommands, ThePlayersTransferWaitsForTheNextFrame) {
  Run({Line({kCommandTransfer, -2, 2, 5, 6})});
  // Run updates only the interpreter, not the map scene, so the transfer is still waiting here.
  EXPECT_TRUE(g_MapScene.TransferPending());
}

}  // namespace
