/*
 * Mixes PCM voices of differing rates, widths and channel counts into one stereo stream. Callers
 * hold a voice by number, and each control call looks it up and changes its record under one lock;
 * a fill holds that lock throughout, so changes land between fills. A fill adds every playing
 * voice into a float accumulator and only then clamps and converts the sum to the output's sample
 * type. Sample bytes may be shared between duplicated voices, while position and gains belong to
 * each voice, and edits to the bytes go through a staging copy.
 */
#include "platform/audio/voice_mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace platform::audio {
namespace {

constexpr int kMaxChannels = 8;
constexpr int kSlotBits = 16;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
// Fifteen bits keep a voice number positive as an int: the largest, generation 0x7FFF with slot
// number 0xFFFF, is 0x7FFFFFFF, so -1 stays free to mean failure.
constexpr uint32_t kGenerationMask = 0x7FFF;
constexpr int kFractionBits = 32;

// How each source channel reaches the left and right side: front, centre, low-frequency, surround, back.
// Mono goes to both sides at full level.
struct Downmix {
  std::array<float, kMaxChannels> left, right;
};

constexpr float kSide = 0.70710678f;

// Above two channels, the fourth (index 3) reaches neither side. With six channels, left is
// channel 0 plus 0.707 times channels 2 and 4, and right is channel 1 plus 0.707 times channels 2
// and 5. The sum may pass full scale and is limited only at the end of a fill.
[[nodiscard]] constexpr Downmix DownmixFor(int channels) {
  if (channels == 1) return {{1}, {1}};
  if (channels == 2) return {{1, 0}, {0, 1}};
  return {{1, 0, kSide, 0, kSide, 0, kSide, 0}, {0, 1, kSide, 0, 0, kSide, 0, kSide}};
}

// The divisor is 20 for amplitude decibels times 100 for hundredths: -600 gives 10^-0.3, about
// 0.501. At the silent limit the result is exactly 0, not merely a very small gain.
[[nodiscard]] float DecibelsToGain(int hundredths) {
  if (hundredths <= VoiceMixer::kSilent) return 0;
  return std::pow(10.0f, float(hundredths) / 2000.0f);
}

}  // namespace

struct VoiceMixer::Voice {
  uint32_t generation = 0;
  bool live = false;
  VoiceFormat format;
  std::shared_ptr<std::vector<std::byte>> data;
  // At least 1 in a live voice, since creation refuses less than one whole frame; the write
  // cursor's modulo depends on that.
  uint32_t frames = 0;

  bool playing = false;
  bool loop = false;
  // The upper 32 bits are the source frame and the lower 32 the way to the next one, so
  // 0x180000000 is frame 1.5.
  uint64_t position = 0;  // frames, 32.32 fixed point
  uint32_t frequency = 0;
  int volume = 0, pan = 0;
  float leftGain = 1, rightGain = 1;
  std::array<float, kMaxChannels> channelGains = {1, 1, 1, 1, 1, 1, 1, 1};

  bool locked = false;
  uint32_t lockOffset = 0;
  // Holds the bytes handed out by a lock, so mixing goes on reading the old data until the unlock
  // copies the edits back.
  std::vector<std::byte> staging;

  uint32_t Rate() const { return frequency ? frequency : uint32_t(format.rate); }
  uint32_t Cursor() const { return uint32_t(position >> kFractionBits) * uint32_t(format.BlockAlign()); }
  uint32_t Bytes() const { return frames * uint32_t(format.BlockAlign()); }
};

VoiceMixer::VoiceMixer(const OutputFormat& output) : output_{output} {}

VoiceMixer::~VoiceMixer() = default;

// Voice positions count source frames, not output frames, so they stay valid across a rate change;
// the step is worked out again in each fill.
void VoiceMixer::SetOutput(const OutputFormat& output) {
  const std::scoped_lock hold{lock_};
  output_ = output;
}

// The caller must hold the lock. The low half of a number is the slot plus one and the high half
// its generation: 0x00020001 is slot 0, generation 2. A number kept after its voice was destroyed
// fails on the live flag, or on the generation once the slot is reused.
VoiceMixer::Voice* VoiceMixer::Find(int voice) {
  const uint32_t id = uint32_t(voice);
  const uint32_t slot = (id & kSlotMask) - 1;
  if (voice <= 0 || slot >= slots_.size()) return nullptr;
  Voice& found = *slots_[slot];
  return found.live && found.generation == (id >> kSlotBits) ? &found : nullptr;
}

const VoiceMixer::Voice* VoiceMixer::Find(int voice) const { return const_cast<VoiceMixer*>(this)->Find(voice); }

