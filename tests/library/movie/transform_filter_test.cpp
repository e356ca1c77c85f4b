/*
 * Checks filters that transform samples, one kind copying into new output samples and one kind
 * working in place, by sending marked samples through a source, middle and sink chain and looking
 * at what arrives. The sink's pin records the contents and marks of each sample it accepts, the
 * test filters can be told to decline samples, and a stub graph collects events. Connecting the
 * chain also settles its allocators, so an allocator for the sink to offer has to be supplied when
 * the chain is built. Further tests cover allocator sharing, pin ids, end of stream, flushing and
 * quality notices.
 */
#include "library/movie/transform_filter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "filter_fixture.h"

namespace ReZev::test {
namespace {

/// A graph that takes every event and agrees to every reconnection without making one, so that the two pins of
/// an in-place filter keep the allocators they were given.
class QuietGraph final : public D_IFilterGraph, public D_IMediaEventSink {
 public:
  // The two interfaces are separate bases with different addresses, so each id must get the
  // pointer of its own base. No reference is counted, because AddRef and Release do nothing here.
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
  // The fixed count means that no Release can delete the graph; its lifetime is that of the Chain
  // holding it by value.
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
  // Codes in order of arrival. Nothing clears them, so Count is cumulative: the quality test sees
  // 1 and later 2, not 1 twice.
  std::vector<int32_t> events;
};

/// Copies each input sample to its output unless told to decline.
class CopyingTransform final : public D_CTransformFilter {
 public:
  CopyingTransform() : D_CTransformFilter(nullptr, kTestClass) {}
  // S_FALSE declines the sample without counting as a failure. Otherwise the output buffer must
  // hold at least the input's length: Send writes 24 bytes and SizeOutputBuffers asks for 64. The
  // output's length is set as well, because the sink reads exactly that many bytes.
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
  // Asks for a single buffer of 64 bytes. With one buffer, a sample must be released before the
  // next can be had, which works because the sink keeps copies of the data and no references.
  HRESULT SizeOutputBuffers(D_IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override {
    ALLOCATOR_PROPERTIES request{1, 64, 1, 0}, granted{};
    return allocator->SetProperties(&request, &granted);
  }
  // Offers one type, at position 0; any other position ends the enumeration. The type is
  // initialised before its fields are set, so that the ones not named here hold no stray values.
  HRESULT ProposeOutputType(int32_t position, AM_MEDIA_TYPE* out) override {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    InitMediaType(*out);
    out->majortype = kAudio;
    out->formattype = kFormat;
    return S_OK;
  }
  HRESULT OnQualityNotice(Quality) override { return quality_answer; }
  bool decline = false;
  HRESULT quality_answer = S_FALSE;  // S_FALSE: not handled here, passed upstream.
};

/// Counts the samples it is shown and lets through only those it is told to.
class CountingInPlace final : public D_CTransInPlaceFilter {
 public:
  // The last argument says whether the filter writes into the data. False here and true in
  // WritingInPlace is what the read-only allocator test turns on.
  CountingInPlace() : D_CTransInPlaceFilter(nullptr, kTestClass, false) {}
  HRESULT AcceptInputType(const AM_MEDIA_TYPE* type) override {
    return type->majortype == kAudio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // The sample is recorded before the verdict, so declined samples are in `seen` too: three sent
  // with the second declined gives three seen and two received. The pointers hold no reference and
  // serve for comparing identity.
  HRESULT TransformInPlace(D_IMediaSample* sample) override {
    seen.push_back(sample);
    return pass ? S_OK : S_FALSE;
  }
  std::vector<D_IMediaSample*> seen;
  bool pass = true;
};

/// An input pin that keeps what each received sample carried, and offers its own allocator when given one.
class KeepingPin final : public D_CBaseInputPin {
 public:
  KeepingPin(D_CBaseFilter* filter, D_CCritSec* lock) : D_CBaseInputPin(filter, lock, u"In") {}
  HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override { return type->majortype == kAudio ? S_OK : S_FALSE; }
  // The caller receives a reference that it must release, hence the AddRef. The base's own
  // allocator is the answer when none was offered.
  HRESULT GetAllocator(D_IMemAllocator** out) override {
    if (!offered) return D_CBaseInputPin::GetAllocator(out);
    *out = offered;
    offered->AddRef();
    return S_OK;
  }
  HRESULT EndOfStream() override {
    ++ends;
    return S_OK;
  }
  // The base ends the flush first, so this pin accepts samples again even when it is told to
  // answer with a failure. A failure of the base itself takes precedence over `end_flush_result`.
  HRESULT EndFlush() override {
    const HRESULT ended = D_CBaseInputPin::EndFlush();
    return Failed(ended) ? ended : end_flush_result;
  }
  // The base decides first whether the sample is acceptable; anything but S_OK, such as S_FALSE
  // during a flush, is returned with nothing recorded. The bytes are copied because the buffer
  // goes back to its allocator and may be refilled.
  HRESULT Receive(D_IMediaSample* sample) override {
    const HRESULT result = D_CBaseInputPin::Receive(sample);
    if (result != S_OK) return result;
    Kept kept;
    uint8_t* bytes = nullptr;
    sample->GetPointer(&bytes);
    kept.data.assign(bytes, bytes + sample->GetActualDataLength());
    // These calls answer no with S_FALSE, which is a success code, so each is compared with S_OK
    // exactly; a test for mere success would read every mark as set.
    kept.timed = sample->GetTime(&kept.start, &kept.stop) == S_OK;
    kept.sync = sample->IsSyncPoint() == S_OK;
    kept.discontinuity = sample->IsDiscontinuity() == S_OK;
    kept.preroll = sample->IsPreroll() == S_OK;
    kept.media_timed = sample->GetMediaTime(&kept.media_start, &kept.media_stop) == S_OK;
    AM_MEDIA_TYPE* type = nullptr;
    // A sample without a new type gives no S_OK here, and `type_format` stays GUID_NULL. A type
    // that is returned belongs to the caller, so it is freed once its format has been read.
    if (sample->GetMediaType(&type) == S_OK && type) {
      kept.type_format = type->formattype;
      DisposeMediaType(type);
    }
    // Kept without a reference, to compare addresses with later; it must not be dereferenced after
    // Receive returns.
    kept.sample = sample;
    received.push_back(kept);
    return S_OK;
  }
  struct Kept {
    std::vector<uint8_t> data;
    bool timed = false, sync = false, discontinuity = false, preroll = false, media_timed = false;
    REFERENCE_TIME start = 0, stop = 0;
    int64_t media_start = 0, media_stop = 0;
    GUID type_format = GUID_NULL;  // The format type of a new media type the sample carried.
    D_IMediaSample* sample = nullptr;
  };
  std::vector<Kept> received;
  // Not owned. The allocator has to outlive the chain, which is why tests declare it before the
  // chain.
  D_IMemAllocator* offered = nullptr;
  HRESULT end_flush_result = S_OK;  // What the pin answers once its own flush has ended.
  int ends = 0;
};

// The end of a chain: a filter whose one pin records what it is given.
class KeepingSink final : public D_CBaseFilter {
 public:
  KeepingSink() : D_CBaseFilter(nullptr, &lock, kTestClass), pin(this, &lock) {}
  int32_t PinCount() override { return 1; }
  D_CBasePin* PinAt(int32_t n) override { return n == 0 ? &pin : nullptr; }
  // Declared before the pin, so it is built earlier and destroyed later than the pin that uses it.
  D_CCritSec lock;
  KeepingPin pin;
};

/// What a sample sent down a chain is marked with.
struct Marks {
  // Tests name these fields in designated initialisers, which must follow the order of
  // declaration.
  bool timed = true, sync = false, discontinuity = false, preroll = false;
  // Borrowed: it must stay valid until Send returns. Null attaches no new type.
  const AM_MEDIA_TYPE* type = nullptr;
};

// Differs from GUID_NULL, which a Kept record uses for a sample that carried no type.
inline constexpr GUID kOtherFormat = MakeGuid("11111111-0000-0000-0000-000000000005");

/// source -> middle -> sink, all in one graph. The sink hands out `sink_allocator` when one is given.
template <typename Middle>
struct Chain {
  // The allocator and the proposed type must be in place before the pins connect, because
  // connecting is when both are negotiated. The first connection names no type and leaves it to
  // the proposals; the second asks for audio outright.
  explicit Chain(D_IMemAllocator* sink_allocator = nullptr) {
    sink.pin.offered = sink_allocator;
    source.out->proposals = {MakeType(kAudio)};
    for (D_CBaseFilter* filter : Filters()) filter->JoinFilterGraph(&graph, u"filter");
    EXPECT_EQ(source.out->Connect(middle.PinAt(0)->AsPin(), nullptr), S_OK);
    const AM_MEDIA_TYPE audio = MakeType(kAudio);
    EXPECT_EQ(middle.PinAt(1)->Connect(sink.pin.AsPin(), &audio), S_OK);
  }
  // Filters are stopped before their pins are disconnected, as an active filter's pins may refuse
  // to let go. Results are ignored because some tests have already disconnected a pin themselves.
  ~Chain() {
    for (D_CBaseFilter* filter : Filters()) filter->Stop();
    (void)source.out->Disconnect();  // Teardown; what the test checks is checked above.
    middle.PinAt(0)->Disconnect();
    middle.PinAt(1)->Disconnect();
    (void)sink.pin.Disconnect();  // Teardown; what the test checks is checked above.
    ReleaseMediaTypeContents(source.out->proposals[0]);
  }
  // Downstream first, so that when Run walks the list the sink is ready before the middle filter,
  // and the middle before the source.
  std::vector<D_CBaseFilter*> Filters() { return {&sink, &middle, &source}; }
  void Run() {
    // A failed ASSERT leaves this function but not the test that called it, which goes on with its
    // next line.
    for (D_CBaseFilter* filter : Filters()) ASSERT_EQ(filter->Run(0), S_OK);
  }
  /// 24 bytes of `fill`, lasting 1000 units from `start`, with media times start / 1000 and one more.
  HRESULT Send(uint8_t fill, REFERENCE_TIME start, Marks marks = {}) {
    // The checks are EXPECT and an explicit return, since a fatal assertion cannot be used in a
    // function that returns a value.
    D_IMediaSample* sample = nullptr;
    EXPECT_EQ(source.out->GetOutputBuffer(&sample, nullptr, nullptr, 0), S_OK);
    if (!sample) return E_FAIL;
    uint8_t* bytes = nullptr;
    sample->GetPointer(&bytes);
    std::memset(bytes, fill, 24);
    sample->SetActualDataLength(24);
    // With a start of 5000, the sample lasts until 6000 and its media times are 5 and 6. Media
    // times are set even when `timed` is false, so the two kinds can be told apart at the sink.
    REFERENCE_TIME stop = start + 1000;
    if (marks.timed) sample->SetTime(&start, &stop);
    sample->SetSyncPoint(marks.sync);
    sample->SetDiscontinuity(marks.discontinuity);
    sample->SetPreroll(marks.preroll);
    if (marks.type) sample->SetMediaType(marks.type);
    int64_t media_start = start / 1000, media_stop = media_start + 1;
    sample->SetMediaTime(&media_start, &media_stop);
    // Recorded for identity checks; the reference is given up below, so entries must not be used
    // as live samples.
    sent.push_back(sample);
    const HRESULT result = source.out->DeliverSample(sample);
    sample->Release();
    return result;
  }

