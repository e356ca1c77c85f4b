/*
 * Passes position and seeking questions asked of a renderer to the filter connected upstream.
 * Forwarded calls go through AskPeer, which finds the peer of the held pin, gets the wanted
 * interface from it, makes the call and releases both, so no reference to the peer is kept between
 * calls. The renderer's variant also keeps the media times of the last sample under a lock, and
 * GetCurrentPosition prefers those to the peer's answer. The automation methods answer locally.
 */
#include "library/movie/position_pass_through.h"

namespace ReZev {
namespace {

// The automation library that holds the position interface's type information does not exist here; its
// loader's failure is "module not found".
constexpr HRESULT kTypeLibraryMissing = static_cast<HRESULT>(0x8007007Eu);

}  // namespace

// The pin is held without a reference of its own, so it must outlive this object. The result is
// written only on failure; the caller sets it to success beforehand.
D_CPosPassThru::D_CPosPassThru(D_IUnknown* outer, HRESULT* result, D_IPin* pin) : D_CUnknown(outer), pin_(pin) {
  if (!pin && result) *result = E_POINTER;
}

HRESULT D_CPosPassThru::InnerQueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IMediaSeeking) return GetInterface(static_cast<D_IMediaSeeking*>(this), out);
  if (iid == IID_IMediaPosition) return GetInterface(static_cast<D_IMediaPosition*>(this), out);
  return D_CUnknown::InnerQueryInterface(iid, out);
}

// E_NOTIMPL covers a missing pin, an unconnected pin and a peer without the interface; any other
// result is the peer's own answer. The template is defined here because only this file's methods
// use it.
template <typename Interface, typename Call>
HRESULT D_CPosPassThru::AskPeer(const IID& iid, Call call) {
  if (!pin_) return E_NOTIMPL;
  D_IPin* peer = nullptr;
  if (Failed(pin_->ConnectedTo(&peer)) || !peer) return E_NOTIMPL;
  void* asked = nullptr;
  const HRESULT found = peer->QueryInterface(iid, &asked);
  // The interface just obtained holds its own reference, so the pin can be released before the
  // call.
  peer->Release();
  if (Failed(found) || !asked) return E_NOTIMPL;
  auto* peer_interface = static_cast<Interface*>(asked);
  const HRESULT result = call(*peer_interface);
  peer_interface->Release();
  return result;
}

// The argument is a whole method call, pasted after "peer." inside a lambda that captures the
// caller's parameters by reference; AskPeer runs it before returning, so they are still alive.
#define ZOLT_SEEKING(call) AskPeer<D_IMediaSeeking>(IID_IMediaSeeking, [&](D_IMediaSeeking& peer) { return peer.call; })
#define ZOLT_POSITION(call) \
  AskPeer<D_IMediaPosition>(IID_IMediaPosition, [&](D_IMediaPosition& peer) { return peer.call; })

HRESULT D_CPosPassThru::GetCapabilities(uint32_t* out) { return ZOLT_SEEKING(GetCapabilities(out)); }
HRESULT D_CPosPassThru::CheckCapabilities(uint32_t* capabilities) {
  return ZOLT_SEEKING(CheckCapabilities(capabilities));
}
HRESULT D_CPosPassThru::IsFormatSupported(const GUID* format) { return ZOLT_SEEKING(IsFormatSupported(format)); }
HRESULT D_CPosPassThru::QueryPreferredFormat(GUID* out) { return ZOLT_SEEKING(QueryPreferredFormat(out)); }
HRESULT D_CPosPassThru::GetTimeFormat(GUID* out) { return ZOLT_SEEKING(GetTimeFormat(out)); }
HRESULT D_CPosPassThru::IsUsingTimeFormat(const GUID* format) { return ZOLT_SEEKING(IsUsingTimeFormat(format)); }
HRESULT D_CPosPassThru::SetTimeFormat(const GUID* format) { return ZOLT_SEEKING(SetTimeFormat(format)); }
// Takes the getter as a member pointer, so that the getters with one 64-bit result share one
// AskPeer instantiation; the call through the pointer is still virtual.
HRESULT D_CPosPassThru::PeerSeekingValue(HRESULT (D_IMediaSeeking::*get)(int64_t*), int64_t* out) {
  return AskPeer<D_IMediaSeeking>(IID_IMediaSeeking, [&](D_IMediaSeeking& peer) { return (peer.*get)(out); });
}

