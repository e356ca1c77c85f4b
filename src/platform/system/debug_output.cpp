#include "platform/system/debug_output.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace platform {
namespace {

// A debugger shows up as a tracer in the kernel's status of the process. Asked once: attaching later is rare,
// and the answer costs a file read.
[[nodiscard]] bool IsTraced() {
  std::ifstream status{"/proc/self/status"};
  for (std::string line; std::getline(status, line);) {
    constexpr std::string_view kTracer = "TracerPid:";
    if (line.starts_with(kTracer)) return std::strtol(line.c_str() + kTracer.size(), nullptr, 10) != 0;
  }
  return false;
}

}  // namespace

void WriteDebuggerOutput(std::string_view text) {
  static const bool traced = IsTraced();
  if (!traced || text.empty()) return;
  (void)!write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace platform
