// Sound buffers: the data, position, loop, volume, pan and rate of one playable copy of a sound. With an output
// that mixes in software a buffer is data plus state read by the mixer; otherwise each owns a system-mixed voice.
#include "library/sound/sound_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "library/base/memory.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_output_internal.h"
#include "library/sound/sound_platform_buffer.h"

namespace ReZev {
namespace {

// Matches the size of SOUNDBUFFER::channel_volumes; the fills, the copy and the channel range
// checks below rely on the two being equal.
constexpr int kSoundChannels = 8;
// Volumes below this, so -10000 and lower, give a gain of exactly zero; -9999 itself still gives
// about 0.00001.
constexpr int32_t kQuietest = -9999;
// Must stay a power of two, because the rounding in AllocSoundSampleBlock uses it as a bit mask.
constexpr uintptr_t kSampleAlignment = 16;

[[nodiscard]] bool Valid(const SOUNDBUFFER* buffer) { return buffer != nullptr && buffer->valid; }
[[nodiscard]] bool Software() { return GetSoundOutputState().own_mixing != 0; }

// At least 1, so that the byte-to-frame divisions below cannot divide by zero.
int32_t BlockAlign(const SOUNDBUFFER& buffer) { return std::max<int32_t>(buffer.format.nBlockAlign, 1); }

[[nodiscard]] bool AtOwnRate(const SOUNDBUFFER& buffer) {
  return buffer.frequency == -1 || buffer.frequency == static_cast<int32_t>(buffer.format.nSamplesPerSec);
}

/// Output frames played so far, scaled to the buffer's rate.
[[nodiscard]] bool PlayedInBufferFrames(const SOUNDBUFFER& buffer, int64_t* frames) {
  uint64_t played = 0, rate = 0;
  // Without a clock reading `*frames` stays unwritten and the caller keeps its own estimate. With
  // one, 96000 frames played at 48000 Hz become 88200 for a 44100 Hz buffer.
  if (GetAudioClockPosition(&played, &rate) != 0 || rate == 0) return false;
  *frames =
      static_cast<int64_t>(static_cast<double>(played) * buffer.format.nSamplesPerSec / static_cast<double>(rate));
  return true;
}

// Leaves a buffer stopped, unlinked and at frame 0. Pan, channel volumes, rate, format and length
// are not touched here; CreateSndBuf sets those right after.
void ClearSoftwareState(SOUNDBUFFER& b) {
  b.playing = 0;
  b.position = 0;
  b.base_position = 0;
  b.fine_position = 0;
  b.resampling = 0;
  b.loop = 0;
  b.pan_factor = 0;
  b.gain = 1.0f;
  b.mix_started = 0;
  b.start_time = 0;
  b.frequency_set = 0;
  b.in_play_list = 0;
  b.mix_state = 0;
}

// Takes what describes the sound but not its play state, so a duplicate of a playing buffer starts
// out stopped at the beginning. The length has to come from the source because a duplicate is
// created with size 0.
void CopySettings(SOUNDBUFFER& b, const SOUNDBUFFER& source) {
  b.pan = source.pan;
  std::copy_n(source.channel_volumes, kSoundChannels, b.channel_volumes);
  b.frequency = source.frequency;
  b.length = source.length;
  b.format = source.format;
}

}  // namespace

SoundSampleBlock* AllocSoundSampleBlock(uint32_t size, int second_region) {
  // The spare bytes pay for rounding each region up to 16, which costs at most 15 bytes per
  // region. The sum is done in size_t, so that on a 64-bit target tripling a large 32-bit size
  // does not wrap.
  const size_t bytes = second_region ? static_cast<size_t>(size) * 3 + 64 : static_cast<size_t>(size) + 32;
  auto* block = static_cast<SoundSampleBlock*>(MemAlloc(sizeof(SoundSampleBlock) + bytes));
  if (block == nullptr) return nullptr;
  // The data follows the header in one allocation, so freeing the header frees both regions too.
  const auto base = reinterpret_cast<uintptr_t>(block + 1);
  // Rounds up to the next multiple of 16: 0x1008 becomes 0x1010, while 0x1010 stays as it is.
  const auto align = [](uintptr_t at) { return (at + kSampleAlignment - 1) & ~(kSampleAlignment - 1); };
  block->data = reinterpret_cast<void*>(align(base));
  block->second =
      second_region ? reinterpret_cast<void*>(align(reinterpret_cast<uintptr_t>(block->data) + size)) : nullptr;
  block->size = size;
  // This first reference belongs to the caller, who gives it back through ReleaseSoundSampleBlock.
  block->reference_count = 1;
  return block;
}

void RetainSoundSampleBlock(SoundSampleBlock* block) {
  if (block != nullptr) ++block->reference_count;
}

// Null is accepted, so ReleaseSndBuf can pass on a buffer that holds no block.
void ReleaseSoundSampleBlock(SoundSampleBlock* block) {
  if (block != nullptr && --block->reference_count <= 0) MemFree(block);
}

float SoundGainFromVolume(int32_t volume) {
  if (volume < kQuietest) return 0.0f;
  // Hundredths of a decibel become decibels, then an amplitude ratio: -600 is -6 dB and gives
  // about 0.501, 10000 gives 100000.
  return std::pow(10.0f, static_cast<float>(std::min(volume, kLoudestSoundVolume)) / 100.0f / 20.0f);
}

float SoundPanFactorFromPan(int32_t pan) {
  // Testing the limits first gives exactly -1 or 1 at the ends, and keeps std::abs below from
  // seeing the lowest int32_t, which has no positive counterpart.
  if (pan <= -kPanLimit) return -1.0f;
  if (pan >= kPanLimit) return 1.0f;
  if (pan == 0) return 0.0f;
  // The result is the share taken from the quieter side: a pan of -600 leaves that side at about
  // 0.501, so the factor is about -0.499.
  const float side = 1.0f - std::pow(10.0f, static_cast<float>(-std::abs(pan)) / 100.0f / 20.0f);
  return pan < 0 ? -side : side;
}

// One static object handed out by reference, so a write through it changes the listener for every
// caller. It is all zeros until ResetSound3DListener has run.
Sound3DListener& GetSound3DListener() {
  static Sound3DListener listener{};
  return listener;
}

void ResetSound3DListener() {
  // The cone hears at full volume within 5/6 pi and at 0.75 beyond 11/6 pi.
  GetSound3DListener() = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 2.6179941f, 5.7595868f, 1.0f, 0.75f};
}

