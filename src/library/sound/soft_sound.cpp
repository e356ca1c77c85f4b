// Soft sounds: samples in memory that can be converted, resampled and time-stretched before they become a Sound
// handle, and players that feed queued PCM into a one-second buffer.

#include "library/sound/soft_sound.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/base/traced_lock.h"
#include "library/file/stream.h"
#include "library/sound/sound_decoder.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_loop_file.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_state.h"
#include "library/sound/time_stretch.h"

namespace ReZev {

namespace {

constexpr int kTableSize = 65536;
constexpr int kUnit = 16384;  // 1.0 in the resampler's weights.
constexpr int kWindowFrames = 64;
constexpr int kSubSteps = 128;  // Distances are taken in 1/128 frame.

/// trunc(sin(2 pi i / 65536) x 16384), in single precision.
[[nodiscard]] const std::array<int16_t, kTableSize>& SineTable() {
  static const auto table = [] {
    std::array<int16_t, kTableSize> t{};
    for (int i = 0; i < kTableSize; ++i) {
      const float angle = static_cast<float>(2 * std::numbers::pi) * static_cast<float>(i) / kTableSize;
      t[static_cast<size_t>(i)] = static_cast<int16_t>(std::sin(angle) * static_cast<float>(kUnit));
    }
    return t;
  }();
  return table;
}

/// The resampler's weight at a distance of q/128 frames, 16384 being 1.
[[nodiscard]] int32_t Weight(int32_t q) {
  const auto& t = SineTable();
  const int32_t s = q == 0 ? kUnit : t[static_cast<size_t>((256 * q) % kTableSize)] * kUnit / (402 * q);
  const int32_t c = t[static_cast<size_t>((int64_t{kTableSize} * q / 32896 + kUnit) % kTableSize)];
  return s * (c * 8192 / kUnit + 8192) / kUnit;
}

[[nodiscard]] SOFTSOUNDHANDLE* FindSoft(HandleValue handle) {
  // Never loaded asynchronously: nothing to wait for.
  return reinterpret_cast<SOFTSOUNDHANDLE*>(LookupLoadedHandle(handle, kHandleTypeSoftSound, false));
}

[[nodiscard]] SOFTSOUNDHANDLE* FindPlain(HandleValue handle) {
  SOFTSOUNDHANDLE* soft = FindSoft(handle);
  return soft && !soft->is_player ? soft : nullptr;
}

/// A temporary soft sound, deleted when it goes out of scope.
struct ScopedSoft {
  HandleValue handle = -1;
  ScopedSoft() = default;
  explicit ScopedSoft(HandleValue h) : handle(h) {}
  ScopedSoft(const ScopedSoft&) = delete;
  ScopedSoft& operator=(const ScopedSoft&) = delete;
  ~ScopedSoft() { Reset(-1); }
  void Reset(HandleValue h) {
    if (handle != -1) (void)DeleteSoftSound(handle);  // a handle this guard made itself
    handle = h;
  }
};

[[nodiscard]] bool SameShape(const SOFTSOUNDHANDLE& a, const SOFTSOUNDHANDLE& b) {
  return a.sample_count == b.sample_count && a.format.nChannels == b.format.nChannels &&
         (a.format.nChannels == 1 || a.format.nChannels == 2);
}

[[nodiscard]] bool IsFloat(const SOFTSOUNDHANDLE& s) { return s.format.wFormatTag == kWaveFormatFloat; }

[[nodiscard]] bool IsConvertibleInteger(const SOFTSOUNDHANDLE& s) {
  return s.format.wFormatTag == kWaveFormatPcm && (s.format.wBitsPerSample == 8 || s.format.wBitsPerSample == 16);
}

[[nodiscard]] size_t SampleValues(const SOFTSOUNDHANDLE& s) {
  return static_cast<size_t>(s.sample_count) * s.format.nChannels;
}

/// Frames of `bytes`, rounded up to whole frames of `align` bytes.
[[nodiscard]] int32_t RoundUpToFrames(int64_t bytes, int32_t align) {
  return static_cast<int32_t>((bytes + align - 1) / align * align);
}

void ResampleFloat(const SOFTSOUNDHANDLE& from, SOFTSOUNDHANDLE& to) {
  const int channels = from.format.nChannels;
  const int64_t source_frames = from.sample_count;
  const int64_t frames = to.sample_count;
  const auto* in = static_cast<const float*>(from.data);
  auto* out = static_cast<float*>(to.data);
  std::fill_n(out, SampleValues(to), 0.0f);
  const int64_t step = source_frames / frames;
  const int64_t step_remainder = source_frames % frames;
  int64_t whole = 0;      // Source frame of the position.
  int64_t remainder = 0;  // The position's fraction, in 1/frames.
  for (int64_t k = 0; k < frames; ++k) {
    const int64_t first = std::max<int64_t>(0, whole - kWindowFrames);
    const int64_t last = std::min<int64_t>(source_frames - 1, whole + kWindowFrames);
    float* frame = out + k * channels;
    for (int64_t j = first; j <= last; ++j) {
      // The distance from the position to frame j, in 1/frames of a frame, then in 1/128 frame.
      const int64_t distance = j <= whole ? (whole - j) * frames + remainder : (j - whole) * frames - remainder;
      const int64_t q = distance * kSubSteps / frames;
      if (q >= int64_t{kWindowFrames} * kSubSteps) continue;
      const float weight = static_cast<float>(Weight(static_cast<int32_t>(q))) / kUnit;
      for (int c = 0; c < channels; ++c) frame[c] += in[j * channels + c] * weight;
    }
    whole += step;
    remainder += step_remainder;
    if (remainder >= frames) {
      remainder -= frames;
      ++whole;
    }
  }
}

/// The decoded sound of `stream` into a new soft sound, or -1.
[[nodiscard]] HandleValue SoftSoundFromStream(const SOUNDLOADSETTINGS& settings, const StreamSource& stream) {
  const HandleValue handle = CreateHandle(kHandleTypeSoftSound, 0, -1);
  if (handle == -1) return -1;
  SOUNDCONV decoder{};
  if (OpenSoundDecoder(decoder, stream, settings.decoder_skip_flags, settings.ogg_bytes_per_sample,
                       settings.ogg_reader) != 0) {
    (void)LogWriteUtf16(u"ソフトサウンド用の音声ファイルのＰＣＭへの変換に失敗しました");
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  WAVEFORMATEX format{};
  void* data = nullptr;
  int64_t size = 0;
  const bool decoded = DecodeWholeSound(decoder, &format, &data, &size) == 0;
  (void)CloseSoundDecoder(decoder);  // -1 only for a decoder that never opened, with nothing to close
  if (!decoded) {
    (void)LogWriteUtf16(u"ソフトサウンド用の音声ファイルを格納するメモリ領域の確保に失敗しました");
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  const int is_float = format.wFormatTag == kWaveFormatFloat;
  const int64_t frames = format.nBlockAlign ? size / format.nBlockAlign : 0;
  if (AddSoftSoundData(handle, 0, format.nChannels, format.wBitsPerSample, static_cast<int>(format.nSamplesPerSec),
                       is_float, frames) != 0) {
    MemFree(data);
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  auto& soft = *FindSoft(handle);
  std::memcpy(soft.data, data, static_cast<size_t>(frames) * soft.format.nBlockAlign);
  MemFree(data);
  return handle;
}

}  // namespace

int AddSoftSoundData(HandleValue handle, int is_player, int channels, int bits, int rate, int float_flag,
                     int64_t sample_count) {
  SOFTSOUNDHANDLE* soft = FindSoft(handle);
  if (!soft) return -1;
  if (float_flag) bits = 32;
  if (channels <= 0 || channels > 8 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) || rate <= 0 ||
      sample_count < 0) {
    return -1;
  }
  WAVEFORMATEX& f = soft->format;
  f = {};
  f.wFormatTag = float_flag ? kWaveFormatFloat : kWaveFormatPcm;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = static_cast<uint32_t>(rate);
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  soft->is_player = is_player ? 1 : 0;
  if (!is_player) {
    const uint64_t bytes = static_cast<uint64_t>(sample_count) * f.nBlockAlign;
    soft->data = bytes > std::numeric_limits<uint32_t>::max() ? nullptr : MemAlloc(bytes ? bytes : 1);
    if (!soft->data) {
      (void)LogWriteUtf16(u"ソフトハンドルの波形を格納するメモリ領域の確保に失敗しました in AddSoftSoundData");
      return -1;
    }
    std::memset(soft->data, 0, bytes);
    soft->sample_count = sample_count;
    return 0;
  }
  (void)RingBufferInit(&soft->ring);  // always 0
  soft->frames_queued = 0;
  // The feed keeps the write offset two refill distances (1/32 s each) ahead of the cursor, and the output reads
  // the frame after the cursor. Below 64 frames a second that distance would round down to no frame, so nothing
  // queued would ever be written, or to one frame, so the frame after the cursor would not yet be written when the
  // cursor reaches a new frame between two feeds. Such a player is sized as one of 64 frames a second: its ring
  // holds 64 frames and the distance is two. The buffer still plays at the player's own rate.
  const int64_t per_second = std::max<int64_t>(f.nAvgBytesPerSec & 0xFFFFFF, int64_t{64} * f.nBlockAlign);
  if (CreateSndBuf(&soft->buffer, static_cast<uint32_t>(RoundUpToFrames(per_second, f.nBlockAlign)), &f, nullptr, 0) !=
      0) {
    (void)LogWriteUtf16(u"ソフトサウンドプレイヤー用サウンドバッファの作成に失敗しました");
    (void)RingBufferTerm(&soft->ring);  // always 0
    soft->is_player = 0;
    return -1;
  }
  soft->buffer_size = static_cast<int32_t>(soft->buffer.length) * f.nBlockAlign;
  soft->write_offset = 0;
  soft->end_offset = -1;
  soft->last_cursor = 0;
  soft->end_passed = 0;
  soft->started = 0;
  soft->low_water_size = RoundUpToFrames(per_second * 51 / 256, f.nBlockAlign);
  soft->refill_distance = RoundUpToFrames(per_second * 8 / 256, f.nBlockAlign);
  TracedLock* lock = GetHandleTypeLock(kHandleTypeSoftSound);
  if (lock) {
    TracedLockScope scope{*lock};
    (void)InsertHandleLink(&GetSoundLists().soft_player_first, &soft->player_list_node, handle, soft);  // always 0
  }
  return 0;
}

int DestroySoftSoundData(HANDLEHEAD* head) {
  auto& soft = *reinterpret_cast<SOFTSOUNDHANDLE*>(head);
  if (soft.is_player) {
    (void)RingBufferTerm(&soft.ring);                          // always 0
    if (soft.buffer.valid) (void)ReleaseSndBuf(&soft.buffer);  // refuses only a buffer that is not valid
    if (soft.player_list_node.previous) (void)UnlinkHandleLink(&soft.player_list_node);  // always 0
  } else {
    MemFree(soft.data);
    soft.data = nullptr;
  }
  return 0;
}

int FeedSoftSoundPlayers() {
  if (!IsSoundOutputReady()) return -1;
  TracedLock* lock = GetHandleTypeLock(kHandleTypeSoftSound);
  if (!lock) return 0;
  TracedLockScope scope{*lock};
  SoundLists& lists = GetSoundLists();
  for (HANDLELINK* node = lists.soft_player_first.next; node && node != &lists.soft_player_last; node = node->next) {
    if (!GetSoundSettings().started) break;
    auto& p = *static_cast<SOFTSOUNDHANDLE*>(node->data);
    if (!p.started || !p.buffer.valid) continue;
    uint32_t play = 0, write = 0;
    if (GetSndBufPosition(&p.buffer, &play, &write) != 0) continue;
    const int32_t cursor = static_cast<int32_t>(play);
    const int32_t r = p.refill_distance, w = p.write_offset, n = p.buffer_size, a = p.format.nBlockAlign;
    if (p.end_offset != -1 && !p.end_passed) {
      const int32_t c = p.last_cursor, e = p.end_offset;
      if ((c < cursor && c <= e && e <= cursor) || (cursor < c && (e >= c || e <= cursor))) {
        p.end_passed = 1;
      } else {
        p.last_cursor = cursor;
      }
    }
    int32_t from = w - r;
    if (from < 0) from += n;
    // Refill only while the cursor stands in the ring range from W - R to W.
    const int32_t ahead = (cursor - from + n) % n;
    if (ahead > (w - from + n) % n) continue;
    const int32_t frames = (r + ahead) / a;
    if (frames <= 0) continue;
    const int32_t data_frames = std::min(frames, p.frames_queued);
    const int32_t silence_frames = data_frames > 0 ? 0 : frames;
    void* first = nullptr;
    void* second = nullptr;
    uint32_t first_size = 0, second_size = 0;
    const auto bytes = static_cast<uint32_t>((data_frames + silence_frames) * a);
    if (LockSndBuf(&p.buffer, static_cast<uint32_t>(w), bytes, &first, &first_size, &second, &second_size) != 0) {
      continue;
    }
    if (silence_frames > 0 && p.end_offset == -1) {
      p.end_offset = w;
      p.last_cursor = cursor;
      p.end_passed = 0;
    }
    if (p.end_passed && data_frames > 0) {
      p.end_passed = 0;
      p.last_cursor = 0;
      p.end_offset = -1;
    }
    p.frames_queued -= data_frames;
    const uint32_t data_bytes = static_cast<uint32_t>(data_frames * a);
    const int silence = p.format.wBitsPerSample == 8 ? 127 : 0;
    const uint32_t into_first = std::min(data_bytes, first_size);
    // The ring holds at least the frames counted as queued.
    if (into_first) (void)RingBufferGet(&p.ring, first, static_cast<int>(into_first), 0);
    if (data_bytes > into_first && second)
      (void)RingBufferGet(&p.ring, second, static_cast<int>(data_bytes - into_first), 0);
    if (first_size > into_first)
      std::memset(static_cast<unsigned char*>(first) + into_first, silence, first_size - into_first);
    const uint32_t second_data = data_bytes > into_first ? data_bytes - into_first : 0;
    if (second && second_size > second_data) {
      std::memset(static_cast<unsigned char*>(second) + second_data, silence, second_size - second_data);
    }
    static_cast<void>(UnlockSndBuf(&p.buffer, first, first_size, second, second_size));  // written either way
    p.write_offset = w + static_cast<int32_t>(bytes);
    if (p.write_offset >= n) p.write_offset -= n;
  }
  return 0;
}

int SetSoftSoundPlayersActiveState(int deactivated) {
  if (!GetSoundSettings().started || !IsSoundOutputReady()) return -1;
  TracedLock* lock = GetHandleTypeLock(kHandleTypeSoftSound);
  if (!lock) return -1;
  TracedLockScope scope{*lock};
  SoundLists& lists = GetSoundLists();
  for (HANDLELINK* node = lists.soft_player_first.next; node && node != &lists.soft_player_last; node = node->next) {
    auto& p = *static_cast<SOFTSOUNDHANDLE*>(node->data);
    if (deactivated) {
      if (!p.buffer.valid || p.paused_by_deactivation) continue;
      const int playing = IsSndBufPlaying(&p.buffer);
      if (playing == -1) {
        p.paused_by_deactivation = 0;
        continue;
      }
      p.paused_by_deactivation = 1;
      p.playing_at_deactivation = playing ? 1 : 0;
      if (playing) (void)StopSndBuf(&p.buffer, 1);  // a pause is best effort: a voice that will not stop plays on
    } else if (!p.started) {
      p.paused_by_deactivation = 0;
    } else if (p.buffer.valid) {
      // A buffer that cannot resume stays stopped, and reads as stopped.
      if (p.paused_by_deactivation && p.playing_at_deactivation)
        static_cast<void>(PlaySndBuf(&p.buffer, p.buffer.loop));
      p.paused_by_deactivation = 0;
    }
  }
  return 0;
}

HandleValue MakeSoftSound(int channels, int bits, int rate, int64_t sample_count, int float_flag) {
  const HandleValue handle = CreateHandle(kHandleTypeSoftSound, 0, -1);
  if (handle == -1) return -1;
  if (AddSoftSoundData(handle, 0, channels, bits, rate, float_flag, sample_count) != 0) {
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  return handle;
}

HandleValue LoadSoftSound(const SOUNDLOADSETTINGS& settings, const char16_t* path) {
  const StreamHandle file = FileStreamOpen(path, 0, 1, 0);
  if (!file) return -1;
  const HandleValue handle = SoftSoundFromStream(settings, {GetFileStreamOps(), reinterpret_cast<void*>(file)});
  (void)FileStreamClose(file);  // the stream is let go either way
  return handle;
}

HandleValue LoadSoftSound(const SOUNDLOADSETTINGS& settings, const void* image, int64_t size) {
  if (!image || size <= 0 || size > std::numeric_limits<uint32_t>::max()) return -1;
  MemoryStream* memory = OpenMemoryStream(image, static_cast<uint32_t>(size));
  if (!memory) return -1;
  const HandleValue handle = SoftSoundFromStream(settings, {GetMemoryStreamOps(), memory});
  (void)MemoryStreamClose(memory);  // the stream is let go either way
  return handle;
}

int ConvertSoftSoundToFloat(HandleValue source, HandleValue destination) {
  SOFTSOUNDHANDLE* from = FindPlain(source);
  SOFTSOUNDHANDLE* to = FindPlain(destination);
  if (!from || !to || !SameShape(*from, *to) || !IsConvertibleInteger(*from) || !IsFloat(*to)) return -1;
  auto* out = static_cast<float*>(to->data);
  const size_t count = SampleValues(*from);
  if (from->format.wBitsPerSample == 8) {
    const auto* in = static_cast<const uint8_t*>(from->data);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(int{in[i]} - 127) / 128.0f;
  } else {
    const auto* in = static_cast<const int16_t*>(from->data);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]) / 32768.0f;
  }
  return 0;
}

int ConvertSoftSoundFromFloat(HandleValue source, HandleValue destination) {
  SOFTSOUNDHANDLE* from = FindPlain(source);
  SOFTSOUNDHANDLE* to = FindPlain(destination);
  if (!from || !to || !SameShape(*from, *to) || !IsFloat(*from) || !IsConvertibleInteger(*to)) return -1;
  const auto* in = static_cast<const float*>(from->data);
  const size_t count = SampleValues(*from);
  if (to->format.wBitsPerSample == 8) {
    auto* out = static_cast<uint8_t*>(to->data);
    for (size_t i = 0; i < count; ++i) out[i] = FloatToPcm8(in[i]);
  } else {
    auto* out = static_cast<int16_t*>(to->data);
    for (size_t i = 0; i < count; ++i) out[i] = FloatToPcm16(in[i]);
  }
  return 0;
}

int CopySoftSoundData(HandleValue source, HandleValue destination) {
  SOFTSOUNDHANDLE* from = FindPlain(source);
  SOFTSOUNDHANDLE* to = FindPlain(destination);
  if (!from || !to || from->sample_count != to->sample_count || from->format.nChannels != to->format.nChannels ||
      from->format.wBitsPerSample != to->format.wBitsPerSample || from->format.wFormatTag != to->format.wFormatTag) {
    return -1;
  }
  std::memcpy(to->data, from->data, static_cast<size_t>(from->sample_count) * from->format.nBlockAlign);
  return 0;
}

int GetSoftSoundFormat(HandleValue handle, int* channels, int* bits, int* rate, int* float_flag) {
  const SOFTSOUNDHANDLE* soft = FindSoft(handle);
  if (!soft) return -1;
  if (channels) *channels = soft->format.nChannels;
  if (bits) *bits = soft->format.wBitsPerSample;
  if (rate) *rate = static_cast<int>(soft->format.nSamplesPerSec);
  if (float_flag) *float_flag = IsFloat(*soft) ? 1 : 0;
  return 0;
}

int64_t GetSoftSoundSampleCount(HandleValue handle) {
  const SOFTSOUNDHANDLE* soft = FindPlain(handle);
  return soft ? soft->sample_count : -1;
}

int DeleteSoftSound(HandleValue handle) {
  if (!FindPlain(handle)) return -1;
  return DeleteHandle(handle);
}

int ResampleSoftSound(HandleValue source, HandleValue destination) {
  SOFTSOUNDHANDLE* from = FindPlain(source);
  SOFTSOUNDHANDLE* to = FindPlain(destination);
  if (!from || !to) return -1;
  const WAVEFORMATEX& a = from->format;
  const WAVEFORMATEX& b = to->format;
  if (a.wFormatTag != b.wFormatTag || a.nChannels != b.nChannels || a.nSamplesPerSec != b.nSamplesPerSec ||
      a.wBitsPerSample != b.wBitsPerSample || from->sample_count == to->sample_count || to->sample_count <= 0 ||
      (a.nChannels != 1 && a.nChannels != 2)) {
    return -1;
  }
  if (IsFloat(*from)) {
    ResampleFloat(*from, *to);
    return 0;
  }
  if (!IsConvertibleInteger(*from)) return -1;
  const int rate = static_cast<int>(a.nSamplesPerSec);
  ScopedSoft in{MakeSoftSound(a.nChannels, 32, rate, from->sample_count, 1)};
  ScopedSoft out{MakeSoftSound(a.nChannels, 32, rate, to->sample_count, 1)};
  if (in.handle == -1 || out.handle == -1 || ConvertSoftSoundToFloat(source, in.handle) != 0) return -1;
  ResampleFloat(*FindPlain(in.handle), *FindPlain(out.handle));
  return ConvertSoftSoundFromFloat(out.handle, destination);
}

namespace {

/// `length` samples taken `rate` times, or -1 when the rate is no positive number or the result would hold more
/// samples than any soft sound can.
[[nodiscard]] int64_t StretchedLength(int64_t length, double rate) {
  const double wanted = static_cast<double>(length) * rate;
  if (!(rate > 0) || !(wanted <= std::numeric_limits<int32_t>::max())) return -1;
  return static_cast<int64_t>(wanted);
}

}  // namespace

int BuildResampledSoundMem(HandleValue handle, const SOUNDLOADSETTINGS& settings, HandleValue soft, int buffer_count) {
  const SOFTSOUNDHANDLE* source = FindPlain(soft);
  if (!source) return -1;
  // A pitch rate that is no finite positive number would halve for ever in the octave steps below.
  if (settings.pitch_shift && !(settings.pitch_rate > 0 && std::isfinite(settings.pitch_rate))) return -1;
  const int channels = source->format.nChannels;
  const int rate = static_cast<int>(source->format.nSamplesPerSec);
  const int64_t length = source->sample_count;
  ScopedSoft h{MakeSoftSound(channels, 32, rate, length, 1)};
  if (h.handle == -1) return -1;
  if ((IsFloat(*source) ? CopySoftSoundData(soft, h.handle) : ConvertSoftSoundToFloat(soft, h.handle)) != 0) return -1;

  if (settings.pitch_shift) {
    // Octave steps first, each stretching to twice the length and squeezing back, then the remaining rate.
    double r = settings.pitch_rate;
    while (r > 2) {
      ScopedSoft l{MakeSoftSound(channels, 32, rate, length * 2, 1)};
      if (l.handle == -1 || TimeStretchSoftSound(h.handle, l.handle) != 0 ||
          ResampleSoftSound(l.handle, h.handle) != 0) {
        return -2;
      }
      r /= 2;
    }
    const int64_t stretched = StretchedLength(length, r);
    if (stretched < 0) return -3;
    if (stretched != length) {  // A rate that leaves the length as it is leaves the pitch too.
      ScopedSoft l{MakeSoftSound(channels, 32, rate, stretched, 1)};
      if (l.handle == -1 || TimeStretchSoftSound(h.handle, l.handle) != 0 ||
          ResampleSoftSound(l.handle, h.handle) != 0) {
        return -3;
      }
    }
  }
  if (settings.time_stretch) {
    const int64_t stretched = StretchedLength(length, settings.time_stretch_rate);
    if (stretched < 0) return -4;
    if (stretched != length) {
      ScopedSoft l{MakeSoftSound(channels, 32, rate, stretched, 1)};
      if (l.handle == -1 || TimeStretchSoftSound(h.handle, l.handle) != 0) return -4;
      h.Reset(std::exchange(l.handle, -1));
    }
  }
  const SOFTSOUNDHANDLE* result = FindPlain(h.handle);
  if (!result) return -5;
  const std::span<const std::byte> pcm{static_cast<const std::byte*>(result->data),
                                       static_cast<size_t>(result->sample_count) * result->format.nBlockAlign};
  const auto image = BuildRiffWaveImage(result->format, pcm);
  if (image.empty()) return -6;
  SOUNDLOADSETTINGS plain = settings;
  plain.load_kind = kSoundLoadDecoded;
  plain.pitch_shift = 0;
  plain.pitch_rate = 1.0f;
  plain.time_stretch = 0;
  plain.time_stretch_rate = 1.0f;
  if (LoadSoundMemFromMemImageWithSettings(plain, 0, handle, image.data(), static_cast<int64_t>(image.size()),
                                           buffer_count, -1) != 0) {
    return -7;
  }
  return 0;
}

}  // namespace ReZev
