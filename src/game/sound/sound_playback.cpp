// Playing the channels by database id, their fades and the sound-effect queue.

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_lookup.h"
#include "game/sound/sound_manager.h"
#include "game/sound/sound_rows.h"
#include "game/state/system_state.h"
#include "library/base/clock.h"
#include "library/base/handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"

using namespace sound_rows;

namespace {

constexpr int kPlayOnce = 1;  // in the background
constexpr int kPlayLoop = 3;
constexpr int kFromTop = 1;
constexpr int kFromPosition = 0;
constexpr int32_t kOwnRate = -1;
constexpr int32_t kTrackVolumeRampTicks = 3;
constexpr int32_t kMidiKeyShiftLimit = 24;
constexpr int32_t kMidiStartVolume = -127;

int32_t Rate(int32_t base, int32_t tempo) { return MulDiv(base, tempo, 100); }

/// A volume on the MIDI player's scale, truncated and held inside 32 bits: the volumes it comes from are a script's.
int32_t MidiVolume(double volume) {
  constexpr double kLow = std::numeric_limits<int32_t>::min() / 2, kHigh = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::trunc(std::clamp(volume, kLow, kHigh)));
}

/// The MIDI player's volume after the data version's adjustment.
int32_t AdjustMidiVolume(int32_t volume) {
  if (IsOldGameData()) return volume <= 0 ? volume / 2 : volume;
  return volume < -110 ? volume - (volume + 110) / 2 : volume;
}

}  // namespace

int32_t Game_SoundManager::LibraryVolume(int64_t percent) const {
  // Above 100 % the library amplifies; its scale has no upper end.
  return static_cast<int32_t>(std::clamp<int64_t>(volumeScale * percent / 100, 0, INT32_MAX));
}

void Game_SoundManager::Play(int32_t kind, int32_t id, int32_t fade, int32_t startMs, int32_t tag) {
  // "Nothing to play" is an answer of the file-name route, never an id.
  if (id == kNothingToPlay) return;
  if (id == kNoSound16) id = kNoSound;
  if (kind == kSoundBgm || kind == kSoundBgs) {
    if (!MusicEnabled()) {
      if (id >= kNoSound) (kind == kSoundBgm ? g_SystemState.current_bgm : g_SystemState.current_bgs) = id;
      return;
    }
  } else if (kind == kSoundSe && !EffectsEnabled()) {
    return;
  }
  if (!midiReady) InitMidi();
  switch (kind) {
    case kSoundBgm:
      return PlayBgm(id, fade, startMs);
    case kSoundBgs:
      return PlayBgs(id, fade, startMs);
    case kSoundSe:
      return PlaySe(id, fade, tag);
    default:
      return;
  }
}

