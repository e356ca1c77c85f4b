/*
 * Asks the kernel through uname and joins its system name and release.
 */
#include "platform/system/machine.h"

#include <sys/utsname.h>

namespace platform {

std::string OperatingSystemName() {
  utsname names{};
  if (uname(&names) != 0) return "unknown";
  return std::string{names.sysname} + ' ' + names.release;
}

}  // namespace platform
