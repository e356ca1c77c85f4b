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
  [[nodiscard]] std::span<const std::byte> Bytes() const { return bytes_; }
  [[nodiscard]] bool InPlace() const { return in_place_; }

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
  [[nodiscard]] uint8_t* get() const { return pixels_; }
  explicit operator bool() const { return pixels_ != nullptr; }
  [[nodiscard]] void* release() { return std::exchange(pixels_, nullptr); }

 private:
  uint8_t* pixels_ = nullptr;
};

/// Whether `available` bytes of uncompressed pixel data can stand for `rows` rows of `row_bytes`: a file may be cut
/// inside its last row (what is missing there is black), but not by whole rows, so that a few header bytes never
/// make a decoder allocate what the file cannot hold.
[[nodiscard]] inline bool HoldsAllButTheLastRow(size_t available, uint64_t row_bytes, uint64_t rows) {
  return rows == 0 || available > row_bytes * (rows - 1);
}

/// Whether `available` bytes of uncompressed pixel data, cut short, may stand for `needed` bytes of pixels: a cut
/// file is decoded from what there is, the rest black, but its pixels outgrow their data no more than run-length
/// packets could (128 samples for a head byte and one sample), so that a few header bytes never allocate a picture.
[[nodiscard]] inline bool CutDataCanStandFor(size_t available, uint64_t needed) {
  constexpr uint64_t kMostSamplesPerByte = 128;
  return available > 0 && (needed + kMostSamplesPerByte - 1) / kMostSamplesPerByte <= available;
}

/// Whether `packed` bytes of deflate data can unpack to `unpacked` bytes: at best one byte brings 1,032 (a 258-byte
/// match in two one-bit codes).
[[nodiscard]] inline bool DeflateCanHold(uint64_t packed, uint64_t unpacked) { return unpacked <= (packed + 1) * 1032; }

/// False when a chunk of a PNG file, up to IEND, claims more bytes than follow it: libpng would take a buffer of
/// the claimed length before finding out.
[[nodiscard]] bool PngChunksLieInTheFile(std::span<const std::byte> file);

/// False when the image data of a PNG file is too short to unpack to the pixels its header claims, interlaced or
/// not; true when that cannot be told (no header), leaving the refusal to the decoder.
[[nodiscard]] bool PngImageDataCanFill(std::span<const std::byte> file);

/// Copies `out.size()` bytes as a stream's short final read does: fails only when nothing is left; whatever the
/// data does not reach is zero.
[[nodiscard]] bool ReadPartial(ByteReader& in, std::span<std::byte> out);

}  // namespace ReZev