  // Declared first and so destroyed last, after the filters that were given its address.
  QuietGraph graph;
  TwoPinFilter source{false, true};
  Middle middle;
  KeepingSink sink;
  std::vector<D_IMediaSample*> sent;
};

TEST(TransformFilter, DeclinedSamplesReportOneQualityChangeUntilThePauseThatRearmsIt) {
  Chain<CopyingTransform> chain;
  chain.Run();
  EXPECT_EQ(chain.Send(7, 0, {.sync = true}), S_OK);
  ASSERT_EQ(chain.sink.pin.received.size(), 1u);
  EXPECT_EQ(chain.sink.pin.received[0].data, std::vector<uint8_t>(24, 7));
  EXPECT_EQ(chain.sink.pin.received[0].start, 0);

  // From here each transform answers S_FALSE. The source still sees S_OK, and two declined samples
  // in a row raise one event between them.
  chain.middle.decline = true;
  EXPECT_EQ(chain.Send(8, 1000, {.sync = true}), S_OK) << "a declined sample is no error upstream";
  EXPECT_EQ(chain.Send(9, 2000, {.sync = true}), S_OK);
  EXPECT_EQ(chain.graph.Count(EC_QUALITY_CHANGE), 1);
  EXPECT_EQ(chain.sink.pin.received.size(), 1u);

  // The middle filter alone is paused and run again; the decline that follows raises a second
  // event, so the total goes from 1 to 2.
  ASSERT_EQ(chain.middle.Pause(), S_OK);
  ASSERT_EQ(chain.middle.Run(0), S_OK);
  EXPECT_EQ(chain.Send(10, 3000, {.sync = true}), S_OK);
  EXPECT_EQ(chain.graph.Count(EC_QUALITY_CHANGE), 2);
}

TEST(TransformFilter, WithItsInputUnconnectedAPauseEndsTheStreamOnceUntilAStop) {
  Chain<CopyingTransform> chain;
  (void)chain.source.out->Disconnect();  // Teardown; what the test checks is checked above.
  // Each end of a connection is disconnected by its own call; the source's end was released above.
  chain.middle.PinAt(0)->Disconnect();
  AM_MEDIA_TYPE type;
  InitMediaType(type);
  // The test filter itself would propose a type for position 0, so this answer comes from the
  // base, which has nothing to offer while the input is unconnected.
  EXPECT_EQ(chain.middle.PinAt(1)->ProposedMediaType(0, &type), VFW_S_NO_MORE_ITEMS);

  // With no upstream to end the stream, the pause out of the stopped state does it. Pausing again
  // from running leaves the count at 1, and after a Stop the next pause brings it to 2.
  ASSERT_EQ(chain.middle.Pause(), S_OK);
  EXPECT_EQ(chain.sink.pin.ends, 1);
  ASSERT_EQ(chain.middle.Run(0), S_OK);
  ASSERT_EQ(chain.middle.Pause(), S_OK);
  EXPECT_EQ(chain.sink.pin.ends, 1);
  ASSERT_EQ(chain.middle.Stop(), S_OK);
  ASSERT_EQ(chain.middle.Pause(), S_OK);
  EXPECT_EQ(chain.sink.pin.ends, 2);
}

TEST(TransformFilter, EachOutputBufferIsAskedForAndStampedFromItsInputOnEitherKindOfSample) {
  // The library's samples take the input's properties in one block, which leaves out the media times; plain
  // samples are set field by field, media times included.
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain samples" : "library samples");
    PlainAllocator allocator;
    Chain<CopyingTransform> chain{plain ? &allocator : nullptr};
    chain.Run();
    EXPECT_EQ(chain.Send(1, 5000, {.sync = true, .discontinuity = true}), S_OK);
    chain.middle.decline = true;
    EXPECT_EQ(chain.Send(2, 6000), S_OK);
    chain.middle.decline = false;
    EXPECT_EQ(chain.Send(3, 7000, {.timed = false}), S_OK);

    const auto& received = chain.sink.pin.received;
    // Three were sent and the second was declined, so index 1 holds the third sample, the one
    // without times.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].data, std::vector<uint8_t>(24, 1));
    EXPECT_TRUE(received[0].timed);
    EXPECT_EQ(received[0].start, 5000);
    EXPECT_EQ(received[0].stop, 6000);
    EXPECT_TRUE(received[0].sync);
    EXPECT_TRUE(received[0].discontinuity);
    EXPECT_EQ(received[0].media_timed, plain);
    if (plain) {
      EXPECT_EQ(received[0].media_start, 5);
      EXPECT_EQ(received[0].media_stop, 6);
    }
    EXPECT_FALSE(received[1].timed);
    EXPECT_FALSE(received[1].sync);
    EXPECT_FALSE(received[1].discontinuity);
    if (!plain) continue;

    // The buffer of a sync point is asked for with its times and no flags; the one after a declined sample
    // says so, and one for a sample without times and no sync point is asked for without times.
    ASSERT_EQ(allocator.taken.size(), 3u);
    // Bit 2 appears for input that is no sync point and bit 1 for the buffer after a declined
    // sample, so the third sample gets both.
    const struct {
      uint32_t flags;
      bool times;
    } asked[] = {{0, true}, {2, true}, {1 | 2, false}};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(allocator.taken[i]->asked_flags, asked[i].flags) << "buffer " << i;
      EXPECT_EQ(allocator.taken[i]->asked_start, asked[i].times) << "buffer " << i;
      EXPECT_EQ(allocator.taken[i]->asked_stop, asked[i].times) << "buffer " << i;
    }
  }
}

TEST(InPlaceFilter, PinsWithTwoAllocatorsCopyEverySampleAndDeliverOnlyWhatPasses) {
  AM_MEDIA_TYPE changed = MakeType(kAudio, GUID_NULL, kOtherFormat);
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "copies in plain samples" : "copies in library samples");
    PlainAllocator allocator;
    Chain<CountingInPlace> chain{plain ? &allocator : nullptr};
    // The graph agrees to reconnect but does nothing, so the pins keep separate allocators and
    // each sample has to be copied.
    ASSERT_FALSE(chain.middle.SharesOneAllocator());
    chain.Run();
    EXPECT_EQ(chain.Send(3, 5000, {.sync = true, .discontinuity = true, .preroll = true, .type = &changed}), S_OK);
    chain.middle.pass = false;
    // The in-place filter hands S_FALSE back to the source, where the copying filter answers S_OK
    // for a declined sample.
    EXPECT_EQ(chain.Send(4, 6000), S_FALSE) << "what the transform declines comes back unchanged";
    chain.middle.pass = true;
    EXPECT_EQ(chain.Send(5, 7000), S_OK);

