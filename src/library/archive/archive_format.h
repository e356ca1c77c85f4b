#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ReZev {

// The archive file: a 64-byte header, each file's stored bytes, and the directory block last. All integers are
// little-endian; a 64-bit field of all ones means "none".

constexpr uint16_t kArchiveMagic = 0x5844;  // The bytes 0x44, 0x58.
constexpr uint16_t kArchiveVersion = 8;
constexpr size_t kArchiveHeaderSize = 64;
constexpr size_t kArchiveFileEntrySize = 72;
constexpr size_t kArchiveDirEntrySize = 32;
constexpr uint64_t kArchiveNone = ~uint64_t{0};
constexpr uint32_t kArchiveFlagNotEncrypted = 1;
constexpr uint32_t kArchiveFlagDirectoryUnpacked = 2;
constexpr uint8_t kArchiveHuffmanWholeData = 255;
constexpr uint64_t kArchiveAttributeDirectory = 0x10;
constexpr size_t kArchiveKeySize = 7;
constexpr size_t kArchiveKeyStringMax = 63;
constexpr size_t kArchiveFileKeyStringMax = 2040;

/// The key string used when the program sets none.
inline constexpr std::string_view kDefaultArchiveKeyString = "QTMPRWUK";

struct ArchiveHeader {
  uint16_t magic;
  uint16_t version;
  uint32_t directory_size;  // Unpacked.
  uint64_t data_start;
  uint64_t directory_position;
  uint64_t file_table_offset;
  uint64_t directory_table_offset;
  uint32_t code_page;
  uint32_t flags;
  uint8_t huffman_part_kb;
};

/// False when the bytes are short, the magic is wrong or the version is not 8.
[[nodiscard]] bool ParseArchiveHeader(std::span<const uint8_t> bytes, ArchiveHeader& header);

/// The code pages names may be in; any other is read as Shift-JIS.
[[nodiscard]] int ValidArchiveCodePage(uint32_t code_page);

/// Bytes of one character starting at `text`, in the code page; at least 1, at most what is left.
[[nodiscard]] size_t ArchiveCharLength(std::span<const uint8_t> text, int code_page);
/// Bytes per code unit: 2 for UTF-16, 4 for UTF-32, else 1.
[[nodiscard]] size_t ArchiveCodeUnitSize(int code_page);
/// Whether `text` starts with a whole code unit that is the ASCII character `c`.
[[nodiscard]] bool IsArchiveUnit(std::span<const uint8_t> text, int code_page, char c);
/// Where an ASCII character's byte lies within a code unit: the last byte of a big-endian one, else the first.
[[nodiscard]] size_t ArchiveAsciiByte(int code_page);
/// Whether the character at `text` is "\" or "/" (or, with `colon`, ":").
[[nodiscard]] bool IsArchiveSeparator(std::span<const uint8_t> text, int code_page, bool colon = false);
/// Upper-cases the ASCII letters of `text` in place, stepping character by character in the code page.
void UpperCaseArchiveText(std::span<uint8_t> text, int code_page);

/// The form every name is compared in: ASCII letters upper-cased, zero-padded to whole 4-byte units.
struct ArchiveNameKey {
  uint16_t units = 0;  // n
  uint16_t check = 0;
  std::vector<uint8_t> bytes;  // 4n bytes.
};
/// One path component, up to its end or a separator.
[[nodiscard]] ArchiveNameKey MakeArchiveNameKey(std::span<const uint8_t> component, int code_page);

using ArchiveKey = std::array<uint8_t, kArchiveKeySize>;

/// Strings shorter than 4 bytes are lengthened by the default key string.
[[nodiscard]] ArchiveKey MakeArchiveKey(std::span<const uint8_t> key_string);

/// Byte i is XORed with key[(position + i) mod 7]; applying it twice restores the data.
void XorArchiveData(std::span<uint8_t> data, uint64_t position, const ArchiveKey& key);

}  // namespace ReZev