int CreateSndBuf(SOUNDBUFFER* buffer, uint32_t size, const WAVEFORMATEX* format, SOUNDBUFFER* source, int is_3d) {
  // `valid` is read before anything is written, so the record must be zeroed or released
  // beforehand. Creating over a live buffer would lose its data reference and its voice.
  if (buffer == nullptr || buffer->valid) return -1;
  if (source != nullptr && !source->valid) return -1;
  // The length further down is divided by the block size, so zero has to be refused here.
  if (source == nullptr && (format == nullptr || format->nBlockAlign == 0)) return -1;
  buffer->samples = nullptr;
  buffer->platform_voice = 0;
  if (Software()) {
    // A duplicate shares the source's block and only adds a reference; `size` is not used on this
    // path.
    if (source != nullptr && source->samples != nullptr) {
      buffer->samples = source->samples;
      RetainSoundSampleBlock(buffer->samples);
    } else {
      buffer->samples = AllocSoundSampleBlock(size, 0);
    }
    if (buffer->samples == nullptr) return -1;
  } else if (SoundBufferPlatformCreate(buffer, size, format, source, 0) != 0) {
    return -1;
  }
  ClearSoftwareState(*buffer);
  if (source != nullptr) {
    CopySettings(*buffer, *source);
  } else {
    buffer->pan = 0;
    std::fill_n(buffer->channel_volumes, kSoundChannels, 0);
    buffer->frequency = -1;
    buffer->format = *format;
    // Counts whole frames only: 1001 bytes at 4 bytes a frame make 250, and the odd byte is not
    // played.
    buffer->length = static_cast<int32_t>(size / format->nBlockAlign);
  }
  buffer->is_3d = is_3d ? 1 : 0;
  // Starts dirty, so the first refresh hands over the initial values even if no setter has been
  // called.
  buffer->dirty_3d = buffer->is_3d;
  if (buffer->is_3d && !Software() && SoundBufferPlatformInit3D(buffer, source, 1) != 0) {
    (void)SoundBufferPlatformTerminate(buffer);  // the voice made just above; the create fails either way
    return -1;
  }
  if (buffer->is_3d) {
    // A 3D source passes its values on. Otherwise the buffer starts motionless at the origin, with
    // its front along +z, its top along +y and the default radius.
    buffer->values_3d = source != nullptr && source->is_3d
                            ? source->values_3d
                            : Sound3DValues{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, kDefault3DRadius};
  }
  // Set last, so a create that failed on the way leaves a buffer that the other operations refuse.
  buffer->valid = 1;
  return 0;
}