void Game_SoundManager::PlayBgm(int32_t id, int32_t fade, int32_t startMs) {
  auto& state = g_SystemState;
  if (id == state.current_bgm) {
    if (id < 0) return;
    if (startMs > 0) {
      if (curBgmIsMidi) {
        MidiStop();
        MidiPlay(midiItem, startMs, 0);
      } else {
        ReZev::StopSoundMemPlay(curBgmHandle, 0);
        ReZev::SetSoundMemPlayTimeMs(startMs, curBgmHandle);
        ReZev::PlaySoundMemByType(curBgmHandle, kPlayLoop, kFromPosition);
      }
    }
    CurrentBgmDbVolume = PercentOr100(ItemNumber(kSoundBgm, id, kSoundItemVolume));
    return;
  }

  // A track that was still fading out is cut, unless the new one is that very track.
  if (prevBgmHandle != 0 && HandleOf(kSoundBgm, id) != prevBgmHandle) {
    const int32_t cut = prevBgmHandle;
    ReZev::SetSoundMemVolume255(0, cut);
    prevBgmHandle = 0;
    ReleaseSoundHandle(kSoundBgm, cut);
  }
  if (prevBgmIsMidi && !curBgmIsMidi) {
    MidiStop();
    ReZev::WaitMilliSeconds(1);
  }
  prevBgmIsMidi = curBgmIsMidi;
  prevBgmHandle = curBgmHandle;

  if (id == kNoSound) return StopBgm(fade);
  state.current_bgm = id;
  if (id < kNoSound) return;
  const int32_t midi = id < static_cast<int32_t>(bgmIsMidi.size()) ? bgmIsMidi[static_cast<size_t>(id)] : 0;
  if (midi == 1 && MidiAvailable != 0) return StartMidi(id, fade, startMs);
  // A song that cannot sound (its file is missing, or there is no MIDI player) plays nothing: the old track fades
  // out rather than going on as if it were the new one.
  if (midi != 0) return SilenceBgm(id, fade);
  curBgmIsMidi = false;

  const int32_t volume_item = ItemNumber(kSoundBgm, id, kSoundItemVolume);
  const int32_t loop_item = ItemNumber(kSoundBgm, id, kSoundItemLoop);
  if (!LoadDatabaseSound(kSoundBgm, id)) {
    // The track that plays stays, and moves from where it is toward the failed entry's volume.
    bgmFadeLeft = bgmFadeTotal = FadeTicks(fade);
    bgmFadeFromVolume = bgmVolume;
    bgmVolume = MulDiv(volume_item, state.bgm_master_volume, 100);
    state.bgm_volume = volume_item;
    state.bgm_tempo = bgmTempo;
    state.bgm_item3 = loop_item;
    return;
  }
  const int32_t handle = HandleOf(kSoundBgm, id);
  if (handle == 0) {
    ShowErrorScreen(GetLocalizedText(u"サウンドデータを正常に読み込めませんでした"),
                    ItemText(kSoundBgm, id, kSoundItemFile), "");
    // The channel stops: the old track fades out.
    state.current_bgm = kNoSound;
    prevBgmVolume = bgmVolume;
    bgmVolume = 0;
    curBgmHandle = 0;
    bgmFadeFromVolume = 0;
    bgmFadeLeft = bgmFadeTotal = FadeTicks(fade);
    CurrentBgmDbVolume = 0;
    state.current_bgm_file.clear();
    return;
  }

  curBgmHandle = handle;
  prevBgmVolume = bgmVolume;
  const int32_t volume = PercentOr100(volume_item);
  bgmVolume = MulDiv(volume, state.bgm_master_volume, 100);
  CurrentBgmDbVolume = volume;
  bgmFadeFromVolume = 0;
  bgmFadeLeft = bgmFadeTotal = FadeTicks(fade);

  if (loop_item != 0) {
    ReZev::SetSoundMemLoopStartMs(loop_item, handle);
  } else {
    const auto point = loopPoint.find(handle);
    if (point != loopPoint.end() && point->second != 0)
      ReZev::SetSoundMemLoopStartSample(point->second, handle);
    else
      ReZev::SetSoundMemLoopStartMs(0, handle);
    const auto end = loopEnd.find(handle);
    if (end != loopEnd.end() && end->second != 0) ReZev::SetSoundMemLoopEndSample(end->second, handle);
  }

  const int32_t tempo = ItemNumber(kSoundBgm, id, kSoundItemTempo);
  if (tempo > 0) {
    ReZev::SetSoundMemFrequency(Rate(baseFrequency[handle], tempo), handle);
    bgmTempo = tempo;
  } else {
    ReZev::SetSoundMemFrequency(kOwnRate, handle);
    bgmTempo = 100;
  }

  if (handle != prevBgmHandle) ReZev::SetSoundMemVolume255(0, handle);
  if (startMs >= 1) {
    ReZev::SetSoundMemPlayTimeMs(startMs, handle);
    ReZev::PlaySoundMemByType(handle, kPlayLoop, kFromPosition);
  } else if (handle != prevBgmHandle) {
    ReZev::PlaySoundMemByType(handle, kPlayLoop, kFromTop);
  }  // The fading handle itself goes on where it is.

  state.current_bgm_file = ItemText(kSoundBgm, id, kSoundItemFile);
  state.bgm_volume = volume;
  state.bgm_tempo = bgmTempo;
  state.bgm_item3 = loop_item;
}

void Game_SoundManager::StopBgm(int32_t fade) {
  auto& state = g_SystemState;
  curBgmIsMidi = false;
  prevBgmVolume = bgmVolume;
  bgmVolume = 0;
  if (fade == 0) {
    const int32_t current = state.current_bgm;
    if (current >= 0 && current < SoundRowCount[kSoundBgm] && curBgmHandle != 0) {
      const int32_t gone = curBgmHandle;
      if (prevBgmHandle == gone) prevBgmHandle = 0;
      DeleteSound(gone);
    }
    if (const auto found = handles[kSoundBgm].find(current); found != handles[kSoundBgm].end()) {
      baseFrequency.erase(found->second);
      found->second = 0;
    }
  }
  state.current_bgm = kNoSound;
  curBgmHandle = 0;
  bgmFadeLeft = bgmFadeTotal = FadeTicks(fade);
  bgmFadeFromVolume = 0;
  state.current_bgm_file.clear();
}

