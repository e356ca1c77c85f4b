#include "library/archive/archive_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "library/archive/archive_entry_stream.h"
#include "library/archive/archive_reader.h"
#include "library/base/log.h"
#include "library/base/traced_lock.h"
#include "library/file/find_info.h"
#include "library/file/path.h"
#include "library/file/plain_file.h"
#include "library/text/char_code.h"

namespace ReZev {
namespace {

constexpr size_t kExtensionMax = 63;
constexpr size_t kArchivePathUnits = 520;
constexpr size_t kFullPathSize = 3072;     // Bytes.
constexpr size_t kInnerPathSize = 1536;    // Bytes, for finds.
constexpr size_t kSettingTextSize = 2048;  // Bytes.
constexpr StreamHandle kRecordMask = 0x0FFFFFFFu;
constexpr std::u16string_view kDefaultExtension = u"ARC";

enum class OpenKind { kPlain, kArchive };

struct ArchiveTableEntry {
  int use_count = 0;
  ArchiveReader reader;
  std::u16string path;  // As it was opened, at most 520 units.
};

struct ArchiveOpenFile {
  OpenKind kind;
  StreamHandle plain;
  int archive;
  ArchiveEntryStream entry;
};

struct ArchiveFindHandle {
  OpenKind kind;
  int archive;
  intptr_t plain;
  ArchiveFindState* inner;
};

struct ArchiveLayerState {
  char16_t extension[kExtensionMax + 1];
  int priority;
  char key_string[kArchiveKeyStringMax + 1];
  bool key_set;
  bool archives_off;

  ArchiveTableEntry* archives[kArchiveTableSize];
  int archive_count;

  // The archive that the last folder lookup found, and the folder prefix it stands for.
  bool cached;
  char16_t cached_path[kArchivePathUnits];
  size_t cached_prefix;  // Units.
  int cached_index;

  ArchiveOpenFile* files[kArchiveOpenFileMax];
  int file_count;

  TracedLock lock;
  bool initialised;
};

constinit ArchiveLayerState g_layer{};

[[nodiscard]] std::u16string_view Extension() {
  return g_layer.extension[0] ? std::u16string_view{g_layer.extension} : kDefaultExtension;
}

[[nodiscard]] char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

[[nodiscard]] bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char16_t x, char16_t y) { return AsciiUpper(x) == AsciiUpper(y); });
}

// The absolute path in capitals, or nothing when it is longer than a lookup takes: cut short, it would name
// another file.
[[nodiscard]] std::optional<std::u16string> FullUpperPath(const char16_t* path) {
  char16_t full[kFullPathSize / sizeof(char16_t)] = {};
  if (MakeFullPath(path, full, sizeof full, nullptr) != 0) return std::nullopt;
  std::u16string text{full};
  std::transform(text.begin(), text.end(), text.begin(), AsciiUpper);
  return text;
}

[[nodiscard]] std::u16string ToWide(const char* text) {
  char16_t wide[kSettingTextSize / 2] = {};
  SetDefaultCharCodes();
  if (text)
    (void)ConvertCharCodeString(text, -1, GetApiCharCode(), wide, sizeof wide,
                                GetWideCharCode());  // Cut to the buffer, always terminated.
  return wide;
}

[[nodiscard]] ArchiveTableEntry* Archive(int index) {
  return index >= 0 && index < kArchiveTableSize ? g_layer.archives[index] : nullptr;
}

void LowerUseCount(int index) {
  if (auto* entry = Archive(index); entry && entry->use_count > 0) --entry->use_count;
}

void CloseUnusedArchives() {
  for (auto*& entry : g_layer.archives) {
    if (!entry || entry->use_count > 0) continue;
    CloseArchiveReader(entry->reader);
    DeleteTracked(entry);
    entry = nullptr;
    --g_layer.archive_count;
  }
}

// Paths match as opening matches them: an archive that a folder lookup opened under the lower-case extension is
// the one a preload of the same file reused, and its release must find it.
[[nodiscard]] int FindOpenArchiveByPath(std::u16string_view path) {
  for (int i = 0; i < kArchiveTableSize; ++i) {
    if (g_layer.archives[i] && EqualIgnoringAsciiCase(g_layer.archives[i]->path, path)) return i;
  }
  return -1;
}

