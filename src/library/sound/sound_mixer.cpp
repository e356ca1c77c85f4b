// The software mixer: every playing buffer added up at the output rate, peaks held down by a limiter, and the sum
// written in the device's sample format.
#include "library/sound/sound_mixer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_output_internal.h"

namespace ReZev {
namespace {

constexpr float kFloatScale = 1.0f / 32768.0f;

struct MixerHolder {
  SoundMixerState state{};
  MixerHolder() {
    // always 0
    (void)TracedLockInit(state.lock);
    (void)InitPointerLinkList(&state.play_list_head, &state.play_list_tail);
    for (int i = 0; i < 256; ++i) state.from_8bit[i] = static_cast<int16_t>(-32768 + 257 * i);
    state.limiter_gain = 1.0f;
    state.limiter_release = 44100 / 2;
    state.play_step = 44100 / 480;
  }
};

/// One source frame as a left and a right 16-bit value.
struct StereoValue {
  int32_t left, right;
};

enum class Layout { Mono, Stereo, Wide };

template <int Bits>
[[nodiscard]] int32_t ReadSample(const uint8_t* at, const int16_t* from_8bit) {
  if constexpr (Bits == 8) {
    return from_8bit[at[0]];
  } else if constexpr (Bits == 16) {
    int16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  } else {
    // The upper 16 bits of the little-endian 24-bit sample.
    return static_cast<int16_t>(static_cast<uint16_t>(at[1] | (at[2] << 8)));
  }
}

template <int Bits, Layout Kind>
struct FrameReader {
  const uint8_t* data;
  int block_align;
  const int16_t* from_8bit;