void Game_SoundManager::SilenceBgm(int32_t id, int32_t fade) {
  curBgmIsMidi = false;
  prevBgmVolume = bgmVolume;
  bgmVolume = 0;
  curBgmHandle = 0;
  bgmFadeFromVolume = 0;
  bgmFadeLeft = bgmFadeTotal = FadeTicks(fade);
  // The recorded id names this entry, so a save replays it and not the track that faded.
  g_SystemState.current_bgm_file = ItemText(kSoundBgm, id, kSoundItemFile);
}

void Game_SoundManager::StartMidi(int32_t id, int32_t fade, int32_t startMs) {
  auto& state = g_SystemState;
  curBgmIsMidi = true;
  prevBgmVolume = bgmVolume;
  curBgmHandle = 0;
  MidiSetVolume(kMidiStartVolume);
  bgmTempo = PercentOr100(ItemNumber(kSoundBgm, id, kSoundItemTempo));
  MidiSetTempo(bgmTempo);
  const int32_t volume = PercentOr100(ItemNumber(kSoundBgm, id, kSoundItemVolume));
  bgmVolume = MulDiv(volume, state.bgm_master_volume, 100);
  CurrentBgmDbVolume = volume;
  bgmFadeFromVolume = 0;
  bgmFadeLeft = bgmFadeTotal = FadeTicks(fade);
  midiItem = id + 1;
  const int32_t key_shift =
      std::clamp(ItemNumber(kSoundBgm, id, kSoundItemLoop), -kMidiKeyShiftLimit, kMidiKeyShiftLimit);
  MidiPlay(midiItem, startMs, key_shift);
  if (bgmVolume != 0) {
    MidiPaused = false;
  } else {
    MidiPause();
    MidiPaused = true;
  }
  state.current_bgm_file = ItemText(kSoundBgm, id, kSoundItemFile);
  state.bgm_volume = volume;
  state.bgm_tempo = bgmTempo;
  state.bgm_item3 = 0;
}

void Game_SoundManager::PlayBgs(int32_t id, int32_t fade, int32_t startMs) {
  auto& state = g_SystemState;
  if (id == state.current_bgs) return;
  if (prevBgsHandle != 0 && (id == kNoSound || HandleOf(kSoundBgs, id) != prevBgsHandle)) {
    const int32_t cut = prevBgsHandle;
    ReZev::SetSoundMemVolume255(0, cut);
    prevBgsHandle = 0;
    ReleaseSoundHandle(kSoundBgs, cut);
  }
  prevBgsHandle = curBgsHandle;
  if (id == kNoSound) return StopBgs(fade);

  if (id >= 0) {
    const int32_t volume_item = ItemNumber(kSoundBgs, id, kSoundItemVolume);
    if (!LoadDatabaseSound(kSoundBgs, id)) {
      bgsFadeLeft = bgsFadeTotal = FadeTicks(fade);
      bgsFadeFromVolume = bgsVolume;
      bgsVolume = MulDiv(volume_item, state.bgs_master_volume, 100);
      state.bgs_volume = volume_item;
      state.bgs_tempo = bgsTempo;
      state.bgs_item3 = ItemNumber(kSoundBgs, id, kSoundItemLoop);
      return;
    }
  }
  const int32_t handle = HandleOf(kSoundBgs, id);
  if (handle == 0) {
    state.current_bgs = kNoSound;
    prevBgsVolume = bgsVolume;
    bgsVolume = 0;
    curBgsHandle = 0;
    bgsFadeLeft = bgsFadeTotal = FadeTicks(fade);
    bgsFadeFromVolume = 0;
    CurrentBgsDbVolume = state.bgs_volume;
    state.current_bgs_file.clear();
    return;
  }

  state.current_bgs = id;
  curBgsHandle = handle;
  prevBgsVolume = bgsVolume;
  const int32_t volume_item = ItemNumber(kSoundBgs, id, kSoundItemVolume);
  const int32_t volume = PercentOr100(volume_item);
  bgsFadeFromVolume = 0;
  bgsVolume = std::max(1, MulDiv(volume, state.bgs_master_volume, 100));
  bgsFadeLeft = bgsFadeTotal = FadeTicks(fade);
  CurrentBgsDbVolume = volume;

  const int32_t loop_item = ItemNumber(kSoundBgs, id, kSoundItemLoop);
  if (loop_item != 0) {
    ReZev::SetSoundMemLoopStartMs(loop_item, handle);
  } else {
    const auto point = loopPoint.find(handle);
    if (point != loopPoint.end() && point->second != 0)
      ReZev::SetSoundMemLoopStartSample(point->second, handle);
    else
      ReZev::SetSoundMemLoopStartMs(0, handle);
  }

  const int32_t tempo = ItemNumber(kSoundBgs, id, kSoundItemTempo);
  if (tempo != 0) {
    bgsTempo = tempo;
    ReZev::SetSoundMemFrequency(Rate(baseFrequency[handle], tempo), handle);
  } else {
    bgsTempo = 100;
    ReZev::SetSoundMemFrequency(kOwnRate, handle);
  }

  if (startMs >= 1) {
    ReZev::SetSoundMemPlayTimeMs(startMs, handle);
    ReZev::PlaySoundMemByType(handle, kPlayLoop, kFromPosition);
  } else {
    ReZev::PlaySoundMemByType(handle, kPlayLoop, kFromTop);
  }
  ReZev::SetSoundMemVolume255(0, handle);

  state.current_bgs_file = ItemText(kSoundBgs, id, kSoundItemFile);
  state.bgs_volume = volume_item;
  state.bgs_tempo = bgsTempo;
  state.bgs_item3 = loop_item;
}

