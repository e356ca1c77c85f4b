// The graph's filters that make samples: the file source (a stream thread for the pictures and one for the
// sound, each reading the file through its own reader) and the MPEG-audio decoder, which pulls its bytes through
// the upstream pin's asynchronous reader.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/media/graph_parts.h"
#include "platform/media/media_reader.h"
#include "platform/media/video_reader.h"
#include "platform/system/file.h"

namespace platform::graph {
namespace {

/// Only these containers reach the graph's source: AVI and MPEG program streams.
constexpr const char* kSourceContainers = "avi,mpeg";
/// The decoder's bytes are MPEG audio, layers I to III, and nothing else.
constexpr const char* kMpegAudioContainers = "mp3";
constexpr CLSID CLSID_FileSource = MakeGuid("5A4F0002-7A6C-4D70-8E01-000000000010");
constexpr CLSID CLSID_MpegAudioDecoder = MakeGuid("5A4F0002-7A6C-4D70-8E01-000000000011");
constexpr int kAudioChunkFrames = 2048;
constexpr int kVideoBuffers = 3;
constexpr int64_t kMaxFramePixels = int64_t{1} << 26;  // 256 MiB as a 32-bit picture.
constexpr int kAudioBuffers = 8;

/// A thread that makes one sample per step until its stream ends, and that parks on request so that the stream
/// can be flushed and moved under it.
class StreamThread {
 public:
  /// `step` returns false when the stream has ended (its end sent) or failed.
  explicit StreamThread(std::function<bool()> step) : step_(std::move(step)) {}
  ~StreamThread() { Quit(); }

  /// False when the system gives no thread: the stream then makes no samples.
  [[nodiscard]] bool Start() {
    std::lock_guard lock{mutex_};
    if (thread_.joinable()) return true;
    quit_ = false;
    ended_ = false;
    park_ = false;
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  void Quit() {
    {
      std::lock_guard lock{mutex_};
      quit_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }
  /// Returns once the thread stands still between two samples.
  void Park() {
    std::unique_lock lock{mutex_};
    if (!thread_.joinable()) return;
    park_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return parked_ || quit_; });
  }
  void Resume() {
    std::lock_guard lock{mutex_};
    park_ = false;
    ended_ = false;
    changed_.notify_all();
  }
  bool Parking() {
    std::lock_guard lock{mutex_};
    return park_ || quit_;
  }

 private:
  void Loop() {
    for (;;) {
      {
        std::unique_lock lock{mutex_};
        while ((park_ || ended_) && !quit_) {
          parked_ = true;
          changed_.notify_all();
          changed_.wait(lock);
        }
        parked_ = false;
        if (quit_) return;
      }
      if (!step_()) {
        std::lock_guard lock{mutex_};
        ended_ = true;
      }
    }
  }

  std::function<bool()> step_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool quit_ = false, park_ = false, parked_ = false, ended_ = false;
  std::thread thread_;
};

/// A plain file's bytes.
class FileBytes final : public media::ByteSource {
 public:
  static std::unique_ptr<FileBytes> Open(const char* path) {
    // Through the one resolver, like every file that a game names.
    const int handle = platform::OpenFileForRead(path);
    std::FILE* file = handle >= 0 ? fdopen(handle, "rb") : nullptr;
    if (!file && handle >= 0) (void)platform::CloseFile(handle);  // Read only: nothing is lost.
    return file ? std::unique_ptr<FileBytes>(new FileBytes(file)) : nullptr;
  }
  ~FileBytes() override { std::fclose(file_); }
  int64_t Read(std::span<std::byte> into) override {
    const size_t got = std::fread(into.data(), 1, into.size(), file_);
    return got == 0 && std::ferror(file_) ? -1 : static_cast<int64_t>(got);
  }
  bool Seek(int64_t position) override { return fseeko(file_, position, SEEK_SET) == 0; }
  int64_t Size() override {
    const off_t here = ftello(file_);
    if (fseeko(file_, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(file_);
    fseeko(file_, here, SEEK_SET);
    return size;
  }

 private:
  explicit FileBytes(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};

class StreamPin final : public OutputPin {
 public:
  StreamPin(FilterBase& filter, const char16_t* name, D_IMediaSeeking* seeking)
      : OutputPin(filter, name), seeking_(seeking) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IMediaSeeking && seeking_) {
      if (!out) return E_POINTER;
      *out = seeking_;
      AddRef();
      return S_OK;
    }
    return OutputPin::QueryInterface(iid, out);
  }
  std::vector<MediaType> Proposals() override { return {offered}; }
  ALLOCATOR_PROPERTIES BufferNeeds() override { return needs; }

  MediaType offered;
  ALLOCATOR_PROPERTIES needs{1, 1, 1, 0};

 private:
  D_IMediaSeeking* seeking_;
};

/// Where a stream stands in its segment.
struct Segment {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = INT64_MAX;
  double rate = 1.0;

