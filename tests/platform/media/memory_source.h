#pragma once

// A media reader's source over bytes in memory, as the library's own streams would hand them over; it can be made
// to fail its reads from a given position on.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/media/media_reader.h"
#include "support/files.h"

namespace platform::media {

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(test::Bytes bytes, int64_t failAfter = -1) : bytes_{std::move(bytes)}, failAfter_{failAfter} {}

  int64_t Read(std::span<std::byte> into) override {
    if (failAfter_ >= 0 && position_ >= failAfter_) return -1;
    const size_t count = std::min(into.size(), bytes_.size() - size_t(position_));
    if (count == 0) return 0;
    std::memcpy(into.data(), bytes_.data() + position_, count);
    position_ += int64_t(count);
    return int64_t(count);
  }
  bool Seek(int64_t position) override {
    if (position < 0 || position > int64_t(bytes_.size())) return false;
    position_ = position;
    return true;
  }
  int64_t Size() override { return int64_t(bytes_.size()); }

 private:
  test::Bytes bytes_;
  int64_t position_ = 0;
  int64_t failAfter_;
};

}  // namespace platform::media
