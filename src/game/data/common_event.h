#pragma once

#include <cstdint>

/// One common event.
struct CommonEventData {
  int32_t number = 0;
};