  StereoValue operator()(int64_t frame) const {
    const uint8_t* at = data + frame * block_align;
    const int32_t left = ReadSample<Bits>(at, from_8bit);
    if constexpr (Kind == Layout::Mono) {
      return {left, left};
    } else {
      return {left, ReadSample<Bits>(at + Bits / 8, from_8bit)};
    }
  }
};

enum class Mode { Float, IntScaled, IntPlain };

/// How far an integer entry may go from 0. Far past anything the limiter lets through, and small enough that the
/// limiter's float products of an entry stay inside 32 bits.
constexpr int32_t kEntryLimit = 1 << 30;

/// `entry` + trunc(`value`), held inside the entry's range: a loud sample times a large gain, or many of them, must
/// not wrap round to the other sign.
[[nodiscard]] int32_t AddHeld(int32_t entry, double value) {
  const double held = std::clamp(value, -double{kEntryLimit}, double{kEntryLimit});
  return static_cast<int32_t>(std::clamp<int64_t>(entry + static_cast<int64_t>(held), -kEntryLimit, kEntryLimit));
}

template <Mode M>
void AddValue(void* work, uint32_t index, double left, double right, float gl, float gr) {
  if constexpr (M == Mode::Float) {
    float* entry = static_cast<float*>(work) + index * 2;
    entry[0] += static_cast<float>(left) * gl;
    entry[1] += static_cast<float>(right) * gr;
  } else if constexpr (M == Mode::IntScaled) {
    int32_t* entry = static_cast<int32_t*>(work) + index * 2;
    entry[0] = AddHeld(entry[0], left * gl);
    entry[1] = AddHeld(entry[1], right * gr);
  } else {
    int32_t* entry = static_cast<int32_t*>(work) + index * 2;
    entry[0] += static_cast<int32_t>(left);
    entry[1] += static_cast<int32_t>(right);
  }
}

/// Ends a buffer that does not loop: it reads as stopped at its end and leaves the play list.
void EndBuffer(SOUNDBUFFER& buffer) {
  buffer.base_position = buffer.length;
  buffer.position = buffer.length;
  buffer.fine_position = buffer.length;
  buffer.playing = 0;
  if (buffer.in_play_list) (void)UnlinkPointerLink(&buffer.play_list_node);  // always 0
  buffer.in_play_list = 0;
}

struct Voice {
  SOUNDBUFFER& buffer;
  void* work;
  uint32_t first;  // The first output frame the buffer sounds in.
  uint32_t frames;
  float gl, gr;
  int output_rate;
};

template <typename Reader, Mode M>
void MixDirect(const Voice& v, const Reader& read) {
  SOUNDBUFFER& b = v.buffer;
  int64_t position = b.base_position;
  for (uint32_t k = v.first; k < v.frames; ++k) {
    const StereoValue value = read(position);
    AddValue<M>(v.work, k, value.left, value.right, v.gl, v.gr);
    if (++position >= b.length) {
      if (!b.loop) return EndBuffer(b);
      position = 0;
    }
  }
  b.base_position = b.position = static_cast<int32_t>(position);
  b.fine_position = static_cast<double>(position);
}

template <typename Reader, Mode M>
void MixResampled(const Voice& v, const Reader& read) {
  SOUNDBUFFER& b = v.buffer;
  const double rate = b.frequency > 0 ? b.frequency : b.format.nSamplesPerSec;
  const double step = rate / v.output_rate;
  double frac = std::clamp(b.fine_position - b.base_position, 0.0, 0.999999);
  int64_t position = b.base_position;
  const StereoValue silence{0, 0};
  auto after = [&](int64_t frame) {
    if (frame + 1 < b.length) return read(frame + 1);
    return b.loop ? read(0) : silence;
  };
  StereoValue cur = read(position);
  StereoValue next = after(position);
  for (uint32_t k = v.first; k < v.frames; ++k) {
    const double left = cur.left + (next.left - cur.left) * frac;
    const double right = cur.right + (next.right - cur.right) * frac;
    AddValue<M>(v.work, k, left, right, v.gl, v.gr);
    frac += step;
    if (frac < 1.0) continue;
    if (frac < 2.0) {
      // One frame on: the neighbour already read becomes the current frame.
      frac -= 1.0;
      if (++position >= b.length) {
        if (!b.loop) return EndBuffer(b);
        position = 0;
      }
      cur = next;
    } else {
      // Whole frames are skipped in one step: a rate far above the output's costs no more than one near it.
      const auto frames = static_cast<int64_t>(frac);  // the fraction is positive: this is its floor
      frac -= static_cast<double>(frames);
      position += frames;
      if (position >= b.length) {
        if (!b.loop) return EndBuffer(b);
        position %= b.length;
      }
      cur = read(position);
    }
    next = after(position);
  }
  b.base_position = b.position = static_cast<int32_t>(position);
  b.fine_position = static_cast<double>(position) + frac;
}

template <int Bits, Layout Kind, Mode M>
void MixWith(const Voice& v, const SoundMixerState& mixer) {
  const FrameReader<Bits, Kind> read{static_cast<const uint8_t*>(v.buffer.samples->data), v.buffer.format.nBlockAlign,
                                     mixer.from_8bit};
  if (v.buffer.resampling) {
    MixResampled<FrameReader<Bits, Kind>, M>(v, read);
  } else {
    MixDirect<FrameReader<Bits, Kind>, M>(v, read);
  }
}

template <int Bits, Layout Kind>
void MixLayout(const Voice& v, const SoundMixerState& mixer, Mode mode) {
  switch (mode) {
    case Mode::Float:
      return MixWith<Bits, Kind, Mode::Float>(v, mixer);
    case Mode::IntScaled:
      return MixWith<Bits, Kind, Mode::IntScaled>(v, mixer);
    case Mode::IntPlain:
      return MixWith<Bits, Kind, Mode::IntPlain>(v, mixer);
  }
}

template <int Bits>
void MixBits(const Voice& v, const SoundMixerState& mixer, Mode mode) {
  const int channels = v.buffer.format.nChannels;
  if (channels == 1) return MixLayout<Bits, Layout::Mono>(v, mixer, mode);
  if (channels == 2) return MixLayout<Bits, Layout::Stereo>(v, mixer, mode);
  return MixLayout<Bits, Layout::Wide>(v, mixer, mode);
}

/// True when the buffer's data holds whole frames of a kind the mixer reads.
[[nodiscard]] bool Readable(const SOUNDBUFFER& b) {
  const WAVEFORMATEX& f = b.format;
  const int bits = f.wBitsPerSample;
  if (b.samples == nullptr || f.nChannels == 0 || (bits != 8 && bits != 16 && bits != 24)) return false;
  if (f.nBlockAlign < f.nChannels * bits / 8 || b.length <= 0) return false;
  return static_cast<uint64_t>(b.length) * f.nBlockAlign <= b.samples->size;
}

void MixBuffer(SOUNDBUFFER& b, SoundMixerState& mixer, uint32_t frames, const SoundOutputFormat& out) {
  if (!Readable(b)) return EndBuffer(b);
  uint32_t first = 0;
  while (b.mix_state > 0 && first < frames) {
    --b.mix_state;
    ++first;
  }
  if (first == frames) return;

  const float v = b.gain;
  const float p = b.pan_factor;
  float gl = p > 0 ? v * (1 - p) : v;
  float gr = p < 0 ? v * (1 + p) : v;
  const bool is_float = mixer.float_mix != 0;
  if (is_float) {
    gl *= kFloatScale;
    gr *= kFloatScale;
  }
  const bool scaled = v != 1.0f || p != 0.0f || is_float;
  const Mode mode = is_float ? Mode::Float : scaled ? Mode::IntScaled : Mode::IntPlain;

  const int output_rate = std::max(static_cast<int>(out.format.nSamplesPerSec), 1);
  if (!b.resampling && static_cast<int>(b.format.nSamplesPerSec) != output_rate) {
    b.resampling = 1;
    b.fine_position = b.base_position;
  }
  // A buffer resumed at or past its end (or moved before its start) is placed before anything is read.
  if (b.base_position < 0 || b.base_position >= b.length) {
    if (!b.loop) return EndBuffer(b);
    b.base_position = b.position = 0;
    b.fine_position = 0;
  }

  const Voice voice{b, mixer.work, first, frames, gl, gr, output_rate};
  switch (b.format.wBitsPerSample) {
    case 8:
      return MixBits<8>(voice, mixer, mode);
    case 16:
      return MixBits<16>(voice, mixer, mode);
    default:
      return MixBits<24>(voice, mixer, mode);
  }
}

template <typename T>
void Limit(SoundMixerState& m, T* entries, uint32_t frames, T upper, T lower) {
  const float release = static_cast<float>(std::max(m.limiter_release, 1));
  for (uint32_t k = 0; k < frames; ++k) {
    T& left = entries[k * 2];
    T& right = entries[k * 2 + 1];
    float g = m.limiter_active ? (1 - m.limiter_gain) * m.limiter_counter / release + m.limiter_gain : 1.0f;
    auto check = [&](T value) {
      const T scaled = static_cast<T>(value * g);
      if (scaled > upper || scaled < lower) {
        m.limiter_gain = static_cast<float>(scaled > upper ? upper : lower) / static_cast<float>(value);
        m.limiter_active = 1;
        m.limiter_counter = 0;
        g = m.limiter_gain;
      }
    };
    check(left);
    check(right);
    if (!m.limiter_active) continue;
    left = static_cast<T>(left * g);
    right = static_cast<T>(right * g);
    if (++m.limiter_counter >= m.limiter_release) {
      m.limiter_active = 0;
      m.limiter_counter = 0;
    }
  }
}

template <typename T>
void Store(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

void StoreInteger(uint8_t* at, int32_t value, const SoundOutputFormat& out) {
  // The limiter's last product can round one step past full scale; it must not come out at the other end.
  const auto sample = static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
  if (out.valid_bits == 16) {
    Store(at, sample);
  } else if (out.valid_bits == 24 && out.format.wBitsPerSample == 24) {
    const uint16_t bits = static_cast<uint16_t>(sample);
    at[0] = 0;
    at[1] = static_cast<uint8_t>(bits & 0xFF);
    at[2] = static_cast<uint8_t>(bits >> 8);
  } else if (out.valid_bits == 24 && out.format.wBitsPerSample == 32) {
    Store(at, static_cast<uint32_t>(static_cast<uint16_t>(sample)) << 8);
  } else if (out.valid_bits == 32) {
    Store(at, static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(sample)) << 16));
  }
}

void Convert(const SoundMixerState& m, uint8_t* left, uint8_t* right, uint32_t step, uint32_t frames,
             const SoundOutputFormat& out) {
  const bool mono = out.format.nChannels == 1;
  if (m.float_mix) {
    const float* entries = static_cast<const float*>(m.work);
    if (!out.is_float) return;
    const auto put = [&](uint32_t k) {
      const float l = entries[k * 2], r = entries[k * 2 + 1];
      const size_t at = size_t{k} * step;
      if (mono) {
        Store(left + at, (l + r) * 0.5f);
      } else {
        Store(left + at, l);
        Store(right + at, r);
      }
    };
    // Four frames a pass, as the device's period is nearly always a multiple of four.
    uint32_t k = 0;
    for (; k + 4 <= frames; k += 4) {
      put(k);
      put(k + 1);
      put(k + 2);
      put(k + 3);
    }
    for (; k < frames; ++k) put(k);
    return;
  }
  const int32_t* entries = static_cast<const int32_t*>(m.work);
  for (uint32_t k = 0; k < frames; ++k, left += step, right += step) {
    const int32_t l = entries[k * 2], r = entries[k * 2 + 1];
    if (mono) {
      StoreInteger(left, static_cast<int32_t>((int64_t{l} + r) >> 1), out);
    } else {
      StoreInteger(left, l, out);
      StoreInteger(right, r, out);
    }
  }
}

void MixChunk(SoundMixerState& m, uint8_t* left, uint8_t* right, uint32_t step, uint32_t frames,
              const SoundOutputFormat& out) {
  std::memset(m.work, 0, static_cast<size_t>(frames) * 8);
  for (POINTERLINK* node = m.play_list_head.next; node != nullptr && node != &m.play_list_tail;) {
    POINTERLINK* following = node->next;  // The buffer may end and leave the list below.
    MixBuffer(*static_cast<SOUNDBUFFER*>(node->data), m, frames, out);
    node = following;
  }
  if (m.float_mix) {
    Limit<float>(m, static_cast<float*>(m.work), frames, 1.0f, -1.0f);
  } else {
    Limit<int32_t>(m, static_cast<int32_t*>(m.work), frames, 32767, -32768);
  }
  Convert(m, left, right, step, frames, out);
}

}  // namespace

