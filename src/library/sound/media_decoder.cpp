// Coded wave data, MP3 and every other container with sound, decoded by the platform's media reader. MP3 frames
// are found and counted here first, so that tags at either end never reach the decoder.

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "library/base/byte_reader.h"
#include "library/sound/sound_decoder_internal.h"
#include "platform/media/media_reader.h"

namespace ReZev {

namespace {

constexpr int kChunkHeaderSize = 8;
constexpr int64_t kId3v2HeaderSize = 10;
constexpr int64_t kId3v1Size = 128;
constexpr uint8_t kId3v2FooterFlag = 0x10;
/// The step hands out at least this much at a time, in whole frames.
constexpr int64_t kMediaBufferSize = 4096;
constexpr int64_t kMp3BufferSeconds = 4;  // Over 3: a third more than a second of sound.
/// The snapshot stops this many bytes or fewer short of the loop position; a jump back decodes the rest.
constexpr int64_t kSnapshotLead = 10240;

// kbit/s by bit-rate index, for MPEG-1 layers I, II, III and MPEG-2 (and 2.5) layer I, then layers II and III.
constexpr std::array<std::array<int, 15>, 5> kBitRates{{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};
constexpr std::array<std::array<int, 3>, 4> kSampleRates{{
    {11025, 12000, 8000},   // MPEG-2.5
    {0, 0, 0},              // reserved
    {22050, 24000, 16000},  // MPEG-2
    {44100, 48000, 32000},  // MPEG-1
}};

MediaByteSourceMaker g_MakeMediaByteSource = nullptr;

[[nodiscard]] MediaDecoder& MediaOf(SOUNDCONV& decoder) { return std::get<MediaDecoder>(decoder.state->decoder); }
[[nodiscard]] const MediaDecoder& MediaOf(const SOUNDCONV& decoder) {
  return std::get<MediaDecoder>(decoder.state->decoder);
}

}  // namespace

/// A window of the decoder's stream, as the media reader reads it.
struct MediaDecoder::Source final : platform::media::ByteSource {
  Source(const StreamSource& stream, int64_t begin, int64_t size) : stream_{stream}, begin_{begin}, size_{size} {}

  int64_t Read(std::span<std::byte> into) override {
    const int64_t count = std::min<int64_t>(static_cast<int64_t>(into.size()), size_ - position_);
    if (count <= 0) return 0;
    if (stream_.ops.Seek(stream_.stream, begin_ + position_, 0) != 0) return -1;
    const size_t got = ReadStream(stream_, into.first(static_cast<size_t>(count)));
    // Nothing read short of the window's end is a failure, not the end of the data.
    if (got == 0) return -1;
    position_ += static_cast<int64_t>(got);
    return static_cast<int64_t>(got);
  }
  bool Seek(int64_t position) override {
    if (position < 0 || position > size_) return false;
    position_ = position;
    return true;
  }
  int64_t Size() override { return size_; }

