#pragma once

#include <cstddef>
#include <cstdint>

#include "library/base/handle.h"
#include "library/file/stream.h"

namespace ReZev {

constexpr int kFileHandleMax = 0x8000;

/// The data of a "File" handle.
struct FileHandleData {
  HANDLEHEAD head;
  int kind;  // 0: a stream opened by path through the stream table; 1: a stream over memory from elsewhere.
  StreamSource source;
  StreamHandle stream;  // Kind 0, as the table's Open returned it.
  int owns_memory;      // Kind 1.
  void* memory;
};

/// Where "File" handles ask whether asynchronous loading is on: the library's setting, installed by the library.
/// Without one, files are opened and read on the calling thread.
using FileASyncLoadQuery = int (*)();
void SetFileASyncLoadQuery(FileASyncLoadQuery query);

/// 0, or -1 when already started.
[[nodiscard]] int InitFileAccess();
/// Deletes every "File" handle. 0, or -1 when not started.
[[nodiscard]] int TermFileAccess();

/// A "File" handle reading a plain file or a file inside an archive; 0 when it cannot be opened. The path is in
/// the API char code. `async_read` asks for the plain file's read thread.
[[nodiscard]] HandleValue OpenFileForRead(const char* path, int async_read);
/// With `async_load` the open is queued as a loading job against the absolute path, and the handle is returned at
/// once; the job's result lands in the handle's `async_result`, and a failed open deletes the handle.
[[nodiscard]] HandleValue OpenFileForReadWide(const char16_t* path, int async_read, int async_load);
/// Bytes read; -1 for a handle that is not a live "File" handle. With asynchronous loading the read is queued:
/// 0, its byte count later in the handle's `async_result` (-1 when it cannot be queued).
[[nodiscard]] int64_t ReadFileHandle(void* buffer, size_t byte_count, HandleValue handle);
[[nodiscard]] int64_t ReadFileHandleWide(HandleValue handle, void* buffer, size_t byte_count, int async_load);

/// The size of the file, or of the entry inside an archive; -1 when it cannot be opened.
[[nodiscard]] int64_t GetFileSizeByPath(const char* path);

}  // namespace ReZev
