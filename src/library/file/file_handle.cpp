#include "library/file/file_handle.h"

#include <string>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/file/archive_stream.h"
#include "library/text/char_code.h"

namespace ReZev {
namespace {

struct FileAccessState {
  bool initialised;
};

constinit FileAccessState g_file_access{};

std::u16string ToWide(const char* text) {
  SetDefaultCharCodes();
  const int size = ConvertCharCodeString(text, -1, GetApiCharCode(), nullptr, 0, GetWideCharCode());
  if (size <= 0) return {};
  std::u16string wide(static_cast<size_t>(size) / 2 + 1, u'\0');
  ConvertCharCodeString(text, -1, GetApiCharCode(), wide.data(), size, GetWideCharCode());
  wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
  return wide;
}

FileHandleData* LiveFile(HandleValue handle) {
  if (((static_cast<uint32_t>(handle) >> 26) & 0x1F) != kHandleTypeFile) return nullptr;
  return reinterpret_cast<FileHandleData*>(LookupHandleNoLock(handle));
}

int FileHandleClose(HANDLEHEAD* block) {
  auto& file = *reinterpret_cast<FileHandleData*>(block);
  if (file.kind == 0) {
    if (file.stream) FileStreamClose(file.stream);
  } else if (file.memory) {
    if (file.source.stream) file.source.ops.Close(file.source.stream);
    if (file.owns_memory) MemFree(file.memory);
  }
  return 0;
}

void FinishPendingStep(HandleValue handle) {
  if (IsHandleASyncLoading(handle)) WaitHandleASyncLoad(handle);
}

int OpenFileHandleBody(HandleValue handle, const char16_t* path, int async_read) {
  FileHandleData* file = LiveFile(handle);
  if (!file) return -1;
  FinishPendingStep(handle);
  if (file->kind != 0) return -1;
  const StreamHandle stream = FileStreamOpen(path, 0, 1, async_read != 0);
  if (!stream) return -1;
  file->stream = stream;
  file->source = {GetFileStreamOps(), reinterpret_cast<void*>(stream)};
  return 0;
}

}  // namespace

int InitFileAccess() {
  if (g_file_access.initialised) return -1;
  LogWriteUtf16(u"ファイルアクセス処理の初期化...");
  if (InitHandleType(kHandleTypeFile, sizeof(FileHandleData), kFileHandleMax, nullptr, FileHandleClose, u"File") != 0) {
    LogWriteUtf16(u"失敗\n");
    return -1;
  }
  LogWriteUtf16(u"成功\n");
  g_file_access.initialised = true;
  return 0;
}

int TermFileAccess() {
  if (!g_file_access.initialised) return -1;
  TermHandleType(kHandleTypeFile);
  g_file_access.initialised = false;
  return 0;
}

HandleValue OpenFileForRead(const char* path, int async_read) {
  return OpenFileForReadWide(ToWide(path).c_str(), async_read, 0);
}

HandleValue OpenFileForReadWide(const char16_t* path, int async_read, int) {
  // Asynchronous loading is never switched on in this library, so the open always runs here and now.
  if (!g_file_access.initialised) InitFileAccess();
  const HandleValue handle = CreateHandle(kHandleTypeFile, 0, -1);
  if (handle == -1) return 0;
  if (OpenFileHandleBody(handle, path, async_read) != 0) {
    DeleteHandle(handle);
    return 0;
  }
  return handle;
}

int64_t ReadFileHandle(void* buffer, size_t byte_count, HandleValue handle) {
  return ReadFileHandleWide(handle, buffer, byte_count, 0);
}

int64_t ReadFileHandleWide(HandleValue handle, void* buffer, size_t byte_count, int) {
  FileHandleData* file = LiveFile(handle);
  if (!file) return -1;
  FinishPendingStep(handle);
  return static_cast<int64_t>(file->source.ops.Read(buffer, 1, byte_count, file->source.stream));
}

int64_t GetFileSizeByPath(const char* path) {
  const auto wide = ToWide(path);
  const StreamHandle stream = FileStreamOpen(wide.c_str(), 0, 1, 0);
  if (!stream) return -1;
  FileStreamSeek(stream, 0, 2);
  const int64_t size = FileStreamTell(stream);
  FileStreamClose(stream);
  return size;
}

}  // namespace ReZev
