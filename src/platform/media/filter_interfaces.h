#pragma once

// The interfaces through which the parts of a media graph speak to each other: filters, pins, allocators,
// samples, media types, enumerators, seeking and the reference clock. The graph manager here in platform/media
// and the library's filter classes both implement and call them. Interfaces hold only pure virtual methods, in
// a fixed order; records are plain data whose sizes grow with the width of a pointer.
//
// Every object is reference counted through `D_IUnknown`. Strings are UTF-16. Results are `HRESULT` codes:
// zero or positive is success, negative is failure.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {

class Event;

using HRESULT = int32_t;
/// Signed time in units of 100 ns.
using REFERENCE_TIME = int64_t;
/// Seconds, as the automation position interface counts them.
using REFTIME = double;

/// A 128-bit identifier of an interface, a class, a media type or a format. Compared as four 32-bit words.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
      if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
  }
};
using IID = GUID;
using CLSID = GUID;

namespace guid_detail {
[[nodiscard]] constexpr uint32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  throw "not a hexadecimal digit";
}
[[nodiscard]] constexpr uint32_t Hex(const char* text, int first, int digits) {
  uint32_t value = 0;
  for (int i = 0; i < digits; ++i) value = value * 16 + HexDigit(text[first + i]);
  return value;
}
}  // namespace guid_detail

/// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" as a GUID, checked at compile time.
[[nodiscard]] consteval GUID MakeGuid(const char (&text)[37]) {
  using guid_detail::Hex;
  GUID id{Hex(text, 0, 8), static_cast<uint16_t>(Hex(text, 9, 4)), static_cast<uint16_t>(Hex(text, 14, 4)), {}};
  id.Data4[0] = static_cast<uint8_t>(Hex(text, 19, 2));
  id.Data4[1] = static_cast<uint8_t>(Hex(text, 21, 2));
  for (int i = 0; i < 6; ++i) id.Data4[2 + i] = static_cast<uint8_t>(Hex(text, 24 + 2 * i, 2));
  return id;
}

inline constexpr GUID GUID_NULL{};

// Result codes.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
inline constexpr HRESULT VFW_S_NO_STOP_TIME = 0x00040270;
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = static_cast<HRESULT>(0x80040203u);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207u);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = static_cast<HRESULT>(0x80040208u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = static_cast<HRESULT>(0x8004020Au);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = static_cast<HRESULT>(0x8004020Bu);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = static_cast<HRESULT>(0x8004020Du);
inline constexpr HRESULT VFW_E_BADALIGN = static_cast<HRESULT>(0x8004020Eu);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = static_cast<HRESULT>(0x8004020Fu);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = static_cast<HRESULT>(0x80040210u);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = static_cast<HRESULT>(0x80040211u);
inline constexpr HRESULT VFW_E_SIZENOTSET = static_cast<HRESULT>(0x80040212u);
inline constexpr HRESULT VFW_E_NO_CLOCK = static_cast<HRESULT>(0x80040213u);
inline constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
inline constexpr HRESULT VFW_E_STATE_CHANGED = static_cast<HRESULT>(0x80040223u);
inline constexpr HRESULT VFW_E_NOT_STOPPED = static_cast<HRESULT>(0x80040224u);
inline constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
inline constexpr HRESULT VFW_E_START_TIME_AFTER_END = static_cast<HRESULT>(0x80040228u);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED = static_cast<HRESULT>(0x8004022Bu);
inline constexpr HRESULT VFW_E_TIMEOUT = static_cast<HRESULT>(0x8004022Eu);
inline constexpr HRESULT VFW_E_INVALID_MEDIA_TYPE = static_cast<HRESULT>(0x80040248u);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = static_cast<HRESULT>(0x80040249u);
inline constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = static_cast<HRESULT>(0x80040251u);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025Fu);

[[nodiscard]] constexpr bool Succeeded(HRESULT result) { return result >= 0; }
[[nodiscard]] constexpr bool Failed(HRESULT result) { return result < 0; }

// Graph event codes, sent to the graph's event sink.
inline constexpr int32_t EC_COMPLETE = 1;
inline constexpr int32_t EC_ERRORABORT = 3;
inline constexpr int32_t EC_QUALITY_CHANGE = 11;
inline constexpr int32_t EC_WINDOW_DESTROYED = 21;

