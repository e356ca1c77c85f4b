#include "platform/media/media_reader.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/media/source_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace platform::media {
namespace {

// The containers that sound and movie files come in. Anything else, playlists and concatenation lists
// above all, is refused, since those would name further files to open.
constexpr const char* kContainers = "wav,mp3,aac,mov,avi,mpeg";
// Containers whose packets carry their true time, so that a seek may jump by it. Elsewhere times are
// estimated from the bit rate, and only decoding forward finds an exact frame.
constexpr std::string_view kTimedContainers[] = {"mov", "avi", "mpeg"};
// Lossy codings need some frames before a seek target to decode it right.
constexpr int64_t kSeekPreroll = 4096;
// Up to this many seconds ahead, a seek decodes its way forward rather than jumping.
constexpr int64_t kDecodeAheadSeconds = 10;

void SilenceLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

struct MediaReader::State {
  SourceInput input;
  AVFormatContext* format = nullptr;  // The input's.
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  AVRational timeBase{1, 1};

  AudioFormat audio;
  int64_t duration = -1;
  int64_t firstPts = AV_NOPTS_VALUE;  // in frames: the first decoded frame counts as frame 0

  std::vector<int16_t> pending;  // decoded frames not yet handed out
  size_t pendingOffset = 0;      // samples of `pending` already handed out
  int64_t position = 0;          // the frame at pendingOffset
  int64_t seekTarget = -1;       // frames before it are dropped as they are decoded
  bool alignToPts = false;
  bool overshot = false;         // a jump landed after its target
  bool exactTimestamps = false;  // the container's sample tables give every packet's true time
  bool draining = false;
  bool ended = false;
  bool failed = false;

  ~State() {
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
  }

  const char* containers = kContainers;  // The demuxers it may open with, also when it is opened anew.

  bool OpenContainer(ByteSource& source, const char* containers, std::string& error) {
    switch (input.Open(source, containers)) {
      case SourceInput::Result::kOpened:
        break;
      case SourceInput::Result::kNoMemory:
        return (error = "out of memory"), false;
      case SourceInput::Result::kUnknownContainer:
        return (error = "not a known media container"), false;
      case SourceInput::Result::kDamaged:
        return (error = "damaged media file"), false;
    }
    format = input.format();
    stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) return (error = "no sound in the media file"), false;
    return true;
  }

