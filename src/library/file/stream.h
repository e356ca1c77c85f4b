#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ReZev {

struct FILEFINDINFO;
struct FILEFINDINFOCharCode;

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

/// A program's own table written for the API char code: the slots above without `InArchive`, with 8-bit paths.
struct StreamFunctionTableCharCode {
  StreamHandle (*Open)(const char* path, int use_read_cache, int reserved, int async);
  int (*Close)(StreamHandle stream);
  int64_t (*Tell)(StreamHandle stream);
  int (*Seek)(StreamHandle stream, int64_t offset, int origin);
  size_t (*Read)(void* buffer, uint32_t element_size, uint32_t element_count, StreamHandle stream);
  int (*Eof)(StreamHandle stream);
  int (*IdleCheck)(StreamHandle stream);
  int (*ChDir)(const char* path);
  int (*GetDir)(char* buffer);
  int (*GetDirS)(char* buffer, size_t size_in_bytes);  // May be null.
  intptr_t (*FindFirst)(const char* pattern, FILEFINDINFOCharCode* info);
  int (*FindNext)(intptr_t find, FILEFINDINFOCharCode* info);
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

/// The file set forwards each call to the table installed at the moment of the call; its stream pointer is a
/// `StreamHandle`. The memory set works on a `MemoryStream`.
[[nodiscard]] const StreamOps& GetFileStreamOps();
[[nodiscard]] const StreamOps& GetMemoryStreamOps();

/// A new cursor at position 0, or null when memory runs out. `MemoryStreamClose` frees it, never the data.
[[nodiscard]] MemoryStream* OpenMemoryStream(const void* data, uint32_t size);
[[nodiscard]] int64_t MemoryStreamTell(void* stream);
/// Clamps the target into [0, size]; an unknown origin means 0. Clears the end flag.
[[nodiscard]] int MemoryStreamSeek(void* stream, int64_t offset, int origin);
/// Where a seek by `offset` from `origin` (0 the start, 1 `position`, 2 the end) lands in a stream of `size`
/// bytes, held to [0, size] without any sum leaving the range; nothing for another origin.
[[nodiscard]] std::optional<int64_t> SeekTarget(int64_t position, int64_t size, int64_t offset, int origin);
/// Whole elements while they fit; a tail shorter than one element is delivered and counted as one.
[[nodiscard]] size_t MemoryStreamRead(void* buffer, size_t element_size, size_t element_count, void* stream);
[[nodiscard]] int MemoryStreamEof(void* stream);
[[nodiscard]] int MemoryStreamIdleCheck(void* stream);
[[nodiscard]] int MemoryStreamClose(void* stream);

/// The archive module's stream set and its archive-use setting. The archive module installs them as the program
/// loads, and the set becomes the default while the setting is on; the table is then switched over when it held
/// the plain-file set. Without them the plain-file set is the only built-in set.
void InstallArchiveStreamSet(const StreamFunctionTable* archive_set, int (*archive_use)());

/// Copies the table's slots; null installs the built-in set that matches the archive-use setting.
[[nodiscard]] int SetStreamFunctionTable(const StreamFunctionTable* table);
/// Installs wrappers that convert paths and find results between the wide code and the API char code.
[[nodiscard]] int SetStreamFunctionTableCharCode(const StreamFunctionTableCharCode* table);
/// 1 when the built-in set for the archive-use setting is installed (`IdleCheck` and `InArchive` not compared).
[[nodiscard]] int IsDefaultStreamFunctionTable();
[[nodiscard]] const StreamFunctionTable* GetStreamFunctionTable();

[[nodiscard]] StreamHandle FileStreamOpen(const char16_t* path, int use_read_cache, int reserved, int async);
[[nodiscard]] int FileStreamClose(StreamHandle stream);
[[nodiscard]] int64_t FileStreamTell(StreamHandle stream);
[[nodiscard]] int FileStreamSeek(StreamHandle stream, int64_t offset, int origin);
[[nodiscard]] size_t FileStreamRead(void* buffer, uint32_t element_size, uint32_t element_count, StreamHandle stream);
[[nodiscard]] int FileStreamEof(StreamHandle stream);
[[nodiscard]] int FileStreamIdleCheck(StreamHandle stream);
[[nodiscard]] int FileStreamChDir(const char16_t* path);
/// Through `GetDirS` when the table has one, else `GetDir`.
[[nodiscard]] int FileStreamGetCurrentDir(char16_t* buffer, size_t size_in_bytes);
[[nodiscard]] int FileStreamInArchive(StreamHandle stream);
/// The pattern is in the API char code; so is the name in `info`.
[[nodiscard]] intptr_t FileFindFirst(const char* pattern, FILEFINDINFOCharCode* info);
[[nodiscard]] int FileFindNext(intptr_t find, FILEFINDINFOCharCode* info);
[[nodiscard]] int FileFindClose(intptr_t find);

}  // namespace ReZev
