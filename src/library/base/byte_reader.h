#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace ReZev {

static_assert(std::endian::native == std::endian::little, "Numbers are copied to and from files as they lie.");

/// A cursor over untrusted bytes. A read that does not fit yields zero or an empty span and fails the reader for
/// good, so a parser reads on without checks and asks `Ok` once at its end.
class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const std::byte> bytes) : bytes_{bytes} {}

  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] size_t Size() const { return bytes_.size(); }
  [[nodiscard]] size_t Position() const { return position_; }
  [[nodiscard]] size_t Remaining() const { return bytes_.size() - position_; }

  /// For a parser that finds a value it cannot accept.
  void Fail() {
    ok_ = false;
    position_ = bytes_.size();
  }

  void Seek(uint64_t position) {
    if (!ok_ || position > bytes_.size()) return Fail();
    position_ = position;
  }

  void Skip(uint64_t count) { (void)Bytes(count); }  // A short source shows in Ok().

  /// The next `count` bytes, borrowed from the source.
  [[nodiscard]] std::span<const std::byte> Bytes(uint64_t count) {
    if (count > Remaining()) {
      Fail();
      return {};
    }
    position_ += count;
    return bytes_.subspan(position_ - count, count);
  }

  [[nodiscard]] std::span<const std::byte> Rest() { return Bytes(Remaining()); }

  [[nodiscard]] std::string_view Text(uint64_t count) {
    const auto bytes = Bytes(count);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  /// A little-endian integer, enumerator or floating-point number.
  template <class Number>
  requires(std::is_arithmetic_v<Number> || std::is_enum_v<Number>) && (!std::is_same_v<Number, bool>)
                                                                          [[nodiscard]] Number Read() {
    Number value{};
    if (const auto bytes = Bytes(sizeof value); !bytes.empty()) std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  }

  [[nodiscard]] uint8_t U8() { return Read<uint8_t>(); }
  [[nodiscard]] uint16_t U16() { return Read<uint16_t>(); }
  [[nodiscard]] uint32_t U32() { return Read<uint32_t>(); }
  [[nodiscard]] uint64_t U64() { return Read<uint64_t>(); }
  [[nodiscard]] int8_t I8() { return Read<int8_t>(); }
  [[nodiscard]] int16_t I16() { return Read<int16_t>(); }
  [[nodiscard]] int32_t I32() { return Read<int32_t>(); }
  [[nodiscard]] int64_t I64() { return Read<int64_t>(); }
  [[nodiscard]] float F32() { return Read<float>(); }
  [[nodiscard]] uint16_t BigEndianU16() { return __builtin_bswap16(U16()); }
  [[nodiscard]] uint32_t BigEndianU32() { return __builtin_bswap32(U32()); }

  /// A 32-bit count of records, each of at least `record_size` bytes. Fails when the rest cannot hold that many.
  [[nodiscard]] size_t Count(size_t record_size) {
    const uint64_t count = U32();
    if (count * record_size <= Remaining()) return count;
    Fail();
    return 0;
  }

 private:
  std::span<const std::byte> bytes_;
  size_t position_ = 0;
  bool ok_ = true;
};

}  // namespace ReZev
