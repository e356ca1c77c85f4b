#include "library/file/file_handle.h"

#include <climits>
#include <string>

#include "library/base/async_job.h"
#include "library/base/async_load.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/file/path.h"
#include "library/text/char_code.h"

namespace ReZev {
namespace {

// Bytes of the absolute path that a queued open works on, so that a later change of folder does not matter.
constexpr size_t kJobPathSize = 2048;

struct FileAccessState {
  bool initialised;
  FileASyncLoadQuery async_load;
};

constinit FileAccessState g_file_access{};

[[nodiscard]] int ASyncLoadSetting() { return g_file_access.async_load ? g_file_access.async_load() : 0; }

[[nodiscard]] std::u16string ToWide(const char* text) {
  SetDefaultCharCodes();
  // Measured with no limit: a conversion character by character stops where its room does, even measuring.
  const int size = ConvertCharCodeString(text, -1, GetApiCharCode(), nullptr, INT_MAX, GetWideCharCode());
  if (size <= 0) return {};
  std::u16string wide(static_cast<size_t>(size) / 2 + 1, u'\0');
  (void)ConvertCharCodeString(text, -1, GetApiCharCode(), wide.data(), size,
                              GetWideCharCode());  // Cut to the buffer, always terminated.
  wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
  return wide;
}

// The file's block once a pending open or read has finished (null when a failed open deleted it); `wait` off, as
// inside the job that works on the handle, takes it as it is.
[[nodiscard]] FileHandleData* LiveFile(HandleValue handle, bool wait = true) {
  return reinterpret_cast<FileHandleData*>(LookupLoadedHandle(handle, kHandleTypeFile, wait));
}

[[nodiscard]] int FileHandleClose(HANDLEHEAD* block) {
  auto& file = *reinterpret_cast<FileHandleData*>(block);
  if (file.kind == 0) {
    if (file.stream) (void)FileStreamClose(file.stream);  // the stream is let go either way
  } else if (file.memory) {
    if (file.source.stream) file.source.ops.Close(file.source.stream);
    if (file.owns_memory) MemFree(file.memory);
  }
  return 0;
}

// The job itself is the pending step, so only a caller outside it waits for one.
[[nodiscard]] int OpenFileHandleBody(HandleValue handle, const char16_t* path, int async_read, bool from_job) {
  FileHandleData* file = LiveFile(handle, !from_job);
  if (!file) return -1;
  if (file->kind != 0) return -1;
  const StreamHandle stream = FileStreamOpen(path, 0, 1, async_read != 0);
  if (!stream) return -1;
  file->stream = stream;
  file->source = {GetFileStreamOps(), reinterpret_cast<void*>(stream)};
  return 0;
}

void OpenFileHandleJob(ASyncLoadJob* job) {
  ASyncJobReader fields{job};
  const HandleValue handle = fields.Int();
  const char16_t* path = fields.WideString();
  const int async_read = fields.Int();
  const int result = OpenFileHandleBody(handle, path, async_read, true);
  EndHandleASyncJob(handle, result, result < 0);
}

// The read itself, on the caller's thread or in the loader's job.
[[nodiscard]] int64_t ReadFileHandleBody(FileHandleData& file, void* buffer, size_t byte_count) {
  return static_cast<int64_t>(file.source.ops.Read(buffer, 1, byte_count, file.source.stream));
}

void ReadFileHandleJob(ASyncLoadJob* job) {
  ASyncJobReader fields{job};
  const HandleValue handle = fields.Int();
  auto* buffer = fields.Pointer<void>();
  const auto count = static_cast<size_t>(fields.Int64());
  // A handle already gone has no step left to close.
  if (FileHandleData* file = LiveFile(handle, false))
    EndHandleASyncJob(handle, ReadFileHandleBody(*file, buffer, count), false);
}

}  // namespace

void SetFileASyncLoadQuery(FileASyncLoadQuery query) { g_file_access.async_load = query; }

int InitFileAccess() {
  if (g_file_access.initialised) return -1;
  (void)LogWriteUtf16(u"ファイルアクセス処理の初期化...");
  if (InitHandleType(kHandleTypeFile, sizeof(FileHandleData), kFileHandleMax, nullptr, FileHandleClose, u"File") != 0) {
    (void)LogWriteUtf16(u"失敗\n");
    return -1;
  }
  (void)LogWriteUtf16(u"成功\n");
  g_file_access.initialised = true;
  return 0;
}

int TermFileAccess() {
  if (!g_file_access.initialised) return -1;
  (void)TermHandleType(kHandleTypeFile);  // fails only for a type never set up
  g_file_access.initialised = false;
  return 0;
}

HandleValue OpenFileForRead(const char* path, int async_read) {
  return OpenFileForReadWide(ToWide(path).c_str(), async_read, ASyncLoadSetting());
}

HandleValue OpenFileForReadWide(const char16_t* path, int async_read, int async_load) {
  if (!g_file_access.initialised) (void)InitFileAccess();  // Only refused once started, which it is not.
  char16_t full[kJobPathSize / sizeof(char16_t)] = {};
  // A path longer than the job's room is refused: cut to it, it would name another file.
  if (async_load && MakeFullPath(path, full, sizeof full, nullptr) != 0) return 0;
  // Created loading, so that a job finishing before it is attached cannot leave the handle ready too early.
  const HandleValue handle = CreateHandle(kHandleTypeFile, async_load ? 1 : 0, -1);
  if (handle == -1) return 0;
  if (!async_load) {
    if (OpenFileHandleBody(handle, path, async_read, false) == 0) return handle;
    (void)DeleteHandle(handle);  // the handle is the caller's own and live
    return 0;
  }
  const auto pack = [&](ASyncJobPacker& job) {
    job.Int(handle);
    job.WideString(full);
    job.Int(async_read);
  };
  if (QueueHandleASyncJob(handle, OpenFileHandleJob, pack)) return handle;
  (void)DeleteHandle(handle);  // the handle is the caller's own and live
  return 0;
}

int64_t ReadFileHandle(void* buffer, size_t byte_count, HandleValue handle) {
  return ReadFileHandleWide(handle, buffer, byte_count, ASyncLoadSetting());
}

int64_t ReadFileHandleWide(HandleValue handle, void* buffer, size_t byte_count, int async_load) {
  // A pending open or read is finished first; an open that failed took the handle with it.
  FileHandleData* file = LiveFile(handle);
  if (!file) return -1;
  if (!async_load) return ReadFileHandleBody(*file, buffer, byte_count);
  // The read's step: the handle counts as loading until the job has stored its result.
  if (AttachHandleASyncJob(handle, -1) != 0) return -1;
  const auto pack = [&](ASyncJobPacker& job) {
    job.Int(handle);
    job.Pointer(buffer);
    job.Int64(static_cast<int64_t>(byte_count));
  };
  return QueueHandleASyncJob(handle, ReadFileHandleJob, pack) ? 0 : -1;
}

int64_t GetFileSizeByPath(const char* path) {
  const auto wide = ToWide(path);
  const StreamHandle stream = FileStreamOpen(wide.c_str(), 0, 1, 0);
  if (!stream) return -1;
  // A stream that cannot reach its end has no size to give: its position would pass for one.
  const int64_t size = FileStreamSeek(stream, 0, 2) == 0 ? FileStreamTell(stream) : -1;
  (void)FileStreamClose(stream);  // the stream is let go either way
  return size;
}

}  // namespace ReZev
