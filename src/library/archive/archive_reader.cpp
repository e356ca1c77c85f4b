#include "library/archive/archive_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>

#include "library/archive/archive_decode.h"
#include "library/base/byte_reader.h"
#include "library/base/traced_lock.h"
#include "library/file/find_info.h"
#include "library/file/plain_file.h"
#include "library/text/char_code.h"

namespace ReZev {
namespace {

constexpr size_t kPatternMax = 1536;
constexpr uint64_t kLargestRead = 1u << 30;
constexpr uint64_t kXorPiece = 1 << 20;  // Small enough to stay in the cache between the read and the XOR.

using Block = TrackedBlock;

[[nodiscard]] constexpr auto BuiltInKeyString() {
  std::array<char, kArchiveKeyStringMax + 1> text{};
  std::copy(kDefaultArchiveKeyString.begin(), kDefaultArchiveKeyString.end(), text.begin());
  return text;
}

constinit auto g_default_key_string = BuiltInKeyString();

[[nodiscard]] Block Allocate(uint64_t size) {
  if (size > SIZE_MAX / 2) return nullptr;
  return Block{static_cast<uint8_t*>(MemAlloc(std::max<uint64_t>(size, 1)))};
}

void TakeKeyString(ArchiveReader& reader, const char* key_string) {
  const std::string_view given{key_string ? key_string : g_default_key_string.data()};
  reader.key_string_length = std::min(given.size(), kArchiveKeyStringMax);
  std::memcpy(reader.key_string, given.data(), reader.key_string_length);
  reader.key_string[reader.key_string_length] = 0;
  reader.key = MakeArchiveKey({reinterpret_cast<const uint8_t*>(reader.key_string), reader.key_string_length});
}

void KeepPath(ArchiveReader& reader, const char16_t* path) {
  size_t i = 0;
  for (; path && path[i] && i + 1 < std::size(reader.path); ++i) reader.path[i] = path[i];
  reader.path[i] = 0;
}

// Packed: one Huffman block whose output is an LZ stream of the directory block.
[[nodiscard]] bool UnpackDirectory(ArchiveReader& reader, std::span<uint8_t> stored) {
  const auto& header = reader.header;
  const bool unpacked = header.flags & kArchiveFlagDirectoryUnpacked;
  // The block is allocated only once the bytes there are known to make it, whatever size the header claims.
  Block lz;
  std::span<uint8_t> lz_stream;
  if (unpacked) {
    if (stored.size() < header.directory_size) return false;
  } else {
    if (!reader.not_encrypted) XorArchiveData(stored, 0, reader.key);
    const int64_t lz_size = DecodeArchiveHuffman(stored, {});
    if (lz_size < 0) return false;
    lz = Allocate(static_cast<uint64_t>(lz_size));
    if (!lz) return false;
    lz_stream = {lz.get(), static_cast<size_t>(lz_size)};
    if (DecodeArchiveHuffman(stored, lz_stream) != lz_size) return false;
    if (DecodeArchiveLZ(lz_stream, {}) != int64_t{header.directory_size}) return false;
  }
  auto block = Allocate(header.directory_size);
  if (!block) return false;
  const std::span<uint8_t> out{block.get(), header.directory_size};
  if (unpacked) {
    std::memcpy(out.data(), stored.data(), out.size());
    if (!reader.not_encrypted) XorArchiveData(out, 0, reader.key);
  } else if (DecodeArchiveLZ(lz_stream, out) != int64_t{header.directory_size}) {
    return false;
  }
  reader.directory_block = block.release();
  reader.directory_size = header.directory_size;
  return true;
}

// Where the written names end. Entries may share a name record or point into the middle of another name, so each
// run of bytes measured is remembered with the terminator that ends it, and no byte of the block is scanned twice
// for the same alignment: the open takes time that grows with the block, not with the entries times the names.
class NameEnds {
 public:
  // The offset of the first all-zero code unit at or after `start`, stepping by `unit` bytes; none when the block
  // ends first.
  [[nodiscard]] std::optional<size_t> Find(std::span<const uint8_t> block, size_t start, size_t unit) {
    auto& runs = runs_[start % unit];
    auto next = runs.upper_bound(start);
    if (next != runs.begin()) {
      if (const auto known = std::prev(next); start <= known->second) return known->second;
    }
    const size_t stop = next == runs.end() ? block.size() : next->first;
    for (size_t at = start; at < stop; at += unit) {
      if (at + unit > block.size()) return std::nullopt;
      if (std::all_of(block.begin() + static_cast<ptrdiff_t>(at), block.begin() + static_cast<ptrdiff_t>(at + unit),
                      [](uint8_t b) { return b == 0; })) {
        runs.emplace(start, at);
        return at;
      }
    }
    if (next == runs.end()) return std::nullopt;
    const size_t end = next->second;  // The scan ran into a measured run: it ends where that one does.
    runs.erase(next);
    runs.emplace(start, end);
    return end;
  }