  REFERENCE_TIME ToStream(REFERENCE_TIME media) const { return SegmentStreamTime(media, start, rate); }
};

/// Sends one sample of `bytes` with its segment-relative times; false when the pin refused it or is gone.
[[nodiscard]] bool SendSample(StreamPin& pin, const Segment& segment, REFERENCE_TIME start, REFERENCE_TIME stop,
                              const std::function<void(uint8_t*, int32_t)>& fill, int32_t length, bool discontinuity) {
  Ref<D_IMediaSample> sample = pin.GetBuffer();
  if (!sample || sample->GetSize() < length) return false;
  uint8_t* bytes = nullptr;
  (void)sample->GetPointer(&bytes);  // Fails only for a null out pointer.
  fill(bytes, length);
  (void)sample->SetActualDataLength(length);  // Checked against the sample's size above.
  REFERENCE_TIME s = segment.ToStream(start), e = segment.ToStream(stop);
  // Records a flag or a time of the sample in hand, which cannot fail.
  (void)sample->SetTime(&s, &e);
  (void)sample->SetSyncPoint(1);
  (void)sample->SetDiscontinuity(discontinuity ? 1 : 0);
  return Succeeded(pin.Deliver(sample.get()));
}

class FileSourceFilter final : public FileSource, public D_IMediaSeeking {
 public:
  FileSourceFilter()
      : FileSource(CLSID_FileSource), video_pin_(*this, u"Video", this), audio_pin_(*this, u"Audio", this) {}
  ~FileSourceFilter() override {
    video_thread_.Quit();
    audio_thread_.Quit();
  }

  bool Open(const char* path) {
    video_bytes_ = FileBytes::Open(path);
    if (!video_bytes_) return false;
    video_ = media::VideoReader::OpenContainers(*video_bytes_, kSourceContainers);
    if (!video_) return false;
    const auto& f = video_->Format();
    // The pin's buffers are sized by the header before anything downstream has looked at the frame: a frame larger
    // than the player ever shows is refused here.
    if (f.width <= 0 || f.height <= 0 || int64_t{f.width} * f.height > kMaxFramePixels) return false;
    period_ = f.rate_numerator > 0 ? int64_t{f.rate_denominator} * kUnitsPerSecond / f.rate_numerator : 400000;
    video_bytes_per_frame_ = f.width * f.height + 2 * (f.width / 2) * (f.height / 2);
    video_pin_.offered = VideoType(f.width, f.height, period_);
    video_pin_.needs = {kVideoBuffers, video_bytes_per_frame_, 1, 0};
    segment_.stop = f.duration;
    pins_.push_back(&video_pin_);

    audio_bytes_ = FileBytes::Open(path);
    if (audio_bytes_) audio_ = media::MediaReader::Open(*audio_bytes_);
    if (audio_ && audio_->Audio().channels > 0 && audio_->Audio().rate > 0) {
      const auto& a = audio_->Audio();
      audio_pin_.offered = PcmType(a.rate, a.channels);
      audio_pin_.needs = {kAudioBuffers, kAudioChunkFrames * a.BlockAlign(), 1, 0};
      pins_.push_back(&audio_pin_);
    } else {
      audio_.reset();
    }
    return true;
  }

