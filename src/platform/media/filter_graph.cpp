// The filter graph manager: one object that builds its two recipes, changes the state of its filters from the
// renderers upstream, keeps the position on its monotonic clock, and gathers its filters' events.

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/media/graph_parts.h"

namespace platform {

using graph::FilterBase;
using graph::MediaType;
using graph::Ref;

namespace {

constexpr REFERENCE_TIME kUnitsPerSecond = graph::kUnitsPerSecond;

/// Pins of one filter, referenced.
std::vector<Ref<D_IPin>> PinsOf(D_IBaseFilter* filter) {
  // The pins are gathered into a list first, so callers can connect and disconnect while they walk
  // it. A filter that cannot list its pins looks like one without any.
  std::vector<Ref<D_IPin>> pins;
  Ref<D_IEnumPins> list;
  if (Failed(filter->EnumPins(list.OutTyped())) || !list) return pins;
  for (;;) {
    D_IPin* pin = nullptr;
    uint32_t fetched = 0;
    if (list->Next(1, &pin, &fetched) != S_OK || fetched != 1) break;
    // Next hands over a referenced pin, and Ref takes that reference over without adding another.
    pins.emplace_back(pin);
  }
  return pins;
}

[[nodiscard]] PIN_DIRECTION DirectionOf(D_IPin* pin) {
  PIN_DIRECTION direction = PINDIR_INPUT;
  (void)pin->QueryDirection(&direction);  // A pin that cannot say counts as an input, the default above.
  return direction;
}

[[nodiscard]] bool IsConnected(D_IPin* pin) {
  Ref<D_IPin> peer;
  return Succeeded(pin->ConnectedTo(peer.OutTyped())) && peer;
}

/// The filter that owns `pin`, referenced.
[[nodiscard]] Ref<D_IBaseFilter> OwnerOf(D_IPin* pin) {
  PIN_INFO info{};
  if (Failed(pin->QueryPinInfo(&info))) return {};
  // QueryPinInfo adds a reference to the filter it names; the Ref takes it over and releases it.
  return Ref<D_IBaseFilter>{info.pFilter};
}

// Turns UTF-16 into UTF-8 with forward slashes. U+00E9 becomes the bytes C3 A9: 0xE9 >> 6 is 3,
// and its low six bits are 0x29.
std::string Utf8Path(const char16_t* path) {
  std::string out;
  for (const char16_t* p = path; *p; ++p) {
    uint32_t c = *p;
    // Looking at p[1] stays within the string, because at worst it is the closing zero, which
    // fails the range test. The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200, or 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    if (c == u'\\') c = u'/';
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

using FilterList = graph::ListEnumerator<D_IEnumFilters, D_IBaseFilter, D_IBaseFilter*, IID_IEnumFilters>;

// Graph calls take `control_mutex_` first and, where needed, `reconnect_mutex_` or `event_mutex_`
// inside it. Notify and ReconnectEx take just their own mutex: filters call them from their
// threads or from inside a pin call, while a control call may hold `control_mutex_` and be waiting
// for that very filter.
class FilterGraph final : public D_IGraphBuilder,
                          public D_IMediaControl,
                          public D_IMediaSeeking,
                          public D_IMediaEvent,
                          public D_IBasicAudio,
                          public D_IMediaFilter,
                          public D_IMediaEventSink {
 public:
  FilterGraph() : clock_(graph::MakeSystemClock()) {}
  [[nodiscard]] bool HasOwnClock() const { return static_cast<bool>(clock_); }

  // ---- D_IUnknown ----
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    // Each interface is a separate base with its own address, so the cast must name the right one
    // before the pointer becomes void. IID_IUnknown gets the D_IGraphBuilder face each time, which
    // lets callers compare identities.
    void* face = nullptr;
    if (iid == IID_IUnknown || iid == IID_IGraphBuilder || iid == IID_IFilterGraph || iid == IID_IFilterGraph2)
      face = static_cast<D_IGraphBuilder*>(this);
    else if (iid == IID_IMediaControl)
      face = static_cast<D_IMediaControl*>(this);
    else if (iid == IID_IMediaSeeking)
      face = static_cast<D_IMediaSeeking*>(this);
    else if (iid == IID_IMediaEvent)
      face = static_cast<D_IMediaEvent*>(this);
    else if (iid == IID_IBasicAudio)
      face = static_cast<D_IBasicAudio*>(this);
    else if (iid == IID_IMediaFilter || iid == IID_IPersist)
      face = static_cast<D_IMediaFilter*>(this);
    else if (iid == IID_IMediaEventSink)
      face = static_cast<D_IMediaEventSink*>(this);
    *out = face;
    if (!face) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++references_); }
  uint32_t Release() override {
    // The count is kept in a local because the object may be gone by the return.
    const int32_t count = --references_;
    if (count == 0) delete this;
    return static_cast<uint32_t>(count);
  }

  // ---- Building ----
  HRESULT AddFilter(D_IBaseFilter* filter, const char16_t* name) override {
    if (!filter) return E_POINTER;
    std::lock_guard lock{control_mutex_};
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    return AddLocked(filter, name ? name : u"");
  }

  HRESULT RemoveFilter(D_IBaseFilter* filter) override {
    std::lock_guard lock{control_mutex_};
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    return Remove(filter);
  }

  HRESULT EnumFilters(D_IEnumFilters** out) override {
    if (!out) return E_POINTER;
    std::lock_guard lock{control_mutex_};
    // The enumerator works on a copy of the list, so filters added later do not show up in it.
    std::vector<D_IBaseFilter*> list;
    for (const auto& entry : filters_) list.push_back(entry.filter);
    *out = new (std::nothrow) FilterList(std::move(list));
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT ConnectDirect(D_IPin* output, D_IPin* input, const AM_MEDIA_TYPE* type) override {
    if (!output || !input) return E_POINTER;
    std::lock_guard lock{control_mutex_};
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    return ConnectPins(output, input, type);
  }

  HRESULT Connect(D_IPin* output, D_IPin* input) override {
    if (!output || !input) return E_POINTER;
    std::lock_guard lock{control_mutex_};
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    const HRESULT result = ConnectPins(output, input, nullptr);
    if (Succeeded(result)) return result;
    // A filter that passes its input on (a grabber) offers its output only with its input's type.
    MediaType carried;
    if (!PassedOnType(output, carried)) return result;
    return ConnectPins(output, input, &carried.type);
  }

  HRESULT Reconnect(D_IPin* pin) override { return ReconnectEx(pin, nullptr); }

  HRESULT ReconnectEx(D_IPin* pin, const AM_MEDIA_TYPE* type) override {
    if (!pin) return E_POINTER;
    // Asked from inside a pin call that holds its filter's locks: the reconnection is made once that call has
    // returned, before the graph's own connect call does.
    std::lock_guard lock{reconnect_mutex_};
    // Ref takes over a reference rather than adding one, hence the AddRef. The type is copied
    // because the caller's may be gone when ConnectPins gets to it, and S_OK here just means the
    // request is queued.
    pin->AddRef();
    pending_.push_back({Ref<D_IPin>{pin}, type ? MediaType(*type) : MediaType{}, type != nullptr});
    return S_OK;
  }

  HRESULT Render(D_IPin* output) override {
    if (!output) return E_POINTER;
    std::lock_guard lock{control_mutex_};
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    return RenderMpegAudio(output);
  }

  // Opens the file as the source and connects its video to a filter that was added beforehand;
  // without a taker the source is removed again. A graph takes one file, so a second call fails
  // while `source_` is set.
  HRESULT RenderFile(const char16_t* path, const char16_t* play_list) override {
    if (!path) return E_POINTER;
    if (play_list) return E_INVALIDARG;
    std::lock_guard lock{control_mutex_};
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (source_) return E_UNEXPECTED;
    Ref<graph::FileSource> source{graph::FileSource::Open(Utf8Path(path).c_str())};
    if (!source) return VFW_E_UNSUPPORTED_STREAM;
    HRESULT result = AddLocked(source.get(), u"Source");
    if (Failed(result)) return result;
    if (!ConnectToAdded(source->VideoPin(), source.get())) {
      Remove(source.get());
      return VFW_E_CANNOT_RENDER;
    }
    // The result is dropped on purpose: a file whose sound cannot be rendered still plays its
    // picture.
    if (D_IPin* sound = source->AudioPin()) ConnectToAudioRenderer(sound, nullptr);
    source_ = source.get();
    stop_ = source->Duration();
    source->FrameRate(&rate_numerator_, &rate_denominator_);
    segment_start_ = 0;
    stream_time_ = 0;
    return S_OK;
  }

  // ---- Control ----
  HRESULT Run() override {
    std::lock_guard lock{control_mutex_};
    return RunLocked();
  }

  HRESULT Pause() override {
    std::lock_guard lock{control_mutex_};
    return PauseLocked();
  }

  HRESULT Stop() override {
    std::lock_guard lock{control_mutex_};
    if (state_ == State_Stopped) return S_OK;
    // Read before the state changes, since StreamTimeLocked follows the clock only while the graph
    // is running.
    const REFERENCE_TIME here = PositionLocked();
    const HRESULT stopped = EveryFilter([](D_IBaseFilter* filter) { return filter->Stop(); });
    SetState(State_Stopped);
    // The next run goes on from here.
    segment_start_ = std::min(here, stop_);
    stream_time_ = 0;
    if (source_) source_->SetSegment(segment_start_, stop_, rate_);
    return stopped;
  }

  HRESULT GetState(int32_t timeout_ms, FILTER_STATE* out) override {
    // A negative timeout wraps to a large unsigned one: -1 becomes 4294967295.
    return GetState(static_cast<uint32_t>(timeout_ms), out);
  }

  HRESULT GetState(uint32_t timeout_ms, FILTER_STATE* out) override {
    if (!out) return E_POINTER;
    // The filters are referenced under the lock and asked after it is released, so a filter that
    // takes its time does not block other graph calls and cannot vanish meanwhile. One filter
    // still in transition makes the whole answer intermediate.
    std::vector<Ref<D_IBaseFilter>> filters;
    {
      std::lock_guard lock{control_mutex_};
      *out = state_;
      for (const auto& entry : filters_) {
        entry.filter->AddRef();
        filters.emplace_back(entry.filter);
      }
    }
    HRESULT result = S_OK;
    for (const auto& filter : filters) {
      FILTER_STATE state{};
      const HRESULT asked = filter->GetState(timeout_ms, &state);
      if (asked == VFW_S_STATE_INTERMEDIATE) result = VFW_S_STATE_INTERMEDIATE;
    }
    return result;
  }

  // ---- The graph as a media filter ----
  HRESULT GetClassID(CLSID* out) override { return out ? (*out = CLSID_FilterGraph, S_OK) : E_POINTER; }
  HRESULT Run(REFERENCE_TIME) override { return Run(); }
  // A null clock is allowed: stream time then stays at `stream_time_` and filters are run with
  // start time 0. The filters receive the clock at the next pause from the stopped state.
  HRESULT SetSyncSource(D_IReferenceClock* clock) override {
    std::lock_guard lock{control_mutex_};
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (clock) clock->AddRef();
    clock_.Reset(clock);
    return S_OK;
  }
  HRESULT GetSyncSource(D_IReferenceClock** out) override {
    if (!out) return E_POINTER;
    std::lock_guard lock{control_mutex_};
    *out = clock_.get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }

  // ---- Events ----
  HRESULT Notify(int32_t code, intptr_t param1, intptr_t param2) override {
    std::lock_guard lock{event_mutex_};
    if (code == EC_COMPLETE) {
      // A renderer's completion counts once; the graph's comes when the last one has.
      const auto filter = reinterpret_cast<D_IBaseFilter*>(param2);
      // With two renderers the first completion is just noted and the second queues a single
      // EC_COMPLETE for the graph. A repeat from the same filter is dropped, or one renderer could
      // finish the graph for both.
      if (std::find(completed_.begin(), completed_.end(), filter) != completed_.end()) return S_OK;
      completed_.push_back(filter);
      if (static_cast<int>(completed_.size()) < renderer_count_ || graph_completed_) return S_OK;
      graph_completed_ = true;
      events_.push_back({EC_COMPLETE, S_OK, 0});
    } else {
      events_.push_back({code, param1, param2});
    }
    event_arrived_.notify_all();
    return S_OK;
  }

  HRESULT GetEvent(int32_t* code, intptr_t* param1, intptr_t* param2, int32_t timeout_ms) override {
    if (!code || !param1 || !param2) return E_POINTER;
    std::unique_lock lock{event_mutex_};
    const auto ready = [&] { return !events_.empty(); };
    // A negative timeout waits without limit and zero just looks. On a timeout the caller's
    // variables are left as they were.
    if (timeout_ms < 0)
      event_arrived_.wait(lock, ready);
    else if (!event_arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready))
      return E_ABORT;
    const Pending event = events_.front();
    events_.pop_front();
    *code = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return S_OK;
  }

  HRESULT WaitForCompletion(int32_t timeout_ms, int32_t* code) override {
    if (!code) return E_POINTER;
    // The deadline is fixed once, so other events do not stretch the wait: if one arrives 200 ms
    // into a 500 ms wait, about 300 ms remain. Those other events are taken from the queue and
    // dropped.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    for (;;) {
      int32_t got = 0;
      intptr_t p1 = 0, p2 = 0;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
      const HRESULT result =
          GetEvent(&got, &p1, &p2, timeout_ms < 0 ? -1 : static_cast<int32_t>(std::max<int64_t>(left.count(), 0)));
      if (Failed(result)) return result;
      if (got == EC_COMPLETE || got == EC_ERRORABORT) {
        *code = got;
        return S_OK;
      }
    }
  }