int VoiceMixer::Create(const VoiceFormat& format, uint32_t bytes) {
  if (format.channels < 1 || format.channels > kMaxChannels ||
      (format.bits != 8 && format.bits != 16 && format.bits != 24) || format.rate <= 0 ||
      bytes < uint32_t(format.BlockAlign()))
    return -1;
  const std::scoped_lock hold{lock_};
  // Dead slots are reused before the list grows, and slots are never erased, so the index inside a
  // number stays right.
  auto free = std::ranges::find_if(slots_, [](const auto& slot) { return !slot->live; });
  if (free == slots_.end()) {
    if (slots_.size() >= kSlotMask) return -1;
    free = slots_.insert(slots_.end(), std::make_unique<Voice>());
  }
  Voice& voice = **free;
  // Taken before the record is reset, because the reset clears the old generation too.
  const uint32_t generation = (voice.generation + 1) & kGenerationMask;
  voice = Voice{};
  voice.generation = generation;
  voice.live = true;
  voice.format = format;
  // A trailing partial frame is dropped: 10 bytes of 4-byte frames make 2 frames, or 8 bytes.
  voice.frames = bytes / uint32_t(format.BlockAlign());
  // Silence: the 8-bit midpoint is 128.
  voice.data = std::make_shared<std::vector<std::byte>>(voice.Bytes(), std::byte(format.bits == 8 ? 0x80 : 0));
  return int((generation << kSlotBits) | uint32_t(free - slots_.begin() + 1));
}

int VoiceMixer::Duplicate(int source) {
  VoiceFormat format;
  {
    const std::scoped_lock hold{lock_};
    if (!Find(source)) return -1;
    format = Find(source)->format;
  }
  // Creation takes the lock itself, so the lock is released around it. The one-frame size is only
  // a placeholder, as the source's data replaces it below.
  const int copy = Create(format, uint32_t(format.BlockAlign()));
  if (copy < 0) return -1;
  const std::scoped_lock hold{lock_};
  // Looked up again because the source may have been destroyed while the lock was free; the new
  // slot is then given back.
  const Voice* const original = Find(source);
  Voice& voice = *Find(copy);
  if (!original) {
    voice.live = false;
    return -1;
  }
  // Shares the bytes instead of copying them, so an edit through either voice is heard in both.
  // The copy starts stopped, unlocked and at frame 0.
  voice.data = original->data;
  voice.frames = original->frames;
  voice.frequency = original->frequency;
  voice.volume = original->volume;
  voice.pan = original->pan;
  voice.leftGain = original->leftGain;
  voice.rightGain = original->rightGain;
  voice.channelGains = original->channelGains;
  return copy;
}

// The slot keeps its generation for the next creation to step on. The data itself lives on while a
// duplicate still holds it, but ranges handed out by a lock on this voice end here.
bool VoiceMixer::Destroy(int voice) {
  const std::scoped_lock hold{lock_};
  Voice* const found = Find(voice);
  if (!found) return false;
  found->live = false;
  found->data.reset();
  found->staging = {};
  return true;
}

// Continues from the current position, so it resumes after a stop; on a voice already playing it
// only changes the looping.
bool VoiceMixer::Play(int voice, bool loop) {
  const std::scoped_lock hold{lock_};
  Voice* const found = Find(voice);
  if (!found) return false;
  found->playing = true;
  found->loop = loop;
  return true;
}

bool VoiceMixer::Stop(int voice) {
  const std::scoped_lock hold{lock_};
  Voice* const found = Find(voice);
  if (!found) return false;
  found->playing = false;
  return true;
}

int VoiceMixer::IsPlaying(int voice) const {
  const std::scoped_lock hold{lock_};
  const Voice* const found = Find(voice);
  return found ? int(found->playing) : -1;
}

bool VoiceMixer::GetCursors(int voice, uint32_t& play, uint32_t& write) const {
  const std::scoped_lock hold{lock_};
  const Voice* const found = Find(voice);
  if (!found) return false;
  play = found->Cursor();
  // The frames that one fill of the output reads at this frequency, rounded up.
  const uint64_t ahead =
      output_.rate > 0
          ? (uint64_t(output_.periodFrames) * found->Rate() + uint64_t(output_.rate) - 1) / uint64_t(output_.rate)
          : 0;
  const uint64_t frame = (found->position >> kFractionBits) + (found->playing ? ahead + 1 : 0);
  write = uint32_t(frame % found->frames) * uint32_t(found->format.BlockAlign());
  return true;
}

bool VoiceMixer::SetPosition(int voice, uint32_t offset) {
  const std::scoped_lock hold{lock_};
  Voice* const found = Find(voice);
  if (!found || offset >= found->Bytes()) return false;
  // Rounds down to a whole frame and drops any fraction: offset 10 with 4-byte frames goes to
  // frame 2.
  found->position = uint64_t(offset / uint32_t(found->format.BlockAlign())) << kFractionBits;
  return true;
}

