#pragma once

// The filter graph manager's faces: building a graph (adding filters, connecting pins, rendering a file or a
// pin), running it, waiting for its events and setting its sound's volume. A graph is made through
// `CreateInstance(CLSID_FilterGraph, ...)`; it also answers the seeking interface, the media-filter interface
// (a null clock runs it as fast as it can) and the event sink that its filters report to.
//
// It builds only two recipes. A file (AVI or MPEG program stream, nothing else) becomes a source with one
// output per stream: its pictures go to the filter already added that takes them, its sound to an audio
// renderer of the graph. An MPEG-audio byte stream pin becomes: that pin, a decoder that pulls the bytes through
// the pin's asynchronous reader, the filter already added that takes 16-bit PCM (connected on its output with its
// input's type), and an audio renderer.

#include "platform/media/filter_interfaces.h"

namespace platform {

inline constexpr CLSID CLSID_FilterGraph = MakeGuid("E436EBB3-524F-11CE-9F53-0020AF0BA770");
inline constexpr CLSID CLSID_NullRenderer = MakeGuid("C1F400A4-3F08-11D3-9F0B-006008039E37");

inline constexpr IID IID_IGraphBuilder = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000020");
inline constexpr IID IID_IMediaControl = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000021");
inline constexpr IID IID_IMediaEvent = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000022");
inline constexpr IID IID_IBasicAudio = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000023");
inline constexpr IID IID_IEnumFilters = MakeGuid("5A4F0001-7A6C-4D70-8E01-000000000024");

/// Positions counted in frames of the first video stream.
inline constexpr GUID TIME_FORMAT_FRAME = MakeGuid("5A4F0003-7A6C-4D70-8E01-000000000002");

inline constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);

// Seeking flags of SetPositions.
inline constexpr uint32_t AM_SEEKING_NoPositioning = 0;
inline constexpr uint32_t AM_SEEKING_AbsolutePositioning = 1;
inline constexpr uint32_t AM_SEEKING_RelativePositioning = 2;
inline constexpr uint32_t AM_SEEKING_PositioningBitsMask = 3;

class D_IEnumFilters : public D_IUnknown {
 public:
  /// Each filter handed out is referenced; the caller releases it.
  [[nodiscard]] virtual HRESULT Next(uint32_t count, D_IBaseFilter** filters, uint32_t* fetched) = 0;
  [[nodiscard]] virtual HRESULT Skip(uint32_t count) = 0;
  [[nodiscard]] virtual HRESULT Reset() = 0;
  [[nodiscard]] virtual HRESULT Clone(D_IEnumFilters** out) = 0;

 protected:
  ~D_IEnumFilters() = default;
};

class D_IGraphBuilder : public D_IFilterGraph2 {
 public:
  /// The graph references the filter and tells it its name; a name already used gets a number appended.
  [[nodiscard]] virtual HRESULT AddFilter(D_IBaseFilter* filter, const char16_t* name) = 0;
  /// Only while the graph is stopped; the filter's connections are broken first.
  [[nodiscard]] virtual HRESULT RemoveFilter(D_IBaseFilter* filter) = 0;
  [[nodiscard]] virtual HRESULT EnumFilters(D_IEnumFilters** out) = 0;
  /// Connects the two pins with `type` (null: any type the two agree on), adding nothing between them.
  [[nodiscard]] virtual HRESULT ConnectDirect(D_IPin* output, D_IPin* input, const AM_MEDIA_TYPE* type) = 0;
  /// As ConnectDirect with any type.
  [[nodiscard]] virtual HRESULT Connect(D_IPin* output, D_IPin* input) = 0;
  /// Builds the MPEG-audio recipe from an output pin.
  [[nodiscard]] virtual HRESULT Render(D_IPin* output) = 0;
  /// Builds the file recipe. `path` is UTF-16, "\" or "/" separated; a play list is not supported (null).
  [[nodiscard]] virtual HRESULT RenderFile(const char16_t* path, const char16_t* play_list) = 0;

 protected:
  ~D_IGraphBuilder() = default;
};

class D_IMediaControl : public D_IUnknown {
 public:
  /// S_FALSE when some filter has not yet finished changing state.
  [[nodiscard]] virtual HRESULT Run() = 0;
  [[nodiscard]] virtual HRESULT Pause() = 0;
  [[nodiscard]] virtual HRESULT Stop() = 0;
  /// VFW_S_STATE_INTERMEDIATE when a filter is still changing state after `timeout_ms`.
  [[nodiscard]] virtual HRESULT GetState(int32_t timeout_ms, FILTER_STATE* out) = 0;

 protected:
  ~D_IMediaControl() = default;
};

class D_IMediaEvent : public D_IUnknown {
 public:
  /// The next event of the graph, waiting up to `timeout_ms` (negative: for ever); E_ABORT when none came.
  [[nodiscard]] virtual HRESULT GetEvent(int32_t* code, intptr_t* param1, intptr_t* param2, int32_t timeout_ms) = 0;
  /// Waits until the graph completes or aborts; the code is EC_COMPLETE or EC_ERRORABORT.
  [[nodiscard]] virtual HRESULT WaitForCompletion(int32_t timeout_ms, int32_t* code) = 0;
  [[nodiscard]] virtual HRESULT FreeEventParams(int32_t code, intptr_t param1, intptr_t param2) = 0;

 protected:
  ~D_IMediaEvent() = default;
};

class D_IBasicAudio : public D_IUnknown {
 public:
  /// Hundredths of a decibel, -10000 (silence) to 0 (full volume).
  [[nodiscard]] virtual HRESULT put_Volume(int32_t volume) = 0;

 protected:
  ~D_IBasicAudio() = default;
};

}  // namespace platform