  HRESULT FreeEventParams(int32_t, intptr_t, intptr_t) override { return S_OK; }

  // ---- Sound ----
  HRESULT put_Volume(int32_t volume) override {
    if (volume < -10000 || volume > 0) return E_INVALIDARG;
    std::lock_guard lock{control_mutex_};
    // Kept as well as sent, so that ConnectToAudioRenderer can give it to a renderer made later.
    volume_ = volume;
    for (FilterBase* renderer : audio_renderers_) graph::SetAudioRendererVolume(*renderer, volume);
    return S_OK;
  }

  // ---- Seeking ----
  HRESULT GetCapabilities(uint32_t* out) override { return out ? (*out = source_ ? 0x7Fu : 0u, S_OK) : E_POINTER; }
  HRESULT CheckCapabilities(uint32_t* capabilities) override {
    if (!capabilities) return E_POINTER;
    uint32_t own = 0;
    GetCapabilities(&own);
    const uint32_t asked = *capabilities;
    *capabilities &= own;
    // S_OK when everything asked for is there, S_FALSE for a part of it, E_FAIL for none. Asking
    // for 0x81 while a file is open leaves 0x01 and answers S_FALSE.
    return *capabilities == asked ? S_OK : (*capabilities ? S_FALSE : E_FAIL);
  }
  HRESULT IsFormatSupported(const GUID* format) override {
    if (!format) return E_POINTER;
    if (*format == TIME_FORMAT_MEDIA_TIME) return S_OK;
    // Frames are offered only once a file has given a frame rate, as TimeToFrames and FramesToTime
    // pass values through unchanged without one.
    return *format == TIME_FORMAT_FRAME && rate_numerator_ > 0 ? S_OK : S_FALSE;
  }
  HRESULT QueryPreferredFormat(GUID* out) override { return out ? (*out = TIME_FORMAT_MEDIA_TIME, S_OK) : E_POINTER; }
  HRESULT GetTimeFormat(GUID* out) override {
    if (!out) return E_POINTER;
    std::lock_guard lock{control_mutex_};
    *out = time_format_;
    return S_OK;
  }
  HRESULT IsUsingTimeFormat(const GUID* format) override {
    if (!format) return E_POINTER;
    std::lock_guard lock{control_mutex_};
    return *format == time_format_ ? S_OK : S_FALSE;
  }
  HRESULT SetTimeFormat(const GUID* format) override {
    if (!format) return E_POINTER;
    if (IsFormatSupported(format) != S_OK) return E_INVALIDARG;
    std::lock_guard lock{control_mutex_};
    time_format_ = *format;
    return S_OK;
  }
  HRESULT GetDuration(int64_t* out) override {
    if (!out) return E_POINTER;
    std::lock_guard lock{control_mutex_};
    if (!source_) return E_NOTIMPL;
    *out = ToFormat(source_->Duration());
    return S_OK;
  }
  HRESULT GetStopPosition(int64_t* out) override {
    if (!out) return E_POINTER;
    std::lock_guard lock{control_mutex_};
    if (!source_) return E_NOTIMPL;
    *out = ToFormat(stop_);
    return S_OK;
  }
  HRESULT GetCurrentPosition(int64_t* out) override {
    if (!out) return E_POINTER;
    std::lock_guard lock{control_mutex_};
    if (!source_) return E_NOTIMPL;
    *out = ToFormat(PositionLocked());
    return S_OK;
  }
  HRESULT ConvertTimeFormat(int64_t* target, const GUID* target_format, int64_t source,
                            const GUID* source_format) override {
    if (!target) return E_POINTER;
    std::lock_guard lock{control_mutex_};
    // Null stands for the format in use. Conversion goes through media time, and a format other
    // than frames is taken to be media time.
    const GUID from = source_format ? *source_format : time_format_;
    const GUID to = target_format ? *target_format : time_format_;
    const int64_t media = from == TIME_FORMAT_FRAME ? FramesToTime(source) : source;
    *target = to == TIME_FORMAT_FRAME ? TimeToFrames(media) : media;
    return S_OK;
  }
  HRESULT SetPositions(int64_t* current, uint32_t current_flags, int64_t* stop, uint32_t stop_flags) override {
    std::lock_guard lock{control_mutex_};
    if (!source_) return E_NOTIMPL;
    // Turns one caller's value into media time. A null pointer, or flags that are neither absolute
    // nor relative, keep the present value.
    const auto resolve = [&](int64_t* value, uint32_t flags, REFERENCE_TIME now) -> REFERENCE_TIME {
      switch (flags & AM_SEEKING_PositioningBitsMask) {
        case AM_SEEKING_AbsolutePositioning:
          return value ? FromFormat(*value) : now;
        case AM_SEEKING_RelativePositioning:
          return value ? now + FromFormat(*value) : now;
        default:
          return now;
      }
    };
    const REFERENCE_TIME here = PositionLocked();
    // The stop is settled first because it bounds the position. In a 60 s file, asking for
    // position 50 s and stop 40 s gives 40 s for both.
    const REFERENCE_TIME new_stop =
        std::clamp<REFERENCE_TIME>(resolve(stop, stop_flags, stop_), 0, source_->Duration());
    const bool moves = (current_flags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
    const REFERENCE_TIME target = std::clamp<REFERENCE_TIME>(resolve(current, current_flags, here), 0, new_stop);
    stop_ = new_stop;
    // With the position left alone the segment keeps its start, and only the source needs to hear
    // of the new stop; the filters keep their state.
    if (!moves) {
      source_->SetSegment(segment_start_, stop_, rate_);
      return S_OK;
    }
    MoveTo(target);
    return S_OK;
  }
  HRESULT GetPositions(int64_t* current, int64_t* stop) override {
    std::lock_guard lock{control_mutex_};
    if (!source_) return E_NOTIMPL;
    if (current) *current = ToFormat(PositionLocked());
    if (stop) *stop = ToFormat(stop_);
    return S_OK;
  }
  HRESULT GetAvailable(int64_t* earliest, int64_t* latest) override {
    std::lock_guard lock{control_mutex_};
    if (!source_) return E_NOTIMPL;
    if (earliest) *earliest = 0;
    if (latest) *latest = ToFormat(source_->Duration());
    return S_OK;
  }
  HRESULT SetRate(double rate) override {
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(rate > 0) || !std::isfinite(rate)) return E_INVALIDARG;
    std::lock_guard lock{control_mutex_};
    if (!source_) return E_NOTIMPL;
    if (rate == rate_) return S_OK;
    // PositionLocked multiplies by `rate_`, so the position is read under the old rate and MoveTo
    // starts a new segment there. Otherwise 10 s played at rate 1 would turn into 20 s on a change
    // to rate 2.
    const REFERENCE_TIME here = PositionLocked();
    rate_ = rate;
    MoveTo(here);
    return S_OK;
  }
  HRESULT GetRate(double* out) override {
    if (!out) return E_POINTER;
    std::lock_guard lock{control_mutex_};
    *out = rate_;
    return S_OK;
  }
  HRESULT GetPreroll(int64_t* out) override { return out ? (*out = 0, S_OK) : E_POINTER; }