// Zero returns the voice to the rate of its own format.
bool VoiceMixer::SetFrequency(int voice, uint32_t hz) {
  if (hz != 0 && (hz < kMinFrequency || hz > kMaxFrequency)) return false;
  const std::scoped_lock hold{lock_};
  Voice* const found = Find(voice);
  if (!found) return false;
  found->frequency = hz;
  return true;
}

bool VoiceMixer::GetFrequency(int voice, uint32_t& hz) const {
  const std::scoped_lock hold{lock_};
  const Voice* const found = Find(voice);
  if (!found) return false;
  hz = found->Rate();
  return true;
}

bool VoiceMixer::SetVolumePan(int voice, int volume, int pan) {
  volume = std::clamp(volume, kSilent, 0);
  pan = std::clamp(pan, -kPanLimit, kPanLimit);
  const std::scoped_lock hold{lock_};
  Voice* const found = Find(voice);
  if (!found) return false;
  found->volume = volume;
  found->pan = pan;
  // Pan only quietens the side it moves away from: volume -600 with pan 1000 gives left -1600
  // (about 0.158) and right -600 (about 0.501).
  found->leftGain = DecibelsToGain(volume - std::max(pan, 0));
  found->rightGain = DecibelsToGain(volume + std::min(pan, 0));
  return true;
}

bool VoiceMixer::SetGains(int voice, float left, float right) {
  const std::scoped_lock hold{lock_};
  Voice* const found = Find(voice);
  // Written as a negated comparison so that NaN is refused along with negative gains. The stored
  // volume and pan stay as they were, and whichever of the two gain setters ran last decides the
  // level.
  if (!found || !(left >= 0) || !(right >= 0)) return false;
  found->leftGain = left;
  found->rightGain = right;
  return true;
}

bool VoiceMixer::SetChannelGains(int voice, std::span<const float> gains) {
  const std::scoped_lock hold{lock_};
  Voice* const found = Find(voice);
  if (!found || gains.size() > kMaxChannels || !std::ranges::all_of(gains, [](float gain) { return gain >= 0; }))
    return false;
  // A list shorter than the channel count leaves the remaining gains unchanged.
  std::ranges::copy(gains, found->channelGains.begin());
  return true;
}

// Allows one lock at a time per voice. A range running past the end wraps to the start: 30 bytes
// at offset 80 of a 100-byte voice give a first part of 20 and a second of 10.
std::optional<LockedRange> VoiceMixer::Lock(int voice, uint32_t offset, uint32_t bytes) {
  const std::scoped_lock hold{lock_};
  Voice* const found = Find(voice);
  if (!found || found->locked || offset >= found->Bytes() || bytes == 0 || bytes > found->Bytes()) return {};
  const auto& data = *found->data;
  const size_t firstSize = std::min<size_t>(bytes, data.size() - offset);
  found->staging.assign(data.begin() + offset, data.begin() + offset + firstSize);
  found->staging.insert(found->staging.end(), data.begin(), data.begin() + (bytes - firstSize));
  found->locked = true;
  found->lockOffset = offset;
  const std::span staged{found->staging};
  return LockedRange{staged.first(firstSize), staged.subspan(firstSize)};
}

bool VoiceMixer::Unlock(int voice, size_t firstWritten, size_t secondWritten) {
  const std::scoped_lock hold{lock_};
  Voice* const found = Find(voice);
  if (!found || !found->locked) return false;
  found->locked = false;
  auto& data = *found->data;
  // Repeats the split made when locking. Only the byte counts reported as written, capped to each
  // part, are copied back; a count of zero leaves that part of the voice untouched.
  const size_t firstSize = std::min(found->staging.size(), data.size() - found->lockOffset);
  firstWritten = std::min(firstWritten, firstSize);
  secondWritten = std::min(secondWritten, found->staging.size() - firstSize);
  std::memcpy(data.data() + found->lockOffset, found->staging.data(), firstWritten);
  std::memcpy(data.data(), found->staging.data() + firstSize, secondWritten);
  return true;
}