void Game_SoundManager::StopBgs(int32_t fade) {
  auto& state = g_SystemState;
  prevBgsVolume = bgsVolume;
  bgsVolume = 0;
  if (fade == 0) {
    const int32_t current = state.current_bgs;
    if (current >= 0 && current < SoundRowCount[kSoundBgs] && curBgsHandle != 0) {
      const int32_t gone = curBgsHandle;
      if (prevBgsHandle == gone) prevBgsHandle = 0;
      DeleteSound(gone);
    }
    if (const auto found = handles[kSoundBgs].find(current); found != handles[kSoundBgs].end()) found->second = 0;
  }
  state.current_bgs = kNoSound;
  curBgsHandle = 0;
  bgsFadeLeft = bgsFadeTotal = FadeTicks(fade);
  bgsFadeFromVolume = 0;
  state.current_bgs_file.clear();
}

void Game_SoundManager::PlaySe(int32_t id, int32_t fade, int32_t tag) {
  const int32_t master = g_SystemState.se_master_volume;
  if (master <= 0) return;
  // An effect that did not load has no handle below and plays nothing.
  if (id >= 0) static_cast<void>(LoadDatabaseSound(kSoundSe, id));
  if (id == kNoSound) {
    if (fade == 0) return StopSoundEffects(tag);
    seQueue.push_back({-1, fade, tag});  // a delayed stop
    return;
  }
  const int32_t handle = HandleOf(kSoundSe, id);
  if (handle == 0) return;
  const int32_t effect = tag == 0 ? handle : ReZev::CloneSoundMem(handle, 1);
  if (effect == -1) return;
  seQueue.push_back({effect, fade, tag});

  const int32_t volume_item = ItemNumber(kSoundSe, id, kSoundItemVolume);
  const int32_t volume = volume_item != 0 ? std::max(1, MulDiv(volume_item, master, 100)) : master;
  ReZev::SetSoundMemVolume255(LibraryVolume(volume), effect);
  const int32_t tempo = ItemNumber(kSoundSe, id, kSoundItemTempo);
  ReZev::SetSoundMemFrequency(tempo != 0 ? Rate(baseFrequency[handle], tempo) : kOwnRate, effect);
}

void Game_SoundManager::UpdateFades() {
  volumeScale = IsOldGameData() ? 100 : 255;
  if (bgmFadeLeft != -1) UpdateBgmFade();
  if (bgsFadeLeft != -1) UpdateBgsFade();
  UpdateEffectQueue();
}

