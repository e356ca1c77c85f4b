#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Saves from this version on store marker blocks with their length byte.
inline constexpr int16_t kThreeByteMarkerVersion = 125;
/// The save format version that saves are written with now.
constexpr int16_t kSaveFormatVersion = 138;

/// The byte stream that every saved record writes itself to and reads itself from, little-endian.
///
/// Writing takes two passes over the same writers: with `count_only` set they only advance `position`, so the
/// first pass measures the save; `BeginWritePass` then sizes the buffer and the second pass fills it. Reading is
/// bounded: a value that needs more bytes than are left sets `read_error`, yields zero or empty text, and every read
/// after it does the same, so a section reader reads on and checks the flag once at its end.
class SaveStream {
 public:
  std::vector<std::byte> buffer;
  size_t position = 0;
  /// The bytes that may be read; the end of the written save after a write pass.
  size_t size = 0;
  bool count_only = false;
  /// The width in bytes of the last value written or read.
  size_t last_width = 0;
  /// The texts of the save being read are UTF-8; when not, they are in the game's own code page.
  bool utf8 = true;
  /// The format version of the save being read.
  int16_t version = kSaveFormatVersion;
  bool read_error = false;

  /// Starts the measuring pass.
  void BeginCountPass();
  /// Starts the writing pass over a buffer of the size that the measuring pass reached.
  void BeginWritePass();
  /// Starts reading `bytes` of a save of the given version.
  void BeginRead(std::vector<std::byte> bytes, int16_t file_version, bool texts_are_utf8);

  void WriteBytes(const void* data, size_t count);
  void WriteI8(int8_t value) { WriteBytes(&value, sizeof value); }
  void WriteU8(uint8_t value) { WriteBytes(&value, sizeof value); }
  void WriteI16(int16_t value) { WriteBytes(&value, sizeof value); }
  void WriteI32(int32_t value) { WriteBytes(&value, sizeof value); }
  void WriteU32(uint32_t value) { WriteBytes(&value, sizeof value); }
  void WriteF32(float value) { WriteBytes(&value, sizeof value); }
  /// A 32-bit byte count, then the UTF-8 bytes with no terminator.
  void WriteText(std::string_view text);
  void WriteI32List(const std::vector<int32_t>& values);
  void WriteTextList(const std::vector<std::string>& texts);

  /// False (and `read_error` set) when fewer than `count` bytes are left; `out` is then zeroed.
  [[nodiscard]] bool ReadBytes(void* out, size_t count);
  [[nodiscard]] int8_t ReadI8() { return Read<int8_t>(); }
  [[nodiscard]] uint8_t ReadU8() { return Read<uint8_t>(); }
  [[nodiscard]] int16_t ReadI16() { return Read<int16_t>(); }
  [[nodiscard]] int32_t ReadI32() { return Read<int32_t>(); }
  [[nodiscard]] uint32_t ReadU32() { return Read<uint32_t>(); }
  [[nodiscard]] float ReadF32() { return Read<float>(); }
  /// Converted to UTF-8 when the save's texts are not, marker blocks kept byte for byte, and with old two-byte
  /// markers made three-byte ones in a save older than `kThreeByteMarkerVersion`. A length below zero or beyond
  /// the end is a read error.
  [[nodiscard]] std::string ReadText();
  /// A count checked against the bytes left, each element at least `element_size` bytes.
  [[nodiscard]] size_t ReadCount(size_t element_size);
  [[nodiscard]] std::vector<int32_t> ReadI32List();
  [[nodiscard]] std::vector<std::string> ReadTextList();

  [[nodiscard]] size_t Remaining() const { return position < size ? size - position : 0; }

 private:
  template <class Number>
  [[nodiscard]] Number Read() {
    Number value{};
    (void)ReadBytes(&value, sizeof value);  // A short read leaves 0 and the read-error flag, which callers check.
    return value;
  }
};

/// The one stream that the save manager and every section use.
extern SaveStream g_SaveStream;

/// Writes or reads one field through the stream, so that a record names its saved fields once for both
/// directions (see `Game_SystemState::Transfer`).
class SaveTransfer {
 public:
  SaveTransfer(SaveStream& stream, bool reading) : stream_{stream}, reading_{reading} {}
  [[nodiscard]] bool Reading() const { return reading_; }
  [[nodiscard]] SaveStream& Stream() { return stream_; }

  void I32(int32_t& value) { reading_ ? void(value = stream_.ReadI32()) : stream_.WriteI32(value); }
  void I16(int16_t& value) { reading_ ? void(value = stream_.ReadI16()) : stream_.WriteI16(value); }
  void U8(uint8_t& value) { reading_ ? void(value = stream_.ReadU8()) : stream_.WriteU8(value); }
  void F32(float& value) { reading_ ? void(value = stream_.ReadF32()) : stream_.WriteF32(value); }
  void Text(std::string& text) { reading_ ? void(text = stream_.ReadText()) : stream_.WriteText(text); }
  void I32List(std::vector<int32_t>& values) {
    reading_ ? void(values = stream_.ReadI32List()) : stream_.WriteI32List(values);
  }
  void TextList(std::vector<std::string>& texts) {
    reading_ ? void(texts = stream_.ReadTextList()) : stream_.WriteTextList(texts);
  }
  template <class Array>
  void I32Array(Array& values) {
    for (auto& value : values) I32(value);
  }
  template <class Array>
  void TextArray(Array& texts) {
    for (auto& text : texts) Text(text);
  }

 private:
  SaveStream& stream_;
  bool reading_;
};
