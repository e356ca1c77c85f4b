// Starting, stopping and setting up the plays of Sound handles held in memory.

#include "library/sound/sound_play.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "library/base/traced_lock.h"
#include "library/sound/sound_active_3d.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_state.h"
#include "library/sound/sound_stream.h"
#include "library/sound/sound_system.h"
#include "library/window/window_control.h"

namespace ReZev {

namespace {

constexpr int32_t kSilent = -10000;
constexpr int kChannels = kSoundChannelVolumes;

/// A handle held in memory; streams are not played by these operations.
[[nodiscard]] SOUNDHANDLE* PcmHandle(HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  return sound && !sound->is_stream ? sound : nullptr;
}

[[nodiscard]] SOUNDBUFFER& CurrentBuffer(SOUNDHANDLE& sound) { return sound.buffers[sound.current_buffer]; }

/// The buffer whose settings the getters report: the current one, or a stream's own or borrowed stream buffer.
[[nodiscard]] SOUNDBUFFER& ReportedBuffer(SOUNDHANDLE& sound) {
  if (sound.is_stream && sound.shared_buffer_owner != -1) {
    if (SOUNDHANDLE* lender = GetSoundHandle(sound.shared_buffer_owner)) return lender->buffers[0];
  }
  return CurrentBuffer(sound);
}

/// -1 when the next buffer cannot play, 1 when it is busy, 0 when it is ready.
[[nodiscard]] int SelectNextSoundBuffer(SOUNDHANDLE& sound, int top_position) {
  uint32_t position = 0, write = 0;
  // A buffer that cannot tell leaves the next one at its start.
  (void)GetSndBufPosition(&CurrentBuffer(sound), &position, &write);
  sound.current_buffer = sound.current_buffer + 1 >= sound.buffer_count ? 0 : sound.current_buffer + 1;
  SOUNDBUFFER& buffer = CurrentBuffer(sound);
  if (!buffer.valid) return -1;
  if (IsSndBufPlaying(&buffer) == 1) {
    if (!top_position) return 1;
    if (StopSndBuf(&buffer, 0) != 0) return -1;
  }
  // The buffer is valid, so this refuses nothing but a position past its data, which leaves it where it stands.
  static_cast<void>(SetSndBufPosition(&buffer, top_position == 1 ? 0 : position));
  GiveSoundSettingsToBuffer(sound, buffer);
  return 0;
}

}  // namespace

void GiveSoundSettingsToBuffer(const SOUNDHANDLE& sound, SOUNDBUFFER& buffer) {
  // A setting the output refuses leaves the buffer with the one it had; the play goes on.
  for (int channel = 0; channel < kChannels; ++channel)
    (void)SetSndBufChannelVolume(&buffer, channel, sound.channel_volumes[channel]);
  (void)SetSndBufPan(&buffer, std::clamp(sound.pan, -kPanLimit, kPanLimit));
  (void)SetSndBufFrequency(&buffer, sound.frequency);
  if (!sound.is_3d) return;
  (void)SetSndBuf3DPosition(&buffer, sound.position_3d);
  (void)SetSndBuf3DRadius(&buffer, sound.radius_3d);
  (void)SetSndBuf3DVelocity(&buffer, sound.velocity_3d);
  if (buffer.dirty_3d) (void)RefreshSndBuf3D(&buffer, 0);
}

namespace {

void SetAllVolumes(SOUNDHANDLE& sound, int32_t db) {
  // Each of these refuses only a buffer that is not valid, which has nothing to change.
  for (int i = 0; i < sound.buffer_count; ++i) static_cast<void>(SetSndBufVolume(&sound.buffers[i], db));
  std::fill(std::begin(sound.channel_volumes), std::end(sound.channel_volumes), db);
}

[[nodiscard]] int64_t HandleRate(const SOUNDHANDLE& sound) { return sound.format.nSamplesPerSec; }

int g_deactivating = 0;

/// Pauses or resumes the buffers of one handle; selects none of them, so the walk over the type deletes nothing.
[[nodiscard]] int PauseOrResume(HANDLEHEAD* head) {
  auto& sound = *reinterpret_cast<SOUNDHANDLE*>(head);
  for (int i = 0; i < kMaxSoundBuffers; ++i) {
    SOUNDBUFFER& buffer = sound.buffers[i];
    if (!buffer.valid) continue;
    if (g_deactivating) {
      if (sound.paused_by_deactivation[i]) continue;
      const int playing = IsSndBufPlaying(&buffer);
      if (playing < 0) {
        sound.paused_by_deactivation[i] = 0;
        continue;
      }
      sound.paused_by_deactivation[i] = 1;
      sound.playing_at_deactivation[i] = playing;
      if (playing) (void)StopSndBuf(&buffer, 1);  // a pause is best effort: a voice that will not stop plays on
    } else {
      // A buffer that cannot resume stays stopped, and reads as stopped.
      if (sound.paused_by_deactivation[i] && sound.playing_at_deactivation[i])
        static_cast<void>(PlaySndBuf(&buffer, buffer.loop));
      sound.paused_by_deactivation[i] = 0;
    }
  }
  return 0;
}

}  // namespace

int SetSoundMemLoopStartSample(int64_t sample, HandleValue handle) {
  if (!GetSoundHandle(handle) || ConvertSoundMemToStream(handle) != 0) return -1;
  return SetStreamLoopStartSample(sample, handle);
}

int SetSoundMemLoopEndSample(int64_t sample, HandleValue handle) {
  if (!GetSoundHandle(handle) || ConvertSoundMemToStream(handle) != 0) return -1;
  return SetStreamLoopEndSample(sample, handle);
}

int SetSoundMemLoopStartMs(int64_t ms, HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (!sound) return -1;
  return SetSoundMemLoopStartSample(ms == -1 ? -1 : MsToSamples(HandleRate(*sound), ms), handle);
}

int SetSoundsActiveState(int deactivated) {
  TracedLock* lock = GetHandleTypeLock(kHandleTypeSound);
  if (!lock || !GetSoundSettings().started) return -1;
  TracedLockScope scope{*lock};
  g_deactivating = deactivated;
  (void)DeleteHandlesOfType(kHandleTypeSound, PauseOrResume);  // fails only for a type never set up
  SoundLists& lists = GetSoundLists();
  if (lists.tone_playing) {
    SOUNDBUFFER& tone = lists.tones[lists.tone_index].buffer;
    if (deactivated) {
      (void)StopSndBuf(&tone, 0);  // a pause is best effort: a voice that will not stop plays on
    } else {
      static_cast<void>(PlaySndBuf(&tone, 1));  // a tone that cannot resume stays quiet
    }
  }
  return 0;
}

namespace {

/// A 128-bit product brought back to 64 bits, held at the ends rather than cut.
[[nodiscard]] int64_t Held(__int128 value) {
  return static_cast<int64_t>(
      std::clamp<__int128>(value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
}

}  // namespace

int64_t MsToSamples(int64_t rate, int64_t ms) { return Held(static_cast<__int128>(ms) * rate / 1000); }

int64_t MsToBytes(int64_t rate, int64_t ms, int block) {
  constexpr int64_t kLongest = std::numeric_limits<int64_t>::max() / 65536;  // frames, times any block align
  return std::min(MsToSamples(rate, ms), kLongest) * block;
}

int64_t SamplesToMs(int64_t rate, int64_t samples) {
  if (rate == 0) return 0;
  return Held(static_cast<__int128>(samples) * 1000 / rate);
}

int PlaySoundMemByType(HandleValue handle, int play_type, int top_position) {
  (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  if (SOUNDHANDLE* stream = GetSoundHandle(handle); stream && stream->is_stream) {
    return StartStreamHandle(handle, play_type, top_position);
  }
  SOUNDHANDLE* sound = PcmHandle(handle);
  if (!sound) return -1;
  const int selected = SelectNextSoundBuffer(*sound, top_position);
  if (selected < 0) return -1;
  if (selected == 1) return 0;
  if (PlaySndBuf(&CurrentBuffer(*sound), play_type == kPlayLoop) != 0) return -1;
  if (sound->is_3d) static_cast<void>(JoinActive3DSounds(sound));  // refuses only a null sound
  if (play_type == kPlayToEnd) WaitForSoundEnd(handle);
  return 0;
}

void WaitForSoundEnd(HandleValue handle) {
  // The window keeps answering while the sound plays, and a quit ends the wait.
  while (RunSoundMessageStep() == 0 && CheckSoundMemPlaying(handle) == 1) SleepMilliSeconds(1);
}

int StopSoundMemPlay(HandleValue handle, int flag) {
  if (SOUNDHANDLE* stream = GetSoundHandle(handle); stream && stream->is_stream) return HaltStreamHandle(handle, flag);
  SOUNDHANDLE* sound = PcmHandle(handle);
  if (!sound) return -1;
  int result = 0;
  for (int i = 0; i < sound->buffer_count; ++i) {
    SOUNDBUFFER& buffer = sound->buffers[i];
    const int playing = IsSndBufPlaying(&buffer);
    if (playing < 0) result = -1;
    if (flag == 0) {
      sound->paused_by_deactivation[i] = 0;
      sound->playing_at_deactivation[i] = 0;
      if (playing == 1 && StopSndBuf(&buffer, 1) != 0) result = -1;
    } else if (playing == 1) {
      if (GetSoundOutputState().own_mixing || GetSoundOutputState().xaudio2_in_use) {
        TracedLockScope scope{GetSoundMixer().lock};
        buffer.loop = 0;
      } else {
        if (StopSndBuf(&buffer, 0) != 0) result = -1;
        static_cast<void>(PlaySndBuf(&buffer, 0));  // a buffer that cannot start again has ended, as asked
      }
    }
  }
  return result;
}

int CheckSoundMemPlaying(HandleValue handle) {
  if (SOUNDHANDLE* stream = GetSoundHandle(handle); stream && stream->is_stream) return IsStreamHandlePlaying(handle);
  SOUNDHANDLE* sound = PcmHandle(handle);
  if (!sound) return -1;
  for (int i = 0; i < sound->buffer_count; ++i) {
    if (sound->paused_by_deactivation[i]) return sound->playing_at_deactivation[i];
    if (IsSndBufPlaying(&sound->buffers[i]) != 0) return 1;
  }
  return 0;
}

int SetSoundMemVolume255(int volume, HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (!sound) return -1;
  const int v = std::max(volume, 0);
  const double factor = GetSoundSettings().volume_curve ? 10.0 : 50.0;
  int32_t db = kSilent;
  if (v != 0) db = std::max(static_cast<int32_t>(std::log10(v / 255.0) * factor * 100.0), kSilent);
  SetAllVolumes(*sound, db);
  return 0;
}

int SetSoundMemVolume10000(int volume, HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (!sound) return -1;
  // In 64 bits: a very negative volume is silence, not a wrap round to the loudest.
  SetAllVolumes(*sound, static_cast<int32_t>(std::max<int64_t>(int64_t{volume} - 10000, kSilent)));
  return 0;
}

int SetSoundMemPan(int pan, HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (!sound) return -1;
  sound->pan = std::clamp(pan, -kPanLimit, kPanLimit);
  for (int i = 0; i < sound->buffer_count; ++i)
    static_cast<void>(SetSndBufPan(&sound->buffers[i], sound->pan));  // refused only by a buffer not valid
  return 0;
}

int SetSoundMemFrequency(int frequency, HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (!sound) return -1;
  sound->frequency = frequency == -1 ? 0 : frequency;
  for (int i = 0; i < sound->buffer_count; ++i)
    static_cast<void>(SetSndBufFrequency(&sound->buffers[i], sound->frequency));  // as the pan above
  return 0;
}

int GetSoundMemFrequency(HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  int32_t hz = 0;
  if (!sound || GetSndBufFrequency(&ReportedBuffer(*sound), &hz) != 0) return -1;
  return hz;
}

int GetSoundMemPan(HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  int32_t pan = 0;
  if (!sound || GetSndBufPan(&ReportedBuffer(*sound), &pan) != 0) return -1;
  return pan;
}

int GetSoundMemChannelVolume(int channel, HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  int32_t volume = 0;
  if (!sound || channel < 0 || channel >= kChannels ||
      GetSndBufChannelVolume(&ReportedBuffer(*sound), channel, &volume) != 0) {
    return -1;
  }
  return volume + 10000;
}

int64_t GetSoundMemCurrentPosition(HandleValue handle) {
  if (SOUNDHANDLE* stream = GetSoundHandle(handle); stream && stream->is_stream) return ReadStreamPlayPosition(handle);
  SOUNDHANDLE* sound = PcmHandle(handle);
  uint32_t play = 0, write = 0;
  if (!sound || GetSndBufPosition(&CurrentBuffer(*sound), &play, &write) != 0) return -1;
  return play;
}

int SetSoundMemCurrentPosition(int64_t bytes, HandleValue handle) {
  if (SOUNDHANDLE* stream = GetSoundHandle(handle); stream && stream->is_stream) return SeekStreamHandle(bytes, handle);
  SOUNDHANDLE* sound = PcmHandle(handle);
  if (!sound || bytes < 0) return -1;
  return SetSndBufPosition(&CurrentBuffer(*sound), bytes);
}

int64_t GetSoundMemCurrentTime(HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (sound && sound->is_stream) return ReadStreamPlayTime(handle);
  const int64_t position = GetSoundMemCurrentPosition(handle);
  if (!sound || position < 0 || sound->format.nBlockAlign == 0) return -1;
  return SamplesToMs(HandleRate(*sound), position / sound->format.nBlockAlign);
}

int SetSoundMemPlayTimeMs(int64_t ms, HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (!sound || ms < 0) return -1;
  if (sound->is_stream) return SeekStreamHandleMs(ms, handle);
  return SetSoundMemCurrentPosition(MsToBytes(HandleRate(*sound), ms, sound->format.nBlockAlign), handle);
}

int64_t GetSoundMemTotalSamples(HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (!sound) return -1;
  if (sound->is_stream) return sound->total_samples;
  return sound->format.nBlockAlign ? sound->pcm_size / sound->format.nBlockAlign : 0;
}

int64_t GetSoundMemTotalTime(HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  const int64_t samples = GetSoundMemTotalSamples(handle);
  if (!sound || samples < 0) return -1;
  return SamplesToMs(HandleRate(*sound), samples);
}

}  // namespace ReZev
