// The whole player on a virtual X server: the sample game starts from its folder, goes from its title into the
// village, walks, closes, and reports a missing or damaged game folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/data/archive_descriptor.h"
#include "game/data/data_envelope.h"
#include "library/base/byte_writer.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/player_process.h"
#include "support/x_display.h"

namespace {

namespace fs = std::filesystem;
using test::PlayerProcess;
using test::PlayLock;
using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTile = 32;

// Deadlines for what a game under the sanitizers, on a machine with many times more work than cores, may take.
// They bound waits for something to be seen; a wait that runs out fails the test.
constexpr auto kStartDeadline = 120s;
constexpr auto kStepDeadline = 30s;
constexpr auto kExitDeadline = 120s;

std::string Tool(const char* name) { return test::BuildPath(fs::path{"bin"} / name).string(); }

// The sample game as `make play` assembles it, in `folder`.
void AssembleSample(const fs::path& folder) {
  const fs::path data = folder / "Data";
  test::RunCommand(Tool("zolt-build-data") + " " + data.string());
  test::RunCommand(Tool("zolt-sample-art") + " " + data.string());
  if (fs::exists(Tool("zolt-sample-sound"))) test::RunCommand(Tool("zolt-sample-sound") + " " + data.string());
  if (fs::exists(Tool("zolt-sample-movie"))) test::RunCommand(Tool("zolt-sample-movie") + " " + data.string());
  fs::copy_file(Tool("zolt-player"), folder / "zolt-player");
}

// Packs the data folder into a keyed archive beside it and names extension and key in the descriptor.
void PackWithKey(const fs::path& folder, const std::string& key) {
  test::RunCommand(Tool("zolt-pack") + " " + (folder / "Data").string() + " " + (folder / "Data.zolt").string() +
                   " --key " + key);
  fs::remove_all(folder / "Data");
  ReZev::ByteWriter body;
  RecordWriter io{body};
  ArchiveDescriptor descriptor{".zolt", key};
  io(descriptor);
  const std::array<uint8_t, 3> keys{0x31, 0x41, 0x59};
  test::WriteFile(folder / kArchiveDescriptorName,
                  SealDataEnvelope(envelope_signature::kArchiveDescriptor, body.Take(), keys));
}

std::string Xdotool(const std::string& arguments) { return test::RunCommand("xdotool " + arguments + " 2>/dev/null"); }

// The game's window once it is mapped, or 0 when none is within the deadline.
unsigned long FindWindow() {
  const auto end = std::chrono::steady_clock::now() + kStartDeadline;
  while (std::chrono::steady_clock::now() < end) {
    try {
      const std::string found = Xdotool("search --onlyvisible --name 'Zolt Sample'");
      if (!found.empty()) return std::stoul(found);
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(100ms);
  }
  return 0;
}

// Closes the window once and waits for the player to end: a request that goes unanswered is a fault, so it is
// not asked again.
std::optional<int> CloseAndWait(PlayerProcess& player, unsigned long window) {
  test::SendCloseRequest(window);
  return player.Wait(kExitDeadline);
}

// The share of pixels of the top third of `after` that equal those of `before` `shift` pixels further right.
double ShareAtShift(const std::vector<unsigned char>& before, const std::vector<unsigned char>& after, int shift) {
  int same = 0, total = 0;
  for (int y = 0; y < kHeight / 3; ++y) {
    for (int x = 0; x + shift < kWidth; ++x) {
      const unsigned char* a = &after[(static_cast<size_t>(y) * kWidth + x) * 3];
      const unsigned char* b = &before[(static_cast<size_t>(y) * kWidth + x + shift) * 3];
      same += a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
      ++total;
    }
  }
  return static_cast<double>(same) / total;
}

// The horizontal shift (0 to 8 tiles, by whole pixels) under which most pixels of the top third of `after` equal
// `before` moved left, and the share of them that do: the scenery in view moves by whole tiles as the camera
// follows the player.
std::pair<int, double> BestShift(const std::vector<unsigned char>& before, const std::vector<unsigned char>& after) {
  std::pair<int, double> best{-1, 0.0};
  for (int shift = 0; shift <= 8 * kTile; ++shift) {
    const double share = ShareAtShift(before, after, shift);
    if (share > best.second) best = {shift, share};
  }
  return best;
}

// Pixels of the hero's red tunic in the middle of the screen, where the camera keeps the player.
int HeroPixels(const std::vector<unsigned char>& rgb) {
  int count = 0;
  for (int y = kHeight / 2 - 3 * kTile; y < kHeight / 2 + 2 * kTile; ++y) {
    for (int x = kWidth / 2 - 2 * kTile; x < kWidth / 2 + 2 * kTile; ++x) {
      const unsigned char* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      count += p[0] > 180 && p[1] < 80 && p[2] < 70;
    }
  }
  return count;
}

// The window's pixels, or none when it is gone.
std::vector<unsigned char> Capture(const test::XDisplay& x, unsigned long window) {
  try {
    return x.CaptureRgb(window, kWidth, kHeight);
  } catch (const std::exception&) {
    return {};
  }
}

class Play : public testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Ok()) GTEST_SKIP() << "no virtual X server here";
  }

  PlayLock lock_;

  // Starts a new game from the title, then waits until the player stands still in the middle of the screen: two
  // captures in a row show the hero and the same scenery.
  std::vector<unsigned char> WaitForTheMap(PlayerProcess& player, unsigned long window) {
    StartFromTheTitle(player, window);
    if (HasFailure()) return {};
    std::vector<unsigned char> last;
    const auto end = std::chrono::steady_clock::now() + kStartDeadline;
    while (std::chrono::steady_clock::now() < end) {
      EXPECT_FALSE(player.Wait(100ms)) << "the player ended on its own: " << player.Stderr();
      if (HasFailure()) return {};
      auto seen = Capture(x_, window);
      const bool still = !seen.empty() && !last.empty() && HeroPixels(seen) > 20 && ShareAtShift(last, seen, 0) > 0.99;
      if (still) return seen;
      last = std::move(seen);
    }
    ADD_FAILURE() << "the map with the player in the middle never showed still: " << player.Stderr();
    return {};
  }

  // Starts a new game from the title screen: Return answers its choice, whose first line is "New game", once the
  // choice has opened; until then it does nothing, and in the village it faces an empty cell. Done when the hero
  // shows in the middle of the screen.
  void StartFromTheTitle(PlayerProcess& player, unsigned long window) {
    const auto end = std::chrono::steady_clock::now() + kStartDeadline;
    while (std::chrono::steady_clock::now() < end) {
      EXPECT_FALSE(player.Wait(100ms)) << "the player ended on its own: " << player.Stderr();
      if (HasFailure()) return;
      Xdotool("windowfocus " + std::to_string(window));
      Xdotool("key Return");
      std::this_thread::sleep_for(400ms);
      const auto seen = Capture(x_, window);
      if (!seen.empty() && HeroPixels(seen) > 20) return;
    }
    ADD_FAILURE() << "the title never led to the village: " << player.Stderr();
  }

  // Walks right until the scenery has moved by at least `steps` whole tiles: each step holds the key until the
  // scenery starts to move and waits for it to come to rest a tile further on. A fast game may have begun the
  // next step by the time the key is let go, so a step can take the player two tiles. The final capture, or none
  // when a step did not come within its deadline.
  std::vector<unsigned char> WalkRight(unsigned long window, const std::vector<unsigned char>& start, int steps) {
    Xdotool("windowfocus " + std::to_string(window));
    int walked = 0;
    std::vector<unsigned char> seen;
    while (walked < steps) {
      Xdotool("keydown Right");
      bool moving = false;
      int resting = -1;
      const auto end = std::chrono::steady_clock::now() + kStepDeadline;
      while (std::chrono::steady_clock::now() < end) {
        seen = Capture(x_, window);
        if (seen.empty()) break;
        // The scenery no longer where the last step left it, checked at that one shift so that the key goes up
        // as soon as can be.
        if (!moving && ShareAtShift(start, seen, walked * kTile) < 0.9) {
          moving = true;
          Xdotool("keyup Right");
        }
        if (!moving) continue;
        const auto [shift, share] = BestShift(start, seen);
        // At rest: a whole tile further on, shown by two captures in a row.
        if (share > 0.9 && shift % kTile == 0 && shift > walked * kTile) {
          if (resting == shift) {
            walked = shift / kTile;
            break;
          }
          resting = shift;
        } else {
          resting = -1;
        }
      }
      if (!moving) Xdotool("keyup Right");
      if (resting < 0 || walked * kTile != resting) {
        ADD_FAILURE() << "step " << walked + 1 << " did not come to rest on a tile";
        return {};
      }
    }
    return seen;
  }

  // Starts the game in `folder`, walks at least four tiles right and closes the window.
  void WalkAndClose(const fs::path& folder) {
    PlayerProcess player{folder / "zolt-player", folder};
    const unsigned long window = FindWindow();
    ASSERT_NE(window, 0u) << player.Stderr();
    const auto before = WaitForTheMap(player, window);
    if (HasFailure()) return;
    const auto after = WalkRight(window, before, 4);
    ASSERT_FALSE(after.empty()) << player.Stderr();
    const auto [shift, share] = BestShift(before, after);
    EXPECT_EQ(shift % kTile, 0) << "share " << share;
    EXPECT_GE(shift, 4 * kTile);
    EXPECT_GT(share, 0.9);
    EXPECT_GT(HeroPixels(after), 20);

    EXPECT_EQ(CloseAndWait(player, window), std::optional<int>{0}) << player.Stderr() << player.Stacks();
    EXPECT_NE(test::ReadText(folder / "Game.ini").find("Start=0\n"), std::string::npos);
  }

  test::XDisplay x_{1024, 768};
  test::TempFolder folder_;
};