struct ArchiveSource {
  void* image = nullptr;
  uint64_t image_size = 0;
  int copy = 0;
  int decrypt_on_read = 0;
  bool to_memory = false;
  int async = 0;
};

[[nodiscard]] int OpenOrReuseArchive(std::u16string_view path, const ArchiveSource& source, int hint) {
  // A record keeps 519 units of its path; a longer one, cut to fit, would open another file.
  if (path.size() >= kArchivePathUnits) return -1;
  if (auto* entry = Archive(hint); entry && entry->path == path) {
    ++entry->use_count;
    return hint;
  }
  for (int i = 0; i < kArchiveTableSize; ++i) {
    if (auto* entry = g_layer.archives[i]; entry && EqualIgnoringAsciiCase(entry->path, path)) {
      ++entry->use_count;
      return i;
    }
  }
  if (g_layer.archive_count >= kArchiveTableSize) CloseUnusedArchives();
  if (g_layer.archive_count >= kArchiveTableSize) return -1;

  auto* entry = NewTracked<ArchiveTableEntry>();
  if (!entry) return -1;
  entry->path.assign(path);
  const char* key = g_layer.key_set ? g_layer.key_string : nullptr;
  int opened = -1;
  if (source.image) {
    opened = OpenArchiveFromMemory(entry->reader, source.image, source.image_size, source.copy, source.decrypt_on_read,
                                   key, entry->path.c_str());
  } else if (source.to_memory) {
    opened = OpenArchiveFromFileToMemory(entry->reader, entry->path.c_str(), key, source.async);
  } else {
    opened = OpenArchiveFromFile(entry->reader, entry->path.c_str(), key);
  }
  if (opened != 0) {
    DeleteTracked(entry);
    return -1;
  }
  entry->use_count = 1;
  const auto slot = std::find(std::begin(g_layer.archives), std::end(g_layer.archives), nullptr);
  *slot = entry;
  ++g_layer.archive_count;
  return static_cast<int>(slot - std::begin(g_layer.archives));
}

// The inner path in the archive's name code page; its byte length, or -1 when it does not fit whole or cannot be
// written in that code.
[[nodiscard]] int64_t ConvertInnerPath(const ArchiveReader& reader, std::u16string_view inner, uint8_t* buffer,
                                       size_t size) {
  if (!buffer) return 0;
  TrackedVector<uint8_t> name;
  // A cut path names another entry.
  if (!ToArchiveNameCode(reader, inner.data(), static_cast<int>(inner.size()), GetWideCharCode(), name) ||
      name.size() + ArchiveCodeUnitSize(reader.code_page) > size) {
    return -1;
  }
  std::copy(name.begin(), name.end(), buffer);
  std::fill_n(buffer + name.size(), ArchiveCodeUnitSize(reader.code_page), uint8_t{0});
  return static_cast<int64_t>(name.size());
}

[[nodiscard]] int CacheLookup(const std::u16string& full, std::u16string_view& inner) {
  if (!g_layer.cached) return -1;
  const size_t prefix = g_layer.cached_prefix;
  const std::u16string_view cached_path{g_layer.cached_path};
  const std::u16string_view candidate = cached_path.substr(0, prefix);
  if (full.size() <= prefix || full.compare(0, prefix, candidate) != 0) return -1;
  if (full[prefix] != u'\\' && full[prefix] != u'/') return -1;
  const int index = OpenOrReuseArchive(cached_path, {}, g_layer.cached_index);
  if (index < 0) {
    g_layer.cached = false;  // The archive went away: search again.
    return -1;
  }
  inner = std::u16string_view{full}.substr(prefix + 1);
  return index;
}

void Cache(const std::u16string& candidate, size_t prefix, int index) {
  const size_t count = std::min(candidate.size(), kArchivePathUnits - 1);
  std::copy_n(candidate.data(), count, g_layer.cached_path);
  g_layer.cached_path[count] = 0;
  g_layer.cached_prefix = prefix;
  g_layer.cached_index = index;
  g_layer.cached = count == candidate.size();
}

enum class Lookup {
  kFound,  // The archive's use count is raised.
  kNone,   // No archive stands for a folder of the path.
  kUnfit,  // The path, or its part inside the archive found, is longer than a lookup takes or not in its name code.
};

