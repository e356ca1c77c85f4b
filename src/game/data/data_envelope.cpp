/*
 * Reads whole data files into memory and opens or seals their envelope: a plain 10-byte header
 * followed by a body that the key bytes scramble. Opening checks the header, unscrambles the body
 * in the caller's buffer, lets a callback parse it and only then checks the byte sum, because the
 * sum ends where the parser stopped. Sealing builds the same layout and stores the check byte
 * last.
 */
#include "game/data/data_envelope.h"

#include <algorithm>
#include <climits>

#include "game/foundation/data_scramble.h"
#include "game/foundation/text_conversion.h"
#include "library/file/stream.h"

namespace {

constexpr size_t kMarkerOffset = kEnvelopeSignatureSize;
constexpr size_t kKeysOffset = kMarkerOffset + 1;
// Bytes 0 to 4 hold the signature, 5 the marker, 6 to 8 the keys and 9 the check byte; the body
// starts at 10.
constexpr size_t kCheckOffset = kKeysOffset + 3;
constexpr size_t kReadChunk = 1 << 16;
// The scrambler works on signed 32-bit positions.
constexpr size_t kLargestDataFile = INT32_MAX;

[[nodiscard]] std::span<uint8_t> AsBytes(std::span<std::byte> bytes) {
  return {reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

bool ReadWholeDataFile(const std::string& path, std::vector<std::byte>& bytes) {
  bytes.clear();
  // A zero inside the name would cut it short and open another file.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  // Copied at once: the conversion hands out a ring of results.
  const std::u16string name = Utf8ToWide(path);
  const ReZev::StreamHandle stream = ReZev::FileStreamOpen(name.c_str(), 0, 1, 0);
  if (stream == 0) return false;
  std::vector<std::byte> chunk(kReadChunk);
  for (;;) {
    const size_t got = ReZev::FileStreamRead(chunk.data(), 1, static_cast<uint32_t>(chunk.size()), stream);
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(std::min(got, chunk.size())));
    // A short read ends the file; a file of exactly 65536 bytes takes a second read that gives 0.
    // The size is tested after each chunk, so at most one chunk is held beyond the limit.
    if (got < chunk.size() || bytes.size() > kLargestDataFile) break;
  }
  (void)ReZev::FileStreamClose(stream);  // the stream is let go either way
  if (bytes.size() > kLargestDataFile) {
    bytes.clear();
    return false;
  }
  return true;
}

bool OpenDataEnvelope(std::span<std::byte> bytes, std::string_view signature, std::string_view file_name,
                      const std::function<bool(RecordReader&)>& parse) {
  if (bytes.size() < kEnvelopeHeaderSize || bytes.size() > kLargestDataFile) return false;
  const std::string_view found{reinterpret_cast<const char*>(bytes.data()), kEnvelopeSignatureSize};
  if (found != signature) return false;
  if (static_cast<uint8_t>(bytes[kMarkerOffset]) != kEnvelopeUtf8Marker) return false;

  const auto raw = AsBytes(bytes);
  const uint8_t keys[3] = {raw[kKeysOffset], raw[kKeysOffset + 1], raw[kKeysOffset + 2]};
  const auto end = static_cast<int64_t>(bytes.size());
  ScrambleAndCheckData(raw, kEnvelopeHeaderSize, end, 3, keys, kCheckNone, nullptr, file_name);

  ReZev::ByteReader in{std::span<const std::byte>{bytes}.subspan(kEnvelopeHeaderSize)};
  RecordReader reader{in};
  if (!parse(reader) || !reader.Ok()) return false;

  if (keys[0] != 0 || keys[1] != 0 || keys[2] != 0) {
    // The reader starts behind the header, so its position is shifted by 10: a body parsed up to
    // 90 ends at 100. Bytes the parser left over are outside the sum.
    const auto parsed_end = static_cast<int64_t>(kEnvelopeHeaderSize + in.Position());
    ScrambleAndCheckData(raw, kEnvelopeHeaderSize, parsed_end, 0, {}, kCheckVerify, &raw[kCheckOffset], file_name);
  }
  return true;
}

std::vector<std::byte> SealDataEnvelope(std::string_view signature, std::span<const std::byte> body,
                                        std::span<const uint8_t, 3> keys) {
  ReZev::ByteWriter out;
  out.Text(signature.substr(0, kEnvelopeSignatureSize));
  // A signature shorter than five letters is padded with zeros, and a longer one was cut above, so
  // that the marker stays at byte 5.
  out.Zeros(kEnvelopeSignatureSize - std::min(signature.size(), kEnvelopeSignatureSize));
  out.U8(kEnvelopeUtf8Marker);
  for (const uint8_t key : keys) out.U8(key);
  out.U8(0);  // the check byte, stored below
  out.Bytes(body);
  std::vector<std::byte> file = out.Take();
  const auto raw = AsBytes(file);
  ScrambleAndCheckData(raw, kEnvelopeHeaderSize, static_cast<int64_t>(file.size()), 3, keys, kCheckStore,
                       &raw[kCheckOffset], {});
  return file;
}