// Interface identifiers. These are this system's own numbers: nothing outside the process sees them.
inline constexpr IID IID_IUnknown = MakeGuid("00000000-0000-0000-C000-000000000046");
inline constexpr IID IID_IPersist = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000001");
inline constexpr IID IID_IMediaFilter = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000002");
inline constexpr IID IID_IBaseFilter = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000003");
inline constexpr IID IID_IPin = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000004");
inline constexpr IID IID_IEnumPins = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000005");
inline constexpr IID IID_IEnumMediaTypes = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000006");
inline constexpr IID IID_IMediaSample = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000007");
inline constexpr IID IID_IMediaSample2 = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000008");
inline constexpr IID IID_IMemAllocator = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000009");
inline constexpr IID IID_IMemAllocatorCallbackTemp = MakeGuid("5A4F0001-7A6C-4D70-8E01-00000000000A");
inline constexpr IID IID_IMemAllocatorNotifyCallbackTemp = MakeGuid("5A4F0001-7A6C-4D70-8E01-00000000000B");
inline constexpr IID IID_IMemInputPin = MakeGuid("5A4F0001-7A6C-4D70-8E01-00000000000C");
inline constexpr IID IID_IQualityControl = MakeGuid("5A4F0001-7A6C-4D70-8E01-00000000000D");
inline constexpr IID IID_IQualProp = MakeGuid("5A4F0001-7A6C-4D70-8E01-00000000000E");
inline constexpr IID IID_IMediaSeeking = MakeGuid("5A4F0001-7A6C-4D70-8E01-00000000000F");
inline constexpr IID IID_IDispatch = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000010");
inline constexpr IID IID_IMediaPosition = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000011");
inline constexpr IID IID_IAMovieSetup = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000012");
inline constexpr IID IID_IReferenceClock = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000013");
inline constexpr IID IID_IMediaEventSink = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000014");
inline constexpr IID IID_IFilterGraph = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000015");
inline constexpr IID IID_IFilterGraph2 = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000016");
inline constexpr IID IID_IAsyncReader = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000017");
inline constexpr IID IID_IStream = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000018");
inline constexpr IID IID_ISeekingPassThru = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000019");
inline constexpr IID IID_NULL = GUID_NULL;

// Class identifiers of the objects that `CreateInstance` makes.
inline constexpr CLSID CLSID_MemoryAllocator = MakeGuid("1E651CC0-B199-11D0-8212-00C04FC32C45");
inline constexpr CLSID CLSID_SeekingPassThru = MakeGuid("5A4F0002-7A6C-4D70-8E01-000000000001");
inline constexpr CLSID CLSID_FilterMapper = MakeGuid("5A4F0002-7A6C-4D70-8E01-000000000002");

// Time formats of the seeking interface; GUID_NULL is no format.
inline constexpr GUID TIME_FORMAT_MEDIA_TIME = MakeGuid("5A4F0003-7A6C-4D70-8E01-000000000001");

