#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "library/archive/archive_format.h"
#include "library/file/stream.h"
#include "library/file/tracked.h"

namespace ReZev {

struct FILEFINDINFO;

/// The key string of archives opened without one; null restores the built-in "QTMPRWUK".
void SetArchiveDefaultKeyString(const char* key_string);
[[nodiscard]] const char* GetArchiveDefaultKeyString();

/// One file or directory of the archive, checked against the directory block when the archive was opened.
struct ArchiveEntry {
  std::span<const uint8_t> upper_name;  // The 4n-byte comparison copy.
  uint16_t units;
  uint16_t check;
  std::span<const uint8_t> name;  // As written, without its terminator.
  uint64_t attributes;
  uint64_t creation_time;
  uint64_t last_write_time;
  uint64_t data_offset;
  uint64_t size;
  uint64_t lz_size;       // kArchiveNone when not LZ-coded.
  uint64_t huffman_size;  // kArchiveNone when not Huffman-coded.
  int32_t directory;      // The entry's own directory, -1 for a file.

  [[nodiscard]] bool IsDirectory() const { return directory >= 0; }
};

struct ArchiveDirectory {
  int32_t own_entry;  // -1 for the root.
  int32_t parent;     // -1 for the root.
  uint32_t first;     // Index of the first entry in `ArchiveReader::entries`.
  uint32_t count;
};

/// The layout of one file's stored bytes (see the archive format).
struct ArchiveStoredLayout {
  uint64_t huffman_input;  // S, or L with LZ.
  uint64_t part;           // P, or 0 when the Huffman block is whole.
  bool split;
  uint64_t stored;  // Bytes in the archive.
};

/// One opened archive: from a file whose data is read on demand, or as a whole image in memory.
struct ArchiveReader {
  ArchiveHeader header{};
  int code_page = 0;
  StreamHandle file = 0;  // The archive file's plain stream, in file mode.
  uint8_t* image = nullptr;
  uint8_t* directory_block = nullptr;
  uint64_t directory_size = 0;
  TrackedVector<ArchiveEntry> entries;
  TrackedVector<ArchiveDirectory> directories;  // The root is 0.
  int32_t current_directory = 0;
  char16_t path[1024] = {};
  std::string native_path;  // The file that `path` names here, found once for the streams that read it.
  bool not_encrypted = false;
  ArchiveKey key{};
  char key_string[kArchiveKeyStringMax + 1] = {};
  size_t key_string_length = 0;
  bool whole_image = false;
  bool image_from_caller = false;
  uint64_t image_size = 0;
  uint64_t archive_size = 0;  // Of the file or the image.
  bool copy = false;
  bool decrypt_on_read = false;
  uint8_t* caller_image = nullptr;
  bool open_pending = false;
  StreamHandle pending_file = 0;
};

void InitArchiveReader(ArchiveReader& reader);
/// Null key string: the default. Each open returns 0, or -1 with nothing left open or allocated.
[[nodiscard]] int OpenArchiveFromFile(ArchiveReader& reader, const char16_t* path, const char* key_string);
/// Reads the whole file into memory; with `async` the decryption waits for the first use.
[[nodiscard]] int OpenArchiveFromFileToMemory(ArchiveReader& reader, const char16_t* path, const char* key_string,
                                              int async);
/// Names are always compared as Shift-JIS here. Without `copy` and `decrypt_on_read` the caller's image is
/// decrypted in place and restored at close.
[[nodiscard]] int OpenArchiveFromMemory(ArchiveReader& reader, void* image, uint64_t image_size, int copy,
                                        int decrypt_on_read, const char* key_string, const char16_t* path);
void CloseArchiveReader(ArchiveReader& reader);
/// 1 when no open is pending, completing one whose read has finished.
[[nodiscard]] int ArchiveReaderIdleCheck(ArchiveReader& reader);
[[nodiscard]] const void* GetArchiveMemoryImage(ArchiveReader& reader);
/// `path` (`units` code units of `char_code`, or up to its terminator when negative) in the archive's name code,
/// without a terminator. False when a character cannot be written in that code: left out or replaced, the path
/// would name another entry.
[[nodiscard]] bool ToArchiveNameCode(const ArchiveReader& reader, const void* path, int units, int char_code,
                                     TrackedVector<uint8_t>& name);
/// Where a file's stored bytes start in the archive, and its size. -1 when there is no such file.
[[nodiscard]] int GetArchiveFileLocation(ArchiveReader& reader, int char_code, const void* path, uint32_t* position,
                                         uint32_t* size);
/// A file (never a directory) by its path in the name code page, with the index of the directory that holds it.
[[nodiscard]] int32_t FindArchiveFileEntry(ArchiveReader& reader, std::span<const uint8_t> path, int32_t* directory);

struct ArchiveFindState {
  ArchiveReader* reader;
  TrackedVector<uint8_t> pattern;  // Upper-cased.
  int32_t directory;
  uint32_t next;
};
/// Null when nothing matches; the caller deletes the state with `ArchiveFindClose`.
[[nodiscard]] ArchiveFindState* ArchiveFindFirst(ArchiveReader& reader, std::span<const uint8_t> pattern,
                                                 FILEFINDINFO* info);
/// 0, or -1 when no further candidate matches. Leaves `next` on the match.
[[nodiscard]] int ArchiveFindNextEntry(ArchiveFindState& find, FILEFINDINFO* info);
void ArchiveFindClose(ArchiveFindState* find);

/// "?" any one character, "*" any run (backtracking), character by character in the code page.
[[nodiscard]] bool MatchArchiveWildcard(std::span<const uint8_t> name, std::span<const uint8_t> pattern, int code_page);

/// XORs every file's stored bytes of a whole image with its own key, once.
void DecryptArchiveImage(ArchiveReader& reader);

[[nodiscard]] ArchiveStoredLayout GetArchiveStoredLayout(const ArchiveReader& reader, const ArchiveEntry& entry);
/// The key string of one file: the archive's key string, then the upper-cased names of the file and of each
/// folder that holds it, innermost first, the root left out; at most 2040 bytes. Returns its length.
[[nodiscard]] size_t MakeArchiveFileKeyString(const ArchiveReader& reader, int32_t directory, const ArchiveEntry& entry,
                                              std::span<uint8_t, kArchiveFileKeyStringMax> joined);
/// `MakeArchiveKey` of that string.
[[nodiscard]] ArchiveKey MakeArchiveFileKey(const ArchiveReader& reader, int32_t directory, const ArchiveEntry& entry);
/// Reads `buffer.size()` bytes as one element and un-XORs them at `position` when a key is given. The bytes read.
[[nodiscard]] uint64_t ReadAndXorArchiveData(std::span<uint8_t> buffer, StreamHandle file, const ArchiveKey* key,
                                             uint64_t position);

}  // namespace ReZev