    ASSERT_EQ(chain.middle.seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NE(chain.middle.seen[i], chain.sent[i]) << "sample " << i << " is a copy";
    if (plain) {
      ASSERT_EQ(allocator.taken.size(), 3u);
      EXPECT_EQ(chain.middle.seen[0], allocator.taken[0].get());
    }
    ASSERT_EQ(chain.sink.pin.received.size(), 2u);
    const auto& first = chain.sink.pin.received[0];
    EXPECT_EQ(first.data, std::vector<uint8_t>(24, 3));
    EXPECT_TRUE(first.timed);
    EXPECT_EQ(first.start, 5000);
    EXPECT_EQ(first.stop, 6000);
    EXPECT_TRUE(first.sync);
    EXPECT_TRUE(first.discontinuity);
    EXPECT_TRUE(first.preroll);
    EXPECT_EQ(first.type_format, kOtherFormat);
    // The in-place copy carries media times on both kinds of sample, unlike the copying filter's
    // output on library samples.
    EXPECT_TRUE(first.media_timed);
    EXPECT_EQ(first.media_start, 5);
    EXPECT_EQ(first.media_stop, 6);
    const auto& last = chain.sink.pin.received[1];
    EXPECT_EQ(last.data, std::vector<uint8_t>(24, 5));
    EXPECT_EQ(last.start, 7000);
    EXPECT_FALSE(last.sync);
    EXPECT_FALSE(last.discontinuity);
    EXPECT_FALSE(last.preroll);
    // The type attached to the first sample belongs to that sample and does not reappear on a
    // later one.
    EXPECT_EQ(last.type_format, GUID_NULL);
  }
}

TEST(InPlaceFilter, ASampleLargerThanTheBufferOfItsCopyIsRefusedNotCopied) {
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain copy" : "library copy");
    PlainAllocator allocator;
    Chain<CountingInPlace> chain{plain ? &allocator : nullptr};
    chain.Run();
    // An upstream filter may deliver buffers of its own, larger than the ones it agreed on.
    HRESULT made = S_OK;
    D_CMemAllocator large{nullptr, &made};
    ALLOCATOR_PROPERTIES size{1, 256, 1, 0}, granted{};
    ASSERT_EQ(large.SetProperties(&size, &granted), S_OK);
    // An allocator hands out buffers only once committed.
    ASSERT_EQ(large.Commit(), S_OK);
    D_IMediaSample* sample = nullptr;
    ASSERT_EQ(large.GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(sample->SetActualDataLength(200), S_OK);
    // The 200 bytes do not fit the copy's buffer, and the refusal comes before either the
    // transform or the sink sees anything.
    EXPECT_EQ(chain.source.out->DeliverSample(sample), E_UNEXPECTED);
    EXPECT_TRUE(chain.middle.seen.empty());
    EXPECT_TRUE(chain.sink.pin.received.empty());
    // The sample must go back before its allocator `large` leaves scope at the end of the round.
    sample->Release();
    (void)large.Decommit();  // Teardown; what the test checks is checked above.
  }
}

TEST(TransformFilters, ASampleOfAnotherStreamPassesUntouched) {
  Chain<CopyingTransform> transform;
  Chain<CountingInPlace> in_place;
  transform.Run();
  in_place.Run();
  const auto send_other_stream = [](auto& chain) {
    D_IMediaSample* sample = nullptr;
    EXPECT_EQ(chain.source.out->GetOutputBuffer(&sample, nullptr, nullptr, 0), S_OK);
    AM_SAMPLE2_PROPERTIES p{};
    // The cast relies on the source's samples being of the library's own class.
    auto* sample2 = static_cast<D_CMediaSample*>(sample);
    sample2->GetProperties(sizeof p, reinterpret_cast<uint8_t*>(&p));
    p.dwStreamId = 1;
    // The block is cut off just before the media type pointer, so the changed stream id is written
    // back while the type and buffer fields behind it are left alone.
    p.cbData = static_cast<uint32_t>(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType));
    EXPECT_EQ(sample2->SetProperties(p.cbData, reinterpret_cast<const uint8_t*>(&p)), S_OK);
    const HRESULT result = chain.source.out->DeliverSample(sample);
    sample->Release();
    // The pointer is returned after its reference was released; callers compare it and nothing
    // more.
    return std::pair{result, sample};
  };
  const auto [transformed, transform_sample] = send_other_stream(transform);
  EXPECT_EQ(transformed, S_OK);
  ASSERT_EQ(transform.sink.pin.received.size(), 1u);
  EXPECT_EQ(transform.sink.pin.received[0].sample, transform_sample) << "not a new output sample";
  const auto [passed, in_place_sample] = send_other_stream(in_place);
  EXPECT_EQ(passed, S_OK);
  EXPECT_TRUE(in_place.middle.seen.empty()) << "not shown to the transform";
  ASSERT_EQ(in_place.sink.pin.received.size(), 1u);
  EXPECT_EQ(in_place.sink.pin.received[0].sample, in_place_sample) << "not a copy";
}