 private:
  using Runs = std::map<size_t, size_t, std::less<>, TrackedAllocator<std::pair<const size_t, size_t>>>;
  std::array<Runs, 4> runs_;  // Start to terminator, by the start's offset within a code unit.
};

// Builds the entry and directory indexes from the directory block, checking every offset and size against the
// block and the archive. A directory reached twice (a cycle or a shared subtree) fails the open.
class DirectoryIndexer {
 public:
  explicit DirectoryIndexer(ArchiveReader& reader)
      : reader_{reader}, block_{reader.directory_block, reader.directory_size} {}

  [[nodiscard]] bool Run() {
    try {
      return Index();
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

 private:
  [[nodiscard]] bool Index() {
    const auto& header = reader_.header;
    if (header.file_table_offset > block_.size() || header.directory_table_offset > block_.size()) return false;
    files_ = block_.subspan(header.file_table_offset);
    dirs_ = block_.subspan(header.directory_table_offset);
    reader_.entries.clear();
    reader_.directories.clear();
    // Hashed, so that an archive of many folders opens in time that grows with them, not with their square.
    std::unordered_set<uint64_t, std::hash<uint64_t>, std::equal_to<>, TrackedAllocator<uint64_t>> seen;
    TrackedVector<std::pair<int32_t, uint64_t>> pending{{-1, 0}};  // (entry that names it, offset)
    while (!pending.empty()) {
      const auto [own_entry, offset] = pending.back();
      pending.pop_back();
      if (!seen.insert(offset).second) return false;
      ByteReader in{std::as_bytes(dirs_)};
      in.Seek(offset);
      in.Skip(16);  // The directory's own entry and its parent: the walk knows both.
      const uint64_t count = in.U64();
      const uint64_t first = in.U64();
      if (!in.Ok() || first > files_.size() || count > (files_.size() - first) / kArchiveFileEntrySize) return false;
      // Each entry belongs to one directory, so no more can be listed than the table holds; directories that
      // share their entries would otherwise multiply them.
      if (reader_.entries.size() + count > files_.size() / kArchiveFileEntrySize) return false;
      const auto index = static_cast<int32_t>(reader_.directories.size());
      const int32_t parent = own_entry < 0 ? -1 : parent_of_entry_[static_cast<size_t>(own_entry)];
      reader_.directories.push_back(
          {own_entry, parent, static_cast<uint32_t>(reader_.entries.size()), static_cast<uint32_t>(count)});
      if (own_entry >= 0) reader_.entries[static_cast<size_t>(own_entry)].directory = index;
      for (uint64_t i = 0; i < count; ++i) {
        ArchiveEntry entry;
        if (!ReadEntry(first + i * kArchiveFileEntrySize, entry)) return false;
        const auto entry_index = static_cast<int32_t>(reader_.entries.size());
        if (entry.attributes & kArchiveAttributeDirectory) {
          pending.push_back({entry_index, entry.data_offset});
        } else if (!StoredBytesFit(entry)) {
          return false;
        }
        reader_.entries.push_back(entry);
        parent_of_entry_.push_back(index);
      }
    }
    return true;
  }

  [[nodiscard]] bool ReadEntry(uint64_t offset, ArchiveEntry& entry) {
    ByteReader in{std::as_bytes(files_)};
    in.Seek(offset);
    const uint64_t name_offset = in.U64();
    entry.attributes = in.U64();
    entry.creation_time = in.U64();
    in.Skip(8);  // Last access.
    entry.last_write_time = in.U64();
    entry.data_offset = in.U64();
    entry.size = in.U64();
    entry.lz_size = in.U64();
    entry.huffman_size = in.U64();
    entry.directory = -1;
    return in.Ok() && ReadName(name_offset, entry);
  }

  [[nodiscard]] bool ReadName(uint64_t offset, ArchiveEntry& entry) {
    ByteReader in{std::as_bytes(block_)};
    in.Seek(offset);
    entry.units = in.U16();
    entry.check = in.U16();
    const auto upper = in.Bytes(uint64_t{entry.units} * 4);
    if (!in.Ok()) return false;
    entry.upper_name = {reinterpret_cast<const uint8_t*>(upper.data()), upper.size()};
    const size_t start = in.Position();
    const auto end = name_ends_.Find(block_, start, ArchiveCodeUnitSize(reader_.code_page));
    if (!end) return false;  // No terminator inside the block.
    entry.name = block_.subspan(start, *end - start);
    return true;
  }

  [[nodiscard]] bool StoredBytesFit(const ArchiveEntry& entry) const {
    const auto layout = GetArchiveStoredLayout(reader_, entry);
    const uint64_t start = reader_.header.data_start;
    const uint64_t end = reader_.archive_size;
    if (entry.lz_size != kArchiveNone && entry.huffman_size == kArchiveNone && entry.lz_size < kArchiveLZHeaderSize) {
      return false;
    }
    return start <= end && entry.data_offset <= end - start && layout.stored <= end - start - entry.data_offset;
  }

  ArchiveReader& reader_;
  std::span<const uint8_t> block_;
  std::span<const uint8_t> files_;
  std::span<const uint8_t> dirs_;
  TrackedVector<int32_t> parent_of_entry_;
  NameEnds name_ends_;
};

// Header, key and directory from the bytes of a whole image.
[[nodiscard]] bool OpenImage(ArchiveReader& reader, std::span<uint8_t> image, bool forced_code_page) {
  if (!ParseArchiveHeader(image, reader.header)) return false;
  if (forced_code_page) {
    reader.header.code_page = 0;
    reader.code_page = kCharCodeShiftJis;
  } else {
    reader.code_page = ValidArchiveCodePage(reader.header.code_page);
  }
  reader.not_encrypted = (reader.header.flags & kArchiveFlagNotEncrypted) != 0;
  reader.archive_size = image.size();
  const uint64_t position = reader.header.directory_position;
  if (position > image.size()) return false;
  // The packed block is un-XORed in a scratch copy, so the image keeps its stored bytes.
  auto scratch = Allocate(image.size() - position);
  if (!scratch) return false;
  const std::span<uint8_t> stored{scratch.get(), static_cast<size_t>(image.size() - position)};
  std::memcpy(stored.data(), image.data() + position, stored.size());
  return UnpackDirectory(reader, stored) && DirectoryIndexer{reader}.Run();
}

void FreeOwned(ArchiveReader& reader) {
  MemFree(reader.directory_block);
  reader.directory_block = nullptr;
  // the file is let go either way
  if (reader.pending_file) (void)PlainFileClose(reader.pending_file);
  if (reader.file) (void)PlainFileClose(reader.file);
  if (reader.image && (!reader.image_from_caller || reader.copy)) MemFree(reader.image);
  InitArchiveReader(reader);
}

[[nodiscard]] bool IsOpen(const ArchiveReader& reader) { return reader.file || reader.image || reader.pending_file; }

void CompletePendingOpen(ArchiveReader& reader) {
  while (!ArchiveReaderIdleCheck(reader)) SleepMilliSeconds(0);
}

[[nodiscard]] bool NameMatches(const ArchiveEntry& entry, const ArchiveNameKey& key) {
  return entry.units == key.units && entry.check == key.check &&
         std::equal(entry.upper_name.begin(), entry.upper_name.end(), key.bytes.begin(), key.bytes.end());
}

[[nodiscard]] int32_t ArchiveEnterSubdir(const ArchiveReader& reader, int32_t directory,
                                         std::span<const uint8_t> component) {
  const auto key = MakeArchiveNameKey(component, reader.code_page);
  const auto& dir = reader.directories[static_cast<size_t>(directory)];
  for (uint32_t i = 0; i < dir.count; ++i) {
    const auto& entry = reader.entries[dir.first + i];
    if (entry.IsDirectory() && NameMatches(entry, key)) return entry.directory;
  }
  return -1;
}

// Splits at separators, stepping character by character in the code page.
[[nodiscard]] TrackedVector<std::span<const uint8_t>> SplitComponents(std::span<const uint8_t> path, int code_page,
                                                                      bool* leading_separator) {
  TrackedVector<std::span<const uint8_t>> parts;
  size_t start = 0, at = 0;
  *leading_separator = !path.empty() && IsArchiveSeparator(path, code_page);
  while (at < path.size()) {
    const auto rest = path.subspan(at);
    if (IsArchiveSeparator(rest, code_page)) {
      parts.push_back(path.subspan(start, at - start));
      at += ArchiveCodeUnitSize(code_page);
      start = at;
    } else {
      at += ArchiveCharLength(rest, code_page);
    }
  }
  parts.push_back(path.subspan(start));
  return parts;
}

[[nodiscard]] bool IsDots(std::span<const uint8_t> text, int code_page, int dots) {
  const size_t unit = ArchiveCodeUnitSize(code_page);
  if (text.size() != unit * static_cast<size_t>(dots)) return false;
  for (int i = 0; i < dots; ++i) {
    if (!IsArchiveUnit(text.subspan(unit * static_cast<size_t>(i)), code_page, '.')) return false;
  }
  return true;
}

// The directory a path leads to from `from`, or -1 at the first component that is not found.
[[nodiscard]] int32_t ArchiveChangeDir(const ArchiveReader& reader, int32_t from, std::span<const uint8_t> path) {
  const int code_page = reader.code_page;
  if (IsDots(path, code_page, 1)) return from;
  if (IsDots(path, code_page, 2)) return reader.directories[static_cast<size_t>(from)].parent;
  bool leading = false;
  const auto parts = SplitComponents(path, code_page, &leading);
  int32_t directory = leading ? 0 : from;
  for (size_t i = leading ? 1 : 0; i < parts.size(); ++i) {
    if (parts[i].empty()) {
      if (i + 1 == parts.size()) break;  // A trailing separator ends the walk.
      return -1;
    }
    directory = ArchiveEnterSubdir(reader, directory, parts[i]);
    if (directory < 0) return -1;
  }
  return directory;
}

// Splits at the last separator: the directory part (empty without one) and the last component.
void SplitLast(std::span<const uint8_t> path, int code_page, bool colon, std::span<const uint8_t>& directory,
               std::span<const uint8_t>& last, bool& has_directory) {
  size_t at = 0, cut = std::string_view::npos;
  while (at < path.size()) {
    const auto rest = path.subspan(at);
    if (IsArchiveSeparator(rest, code_page, colon)) {
      cut = at;
      at += ArchiveCodeUnitSize(code_page);
    } else {
      at += ArchiveCharLength(rest, code_page);
    }
  }
  has_directory = cut != std::string_view::npos;
  if (!has_directory) {
    directory = {};
    last = path;
    return;
  }
  // A separator at the start stands for the root itself.
  directory = cut == 0 ? path.first(ArchiveCodeUnitSize(code_page)) : path.first(cut);
  last = path.subspan(cut + ArchiveCodeUnitSize(code_page));
}

[[nodiscard]] TrackedVector<uint8_t> UpperCased(std::span<const uint8_t> text, int code_page) {
  TrackedVector<uint8_t> out{text.begin(), text.end()};
  UpperCaseArchiveText(out, code_page);
  return out;
}

// The upper-cased copy up to its terminator.
[[nodiscard]] std::span<const uint8_t> TrimmedUpperName(const ArchiveEntry& entry, int code_page) {
  const size_t unit = ArchiveCodeUnitSize(code_page);
  size_t length = 0;
  while (length + unit <= entry.upper_name.size() &&
         !std::all_of(entry.upper_name.begin() + static_cast<ptrdiff_t>(length),
                      entry.upper_name.begin() + static_cast<ptrdiff_t>(length + unit),
                      [](uint8_t b) { return b == 0; })) {
    length += unit;
  }
  return entry.upper_name.first(length);
}

void FillDotInfo(FILEFINDINFO& info, int dots) {
  info = {};
  info.name[0] = u'.';
  if (dots == 2) info.name[1] = u'.';
  info.directory = 1;
}

void FillEntryInfo(const ArchiveReader& reader, const ArchiveEntry& entry, FILEFINDINFO& info) {
  info = {};
  SetDefaultCharCodes();
  (void)ConvertCharCodeString(
      entry.name.data(), static_cast<int>(entry.name.size() / ArchiveCodeUnitSize(reader.code_page)), reader.code_page,
      info.name, sizeof info.name, GetWideCharCode());  // Cut to the name field, always terminated.
  info.directory = entry.IsDirectory() ? 1 : 0;
  info.size = static_cast<int64_t>(entry.size);
  FileTimeToDate(&entry.creation_time, &info.creation_time);
  FileTimeToDate(&entry.last_write_time, &info.last_write_time);
}

void XorAllFiles(ArchiveReader& reader) {
  // Every directory is listed once, so a flat pass over them reaches each file exactly once.
  for (size_t d = 0; d < reader.directories.size(); ++d) {
    const auto& dir = reader.directories[d];
    for (uint32_t i = 0; i < dir.count; ++i) {
      const auto& entry = reader.entries[dir.first + i];
      if (entry.IsDirectory()) continue;
      // By the stored length, not the size: an empty file stored compressed still has its stream header.
      const auto layout = GetArchiveStoredLayout(reader, entry);
      if (layout.stored == 0) continue;
      const auto key = MakeArchiveFileKey(reader, static_cast<int32_t>(d), entry);
      const uint64_t start = reader.header.data_start + entry.data_offset;
      XorArchiveData({reader.image + start, static_cast<size_t>(layout.stored)}, entry.size, key);
    }
  }
}

// Whether no two files' stored bytes overlap. Decrypting the image in place XORs each file's bytes with its own
// key: bytes that two files claim would be spoilt for both, and a directory of many such files would XOR the
// image over and over.
[[nodiscard]] bool StoredBytesApart(const ArchiveReader& reader) {
  try {
    TrackedVector<std::pair<uint64_t, uint64_t>> runs;  // Start and end within the data, as indexing checked them.
    for (const auto& entry : reader.entries) {
      if (entry.IsDirectory()) continue;
      const uint64_t stored = GetArchiveStoredLayout(reader, entry).stored;
      if (stored != 0) runs.emplace_back(entry.data_offset, entry.data_offset + stored);
    }
    std::sort(runs.begin(), runs.end());
    for (size_t i = 1; i < runs.size(); ++i) {
      if (runs[i].first < runs[i - 1].second) return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

[[nodiscard]] int64_t AsPlainSize(StreamHandle file) { return reinterpret_cast<const PlainFileStream*>(file)->size; }

}  // namespace

void SetArchiveDefaultKeyString(const char* key_string) {
  const std::string_view given = key_string ? std::string_view{key_string} : kDefaultArchiveKeyString;
  const size_t length = std::min(given.size(), kArchiveKeyStringMax);
  std::fill(g_default_key_string.begin(), g_default_key_string.end(), 0);
  std::copy_n(given.data(), length, g_default_key_string.begin());
}

const char* GetArchiveDefaultKeyString() { return g_default_key_string.data(); }

void InitArchiveReader(ArchiveReader& reader) { reader = ArchiveReader{}; }

ArchiveStoredLayout GetArchiveStoredLayout(const ArchiveReader& reader, const ArchiveEntry& entry) {
  ArchiveStoredLayout layout{};
  layout.huffman_input = entry.lz_size != kArchiveNone ? entry.lz_size : entry.size;
  if (entry.huffman_size == kArchiveNone) {
    layout.stored = layout.huffman_input;
    return layout;
  }
  const uint64_t part = uint64_t{reader.header.huffman_part_kb} * 1024;
  layout.split = reader.header.huffman_part_kb != kArchiveHuffmanWholeData && layout.huffman_input > 2 * part;
  layout.part = layout.split ? part : 0;
  layout.stored = entry.huffman_size;
  if (layout.split) {
    const uint64_t middle = layout.huffman_input - 2 * part;
    layout.stored = entry.huffman_size > kArchiveNone - middle ? kArchiveNone : entry.huffman_size + middle;
  }
  return layout;
}

size_t MakeArchiveFileKeyString(const ArchiveReader& reader, int32_t directory, const ArchiveEntry& entry,
                                std::span<uint8_t, kArchiveFileKeyStringMax> joined) {
  size_t length = std::min(reader.key_string_length, joined.size());
  std::memcpy(joined.data(), reader.key_string, length);
  auto append = [&](const ArchiveEntry& named) {
    const auto name = TrimmedUpperName(named, reader.code_page);
    const size_t count = std::min(name.size(), joined.size() - length);
    std::memcpy(joined.data() + length, name.data(), count);
    length += count;
  };
  append(entry);
  // The holding directory and its ancestors, innermost first, stopping before the root. Indexing refused cycles,
  // so the walk ends.
  for (int32_t at = directory; at > 0;) {
    const auto& dir = reader.directories[static_cast<size_t>(at)];
    append(reader.entries[static_cast<size_t>(dir.own_entry)]);
    at = dir.parent;
  }
  return length;
}

ArchiveKey MakeArchiveFileKey(const ArchiveReader& reader, int32_t directory, const ArchiveEntry& entry) {
  std::array<uint8_t, kArchiveFileKeyStringMax> joined;
  const size_t length = MakeArchiveFileKeyString(reader, directory, entry, joined);
  return MakeArchiveKey({joined.data(), length});
}

uint64_t ReadAndXorArchiveData(std::span<uint8_t> buffer, StreamHandle file, const ArchiveKey* key, uint64_t position) {
  // With a key, in pieces that are un-XORed while they are still in the cache.
  const uint64_t piece_size = key ? kXorPiece : kLargestRead;
  uint64_t done = 0;
  while (done < buffer.size()) {
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(buffer.size() - done, piece_size));
    const size_t got = PlainFileRead(buffer.data() + done, 1, piece, file);
    if (key) {
      while (!PlainFileIdleCheck(file)) SleepMilliSeconds(1);
      XorArchiveData(buffer.subspan(static_cast<size_t>(done), got), position + done, *key);
    }
    done += got;
    if (got < piece) break;
  }
  while (!PlainFileIdleCheck(file)) SleepMilliSeconds(1);
  return done;
}

int OpenArchiveFromFile(ArchiveReader& reader, const char16_t* path, const char* key_string) {
  if (IsOpen(reader)) return -1;
  TakeKeyString(reader, key_string);
  reader.header = {};
  reader.file = PlainFileOpen(path, 0, 1, 0);
  if (!reader.file) return -1;
  KeepPath(reader, path);
  reader.native_path = ResolvePlainPath(path);
  auto fail = [&] {
    FreeOwned(reader);
    return -1;
  };
  uint8_t header[kArchiveHeaderSize];
  if (ReadAndXorArchiveData(header, reader.file, nullptr, 0) != sizeof header) return fail();
  if (!ParseArchiveHeader(header, reader.header)) return fail();
  reader.code_page = ValidArchiveCodePage(reader.header.code_page);
  reader.not_encrypted = (reader.header.flags & kArchiveFlagNotEncrypted) != 0;
  reader.archive_size = static_cast<uint64_t>(AsPlainSize(reader.file));
  const uint64_t position = reader.header.directory_position;
  if (position > reader.archive_size) return fail();
  const uint64_t stored_size = (reader.header.flags & kArchiveFlagDirectoryUnpacked)
                                   ? std::min<uint64_t>(reader.header.directory_size, reader.archive_size - position)
                                   : reader.archive_size - position;
  auto stored = Allocate(stored_size);
  if (!stored || PlainFileSeek(reader.file, static_cast<int64_t>(position), 0) != 0) return fail();
  const std::span<uint8_t> bytes{stored.get(), static_cast<size_t>(stored_size)};
  if (ReadAndXorArchiveData(bytes, reader.file, nullptr, 0) != stored_size) return fail();
  if (!UnpackDirectory(reader, bytes) || !DirectoryIndexer{reader}.Run()) return fail();
  return 0;
}

int OpenArchiveFromFileToMemory(ArchiveReader& reader, const char16_t* path, const char* key_string, int async) {
  if (IsOpen(reader)) return -1;
  TakeKeyString(reader, key_string);
  reader.pending_file = PlainFileOpen(path, 0, 1, 0);
  if (!reader.pending_file) return -1;
  KeepPath(reader, path);
  auto fail = [&] {
    FreeOwned(reader);
    return -1;
  };
  reader.image_size = static_cast<uint64_t>(AsPlainSize(reader.pending_file));
  auto image = Allocate(reader.image_size);
  if (!image) return fail();
  reader.image = image.release();
  const std::span<uint8_t> bytes{reader.image, static_cast<size_t>(reader.image_size)};
  if (ReadAndXorArchiveData(bytes, reader.pending_file, nullptr, 0) != reader.image_size) return fail();
  if (!OpenImage(reader, bytes, false)) return fail();
  if (!reader.not_encrypted && !StoredBytesApart(reader)) return fail();
  reader.open_pending = true;
  reader.whole_image = true;
  if (!async) CompletePendingOpen(reader);
  return 0;
}

int OpenArchiveFromMemory(ArchiveReader& reader, void* image, uint64_t image_size, int copy, int decrypt_on_read,
                          const char* key_string, const char16_t* path) {
  if (IsOpen(reader) || !image) return -1;
  TakeKeyString(reader, key_string);
  KeepPath(reader, path);
  reader.image_size = image_size;
  reader.image_from_caller = true;
  reader.copy = copy != 0;
  if (copy) {
    auto own = Allocate(image_size);
    if (!own) return -1;
    std::memcpy(own.get(), image, static_cast<size_t>(image_size));
    reader.image = own.release();
    reader.caller_image = static_cast<uint8_t*>(image);
  } else {
    reader.image = static_cast<uint8_t*>(image);
  }
  if (!OpenImage(reader, {reader.image, static_cast<size_t>(image_size)}, true)) {
    FreeOwned(reader);
    return -1;
  }
  reader.decrypt_on_read = copy ? false : decrypt_on_read != 0;
  if (!reader.not_encrypted && !reader.decrypt_on_read && !StoredBytesApart(reader)) {
    FreeOwned(reader);
    return -1;
  }
  reader.whole_image = true;
  if (!reader.not_encrypted && !reader.decrypt_on_read) DecryptArchiveImage(reader);
  return 0;
}

void CloseArchiveReader(ArchiveReader& reader) {
  if (!IsOpen(reader)) return;
  CompletePendingOpen(reader);
  // The caller's own image, decrypted in place, goes back as it was handed in.
  if (reader.image_from_caller && !reader.copy && !reader.not_encrypted && !reader.decrypt_on_read) {
    DecryptArchiveImage(reader);
  }
  FreeOwned(reader);
}

int ArchiveReaderIdleCheck(ArchiveReader& reader) {
  if (!reader.open_pending) return 1;
  if (!PlainFileIdleCheck(reader.pending_file)) return 0;
  (void)PlainFileClose(reader.pending_file);  // the file is let go either way
  reader.pending_file = 0;
  reader.open_pending = false;
  if (!reader.not_encrypted) DecryptArchiveImage(reader);
  return 1;
}

const void* GetArchiveMemoryImage(ArchiveReader& reader) {
  CompletePendingOpen(reader);
  return reader.whole_image ? reader.image : nullptr;
}

namespace {

// `text` of `units` code units (up to the terminator when negative) converted into `out` with its terminator; the
// bytes written, or 0 when not even the terminator can be.
[[nodiscard]] int ConvertWhole(const void* text, int units, int from, int to, TrackedVector<uint8_t>& out) {
  // Measured with no limit: a conversion through the code-page tables that is only measuring still stops where
  // its room does.
  const int needed = ConvertCharCodeString(text, units, from, nullptr, INT_MAX, to);
  if (needed <= 0) return 0;
  out.assign(static_cast<size_t>(needed), 0);
  return std::max(ConvertCharCodeString(text, units, from, out.data(), needed, to), 0);
}

}  // namespace

bool ToArchiveNameCode(const ArchiveReader& reader, const void* path, int units, int char_code,
                       TrackedVector<uint8_t>& name) {
  const auto terminator = static_cast<int>(ArchiveCodeUnitSize(reader.code_page));
  const int written = ConvertWhole(path, units, char_code, reader.code_page, name);
  if (written < terminator) return false;
  name.resize(static_cast<size_t>(written - terminator));
  // Read back into the path's own code, it must be the path again.
  TrackedVector<uint8_t> back;
  const int back_written =
      ConvertWhole(name.data(), static_cast<int>(name.size()) / terminator, reader.code_page, char_code, back);
  const auto path_unit = static_cast<size_t>(GetCharCodeUnitSize(char_code));
  if (back_written < static_cast<int>(path_unit)) return false;
  back.resize(static_cast<size_t>(back_written) - path_unit);
  const auto* bytes = static_cast<const uint8_t*>(path);
  size_t length = 0;
  if (units >= 0) {
    length = static_cast<size_t>(units) * path_unit;
  } else {
    while (!std::all_of(bytes + length, bytes + length + path_unit, [](uint8_t b) { return b == 0; })) {
      length += path_unit;
    }
  }
  return back.size() == length && std::equal(back.begin(), back.end(), bytes);
}

int GetArchiveFileLocation(ArchiveReader& reader, int char_code, const void* path, uint32_t* position, uint32_t* size) {
  CompletePendingOpen(reader);
  TrackedVector<uint8_t> converted;
  std::span<const uint8_t> name;
  if (char_code == reader.code_page) {
    const size_t unit = ArchiveCodeUnitSize(char_code);
    const auto* bytes = static_cast<const uint8_t*>(path);
    size_t length = 0;
    while (!std::all_of(bytes + length, bytes + length + unit, [](uint8_t b) { return b == 0; })) length += unit;
    name = {bytes, length};
  } else {
    if (!ToArchiveNameCode(reader, path, -1, char_code, converted)) return -1;
    name = converted;
  }
  int32_t directory = 0;
  const int32_t index = FindArchiveFileEntry(reader, name, &directory);
  if (index < 0) return -1;
  const auto& entry = reader.entries[static_cast<size_t>(index)];
  if (position) *position = static_cast<uint32_t>(reader.header.data_start + entry.data_offset);
  if (size) *size = static_cast<uint32_t>(entry.size);
  return 0;
}

int32_t FindArchiveFileEntry(ArchiveReader& reader, std::span<const uint8_t> path, int32_t* directory) {
  CompletePendingOpen(reader);
  std::span<const uint8_t> folder, last;
  bool has_folder = false;
  SplitLast(path, reader.code_page, false, folder, last, has_folder);
  const int32_t reached =
      has_folder ? ArchiveChangeDir(reader, reader.current_directory, folder) : reader.current_directory;
  if (reached < 0) return -1;
  const auto key = MakeArchiveNameKey(last, reader.code_page);
  const auto& dir = reader.directories[static_cast<size_t>(reached)];
  for (uint32_t i = 0; i < dir.count; ++i) {
    const auto& entry = reader.entries[dir.first + i];
    if (!entry.IsDirectory() && NameMatches(entry, key)) {
      if (directory) *directory = reached;
      return static_cast<int32_t>(dir.first + i);
    }
  }
  return -1;
}

bool MatchArchiveWildcard(std::span<const uint8_t> name, std::span<const uint8_t> pattern, int code_page) {
  const size_t unit = ArchiveCodeUnitSize(code_page);
  auto is = [code_page](std::span<const uint8_t> at, char c) { return IsArchiveUnit(at, code_page, c); };
  // Greedy, going back to the last "*" when the rest fails.
  size_t n = 0, p = 0, star = SIZE_MAX, resume = 0;
  while (n < name.size()) {
    const auto pattern_rest = pattern.subspan(std::min(p, pattern.size()));
    const size_t name_length = ArchiveCharLength(name.subspan(n), code_page);
    if (p < pattern.size() && is(pattern_rest, '*')) {
      while (p < pattern.size() && is(pattern.subspan(p), '*')) p += unit;
      star = p;
      resume = n;
      continue;
    }
    if (p < pattern.size()) {
      const size_t pattern_length = ArchiveCharLength(pattern_rest, code_page);
      const bool same = is(pattern_rest, '?') ||
                        (pattern_length == name_length &&
                         std::equal(pattern_rest.begin(), pattern_rest.begin() + static_cast<ptrdiff_t>(pattern_length),
                                    name.begin() + static_cast<ptrdiff_t>(n)));
      if (same) {
        n += name_length;
        p += pattern_length;
        continue;
      }
    }
    if (star == SIZE_MAX) return false;
    resume += ArchiveCharLength(name.subspan(resume), code_page);
    n = resume;
    p = star;
  }
  while (p < pattern.size() && is(pattern.subspan(p), '*')) p += unit;
  return p >= pattern.size();
}

ArchiveFindState* ArchiveFindFirst(ArchiveReader& reader, std::span<const uint8_t> path, FILEFINDINFO* info) {
  CompletePendingOpen(reader);
  std::span<const uint8_t> folder, last;
  bool has_folder = false;
  SplitLast(path, reader.code_page, true, folder, last, has_folder);
  int32_t directory = reader.current_directory;
  if (has_folder) {
    directory = ArchiveChangeDir(reader, reader.current_directory, UpperCased(folder, reader.code_page));
    if (directory < 0) return nullptr;
  }
  if (last.size() > kPatternMax) return nullptr;
  auto* find = NewTracked<ArchiveFindState>(&reader, UpperCased(last, reader.code_page), directory, 0u);
  if (!find) return nullptr;
  if (ArchiveFindNextEntry(*find, info) != 0) {
    DeleteTracked(find);
    return nullptr;
  }
  ++find->next;
  return find;
}

int ArchiveFindNextEntry(ArchiveFindState& find, FILEFINDINFO* info) {
  const auto& reader = *find.reader;
  const auto& dir = reader.directories[static_cast<size_t>(find.directory)];
  const uint32_t candidates = dir.count + (find.directory == 0 ? 1 : 2);
  const int code_page = reader.code_page;
  const size_t unit = ArchiveCodeUnitSize(code_page);
  for (; find.next < candidates; ++find.next) {
    if (find.next < dir.count) {
      const auto& entry = reader.entries[dir.first + find.next];
      if (!MatchArchiveWildcard(TrimmedUpperName(entry, code_page), find.pattern, code_page)) continue;
      if (info) FillEntryInfo(reader, entry, *info);
      return 0;
    }
    const int dots = static_cast<int>(find.next - dir.count) + 1;
    uint8_t name[8] = {};
    for (int i = 0; i < dots; ++i) name[static_cast<size_t>(i) * unit + ArchiveAsciiByte(code_page)] = '.';
    if (!MatchArchiveWildcard({name, unit * static_cast<size_t>(dots)}, find.pattern, code_page)) continue;
    if (info) FillDotInfo(*info, dots);
    return 0;
  }
  return -1;
}

void ArchiveFindClose(ArchiveFindState* find) { DeleteTracked(find); }

void DecryptArchiveImage(ArchiveReader& reader) {
  if (!reader.whole_image && !reader.open_pending) return;
  if (reader.not_encrypted || !reader.image || reader.directories.empty()) return;
  XorAllFiles(reader);
}

}  // namespace ReZev