// Media types and formats named by the filters.
inline constexpr GUID MEDIATYPE_Stream = MakeGuid("E436EB83-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_MPEG1Audio = MakeGuid("E436EB87-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_WAVE = MakeGuid("E436EB8B-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID FORMAT_WaveFormatEx = MakeGuid("05589F81-C356-11CE-BF01-00AA0055595A");
inline constexpr GUID MEDIATYPE_Audio = MakeGuid("73647561-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_PCM = MakeGuid("00000001-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIATYPE_Video = MakeGuid("73646976-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_YV12 = MakeGuid("32315659-0000-0010-8000-00AA00389B71");
inline constexpr GUID FORMAT_VideoInfo = MakeGuid("05589F80-C356-11CE-BF01-00AA0055595A");

class D_IUnknown;
class D_IBaseFilter;
class D_IFilterGraph;
class D_ITypeInfo;  // Automation type information; no type library exists here, so none is ever made.
struct D_DISPPARAMS;
struct D_VARIANT;
struct D_EXCEPINFO;

enum FILTER_STATE : int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

inline constexpr int kMaxFilterName = 128;
inline constexpr int kMaxPinName = 128;

/// What a media stream carries. The format block and the record itself, when made by `NewMediaTypeCopy`, come
/// from `TaskMemAlloc`.
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  int32_t bFixedSizeSamples;
  int32_t bTemporalCompression;
  uint32_t lSampleSize;
  GUID formattype;
  D_IUnknown* pUnk;
  uint32_t cbFormat;
  uint8_t* pbFormat;
};

struct PIN_INFO {
  D_IBaseFilter* pFilter;  // Referenced: the caller releases it.
  PIN_DIRECTION dir;
  char16_t achName[kMaxPinName];
};

struct FILTER_INFO {
  char16_t achName[kMaxFilterName];
  D_IFilterGraph* pGraph;  // Referenced when not null.
};

struct ALLOCATOR_PROPERTIES {
  int32_t cBuffers;
  int32_t cbBuffer;
  int32_t cbAlign;
  int32_t cbPrefix;
};

/// A sample's properties in one record. Callers pass the number of bytes they know of: a shorter size
/// covers only the leading fields.
struct AM_SAMPLE2_PROPERTIES {
  uint32_t cbData;
  uint32_t dwTypeSpecificFlags;
  uint32_t dwSampleFlags;
  int32_t lActual;
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  uint32_t dwStreamId;
  AM_MEDIA_TYPE* pMediaType;
  uint8_t* pbBuffer;
  int32_t cbBuffer;
};

// Sample flags, in a sample's flag word and in AM_SAMPLE2_PROPERTIES.
inline constexpr uint32_t AM_SAMPLE_SPLICEPOINT = 0x1;
inline constexpr uint32_t AM_SAMPLE_PREROLL = 0x2;
inline constexpr uint32_t AM_SAMPLE_DATADISCONTINUITY = 0x4;
inline constexpr uint32_t AM_SAMPLE_TYPECHANGED = 0x8;
inline constexpr uint32_t AM_SAMPLE_TIMEVALID = 0x10;
inline constexpr uint32_t AM_SAMPLE_MEDIATIMEVALID = 0x20;
inline constexpr uint32_t AM_SAMPLE_TIMEDISCONTINUITY = 0x40;
inline constexpr uint32_t AM_SAMPLE_FLUSH_ON_PAUSE = 0x80;
inline constexpr uint32_t AM_SAMPLE_STOPVALID = 0x100;
inline constexpr uint32_t AM_SAMPLE_ENDOFSTREAM = 0x200;

/// GetBuffer flag: answer VFW_E_TIMEOUT at once instead of waiting for a free sample.
inline constexpr uint32_t AM_GBF_NOWAIT = 4;

enum QualityMessageType : int32_t { Famine = 0, Flood = 1 };

/// A quality report: Proportion is the wanted rate in thousandths of the current one.
struct Quality {
  QualityMessageType Type;
  int32_t Proportion;
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
};

/// Makes task blocks of one size run out, so that what a refused block does can be tried: with `bytes` not 0,
/// every allocation of exactly that many bytes fails once `spared` of them have been granted.
struct TaskMemoryShortage {
  std::atomic<size_t> bytes{0};
  std::atomic<int> spared{0};
};
inline TaskMemoryShortage g_TaskMemoryShortage;

// The task allocator: blocks that cross from one object to another (media types, pin ids).
[[nodiscard]] inline void* TaskMemAlloc(size_t bytes) {
  if (bytes != 0 && bytes == g_TaskMemoryShortage.bytes.load(std::memory_order_relaxed) &&
      g_TaskMemoryShortage.spared.fetch_sub(1, std::memory_order_relaxed) <= 0)
    return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}
inline void TaskMemFree(void* block) { std::free(block); }

class D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  // The counts that AddRef and Release return are for tracing only: no caller may decide anything by them, so
  // they carry no [[nodiscard]] and their calls are not cast. The same holds for InnerAddRef and InnerRelease.
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~D_IUnknown() = default;
};

/// An object's own identity as seen by an owner that aggregates it; its outer `D_IUnknown` forwards to the
/// owner instead.
class D_INonDelegatingUnknown {
 public:
  [[nodiscard]] virtual HRESULT InnerQueryInterface(const IID& iid, void** out) = 0;
  virtual uint32_t InnerAddRef() = 0;
  virtual uint32_t InnerRelease() = 0;

 protected:
  ~D_INonDelegatingUnknown() = default;
};

/// The `D_IUnknown` face of a non-delegating interface: an object that is not aggregated is its own outer
/// object through one of these, since the two interfaces are different classes and must not be cast.
class NonDelegatingAdaptor final : public D_IUnknown {
 public:
  explicit NonDelegatingAdaptor(D_INonDelegatingUnknown& inner) : inner_(inner) {}
  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override {
    return inner_.InnerQueryInterface(iid, out);
  }
  uint32_t AddRef() override { return inner_.InnerAddRef(); }
  uint32_t Release() override { return inner_.InnerRelease(); }

 private:
  D_INonDelegatingUnknown& inner_;
};

class D_IPersist : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT GetClassID(CLSID* out) = 0;

 protected:
  ~D_IPersist() = default;
};

class D_IReferenceClock : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT GetTime(REFERENCE_TIME* out) = 0;
  /// Sets `event` once the clock reaches base + offset; `cookie` receives the token for `Unadvise`.
  [[nodiscard]] virtual HRESULT AdviseTime(REFERENCE_TIME base, REFERENCE_TIME offset, Event* event,
                                           uintptr_t* cookie) = 0;
  [[nodiscard]] virtual HRESULT Unadvise(uintptr_t cookie) = 0;

 protected:
  ~D_IReferenceClock() = default;
};

