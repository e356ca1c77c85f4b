// The sample game on a machine that lacks what it would like: no sound device, no SoundFont, no Japanese font, no
// OpenGL, a read-only game folder and a full disk. Each run says what is missing or falls back, ends cleanly and
// leaves the saved game and Game.ini as they were. The player runs unattended from a tour schedule; the missing
// pieces are hidden in a mount namespace of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "support/files.h"
#include "support/paths.h"
#include "support/player_process.h"

namespace {

namespace fs = std::filesystem;

std::string Tool(const char* name) { return test::BuildPath(fs::path{"bin"} / name).string(); }

constexpr char kLeakSuppressions[] =
    "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\n";
constexpr char kSavedGame[] = "a saved game";
constexpr char kSettings[] =
    "Start=0\nSoftModeFlag=1\nWindowModeFlag=1\nSEandBGM=3\nFrameSkip=0\nScreenShotFlag=1\nF12_Reset=1\n"
    "Old_DirectX_Use=0\n";

struct PlayerRun {
  int exit_code = -1;
  std::string printed;
};

class HostileMachine : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    namespaces_ = test::RunCommand("unshare -rm sh -c 'mount -t tmpfs tmpfs /mnt && echo yes' 2>/dev/null") == "yes\n";
  }

  void SetUp() override {
    const fs::path data = sample_ / "Data";
    test::RunCommand(Tool("zolt-build-data") + " " + data.string());
    test::RunCommand(Tool("zolt-sample-art") + " " + data.string());
    if (fs::exists(Tool("zolt-sample-sound"))) test::RunCommand(Tool("zolt-sample-sound") + " " + data.string());
    fs::copy_file(Tool("zolt-player"), sample_ / "zolt-player");
    test::WriteFile(folder_.Path() / "leaks.supp", kLeakSuppressions);
  }

  // A game folder of its own: the sample with a saved game and settings, `settings` in place of the usual.
  fs::path MakeGame(const std::string& name, const std::string& settings = kSettings) {
    const fs::path game = folder_.Path() / name;
    fs::copy(sample_, game, fs::copy_options::recursive);
    test::WriteFile(game / "Game.ini", settings);
    test::WriteFile(game / "Save" / "SaveData01.sav", kSavedGame);
    return game;
  }

  // Plays the title for 200 frames in `game` (a shot "title" at frame 150 into `output`, else NAME-out beside the
  // game), with `setup`
  // (shell lines that hide what the machine lacks, run in a mount namespace when `isolated`) before it and `env`
  // before the player.
  PlayerRun Play(const fs::path& game, const std::string& env, const std::string& setup = "", bool isolated = false,
                 fs::path output = {}) {
    if (output.empty()) output = game.string() + "-out";
    fs::create_directories(output);
    test::WriteFile(output / "schedule.txt", "output " + output.string() + "\nseed 7\nshot 150 title\nclose 200\n");
    const std::string script = setup + "\ncd '" + game.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY ZOLT_TOUR='" +
                               (output / "schedule.txt").string() +
                               "' SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null LSAN_OPTIONS=suppressions='" +
                               (folder_.Path() / "leaks.supp").string() + "' " + env + " timeout 300 ./zolt-player >'" +
                               (output / "printed.txt").string() + "' 2>&1\necho $?\n";
    test::WriteFile(output / "run.sh", script);
    const test::PlayLock lock;
    const std::string code =
        test::RunCommand((isolated ? "unshare -rm sh '" : "sh '") + (output / "run.sh").string() + "'");
    return {code.empty() ? -1 : std::stoi(code), test::ReadText(output / "printed.txt")};
  }

  // Nothing of the player's own is lost.
  static void ExpectKept(const fs::path& game) {
    EXPECT_EQ(test::ReadText(game / "Save" / "SaveData01.sav"), kSavedGame);
    const std::string settings = test::ReadText(game / "Game.ini");
    EXPECT_NE(settings.find("SoftModeFlag="), std::string::npos) << settings;
    EXPECT_NE(settings.find("Start=0"), std::string::npos) << settings;
    EXPECT_FALSE(fs::exists(game / "Game.ini.tmp"));
  }

  static bool namespaces_;
  test::TempFolder folder_;
  fs::path sample_ = folder_.Path() / "sample";
};

bool HostileMachine::namespaces_ = false;

// No sound service at all, or one whose device cannot be opened (each try to open it must leave the window its
// events, or the close request at the end never arrives and the player runs on: `timeout` then ends it with 124).
TEST_F(HostileMachine, WithoutASoundDeviceTheGamePlaysOnAndSaysWhyThereIsNoMidi) {
  struct Case {
    const char* folder;
    const char* env;
  };
  for (const auto& [folder, env] : {Case{"no-sound-service", "SDL_AUDIODRIVER=no-such-driver"},
                                    Case{"no-sound-device", "SDL_DISKAUDIOFILE=/nonexistent/played.raw"}}) {
    const fs::path game = MakeGame(folder);
    const PlayerRun run = Play(game, env);
    EXPECT_EQ(run.exit_code, 0) << env << "\n" << run.printed;
    EXPECT_NE(run.printed.find("no sound output"), std::string::npos) << run.printed;
    EXPECT_EQ(run.printed.find("SoundFont"), std::string::npos) << run.printed;
    EXPECT_TRUE(fs::exists(game.string() + "-out/title.png")) << env;
    ExpectKept(game);
  }
}

