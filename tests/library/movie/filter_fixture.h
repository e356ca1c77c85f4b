#pragma once

// Small filters for the graph tests: a source with an output pin that proposes a list of types, and a sink
// whose input pin takes one major type and keeps what it receives.

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "library/movie/base_filter.h"
#include "library/movie/media_sample.h"

namespace ReZev::test {

inline constexpr GUID kAudio = MakeGuid("11111111-0000-0000-0000-000000000001");
inline constexpr GUID kVideo = MakeGuid("11111111-0000-0000-0000-000000000002");
inline constexpr GUID kPcm = MakeGuid("11111111-0000-0000-0000-000000000003");
inline constexpr GUID kFormat = MakeGuid("11111111-0000-0000-0000-000000000004");
inline constexpr CLSID kTestClass = MakeGuid("11111111-0000-0000-0000-0000000000FF");

inline AM_MEDIA_TYPE MakeType(const GUID& major, const GUID& sub = GUID_NULL, const GUID& format = kFormat) {
  AM_MEDIA_TYPE type;
  InitMediaType(type);
  type.majortype = major;
  type.subtype = sub;
  type.formattype = format;
  return type;
}

/// Records the graph events a filter posts.
class EventLog final : public D_IMediaEventSink, public D_IFilterGraph {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IMediaEventSink) {
      *out = static_cast<D_IMediaEventSink*>(this);
      return S_OK;
    }
    if (iid == IID_IFilterGraph || iid == IID_IUnknown) {
      *out = static_cast<D_IFilterGraph*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT Notify(int32_t code, intptr_t param1, intptr_t) override {
    std::lock_guard lock{mutex};
    events.push_back({code, param1});
    return S_OK;
  }
  HRESULT Reconnect(D_IPin*) override { return E_NOTIMPL; }

  int Count(int32_t code) {
    std::lock_guard lock{mutex};
    int n = 0;
    for (const auto& event : events) n += event.code == code;
    return n;
  }

  struct Event {
    int32_t code;
    intptr_t param;
  };
  std::mutex mutex;
  std::vector<Event> events;
};

class TwoPinFilter;

class TestInputPin final : public D_CBaseInputPin {
 public:
  TestInputPin(D_CBaseFilter* filter, D_CCritSec* lock) : D_CBaseInputPin(filter, lock, u"In") {}
  HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override {
    return type->majortype == accepted_major ? S_OK : S_FALSE;
  }
  HRESULT Receive(D_IMediaSample* sample) override {
    const HRESULT result = D_CBaseInputPin::Receive(sample);
    if (result != S_OK) return result;
    ++received;
    return S_OK;
  }
  HRESULT EndOfStream() override {
    ++ends;
    return S_OK;
  }
  HRESULT Activate() override {
    ++activations;
    return activate_result;
  }
  HRESULT StartRunning(REFERENCE_TIME) override {
    ++runs;
    return S_OK;
  }
  HRESULT ReceiveCanBlock() override { return can_block ? *can_block : D_CBaseInputPin::ReceiveCanBlock(); }

  GUID accepted_major = kAudio;
  std::optional<HRESULT> can_block;  // Set: the pin answers this instead of asking downstream.
  HRESULT activate_result = S_OK;
  int activations = 0;
  int runs = 0;
  std::atomic<int> received{0};
  int ends = 0;
};

class TestOutputPin final : public D_CBaseOutputPin {
 public:
  TestOutputPin(D_CBaseFilter* filter, D_CCritSec* lock) : D_CBaseOutputPin(filter, lock, u"Out") {}
  HRESULT AcceptsMediaType(const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT ProposedMediaType(int32_t position, AM_MEDIA_TYPE* out) override {
    if (position < 0 || position >= static_cast<int32_t>(proposals.size())) return VFW_S_NO_MORE_ITEMS;
    return DuplicateMediaType(*out, proposals[static_cast<size_t>(position)]);
  }
  HRESULT SizeBuffers(D_IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override {
    ALLOCATOR_PROPERTIES request{2, 64, 1, 0}, actual{};
    (void)properties;
    return allocator->SetProperties(&request, &actual);
  }
  HRESULT FinishConnection(D_IPin*) override { return ChooseAllocator(peer_input_, &allocator_); }
  HRESULT ReleaseConnection() override { return ReleaseAllocatorAndPeerInput(); }
  HRESULT Activate() override { return allocator_ ? allocator_->Commit() : S_OK; }
  HRESULT Deactivate() override { return allocator_ ? allocator_->Decommit() : S_OK; }

  std::vector<AM_MEDIA_TYPE> proposals;
};

/// A filter with an optional input and an optional output pin.
class TwoPinFilter final : public D_CBaseFilter {
 public:
  TwoPinFilter(bool input, bool output) : D_CBaseFilter(nullptr, &lock, kTestClass) {
    if (input) in = new (std::nothrow) TestInputPin(this, &lock);
    if (output) out = new (std::nothrow) TestOutputPin(this, &lock);
  }
  ~TwoPinFilter() override {
    delete in;
    delete out;
  }
  int32_t PinCount() override { return (in ? 1 : 0) + (out ? 1 : 0) + static_cast<int32_t>(extra.size()); }
  D_CBasePin* PinAt(int32_t n) override {
    if (in && n-- == 0) return in;
    if (out && n-- == 0) return out;
    return n >= 0 && n < static_cast<int32_t>(extra.size()) ? extra[static_cast<size_t>(n)] : nullptr;
  }
  void AddExtraPin(D_CBasePin* pin) {
    extra.push_back(pin);
    BumpPinSetVersion();
  }

  D_CCritSec lock;
  TestInputPin* in = nullptr;
  TestOutputPin* out = nullptr;
  std::vector<D_CBasePin*> extra;
};

}  // namespace ReZev::test
