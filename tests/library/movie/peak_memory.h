#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace ReZev::testing {

/// The most memory the process has held at once since the last reset, in KiB.
inline long PeakResidentKiB(bool reset) {
  if (reset) std::ofstream{"/proc/self/clear_refs"} << "5";
  std::ifstream status{"/proc/self/status"};
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace ReZev::testing