class D_IMediaFilter : public D_IPersist {
 public:
  [[nodiscard]] virtual HRESULT Stop() = 0;
  [[nodiscard]] virtual HRESULT Pause() = 0;
  [[nodiscard]] virtual HRESULT Run(REFERENCE_TIME start) = 0;
  /// Timeout in milliseconds; 0xFFFFFFFF waits for ever.
  [[nodiscard]] virtual HRESULT GetState(uint32_t timeout_ms, FILTER_STATE* out) = 0;
  [[nodiscard]] virtual HRESULT SetSyncSource(D_IReferenceClock* clock) = 0;
  [[nodiscard]] virtual HRESULT GetSyncSource(D_IReferenceClock** out) = 0;

 protected:
  ~D_IMediaFilter() = default;
};

class D_IPin;
class D_IEnumPins;
class D_IEnumMediaTypes;

class D_IBaseFilter : public D_IMediaFilter {
 public:
  [[nodiscard]] virtual HRESULT EnumPins(D_IEnumPins** out) = 0;
  [[nodiscard]] virtual HRESULT FindPin(const char16_t* id, D_IPin** out) = 0;
  [[nodiscard]] virtual HRESULT QueryFilterInfo(FILTER_INFO* out) = 0;
  [[nodiscard]] virtual HRESULT JoinFilterGraph(D_IFilterGraph* graph, const char16_t* name) = 0;
  [[nodiscard]] virtual HRESULT QueryVendorInfo(char16_t** out) = 0;

 protected:
  ~D_IBaseFilter() = default;
};

class D_IPin : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT Connect(D_IPin* peer, const AM_MEDIA_TYPE* type) = 0;
  [[nodiscard]] virtual HRESULT ReceiveConnection(D_IPin* peer, const AM_MEDIA_TYPE* type) = 0;
  [[nodiscard]] virtual HRESULT Disconnect() = 0;
  [[nodiscard]] virtual HRESULT ConnectedTo(D_IPin** out) = 0;
  [[nodiscard]] virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* out) = 0;
  [[nodiscard]] virtual HRESULT QueryPinInfo(PIN_INFO* out) = 0;
  [[nodiscard]] virtual HRESULT QueryDirection(PIN_DIRECTION* out) = 0;
  /// A copy of the pin's id in task memory; the caller frees it with `TaskMemFree`.
  [[nodiscard]] virtual HRESULT QueryId(char16_t** out) = 0;
  [[nodiscard]] virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
  [[nodiscard]] virtual HRESULT EnumMediaTypes(D_IEnumMediaTypes** out) = 0;
  [[nodiscard]] virtual HRESULT QueryInternalConnections(D_IPin** pins, uint32_t* count) = 0;
  [[nodiscard]] virtual HRESULT EndOfStream() = 0;
  [[nodiscard]] virtual HRESULT BeginFlush() = 0;
  [[nodiscard]] virtual HRESULT EndFlush() = 0;
  [[nodiscard]] virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

 protected:
  ~D_IPin() = default;
};