  // D_IUnknown, shared by both faces.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IMediaSeeking) {
      if (!out) return E_POINTER;
      *out = static_cast<D_IMediaSeeking*>(this);
      AddRef();
      return S_OK;
    }
    return FilterBase::QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return FilterBase::AddRef(); }
  uint32_t Release() override { return FilterBase::Release(); }

  std::span<Pin* const> Pins() override { return pins_; }
  OutputPin* VideoPin() override { return &video_pin_; }
  OutputPin* AudioPin() override { return audio_ ? &audio_pin_ : nullptr; }
  REFERENCE_TIME Duration() override { return video_->Format().duration; }
  void FrameRate(int* numerator, int* denominator) override {
    *numerator = video_->Format().rate_numerator;
    *denominator = video_->Format().rate_denominator;
  }

  void SetSegment(REFERENCE_TIME position, REFERENCE_TIME stop, double rate) override {
    std::lock_guard lock{seek_mutex_};
    const bool streaming = State() != State_Stopped;
    // Flush, park, move, new segment: the downstream filters let go of what they hold, so the threads can stop.
    // A stream notice is a courtesy to the peer: one that refuses it holds nothing that the seek must wait for.
    if (streaming) {
      ForEachStream([](StreamPin& pin, StreamThread&) { (void)pin.DeliverBeginFlush(); });
      ForEachStream([](StreamPin&, StreamThread& thread) { thread.Park(); });
      ForEachStream([](StreamPin& pin, StreamThread&) { (void)pin.DeliverEndFlush(); });
    }
    Place(position, stop, rate);
    if (streaming) {
      ForEachStream([&](StreamPin& pin, StreamThread&) { (void)pin.DeliverNewSegment(position, stop, rate); });
      ForEachStream([](StreamPin&, StreamThread& thread) { thread.Resume(); });
    }
  }

  // Seeking, as the renderers' pass-through asks it.
  HRESULT GetCapabilities(uint32_t* out) override { return out ? (*out = 0xF, S_OK) : E_POINTER; }
  HRESULT CheckCapabilities(uint32_t* capabilities) override { return capabilities ? S_OK : E_POINTER; }
  HRESULT IsFormatSupported(const GUID* format) override {
    return format && *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
  }
  HRESULT QueryPreferredFormat(GUID* out) override { return out ? (*out = TIME_FORMAT_MEDIA_TIME, S_OK) : E_POINTER; }
  HRESULT GetTimeFormat(GUID* out) override { return QueryPreferredFormat(out); }
  HRESULT IsUsingTimeFormat(const GUID* format) override { return IsFormatSupported(format); }
  HRESULT SetTimeFormat(const GUID* format) override { return IsFormatSupported(format) == S_OK ? S_OK : E_INVALIDARG; }
  HRESULT GetDuration(int64_t* out) override { return out ? (*out = Duration(), S_OK) : E_POINTER; }
  HRESULT GetStopPosition(int64_t* out) override {
    if (!out) return E_POINTER;
    std::lock_guard lock{segment_mutex_};
    *out = segment_.stop;
    return S_OK;
  }
  HRESULT GetCurrentPosition(int64_t*) override { return E_NOTIMPL; }
  HRESULT ConvertTimeFormat(int64_t*, const GUID*, int64_t, const GUID*) override { return E_NOTIMPL; }
  HRESULT SetPositions(int64_t*, uint32_t, int64_t*, uint32_t) override { return E_NOTIMPL; }
  HRESULT GetPositions(int64_t*, int64_t*) override { return E_NOTIMPL; }
  HRESULT GetAvailable(int64_t*, int64_t*) override { return E_NOTIMPL; }
  HRESULT SetRate(double) override { return E_NOTIMPL; }
  HRESULT GetRate(double* out) override { return out ? (*out = 1.0, S_OK) : E_POINTER; }
  HRESULT GetPreroll(int64_t* out) override { return out ? (*out = 0, S_OK) : E_POINTER; }