  const StreamSource stream_;
  const int64_t begin_;
  const int64_t size_;
  int64_t position_ = 0;
};

void SetMediaByteSourceMaker(MediaByteSourceMaker make) { g_MakeMediaByteSource = make; }

MediaDecoder::MediaDecoder() = default;
MediaDecoder::~MediaDecoder() = default;
MediaDecoder::MediaDecoder(MediaDecoder&&) noexcept = default;
MediaDecoder& MediaDecoder::operator=(MediaDecoder&&) noexcept = default;

int ParseMp3FrameHeader(std::span<const std::byte, 4> header, Mp3Frame& frame) {
  const auto byte = [&](int i) { return std::to_integer<unsigned>(header[i]); };
  if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0) return -2;
  frame.version = static_cast<int>((byte(1) >> 3) & 3);
  frame.layer = static_cast<int>((byte(1) >> 1) & 3);
  const unsigned bit_rate_index = byte(2) >> 4;
  const unsigned rate_index = (byte(2) >> 2) & 3;
  if (frame.version == 1 || frame.layer == 0 || bit_rate_index == 15 || rate_index == 3) return -1;
  const bool mpeg1 = frame.version == 3;
  const size_t row = mpeg1 ? static_cast<size_t>(3 - frame.layer) : (frame.layer == 3 ? 3 : 4);
  frame.bit_rate = kBitRates[row][bit_rate_index];
  frame.rate = kSampleRates[static_cast<size_t>(frame.version)][rate_index];
  frame.padding = static_cast<int>((byte(2) >> 1) & 1);
  frame.channels = (byte(3) >> 6) == 3 ? 1 : 2;
  switch (frame.layer) {
    case 3:
      frame.samples = 384;
      frame.size = (12000 * frame.bit_rate / frame.rate + frame.padding) * 4;
      break;
    case 2:
      frame.samples = 1152;
      frame.size = 144000 * frame.bit_rate / frame.rate + frame.padding;
      break;
    default:
      frame.samples = mpeg1 ? 1152 : 576;
      frame.size = (mpeg1 ? 144000 : 72000) * frame.bit_rate / frame.rate + frame.padding;
      break;
  }
  return 0;
}

namespace {

struct Mp3Scan {
  int64_t first = -1;  // Offset of the first frame.
  int64_t end = 0;     // End of the last frame.
  int64_t total_samples = 0;
};

/// The audio between the tags: an ID3v2 block at the start and an ID3v1 block at the end are left out.
[[nodiscard]] std::pair<int64_t, int64_t> Mp3AudioRange(std::span<const std::byte> file) {
  ByteReader in{file};
  int64_t begin = 0;
  if (in.Text(3) == "ID3") {
    const uint8_t version = in.U8();
    in.Skip(1);
    const uint8_t flags = in.U8();
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size = (size << 7) | (in.U8() & 0x7F);
    if (in.Ok()) begin = kId3v2HeaderSize + size + (version == 4 && (flags & kId3v2FooterFlag) ? 10 : 0);
  }
  auto end = static_cast<int64_t>(file.size());
  if (end > kId3v1Size) {
    ByteReader tail{file.subspan(static_cast<size_t>(end - kId3v1Size))};
    if (tail.Text(3) == "TAG") end -= kId3v1Size;
  }
  return {std::min(begin, end), end};
}

/// Walks the frames from `begin`; calls `on_frame` with each; false when a header is refused or a frame is empty.
template <class OnFrame>
[[nodiscard]] bool WalkMp3Frames(std::span<const std::byte> file, int64_t begin, int64_t end, OnFrame on_frame) {
  ByteReader in{file.first(static_cast<size_t>(end))};
  int64_t position = begin;
  while (position + 4 <= end) {
    in.Seek(static_cast<uint64_t>(position));
    const auto header = in.Bytes(4);
    Mp3Frame frame;
    const int parsed = ParseMp3FrameHeader(header.first<4>(), frame);
    if (parsed == -2) {  // Bytes up to the next sync pattern are not audio.
      ++position;
      continue;
    }
    if (parsed != 0 || frame.size == 0 || !on_frame(position, frame)) return false;
    position += frame.size;
  }
  return true;
}

[[nodiscard]] std::optional<Mp3Scan> ScanMp3(std::span<const std::byte> file, Mp3Frame& first_frame) {
  const auto [begin, end] = Mp3AudioRange(file);
  int highest_rate = 0;
  int highest_channels = 0;
  const bool first_pass = WalkMp3Frames(file, begin, end, [&](int64_t, const Mp3Frame& frame) {
    highest_rate = std::max(highest_rate, frame.rate);
    highest_channels = std::max(highest_channels, frame.channels);
    return true;
  });
  if (!first_pass || highest_rate == 0) return std::nullopt;

  Mp3Scan scan;
  const bool second_pass = WalkMp3Frames(file, begin, end, [&](int64_t position, const Mp3Frame& frame) {
    if (scan.first < 0) {
      if (frame.rate != highest_rate) return true;
      scan.first = position;
      first_frame = frame;
    } else if (frame.rate != first_frame.rate || frame.channels != first_frame.channels) {
      return false;
    }
    scan.total_samples += frame.samples;
    scan.end = std::min(position + frame.size, end);
    return true;
  });
  if (!second_pass || scan.first < 0) return std::nullopt;
  return scan;
}

/// Whether the output's frame and its bytes a second fit the fields of a wave format, as every sound's must.
[[nodiscard]] bool FitsWaveFormat(const platform::media::AudioFormat& audio) {
  if (audio.channels <= 0 || audio.rate <= 0 || audio.BlockAlign() > UINT16_MAX) return false;
  return uint64_t(audio.rate) * uint64_t(audio.BlockAlign()) <= UINT32_MAX;
}

[[nodiscard]] std::vector<std::byte> ReadWholeStream(const StreamSource& stream) {
  const int64_t length = StreamLength(stream);
  std::vector<std::byte> bytes;
  if (length <= 0 || stream.ops.Seek(stream.stream, 0, 0) != 0) return bytes;
  bytes.resize(static_cast<size_t>(length));
  bytes.resize(ReadStream(stream, bytes));
  return bytes;
}

/// Opens the reader over the window and takes its format; false, with nothing kept, when it cannot. The reader of
/// any container reads the whole stream through the lent byte stream, the others their window directly.
[[nodiscard]] bool StartReader(SOUNDCONV& decoder, MediaDecoder& media, int64_t begin, int64_t size,
                               bool through_byte_stream) {
  media.source_begin = begin;
  media.source_size = size;
  if (!through_byte_stream) {
    media.source = std::make_unique<MediaDecoder::Source>(decoder.stream, begin, size);
  } else if (g_MakeMediaByteSource && begin == 0) {
    if (decoder.stream.ops.Seek(decoder.stream.stream, 0, 0) != 0) return false;
    media.source = g_MakeMediaByteSource(decoder.stream, size, false);
  }
  if (!media.source) return false;
  media.reader = platform::media::MediaReader::Open(*media.source);
  if (!media.reader || !FitsWaveFormat(media.reader->Audio())) {
    media.reader.reset();
    media.source.reset();
    return false;
  }
  return true;
}

[[nodiscard]] bool FinishOpen(SOUNDCONV& decoder, MediaDecoder&& media, SoundDecoderKind kind, int64_t buffer_size) {
  const auto& audio = media.reader->Audio();
  WAVEFORMATEX format{};
  format.wFormatTag = kWaveFormatPcm;
  format.nChannels = static_cast<uint16_t>(audio.channels);
  format.nSamplesPerSec = static_cast<uint32_t>(audio.rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<uint16_t>(audio.BlockAlign());
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  decoder.output_format = format;
  // The length is the file's: it stays what it was told at the open while a failed reader is being replaced.
  if (media.total_samples < 0) media.total_samples = media.reader->DurationFrames();
  // The first whole number of frames that reaches the size asked for.
  decoder.buffer_size = (buffer_size + format.nBlockAlign - 1) / format.nBlockAlign * format.nBlockAlign;
  decoder.kind = kind;
  decoder.state->decoder = std::move(media);
  return true;
}

/// Coded data in a wave file whose format chunk comes first (after an optional broadcast chunk).
[[nodiscard]] bool OpenCompressedWave(SOUNDCONV& decoder) {
  const StreamSource& stream = decoder.stream;
  std::array<std::byte, 12 + kChunkHeaderSize> head;
  if (stream.ops.Seek(stream.stream, 0, 0) != 0 || ReadStream(stream, head) != head.size()) return false;
  ByteReader in{head};
  if (in.Text(4) != "RIFF") return false;
  in.Skip(4);
  if (in.Text(4) != "WAVE") return false;
  std::string_view id = in.Text(4);
  std::array<std::byte, kChunkHeaderSize> next;  // Holds the name that `id` views after a broadcast chunk.
  if (id == "bext") {
    const uint64_t size = in.U32();
    const int64_t position = 12 + kChunkHeaderSize + static_cast<int64_t>(size + (size & 1));
    if (stream.ops.Seek(stream.stream, position, 0) != 0 || ReadStream(stream, next) != next.size()) return false;
    id = ByteReader{next}.Text(4);
  }
  if (id != "fmt ") return false;

  const int64_t length = StreamLength(stream);
  MediaDecoder media;
  if (!StartReader(decoder, media, 0, length, false)) return false;
  return FinishOpen(decoder, std::move(media), SoundDecoderKind::CompressedWave, decoder.buffer_size);
}

[[nodiscard]] bool OpenMp3(SOUNDCONV& decoder) {
  const auto file = ReadWholeStream(decoder.stream);
  Mp3Frame first{};
  const auto scan = ScanMp3(file, first);
  if (!scan) return false;
  MediaDecoder media;
  if (!StartReader(decoder, media, scan->first, scan->end - scan->first, false)) return false;
  media.total_samples = scan->total_samples;
  decoder.data_start = scan->first;
  decoder.data_size = scan->end - scan->first;
  const int64_t buffer =
      static_cast<int64_t>(media.reader->Audio().rate) * media.reader->Audio().BlockAlign() * kMp3BufferSeconds / 3;
  return FinishOpen(decoder, std::move(media), SoundDecoderKind::CompressedWave, buffer);
}

[[nodiscard]] bool OpenAnyContainer(SOUNDCONV& decoder) {
  const int64_t length = StreamLength(decoder.stream);
  if (length <= 0) return false;
  MediaDecoder media;
  if (!StartReader(decoder, media, 0, length, true)) return false;
  decoder.data_start = 0;
  return FinishOpen(decoder, std::move(media), SoundDecoderKind::MediaReader, kMediaBufferSize);
}

void DropSnapshot(MediaDecoder& media) {
  media.snapshot.reset();
  media.snapshot_source.reset();
  media.snapshot_output = 0;
}

/// One piece of the snapshot's way toward the loop position a step, as the main reader makes one. A snapshot past a
/// loop position moved back starts again from the top.
void AdvanceSnapshot(SOUNDCONV& decoder, MediaDecoder& media) {
  const int64_t loop = decoder.loop_position;
  if (decoder.kind != SoundDecoderKind::CompressedWave || media.snapshot_failed || loop <= kSnapshotLead) return;
  if (media.snapshot && media.snapshot_output > loop) DropSnapshot(media);
  if (!media.snapshot) {
    media.snapshot_source =
        std::make_unique<MediaDecoder::Source>(decoder.stream, media.source_begin, media.source_size);
    media.snapshot = platform::media::MediaReader::Open(*media.snapshot_source);
    const bool same = media.snapshot && media.reader && media.snapshot->Audio().rate == media.reader->Audio().rate &&
                      media.snapshot->Audio().channels == media.reader->Audio().channels;
    if (!same) {
      DropSnapshot(media);
      media.snapshot_failed = true;
      return;
    }
    media.snapshot_buffer.resize(static_cast<size_t>(decoder.buffer_size));
  }
  if (loop - media.snapshot_output <= kSnapshotLead) return;
  const int64_t block = decoder.output_format.nBlockAlign;
  const int64_t room = std::min(decoder.buffer_size, loop - media.snapshot_output) / block * block;
  const int64_t got = media.snapshot->ReadAudio(std::span{media.snapshot_buffer}.first(static_cast<size_t>(room)));
  if (got <= 0) {
    // The data ends before the loop position, or cannot be read: jumps back decode from the start.
    DropSnapshot(media);
    media.snapshot_failed = true;
    return;
  }
  media.snapshot_output += got;
}

}  // namespace

bool OpenPlatformDecoders(SOUNDCONV& decoder, int skip_flags) {
  const auto rewind = [&] { decoder.stream.ops.Seek(decoder.stream.stream, 0, 0); };
  decoder.buffer_size = kMediaBufferSize;
  if (!(skip_flags & kSkipCompressedWave)) {
    if (OpenCompressedWave(decoder)) return true;
    rewind();
  }
  if (!(skip_flags & kSkipMp3)) {
    if (OpenMp3(decoder)) return true;
    rewind();
  }
  if (!(skip_flags & kSkipWholeMp3)) {
    if (OpenWholeMp3Decoder(decoder)) return true;
    rewind();
  }
  if (skip_flags & kSkipMediaReader) return false;
  if (OpenAnyContainer(decoder)) return true;
  rewind();
  return false;
}

int StepMediaDecoder(SOUNDCONV& decoder) {
  auto& media = MediaOf(decoder);
  AdvanceSnapshot(decoder, media);
  const auto into = std::span{reinterpret_cast<std::byte*>(decoder.buffer), static_cast<size_t>(decoder.buffer_size)};
  // A reader that could not be rebuilt after a failure is tried again at the next step, from where the sound
  // then stands.
  int64_t got = media.reader ? media.reader->ReadAudio(into) : -1;
  if (got < 0 && decoder.kind == SoundDecoderKind::MediaReader) {
    // One fresh reader, placed where the sound stands, gets a single second try.
    const int64_t frame = decoder.output_position / decoder.output_format.nBlockAlign;
    media.reader.reset();
    media.source.reset();  // A new byte stream with the new reader.
    if (!StartReader(decoder, media, media.source_begin, media.source_size, true) || !media.reader->SeekAudio(frame))
      return -1;
    got = media.reader->ReadAudio(into);
  }
  // The container's length ends the sound, also where the coding pads its last frame.
  const int64_t size = MediaDecoderOutputSize(decoder);
  if (size > 0) got = std::min(got, size - decoder.output_position);
  if (got <= 0) return -1;
  decoder.available = got;
  return 0;
}

void SeekMediaDecoder(SOUNDCONV& decoder, int64_t sample) {
  auto& media = MediaOf(decoder);
  media.snapshot_failed = false;
  // Back to at or after where the snapshot stands: it becomes the reader, and a new snapshot starts from the top at
  // the next step.
  const int64_t target = OutputBytesOfFrames(sample, decoder.output_format.nBlockAlign);
  if (media.snapshot && target < decoder.output_position && target >= media.snapshot_output) {
    media.reader = std::move(media.snapshot);
    media.source = std::move(media.snapshot_source);
    DropSnapshot(media);
  }
  // The front end's seek has no failure: a reader that cannot move goes on from where it stands.
  if (media.reader) static_cast<void>(media.reader->SeekAudio(sample));
}

int64_t MediaDecoderOutputSize(const SOUNDCONV& decoder) {
  return OutputBytesOfFrames(MediaOf(decoder).total_samples, decoder.output_format.nBlockAlign);
}

}  // namespace ReZev