class D_IEnumPins : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT Next(uint32_t count, D_IPin** pins, uint32_t* fetched) = 0;
  [[nodiscard]] virtual HRESULT Skip(uint32_t count) = 0;
  [[nodiscard]] virtual HRESULT Reset() = 0;
  [[nodiscard]] virtual HRESULT Clone(D_IEnumPins** out) = 0;

 protected:
  ~D_IEnumPins() = default;
};

class D_IEnumMediaTypes : public D_IUnknown {
 public:
  /// Each record handed out comes from `TaskMemAlloc`; the caller disposes it.
  [[nodiscard]] virtual HRESULT Next(uint32_t count, AM_MEDIA_TYPE** types, uint32_t* fetched) = 0;
  [[nodiscard]] virtual HRESULT Skip(uint32_t count) = 0;
  [[nodiscard]] virtual HRESULT Reset() = 0;
  [[nodiscard]] virtual HRESULT Clone(D_IEnumMediaTypes** out) = 0;

 protected:
  ~D_IEnumMediaTypes() = default;
};

class D_IMediaSample : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT GetPointer(uint8_t** out) = 0;
  [[nodiscard]] virtual int32_t GetSize() = 0;
  [[nodiscard]] virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  [[nodiscard]] virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
  [[nodiscard]] virtual HRESULT IsSyncPoint() = 0;
  [[nodiscard]] virtual HRESULT SetSyncPoint(int32_t on) = 0;
  [[nodiscard]] virtual HRESULT IsPreroll() = 0;
  [[nodiscard]] virtual HRESULT SetPreroll(int32_t on) = 0;
  [[nodiscard]] virtual int32_t GetActualDataLength() = 0;
  [[nodiscard]] virtual HRESULT SetActualDataLength(int32_t length) = 0;
  /// S_FALSE with null when the type did not change; else a record the caller disposes.
  [[nodiscard]] virtual HRESULT GetMediaType(AM_MEDIA_TYPE** out) = 0;
  [[nodiscard]] virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
  [[nodiscard]] virtual HRESULT IsDiscontinuity() = 0;
  [[nodiscard]] virtual HRESULT SetDiscontinuity(int32_t on) = 0;
  [[nodiscard]] virtual HRESULT GetMediaTime(int64_t* start, int64_t* end) = 0;
  [[nodiscard]] virtual HRESULT SetMediaTime(int64_t* start, int64_t* end) = 0;

 protected:
  ~D_IMediaSample() = default;
};

class D_IMediaSample2 : public D_IMediaSample {
 public:
  [[nodiscard]] virtual HRESULT GetProperties(uint32_t size, uint8_t* out) = 0;
  [[nodiscard]] virtual HRESULT SetProperties(uint32_t size, const uint8_t* in) = 0;

 protected:
  ~D_IMediaSample2() = default;
};

class D_IMemAllocator : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
  [[nodiscard]] virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* out) = 0;
  [[nodiscard]] virtual HRESULT Commit() = 0;
  [[nodiscard]] virtual HRESULT Decommit() = 0;
  /// `flags` may hold AM_GBF_NOWAIT; the times are not used.
  [[nodiscard]] virtual HRESULT GetBuffer(D_IMediaSample** out, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                          uint32_t flags) = 0;
  [[nodiscard]] virtual HRESULT ReleaseBuffer(D_IMediaSample* sample) = 0;

 protected:
  ~D_IMemAllocator() = default;
};

class D_IMemAllocatorNotifyCallbackTemp : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT NotifyRelease() = 0;

 protected:
  ~D_IMemAllocatorNotifyCallbackTemp() = default;
};

class D_IMemAllocatorCallbackTemp : public D_IMemAllocator {
 public:
  [[nodiscard]] virtual HRESULT SetNotify(D_IMemAllocatorNotifyCallbackTemp* callback) = 0;
  [[nodiscard]] virtual HRESULT GetFreeCount(int32_t* out) = 0;

 protected:
  ~D_IMemAllocatorCallbackTemp() = default;
};

class D_IMemInputPin : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT GetAllocator(D_IMemAllocator** out) = 0;
  [[nodiscard]] virtual HRESULT NotifyAllocator(D_IMemAllocator* allocator, int32_t read_only) = 0;
  [[nodiscard]] virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* out) = 0;
  [[nodiscard]] virtual HRESULT Receive(D_IMediaSample* sample) = 0;
  [[nodiscard]] virtual HRESULT ReceiveMultiple(D_IMediaSample** samples, int32_t count, int32_t* done) = 0;
  /// S_OK when Receive may block, S_FALSE when it never does.
  [[nodiscard]] virtual HRESULT ReceiveCanBlock() = 0;

 protected:
  ~D_IMemInputPin() = default;
};