TEST_F(Play, WalksFromAPlainFolderAndClosesWithExitCodeZero) {
  AssembleSample(folder_.Path());
  WalkAndClose(folder_.Path());
}

TEST_F(Play, WalksFromAKeyedArchive) {
  AssembleSample(folder_.Path());
  PackWithKey(folder_.Path(), "village-key-42");
  WalkAndClose(folder_.Path());
}

TEST_F(Play, TheMusicPlaysIntoTheSoundOutput) {
  AssembleSample(folder_.Path());
  if (!fs::exists(folder_.Path() / "Data" / "BGM" / "village.ogg")) GTEST_SKIP() << "the sample has no music yet";
  PlayerProcess player{folder_.Path() / "zolt-player", folder_.Path()};
  const unsigned long window = FindWindow();
  ASSERT_NE(window, 0u) << player.Stderr();
  WaitForTheMap(player, window);
  if (HasFailure()) return;
  // Three seconds of output after the map showed: 16-bit stereo at 44.1 kHz as the disk driver writes it.
  const fs::path output = folder_.Path() / "sound.raw";
  const auto heard = [&]() -> uintmax_t {
    std::error_code missing;
    const uintmax_t size = fs::file_size(output, missing);
    return missing ? 0 : size;
  };
  const uintmax_t wanted = heard() + 3 * 44100 * 4;
  const auto end = std::chrono::steady_clock::now() + kStartDeadline;
  while (heard() < wanted && std::chrono::steady_clock::now() < end) ASSERT_FALSE(player.Wait(100ms));
  ASSERT_GE(heard(), wanted) << "the sound output stopped growing";
  EXPECT_EQ(CloseAndWait(player, window), std::optional<int>{0}) << player.Stderr() << player.Stacks();
  const test::Bytes sound = test::ReadFile(folder_.Path() / "sound.raw");
  ASSERT_GT(sound.size(), 44100u);
  // The disk driver writes the mixed output as it plays: after the fade-in it is far from silence.
  int64_t energy = 0;
  for (size_t i = sound.size() / 2; i + 1 < sound.size(); i += 2) {
    const auto sample =
        static_cast<int16_t>(static_cast<uint16_t>(sound[i]) | static_cast<uint16_t>(sound[i + 1]) << 8);
    energy += std::abs(sample);
  }
  EXPECT_GT(energy / static_cast<int64_t>(sound.size() / 4), 100);
}

