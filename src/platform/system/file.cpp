#include "platform/system/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <span>
#include <utility>

namespace platform {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kFileTimeEpochSeconds = 11644473600ull;
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ull;
constexpr mode_t kFileMode = 0644;
constexpr std::string_view kScratchPrefix = "tmp";
constexpr std::string_view kScratchSuffix = ".tmp";
constexpr mode_t kFolderMode = 0755;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// Beneath the folder handle, and never through the process's own magic links in /proc.
constexpr uint64_t kBeneath = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;

[[nodiscard]] bool IsSeparator(char c) { return c == '\\' || c == '/'; }

[[nodiscard]] char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

[[nodiscard]] bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// The components of a path; "." names the folder it stands in and is dropped, ".." stays for the walk to judge.
[[nodiscard]] std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start && path.substr(start, i - start) != ".") parts.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

[[nodiscard]] std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string{name};
  if (name.empty()) return folder;
  return folder.back() == '/' ? folder + std::string{name} : folder + "/" + std::string{name};
}

[[nodiscard]] std::string JoinAll(std::span<const std::string> parts, bool absolute) {
  std::string text = absolute ? "/" : "";
  for (const auto& part : parts) text = Join(text, part);
  return text;
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(int fd) : fd_(fd) {}
  Handle(Handle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Handle() {
    if (fd_ >= 0) close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A folder tree, known by the components of its absolute path as given and as the system resolves it.
struct Tree {
  std::vector<std::string> given;
  std::vector<std::string> canonical;
};

[[nodiscard]] Tree TreeOf(std::string_view folder) {
  Tree tree;
  std::string absolute{folder};
  if (absolute.empty() || !IsSeparator(absolute.front())) {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here)) absolute = Join(here, absolute);
  }
  // The folder comes from the program, not from a game: its ".." may be taken as written.
  for (auto& part : Components(absolute)) {
    if (part != "..") {
      tree.given.push_back(std::move(part));
    } else if (!tree.given.empty()) {
      tree.given.pop_back();
    }
  }
  if (char* real = realpath(absolute.c_str(), nullptr)) {
    tree.canonical = Components(real);
    std::free(real);
  }
  return tree;
}

// How far `parts` reaches into `tree`: the number of components that name it, or nothing when outside. Letter case
// aside, as everywhere: the archive layer asks for its archives by upper-cased absolute paths.
[[nodiscard]] std::optional<size_t> DepthIn(const Tree& tree, std::span<const std::string> parts) {
  for (const auto* root : {&tree.given, &tree.canonical}) {
    if (root->empty() && root == &tree.canonical) continue;
    if (parts.size() >= root->size() &&
        std::equal(root->begin(), root->end(), parts.begin(),
                   [](const std::string& a, const std::string& b) { return EqualIgnoringAsciiCase(a, b); })) {
      return root->size();
    }
  }
  return std::nullopt;
}

struct Confinement {
  Handle root;
  Tree folder;
  Tree temporary;
  std::optional<Tree> reports;
  bool program_known = false;
  dev_t program_device = 0;
  ino_t program_inode = 0;
};

[[nodiscard]] Confinement& Confined() {
  static Confinement confinement;
  return confinement;
}

[[nodiscard]] std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

// Where a path is walked from: a folder handle, the path below it, and the rules of the walk.
struct Place {
  int base = AT_FDCWD;
  std::string start;               // "/" for an absolute path walked unconfined, else empty
  std::vector<std::string> parts;  // below `base`
  std::string shown;               // the text that stands for `base` in a native path
  uint64_t resolve = 0;
};

[[nodiscard]] std::optional<Place> Locate(std::string_view path) {
  Place place;
  place.parts = Components(path);
  const bool absolute = !path.empty() && IsSeparator(path.front());
  const Confinement& confined = Confined();
  if (!confined.root) {
    if (absolute) place.start = "/";
    return place;
  }
  std::vector<std::string> full;
  if (!absolute) {
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here)) return std::nullopt;
    full = Components(here);
  }
  full.insert(full.end(), place.parts.begin(), place.parts.end());
  if (const auto depth = DepthIn(confined.folder, full)) {
    place.base = confined.root.get();
    place.shown = JoinAll(std::span{full}.first(*depth), true);
    place.parts.assign(full.begin() + static_cast<ptrdiff_t>(*depth), full.end());
    place.resolve = kBeneath;
    return place;
  }
  if (confined.reports && DepthIn(*confined.reports, full)) {
    place.start = "/";
    place.parts = std::move(full);
    return place;
  }
  // The program's own scratch files ("tmpXXXXXX.tmp" and that name with an extension) lie in the temporary folder.
  const auto depth = DepthIn(confined.temporary, full);
  if (depth && full.size() == *depth + 1 && full.back().starts_with(kScratchPrefix) &&
      full.back().find(kScratchSuffix) != std::string::npos) {
    place.start = "/";
    place.parts = std::move(full);
    return place;
  }
  return std::nullopt;
}