void Game_SoundManager::UpdateBgmFade() {
  const int32_t left = bgmFadeLeft;
  const int32_t total = std::max(1, bgmFadeTotal);
  const auto fade_out_previous = [&] {
    if (prevBgmHandle == 0) return;
    ReZev::SetSoundMemVolume255(LibraryVolume(MulDiv(left, prevBgmVolume, total)), prevBgmHandle);
    if (left == 0) ReZev::StopSoundMemPlay(prevBgmHandle, 0);
  };
  const bool playing = g_SystemState.current_bgm != kNoSound;
  if (!playing) {
    if (prevBgmIsMidi)
      FadeOutMidi(left, total);
    else
      fade_out_previous();
  } else if (prevBgmIsMidi) {
    if (!curBgmIsMidi) FadeOutMidi(left, total);
  } else {
    if (prevBgmHandle == curBgmHandle) prevBgmHandle = 0;
    fade_out_previous();
  }

  if (playing) {
    if (curBgmIsMidi) {
      UpdateMidiTrack(left, total);
    } else if (curBgmHandle != 0) {
      const int64_t volume = int64_t{MulDiv(total - left, bgmVolume, total)} + MulDiv(bgmFadeFromVolume, left, total);
      ReZev::SetSoundMemVolume255(LibraryVolume(volume), curBgmHandle);
    }
  }

  if (prevBgmHandle != 0 && left == 0) {
    const int32_t done = prevBgmHandle;
    prevBgmHandle = 0;
    ReleaseSoundHandle(kSoundBgm, done);
  }
  bgmFadeLeft = left <= 0 ? -1 : std::max(0, left - FrameUnit());
}

void Game_SoundManager::UpdateBgsFade() {
  const int32_t left = bgsFadeLeft;
  const int32_t total = std::max(1, bgsFadeTotal);
  if (prevBgsHandle == curBgsHandle) prevBgsHandle = 0;
  if (prevBgsHandle != 0) ReZev::SetSoundMemVolume255(LibraryVolume(MulDiv(left, prevBgsVolume, total)), prevBgsHandle);
  if (curBgsHandle != 0) {
    const int64_t volume = int64_t{MulDiv(total - left, bgsVolume, total)} + MulDiv(bgsFadeFromVolume, left, total);
    ReZev::SetSoundMemVolume255(LibraryVolume(volume), curBgsHandle);
  }
  if (left == 0) {
    const int32_t done = prevBgsHandle;
    prevBgsHandle = 0;
    ReleaseSoundHandle(kSoundBgs, done);
  }
  bgsFadeLeft = left <= 0 ? -1 : std::max(0, left - FrameUnit());
}

void Game_SoundManager::FadeOutMidi(int32_t left, int32_t total) {
  const double faded = (prevBgmVolume - 110.0) * 1.27 - (total - left) * 127.0 / total;
  MidiSetVolume(AdjustMidiVolume(MidiVolume(faded)));
  if (left == 0) MidiStop();
}

void Game_SoundManager::UpdateMidiTrack(int32_t left, int32_t total) {
  if ((bgmVolume == 0 || g_SystemState.bgm_master_volume == 0) && left == 0) {
    if (!MidiPaused) {
      MidiPause();
      MidiPaused = true;
    }
    return;
  }
  if (MidiPaused && bgmVolume != 0) {
    MidiPaused = false;
    MidiRestart();
  }
  const double volume =
      (static_cast<double>(total - left) / total * bgmVolume + MulDiv(bgmFadeFromVolume, left, total) - 110) * 1.27;
  MidiSetVolume(AdjustMidiVolume(MidiVolume(volume)));
}

void Game_SoundManager::UpdateEffectQueue() {
  const int32_t unit = FrameUnit();
  for (size_t i = 0; i < seQueue.size();) {
    QueuedEffect& entry = seQueue[i];
    if (entry.delay == 0) {
      if (entry.handle == -1) {
        StopSoundEffects(entry.tag);  // takes this entry out too; the rest wait for the next update
        return;
      }
      ReZev::PlaySoundMemByType(entry.handle, kPlayOnce, kFromTop);
    }
    if (entry.delay < 0 && ReZev::CheckSoundMemPlaying(entry.handle) <= 0) {
      const QueuedEffect done = entry;
      seQueue.erase(seQueue.begin() + static_cast<std::ptrdiff_t>(i));
      if (done.tag == 0)
        ReleaseSoundHandle(kSoundSe, done.handle);  // kept while another queued play still needs it
      else
        ReZev::DeleteHandle(done.handle);
      continue;
    }
    entry.delay = entry.delay <= 0 ? -1 : std::max(0, entry.delay - unit);
    ++i;
  }
}

