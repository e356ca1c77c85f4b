#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "library/file/stream.h"

namespace ReZev {

struct PlainFileReadThread;

/// The record behind a plain-file stream handle.
struct PlainFileStream {
  int end;
  int64_t position;
  int64_t size;     // Taken when the file is opened.
  int async;        // Reads are started and not waited for.
  int file;         // Direct mode.
  int thread_mode;  // The read cache or asynchronous reading was asked for.
  int use_read_cache;
  PlainFileReadThread* thread;
};

/// A wide-code path as the platform takes it (UTF-8).
[[nodiscard]] std::string ToPlatformPath(const char16_t* path);

[[nodiscard]] StreamHandle PlainFileOpen(const char16_t* path, int use_read_cache, int reserved, int async);
/// The same for a path as the platform found it (`ResolvePlainPath`).
[[nodiscard]] StreamHandle PlainFileOpenNative(const std::string& native_path, int use_read_cache, int async);
/// The platform's own path of an existing file, letter case and separators settled; empty when there is none.
[[nodiscard]] std::string ResolvePlainPath(const char16_t* path);
[[nodiscard]] int PlainFileClose(StreamHandle stream);
[[nodiscard]] int64_t PlainFileTell(StreamHandle stream);
/// Clamps the target into [0, size]; an unknown origin is refused with -1.
[[nodiscard]] int PlainFileSeek(StreamHandle stream, int64_t offset, int origin);
/// Whole elements only: a tail shorter than one element is left unread.
[[nodiscard]] size_t PlainFileRead(void* buffer, uint32_t element_size, uint32_t element_count, StreamHandle stream);
[[nodiscard]] int PlainFileEof(StreamHandle stream);  // -1 at the end.
[[nodiscard]] int PlainFileIdleCheck(StreamHandle stream);
[[nodiscard]] int PlainFileInArchive(StreamHandle stream);
[[nodiscard]] int PlainFileChDir(const char16_t* path);
/// The current folder, into 1536 units (`GetDir`) or the size given; -1, with the buffer emptied, when it does not
/// fit whole or the system cannot name it (a removed folder).
[[nodiscard]] int PlainFileGetDir(char16_t* buffer);
[[nodiscard]] int PlainFileGetDirS(char16_t* buffer, size_t size_in_bytes);
[[nodiscard]] intptr_t PlainFileFindFirst(const char16_t* pattern, FILEFINDINFO* info);
[[nodiscard]] int PlainFileFindNext(intptr_t find, FILEFINDINFO* info);
[[nodiscard]] int PlainFileFindClose(intptr_t find);

inline constexpr StreamFunctionTable kPlainFileFunctions{
    PlainFileOpen,    PlainFileClose,     PlainFileTell,      PlainFileSeek,     PlainFileRead,
    PlainFileEof,     PlainFileIdleCheck, PlainFileInArchive, PlainFileChDir,    PlainFileGetDir,
    PlainFileGetDirS, PlainFileFindFirst, PlainFileFindNext,  PlainFileFindClose};

/// A file opened for writing only: the platform's file number plus one, so that 0 is "none".
using WriteOnlyFile = intptr_t;

/// Deletes a file of that name first. 0 on failure.
[[nodiscard]] WriteOnlyFile WriteOnlyFileOpen(const char16_t* path);
/// 0, or -1 when not every byte was written; `written` receives the bytes written.
[[nodiscard]] int WriteOnlyFileWrite(WriteOnlyFile file, const void* data, size_t size, size_t* written);
/// Offsets stay within 32 bits; an unknown origin counts from the start. 0, or -1.
[[nodiscard]] int WriteOnlyFileSeek(WriteOnlyFile file, int64_t position, int origin);
[[nodiscard]] int WriteOnlyFileClose(WriteOnlyFile file);
[[nodiscard]] int WriteOnlyFileDelete(const char16_t* path);
/// A new empty file of a unique name in the temporary folder, ".extension" appended when one is given; its full
/// path goes to `path` (wide code, size in bytes) when given. 0 on failure, and when the path does not fit whole.
[[nodiscard]] WriteOnlyFile CreateTempFileForWrite(char16_t* path, size_t size_in_bytes, const char16_t* extension);

}  // namespace ReZev
