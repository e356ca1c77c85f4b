/*
 * Serves a fixed run of bytes through one cursor, which Read advances and Seek sets.
 */
#pragma once

// A media byte source over fuzzer input, shared by the sound and movie readers' fuzz targets.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/media/media_reader.h"

class FuzzSource : public platform::media::ByteSource {
 public:
  explicit FuzzSource(std::span<const uint8_t> bytes) : bytes_{bytes} {}
  int64_t Read(std::span<std::byte> into) override {
    // The subtraction cannot wrap, as the cursor never passes the size; of 10 bytes, with the
    // cursor at 8, at most 2 are given.
    const size_t count = std::min(into.size(), bytes_.size() - position_);
    if (count) std::memcpy(into.data(), bytes_.data() + position_, count);
    position_ += count;
    return int64_t(count);
  }
  bool Seek(int64_t position) override {
    // The end itself is a valid position, where Read gives 0.
    if (position < 0 || size_t(position) > bytes_.size()) return false;
    position_ = size_t(position);
    return true;
  }
  int64_t Size() override { return int64_t(bytes_.size()); }

 private:
  // Not owned: the bytes must outlive this object.
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};
