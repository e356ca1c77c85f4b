// The graph's two renderers of its own: the audio renderer, which plays 16-bit PCM on an output stream at the
// times the clock gives (and keeps that pace without a sound device), and the null renderer, which takes
// anything at once and only reports the end.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>

#include "platform/audio/output_device.h"
#include "platform/media/graph_parts.h"

namespace platform::graph {
namespace {

// The wait loops sleep at most this long before they look again at flush, state and clock. Nothing
// in them is notified when the clock moves on, so this slice also bounds how late a due time is
// noticed.
constexpr auto kWaitSlice = std::chrono::milliseconds(5);
/// Sound is handed to the output this far ahead of its time.
constexpr REFERENCE_TIME kAudioLead = 2000000;
constexpr CLSID CLSID_AudioRender = MakeGuid("E30629D1-27E5-11CE-875D-00608CB78066");

/// One input pin whose filter decides what happens to each sample.
class RendererBase;

class RendererPin final : public InputPin {
 public:
  RendererPin(RendererBase& renderer);
  HRESULT Accepts(const AM_MEDIA_TYPE& type) override;
  HRESULT Connected() override;
  HRESULT Receive(D_IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  RendererBase& renderer_;
};

// Shared gate and pacing for both renderers. Receive filters out calls that must not reach Render,
// and Render blocks in WaitUntil. Such a block ends early only when another thread changes the
// state or begins a flush, so neither of those may wait for the delivering thread first.
class RendererBase : public FilterBase {
 public:
  explicit RendererBase(const CLSID& clsid) : FilterBase(clsid), pin_(*this) {}
  std::span<Pin* const> Pins() override { return pins_; }

  virtual HRESULT Accepts(const AM_MEDIA_TYPE& type) = 0;
  virtual HRESULT Connected() { return S_OK; }
  virtual HRESULT Render(D_IMediaSample* sample) = 0;

  // Render is reached only with a non-null sample, outside the stopped state and outside a flush,
  // so the overrides use the sample unchecked.
  HRESULT Receive(D_IMediaSample* sample) {
    if (!sample) return E_POINTER;
    if (State() == State_Stopped) return VFW_E_WRONG_STATE;
    if (flushing_) return S_FALSE;
    return Render(sample);
  }

  HRESULT EndOfStream() {
    if (State() == State_Stopped || flushing_) return S_OK;
    // The end is reported once the clock has passed the last sample, or at once without a clock.
    while (!flushing_ && State() != State_Stopped) {
      // While paused, neither exit below is tried, so the end stays pending until the filter runs,
      // is flushed or is stopped.
      if (State() == State_Running) {
        if (!HasClock()) break;
        const REFERENCE_TIME now = StreamTime();
        if (now >= 0 && now >= last_stop_) break;
      }
      Sleep();
    }
    // The loop also ends on a flush or a stop, and neither of those counts as having played to the
    // end.
    if (flushing_ || State() == State_Stopped) return S_OK;
    // The exchange lets one completion through however often the end is delivered; EndFlush, or a
    // change into or out of the stopped state, arms it again.
    if (!completed_.exchange(true)) PostEvent(EC_COMPLETE, S_OK, reinterpret_cast<intptr_t>(AsBase()));
    return S_OK;
  }

  HRESULT BeginFlush() {
    // The flag is set before Wake, so a woken waiter finds it and gives up instead of sleeping
    // again.
    flushing_ = true;
    Wake();
    Flushed();
    return S_OK;
  }

  HRESULT EndFlush() {
    flushing_ = false;
    completed_ = false;
    // After a seek backwards, the old end time would hold back the next end of stream.
    last_stop_ = 0;
    return S_OK;
  }

  D_IBaseFilter* AsBase() { return this; }

 protected:
  HRESULT StateChanged(FILTER_STATE from) override {
    // Moving between paused and running keeps both values, so resuming neither repeats a
    // completion nor forgets the last sample's end.
    if (State() == State_Stopped || from == State_Stopped) {
      completed_ = false;
      last_stop_ = 0;
    }
    Wake();
    return S_OK;
  }
  virtual void Flushed() {}

  /// Waits while paused, and until the stream time reaches `due` while running with a clock; false when a flush
  /// or a stop ends the wait.
  bool WaitUntil(REFERENCE_TIME due) {
    for (;;) {
      if (flushing_ || State() == State_Stopped) return false;
      if (State() == State_Running) {
        if (!HasClock()) return true;
        const REFERENCE_TIME now = StreamTime();
        // The test against zero matters for a negative `due`, such as INT64_MIN: it still waits
        // until the stream time has reached zero.
        if (now >= 0 && now >= due) return true;
      }
      Sleep();
    }
  }

