#include "library/movie/position_pass_through.h"

#include <gtest/gtest.h>

#include "filter_fixture.h"

namespace ReZev::test {
namespace {

/// An upstream pin that answers seeking: positions in media time are reported unchanged.
class SeekingPin final : public D_CBasePin, public D_IMediaSeeking {
 public:
  explicit SeekingPin(D_CBaseFilter* filter, D_CCritSec* lock) : D_CBasePin(filter, lock, u"Out", PINDIR_OUTPUT) {}
  HRESULT InnerQueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IMediaSeeking) return GetInterface(static_cast<D_IMediaSeeking*>(this), out);
    return D_CBasePin::InnerQueryInterface(iid, out);
  }
  HRESULT QueryInterface(const IID& iid, void** out) override { return D_CBasePin::QueryInterface(iid, out); }
  uint32_t AddRef() override { return D_CBasePin::AddRef(); }
  uint32_t Release() override { return D_CBasePin::Release(); }
  HRESULT AcceptsMediaType(const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT ProposedMediaType(int32_t position, AM_MEDIA_TYPE* out) override {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    *out = MakeType(kAudio);
    return S_OK;
  }
  HRESULT EndOfStream() override { return S_OK; }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }

  HRESULT GetCapabilities(uint32_t*) override { return E_NOTIMPL; }
  HRESULT CheckCapabilities(uint32_t*) override { return E_NOTIMPL; }
  HRESULT IsFormatSupported(const GUID*) override { return S_OK; }
  HRESULT QueryPreferredFormat(GUID*) override { return E_NOTIMPL; }
  HRESULT GetTimeFormat(GUID*) override { return E_NOTIMPL; }
  HRESULT IsUsingTimeFormat(const GUID*) override { return S_OK; }
  HRESULT SetTimeFormat(const GUID*) override { return S_OK; }
  HRESULT GetDuration(int64_t* out) override { return *out = 900, S_OK; }
  HRESULT GetStopPosition(int64_t* out) override { return *out = 800, S_OK; }
  HRESULT GetCurrentPosition(int64_t* out) override { return *out = 5, S_OK; }
  HRESULT ConvertTimeFormat(int64_t* target, const GUID*, int64_t source, const GUID*) override {
    *target = source;
    return S_OK;
  }
  HRESULT SetPositions(int64_t*, uint32_t, int64_t*, uint32_t) override { return S_OK; }
  HRESULT GetPositions(int64_t*, int64_t*) override { return E_NOTIMPL; }
  HRESULT GetAvailable(int64_t*, int64_t*) override { return E_NOTIMPL; }
  HRESULT SetRate(double rate) override {
    last_rate = rate;
    return S_OK;
  }
  HRESULT GetRate(double*) override { return E_NOTIMPL; }
  HRESULT GetPreroll(int64_t*) override { return E_NOTIMPL; }
  double last_rate = 0;
};

class SeekingSource final : public D_CBaseFilter {
 public:
  SeekingSource() : D_CBaseFilter(nullptr, &lock, kTestClass), pin(this, &lock) {}
  int32_t PinCount() override { return 1; }
  D_CBasePin* PinAt(int32_t) override { return &pin; }
  D_CCritSec lock;
  SeekingPin pin;
};

TEST(PositionPassThrough, CurrentPositionIsThePeersUntilASampleAndThenItsMediaTime) {
  SeekingSource source;
  TwoPinFilter renderer{true, false};
  HRESULT result = S_OK;
  D_CRendererPosPassThru position{nullptr, &result, renderer.in->AsPin()};
  int64_t now = -1;
  EXPECT_EQ(position.GetCurrentPosition(&now), E_NOTIMPL) << "no peer yet";
  EXPECT_EQ(position.SetRate(0.0), E_INVALIDARG);

  ASSERT_EQ(source.pin.Connect(renderer.in->AsPin(), nullptr), S_OK);
  EXPECT_EQ(position.GetCurrentPosition(&now), S_OK);
  EXPECT_EQ(now, 5);

  HRESULT allocated = S_OK;
  D_CMemAllocator allocator{nullptr, &allocated};
  ALLOCATOR_PROPERTIES request{1, 16, 1, 0}, actual{};
  allocator.SetProperties(&request, &actual);
  allocator.Commit();
  D_IMediaSample* sample = nullptr;
  allocator.GetBuffer(&sample, nullptr, nullptr, 0);
  position.NoteSampleMediaTime(sample);  // No media times: nothing changes.
  EXPECT_EQ(position.GetCurrentPosition(&now), S_OK);
  EXPECT_EQ(now, 5);
  int64_t from = 10, to = 20;
  sample->SetMediaTime(&from, &to);
  position.NoteSampleMediaTime(sample);
  EXPECT_EQ(position.GetCurrentPosition(&now), S_OK);
  EXPECT_EQ(now, 10);
  position.MarkEndPosition();
  EXPECT_EQ(position.GetCurrentPosition(&now), S_OK);
  EXPECT_EQ(now, 800);
  position.ForgetMediaTime();
  EXPECT_EQ(position.GetCurrentPosition(&now), S_OK);
  EXPECT_EQ(now, 5);

  EXPECT_EQ(position.SetRate(-1.0), S_OK);
  EXPECT_EQ(source.pin.last_rate, -1.0);
  sample->Release();
  allocator.Decommit();
  source.pin.Disconnect();
  renderer.in->Disconnect();
}

TEST(PositionPassThrough, AutomationAnswersWithoutATypeLibrary) {
  TwoPinFilter renderer{true, false};
  HRESULT result = S_OK;
  D_CPosPassThru position{nullptr, &result, renderer.in->AsPin()};
  uint32_t count = 0;
  EXPECT_EQ(position.GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  D_ITypeInfo* info = nullptr;
  EXPECT_EQ(position.GetTypeInfo(1, 0, &info), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_TRUE(Failed(position.GetTypeInfo(0, 0, &info)));
  EXPECT_EQ(position.Invoke(1, IID_IPin, 0, 0, nullptr, nullptr, nullptr, nullptr), DISP_E_UNKNOWNINTERFACE);
  D_CPosPassThru orphan{nullptr, &result, nullptr};
  EXPECT_EQ(result, E_POINTER);
}

}  // namespace
}  // namespace ReZev::test