// The archive that holds the path and the path inside it.
[[nodiscard]] Lookup FindArchiveForPath(const char16_t* path, int* index_out, uint8_t* inner_buffer, size_t inner_size,
                                        int64_t* inner_length) {
  const auto full_path = FullUpperPath(path);
  if (!full_path) return Lookup::kUnfit;
  const std::u16string& full = *full_path;
  std::u16string_view inner;
  int index = CacheLookup(full, inner);
  if (index < 0) {
    size_t start = full.size() >= 2 && full[0] == u'\\' && full[1] == u'\\' ? 2 : 0;
    for (;;) {
      size_t end = start;
      while (end < full.size() && !(end > 0 && (full[end] == u'\\' || full[end] == u'/'))) ++end;
      if (end >= full.size() || end == start) return Lookup::kNone;
      std::u16string candidate = full.substr(0, end);
      candidate += u'.';
      candidate += Extension();
      index = OpenOrReuseArchive(candidate, {}, -1);
      if (index >= 0) {
        Cache(candidate, end, index);
        inner = std::u16string_view{full}.substr(end + 1);
        break;
      }
      start = end + 1;
    }
  }
  *index_out = index;
  const int64_t length = ConvertInnerPath(Archive(index)->reader, inner, inner_buffer, inner_size);
  if (inner_buffer && length < 0) {
    LowerUseCount(index);
    return Lookup::kUnfit;
  }
  if (inner_length) *inner_length = length;
  return Lookup::kFound;
}

[[nodiscard]] ArchiveOpenFile* Record(StreamHandle stream) {
  if ((stream & ~kRecordMask) != kArchiveStreamHandleTag) return nullptr;
  const StreamHandle slot = stream & kRecordMask;
  return slot < kArchiveOpenFileMax ? g_layer.files[slot] : nullptr;
}

[[nodiscard]] bool OpenInArchive(ArchiveOpenFile& file, const char16_t* path, int async) {
  int index = -1;
  TrackedVector<uint8_t> inner(kFullPathSize);
  int64_t length = 0;
  // A path that no lookup can take whole is only ever the plain file it names.
  if (FindArchiveForPath(path, &index, inner.data(), inner.size(), &length) != Lookup::kFound) return false;
  if (ArchiveEntryStreamOpen(file.entry, Archive(index)->reader, {inner.data(), static_cast<size_t>(length)}, async) !=
      0) {
    LowerUseCount(index);
    return false;
  }
  file.kind = OpenKind::kArchive;
  file.archive = index;
  return true;
}

[[nodiscard]] bool OpenPlain(ArchiveOpenFile& file, const char16_t* path, int use_read_cache, int async) {
  file.plain = PlainFileOpen(path, use_read_cache, 1, async);
  file.kind = OpenKind::kPlain;
  return file.plain != 0;
}

void EnsureLayer() {
  if (!g_layer.initialised) (void)InitArchiveLayer();  // fails only when already set up
}

// Empty for a path too long to be an archive's, which no record holds and no open finds.
[[nodiscard]] std::u16string PreparedArchivePath(const char* path) {
  const auto wide = ToWide(path);
  return FullUpperPath(wide.c_str()).value_or(std::u16string{});
}

}  // namespace

StreamHandle ArchiveStreamOpen(const char16_t* path, int use_read_cache, int, int async) {
  EnsureLayer();
  TracedLockScope hold{g_layer.lock};
  if (g_layer.file_count >= kArchiveOpenFileMax) {
    (void)LogWriteUtf16(u"同時に開けるファイルの数が限界を超えました\n");
    return 0;
  }
  const auto slot = std::find(std::begin(g_layer.files), std::end(g_layer.files), nullptr);
  auto* file = NewTracked<ArchiveOpenFile>();
  if (!file) {
    (void)LogWriteUtf16(u"ファイルの情報を格納するメモリの確保に失敗しました\n");
    return 0;
  }
  const bool opened = g_layer.priority == 0
                          ? OpenInArchive(*file, path, async) || OpenPlain(*file, path, use_read_cache, async)
                          : OpenPlain(*file, path, use_read_cache, async) || OpenInArchive(*file, path, async);
  if (!opened) {
    DeleteTracked(file);
    return 0;
  }
  *slot = file;
  ++g_layer.file_count;
  return static_cast<StreamHandle>(slot - std::begin(g_layer.files)) | kArchiveStreamHandleTag;
}