 private:
  // `filter` carries a reference that AddLocked takes and Remove gives back.
  struct Entry {
    D_IBaseFilter* filter;
    std::u16string name;
  };
  struct Pending {
    int32_t code;
    intptr_t param1, param2;
  };
  struct PendingReconnect {
    Ref<D_IPin> pin;
    MediaType type;
    // Tells a request without a type from one whose type is blank; the first connects with a null
    // type and leaves the choice to the pins.
    bool has_type;
  };

  // Private, so the graph can be destroyed only through Release. Filters are stopped before Remove
  // pulls their pins apart, so that none is still streaming into a connection as it goes.
  ~FilterGraph() {
    {
      std::lock_guard lock{control_mutex_};
      for (D_IBaseFilter* filter : DownstreamFirst())
        (void)filter->Stop();  // Taking the graph apart: each part lets go whatever the others say.
      state_ = State_Stopped;
      while (!filters_.empty()) Remove(filters_.back().filter);
    }
  }

  static std::u16string NumberText(int n) {
    std::u16string text;
    for (const char c : std::to_string(n)) text += static_cast<char16_t>(c);
    return text;
  }

  bool NameTaken(const std::u16string& name) const {
    return std::any_of(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.name == name; });
  }

  HRESULT AddLocked(D_IBaseFilter* filter, const char16_t* name) {
    std::u16string unique = name;
    // Names are kept unique by numbering: a second filter added as "Source" becomes "Source 1",
    // and a third "Source 2".
    for (int n = 1; NameTaken(unique); ++n) unique = std::u16string(name) + u" " + NumberText(n);
    // The filter is asked before it is recorded, so a refusal leaves the list and the reference
    // count untouched.
    const HRESULT joined = filter->JoinFilterGraph(static_cast<D_IGraphBuilder*>(this), unique.c_str());
    if (Failed(joined)) return joined;
    filter->AddRef();
    filters_.push_back({filter, unique});
    return S_OK;
  }