// A termination signal is a request to close: the game ends as after a closed window, its threads stopped.
TEST_F(Play, ATerminationSignalEndsTheGameAsAClosedWindowDoes) {
  AssembleSample(folder_.Path());
  PlayerProcess player{folder_.Path() / "zolt-player", folder_.Path()};
  const unsigned long window = FindWindow();
  ASSERT_NE(window, 0u) << player.Stderr();
  WaitForTheMap(player, window);
  if (HasFailure()) return;
  player.Signal(SIGTERM);
  EXPECT_EQ(player.Wait(kExitDeadline), std::optional<int>{0}) << player.Stderr() << player.Stacks();
  EXPECT_EQ(player.Stderr().find("terminate called"), std::string::npos) << player.Stderr();
  EXPECT_NE(test::ReadText(folder_.Path() / "Game.ini").find("Start=0\n"), std::string::npos);
}

// The display goes away under the running game: the process ends with an exit code of its own, not in an abort
// from a thread that was never stopped.
TEST_F(Play, ALostDisplayEndsTheGameWithAnExitCodeRatherThanAnAbort) {
  AssembleSample(folder_.Path());
  PlayerProcess player{folder_.Path() / "zolt-player", folder_.Path()};
  const unsigned long window = FindWindow();
  ASSERT_NE(window, 0u) << player.Stderr();
  WaitForTheMap(player, window);
  if (HasFailure()) return;
  x_.Stop();
  const std::optional<int> code = player.Wait(kExitDeadline);
  ASSERT_TRUE(code) << player.Stacks();
  EXPECT_LT(*code, 128) << player.Stderr();  // Not ended by a signal.
  EXPECT_EQ(player.Stderr().find("terminate called"), std::string::npos) << player.Stderr();
}

