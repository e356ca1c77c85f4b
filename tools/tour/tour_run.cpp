#include "tour_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

extern char** environ;

namespace tour {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kPlayerName[] = "zolt-player";
constexpr char kErrorLogName[] = "Game_ErrorLog.txt";
constexpr char kDebugLogName[] = "DebugLog.txt";
// What the player writes into its game folder, which the tour's folder keeps for itself rather than linking.
constexpr std::string_view kPlayerWrites[] = {"Game.ini", "Save", kErrorLogName, kDebugLogName, "Log.txt"};
// The player's settings: a window (or the full screen), every frame drawn, and the renderer the tour asks for.
std::string GameIni(const RunOptions& options) {
  return std::string{"Start=0\nSoftModeFlag="} + (options.softMode ? "1" : "0") +
         "\nOld_DirectX_Use=" + (options.oldDirectX ? "1" : "0") +
         "\nWindowModeFlag=" + (options.fullScreen ? "0" : "1") + "\nFrameSkip=0\n";
}
// Under the leak checker, the system libraries that keep allocations for the whole process are let be.
constexpr char kLeakSuppressions[] =
    "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\n";
constexpr auto kPollInterval = 100ms;
constexpr size_t kLogTailBytes = 4000;

std::string ReadText(const fs::path& path) {
  std::ifstream file{path, std::ios::binary};
  return {std::istreambuf_iterator<char>{file}, {}};
}

bool WriteText(const fs::path& path, std::string_view text) {
  std::ofstream file{path, std::ios::binary | std::ios::trunc};
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(file);
}

uintmax_t SizeOf(const fs::path& path) {
  std::error_code missing;
  const uintmax_t size = fs::file_size(path, missing);
  return missing ? 0 : size;
}

// The last run's results go, so that nothing of it can pass for this one's; nothing else in the folder is touched.
void ClearLastRun(const fs::path& output) {
  fs::remove_all(output / "game");
  for (const char* name : {kDebugLogName, "player.log", "schedule.txt", "leaks.supp", "Report.txt"}) {
    fs::remove(output / name);
  }
  for (const auto& entry : fs::directory_iterator{output}) {
    if (entry.path().extension() == ".png") fs::remove(entry.path());
  }
}

// The tour's own game folder: everything of the game but what the player writes there, as hard links where the
// disk allows them and copies where it does not. Not symbolic links: the player follows none that leads out of its
// folder, as it must for a stranger's game.
void MakeGameFolder(const RunOptions& options, const fs::path& folder) {
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator{options.game}) {
    const std::string name = entry.path().filename().string();
    if (std::ranges::find(kPlayerWrites, name) != std::end(kPlayerWrites)) continue;
    constexpr auto kTree = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    std::error_code linked;
    fs::copy(entry.path(), folder / name, kTree | fs::copy_options::create_hard_links, linked);
    if (linked) {
      fs::remove_all(folder / name);
      fs::copy(entry.path(), folder / name, kTree);
    }
  }
  WriteText(folder / "Game.ini", GameIni(options));
}

// The environment of the player: the caller's, without a display to reach, with the tour's schedule and sound
// written to nowhere at the pace of a real device.
std::vector<std::string> PlayerEnvironment(const fs::path& schedule, const fs::path& suppressions) {
  constexpr std::string_view kReplaced[] = {
      "DISPLAY=", "WAYLAND_DISPLAY=", "ZOLT_TOUR=", "SDL_AUDIODRIVER=", "SDL_DISKAUDIOFILE="};
  std::vector<std::string> env;
  bool has_leak_options = false;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text{*entry};
    if (std::ranges::any_of(kReplaced, [&](std::string_view name) { return text.starts_with(name); })) continue;
    has_leak_options |= text.starts_with("LSAN_OPTIONS=");
    env.emplace_back(text);
  }
  env.push_back("ZOLT_TOUR=" + schedule.string());
  env.push_back("SDL_AUDIODRIVER=disk");
  env.push_back("SDL_DISKAUDIOFILE=/dev/null");
  if (!has_leak_options) env.push_back("LSAN_OPTIONS=suppressions=" + suppressions.string());
  return env;
}