// Size 0 is enough because data, length and format come from the source. `is_3d` is the caller's
// choice and may differ from the source's.
int DuplicateSndBuf(SOUNDBUFFER* buffer, SOUNDBUFFER* source, int is_3d) {
  if (!Valid(source)) return -1;
  return CreateSndBuf(buffer, 0, &source->format, source, is_3d);
}

int ReleaseSndBuf(SOUNDBUFFER* buffer) {
  if (!Valid(buffer)) return -1;
  {
    // Also after the output has closed: a buffer still linked would leave the mixer a node in freed memory.
    SoundMixerState& mixer = GetSoundMixer();
    // Unlinking comes before the data is let go, and under the mixer's lock, so that a mixing pass
    // cannot be reading the samples while they are freed.
    TracedLockScope scope{mixer.lock};
    if (buffer->in_play_list) (void)UnlinkPointerLink(&buffer->play_list_node);  // always 0
    buffer->in_play_list = 0;
    buffer->playing = 0;
  }
  static_cast<void>(SoundBufferPlatformTerminate(buffer));  // the buffer goes whatever the platform answers
  ReleaseSoundSampleBlock(buffer->samples);
  buffer->samples = nullptr;
  // A second release now returns -1 instead of dropping the shared block's reference twice.
  buffer->valid = 0;
  return 0;
}

int PlaySndBuf(SOUNDBUFFER* buffer, int loop) {
  if (!Valid(buffer)) return -1;
  if (!Software()) {
    buffer->loop = loop;
    return SoundBufferPlatformPlay(buffer, loop);
  }
  SoundMixerState& mixer = GetSoundMixer();
  TracedLockScope scope{mixer.lock};
  buffer->loop = loop;  // the mixer reads it under this lock
  // Playing a buffer that is already linked does not restart it: it keeps its position and start
  // time, and only the loop flag and the play state are renewed.
  if (!buffer->in_play_list) {
    (void)InsertPointerLink(&mixer.play_list_head, &buffer->play_list_node, buffer);  // always 0
    buffer->in_play_list = 1;
    const double output_rate = std::max<uint32_t>(GetSoundOutputState().output_format.format.nSamplesPerSec, 1);
    // The start time is the moment, in frames at the buffer's rate, at which its frame 0 would
    // have been mixed. With 96000 frames mixed at 48000 Hz, a 44100 Hz buffer starting from frame
    // 1000 gets 88200 - 1000 = 87200, so GetSndBufPosition reads 1000 once the clock reaches
    // 88200.
    buffer->start_time =
        static_cast<int64_t>(static_cast<double>(mixer.frames_mixed) * buffer->format.nSamplesPerSec / output_rate) -
        buffer->base_position;
    buffer->mix_started = 1;
  }
  buffer->mix_state = 0;
  mixer.play_counter += mixer.play_step;
  buffer->playing = 1;
  return 0;
}

// The software path leaves the position and loop flag alone and has no use for `stop_reverb`.
// Stopping a stopped buffer succeeds.
int StopSndBuf(SOUNDBUFFER* buffer, int stop_reverb) {
  if (!Valid(buffer)) return -1;
  if (!Software()) return SoundBufferPlatformStop(buffer, stop_reverb);
  SoundMixerState& mixer = GetSoundMixer();
  TracedLockScope scope{mixer.lock};
  if (buffer->in_play_list) (void)UnlinkPointerLink(&buffer->play_list_node);  // always 0
  buffer->in_play_list = 0;
  buffer->playing = 0;
  return 0;
}

int IsSndBufPlaying(SOUNDBUFFER* buffer) {
  if (!Valid(buffer)) return -1;
  if (!Software()) return SoundBufferPlatformIsPlaying(buffer);
  SoundMixerState& mixer = GetSoundMixer();
  TracedLockScope scope{mixer.lock};
  return buffer->playing;
}

