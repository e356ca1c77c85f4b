#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "library/base/byte_reader.h"
#include "library/base/memory.h"
#include "library/file/stream.h"

namespace ReZev {

/// The largest image a decoder makes, 8192 x 8192 in 32-bit colour: far beyond any picture a game ships, and small
/// enough that a damaged header cannot claim the whole memory.
constexpr int64_t kMaxDecodedImageBytes = int64_t{1} << 28;

/// The whole data of a loader's source. The bytes of a memory stream (told by its Read operation) are used in
/// place; any other stream is read once into a buffer of our own.
class LoaderInput {
 public:
  explicit LoaderInput(StreamSource* source);
  std::span<const std::byte> Bytes() const { return bytes_; }
  bool InPlace() const { return in_place_; }

 private:
  std::vector<std::byte> owned_;
  std::span<const std::byte> bytes_;
  bool in_place_ = false;
};

/// An allocation that is freed unless it is handed over.
class OwnedPixels {
 public:
  OwnedPixels() = default;
  explicit OwnedPixels(size_t size, bool zero = true)
      : pixels_{static_cast<uint8_t*>(zero ? MemAllocZero(size ? size : 1) : MemAlloc(size ? size : 1))} {}
  ~OwnedPixels() { MemFree(pixels_); }
  OwnedPixels(const OwnedPixels&) = delete;
  OwnedPixels& operator=(const OwnedPixels&) = delete;
  OwnedPixels& operator=(OwnedPixels&& other) noexcept {
    std::swap(pixels_, other.pixels_);
    return *this;
  }
  uint8_t* get() const { return pixels_; }
  explicit operator bool() const { return pixels_ != nullptr; }
  void* release() { return std::exchange(pixels_, nullptr); }

 private:
  uint8_t* pixels_ = nullptr;
};

/// Copies `out.size()` bytes as a stream's short final read does: fails only when nothing is left; whatever the
/// data does not reach is zero.
bool ReadPartial(ByteReader& in, std::span<std::byte> out);

}  // namespace ReZev
