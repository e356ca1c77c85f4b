#include <gtest/gtest.h>

#include <thread>

#include "filter_fixture.h"

namespace ReZev::test {
namespace {

struct Graph {
  Graph() { source.out->proposals = {MakeType(kVideo), MakeType(kAudio, kPcm)}; }
  ~Graph() {
    sink.Stop();
    source.Stop();
    source.out->Disconnect();
    sink.in->Disconnect();
    for (auto& type : source.out->proposals) ReleaseMediaTypeContents(type);
  }
  TwoPinFilter source{false, true};
  TwoPinFilter sink{true, false};
};

TEST(MediaTypes, MaskWildcardAndEqualityCompareOnlyTheirFields) {
  uint8_t block_a[3] = {1, 2, 3}, block_b[3] = {1, 2, 4};
  AM_MEDIA_TYPE a = MakeType(kAudio, kPcm), b = MakeType(kAudio, kPcm);
  a.cbFormat = b.cbFormat = 3;
  a.pbFormat = block_a;
  b.pbFormat = block_a;
  b.lSampleSize = 99;
  b.bFixedSizeSamples = 0;
  EXPECT_TRUE(MediaTypesEqual(a, b));  // Sample size and flags are not compared.
  b.pbFormat = block_b;
  EXPECT_FALSE(MediaTypesEqual(a, b));

  AM_MEDIA_TYPE any;
  InitMediaType(any);
  any.formattype = GUID_NULL;
  EXPECT_TRUE(MatchesMediaTypeMask(b, any));
  AM_MEDIA_TYPE format_mask = MakeType(kAudio, GUID_NULL, kFormat);
  format_mask.cbFormat = 3;
  format_mask.pbFormat = block_a;
  EXPECT_TRUE(MatchesMediaTypeMask(a, format_mask));
  EXPECT_FALSE(MatchesMediaTypeMask(b, format_mask));

  EXPECT_FALSE(IsMediaTypeWildcard(MakeType(kAudio, GUID_NULL)));
  EXPECT_TRUE(IsMediaTypeWildcard(MakeType(GUID_NULL, kPcm)));
  EXPECT_TRUE(IsMediaTypeWildcard(MakeType(kAudio, kPcm, GUID_NULL)));

  AM_MEDIA_TYPE copy;
  ASSERT_EQ(DuplicateMediaType(copy, a), S_OK);
  EXPECT_NE(copy.pbFormat, a.pbFormat);
  EXPECT_TRUE(MediaTypesEqual(copy, a));
  ReleaseMediaTypeContents(copy);
  EXPECT_EQ(copy.cbFormat, 0u);
  EXPECT_EQ(copy.pbFormat, nullptr);
}

TEST(FilterObject, ReleasesNeverDestroyAndTheOwnerDeletes) {
  const int32_t before = LiveObjectCount();
  auto* filter = new (std::nothrow) TwoPinFilter(true, false);
  EXPECT_EQ(LiveObjectCount(), before + 2);  // The filter and its pin.
  for (int i = 0; i < 3; ++i) filter->AddRef();
  for (int i = 0; i < 4; ++i) filter->Release();
  void* unknown = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, filter->OwnUnknown());
  void* pin_part = nullptr;
  EXPECT_EQ(filter->QueryInterface(IID_IPin, &pin_part), E_NOINTERFACE);
  EXPECT_EQ(pin_part, nullptr);
  delete filter;
  EXPECT_EQ(LiveObjectCount(), before);
}

TEST(PinConnection, WildcardSearchesBothListsAndAFullTypeTriesOnlyItself) {
  Graph graph;
  D_IPin* in = graph.sink.in->AsPin();
  // The sink takes audio only: the video proposal is refused and the audio one is chosen.
  ASSERT_EQ(graph.source.out->Connect(in, nullptr), S_OK);
  EXPECT_EQ(graph.source.out->ConnectionType().majortype, kAudio);
  EXPECT_EQ(graph.sink.in->ConnectionType().subtype, kPcm);
  EXPECT_EQ(graph.source.out->Connect(in, nullptr), VFW_E_ALREADY_CONNECTED);
  ASSERT_EQ(graph.source.out->Disconnect(), S_OK);
  ASSERT_EQ(graph.sink.in->Disconnect(), S_OK);
  EXPECT_FALSE(graph.source.out->IsConnected());

  const AM_MEDIA_TYPE video = MakeType(kVideo, kPcm);
  EXPECT_EQ(graph.source.out->Connect(in, &video), VFW_E_TYPE_NOT_ACCEPTED);
  const AM_MEDIA_TYPE audio_mask = MakeType(kAudio, GUID_NULL, GUID_NULL);
  EXPECT_EQ(graph.source.out->Connect(in, &audio_mask), S_OK);

  graph.sink.in->accepted_major = kFormat;  // Nothing proposed is taken now.
  ASSERT_EQ(graph.source.out->Disconnect(), S_OK);
  ASSERT_EQ(graph.sink.in->Disconnect(), S_OK);
  EXPECT_EQ(graph.source.out->Connect(in, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  EXPECT_FALSE(graph.source.out->IsConnected());
  EXPECT_EQ(graph.source.out->Allocator(), nullptr);

  AM_MEDIA_TYPE unconnected;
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
  EXPECT_EQ(graph.sink.in->ReceiveConnection(other.out->AsPin(), &graph.source.out->proposals[1]),
            VFW_E_ALREADY_CONNECTED);
  ASSERT_EQ(graph.sink.Stop(), S_OK);

  TwoPinFilter lone{true, false};
  ASSERT_EQ(lone.Run(0), S_OK);
  EXPECT_EQ(other.out->Connect(lone.in->AsPin(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  other.out->proposals = {MakeType(kAudio)};
  // The running input refuses the proposal with a specific failure, which the search reports.
  EXPECT_EQ(other.out->Connect(lone.in->AsPin(), nullptr), VFW_E_NOT_STOPPED);
  lone.Stop();
  EXPECT_EQ(other.out->Connect(lone.in->AsPin(), nullptr), S_OK);
  ASSERT_EQ(other.out->Disconnect(), S_OK);
  ASSERT_EQ(lone.in->Disconnect(), S_OK);
}

TEST(FilterState, RunPassesThroughPauseAndAFailedActivateStaysStopped) {
  Graph graph;
  ASSERT_EQ(graph.source.out->Connect(graph.sink.in->AsPin(), nullptr), S_OK);
  ASSERT_EQ(graph.sink.Run(5), S_OK);
  EXPECT_EQ(graph.sink.in->activations, 1);
  EXPECT_EQ(graph.sink.in->runs, 1);
  EXPECT_EQ(graph.sink.State(), State_Running);
  EXPECT_EQ(graph.sink.StartTime(), 5);
  ASSERT_EQ(graph.sink.Stop(), S_OK);

  graph.sink.in->activate_result = E_FAIL;
  EXPECT_EQ(graph.sink.Run(0), E_FAIL);
  EXPECT_EQ(graph.sink.State(), State_Stopped);

  FILTER_STATE state{};
  EXPECT_EQ(graph.sink.GetState(0, nullptr), E_POINTER);
  EXPECT_EQ(graph.sink.GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
}

TEST(FilterState, ReceiveAnswersTheStreamingState) {
  Graph graph;
  ASSERT_EQ(graph.source.out->Connect(graph.sink.in->AsPin(), nullptr), S_OK);
  D_IMemAllocator* allocator = graph.source.out->Allocator();
  ASSERT_NE(allocator, nullptr);
  ASSERT_EQ(allocator->Commit(), S_OK);
  D_IMediaSample* sample = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);

  EXPECT_EQ(graph.sink.in->Receive(sample), VFW_E_WRONG_STATE);
  ASSERT_EQ(graph.sink.Pause(), S_OK);
  EXPECT_EQ(graph.sink.in->Receive(sample), S_OK);
  graph.sink.in->BeginFlush();
  EXPECT_EQ(graph.sink.in->Receive(sample), S_FALSE);
  graph.sink.in->EndFlush();

  // A sample that changes to a type the pin refuses stops the stream with one error.
  EventLog log;
  graph.sink.JoinFilterGraph(&log, u"sink");
  const AM_MEDIA_TYPE video = MakeType(kVideo);
  sample->SetMediaType(&video);
  EXPECT_EQ(graph.sink.in->Receive(sample), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(graph.sink.in->ends, 1);
  EXPECT_EQ(log.Count(EC_ERRORABORT), 1);
  sample->SetMediaType(nullptr);
  EXPECT_EQ(graph.sink.in->Receive(sample), VFW_E_RUNTIME_ERROR);
  graph.sink.in->EndFlush();
  EXPECT_EQ(graph.sink.in->Receive(sample), S_OK);
  EXPECT_EQ(graph.sink.in->received, 2);
  sample->Release();
  graph.sink.Stop();
  allocator->Decommit();
  graph.sink.JoinFilterGraph(nullptr, nullptr);
}

TEST(FilterPins, FindPinAndInfoUseTheExactName) {
  TwoPinFilter filter{true, true};
  D_IPin* pin = nullptr;
  EXPECT_EQ(filter.FindPin(u"Out", &pin), S_OK);
  EXPECT_EQ(pin, filter.out->AsPin());
  pin = filter.in;
  EXPECT_EQ(filter.FindPin(u"out", &pin), VFW_E_NOT_FOUND);
  EXPECT_EQ(pin, nullptr);

  char16_t* id = nullptr;
  ASSERT_EQ(filter.in->QueryId(&id), S_OK);
  EXPECT_TRUE(WideEqual(id, u"In"));
  TaskMemFree(id);
  PIN_INFO info{};
  ASSERT_EQ(filter.out->QueryPinInfo(&info), S_OK);
  EXPECT_EQ(info.dir, PINDIR_OUTPUT);
  EXPECT_EQ(info.pFilter, filter.AsBaseFilter());
  EXPECT_TRUE(WideEqual(info.achName, u"Out"));
}

TEST(Enumerators, PinsHandedOutOnceAcrossAChangedPinSet) {
  TwoPinFilter filter{true, true};
  TestInputPin extra{&filter, &filter.lock};
  D_IEnumPins* pins = nullptr;
  ASSERT_EQ(filter.EnumPins(&pins), S_OK);
  D_IPin* got[3] = {};
  uint32_t fetched = 9;
  EXPECT_EQ(pins->Next(2, got, nullptr), E_INVALIDARG);
  EXPECT_EQ(pins->Next(0, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  ASSERT_EQ(pins->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(got[0], filter.in->AsPin());

  filter.AddExtraPin(&extra);
  EXPECT_EQ(pins->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
  D_IEnumPins* clone = pins;
  EXPECT_EQ(pins->Clone(&clone), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(clone, nullptr);
  ASSERT_EQ(pins->Next(3, got, &fetched), S_FALSE);  // Starts again, skipping what it handed out.
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0], filter.out->AsPin());
  EXPECT_EQ(got[1], extra.AsPin());
  EXPECT_EQ(pins->Reset(), S_OK);
  EXPECT_EQ(pins->Skip(3), S_OK);
  EXPECT_EQ(pins->Skip(1), S_FALSE);
  pins->Release();
  filter.extra.clear();
}

TEST(Enumerators, MediaTypesAreCopiesAndAFailedProposalStillAdvances) {
  TwoPinFilter filter{true, true};
  filter.out->proposals = {MakeType(kAudio, kPcm)};
  D_IEnumMediaTypes* types = nullptr;
  ASSERT_EQ(filter.out->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* got[2] = {};
  uint32_t fetched = 9;
  EXPECT_EQ(types->Next(0, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 0u);
  ASSERT_EQ(types->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0]->subtype, kPcm);
  DisposeMediaType(got[0]);
  filter.out->BumpTypeListVersion();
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
