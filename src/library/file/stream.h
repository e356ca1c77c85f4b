#pragma once

#include <cstdint>

namespace ReZev {

struct FILEFINDINFO;

/// Opaque to callers; never 0 for an open stream.
using StreamHandle = uintptr_t;

/// Where every file is opened. Paths are UTF-16. Results are 0 or -1 unless stated.
struct StreamFunctionTable {
  StreamHandle (*Open)(const char16_t* path, int use_read_cache, int reserved, int async);  // 0 on failure.
  int (*Close)(StreamHandle stream);
  int64_t (*Tell)(StreamHandle stream);
  int (*Seek)(StreamHandle stream, int64_t offset, int origin);  // 0 start, 1 current, 2 end.
  size_t (*Read)(void* buffer, uint32_t element_size, uint32_t element_count, StreamHandle stream);  // Elements.
  int (*Eof)(StreamHandle stream);
  int (*IdleCheck)(StreamHandle stream);
  int (*InArchive)(StreamHandle stream);
  int (*ChDir)(const char16_t* path);
  int (*GetDir)(char16_t* buffer);
  int (*GetDirS)(char16_t* buffer, size_t size_in_bytes);              // May be null.
  intptr_t (*FindFirst)(const char16_t* pattern, FILEFINDINFO* info);  // -1 when nothing matches.
  int (*FindNext)(intptr_t find, FILEFINDINFO* info);
  int (*FindClose)(intptr_t find);
};

/// The six operations that loaders read through, over a file or a memory image.
struct StreamOps {
  int64_t (*Tell)(void* stream);
  int (*Seek)(void* stream, int64_t offset, int origin);
  size_t (*Read)(void* buffer, size_t element_size, size_t element_count, void* stream);
  int (*Eof)(void* stream);
  int (*IdleCheck)(void* stream);
  int (*Close)(void* stream);
};

struct StreamSource {
  StreamOps ops;
  void* stream;
};

/// A read cursor over memory that the caller keeps alive.
struct MemoryStream {
  const unsigned char* data;
  uint32_t size;
  uint32_t position;
  int end;
};

const StreamOps& GetFileStreamOps();
const StreamOps& GetMemoryStreamOps();
MemoryStream* OpenMemoryStream(const void* data, uint32_t size);

int SetStreamFunctionTable(const StreamFunctionTable* table);
const StreamFunctionTable* GetStreamFunctionTable();
StreamHandle FileStreamOpen(const char16_t* path, int use_read_cache, int reserved, int async);

}  // namespace ReZev
