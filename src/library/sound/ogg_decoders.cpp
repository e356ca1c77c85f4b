// Ogg Vorbis and Opus, read through the decoder's library stream.

#include <opus/opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "library/base/byte_reader.h"
#include "library/sound/sound_decoder_internal.h"
#include "library/text/char_code.h"
#include "library/text/code_scan.h"

namespace ReZev {

namespace {

// Opens Ogg Vorbis and Opus sounds through the caller's stream and hands out their PCM one buffer
// at a time. Opening puts a decoder object into the shared state, connects the codec library to
// the stream by callbacks, and fills in the output format, buffer size and data size; a failed
// open leaves the state empty. The step functions then fill the decoder's buffer and set how many
// bytes are available, and the seek functions move by sample. For Vorbis, a file that starts with
// several streams is first indexed, so that the library sees one stream's pages as a continuous
// file.
constexpr int64_t kOggBufferSize = 4096;
constexpr int kOpusRate = 48000;
constexpr int kMaxHolesInARow = 16;
constexpr std::string_view kLoopStartTag = "LOOPSTART=";
constexpr std::string_view kLoopLengthTag = "LOOPLENGTH=";

// The stream belongs to the decoder's caller, so neither library may close it.
[[nodiscard]] int KeepOpen(void*) { return 0; }

// Works like fread, with whole items as its result. With no page index it passes straight through;
// otherwise it reads from the view, the chosen stream's pages laid end to end.
[[nodiscard]] size_t VorbisRead(void* into, size_t size, size_t count, void* source) {
  auto& vorbis = *static_cast<VorbisDecoder*>(source);
  const StreamSource& stream = *vorbis.stream;
  if (vorbis.pages.empty()) return stream.ops.Read(into, size, count, stream.stream);
  if (size == 0) return 0;
  // Gathered from the pages of the sound alone.
  auto* out = static_cast<std::byte*>(into);
  // The count is clamped before multiplying, so that size times count cannot overflow.
  const int64_t wanted = static_cast<int64_t>(std::min(count, SIZE_MAX / size) * size);
  int64_t done = 0;
  // Finds the first page starting after the position, then steps back to the one holding it. With
  // pages at view offsets 0, 100 and 250 and position 120, it finds 250 and steps back to 100, at
  // offset 20.
  auto page = std::upper_bound(vorbis.pages.begin(), vorbis.pages.end(), vorbis.view_position,
                               [](int64_t at, const VorbisDecoder::Page& p) { return at < p.view_start; });
  if (page != vorbis.pages.begin()) --page;
  for (; done < wanted && page != vorbis.pages.end(); ++page) {
    const int64_t offset = vorbis.view_position - page->view_start;
    // At the very end of the view the last page is passed over here, so nothing is read and the
    // result is 0, which the library takes as end of file.
    if (offset < 0 || offset >= page->size) continue;
    const int64_t piece = std::min(page->size - offset, wanted - done);
    // Each piece needs its own seek, because pages of other streams may lie between two pages of
    // this one.
    if (stream.ops.Seek(stream.stream, page->file_start + offset, 0) != 0) break;
    const size_t got = ReadStream(stream, {out + done, static_cast<size_t>(piece)});
    done += static_cast<int64_t>(got);
    vorbis.view_position += static_cast<int64_t>(got);
    if (static_cast<int64_t>(got) != piece) break;
  }
  return static_cast<size_t>(done) / size;
}
// Indexed seeks only move the view position; the stream itself is moved by the next read. A target
// before the start fails and leaves the position alone, and one past the end is held at the end.
[[nodiscard]] int VorbisSeek(void* source, ogg_int64_t offset, int origin) {
  auto& vorbis = *static_cast<VorbisDecoder*>(source);
  if (vorbis.pages.empty()) return vorbis.stream->ops.Seek(vorbis.stream->stream, offset, origin);
  const int64_t base = origin == 1 ? vorbis.view_position : origin == 2 ? vorbis.view_size : 0;
  const int64_t target = base + offset;
  if (target < 0) return -1;
  vorbis.view_position = std::min(target, vorbis.view_size);
  return 0;
}
// Must count in the same view offsets as VorbisSeek, since the library seeks back to positions it
// was told here.
[[nodiscard]] long VorbisTell(void* source) {
  auto& vorbis = *static_cast<VorbisDecoder*>(source);
  if (vorbis.pages.empty()) return static_cast<long>(vorbis.stream->ops.Tell(vorbis.stream->stream));
  return static_cast<long>(vorbis.view_position);
}
// The close callback stands third here but last in the Opus table below.
constexpr ov_callbacks kVorbisCallbacks{VorbisRead, VorbisSeek, KeepOpen, VorbisTell};

struct OggPageHeader {
  // Whole page in bytes: fixed header, segment table and body, so adding it to a page's offset
  // gives the next page.
  int64_t size;
  uint32_t serial;
  bool begins_stream;
  bool begins_vorbis;  // The first packet of a Vorbis stream starts here.
};

constexpr int kOggPageHeaderSize = 27;
constexpr uint8_t kOggBeginsStream = 0x02;
constexpr std::string_view kVorbisIdentification{"\x01vorbis", 7};

[[nodiscard]] std::optional<OggPageHeader> ReadOggPage(const StreamSource& stream, int64_t at) {
  // Room for the fixed header, the longest segment table and the seven bytes that identify Vorbis.
  // A shorter read near the end of the file is fine, as the reader is limited to what arrived.
  std::array<std::byte, kOggPageHeaderSize + 255 + 7> bytes;
  if (stream.ops.Seek(stream.stream, at, 0) != 0) return std::nullopt;
  const size_t got = ReadStream(stream, bytes);
  ByteReader in{std::span{bytes}.first(got)};
  if (in.Text(4) != "OggS") return std::nullopt;
  in.Skip(1);
  const uint8_t type = in.U8();
  in.Skip(8);
  const uint32_t serial = in.U32();
  in.Skip(8);
  const uint8_t segments = in.U8();
  int64_t body = 0;
  // The body length is the sum of the segment table. Two segments of 255 and 45 give a body of 300
  // and a page of 27 + 2 + 300 = 329 bytes.
  for (int i = 0; i < segments; ++i) body += in.U8();
  if (!in.Ok()) return std::nullopt;
  const bool begins_stream = type & kOggBeginsStream;
  const bool begins_vorbis = begins_stream && in.Remaining() >= kVorbisIdentification.size() &&
                             in.Text(kVorbisIdentification.size()) == kVorbisIdentification;
  return OggPageHeader{kOggPageHeaderSize + segments + body, serial, begins_stream, begins_vorbis};
}

/// When the file starts with several streams, indexes the pages of its first Vorbis stream.
void IndexInterleavedPages(VorbisDecoder& vorbis) {
  const StreamSource& stream = *vorbis.stream;
  std::optional<uint32_t> serial;
  int streams = 0;
  int64_t at = 0;
  // Ogg puts the opening pages of all interleaved streams before any other page, so the count ends
  // at the first page that opens nothing.
  for (auto page = ReadOggPage(stream, at); page && page->begins_stream; page = ReadOggPage(stream, at)) {
    ++streams;
    if (page->begins_vorbis && !serial) serial = page->serial;
    at += page->size;
  }
  stream.ops.Seek(stream.stream, 0, 0);
  // With a single stream, or no Vorbis among them, the index stays empty and the callbacks read
  // the file directly. The rewind above is needed for that case.
  if (streams < 2 || !serial) return;
  at = 0;
  for (auto page = ReadOggPage(stream, at); page; page = ReadOggPage(stream, at)) {
    if (page->serial == *serial) {
      // Each page starts in the view where the last one ended, which keeps the index sorted for
      // the search in VorbisRead. Own pages of 58 bytes at file offset 0 and 200 bytes at 158 get
      // view starts 0 and 58.
      vorbis.pages.push_back({vorbis.view_size, at, page->size});
      vorbis.view_size += page->size;
    }
    at += page->size;
  }
  stream.ops.Seek(stream.stream, 0, 0);
}

// An item size of 1 makes the item count a byte count. The source is the StreamSource itself, as
// Opus has no page index.
[[nodiscard]] int OpusRead(void* source, unsigned char* into, int count) {
  const auto* stream = static_cast<const StreamSource*>(source);
  return static_cast<int>(stream->ops.Read(into, 1, static_cast<size_t>(count), stream->stream));
}
[[nodiscard]] int OpusSeek(void* source, opus_int64 offset, int origin) {
  const auto* stream = static_cast<const StreamSource*>(source);
  return stream->ops.Seek(stream->stream, offset, origin);
}
[[nodiscard]] opus_int64 OpusTell(void* source) {
  const auto* stream = static_cast<const StreamSource*>(source);
  return stream->ops.Tell(stream->stream);
}
constexpr OpusFileCallbacks kOpusCallbacks{OpusRead, OpusSeek, OpusTell, KeepOpen};

/// The number after a tag, read by the library's own decimal reader: white space and a sign may come first.
[[nodiscard]] int64_t ReadTagNumber(std::string_view text) {
  // The copy supplies the terminating zero that a string view does not promise.
  return CodeStrToInt64(kCharCodeUtf8, std::string(text).c_str());
}

// Needs an opened file. Tags match by exact case, and the last of several equal tags wins.
void ReadLoopTags(VorbisDecoder& vorbis) {
  const vorbis_comment* comments = ov_comment(&vorbis.file, -1);
  std::optional<int64_t> start;
  std::optional<int64_t> length;
  for (int i = 0; comments && i < comments->comments; ++i) {
    if (!comments->user_comments[i] || comments->comment_lengths[i] < 0) continue;
    const std::string_view text{comments->user_comments[i], static_cast<size_t>(comments->comment_lengths[i])};
    if (text.starts_with(kLoopStartTag)) start = ReadTagNumber(text.substr(kLoopStartTag.size()));
    if (text.starts_with(kLoopLengthTag)) length = ReadTagNumber(text.substr(kLoopLengthTag.size()));
  }
  const int64_t loop_length = length.value_or(0);
  // Without a usable start, a positive length loops from 0 to that length; otherwise both ends are
  // set to -1.
  if (!start || *start < 0) {
    vorbis.loop_start = loop_length > 0 ? 0 : -1;
    vorbis.loop_end = loop_length > 0 ? loop_length : -1;
    return;
  }
  vorbis.loop_start = *start;
  // Start 1000 and length 5000 end the loop at 6000. A missing, non-positive or overflowing length
  // runs it to the end of the sound.
  vorbis.loop_end =
      loop_length > 0 && loop_length <= INT64_MAX - *start ? *start + loop_length : ov_pcm_total(&vorbis.file, -1);
}

// Stereo at 44100 with 2 bytes per sample gives 4 bytes a frame and 176400 bytes a second.
[[nodiscard]] WAVEFORMATEX PcmFormat(int channels, int rate, int bytes_per_sample) {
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
  // Only a fully opened file is cleared here; a failed open has already done its own clearing.
  if (opened) ov_clear(&file);
}

OpusDecoder::~OpusDecoder() {
  if (file) op_free(file);
}

bool OpenVorbisDecoder(SOUNDCONV& decoder) {
  // Built in place because the library keeps this object's address as its callback source, so it
  // must not move while the file is open.
  auto& vorbis = decoder.state->decoder.emplace<VorbisDecoder>();
  vorbis.stream = &decoder.stream;
  // Must come before the library opens the file, since the callbacks choose their mode by whether
  // the index is empty.
  IndexInterleavedPages(vorbis);
  void* source = &vorbis;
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
  // The rate is told as an int, and a second of output is counted in 32 bits.
  if (!info || info->channels <= 0 || info->channels > 255 || info->rate <= 0 || info->rate > INT32_MAX ||
      uint64_t(info->rate) * uint64_t(info->channels) * uint64_t(decoder.ogg_bytes_per_sample) > UINT32_MAX ||
      total < 0) {
    // Replacing the decoder runs its destructor, which clears the file because opened is already
    // set.
    decoder.state->decoder.emplace<std::monostate>();
    return false;
  }
  vorbis.bytes_per_sample = decoder.ogg_bytes_per_sample;
  ReadLoopTags(vorbis);
  decoder.output_format = PcmFormat(info->channels, static_cast<int>(info->rate), vorbis.bytes_per_sample);
  decoder.buffer_size = kOggBufferSize;
  decoder.data_size = OutputBytesOfFrames(total, decoder.output_format.nBlockAlign);
  decoder.kind = SoundDecoderKind::Vorbis;
  return true;
}

// Returns 0 with available set to the bytes decoded, or -1 at the end, on an error, or after
// kMaxHolesInARow holes in a row.
int StepVorbisDecoder(SOUNDCONV& decoder) {
  auto& vorbis = std::get<VorbisDecoder>(decoder.state->decoder);
  int bitstream = 0;
  long got = OV_HOLE;
  // A gap in the pages (a movie's pictures between them, a page lost) is reported once and read past.
  for (int hole = 0; got == OV_HOLE && hole < kMaxHolesInARow; ++hole) {
    // Samples are little-endian, and signed unless they are one byte wide, as 8-bit PCM is
    // unsigned.
    got = ov_read(&vorbis.file, reinterpret_cast<char*>(decoder.buffer), static_cast<int>(decoder.buffer_size), 0,
                  vorbis.bytes_per_sample, vorbis.bytes_per_sample != 1, &bitstream);
  }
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
  // A null file leaves head null and total negative, so one test covers a failed open and unusable
  // properties alike.
  if (!head || head->channel_count <= 0 || total < 0) {
    decoder.state->decoder.emplace<std::monostate>();
    return false;
  }
  // The library decodes Opus at 48 kHz whatever the source rate was, and op_read gives 16-bit
  // samples.
  decoder.output_format = PcmFormat(head->channel_count, kOpusRate, 2);
  opus.block_align = decoder.output_format.nBlockAlign;
  // Trimmed to whole frames: six channels take 12 bytes a frame, so 4096 becomes 4092.
  decoder.buffer_size = kOggBufferSize - kOggBufferSize % opus.block_align;
  decoder.data_size = OutputBytesOfFrames(total, opus.block_align);
  decoder.kind = SoundDecoderKind::Opus;
  return decoder.buffer_size > 0 || (decoder.state->decoder.emplace<std::monostate>(), false);
}

int StepOpusDecoder(SOUNDCONV& decoder) {
  auto& opus = std::get<OpusDecoder>(decoder.state->decoder);
  const int values = static_cast<int>(decoder.buffer_size / 2);
  // The library takes room in 16-bit values over all channels but returns frames per channel. A
  // 4096-byte stereo buffer offers 2048 values, and 960 frames returned make 3840 bytes.
  const int frames = op_read(opus.file, reinterpret_cast<opus_int16*>(decoder.buffer), values, nullptr);
  if (frames <= 0) return -1;
  decoder.available = static_cast<int64_t>(frames) * opus.block_align;
  return 0;
}

void SeekOpusDecoder(SOUNDCONV& decoder, int64_t sample) {
  op_pcm_seek(std::get<OpusDecoder>(decoder.state->decoder).file, sample);
}

}  // namespace ReZev
