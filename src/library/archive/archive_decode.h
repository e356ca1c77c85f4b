#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ReZev {

// The archive's decoders. Each works on a whole buffer and first tells the output size, so that its caller can
// allocate. Input is untrusted: a size that the input cannot produce, a buffer too small or a damaged stream
// gives -1, and nothing outside the given buffers is read or written.

constexpr size_t kArchiveLZHeaderSize = 9;

/// LZ with an escape byte. An empty `output` asks for the decoded size only; otherwise it must hold exactly
/// that size. Returns the decoded size, or -1.
[[nodiscard]] int64_t DecodeArchiveLZ(std::span<const uint8_t> input, std::span<uint8_t> output);

/// Huffman with a byte-weight header. An empty `output` asks for the decoded size only. Returns the decoded
/// size, or -1.
[[nodiscard]] int64_t DecodeArchiveHuffman(std::span<const uint8_t> input, std::span<uint8_t> output);

/// Reads bits most significant first; the first bit taken from a byte is its bit 7. Past the end it reads
/// zeros and fails.
struct ArchiveBitReader {
  std::span<const uint8_t> data;
  uint64_t byte_position = 0;
  int bit_position = 0;
  bool ok = true;
};
[[nodiscard]] uint64_t ArchiveReadBits(ArchiveBitReader& reader, int count);

/// The reflected CRC-32 of zlib and ISO-HDLC.
[[nodiscard]] uint32_t ComputeCRC32(std::span<const uint8_t> bytes);

/// Program data kept as text: six characters of byte count, then Base64 without padding. With a null `output`
/// only the count is read. `output` may be `text` itself: the decoder never writes ahead of what it read.
/// Returns the count, or -1 when the text is too short or the output too small.
[[nodiscard]] int64_t DecodeBase64Blob(std::span<const char> text, void* output, size_t output_size);

}  // namespace ReZev
