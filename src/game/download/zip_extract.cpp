#include "game/download/zip_extract.h"

#include <minizip/unzip.h>

#include <array>
#include <cstring>
#include <filesystem>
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
constexpr size_t kStagingNameBytes = 128;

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

std::optional<std::string> DecodeName(std::string_view raw, bool utf8) {
  const auto wide = platform::DecodeCodePage(utf8 ? kUtf8CodePage : kJapaneseCodePage, raw);
  if (!wide || wide->find(u'\uFFFD') != std::u16string::npos) return std::nullopt;
  return platform::EncodeCodePage(kUtf8CodePage, *wide);
}

bool IsLink(const unz_file_info64& info) {
  return (info.version >> 8) == kUnixHost && ((info.external_fa >> 16) & kFileTypeMask) == kSymbolicLink;
}

// The current entry, or nothing when it may not be unpacked.
std::optional<Entry> ReadEntry(unzFile zip) {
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
  entry.folder = decoded->back() == '/' || decoded->back() == '\\';
  entry.parts = SplitPathParts(*decoded);
  entry.size = info.uncompressed_size;
  if (entry.parts.empty()) return std::nullopt;
  for (const std::string& part : entry.parts) {
    if (!IsSafePathPart(part)) return std::nullopt;
  }
  if (unzGetFilePos64(zip, &entry.position) != UNZ_OK) return std::nullopt;
  return entry;
}

std::optional<std::vector<Entry>> ReadEntries(unzFile zip) {
  std::vector<Entry> entries;
  for (int step = unzGoToFirstFile(zip); step != UNZ_END_OF_LIST_OF_FILE; step = unzGoToNextFile(zip)) {
    if (step != UNZ_OK) return std::nullopt;
    auto entry = ReadEntry(zip);
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

// Copies the current entry into a new file; true when the bytes match the entry's CRC and declared size.
bool UnpackEntry(unzFile zip, const Entry& entry, const std::string& path) {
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

void DeleteStaged(const std::vector<Staged>& staged, size_t from) {
  for (size_t i = from; i < staged.size(); ++i) platform::DeleteFile(staged[i].staging);
}

}  // namespace

bool ExtractZipFile(const std::string& zip_path, const std::string& root, std::string_view target) {
  std::unique_ptr<void, ZipCloser> zip{unzOpen64(zip_path.c_str())};
  if (!zip) return false;
  const auto entries = ReadEntries(zip.get());
  if (!entries) return false;
  const std::vector<std::string> base = SplitPathParts(target);

  std::vector<Staged> staged;
  const auto fail = [&] {
    DeleteStaged(staged, 0);
    return false;
  };
  for (const Entry& entry : *entries) {
    std::vector<std::string> parts = base;
    parts.insert(parts.end(), entry.parts.begin(), entry.parts.end() - (entry.folder ? 0 : 1));
    const auto folder = CreateFolderPath(root, parts);
    if (!folder) return fail();
    if (entry.folder) continue;
    const std::string final_path = *folder + "/" + entry.parts.back();
    if (const auto existing = platform::ResolveExistingPath(final_path)) {
      std::error_code error;
      if (std::filesystem::is_directory(std::filesystem::symlink_status(*existing, error))) return fail();
    }
    // The staging name stays within the system's name length however long the entry's own name is.
    Staged next{
        *folder + "/." + entry.parts.back().substr(0, kStagingNameBytes) + ".unzip" + std::to_string(staged.size()),
        final_path};
    staged.push_back(next);
    if (unzGoToFilePos64(zip.get(), &entry.position) != UNZ_OK || !UnpackEntry(zip.get(), entry, next.staging)) {
      return fail();
    }
  }
  // A later entry may have made a folder where an earlier one puts a file ("x" and "x/y"); that archive cannot be
  // unpacked whole, so it is refused before anything is replaced.
  for (const Staged& next : staged) {
    const auto existing = platform::ResolveExistingPath(next.final_path);
    std::error_code error;
    if (existing && std::filesystem::is_directory(std::filesystem::symlink_status(*existing, error))) return fail();
  }
  for (size_t i = 0; i < staged.size(); ++i) {
    if (!platform::ReplaceFile(staged[i].staging, staged[i].final_path)) {
      DeleteStaged(staged, i);
      return false;
    }
  }
  return true;
}