  bool OpenDecoder(std::string& error) {
    const AVStream& audioStream = *format->streams[stream];
    const AVCodec* const decoder = avcodec_find_decoder(audioStream.codecpar->codec_id);
    if (!decoder) return (error = "no decoder for this sound coding"), false;
    codec = avcodec_alloc_context3(decoder);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!codec || !packet || !frame) return (error = "out of memory"), false;
    if (avcodec_parameters_to_context(codec, audioStream.codecpar) < 0) return (error = "bad sound format"), false;
    codec->pkt_timebase = audioStream.time_base;
    if (avcodec_open2(codec, decoder, nullptr) < 0) return (error = "the decoder refused the sound"), false;
    timeBase = audioStream.time_base;
    audio = {.rate = codec->sample_rate, .channels = codec->ch_layout.nb_channels};
    if (audio.rate <= 0 || audio.channels <= 0) return (error = "bad sound format"), false;
    if (audioStream.duration != AV_NOPTS_VALUE)
      duration = av_rescale_q(audioStream.duration, timeBase, AVRational{1, audio.rate});
    else if (format->duration != AV_NOPTS_VALUE)
      duration = av_rescale_q(format->duration, AV_TIME_BASE_Q, AVRational{1, audio.rate});
    return true;
  }

  int64_t PtsToFrame(int64_t pts) const { return av_rescale_q(pts, timeBase, AVRational{1, audio.rate}); }

  bool Convert() {
    if (!resampler || frame->format != codec->sample_fmt) {
      swr_free(&resampler);
      // The channels pass through as the file has them: the converter only changes the sample format.
      AVChannelLayout layout;
      av_channel_layout_default(&layout, audio.channels);
      if (frame->ch_layout.nb_channels == audio.channels) layout = frame->ch_layout;
      if (swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_S16, audio.rate, &layout,
                              AVSampleFormat(frame->format), audio.rate, 0, nullptr) < 0 ||
          swr_init(resampler) < 0)
        return false;
    }
    if (frame->ch_layout.nb_channels != audio.channels || frame->sample_rate != audio.rate) return false;

    const int64_t pts = frame->best_effort_timestamp;
    if (firstPts == AV_NOPTS_VALUE) firstPts = pts == AV_NOPTS_VALUE ? 0 : PtsToFrame(pts);
    if (alignToPts) {
      alignToPts = false;
      if (pts == AV_NOPTS_VALUE) return false;
      position = PtsToFrame(pts) - firstPts;
      if (position > seekTarget) overshot = true;
    }

    // The rate is unchanged, so the converter holds nothing back and gives as many frames as it takes.
    const int frames = frame->nb_samples;
    const size_t start = pending.size();
    pending.resize(start + size_t(frames) * size_t(audio.channels));
    uint8_t* out[] = {reinterpret_cast<uint8_t*>(pending.data() + start)};
    const int converted =
        swr_convert(resampler, out, frames, const_cast<const uint8_t**>(frame->extended_data), frames);
    if (converted < 0) return false;
    pending.resize(start + size_t(converted) * size_t(audio.channels));

    if (seekTarget >= 0) {
      // `position` is the first frame of this piece until the target is reached.
      const int64_t drop = std::clamp<int64_t>(seekTarget - position, 0, converted);
      pending.erase(pending.begin() + std::ptrdiff_t(start),
                    pending.begin() + std::ptrdiff_t(start + size_t(drop) * size_t(audio.channels)));
      position += drop;
      if (drop < converted) seekTarget = -1;
    }
    return true;
  }

  // Decodes one more piece into `pending`. False at the end or on a failure.
  bool DecodeMore() {
    while (!ended && !failed) {
      const int received = avcodec_receive_frame(codec, frame);
      if (received == 0) {
        const bool converted = Convert();
        av_frame_unref(frame);
        if (!converted) failed = true;
        return converted;
      }
      if (received == AVERROR_EOF) {
        ended = true;
        break;
      }
      if (received != AVERROR(EAGAIN)) {
        failed = true;
        break;
      }
      if (draining) {
        ended = true;
        break;
      }
      const int read = av_read_frame(format, packet);
      if (read < 0) {
        // A source that fails is not an end: what was decoded so far is handed out, then the failure.
        if (read != AVERROR_EOF || (input.io()->error < 0 && input.io()->error != AVERROR_EOF)) failed = true;
        if (failed) break;
        draining = true;
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (packet->stream_index == stream) {
        // A damaged packet is skipped, as a player would, rather than ending the sound.
        const int sent = avcodec_send_packet(codec, packet);
        if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) failed = true;
      }
      av_packet_unref(packet);
    }
    return false;
  }

  // Hands out nothing before `target`, decoding forward from here.
  bool SkipTo(int64_t target) {
    const size_t channels = size_t(audio.channels);
    const size_t available = (pending.size() - pendingOffset) / channels;
    const size_t drop = size_t(std::min<int64_t>(target - position, int64_t(available)));
    pendingOffset += drop * channels;
    position += int64_t(drop);
    if (position == target) return true;
    pending.clear();
    pendingOffset = 0;
    seekTarget = target;
    while (seekTarget >= 0 && DecodeMore()) {
    }
    seekTarget = -1;
    return !failed;
  }

  // Jumps close to `target` by the container's clock and decodes the rest of the way. False when the
  // jump cannot be trusted, and the reader must then be opened anew.
  bool JumpTo(int64_t target) {
    const int64_t from = target - kSeekPreroll + firstPts;
    const int64_t timestamp = av_rescale_q(from, AVRational{1, audio.rate}, timeBase);
    if (av_seek_frame(format, stream, timestamp, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codec);
    pending.clear();
    pendingOffset = 0;
    draining = ended = overshot = false;
    seekTarget = target;
    alignToPts = true;
    position = 0;
    while (seekTarget >= 0 && DecodeMore() && !overshot) {
    }
    seekTarget = -1;
    return !failed && !overshot && !alignToPts;
  }

  static std::unique_ptr<State> Open(ByteSource& source, const char* containers, std::string& why) {
    auto state = std::make_unique<State>();
    state->containers = containers;
    if (!source.Seek(0)) {
      why = "the source cannot be read from its start";
      return nullptr;
    }
    if (!state->OpenContainer(source, containers, why) || !state->OpenDecoder(why)) return nullptr;
    const std::string_view container = state->format->iformat->name;
    state->exactTimestamps = std::ranges::any_of(
        kTimedContainers, [&](std::string_view timed) { return container.substr(0, container.find(',')) == timed; });
    // The first piece fixes where frame 0 lies on the container's clock, which jumps rely on.
    if (!state->DecodeMore() && !state->ended) {
      why = "the sound cannot be decoded";
      return nullptr;
    }
    return state;
  }
};

