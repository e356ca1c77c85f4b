#include "library/movie/transform_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filter_fixture.h"

namespace ReZev::test {
namespace {

/// A graph that takes every event and agrees to every reconnection without making one, so that the two pins of
/// an in-place filter keep the allocators they were given.
class QuietGraph final : public D_IFilterGraph, public D_IMediaEventSink {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IFilterGraph || iid == IID_IUnknown) {
      *out = static_cast<D_IFilterGraph*>(this);
      return S_OK;
    }
    if (iid == IID_IMediaEventSink) {
      *out = static_cast<D_IMediaEventSink*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT Reconnect(D_IPin*) override { return S_OK; }
  HRESULT Notify(int32_t code, intptr_t, intptr_t) override {
    events.push_back(code);
    return S_OK;
  }
  int Count(int32_t code) const {
    int n = 0;
    for (const int32_t event : events) n += event == code;
    return n;
  }
  std::vector<int32_t> events;
};

/// Copies each input sample to its output unless told to decline.
class CopyingTransform final : public D_CTransformFilter {
 public:
  CopyingTransform() : D_CTransformFilter(nullptr, kTestClass) {}
  HRESULT TransformInto(D_IMediaSample* in, D_IMediaSample* out) override {
    if (decline) return S_FALSE;
    uint8_t* from = nullptr;
    uint8_t* to = nullptr;
    in->GetPointer(&from);
    out->GetPointer(&to);
    std::memcpy(to, from, static_cast<size_t>(in->GetActualDataLength()));
    return out->SetActualDataLength(in->GetActualDataLength());
  }
  HRESULT AcceptInputType(const AM_MEDIA_TYPE* type) override {
    return type->majortype == kAudio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT AcceptTypePair(const AM_MEDIA_TYPE*, const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT SizeOutputBuffers(D_IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override {
    ALLOCATOR_PROPERTIES request{1, 64, 1, 0}, granted{};
    return allocator->SetProperties(&request, &granted);
  }
  HRESULT ProposeOutputType(int32_t position, AM_MEDIA_TYPE* out) override {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    InitMediaType(*out);
    out->majortype = kAudio;
    out->formattype = kFormat;
    return S_OK;
  }
  bool decline = false;
};

/// Counts the samples it is shown and lets through only those it is told to.
class CountingInPlace final : public D_CTransInPlaceFilter {
 public:
  CountingInPlace() : D_CTransInPlaceFilter(nullptr, kTestClass, false) {}
  HRESULT AcceptInputType(const AM_MEDIA_TYPE* type) override {
    return type->majortype == kAudio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT TransformInPlace(D_IMediaSample* sample) override {
    seen.push_back(sample);
    return pass ? S_OK : S_FALSE;
  }
  std::vector<D_IMediaSample*> seen;
  bool pass = true;
};

/// An input pin that keeps what each received sample carried.
class KeepingPin final : public D_CBaseInputPin {
 public:
  KeepingPin(D_CBaseFilter* filter, D_CCritSec* lock) : D_CBaseInputPin(filter, lock, u"In") {}
  HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override { return type->majortype == kAudio ? S_OK : S_FALSE; }
  HRESULT EndOfStream() override {
    ++ends;
    return S_OK;
  }
  HRESULT Receive(D_IMediaSample* sample) override {
    const HRESULT result = D_CBaseInputPin::Receive(sample);
    if (result != S_OK) return result;
    Kept kept;
    uint8_t* bytes = nullptr;
    sample->GetPointer(&bytes);
    kept.data.assign(bytes, bytes + sample->GetActualDataLength());
    kept.timed = sample->GetTime(&kept.start, &kept.stop) == S_OK;
    kept.sync = sample->IsSyncPoint() == S_OK;
    kept.discontinuity = sample->IsDiscontinuity() == S_OK;
    kept.media_timed = sample->GetMediaTime(&kept.media_start, &kept.media_stop) == S_OK;
    kept.sample = sample;
    received.push_back(kept);
    return S_OK;
  }
  struct Kept {
    std::vector<uint8_t> data;
    bool timed = false, sync = false, discontinuity = false, media_timed = false;
    REFERENCE_TIME start = 0, stop = 0;
    int64_t media_start = 0, media_stop = 0;
    D_IMediaSample* sample = nullptr;
  };
  std::vector<Kept> received;
  int ends = 0;
};

class KeepingSink final : public D_CBaseFilter {
 public:
  KeepingSink() : D_CBaseFilter(nullptr, &lock, kTestClass), pin(this, &lock) {}
  int32_t PinCount() override { return 1; }
  D_CBasePin* PinAt(int32_t n) override { return n == 0 ? &pin : nullptr; }
  D_CCritSec lock;
  KeepingPin pin;
};

/// source -> middle -> sink, all in one graph.
template <typename Middle>
struct Chain {
  Chain() {
    source.out->proposals = {MakeType(kAudio)};
    for (D_CBaseFilter* filter : Filters()) filter->JoinFilterGraph(&graph, u"filter");
    EXPECT_EQ(source.out->Connect(middle.PinAt(0)->AsPin(), nullptr), S_OK);
    const AM_MEDIA_TYPE audio = MakeType(kAudio);
    EXPECT_EQ(middle.PinAt(1)->Connect(sink.pin.AsPin(), &audio), S_OK);
  }
  ~Chain() {
    for (D_CBaseFilter* filter : Filters()) filter->Stop();
    source.out->Disconnect();
    middle.PinAt(0)->Disconnect();
    middle.PinAt(1)->Disconnect();
    sink.pin.Disconnect();
    ReleaseMediaTypeContents(source.out->proposals[0]);
  }
  std::vector<D_CBaseFilter*> Filters() { return {&sink, &middle, &source}; }
  void Run() {
    for (D_CBaseFilter* filter : Filters()) ASSERT_EQ(filter->Run(0), S_OK);
  }
  HRESULT Send(uint8_t fill, REFERENCE_TIME start, bool sync, bool discontinuity) {
    D_IMediaSample* sample = nullptr;
    EXPECT_EQ(source.out->GetOutputBuffer(&sample, nullptr, nullptr, 0), S_OK);
    if (!sample) return E_FAIL;
    uint8_t* bytes = nullptr;
    sample->GetPointer(&bytes);
    std::memset(bytes, fill, 24);
    sample->SetActualDataLength(24);
    REFERENCE_TIME stop = start + 1000;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(sync);
    sample->SetDiscontinuity(discontinuity);
    int64_t media_start = start / 1000, media_stop = media_start + 1;
    sample->SetMediaTime(&media_start, &media_stop);
    sent.push_back(sample);
    const HRESULT result = source.out->DeliverSample(sample);
    sample->Release();
    return result;
  }

  QuietGraph graph;
  TwoPinFilter source{false, true};
  Middle middle;
  KeepingSink sink;
  std::vector<D_IMediaSample*> sent;
};

TEST(TransformFilter, DeclinedSamplesReportOneQualityChangeUntilThePauseThatRearmsIt) {
  Chain<CopyingTransform> chain;
  chain.Run();
  EXPECT_EQ(chain.Send(7, 0, true, false), S_OK);
  ASSERT_EQ(chain.sink.pin.received.size(), 1u);
  EXPECT_EQ(chain.sink.pin.received[0].data, std::vector<uint8_t>(24, 7));
  EXPECT_EQ(chain.sink.pin.received[0].start, 0);

  chain.middle.decline = true;
  EXPECT_EQ(chain.Send(8, 1000, true, false), S_OK) << "a declined sample is no error upstream";
  EXPECT_EQ(chain.Send(9, 2000, true, false), S_OK);
  EXPECT_EQ(chain.graph.Count(EC_QUALITY_CHANGE), 1);
  EXPECT_EQ(chain.sink.pin.received.size(), 1u);

  ASSERT_EQ(chain.middle.Pause(), S_OK);
  ASSERT_EQ(chain.middle.Run(0), S_OK);
  EXPECT_EQ(chain.Send(10, 3000, true, false), S_OK);
  EXPECT_EQ(chain.graph.Count(EC_QUALITY_CHANGE), 2);
}

TEST(TransformFilter, WithItsInputUnconnectedAPauseEndsTheStreamOnceUntilAStop) {
  Chain<CopyingTransform> chain;
  chain.source.out->Disconnect();
  chain.middle.PinAt(0)->Disconnect();
  AM_MEDIA_TYPE type;
  InitMediaType(type);
  EXPECT_EQ(chain.middle.PinAt(1)->ProposedMediaType(0, &type), VFW_S_NO_MORE_ITEMS);

  ASSERT_EQ(chain.middle.Pause(), S_OK);
  EXPECT_EQ(chain.sink.pin.ends, 1);
  ASSERT_EQ(chain.middle.Run(0), S_OK);
  ASSERT_EQ(chain.middle.Pause(), S_OK);
  EXPECT_EQ(chain.sink.pin.ends, 1);
  ASSERT_EQ(chain.middle.Stop(), S_OK);
  ASSERT_EQ(chain.middle.Pause(), S_OK);
  EXPECT_EQ(chain.sink.pin.ends, 2);
}

TEST(InPlaceFilter, PinsWithTwoAllocatorsCopyEverySampleAndDeliverOnlyWhatPasses) {
  Chain<CountingInPlace> chain;
  ASSERT_FALSE(chain.middle.SharesOneAllocator());
  chain.Run();
  EXPECT_EQ(chain.Send(3, 5000, true, true), S_OK);
  chain.middle.pass = false;
  EXPECT_EQ(chain.Send(4, 6000, false, false), S_FALSE) << "what the transform declines comes back unchanged";
  chain.middle.pass = true;
  EXPECT_EQ(chain.Send(5, 7000, false, false), S_OK);

  ASSERT_EQ(chain.middle.seen.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NE(chain.middle.seen[i], chain.sent[i]) << "sample " << i << " is a copy";
  ASSERT_EQ(chain.sink.pin.received.size(), 2u);
  const auto& first = chain.sink.pin.received[0];
  EXPECT_EQ(first.data, std::vector<uint8_t>(24, 3));
  EXPECT_TRUE(first.timed);
  EXPECT_EQ(first.start, 5000);
  EXPECT_EQ(first.stop, 6000);
  EXPECT_TRUE(first.sync);
  EXPECT_TRUE(first.discontinuity);
  EXPECT_TRUE(first.media_timed);
  EXPECT_EQ(first.media_start, 5);
  EXPECT_EQ(first.media_stop, 6);
  const auto& last = chain.sink.pin.received[1];
  EXPECT_EQ(last.data, std::vector<uint8_t>(24, 5));
  EXPECT_EQ(last.start, 7000);
  EXPECT_FALSE(last.sync);
  EXPECT_FALSE(last.discontinuity);
}

}  // namespace
}  // namespace ReZev::test