int ArchiveStreamClose(StreamHandle stream) {
  EnsureLayer();
  TracedLockScope hold{g_layer.lock};
  auto* file = Record(stream);
  if (!file) return -1;
  if (file->kind == OpenKind::kArchive) {
    LowerUseCount(file->archive);
    ArchiveEntryStreamClose(file->entry);
  } else {
    (void)PlainFileClose(file->plain);  // the file is let go either way
  }
  DeleteTracked(file);
  g_layer.files[stream & kRecordMask] = nullptr;
  --g_layer.file_count;
  return 0;
}

int64_t ArchiveStreamTell(StreamHandle stream) {
  auto* file = Record(stream);
  if (!file) return -1;
  return file->kind == OpenKind::kArchive ? ArchiveEntryStreamTell(file->entry) : PlainFileTell(file->plain);
}

int ArchiveStreamSeek(StreamHandle stream, int64_t offset, int origin) {
  auto* file = Record(stream);
  if (!file) return -1;
  return file->kind == OpenKind::kArchive ? ArchiveEntryStreamSeek(file->entry, offset, origin)
                                          : PlainFileSeek(file->plain, offset, origin);
}

size_t ArchiveStreamRead(void* buffer, uint32_t element_size, uint32_t element_count, StreamHandle stream) {
  auto* file = Record(stream);
  if (!file || element_size == 0) return 0;
  if (file->kind == OpenKind::kPlain) return PlainFileRead(buffer, element_size, element_count, file->plain);
  const uint64_t bytes = ArchiveEntryStreamRead(file->entry, buffer, uint64_t{element_size} * element_count);
  return static_cast<size_t>(bytes / element_size);
}

int ArchiveStreamEof(StreamHandle stream) {
  auto* file = Record(stream);
  if (!file) return -1;
  return file->kind == OpenKind::kArchive ? ArchiveEntryStreamEof(file->entry) : PlainFileEof(file->plain);
}

int ArchiveStreamIdleCheck(StreamHandle stream) {
  auto* file = Record(stream);
  if (!file) return -1;
  return file->kind == OpenKind::kArchive ? ArchiveEntryStreamIdleCheck(file->entry) : PlainFileIdleCheck(file->plain);
}

int ArchiveStreamInArchive(StreamHandle stream) {
  auto* file = Record(stream);
  if (!file) return -1;
  return file->kind == OpenKind::kArchive ? 1 : 0;
}

// Archives have no current directory of their own: these are the process's, in the wide code.
int ArchiveStreamChDir(const char16_t* path) { return SetCurrentDirWide(path); }

int ArchiveStreamGetDir(char16_t* buffer) {
  // The directory is read as at most 1023 UTF-16 units, so this is as much as it can take.
  constexpr size_t kLongestDirectoryBytes = 2048;
  return ArchiveStreamGetDirS(buffer, kLongestDirectoryBytes);
}

int ArchiveStreamGetDirS(char16_t* buffer, size_t size_in_bytes) {
  // Whole or not at all: a folder cut short names another. The reader gives an empty text for a folder that it
  // cannot give whole, and a current folder is never empty.
  if (!buffer || size_in_bytes < sizeof(char16_t)) return -1;
  buffer[0] = 0;  // whatever code the text is in, its first unit stays 0 only when it is empty
  (void)GetCurrentDirWide(buffer, static_cast<int>(std::min<size_t>(size_in_bytes, INT_MAX)));  // returns the buffer
  return buffer[0] == 0 ? -1 : 0;
}

intptr_t ArchiveStreamFindFirst(const char16_t* pattern, FILEFINDINFO* info) {
  auto* find = NewTracked<ArchiveFindHandle>();
  if (!find) return -1;
  uint8_t inner[kInnerPathSize];
  int64_t length = 0;
  int index = -1;
  const Lookup lookup = FindArchiveForPath(pattern, &index, inner, sizeof inner, &length);
  if (lookup == Lookup::kUnfit) {
    // A pattern that no lookup can take whole lists nothing: a find never falls back from an archive that may stand
    // for the folder.
    DeleteTracked(find);
    return -1;
  }
  if (lookup == Lookup::kNone) {
    find->kind = OpenKind::kPlain;
    find->plain = PlainFileFindFirst(pattern, info);
    if (find->plain == -1) {
      DeleteTracked(find);
      return -1;
    }
    return reinterpret_cast<intptr_t>(find);
  }
  // An archive that stands for the folder is the folder: there is no falling back to the plain one.
  find->kind = OpenKind::kArchive;
  find->archive = index;
  find->inner = ArchiveFindFirst(Archive(index)->reader, {inner, static_cast<size_t>(length)}, info);
  if (!find->inner) {
    LowerUseCount(index);
    DeleteTracked(find);
    return -1;
  }
  return reinterpret_cast<intptr_t>(find);
}