 protected:
  HRESULT StateChanged(FILTER_STATE from) override {
    if (from == State_Stopped) {
      std::lock_guard lock{seek_mutex_};
      const Segment segment = CurrentSegment();
      Place(segment.start, segment.stop, segment.rate);
      bool started = true;
      ForEachStream([&](StreamPin& pin, StreamThread& thread) {
        (void)pin.DeliverNewSegment(segment.start, segment.stop, segment.rate);  // A courtesy, as in a seek.
        started = thread.Start() && started;
      });
      if (started) return S_OK;
      // A stream without its thread would leave the graph waiting for samples that never come. A stream that did
      // start may wait inside a paused renderer: the flush lets it go before it is stopped (the stop ends the stream
      // whatever the flush answers).
      ForEachStream([](StreamPin& pin, StreamThread&) { (void)pin.DeliverBeginFlush(); });
      StopStreams();
      ForEachStream([](StreamPin& pin, StreamThread&) { (void)pin.DeliverEndFlush(); });
      return E_OUTOFMEMORY;
    }
    if (State() == State_Stopped) StopStreams();
    return S_OK;
  }

 private:
  /// The downstream filters are stopped already, so nothing waits inside a delivery; the buffers are decommitted so
  /// that no thread waits for one either.
  void StopStreams() {
    ForEachStream([](StreamPin& pin, StreamThread& thread) {
      pin.Deactivate();
      thread.Quit();
    });
  }
  template <typename Call>
  void ForEachStream(Call call) {
    if (video_pin_.IsConnected()) call(video_pin_, video_thread_);
    if (audio_ && audio_pin_.IsConnected()) call(audio_pin_, audio_thread_);
  }

  static MediaType VideoType(int width, int height, REFERENCE_TIME period) {
    MediaType type;
    type.type.majortype = MEDIATYPE_Video;
    type.type.subtype = MEDIASUBTYPE_YV12;
    type.type.formattype = FORMAT_VideoInfo;
    struct {
      int32_t source[4], target[4];
      uint32_t bit_rate, bit_error_rate;
      REFERENCE_TIME frame_time;
      uint32_t size;
      int32_t width, height;
      uint16_t planes, bits;
      uint32_t compression, image_size;
      int32_t x_per_meter, y_per_meter;
      uint32_t used, important;
    } info{};
    static_assert(sizeof info == 88);
    info.frame_time = period;
    info.size = 40;
    info.width = width;
    info.height = -height;  // Top-down rows.
    info.planes = 1;
    info.bits = 12;
    std::memcpy(&info.compression, "YV12", 4);
    info.image_size = static_cast<uint32_t>(width * height + 2 * (width / 2) * (height / 2));
    type.type.lSampleSize = info.image_size;
    type.SetFormat(&info, sizeof info);
    return type;
  }

  /// Moves both readers; only with their threads parked or not started.
  void Place(REFERENCE_TIME position, REFERENCE_TIME stop, double rate) {
    {
      std::lock_guard lock{segment_mutex_};
      segment_ = {position, stop, rate};
    }
    // A reader that cannot move goes on from where it stands: the pictures before the new place are skipped, and
    // the sound below goes by where its reader really is.
    static_cast<void>(video_->SetPosition(position));
    skip_before_ = position;
    video_discontinuity_ = audio_discontinuity_ = true;
    if (audio_) {
      // A video stream's rate can put the place far past the sound's end: the frame is taken in 128 bits and held.
      const int64_t frame = static_cast<int64_t>(
          std::min<__int128>(static_cast<__int128>(position) * audio_->Audio().rate / kUnitsPerSecond,
                             std::numeric_limits<int64_t>::max()));
      static_cast<void>(audio_->SeekAudio(frame));  // see above: the frame it stands at is read back
      audio_frame_ = audio_->Position();
    }
  }

