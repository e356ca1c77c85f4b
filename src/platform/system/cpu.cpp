/*
 * Counts the processors in the calling thread's affinity mask, or answers 1.
 */
#include "platform/system/cpu.h"

#include <sched.h>

namespace platform {

int LogicalProcessorCount() {
  cpu_set_t allowed;
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}

}  // namespace platform