  void Sleep() {
    std::unique_lock lock{wait_mutex_};
    // There is no predicate: the callers loop and test again, so a notice that arrives just before
    // the wait costs one slice at most.
    wake_.wait_for(lock, kWaitSlice);
  }
  void Wake() {
    std::lock_guard lock{wait_mutex_};
    wake_.notify_all();
  }

  // These three are read by the waiting thread without a lock while flushes and state changes
  // write them, hence the atomics.
  std::atomic<bool> flushing_{false};
  std::atomic<bool> completed_{false};
  std::atomic<REFERENCE_TIME> last_stop_{0};
  RendererPin pin_;

 private:
  Pin* const pins_[1] = {&pin_};
  std::mutex wait_mutex_;
  std::condition_variable wake_;
};

// The pin's methods are defined here because they need the complete RendererBase.
RendererPin::RendererPin(RendererBase& renderer) : InputPin(renderer, u"In"), renderer_(renderer) {}
HRESULT RendererPin::Accepts(const AM_MEDIA_TYPE& type) { return renderer_.Accepts(type); }
HRESULT RendererPin::Connected() { return renderer_.Connected(); }
HRESULT RendererPin::Receive(D_IMediaSample* sample) { return renderer_.Receive(sample); }
HRESULT RendererPin::EndOfStream() { return renderer_.EndOfStream(); }
HRESULT RendererPin::BeginFlush() { return renderer_.BeginFlush(); }
HRESULT RendererPin::EndFlush() { return renderer_.EndFlush(); }

class NullRenderer final : public RendererBase {
 public:
  NullRenderer() : RendererBase(CLSID_NullRenderer) {}
  HRESULT Accepts(const AM_MEDIA_TYPE&) override { return S_OK; }
  // A sample with times is held until its start, which keeps the stream at the clock's pace; one
  // without times returns at once, even while paused.
  HRESULT Render(D_IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    if (Succeeded(sample->GetTime(&start, &stop))) {
      last_stop_ = stop;
      if (!WaitUntil(start)) return S_FALSE;
    }
    return S_OK;
  }
};

/// PCM waiting for the output, with the fill's position in it.
struct SoundRing {
  // Guards both members below, which Render, Flushed and Fill share.
  std::mutex mutex;
  std::deque<int16_t> samples;
  double phase = 0;  // Fraction of a source frame already passed.
};

class AudioRenderer final : public RendererBase {
 public:
  AudioRenderer() : RendererBase(CLSID_AudioRender), ring_(std::make_shared<SoundRing>()) {}
  ~AudioRenderer() override { device_.reset(); }

  HRESULT Accepts(const AM_MEDIA_TYPE& type) override {
    WaveFormat format;
    return ReadPcmFormat(type, format) && format.channels <= 8 ? S_OK : S_FALSE;
  }

  HRESULT Connected() override {
    // The format kept here sizes the queue limit and sets up the output; while its rate is 0, no
    // device is opened.
    return ReadPcmFormat(pin_.ConnectionType(), format_) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }

  HRESULT Render(D_IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    // A sample without times waits only for the running state and, with a clock, for stream time
    // zero.
    const bool timed = Succeeded(sample->GetTime(&start, &stop));
    if (timed) {
      last_stop_ = stop;
      // With a start of 5000000 the sample is queued at stream time 3000000. A start of 0 gives a
      // due time of -2000000, which still waits for zero.
      if (!WaitUntil(start - kAudioLead)) return S_FALSE;
    } else if (!WaitUntil(INT64_MIN)) {
      return S_FALSE;
    }
    uint8_t* bytes = nullptr;
    const int32_t length = sample->GetActualDataLength();
    // Without a device the sample is dropped only here, after the wait, so the upstream is paced
    // as if it were heard.
    if (!device_ || Failed(sample->GetPointer(&bytes)) || !bytes || length <= 0) return S_OK;
    const size_t count = static_cast<size_t>(length) / sizeof(int16_t);
    // Locked only after the wait, so Fill is never held up by a sample that is not due yet.
    std::lock_guard lock{ring_->mutex};
    const auto* pcm = reinterpret_cast<const int16_t*>(bytes);
    // The cap that follows is four seconds of sound: 44100 Hz stereo gives 352800 values.
    ring_->samples.insert(ring_->samples.end(), pcm, pcm + count);
    // Never more than a few seconds behind: the oldest sound goes first.
    const size_t limit = static_cast<size_t>(format_.rate) * format_.channels * 4;
    while (ring_->samples.size() > limit) ring_->samples.pop_front();
    return S_OK;
  }

