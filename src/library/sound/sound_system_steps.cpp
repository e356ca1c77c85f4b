// The library's start, end and message step call the sound module through these, and the music handles, the
// delete-when-stopped list and the short-tone buffers are served here.
#include <cstring>

#include "library/base/clock.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/sound/soft_sound.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_state.h"
#include "library/sound/sound_stream.h"
#include "library/sound/sound_system.h"

namespace ReZev {

namespace {

constexpr int kToneFrames = 22050;
constexpr int kToneFillFrames = 5512;
constexpr int kTonePendingMs = 16;

[[nodiscard]] MusicHandle* FindMusic(HandleValue handle) {
  // Never loaded asynchronously: nothing to wait for.
  return reinterpret_cast<MusicHandle*>(LookupLoadedHandle(handle, kHandleTypeMusic, false));
}

[[nodiscard]] MusicPlatformFields FieldsOf(MusicHandle& music) {
  return {&music.playing, &music.seen_playing, &music.platform};
}

int g_update_result = 0;

/// Visits every music handle and selects none.
[[nodiscard]] int UpdateOne(HANDLEHEAD* head) {
  auto& music = *reinterpret_cast<MusicHandle*>(head);
  if (music.playing && UpdateMusicPlatform(FieldsOf(music)) != 0) g_update_result = -1;
  return 0;
}

/// A handle of the list still counts as playing.
[[nodiscard]] bool StillPlaying(HandleValue handle, SOUNDHANDLE& sound) {
  if (sound.is_stream) return IsStreamHandlePlaying(handle) != 0;
  // Only the buffers the handle has: a slot it never filled says nothing about its playing.
  for (int i = 0; i < sound.buffer_count; ++i) {
    if (sound.paused_by_deactivation[i]) return sound.playing_at_deactivation[i] != 0;
    SOUNDBUFFER& buffer = sound.buffers[i];
    if (!buffer.valid || IsSndBufPlaying(&buffer) != 0) return true;
  }
  return false;
}

/// Frames from `from` forward to `to` around the tone ring.
[[nodiscard]] int FramesAhead(int from, int to) { return (to - from + kToneFrames) % kToneFrames; }

/// A pending action is due 16 ms after its start, or at once when the counter has wrapped.
[[nodiscard]] bool TonePending(int32_t start) {
  const int now = GetMilliSecondCounter();
  return now - start >= kTonePendingMs || now < start;
}

}  // namespace

MusicAsSound& GetMusicAsSound() {
  static MusicAsSound state;
  return state;
}

int InitMusicHandleData(HANDLEHEAD* head) {
  reinterpret_cast<MusicHandle*>(head)->volume = 255;
  return 0;
}

int DestroyMusicHandleData(HANDLEHEAD* head) {
  auto& music = *reinterpret_cast<MusicHandle*>(head);
  int result = 0;
  if (CheckMusicHandlePlaying(music.head.handle) == 1)
    (void)StopMusicHandle(music.head.handle);  // the handle is being deleted either way
  if (ReleaseMusicPlatform(FieldsOf(music)) != 0) result = -1;
  if (music.midi_data) {
    std::memset(music.midi_data, 0, static_cast<size_t>(music.midi_size));
    MemFree(music.midi_data);
    music.midi_data = nullptr;
  }
  return result;
}

int UpdateMusicHandles() {
  if (!IsSoundOutputReady()) return -1;
  g_update_result = 0;
  (void)DeleteHandlesOfType(kHandleTypeMusic, UpdateOne);  // fails only for a type never set up
  return g_update_result;
}

int CheckMusicHandlePlaying(HandleValue handle) {
  if (!IsSoundOutputReady()) return -1;
  MusicHandle* music = FindMusic(handle);
  if (!music) return -1;
  const MusicAsSound& as_sound = GetMusicAsSound();
  if (as_sound.handle != 0 && as_sound.kind == 1) return CheckSoundMemPlaying(as_sound.handle);
  return GetMusicPlayingPlatform(FieldsOf(*music));
}

int StopMusicHandle(HandleValue handle) {
  if (!IsSoundOutputReady()) return -1;
  MusicHandle* music = FindMusic(handle);
  if (!music) return -1;
  MusicAsSound& as_sound = GetMusicAsSound();
  if (as_sound.handle != 0 && as_sound.kind == 1) {
    (void)StopSoundMemPlay(as_sound.handle, 0);  // the handle is deleted right after
    (void)DeleteHandle(as_sound.handle);         // the handle goes either way; it fails only when already gone
    as_sound.handle = 0;
    return 0;
  }
  ClearMusicLoopFlag();
  if (StopMusicPlatform(FieldsOf(*music)) != 0) return -1;
  music->playing = 0;
  music->seen_playing = 0;
  return 0;
}

int StopCurrentMusicHandle() {
  MusicAsSound& as_sound = GetMusicAsSound();
  if (as_sound.handle == 0) return 0;
  if (as_sound.kind == 1) {
    (void)StopSoundMemPlay(as_sound.handle, 0);  // the handle is deleted right after
  } else {
    (void)StopMusicHandle(as_sound.handle);  // the handle is deleted right after
  }
  (void)DeleteHandle(as_sound.handle);  // the handle goes either way; it fails only when already gone
  as_sound.handle = 0;
  return 0;
}

int ProcessDeleteWhenStopped() {
  if (!IsSoundOutputReady()) return -1;
  SoundLists& lists = GetSoundLists();
  for (bool deleted = true; deleted;) {
    deleted = false;
    for (HANDLELINK* node = lists.delete_when_stopped_first.next; node && node != &lists.delete_when_stopped_last;
         node = node->next) {
      SOUNDHANDLE* sound = GetSoundHandle(node->handle);
      if (!sound || StillPlaying(node->handle, *sound)) continue;
      (void)DeleteHandle(node->handle);  // the handle goes either way; it fails only when already gone
      deleted = true;
      break;
    }
  }
  return 0;
}

int FillToneBuffer(int index) {
  if (index < 0 || index >= kToneBufferCount) return -1;
  ToneBuffer& tone = GetSoundLists().tones[index];
  void* region[2] = {};
  uint32_t length[2] = {};
  if (LockSndBuf(&tone.buffer, static_cast<uint32_t>(tone.fill_position * 2), kToneFillFrames * 2, &region[0],
                 &length[0], &region[1], &length[1]) != 0) {
    (void)LogWriteUtf16(u"BEEP音用のサウンドバッファのロックに失敗しました\n");
    return -1;
  }
  for (int r = 0; r < 2; ++r) {
    auto* out = static_cast<unsigned char*>(region[r]);
    for (uint32_t i = 0; out && i + 2 <= length[r]; i += 2) {
      const int16_t sample = tone.table && tone.table_length > 0 ? tone.table[tone.table_position] : 0;
      std::memcpy(out + i, &sample, 2);
      if (++tone.fill_position >= kToneFrames) tone.fill_position = 0;
      if (++tone.table_position >= tone.table_length) tone.table_position = 0;
    }
  }
  static_cast<void>(UnlockSndBuf(&tone.buffer, region[0], length[0], region[1], length[1]));  // written either way
  return 0;
}

void ServiceToneBuffers() {
  SoundLists& lists = GetSoundLists();
  for (int i = 0; i < kToneBufferCount; ++i) {
    ToneBuffer& tone = lists.tones[i];
    if (tone.buffer.valid && IsSndBufPlaying(&tone.buffer) == 1) {
      uint32_t play = 0, write = 0;
      if (GetSndBufPosition(&tone.buffer, &play, &write) == 0 &&
          FramesAhead(static_cast<int>(play / 2), tone.fill_position) <= kToneFillFrames) {
        (void)FillToneBuffer(i);  // a ring that cannot be locked is tried again next period
      }
    }
    if (tone.unmute_pending && TonePending(tone.unmute_time)) {
      if (tone.buffer.valid) {
        // A tone that cannot be unmuted stays silent.
        (void)SetSndBufChannelVolume(&tone.buffer, 0, 0);
        (void)ApplySndBufVolume(&tone.buffer);
      }
      tone.unmute_pending = 0;
      tone.unmute_time = 0;
    }
    if (tone.stop_pending && TonePending(tone.stop_time)) {
      (void)StopSndBuf(&tone.buffer, 0);  // a tone that will not stop plays silence
      tone.stop_pending = 0;
      tone.stop_time = 0;
    }
  }
}

}  // namespace ReZev
