#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace test {

/// The most memory the process has held at once since the last reset, in KiB; -1 when the reset is refused (the
/// peak would then be the process's earlier one, and a bound on it would show nothing) or the figure is missing.
inline long PeakResidentKiB(bool reset) {
  if (reset) {
    std::ofstream clear{"/proc/self/clear_refs"};
    clear << "5" << std::flush;
    if (!clear) return -1;
  }
  std::ifstream status{"/proc/self/status"};
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace test