class Player {
 public:
  Player(const fs::path& program, std::vector<std::string> env, const fs::path& log) {
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Player() { Stop(); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  bool Started() const { return pid_ > 0; }

  /// The exit code (128 + the signal for a process that a signal ended) once it has ended.
  std::optional<int> Poll() {
    int status = 0;
    if (!exit_code_ && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return exit_code_;
  }

  /// True when the player was still running and had to be stopped.
  bool Stop() {
    if (pid_ <= 0 || Poll()) return false;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    exit_code_ = 128 + SIGKILL;
    return true;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

bool IsPng(const fs::path& path) {
  constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
  return ReadText(path).starts_with(kSignature);
}

bool HasLine(const std::string& text, std::string_view wanted) {
  std::istringstream lines{text};
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == wanted) return true;
  }
  return false;
}

std::string Tail(const std::string& text) {
  return text.size() <= kLogTailBytes ? text : "..." + text.substr(text.size() - kLogTailBytes);
}

}  // namespace

Outcome RunTour(const RunOptions& options) {
  Outcome outcome;
  const auto fail = [&](std::string text) {
    std::fprintf(stderr, "tour: %s\n", text.c_str());
    outcome.failures.push_back(std::move(text));
    return outcome;
  };

  std::optional<Plan> plan = options.plan;
  if (!plan) {
    if (!fs::is_regular_file(options.walkthrough)) return fail("no walkthrough at " + options.walkthrough.string());
    std::string error;
    plan = ReadWalkthrough(ReadText(options.walkthrough), error);
    if (!plan) return fail(options.walkthrough.string() + ": " + error);
  }
  if (!fs::is_regular_file(options.game / kPlayerName)) {
    return fail("no " + std::string{kPlayerName} + " in " + options.game.string() + ": build the sample first");
  }
  outcome.frames = plan->frames;

  fs::create_directories(options.output);
  const fs::path output = fs::canonical(options.output);
  ClearLastRun(output);
  const fs::path folder = output / "game";
  MakeGameFolder(options, folder);
  const fs::path schedule = output / "schedule.txt";
  std::string schedule_text = ScheduleText(*plan, output.string(), options.bounds);
  if (options.seed) schedule_text += "seed " + std::to_string(*options.seed) + "\n";
  if (options.report_every > 0) schedule_text += "report-every " + std::to_string(options.report_every) + "\n";
  for (const int64_t frame : options.report_frames) schedule_text += "report " + std::to_string(frame) + "\n";
  WriteText(schedule, schedule_text);
  WriteText(output / "leaks.supp", kLeakSuppressions);

  std::printf("tour: playing %s, %lld frames of steps, shots into %s\n",
              options.plan ? "the given steps" : options.walkthrough.c_str(), static_cast<long long>(plan->frames),
              output.c_str());
  std::fflush(stdout);
  const fs::path log = output / "player.log";
  Player player{folder / kPlayerName, PlayerEnvironment(schedule, output / "leaks.supp"), log};
  if (!player.Started()) return fail("the player could not be started");

  // The error screen waits for a key that never comes: the first error ends the run.
  const fs::path error_log = folder / kErrorLogName;
  const auto deadline = std::chrono::steady_clock::now() + options.deadline;
  bool timed_out = false, stopped_at_error = false;
  size_t shots_seen = 0;
  while (!player.Poll()) {
    // Each shot is named as it lands, so a long tour shows how far it has come.
    for (; shots_seen < plan->shots.size() && fs::exists(output / (plan->shots[shots_seen].name + ".png"));
         ++shots_seen) {
      std::printf("tour: %s.png\n", plan->shots[shots_seen].name.c_str());
      std::fflush(stdout);
    }
    if (SizeOf(error_log) > 0) {
      std::this_thread::sleep_for(kPollInterval);  // The rest of the entry.
      stopped_at_error = player.Stop();
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      timed_out = true;
      player.Stop();
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  const int exit_code = *player.Poll();

  if (SizeOf(error_log) > 0) fail("the error log is not empty:\n" + Tail(ReadText(error_log)));
  if (stopped_at_error) {
    fail("the player was stopped at the error screen, which waits for a key");
  } else if (timed_out) {
    fail("the player did not end within " + std::to_string(options.deadline.count()) + " seconds and was stopped");
  } else if (exit_code != 0) {
    fail("the player exited with " + std::to_string(exit_code));
  }
  if (plan->expects_ending && !HasLine(ReadText(output / kDebugLogName), kEndingMark)) {
    fail("the game never showed its ending mark \"" + std::string{kEndingMark} + "\" in its debug text");
  }
  for (const Shot& shot : plan->shots) {
    const fs::path file = output / (shot.name + ".png");
    if (!fs::exists(file)) {
      fail("the shot " + file.filename().string() + " was not written");
    } else if (!IsPng(file)) {
      fail("the shot " + file.filename().string() + " is not a PNG file");
    } else {
      ++outcome.shots;
    }
  }
  if (!outcome.failures.empty()) {
    std::fprintf(stderr, "tour: the game's debug text (%s):\n%s\n", (output / kDebugLogName).c_str(),
                 Tail(ReadText(output / kDebugLogName)).c_str());
    std::fprintf(stderr, "tour: the player's output (%s):\n%s\n", log.c_str(), Tail(ReadText(log)).c_str());
  }
  return outcome;
}

bool ReadCount(const char* text, int64_t& value) {
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  return error == std::errc{} && stop == end && value > 0;
}

bool IsFlag(std::string_view text) { return text == "0" || text == "1"; }

OptionRead ReadSharedOption(std::string_view word, const char* value, RunOptions& options) {
  const bool path = word == "--game" || word == "--walkthrough" || word == "--output";
  const bool flag = word == "--soft-mode" || word == "--old-directx";
  if (!path && !flag && word != "--deadline") return OptionRead::NotShared;
  if (!value) return OptionRead::BadValue;
  int64_t count = 0;
  if (word == "--game") {
    options.game = value;
  } else if (word == "--walkthrough") {
    options.walkthrough = value;
  } else if (word == "--output") {
    options.output = value;
  } else if (word == "--deadline") {
    if (!ReadCount(value, count)) return OptionRead::BadValue;
    options.deadline = std::chrono::seconds{count};
  } else {
    if (!IsFlag(value)) return OptionRead::BadValue;
    (word == "--soft-mode" ? options.softMode : options.oldDirectX) = std::string_view{value} == "1";
  }
  return OptionRead::Taken;
}

}  // namespace tour
