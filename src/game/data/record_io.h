#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "library/base/byte_reader.h"
#include "library/base/byte_writer.h"

// Every data record has one `Transfer(io, record)` that lists its fields in file order. The reader and the writer
// below both walk that list, so a file written by the builder is read back field for field.
//
// In the file, a number is little-endian at its own width, a text is a 32-bit byte count and the UTF-8 bytes, and a
// list is a 32-bit count followed by its elements.

/// Fills records from untrusted bytes. A read that does not fit fails the reader, after which every field reads as
/// zero or empty and every list as empty, so a parser runs to its end and asks `Ok` once.
class RecordReader {
 public:
  static constexpr bool kReading = true;
  explicit RecordReader(ReZev::ByteReader& in) : in_{in} {}

  [[nodiscard]] bool Ok() const { return in_.Ok(); }
  void Fail() { in_.Fail(); }
  [[nodiscard]] ReZev::ByteReader& Bytes() { return in_; }

  template <class Number>
  requires std::is_arithmetic_v<Number> &&(!std::is_same_v<Number, bool>)void operator()(Number& value) {
    value = in_.Read<Number>();
  }

  void operator()(std::string& text) {
    const uint32_t size = in_.U32();
    text.assign(in_.Text(size));
  }

  /// A number takes its width and every text or record at least four bytes (each starts with a count or a number),
  /// so a damaged count fails before anything is allocated.
  template <class Element>
  void operator()(std::vector<Element>& list) {
    constexpr size_t kMinimumElementSize = std::is_arithmetic_v<Element> ? sizeof(Element) : sizeof(uint32_t);
    list.clear();
    list.resize(in_.Count(kMinimumElementSize));
    for (auto& element : list) {
      if (!in_.Ok()) break;
      (*this)(element);
    }
    if (!in_.Ok()) list.clear();
  }

  template <class Record>
  requires requires(RecordReader& io, Record& record) { Transfer(io, record); }
  void operator()(Record& record) { Transfer(*this, record); }

 private:
  ReZev::ByteReader& in_;
};

/// Writes records in the layout `RecordReader` reads.
class RecordWriter {
 public:
  static constexpr bool kReading = false;
  explicit RecordWriter(ReZev::ByteWriter& out) : out_{out} {}

  [[nodiscard]] ReZev::ByteWriter& Bytes() { return out_; }

  template <class Number>
  requires std::is_arithmetic_v<Number> &&(!std::is_same_v<Number, bool>)void operator()(const Number& value) {
    out_.Write(value);
  }

  void operator()(const std::string& text) {
    out_.U32(static_cast<uint32_t>(text.size()));
    out_.Text(text);
  }

  template <class Element>
  void operator()(const std::vector<Element>& list) {
    out_.U32(static_cast<uint32_t>(list.size()));
    for (const auto& element : list) (*this)(element);
  }

  template <class Record>
  requires requires(RecordWriter& io, Record& record) { Transfer(io, record); }
  void operator()(const Record& record) { Transfer(*this, const_cast<Record&>(record)); }

 private:
  ReZev::ByteWriter& out_;
};