class D_IQualityControl : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT Notify(D_IBaseFilter* sender, Quality quality) = 0;
  [[nodiscard]] virtual HRESULT SetSink(D_IQualityControl* sink) = 0;

 protected:
  ~D_IQualityControl() = default;
};

class D_IQualProp : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT get_FramesDroppedInRenderer(int32_t* out) = 0;
  [[nodiscard]] virtual HRESULT get_FramesDrawn(int32_t* out) = 0;
  /// Frames per second times 100.
  [[nodiscard]] virtual HRESULT get_AvgFrameRate(int32_t* out) = 0;
  // The last three in milliseconds.
  [[nodiscard]] virtual HRESULT get_Jitter(int32_t* out) = 0;
  [[nodiscard]] virtual HRESULT get_AvgSyncOffset(int32_t* out) = 0;
  [[nodiscard]] virtual HRESULT get_DevSyncOffset(int32_t* out) = 0;

 protected:
  ~D_IQualProp() = default;
};

class D_IMediaSeeking : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT GetCapabilities(uint32_t* out) = 0;
  [[nodiscard]] virtual HRESULT CheckCapabilities(uint32_t* capabilities) = 0;
  [[nodiscard]] virtual HRESULT IsFormatSupported(const GUID* format) = 0;
  [[nodiscard]] virtual HRESULT QueryPreferredFormat(GUID* out) = 0;
  [[nodiscard]] virtual HRESULT GetTimeFormat(GUID* out) = 0;
  [[nodiscard]] virtual HRESULT IsUsingTimeFormat(const GUID* format) = 0;
  [[nodiscard]] virtual HRESULT SetTimeFormat(const GUID* format) = 0;
  [[nodiscard]] virtual HRESULT GetDuration(int64_t* out) = 0;
  [[nodiscard]] virtual HRESULT GetStopPosition(int64_t* out) = 0;
  [[nodiscard]] virtual HRESULT GetCurrentPosition(int64_t* out) = 0;
  [[nodiscard]] virtual HRESULT ConvertTimeFormat(int64_t* target, const GUID* target_format, int64_t source,
                                                  const GUID* source_format) = 0;
  [[nodiscard]] virtual HRESULT SetPositions(int64_t* current, uint32_t current_flags, int64_t* stop,
                                             uint32_t stop_flags) = 0;
  [[nodiscard]] virtual HRESULT GetPositions(int64_t* current, int64_t* stop) = 0;
  [[nodiscard]] virtual HRESULT GetAvailable(int64_t* earliest, int64_t* latest) = 0;
  [[nodiscard]] virtual HRESULT SetRate(double rate) = 0;
  [[nodiscard]] virtual HRESULT GetRate(double* out) = 0;
  [[nodiscard]] virtual HRESULT GetPreroll(int64_t* out) = 0;

 protected:
  ~D_IMediaSeeking() = default;
};

class D_IDispatch : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT GetTypeInfoCount(uint32_t* out) = 0;
  [[nodiscard]] virtual HRESULT GetTypeInfo(uint32_t index, uint32_t locale, D_ITypeInfo** out) = 0;
  [[nodiscard]] virtual HRESULT GetIDsOfNames(const IID& iid, char16_t** names, uint32_t count, uint32_t locale,
                                              int32_t* ids) = 0;
  [[nodiscard]] virtual HRESULT Invoke(int32_t id, const IID& iid, uint32_t locale, uint16_t flags,
                                       D_DISPPARAMS* parameters, D_VARIANT* result, D_EXCEPINFO* exception,
                                       uint32_t* error_index) = 0;

 protected:
  ~D_IDispatch() = default;
};