HRESULT D_CPosPassThru::GetDuration(int64_t* out) { return PeerSeekingValue(&D_IMediaSeeking::GetDuration, out); }
HRESULT D_CPosPassThru::GetStopPosition(int64_t* out) {
  return PeerSeekingValue(&D_IMediaSeeking::GetStopPosition, out);
}
HRESULT D_CPosPassThru::GetCurrentPosition(int64_t* out) {
  // The start time of the last sample is what the renderer shows, so it comes first. The base
  // class knows none and fails here, as does the renderer before its first sample, and then the
  // peer is asked.
  if (Succeeded(LastMediaTimes(out, nullptr))) return S_OK;
  return ZOLT_SEEKING(GetCurrentPosition(out));
}
HRESULT D_CPosPassThru::ConvertTimeFormat(int64_t* target, const GUID* target_format, int64_t source,
                                          const GUID* source_format) {
  return ZOLT_SEEKING(ConvertTimeFormat(target, target_format, source, source_format));
}
HRESULT D_CPosPassThru::SetPositions(int64_t* current, uint32_t current_flags, int64_t* stop, uint32_t stop_flags) {
  return ZOLT_SEEKING(SetPositions(current, current_flags, stop, stop_flags));
}
HRESULT D_CPosPassThru::GetPositions(int64_t* current, int64_t* stop) {
  return ZOLT_SEEKING(GetPositions(current, stop));
}
HRESULT D_CPosPassThru::GetAvailable(int64_t* earliest, int64_t* latest) {
  return ZOLT_SEEKING(GetAvailable(earliest, latest));
}
HRESULT D_CPosPassThru::SetRate(double rate) {
  // A rate of zero is refused here, even when no peer is connected.
  if (rate == 0.0) return E_INVALIDARG;
  return ZOLT_SEEKING(SetRate(rate));
}
HRESULT D_CPosPassThru::GetRate(double* out) { return ZOLT_SEEKING(GetRate(out)); }
HRESULT D_CPosPassThru::GetPreroll(int64_t* out) { return PeerSeekingValue(&D_IMediaSeeking::GetPreroll, out); }

