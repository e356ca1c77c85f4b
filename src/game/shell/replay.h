#pragma once

#include <cstdint>

/// The input replay record. It keeps the random state it was made with, which playback compares; whether one
/// plays is in `FrameState`.
class ReplayRecord {
 public:
  ReplayRecord();
  [[nodiscard]] uint32_t random_state() const { return random_state_; }

 private:
  uint32_t random_state_;
};
