/*
 * Drives small source, sink and pass-through filters through the base classes and checks result
 * codes, counters and reference counts. Most tests connect an output pin to an input pin, change
 * the state of the filter that receives, and then read the counters its pin keeps. Connections are
 * changed while the filters are stopped, and both ends are disconnected, since each pin holds its
 * own half of the connection. The hand-written clocks, samples and owners live on the stack, so
 * their Release does not delete them. The mapper lives on the heap and does delete itself.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <thread>

#include "filter_fixture.h"

namespace ReZev::test {
namespace {

struct Graph {
  // Video comes first, so a search through the proposals has to get past a refused type before it
  // reaches the audio one.
  Graph() { source.out->proposals = {MakeType(kVideo), MakeType(kAudio, kPcm)}; }
  // Stopping comes before disconnecting because an active filter answers Disconnect with
  // VFW_E_NOT_STOPPED. Results are dropped, as a test may already have stopped or disconnected
  // either side.
  ~Graph() {
    // Teardown; what the test checks is checked above.
    (void)sink.Stop();
    (void)source.Stop();
    (void)source.out->Disconnect();
    (void)sink.in->Disconnect();
    // The vector frees the structs but not the format blocks they may point at, so those are
    // released by hand.
    for (auto& type : source.out->proposals) ReleaseMediaTypeContents(type);
  }
  TwoPinFilter source{false, true};
  TwoPinFilter sink{true, false};
};

// a and b borrow format blocks from the stack and must not be released. The duplicate owns its
// block, so it is the one type released here.
TEST(MediaTypes, MaskWildcardAndEqualityCompareOnlyTheirFields) {
  uint8_t block_a[3] = {1, 2, 3}, block_b[3] = {1, 2, 4};
  AM_MEDIA_TYPE a = MakeType(kAudio, kPcm), b = MakeType(kAudio, kPcm);
  a.cbFormat = b.cbFormat = 3;
  a.pbFormat = block_a;
  b.pbFormat = block_a;
  b.lSampleSize = 99;
  b.bFixedSizeSamples = 0;
  EXPECT_TRUE(MediaTypesEqual(a, b));  // Sample size and flags are not compared.
  // Both blocks are three bytes long and differ in the last byte, so a comparison by length alone
  // would still call the types equal.
  b.pbFormat = block_b;
  EXPECT_FALSE(MediaTypesEqual(a, b));

  AM_MEDIA_TYPE any;
  InitMediaType(any);
  any.formattype = GUID_NULL;
  EXPECT_TRUE(MatchesMediaTypeMask(b, any));
  // The null subtype matches kPcm, but a mask that names a format also has its block compared: {1,
  // 2, 3} in a matches, {1, 2, 4} in b does not.
  AM_MEDIA_TYPE format_mask = MakeType(kAudio, GUID_NULL, kFormat);
  format_mask.cbFormat = 3;
  format_mask.pbFormat = block_a;
  EXPECT_TRUE(MatchesMediaTypeMask(a, format_mask));
  EXPECT_FALSE(MatchesMediaTypeMask(b, format_mask));

  // A null subtype alone does not make a type a wildcard. A null major type or a null format type
  // does, even when the other fields are set.
  EXPECT_FALSE(IsMediaTypeWildcard(MakeType(kAudio, GUID_NULL)));
  EXPECT_TRUE(IsMediaTypeWildcard(MakeType(GUID_NULL, kPcm)));
  EXPECT_TRUE(IsMediaTypeWildcard(MakeType(kAudio, kPcm, GUID_NULL)));

  AM_MEDIA_TYPE copy;
  ASSERT_EQ(DuplicateMediaType(copy, a), S_OK);
  // A different address with equal contents shows that the block was copied, not shared, so
  // releasing the copy leaves block_a alone.
  EXPECT_NE(copy.pbFormat, a.pbFormat);
  EXPECT_TRUE(MediaTypesEqual(copy, a));
  ReleaseMediaTypeContents(copy);
  EXPECT_EQ(copy.cbFormat, 0u);
  EXPECT_EQ(copy.pbFormat, nullptr);
}

TEST(FilterObject, ReleasesNeverDestroyAndTheOwnerDeletes) {
  // The count covers objects outside this test too, so the checks compare against a starting value
  // instead of zero.
  const int32_t before = LiveObjectCount();
  auto* filter = new (std::nothrow) TwoPinFilter(true, false);
  EXPECT_EQ(LiveObjectCount(), before + 2);  // The filter and its pin.
  for (int i = 0; i < 3; ++i) filter->AddRef();
  // Four releases against three AddRefs give back one more reference than was added. The calls on
  // filter below rely on Release not destroying it even then.
  for (int i = 0; i < 4; ++i) filter->Release();
  void* unknown = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, filter->OwnUnknown());
  void* pin_part = nullptr;
  EXPECT_EQ(filter->QueryInterface(IID_IPin, &pin_part), E_NOINTERFACE);
  EXPECT_EQ(pin_part, nullptr);
  // Deleting the filter deletes its pin as well, which brings the count down by two.
  delete filter;
  EXPECT_EQ(LiveObjectCount(), before);
}

// A null type asks for a search through the proposals, a type with null fields narrows that
// search, and a fully specified type is the sole candidate.
TEST(PinConnection, WildcardSearchesBothListsAndAFullTypeTriesOnlyItself) {
  Graph graph;
  D_IPin* in = graph.sink.in->AsPin();
  // The sink takes audio only: the video proposal is refused and the audio one is chosen.
  ASSERT_EQ(graph.source.out->Connect(in, nullptr), S_OK);
  EXPECT_EQ(graph.source.out->ConnectionType().majortype, kAudio);
  EXPECT_EQ(graph.sink.in->ConnectionType().subtype, kPcm);
  EXPECT_EQ(graph.source.out->Connect(in, nullptr), VFW_E_ALREADY_CONNECTED);
  // Disconnecting one pin leaves the other connected, so both calls are needed before the pair can
  // be connected again.
  ASSERT_EQ(graph.source.out->Disconnect(), S_OK);
  ASSERT_EQ(graph.sink.in->Disconnect(), S_OK);
  EXPECT_FALSE(graph.source.out->IsConnected());

  const AM_MEDIA_TYPE video = MakeType(kVideo, kPcm);
  // The audio proposal would have been accepted, but a full type switches the search off. The
  // error therefore names the refused type instead of reporting an exhausted list.
  EXPECT_EQ(graph.source.out->Connect(in, &video), VFW_E_TYPE_NOT_ACCEPTED);
  // The mask's major type rules out the video proposal, while its null subtype and format let the
  // audio proposal with kPcm through.
  const AM_MEDIA_TYPE audio_mask = MakeType(kAudio, GUID_NULL, GUID_NULL);
  EXPECT_EQ(graph.source.out->Connect(in, &audio_mask), S_OK);

  graph.sink.in->accepted_major = kFormat;  // Nothing proposed is taken now.
  ASSERT_EQ(graph.source.out->Disconnect(), S_OK);
  ASSERT_EQ(graph.sink.in->Disconnect(), S_OK);
  EXPECT_EQ(graph.source.out->Connect(in, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  EXPECT_FALSE(graph.source.out->IsConnected());
  // An attempt that fails must leave no allocator behind on the output pin.
  EXPECT_EQ(graph.source.out->Allocator(), nullptr);

  AM_MEDIA_TYPE unconnected;
  // The failing call still fills the caller's struct with defaults, so it can be read or released
  // afterwards.
  EXPECT_EQ(graph.sink.in->ConnectionMediaType(&unconnected), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(unconnected.lSampleSize, 1u);
  EXPECT_EQ(unconnected.bFixedSizeSamples, 1);
}

TEST(PinConnection, AnActiveFilterRefusesConnectAndDisconnect) {
  Graph graph;
  ASSERT_EQ(graph.source.out->Connect(graph.sink.in->AsPin(), nullptr), S_OK);
  ASSERT_EQ(graph.sink.Run(0), S_OK);
  EXPECT_EQ(graph.sink.in->Disconnect(), VFW_E_NOT_STOPPED);
  graph.sink.in->SetMayReconnectWhileActive(true);
  EXPECT_EQ(graph.sink.in->Disconnect(), VFW_E_NOT_STOPPED);  // The flag plays no part here.
  TwoPinFilter other{false, true};
  // The offered type is the audio one this pin accepts, so the refusal comes from the connection
  // it already has, not from the type or the running state.
  EXPECT_EQ(graph.sink.in->ReceiveConnection(other.out->AsPin(), &graph.source.out->proposals[1]),
            VFW_E_ALREADY_CONNECTED);
  ASSERT_EQ(graph.sink.Stop(), S_OK);

  TwoPinFilter lone{true, false};
  ASSERT_EQ(lone.Run(0), S_OK);
  // Neither pin proposes a type yet, so nothing is offered to the running input and the search
  // ends with its general error.
  EXPECT_EQ(other.out->Connect(lone.in->AsPin(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  other.out->proposals = {MakeType(kAudio)};
  // The running input refuses the proposal with a specific failure, which the search reports.
  EXPECT_EQ(other.out->Connect(lone.in->AsPin(), nullptr), VFW_E_NOT_STOPPED);
  ASSERT_EQ(lone.Stop(), S_OK);
  // The same call succeeds once the filter is stopped, which shows that the state alone caused the
  // refusal above.
  EXPECT_EQ(other.out->Connect(lone.in->AsPin(), nullptr), S_OK);
  ASSERT_EQ(other.out->Disconnect(), S_OK);
  ASSERT_EQ(lone.in->Disconnect(), S_OK);
}

TEST(FilterState, RunPassesThroughPauseAndAFailedActivateStaysStopped) {
  Graph graph;
  ASSERT_EQ(graph.source.out->Connect(graph.sink.in->AsPin(), nullptr), S_OK);
  ASSERT_EQ(graph.sink.Run(5), S_OK);
  // Run on a stopped filter goes through Pause, which activates the pin, and then starts it: one
  // activation and one run for a single call.
  EXPECT_EQ(graph.sink.in->activations, 1);
  EXPECT_EQ(graph.sink.in->runs, 1);
  EXPECT_EQ(graph.sink.State(), State_Running);
  EXPECT_EQ(graph.sink.StartTime(), 5);
  ASSERT_EQ(graph.sink.Stop(), S_OK);

  // Activation fails before the pin is started, so Run returns the pin's own error and the filter
  // does not move on to paused or running.
  graph.sink.in->activate_result = E_FAIL;
  EXPECT_EQ(graph.sink.Run(0), E_FAIL);
  EXPECT_EQ(graph.sink.State(), State_Stopped);

  FILTER_STATE state{};
  EXPECT_EQ(graph.sink.GetState(0, nullptr), E_POINTER);
  EXPECT_EQ(graph.sink.GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
}

TEST(FilterState, APinThatCouldNotBeMadeIsPassedOverByEveryWalkOverThePins) {
  Graph graph;
  TwoPinFilter middle{true, true};
  middle.out->proposals = {MakeType(kAudio)};
  // With both real pins present, PinCount is now 3 and PinAt(2) returns null, so a walk over the
  // pins has to check the pointer before using it.
  middle.AddExtraPin(nullptr);
  ASSERT_EQ(graph.source.out->Connect(middle.in->AsPin(), nullptr), S_OK);
  ASSERT_EQ(middle.out->Connect(graph.sink.in->AsPin(), nullptr), S_OK);
  graph.sink.in->can_block = S_FALSE;
  // The question travels from the input pin through the filter's connected output to the sink's
  // preset answer, passing the null entry on the way.
  EXPECT_EQ(middle.in->ReceiveCanBlock(), S_FALSE);
  EXPECT_EQ(middle.Run(0), S_OK);
  EXPECT_EQ(middle.State(), State_Running);
  EXPECT_EQ(middle.Pause(), S_OK);
  EXPECT_EQ(middle.Stop(), S_OK);
  EXPECT_EQ(middle.State(), State_Stopped);
  D_IPin* pin = nullptr;
  // No name matches, so the search covers the whole pin list, the null entry included, before it
  // gives up.
  EXPECT_EQ(middle.FindPin(u"Missing", &pin), VFW_E_NOT_FOUND);
  EXPECT_EQ(pin, nullptr);
  // middle is declared after graph and destroyed before it. Disconnecting here keeps the teardown
  // of graph from reaching pins that no longer exist.
  ASSERT_EQ(middle.out->Disconnect(), S_OK);
  ASSERT_EQ(graph.sink.in->Disconnect(), S_OK);
  ASSERT_EQ(graph.source.out->Disconnect(), S_OK);
  ASSERT_EQ(middle.in->Disconnect(), S_OK);
  // Graph releases the proposals of its own source only, so this one is released here.
  ReleaseMediaTypeContents(middle.out->proposals[0]);
}

TEST(FilterState, ReceiveAnswersTheStreamingState) {
  Graph graph;
  ASSERT_EQ(graph.source.out->Connect(graph.sink.in->AsPin(), nullptr), S_OK);
  D_IMemAllocator* allocator = graph.source.out->Allocator();
  ASSERT_NE(allocator, nullptr);
  // The source filter is not started in this test, so its pin does not commit the allocator.
  // GetBuffer needs that done first.
  ASSERT_EQ(allocator->Commit(), S_OK);
  D_IMediaSample* sample = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);

  // Connected but stopped is an error. During a flush the same call gives S_FALSE instead, which
  // tells the sender to stop without reporting a failure.
  EXPECT_EQ(graph.sink.in->Receive(sample), VFW_E_WRONG_STATE);
  ASSERT_EQ(graph.sink.Pause(), S_OK);
  EXPECT_EQ(graph.sink.in->Receive(sample), S_OK);
  EXPECT_TRUE(Succeeded(graph.sink.in->BeginFlush()));
  EXPECT_EQ(graph.sink.in->Receive(sample), S_FALSE);
  EXPECT_TRUE(Succeeded(graph.sink.in->EndFlush()));

  // A sample that changes to a type the pin refuses stops the stream with one error.
  EventLog log;
  // log is destroyed before graph, so the sink has to leave this filter graph again at the end of
  // the test.
  EXPECT_TRUE(Succeeded(graph.sink.JoinFilterGraph(&log, u"sink")));
  const AM_MEDIA_TYPE video = MakeType(kVideo);
  sample->SetMediaType(&video);
  EXPECT_EQ(graph.sink.in->Receive(sample), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(graph.sink.in->ends, 1);
  EXPECT_EQ(log.Count(EC_ERRORABORT), 1);
  sample->SetMediaType(nullptr);
  // Removing the bad type does not revive the stream. The pin keeps refusing samples until
  // EndFlush clears the error.
  EXPECT_EQ(graph.sink.in->Receive(sample), VFW_E_RUNTIME_ERROR);
  EXPECT_TRUE(Succeeded(graph.sink.in->EndFlush()));
  EXPECT_EQ(graph.sink.in->Receive(sample), S_OK);
  // The two counted samples are the one taken after Pause and the one after the last EndFlush. The
  // flushed and failed calls returned something other than S_OK.
  EXPECT_EQ(graph.sink.in->received, 2);
  // The buffer goes back before the allocator is decommitted, so no sample is outstanding at that
  // point.
  sample->Release();
  (void)graph.sink.Stop();  // Teardown; what the test checks is checked above.
  allocator->Decommit();
  (void)graph.sink.JoinFilterGraph(nullptr, nullptr);  // Teardown; what the test checks is checked above.
}

/// Counts the references an owner object is given.
struct CountedOwner final : D_IUnknown {
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++references); }
  uint32_t Release() override { return static_cast<uint32_t>(--references); }
  // Starts at zero, with no reference for the creator, so the value is exactly what others hold. A
  // surplus Release would show as a negative number.
  int references = 0;
};

/// A sample that answers only the plain sample interface, as the graph's own samples do.
class PlainSample final : public D_IMediaSample {
 public:
  // With no richer interface on offer, the pin has to collect the sample's properties through the
  // single getters below.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IMediaSample || iid == IID_IUnknown) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT GetPointer(uint8_t** out) override {
    *out = bytes;
    return S_OK;
  }
  int32_t GetSize() override { return sizeof(bytes); }
  HRESULT GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
  HRESULT SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
  // Reported to the pin as a splice point, while the missing time in GetTime leaves the time flags
  // unset.
  HRESULT IsSyncPoint() override { return S_OK; }
  HRESULT SetSyncPoint(int32_t) override { return S_OK; }
  HRESULT IsPreroll() override { return S_FALSE; }
  HRESULT SetPreroll(int32_t) override { return S_OK; }
  int32_t GetActualDataLength() override { return 3; }
  HRESULT SetActualDataLength(int32_t) override { return S_OK; }
  // The caller receives its own copy and must free it. Copying the type also takes a reference on
  // its pUnk, which is how the test can see how long the copy lives.
  HRESULT GetMediaType(AM_MEDIA_TYPE** out) override {
    *out = has_type ? NewMediaTypeCopy(type) : nullptr;
    return *out ? S_OK : S_FALSE;
  }
  HRESULT SetMediaType(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT IsDiscontinuity() override { return S_FALSE; }
  HRESULT SetDiscontinuity(int32_t) override { return S_OK; }
  HRESULT GetMediaTime(int64_t*, int64_t*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
  HRESULT SetMediaTime(int64_t*, int64_t*) override { return S_OK; }

  uint8_t bytes[8] = {};
  bool has_type = false;
  AM_MEDIA_TYPE type = MakeType(kAudio);
};

TEST(InputPin, APlainSamplesNewTypeLastsUntilTheNextSampleAndBatchesStopAtARefusal) {
  CountedOwner owner;
  {
    // The inner scope ends the pin before owner is checked for the last time.
    TwoPinFilter sink{true, false};
    ASSERT_EQ(sink.Pause(), S_OK);
    PlainSample changed, plain, refused;
    changed.has_type = true;
    changed.type.pUnk = &owner;
    ASSERT_EQ(sink.in->Receive(&changed), S_OK);
    const AM_SAMPLE2_PROPERTIES& p = sink.in->SampleProperties();
    // The splice flag comes from IsSyncPoint and the type flag from the attached type. An exact
    // comparison also proves that no time flag slipped in.
    EXPECT_EQ(p.dwSampleFlags, AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_TYPECHANGED);
    ASSERT_NE(p.pMediaType, nullptr);
    EXPECT_EQ(p.pMediaType->majortype, kAudio);
    EXPECT_EQ(p.lActual, 3);
    EXPECT_EQ(owner.references, 1) << "the pin holds the sample's copy of its type";
    ASSERT_EQ(sink.in->Receive(&plain), S_OK);
    EXPECT_EQ(owner.references, 0) << "the copy goes with the next sample";
    EXPECT_EQ(sink.in->SampleProperties().pMediaType, nullptr);

    refused.has_type = true;
    refused.type = MakeType(kVideo);
    D_IMediaSample* batch[] = {&plain, &refused, &plain};
    int32_t done = -1;
    EXPECT_EQ(sink.in->ReceiveMultiple(nullptr, 1, &done), E_POINTER);
    // An empty batch is a success that still writes the count, replacing the -1 set above.
    EXPECT_EQ(sink.in->ReceiveMultiple(batch, 0, &done), S_OK);
    EXPECT_EQ(done, 0);
    // The first sample is taken, the second is refused, and the third is not delivered. done
    // therefore counts the samples accepted before the failure, not the index after it.
    EXPECT_EQ(sink.in->ReceiveMultiple(batch, 3, &done), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(done, 1);
    // One for changed, one for plain on its own, and one for the first entry of the batch.
    EXPECT_EQ(sink.in->received, 3);

    // The refused type left the pin in its error state, which has to be cleared before it takes
    // another sample.
    EXPECT_TRUE(Succeeded(sink.in->EndFlush()));
    ASSERT_EQ(sink.in->Receive(&changed), S_OK);
    EXPECT_EQ(owner.references, 1);
    (void)sink.Stop();  // Teardown; what the test checks is checked above.
  }
  EXPECT_EQ(owner.references, 0) << "a pin that ends frees the copy it held";
}

/// Records the quality notices it is sent.
struct QualitySink final : D_IQualityControl {
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  // Returns S_FALSE, unlike the S_OK of the connected peer, so the result alone tells the test
  // which of the two got the notice.
  HRESULT Notify(D_IBaseFilter* from, Quality) override {
    sender = from;
    return S_FALSE;
  }
  HRESULT SetSink(D_IQualityControl*) override { return S_OK; }
  D_IBaseFilter* sender = nullptr;
};

TEST(InputPin, CanBlockFollowsTheConnectedOutputsAndQualityGoesToTheSinkOrThePeer) {
  Graph graph;
  TwoPinFilter middle{true, true};
  middle.out->proposals = {MakeType(kAudio)};
  EXPECT_EQ(graph.sink.in->ReceiveCanBlock(), S_OK) << "a pin of a filter without outputs may block";
  EXPECT_EQ(middle.in->ReceiveCanBlock(), S_OK) << "no connected output";
  ASSERT_EQ(middle.out->Connect(graph.sink.in->AsPin(), nullptr), S_OK);
  // Only a clear S_FALSE from downstream means the pin will not block. A failure such as E_FAIL
  // counts as unknown and is answered with S_OK, the cautious reply.
  const struct { HRESULT downstream, expected; } cases[] = {{S_FALSE, S_FALSE}, {S_OK, S_OK}, {E_FAIL, S_OK}};
  for (const auto& c : cases) {
    graph.sink.in->can_block = c.downstream;
    EXPECT_EQ(middle.in->ReceiveCanBlock(), c.expected) << c.downstream;
  }

  const Quality notice{Famine, 900, 10, 20};
  // With neither a sink nor a connected peer there is nobody to tell.
  EXPECT_EQ(middle.in->ForwardQualityNotice(notice), VFW_E_NOT_FOUND);
  ASSERT_EQ(graph.source.out->Connect(middle.in->AsPin(), nullptr), S_OK);
  EXPECT_EQ(middle.in->ForwardQualityNotice(notice), S_OK) << "the upstream pin's quality control answers";
  QualitySink sink;
  // A sink that was set takes priority over the connected peer, which stays connected here.
  EXPECT_TRUE(Succeeded(middle.in->SetSink(&sink)));
  EXPECT_EQ(middle.in->ForwardQualityNotice(notice), S_FALSE);
  EXPECT_EQ(sink.sender, middle.AsBaseFilter());

  ASSERT_EQ(middle.out->Disconnect(), S_OK);
  ASSERT_EQ(graph.sink.in->Disconnect(), S_OK);
  ASSERT_EQ(graph.source.out->Disconnect(), S_OK);
  ASSERT_EQ(middle.in->Disconnect(), S_OK);
}

/// A clock the test sets by hand.
struct HandClock final : D_IReferenceClock {
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++references); }
  uint32_t Release() override { return static_cast<uint32_t>(--references); }
  // The time is written even when the call reports a failure, so the caller has to go by the
  // result.
  HRESULT GetTime(REFERENCE_TIME* out) override {
    *out = now;
    return result;
  }
  HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, Event*, uintptr_t*) override { return E_NOTIMPL; }
  HRESULT Unadvise(uintptr_t) override { return E_NOTIMPL; }
  REFERENCE_TIME now = 0;
  HRESULT result = S_OK;
  int references = 0;
};

TEST(FilterState, StreamTimeCountsFromTheRunAndTheGraphGivesNameAndEvents) {
  TwoPinFilter filter{true, false};
  HandClock clock;
  REFERENCE_TIME at = 0;
  EXPECT_EQ(filter.CurrentStreamTime(&at), VFW_E_NO_CLOCK);
  ASSERT_EQ(filter.SetSyncSource(&clock), S_OK);
  D_IReferenceClock* got = nullptr;
  ASSERT_EQ(filter.GetSyncSource(&got), S_OK);
  EXPECT_EQ(got, &clock);
  // One reference is held by the filter and one was added for the caller of GetSyncSource, who
  // gives it back on the next line.
  EXPECT_EQ(clock.references, 2);
  got->Release();
  ASSERT_EQ(filter.Run(300), S_OK);
  clock.now = 1000;
  ASSERT_EQ(filter.CurrentStreamTime(&at), S_OK);
  // Stream time is the clock's time less the start time given to Run: 1000 - 300 = 700.
  EXPECT_EQ(at, 700);
  clock.result = E_FAIL;
  EXPECT_EQ(filter.CurrentStreamTime(&at), E_FAIL);
  // Teardown; what the test checks is checked above.
  (void)filter.Stop();
  (void)filter.SetSyncSource(nullptr);
  // Setting a null clock makes the filter drop its reference, so none is left when clock goes out
  // of scope.
  EXPECT_EQ(clock.references, 0);

  FILTER_INFO info{};
  ASSERT_EQ(filter.QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(std::u16string_view{info.achName}, u"");
  EXPECT_EQ(info.pGraph, nullptr);
  EXPECT_EQ(filter.PostGraphEvent(EC_COMPLETE, 0, 0), E_NOTIMPL);
  EventLog log;
  ASSERT_EQ(filter.JoinFilterGraph(&log, u"Movie sink"), S_OK);
  ASSERT_EQ(filter.QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(std::u16string_view{info.achName}, u"Movie sink");
  // EventLog has two interface bases, so the cast picks the one whose address the filter is
  // expected to hand back.
  EXPECT_EQ(info.pGraph, static_cast<D_IFilterGraph*>(&log));
  EXPECT_EQ(filter.PostGraphEvent(EC_COMPLETE, 5, 0), S_OK);
  EXPECT_EQ(log.Count(EC_COMPLETE), 1);
  EXPECT_EQ(filter.Register(), S_FALSE) << "no filter of the library is registered";
  EXPECT_EQ(filter.QueryVendorInfo(nullptr), E_NOTIMPL);
  ASSERT_EQ(filter.JoinFilterGraph(nullptr, nullptr), S_OK);
  ASSERT_EQ(filter.QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(std::u16string_view{info.achName}, u"") << "leaving the graph drops the name it gave";
  EXPECT_EQ(info.pGraph, nullptr);
}

/// A filter mapper that only counts how many of it are alive.
class CountedMapper final : public D_IUnknown {
 public:
  CountedMapper() { ++alive; }
  ~CountedMapper() { --alive; }
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++count; }
  uint32_t Release() override {
    // The remaining count is returned before the delete, since no member may be read once the
    // object is gone.
    if (--count != 0) return count;
    delete this;
    return 0;
  }
  // Ignores the requested interface and the outer object. The new mapper's initial count of 1
  // belongs to the caller, who must release it.
  static HRESULT Make(D_IUnknown*, const IID&, void** out) {
    *out = static_cast<D_IUnknown*>(new CountedMapper);
    return S_OK;
  }
  static inline int alive = 0;
  uint32_t count = 1;
};

TEST(FilterSetup, RegistrationIsNeverReportedDoneAndLeavesNoMapperBehind) {
  TwoPinFilter filter{true, false};
  EXPECT_EQ(filter.Register(), S_FALSE) << "a filter without a record has nothing to register";
  EXPECT_EQ(filter.Unregister(), S_FALSE);
  const int record = 1;
  // From here on RegistrationRecord returns a non-null pointer, so registration goes on to look
  // for a mapper instead of stopping with S_FALSE.
  filter.record = &record;
  EXPECT_EQ(filter.Register(), REGDB_E_CLASSNOTREG) << "no mapper on this system";
  EXPECT_EQ(filter.Unregister(), REGDB_E_CLASSNOTREG);
  ASSERT_TRUE(RegisterClassFactory(CLSID_FilterMapper, &CountedMapper::Make));
  EXPECT_EQ(filter.Register(), E_NOTIMPL) << "a mapper was made but nothing registered through it";
  EXPECT_EQ(filter.Unregister(), E_NOTIMPL);
  // Both calls above made a mapper, and both must have released it although they failed.
  EXPECT_EQ(CountedMapper::alive, 0);
  // Replaces the factory so that CountedMapper::Make does not stay in place for later tests.
  ASSERT_TRUE(RegisterClassFactory(CLSID_FilterMapper, nullptr));
}

TEST(FilterPins, FindPinAndInfoUseTheExactName) {
  TwoPinFilter filter{true, true};
  D_IPin* pin = nullptr;
  EXPECT_EQ(filter.FindPin(u"Out", &pin), S_OK);
  EXPECT_EQ(pin, filter.out->AsPin());
  // Starting from a valid pin shows that the failed search clears the pointer. The lower-case name
  // fails because the match is case-sensitive.
  pin = filter.in;
  EXPECT_EQ(filter.FindPin(u"out", &pin), VFW_E_NOT_FOUND);
  EXPECT_EQ(pin, nullptr);

  char16_t* id = nullptr;
  ASSERT_EQ(filter.in->QueryId(&id), S_OK);
  EXPECT_EQ(std::u16string_view{id}, u"In");
  // QueryId allocates the string for its caller, who has to free it as task memory.
  TaskMemFree(id);
  PIN_INFO info{};
  ASSERT_EQ(filter.out->QueryPinInfo(&info), S_OK);
  EXPECT_EQ(info.dir, PINDIR_OUTPUT);
  EXPECT_EQ(info.pFilter, filter.AsBaseFilter());
  EXPECT_EQ(std::u16string_view{info.achName}, u"Out");
}

TEST(Enumerators, PinsHandedOutOnceAcrossAChangedPinSet) {
  TwoPinFilter filter{true, true};
  TestInputPin extra{&filter, &filter.lock};
  D_IEnumPins* pins = nullptr;
  ASSERT_EQ(filter.EnumPins(&pins), S_OK);
  D_IPin* got[3] = {};
  uint32_t fetched = 9;
  // The fetched count may be left out only when a single pin is asked for; otherwise the caller
  // could not tell how many entries are valid.
  EXPECT_EQ(pins->Next(2, got, nullptr), E_INVALIDARG);
  EXPECT_EQ(pins->Next(0, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  ASSERT_EQ(pins->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(got[0], filter.in->AsPin());

  filter.AddExtraPin(&extra);
  // Adding the pin changed the version of the pin set. Skip and Clone report that, whereas Next
  // recovers on its own.
  EXPECT_EQ(pins->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
  D_IEnumPins* clone = pins;
  EXPECT_EQ(pins->Clone(&clone), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(clone, nullptr);
  ASSERT_EQ(pins->Next(3, got, &fetched), S_FALSE);  // Starts again, skipping what it handed out.
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0], filter.out->AsPin());
  EXPECT_EQ(got[1], extra.AsPin());
  EXPECT_EQ(pins->Reset(), S_OK);
  // Reset also forgets which pins were handed out, so in, out and extra can all be skipped again
  // before the list ends.
  EXPECT_EQ(pins->Skip(3), S_OK);
  EXPECT_EQ(pins->Skip(1), S_FALSE);
  pins->Release();
  // extra is destroyed before filter, so its pointer is taken out of the list first.
  filter.extra.clear();
}

TEST(Enumerators, MediaTypesAreCopiesAndAFailedProposalStillAdvances) {
  TwoPinFilter filter{true, true};
  filter.out->proposals = {MakeType(kAudio, kPcm)};
  D_IEnumMediaTypes* types = nullptr;
  ASSERT_EQ(filter.out->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* got[2] = {};
  uint32_t fetched = 9;
  // Asking for no types is a success here, while the pin enumerator answers the same request with
  // S_FALSE.
  EXPECT_EQ(types->Next(0, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 0u);
  ASSERT_EQ(types->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0]->subtype, kPcm);
  // The caller owns both the struct and its format block, and this frees the two together.
  DisposeMediaType(got[0]);
  filter.out->BumpTypeListVersion();
  // Unlike the pin enumerator, this one does not restart by itself after a change. It stays out of
  // step until Reset.
  EXPECT_EQ(types->Next(1, got, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
  types->Reset();
  EXPECT_EQ(types->Skip(1), S_OK);
  EXPECT_EQ(types->Skip(1), S_FALSE);
  types->Release();

  // The input pin proposes nothing: each Next still moves on by one.
  ASSERT_EQ(filter.in->EnumMediaTypes(&types), S_OK);
  EXPECT_EQ(types->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  D_IEnumMediaTypes* clone = nullptr;
  ASSERT_EQ(types->Clone(&clone), S_OK);
  clone->Release();
  types->Release();
}

}  // namespace
}  // namespace ReZev::test