  bool VideoStep() {
    const Segment segment = CurrentSegment();
    media::VideoSample picture;
    // A file's time base can put a picture within a period of the end of time: its end is held there.
    const auto end_of = [this](REFERENCE_TIME time) {
      return time > std::numeric_limits<REFERENCE_TIME>::max() - period_ ? std::numeric_limits<REFERENCE_TIME>::max()
                                                                         : time + period_;
    };
    for (;;) {
      if (video_thread_.Parking()) return true;
      if (!video_->ReadSample(picture)) return EndStream(video_pin_);
      if (end_of(picture.time) > skip_before_) break;  // Frames before a seek's target are decoded, not shown.
    }
    if (picture.time >= segment.stop) return EndStream(video_pin_);
    const auto& f = video_->Format();
    const auto fill = [&](uint8_t* out, int32_t) {
      const int w = f.width, h = f.height, cw = w / 2, ch = h / 2;
      const uint8_t* y = picture.bytes.data();
      const uint8_t* u = y + static_cast<size_t>(picture.y_stride) * picture.y_rows;
      const uint8_t* v = u + static_cast<size_t>(picture.chroma_stride) * picture.chroma_rows;
      for (int row = 0; row < h; ++row)
        std::memcpy(out + static_cast<size_t>(row) * w, y + static_cast<size_t>(row) * picture.y_stride, w);
      uint8_t* plane = out + static_cast<size_t>(w) * h;
      // YV12 keeps V before U.
      for (const uint8_t* source : {v, u}) {
        for (int row = 0; row < ch; ++row)
          std::memcpy(plane + static_cast<size_t>(row) * cw, source + static_cast<size_t>(row) * picture.chroma_stride,
                      cw);
        plane += static_cast<size_t>(cw) * ch;
      }
    };
    const bool discontinuity = std::exchange(video_discontinuity_, false);
    if (!SendSample(video_pin_, segment, picture.time, end_of(picture.time), fill, video_bytes_per_frame_,
                    discontinuity))
      return !video_thread_.Parking() ? EndStream(video_pin_) : true;
    return true;
  }

  bool AudioStep() {
    const Segment segment = CurrentSegment();
    if (audio_thread_.Parking()) return true;
    const auto& a = audio_->Audio();
    std::vector<std::byte> chunk(static_cast<size_t>(kAudioChunkFrames) * a.BlockAlign());
    const int64_t got = audio_->ReadAudio(chunk);
    const REFERENCE_TIME start = audio_frame_ * kUnitsPerSecond / a.rate;
    if (got <= 0 || start >= segment.stop) return EndStream(audio_pin_);
    const int64_t frames = got / a.BlockAlign();
    audio_frame_ += frames;
    const REFERENCE_TIME stop = audio_frame_ * kUnitsPerSecond / a.rate;
    const auto fill = [&](uint8_t* out, int32_t length) {
      std::memcpy(out, chunk.data(), static_cast<size_t>(length));
    };
    const bool discontinuity = std::exchange(audio_discontinuity_, false);
    if (!SendSample(audio_pin_, segment, start, stop, fill, static_cast<int32_t>(got), discontinuity))
      return !audio_thread_.Parking() ? EndStream(audio_pin_) : true;
    return true;
  }

  Segment CurrentSegment() {
    std::lock_guard lock{segment_mutex_};
    return segment_;
  }

  static bool EndStream(StreamPin& pin) {
    (void)pin.DeliverEndOfStream();  // The stream ends whether or not the peer takes the notice.
    return false;
  }

  StreamPin video_pin_, audio_pin_;
  std::vector<Pin*> pins_;
  std::unique_ptr<FileBytes> video_bytes_, audio_bytes_;
  std::unique_ptr<media::VideoReader> video_;
  std::unique_ptr<media::MediaReader> audio_;
  std::mutex seek_mutex_;     // Held through a whole move of the streams.
  std::mutex segment_mutex_;  // Held to read or write the segment.
  Segment segment_;
  REFERENCE_TIME period_ = 0;
  REFERENCE_TIME skip_before_ = 0;
  int32_t video_bytes_per_frame_ = 0;
  int64_t audio_frame_ = 0;
  bool video_discontinuity_ = true, audio_discontinuity_ = true;
  StreamThread video_thread_{[this] { return VideoStep(); }};
  StreamThread audio_thread_{[this] { return AudioStep(); }};
};

// ---- MPEG-audio decoder ----

/// The upstream pin's bytes, read through its asynchronous reader one request at a time.
class PulledBytes final : public media::ByteSource {
 public:
  static constexpr int32_t kRequestBytes = 64 * 1024;

