#include "library/file/plain_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/file/find_info.h"
#include "library/file/tracked.h"
#include "library/text/char_code.h"
#include "platform/system/current_directory.h"
#include "platform/system/file.h"
#include "platform/system/thread.h"

namespace ReZev {
namespace {

constexpr size_t kReadCacheSize = 131072;
constexpr auto kCacheFillStep = std::chrono::milliseconds{100};
constexpr int kPathUnits = 1536;
constexpr int kReadThreadPriority = -2;  // The lowest: reading ahead must not slow the game.

/// A manual-reset event.
class Event {
 public:
  explicit Event(bool set) : set_{set} {}
  void Set() {
    {
      std::lock_guard lock{mutex_};
      set_ = true;
    }
    wake_.notify_all();
  }
  void Reset() {
    std::lock_guard lock{mutex_};
    set_ = false;
  }
  void Wait() {
    std::unique_lock lock{mutex_};
    wake_.wait(lock, [&] { return set_; });
  }
  /// False when the time ran out first.
  [[nodiscard]] bool WaitFor(std::chrono::milliseconds time) {
    std::unique_lock lock{mutex_};
    return wake_.wait_for(lock, time, [&] { return set_; });
  }
  [[nodiscard]] bool IsSet() {
    std::lock_guard lock{mutex_};
    return set_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool set_;
};

enum class Command { kOpen, kClose, kRead, kSeek, kEnd };

}  // namespace

/// Shared by the caller and the read thread: the caller writes a command only while `done` is set, and the thread
/// touches the fields only between its wake-up and setting `done`.
struct PlainFileReadThread {
  platform::Thread* thread = nullptr;
  std::atomic<bool> ended{false};  // Set as the thread's very last touch of this record.
  int file = -1;
  Event request{false};
  Event done{true};
  Command command = Command::kOpen;
  bool open_failed = false;
  std::string path;
  unsigned char* destination = nullptr;
  uint64_t read_position = 0;
  uint32_t read_length = 0;  // On return, the bytes delivered.
  uint64_t seek_target = 0;
  unsigned char* cache = nullptr;
  uint64_t cache_start = 0;
  uint64_t cached = 0;
};

namespace {

[[nodiscard]] PlainFileStream* AsPlain(StreamHandle stream) { return reinterpret_cast<PlainFileStream*>(stream); }

void RestartCache(PlainFileReadThread& context, uint64_t position) {
  context.cache_start = position;
  context.cached = 0;
}

void FillCache(PlainFileReadThread& context) {
  if (!context.cache || context.file < 0 || context.cached >= kReadCacheSize) return;
  if (platform::SeekFile(context.file, static_cast<int64_t>(context.cache_start + context.cached), 0) < 0) return;
  const int64_t got = platform::ReadFile(context.file, context.cache + context.cached, kReadCacheSize - context.cached);
  if (got > 0) context.cached += static_cast<uint64_t>(got);
}

void ServeRead(PlainFileReadThread& context) {
  uint32_t delivered = 0;
  uint32_t length = context.read_length;
  if (context.cache && context.cache_start == context.read_position && context.cached > 0) {
    const auto taken = static_cast<uint32_t>(std::min<uint64_t>(context.cached, length));
    std::memcpy(context.destination, context.cache, taken);
    context.destination += taken;
    context.read_position += taken;
    context.cache_start += taken;
    context.cached -= taken;
    std::memmove(context.cache, context.cache + taken, context.cached);
    length -= taken;
    delivered += taken;
  }
  if (length > 0) {
    int64_t got = -1;
    if (platform::SeekFile(context.file, static_cast<int64_t>(context.read_position), 0) >= 0) {
      got = platform::ReadFile(context.file, context.destination, length);
    }
    const auto read = static_cast<uint32_t>(std::max<int64_t>(got, 0));
    delivered += read;
    if (context.cache) RestartCache(context, context.read_position + read);
  }
  context.read_length = delivered;
}

void ServeCommands(PlainFileReadThread* context) {
  for (;;) {
    if (context->cache) {
      while (!context->request.WaitFor(kCacheFillStep)) FillCache(*context);
    } else {
      context->request.Wait();
    }
    context->request.Reset();
    context->done.Reset();
    switch (context->command) {
      case Command::kOpen:
        context->file = platform::OpenFileForRead(context->path);
        if (context->file < 0) {
          context->open_failed = true;
          context->done.Set();
          return;
        }
        break;
      case Command::kClose:
        // A file opened for reading loses nothing when its close fails.
        if (context->file >= 0) (void)platform::CloseFile(context->file);
        context->file = -1;
        break;
      case Command::kRead:
        ServeRead(*context);
        break;
      case Command::kSeek:
        // A position the file cannot take shows as a short read, which the reader reports.
        (void)platform::SeekFile(context->file, static_cast<int64_t>(context->seek_target), 0);
        if (context->cache) RestartCache(*context, context->seek_target);
        break;
      case Command::kEnd:
        if (context->file >= 0) (void)platform::CloseFile(context->file);  // Read only, as above.
        context->file = -1;
        context->done.Set();
        return;
    }
    context->done.Set();
  }
}

void PlatformFileReadThread(void* argument) {
  auto* context = static_cast<PlainFileReadThread*>(argument);
  ServeCommands(context);
  context->ended.store(true, std::memory_order_release);
}

// Hands one command to the idle read thread.
void Post(PlainFileReadThread& context, Command command) {
  context.done.Wait();
  context.command = command;
  context.done.Reset();
  context.request.Set();
}

// Waits until the thread has left the record for good, then frees it.
void EndThread(PlainFileReadThread* context, int sleep_ms) {
  while (!context->ended.load(std::memory_order_acquire)) platform::SleepMilliseconds(sleep_ms);
  platform::CloseThread(context->thread);
  MemFree(context->cache);
  DeleteTracked(context);
}

[[nodiscard]] int PlatformFileOpen(PlainFileStream& stream, const std::string& path, int use_read_cache) {
  stream.use_read_cache = use_read_cache;
  stream.thread_mode = use_read_cache || stream.async ? 1 : 0;
  const int file = platform::OpenFileForRead(path);
  if (file < 0) {
    if (stream.thread_mode) (void)LogWriteUtf16(u"ファイルのオープンに失敗しました\n");
    return -1;
  }
  stream.size = platform::GetFileSize(file);
  if (!stream.thread_mode) {
    stream.file = file;
    return 0;
  }
  (void)platform::CloseFile(file);  // Only its size was wanted; the read thread opens it again.

  auto* context = NewTracked<PlainFileReadThread>();
  if (!context) return -1;
  if (use_read_cache) {
    context->cache = static_cast<unsigned char*>(MemAlloc(kReadCacheSize));
    if (!context->cache) {
      DeleteTracked(context);
      (void)LogWriteUtf16(u"ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
      return -1;
    }
  }
  context->path = path;
  uint32_t thread_id = 0;
  context->thread = platform::StartThread(PlatformFileReadThread, context, thread_id);
  if (!context->thread) {
    MemFree(context->cache);
    DeleteTracked(context);
    (void)LogWriteUtf16(u"ファイルアクセス専用スレッドの作成に失敗しました\n");
    return -1;
  }
  (void)platform::SetThreadPriority(*context->thread,
                                    kReadThreadPriority);  // A refused priority leaves the reader at normal speed.
  Post(*context, Command::kOpen);
  context->done.Wait();
  if (context->open_failed) {
    EndThread(context, 0);
    (void)LogWriteUtf16(u"ファイルのオープンに失敗しました\n");
    return -1;
  }
  stream.thread = context;
  return 0;
}

[[nodiscard]] int PlatformFileClose(PlainFileStream& stream) {
  if (!stream.thread_mode) return platform::CloseFile(stream.file) ? 0 : -1;
  Post(*stream.thread, Command::kEnd);
  stream.thread->done.Wait();
  EndThread(stream.thread, 1);
  stream.thread = nullptr;
  return 0;
}

// Bytes delivered; asynchronous reads count as the request, since they finish later.
[[nodiscard]] uint64_t PlatformFileRead(void* buffer, uint64_t bytes, PlainFileStream& stream) {
  if (!stream.thread_mode)
    return static_cast<uint64_t>(std::max<int64_t>(platform::ReadFile(stream.file, buffer, bytes), 0));
  auto& context = *stream.thread;
  context.done.Wait();
  context.destination = static_cast<unsigned char*>(buffer);
  context.read_position = static_cast<uint64_t>(stream.position);
  context.read_length = static_cast<uint32_t>(bytes);
  Post(context, Command::kRead);
  if (stream.async) return bytes;
  context.done.Wait();
  return context.read_length;
}

[[nodiscard]] int PlatformFileSeek(PlainFileStream& stream, int64_t target) {
  if (!stream.thread_mode) return platform::SeekFile(stream.file, target, 0) < 0 ? -1 : 0;
  auto& context = *stream.thread;
  context.done.Wait();
  context.seek_target = static_cast<uint64_t>(target);
  Post(context, Command::kSeek);
  return 0;
}

struct PlainFind {
  std::vector<platform::FindEntry> entries;
  size_t next = 0;
};

void FindDataToFindInfo(const platform::FindEntry& entry, FILEFINDINFO& info) {
  info = {};
  (void)ConvertCharCodeString(entry.name.data(), static_cast<int>(entry.name.size()), kCharCodeUtf8, info.name,
                              sizeof info.name, GetWideCharCode());  // Cut to the buffer, always terminated.
  info.directory = entry.directory ? 1 : 0;
  info.size = entry.size;
  FileTimeToDate(&entry.creation_time, &info.creation_time);
  FileTimeToDate(&entry.last_write_time, &info.last_write_time);
}

[[nodiscard]] int WideLength(const char16_t* text) {
  int length = 0;
  while (text[length]) ++length;
  return length;
}

[[nodiscard]] std::u16string ToWide(const std::string& native) {
  std::u16string wide(native.size() + 1, u'\0');
  (void)ConvertCharCodeString(native.data(), static_cast<int>(native.size()), kCharCodeUtf8, wide.data(),
                              static_cast<int>(wide.size() * 2),
                              kCharCodeUtf16Le);  // Cut to the buffer, always terminated.
  wide.resize(WideLength(wide.data()));
  return wide;
}

// Whole or not at all: a folder or file name cut short names another. -1, with the buffer emptied when it has
// room for that, when the text does not fit.
[[nodiscard]] int CopyWide(const std::u16string& text, char16_t* buffer, size_t size_in_bytes) {
  const size_t units = size_in_bytes / 2;
  if (units == 0) return -1;
  if (text.size() >= units) {
    buffer[0] = 0;
    return -1;
  }
  std::copy_n(text.data(), text.size(), buffer);
  buffer[text.size()] = 0;
  return 0;
}

}  // namespace

std::string ToPlatformPath(const char16_t* path) {
  SetDefaultCharCodes();
  const int length = WideLength(path);
  std::string native(static_cast<size_t>(length) * 3 + 1, '\0');
  (void)ConvertCharCodeString(path, length, GetWideCharCode(), native.data(), static_cast<int>(native.size()),
                              kCharCodeUtf8);  // Cut to the buffer, always terminated.
  native.resize(strlen(native.c_str()));
  return native;
}

StreamHandle PlainFileOpen(const char16_t* path, int use_read_cache, int, int async) {
  return PlainFileOpenNative(ToPlatformPath(path), use_read_cache, async);
}

StreamHandle PlainFileOpenNative(const std::string& native_path, int use_read_cache, int async) {
  auto* stream = static_cast<PlainFileStream*>(MemAllocZero(sizeof(PlainFileStream)));
  if (!stream) return 0;
  stream->async = async;
  stream->file = -1;
  if (PlatformFileOpen(*stream, native_path, use_read_cache) != 0) {
    MemFree(stream);
    return 0;
  }
  return reinterpret_cast<StreamHandle>(stream);
}

std::string ResolvePlainPath(const char16_t* path) {
  return platform::ResolveExistingPath(ToPlatformPath(path)).value_or(std::string{});
}

int PlainFileClose(StreamHandle handle) {
  auto* stream = AsPlain(handle);
  if (PlatformFileClose(*stream) != 0) return -1;
  MemFree(stream);
  return 0;
}

int64_t PlainFileTell(StreamHandle handle) { return AsPlain(handle)->position; }

int PlainFileSeek(StreamHandle handle, int64_t offset, int origin) {
  auto& stream = *AsPlain(handle);
  const std::optional<int64_t> landed = SeekTarget(stream.position, stream.size, offset, origin);
  if (!landed) return -1;
  const int64_t target = *landed;
  if (PlatformFileSeek(stream, target) != 0) return -1;
  stream.position = target;
  stream.end = 0;
  return 0;
}

size_t PlainFileRead(void* buffer, uint32_t element_size, uint32_t element_count, StreamHandle handle) {
  auto& stream = *AsPlain(handle);
  if (element_size == 0) return 0;
  if (stream.position >= stream.size) {
    stream.end = 1;
    return 0;
  }
  uint64_t count = element_count;
  const auto remaining = static_cast<uint64_t>(stream.size - stream.position);
  if (uint64_t{element_size} * count > remaining) count = remaining / element_size;
  if (count == 0) {
    stream.end = 1;
    return 0;
  }
  const uint64_t got = PlatformFileRead(buffer, uint64_t{element_size} * count, stream);
  stream.position += static_cast<int64_t>(got);
  return static_cast<size_t>(got / element_size);
}

int PlainFileEof(StreamHandle handle) { return AsPlain(handle)->end ? -1 : 0; }

int PlainFileIdleCheck(StreamHandle handle) {
  auto& stream = *AsPlain(handle);
  if (!stream.thread_mode) return 1;
  return stream.thread->done.IsSet() ? 1 : 0;
}

int PlainFileInArchive(StreamHandle) { return 0; }

int PlainFileChDir(const char16_t* path) { return platform::SetCurrentFolder(ToPlatformPath(path)) ? 0 : -1; }

int PlainFileGetDir(char16_t* buffer) { return PlainFileGetDirS(buffer, kPathUnits * 2); }

int PlainFileGetDirS(char16_t* buffer, size_t size_in_bytes) {
  const std::string current = platform::CurrentDirectory();
  // The system gives no name for a current folder that was removed, and a current folder is never empty: passed on
  // as one, it would make every relative name start at the root.
  if (current.empty()) {
    if (size_in_bytes >= sizeof(char16_t)) buffer[0] = 0;
    return -1;
  }
  return CopyWide(ToWide(current), buffer, size_in_bytes);
}

intptr_t PlainFileFindFirst(const char16_t* pattern, FILEFINDINFO* info) {
  auto* find = NewTracked<PlainFind>();
  if (!find) return -1;
  find->entries = platform::FindFiles(ToPlatformPath(pattern));
  if (find->entries.empty()) {
    DeleteTracked(find);
    return -1;
  }
  if (info) FindDataToFindInfo(find->entries[0], *info);
  find->next = 1;
  return reinterpret_cast<intptr_t>(find);
}

int PlainFileFindNext(intptr_t handle, FILEFINDINFO* info) {
  auto& find = *reinterpret_cast<PlainFind*>(handle);
  if (find.next >= find.entries.size()) return -1;
  if (info) FindDataToFindInfo(find.entries[find.next], *info);
  ++find.next;
  return 0;
}

int PlainFileFindClose(intptr_t handle) {
  DeleteTracked(reinterpret_cast<PlainFind*>(handle));
  return 0;
}

WriteOnlyFile WriteOnlyFileOpen(const char16_t* path) {
  const int file = platform::CreateFileForWrite(ToPlatformPath(path));
  return file < 0 ? 0 : file + 1;
}

int WriteOnlyFileWrite(WriteOnlyFile file, const void* data, size_t size, size_t* written) {
  const int64_t put = platform::WriteFile(static_cast<int>(file - 1), data, size);
  if (written) *written = put < 0 ? 0 : static_cast<size_t>(put);
  return put == static_cast<int64_t>(size) ? 0 : -1;
}

int WriteOnlyFileSeek(WriteOnlyFile file, int64_t position, int origin) {
  const auto offset = static_cast<int32_t>(static_cast<uint32_t>(position));
  const int from = origin == 1 || origin == 2 ? origin : 0;
  return platform::SeekFile(static_cast<int>(file - 1), offset, from) < 0 ? -1 : 0;
}

int WriteOnlyFileClose(WriteOnlyFile file) { return platform::CloseFile(static_cast<int>(file - 1)) ? 0 : -1; }

int WriteOnlyFileDelete(const char16_t* path) { return platform::DeleteFile(ToPlatformPath(path)) ? 0 : -1; }

WriteOnlyFile CreateTempFileForWrite(char16_t* path, size_t size_in_bytes, const char16_t* extension) {
  const auto unique = platform::CreateUniqueTempFile();
  if (!unique) return 0;
  std::string target = *unique;
  if (extension && *extension) {
    target += "." + ToPlatformPath(extension);
    (void)platform::DeleteFile(*unique);  // Only the name with the extension is kept; a stray empty file harms none.
  }
  const std::u16string name = ToWide(target);
  // Cut to the caller's room, the name would lead it to another file, which it would go on to open and delete.
  if (path && name.size() >= size_in_bytes / sizeof(char16_t)) {
    (void)platform::DeleteFile(target);  // gone already when an extension was added; a stray one harms none
    return 0;
  }
  const int file = platform::CreateFileForWrite(target);
  if (file < 0) return 0;
  if (path) (void)CopyWide(name, path, size_in_bytes);  // always 0: the room was measured above
  return file + 1;
}

}  // namespace ReZev
