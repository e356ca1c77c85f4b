#include "library/archive/archive_format.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "library/archive/archive_decode.h"
#include "library/base/byte_reader.h"
#include "library/text/char_code.h"

namespace ReZev {
namespace {

constexpr size_t kShortKeyString = 4;

[[nodiscard]] bool IsShiftJisLead(uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The code unit at `text` as a number, in the code page's unit size and byte order.
[[nodiscard]] uint32_t UnitAt(std::span<const uint8_t> text, int code_page) {
  switch (code_page) {
    case kCharCodeUtf16Le:
      return text.size() >= 2 ? text[0] | text[1] << 8 : text[0];
    case kCharCodeUtf16Be:
      return text.size() >= 2 ? text[0] << 8 | text[1] : text[0];
    case kCharCodeUtf32Le:
      return text.size() >= 4 ? uint32_t{text[0]} | text[1] << 8 | text[2] << 16 | uint32_t{text[3]} << 24 : text[0];
    case kCharCodeUtf32Be:
      return text.size() >= 4 ? uint32_t{text[0]} << 24 | text[1] << 16 | text[2] << 8 | text[3] : text[0];
    default:
      return text[0];
  }
}

// The key laid out over a run that is a whole number of keys and of vector widths, so that the loop over it
// vectorises. Wider vectors gain nothing here: the pass is bound by the memory it streams through.
constexpr size_t kXorRun = kArchiveKeySize * 32;

// The pattern is copied in, so that the compiler knows the data cannot overwrite it.
void XorRuns(uint8_t* data, size_t size, const uint8_t* key_run) {
  std::array<uint8_t, kXorRun> pattern;
  std::memcpy(pattern.data(), key_run, kXorRun);
  for (size_t i = 0; i < size; i += kXorRun) {
    for (size_t k = 0; k < kXorRun; ++k) data[i + k] ^= pattern[k];
  }
}

}  // namespace

bool ParseArchiveHeader(std::span<const uint8_t> bytes, ArchiveHeader& header) {
  ByteReader in{std::as_bytes(bytes)};
  header.magic = in.U16();
  header.version = in.U16();
  header.directory_size = in.U32();
  header.data_start = in.U64();
  header.directory_position = in.U64();
  header.file_table_offset = in.U64();
  header.directory_table_offset = in.U64();
  header.code_page = in.U32();
  header.flags = in.U32();
  header.huffman_part_kb = in.U8();
  in.Skip(15);
  return in.Ok() && header.magic == kArchiveMagic && header.version == kArchiveVersion;
}

int ValidArchiveCodePage(uint32_t code_page) {
  switch (code_page) {
    case kCharCodeShiftJis:
    case kCharCodeGb2312:
    case kCharCodeUhc:
    case kCharCodeBig5:
    case kCharCodeUtf16Le:
    case kCharCodeUtf16Be:
    case kCharCodeWindows1252:
    case kCharCodeIso8859_15:
    case kCharCodeUtf32Le:
    case kCharCodeUtf32Be:
    case kCharCodeUtf8:
      return static_cast<int>(code_page);
    default:
      return kCharCodeShiftJis;
  }
}

size_t ArchiveCodeUnitSize(int code_page) {
  if (code_page == kCharCodeUtf16Le || code_page == kCharCodeUtf16Be) return 2;
  if (code_page == kCharCodeUtf32Le || code_page == kCharCodeUtf32Be) return 4;
  return 1;
}

size_t ArchiveCharLength(std::span<const uint8_t> text, int code_page) {
  size_t length = ArchiveCodeUnitSize(code_page);
  switch (code_page) {
    case kCharCodeShiftJis:
      length = IsShiftJisLead(text[0]) ? 2 : 1;
      break;
    case kCharCodeGb2312:
    case kCharCodeUhc:
    case kCharCodeBig5:
      length = text[0] >= 0x81 && text[0] <= 0xFE ? 2 : 1;
      break;
    case kCharCodeUtf16Le:
    case kCharCodeUtf16Be: {
      const uint32_t unit = UnitAt(text, code_page);
      if (unit >= 0xD800 && unit < 0xDC00) length = 4;
      break;
    }
    default:
      break;
  }
  return std::min(length, text.size());
}

bool IsArchiveUnit(std::span<const uint8_t> text, int code_page, char c) {
  return text.size() >= ArchiveCodeUnitSize(code_page) && UnitAt(text, code_page) == static_cast<uint8_t>(c);
}

size_t ArchiveAsciiByte(int code_page) {
  const bool big_endian = code_page == kCharCodeUtf16Be || code_page == kCharCodeUtf32Be;
  return big_endian ? ArchiveCodeUnitSize(code_page) - 1 : 0;
}

bool IsArchiveSeparator(std::span<const uint8_t> text, int code_page, bool colon) {
  return IsArchiveUnit(text, code_page, '\\') || IsArchiveUnit(text, code_page, '/') ||
         (colon && IsArchiveUnit(text, code_page, ':'));
}

void UpperCaseArchiveText(std::span<uint8_t> text, int code_page) {
  const size_t unit_size = ArchiveCodeUnitSize(code_page);
  size_t at = 0;
  while (at < text.size()) {
    const auto rest = text.subspan(at);
    const size_t length = ArchiveCharLength(rest, code_page);
    if (length == unit_size) {
      const uint32_t unit = UnitAt(rest, code_page);
      if (unit >= 'a' && unit <= 'z') rest[ArchiveAsciiByte(code_page)] -= 'a' - 'A';
    }
    at += length;
  }
}

ArchiveNameKey MakeArchiveNameKey(std::span<const uint8_t> component, int code_page) {
  ArchiveNameKey key;
  size_t at = 0;
  while (at < component.size()) {
    const auto rest = component.subspan(at);
    if (UnitAt(rest, code_page) == 0 || IsArchiveSeparator(rest, code_page)) break;
    at += ArchiveCharLength(rest, code_page);
  }
  key.bytes.assign(component.begin(), component.begin() + static_cast<ptrdiff_t>(at));
  UpperCaseArchiveText(key.bytes, code_page);
  for (const uint8_t byte : key.bytes) key.check = static_cast<uint16_t>(key.check + byte);
  key.bytes.resize((key.bytes.size() + 4) / 4 * 4, 0);
  key.units = static_cast<uint16_t>(key.bytes.size() / 4);
  return key;
}

ArchiveKey MakeArchiveKey(std::span<const uint8_t> key_string) {
  std::basic_string<uint8_t> joined{key_string.begin(), key_string.end()};
  if (joined.size() < kShortKeyString) joined.append(kDefaultArchiveKeyString.begin(), kDefaultArchiveKeyString.end());
  std::basic_string<uint8_t> even, odd;
  for (size_t i = 0; i < joined.size(); ++i) (i % 2 ? odd : even).push_back(joined[i]);
  const uint32_t c1 = ComputeCRC32(even);
  const uint32_t c2 = ComputeCRC32(odd);
  return {static_cast<uint8_t>(c1),       static_cast<uint8_t>(c1 >> 8), static_cast<uint8_t>(c1 >> 16),
          static_cast<uint8_t>(c1 >> 24), static_cast<uint8_t>(c2),      static_cast<uint8_t>(c2 >> 8),
          static_cast<uint8_t>(c2 >> 16)};
}

void XorArchiveData(std::span<uint8_t> data, uint64_t position, const ArchiveKey& key) {
  std::array<uint8_t, kXorRun> pattern;
  const size_t phase = position % kArchiveKeySize;
  for (size_t i = 0; i < kXorRun; ++i) pattern[i] = key[(phase + i) % kArchiveKeySize];
  const size_t whole = data.size() / kXorRun * kXorRun;
  XorRuns(data.data(), whole, pattern.data());
  for (size_t i = whole, k = 0; i < data.size(); ++i, ++k) data[i] ^= pattern[k];
}

}  // namespace ReZev
