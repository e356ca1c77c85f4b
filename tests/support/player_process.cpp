/*
 * Starts a program as a child process in a prepared environment, with its input empty and its
 * standard error kept in the folder. The constructor spawns it and `Wait` reaps it and stores the
 * exit code; from then on that stored code keeps the other methods from signalling an id that may
 * belong to another process. The play lock is separate and rests on a file lock shared between
 * processes.
 */
#include "support/player_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <string_view>
#include <thread>

#include "support/files.h"

extern char** environ;

namespace test {

PlayerProcess::PlayerProcess(const std::filesystem::path& program, const std::filesystem::path& folder,
                             const std::vector<std::string>& arguments)
    : folder_{folder} {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text{*entry};
    // The three variables set below are left out here, so the child finds one entry for each and
    // not an inherited one first.
    if (!text.starts_with("SDL_AUDIODRIVER=") && !text.starts_with("SDL_DISKAUDIOFILE=") &&
        !text.starts_with("LSAN_OPTIONS=")) {
      env.emplace_back(text);
    }
  }
  // Under the leak checker, the system libraries that keep allocations for the whole process are let be, as the
  // tests' own main does.
  const std::filesystem::path suppressions = folder / "leaks.supp";
  WriteFile(suppressions,
            "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\n");
  env.push_back("LSAN_OPTIONS=suppressions=" + suppressions.string());
  env.push_back("SDL_AUDIODRIVER=disk");
  env.push_back("SDL_DISKAUDIOFILE=" + (folder / "sound.raw").string());
  std::vector<char*> envp;
  // These pointers lead into the strings of `env`, which must not change after this loop.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string path = program.string();
  std::vector<std::string> words{arguments};
  std::vector<char*> argv{path.data()};
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const std::string stderr_path = (folder / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // On failure the id is -1, which `kill` would take as every process it may signal; hence the
  // `pid_ > 0` tests in the other methods.
  if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

PlayerProcess::~PlayerProcess() {
  if (pid_ > 0 && !exit_code_) {
    kill(pid_, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie until the test process ends.
    waitpid(pid_, nullptr, 0);
  }
}

// Polls every 20 ms. The child is looked at before the clock, so a limit of 0 still checks once,
// as `Running` needs; later calls return the stored code.
std::optional<int> PlayerProcess::Wait(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!exit_code_ && pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // An end by SIGKILL, signal 9, gives 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds{20});
  }
  return exit_code_;
}

std::string PlayerProcess::Stderr() const { return ReadText(folder_ / "stderr.txt"); }

void PlayerProcess::Signal(int signal) const {
  if (pid_ > 0 && !exit_code_) kill(pid_, signal);
}

std::string PlayerProcess::Stacks() const {
  if (exit_code_ || pid_ <= 0) return {};
  try {
    return RunCommand("gdb -p " + std::to_string(pid_) + " -batch -ex 'thread apply all bt 12' 2>/dev/null");
  } catch (const std::exception&) {
    return {};
  }
}

// Not inherited: a server or player left behind by a killed test must not hold the lock for good.
PlayLock::PlayLock() : file_{open("/tmp/zolt-play-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)} {
  if (file_ >= 0) flock(file_, LOCK_EX);
}

PlayLock::~PlayLock() {
  // Closing the only descriptor releases the lock; the kernel does the same when the process dies.
  if (file_ >= 0) close(file_);
}

}  // namespace test