TEST_F(Play, AMissingOrDamagedGameFolderIsNamedAndEndsWithExitCodeOne) {
  fs::copy_file(Tool("zolt-player"), folder_.Path() / "zolt-player");
  {
    PlayerProcess player{folder_.Path() / "zolt-player", folder_.Path()};
    EXPECT_EQ(player.Wait(kExitDeadline), std::optional<int>{1});
    EXPECT_NE(player.Stderr().find(folder_.Path().string() + "/Data/"), std::string::npos) << player.Stderr();
  }
  test::WriteFile(folder_.Path() / "Data" / "BasicData" / "Game.dat", "ZGAME damaged");
  {
    PlayerProcess player{folder_.Path() / "zolt-player", folder_.Path()};
    EXPECT_EQ(player.Wait(kExitDeadline), std::optional<int>{1});
    EXPECT_NE(player.Stderr().find("Game.dat"), std::string::npos) << player.Stderr();
  }
  // A file that reads whole but fails its byte sum (the check byte is the envelope's tenth): it is renamed, and the
  // player says so before it ends.
  test::RunCommand(Tool("zolt-build-data") + " " + (folder_.Path() / "Data").string());
  const fs::path game_dat = folder_.Path() / "Data" / "BasicData" / "Game.dat";
  test::Bytes bytes = test::ReadFile(game_dat);
  bytes[kEnvelopeHeaderSize - 1] ^= std::byte{0x01};
  test::WriteFile(game_dat, bytes);
  {
    PlayerProcess player{folder_.Path() / "zolt-player", folder_.Path()};
    EXPECT_EQ(player.Wait(kExitDeadline), std::optional<int>{1});
    EXPECT_NE(player.Stderr().find("Game.dat"), std::string::npos) << player.Stderr();
    EXPECT_TRUE(fs::exists(game_dat.string() + ".broken"));
  }
}

// Pixels of row 240 in the error screen's dark green band, which spans the whole width from y 192 to 288.
int BandPixels(const std::vector<unsigned char>& rgb) {
  int count = 0;
  for (int x = 0; !rgb.empty() && x < kWidth; ++x) {
    const unsigned char* p = &rgb[(static_cast<size_t>(240) * kWidth + x) * 3];
    count += p[0] < 40 && p[1] >= 30 && p[1] < 90 && p[2] < 40;
  }
  return count;
}

// The village's map file is gone: the new game's move into it shows the error screen, which stays until the
// player confirms, and then the game ends with exit code 1.
TEST_F(Play, AMapThatCannotBeReadInTheGameIsShownAndEndsWithExitCodeOne) {
  AssembleSample(folder_.Path());
  fs::remove(folder_.Path() / "Data" / "MapData" / "Village.dat");
  PlayerProcess player{folder_.Path() / "zolt-player", folder_.Path()};
  const unsigned long window = FindWindow();
  ASSERT_NE(window, 0u) << player.Stderr();
  const fs::path error_log = folder_.Path() / "Game_ErrorLog.txt";

  // Return answers the title's choice once it has opened; each press waits to see whether the error came.
  bool shown = false;
  const auto end = std::chrono::steady_clock::now() + kStartDeadline;
  while (!shown && std::chrono::steady_clock::now() < end) {
    ASSERT_FALSE(player.Wait(0ms)) << "the player ended before the error showed: " << player.Stderr();
    Xdotool("windowfocus " + std::to_string(window));
    Xdotool("key Return");
    const auto look = std::chrono::steady_clock::now() + 2s;
    while (!shown && std::chrono::steady_clock::now() < look) {
      std::this_thread::sleep_for(100ms);
      shown = fs::exists(error_log) && BandPixels(Capture(x_, window)) > kWidth / 2;
    }
  }
  ASSERT_TRUE(shown) << "the error screen never showed: " << player.Stderr();
  EXPECT_NE(test::ReadText(error_log).find("Village.dat"), std::string::npos) << test::ReadText(error_log);

  // It waits for the player.
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(player.Wait(0ms)) << "the error screen did not wait: " << player.Stderr();
  EXPECT_GT(BandPixels(Capture(x_, window)), kWidth / 2);
  // Held long enough for the screen's key poll to see it: it reads the key state, not the key's events.
  Xdotool("windowfocus " + std::to_string(window));
  Xdotool("keydown Return");
  std::this_thread::sleep_for(300ms);
  Xdotool("keyup Return");
  EXPECT_EQ(player.Wait(kExitDeadline), std::optional<int>{1}) << player.Stderr() << player.Stacks();
  EXPECT_NE(test::ReadText(folder_.Path() / "Game.ini").find("Start=0\n"), std::string::npos);
}

}  // namespace