SoundMixerState& GetSoundMixer() {
  static MixerHolder holder;
  return holder.state;
}

namespace {

/// Half a second of release and the play step, in frames of `output_rate`; the caller holds the mixer lock.
void SetRate(SoundMixerState& m, int output_rate) {
  m.limiter_release = std::max(output_rate / 2, 1);
  m.play_step = output_rate / 480;
}

}  // namespace

void SetSoundMixerRate(int output_rate) {
  SoundMixerState& m = GetSoundMixer();
  TracedLockScope scope{m.lock};
  const int64_t old_release = std::max(m.limiter_release, 1);
  SetRate(m, output_rate);
  // A release under way goes on from the same share of its length, so that its gain stays below 1.
  m.limiter_counter = static_cast<int32_t>(int64_t{m.limiter_counter} * m.limiter_release / old_release);
}

void ResetSoundMixer(int output_rate) {
  SoundMixerState& m = GetSoundMixer();
  TracedLockScope scope{m.lock};
  SetRate(m, output_rate);
  m.limiter_active = 0;
  m.limiter_gain = 1.0f;
  m.limiter_counter = 0;
  m.play_counter = 0;
}

void RestartSoundMixerClock() {
  SoundMixerState& m = GetSoundMixer();
  TracedLockScope scope{m.lock};
  m.frames_mixed = 0;
}

