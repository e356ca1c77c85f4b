// The function keys and the debug tools in the whole player on a virtual X server, on the sample game in test play:
// the debug window, window sizes and full screen, a screenshot, the F12 reset and the data reload of an edited map.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/data/data_envelope.h"
#include "game/data/event_data.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/player_process.h"
#include "support/x_display.h"

namespace {

namespace fs = std::filesystem;
using test::PlayerProcess;
using test::PlayLock;
using namespace std::chrono_literals;

constexpr int kDisplayWidth = 1600;
constexpr int kDisplayHeight = 1000;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr auto kStartDeadline = 120s;
constexpr auto kStepDeadline = 45s;

std::string Tool(const char* name) { return test::BuildPath(fs::path{"bin"} / name).string(); }

std::string Xdotool(const std::string& arguments) {
  try {
    return test::RunCommand("xdotool " + arguments + " 2>/dev/null");
  } catch (const std::exception&) {
    return {};
  }
}

// A key held long enough for a frame of a slow game to see it.
void Press(const std::string& key) {
  Xdotool("keydown " + key);
  std::this_thread::sleep_for(250ms);
  Xdotool("keyup " + key);
}

bool WaitFor(const std::function<bool()>& seen, std::chrono::seconds limit = kStepDeadline) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (seen()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// The game polls the keys once a frame, and on a loaded machine a frame can take longer than a press: a press whose
// effect has not shown after a while is made again. The wait is long enough that a slow frame's effect is seen
// before the next press, which would undo the toggles.
bool PressUntil(const std::string& key, const std::function<bool()>& seen, std::chrono::seconds each = 15s) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    Press(key);
    if (WaitFor(seen, each)) return true;
  }
  return false;
}

// The game reads Shift when its frame takes the key, which can come after the key is let go: Shift stays down
// until the press has been seen to work.
bool PressWithShiftUntil(const std::string& key, const std::function<bool()>& seen) {
  Xdotool("keydown shift");
  const bool worked = PressUntil(key, seen);
  Xdotool("keyup shift");
  return worked;
}

// The visible window of that title. Titles are compared here, since the search matches only the legacy name.
unsigned long FindWindow(const std::string& name) {
  const std::string ids = Xdotool("search --onlyvisible --name .");
  size_t start = 0;
  while (start < ids.size()) {
    size_t end = ids.find('\n', start);
    if (end == std::string::npos) end = ids.size();
    const std::string id = ids.substr(start, end - start);
    start = end + 1;
    if (id.empty()) continue;
    std::string title = Xdotool("getwindowname " + id);
    while (!title.empty() && title.back() == '\n') title.pop_back();
    if (title.starts_with(name)) return std::stoul(id);
  }
  return 0;
}

std::pair<int, int> WindowSize(unsigned long window) {
  const std::string shell = Xdotool("getwindowgeometry --shell " + std::to_string(window));
  const auto value = [&](const std::string& key) {
    const size_t at = shell.find(key + "=");
    return at == std::string::npos ? -1 : std::stoi(shell.substr(at + key.size() + 1));
  };
  return {value("WIDTH"), value("HEIGHT")};
}

// The share of pixels of the top third that two pictures of the game's screen have in common.
bool SizeIs(unsigned long window, int width, int height) { return WindowSize(window) == std::pair{width, height}; }

double TopShare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  const size_t end = static_cast<size_t>(kWidth) * (kHeight / 3) * 3;
  size_t same = 0;
  for (size_t i = 0; i < end; i += 3) same += a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2];
  return static_cast<double>(same) / (end / 3);
}

double WholeShare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  size_t same = 0;
  for (size_t i = 0; i < a.size(); i += 3) same += a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2];
  return static_cast<double>(same) / (a.size() / 3);
}

// The author's edit: every cell of the village emptied, so that the reloaded map shows none of its tiles.
void EmptyMap(const fs::path& file) {
  MapData map;
  ASSERT_TRUE(LoadMapFile(map, file.string()));
  std::fill(map.cells.begin(), map.cells.end(), kEmptyMapCell);
  const auto body = WriteMapBody(map);
  constexpr std::array<uint8_t, 3> kKeys{0x17, 0x2B, 0x5D};
  test::WriteFile(file, SealDataEnvelope(envelope_signature::kMap, body, kKeys));
}

class DebugKeysPlay : public testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    const fs::path data = folder_.Path() / "Data";
    test::RunCommand(Tool("zolt-build-data") + " " + data.string());
    test::RunCommand(Tool("zolt-sample-art") + " " + data.string());
    if (fs::exists(Tool("zolt-sample-sound"))) test::RunCommand(Tool("zolt-sample-sound") + " " + data.string());
    fs::copy_file(Tool("zolt-player"), folder_.Path() / "zolt-player");
  }

  std::vector<unsigned char> Capture(unsigned long window) {
    try {
      return x_.CaptureRgb(window, kWidth, kHeight);
    } catch (const std::exception&) {
      return {};
    }
  }

  // Two captures in a row that agree on the top third: the view is at rest.
  std::vector<unsigned char> Still(unsigned long window) {
    std::vector<unsigned char> last, seen;
    WaitFor([&] {
      seen = Capture(window);
      const bool still = !last.empty() && TopShare(last, seen) > 0.99;
      last = seen;
      return still;
    });
    return seen;
  }

  PlayLock lock_;
  test::XDisplay x_{kDisplayWidth, kDisplayHeight};
  test::TempFolder folder_;
};

