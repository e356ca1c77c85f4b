/*
 * Runs the sample grabber and the WAV writer, alone and in whole chains, and checks the files they
 * make. Data flows from a source pin, or from a memory reader through a decoder, into the grabber,
 * then the writer, then FileSink, which puts bytes where each sample's start time says. The writer
 * sends its header when it stops, by way of the sink pin's IStream. ReconnectingGraph stands in
 * for a graph manager where tests connect pins by hand; the MP3 test uses a real one. Filters
 * driven by hand are started downstream first, so receivers are ready before samples arrive.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <utility>

#include "filter_fixture.h"
#include "library/movie/async_reader.h"
#include "library/movie/sample_grabber.h"
#include "library/movie/wav_dest_filter.h"
#include "platform/media/graph_manager.h"
#include "support/files.h"

namespace ReZev::test {
namespace {

/// A graph that reconnects a pin by breaking its connection and making it again with the given type. Like a
/// graph manager, it does so after the pin call that asked for it has returned and left its locks, before its
/// own connect call returns.
class ReconnectingGraph final : public D_IFilterGraph2, public D_IMediaEventSink {
 public:
  // Hands out pointers without counting, which suits the fixed answers of AddRef and Release
  // below: the graph lives in a test's scope and no release deletes it. The casts pick the right
  // one of the two bases.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IFilterGraph || iid == IID_IFilterGraph2) {
      *out = static_cast<D_IFilterGraph2*>(this);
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
  HRESULT Reconnect(D_IPin* pin) override { return ReconnectEx(pin, nullptr); }
  HRESULT ReconnectEx(D_IPin* pin, const AM_MEDIA_TYPE* type) override {
    // There is one slot, so a second request before ConnectDirect has handled the first replaces
    // it. The type is copied shallowly: pbFormat still points at the caller's format block, which
    // has to stay alive until the reconnect is made.
    pending_pin = pin;
    pending_type = type ? *type : AM_MEDIA_TYPE{};
    has_type = type != nullptr;
    return S_OK;
  }
  // Connects, then works off reconnect requests until none is left, since a reconnect can itself
  // ask for another. A failed connect ends the loop and is returned; a request for a pin with no
  // peer gives VFW_E_NOT_CONNECTED.
  HRESULT ConnectDirect(D_IPin* output, D_IPin* input, const AM_MEDIA_TYPE* type) {
    HRESULT result = output->Connect(input, type);
    while (Succeeded(result) && pending_pin) {
      // Cleared before reconnecting, so that a request made during the new Connect is seen by the
      // loop and not lost.
      D_IPin* pin = std::exchange(pending_pin, nullptr);
      D_IPin* peer = nullptr;
      if (Failed(pin->ConnectedTo(&peer))) return VFW_E_NOT_CONNECTED;
      peer->Release();
      // Each end drops its own half of the connection, so both need the call before a new one can
      // be made.
      pin->Disconnect();
      peer->Disconnect();
      PIN_DIRECTION direction{};
      pin->QueryDirection(&direction);
      ++reconnects;
      const AM_MEDIA_TYPE* with = has_type ? &pending_type : nullptr;
      // Connect has to start from the output pin, whichever of the two asked.
      result = direction == PINDIR_OUTPUT ? pin->Connect(peer, with) : peer->Connect(pin, with);
    }
    return result;
  }
  HRESULT Notify(int32_t, intptr_t, intptr_t) override { return S_OK; }
  int reconnects = 0;
  D_IPin* pending_pin = nullptr;
  AM_MEDIA_TYPE pending_type{};
  bool has_type = false;
};

/// The end of the chain: writes each sample at the byte position in its start time, and takes the header
/// through its stream face.
class FilePin final : public D_CBaseInputPin, public D_IStream {
 public:
  FilePin(D_CBaseFilter* filter, D_CCritSec* lock, const std::filesystem::path& path)
      : D_CBaseInputPin(filter, lock, u"In"), file_(path, std::ios::binary | std::ios::out | std::ios::trunc) {}
  // Exposes the stream face to the filter upstream, which is how the writer reaches the file for
  // its header.
  HRESULT InnerQueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IStream) return GetInterface(static_cast<D_IStream*>(this), out);
    return D_CBaseInputPin::InnerQueryInterface(iid, out);
  }
  // Both bases declare the IUnknown methods; these three overrides send them to the input pin, so
  // the two faces share one identity and one count.
  HRESULT QueryInterface(const IID& iid, void** out) override { return D_CBaseInputPin::QueryInterface(iid, out); }
  uint32_t AddRef() override { return D_CBaseInputPin::AddRef(); }
  uint32_t Release() override { return D_CBaseInputPin::Release(); }
  HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override {
    return type->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
  }
  // The base class decides first whether a sample is taken, and any answer but S_OK, such as
  // S_FALSE during a flush, leaves the file untouched.
  HRESULT Receive(D_IMediaSample* sample) override {
    const HRESULT result = D_CBaseInputPin::Receive(sample);
    if (result != S_OK) return result;
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    uint8_t* bytes = nullptr;
    sample->GetPointer(&bytes);
    // The start time is a plain byte offset here, with no scaling: with an 18-byte format the
    // writer's first data belongs at 46, which leaves room for the header.
    file_.seekp(start);
    file_.write(reinterpret_cast<const char*>(bytes), sample->GetActualDataLength());
    return S_OK;
  }
  /// The end of the chain is its renderer: the end of the stream completes it.
  HRESULT EndOfStream() override { return filter_->PostGraphEvent(EC_COMPLETE, S_OK, 0); }
  // Goes on from the current put position, whether Seek or the last Receive set it. The flush
  // pushes the bytes out now, so a failed write shows in the state tested on the next line.
  HRESULT Write(const void* bytes, uint32_t count, uint32_t* written) override {
    file_.write(static_cast<const char*>(bytes), count);
    if (written) *written = count;
    file_.flush();
    return file_ ? S_OK : E_FAIL;
  }
  // The origin is ignored and move is taken from the start of the file, so callers must pass
  // absolute positions.
  HRESULT Seek(int64_t move, Origin, uint64_t* position) override {
    file_.seekp(move);
    if (position) *position = static_cast<uint64_t>(move);
    return S_OK;
  }

 private:
  std::ofstream file_;
};

class FileSink final : public D_CBaseFilter {
 public:
  explicit FileSink(const std::filesystem::path& path)
      : D_CBaseFilter(nullptr, &lock, kTestClass), pin(this, &lock, path) {}
  int32_t PinCount() override { return 1; }
  D_CBasePin* PinAt(int32_t n) override { return n == 0 ? &pin : nullptr; }
  D_CCritSec lock;
  FilePin pin;
};

// 16-bit stereo at 44,100 Hz: the 18-byte wave format record.
std::vector<uint8_t> WaveFormat() {
  // A frame is 2 channels of 2 bytes, so align is 4 and the byte rate 44,100 times 4, or 176,400.
  // The fields are copied one by one to fixed offsets, so struct padding cannot change the 18
  // bytes.
  const uint16_t tag = 1, channels = 2, bits = 16, align = 4, extra = 0;
  const uint32_t rate = 44100, bytes_per_second = rate * align;
  std::vector<uint8_t> format(18);
  std::memcpy(&format[0], &tag, 2);
  std::memcpy(&format[2], &channels, 2);
  std::memcpy(&format[4], &rate, 4);
  std::memcpy(&format[8], &bytes_per_second, 4);
  std::memcpy(&format[12], &align, 2);
  std::memcpy(&format[14], &bits, 2);
  std::memcpy(&format[16], &extra, 2);
  return format;
}

// Records the type-changed flag of each sample, empty ones included, before it answers. S_FALSE
// makes the grabber drop the sample without treating it as an error.
HRESULT CollectSample(D_IMediaSample* sample, REFERENCE_TIME*, REFERENCE_TIME*, int32_t type_changed, void* user) {
  auto* seen = static_cast<std::vector<int32_t>*>(user);
  seen->push_back(type_changed);
  return sample->GetActualDataLength() == 0 ? S_FALSE : S_OK;  // Empty blocks are dropped.
}

TEST(AudioChain, SourceGrabberAndWavWriterMakeAFilePythonReads) {
  ::test::TempFolder folder;
  const auto path = folder.Path() / "out.wav";
  auto format = WaveFormat();
  AM_MEDIA_TYPE pcm = MakeType(kAudio, kPcm, FORMAT_WaveFormatEx);
  // pcm borrows the storage of format, so format must outlive it and pcm must not go to
  // ReleaseMediaTypeContents. The source gets its own copy below, which is released at the end.
  pcm.cbFormat = static_cast<uint32_t>(format.size());
  pcm.pbFormat = format.data();

  TwoPinFilter source{false, true};
  ASSERT_EQ(DuplicateMediaType(source.out->proposals.emplace_back(), pcm), S_OK);
  HRESULT result = S_OK;
  D_CSampleGrabber* grabber = CreateSampleGrabber(nullptr, &result);
  ASSERT_NE(grabber, nullptr);
  D_CWavDestFilter* writer = CreateWavDest(nullptr, &result);
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(result, S_OK);
  auto sink = std::make_unique<FileSink>(path);
  ReconnectingGraph graph;
  D_CBaseFilter* const downstream_first[] = {sink.get(), writer, grabber, &source};
  for (D_CBaseFilter* filter : downstream_first) filter->JoinFilterGraph(&graph, u"filter");

  AM_MEDIA_TYPE audio_mask = MakeType(kAudio, kPcm, GUID_NULL);
  ASSERT_EQ(grabber->SetAcceptedType(&audio_mask), S_OK);
  std::vector<int32_t> seen;
  EXPECT_TRUE(Succeeded(grabber->SetSampleCallback(&CollectSample, &seen)));

  ASSERT_EQ(graph.ConnectDirect(source.out->AsPin(), grabber->PinAt(0)->AsPin(), nullptr), S_OK);
  // Naming a full type here, after the input was connected without one, makes the grabber ask for
  // its input to be reconnected. The graph does that before this call returns.
  ASSERT_EQ(graph.ConnectDirect(grabber->PinAt(1)->AsPin(), writer->PinAt(0)->AsPin(), &pcm), S_OK);
  EXPECT_EQ(graph.reconnects, 1) << "the grabber's input is reconnected with its output's type";
  ASSERT_EQ(graph.ConnectDirect(writer->PinAt(1)->AsPin(), sink->pin.AsPin(), nullptr), S_OK);
  AM_MEDIA_TYPE connected;
  ASSERT_EQ(grabber->GetConnectionType(&connected), S_OK);
  EXPECT_EQ(connected.formattype, FORMAT_WaveFormatEx);
  ReleaseMediaTypeContents(connected);

  for (D_CBaseFilter* filter : downstream_first) ASSERT_EQ(filter->Run(0), S_OK);
  // Twenty blocks of 16 frames, each frame's left and right samples its own index and its negative.
  std::vector<int16_t> sent;
  // There are 21 rounds, and round 10 carries no frames: the callback sees 21 samples, while the
  // file gets 20 times 16, or 320 frames.
  for (int block = 0; block < 21; ++block) {
    D_IMediaSample* sample = nullptr;
    ASSERT_EQ(source.out->GetOutputBuffer(&sample, nullptr, nullptr, 0), S_OK);
    auto* bytes = static_cast<uint8_t*>(nullptr);
    sample->GetPointer(&bytes);
    const int frames = block == 10 ? 0 : 16;
    for (int i = 0; i < frames; ++i) {
      // Two values go in per frame, so half the size is the index of the next frame, from 0 to
      // 319; the empty block leaves no gap in the numbering.
      const auto value = static_cast<int16_t>(sent.size() / 2);
      const int16_t pair[2] = {value, static_cast<int16_t>(-value)};
      std::memcpy(bytes + i * 4, pair, 4);
      sent.insert(sent.end(), pair, pair + 2);
    }
    sample->SetActualDataLength(frames * 4);
    EXPECT_EQ(source.out->DeliverSample(sample), frames ? S_OK : S_FALSE);  // A dropped block is no error.
    sample->Release();
  }
  // The sink stops first, yet the writer can still send its header when its turn comes, because
  // the sink pin's Write and Seek touch just the open file.
  for (D_CBaseFilter* filter : downstream_first) filter->Stop();
  ASSERT_EQ(seen.size(), 21u);
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 0);
  EXPECT_EQ(writer->DataByteCount(), 320u * 4);
  EXPECT_EQ(writer->HeaderSize(), 46u);
  D_CBaseFilter* const middle[] = {grabber, writer};
  for (D_CBaseFilter* filter : middle) {
    for (int pin = 0; pin < 2; ++pin) filter->PinAt(pin)->Disconnect();
  }
  // Teardown; what the test checks is checked above.
  (void)source.out->Disconnect();
  (void)sink->pin.Disconnect();
  sink.reset();  // Closes the file.

  // The left samples run from 0 to 319 and sum to 319 times 320 over 2, or 51,040, and the right
  // ones to its negative. Values 2 and 3 are the second frame, 1 and -1, so sample order and
  // channel order are checked as well.
  const std::string report = ::test::RunPython("import wave, struct\nw = wave.open('" + path.string() +
                                               "', 'rb')\nn = w.getnframes()\nd = struct.unpack('<%dh' % (2 * n), "
                                               "w.readframes(n))\nprint(w.getnchannels(), w.getsampwidth(), "
                                               "w.getframerate(), n, sum(d[0::2]), sum(d[1::2]), d[2], d[3])\n");
  EXPECT_EQ(report, "2 2 44100 320 51040 -51040 1 -1\n");

  ReleaseMediaTypeContents(source.out->proposals[0]);
  grabber = DestroyFilterObject(grabber);
  writer = DestroyFilterObject(writer);
}

// Owns one reference and drops it at the end of the scope. Copying a Held would drop the same
// reference twice, so each is built in place, empty or from a pointer that already carries a
// reference.
template <typename T>
struct Held {
  T* p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
  // Serves as the out parameter for QueryInterface and the like. It lets the callee overwrite p
  // without a release, so use it on an empty Held.
  void** Out() { return reinterpret_cast<void**>(&p); }
};

/// The first pin of `filter` going in `direction`, referenced; null when it has none.
D_IPin* FirstPin(D_IBaseFilter* filter, PIN_DIRECTION direction) {
  Held<D_IEnumPins> pins;
  if (Failed(filter->EnumPins(&pins.p)) || !pins.p) return nullptr;
  for (;;) {
    D_IPin* pin = nullptr;
    uint32_t fetched = 0;
    if (pins.p->Next(1, &pin, &fetched) != S_OK || fetched != 1) return nullptr;
    PIN_DIRECTION pin_direction{};
    // For the pin found, the reference from Next passes to the caller; pins that do not match are
    // released before the next round.
    if (Succeeded(pin->QueryDirection(&pin_direction)) && pin_direction == direction) return pin;
    pin->Release();
  }
}

TEST(AudioChain, AnMp3PulledThroughTheReaderDecoderAndGrabberBecomesAWaveFileOfFfmpegsPcm) {
  ::test::TempFolder folder;
  std::filesystem::current_path(folder.Path());
  ::test::RunCommand(
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'aevalsrc=0.6*sin(2*PI*440*t)|0.4*sin(2*PI*660*t):s=44100:d=1' "
      "-c:a libmp3lame -b:a 128k song.mp3");
  ::test::RunCommand("ffmpeg -nostdin -loglevel error -y -i song.mp3 -f s16le reference.raw");
  const auto mp3 = ::test::ReadFile("song.mp3");
  ASSERT_FALSE(mp3.empty());

  // The stream is given mp3's storage by pointer, and the reader is given the stream, so both stay
  // in scope until the reader is destroyed.
  std::unique_ptr<D_CMemStream> stream{
      CreateMemStream(reinterpret_cast<const uint8_t*>(mp3.data()), static_cast<uint32_t>(mp3.size()), 0, 0xFFFFFFFF)};
  AM_MEDIA_TYPE mpeg_audio = MakeType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio, GUID_NULL);
  HRESULT result = S_OK;
  D_CMemReader* reader = CreateMemReader(stream.get(), mpeg_audio, &result);
  D_CSampleGrabber* grabber = CreateSampleGrabber(nullptr, &result);
  D_CWavDestFilter* writer = CreateWavDest(nullptr, &result);
  auto sink = std::make_unique<FileSink>(folder.Path() / "out.wav");
  ASSERT_TRUE(reader && grabber && writer);
  ASSERT_EQ(result, S_OK);
  const AM_MEDIA_TYPE pcm = MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, GUID_NULL);
  ASSERT_EQ(grabber->SetAcceptedType(&pcm), S_OK);
  {
    // The enclosing block drops the graph and the pin references before the filters themselves are
    // destroyed below.
    Held<platform::D_IGraphBuilder> graph;
    ASSERT_EQ(CreateInstance(platform::CLSID_FilterGraph, nullptr, platform::IID_IGraphBuilder, graph.Out()), S_OK);
    // Added before Render, so that Render can route the decoded audio through it. The steps below
    // depend on the grabber's output having been connected by then.
    ASSERT_EQ(graph.p->AddFilter(grabber->AsBaseFilter(), u"SampleGrabber"), S_OK);
    ASSERT_EQ(graph.p->AddFilter(reader->AsBaseFilter(), u"MemFile"), S_OK);
    Held<D_IPin> reader_output{FirstPin(reader->AsBaseFilter(), PINDIR_OUTPUT)};
    ASSERT_EQ(graph.p->Render(reader_output.p), S_OK);

    // The graph ends the chain with its audio renderer: the WAV writer and a file take its place.
    Held<D_IPin> grabber_output{FirstPin(grabber->AsBaseFilter(), PINDIR_OUTPUT)};
    Held<D_IPin> audio_input;
    ASSERT_EQ(grabber_output.p->ConnectedTo(reinterpret_cast<D_IPin**>(audio_input.Out())), S_OK);
    PIN_INFO audio_info{};
    ASSERT_EQ(audio_input.p->QueryPinInfo(&audio_info), S_OK);
    Held<D_IBaseFilter> audio_renderer{audio_info.pFilter};
    // Taking the renderer out frees the grabber's output pin for the writer.
    ASSERT_EQ(graph.p->RemoveFilter(audio_renderer.p), S_OK);
    ASSERT_EQ(graph.p->AddFilter(writer->AsBaseFilter(), u"WAV Dest"), S_OK);
    ASSERT_EQ(graph.p->AddFilter(sink.get(), u"File"), S_OK);
    AM_MEDIA_TYPE carried;
    ASSERT_EQ(grabber->GetConnectionType(&carried), S_OK);
    ASSERT_EQ(graph.p->ConnectDirect(grabber_output.p, writer->PinAt(0)->AsPin(), &carried), S_OK);
    ReleaseMediaTypeContents(carried);
    ASSERT_EQ(graph.p->ConnectDirect(writer->PinAt(1)->AsPin(), sink->pin.AsPin(), nullptr), S_OK);

    Held<D_IMediaFilter> as_filter;
    ASSERT_EQ(graph.p->QueryInterface(IID_IMediaFilter, as_filter.Out()), S_OK);
    // Without a clock nothing waits for sample times, so a second of audio need not take a second.
    as_filter.p->SetSyncSource(nullptr);  // As fast as it can.
    Held<platform::D_IMediaControl> control;
    Held<platform::D_IMediaEvent> events;
    ASSERT_EQ(graph.p->QueryInterface(platform::IID_IMediaControl, control.Out()), S_OK);
    ASSERT_EQ(graph.p->QueryInterface(platform::IID_IMediaEvent, events.Out()), S_OK);
    ASSERT_TRUE(Succeeded(control.p->Run()));
    int32_t code = 0;
    // Waits without limit for the event that FilePin::EndOfStream posts once the end of the stream
    // has run down the chain.
    ASSERT_EQ(events.p->WaitForCompletion(-1, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_EQ(control.p->Stop(), S_OK);  // Writes the header.
    // The filters are taken out while the graph still exists, so it lets go of them before the
    // test destroys them.
    for (D_CBaseFilter* filter : std::initializer_list<D_CBaseFilter*>{reader, grabber, writer, sink.get()}) {
      ASSERT_EQ(graph.p->RemoveFilter(filter->AsBaseFilter()), S_OK);
    }
  }
  sink.reset();
  writer = DestroyFilterObject(writer);
  grabber = DestroyFilterObject(grabber);
  reader = DestroyFilterObject(reader);

  // Compares the whole PCM data byte for byte with ffmpeg's own decoding, so one sample lost,
  // added or rounded differently makes this print False.
  const std::string report = ::test::RunPython(
      "import wave\nw = wave.open('out.wav', 'rb')\nframes = w.readframes(w.getnframes())\n"
      "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), frames == open('reference.raw', 'rb').read())\n");
  EXPECT_EQ(report, "2 2 44100 True\n");
}

TEST(SampleGrabber, AcceptedTypeFiltersAndTheDeliveryBufferTakesOneBuffer) {
  const int32_t before = LiveObjectCount();
  HRESULT result = S_OK;
  D_CSampleGrabber* grabber = CreateSampleGrabber(nullptr, &result);
  ASSERT_NE(grabber, nullptr);
  void* as_grabber = nullptr;
  ASSERT_EQ(grabber->AsBaseFilter()->QueryInterface(IID_IGrabberSample, &as_grabber), S_OK);
  EXPECT_EQ(as_grabber, grabber->AsGrabber());
  const AM_MEDIA_TYPE video = MakeType(kVideo, kPcm), audio = MakeType(kAudio, kPcm);
  EXPECT_EQ(grabber->AcceptInputType(&video), S_OK) << "no accepted type takes everything";
  const AM_MEDIA_TYPE mask = MakeType(kAudio, kPcm, GUID_NULL);
  EXPECT_TRUE(Succeeded(grabber->SetAcceptedType(&mask)));
  EXPECT_EQ(grabber->AcceptInputType(&video), VFW_E_INVALID_MEDIA_TYPE);
  EXPECT_EQ(grabber->AcceptInputType(&audio), S_OK) << "a null format type lets any format pass";
  AM_MEDIA_TYPE proposed = MakeType(kVideo, kPcm);
  // proposed starts out as video, so finding audio afterwards shows that the call filled it. The
  // subtype comes back as GUID_NULL although the mask names PCM.
  ASSERT_EQ(grabber->PinAt(0)->ProposedMediaType(0, &proposed), S_OK);
  EXPECT_EQ(proposed.majortype, kAudio) << "the accepted major type only";
  EXPECT_EQ(proposed.subtype, GUID_NULL);
  EXPECT_EQ(grabber->PinAt(0)->ProposedMediaType(1, &proposed), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(grabber->PinAt(0)->ProposedMediaType(-1, &proposed), E_INVALIDARG);

  uint8_t buffer[256];
  EXPECT_EQ(grabber->SetDeliveryBuffer({1, 256, 1, 0}, nullptr), E_POINTER);
  EXPECT_EQ(grabber->SetDeliveryBuffer({1, 256, 1, 0}, buffer), S_OK);
  EXPECT_EQ(grabber->SetDeliveryBuffer({1, 128, 1, 0}, buffer), S_OK);  // The old allocator is deleted.
  // One caller's buffer can back one sample, so a count of 2 is refused. The refusal changes
  // nothing: the size reported below is still 128, from the call before.
  EXPECT_EQ(grabber->SetDeliveryBuffer({2, 64, 1, 0}, buffer), E_INVALIDARG) << "and this one keeps the last";

  void* as_input = nullptr;
  ASSERT_EQ(grabber->PinAt(0)->QueryInterface(IID_IMemInputPin, &as_input), S_OK);
  auto* input = static_cast<D_IMemInputPin*>(as_input);
  ALLOCATOR_PROPERTIES required{};
  ASSERT_EQ(input->GetAllocatorRequirements(&required), S_OK);
  EXPECT_EQ(required.cbBuffer, 128);
  D_IMemAllocator* allocator = nullptr;
  ASSERT_EQ(input->GetAllocator(&allocator), S_OK);
  HRESULT made = S_OK;
  D_CMemAllocator other{nullptr, &made};
  EXPECT_EQ(input->NotifyAllocator(&other, 0), E_FAIL) << "only its own allocator";
  // The fields are count, size, alignment and prefix. In turn, alignment 2 is refused, then a
  // prefix of 8, then 200 bytes as more than the 128 there are; 100 fits and is granted as 128.
  const struct {
    ALLOCATOR_PROPERTIES asked;
    HRESULT expected;
  } requests[] = {
      {{1, 100, 2, 0}, VFW_E_BADALIGN}, {{1, 100, 1, 8}, E_FAIL}, {{1, 200, 1, 0}, E_FAIL}, {{1, 100, 1, 0}, S_OK}};
  ALLOCATOR_PROPERTIES granted{};
  for (auto [asked, expected] : requests) EXPECT_EQ(allocator->SetProperties(&asked, &granted), expected);
  EXPECT_EQ(granted.cbBuffer, 128) << "the delivery buffer's size";
  ASSERT_EQ(allocator->Commit(), S_OK);
  D_IMediaSample* sample = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  uint8_t* bytes = nullptr;
  sample->GetPointer(&bytes);
  EXPECT_EQ(bytes, buffer) << "the upstream filter writes straight into the caller's buffer";
  EXPECT_EQ(sample->GetSize(), 128);
  sample->Release();
  allocator->Decommit();
  allocator->Release();
  input->Release();
  grabber = DestroyFilterObject(grabber);
  EXPECT_EQ(LiveObjectCount(), before + 1) << "every allocator the grabber made went with it; one is the test's";
}

struct CallbackLog {
  HRESULT answer = S_OK;
  std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> times;
};

// Logs before answering, so the samples it turns away are recorded too. The test changes the
// answer between sends.
HRESULT LogTimes(D_IMediaSample*, REFERENCE_TIME* start, REFERENCE_TIME* stop, int32_t, void* user) {
  auto* log = static_cast<CallbackLog*>(user);
  log->times.emplace_back(*start, *stop);
  return log->answer;
}

TEST(SampleGrabber, TheCallbackSeesTimesFromTheSegmentStartAndItsAnswerDecidesTheSample) {
  TwoPinFilter source{false, true}, sink{true, false};
  source.out->proposals = {MakeType(kAudio)};
  HRESULT result = S_OK;
  D_CSampleGrabber* grabber = CreateSampleGrabber(nullptr, &result);
  ASSERT_NE(grabber, nullptr);
  ReconnectingGraph graph;
  D_CBaseFilter* const downstream_first[] = {&sink, grabber, &source};
  for (D_CBaseFilter* filter : downstream_first) filter->JoinFilterGraph(&graph, u"filter");
  ASSERT_EQ(graph.ConnectDirect(source.out->AsPin(), grabber->PinAt(0)->AsPin(), nullptr), S_OK);
  ASSERT_EQ(graph.ConnectDirect(grabber->PinAt(1)->AsPin(), sink.in->AsPin(), &source.out->proposals[0]), S_OK);
  uint8_t buffer[16];
  EXPECT_EQ(grabber->SetDeliveryBuffer({1, 16, 1, 0}, buffer), E_INVALIDARG) << "only while unconnected";
  CallbackLog log;
  EXPECT_TRUE(Succeeded(grabber->SetSampleCallback(&LogTimes, &log)));
  for (D_CBaseFilter* filter : downstream_first) ASSERT_EQ(filter->Run(0), S_OK);
  // Moves the segment start to 10,000, which is added to the sample times the callback sees: 100
  // to 200 becomes 10,100 to 10,200.
  ASSERT_EQ(source.out->SendNewSegment(10000, 90000, 1.0), S_OK);

  const auto send = [&](bool timed) {
    D_IMediaSample* sample = nullptr;
    EXPECT_EQ(source.out->GetOutputBuffer(&sample, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME start = 100, stop = 200;
    if (timed) sample->SetTime(&start, &stop);
    sample->SetActualDataLength(8);
    const HRESULT delivered = source.out->DeliverSample(sample);
    sample->Release();
    return delivered;
  };
  EXPECT_EQ(send(true), S_OK);
  EXPECT_EQ(send(false), S_OK);
  // S_FALSE drops the sample quietly and E_FAIL stops it as an error. Both answers come back from
  // DeliverSample, and neither sample reaches the sink, so its count stays at 2.
  log.answer = S_FALSE;
  EXPECT_EQ(send(true), S_FALSE);
  log.answer = E_FAIL;
  EXPECT_EQ(send(true), E_FAIL) << "a failure goes back upstream";
  const std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> expected = {
      {10100, 10200}, {10000, 10000}, {10100, 10200}, {10100, 10200}};
  EXPECT_EQ(log.times, expected) << "an untimed sample is seen at the segment start";
  EXPECT_EQ(sink.in->received, 2) << "only what the callback passed";

  for (D_CBaseFilter* filter : downstream_first) filter->Stop();
  for (int pin = 0; pin < 2; ++pin) grabber->PinAt(pin)->Disconnect();
  // Teardown; what the test checks is checked above.
  (void)source.out->Disconnect();
  (void)sink.in->Disconnect();
  ReleaseMediaTypeContents(source.out->proposals[0]);
  grabber = DestroyFilterObject(grabber);
}

TEST(WavWriter, DeclinesOtherFormatsAndProposesTheWaveStream) {
  HRESULT result = S_OK;
  D_CWavDestFilter* writer = CreateWavDest(nullptr, &result);
  ASSERT_NE(writer, nullptr);
  // The major type and subtype are those of PCM audio; the format type alone is wrong, so the
  // refusal must come from it.
  const AM_MEDIA_TYPE wrong = MakeType(kAudio, kPcm, kFormat);
  EXPECT_EQ(writer->AcceptInputType(&wrong), S_FALSE);
  AM_MEDIA_TYPE proposed = MakeType(GUID_NULL);
  EXPECT_EQ(writer->ProposeOutputType(1, &proposed), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(writer->ProposeOutputType(0, &proposed), S_OK);
  EXPECT_EQ(proposed.subtype, MEDIASUBTYPE_WAVE);
  D_IPin* pin = nullptr;
  EXPECT_EQ(writer->FindPin(u"XForm In", &pin), VFW_E_NOT_FOUND);
  EXPECT_EQ(writer->FindPin(u"In", &pin), S_OK);
  EXPECT_EQ(WavDestTemplateCount, 1);
  EXPECT_EQ(*WavDestTemplate[0].clsid, CLSID_WavDest);
  writer = DestroyFilterObject(writer);
}

TEST(WavWriter, ASampleLargerThanItsOutputBufferFailsAndCountsNothing) {
  HRESULT result = S_OK;
  D_CWavDestFilter* writer = CreateWavDest(nullptr, &result);
  ASSERT_NE(writer, nullptr);
  D_CMemAllocator large{nullptr, &result}, small{nullptr, &result};
  ALLOCATOR_PROPERTIES large_size{1, 64, 1, 0}, small_size{1, 32, 1, 0}, granted{};
  ASSERT_EQ(large.SetProperties(&large_size, &granted), S_OK);
  ASSERT_EQ(small.SetProperties(&small_size, &granted), S_OK);
  ASSERT_EQ(large.Commit(), S_OK);
  ASSERT_EQ(small.Commit(), S_OK);
  D_IMediaSample* in = nullptr;
  D_IMediaSample* out = nullptr;
  ASSERT_EQ(large.GetBuffer(&in, nullptr, nullptr, 0), S_OK);
  ASSERT_EQ(small.GetBuffer(&out, nullptr, nullptr, 0), S_OK);
  ASSERT_EQ(writer->OnStreamStart(), S_OK);  // No format block: the data starts at byte 28.

  // 48 bytes fit the 64-byte input but not the 32-byte output. The failure must leave the count at
  // 0, or the data size would include bytes that were not written.
  in->SetActualDataLength(48);
  EXPECT_EQ(writer->TransformInto(in, out), E_FAIL);
  EXPECT_EQ(writer->DataByteCount(), 0u);
  in->SetActualDataLength(16);
  ASSERT_EQ(writer->TransformInto(in, out), S_OK);
  EXPECT_EQ(writer->DataByteCount(), 16u);
  REFERENCE_TIME start = 0, stop = 0;
  ASSERT_EQ(out->GetTime(&start, &stop), S_OK);
  // The output sample's times are its place in the file: it starts at 28, after the header, and
  // ends at 28 plus 16. The start also shows that the failed sample took up no room.
  EXPECT_EQ(start, 28);
  EXPECT_EQ(stop, 44);
  in->Release();
  out->Release();
  // Teardown; what the test checks is checked above.
  (void)large.Decommit();
  (void)small.Decommit();
  writer = DestroyFilterObject(writer);
}

TEST(WavWriter, AStopWithoutAStreamDownstreamFailsAndLeavesTheWriterStarted) {
  HRESULT result = S_OK;
  // Made through the template's create function, so the table entry is tested too. The cast below
  // relies on that function returning this class.
  D_CUnknown* made = WavDestTemplate[0].create(nullptr, &result);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(result, S_OK);
  auto* writer = static_cast<D_CWavDestFilter*>(made);
  EXPECT_EQ(WavDestTemplate[0].setup->merit, 0x200000u);
  HRESULT allocator_made = S_OK;
  D_CMemAllocator allocator{nullptr, &allocator_made};
  ALLOCATOR_PROPERTIES properties{};
  EXPECT_EQ(writer->SizeOutputBuffers(&allocator, &properties), E_UNEXPECTED) << "sized by its input";
  EXPECT_EQ(writer->OnStreamStop(), E_FAIL) << "nothing downstream";
  D_CBasePin* output = writer->PinAt(1);
  // Major type and subtype both have to match: each of the two wrong types has one of them right.
  const AM_MEDIA_TYPE wave = MakeType(MEDIATYPE_Stream, MEDIASUBTYPE_WAVE), other_stream = MakeType(MEDIATYPE_Stream),
                      audio_wave = MakeType(kAudio, MEDIASUBTYPE_WAVE);
  EXPECT_EQ(output->AcceptsMediaType(&wave), S_OK);
  EXPECT_EQ(output->AcceptsMediaType(&other_stream), S_FALSE);
  EXPECT_EQ(output->AcceptsMediaType(&audio_wave), S_FALSE);
  EXPECT_EQ(output->AcceptsMediaType(nullptr), E_POINTER);

  auto format = WaveFormat();
  AM_MEDIA_TYPE pcm = MakeType(kAudio, kPcm, FORMAT_WaveFormatEx);
  pcm.cbFormat = static_cast<uint32_t>(format.size());
  pcm.pbFormat = format.data();
  TwoPinFilter source{false, true}, sink{true, false};
  ASSERT_EQ(DuplicateMediaType(source.out->proposals.emplace_back(), pcm), S_OK);
  sink.in->accepted_major = MEDIATYPE_Stream;  // A stream, but no IStream to write the header through.
  ReconnectingGraph graph;
  D_CBaseFilter* const downstream_first[] = {&sink, writer, &source};
  for (D_CBaseFilter* filter : downstream_first) filter->JoinFilterGraph(&graph, u"filter");
  ASSERT_EQ(source.out->Connect(writer->PinAt(0)->AsPin(), nullptr), S_OK);
  ASSERT_EQ(output->Connect(sink.in->AsPin(), nullptr), S_OK);
  // Called again now that the input is connected, so it is the null arguments that fail here and
  // not the missing connection that gave E_UNEXPECTED above.
  EXPECT_EQ(writer->SizeOutputBuffers(nullptr, &properties), E_POINTER);
  EXPECT_EQ(writer->SizeOutputBuffers(&allocator, nullptr), E_POINTER);

  // Paused is enough for samples to flow, and it is the state the failed stop has to leave the
  // writer in.
  for (D_CBaseFilter* filter : downstream_first) ASSERT_EQ(filter->Pause(), S_OK);
  EXPECT_EQ(writer->HeaderSize(), 46u) << "28 and the 18-byte format";
  const auto send = [&] {
    D_IMediaSample* sample = nullptr;
    EXPECT_EQ(source.out->GetOutputBuffer(&sample, nullptr, nullptr, 0), S_OK);
    sample->SetActualDataLength(16);
    const HRESULT delivered = source.out->DeliverSample(sample);
    sample->Release();
    return delivered;
  };
  EXPECT_EQ(send(), S_OK);
  EXPECT_EQ(writer->DataByteCount(), 16u);
  // A flushing input declines samples with S_FALSE. The writer must not advance its count then, or
  // the file would have a gap where the declined bytes belong.
  ASSERT_EQ(sink.in->BeginFlush(), S_OK);
  EXPECT_EQ(send(), S_FALSE) << "declined downstream while it flushes";
  EXPECT_EQ(writer->DataByteCount(), 16u) << "and not counted";
  ASSERT_EQ(sink.in->EndFlush(), S_OK);
  // The header goes out through the connected pin's IStream; this sink has none, and the failed
  // query becomes the result of the stop.
  EXPECT_EQ(writer->Stop(), E_NOINTERFACE);
  FILTER_STATE state{};
  EXPECT_EQ(writer->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Paused) << "a stop that could not write the header has not happened";

  (void)writer->D_CBaseFilter::Stop();  // Teardown; what the test checks is checked above.
  // The qualified call above names the base class, so it bypasses virtual dispatch and with it the
  // override that failed before.
  for (D_CBaseFilter* filter : downstream_first) filter->Stop();
  for (int pin = 0; pin < 2; ++pin) writer->PinAt(pin)->Disconnect();
  // Teardown; what the test checks is checked above.
  (void)source.out->Disconnect();
  (void)sink.in->Disconnect();
  ReleaseMediaTypeContents(source.out->proposals[0]);
  writer = DestroyFilterObject(writer);
}

}  // namespace
}  // namespace ReZev::test
