#include "library/file/stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "library/base/memory.h"
#include "library/file/find_info.h"
#include "library/file/plain_file.h"
#include "library/text/char_code.h"

namespace ReZev {
namespace {

// Sizes of the conversion buffers, in bytes.
constexpr int kCharCodePathSize = 1536;
constexpr int kWidePathSize = 3072;

struct StreamTableState {
  // The archive module puts its own set in place as the program loads, since archives are on until switched off.
  StreamFunctionTable table = kPlainFileFunctions;
  StreamFunctionTableCharCode user{};  // Behind the char-code wrappers.
  const StreamFunctionTable* archive_set = nullptr;
  int (*archive_use)() = nullptr;
};

constinit StreamTableState g_streams;

// False, with nothing written, for a path that does not fit whole: cut to the buffer, it would name another file.
[[nodiscard]] bool ToApiCodePath(const char16_t* wide, char* out, int size) {
  SetDefaultCharCodes();
  out[0] = 0;
  const int needed = ConvertCharCodeString(wide, -1, GetWideCharCode(), nullptr, INT_MAX, GetApiCharCode());
  if (needed <= 0 || needed > size) return false;
  return ConvertCharCodeString(wide, -1, GetWideCharCode(), out, size, GetApiCharCode()) > 0;
}

// False, with nothing written, for a path that does not fit whole, as above.
[[nodiscard]] bool ToWideCodePath(const char* text, char16_t* out, int size) {
  SetDefaultCharCodes();
  out[0] = 0;
  const int needed = ConvertCharCodeString(text, -1, GetApiCharCode(), nullptr, INT_MAX, GetWideCharCode());
  if (needed <= 0 || needed > size) return false;
  return ConvertCharCodeString(text, -1, GetApiCharCode(), out, size, GetWideCharCode()) > 0;
}

// The wrappers that let a table written for the API char code serve wide callers.
[[nodiscard]] StreamHandle WrapOpen(const char16_t* path, int use_read_cache, int reserved, int async) {
  char converted[kCharCodePathSize];
  if (!ToApiCodePath(path, converted, sizeof converted)) return 0;
  return g_streams.user.Open(converted, use_read_cache, reserved, async);
}
[[nodiscard]] int WrapClose(StreamHandle stream) { return g_streams.user.Close(stream); }
[[nodiscard]] int64_t WrapTell(StreamHandle stream) { return g_streams.user.Tell(stream); }
[[nodiscard]] int WrapSeek(StreamHandle stream, int64_t offset, int origin) {
  return g_streams.user.Seek(stream, offset, origin);
}
[[nodiscard]] size_t WrapRead(void* buffer, uint32_t size, uint32_t count, StreamHandle stream) {
  return g_streams.user.Read(buffer, size, count, stream);
}
[[nodiscard]] int WrapEof(StreamHandle stream) { return g_streams.user.Eof(stream); }
[[nodiscard]] int WrapIdleCheck(StreamHandle stream) { return g_streams.user.IdleCheck(stream); }
[[nodiscard]] int WrapChDir(const char16_t* path) {
  char converted[kCharCodePathSize];
  if (!ToApiCodePath(path, converted, sizeof converted)) return -1;
  return g_streams.user.ChDir(converted);
}
// Room for what a program's unbounded GetDir may write.
constexpr size_t kUnboundedDirSize = 32768;

[[nodiscard]] int WrapGetDirS(char16_t* buffer, size_t size_in_bytes) {
  std::vector<char> local(
      g_streams.user.GetDirS ? std::min<size_t>(size_in_bytes, kWidePathSize) + 1 : kUnboundedDirSize, 0);
  const int result = g_streams.user.GetDirS ? g_streams.user.GetDirS(local.data(), local.size() - 1)
                                            : g_streams.user.GetDir(local.data());
  // A folder too long for the caller's buffer is not handed over cut: it would be another folder.
  if (!ToWideCodePath(local.data(), buffer, static_cast<int>(std::min<size_t>(size_in_bytes, INT_MAX)))) return -1;
  return result;
}
[[nodiscard]] int WrapGetDir(char16_t* buffer) { return WrapGetDirS(buffer, kWidePathSize); }
[[nodiscard]] intptr_t WrapFindFirst(const char16_t* pattern, FILEFINDINFO* info) {
  char converted[kCharCodePathSize];
  if (!ToApiCodePath(pattern, converted, sizeof converted)) return -1;
  FILEFINDINFOCharCode found{};
  const intptr_t find = g_streams.user.FindFirst(converted, &found);
  if (find != -1 && info) ConvertFindInfoToWide(found, *info);
  return find;
}
[[nodiscard]] int WrapFindNext(intptr_t find, FILEFINDINFO* info) {
  FILEFINDINFOCharCode found{};
  const int result = g_streams.user.FindNext(find, &found);
  if (result == 0 && info) ConvertFindInfoToWide(found, *info);
  return result;
}
[[nodiscard]] int WrapFindClose(intptr_t find) { return g_streams.user.FindClose(find); }

// The table that a program's char-code table is served through; InArchive is filled from the table before.
constexpr StreamFunctionTable CharCodeTableWrappers{WrapOpen,    WrapClose,     WrapTell,     WrapSeek,     WrapRead,
                                                    WrapEof,     WrapIdleCheck, nullptr,      WrapChDir,    WrapGetDir,
                                                    WrapGetDirS, WrapFindFirst, WrapFindNext, WrapFindClose};

[[nodiscard]] const StreamFunctionTable& DefaultSet() {
  return g_streams.archive_set && g_streams.archive_use() ? *g_streams.archive_set : kPlainFileFunctions;
}

// Memory streams.
[[nodiscard]] MemoryStream& AsMemory(void* stream) { return *static_cast<MemoryStream*>(stream); }

// File streams: the pointer is the table's stream handle.
[[nodiscard]] StreamHandle AsHandle(void* stream) { return reinterpret_cast<StreamHandle>(stream); }
[[nodiscard]] int64_t FileOpsTell(void* stream) { return FileStreamTell(AsHandle(stream)); }
[[nodiscard]] int FileOpsSeek(void* stream, int64_t offset, int origin) {
  return FileStreamSeek(AsHandle(stream), offset, origin);
}
// The table counts in 32 bits: a larger request is cut to what it can carry, never wrapped round to a small one.
[[nodiscard]] size_t FileOpsRead(void* buffer, size_t size, size_t count, void* stream) {
  if (size > UINT32_MAX) return 0;
  return FileStreamRead(buffer, static_cast<uint32_t>(size), static_cast<uint32_t>(std::min<size_t>(count, UINT32_MAX)),
                        AsHandle(stream));
}
[[nodiscard]] int FileOpsEof(void* stream) { return FileStreamEof(AsHandle(stream)); }
[[nodiscard]] int FileOpsIdleCheck(void* stream) { return FileStreamIdleCheck(AsHandle(stream)); }
[[nodiscard]] int FileOpsClose(void* stream) { return FileStreamClose(AsHandle(stream)); }

constexpr StreamOps kFileStreamOps{FileOpsTell, FileOpsSeek, FileOpsRead, FileOpsEof, FileOpsIdleCheck, FileOpsClose};
constexpr StreamOps kMemoryStreamOps{MemoryStreamTell, MemoryStreamSeek,      MemoryStreamRead,
                                     MemoryStreamEof,  MemoryStreamIdleCheck, MemoryStreamClose};

}  // namespace

const StreamOps& GetFileStreamOps() { return kFileStreamOps; }
const StreamOps& GetMemoryStreamOps() { return kMemoryStreamOps; }

MemoryStream* OpenMemoryStream(const void* data, uint32_t size) {
  auto* stream = static_cast<MemoryStream*>(MemAlloc(sizeof(MemoryStream)));
  if (!stream) return nullptr;
  *stream = {static_cast<const unsigned char*>(data), size, 0, 0};
  return stream;
}

int64_t MemoryStreamTell(void* stream) { return AsMemory(stream).position; }

std::optional<int64_t> SeekTarget(int64_t position, int64_t size, int64_t offset, int origin) {
  if (origin < 0 || origin > 2) return std::nullopt;
  const int64_t base = origin == 1 ? std::clamp<int64_t>(position, 0, size) : origin == 2 ? size : 0;
  // 0 <= base <= size, so the sum is made only where it stays inside the stream.
  if (offset < 0) return offset < -base ? 0 : base + offset;
  return offset > size - base ? size : base + offset;
}

int MemoryStreamSeek(void* stream, int64_t offset, int origin) {
  auto& memory = AsMemory(stream);
  memory.position = static_cast<uint32_t>(SeekTarget(memory.position, memory.size, offset, origin).value_or(0));
  memory.end = 0;
  return 0;
}

size_t MemoryStreamRead(void* buffer, size_t element_size, size_t element_count, void* stream) {
  auto& memory = AsMemory(stream);
  if (memory.position == memory.size) {
    memory.end = 1;
    return 0;
  }
  // Nothing asked for is nothing read, whatever is left.
  if (element_size == 0 || element_count == 0) return 0;
  const size_t remaining = memory.size - memory.position;
  const size_t count = element_count > remaining / element_size ? remaining / element_size : element_count;
  const size_t bytes = count > 0 ? element_size * count : remaining;  // A short tail counts as one element.
  std::memcpy(buffer, memory.data + memory.position, bytes);
  memory.position += static_cast<uint32_t>(bytes);
  memory.end = 0;
  return count > 0 ? count : 1;
}

int MemoryStreamEof(void* stream) { return AsMemory(stream).end; }
int MemoryStreamIdleCheck(void*) { return 1; }

int MemoryStreamClose(void* stream) {
  MemFree(stream);
  return 0;
}

void InstallArchiveStreamSet(const StreamFunctionTable* archive_set, int (*archive_use)()) {
  const bool was_default = IsDefaultStreamFunctionTable() != 0;
  g_streams.archive_set = archive_use ? archive_set : nullptr;
  g_streams.archive_use = archive_use;
  if (was_default) (void)SetStreamFunctionTable(nullptr);  // always 0
}

int SetStreamFunctionTable(const StreamFunctionTable* table) {
  g_streams.table = table ? *table : DefaultSet();
  return 0;
}

int SetStreamFunctionTableCharCode(const StreamFunctionTableCharCode* table) {
  if (!table) return SetStreamFunctionTable(nullptr);
  g_streams.user = *table;
  auto& live = g_streams.table;
  const auto in_archive = live.InArchive;  // The char-code form has no such slot: keep the one before.
  live = CharCodeTableWrappers;
  // The bounded wrapper stays even without the program's bounded GetDir: it asks the unbounded one into its own
  // buffer and still cuts the result to the caller's size.
  live.InArchive = in_archive;
  return 0;
}

int IsDefaultStreamFunctionTable() {
  const auto& live = g_streams.table;
  const auto& set = DefaultSet();
  return live.Open == set.Open && live.Close == set.Close && live.Tell == set.Tell && live.Seek == set.Seek &&
         live.Read == set.Read && live.Eof == set.Eof && live.ChDir == set.ChDir && live.GetDir == set.GetDir &&
         live.GetDirS == set.GetDirS && live.FindFirst == set.FindFirst && live.FindNext == set.FindNext &&
         live.FindClose == set.FindClose;
}

const StreamFunctionTable* GetStreamFunctionTable() { return &g_streams.table; }

StreamHandle FileStreamOpen(const char16_t* path, int use_read_cache, int reserved, int async) {
  return g_streams.table.Open(path, use_read_cache, reserved, async);
}
int FileStreamClose(StreamHandle stream) { return g_streams.table.Close(stream); }
int64_t FileStreamTell(StreamHandle stream) { return g_streams.table.Tell(stream); }
int FileStreamSeek(StreamHandle stream, int64_t offset, int origin) {
  return g_streams.table.Seek(stream, offset, origin);
}
size_t FileStreamRead(void* buffer, uint32_t element_size, uint32_t element_count, StreamHandle stream) {
  return g_streams.table.Read(buffer, element_size, element_count, stream);
}
int FileStreamEof(StreamHandle stream) { return g_streams.table.Eof(stream); }
int FileStreamIdleCheck(StreamHandle stream) { return g_streams.table.IdleCheck(stream); }
int FileStreamChDir(const char16_t* path) { return g_streams.table.ChDir(path); }

int FileStreamGetCurrentDir(char16_t* buffer, size_t size_in_bytes) {
  if (g_streams.table.GetDirS) return g_streams.table.GetDirS(buffer, size_in_bytes);
  return g_streams.table.GetDir(buffer);
}

int FileStreamInArchive(StreamHandle stream) {
  return g_streams.table.InArchive ? g_streams.table.InArchive(stream) : 0;
}

intptr_t FileFindFirst(const char* pattern, FILEFINDINFOCharCode* info) {
  char16_t wide[kWidePathSize / 2];
  if (!ToWideCodePath(pattern, wide, sizeof wide)) return -1;
  FILEFINDINFO found{};
  const intptr_t find = g_streams.table.FindFirst(wide, &found);
  if (find != -1 && info) ConvertFindInfoToCharCode(found, *info);
  return find;
}

int FileFindNext(intptr_t find, FILEFINDINFOCharCode* info) {
  FILEFINDINFO found{};
  const int result = g_streams.table.FindNext(find, &found);
  if (result == 0 && info) ConvertFindInfoToCharCode(found, *info);
  return result;
}

int FileFindClose(intptr_t find) { return g_streams.table.FindClose(find); }

}  // namespace ReZev