TEST_F(DebugKeysPlay, TheKeysChangeTheWindowTakeAShotResetAndReloadAnEditedMap) {
  PlayerProcess player{folder_.Path() / "zolt-player", folder_.Path(), {"Test_Of_Main", "Use_Debug_Window"}};
  unsigned long game = 0, debug = 0;
  ASSERT_TRUE(WaitFor([&] { return (game = FindWindow("Zolt Sample")) != 0; }, kStartDeadline)) << player.Stderr();
  ASSERT_TRUE(WaitFor([&] { return (debug = FindWindow("デバッグウィンドウ")) != 0; })) << player.Stderr();
  EXPECT_EQ(WindowSize(debug), std::pair(231, 480));

  // The debug window's close box closes only it; F3 opens and closes it again. The window opens before the
  // databases load, and its messages are served from the first frame on: on a loaded machine that can take as
  // long as the start itself.
  test::SendCloseRequest(debug);
  ASSERT_TRUE(WaitFor([&] { return FindWindow("デバッグウィンドウ") == 0; }, kStartDeadline)) << player.Stderr();
  EXPECT_FALSE(player.Wait(1s)) << player.Stderr();
  EXPECT_NE(FindWindow("Zolt Sample"), 0u);
  Xdotool("windowfocus " + std::to_string(game));
  EXPECT_TRUE(PressUntil("F3", [&] { return FindWindow("デバッグウィンドウ") != 0; }));
  EXPECT_TRUE(PressUntil("F3", [&] { return FindWindow("デバッグウィンドウ") == 0; }));

  // F4: twice the size, then the virtual full screen, then the game's own size; Shift+F11 there and back.
  EXPECT_TRUE(PressUntil("F4", [&] { return SizeIs(game, 2 * kWidth, 2 * kHeight); }));
  EXPECT_TRUE(PressUntil("F4", [&] { return SizeIs(game, kDisplayWidth, kDisplayHeight); }));
  EXPECT_TRUE(PressUntil("F4", [&] { return SizeIs(game, kWidth, kHeight); }));
  EXPECT_TRUE(PressWithShiftUntil("F11", [&] { return SizeIs(game, kDisplayWidth, kDisplayHeight); }));
  ASSERT_TRUE(PressWithShiftUntil("F11", [&] { return SizeIs(game, kWidth, kHeight); }));

  // A screenshot holds what the window shows; a key lets the game go on.
  const auto start = Still(game);
  fs::path shot;
  ASSERT_TRUE(PressUntil("Print", [&] {
    for (const auto& entry : fs::directory_iterator(folder_.Path())) {
      if (entry.path().filename().string().starts_with("ScreenShot_")) shot = entry.path();
    }
    return !shot.empty() && fs::file_size(shot) > 0;
  })) << player.Stderr();
  std::this_thread::sleep_for(1s);  // The file is written whole before the notice shows.
  test::RunCommand("convert '" + shot.string() + "' -depth 8 rgb:'" + (folder_.Path() / "shot.rgb").string() + "'");
  const test::Bytes bytes = test::ReadFile(folder_.Path() / "shot.rgb");
  const std::vector<unsigned char> pixels(reinterpret_cast<const unsigned char*>(bytes.data()),
                                          reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size());
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight * 3);
  EXPECT_GT(WholeShare(pixels, start), 0.95);
  // While the notice waits for a key the title says a shot is being taken; the game's own title comes back after.
  EXPECT_TRUE(PressUntil("Return", [&] { return FindWindow("Zolt Sample") == game; })) << player.Stderr();

  // "New game" takes the party into the village, and F12 brings the title back. The key that let the notice go
  // starts the new game too when the title's next frame still finds it down, which a slow frame may not.
  const auto left_the_title = [&] { return TopShare(start, Capture(game)) < 0.8; };
  if (!WaitFor(left_the_title, 5s)) {
    EXPECT_TRUE(PressUntil("Return", left_the_title)) << player.Stderr();
  }
  Xdotool("keydown Right");
  std::this_thread::sleep_for(1s);
  Xdotool("keyup Right");
  EXPECT_TRUE(PressUntil(
      "F12", [&] { return TopShare(start, Capture(game)) > 0.95; }, kStartDeadline / 3))
      << player.Stderr();

  // F11 reloads: the same map keeps its view, the edited one shows.
  const auto rested = Still(game);
  Press("F11");
  std::this_thread::sleep_for(2s);
  EXPECT_GT(TopShare(rested, Still(game)), 0.9);
  EmptyMap(folder_.Path() / "Data" / "MapData" / "Village.dat");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(PressUntil("F11", [&] { return TopShare(rested, Capture(game)) < 0.5; })) << player.Stderr();
  EXPECT_FALSE(player.Wait(0ms)) << player.Stderr();

  test::SendCloseRequest(game);
  EXPECT_EQ(player.Wait(kStartDeadline), 0) << player.Stderr();
}

}  // namespace
