// The sound system's start and end, the three sound handle types and the records behind Sound handles.

#include "library/sound/sound_system.h"

#include <cstring>
#include <utility>

#include "library/base/async_load.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/base/traced_lock.h"
#include "library/sound/soft_sound.h"
#include "library/sound/sound_active_3d.h"
#include "library/sound/sound_decoder.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_state.h"
#include "library/sound/sound_stream.h"

namespace ReZev {

namespace {

SoundMessageStep g_SoundMessageStep = nullptr;

constexpr int kMaxSoundHandles = 32768;
constexpr int kMaxSoftSoundHandles = 8192;
constexpr int kMaxMusicHandles = 256;
constexpr int kDefaultOutputRate = 44100;
constexpr uint32_t kToneBufferBytes = 44100;
constexpr int kToneRate = 44100;

/// The record behind a "Music" handle; MIDI songs play through the platform's synthesizer, not through these.
[[nodiscard]] SOUNDHANDLE* RecordOf(HANDLEHEAD* head) { return reinterpret_cast<SOUNDHANDLE*>(head); }

[[nodiscard]] int InitSoundHandleData(HANDLEHEAD* head) {
  SOUNDHANDLE& sound = *RecordOf(head);
  std::memset(sound.channel_volumes, 0, sizeof sound.channel_volumes);
  sound.pan = 0;
  sound.frequency = 0;
  sound.radius_3d = kDefault3DRadius;
  sound.in_delete_when_stopped_list = 0;
  sound.source_count = 0;
  sound.has_file_source = 0;
  sound.shared_buffer_owner = -1;
  sound.current_buffer_user = -1;
  return 0;
}

void ReleaseStreamSources(SOUNDHANDLE& sound) {
  for (int i = 0; i < sound.source_count; ++i) {
    SoundStreamSource& source = sound.sources[i];
    (void)CloseSoundDecoder(source.decoder);  // -1 only for a decoder that never opened, with nothing to close
    MemFree(source.image);
    source.image = nullptr;
    if (sound.source_opened_by_name[i] && source.kind == kSoundLoadFileStream && source.decoder.stream.ops.Close) {
      source.decoder.stream.ops.Close(source.decoder.stream.stream);
    }
    if (source.stream.stream && source.stream.ops.Close) source.stream.ops.Close(source.stream.stream);
    source.stream = {};
  }
  sound.source_count = 0;
}

[[nodiscard]] int DestroySoundHandleData(HANDLEHEAD* head) {
  SOUNDHANDLE& sound = *RecordOf(head);
  SoundLists& lists = GetSoundLists();
  // Stopped first: a stream that is still lent stays, silent, until its last borrower has gone.
  if (sound.is_stream) static_cast<void>(HaltStreamHandle(sound.head.handle, 0));  // a stream: nothing to refuse
  if (sound.is_3d) {
    {
      TracedLockScope scope{lists.list_3d_lock};
      (void)UnlinkHandleLink(&sound.list_3d_node);  // always 0
    }
    static_cast<void>(LeaveActive3DSounds(&sound));  // refuses only a null sound
  }
  if (sound.in_delete_when_stopped_list) {
    (void)UnlinkHandleLink(&sound.delete_when_stopped_node);  // always 0
    sound.in_delete_when_stopped_list = 0;
  }
  if (!sound.is_stream) {
    ReleaseHeldPcm(sound);
    return 0;
  }
  if (sound.shared_buffer_owner != -1) {
    const HandleValue lender_handle = std::exchange(sound.shared_buffer_owner, -1);
    if (SOUNDHANDLE* lender = GetSoundHandle(lender_handle)) {
      if (lender->current_buffer_user == sound.head.handle) {
        // A voice that will not stop is released with the lender.
        if (lender->buffers[0].valid) (void)StopSndBuf(&lender->buffers[0], 1);
        lender->current_buffer_user = -1;
      }
      --lender->borrower_count;
      if (lender->delete_pending && lender->borrower_count == 0)
        (void)DeleteHandle(lender_handle);  // the handle goes either way; it fails only when already gone
    }
  }
  if (sound.borrower_count != 0) {
    sound.delete_pending = 1;
    return 1;
  }
  {
    TracedLockScope scope{lists.stream_lock};
    (void)UnlinkHandleLink(&sound.stream_list_node);  // always 0
  }
  ReleaseStreamSources(sound);
  if (sound.buffers[0].valid) (void)ReleaseSndBuf(&sound.buffers[0]);  // refuses only a buffer that is not valid
  return 0;
}

[[nodiscard]] int WithoutKeepFlag(HANDLEHEAD* head) { return !RecordOf(head)->keep_on_delete_all; }

void MakeListsAndLocks() {
  SoundLists& lists = GetSoundLists();
  // always 0
  (void)InitHandleLinkList(&lists.list_3d_first, &lists.list_3d_last);
  (void)InitHandleLinkList(&lists.delete_when_stopped_first, &lists.delete_when_stopped_last);
  (void)InitHandleLinkList(&lists.stream_first, &lists.stream_last);
  (void)InitHandleLinkList(&lists.soft_player_first, &lists.soft_player_last);
  (void)TracedLockInit(lists.list_3d_lock);
  (void)TracedLockInit(lists.stream_lock);
}

[[nodiscard]] int CreateToneBuffers() {
  WAVEFORMATEX format{kWaveFormatPcm, 1, kToneRate, kToneRate * 2, 2, 16, 0};
  for (ToneBuffer& tone : GetSoundLists().tones) {
    if (tone.buffer.valid || CreateSndBuf(&tone.buffer, kToneBufferBytes, &format, nullptr, 0) != 0) {
      (void)LogWriteUtf16(u"BEEP音用のサウンドバッファの作成に失敗しました\n");
      return -1;
    }
    tone.fill_position = 0;
    tone.table_position = 0;
  }
  return 0;
}

[[nodiscard]] int ReleaseToneBuffers() {
  SoundLists& lists = GetSoundLists();
  for (ToneBuffer& tone : lists.tones) {
    if (tone.buffer.valid) (void)ReleaseSndBuf(&tone.buffer);  // refuses only a buffer that is not valid
    MemFree(tone.table);
    tone = ToneBuffer{};
  }
  lists.tone_playing = 0;
  lists.tone_index = 0;
  return 0;
}

}  // namespace

SoundLists& GetSoundLists() {
  static SoundLists lists{};
  return lists;
}

void SetSoundMessageStep(SoundMessageStep step) { g_SoundMessageStep = step; }

int RunSoundMessageStep() { return g_SoundMessageStep ? g_SoundMessageStep() : 0; }

void ReleaseHeldPcm(SOUNDHANDLE& sound) {
  // Releasing a buffer also takes it off the mixer's play list.
  for (SOUNDBUFFER& buffer : sound.buffers) {
    if (buffer.valid) (void)ReleaseSndBuf(&buffer);  // refuses only a buffer that is not valid
  }
  if (sound.pcm_reference_count && --*sound.pcm_reference_count == 0) {
    MemFree(sound.pcm);
    MemFree(sound.pcm_reference_count);
  }
  sound.pcm = nullptr;
  sound.pcm_reference_count = nullptr;
  sound.pcm_size = 0;
}

int StartSoundSystem() {
  SoundSettings& settings = GetSoundSettings();
  if (settings.started) return -1;
  SoundOutputSettings& output = GetSoundOutputSettings();
  if (output.output_rate == 0) output.output_rate = kDefaultOutputRate;

  // A type that cannot be registered (no room for its table, or the number already taken) leaves no handle of it
  // to be made: sound cannot work, so the start fails.
  if (InitHandleType(kHandleTypeSound, sizeof(SOUNDHANDLE), kMaxSoundHandles, InitSoundHandleData,
                     DestroySoundHandleData, u"Sound") != 0 ||
      InitHandleType(kHandleTypeSoftSound, sizeof(SOFTSOUNDHANDLE), kMaxSoftSoundHandles, nullptr, DestroySoftSoundData,
                     u"SoftSound") != 0 ||
      InitHandleType(kHandleTypeMusic, sizeof(MusicHandle), kMaxMusicHandles, InitMusicHandleData,
                     DestroyMusicHandleData, u"Music") != 0) {
    (void)EndSoundSystem();  // the start already failed; this undoes what it made
    return -1;
  }
  MakeListsAndLocks();

  if (StartSoundOutput() != 0) {
    (void)EndSoundSystem();  // the start already failed; this undoes what it made
    return -1;
  }
  ResetSound3DListener();
  settings.load_kind = kSoundLoadDecoded;
  settings.ogg_bytes_per_sample = 2;
  settings.started = 1;
  if (StartSoundServiceThread() != 0) {
    (void)EndSoundSystem();  // the start already failed; this undoes what it made
    return -1;
  }
  // The mixer runs at the rate the device took, which may differ from the one asked for.
  if (GetSoundOutputState().own_mixing) {
    ResetSoundMixer(static_cast<int>(GetSoundOutputState().output_format.format.nSamplesPerSec));
  }
  int tones = -1;
  if (TracedLock* lock = GetHandleTypeLock(kHandleTypeSound)) {
    // The service thread already runs, and it serves the short tones under this lock.
    TracedLockScope scope{*lock};
    tones = CreateToneBuffers();
  }
  if (tones != 0) {
    (void)EndSoundSystem();  // the start already failed; this undoes what it made
    return -1;
  }
  return 0;
}

int EndSoundSystem() {
  SoundSettings& settings = GetSoundSettings();
  (void)LogWriteUtf16(u"サウンド関連の終了処理... ");
  (void)StopSoundServiceThread();  // always 0
  (void)ReleaseToneBuffers();      // always 0
  if (settings.started) {
    // fails only for a type never set up
    (void)DeleteHandlesOfType(kHandleTypeSound, WithoutKeepFlag);
    (void)DeleteHandlesOfType(kHandleTypeSoftSound, nullptr);
  }
  // fails only for a type never set up
  (void)DeleteHandlesOfType(kHandleTypeMusic, nullptr);
  (void)TermHandleType(kHandleTypeSound);
  (void)TermHandleType(kHandleTypeSoftSound);
  (void)TermHandleType(kHandleTypeMusic);
  if (settings.started) {
    SoundLists& lists = GetSoundLists();
    // always 0
    (void)TracedLockDelete(lists.list_3d_lock);
    (void)TracedLockDelete(lists.stream_lock);
  }
  if (EndSoundOutput() != 0) return -1;
  FreeSoundMixer();
  settings.started = 0;
  (void)LogWriteUtf16(u"完了\n");
  return 0;
}

HandleValue CreateSoundHandle(int is_3d, int keep_on_delete_all, int async_flag) {
  const HandleValue handle = CreateHandle(kHandleTypeSound, async_flag, -1);
  if (handle == -1) return -1;
  SOUNDHANDLE& sound = *RecordOf(LookupHandleNoLock(handle));
  sound.is_3d = is_3d;
  sound.keep_on_delete_all = keep_on_delete_all;
  if (is_3d) {
    SoundLists& lists = GetSoundLists();
    TracedLockScope scope{lists.list_3d_lock};
    (void)InsertHandleLink(&lists.list_3d_first, &sound.list_3d_node, handle, &sound);  // always 0
  }
  return handle;
}

SOUNDHANDLE* GetSoundHandle(HandleValue handle) {
  if (!IsSoundOutputReady()) return nullptr;
  HANDLEHEAD* block = LookupLoadedHandle(handle, kHandleTypeSound, false);
  if (block == nullptr || HandleLoadSteps(*block) <= 0) return RecordOf(block);
  // A load made on a loader thread as a step of its job there holds a step that no queued job names, and works on
  // its handle while it is still loading: that is not waited for. A queued load is finished first, on a loader
  // thread too: the lookup gives a job its own handle as it is, and runs or awaits another sound's load.
  if (IsASyncLoadThread() && GetHandleASyncJobIndex(handle) < 0) return RecordOf(block);
  return RecordOf(LookupLoadedHandle(handle, kHandleTypeSound));
}

int DeleteAllSoundMemHandles() {
  if (!GetSoundSettings().started) return -1;
  (void)DeleteHandlesOfType(kHandleTypeSound, WithoutKeepFlag);  // fails only for a type never set up
  return 0;
}

}  // namespace ReZev
