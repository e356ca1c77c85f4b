#include "game/download/downloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "game/foundation/globals.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/shell/game_ini.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/state/screen_state.h"
#include "game/state/variable_store.h"
#include "platform/net/loopback_server.h"
#include "support/files.h"
#include "support/no_new_threads.h"

namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::RunPython;
using test::TempFolder;
using test::WriteFile;

constexpr VariableCallId kStringVariable = call_id::kString + 3;

std::string Payload() {
  return RunPython("import sys; sys.stdout.buffer.write(bytes((i * 7 + 3) % 256 for i in range(10000)))");
}

// Every file and folder below `root` with its contents.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator{root}) {
    tree[fs::relative(entry.path(), root).string()] = entry.is_directory() ? "<folder>" : ReadText(entry.path());
  }
  return tree;
}

class Downloader : public ::testing::Test {
 protected:
  TempFolder scratch;
  fs::path game = scratch.Path() / "game";
  fs::path files = scratch.Path() / "files";
  loopback::Server server{scratch.Path(), "plain", files};
  Game_Downloader downloader;

  void SetUp() override {
    fs::create_directories(game);
    fs::create_directories(files);
    GameFolderPath = game.string() + "/";
    g_GameIni.Proxy = "NO";
    TestPlayMode = 0;
    g_GameSettings.charset_index = 1;
    g_VariableStore.Resize(10, {10}, 10);
    downloader.network.stall_timeout_seconds = 20;
    downloader.network.loopback_ports_for_tests = {server.port16()};  // It stands for a host of the internet.
    ASSERT_GT(server.port(), 0);
  }

