/*
 * Opening tries the decoders in turn on a caller's stream and keeps the first that accepts it; its
 * kind then selects the step, seek and size functions used from there on. A step refills one
 * buffer, and decoding copies out of it, tracking what is left, where to read next and how many
 * output bytes were handed out. Seeking moves the chosen decoder and drops the buffered bytes, so
 * the next read starts with a fresh step. Decoding a whole sound is built on the same size, seek
 * and decode calls. A decoder must be opened before use and closed once to free its buffer and
 * state.
 */
#include "library/sound/sound_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "library/base/memory.h"
#include "library/sound/sound_decoder_internal.h"

namespace ReZev {

namespace {

/// A seek this close to the output position is not worth the decoder's work.
constexpr int64_t kSeekSlack = 15;
/// A whole decode is held by a handle whose size is a 32-bit count.
constexpr int64_t kMaxWholeSoundBytes = std::numeric_limits<int32_t>::max();
/// A whole decode whose size the data only claims grows from this block.
constexpr int64_t kWholeSoundFirstBlock = 1 << 20;

void SeekToStart(const SOUNDCONV& decoder) { decoder.stream.ops.Seek(decoder.stream.stream, 0, 0); }

void ReleaseDecoderState(SOUNDCONV& decoder) {
  delete decoder.state;
  decoder.state = nullptr;
}

// A refused attempt may have read from the stream, so it is rewound before the next one. Flags of
// 0x05 (wave and Opus skipped) try Vorbis first, then go straight to the platform decoders.
[[nodiscard]] bool TryDecoders(SOUNDCONV& decoder, int skip_flags) {
  if (!(skip_flags & kSkipWave)) {
    if (OpenWaveDecoder(decoder)) return true;
    SeekToStart(decoder);
  }
  if (!(skip_flags & kSkipVorbis)) {
    if (OpenVorbisDecoder(decoder)) return true;
    SeekToStart(decoder);
  }
  if (!(skip_flags & kSkipOpus)) {
    if (OpenOpusDecoder(decoder)) return true;
    SeekToStart(decoder);
  }
  return OpenPlatformDecoders(decoder, skip_flags);
}

[[nodiscard]] int StepDecoder(SOUNDCONV& decoder) {
  switch (decoder.kind) {
    case SoundDecoderKind::Wave:
      return StepWaveDecoder(decoder);
    case SoundDecoderKind::Vorbis:
      return StepVorbisDecoder(decoder);
    case SoundDecoderKind::Opus:
      return StepOpusDecoder(decoder);
    case SoundDecoderKind::CompressedWave:
    case SoundDecoderKind::MediaReader:
      return StepMediaDecoder(decoder);
    case SoundDecoderKind::WholeMp3:
      return StepWholeMp3Decoder(decoder);
  }
  // Reached only by a kind outside the enum; DecodeSound takes it as the end of the data.
  return -1;
}

}  // namespace

int OpenSoundDecoder(SOUNDCONV& decoder, const StreamSource& stream, int skip_flags, int ogg_bytes_per_sample,
                     int ogg_reader) {
  // Drops any earlier buffer and state pointers without freeing them, so a decoder already open
  // has to be closed first.
  decoder = SOUNDCONV{};
  decoder.ogg_bytes_per_sample = ogg_bytes_per_sample == 1 ? 1 : 2;
  decoder.ogg_reader = ogg_reader;
  decoder.stream = stream;
  decoder.state = new (std::nothrow) SoundDecoderState;
  if (!decoder.state) return -1;
  SeekToStart(decoder);
  if (!TryDecoders(decoder, skip_flags)) {
    ReleaseDecoderState(decoder);
    return -1;
  }
  // The buffer comes after the decoder choice because the accepted decoder sets its size.
  decoder.buffer = static_cast<unsigned char*>(MemAlloc(static_cast<size_t>(decoder.buffer_size)));
  if (!decoder.buffer) {
    ReleaseDecoderState(decoder);
    return -1;
  }
  // Set last, so a failed open leaves a decoder that the other calls treat as closed.
  decoder.valid = 1;
  return 0;
}

int64_t DecodeSound(SOUNDCONV& decoder, void* destination, int64_t size) {
  // The end mark lasts until a seek clears it; until then each call delivers 0 bytes.
  if (!decoder.valid || decoder.at_end || size <= 0) return 0;
  auto* out = static_cast<unsigned char*>(destination);
  int64_t delivered = 0;
  while (size > 0) {
    if (decoder.available == 0) {
      decoder.read_offset = 0;
      // Bytes copied before the end still count: with 600 left, a request for 1000 returns 600 and
      // the next one 0.
      if (StepDecoder(decoder) < 0) {
        decoder.available = 0;
        decoder.at_end = 1;
        return delivered;
      }
      // Goes back to test the count again, since a step may succeed without yielding bytes.
      continue;
    }
    const int64_t count = std::min(decoder.available, size);
    std::memcpy(out + delivered, decoder.buffer + decoder.read_offset, static_cast<size_t>(count));
    decoder.read_offset += count;
    decoder.available -= count;
    decoder.output_position += count;
    delivered += count;
    size -= count;
  }
  return delivered;
}

namespace {

/// No sound is longer than this; a target past the end leaves the decoder at its end.
[[nodiscard]] int64_t HeldSample(int64_t sample) {
  // The block size is a 16-bit field, below 65536, so the held sample times the block size cannot
  // overflow.
  return std::min(sample, std::numeric_limits<int64_t>::max() / 65536);
}

}  // namespace

int SeekSoundDecoder(SOUNDCONV& decoder, int64_t sample) {
  if (!decoder.valid || sample < 0) return decoder.valid ? -1 : 0;
  const int64_t target = HeldSample(sample) * decoder.output_format.nBlockAlign;
  // With 4-byte frames, a target 3 samples away (12 bytes) changes nothing, while 4 samples (16
  // bytes) seeks.
  if (std::abs(target - decoder.output_position) <= kSeekSlack) return 0;
  return SeekSoundDecoderExactly(decoder, sample);
}

int SeekSoundDecoderExactly(SOUNDCONV& decoder, int64_t sample) {
  if (!decoder.valid || sample < 0) return decoder.valid ? -1 : 0;
  sample = HeldSample(sample);
  const int64_t target = sample * decoder.output_format.nBlockAlign;
  // The position counts bytes handed out, not bytes decoded, so on a match the buffered remainder
  // already begins at the target.
  if (target == decoder.output_position) return 0;
  switch (decoder.kind) {
    case SoundDecoderKind::Wave:
      SeekWaveDecoder(decoder, sample);
      break;
    case SoundDecoderKind::Vorbis:
      SeekVorbisDecoder(decoder, sample);
      break;
    case SoundDecoderKind::Opus:
      SeekOpusDecoder(decoder, sample);
      break;
    case SoundDecoderKind::CompressedWave:
    case SoundDecoderKind::MediaReader:
      SeekMediaDecoder(decoder, sample);
      break;
    case SoundDecoderKind::WholeMp3:
      SeekWholeMp3Decoder(decoder, sample);
      break;
  }
  decoder.output_position = target;
  // What is left in the buffer belongs to the old position and would otherwise be delivered first.
  decoder.available = 0;
  decoder.read_offset = 0;
  decoder.at_end = 0;
  return 0;
}

int DecodeWholeSound(SOUNDCONV& decoder, WAVEFORMATEX* format, void** data, int64_t* size) {
  if (!decoder.valid) return -1;
  const int64_t claimed = GetSoundDecoderOutputSize(decoder);
  if (claimed < 0 || claimed > kMaxWholeSoundBytes) return -1;
  // The exact seek matters here: after 12 bytes had been read, the one with slack would stay put
  // and the result would lack its beginning.
  if (SeekSoundDecoderExactly(decoder, 0) != 0) return -1;

  if (decoder.kind == SoundDecoderKind::Wave && WaveDecoderIsPlainPcm(decoder)) {
    // The data size is already held to what the stream has, so this block is what will be read.
    auto* block = static_cast<unsigned char*>(MemAlloc(static_cast<size_t>(std::max<int64_t>(claimed, 1))));
    if (!block) return -1;
    const int64_t produced = DecodeSound(decoder, block, claimed);
    *format = decoder.output_format;
    *data = block;
    *size = produced;
    return 0;
  }

  // Lossy sizes come from the data's own headers, so the block grows with what is really decoded.
  int64_t capacity = std::min(std::max<int64_t>(claimed, 1), kWholeSoundFirstBlock);
  auto* block = static_cast<unsigned char*>(MemAlloc(static_cast<size_t>(capacity)));
  if (!block) return -1;
  int64_t produced = 0;
  // For a claim of 3 MiB the capacity goes 1, 2, 3 MiB, and each pass decodes only the newly added
  // part. Data that ends early stops the loop, so the reported size can be below both the claim
  // and the block's size.
  for (;;) {
    // For a claim of 0 the capacity is still 1; taking the smaller of the two requests nothing,
    // and the loop ends with an empty sound in a real block.
    produced += DecodeSound(decoder, block + produced, std::min(capacity, claimed) - produced);
    if (decoder.at_end || produced >= claimed) break;
    capacity = std::min(capacity * 2, claimed);
    auto* grown = static_cast<unsigned char*>(MemRealloc(block, static_cast<size_t>(capacity)));
    if (!grown) {
      // A failed growth leaves the old block in place, so it has to be freed here.
      MemFree(block);
      return -1;
    }
    block = grown;
  }
  *format = decoder.output_format;
  *data = block;
  *size = produced;
  return 0;
}

int CloseSoundDecoder(SOUNDCONV& decoder) {
  // A second close stops here with -1 instead of freeing again.
  if (!decoder.valid) return -1;
  MemFree(decoder.buffer);
  decoder.buffer = nullptr;
  ReleaseDecoderState(decoder);
  decoder.valid = 0;
  return 0;
}

int GetSoundDecoderLoopArea(const SOUNDCONV& decoder, int64_t* start, int64_t* end) {
  int64_t loop_start = -1;
  int64_t loop_end = -1;
  if (decoder.valid && decoder.state) {
    if (const auto* wave = std::get_if<WaveDecoder>(&decoder.state->decoder)) {
      loop_start = wave->loop_start;
      loop_end = wave->loop_end;
    } else if (const auto* vorbis = std::get_if<VorbisDecoder>(&decoder.state->decoder)) {
      loop_start = vorbis->loop_start;
      loop_end = vorbis->loop_end;
    }
  }
  // Both ends are required; a start without an end is reported as no loop area.
  const bool found = loop_start >= 0 && loop_end >= 0;
  *start = found ? loop_start : -1;
  *end = found ? loop_end : -1;
  return found ? 0 : -1;
}

int64_t GetSoundDecoderOutputSize(const SOUNDCONV& decoder) {
  switch (decoder.kind) {
    case SoundDecoderKind::Wave:
      return WaveDecoderOutputSize(decoder);
    case SoundDecoderKind::Vorbis:
    case SoundDecoderKind::Opus:
      // For these two kinds the open already stored the size in output bytes, so no conversion is
      // needed.
      return decoder.data_size;
    case SoundDecoderKind::CompressedWave:
    case SoundDecoderKind::MediaReader:
      return MediaDecoderOutputSize(decoder);
    case SoundDecoderKind::WholeMp3:
      return WholeMp3DecoderOutputSize(decoder);
  }
  return 0;
}

int GetSoundDecoderFormat(const SOUNDCONV& decoder, WAVEFORMATEX* format) {
  *format = decoder.output_format;
  return 0;
}

int IsSoundDecoderAtEnd(const SOUNDCONV& decoder) { return decoder.at_end; }

int SetSoundDecoderLoopPosition(SOUNDCONV& decoder, int64_t sample) {
  // A negative sample is stored as 0.
  decoder.loop_position = OutputBytesOfFrames(sample, decoder.output_format.nBlockAlign);
  return 0;
}

// The platform's codecs need no start of their own.
int StartSoundDecoders() { return 0; }
int EndSoundDecoders() { return 0; }

size_t ReadStream(const StreamSource& stream, std::span<std::byte> into) {
  if (into.empty()) return 0;
  return stream.ops.Read(into.data(), 1, into.size(), stream.stream);
}

int64_t OutputBytesOfFrames(int64_t frames, int block) {
  // A block size of 0 would divide by zero below.
  const int64_t size = std::max(block, 1);
  // Limiting the frames before multiplying prevents wrapping: with a block of 4, the largest
  // result is 9223372036854775804, still a whole number of frames.
  return std::clamp<int64_t>(frames, 0, std::numeric_limits<int64_t>::max() / size) * size;
}

int64_t StreamLength(const StreamSource& stream) {
  const int64_t here = stream.ops.Tell(stream.stream);
  if (here < 0 || stream.ops.Seek(stream.stream, 0, 2) != 0) return -1;
  const int64_t length = stream.ops.Tell(stream.stream);
  // The old position is restored even if the end could not be told, so measuring does not disturb
  // a reader midway.
  stream.ops.Seek(stream.stream, here, 0);
  return length;
}

}  // namespace ReZev
