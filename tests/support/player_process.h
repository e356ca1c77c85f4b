#pragma once

// The whole player as the tests start it: one run in a game folder, its standard error in "stderr.txt" there and
// its sound in SDL's disk-driver output "sound.raw"; and the lock that lets one whole-game test run at a time.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test {

class PlayerProcess {
 public:
  /// Starts `program` with `arguments` in the folder's environment; a process still running at the end is killed.
  PlayerProcess(const std::filesystem::path& program, const std::filesystem::path& folder,
                const std::vector<std::string>& arguments = {});
  ~PlayerProcess();
  PlayerProcess(const PlayerProcess&) = delete;
  PlayerProcess& operator=(const PlayerProcess&) = delete;

  /// The exit code once the process ended within `limit` (128 + the signal when one ended it), else nothing.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  bool Running() { return !Wait(std::chrono::milliseconds{0}); }
  std::string Stderr() const;
  void Signal(int signal) const;
  /// What each thread of a process that is still running is doing, for the report of a wait that ran out.
  std::string Stacks() const;

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

/// Held by one whole-game test at a time across the processes of every test folder: each runs a whole game, whose
/// start-up times out when several share a loaded machine.
class PlayLock {
 public:
  PlayLock();
  ~PlayLock();
  PlayLock(const PlayLock&) = delete;
  PlayLock& operator=(const PlayLock&) = delete;

 private:
  int file_;
};

}  // namespace test