  bool Open(D_IAsyncReader* reader) {
    reader_ = reader;
    int64_t available = 0;
    if (Failed(reader_->Length(&total_, &available)) || total_ <= 0) return false;
    Ref<D_IMemAllocator> preferred{SamplePool::Make()};
    if (!preferred) return false;
    ALLOCATOR_PROPERTIES wanted{1, kRequestBytes, 1, 0};
    if (Failed(reader_->RequestAllocator(preferred.get(), &wanted, allocator_.OutTyped())) || !allocator_) return false;
    ALLOCATOR_PROPERTIES granted{};
    (void)allocator_->GetProperties(&granted);  // A pool that cannot say grants nothing, which is refused below.
    request_bytes_ = std::min(granted.cbBuffer, kRequestBytes);
    return request_bytes_ > 0 && Succeeded(allocator_->Commit());
  }
  ~PulledBytes() override {
    if (allocator_) (void)allocator_->Decommit();  // Ending: no one is left to hear of a failure.
  }

  int64_t Read(std::span<std::byte> into) override {
    const int64_t count = std::min<int64_t>({static_cast<int64_t>(into.size()), total_ - position_, request_bytes_});
    if (count <= 0) return 0;
    Ref<D_IMediaSample> sample;
    if (Failed(allocator_->GetBuffer(sample.OutTyped(), nullptr, nullptr, 0)) || !sample) return -1;
    REFERENCE_TIME start = position_ * kUnitsPerSecond, stop = (position_ + count) * kUnitsPerSecond;
    (void)sample->SetTime(&start, &stop);  // Records a flag or a time of the sample in hand, which cannot fail.
    if (Failed(reader_->Request(sample.get(), 0))) return -1;
    D_IMediaSample* done = nullptr;
    uintptr_t user = 0;
    const HRESULT waited = reader_->WaitForNext(0xFFFFFFFFu, &done, &user);
    if (Failed(waited) || done != sample.get()) return -1;
    uint8_t* bytes = nullptr;
    (void)done->GetPointer(&bytes);  // Fails only for a null out pointer.
    const int32_t got = std::clamp<int32_t>(done->GetActualDataLength(), 0, static_cast<int32_t>(count));
    std::memcpy(into.data(), bytes, static_cast<size_t>(got));
    position_ += got;
    return got;
  }
  bool Seek(int64_t position) override {
    if (position < 0 || position > total_) return false;
    position_ = position;
    return true;
  }
  int64_t Size() override { return total_; }

 private:
  D_IAsyncReader* reader_ = nullptr;
  Ref<D_IMemAllocator> allocator_;
  int64_t total_ = 0;
  int64_t position_ = 0;
  int32_t request_bytes_ = 0;
};

class MpegAudioDecoder;

class DecoderInput final : public InputPin {
 public:
  explicit DecoderInput(MpegAudioDecoder& decoder);
  HRESULT Accepts(const AM_MEDIA_TYPE& type) override {
    return type.majortype == MEDIATYPE_Stream && type.subtype == MEDIASUBTYPE_MPEG1Audio ? S_OK : S_FALSE;
  }
  HRESULT Connected() override;
  void Disconnected() override;

 private:
  MpegAudioDecoder& decoder_;
};

class MpegAudioDecoder final : public FilterBase {
 public:
  MpegAudioDecoder() : FilterBase(CLSID_MpegAudioDecoder), input_(*this), output_(*this, u"Out", nullptr) {}
  ~MpegAudioDecoder() override { thread_.Quit(); }

  std::span<Pin* const> Pins() override { return pins_; }

  HRESULT OpenUpstream(D_IPin* peer) {
    Ref<D_IAsyncReader> reader = QueryAs<D_IAsyncReader>(peer, IID_IAsyncReader);
    if (!reader) return E_NOINTERFACE;
    auto bytes = std::make_unique<PulledBytes>();
    if (!bytes->Open(reader.get())) return VFW_E_TYPE_NOT_ACCEPTED;
    auto decoded = media::MediaReader::OpenContainers(*bytes, kMpegAudioContainers);
    if (!decoded || decoded->Audio().channels <= 0 || decoded->Audio().rate <= 0) return VFW_E_TYPE_NOT_ACCEPTED;
    const auto& a = decoded->Audio();
    output_.offered = PcmType(a.rate, a.channels);
    output_.needs = {kAudioBuffers, kAudioChunkFrames * a.BlockAlign(), 1, 0};
    reader_ = std::move(reader);
    bytes_ = std::move(bytes);
    decoded_ = std::move(decoded);
    return S_OK;
  }
  void CloseUpstream() {
    thread_.Quit();
    decoded_.reset();
    bytes_.reset();
    reader_.Reset();
  }