// `write` is how far the buffer has been mixed, `play` how far the output clock says it has been
// heard. Either pointer may be null.
int GetSndBufPosition(SOUNDBUFFER* buffer, uint32_t* play, uint32_t* write) {
  if (!Valid(buffer)) return -1;
  if (!Software()) {
    const int result = SoundBufferPlatformGetPosition(buffer, play, write);
    // This one answer means that the platform leaves the question to the software rule below; any
    // other result is final.
    if (result != kPlatformUseSoftwareRule) return result;
  }
  SoundMixerState& mixer = GetSoundMixer();
  TracedLockScope scope{mixer.lock};
  const int64_t align = BlockAlign(*buffer);
  const int64_t length = buffer->length;
  // The fallback when the clock cannot be used: play then equals write.
  int64_t play_bytes = int64_t{buffer->position} * align;
  int64_t elapsed = 0;
  // Once a rate has been set, even back to the data's own one, the start time no longer matches the clock.
  const bool clock_applies =
      !buffer->frequency_set || buffer->frequency == static_cast<int32_t>(buffer->format.nSamplesPerSec);
  if (buffer->playing && buffer->mix_started && clock_applies && PlayedInBufferFrames(*buffer, &elapsed)) {
    elapsed -= buffer->start_time;
    // The clock has not yet reached the buffer's first frame, because output mixed earlier is
    // still being played.
    if (elapsed < 0) {
      play_bytes = 0;
    } else if (elapsed < length) {
      play_bytes = elapsed * align;
    } else if (buffer->loop && length > 0) {
      // A looping buffer wraps: 2300 frames elapsed in a sound of 1000 give frame 300. One that
      // does not loop stays at its end.
      play_bytes = (elapsed % length) * align;
    } else {
      play_bytes = length * align;
    }
  }
  if (play != nullptr) *play = static_cast<uint32_t>(play_bytes);
  if (write != nullptr) *write = static_cast<uint32_t>(int64_t{buffer->position} * align);
  return 0;
}

int SetSndBufPosition(SOUNDBUFFER* buffer, int64_t bytes) {
  if (!Valid(buffer)) return -1;
  // A negative offset would otherwise pass the end test and send the mixer before the data.
  if (bytes < 0 || bytes / BlockAlign(*buffer) >= buffer->length) return -1;
  if (!Software()) return SoundBufferPlatformSetPosition(buffer, static_cast<uint32_t>(bytes));
  SoundMixerState& mixer = GetSoundMixer();
  TracedLockScope scope{mixer.lock};
  // Rounds down to a whole frame: byte 10 at 4 bytes a frame is frame 2.
  const auto frame = static_cast<int32_t>(bytes / BlockAlign(*buffer));
  buffer->position = buffer->base_position = frame;
  buffer->fine_position = frame;
  // The fine position is whole again, so a buffer at its own rate needs no resampling; one at
  // another rate still does.
  if (AtOwnRate(*buffer)) buffer->resampling = 0;
  // The start time was worked out for the old position, so GetSndBufPosition must report the
  // stored position instead of the clock.
  buffer->mix_started = 0;
  return 0;
}

int GetSndBufFrequency(SOUNDBUFFER* buffer, int32_t* hz) {
  if (!Valid(buffer) || hz == nullptr) return -1;
  if (!Software()) {
    const int result = SoundBufferPlatformGetFrequency(buffer, hz);
    if (result != kPlatformUseSoftwareRule) return result;
  }
  *hz = buffer->frequency_set && buffer->frequency > 0 ? buffer->frequency
                                                       : static_cast<int32_t>(buffer->format.nSamplesPerSec);
  return 0;
}