void Game_SoundManager::EmptyEffectQueue() {
  for (const QueuedEffect& entry : seQueue)
    if (entry.handle != -1 && entry.tag != 0) ReZev::DeleteHandle(entry.handle);
  seQueue.clear();
}

void Game_SoundManager::StopSoundEffects(int32_t tag) {
  std::erase_if(seQueue, [tag](const QueuedEffect& entry) {
    if (tag != -1 && entry.tag != tag) return false;
    if (entry.handle != -1) {
      ReZev::StopSoundMemPlay(entry.handle, 0);
      if (entry.tag != 0) ReZev::DeleteHandle(entry.handle);
    }
    return true;
  });
  if (tag != 0 && tag != -1) return;
  const int32_t rows = RowCount(kSoundSe);
  for (int32_t id = 0; id < rows; ++id)
    if (const int32_t handle = HandleOf(kSoundSe, id)) ReZev::StopSoundMemPlay(handle, 0);
  for (const int32_t handle : displacedSe)
    if (ReZev::CheckSoundMemPlaying(handle) != 0) ReZev::StopSoundMemPlay(handle, 0);
  displacedSe.clear();
}

void Game_SoundManager::SetTrackVolume(int32_t kind, int32_t volume) {
  const bool bgm = kind == kSoundBgm;
  if (!bgm && kind != kSoundBgs) return;
  int32_t& target = bgm ? bgmVolume : bgsVolume;
  (bgm ? bgmFadeFromVolume : bgsFadeFromVolume) = target;
  target = MulDiv(volume, bgm ? g_SystemState.bgm_master_volume : g_SystemState.bgs_master_volume, 100);
  int32_t& left = bgm ? bgmFadeLeft : bgsFadeLeft;
  if (left == -1) left = (bgm ? bgmFadeTotal : bgsFadeTotal) = kTrackVolumeRampTicks;
}

void Game_SoundManager::SetTrackTempo(int32_t kind, int32_t tempo) {
  if (kind == kSoundBgm) {
    bgmTempo = tempo;
    if (curBgmIsMidi)
      MidiSetTempo(tempo);
    else if (curBgmHandle != 0)
      ReZev::SetSoundMemFrequency(Rate(baseFrequency[curBgmHandle], tempo), curBgmHandle);
  } else if (kind == kSoundBgs) {
    bgsTempo = tempo;
    if (curBgsHandle != 0) ReZev::SetSoundMemFrequency(Rate(baseFrequency[curBgsHandle], tempo), curBgsHandle);
  }
}

void Game_SoundManager::ApplyMasterVolume(int32_t kind, int32_t master) {
  const bool bgm = kind == kSoundBgm;
  if (!bgm && kind != kSoundBgs) return;
  const int32_t entry = bgm ? CurrentBgmDbVolume : CurrentBgsDbVolume;
  int32_t& target = bgm ? bgmVolume : bgsVolume;
  (bgm ? bgmFadeFromVolume : bgsFadeFromVolume) = target;
  target = MulDiv(entry, std::max(0, master), 100);
  int32_t& left = bgm ? bgmFadeLeft : bgsFadeLeft;
  if (left == -1) {
    left = 0;  // the next update sets the target and ends
    (bgm ? bgmFadeTotal : bgsFadeTotal) = 1;
  }
}

void Game_SoundManager::SetMapVolume(int32_t kind, int32_t volume) {
  const bool bgm = kind == kSoundBgm;
  if (!bgm && kind != kSoundBgs) return;
  (bgm ? CurrentBgmDbVolume : CurrentBgsDbVolume) = volume;
  int32_t& target = bgm ? bgmVolume : bgsVolume;
  const int32_t master = bgm ? g_SystemState.bgm_master_volume : g_SystemState.bgs_master_volume;
  int32_t& left = bgm ? bgmFadeLeft : bgsFadeLeft;
  // A cross-fade that runs carries the new target; otherwise one tick moves the track there.
  if (left == -1) {
    (bgm ? bgmFadeFromVolume : bgsFadeFromVolume) = target;
    left = (bgm ? bgmFadeTotal : bgsFadeTotal) = 1;
  }
  target = MulDiv(volume, master, 100);
}

void PlaySoundEffectIfSet(int32_t id) {
  if (id < 0 || ItemText(kSoundSe, id, kSoundItemFile).empty()) return;
  g_SoundManager.Play(kSoundSe, id, 0, 0, -1);
}
