#include "library/archive/archive_entry_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "library/archive/archive_decode.h"
#include "library/base/traced_lock.h"
#include "library/file/plain_file.h"
#include "library/file/stream.h"

namespace ReZev {
namespace {

// The most an LZ stream can grow (8195 bytes from a three-byte token) and a Huffman block (one bit a byte).
constexpr uint64_t kLZMaxExpansion = 2732;
constexpr uint64_t kHuffmanMaxExpansion = 8;

[[nodiscard]] const ArchiveEntry& EntryOf(const ArchiveEntryStream& stream) {
  return stream.reader->entries[static_cast<size_t>(stream.entry)];
}

[[nodiscard]] uint64_t StoredStart(const ArchiveEntryStream& stream) {
  return stream.reader->header.data_start + EntryOf(stream).data_offset;
}

[[nodiscard]] bool IsCompressed(const ArchiveEntry& entry) {
  return entry.lz_size != kArchiveNone || entry.huffman_size != kArchiveNone;
}

// Whether the sizes can describe each other at all, before a buffer of the file's size is made.
[[nodiscard]] bool SizesPlausible(const ArchiveEntry& entry, const ArchiveStoredLayout& layout) {
  if (entry.huffman_size != kArchiveNone) {
    if (entry.huffman_size > layout.stored) return false;
    if (layout.huffman_input / kHuffmanMaxExpansion > layout.stored) return false;
  }
  if (entry.lz_size != kArchiveNone) {
    if (entry.lz_size < kArchiveLZHeaderSize) return false;
    if (entry.size / kLZMaxExpansion > entry.lz_size) return false;
  }
  return true;
}

// Decodes un-XORed stored bytes into the file's data.
[[nodiscard]] bool DecodeStored(const ArchiveReader& reader, const ArchiveEntry& entry, std::span<const uint8_t> stored,
                                std::span<uint8_t> output) {
  const auto layout = GetArchiveStoredLayout(reader, entry);
  if (stored.size() != layout.stored) return false;
  const bool lz = entry.lz_size != kArchiveNone;
  std::span<const uint8_t> lz_stream = stored;
  TrackedBlock scratch;
  if (entry.huffman_size != kArchiveNone) {
    std::span<uint8_t> target = output;
    if (lz) {
      scratch = TrackedBlock{static_cast<uint8_t*>(MemAlloc(std::max<uint64_t>(layout.huffman_input, 1)))};
      if (!scratch) return false;
      target = {scratch.get(), static_cast<size_t>(layout.huffman_input)};
    }
    if (target.size() != layout.huffman_input) return false;
    const auto coded = stored.first(static_cast<size_t>(entry.huffman_size));
    if (layout.split) {
      const size_t part = static_cast<size_t>(layout.part);
      if (DecodeArchiveHuffman(coded, target.first(2 * part)) != static_cast<int64_t>(2 * part)) return false;
      std::memmove(target.data() + target.size() - part, target.data() + part, part);
      const auto middle = stored.subspan(coded.size());
      std::memcpy(target.data() + part, middle.data(), middle.size());
    } else if (DecodeArchiveHuffman(coded, target) != static_cast<int64_t>(target.size())) {
      return false;
    }
    lz_stream = target;
  }
  if (!lz) return true;
  return DecodeArchiveLZ(lz_stream, output) == static_cast<int64_t>(output.size());
}

[[nodiscard]] bool CompletePending(ArchiveEntryStream& stream) {
  if (stream.pending != 1) return true;
  const auto& entry = EntryOf(stream);
  const auto layout = GetArchiveStoredLayout(*stream.reader, entry);
  const std::span<uint8_t> stored{stream.temporary, static_cast<size_t>(layout.stored)};
  if (!stream.not_encrypted) XorArchiveData(stored, entry.size, stream.key);
  const bool ok = DecodeStored(*stream.reader, entry, stored, {stream.decoded, static_cast<size_t>(entry.size)});
  MemFree(stream.temporary);
  stream.temporary = nullptr;
  stream.pending = 0;
  if (!ok) stream.damaged = true;
  return ok;
}

void WaitPending(ArchiveEntryStream& stream) {
  if (stream.pending == 0) return;
  if (stream.file) {
    while (!PlainFileIdleCheck(stream.file)) SleepMilliSeconds(1);
  }
  (void)CompletePending(stream);  // a failed decode marks the stream damaged
}

[[nodiscard]] uint64_t Size(const ArchiveEntryStream& stream) { return stream.damaged ? 0 : EntryOf(stream).size; }

void Release(ArchiveEntryStream& stream) {
  MemFree(stream.decoded);
  MemFree(stream.temporary);
  if (stream.file) (void)PlainFileClose(stream.file);  // the file is let go either way
  stream = {};
}

// Reads the stored bytes of a compressed file into the temporary buffer, un-XORed unless the decoding waits.
[[nodiscard]] bool LoadStored(ArchiveEntryStream& stream, const ArchiveStoredLayout& layout, bool xor_now) {
  auto& reader = *stream.reader;
  const auto& entry = EntryOf(stream);
  const std::span<uint8_t> stored{stream.temporary, static_cast<size_t>(layout.stored)};
  if (reader.whole_image) {
    std::memcpy(stored.data(), reader.image + StoredStart(stream), stored.size());
  } else {
    if (PlainFileSeek(stream.file, static_cast<int64_t>(StoredStart(stream)), 0) != 0) return false;
    if (ReadAndXorArchiveData(stored, stream.file, nullptr, 0) != stored.size()) return false;
  }
  if (xor_now && !stream.not_encrypted) XorArchiveData(stored, entry.size, stream.key);
  return true;
}

}  // namespace

int ArchiveEntryStreamOpen(ArchiveEntryStream& stream, ArchiveReader& reader, std::span<const uint8_t> path,
                           int async) {
  while (!ArchiveReaderIdleCheck(reader)) SleepMilliSeconds(0);
  stream = {};
  stream.reader = &reader;
  stream.async = async;
  stream.entry = FindArchiveFileEntry(reader, path, &stream.directory);
  if (stream.entry < 0) return -1;
  if (!reader.whole_image) {
    stream.file = reader.native_path.empty() ? PlainFileOpen(reader.path, 0, 1, 0)
                                             : PlainFileOpenNative(reader.native_path, 0, 0);
    if (!stream.file) {
      stream = {};
      return -1;
    }
  }
  stream.not_encrypted = reader.not_encrypted;
  const auto& entry = EntryOf(stream);
  if (!stream.not_encrypted) stream.key = MakeArchiveFileKey(reader, stream.directory, entry);
  if (!IsCompressed(entry)) return 0;

  const auto layout = GetArchiveStoredLayout(reader, entry);
  auto fail = [&] {
    Release(stream);
    return -1;
  };
  if (!SizesPlausible(entry, layout)) return fail();
  stream.decoded = static_cast<uint8_t*>(MemAlloc(std::max<uint64_t>(entry.size, 1)));
  if (!stream.decoded) return fail();
  const std::span<uint8_t> output{stream.decoded, static_cast<size_t>(entry.size)};

  // An image already decrypted is decoded where it lies.
  if (reader.whole_image && (stream.not_encrypted || !reader.decrypt_on_read)) {
    const std::span<const uint8_t> stored{reader.image + StoredStart(stream), static_cast<size_t>(layout.stored)};
    return DecodeStored(reader, entry, stored, output) ? 0 : fail();
  }
  stream.temporary = static_cast<uint8_t*>(MemAlloc(std::max<uint64_t>(layout.stored, 1)));
  if (!stream.temporary) return fail();
  const bool deferred = async && !reader.whole_image;
  if (!LoadStored(stream, layout, !deferred)) return fail();
  if (deferred) {
    stream.pending = 1;
    return 0;
  }
  const bool ok = DecodeStored(reader, entry, {stream.temporary, static_cast<size_t>(layout.stored)}, output);
  MemFree(stream.temporary);
  stream.temporary = nullptr;
  return ok ? 0 : fail();
}

uint64_t ArchiveEntryStreamRead(ArchiveEntryStream& stream, void* buffer, uint64_t count) {
  WaitPending(stream);
  if (stream.end) return 0;
  const uint64_t size = Size(stream);
  if (stream.position >= size) {
    stream.end = 1;
    return 0;
  }
  count = std::min(count, size - stream.position);
  auto& reader = *stream.reader;
  const std::span<uint8_t> out{static_cast<uint8_t*>(buffer), static_cast<size_t>(count)};
  const bool xor_needed = !stream.not_encrypted;
  if (stream.decoded) {
    std::memcpy(out.data(), stream.decoded + stream.position, out.size());
  } else if (reader.whole_image) {
    std::memcpy(out.data(), reader.image + StoredStart(stream) + stream.position, out.size());
    if (xor_needed && reader.decrypt_on_read) XorArchiveData(out, EntryOf(stream).size + stream.position, stream.key);
  } else {
    const uint64_t at = StoredStart(stream) + stream.position;
    if (static_cast<uint64_t>(PlainFileTell(stream.file)) != at &&
        PlainFileSeek(stream.file, static_cast<int64_t>(at), 0) != 0) {
      return 0;
    }
    count = ReadAndXorArchiveData(out, stream.file, xor_needed ? &stream.key : nullptr,
                                  EntryOf(stream).size + stream.position);
  }
  stream.end = 0;
  stream.position += count;
  return count;
}

int ArchiveEntryStreamSeek(ArchiveEntryStream& stream, int64_t offset, int origin) {
  WaitPending(stream);
  const auto size = static_cast<int64_t>(std::min<uint64_t>(Size(stream), INT64_MAX));
  const auto position = static_cast<int64_t>(std::min<uint64_t>(stream.position, INT64_MAX));
  // Any other origin counts from the start.
  const int from = origin == 1 || origin == 2 ? origin : 0;
  stream.position = static_cast<uint64_t>(SeekTarget(position, size, offset, from).value_or(0));
  stream.end = 0;
  return 0;
}

int64_t ArchiveEntryStreamTell(ArchiveEntryStream& stream) {
  WaitPending(stream);
  return static_cast<int64_t>(stream.position);
}

int ArchiveEntryStreamEof(ArchiveEntryStream& stream) {
  WaitPending(stream);
  return stream.end ? -1 : 0;
}

int ArchiveEntryStreamIdleCheck(ArchiveEntryStream& stream) {
  if (!stream.async || stream.pending == 0) return 1;
  if (stream.file && !PlainFileIdleCheck(stream.file)) return 0;
  (void)CompletePending(stream);  // a failed decode marks the stream damaged
  return 1;
}

void ArchiveEntryStreamClose(ArchiveEntryStream& stream) {
  WaitPending(stream);
  Release(stream);
}

}  // namespace ReZev