/// An in-place filter that writes into its buffers.
class WritingInPlace final : public D_CTransInPlaceFilter {
 public:
  WritingInPlace() : D_CTransInPlaceFilter(nullptr, kTestClass, true) {}
  HRESULT AcceptInputType(const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT TransformInPlace(D_IMediaSample*) override { return S_OK; }
};

TEST(InPlaceFilter, AReadOnlyAllocatorIsSharedOnlyByAFilterThatLeavesTheDataAlone) {
  // Outside the three blocks, so it outlives each chain that is given it.
  PlainAllocator upstream;
  upstream.properties = {3, 48, 1, 0};
  {
    Chain<CountingInPlace> chain;
    auto* input = static_cast<D_CTransInPlaceInputPin*>(chain.middle.PinAt(0));
    // The second argument marks the allocator as read-only; 0 further down offers one as writable.
    ASSERT_EQ(input->NotifyAllocator(&upstream, 1), S_OK);
    EXPECT_TRUE(chain.middle.SharesOneAllocator());
    EXPECT_EQ(chain.sink.pin.Allocator(), &upstream) << "passed on as it came";
  }
  {
    Chain<WritingInPlace> chain;
    auto* input = static_cast<D_CTransInPlaceInputPin*>(chain.middle.PinAt(0));
    auto* output = static_cast<D_CTransformOutputPin*>(chain.middle.PinAt(1));
    D_IMemAllocator* own = output->Allocator();
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(input->NotifyAllocator(&upstream, 1), S_OK);
    EXPECT_EQ(output->Allocator(), own) << "the output keeps an allocator of its own";
    EXPECT_EQ(chain.sink.pin.Allocator(), own);
    EXPECT_EQ(input->Allocator(), &upstream);
    ALLOCATOR_PROPERTIES properties{};
    own->GetProperties(&properties);
    EXPECT_EQ(properties.cBuffers, 3) << "sized as the upstream allocator";
    EXPECT_EQ(properties.cbBuffer, 48);

    // Shared while writable; offered read-only again, the one allocator cannot serve both sides.
    ASSERT_EQ(input->NotifyAllocator(own, 0), S_OK);
    EXPECT_TRUE(chain.middle.SharesOneAllocator());
    EXPECT_EQ(input->NotifyAllocator(own, 1), E_FAIL);
  }
  {
    Chain<CountingInPlace> chain;
    auto* input = static_cast<D_CTransInPlaceInputPin*>(chain.middle.PinAt(0));
    D_IMemAllocator* given = nullptr;
    ASSERT_EQ(input->GetAllocator(&given), S_OK);
    EXPECT_EQ(given, chain.sink.pin.Allocator()) << "the downstream allocator, offered upstream";
    EXPECT_EQ(static_cast<D_CTransformOutputPin*>(chain.middle.PinAt(1))->Allocator(), given);
    given->Release();
  }
}

// The id string is allocated for the caller, so it is copied and then freed. The placeholder makes
// a failed query show up as a mismatch rather than a crash.
std::u16string IdOf(D_CBasePin* pin) {
  char16_t* id = nullptr;
  if (Failed(pin->QueryId(&id)) || !id) return u"(none)";
  std::u16string copy{id};
  TaskMemFree(id);
  return copy;
}

TEST(TransformFilters, PinsAreFoundByTheirFixedIdsWhateverTheirNames) {
  CopyingTransform transform;
  CountingInPlace in_place;
  const struct {
    D_CTransformFilter* filter;
    const char16_t* input_name;
    const char16_t* output_name;
  } cases[] = {{&transform, u"XForm In", u"XForm Out"}, {&in_place, u"Input", u"Output"}};
  for (const auto& c : cases) {
    // Narrows the first five characters for the trace, giving \"XForm\" or \"Input\"; both names
    // are plain ASCII and long enough.
    SCOPED_TRACE(std::string(c.input_name, c.input_name + 5));
    D_CBasePin* input = c.filter->PinAt(0);
    D_CBasePin* output = c.filter->PinAt(1);
    ASSERT_TRUE(input && output);
    EXPECT_EQ(c.filter->PinAt(2), nullptr);
    EXPECT_EQ(std::u16string(input->Name()), c.input_name);
    EXPECT_EQ(std::u16string(output->Name()), c.output_name);
    EXPECT_EQ(IdOf(input), u"In");
    EXPECT_EQ(IdOf(output), u"Out");
    // Starts as a real pin, so the null check after the failed search proves that FindPin cleared
    // it.
    D_IPin* found = input->AsPin();
    EXPECT_EQ(c.filter->FindPin(c.input_name, &found), VFW_E_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
    ASSERT_EQ(c.filter->FindPin(u"Out", &found), S_OK);
    EXPECT_EQ(found, output->AsPin());
    found->Release();
  }
}

TEST(TransformFilter, EachPinRefusesWhatItsSideNeverReceivesAndAFlushPassesThrough) {
  Chain<CopyingTransform> chain;
  D_CBasePin* input = chain.middle.PinAt(0);
  D_CBasePin* output = chain.middle.PinAt(1);
  AM_MEDIA_TYPE type;
  InitMediaType(type);
  EXPECT_EQ(input->ProposedMediaType(0, &type), E_UNEXPECTED) << "an input proposes nothing";
  EXPECT_EQ(output->EndOfStream(), E_UNEXPECTED);
  EXPECT_EQ(output->BeginFlush(), E_UNEXPECTED);
  EXPECT_EQ(output->EndFlush(), E_UNEXPECTED);
  EXPECT_EQ(input->EndOfStream(), VFW_E_WRONG_STATE) << "stopped";
  chain.Run();
  EXPECT_EQ(input->EndOfStream(), S_OK);
  EXPECT_EQ(chain.sink.pin.ends, 1);
  ASSERT_EQ(input->BeginFlush(), S_OK);
  EXPECT_EQ(chain.Send(1, 0), S_FALSE) << "dropped while flushing";
  ASSERT_EQ(input->EndFlush(), S_OK);
  EXPECT_EQ(chain.Send(2, 0), S_OK);
  // Were the sink still flushing it would have refused the second sample as well, and the count
  // would be 0.
  ASSERT_EQ(chain.sink.pin.received.size(), 1u) << "the flush reached the sink and ended there too";
  for (D_CBaseFilter* filter : chain.Filters()) filter->Stop();
  // The middle filter's input stays connected; the errors below come from its output having no
  // peer to pass the calls to.
  ASSERT_EQ(output->Disconnect(), S_OK);
  (void)chain.sink.pin.Disconnect();  // Teardown; what the test checks is checked above.
  EXPECT_EQ(input->EndOfStream(), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(input->BeginFlush(), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(chain.sink.pin.ends, 1);
}

TEST(TransformFilter, AFlushEndsOnTheInputEvenWhenTheDownstreamPeerRefusesItsEnd) {
  Chain<CopyingTransform> chain;
  D_CBasePin* input = chain.middle.PinAt(0);
  chain.Run();
  ASSERT_EQ(input->BeginFlush(), S_OK);
  chain.sink.pin.end_flush_result = E_FAIL;
  EXPECT_EQ(input->EndFlush(), E_FAIL) << "the peer's refusal is reported";
  EXPECT_EQ(chain.Send(1, 0), S_OK) << "the input no longer drops samples as if flushing";
  EXPECT_EQ(chain.sink.pin.received.size(), 1u);
}

TEST(TransformFilter, TheOutputPinPassesOnTheFailureToMakeItsSeekingPassThrough) {
  // The system has no seeking pass-through object to delegate to; the pin says so and still answers the rest.
  CopyingTransform transform;
  D_CBasePin* output = transform.PinAt(1);
  for (const IID& iid : {IID_IMediaSeeking, IID_IMediaPosition}) {
    // Starts non-null, so that a failed query has to clear it to pass.
    void* asked = &transform;
    EXPECT_EQ(output->QueryInterface(iid, &asked), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(asked, nullptr);
  }
  void* pin = nullptr;
  ASSERT_EQ(output->QueryInterface(IID_IPin, &pin), S_OK);
  static_cast<D_IPin*>(pin)->Release();
}

/// Takes the quality notices an input pin passes upstream.
struct QualityTaker final : D_IQualityControl {
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT Notify(D_IBaseFilter* from, Quality quality) override {
    sender = from;
    late = quality.Late;
    // An error that the filter's own answers, S_FALSE and S_OK, cannot be mistaken for; seeing it
    // at the output pin shows that the notice reached this object.
    return VFW_E_RUNTIME_ERROR;
  }
  HRESULT SetSink(D_IQualityControl*) override { return S_OK; }
  D_IBaseFilter* sender = nullptr;
  REFERENCE_TIME late = 0;
};

TEST(TransformFilter, AQualityNoticeTheFilterDoesNotHandleGoesUpstreamFromItsInput) {
  CopyingTransform transform;
  QualityTaker upstream;
  ASSERT_EQ(transform.PinAt(0)->SetSink(&upstream), S_OK);
  Quality quality{};
  quality.Late = 4000;
  EXPECT_EQ(transform.PinAt(1)->Notify(nullptr, quality), VFW_E_RUNTIME_ERROR) << "upstream's answer";
  // The notice was given a null sender, so the address seen upstream was filled in by the filter.
  EXPECT_EQ(upstream.sender, transform.AsBaseFilter());
  EXPECT_EQ(upstream.late, 4000);
  // Cleared so that a null afterwards proves no second notice arrived.
  upstream.sender = nullptr;
  transform.quality_answer = S_OK;
  EXPECT_EQ(transform.PinAt(1)->Notify(nullptr, quality), S_OK);
  EXPECT_EQ(upstream.sender, nullptr) << "handled by the filter";
}

}  // namespace
}  // namespace ReZev::test