MediaReader::MediaReader(std::unique_ptr<State> state) : state_{std::move(state)} {}

MediaReader::~MediaReader() = default;

std::unique_ptr<MediaReader> MediaReader::Open(ByteSource& source, std::string* error) {
  return OpenContainers(source, kContainers, error);
}

std::unique_ptr<MediaReader> MediaReader::OpenContainers(ByteSource& source, const char* containers,
                                                         std::string* error) {
  SilenceLibraryLog();
  std::string why;
  if (auto state = State::Open(source, containers, why))
    return std::unique_ptr<MediaReader>{new MediaReader(std::move(state))};
  if (error) *error = why;
  return nullptr;
}

const AudioFormat& MediaReader::Audio() const { return state_->audio; }

int64_t MediaReader::DurationFrames() const { return state_->duration; }

int64_t MediaReader::Position() const { return state_->position; }

int64_t MediaReader::ReadAudio(std::span<std::byte> out) {
  State& state = *state_;
  const size_t channels = size_t(state.audio.channels);
  const size_t wantedFrames = out.size() / (channels * 2);
  if (wantedFrames == 0) return -1;  // 0 would read as the end
  size_t written = 0;
  while (written < wantedFrames) {
    const size_t available = (state.pending.size() - state.pendingOffset) / channels;
    if (available == 0) {
      state.pending.clear();
      state.pendingOffset = 0;
      if (!state.DecodeMore()) break;
      continue;
    }
    const size_t count = std::min(available, wantedFrames - written);
    std::memcpy(out.data() + written * channels * 2, state.pending.data() + state.pendingOffset, count * channels * 2);
    state.pendingOffset += count * channels;
    state.position += int64_t(count);
    written += count;
  }
  if (written == 0 && state.failed) return -1;
  return int64_t(written * channels * 2);
}

bool MediaReader::SeekAudio(int64_t target) {
  if (target < 0) return false;
  State& state = *state_;
  // Decoding forward is exact; a jump is used only where the container's clock is exact too, and only when
  // it saves decoding a long way. A reader that failed moves neither way.
  const int64_t ahead = target - state.position;
  const bool far = ahead > kDecodeAheadSeconds * state.audio.rate || ahead < 0;
  if (!state.failed && ahead >= 0 && (!far || !state.exactTimestamps)) return state.SkipTo(target);
  if (!state.failed && far && state.exactTimestamps && target >= 2 * kSeekPreroll && state.JumpTo(target)) return true;
  // Back to the start, opened anew so that it decodes exactly as the first time; after a failure too, since a source
  // that failed once may read again.
  std::string ignored;
  auto fresh = State::Open(*state.input.source(), state.containers, ignored);
  if (!fresh) return false;
  state_ = std::move(fresh);
  return state_->SkipTo(target);
}

}  // namespace platform::media
