// An MP3 file decoded whole through a filter graph: the memory reader serves the file's bytes, the graph's
// MPEG-audio decoder turns them into PCM, the sample grabber keeps every block, and a null renderer in place of the
// graph's own lets the graph run, without a clock, as fast as it can.

#include "library/movie/mp3_graph_decode.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>

#include "library/base/async_load.h"
#include "library/base/log.h"
#include "library/movie/async_reader.h"
#include "library/movie/sample_grabber.h"
#include "platform/media/graph_manager.h"

namespace ReZev {

namespace {

constexpr size_t kStoreGrowth = 1 << 20;
constexpr size_t kStoreFactor = 10;  // The store starts at ten times the file's size.
constexpr int32_t kEventWaitMs = 100;
/// A graph that makes no sound for this long has stalled.
constexpr auto kStallLimit = std::chrono::seconds(10);

template <typename T>
struct Held {
  T* p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
  void** Out() { return reinterpret_cast<void**>(&p); }
};

/// The first pin of `filter` going in `direction`, referenced; null when it has none.
[[nodiscard]] D_IPin* FindPin(D_IBaseFilter* filter, PIN_DIRECTION direction) {
  D_IEnumPins* pins = nullptr;
  if (Failed(filter->EnumPins(&pins)) || !pins) return nullptr;
  D_IPin* found = nullptr;
  for (;;) {
    D_IPin* pin = nullptr;
    uint32_t fetched = 0;
    if (pins->Next(1, &pin, &fetched) != S_OK || fetched != 1) break;
    PIN_DIRECTION pin_direction{};
    if (Succeeded(pin->QueryDirection(&pin_direction)) && pin_direction == direction) {
      found = pin;
      break;
    }
    pin->Release();
  }
  pins->Release();
  return found;
}

/// The store, written by the graph's thread until completion, with a count the waiting thread may read.
struct Collector {
  std::vector<uint8_t>& pcm;
  bool lost = false;  // The store could not grow; later samples were dropped.
  std::atomic<size_t> samples{0};
};

/// The store grows by a mebibyte at a time, or by what a sample needs; when it cannot, the rest is dropped.
[[nodiscard]] HRESULT KeepSample(D_IMediaSample* sample, REFERENCE_TIME*, REFERENCE_TIME*, int32_t, void* user) {
  auto& collector = *static_cast<Collector*>(user);
  ++collector.samples;
  auto& pcm = collector.pcm;
  uint8_t* bytes = nullptr;
  const int32_t length = sample->GetActualDataLength();
  if (collector.lost || length <= 0 || Failed(sample->GetPointer(&bytes)) || !bytes) return S_OK;
  const size_t size = pcm.size();
  if (size + static_cast<size_t>(length) > pcm.capacity()) {
    try {
      pcm.reserve(pcm.capacity() + std::max(kStoreGrowth, static_cast<size_t>(length)));
    } catch (const std::bad_alloc&) {
      collector.lost = true;
      pcm = {};
      return S_OK;
    }
  }
  pcm.insert(pcm.end(), bytes, bytes + length);
  return S_OK;
}

/// Everything the graph is built of, released in the right order: the graph first, so that it lets go of the
/// library's filters before they are deleted.
struct Mp3Graph {
  D_CMemStream* stream = nullptr;
  D_CMemReader* reader = nullptr;
  D_CSampleGrabber* grabber = nullptr;
  D_IBaseFilter* null_renderer = nullptr;
  platform::D_IGraphBuilder* builder = nullptr;
  platform::D_IMediaControl* control = nullptr;
  platform::D_IMediaEvent* events = nullptr;

