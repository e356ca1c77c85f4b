/*
 * Decodes a container's video stream into padded planar pictures with times in 100-ns units.
 * Opening goes through input, stream and decoder in that order, and a reader exists only if all of
 * it succeeded. A sample read feeds packets to the decoder until a frame comes out, then converts
 * that frame into the caller's sample. Packet, frame and scaler are shared by all reads and reused
 * from picture to picture. Seeking also empties the decoder and lifts its end-of-stream state, so
 * that reading can go on from the new place.
 */
#include "platform/media/video_reader.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/media/source_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace platform::media {
namespace {

// Only these containers carry movies to this reader; the others go to the filter graph. Playlists and
// concatenation lists above all are refused, since those would name further files to open.
constexpr const char* kVideoContainers = "mov,asf";
constexpr AVRational kHundredNanoseconds{1, 10000000};

// Meant for a value of 0 or more and a positive multiple. The division drops the remainder: 17 to
// a multiple of 16 gives 32 / 16 * 16 = 32, while 16 stays 16.
[[nodiscard]] int RoundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

/// `value` in `base` as 100-ns units. A file's time base can carry a time past the 64-bit range, where the
/// rescaling gives its overflow mark: such a time is held at the range's end on its own side.
[[nodiscard]] int64_t ToHundredNanoseconds(int64_t value, AVRational base) {
  const int64_t scaled = av_rescale_q(value, base, kHundredNanoseconds);
  if (scaled != INT64_MIN) return scaled;
  // The overflow mark is the same in both directions, so the sign of the input has to choose the
  // end.
  return value > 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace

struct VideoReader::State {
  SourceInput input;
  AVFormatContext* format = nullptr;  // The input's.
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  int stream = -1;
  AVRational time_base{1, 1};
  int64_t start_time = 0;  // In the stream's time base; subtracted from every time stamp.
  VideoFormat video;
  bool draining = false;

  // This body runs before `input` is destroyed, so the decoder goes while the container still
  // exists. The calls accept null, which lets a state whose Open failed halfway be cleaned up here
  // too.
  ~State() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
  }

  bool Open(ByteSource& source, const char* containers) {
    if (input.Open(source, containers) != SourceInput::Result::kOpened) return false;
    format = input.format();
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return false;
    const AVStream& video_stream = *format->streams[stream];
    const AVCodec* decoder = avcodec_find_decoder(video_stream.codecpar->codec_id);
    if (!decoder) return false;
    codec = avcodec_alloc_context3(decoder);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!codec || !packet || !frame) return false;
    if (avcodec_parameters_to_context(codec, video_stream.codecpar) < 0) return false;
    // The decoder has to know the unit of the packets' time stamps before it is opened.
    codec->pkt_timebase = video_stream.time_base;
    if (avcodec_open2(codec, decoder, nullptr) < 0) return false;
    time_base = video_stream.time_base;
    // A stream that names no start counts from 0, so its time stamps are taken as they stand.
    start_time = video_stream.start_time != AV_NOPTS_VALUE ? video_stream.start_time : 0;

    video.width = codec->width;
    video.height = codec->height;
    if (video.width <= 0 || video.height <= 0) return false;
    const AVRational rate =
        video_stream.avg_frame_rate.num > 0 ? video_stream.avg_frame_rate : video_stream.r_frame_rate;
    // Numerator and denominator are kept or dropped together: an unusable rate becomes 0/1, whose
    // denominator can still be divided by.
    video.rate_numerator = rate.num > 0 && rate.den > 0 ? rate.num : 0;
    video.rate_denominator = rate.num > 0 && rate.den > 0 ? rate.den : 1;
    // The container's pixel aspect goes before the decoder's; when neither is usable the 1:1
    // default stays.
    const AVRational aspect =
        video_stream.sample_aspect_ratio.num > 0 ? video_stream.sample_aspect_ratio : codec->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0) video.aspect_numerator = aspect.num, video.aspect_denominator = aspect.den;
    // The stream's own duration is preferred. The container's is in microseconds, so 2500000 there
    // becomes 25000000 units; with neither, the duration stays 0.
    if (video_stream.duration != AV_NOPTS_VALUE && video_stream.duration > 0)
      video.duration = ToHundredNanoseconds(video_stream.duration, time_base);
    else if (format->duration > 0)
      video.duration = ToHundredNanoseconds(format->duration, AV_TIME_BASE_Q);
    return true;
  }

  /// The next decoded frame into `frame`; false at the end or on a failure.
  bool NextFrame() {
    for (;;) {
      // The decoder is asked before any packet is read, because one packet may give several frames
      // or none. Only EAGAIN asks for more input; its end mark and real errors both finish the
      // loop.
      const int got = avcodec_receive_frame(codec, frame);
      if (got == 0) return true;
      if (got != AVERROR(EAGAIN) || draining) return false;
      const int read = av_read_frame(format, packet);
      // A read error is treated like the end of the file. The null packet starts draining, which
      // brings out the pictures the decoder still holds back for reordering.
      if (read < 0) {
        draining = true;
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      // Packets of other streams are dropped. The packet is unreferenced either way, since the
      // next read reuses it.
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
  }

  bool CopyFrame(VideoSample& sample) {
    // The output keeps the size found at opening; a frame of another size is scaled to it. For
    // 1920x1080 the Y plane is 1920 by 1088 and each chroma plane 960 by 544, 3133440 bytes in
    // all.
    const int w = video.width, h = video.height;
    sample.y_stride = RoundUp(w, 16);
    sample.y_rows = RoundUp(h, 32);
    sample.chroma_stride = sample.y_stride / 2;
    sample.chroma_rows = sample.y_rows / 2;
    const size_t y_bytes = static_cast<size_t>(sample.y_stride) * sample.y_rows;
    const size_t chroma_bytes = static_cast<size_t>(sample.chroma_stride) * sample.chroma_rows;
    // Zeroing the whole buffer keeps a reused sample's old bytes out of the padding.
    sample.bytes.assign(y_bytes + 2 * chroma_bytes, 0);
    uint8_t* planes[4] = {sample.bytes.data(), sample.bytes.data() + y_bytes,
                          sample.bytes.data() + y_bytes + chroma_bytes, nullptr};
    const int strides[4] = {sample.y_stride, sample.chroma_stride, sample.chroma_stride, 0};
    // Every picture leaves as studio-range 4:2:0, whatever the coding gave.
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w, h,
                                  AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler) return false;
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    const int64_t stamp = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    // With a time base of 1/600 and a start of 600, stamp 900 gives 300/600 s, or 5000000 units. A
    // frame without any stamp gets time 0.
    sample.time = stamp == AV_NOPTS_VALUE ? 0 : av_rescale_q(stamp - start_time, time_base, kHundredNanoseconds);
    av_frame_unref(frame);
    return true;
  }
};