int SetSndBufFrequency(SOUNDBUFFER* buffer, int32_t hz) {
  if (!Valid(buffer)) return -1;
  {
    // The mixer reads the rate and the fine position in one pass; change them between its passes.
    SoundMixerState& mixer = GetSoundMixer();
    TracedLockScope scope{mixer.lock};
    // -1 is the stored mark for the data's own rate, which AtOwnRate recognises.
    buffer->frequency = hz == 0 ? -1 : hz;
    if (buffer->frequency > 0 && !AtOwnRate(*buffer)) {
      buffer->resampling = 1;
      buffer->fine_position = buffer->base_position;
    } else if (std::abs(buffer->fine_position - buffer->base_position) < 0.0001) {
      buffer->resampling = 0;
    }
    buffer->frequency_set = 1;
  }
  // Called after the mixer's lock is released, and with the caller's `hz`, so 0 arrives as 0 and
  // not as the stored -1.
  if (!Software()) return SoundBufferPlatformSetFrequency(buffer, hz);
  return 0;
}

int GetSndBufPan(SOUNDBUFFER* buffer, int32_t* pan) {
  if (!Valid(buffer) || pan == nullptr) return -1;
  *pan = buffer->pan;
  return 0;
}

int SetSndBufPan(SOUNDBUFFER* buffer, int32_t pan) {
  if (!Valid(buffer)) return -1;
  // Out-of-range pans are limited, not refused: 20000 is stored as 10000, and GetSndBufPan returns
  // that.
  buffer->pan = std::clamp(pan, -kPanLimit, kPanLimit);
  return ApplySndBufVolume(buffer);
}

int GetSndBufChannelVolume(SOUNDBUFFER* buffer, int channel, int32_t* volume) {
  if (!Valid(buffer) || channel < 0 || channel >= kSoundChannels || volume == nullptr) return -1;
  *volume = buffer->channel_volumes[channel];
  return 0;
}

// The volume is stored as given, without a limit; SoundGainFromVolume applies the limits for the
// software mixer.
int SetSndBufChannelVolume(SOUNDBUFFER* buffer, int channel, int32_t volume) {
  if (!Valid(buffer) || channel < 0 || channel >= kSoundChannels) return -1;
  buffer->channel_volumes[channel] = volume;
  return ApplySndBufVolume(buffer);
}

int SetSndBufVolume(SOUNDBUFFER* buffer, int32_t volume) {
  if (!Valid(buffer)) return -1;
  std::fill_n(buffer->channel_volumes, kSoundChannels, volume);
  return ApplySndBufVolume(buffer);
}

int ApplySndBufVolume(SOUNDBUFFER* buffer) {
  if (!Valid(buffer)) return -1;
  if (!Software()) return SoundBufferPlatformRefreshVolume(buffer);
  // The software gain follows channel 0 alone, so setting another channel's volume is stored but
  // does not change what is mixed.
  const float gain = SoundGainFromVolume(buffer->channel_volumes[0]);
  const float pan_factor = SoundPanFactorFromPan(buffer->pan);
  SoundMixerState& mixer = GetSoundMixer();
  // The powers are worked out before the lock is taken, which keeps it short, and both factors
  // change together between mixing passes.
  TracedLockScope scope{mixer.lock};
  buffer->gain = gain;
  buffer->pan_factor = pan_factor;
  return 0;
}

int LockSndBuf(SOUNDBUFFER* buffer, uint32_t offset, uint32_t size, void** region1, uint32_t* length1, void** region2,
               uint32_t* length2) {
  if (!Valid(buffer) || region1 == nullptr || length1 == nullptr || region2 == nullptr || length2 == nullptr) return -1;
  if (!Software()) {
    const int result = SoundBufferPlatformLock(buffer, offset, size, region1, length1, region2, length2);
    if (result != kPlatformUseSoftwareRule) return result;
  }
  if (buffer->samples == nullptr) return -1;
  const int64_t align = BlockAlign(*buffer);
  const int64_t length = buffer->length;
  // Offset and size are counted in whole frames, rounded down.
  const int64_t first = offset / align;
  const int64_t count = size / align;
  // A range that starts past the data, or is longer than the data itself, cannot be handed out.
  if (first >= length || count > length) return -1;
  auto* data = static_cast<uint8_t*>(buffer->samples->data);
  *region1 = data + first * align;
  // The range wraps like a ring. With 1000 frames of 4 bytes, offset 3600 and size 800 give frames
  // 900 to 999 as the first region (400 bytes) and frames 0 to 99 as the second (400 bytes).
  if (first + count > length) {
    *length1 = static_cast<uint32_t>(align * (length - first));
    *region2 = data;
    *length2 = static_cast<uint32_t>(align * (count + first - length));
  } else {
    *length1 = size;
    *region2 = nullptr;
    *length2 = 0;
  }
  return 0;
}

