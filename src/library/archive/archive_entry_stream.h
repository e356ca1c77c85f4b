#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "library/archive/archive_reader.h"

namespace ReZev {

/// One file inside an opened archive, read like a plain file. A compressed file is decoded whole when it is
/// opened (asynchronously: at the first use); an uncompressed one is read from the archive and un-XORed on the
/// way.
struct ArchiveEntryStream {
  ArchiveReader* reader;
  int32_t entry;
  int32_t directory;
  uint8_t* decoded;    // Compressed files only.
  uint8_t* temporary;  // Stored bytes waiting to be decoded.
  StreamHandle file;   // Own stream on the archive file, in file mode.
  bool not_encrypted;
  bool damaged;  // Its stored bytes would not decode: it reads as empty.
  ArchiveKey key;
  int end;
  uint64_t position;
  int async;
  int pending;  // 1 while the stored bytes of a compressed file wait to be decoded.
};

/// 0, or -1 when the file is not in the archive, cannot be read or decoded, or memory runs out.
[[nodiscard]] int ArchiveEntryStreamOpen(ArchiveEntryStream& stream, ArchiveReader& reader,
                                         std::span<const uint8_t> path, int async);
/// Bytes delivered: as many as were really read.
[[nodiscard]] uint64_t ArchiveEntryStreamRead(ArchiveEntryStream& stream, void* buffer, uint64_t count);
/// Clamps into [0, size]; never fails.
[[nodiscard]] int ArchiveEntryStreamSeek(ArchiveEntryStream& stream, int64_t offset, int origin);
[[nodiscard]] int64_t ArchiveEntryStreamTell(ArchiveEntryStream& stream);
[[nodiscard]] int ArchiveEntryStreamEof(ArchiveEntryStream& stream);  // -1 at the end.
[[nodiscard]] int ArchiveEntryStreamIdleCheck(ArchiveEntryStream& stream);
void ArchiveEntryStreamClose(ArchiveEntryStream& stream);

}  // namespace ReZev