  // Polls as the frame loop does until the main thread took the result.
  void WaitForEnd() {
    for (int frame = 0; frame < 20000 && downloader.busy(); ++frame) {
      downloader.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(downloader.busy());
  }

  bool Get(const std::string& path, const std::string& target, VariableCallId variable = 0, bool no_file = false,
           Game_EventInterpreter* waiter = nullptr) {
    return downloader.Start(server.Url(path), target, no_file, variable, waiter, false, "", true);
  }
};

TEST_F(Downloader, AFileArrivesInTheTargetWithItsProgressPublished) {
  Game_EventInterpreter waiter;
  ASSERT_TRUE(Get("/payload.bin?dir=/x", "Saves/Sub/", 0, false, &waiter));
  EXPECT_EQ(waiter.download_wait, 1);
  EXPECT_FALSE(Get("/payload.bin", "other.bin"));  // One at a time; the running one goes on.
  WaitForEnd();
  EXPECT_EQ(waiter.download_wait, 0);
  EXPECT_EQ(Tree(game), (std::map<std::string, std::string>{
                            {"Saves", "<folder>"}, {"Saves/Sub", "<folder>"}, {"Saves/Sub/payload.bin", Payload()}}));
  EXPECT_EQ(DownloadProgress[kProgressState], 1);
  EXPECT_EQ(DownloadProgress[kProgressReceived], 10000);
  EXPECT_EQ(DownloadProgress[kProgressSize], 10000);
  EXPECT_EQ(LastHttpStatus.load(), 200);

  // A target without a final separator is the file's own name; an existing file of another letter case is it.
  WriteFile(game / "Saves/Sub/Renamed.BIN", "old");
  ASSERT_TRUE(Get("/nolength.bin", "saves/sub/renamed.bin"));
  WaitForEnd();
  EXPECT_EQ(ReadText(game / "Saves/Sub/Renamed.BIN"), Payload());
  EXPECT_EQ(DownloadProgress[kProgressSize], -1);  // None was announced, so no time remaining was ever worked out.
  EXPECT_EQ(DownloadProgress[kProgressRemaining], 0);
  EXPECT_EQ(Tree(game).size(), 4u);

  // A "." part of the target is the folder it stands in.
  ASSERT_TRUE(Get("/payload.bin", "./Saves/./dot.bin"));
  WaitForEnd();
  EXPECT_EQ(ReadText(game / "Saves/dot.bin"), Payload());
  // A final "." names a folder, as a final separator does: the file takes the URL's name in it.
  ASSERT_TRUE(Get("/payload.bin", "New/."));
  WaitForEnd();
  EXPECT_EQ(ReadText(game / "New/payload.bin"), Payload());
}

TEST_F(Downloader, ATargetNamedAsTheTemporaryFileKeepsTheDownload) {
  // The temporary file is the URL's file name with "_tmp": a target of that name, in any letter case, is that file.
  for (const char* target : {"payload.bin_tmp", "PAYLOAD.BIN_TMP"}) {
    ASSERT_TRUE(Get("/payload.bin", target)) << target;
    WaitForEnd();
    EXPECT_EQ(DownloadProgress[kProgressState], 1) << target;
    const auto tree = Tree(game);
    ASSERT_EQ(tree.size(), 1u) << target;
    EXPECT_EQ(tree.begin()->second, Payload()) << target;
    fs::remove_all(game);
    fs::create_directories(game);
  }
}

TEST_F(Downloader, EveryFailureKeepsTheOldTargetAndLeavesNoTemporaryFile) {
  WriteFile(game / "target.bin", "old");
  const auto before = Tree(game);
  for (const char* path : {"/missing.bin", "/short.bin", "/to-file", "/loop"}) {
    Game_EventInterpreter waiter;
    ASSERT_TRUE(Get(path, "target.bin", 0, false, &waiter)) << path;
    WaitForEnd();
    EXPECT_EQ(Tree(game), before) << path;
    EXPECT_EQ(DownloadProgress[kProgressState], -1) << path;
    EXPECT_EQ(waiter.download_wait, 0) << path;
  }
  EXPECT_EQ(LastHttpStatus.load(), 302);
  ASSERT_TRUE(Get("/missing.bin", "target.bin"));
  WaitForEnd();
  EXPECT_EQ(LastHttpStatus.load(), 404);

  const loopback::Certificates certificates{scratch.Path()};
  loopback::Server expired{scratch.Path(), "tls", ".", certificates.expired_cert, certificates.key};
  loopback::Server elsewhere{scratch.Path(), "tls", ".", certificates.elsewhere_cert, certificates.key};
  downloader.network.ca_file = certificates.ca;
  downloader.network.loopback_ports_for_tests.insert(downloader.network.loopback_ports_for_tests.end(),
                                                     {expired.port16(), elsewhere.port16()});
  for (const loopback::Server* bad : {&expired, &elsewhere}) {
    ASSERT_TRUE(downloader.Start(bad->Url("/payload.bin", "https", "localhost"), "target.bin", false, 0, nullptr, false,
                                 "", true));
    WaitForEnd();
    EXPECT_EQ(Tree(game), before);
    EXPECT_EQ(DownloadProgress[kProgressState], -1);
  }
}

TEST_F(Downloader, AbortEndsARunningDownloadAtOnceAndLeavesAnEndedOneToPoll) {
  WriteFile(game / "target.bin", "old");
  const auto before = Tree(game);
  Game_EventInterpreter waiter;
  ASSERT_TRUE(Get("/stall.bin", "target.bin", 0, false, &waiter));
  while (DownloadProgress[kProgressReceived] < 100) {
    downloader.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(DownloadProgress[kProgressState], 0);
  downloader.Abort();
  EXPECT_FALSE(downloader.busy());
  EXPECT_EQ(DownloadProgress[kProgressState], -1);
  EXPECT_EQ(waiter.download_wait, 0);
  EXPECT_EQ(Tree(game), before);

  // The file is in place before the worker ends; a moment later it has ended, and its result stands.
  ASSERT_TRUE(Get("/payload.bin", "target.bin", 0, false, &waiter));
  for (int turn = 0; turn < 20000 && ReadText(game / "target.bin") == "old"; ++turn) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  downloader.Abort();
  EXPECT_TRUE(downloader.busy());
  EXPECT_EQ(waiter.download_wait, 1);
  downloader.Poll();
  EXPECT_FALSE(downloader.busy());
  EXPECT_EQ(DownloadProgress[kProgressState], 1);
  EXPECT_EQ(waiter.download_wait, 0);
  EXPECT_EQ(ReadText(game / "target.bin"), Payload());
}

TEST_F(Downloader, AStartThatGetsNoWorkerFailsBackToIdleAndTheNextOneDownloads) {
  Game_EventInterpreter waiter;
  {
    const test::NoNewThreads none;
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(Get("/payload.bin", "target.bin", 0, false, &waiter));
  }
  EXPECT_FALSE(downloader.busy());
  EXPECT_EQ(DownloadProgress[kProgressState], -1);
  EXPECT_EQ(waiter.download_wait, 0);
  EXPECT_FALSE(fs::exists(game / "target.bin"));
  ASSERT_TRUE(Get("/payload.bin", "target.bin"));
  WaitForEnd();
  EXPECT_EQ(DownloadProgress[kProgressState], 1);
  EXPECT_EQ(ReadText(game / "target.bin"), Payload());
}

TEST_F(Downloader, AWaitingInterpreterMayEndBeforeTheDownload) {
  auto waiter = std::make_unique<Game_EventInterpreter>();
  ASSERT_TRUE(Get("/payload.bin", "x.bin", 0, false, waiter.get()));
  waiter.reset();
  WaitForEnd();  // Must not write into the ended interpreter (the address checker would say so).
  EXPECT_EQ(DownloadProgress[kProgressState], 1);
}

TEST_F(Downloader, UnsafeTargetsAndUrlNamesAreRefusedBeforeAnythingIsWritten) {
  const std::string base = server.Url("");
  Game_EventInterpreter waiter;
  const std::vector<std::pair<std::string, std::string>> requests = {
      {base + "/payload.bin", "../outside.bin"}, {base + "/payload.bin", "C:/outside.bin"}, {base + "/a/..", "x/"},
      {base + "/..\\..\\outside.bin", ""},       {base + "/" + std::string(2600, 'n'), ""}, {"nofilename", ""},
  };
  for (const auto& [url, target] : requests) {
    ASSERT_TRUE(downloader.Start(url, target, false, 0, &waiter, false, "", true)) << url;
    EXPECT_FALSE(downloader.busy()) << url;
    EXPECT_EQ(waiter.download_wait, 0) << url;
    EXPECT_EQ(DownloadProgress[kProgressState], -1) << url;
  }
  EXPECT_TRUE(fs::is_empty(game));
  EXPECT_TRUE(fs::is_empty(scratch.Path() / "files"));
}

TEST_F(Downloader, EachRefusalOrFailureShowsItsOwnReportOrNone) {
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_InputState.confirm_pressed = true;  // Each report is confirmed at once.
  fs::create_directories(game / "Here");
  // Folders in the way of a file that a folder target names.
  fs::create_directories(game / "Here/payload.bin");
  fs::create_directories(game / "payload.bin");
  const std::string refused =
      "[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。\r\n"
      "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)\r\n"
      "処理地点:【行 0 】\r\n--------------------\r\n";
  const struct {
    int test_play;
    std::string url, target;
    int temp_folders;  // folders in the way of the temporary file's names
    std::string report;
  } cases[] = {
      {1, server.Url("/payload.bin"), "../x.bin", 0, refused},
      {0, server.Url("/payload.bin"), "../x.bin", 0, ""},
      {0, "nofilename", "", 0,
       "URLにファイル名が指定されていません\r\nURL : nofilename\r\n\r\n--------------------\r\n"},
      {0, server.Url("/payload.bin"), "", 10,
       "ネット接続エラー：一時ファイルが作成できませんでした\r\npayload.bin_tmp\r\n\r\n--------------------\r\n"},
      {0, server.Url("/payload.bin"), "Here", 0,
       "[ダウンロード] "
       "ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。"
       "\r\nHere\r\n\r\n--------------------\r\n"},
      {0, server.Url("/payload.bin"), "Here/.", 0,
       "[ダウンロード] "
       "ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。"
       "\r\nHere/./payload.bin\r\n\r\n--------------------\r\n"},
      {0, server.Url("/payload.bin"), "", 0,
       "[ダウンロード] "
       "ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。"
       "\r\npayload.bin\r\n\r\n--------------------\r\n"},
      {0, server.Url("/missing.bin"), "", 0, ""},
  };
  for (const auto& c : cases) {
    fs::remove("Game_ErrorLog.txt");
    TestPlayMode = c.test_play;
    CurrentInterpreter = nullptr;
    LastEventPosition = {};
    for (int i = 0; i < c.temp_folders; ++i) {
      fs::create_directories(game / ("payload.bin_tmp" + (i == 0 ? std::string{} : std::to_string(i))));
    }
    const auto before = Tree(game);
    ASSERT_TRUE(downloader.Start(c.url, c.target, false, 0, nullptr, false, "", true)) << c.url;
    WaitForEnd();
    EXPECT_EQ(fs::exists("Game_ErrorLog.txt") ? ReadText("Game_ErrorLog.txt") : "", c.report) << c.url << c.target;
    EXPECT_EQ(Tree(game), before) << c.url << c.target;
    EXPECT_EQ(DownloadProgress[kProgressState], -1);
    for (int i = 0; i < c.temp_folders; ++i) {
      fs::remove(game / ("payload.bin_tmp" + (i == 0 ? std::string{} : std::to_string(i))));
    }
  }
  TestPlayMode = 0;
  fs::remove("Game_ErrorLog.txt");
  fs::remove(game / "Here/payload.bin");
  fs::remove(game / "payload.bin");

  // One name in the way: the next numbered one serves, and nothing of it stays.
  fs::create_directories(game / "payload.bin_tmp");
  ASSERT_TRUE(Get("/payload.bin", ""));
  WaitForEnd();
  EXPECT_EQ(DownloadProgress[kProgressState], 1);
  EXPECT_EQ(ReadText(game / "payload.bin"), Payload());
  EXPECT_EQ(Tree(game).size(), 3u);  // "Here", the folder in the way and the file
  EXPECT_FALSE(fs::exists("Game_ErrorLog.txt"));
  g_ScreenState = Game_ScreenState{};
  g_InputState = {};
}

TEST_F(Downloader, TextGoesToTheStringVariableConvertedAndCutAtItsEnd) {
  ASSERT_TRUE(Get("/text.txt", "", kStringVariable, /*no_file=*/true));
  WaitForEnd();
  EXPECT_EQ(g_VariableStore.GetString(kStringVariable), "テキスト");
  EXPECT_TRUE(fs::is_empty(game));

  ASSERT_TRUE(downloader.Start(server.Url("/form"), "", true, kStringVariable, nullptr, true, "a=1", false));
  WaitForEnd();
  EXPECT_EQ(g_VariableStore.GetString(kStringVariable), "POST application/x-www-form-urlencoded a=1");
  ASSERT_TRUE(Get("/method", "", kStringVariable, true));  // The GET after a POST sends no body.
  WaitForEnd();
  EXPECT_EQ(g_VariableStore.GetString(kStringVariable), "GET 0 ZOLT RPG EDITOR");
}

TEST_F(Downloader, TheRequestNamesTheUrlInTheCodePageOrInUtf8) {
  // "ソ" ends in the byte of "\\" in the code page, which lacks "é" altogether.
  const std::string name = "\u540d\u30bd\u00e9.txt";
  const std::string url = server.Url("/echo/" + name + "?q=\u540d");
  const auto expected = [&](const char* code) {
    return RunPython(std::string{"import urllib.parse\n"} + "def part(c):\n  try: return c.encode('" + code +
                     "')\n  except UnicodeError: return c.encode('utf-8')\n"
                     "print(''.join(urllib.parse.quote(part(c), safe='/?=.') for c in '/echo/" +
                     name + "?q=\u540d'), end='')");
  };
  for (const bool code_page : {true, false}) {
    ASSERT_TRUE(downloader.Start(url, "", true, kStringVariable, nullptr, false, "", false, code_page));
    WaitForEnd();
    EXPECT_EQ(g_VariableStore.GetString(kStringVariable), expected(code_page ? "cp932" : "utf-8")) << code_page;
  }
  // The file keeps the name that the script wrote.
  ASSERT_TRUE(downloader.Start(url, "", false, 0, nullptr, false, "", false, true));
  WaitForEnd();
  EXPECT_TRUE(fs::exists(game / name));
  // Two dots inside a name lead nowhere: such a file arrives like any other.
  WriteFile(files / "v1..2.txt", "dots");
  ASSERT_TRUE(Get("/files/v1..2.txt", ""));
  WaitForEnd();
  EXPECT_EQ(DownloadProgress[kProgressState], 1);
  EXPECT_EQ(ReadText(game / "v1..2.txt"), "dots");
}

TEST_F(Downloader, AnArchiveIsUnpackedIntoTheTargetEvenWithoutKeepingTheFile) {
  RunPython("import zipfile\nwith zipfile.ZipFile(r'" + (files / "pack.zip").string() +
            "', 'w') as z:\n  z.writestr('Map/one.txt', 'one')\n  z.writestr('two.txt', 'two')\n");
  WriteFile(game / "Data/Two.txt", "old");
  ASSERT_TRUE(Get("/files/pack.zip", "Data", kExtractZip, /*no_file=*/true));
  WaitForEnd();
  EXPECT_EQ(DownloadProgress[kProgressState], 1);
  EXPECT_EQ(Tree(game),
            (std::map<std::string, std::string>{
                {"Data", "<folder>"}, {"Data/Map", "<folder>"}, {"Data/Map/one.txt", "one"}, {"Data/Two.txt", "two"}}));

  WriteFile(files / "bad.zip", "PK not an archive");
  ASSERT_TRUE(Get("/files/bad.zip", "Data", kExtractZipToo));
  WaitForEnd();
  EXPECT_EQ(DownloadProgress[kProgressState], -1);
  EXPECT_EQ(Tree(game).size(), 4u);

  // A final separator names the same folder; the archive's name makes no folder of its own.
  RunPython("import zipfile\nwith zipfile.ZipFile(r'" + (files / "again.zip").string() +
            "', 'w') as z:\n  z.writestr('two.txt', 'again')\n");
  ASSERT_TRUE(Get("/files/again.zip", "Data/", kExtractZipToo));
  WaitForEnd();
  EXPECT_EQ(DownloadProgress[kProgressState], 1);
  EXPECT_EQ(ReadText(game / "Data/Two.txt"), "again");
  EXPECT_EQ(Tree(game).size(), 4u);

  // An entry named as the temporary file that holds the archive is unpacked and stays.
  RunPython("import zipfile\nwith zipfile.ZipFile(r'" + (files / "self.zip").string() +
            "', 'w') as z:\n  z.writestr('SELF.ZIP_TMP', 'entry')\n");
  ASSERT_TRUE(Get("/files/self.zip", "", kExtractZip));
  WaitForEnd();
  EXPECT_EQ(DownloadProgress[kProgressState], 1);
  EXPECT_EQ(ReadText(game / "self.zip_tmp"), "entry");
  EXPECT_EQ(Tree(game).size(), 5u);
}

// An archive that would unpack to too much is told as such, not as a download that was too large.
TEST_F(Downloader, AnArchiveThatUnpacksToTooMuchIsReportedAsSuch) {
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_InputState.confirm_pressed = true;
  RunPython("import zipfile\nwith zipfile.ZipFile(r'" + (files / "many.zip").string() +
            "', 'w') as z:\n  for n in range(20001): z.writestr('e%d' % n, '')\n");
  fs::remove("Game_ErrorLog.txt");
  ASSERT_TRUE(Get("/files/many.zip", "Data", kExtractZip, /*no_file=*/true));
  WaitForEnd();
  EXPECT_EQ(DownloadProgress[kProgressState], -1);
  EXPECT_FALSE(fs::exists(game / "Data/e0"));
  EXPECT_EQ(ReadText("Game_ErrorLog.txt"),
            "[ダウンロード] ZIPファイルを展開すると大きすぎるため、展開しませんでした（ファイル数2万・合計1GBまで、"
            "空き容量の範囲内）\r\n" +
                server.Url("/files/many.zip") + "\r\n\r\n--------------------\r\n");
  fs::remove("Game_ErrorLog.txt");
  g_ScreenState = Game_ScreenState{};
  g_InputState = {};
}

// A service on this machine whose answer a script would take into a string variable.
TEST_F(Downloader, NoNameNorRedirectReachesAServiceOnThisMachine) {
  loopback::Server local{scratch.Path(), "plain", files};
  ASSERT_GT(local.port(), 0);
  const std::string port = ":" + std::to_string(local.port());
  const std::string secret = "http://127.0.0.1" + port + "/text.txt";
  g_VariableStore.SetString(kStringVariable, "before");
  const struct {
    std::string url;
    bool post;
  } requests[] = {
      {"http://localhost" + port + "/text.txt", false},
      {"http://127.1" + port + "/text.txt", false},
      {"http://2130706433" + port + "/text.txt", false},
      {"http://0x7f000001" + port + "/text.txt", false},
      {"http://user:pass@127.0.0.1" + port + "/text.txt", false},
      {server.Url("/redirect?to=" + secret + "&status=302"), false},
      {server.Url("/redirect?to=" + secret + "&status=307"), true},
  };
  for (const auto& request : requests) {
    ASSERT_TRUE(downloader.Start(request.url, "", true, kStringVariable, nullptr, request.post, "secret=1", false));
    WaitForEnd();
    EXPECT_EQ(DownloadProgress[kProgressState], -1) << request.url;
    EXPECT_EQ(g_VariableStore.GetString(kStringVariable), "before") << request.url;
  }
  EXPECT_EQ(local.Hits(), "");
  EXPECT_TRUE(fs::is_empty(game));
}

TEST_F(Downloader, ADownloadLargerThanItsLimitStopsWithAReportAndWritesNothing) {
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_InputState.confirm_pressed = true;
  downloader.network.max_bytes = 4000;
  WriteFile(game / "target.bin", "old");
  const auto before = Tree(game);
  for (const char* path : {"/payload.bin", "/nolength.bin"}) {
    fs::remove("Game_ErrorLog.txt");
    ASSERT_TRUE(Get(path, "target.bin"));
    WaitForEnd();
    EXPECT_EQ(DownloadProgress[kProgressState], -1) << path;
    EXPECT_EQ(Tree(game), before) << path;
    EXPECT_EQ(ReadText("Game_ErrorLog.txt"),
              "[ダウンロード] ファイルが大きすぎるか、ディスクの空きが足りないため、ダウンロードを中止しました。\r\n"
              "URL : " +
                  server.Url(path) + "\r\n\r\n--------------------\r\n")
        << path;
  }
  // The limit holds for a text that is only kept in memory too; a download within it arrives whole.
  fs::remove("Game_ErrorLog.txt");
  ASSERT_TRUE(Get("/payload.bin", "", kStringVariable, /*no_file=*/true));
  WaitForEnd();
  EXPECT_EQ(DownloadProgress[kProgressState], -1);
  downloader.network.max_bytes = 10000;
  ASSERT_TRUE(Get("/payload.bin", "target.bin"));
  WaitForEnd();
  EXPECT_EQ(ReadText(game / "target.bin"), Payload());
  fs::remove("Game_ErrorLog.txt");
  g_ScreenState = Game_ScreenState{};
  g_InputState = {};
}

// Any script may read "Game.ini" and send it on, so the proxy's password is kept in the user's own file.
TEST_F(Downloader, TheProxysCredentialsLeaveGameIniAndStillReachTheProxyAlone) {
  loopback::Server proxy{scratch.Path(), "proxy"};
  ASSERT_GT(proxy.port(), 0);
  downloader.network.loopback_ports_for_tests.push_back(proxy.port16());
  const fs::path credentials = scratch.Path() / "home/.config/zolt-player/proxy-credentials";
  downloader.network.proxy_credential_file = credentials.string();
  const fs::path ini = game / "Game.ini";
  WriteFile(ini, "Start=0\nProxy=alice:s3cr%40t@127.0.0.1\nProxyPort=" + std::to_string(proxy.port()) + "\n");

  g_GameIni = LoadGameIni(ini.string());
  ASSERT_TRUE(MoveProxyCredentialsOut(g_GameIni, GameFolderPath, credentials.string()));
  ASSERT_TRUE(SaveGameIni(ini.string(), g_GameIni));
  EXPECT_EQ(g_GameIni.Proxy, "127.0.0.1");
  EXPECT_EQ(ReadText(ini).find("s3cr"), std::string::npos) << ReadText(ini);
  EXPECT_NE(ReadText(ini).find("Proxy=127.0.0.1\n"), std::string::npos);
  EXPECT_EQ(fs::status(credentials).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(credentials.parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_FALSE(MoveProxyCredentialsOut(g_GameIni, GameFolderPath, credentials.string())) << "nothing left to move";
  // Another game's own "Game.ini" reaches only its own entry, and takes nothing from this one.
  GameIniSettings other = g_GameIni;
  other.Proxy = "mallory:x@127.0.0.1";
  ASSERT_TRUE(MoveProxyCredentialsOut(other, "/elsewhere/", credentials.string()));
  EXPECT_EQ(ProxyCredentialsFor(other, "/elsewhere/", credentials.string()), "mallory:x");
  EXPECT_EQ(ProxyCredentialsFor(other, GameFolderPath, credentials.string()), "alice:s3cr%40t");

  // The next start reads the host alone, and the proxy is asked with the kept credentials.
  g_GameIni = LoadGameIni(ini.string());
  ASSERT_TRUE(Get("/text.txt", "", kStringVariable, /*no_file=*/true));
  WaitForEnd();
  EXPECT_EQ(g_VariableStore.GetString(kStringVariable),
            "proxied " + server.Url("/text.txt") + " Basic " +
                RunPython("import base64; print(base64.b64encode(b'alice:s3cr@t').decode(), end='')"));
  for (const fs::path& folder : {fs::current_path(), game}) {  // the log, the error log and the game's files
    for (const auto& entry : fs::recursive_directory_iterator{folder}) {
      if (!entry.is_regular_file()) continue;
      EXPECT_EQ(ReadText(entry.path()).find("s3cr"), std::string::npos) << entry.path();
    }
  }
  g_GameIni = GameIniSettings{};
}

TEST(DownloadCache, MovesItsFilesIntoTheDataFolderAtStart) {
  TempFolder scratch;
  DataFolderFullPath = (scratch.Path() / "Data").string() + "/";
  fs::create_directories(scratch.Path() / "Data/BasicData");
  WriteFile(scratch.Path() / "Data/BasicData/Game.dat", "old");
  WriteFile(scratch.Path() / "Data/Keep.txt", "kept");
  ApplyDownloadCache();  // No cache: nothing changes.
  EXPECT_EQ(Tree(scratch.Path()).size(), 4u);

  // Names differing only in letter case replace the old file, which the game would otherwise go on finding.
  WriteFile(scratch.Path() / "Data/_NetDownloadData/basicdata/GAME.DAT", "new");
  WriteFile(scratch.Path() / "Data/_NetDownloadData/Map/new.mps", "map");
  ApplyDownloadCache();
  EXPECT_EQ(Tree(scratch.Path()), (std::map<std::string, std::string>{{"Data", "<folder>"},
                                                                      {"Data/BasicData", "<folder>"},
                                                                      {"Data/BasicData/Game.dat", "new"},
                                                                      {"Data/Keep.txt", "kept"},
                                                                      {"Data/Map", "<folder>"},
                                                                      {"Data/Map/new.mps", "map"}}));
}

}  // namespace