class D_IMediaPosition : public D_IDispatch {
 public:
  [[nodiscard]] virtual HRESULT get_Duration(REFTIME* out) = 0;
  [[nodiscard]] virtual HRESULT put_CurrentPosition(REFTIME time) = 0;
  [[nodiscard]] virtual HRESULT get_CurrentPosition(REFTIME* out) = 0;
  [[nodiscard]] virtual HRESULT get_StopTime(REFTIME* out) = 0;
  [[nodiscard]] virtual HRESULT put_StopTime(REFTIME time) = 0;
  [[nodiscard]] virtual HRESULT get_PrerollTime(REFTIME* out) = 0;
  [[nodiscard]] virtual HRESULT put_PrerollTime(REFTIME time) = 0;
  [[nodiscard]] virtual HRESULT put_Rate(double rate) = 0;
  [[nodiscard]] virtual HRESULT get_Rate(double* out) = 0;
  [[nodiscard]] virtual HRESULT CanSeekForward(int32_t* out) = 0;
  [[nodiscard]] virtual HRESULT CanSeekBackward(int32_t* out) = 0;

 protected:
  ~D_IMediaPosition() = default;
};

class D_IAMovieSetup : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT Register() = 0;
  [[nodiscard]] virtual HRESULT Unregister() = 0;

 protected:
  ~D_IAMovieSetup() = default;
};

class D_IMediaEventSink : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT Notify(int32_t code, intptr_t param1, intptr_t param2) = 0;

 protected:
  ~D_IMediaEventSink() = default;
};

class D_IFilterGraph : public D_IUnknown {
 public:
  /// Breaks the pin's connection and makes it again, both ends with their own types.
  [[nodiscard]] virtual HRESULT Reconnect(D_IPin* pin) = 0;

 protected:
  ~D_IFilterGraph() = default;
};

class D_IFilterGraph2 : public D_IFilterGraph {
 public:
  /// As Reconnect, with the type the pin must now carry (null: any).
  [[nodiscard]] virtual HRESULT ReconnectEx(D_IPin* pin, const AM_MEDIA_TYPE* type) = 0;

 protected:
  ~D_IFilterGraph2() = default;
};

class D_ISeekingPassThru : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT Init(int32_t renderer, D_IPin* pin) = 0;

 protected:
  ~D_ISeekingPassThru() = default;
};

/// A pull source: the downstream parser asks for byte ranges.
class D_IAsyncReader : public D_IUnknown {
 public:
  [[nodiscard]] virtual HRESULT RequestAllocator(D_IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                                 D_IMemAllocator** actual) = 0;
  /// Queues a read into `sample`, whose times give the byte range times 10,000,000.
  [[nodiscard]] virtual HRESULT Request(D_IMediaSample* sample, uintptr_t user) = 0;
  [[nodiscard]] virtual HRESULT WaitForNext(uint32_t timeout_ms, D_IMediaSample** sample, uintptr_t* user) = 0;
  [[nodiscard]] virtual HRESULT SyncReadAligned(D_IMediaSample* sample) = 0;
  [[nodiscard]] virtual HRESULT SyncRead(int64_t position, int32_t length, uint8_t* buffer) = 0;
  [[nodiscard]] virtual HRESULT Length(int64_t* total, int64_t* available) = 0;
  [[nodiscard]] virtual HRESULT BeginFlush() = 0;
  [[nodiscard]] virtual HRESULT EndFlush() = 0;

 protected:
  ~D_IAsyncReader() = default;
};

/// The byte stream a writing filter sends its output to.
class D_IStream : public D_IUnknown {
 public:
  enum Origin : uint32_t { kSet = 0, kCurrent = 1, kEnd = 2 };
  [[nodiscard]] virtual HRESULT Write(const void* bytes, uint32_t count, uint32_t* written) = 0;
  [[nodiscard]] virtual HRESULT Seek(int64_t move, Origin origin, uint64_t* new_position) = 0;

 protected:
  ~D_IStream() = default;
};

/// Makes an object of one class, answering `iid`. `outer` aggregates it when not null (the object must then be
/// asked for IID_IUnknown).
using ClassFactory = HRESULT (*)(D_IUnknown* outer, const IID& iid, void** out);

/// The table of classes behind `CreateInstance`. Registering a class again replaces its factory; a null
/// factory removes it. False when the table is full.
[[nodiscard]] bool RegisterClassFactory(const CLSID& clsid, ClassFactory factory);
/// Makes an object of a registered class; REGDB_E_CLASSNOTREG with `out` null when none is registered.
[[nodiscard]] HRESULT CreateInstance(const CLSID& clsid, D_IUnknown* outer, const IID& iid, void** out);

inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

}  // namespace platform