  // Undoes AddLocked. The pins are parted first, then the filter leaves the graph and the unowned
  // pointers to it are cleared. The reference goes last, because dropping it may destroy the
  // filter.
  HRESULT Remove(D_IBaseFilter* filter) {
    const auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter == filter; });
    if (it == filters_.end()) return VFW_E_NOT_FOUND;
    for (const auto& pin : PinsOf(filter)) {
      Ref<D_IPin> peer;
      if (Succeeded(pin->ConnectedTo(peer.OutTyped())) && peer) {
        // The filter leaves the graph: its pins let go whatever their peers say.
        (void)peer->Disconnect();
        (void)pin->Disconnect();
      }
    }
    (void)filter->JoinFilterGraph(nullptr, nullptr);  // Leaving the graph cannot be refused.
    if (filter == static_cast<D_IBaseFilter*>(source_)) source_ = nullptr;
    audio_renderers_.erase(std::remove_if(audio_renderers_.begin(), audio_renderers_.end(),
                                          [&](FilterBase* r) { return static_cast<D_IBaseFilter*>(r) == filter; }),
                           audio_renderers_.end());
    filters_.erase(it);
    filter->Release();
    return S_OK;
  }

  // Connects two pins and then works through the reconnections that the pins asked for meanwhile,
  // including those queued by a reconnection. The answer is that of the last connection tried, so
  // a first success can still end as a failure.
  HRESULT ConnectPins(D_IPin* output, D_IPin* input, const AM_MEDIA_TYPE* type) {
    HRESULT result = output->Connect(input, type);
    for (;;) {
      PendingReconnect next;
      {
        // Held just to take one request: the pin calls below may come back through ReconnectEx,
        // which locks the same mutex, and it is not recursive.
        std::lock_guard lock{reconnect_mutex_};
        if (pending_.empty()) break;
        next = std::move(pending_.front());
        pending_.pop_front();
      }
      // After a failure the queue is still emptied, or old requests would be acted on by the next,
      // unrelated connection.
      if (Failed(result)) continue;
      Ref<D_IPin> peer;
      if (Failed(next.pin->ConnectedTo(peer.OutTyped())) || !peer) continue;
      // The connection made again below says whether the reconnection worked.
      (void)next.pin->Disconnect();
      (void)peer->Disconnect();
      const AM_MEDIA_TYPE* with = next.has_type ? &next.type.type : nullptr;
      // Connect is called on the output pin, so the direction decides which of the two makes the
      // call.
      result = DirectionOf(next.pin.get()) == PINDIR_OUTPUT ? next.pin->Connect(peer.get(), with)
                                                            : peer->Connect(next.pin.get(), with);
    }
    return result;
  }

  /// The type that the connected input of `output`'s filter carries; false when it has none.
  static bool PassedOnType(D_IPin* output, MediaType& carried) {
    const Ref<D_IBaseFilter> owner = OwnerOf(output);
    if (!owner) return false;
    for (const auto& pin : PinsOf(owner.get())) {
      if (DirectionOf(pin.get()) != PINDIR_INPUT || !IsConnected(pin.get())) continue;
      AM_MEDIA_TYPE type{};
      if (Failed(pin->ConnectionMediaType(&type))) continue;
      // Assign makes a copy, and the format block and object that ConnectionMediaType handed over
      // still belong to this function, so they are freed whether the copy worked or not.
      const bool kept = carried.Assign(type);
      TaskMemFree(type.pbFormat);
      if (type.pUnk) type.pUnk->Release();
      return kept;
    }
    return false;
  }

  /// Connects `output` to the first free input pin of a filter already added (other than `except`) that takes
  /// what it offers.
  D_IBaseFilter* ConnectToAdded(D_IPin* output, D_IBaseFilter* except) {
    // A copy is walked because the pin calls made while connecting may reach back into the graph
    // and change `filters_`.
    std::vector<Entry> candidates = filters_;
    for (const Entry& entry : candidates) {
      if (entry.filter == except) continue;
      for (const auto& pin : PinsOf(entry.filter)) {
        if (DirectionOf(pin.get()) != PINDIR_INPUT || IsConnected(pin.get())) continue;
        if (Succeeded(ConnectPins(output, pin.get(), nullptr))) return entry.filter;
      }
    }
    return nullptr;
  }

  HRESULT ConnectToAudioRenderer(D_IPin* output, const AM_MEDIA_TYPE* type) {
    FilterBase* renderer = graph::MakeAudioRenderer();
    if (!renderer) return E_OUTOFMEMORY;
    HRESULT result = AddLocked(renderer, u"Audio Renderer");
    // The maker's reference is dropped once the graph has its own. If AddLocked failed, this was
    // the last one held here; otherwise the raw pointer stays good while the filter is in
    // `filters_`.
    renderer->Release();
    if (Failed(result)) return result;
    result = ConnectPins(output, renderer->Pins()[0], type);
    if (Failed(result)) {
      Remove(renderer);
      return result;
    }
    graph::SetAudioRendererVolume(*renderer, volume_);
    audio_renderers_.push_back(renderer);
    return S_OK;
  }

  // Builds the sound chain from `output`: the decoder, then a filter already added that accepts
  // its output if there is one, then an audio renderer. It goes ahead only if the pin offers an
  // MPEG-1 audio stream.
  HRESULT RenderMpegAudio(D_IPin* output) {
    if (IsConnected(output)) return VFW_E_ALREADY_CONNECTED;
    bool mpeg_audio = false;
    Ref<D_IEnumMediaTypes> types;
    if (Succeeded(output->EnumMediaTypes(types.OutTyped())) && types) {
      for (;;) {
        AM_MEDIA_TYPE* type = nullptr;
        uint32_t fetched = 0;
        if (types->Next(1, &type, &fetched) != S_OK || fetched != 1) break;
        mpeg_audio |= type->majortype == MEDIATYPE_Stream && type->subtype == MEDIASUBTYPE_MPEG1Audio;
        graph::DeleteTaskMediaType(type);
      }
    }
    if (!mpeg_audio) return VFW_E_CANNOT_RENDER;
    FilterBase* decoder = graph::MakeMpegAudioDecoder();
    if (!decoder) return E_OUTOFMEMORY;
    HRESULT result = AddLocked(decoder, u"MPEG Audio Decoder");
    decoder->Release();
    if (Failed(result)) return result;
    result = ConnectPins(output, decoder->Pins()[0], nullptr);
    if (Failed(result)) {
      Remove(decoder);
      return result;
    }
    D_IPin* pcm = decoder->Pins()[1];
    const Ref<D_IBaseFilter> upstream = OwnerOf(output);
    // The filter added to take the sound (a grabber) goes between; its output takes its input's type.
    for (const Entry& entry : std::vector<Entry>(filters_)) {
      // The decoder cannot feed itself, and connecting back to the filter that feeds it would make
      // a loop.
      if (entry.filter == decoder || entry.filter == upstream.get()) continue;
      for (const auto& in : PinsOf(entry.filter)) {
        if (DirectionOf(in.get()) != PINDIR_INPUT || IsConnected(in.get())) continue;
        if (Failed(ConnectPins(pcm, in.get(), nullptr))) continue;
        for (const auto& out : PinsOf(entry.filter)) {
          if (DirectionOf(out.get()) != PINDIR_OUTPUT || IsConnected(out.get())) continue;
          MediaType carried;
          if (!PassedOnType(out.get(), carried)) return VFW_E_CANNOT_RENDER;
          return ConnectToAudioRenderer(out.get(), &carried.type);
        }
        // The filter that took the sound has no free output, so it ends the chain and no audio
        // renderer is added.
        return S_OK;
      }
    }
    return ConnectToAudioRenderer(pcm, nullptr);
  }

  /// The filters ordered so that each comes before every filter feeding it.
  std::vector<D_IBaseFilter*> DownstreamFirst() {
    std::vector<D_IBaseFilter*> left;
    for (const Entry& entry : filters_) left.push_back(entry.filter);
    std::vector<D_IBaseFilter*> ordered;
    while (!left.empty()) {
      bool moved = false;
      for (auto it = left.begin(); it != left.end();) {
        bool feeds_left = false;
        for (const auto& pin : PinsOf(*it)) {
          if (DirectionOf(pin.get()) != PINDIR_OUTPUT) continue;
          Ref<D_IPin> peer;
          if (Failed(pin->ConnectedTo(peer.OutTyped())) || !peer) continue;
          const Ref<D_IBaseFilter> owner = OwnerOf(peer.get());
          feeds_left |= std::find(left.begin(), left.end(), owner.get()) != left.end();
        }
        if (feeds_left) {
          ++it;
        } else {
          ordered.push_back(*it);
          it = left.erase(it);
          moved = true;
        }
      }
      if (!moved) {  // A cycle: what is left goes in its own order.
        ordered.insert(ordered.end(), left.begin(), left.end());
        break;
      }
    }
    return ordered;
  }

  /// Filters with a connected input and no connected output.
  int CountRenderers() {
    int count = 0;
    for (const Entry& entry : filters_) {
      bool input = false, output = false;
      for (const auto& pin : PinsOf(entry.filter)) {
        if (!IsConnected(pin.get())) continue;
        (DirectionOf(pin.get()) == PINDIR_INPUT ? input : output) = true;
      }
      count += input && !output;
    }
    return count;
  }

  void ResetCompletion() {
    // Counting calls into the filters, so it is done before `event_mutex_` is taken: a filter that
    // holds its own lock while calling Notify could otherwise deadlock with this.
    const int renderers = CountRenderers();
    std::lock_guard lock{event_mutex_};
    completed_.clear();
    graph_completed_ = false;
    renderer_count_ = renderers;
  }

  void SetState(FILTER_STATE state) { state_ = state; }

  REFERENCE_TIME ClockNow() {
    REFERENCE_TIME now = 0;
    if (!clock_ || Failed(clock_->GetTime(&now))) return 0;
    return now;
  }

  REFERENCE_TIME StreamTimeLocked() {
    // While running, time is the clock's distance from `run_start_`, held at 0 should the clock
    // read earlier; in the other states it is the value frozen in `stream_time_`.
    if (state_ == State_Running && clock_) return std::max<REFERENCE_TIME>(ClockNow() - run_start_, 0);
    return stream_time_;
  }

  REFERENCE_TIME PositionLocked() {
    {
      std::lock_guard lock{event_mutex_};
      // A completed graph stands at its stop however far the clock has gone on since.
      if (graph_completed_) return stop_;
    }
    // At a rate far above 1 the media time passes the stop at once: it is taken in double and held at the stop,
    // never cast from beyond the range or summed past it.
    const double position = static_cast<double>(segment_start_) + static_cast<double>(StreamTimeLocked()) * rate_;
    return position >= static_cast<double>(stop_) ? stop_ : static_cast<REFERENCE_TIME>(position);
  }

  /// Asks every filter, from the renderers upstream, and answers with the first failure: a filter that refuses
  /// does not keep the others from changing state.
  template <class Step>
  HRESULT EveryFilter(Step&& step) {
    HRESULT first = S_OK;
    for (D_IBaseFilter* filter : DownstreamFirst()) {
      const HRESULT result = step(filter);
      if (Failed(result) && Succeeded(first)) first = result;
    }
    return first;
  }

  HRESULT PauseLocked() {
    if (state_ == State_Paused) return S_OK;
    HRESULT result = S_OK;
    // Leaving the stopped state is where a new run is prepared: renderers are counted afresh and
    // each filter gets the clock before it is paused. Coming from running, stream time is frozen
    // instead, which has to happen before SetState.
    if (state_ == State_Stopped) {
      ResetCompletion();
      for (const Entry& entry : filters_) {
        const HRESULT clocked = entry.filter->SetSyncSource(clock_.get());
        if (Failed(clocked) && Succeeded(result)) result = clocked;
      }
    } else {
      stream_time_ = StreamTimeLocked();
    }
    const HRESULT paused = EveryFilter([](D_IBaseFilter* filter) { return filter->Pause(); });
    // Set even when a filter refused, since the others have changed by now; the first failure is
    // still reported to the caller.
    SetState(State_Paused);
    return Failed(result) ? result : paused;
  }

  HRESULT RunLocked() {
    if (state_ == State_Running) return S_OK;
    const HRESULT paused = PauseLocked();
    // Placed so that stream time goes on where it stood: paused at 4 s with the clock at 100 s,
    // the start is 96 s, and at 101 s the stream is at 5 s.
    run_start_ = ClockNow() - stream_time_;
    // Every filter is paused now, so running them from the renderers upstream goes through Pause as asked.
    const HRESULT ran = EveryFilter([this](D_IBaseFilter* filter) { return filter->Run(clock_ ? run_start_ : 0); });
    SetState(State_Running);
    return Failed(paused) ? paused : ran;
  }

  // Starts a new segment at `target` and ends in the state it began in. A running graph is paused
  // around the change, so that the source gets its new segment while the filters are parked.
  void MoveTo(REFERENCE_TIME target) {
    const FILTER_STATE was = state_;
    if (was == State_Running) {
      stream_time_ = StreamTimeLocked();
      // The graph runs again below, whose answer is the caller's; a move only parks the filters meanwhile.
      (void)EveryFilter([](D_IBaseFilter* filter) { return filter->Pause(); });
      SetState(State_Paused);
    }
    source_->SetSegment(target, stop_, rate_);
    segment_start_ = target;
    // RunLocked counts from this value, so it must be 0 before the graph runs again. Clearing the
    // completion also lets PositionLocked leave the stop and lets the graph complete a second
    // time.
    stream_time_ = 0;
    ResetCompletion();
    if (was == State_Running) RunLocked();
  }

  // A file's rate can carry a time times its numerator, or frames times its denominator, past 64 bits: the products
  // are taken in 128 and the result held to the 64-bit range.
  [[nodiscard]] static int64_t HeldQuotient(__int128 dividend, __int128 divisor) {
    return static_cast<int64_t>(std::clamp<__int128>(dividend / divisor, std::numeric_limits<int64_t>::min(),
                                                     std::numeric_limits<int64_t>::max()));
  }
  // Rounds down to whole frames for times from 0 up: at 30000/1001 frames a second, 2 s is 59.94
  // frames and gives 59.
  int64_t TimeToFrames(REFERENCE_TIME time) const {
    if (rate_numerator_ <= 0) return time;
    return HeldQuotient(static_cast<__int128>(time) * rate_numerator_,
                        static_cast<__int128>(rate_denominator_) * kUnitsPerSecond);
  }
  // At the same 30000/1001, 60 frames come to 2.002 s.
  REFERENCE_TIME FramesToTime(int64_t frames) const {
    if (rate_numerator_ <= 0) return frames;
    return HeldQuotient(static_cast<__int128>(frames) * rate_denominator_ * kUnitsPerSecond, rate_numerator_);
  }
  int64_t ToFormat(REFERENCE_TIME time) const { return time_format_ == TIME_FORMAT_FRAME ? TimeToFrames(time) : time; }
  REFERENCE_TIME FromFormat(int64_t value) const {
    return time_format_ == TIME_FORMAT_FRAME ? FramesToTime(value) : value;
  }

  // Starts at 1 for the creator, which CreateFilterGraph gives up once the caller has its own.
  std::atomic<int32_t> references_{1};
  // Recursive, because a filter called with it held may call the graph back on the same thread.
  std::recursive_mutex control_mutex_;
  std::vector<Entry> filters_;
  graph::FileSource* source_ = nullptr;  // Held through `filters_`.
  // Not referenced here; Remove takes a renderer out of this list before the graph lets it go.
  std::vector<FilterBase*> audio_renderers_;
  Ref<D_IReferenceClock> clock_;
  std::atomic<FILTER_STATE> state_{State_Stopped};
  REFERENCE_TIME segment_start_ = 0;  // The position at stream time 0.
  REFERENCE_TIME stream_time_ = 0;    // While not running.
  REFERENCE_TIME run_start_ = 0;      // The clock's time at stream time 0, while running.
  REFERENCE_TIME stop_ = 0;
  double rate_ = 1.0;
  int rate_numerator_ = 0, rate_denominator_ = 1;
  GUID time_format_ = TIME_FORMAT_MEDIA_TIME;
  int32_t volume_ = 0;

  // Guards `pending_`.
  std::mutex reconnect_mutex_;
  std::deque<PendingReconnect> pending_;

  // Guards the event queue and the completion fields below it; no filter is called while it is
  // held.
  std::mutex event_mutex_;
  std::condition_variable event_arrived_;
  std::deque<Pending> events_;
  // Addresses for comparing alone, holding no references.
  std::vector<D_IBaseFilter*> completed_;
  int renderer_count_ = 0;
  bool graph_completed_ = false;
};

}  // namespace

namespace graph {

HRESULT CreateFilterGraph(D_IUnknown* outer, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return E_INVALIDARG;  // The graph is never aggregated.
  auto* made = new (std::nothrow) FilterGraph();
  if (!made) return E_OUTOFMEMORY;
  if (!made->HasOwnClock()) {  // A graph without its clock would play its streams as fast as they decode.
    made->Release();
    return E_OUTOFMEMORY;
  }
  // A successful query adds the caller's reference, and the Release below drops the creator's. If
  // the interface is not there, that Release destroys the graph, so nothing leaks.
  const HRESULT result = made->QueryInterface(iid, out);
  made->Release();
  return result;
}

HRESULT CreateNullRenderer(D_IUnknown* outer, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return E_INVALIDARG;
  FilterBase* made = MakeNullRenderer();
  if (!made) return E_OUTOFMEMORY;
  const HRESULT result = made->QueryInterface(iid, out);
  // Leaves the caller as the owner, or destroys the renderer when the query failed.
  made->Release();
  return result;
}

}  // namespace graph
}  // namespace platform
