// Ogg Vorbis and Opus, read through the decoder's library stream.

#include <opus/opusfile.h>
#include <vorbis/vorbisfile.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "library/sound/sound_decoder_internal.h"

namespace ReZev {

namespace {

constexpr int64_t kOggBufferSize = 4096;
constexpr int kOpusRate = 48000;
constexpr std::string_view kLoopStartTag = "LOOPSTART=";
constexpr std::string_view kLoopLengthTag = "LOOPLENGTH=";

// The stream belongs to the decoder's caller, so neither library may close it.
size_t VorbisRead(void* into, size_t size, size_t count, void* source) {
  const auto* stream = static_cast<const StreamSource*>(source);
  return stream->ops.Read(into, size, count, stream->stream);
}
int VorbisSeek(void* source, ogg_int64_t offset, int origin) {
  const auto* stream = static_cast<const StreamSource*>(source);
  return stream->ops.Seek(stream->stream, offset, origin);
}
long VorbisTell(void* source) {
  const auto* stream = static_cast<const StreamSource*>(source);
  return static_cast<long>(stream->ops.Tell(stream->stream));
}
int KeepOpen(void*) { return 0; }
constexpr ov_callbacks kVorbisCallbacks{VorbisRead, VorbisSeek, KeepOpen, VorbisTell};

int OpusRead(void* source, unsigned char* into, int count) {
  const auto* stream = static_cast<const StreamSource*>(source);
  return static_cast<int>(stream->ops.Read(into, 1, static_cast<size_t>(count), stream->stream));
}
int OpusSeek(void* source, opus_int64 offset, int origin) {
  const auto* stream = static_cast<const StreamSource*>(source);
  return stream->ops.Seek(stream->stream, offset, origin);
}
opus_int64 OpusTell(void* source) {
  const auto* stream = static_cast<const StreamSource*>(source);
  return stream->ops.Tell(stream->stream);
}
constexpr OpusFileCallbacks kOpusCallbacks{OpusRead, OpusSeek, OpusTell, KeepOpen};

/// A signed decimal after optional white space and sign, as a C reader of numbers takes it.
std::optional<int64_t> ParseTagNumber(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end == text.data()) return 0;  // No digits reads as zero.
  if (error == std::errc::result_out_of_range || value > static_cast<uint64_t>(INT64_MAX)) {
    return negative ? INT64_MIN : INT64_MAX;
  }
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

void ReadLoopTags(VorbisDecoder& vorbis) {
  const vorbis_comment* comments = ov_comment(&vorbis.file, -1);
  std::optional<int64_t> start;
  std::optional<int64_t> length;
  for (int i = 0; comments && i < comments->comments; ++i) {
    if (!comments->user_comments[i] || comments->comment_lengths[i] < 0) continue;
    const std::string_view text{comments->user_comments[i], static_cast<size_t>(comments->comment_lengths[i])};
    if (text.starts_with(kLoopStartTag)) start = ParseTagNumber(text.substr(kLoopStartTag.size()));
    if (text.starts_with(kLoopLengthTag)) length = ParseTagNumber(text.substr(kLoopLengthTag.size()));
  }
  const int64_t loop_length = length.value_or(0);
  if (!start || *start < 0) {
    vorbis.loop_start = loop_length > 0 ? 0 : -1;
    vorbis.loop_end = loop_length > 0 ? loop_length : -1;
    return;
  }
  vorbis.loop_start = *start;
  vorbis.loop_end =
      loop_length > 0 && loop_length <= INT64_MAX - *start ? *start + loop_length : ov_pcm_total(&vorbis.file, -1);
}

WAVEFORMATEX PcmFormat(int channels, int rate, int bytes_per_sample) {
  WAVEFORMATEX format{};
  format.wFormatTag = kWaveFormatPcm;
  format.nChannels = static_cast<uint16_t>(channels);
  format.nSamplesPerSec = static_cast<uint32_t>(rate);
  format.nBlockAlign = static_cast<uint16_t>(channels * bytes_per_sample);
  format.wBitsPerSample = static_cast<uint16_t>(bytes_per_sample * 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  return format;
}

}  // namespace

VorbisDecoder::~VorbisDecoder() {
  if (opened) ov_clear(&file);
}

OpusDecoder::~OpusDecoder() {
  if (file) op_free(file);
}

bool OpenVorbisDecoder(SOUNDCONV& decoder) {
  auto& vorbis = decoder.state->decoder.emplace<VorbisDecoder>();
  auto* source = &decoder.stream;
  const bool opened = decoder.ogg_reader == 1
                          ? ov_test_callbacks(source, &vorbis.file, nullptr, 0, kVorbisCallbacks) == 0 &&
                                ov_test_open(&vorbis.file) == 0
                          : ov_open_callbacks(source, &vorbis.file, nullptr, 0, kVorbisCallbacks) == 0;
  if (!opened) {
    // The library leaves a failed file zeroed, and clearing a zeroed file does nothing.
    ov_clear(&vorbis.file);
    decoder.state->decoder.emplace<std::monostate>();
    return false;
  }
  vorbis.opened = true;
  const vorbis_info* info = ov_info(&vorbis.file, -1);
  const ogg_int64_t total = ov_pcm_total(&vorbis.file, -1);
  if (!info || info->channels <= 0 || info->channels > 255 || info->rate <= 0 || total < 0) {
    decoder.state->decoder.emplace<std::monostate>();
    return false;
  }
  vorbis.bytes_per_sample = decoder.ogg_bytes_per_sample;
  ReadLoopTags(vorbis);
  decoder.output_format = PcmFormat(info->channels, static_cast<int>(info->rate), vorbis.bytes_per_sample);
  decoder.buffer_size = kOggBufferSize;
  decoder.data_size = total * decoder.output_format.nBlockAlign;
  decoder.kind = SoundDecoderKind::Vorbis;
  return true;
}

int StepVorbisDecoder(SOUNDCONV& decoder) {
  auto& vorbis = std::get<VorbisDecoder>(decoder.state->decoder);
  int bitstream = 0;
  const long got = ov_read(&vorbis.file, reinterpret_cast<char*>(decoder.buffer), static_cast<int>(decoder.buffer_size),
                           0, vorbis.bytes_per_sample, vorbis.bytes_per_sample != 1, &bitstream);
  if (got <= 0) return -1;
  decoder.available = got;
  return 0;
}

void SeekVorbisDecoder(SOUNDCONV& decoder, int64_t sample) {
  ov_pcm_seek(&std::get<VorbisDecoder>(decoder.state->decoder).file, sample);
}

bool OpenOpusDecoder(SOUNDCONV& decoder) {
  auto& opus = decoder.state->decoder.emplace<OpusDecoder>();
  int error = 0;
  opus.file = op_open_callbacks(&decoder.stream, &kOpusCallbacks, nullptr, 0, &error);
  const OpusHead* head = opus.file ? op_head(opus.file, -1) : nullptr;
  const ogg_int64_t total = opus.file ? op_pcm_total(opus.file, -1) : -1;
  if (!head || head->channel_count <= 0 || total < 0) {
    decoder.state->decoder.emplace<std::monostate>();
    return false;
  }
  decoder.output_format = PcmFormat(head->channel_count, kOpusRate, 2);
  opus.block_align = decoder.output_format.nBlockAlign;
  decoder.buffer_size = kOggBufferSize - kOggBufferSize % opus.block_align;
  decoder.data_size = total * opus.block_align;
  decoder.kind = SoundDecoderKind::Opus;
  return decoder.buffer_size > 0 || (decoder.state->decoder.emplace<std::monostate>(), false);
}

int StepOpusDecoder(SOUNDCONV& decoder) {
  auto& opus = std::get<OpusDecoder>(decoder.state->decoder);
  const int values = static_cast<int>(decoder.buffer_size / 2);
  const int frames = op_read(opus.file, reinterpret_cast<opus_int16*>(decoder.buffer), values, nullptr);
  if (frames <= 0) return -1;
  decoder.available = static_cast<int64_t>(frames) * opus.block_align;
  return 0;
}

void SeekOpusDecoder(SOUNDCONV& decoder, int64_t sample) {
  op_pcm_seek(std::get<OpusDecoder>(decoder.state->decoder).file, sample);
}

}  // namespace ReZev