  ~Mp3Graph() {
    if (control) {
      (void)control->Stop();  // Taking the graph apart: each part lets go whatever the others say.
      control->Release();
    }
    if (events) events->Release();
    if (builder) builder->Release();
    if (null_renderer) null_renderer->Release();
    grabber = DestroyFilterObject(grabber);
    reader = DestroyFilterObject(reader);
    stream = DestroyStreamObject(stream);
  }
};

[[nodiscard]] bool Fail(const char16_t* message) {
  (void)LogWriteUtf16(message);
  return false;
}

/// Puts the null renderer in place of the renderer the graph chose: the first filter with an input pin and no
/// output pin.
[[nodiscard]] bool SwapInNullRenderer(Mp3Graph& g) {
  Held<platform::D_IEnumFilters> filters;
  if (Failed(g.builder->EnumFilters(reinterpret_cast<platform::D_IEnumFilters**>(filters.Out()))) || !filters.p)
    return false;
  for (;;) {
    D_IBaseFilter* filter = nullptr;
    uint32_t fetched = 0;
    if (filters.p->Next(1, &filter, &fetched) != S_OK || fetched != 1) return false;
    Held<D_IBaseFilter> held{filter};
    Held<D_IPin> input{FindPin(filter, PINDIR_INPUT)};
    Held<D_IPin> output{FindPin(filter, PINDIR_OUTPUT)};
    if (!input.p || output.p || filter == g.null_renderer) continue;
    Held<D_IPin> feeding;
    if (Failed(input.p->ConnectedTo(reinterpret_cast<D_IPin**>(feeding.Out()))) || !feeding.p) return false;
    // The connection to the null renderer below says whether the rewiring worked.
    (void)input.p->Disconnect();
    (void)feeding.p->Disconnect();
    Held<D_IPin> null_input{FindPin(g.null_renderer, PINDIR_INPUT)};
    return null_input.p && Succeeded(g.builder->Connect(feeding.p, null_input.p));
  }
}

/// Runs the graph to its end. False on an abort or a stall.
[[nodiscard]] bool RunToCompletion(Mp3Graph& g, const Collector& collector) {
  if (Failed(g.control->Run())) return Fail(u"MP3変換の途中でエラーが発生しました");
  size_t seen = 0;
  auto last_progress = std::chrono::steady_clock::now();
  for (;;) {
    int32_t code = 0;
    intptr_t param1 = 0, param2 = 0;
    const bool got = Succeeded(g.events->GetEvent(&code, &param1, &param2, kEventWaitMs));
    if (got) (void)g.events->FreeEventParams(code, param1, param2);  // Only frees the parameters of the event taken.
    // One message step after every wait keeps the window served; a program told to end stops here.
    if (RunASyncLoadMessageStep() != 0) return Fail(u"MP3変換の途中でソフトが終了しました");
    if (got && code == EC_COMPLETE) return true;
    if (got && code == EC_ERRORABORT) return Fail(u"MP3変換の途中でエラーが発生しました");
    const size_t now = collector.samples.load();
    if (now != seen) {
      seen = now;
      last_progress = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - last_progress > kStallLimit) {
      return Fail(u"MP3変換の途中でエラーが発生しました");
    }
  }
}

}  // namespace

bool DecodeMp3ThroughFilterGraph(std::span<const uint8_t> file, WAVEFORMATEX& decoded, std::vector<uint8_t>& output) {
  Mp3Graph g;
  g.stream = CreateMemStream(file.data(), static_cast<uint32_t>(file.size()),
                             static_cast<uint32_t>(static_cast<uint64_t>(file.size()) >> 32), 0xFFFFFFFFu);
  if (!g.stream) return Fail(u"MP3変換用 D_CMemStream の作成に失敗しました");
  AM_MEDIA_TYPE stream_type;
  InitMediaType(stream_type);
  stream_type.majortype = MEDIATYPE_Stream;
  stream_type.subtype = MEDIASUBTYPE_MPEG1Audio;
  HRESULT made = S_OK;
  g.reader = CreateMemReader(g.stream, stream_type, &made);
  if (!g.reader || Failed(made)) return Fail(u"MP3変換用 D_CMemReader の作成に失敗しました");
  if (Failed(CreateInstance(platform::CLSID_NullRenderer, nullptr, IID_IBaseFilter,
                            reinterpret_cast<void**>(&g.null_renderer))))
    return Fail(u"MP3変換用 NullRender の作成に失敗しました");
  if (Failed(CreateInstance(platform::CLSID_FilterGraph, nullptr, platform::IID_IGraphBuilder,
                            reinterpret_cast<void**>(&g.builder))))
    return Fail(u"MP3変換用 IGraphBuilder の作成に失敗しました");
  g.grabber = CreateSampleGrabber(nullptr, &made);
  if (!g.grabber || Failed(made)) return Fail(u"MP3変換用 D_CSampleGrabber の作成に失敗しました");

  AM_MEDIA_TYPE pcm;
  InitMediaType(pcm);
  pcm.majortype = MEDIATYPE_Audio;
  pcm.subtype = MEDIASUBTYPE_PCM;
  if (Failed(g.grabber->SetAcceptedType(&pcm)))
    return Fail(u"サンプルグラバフィルタのメディアタイプの設定に失敗しました");
  if (Failed(g.builder->AddFilter(g.grabber->AsBaseFilter(), u"SampleGrabber")))
    return Fail(u"サンプルグラバフィルタのグラフへの追加に失敗しました");
  if (Failed(g.builder->AddFilter(g.reader->AsBaseFilter(), u"MemFile")))
    return Fail(u"メモリファイルフィルタのグラフへの追加に失敗しました");
  Held<D_IPin> reader_output{FindPin(g.reader->AsBaseFilter(), PINDIR_OUTPUT)};
  if (!reader_output.p || Failed(g.builder->Render(reader_output.p))) return Fail(u"グラフの構築に失敗しました");
  if (Failed(g.builder->AddFilter(g.null_renderer, u"File Renderer")))
    return Fail(u"ヌルレンダラーフィルタのグラフへの追加に失敗しました");
  if (!SwapInNullRenderer(g)) return Fail(u"既存レンダラーをNullレンダラーと交換する処理が失敗しました");

  AM_MEDIA_TYPE carried;
  InitMediaType(carried);
  if (Failed(g.grabber->GetConnectionType(&carried)))
    return Fail(u"音声が含まれていないか、オーディオフォーマットの取得に失敗しました。");
  WAVEFORMATEX format{};
  const bool wave = carried.formattype == FORMAT_WaveFormatEx && carried.pbFormat && carried.cbFormat >= 16;
  if (wave) std::memcpy(&format, carried.pbFormat, std::min<size_t>(carried.cbFormat, sizeof format));
  ReleaseMediaTypeContents(carried);
  if (!wave) return Fail(u"サポート外のストリームフォーマットです。");
  if (format.wFormatTag != kWaveFormatPcm || format.nChannels == 0 || format.nBlockAlign == 0)
    return Fail(u"サポート外のオーディオフォーマットです。");
  format.wBitsPerSample = static_cast<uint16_t>(format.nBlockAlign * 8 / format.nChannels);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  format.cbSize = 0;

  std::vector<uint8_t> store;
  Collector collector{store};
  if (Failed(g.grabber->SetSampleCallback(&KeepSample, &collector))) return Fail(u"コールバック関数を設定できません");
  try {
    store.reserve(file.size() * kStoreFactor);
  } catch (const std::bad_alloc&) {
    return Fail(u"PCMデータを格納するメモリ領域の確保に失敗しました");
  }

  Held<D_IMediaFilter> as_filter;
  if (Failed(g.builder->QueryInterface(IID_IMediaFilter, as_filter.Out())) || !as_filter.p)
    return Fail(u"IMediaFilter の取得に失敗しました");
  (void)as_filter.p->SetSyncSource(nullptr);  // No clock: the graph runs as fast as it can; else at its pace.
  if (Failed(g.builder->QueryInterface(platform::IID_IMediaControl, reinterpret_cast<void**>(&g.control))))
    return Fail(u"IMediaControl の取得に失敗しました");
  if (Failed(g.builder->QueryInterface(platform::IID_IMediaEvent, reinterpret_cast<void**>(&g.events))))
    return Fail(u"IMediaEvent の取得に失敗しました");
  if (!RunToCompletion(g, collector)) return false;
  (void)g.control->Stop();                               // Every sample is in; the graph is taken apart next.
  (void)g.grabber->SetSampleCallback(nullptr, nullptr);  // Always S_OK.
  if (collector.lost) return Fail(u"PCMデータを格納するメモリ領域の再確保に失敗しました");
  store.shrink_to_fit();
  decoded = format;
  output = std::move(store);
  return true;
}

}  // namespace ReZev