 protected:
  HRESULT StateChanged(FILTER_STATE from) override {
    if (from == State_Stopped && decoded_ && output_.IsConnected()) {
      // A reader that cannot go back plays on from where it is, and the times it is given say so.
      static_cast<void>(decoded_->SeekAudio(0));
      frame_ = decoded_->Position();
      (void)output_.DeliverNewSegment(0, INT64_MAX, 1.0);  // A courtesy: the samples carry their own times.
      if (thread_.Start()) return S_OK;
      output_.Deactivate();  // Without its thread the decoder would never deliver.
      return E_OUTOFMEMORY;
    }
    if (State() == State_Stopped) {
      output_.Deactivate();
      thread_.Quit();
    }
    return S_OK;
  }

 private:
  bool Step() {
    if (thread_.Parking()) return true;
    const auto& a = decoded_->Audio();
    std::vector<std::byte> chunk(static_cast<size_t>(kAudioChunkFrames) * a.BlockAlign());
    const int64_t got = decoded_->ReadAudio(chunk);
    if (got <= 0) {
      (void)output_.DeliverEndOfStream();  // The stream ends whether or not the peer takes the notice.
      return false;
    }
    const REFERENCE_TIME start = frame_ * kUnitsPerSecond / a.rate;
    frame_ += got / a.BlockAlign();
    const REFERENCE_TIME stop = frame_ * kUnitsPerSecond / a.rate;
    const auto fill = [&](uint8_t* out, int32_t length) {
      std::memcpy(out, chunk.data(), static_cast<size_t>(length));
    };
    if (!SendSample(output_, Segment{}, start, stop, fill, static_cast<int32_t>(got), start == 0)) {
      if (thread_.Parking()) return true;
      (void)output_.DeliverEndOfStream();  // The stream ends whether or not the peer takes the notice.
      return false;
    }
    return true;
  }

  DecoderInput input_;
  StreamPin output_;
  Pin* const pins_[2] = {&input_, &output_};
  Ref<D_IAsyncReader> reader_;
  std::unique_ptr<PulledBytes> bytes_;
  std::unique_ptr<media::MediaReader> decoded_;
  int64_t frame_ = 0;
  StreamThread thread_{[this] { return Step(); }};
};

DecoderInput::DecoderInput(MpegAudioDecoder& decoder) : InputPin(decoder, u"In"), decoder_(decoder) {}
HRESULT DecoderInput::Connected() { return decoder_.OpenUpstream(Peer()); }
void DecoderInput::Disconnected() {
  decoder_.CloseUpstream();
  InputPin::Disconnected();
}

}  // namespace

FileSource* FileSource::Open(const char* path) {
  auto* source = new (std::nothrow) FileSourceFilter();
  if (source && !source->Open(path)) {
    source->Release();
    return nullptr;
  }
  return source;
}

FilterBase* MakeMpegAudioDecoder() { return new (std::nothrow) MpegAudioDecoder(); }

REFERENCE_TIME SegmentStreamTime(REFERENCE_TIME media, REFERENCE_TIME segment_start, double rate) {
  constexpr double kEnd = 0x1p63;  // The first double beyond the range, either way.
  const double time = (static_cast<double>(media) - static_cast<double>(segment_start)) / (rate > 0 ? rate : 1.0);
  if (time != time) return 0;
  if (time <= -kEnd) return std::numeric_limits<REFERENCE_TIME>::min();
  if (time >= kEnd) return std::numeric_limits<REFERENCE_TIME>::max();
  return static_cast<REFERENCE_TIME>(time);
}

}  // namespace platform::graph