std::unique_ptr<VideoReader> VideoReader::Open(ByteSource& source) { return OpenContainers(source, kVideoContainers); }

std::unique_ptr<VideoReader> VideoReader::OpenContainers(ByteSource& source, const char* containers) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  auto state = std::make_unique<State>();
  // The input opens at the source's current position, so the source is rewound first.
  if (!source.Seek(0) || !state->Open(source, containers)) return nullptr;
  return std::unique_ptr<VideoReader>(new VideoReader(std::move(state)));
}

bool VideoReader::Start() {
  const std::string_view names = kVideoContainers;
  // `end` is held at the list's length for the last name, which puts `begin` one past it and ends
  // the loop: "mov,asf" gives the ranges 0 to 3 and 4 to 7, then 8 stops.
  for (size_t begin = 0; begin <= names.size();) {
    const size_t end = std::min(names.find(',', begin), names.size());
    const std::string name(names.substr(begin, end - begin));
    if (av_find_input_format(name.c_str()) == nullptr) return false;
    begin = end + 1;
  }
  return true;
}

VideoReader::VideoReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoReader::~VideoReader() = default;

const VideoFormat& VideoReader::Format() const { return state_->video; }

bool VideoReader::SetPosition(int64_t time) {
  State& s = *state_;
  // The reverse of the conversion in CopyFrame: 5000000 units at 1/600 with a start of 600 lead
  // back to 900.
  const int64_t target = av_rescale_q(time, kHundredNanoseconds, s.time_base) + s.start_time;
  if (av_seek_frame(s.format, s.stream, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
  // Drops the pictures buffered from the old place and makes a drained decoder accept packets
  // again. `draining` must be cleared with it, or NextFrame would give up at the first EAGAIN.
  avcodec_flush_buffers(s.codec);
  s.draining = false;
  return true;
}

bool VideoReader::ReadSample(VideoSample& sample) { return state_->NextFrame() && state_->CopyFrame(sample); }

}  // namespace platform::media
