/*
 * Checks how seeking and position calls on a renderer's input pin are passed to the pin connected
 * to it, and when the renderer's own record of a sample answers instead. The upstream pin gives
 * fixed answers, so a number shows its source: 5 is the peer's current position, 10 a sample's
 * start and 800 the peer's stop position. The first test drives the pass-through object by hand,
 * and the second takes the same path through a whole renderer by Receive, EndOfStream and a flush.
 * The last two cover the automation calls and the making of a seeking pass-through object through
 * the class table. Samples and interface references are given back before the local objects that
 * own them go.
 */
#include "library/movie/position_pass_through.h"

#include <gtest/gtest.h>

#include "filter_fixture.h"
#include "library/movie/base_renderer.h"

namespace ReZev::test {
namespace {

/// An upstream pin that answers seeking: positions in media time are reported unchanged.
class SeekingPin final : public D_CBasePin, public D_IMediaSeeking {
 public:
  explicit SeekingPin(D_CBaseFilter* filter, D_CCritSec* lock) : D_CBasePin(filter, lock, u"Out", PINDIR_OUTPUT) {}
  HRESULT InnerQueryInterface(const IID& iid, void** out) override {
    // The cast selects the seeking base: with two bases, a plain `this` would not point at that
    // interface's method table.
    if (iid == IID_IMediaSeeking) return GetInterface(static_cast<D_IMediaSeeking*>(this), out);
    return D_CBasePin::InnerQueryInterface(iid, out);
  }
  HRESULT QueryInterface(const IID& iid, void** out) override { return D_CBasePin::QueryInterface(iid, out); }
  uint32_t AddRef() override { return D_CBasePin::AddRef(); }
  uint32_t Release() override { return D_CBasePin::Release(); }
  HRESULT AcceptsMediaType(const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT ProposedMediaType(int32_t position, AM_MEDIA_TYPE* out) override {
    // One type is offered, at position 0; any other position ends the enumeration.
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
  // The comma stores the value and then returns S_OK. 900, 800 and 5 differ from each other and
  // from the sample's 10 and 20, so a mixed-up source shows in the result.
  HRESULT GetDuration(int64_t* out) override { return *out = 900, S_OK; }
  HRESULT GetStopPosition(int64_t* out) override { return *out = 800, S_OK; }
  HRESULT GetCurrentPosition(int64_t* out) override { return *out = 5, S_OK; }
  // Neither format is looked at, so a sample's start of 10 comes back as 10 whichever format the
  // caller names.
  HRESULT ConvertTimeFormat(int64_t* target, const GUID*, int64_t source, const GUID*) override {
    *target = source;
    return S_OK;
  }
  HRESULT SetPositions(int64_t*, uint32_t, int64_t*, uint32_t) override { return S_OK; }
  HRESULT GetPositions(int64_t*, int64_t*) override { return E_NOTIMPL; }
  HRESULT GetAvailable(int64_t*, int64_t*) override { return E_NOTIMPL; }
  // Keeps the rate so that a test can see that the call arrived, sign included.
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
  // Declared before the pin that is given its address, so it is built first and destroyed last.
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
  // Zero is refused for its value even with no peer; the missing peer alone would give E_NOTIMPL,
  // as above.
  EXPECT_EQ(position.SetRate(0.0), E_INVALIDARG);

  // The pass-through was built before this connection and still finds the peer, so the peer is
  // looked up through the input pin at the time of the call.
  ASSERT_EQ(source.pin.Connect(renderer.in->AsPin(), nullptr), S_OK);
  EXPECT_EQ(position.GetCurrentPosition(&now), S_OK);
  EXPECT_EQ(now, 5);

  HRESULT allocated = S_OK;
  D_CMemAllocator allocator{nullptr, &allocated};
  // One buffer of 16 bytes, alignment 1 and no prefix. The size has to be agreed before Commit,
  // and GetBuffer needs the commit.
  ALLOCATOR_PROPERTIES request{1, 16, 1, 0}, actual{};
  EXPECT_TRUE(Succeeded(allocator.SetProperties(&request, &actual)));
  EXPECT_TRUE(Succeeded(allocator.Commit()));
  D_IMediaSample* sample = nullptr;
  EXPECT_TRUE(Succeeded(allocator.GetBuffer(&sample, nullptr, nullptr, 0)));
  EXPECT_EQ(position.NoteSampleMediaTime(sample), VFW_E_MEDIA_TIME_NOT_SET);  // No media times: nothing changes.
  EXPECT_EQ(position.GetCurrentPosition(&now), S_OK);
  EXPECT_EQ(now, 5);
  int64_t from = 10, to = 20;
  sample->SetMediaTime(&from, &to);
  EXPECT_TRUE(Succeeded(position.NoteSampleMediaTime(sample)));
  EXPECT_EQ(position.GetCurrentPosition(&now), S_OK);
  // The sample's start is reported, not its end of 20.
  EXPECT_EQ(now, 10);
  // The end mark takes the peer's stop position, neither the sample's end (20) nor the duration
  // (900).
  EXPECT_TRUE(Succeeded(position.MarkEndPosition()));
  EXPECT_EQ(position.GetCurrentPosition(&now), S_OK);
  EXPECT_EQ(now, 800);
  EXPECT_TRUE(Succeeded(position.ForgetMediaTime()));
  EXPECT_EQ(position.GetCurrentPosition(&now), S_OK);
  EXPECT_EQ(now, 5);

  EXPECT_EQ(position.SetRate(-1.0), S_OK);
  EXPECT_EQ(source.pin.last_rate, -1.0);
  sample->Release();
  // Teardown; what the test checks is checked above.
  (void)allocator.Decommit();
  (void)source.pin.Disconnect();
  (void)renderer.in->Disconnect();
}

// Accepts every type and only counts what it draws, so the position answers come from the base
// class.
class PlainRenderer final : public D_CBaseRenderer {
 public:
  PlainRenderer() : D_CBaseRenderer(kTestClass) {}
  HRESULT DrawSample(D_IMediaSample*) override { return ++drawn, S_OK; }
  HRESULT AcceptsMediaType(const AM_MEDIA_TYPE*) override { return S_OK; }
  int drawn = 0;
};

TEST(PositionPassThrough, ARendererReportsWhatItShowsAndTheStopPositionAtItsEnd) {
  SeekingSource source;
  PlainRenderer renderer;
  D_IPin* input = renderer.PinAt(0)->AsPin();
  ASSERT_EQ(source.pin.Connect(input, nullptr), S_OK);
  void* asked = nullptr;
  ASSERT_EQ(renderer.QueryInterface(IID_IMediaSeeking, &asked), S_OK);
  auto* seeking = static_cast<D_IMediaSeeking*>(asked);
  void* same = nullptr;
  ASSERT_EQ(renderer.QueryInterface(IID_IMediaPosition, &same), S_OK) << "one position object answers both";
  // The second query took its own reference, dropped at once; `seeking` keeps the first until the
  // end of the test.
  static_cast<D_IMediaPosition*>(same)->Release();
  int64_t now = -1;
  EXPECT_EQ(seeking->GetCurrentPosition(&now), S_OK);
  EXPECT_EQ(now, 5);

  // Running comes before Receive, so the sample is drawn within that call and the count can be
  // read straight after it.
  ASSERT_EQ(renderer.Run(0), S_OK);
  HRESULT allocated = S_OK;
  D_CMemAllocator allocator{nullptr, &allocated};
  ALLOCATOR_PROPERTIES request{1, 16, 1, 0}, actual{};
  EXPECT_TRUE(Succeeded(allocator.SetProperties(&request, &actual)));
  EXPECT_TRUE(Succeeded(allocator.Commit()));
  D_IMediaSample* sample = nullptr;
  EXPECT_TRUE(Succeeded(allocator.GetBuffer(&sample, nullptr, nullptr, 0)));
  int64_t from = 10, to = 20;
  sample->SetMediaTime(&from, &to);
  EXPECT_EQ(renderer.InputPin()->Receive(sample), S_OK);  // Without a clock: drawn at once.
  sample->Release();
  EXPECT_EQ(renderer.drawn, 1);
  EXPECT_EQ(seeking->GetCurrentPosition(&now), S_OK);
  EXPECT_EQ(now, 10);

  EXPECT_EQ(renderer.InputPin()->EndOfStream(), S_OK);
  EXPECT_EQ(seeking->GetCurrentPosition(&now), S_OK);
  EXPECT_EQ(now, 800) << "the end moves the position to the stop position";
  EXPECT_EQ(renderer.InputPin()->BeginFlush(), S_OK);
  EXPECT_EQ(renderer.InputPin()->EndFlush(), S_OK);
  EXPECT_EQ(seeking->GetCurrentPosition(&now), S_OK);
  EXPECT_EQ(now, 5) << "a flush forgets what was shown";

  seeking->Release();
  // Teardown; what the test checks is checked above.
  (void)renderer.Stop();
  (void)allocator.Decommit();
  (void)source.pin.Disconnect();
  // Each pin keeps its own side of the connection, so both are disconnected.
  input->Disconnect();
}

TEST(PositionPassThrough, AutomationAnswersWithoutATypeLibrary) {
  TwoPinFilter renderer{true, false};
  HRESULT result = S_OK;
  D_CPosPassThru position{nullptr, &result, renderer.in->AsPin()};
  uint32_t count = 0;
  EXPECT_EQ(position.GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  D_ITypeInfo* info = nullptr;
  // With a count of 1 only index 0 is in range; index 0 gets further and fails for want of a type
  // library.
  EXPECT_EQ(position.GetTypeInfo(1, 0, &info), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_TRUE(Failed(position.GetTypeInfo(0, 0, &info)));
  // Invoke's interface argument is reserved and must be IID_NULL, so any other is refused before
  // the member number matters.
  EXPECT_EQ(position.Invoke(1, IID_IPin, 0, 0, nullptr, nullptr, nullptr, nullptr), DISP_E_UNKNOWNINTERFACE);
  // A constructor cannot return a code, so the missing pin is reported through `result`.
  D_CPosPassThru orphan{nullptr, &result, nullptr};
  EXPECT_EQ(result, E_POINTER);
  EXPECT_EQ(position.put_Rate(0.0), E_INVALIDARG) << "refused before any peer is asked";
  // A valid rate gets past the check and then finds that the input pin has no peer.
  EXPECT_EQ(position.put_Rate(2.0), E_NOTIMPL);
}

/// A seeking pass-through object of the class table, whose Init answers as the test says.
class FakeSeekingPassThru final : public D_ISeekingPassThru {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    *out = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_ISeekingPassThru) && !(iid == IID_IMediaSeeking)) {
      return E_NOINTERFACE;
    }
    // Refuses just this interface while IID_IUnknown still succeeds: the object can be made but
    // not initialised.
    if (iid == IID_ISeekingPassThru && !answers_seeking) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++references); }
  // Nothing is deleted at zero: the object lives on the test's stack, and its count is read after
  // the last release.
  uint32_t Release() override { return static_cast<uint32_t>(--references); }
  HRESULT Init(int32_t renderer, D_IPin* pin) override {
    init_renderer = renderer;
    init_pin = pin;
    return init_result;
  }