namespace {

// Three bytes, least significant first, as 24-bit PCM is stored.
struct Int24 {
  uint8_t bytes[3];
};
static_assert(sizeof(Int24) == 3);

[[nodiscard]] float ToFloat(uint8_t sample) { return float(int(sample) - 128) * (1.0f / 128); }
[[nodiscard]] float ToFloat(int16_t sample) { return float(sample) * (1.0f / 32768); }
[[nodiscard]] float ToFloat(Int24 sample) {
  // The top byte's sign bit is spread over the upper eight bits: bytes FF FF FF become -1, and 00
  // 00 80 become -8388608, which scales to -1.0.
  const int32_t value = int32_t(uint32_t(sample.bytes[0]) | uint32_t(sample.bytes[1]) << 8 |
                                uint32_t(sample.bytes[2]) << 16 | (sample.bytes[2] & 0x80 ? 0xFF000000u : 0u));
  return float(value) * (1.0f / 8388608);
}

// One frame of `Sample`s brought down to the two output sides.
template <typename Sample>
void ReadSides(const std::byte* data, uint32_t frame, int channels, const Downmix& downmix, float& left, float& right) {
  left = right = 0;
  const std::byte* at = data + size_t(frame) * size_t(channels) * sizeof(Sample);
  for (int channel = 0; channel < channels; ++channel, at += sizeof(Sample)) {
    Sample sample;
    // Copied out because a sample in the byte buffer need not be aligned for its type.
    std::memcpy(&sample, at, sizeof sample);
    const float value = ToFloat(sample);
    left += value * downmix.left[size_t(channel)];
    right += value * downmix.right[size_t(channel)];
  }
}

}  // namespace

// Adds to the accumulator, which must already hold two floats per frame; needs the lock held and
// an output rate above zero, as the step divides by it.
template <typename Sample>
void VoiceMixer::MixVoiceAs(Voice& voice, int frames) {
  const int channels = voice.format.channels;
  Downmix downmix = DownmixFor(channels);
  for (size_t channel = 0; channel < size_t(channels); ++channel) {
    downmix.left[channel] *= voice.channelGains[channel];
    downmix.right[channel] *= voice.channelGains[channel];
  }
  const std::byte* const data = voice.data->data();
  // Source frames per output frame: 22050 Hz into 44100 Hz gives 0x80000000, half a frame.
  const uint64_t step = (uint64_t(voice.Rate()) << kFractionBits) / uint64_t(output_.rate);
  const uint64_t end = uint64_t(voice.frames) << kFractionBits;
  float* out = accumulator_.data();
  for (int written = 0; written < frames; ++written, out += 2) {
    if (voice.position >= end) {
      // A finished one-shot voice rewinds, so the next play starts at its beginning, and it adds
      // nothing to the rest of this fill.
      if (!voice.loop) {
        voice.playing = false;
        voice.position = 0;
        return;
      }
      // A remainder, not one subtraction, since a step may exceed the whole length of a very short
      // voice; the fraction is kept, so the loop stays in time.
      voice.position %= end;
    }
    const uint32_t frame = uint32_t(voice.position >> kFractionBits);
    // Linear interpolation towards the next frame; a one-shot voice ends on its last frame.
    uint32_t next = frame + 1;
    if (next == voice.frames) next = voice.loop ? 0 : frame;
    // The cast keeps only the low 32 bits, the fraction: 0x80000000 weighs 0.5, midway between the
    // two frames.
    const float weight = float(uint32_t(voice.position)) * (1.0f / 4294967296.0f);
    float left0, right0, left1, right1;
    ReadSides<Sample>(data, frame, channels, downmix, left0, right0);
    ReadSides<Sample>(data, next, channels, downmix, left1, right1);
    out[0] += (left0 + (left1 - left0) * weight) * voice.leftGain;
    out[1] += (right0 + (right1 - right0) * weight) * voice.rightGain;
    voice.position += step;
  }
}

void VoiceMixer::Fill(std::span<std::byte> out, int frames) {
  const std::scoped_lock hold{lock_};
  // Never writes more whole frames than the buffer holds, even if more are asked for.
  frames = std::min(frames, int(out.size() / size_t(output_.BytesPerFrame())));
  accumulator_.assign(size_t(frames) * 2, 0.0f);
  if (output_.rate > 0)
    for (auto& slot : slots_)
      if (slot->live && slot->playing) {
        if (slot->format.bits == 8)
          MixVoiceAs<uint8_t>(*slot, frames);
        else if (slot->format.bits == 24)
          MixVoiceAs<Int24>(*slot, frames);
        else
          MixVoiceAs<int16_t>(*slot, frames);
      }

  if (output_.type == SampleType::Float32) {
    // Limited after summing, so voices may exceed full scale on the way: 0.8 and 0.8 add to 1.6
    // and leave as 1.0.
    for (float& sample : accumulator_) sample = std::clamp(sample, -1.0f, 1.0f);
    std::memcpy(out.data(), accumulator_.data(), accumulator_.size() * sizeof(float));
    return;
  }
  for (size_t index = 0; index < accumulator_.size(); ++index) {
    // Full scale 1.0 becomes 32768, one more than 16 bits can hold, so clamping before the cast
    // keeps it from turning negative.
    const int16_t value = int16_t(std::clamp(std::lrint(accumulator_[index] * 32768.0f), -32768L, 32767L));
    std::memcpy(out.data() + index * 2, &value, 2);
  }
}

}  // namespace platform::audio
