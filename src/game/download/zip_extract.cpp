#include "game/download/zip_extract.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "game/download/folder_path.h"
#include "platform/system/code_page_text.h"
#include "platform/system/file.h"
#include "platform/system/file_commit.h"

namespace {

constexpr int kJapaneseCodePage = 932;
constexpr int kUtf8CodePage = 65001;
constexpr uLong kUtf8NameFlag = 1u << 11;
constexpr uLong kEncryptedFlag = 1u << 0;
constexpr uLong kUnixHost = 3;
constexpr uLong kFileTypeMask = 0170000, kSymbolicLink = 0120000;
constexpr size_t kMaxNameBytes = 512;
constexpr size_t kChunkBytes = 81920;
// What one archive may unpack to, whatever its entries claim: a stranger's archive cannot fill the disk.
constexpr size_t kMaxEntries = 20000;
constexpr uint64_t kMaxUnpackedBytes = uint64_t{1} << 30;
// Left free on the disk after the largest archive.
constexpr int64_t kDiskReserveBytes = int64_t{64} << 20;
// Starts the name of the fresh folder that holds unpacked files until they replace the game's.
constexpr std::string_view kStagingPrefix = ".unzip-";

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};

struct Entry {
  unz64_file_pos position{};
  std::vector<std::string> parts;
  bool folder = false;
  ZPOS64_T size = 0;
};

// A file unpacked beside its place, waiting to replace it.
struct Staged {
  std::string staging, final_path;
};

// The archive is read through the platform's resolver like every other file the game names. A stream is the file
// handle with a note of a failed read.
struct ZipFile {
  int file;
  bool failed = false;
};

[[nodiscard]] voidpf OpenZipFile(voidpf, const void* path, int) {
  const int file = platform::OpenFileForRead(static_cast<const char*>(path));
  return file < 0 ? nullptr : new ZipFile{file};
}

[[nodiscard]] uLong ReadZipFile(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* zip = static_cast<ZipFile*>(stream);
  const int64_t got = platform::ReadFile(zip->file, buffer, size);
  if (got < 0) zip->failed = true;
  return got < 0 ? 0 : static_cast<uLong>(got);
}

[[nodiscard]] uLong WriteZipFile(voidpf, voidpf, const void*, uLong) { return 0; }  // Archives are only read.

[[nodiscard]] ZPOS64_T TellZipFile(voidpf, voidpf stream) {
  const int64_t at = platform::SeekFile(static_cast<ZipFile*>(stream)->file, 0, 1);
  return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}

[[nodiscard]] long SeekZipFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  const int from = origin == ZLIB_FILEFUNC_SEEK_CUR ? 1 : origin == ZLIB_FILEFUNC_SEEK_END ? 2 : 0;
  if (offset > static_cast<ZPOS64_T>(INT64_MAX)) return -1;
  return platform::SeekFile(static_cast<ZipFile*>(stream)->file, static_cast<int64_t>(offset), from) < 0 ? -1 : 0;
}

[[nodiscard]] int CloseZipFile(voidpf, voidpf stream) {
  auto* zip = static_cast<ZipFile*>(stream);
  const bool closed = platform::CloseFile(zip->file);
  delete zip;
  return closed ? 0 : -1;
}

[[nodiscard]] int ZipFileError(voidpf, voidpf stream) { return static_cast<ZipFile*>(stream)->failed ? 1 : 0; }

[[nodiscard]] unzFile OpenZip(const std::string& path) {
  zlib_filefunc64_def functions{OpenZipFile, ReadZipFile,  WriteZipFile, TellZipFile,
                                SeekZipFile, CloseZipFile, ZipFileError, nullptr};
  return unzOpen2_64(path.c_str(), &functions);
}

[[nodiscard]] std::optional<std::string> DecodeName(std::string_view raw, bool utf8) {
  const auto wide = platform::DecodeCodePage(utf8 ? kUtf8CodePage : kJapaneseCodePage, raw);
  if (!wide || wide->find(u'\uFFFD') != std::u16string::npos) return std::nullopt;
  return platform::EncodeCodePage(kUtf8CodePage, *wide);
}

[[nodiscard]] bool IsLink(const unz_file_info64& info) {
  return (info.version >> 8) == kUnixHost && ((info.external_fa >> 16) & kFileTypeMask) == kSymbolicLink;
}

// The current entry, or nothing when it may not be unpacked.
[[nodiscard]] std::optional<Entry> ReadEntry(unzFile zip) {
  unz_file_info64 info{};
  std::array<char, kMaxNameBytes + 1> name{};
  if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) {
    return std::nullopt;
  }
  if (info.size_filename == 0 || info.size_filename > kMaxNameBytes) return std::nullopt;
  const std::string_view raw{name.data(), info.size_filename};
  if (raw.find('\0') != std::string_view::npos) return std::nullopt;
  if ((info.flag & kEncryptedFlag) != 0 || IsLink(info)) return std::nullopt;
  const auto decoded = DecodeName(raw, (info.flag & kUtf8NameFlag) != 0);
  if (!decoded || decoded->front() == '/' || decoded->front() == '\\') return std::nullopt;

  Entry entry;
  entry.folder = NamesFolder(*decoded);
  entry.parts = SplitPathParts(*decoded);
  entry.size = info.uncompressed_size;
  // A name whose last part is "." is a folder entry as one with a final separator is; one of no part ("./") is the
  // target itself.
  if (entry.parts.empty() && !entry.folder) return std::nullopt;
  for (const std::string& part : entry.parts) {
    if (!IsSafePathPart(part)) return std::nullopt;
  }
  if (unzGetFilePos64(zip, &entry.position) != UNZ_OK) return std::nullopt;
  return entry;
}