  // The class table takes a plain function, which cannot carry an object, so `made` must be set
  // before the factory runs.
  static HRESULT Make(D_IUnknown*, const IID& iid, void** out) { return made->QueryInterface(iid, out); }
  static inline FakeSeekingPassThru* made = nullptr;

  int references = 0;
  bool answers_seeking = true;
  HRESULT init_result = S_OK;
  int32_t init_renderer = -1;
  D_IPin* init_pin = nullptr;
};

TEST(PositionPassThrough, TheSeekingPassThroughObjectIsMadeAndInitialisedOrReleased) {
  // A non-null value that is never dereferenced, so the null check after the call proves that the
  // output was cleared.
  D_IUnknown* object = reinterpret_cast<D_IUnknown*>(1);
  TwoPinFilter filter{true, false};
  D_IPin* pin = filter.in->AsPin();
  EXPECT_EQ(MakeSeekingPassThrough(nullptr, 0, pin, &object), REGDB_E_CLASSNOTREG) << "no such class here";
  EXPECT_EQ(object, nullptr);

  struct Case {
    bool answers_seeking;
    HRESULT init_result, expected;
  };
  // In turn: all succeeds, the seeking interface is missing, and Init fails. Each failure's own
  // code must reach the caller.
  for (const auto& [answers_seeking, init_result, expected] :
       {Case{true, S_OK, S_OK}, Case{false, S_OK, E_NOINTERFACE}, Case{true, E_UNEXPECTED, E_UNEXPECTED}}) {
    FakeSeekingPassThru fake;
    fake.answers_seeking = answers_seeking;
    fake.init_result = init_result;
    FakeSeekingPassThru::made = &fake;
    // The entry is taken out again after the call, since `fake` ends with each round.
    ASSERT_TRUE(RegisterClassFactory(CLSID_SeekingPassThru, &FakeSeekingPassThru::Make));
    object = reinterpret_cast<D_IUnknown*>(1);
    EXPECT_EQ(MakeSeekingPassThrough(nullptr, 1, pin, &object), expected) << init_result;
    (void)RegisterClassFactory(CLSID_SeekingPassThru, nullptr);  // Teardown; what the test checks is checked above.
    if (expected == S_OK) {
      EXPECT_EQ(object, &fake);
      EXPECT_EQ(fake.references, 1) << "only the object's own reference is handed out";
      EXPECT_EQ(fake.init_renderer, 1);
      EXPECT_EQ(fake.init_pin, pin);
      object->Release();
    } else {
      EXPECT_EQ(object, nullptr);
    }
    // On success the test's own Release brings the count from 1 to 0; on failure the maker must
    // already have dropped whatever it took.
    EXPECT_EQ(fake.references, 0);
  }
}

}  // namespace
}  // namespace ReZev::test
