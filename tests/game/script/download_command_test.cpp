/*
 * Runs the script command that downloads a file or text against a local server, frame by frame.
 * Each frame polls the downloader and then updates the interpreter, so a text that has arrived is
 * stored before the waiting script looks again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "game/download/downloader.h"
#include "game/foundation/globals.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/shell/game_ini.h"
#include "game/shell/start_up.h"
#include "game/state/variable_store.h"
#include "platform/net/loopback_server.h"
#include "script_builder.h"
#include "support/files.h"

namespace {

using namespace script_test;
namespace fs = std::filesystem;

constexpr int32_t kNoFileAndWait = 3;

class DownloadCommand : public testing::Test {
 protected:
  // Declared first because the game folder and the server are built from its path; it is also
  // destroyed last, after the server that uses it.
  test::TempFolder scratch;
  fs::path game = scratch.Path() / "game";
  loopback::Server server{scratch.Path(), "plain"};
  Game_EventInterpreter interpreter;

  void SetUp() override {
    ResetGame();
    fs::create_directories(game);
    GameFolderPath = game.string() + "/";
    g_GameIni.Proxy = "NO";
    g_Downloader.network.loopback_ports_for_tests = {server.port16()};  // It stands for a host of the internet.
    ASSERT_GT(server.port(), 0);
  }

  // One frame as the frame loop runs it: the downloader's turn, then the script's.
  void Frame() {
    g_Downloader.Poll();
    // The count runs on across updates, so a test of many frames has to clear it as each one
    // begins.
    CommandsThisFrame = 0;
    interpreter.Update();
  }
};

TEST_F(DownloadCommand, AWaitingScriptGoesOnOnceTheTextArrived) {
  interpreter.Setup(
      1, {Line({kCommandDownload, kNoFileAndWait, Str(1), 0}, 0, {server.Url("/text.txt"), ""}), Set(0, 1)}, 3, -1, 0);
  Frame();
  EXPECT_TRUE(g_Downloader.busy());
  EXPECT_EQ(g_VariableStore.normal[0], 0);
  // The bound of 20000 passes of at least 5 ms ends the test if the text never comes.
  for (int frame = 0; frame < 20000 && interpreter.IsRunning(); ++frame) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(g_VariableStore.normal[0], 1);
  EXPECT_EQ(g_VariableStore.strings[1], "テキスト");
  EXPECT_TRUE(fs::is_empty(game));
}

TEST_F(DownloadCommand, FlagBitOneSendsTheUrlAsUtf8InPlaceOfTheGameCodePage) {
  const std::string url = server.Url("/echo/名");
  const struct {
    int32_t flags;
    const char* code;
  } cases[] = {{0, "cp932"}, {1 << 1, "utf-8"}};
  for (const auto& c : cases) {
    interpreter.Setup(1, {Line({kCommandDownload, kNoFileAndWait, Str(1), c.flags}, 0, {url, ""})}, 3, -1, 0);
    // Frame 0 has to run unconditionally: the download starts in it, and the downloader is not
    // busy before.
    for (int frame = 0; frame < 20000 && (frame == 0 || g_Downloader.busy()); ++frame) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Python works out the expected percent encoding, which keeps the check independent of the
    // game's own encoder.
    const std::string expected = test::RunPython(std::string{"import urllib.parse; print('/echo/' + "} +
                                                 "urllib.parse.quote('名'.encode('" + c.code + "')), end='')");
    EXPECT_EQ(g_VariableStore.strings[1], expected) << c.code;
  }
}

TEST_F(DownloadCommand, ATargetOutsideTheGameFolderIsReportedAndNothingStarts) {
  interpreter.Setup(1, {Line({kCommandDownload, 0, 0, 0}, 0, {server.Url("/payload.bin"), "../outside.bin"})}, 3, -1,
                    0);
  Frame();
  EXPECT_FALSE(g_Downloader.busy());
  EXPECT_NE(ErrorLog().find("ゲームフォルダ外部"), std::string::npos);
  // The game folder lies directly in scratch, so this is where "../outside.bin" would have landed.
  EXPECT_FALSE(fs::exists(scratch.Path() / "outside.bin"));
}

}  // namespace
