#pragma once

// Position and seeking questions asked of a renderer, passed upstream to the filter that feeds it.

#include "library/movie/filter_object.h"

namespace ReZev {

/// Answers IMediaSeeking and IMediaPosition by asking the peer of `pin` the same question.
class D_CPosPassThru : public D_CUnknown, public D_IMediaSeeking, public D_IMediaPosition {
 public:
  /// A null pin sets `result` to E_POINTER.
  D_CPosPassThru(D_IUnknown* outer, HRESULT* result, D_IPin* pin);
  ~D_CPosPassThru() override = default;

  [[nodiscard]] HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override {
    return Outer()->QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return Outer()->AddRef(); }
  uint32_t Release() override { return Outer()->Release(); }

  [[nodiscard]] HRESULT GetCapabilities(uint32_t* out) override;
  [[nodiscard]] HRESULT CheckCapabilities(uint32_t* capabilities) override;
  [[nodiscard]] HRESULT IsFormatSupported(const GUID* format) override;
  [[nodiscard]] HRESULT QueryPreferredFormat(GUID* out) override;
  [[nodiscard]] HRESULT GetTimeFormat(GUID* out) override;
  [[nodiscard]] HRESULT IsUsingTimeFormat(const GUID* format) override;
  [[nodiscard]] HRESULT SetTimeFormat(const GUID* format) override;
  [[nodiscard]] HRESULT GetDuration(int64_t* out) override;
  [[nodiscard]] HRESULT GetStopPosition(int64_t* out) override;
  [[nodiscard]] HRESULT GetCurrentPosition(int64_t* out) override;
  [[nodiscard]] HRESULT ConvertTimeFormat(int64_t* target, const GUID* target_format, int64_t source,
                                          const GUID* source_format) override;
  [[nodiscard]] HRESULT SetPositions(int64_t* current, uint32_t current_flags, int64_t* stop,
                                     uint32_t stop_flags) override;
  [[nodiscard]] HRESULT GetPositions(int64_t* current, int64_t* stop) override;
  [[nodiscard]] HRESULT GetAvailable(int64_t* earliest, int64_t* latest) override;
  [[nodiscard]] HRESULT SetRate(double rate) override;
  [[nodiscard]] HRESULT GetRate(double* out) override;
  [[nodiscard]] HRESULT GetPreroll(int64_t* out) override;

  [[nodiscard]] HRESULT GetTypeInfoCount(uint32_t* out) override;
  /// No automation type library exists here: TYPE_E_ELEMENTNOTFOUND.
  [[nodiscard]] HRESULT GetTypeInfo(uint32_t index, uint32_t locale, D_ITypeInfo** out) override;
  [[nodiscard]] HRESULT GetIDsOfNames(const IID& iid, char16_t** names, uint32_t count, uint32_t locale,
                                      int32_t* ids) override;
  [[nodiscard]] HRESULT Invoke(int32_t id, const IID& iid, uint32_t locale, uint16_t flags, D_DISPPARAMS* parameters,
                               D_VARIANT* result, D_EXCEPINFO* exception, uint32_t* error_index) override;
  [[nodiscard]] HRESULT get_Duration(REFTIME* out) override;
  [[nodiscard]] HRESULT put_CurrentPosition(REFTIME time) override;
  [[nodiscard]] HRESULT get_CurrentPosition(REFTIME* out) override;
  [[nodiscard]] HRESULT get_StopTime(REFTIME* out) override;
  [[nodiscard]] HRESULT put_StopTime(REFTIME time) override;
  [[nodiscard]] HRESULT get_PrerollTime(REFTIME* out) override;
  [[nodiscard]] HRESULT put_PrerollTime(REFTIME time) override;
  [[nodiscard]] HRESULT put_Rate(double rate) override;
  [[nodiscard]] HRESULT get_Rate(double* out) override;
  [[nodiscard]] HRESULT CanSeekForward(int32_t* out) override;
  [[nodiscard]] HRESULT CanSeekBackward(int32_t* out) override;

  /// The media times of what is shown; E_FAIL when none are known.
  [[nodiscard]] virtual HRESULT LastMediaTimes(int64_t* start, int64_t* end);

 protected:
  template <typename Interface, typename Call>
  [[nodiscard]] HRESULT AskPeer(const IID& iid, Call call);
  /// One 64-bit figure of the peer's seeking interface: its duration, stop position or preroll.
  [[nodiscard]] HRESULT PeerSeekingValue(HRESULT (D_IMediaSeeking::*get)(int64_t*), int64_t* out);

  D_IPin* pin_;
};

/// The renderer's pass-through, which also remembers the media times of the last sample received.
class D_CRendererPosPassThru final : public D_CPosPassThru {
 public:
  D_CRendererPosPassThru(D_IUnknown* outer, HRESULT* result, D_IPin* pin) : D_CPosPassThru(outer, result, pin) {}

  [[nodiscard]] HRESULT LastMediaTimes(int64_t* start, int64_t* end) override;
  [[nodiscard]] HRESULT NoteSampleMediaTime(D_IMediaSample* sample);
  /// At end of stream: both media times move to the upstream stop position.
  [[nodiscard]] HRESULT MarkEndPosition();
  [[nodiscard]] HRESULT ForgetMediaTime();

 private:
  D_CCritSec position_lock_;
  int64_t start_media_time_ = 0;
  int64_t end_media_time_ = 0;
  bool reset_ = true;
};

/// Makes the seeking pass-through object of the class table, aggregated by `outer`; its creation failure
/// when the table has none.
[[nodiscard]] HRESULT MakeSeekingPassThrough(D_IUnknown* outer, int32_t renderer, D_IPin* pin, D_IUnknown** out);

}  // namespace ReZev