// Without openat2 (an old kernel, or a sandbox that filters it): one component at a time, no link followed and no
// ".." taken, which keeps the walk inside as surely, if less kindly.
[[nodiscard]] int OpenWithoutLinks(int base, const std::string& relative, int flags, mode_t mode) {
  const auto parts = Components(relative);
  Handle folder{openat(base, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (!folder) return -1;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "..") return errno = EXDEV, -1;
    folder = Handle{openat(folder.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!folder) return -1;
  }
  if (parts.empty()) return openat(folder.get(), ".", flags, mode);
  if (parts.back() == "..") return errno = EXDEV, -1;
  return openat(folder.get(), parts.back().c_str(), flags | O_NOFOLLOW, mode);
}

// The one place where a name becomes an open file: below `base`, by the rules of `resolve`.
[[nodiscard]] int OpenAt(int base, const std::string& relative, int flags, mode_t mode, uint64_t resolve) {
  const char* name = relative.empty() ? "." : relative.c_str();
  if (resolve == 0) return openat(base, name, flags, mode);
  static bool without_openat2 = false;
  if (!without_openat2) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = resolve;
    const long file = syscall(SYS_openat2, base, name, &how, sizeof how);
    if (file >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(file);
    without_openat2 = true;
  }
  return OpenWithoutLinks(base, relative, flags, mode);
}

// The entry of `folder` named `name`: exact first, then the first that differs only in ASCII case.
[[nodiscard]] std::optional<std::string> MatchEntry(int folder, std::string_view name) {
  const std::string exact{name};
  struct stat info;
  if (name == ".." || fstatat(folder, exact.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return exact;
  DIR* listing = fdopendir(openat(folder, ".", kFolderFlags));
  if (!listing) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(listing)) {
    if (EqualIgnoringAsciiCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(listing);
  return found;
}

struct Resolved {
  Handle folder;            // holds the last component; open for reading
  std::string name;         // the last component as it lies on disk, or as given when missing; empty for the base
  std::string folder_path;  // from the base to `folder`
  std::string native;       // the whole path as text
  int base = AT_FDCWD;
  uint64_t resolve = 0;
  bool exists = false;

  [[nodiscard]] std::string Relative() const { return Join(folder_path, name); }
  [[nodiscard]] int Open(int flags, mode_t mode = 0) const { return OpenAt(base, Relative(), flags, mode, resolve); }
};

// Every name goes through here: the folders are matched and opened one by one, each beneath the base, so that a
// link among them that leads out ends the walk.
[[nodiscard]] std::optional<Resolved> Resolve(std::string_view path) {
  auto place = Locate(path);
  if (!place) return std::nullopt;
  Resolved resolved;
  resolved.base = place->base;
  resolved.resolve = place->resolve;
  resolved.folder_path = place->start;
  resolved.folder = Handle{OpenAt(place->base, resolved.folder_path, kFolderFlags, 0, place->resolve)};
  if (!resolved.folder) return std::nullopt;
  for (size_t i = 0; i < place->parts.size(); ++i) {
    auto found = MatchEntry(resolved.folder.get(), place->parts[i]);
    if (i + 1 == place->parts.size()) {
      resolved.exists = found.has_value();
      resolved.name = found.value_or(place->parts[i]);
      break;
    }
    if (!found) return std::nullopt;
    resolved.folder_path = Join(resolved.folder_path, *found);
    resolved.folder = Handle{OpenAt(place->base, resolved.folder_path, kFolderFlags, 0, place->resolve)};
    if (!resolved.folder) return std::nullopt;
  }
  if (place->parts.empty()) resolved.exists = true;
  resolved.native = Join(place->shown, resolved.Relative());
  if (resolved.native.empty()) resolved.native = ".";
  return resolved;
}

// An existing entry that can be reached: a last link that leads out counts as missing.
[[nodiscard]] std::optional<Resolved> ResolveReachable(std::string_view path) {
  auto resolved = Resolve(path);
  if (!resolved || !resolved->exists) return std::nullopt;
  if (resolved->resolve != 0 && !resolved->name.empty() && !Handle{resolved->Open(O_PATH | O_CLOEXEC)}) {
    return std::nullopt;
  }
  return resolved;
}

[[nodiscard]] bool IsProgram(const struct stat& info) {
  const Confinement& confined = Confined();
  return confined.program_known && info.st_dev == confined.program_device && info.st_ino == confined.program_inode;
}

// The program's own file, or a hard link to it, is never written, deleted or renamed by name.
[[nodiscard]] bool IsProgramEntry(const Resolved& resolved) {
  struct stat info;
  return fstatat(resolved.folder.get(), resolved.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && IsProgram(info);
}

// A name that can be made or replaced: a last component, not the program.
[[nodiscard]] std::optional<Resolved> ResolveWritable(std::string_view path) {
  auto resolved = Resolve(path);
  if (!resolved || resolved->name.empty() || resolved->name == ".." || IsProgramEntry(*resolved)) return std::nullopt;
  return resolved;
}

[[nodiscard]] bool MatchWildcard(std::string_view name, std::string_view pattern) {
  // Greedy with one backtrack point: the last "*" seen.
  size_t n = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

[[nodiscard]] uint64_t ToFileTime(const timespec& time) {
  return (static_cast<uint64_t>(time.tv_sec) + kFileTimeEpochSeconds) * kFileTimeUnitsPerSecond +
         static_cast<uint64_t>(time.tv_nsec) / 100;
}

// The entry `name` of a resolved folder, with what a link leads to when it stays inside.
[[nodiscard]] std::optional<FindEntry> DescribeEntry(const Resolved& folder, std::string_view name) {
  const std::string text{name};
  struct stat info;
  if (fstatat(folder.folder.get(), text.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  const bool link = S_ISLNK(info.st_mode);
  if (link) {
    // One that leads out tells nothing.
    const Handle target{OpenAt(folder.base, Join(folder.folder_path, name), O_PATH | O_CLOEXEC, 0, folder.resolve)};
    if (!target || fstat(target.get(), &info) != 0) info = {};
  }
  const bool directory = S_ISDIR(info.st_mode);
  return FindEntry{
      text, directory, link, directory ? 0 : info.st_size, ToFileTime(info.st_ctim), ToFileTime(info.st_mtim)};
}

}  // namespace

bool ConfineFilesTo(std::string_view folder) {
  Confinement& confined = Confined();
  if (folder.empty()) {
    confined = Confinement{};
    return true;
  }
  Handle root{open(std::string{folder}.c_str(), kFolderFlags)};
  if (!root) return false;
  confined.root = std::move(root);
  // Kept from before: the reports' folder is named once, when a scripted run starts.
  confined.folder = TreeOf(folder);
  confined.temporary = TreeOf(TemporaryFolder());
  struct stat program;
  confined.program_known = stat("/proc/self/exe", &program) == 0;
  confined.program_device = program.st_dev;
  confined.program_inode = program.st_ino;
  return true;
}

void AllowFilesBelow(std::string_view folder) { Confined().reports = TreeOf(folder); }

std::optional<std::string> ResolveExistingPath(std::string_view path) {
  auto resolved = ResolveReachable(path);
  if (!resolved) return std::nullopt;
  return std::move(resolved->native);
}

std::optional<std::string> ResolvePathForCreate(std::string_view path) {
  auto resolved = Resolve(path);
  if (!resolved || resolved->name.empty()) return std::nullopt;
  return std::move(resolved->native);
}

int OpenFileForRead(std::string_view path) {
  const auto resolved = ResolveReachable(path);
  if (!resolved) return -1;
  // Without waiting: a pipe that a game folder holds under a file's name would hold the open until a writer came.
  Handle file{resolved->Open(O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  struct stat info;
  // Only a plain file has the size and the bytes a reader expects; a pipe or a device would never end.
  if (!file || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  if (fcntl(file.get(), F_SETFL, 0) != 0) return -1;
  return file.release();
}

int CreateFileForWrite(std::string_view path) {
  const auto resolved = ResolveWritable(path);
  if (!resolved) return -1;
  const char* name = resolved->name.c_str();
  const int folder = resolved->folder.get();
  struct stat info;
  if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    // A device is written as it is, never deleted; any other entry that is neither a file nor a link is no file.
    if (S_ISCHR(info.st_mode)) return openat(folder, name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return -1;
    unlinkat(folder, name, 0);  // A link goes, never what it leads to.
  }
  return openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
}

int OpenFileForAppend(std::string_view path) {
  const auto resolved = ResolveWritable(path);
  if (!resolved) return -1;
  // Without waiting for a reader, should the name be a pipe.
  Handle file{resolved->Open(O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, kFileMode)};
  struct stat info;
  if (!file || fstat(file.get(), &info) != 0 || IsProgram(info)) return -1;
  if (fcntl(file.get(), F_SETFL, O_APPEND) != 0) return -1;
  return file.release();
}

int OpenFileForAppendQuickly(const char* path) {
  if (Confined().root) return OpenFileForAppend(path);
  // Unconfined, the name is the system's own, as the caller gives it: no walk, so no memory taken.
  Handle file{open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, kFileMode)};
  struct stat info;
  if (!file || fstat(file.get(), &info) != 0 || IsProgram(info)) return -1;
  if (fcntl(file.get(), F_SETFL, O_APPEND) != 0) return -1;
  return file.release();
}

std::optional<std::string> CreateUniqueTempFile() {
  std::string name = Join(TemporaryFolder(), std::string{kScratchPrefix} + "XXXXXX" + std::string{kScratchSuffix});
  const int file = mkstemps(name.data(), 4);
  if (file < 0) return std::nullopt;
  close(file);
  return name;
}

int64_t ReadFile(int file, void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(file, static_cast<char*>(buffer) + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t WriteFile(int file, const void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t put = write(file, static_cast<const char*>(buffer) + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return -1;
    done += static_cast<size_t>(put);
  }
  return static_cast<int64_t>(done);
}

int64_t SeekFile(int file, int64_t offset, int origin) {
  const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  return lseek(file, offset, whence);
}

int64_t GetFileSize(int file) {
  struct stat info;
  return fstat(file, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

bool CloseFile(int file) { return close(file) == 0; }

bool DeleteFile(std::string_view path) {
  const auto resolved = ResolveWritable(path);
  return resolved && resolved->exists && unlinkat(resolved->folder.get(), resolved->name.c_str(), 0) == 0;
}

bool MakeFolder(std::string_view path) {
  const auto resolved = ResolveWritable(path);
  if (!resolved) return false;
  if (mkdirat(resolved->folder.get(), resolved->name.c_str(), kFolderMode) == 0) return true;
  return errno == EEXIST && Handle{resolved->Open(O_PATH | O_DIRECTORY | O_CLOEXEC)};
}

bool RemoveFolder(std::string_view path) {
  const auto resolved = ResolveWritable(path);
  return resolved && resolved->exists && unlinkat(resolved->folder.get(), resolved->name.c_str(), AT_REMOVEDIR) == 0;
}

bool RenameEntry(std::string_view from, std::string_view to, bool replace) {
  const auto source = ResolveWritable(from);
  const auto target = ResolveWritable(to);
  if (!source || !source->exists || !target) return false;
  const int source_folder = source->folder.get();
  const int target_folder = target->folder.get();
  const char* source_name = source->name.c_str();
  const char* target_name = target->name.c_str();
  const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
  if (renameat2(source_folder, source_name, target_folder, target_name, flags) == 0) return true;
  if (replace || (errno != EINVAL && errno != ENOSYS)) return false;
  // A file system without the no-replace flag: test first, accepting the small race.
  struct stat existing;
  if (fstatat(target_folder, target_name, &existing, AT_SYMLINK_NOFOLLOW) == 0) return false;
  return renameat(source_folder, source_name, target_folder, target_name) == 0;
}

int OpenParentFolder(std::string_view path) {
  auto resolved = Resolve(path);
  return resolved ? resolved->folder.release() : -1;
}

std::vector<FindEntry> FindFiles(std::string_view pattern) {
  std::vector<FindEntry> found;
  const auto resolved = Resolve(pattern);
  if (!resolved || resolved->name.empty()) return found;
  // The pattern is the last component as given, not an entry it happens to match.
  const std::vector<std::string> parts = Components(pattern);
  const std::string_view last = parts.empty() ? std::string_view{} : std::string_view{parts.back()};
  DIR* listing = fdopendir(openat(resolved->folder.get(), ".", kFolderFlags));
  if (!listing) return found;
  std::vector<FindEntry> dots;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!MatchWildcard(name, last)) continue;
    auto item = DescribeEntry(*resolved, name);
    if (item) (name == "." || name == ".." ? dots : found).push_back(std::move(*item));
  }
  closedir(listing);
  if (dots.size() == 2 && dots[0].name == "..") std::swap(dots[0], dots[1]);
  found.insert(found.begin(), dots.begin(), dots.end());
  return found;
}

std::optional<FindEntry> LookUpEntry(std::string_view path) {
  const auto resolved = Resolve(path);
  if (!resolved || !resolved->exists || resolved->name.empty()) return std::nullopt;
  return DescribeEntry(*resolved, resolved->name);
}

int64_t FreeDiskBytes(std::string_view path) {
  const auto resolved = Resolve(path);
  struct statvfs disk;
  if (!resolved || fstatvfs(resolved->folder.get(), &disk) != 0) return -1;
  const auto bytes = static_cast<unsigned __int128>(disk.f_bavail) * disk.f_frsize;
  return bytes > INT64_MAX ? INT64_MAX : static_cast<int64_t>(bytes);
}

std::optional<std::string> CreateUniqueFolder(std::string_view parent, std::string_view prefix) {
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != sizeof random) return std::nullopt;
    constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name{prefix};
    for (int i = 0; i < 10; ++i, random /= kDigits.size()) name += kDigits[random % kDigits.size()];
    const std::string path = Join(std::string{parent}, name);
    const auto resolved = ResolveWritable(path);
    if (!resolved) return std::nullopt;
    // mkdir makes a new entry or fails: an existing file or folder of that name is never taken over.
    if (mkdirat(resolved->folder.get(), resolved->name.c_str(), kFolderMode) == 0) return resolved->native;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

bool SetCurrentFolder(std::string_view path) {
  const auto resolved = ResolveReachable(path);
  if (!resolved) return false;
  const Handle folder{resolved->Open(kFolderFlags)};
  return folder && fchdir(folder.get()) == 0;
}

LocalDate FileTimeToLocalDate(uint64_t file_time) {
  const auto seconds =
      static_cast<int64_t>(file_time / kFileTimeUnitsPerSecond) - static_cast<int64_t>(kFileTimeEpochSeconds);
  const time_t when = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&when, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace platform
