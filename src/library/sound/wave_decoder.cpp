// The library's own reader of RIFF and RF64 wave files: integer PCM the mixer plays as it lies (8, 16 and 24
// bits) and 32-bit float, which it turns into 16-bit PCM. Everything else goes to the next decoder.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "library/base/byte_reader.h"
#include "library/sound/sound_decoder_internal.h"

namespace ReZev {

namespace {

constexpr int kChunkHeaderSize = 8;
constexpr uint32_t kMaxStepFrames = 192000;
/// No more bytes of source data a step than this: a header may claim thousands of channels.
constexpr uint32_t kMaxStepBytes = 8 << 20;
constexpr uint32_t kRf64SizeMarker = 0xFFFFFFFF;
/// The bytes of a "fmt " chunk that matter here: the basic record and the extensible part with its sub-format.
constexpr size_t kFormatReadSize = 40;
/// A "smpl" chunk holds its first loop's start and end at these offsets, and must reach this far.
constexpr size_t kSampleLoopStartOffset = 44;
constexpr size_t kSampleLoopEndOffset = 48;
constexpr uint64_t kSampleChunkMinSize = 60;
/// The sub-format of an extensible record begins with its basic tag.
constexpr size_t kExtensibleSubFormatOffset = 24;
constexpr std::array<uint8_t, 14> kSubFormatGuidTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct Chunk {
  int64_t content;  // Stream offset just past the header.
  uint64_t size;
};

/// Walks chunk headers from `from` until one named `id`, never past `limit` (-1: the end of the stream).
[[nodiscard]] std::optional<Chunk> FindChunk(const StreamSource& stream, std::string_view id, int64_t from,
                                             int64_t limit) {
  int64_t position = from;
  for (;;) {
    if (limit >= 0 && position + kChunkHeaderSize > limit) return std::nullopt;
    if (stream.ops.Seek(stream.stream, position, 0) != 0) return std::nullopt;
    std::array<std::byte, kChunkHeaderSize> header;
    if (ReadStream(stream, header) != header.size()) return std::nullopt;
    ByteReader in{header};
    const auto name = in.Text(4);
    const uint64_t size = in.U32();
    if (name == id) return Chunk{position + kChunkHeaderSize, size};
    position += kChunkHeaderSize + static_cast<int64_t>(size + (size & 1));
  }
}

/// Integer PCM of a width the mixer reads, or 32-bit float; false for anything else.
[[nodiscard]] bool AcceptableLayout(const WAVEFORMATEX& format, bool is_float) {
  // A sound's rate is told and set as an int: a rate above that range is no sound's.
  if (format.nChannels == 0 || format.nSamplesPerSec == 0 || format.nSamplesPerSec > INT32_MAX) return false;
  const bool width_ok = is_float
                            ? format.wBitsPerSample == 32
                            : format.wBitsPerSample == 8 || format.wBitsPerSample == 16 || format.wBitsPerSample == 24;
  const uint64_t bytes_per_second = uint64_t{format.nSamplesPerSec} * format.nBlockAlign;
  return width_ok && format.nBlockAlign == format.nChannels * (format.wBitsPerSample / 8) &&
         bytes_per_second <= UINT32_MAX;
}

/// The source format and whether its samples are float; nullopt when this reader does not take it.
[[nodiscard]] std::optional<std::pair<WAVEFORMATEX, bool>> ParseFormat(std::span<const std::byte> chunk,
                                                                       uint64_t chunk_size) {
  ByteReader in{chunk};
  WAVEFORMATEX format{};
  format.wFormatTag = in.U16();
  format.nChannels = in.U16();
  format.nSamplesPerSec = in.U32();
  format.nAvgBytesPerSec = in.U32();
  format.nBlockAlign = in.U16();
  format.wBitsPerSample = in.U16();
  if (!in.Ok()) return std::nullopt;
  if (chunk_size >= kWaveFormatFileSize) format.cbSize = in.U16();
  if (chunk_size == 16 && format.wFormatTag == kWaveFormatPcm && format.nChannels != 0) {
    format.wBitsPerSample = static_cast<uint16_t>(format.nBlockAlign / format.nChannels * 8);
  }

  uint16_t tag = format.wFormatTag;
  if (tag == kWaveFormatExtensible) {
    // Only the integer and float sub-formats, whose container width is the one that counts.
    in.Seek(kExtensibleSubFormatOffset);
    const uint16_t sub_tag = in.U16();
    const auto tail = in.Bytes(kSubFormatGuidTail.size());
    if (!in.Ok() || std::memcmp(tail.data(), kSubFormatGuidTail.data(), tail.size()) != 0) return std::nullopt;
    tag = sub_tag;
  }
  if (tag != kWaveFormatPcm && tag != kWaveFormatFloat) return std::nullopt;
  const bool is_float = tag == kWaveFormatFloat;
  if (!AcceptableLayout(format, is_float)) return std::nullopt;
  // The rate of bytes is derived, never taken from the file: it sizes the buffers.
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  return std::pair{format, is_float};
}

[[nodiscard]] WAVEFORMATEX OutputFormatOf(const WAVEFORMATEX& source, bool is_float) {
  WAVEFORMATEX out = source;
  out.wFormatTag = kWaveFormatPcm;
  out.cbSize = 0;
  if (is_float) {
    out.wBitsPerSample = 16;
    out.nBlockAlign = static_cast<uint16_t>(source.nChannels * 2);
  }
  out.nAvgBytesPerSec = out.nSamplesPerSec * out.nBlockAlign;
  return out;
}

/// The first loop of a "smpl" chunk, when it has one.
void ReadSampleLoop(const StreamSource& stream, const Chunk& chunk, WaveDecoder& wave) {
  if (chunk.size < kSampleChunkMinSize) return;
  std::array<std::byte, kSampleLoopEndOffset + 4> bytes;
  if (stream.ops.Seek(stream.stream, chunk.content, 0) != 0 || ReadStream(stream, bytes) != bytes.size()) return;
  ByteReader in{bytes};
  in.Seek(kSampleLoopStartOffset);
  wave.loop_start = in.U32();
  wave.loop_end = in.U32();
}

[[nodiscard]] WaveDecoder& WaveOf(SOUNDCONV& decoder) { return std::get<WaveDecoder>(decoder.state->decoder); }
[[nodiscard]] const WaveDecoder& WaveOf(const SOUNDCONV& decoder) {
  return std::get<WaveDecoder>(decoder.state->decoder);
}

}  // namespace

bool OpenWaveDecoder(SOUNDCONV& decoder) {
  const StreamSource& stream = decoder.stream;
  const int64_t length = StreamLength(stream);
  if (length < 0) return false;
  std::array<std::byte, 12> riff;
  if (stream.ops.Seek(stream.stream, 0, 0) != 0 || ReadStream(stream, riff) != riff.size()) return false;
  ByteReader in{riff};
  const auto id = in.Text(4);
  in.Skip(4);
  if ((id != "RIFF" && id != "RF64") || in.Text(4) != "WAVE") return false;
  const int64_t after_wave = 12;

  int64_t walk_from = after_wave;
  std::optional<uint64_t> rf64_data_size;
  if (id == "RF64") {
    const auto ds64 = FindChunk(stream, "ds64", after_wave, -1);
    std::array<std::byte, 16> sizes;
    if (!ds64 || ds64->size < sizes.size() || ReadStream(stream, sizes) != sizes.size()) return false;
    ByteReader ds{sizes};
    ds.Skip(8);
    rf64_data_size = ds.U64();
    walk_from = ds64->content + static_cast<int64_t>(ds64->size + (ds64->size & 1));
  }

  const auto fmt = FindChunk(stream, "fmt ", walk_from, -1);
  if (!fmt) return false;
  std::array<std::byte, kFormatReadSize> format_bytes{};
  const size_t format_read =
      ReadStream(stream, std::span{format_bytes}.first(std::min<uint64_t>(fmt->size, kFormatReadSize)));
  const auto parsed = ParseFormat(std::span{format_bytes}.first(format_read), fmt->size);
  if (!parsed) return false;
  const auto& [source_format, is_float] = *parsed;

  const auto data = FindChunk(stream, "data", fmt->content + static_cast<int64_t>(fmt->size + (fmt->size & 1)), -1);
  if (!data) return false;
  // An RF64 file gives the size of its data in the "ds64" chunk and marks the chunk's own field.
  const uint64_t declared_size = rf64_data_size && data->size == kRf64SizeMarker ? *rf64_data_size : data->size;
  // A size that claims more than the stream holds is held to the stream.
  const auto room = static_cast<uint64_t>(std::max<int64_t>(length - data->content, 0));
  uint64_t data_size = std::min(declared_size, room);
  data_size -= data_size % source_format.nBlockAlign;

  WaveDecoder wave;
  wave.source_format = source_format;
  wave.is_float = is_float;
  // One second a step, but never more than a rate or a channel count that no sound needs would make it.
  const uint32_t step_frames =
      std::min({source_format.nSamplesPerSec, kMaxStepFrames, kMaxStepBytes / source_format.nBlockAlign});
  if (is_float) wave.float_buffer.resize(size_t{step_frames} * source_format.nChannels);

  // Loop points: a "smpl" chunk after the data, else one before it. Data that runs to the stream's end leaves no
  // room for one after it.
  const int64_t after_data =
      declared_size >= room ? length : data->content + static_cast<int64_t>(declared_size + (declared_size & 1));
  auto sample_chunk = FindChunk(stream, "smpl", std::max(after_data, data->content), -1);
  if (!sample_chunk) sample_chunk = FindChunk(stream, "smpl", after_wave, data->content);
  if (sample_chunk) ReadSampleLoop(stream, *sample_chunk, wave);

  if (stream.ops.Seek(stream.stream, data->content, 0) != 0) return false;
  decoder.format_chunk_position = fmt->content;
  decoder.format_chunk_size = static_cast<int64_t>(fmt->size);
  decoder.data_start = data->content;
  decoder.data_size = static_cast<int64_t>(data_size);
  decoder.output_format = OutputFormatOf(source_format, is_float);
  decoder.buffer_size = int64_t{step_frames} * decoder.output_format.nBlockAlign;
  decoder.kind = SoundDecoderKind::Wave;
  decoder.state->decoder = std::move(wave);
  return true;
}

int StepWaveDecoder(SOUNDCONV& decoder) {
  auto& wave = WaveOf(decoder);
  const int64_t remaining = decoder.data_size - wave.source_position;
  if (remaining <= 0) return -1;
  if (!wave.is_float) {
    const auto count = static_cast<size_t>(std::min(remaining, decoder.buffer_size));
    const size_t got = ReadStream(decoder.stream, std::span{reinterpret_cast<std::byte*>(decoder.buffer), count});
    const size_t whole = got - got % decoder.output_format.nBlockAlign;
    if (whole == 0) return -1;
    if (whole != got) decoder.stream.ops.Seek(decoder.stream.stream, -static_cast<int64_t>(got - whole), 1);
    wave.source_position += static_cast<int64_t>(whole);
    decoder.available = static_cast<int64_t>(whole);
    return 0;
  }

  const auto bytes = std::as_writable_bytes(std::span{wave.float_buffer});
  const auto count = static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(bytes.size())));
  const size_t got = ReadStream(decoder.stream, bytes.first(count));
  const size_t samples = (got - got % wave.source_format.nBlockAlign) / sizeof(float);
  if (samples == 0) return -1;
  auto* out = reinterpret_cast<unsigned char*>(decoder.buffer);
  for (size_t i = 0; i < samples; ++i) {
    const int16_t value = FloatToPcm16(wave.float_buffer[i]);
    std::memcpy(out + i * 2, &value, 2);
  }
  const size_t used = samples * sizeof(float);
  if (used != got) decoder.stream.ops.Seek(decoder.stream.stream, -static_cast<int64_t>(got - used), 1);
  wave.source_position += static_cast<int64_t>(used);
  decoder.available = static_cast<int64_t>(samples * 2);
  return 0;
}

void SeekWaveDecoder(SOUNDCONV& decoder, int64_t sample) {
  auto& wave = WaveOf(decoder);
  const int64_t frames = decoder.data_size / wave.source_format.nBlockAlign;
  wave.source_position = std::min(sample, frames) * wave.source_format.nBlockAlign;
  decoder.stream.ops.Seek(decoder.stream.stream, decoder.data_start + wave.source_position, 0);
}

int64_t WaveDecoderOutputSize(const SOUNDCONV& decoder) {
  const auto& wave = WaveOf(decoder);
  return decoder.data_size / wave.source_format.nBlockAlign * decoder.output_format.nBlockAlign;
}

bool WaveDecoderIsPlainPcm(const SOUNDCONV& decoder) { return !WaveOf(decoder).is_float; }

}  // namespace ReZev