[[nodiscard]] std::optional<std::vector<Entry>> ReadEntries(unzFile zip) {
  std::vector<Entry> entries;
  for (int step = unzGoToFirstFile(zip); step != UNZ_END_OF_LIST_OF_FILE; step = unzGoToNextFile(zip)) {
    if (step != UNZ_OK) return std::nullopt;
    auto entry = ReadEntry(zip);
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
    // One past the most that is unpacked is enough to refuse the archive: a directory of millions of entries is
    // never held whole.
    if (entries.size() > kMaxEntries) break;
  }
  return entries;
}

// Copies the current entry into a new file; true when the bytes match the entry's CRC and declared size.
[[nodiscard]] bool UnpackEntry(unzFile zip, const Entry& entry, const std::string& path) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  const int file = platform::CreateFileForWrite(path);
  bool ok = file >= 0;
  std::vector<char> chunk(kChunkBytes);
  ZPOS64_T written = 0;
  while (ok) {
    const int read = unzReadCurrentFile(zip, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (read <= 0) {
      ok = read == 0;
      break;
    }
    written += static_cast<ZPOS64_T>(read);
    ok = written <= entry.size &&
         platform::WriteFile(file, chunk.data(), static_cast<size_t>(read)) == static_cast<int64_t>(read);
  }
  // Closing after the whole entry was read is where a CRC mismatch shows.
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
  if (written != entry.size) ok = false;
  if (file >= 0) {
    if (!platform::SyncFile(file)) ok = false;
    if (!platform::CloseFile(file)) ok = false;
  }
  return ok;
}

[[nodiscard]] bool IsFolder(const std::string& path) {
  const auto entry = platform::LookUpEntry(path);
  return entry && entry->directory;
}

[[nodiscard]] bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The fresh folder beside the target, which only this extraction uses: no name in it can be a game's file. It goes,
// with whatever is still in it, when the extraction ends.
class StagingFolder {
 public:
  explicit StagingFolder(const std::string& beside)
      : path_(platform::CreateUniqueFolder(beside, kStagingPrefix).value_or("")) {}
  ~StagingFolder() {
    if (path_.empty()) return;
    for (size_t i = 0; i < count_; ++i) (void)platform::DeleteFile(File(i));  // Those moved into place are gone.
    (void)platform::RemoveFolder(path_);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  [[nodiscard]] bool Made() const { return !path_.empty(); }
  [[nodiscard]] std::string_view Name() const { return std::string_view{path_}.substr(path_.rfind('/') + 1); }
  [[nodiscard]] std::string Next() { return File(count_++); }

 private:
  [[nodiscard]] std::string File(size_t index) const { return path_ + "/" + std::to_string(index); }
  std::string path_;
  size_t count_ = 0;
};

// Refuses an archive that would unpack to more than a stranger may put on the disk.
[[nodiscard]] bool FitsOnDisk(const std::vector<Entry>& entries, const std::string& folder) {
  if (entries.size() > kMaxEntries) return false;
  uint64_t total = 0;
  for (const Entry& entry : entries) {
    if (entry.size > kMaxUnpackedBytes - total) return false;
    total += entry.size;
  }
  const int64_t free = platform::FreeDiskBytes(folder);
  return free < 0 || total <= static_cast<uint64_t>(std::max<int64_t>(free - kDiskReserveBytes, 0));
}

}  // namespace

UnzipResult ExtractZipFile(const std::string& zip_path, const std::string& root, std::string_view target,
                           bool* archive_replaced) {
  std::unique_ptr<void, ZipCloser> zip{OpenZip(zip_path)};
  if (!zip) return UnzipResult::kRefused;
  const auto entries = ReadEntries(zip.get());
  if (!entries) return UnzipResult::kRefused;
  const std::vector<std::string> base = SplitPathParts(target);
  const auto target_folder = CreateFolderPath(root, base);
  if (!target_folder) return UnzipResult::kRefused;
  if (!FitsOnDisk(*entries, *target_folder)) return UnzipResult::kTooLarge;

  StagingFolder staging{*target_folder};
  if (!staging.Made()) return UnzipResult::kRefused;
  std::vector<Staged> staged;
  for (const Entry& entry : *entries) {
    if (!entry.parts.empty() && SameIgnoringCase(entry.parts.front(), staging.Name())) return UnzipResult::kRefused;
    std::vector<std::string> parts = base;
    parts.insert(parts.end(), entry.parts.begin(), entry.parts.end() - (entry.folder ? 0 : 1));
    const auto folder = CreateFolderPath(root, parts);
    if (!folder) return UnzipResult::kRefused;
    if (entry.folder) continue;
    const std::string final_path = *folder + "/" + entry.parts.back();
    if (IsFolder(final_path)) return UnzipResult::kRefused;
    staged.push_back({staging.Next(), final_path});
    if (unzGoToFilePos64(zip.get(), &entry.position) != UNZ_OK ||
        !UnpackEntry(zip.get(), entry, staged.back().staging)) {
      return UnzipResult::kRefused;
    }
  }
  // A later entry may have made a folder where an earlier one puts a file ("x" and "x/y"); that archive cannot be
  // unpacked whole, so it is refused before anything is replaced.
  for (const Staged& next : staged) {
    if (IsFolder(next.final_path)) return UnzipResult::kRefused;
  }
  const auto archive = platform::ResolveExistingPath(zip_path);
  for (const Staged& next : staged) {
    const bool onto_archive = archive && archive == platform::ResolveExistingPath(next.final_path);
    if (!platform::ReplaceFile(next.staging, next.final_path)) return UnzipResult::kRefused;
    if (onto_archive && archive_replaced != nullptr) *archive_replaced = true;
  }
  return UnzipResult::kDone;
}