HRESULT D_CPosPassThru::GetTypeInfoCount(uint32_t* out) {
  if (!out) return E_POINTER;
  *out = 1;
  return S_OK;
}
HRESULT D_CPosPassThru::GetTypeInfo(uint32_t index, uint32_t, D_ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Index 0 is the only one within the count of 1 told by GetTypeInfoCount, and asking for it
  // fails with the loader's error instead.
  if (index != 0) return TYPE_E_ELEMENTNOTFOUND;
  return kTypeLibraryMissing;
}
HRESULT D_CPosPassThru::GetIDsOfNames(const IID&, char16_t**, uint32_t, uint32_t, int32_t*) {
  return kTypeLibraryMissing;
}
HRESULT D_CPosPassThru::Invoke(int32_t, const IID& iid, uint32_t locale, uint16_t, D_DISPPARAMS*, D_VARIANT*,
                               D_EXCEPINFO*, uint32_t*) {
  // IDispatch reserves this parameter, which must be IID_NULL.
  if (!(iid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  D_ITypeInfo* info = nullptr;
  return GetTypeInfo(0, locale, &info);  // Fails: there is no type information to invoke through.
}
HRESULT D_CPosPassThru::get_Duration(REFTIME* out) { return ZOLT_POSITION(get_Duration(out)); }
HRESULT D_CPosPassThru::put_CurrentPosition(REFTIME time) { return ZOLT_POSITION(put_CurrentPosition(time)); }
HRESULT D_CPosPassThru::get_CurrentPosition(REFTIME* out) { return ZOLT_POSITION(get_CurrentPosition(out)); }
HRESULT D_CPosPassThru::get_StopTime(REFTIME* out) { return ZOLT_POSITION(get_StopTime(out)); }
HRESULT D_CPosPassThru::put_StopTime(REFTIME time) { return ZOLT_POSITION(put_StopTime(time)); }
HRESULT D_CPosPassThru::get_PrerollTime(REFTIME* out) { return ZOLT_POSITION(get_PrerollTime(out)); }
HRESULT D_CPosPassThru::put_PrerollTime(REFTIME time) { return ZOLT_POSITION(put_PrerollTime(time)); }
HRESULT D_CPosPassThru::put_Rate(double rate) {
  if (rate == 0.0) return E_INVALIDARG;
  return ZOLT_POSITION(put_Rate(rate));
}
HRESULT D_CPosPassThru::get_Rate(double* out) { return ZOLT_POSITION(get_Rate(out)); }
HRESULT D_CPosPassThru::CanSeekForward(int32_t* out) { return ZOLT_POSITION(CanSeekForward(out)); }
HRESULT D_CPosPassThru::CanSeekBackward(int32_t* out) { return ZOLT_POSITION(CanSeekBackward(out)); }

#undef ZOLT_SEEKING
#undef ZOLT_POSITION

HRESULT D_CPosPassThru::LastMediaTimes(int64_t*, int64_t*) { return E_FAIL; }

// Fails until a sample's times have been noted. A null target format means the time format now in
// use, so the peer converts the stored media times to it; end may be null when only the start is
// wanted.
HRESULT D_CRendererPosPassThru::LastMediaTimes(int64_t* start, int64_t* end) {
  D_CLockHolder hold{position_lock_};
  if (reset_) return E_FAIL;
  HRESULT result = ConvertTimeFormat(start, nullptr, start_media_time_, &TIME_FORMAT_MEDIA_TIME);
  if (end && Succeeded(result)) result = ConvertTimeFormat(end, nullptr, end_media_time_, &TIME_FORMAT_MEDIA_TIME);
  return result;
}

HRESULT D_CRendererPosPassThru::NoteSampleMediaTime(D_IMediaSample* sample) {
  D_CLockHolder hold{position_lock_};
  int64_t start = 0, end = 0;
  // The times are read into locals, so a sample without media times leaves the earlier ones and
  // reset_ as they were.
  const HRESULT result = sample->GetMediaTime(&start, &end);
  if (Succeeded(result)) {
    start_media_time_ = start;
    end_media_time_ = end;
    reset_ = false;
  }
  return result;
}

// Without a noted sample since the last reset there is no position to move, and the call fails.
// The lock is dropped while the peer is asked for its stop position and taken again to store it.
HRESULT D_CRendererPosPassThru::MarkEndPosition() {
  {
    D_CLockHolder hold{position_lock_};
    if (reset_) return E_FAIL;
  }
  int64_t stop = 0;
  const HRESULT result = GetStopPosition(&stop);
  if (Succeeded(result)) {
    D_CLockHolder hold{position_lock_};
    start_media_time_ = end_media_time_ = stop;
  }
  return result;
}

HRESULT D_CRendererPosPassThru::ForgetMediaTime() {
  D_CLockHolder hold{position_lock_};
  start_media_time_ = end_media_time_ = 0;
  // The flag, not the zeros, marks the times as unknown, since 0 is also a valid media time.
  reset_ = true;
  return S_OK;
}

// On success the caller owns the one reference left in out; on every failure out stays null and
// the object made so far is released.
HRESULT MakeSeekingPassThrough(D_IUnknown* outer, int32_t renderer, D_IPin* pin, D_IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  void* made = nullptr;
  HRESULT result = CreateInstance(CLSID_SeekingPassThru, outer, IID_IUnknown, &made);
  if (Failed(result)) return result;
  auto* object = static_cast<D_IUnknown*>(made);
  void* seeking = nullptr;
  result = object->QueryInterface(IID_ISeekingPassThru, &seeking);
  if (Failed(result)) {
    object->Release();
    return result;
  }
  auto* pass_through = static_cast<D_ISeekingPassThru*>(seeking);
  result = pass_through->Init(renderer, pin);
  // This interface was needed only for Init; the object itself stays alive through its IUnknown
  // reference.
  pass_through->Release();
  if (Failed(result)) {
    object->Release();
    return result;
  }
  *out = object;
  return S_OK;
}

}  // namespace ReZev
