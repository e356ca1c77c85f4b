/*
 * Collects values in one growing byte vector. The typed calls and `Text` all pass through `Bytes`,
 * so call order alone sets the layout and no padding is added.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ReZev {

/// Builds a file in memory, field by field and little-endian: the counterpart of `ByteReader`.
class ByteWriter {
 public:
  [[nodiscard]] size_t Size() const { return bytes_.size(); }
  // Borrowed from the vector: a later append may reallocate and leave the span dangling.
  [[nodiscard]] std::span<const std::byte> View() const { return bytes_; }
  // Leaves the writer empty, so the next append starts at position 0.
  [[nodiscard]] std::vector<std::byte> Take() { return std::exchange(bytes_, {}); }

  void Bytes(std::span<const std::byte> bytes);
  void Text(std::string_view text) { Bytes(std::as_bytes(std::span{text})); }
  void Zeros(size_t count);

  // The type sets the field width: a `uint16_t` of 0x1234 adds the bytes 34 12.
  template <class Number>
  requires std::is_arithmetic_v<Number> || std::is_enum_v<Number>
  void Write(Number value) { Bytes(std::as_bytes(std::span{&value, 1})); }

  void U8(uint8_t value) { Write(value); }
  void U16(uint16_t value) { Write(value); }
  void U32(uint32_t value) { Write(value); }
  void U64(uint64_t value) { Write(value); }
  void I32(int32_t value) { Write(value); }
  void F32(float value) { Write(value); }

 private:
  std::vector<std::byte> bytes_;
};

}  // namespace ReZev