int UnlockSndBuf(SOUNDBUFFER* buffer, void* region1, uint32_t length1, void* region2, uint32_t length2) {
  if (!Valid(buffer)) return -1;
  // LockSndBuf handed out pointers into the sample block itself, so writes are already in place,
  // and seen by the duplicates that share it.
  if (Software()) return 0;
  const int result = SoundBufferPlatformUnlock(buffer, region1, length1, region2, length2);
  return result == kPlatformUseSoftwareRule ? 0 : result;
}

namespace {

// Compared with each component separately, not with the distance: a move of 0.0009 along all three
// axes is ignored.
constexpr float k3DThreshold = 0.001f;

/// Whether `wanted` is far enough from `held`, in one component at least, to count as a change.
[[nodiscard]] bool Moved(std::span<const float> held, std::span<const float> wanted) {
  for (size_t i = 0; i < held.size(); ++i) {
    // A value that is no number always counts as moved, so that it never hides behind the threshold.
    if (!(std::abs(wanted[i] - held[i]) < k3DThreshold)) return true;
  }
  return false;
}

/// Stores one 3D value and hands it to the output (`to_platform`); a playing buffer takes it at once.
template <class ToPlatform>
[[nodiscard]] int Set3DValue(SOUNDBUFFER* buffer, std::span<float> held, std::span<const float> wanted,
                             ToPlatform to_platform) {
  // Refuses plain buffers too, so the setters below need no 3D test of their own.
  if (!Valid(buffer) || !buffer->is_3d) return -1;
  // The comparison is with the value last stored, so small steps add up: after two ignored moves
  // of 0.0006 in one direction the difference is 0.0012 and counts.
  if (!Moved(held, wanted)) return 0;
  std::copy(wanted.begin(), wanted.end(), held.begin());
  // An output that mixes in software keeps no emitter of its own.
  if (!Software() && to_platform(buffer) != 0) return -1;
  buffer->dirty_3d = 1;
  if (IsSndBufPlaying(buffer) != 1) return 0;  // A stopped buffer takes it when it next refreshes.
  return RefreshSndBuf3D(buffer, 0);
}

}  // namespace

int SetSndBuf3DPosition(SOUNDBUFFER* buffer, const float position[3]) {
  // Checked here as well as in Set3DValue, because the call below already forms a span inside
  // `*buffer` and reads through `position`.
  if (!Valid(buffer) || position == nullptr) return -1;
  return Set3DValue(buffer, buffer->values_3d.position, std::span{position, 3},
                    [&](SOUNDBUFFER* b) { return SoundBufferPlatformSet3DPosition(b, position); });
}

int SetSndBuf3DVelocity(SOUNDBUFFER* buffer, const float velocity[3]) {
  if (!Valid(buffer) || velocity == nullptr) return -1;
  return Set3DValue(buffer, buffer->values_3d.velocity, std::span{velocity, 3},
                    [&](SOUNDBUFFER* b) { return SoundBufferPlatformSet3DVelocity(b, velocity); });
}

int SetSndBuf3DRadius(SOUNDBUFFER* buffer, float radius) {
  if (!Valid(buffer)) return -1;
  // The radius goes through the same path as a vector of one component.
  return Set3DValue(buffer, std::span{&buffer->values_3d.radius, 1}, std::span{&radius, 1},
                    [&](SOUNDBUFFER* b) { return SoundBufferPlatformSet3DRadius(b, radius); });
}

int RefreshSndBuf3D(SOUNDBUFFER* buffer, int force) {
  if (!Valid(buffer) || !buffer->is_3d) return -1;
  // `force` passes the values on even when nothing has changed since the last refresh.
  if (!force && !buffer->dirty_3d) return 0;
  // The software mixer plays a 3D sound at its own volume and pan: it has no emitter to hand the values to, and
  // they stay stored for the buffer's duplicates.
  if (!Software() && SoundBufferPlatformRefresh3D(buffer, force) != 0) return -1;
  // Cleared only after success, so values that the platform refused are offered again at the next
  // refresh.
  buffer->dirty_3d = 0;
  return 0;
}

}  // namespace ReZev