  void SetVolume(int32_t volume) {
    volume = std::clamp(volume, -10000, 0);
    // The volume is in hundredths of a decibel: -2000 gives 10^-1, a gain of 0.1. The lowest value
    // is made true silence instead of 0.00001.
    gain_ = volume <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, volume / 2000.0));
  }

 protected:
  HRESULT StateChanged(FILTER_STATE from) override {
    (void)RendererBase::StateChanged(from);  // always S_OK
    // One attempt is made, on leaving the stopped state. If it fails, the state change still
    // succeeds and the graph runs on silently.
    if (State() != State_Stopped && !device_ && !tried_device_ && format_.rate > 0) OpenDevice();
    if (!device_) return S_OK;
    if (State() == State_Running)
      device_->Start();
    else
      device_->Pause();
    if (State() == State_Stopped) Flushed();
    return S_OK;
  }
  void Flushed() override {
    std::lock_guard lock{ring_->mutex};
    ring_->samples.clear();
    ring_->phase = 0;
  }

 private:
  void OpenDevice() {
    tried_device_ = true;
    audio::OutputRequest request;
    request.rate = static_cast<int>(format_.rate);
    request.type = audio::SampleType::Float32;
    // The callback owns a share of the ring and copies of the channel count and rate as they are
    // now. The gain goes in by address, so a volume change takes effect at the next fill.
    auto ring = ring_;
    const int channels = format_.channels;
    const int source_rate = static_cast<int>(format_.rate);
    auto* gain = &gain_;
    device_ = audio::OutputDevice::Open(
        request,
        [ring, channels, source_rate, gain, this](std::span<std::byte> out, int frames) {
          Fill(*ring, channels, source_rate, gain->load(), out, frames);
        },
        nullptr);
  }

  void Fill(SoundRing& ring, int channels, int source_rate, float gain, std::span<std::byte> out, int frames) {
    const auto& format = device_->Format();
    // Source frames passed per output frame: 22050 Hz into 44100 Hz gives 0.5, so each source
    // frame is put out twice. There is no interpolation.
    const double step = static_cast<double>(source_rate) / format.rate;
    std::lock_guard lock{ring.mutex};
    for (int i = 0; i < frames; ++i) {
      float left = 0, right = 0;
      // With less than a whole frame queued, the output is silence and the phase stays put.
      if (ring.samples.size() >= static_cast<size_t>(channels)) {
        left = ring.samples[0] / 32768.0f;
        // Mono goes to both sides; of more than two channels, only the first two are heard.
        right = channels > 1 ? ring.samples[1] / 32768.0f : left;
        ring.phase += step;
        // A step of 2.0 drops two source frames per turn. The size test keeps the erase within the
        // queue when it runs short.
        while (ring.phase >= 1.0 && ring.samples.size() >= static_cast<size_t>(channels)) {
          ring.samples.erase(ring.samples.begin(), ring.samples.begin() + channels);
          ring.phase -= 1.0;
        }
      }
      left *= gain;
      right *= gain;
      if (format.type == audio::SampleType::Float32) {
        std::memcpy(out.data() + static_cast<size_t>(i) * 8, &left, 4);
        std::memcpy(out.data() + static_cast<size_t>(i) * 8 + 4, &right, 4);
      } else {
        // Full-scale negative input, -32768, becomes -1.0 and leaves as -32767 at a gain of 1.
        const int16_t pair[2] = {static_cast<int16_t>(std::clamp(left * 32767.0f, -32768.0f, 32767.0f)),
                                 static_cast<int16_t>(std::clamp(right * 32767.0f, -32768.0f, 32767.0f))};
        std::memcpy(out.data() + static_cast<size_t>(i) * 4, pair, 4);
      }
    }
  }

  WaveFormat format_;
  std::shared_ptr<SoundRing> ring_;
  std::atomic<float> gain_{1.0f};
  bool tried_device_ = false;
  std::unique_ptr<audio::OutputDevice> device_;
};

}  // namespace

// Both makers return null when memory runs out.
FilterBase* MakeNullRenderer() { return new (std::nothrow) NullRenderer(); }
FilterBase* MakeAudioRenderer() { return new (std::nothrow) AudioRenderer(); }

// The cast is unchecked: `renderer` must come from MakeAudioRenderer.
void SetAudioRendererVolume(FilterBase& renderer, int32_t volume) {
  static_cast<AudioRenderer&>(renderer).SetVolume(volume);
}

}  // namespace platform::graph
