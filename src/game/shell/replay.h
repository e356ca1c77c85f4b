#pragma once

#include <cstdint>

/// The input replay record. It keeps the random state it was made with, which playback compares.
class ReplayRecord {
 public:
  ReplayRecord();
  uint32_t random_state() const { return random_state_; }

  /// Set while a recorded input plays back, with the frames played so far; the debug tools read both.
  bool playing = false;
  int32_t frame = 0;

 private:
  uint32_t random_state_;
};
