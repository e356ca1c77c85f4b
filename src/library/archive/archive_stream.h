#pragma once

#include <cstddef>
#include <cstdint>

#include "library/file/stream.h"

namespace ReZev {

// The default stream functions: each path is looked for inside an archive named after one of its folders, then
// as a plain file (or the other way round). For C:\GAME\DATA\MAP\A.PNG the archives C:.ARC, C:\GAME.ARC,
// C:\GAME\DATA.ARC and C:\GAME\DATA\MAP.ARC are tried in turn, with the extension the program sets.

constexpr int kArchiveTableSize = 4096;
constexpr int kArchiveOpenFileMax = 32768;
constexpr StreamHandle kArchiveStreamHandleTag = 0xF0000000u;

[[nodiscard]] StreamHandle ArchiveStreamOpen(const char16_t* path, int use_read_cache, int reserved, int async);
[[nodiscard]] int ArchiveStreamClose(StreamHandle stream);
[[nodiscard]] int64_t ArchiveStreamTell(StreamHandle stream);
[[nodiscard]] int ArchiveStreamSeek(StreamHandle stream, int64_t offset, int origin);
[[nodiscard]] size_t ArchiveStreamRead(void* buffer, uint32_t element_size, uint32_t element_count,
                                       StreamHandle stream);
[[nodiscard]] int ArchiveStreamEof(StreamHandle stream);
[[nodiscard]] int ArchiveStreamIdleCheck(StreamHandle stream);
[[nodiscard]] int ArchiveStreamInArchive(StreamHandle stream);
[[nodiscard]] int ArchiveStreamChDir(const char16_t* path);  // -1 when the folder cannot be entered.
/// The process's current folder in the wide code, into 2048 bytes (`GetDir`) or the size given; -1, with the buffer
/// emptied, when it cannot be had whole.
[[nodiscard]] int ArchiveStreamGetDir(char16_t* buffer);
[[nodiscard]] int ArchiveStreamGetDirS(char16_t* buffer, size_t size_in_bytes);
[[nodiscard]] intptr_t ArchiveStreamFindFirst(const char16_t* pattern, FILEFINDINFO* info);
[[nodiscard]] int ArchiveStreamFindNext(intptr_t find, FILEFINDINFO* info);
[[nodiscard]] int ArchiveStreamFindClose(intptr_t find);

inline constexpr StreamFunctionTable kArchiveStreamFunctions{
    ArchiveStreamOpen,    ArchiveStreamClose,     ArchiveStreamTell,      ArchiveStreamSeek,     ArchiveStreamRead,
    ArchiveStreamEof,     ArchiveStreamIdleCheck, ArchiveStreamInArchive, ArchiveStreamChDir,    ArchiveStreamGetDir,
    ArchiveStreamGetDirS, ArchiveStreamFindFirst, ArchiveStreamFindNext,  ArchiveStreamFindClose};

/// Without the dot, in the API char code. Empty, or 64 characters or more, means "ARC".
[[nodiscard]] int SetArchiveExtension(const char* extension);
[[nodiscard]] int SetArchiveExtensionWide(const char16_t* extension);
/// Null unsets it (archives then use the default key string); at most 63 bytes are kept.
[[nodiscard]] int SetArchiveKeyString(const char* key_string);
/// 0: inside an archive first; otherwise the plain file first.
[[nodiscard]] int SetArchivePriorityFlag(int flag);
/// Switching reinstalls the matching built-in set when a built-in set is installed.
[[nodiscard]] int SetUseArchiveFlag(int flag);
[[nodiscard]] int GetUseArchiveFlag();

/// Opens an archive file whole into memory, or raises the use count of one already open. -1 when it cannot.
[[nodiscard]] int PreloadArchive(const char* path, int async);
/// 1 when the archive of that path is open and ready.
[[nodiscard]] int CheckArchiveIdle(const char* path);
/// Lowers its use count and closes the archives no one uses.
[[nodiscard]] int ReleaseArchiveByPath(const char* path);

[[nodiscard]] int InitArchiveLayer();
[[nodiscard]] int TermArchiveLayer();

}  // namespace ReZev