int ArchiveStreamFindNext(intptr_t handle, FILEFINDINFO* info) {
  auto* find = reinterpret_cast<ArchiveFindHandle*>(handle);
  if (!find || handle == -1) return -1;
  if (find->kind == OpenKind::kPlain) return PlainFileFindNext(find->plain, info);
  if (ArchiveFindNextEntry(*find->inner, info) != 0) return -1;
  ++find->inner->next;
  return 0;
}

int ArchiveStreamFindClose(intptr_t handle) {
  auto* find = reinterpret_cast<ArchiveFindHandle*>(handle);
  if (!find || handle == -1) return -1;
  if (find->kind == OpenKind::kArchive) {
    ArchiveFindClose(find->inner);
    LowerUseCount(find->archive);
  } else {
    (void)PlainFileFindClose(find->plain);  // the search is let go either way
  }
  DeleteTracked(find);
  return 0;
}

int SetArchiveExtension(const char* extension) { return SetArchiveExtensionWide(ToWide(extension).c_str()); }

int SetArchiveExtensionWide(const char16_t* extension) {
  const std::u16string_view text = extension ? std::u16string_view{extension} : std::u16string_view{};
  std::fill(std::begin(g_layer.extension), std::end(g_layer.extension), u'\0');
  if (!text.empty() && text.size() <= kExtensionMax) std::copy(text.begin(), text.end(), g_layer.extension);
  g_layer.cached = false;  // Candidates with the old extension no longer stand for their folders.
  return 0;
}

int SetArchiveKeyString(const char* key_string) {
  std::fill(std::begin(g_layer.key_string), std::end(g_layer.key_string), '\0');
  g_layer.key_set = key_string != nullptr;
  if (key_string) std::strncpy(g_layer.key_string, key_string, kArchiveKeyStringMax);
  return 0;
}

int SetArchivePriorityFlag(int flag) {
  g_layer.priority = flag;
  return 0;
}

int SetUseArchiveFlag(int flag) {
  const bool off = flag == 0;
  if (off == g_layer.archives_off) return 0;
  const bool was_default = IsDefaultStreamFunctionTable() != 0;
  g_layer.archives_off = off;
  if (was_default) (void)SetStreamFunctionTable(nullptr);  // always 0
  return 0;
}

int GetUseArchiveFlag() { return g_layer.archives_off ? 0 : 1; }

namespace {
// The file layer starts out with this set, as every program that holds the archive module expects.
[[maybe_unused]] const bool g_installed = [] {
  InstallArchiveStreamSet(&kArchiveStreamFunctions, GetUseArchiveFlag);
  return true;
}();
}  // namespace

int PreloadArchive(const char* path, int async) {
  EnsureLayer();
  ArchiveSource source;
  source.to_memory = true;
  source.async = async;
  return OpenOrReuseArchive(PreparedArchivePath(path), source, -1) >= 0 ? 0 : -1;
}

int CheckArchiveIdle(const char* path) {
  auto* entry = Archive(FindOpenArchiveByPath(PreparedArchivePath(path)));
  return entry && ArchiveReaderIdleCheck(entry->reader) ? 1 : 0;
}

int ReleaseArchiveByPath(const char* path) {
  const int index = FindOpenArchiveByPath(PreparedArchivePath(path));
  if (index >= 0) {
    LowerUseCount(index);
    CloseUnusedArchives();
  }
  return 0;
}

int InitArchiveLayer() {
  if (g_layer.initialised) return -1;
  (void)TracedLockInit(g_layer.lock);  // always 0
  g_layer.initialised = true;
  CloseUnusedArchives();
  return 0;
}

int TermArchiveLayer() {
  if (!g_layer.initialised) return -1;
  CloseUnusedArchives();
  (void)TracedLockDelete(g_layer.lock);  // always 0
  g_layer.initialised = false;
  g_layer.cached = false;
  return 0;
}

}  // namespace ReZev