void FreeSoundMixer() {
  SoundMixerState& m = GetSoundMixer();
  TracedLockScope scope{m.lock};
  MemFree(m.work);
  m.work = nullptr;
  m.capacity = 0;
}

int AllocMixBuffer(int float_mix, uint32_t frames) {
  SoundMixerState& m = GetSoundMixer();
  TracedLockScope scope{m.lock};
  m.float_mix = float_mix;
  MemFree(m.work);
  m.capacity = 0;
  m.work = frames > 0 ? MemAllocZero(static_cast<size_t>(frames) * 8) : nullptr;
  if (m.work == nullptr) {
    (void)LogWriteUtf16(u"自前ミキシング処理用のメモリの確保に失敗しました\n");
    return -1;
  }
  m.capacity = frames;
  return 0;
}

int MixOwnSoundBuffers(void* left, void* right, uint32_t step, uint32_t frames) {
  const SoundOutputState& output = GetSoundOutputState();
  if (!output.own_mixing) return -1;
  SoundMixerState& m = GetSoundMixer();
  TracedLockScope scope{m.lock};
  if (m.capacity < frames) {
    // A device that asks for more than ever before; when the work buffer cannot grow, mix in pieces.
    if (void* grown = MemRealloc(m.work, static_cast<size_t>(frames) * 8)) {
      m.work = grown;
      m.capacity = frames;
    }
  }
  if (m.work == nullptr || m.capacity == 0) return -1;
  auto* l = static_cast<uint8_t*>(left);
  auto* r = right != nullptr ? static_cast<uint8_t*>(right) : l;  // A one-channel output has no second channel.
  for (uint32_t done = 0; done < frames;) {
    const uint32_t part = std::min(frames - done, m.capacity);
    MixChunk(m, l + static_cast<size_t>(done) * step, r + static_cast<size_t>(done) * step, step, part,
             output.output_format);
    done += part;
  }
  m.frames_mixed += frames;
  m.play_counter = std::max<int64_t>(int64_t{m.play_counter} - frames, 0);
  return 0;
}

}  // namespace ReZev