TEST_F(HostileMachine, WithoutASoundFontOrAJapaneseFontTheGameSaysWhatIsMissing) {
  if (!namespaces_) GTEST_SKIP() << "no mount namespaces here";
  const fs::path fonts = folder_.Path() / "latin-fonts", empty = folder_.Path() / "empty";
  fs::create_directories(empty);
  fs::create_directories(fonts);
  // Only the faces that cannot show Japanese stay; the font configuration's cache is hidden with the rest.
  for (const auto& entry : fs::recursive_directory_iterator{"/usr/share/fonts"}) {
    if (entry.is_regular_file() && entry.path().filename().string().starts_with("DejaVu")) {
      fs::copy_file(entry.path(), fonts / entry.path().filename(), fs::copy_options::skip_existing);
    }
  }
  const struct {
    const char* name;
    std::string setup;
    const char* said;
  } kCases[] = {
      {"no-soundfont", "mount --bind '" + empty.string() + "' /usr/share/sounds/sf2 || exit 9",
       "Unable to find the SoundFont"},
      {"no-japanese",
       "mount --bind '" + fonts.string() + "' /usr/share/fonts && mount --bind '" + empty.string() +
           "' /var/cache/fontconfig || exit 9",
       "Unable to find a font that can show Japanese."},
  };
  for (const auto& [name, setup, said] : kCases) {
    if (std::string{name} == "no-soundfont" && !fs::exists("/usr/share/sounds/sf2")) continue;
    const fs::path game = MakeGame(name);
    const PlayerRun run = Play(game, "", setup, /*isolated=*/true);
    EXPECT_EQ(run.exit_code, 0) << name << "\n" << run.printed;
    EXPECT_NE(run.printed.find(said), std::string::npos) << name << "\n" << run.printed;
    EXPECT_TRUE(fs::exists(game.string() + "-out/title.png")) << name;
    ExpectKept(game);
  }
}

// Without OpenGL the GPU renderer gives way to software: the same title, to the pixel, as a game set to software.
TEST_F(HostileMachine, WithoutOpenGlTheGameDrawsInSoftware) {
  const fs::path software = MakeGame("software");
  std::string gpu_settings = kSettings;
  gpu_settings.replace(gpu_settings.find("SoftModeFlag=1"), 14, "SoftModeFlag=0");
  const fs::path no_gl = MakeGame("no-gl", gpu_settings);
  const PlayerRun drawn = Play(software, "");
  ASSERT_EQ(drawn.exit_code, 0) << drawn.printed;
  const PlayerRun fell_back = Play(no_gl, "SDL_VIDEO_EGL_DRIVER=/no/such/libEGL.so.1");
  ASSERT_EQ(fell_back.exit_code, 0) << fell_back.printed;
  EXPECT_EQ(test::ReadFile(no_gl.string() + "-out/title.png"), test::ReadFile(software.string() + "-out/title.png"));
  // The settings still ask for the GPU, for a machine that has it.
  EXPECT_NE(test::ReadText(no_gl / "Game.ini").find("SoftModeFlag=0"), std::string::npos);
  ExpectKept(no_gl);
}

// A game folder that cannot be written to, and one on a full disk: the settings cannot be written, which is said,
// and the game plays on with nothing lost.
TEST_F(HostileMachine, AReadOnlyFolderOrAFullDiskIsNamedAndLosesNothing) {
  if (!namespaces_) GTEST_SKIP() << "no mount namespaces here";
  const fs::path read_only = MakeGame("read-only");
  const PlayerRun locked = Play(read_only, "",
                                "mount --bind '" + read_only.string() + "' '" + read_only.string() +
                                    "' && mount -o remount,bind,ro '" + read_only.string() + "' || exit 9",
                                /*isolated=*/true);
  EXPECT_EQ(locked.exit_code, 0) << locked.printed;
  EXPECT_NE(locked.printed.find("Unable to write to Game.ini"), std::string::npos) << locked.printed;
  EXPECT_EQ(test::ReadText(read_only / "Game.ini"), kSettings);
  ExpectKept(read_only);

  // The game is copied onto a small disk, which is then filled, and played there; what it left is copied back. The
  // player itself stays outside, where a sanitizer build's size does not matter.
  const fs::path full = MakeGame("full");
  fs::remove(full / "zolt-player");
  fs::create_symlink(sample_ / "zolt-player", full / "zolt-player");
  const fs::path disk = folder_.Path() / "disk";
  fs::create_directories(disk);
  const PlayerRun crowded =
      Play(disk / "game", "",
           "mount -t tmpfs -o size=16m tmpfs '" + disk.string() + "' || exit 9\ncp -r '" + full.string() + "' '" +
               disk.string() + "/game'\ncat /dev/zero >'" + disk.string() + "/filler' 2>/dev/null\ntrap 'cp \"" +
               disk.string() + "/game/Game.ini\" \"" + disk.string() + "/game/Save/SaveData01.sav\" \"" +
               full.string() + "-kept/\"' EXIT\n" + "mkdir -p '" + full.string() + "-kept'",
           /*isolated=*/true, full.string() + "-out");
  EXPECT_EQ(crowded.exit_code, 0) << crowded.printed;
  EXPECT_NE(crowded.printed.find("Unable to write to Game.ini"), std::string::npos) << crowded.printed;
  EXPECT_EQ(test::ReadText(full.string() + "-kept/Game.ini"), kSettings);
  EXPECT_EQ(test::ReadText(full.string() + "-kept/SaveData01.sav"), kSavedGame);
}

}  // namespace
