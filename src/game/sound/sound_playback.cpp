// Playing the channels by database id, their fades and the sound-effect queue.

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_lookup.h"
#include "game/shell/settings.h"
#include "game/sound/midi_library.h"
#include "game/sound/sound_handle_calls.h"
#include "game/sound/sound_manager.h"
#include "game/sound/sound_rows.h"
#include "game/state/system_state.h"
#include "library/base/clock.h"
#include "library/base/handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"

using namespace sound_rows;

namespace {

// Takes the place of a rate in Hz in `SetRate` calls when no tempo item applies.
constexpr int32_t kOwnRate = -1;
constexpr int32_t kTrackVolumeRampTicks = 3;
constexpr int32_t kMidiKeyShiftLimit = 24;
constexpr int32_t kMidiStartVolume = -127;

// The rate in Hz for `tempo` percent of `base`: 44100 Hz at 150 % gives 66150 Hz.
[[nodiscard]] int32_t Rate(int32_t base, int32_t tempo) { return MulDiv(base, tempo, 100); }

/// A volume on the MIDI player's scale, truncated and held inside 32 bits: the volumes it comes from are a script's.
[[nodiscard]] int32_t MidiVolume(double volume) {
  // Clamping has to come before the cast, because converting a double outside the int32_t range is
  // undefined behaviour.
  constexpr double kLow = std::numeric_limits<int32_t>::min() / 2, kHigh = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::trunc(std::clamp(volume, kLow, kHigh)));
}

/// The MIDI player's volume after the data version's adjustment.
[[nodiscard]] int32_t AdjustMidiVolume(int32_t volume) {
  // Old data halves volumes at or below 0, so -139 becomes -69.
  if (IsOldGameData()) return volume <= 0 ? volume / 2 : volume;
  // Newer data halves only the part below -110: -139 lies 29 below, half of that (14) is given
  // back, and the result is -125.
  return volume < -110 ? volume - (volume + 110) / 2 : volume;
}

}  // namespace

// Takes 64 bits because `UpdateTrackFade` adds two 32-bit shares. On the 2.5 scale 50 gives 125; a
// negative percent gives 0, and the upper clamp keeps the cast in range.
int32_t Game_SoundManager::LibraryVolume(int64_t percent) const {
  // Above 100 % the library amplifies; its scale has no upper end.
  const double volume = std::trunc(static_cast<double>(percent) * volumeScale);
  return static_cast<int32_t>(std::clamp(volume, 0.0, static_cast<double>(INT32_MAX)));
}

// The lowest possible integer as `lowestVolume` means no floor: a BGM started with a master volume
// of 0 has the target 0.
const Game_SoundManager::TrackRules Game_SoundManager::kBgmRules{
    .restartsSameTrack = true,
    .recordsIdFirst = true,
    .reportsMissingHandle = true,
    .lowestVolume = std::numeric_limits<int32_t>::min(),
    .anyTempoApplies = false,
    .appliesLoopEnd = true,
    .restartsFadingTrack = false,
    .showsStoredVolume = false,
    .stopsFadedTrack = true,
    .fadesByCurrentId = true,
};
// The floor of 1 keeps a starting BGS above 0: with a master volume of 0 its target is 1, which
// the 2.5 scale sends to the library as 2.
const Game_SoundManager::TrackRules Game_SoundManager::kBgsRules{
    .restartsSameTrack = false,
    .recordsIdFirst = false,
    .reportsMissingHandle = false,
    .lowestVolume = 1,
    .anyTempoApplies = true,
    .appliesLoopEnd = false,
    .restartsFadingTrack = true,
    .showsStoredVolume = true,
    .stopsFadedTrack = false,
    .fadesByCurrentId = false,
};

// Binds one channel's fields by reference, so writing through a `const Track&` changes the manager
// and `g_SystemState` directly. Only `master` is a copy, taken at the time of the call. Whatever
// is not BGM gets the BGS fields, so callers check the kind first. The initializers are positional
// and must keep the order in which `Track` declares its members.
Game_SoundManager::Track Game_SoundManager::TrackOf(int32_t kind) {
  auto& state = g_SystemState;
  if (kind == kSoundBgm)
    return {kind,
            kBgmRules,
            prevBgmHandle,
            curBgmHandle,
            bgmFadeLeft,
            bgmFadeTotal,
            bgmVolume,
            bgmTempo,
            prevBgmVolume,
            bgmFadeFromVolume,
            CurrentBgmDbVolume,
            state.current_bgm,
            state.current_bgm_file,
            state.bgm_volume,
            state.bgm_tempo,
            state.bgm_item3,
            state.bgm_master_volume};
  return {kind,
          kBgsRules,
          prevBgsHandle,
          curBgsHandle,
          bgsFadeLeft,
          bgsFadeTotal,
          bgsVolume,
          bgsTempo,
          prevBgsVolume,
          bgsFadeFromVolume,
          CurrentBgsDbVolume,
          state.current_bgs,
          state.current_bgs_file,
          state.bgs_volume,
          state.bgs_tempo,
          state.bgs_item3,
          state.bgs_master_volume};
}

void Game_SoundManager::Play(int32_t kind, int32_t id, int32_t fade, int32_t startMs, int32_t tag) {
  if (id == kNoSound16) id = kNoSound;
  if (kind == kSoundBgm || kind == kSoundBgs) {
    // With music switched off the id is still recorded, so the system state knows what should be
    // playing; ids below -1 are not.
    if (!MusicEnabled()) {
      if (id >= kNoSound) (kind == kSoundBgm ? g_SystemState.current_bgm : g_SystemState.current_bgs) = id;
      return;
    }
  } else if (kind == kSoundSe && !EffectsEnabled()) {
    return;
  }
  // Has to run before `PlayTrack`, whose MIDI branch reads the `bgmIsMidi` entries.
  if (!midiReady) InitMidi();
  switch (kind) {
    case kSoundBgm:
    case kSoundBgs:
      return PlayTrack(kind, id, fade, startMs);
    case kSoundSe:
      return PlaySe(id, fade, tag);
    default:
      return;
  }
}

// The order matters: settle a repeated id, cut what still fades, move the current track into the
// fading-out place, then stop, hand over to MIDI, or load and start the new row. The fade fields
// set here are carried out by `UpdateTrackFade` on later updates.
void Game_SoundManager::PlayTrack(int32_t kind, int32_t id, int32_t fade, int32_t startMs) {
  const Track track = TrackOf(kind);
  const TrackRules& rules = track.rules;
  if (id == track.currentId) {
    // Stopping a channel that is already stopped also ends here, since both ids are -1; a fade-out
    // already running goes on undisturbed.
    if (!rules.restartsSameTrack || id < 0) return;
    if (startMs > 0) RestartBgmAt(startMs);
    track.dbVolume = PercentOr100(ItemNumber(kind, id, kSoundItemVolume));
    return;
  }

  // A track that was still fading out is cut, unless the new one is that very track.
  if (track.prevHandle != 0 && HandleOf(kind, id) != track.prevHandle) {
    // The field is cleared before the release, because `ReleaseSoundHandle` keeps a handle that a
    // channel still refers to.
    const int32_t cut = track.prevHandle;
    sound_calls::SetVolume(0, cut);
    track.prevHandle = 0;
    ReleaseSoundHandle(kind, cut);
  }
  if (kind == kSoundBgm) {
    // There is a single MIDI player. A song still fading out while a library sound is current
    // would lose its place in the flags below, so it is stopped first.
    if (prevBgmIsMidi && !curBgmIsMidi) {
      MidiStop();
      (void)ReZev::WaitMilliSeconds(1);  // always 0
    }
    prevBgmIsMidi = curBgmIsMidi;
  }
  // From here until the new handle is set, both fields name the same track. Paths that return
  // early leave it so, and `UpdateTrackFade` then drops the fading-out copy.
  track.prevHandle = track.curHandle;

  if (id == kNoSound) return StopTrack(track, fade);
  if (rules.recordsIdFirst) {
    track.currentId = id;
    // A BGM id below -1 changes nothing but the recorded id. A BGS id below -1 goes on, finds no
    // handle and stops the channel.
    if (id < kNoSound) return;
  }
  if (kind == kSoundBgm && PlayBgmAsMidi(id, fade, startMs)) return;

  const int32_t volume_item = id >= 0 ? ItemNumber(kind, id, kSoundItemVolume) : 0;
  const int32_t loop_item = id >= 0 ? ItemNumber(kind, id, kSoundItemLoop) : 0;
  if (id >= 0 && !LoadDatabaseSound(kind, id)) {
    // The track that plays stays, and moves from where it is toward the failed entry's volume.
    track.fadeLeft = track.fadeTotal = FadeTicks(fade);
    // `prevHandle` equals `curHandle` at this point, so the next update treats the track as
    // current only and does not fade it out as well.
    track.fadeFromVolume = track.volume;
    track.volume = MulDiv(volume_item, track.master, 100);
    track.shownVolume = volume_item;
    track.shownTempo = track.tempo;
    track.shownItem3 = loop_item;
    return;
  }
  const int32_t handle = HandleOf(kind, id);
  // Reached although loading reported success, since `LoadDatabaseSound` also answers true when it
  // had nothing to do, as for a negative id or a spare row.
  if (handle == 0) {
    if (rules.reportsMissingHandle)
      ShowErrorScreen(GetLocalizedText(u"サウンドデータを正常に読み込めませんでした"),
                      ItemText(kind, id, kSoundItemFile), "");
    // The channel stops: the old track fades out.
    track.currentId = kNoSound;
    track.prevVolume = track.volume;
    track.volume = 0;
    track.curHandle = 0;
    track.fadeFromVolume = 0;
    track.fadeLeft = track.fadeTotal = FadeTicks(fade);
    track.dbVolume = rules.reportsMissingHandle ? 0 : track.shownVolume;
    track.currentFile.clear();
    return;
  }

  track.currentId = id;
  track.curHandle = handle;
  // The outgoing track fades down from its target volume, so this must be saved before the new
  // target replaces it.
  track.prevVolume = track.volume;
  const int32_t volume = PercentOr100(volume_item);
  // An item of 80 with a master volume of 50 gives the target 40.
  track.volume = std::max(rules.lowestVolume, MulDiv(volume, track.master, 100));
  track.dbVolume = volume;
  track.fadeFromVolume = 0;
  track.fadeLeft = track.fadeTotal = FadeTicks(fade);
  ApplyTrackLoop(track, handle, loop_item);

  const int32_t tempo = ItemNumber(kind, id, kSoundItemTempo);
  // A negative tempo item plays a BGM at 100 but is passed on for a BGS.
  const bool own_tempo = rules.anyTempoApplies ? tempo != 0 : tempo > 0;
  track.tempo = own_tempo ? tempo : 100;
  // Set even without a tempo item, because a handle that stays loaded may carry the rate of an
  // earlier play.
  sound_calls::SetRate(own_tempo ? Rate(baseFrequency[handle], tempo) : kOwnRate, handle);

  // The fading handle itself, asked for again, goes on where it is unless the channel starts it anew.
  const bool starts = rules.restartsFadingTrack || handle != track.prevHandle;
  // Silent at first; `UpdateTrackFade` raises the volume from `fadeFromVolume`, which is 0.
  if (starts) sound_calls::SetVolume(0, handle);
  if (startMs >= 1)
    sound_calls::PlayLoopFrom(startMs, handle);
  else if (starts)
    sound_calls::PlayLoopFromTop(handle);

  track.currentFile = ItemText(kind, id, kSoundItemFile);
  track.shownVolume = rules.showsStoredVolume ? volume_item : volume;
  track.shownTempo = track.tempo;
  track.shownItem3 = loop_item;
}

void Game_SoundManager::ApplyTrackLoop(const Track& track, int32_t handle, int32_t loop_item) {
  // The row's own loop point wins over the file's tags, and the tagged loop end is then not
  // applied either.
  if (loop_item != 0) return sound_calls::SetLoopStartMs(loop_item, handle);
  const auto point = loopPoint.find(handle);
  // A stored 0 counts as no tag; the loop start is then set to 0 ms explicitly, so that none from
  // an earlier play remains.
  if (point != loopPoint.end() && point->second != 0)
    sound_calls::SetLoopStartSample(point->second, handle);
  else
    sound_calls::SetLoopStartMs(0, handle);
  if (!track.rules.appliesLoopEnd) return;
  const auto end = loopEnd.find(handle);
  if (end != loopEnd.end() && end->second != 0) sound_calls::SetLoopEndSample(end->second, handle);
}

// Expects `prevHandle` to hold the current track already, as `PlayTrack` arranges; with a fade,
// that field keeps the sound alive until the fade ends.
void Game_SoundManager::StopTrack(const Track& track, int32_t fade) {
  if (track.kind == kSoundBgm) curBgmIsMidi = false;
  track.prevVolume = track.volume;
  track.volume = 0;
  // An immediate stop deletes the handle of a database row at once, and `prevHandle` is cleared
  // first so that no later fade step touches a deleted handle. Spare rows lose only their table
  // entry.
  if (fade == 0) {
    const int32_t current = track.currentId;
    if (current >= 0 && current < SoundRowCount[static_cast<size_t>(track.kind)] && track.curHandle != 0) {
      const int32_t gone = track.curHandle;
      if (track.prevHandle == gone) track.prevHandle = 0;
      DeleteSound(gone);
    }
    auto& table = handles[static_cast<size_t>(track.kind)];
    // The rate goes with a deleted handle only: a file's handle stays cached, and may be on the other channel.
    if (const auto found = table.find(current); found != table.end()) found->second = 0;
  }
  track.currentId = kNoSound;
  track.curHandle = 0;
  track.fadeLeft = track.fadeTotal = FadeTicks(fade);
  track.fadeFromVolume = 0;
  track.currentFile.clear();
}

// The new fade starts from the old target, not from the level reached so far. Unless the track is
// MIDI, a current handle must exist, since its rate is set without a check for 0.
void Game_SoundManager::RetuneTrack(const Track& track, int32_t fade, int32_t volume, int32_t tempo, int32_t startMs) {
  track.fadeFromVolume = track.prevVolume = track.volume;
  track.fadeLeft = track.fadeTotal = FadeTicks(fade);
  track.volume = MulDiv(volume, track.master, 100);
  track.tempo = tempo;
  if (track.kind == kSoundBgm && curBgmIsMidi) {
    MidiSetTempo(tempo);
    if (startMs != 0) RestartBgmAt(startMs);
  } else {
    // A BGS has `restartsSameTrack` off, so its start position is ignored.
    if (track.rules.restartsSameTrack && startMs != 0) RestartBgmAt(startMs);
    sound_calls::SetRate(Rate(baseFrequency[track.curHandle], tempo), track.curHandle);
  }
  track.shownVolume = track.volume;
  track.shownTempo = track.tempo;
}

void Game_SoundManager::RestartBgmAt(int32_t startMs) {
  if (curBgmIsMidi) {
    // The player is stopped before the same list item, kept in `midiItem` by `StartMidi`, is
    // started at the new position.
    MidiStop();
    MidiPlay(midiItem, startMs, 0);
  } else {
    sound_calls::Stop(curBgmHandle);
    sound_calls::PlayLoopFrom(startMs, curBgmHandle);
  }
}

bool Game_SoundManager::PlayBgmAsMidi(int32_t id, int32_t fade, int32_t startMs) {
  // Needs an id of 0 or more, which `PlayTrack` ensures by returning earlier for negative BGM ids.
  // Ids past the end of the list count as not MIDI.
  const int32_t midi = id < static_cast<int32_t>(bgmIsMidi.size()) ? bgmIsMidi[static_cast<size_t>(id)] : 0;
  if (midi == 1 && MidiAvailable != 0) {
    StartMidi(id, fade, startMs);
    return true;
  }
  // A song that cannot sound (its file is missing, or there is no MIDI player) plays nothing: the old track fades
  // out rather than going on as if it were the new one.
  if (midi != 0) {
    SilenceBgm(id, fade);
    return true;
  }
  curBgmIsMidi = false;
  return false;
}

void Game_SoundManager::SilenceBgm(int32_t id, int32_t fade) {
  curBgmIsMidi = false;
  // Saved before the target is zeroed, because the old track fades down from it.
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
  // A MIDI song has no library handle; 0 keeps the volume and rate calls for library sounds away
  // from it.
  curBgmHandle = 0;
  // Keeps the song quiet until the next `UpdateFades` sets the volume that belongs to the fade.
  MidiSetVolume(kMidiStartVolume);
  bgmTempo = PercentOr100(ItemNumber(kSoundBgm, id, kSoundItemTempo));
  MidiSetTempo(bgmTempo);
  const int32_t volume = PercentOr100(ItemNumber(kSoundBgm, id, kSoundItemVolume));
  bgmVolume = MulDiv(volume, state.bgm_master_volume, 100);
  CurrentBgmDbVolume = volume;
  bgmFadeFromVolume = 0;
  bgmFadeLeft = bgmFadeTotal = FadeTicks(fade);
  // Matches `PlayFile`, which registers a row as list item row + 1.
  midiItem = id + 1;
  const int32_t key_shift =
      std::clamp(ItemNumber(kSoundBgm, id, kSoundItemLoop), -kMidiKeyShiftLimit, kMidiKeyShiftLimit);
  MidiPlay(midiItem, startMs, key_shift);
  // A song with the target 0 is started and then paused, so `UpdateMidiTrack` can resume it once
  // the target is no longer 0.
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
  // Tag 0 reuses the row's handle, so it cannot overlap itself. A duplicate can, and belongs to
  // the queue, which deletes it when it ends or is stopped.
  const int32_t effect = tag == 0 ? handle : ReZev::CloneSoundMem(handle, 1);
  if (effect == -1) return;
  // Queued before volume and rate are set, which is early enough because the sound starts in
  // `UpdateEffectQueue`.
  seQueue.push_back({effect, fade, tag});

  const int32_t volume_item = ItemNumber(kSoundSe, id, kSoundItemVolume);
  // An item of 60 with a master of 50 gives 30; an item of 1 with a master of 10 rounds to 0 and
  // is raised to 1. An item of 0 counts as 100, which is the master itself.
  const int32_t volume = volume_item != 0 ? std::max(1, MulDiv(volume_item, master, 100)) : master;
  sound_calls::SetVolume(LibraryVolume(volume), effect);
  const int32_t tempo = ItemNumber(kSoundSe, id, kSoundItemTempo);
  // The base rate is looked up by the row's handle, as a duplicate has no entry of its own in
  // `baseFrequency`.
  sound_calls::SetRate(tempo != 0 ? Rate(baseFrequency[handle], tempo) : kOwnRate, effect);
}

void Game_SoundManager::UpdateFades() {
  // Chosen first, because the fades below convert their volumes with it.
  volumeScale = IsOldGameData() ? kOldVolumeScale : kFullVolumeScale;
  if (bgmFadeLeft != -1) UpdateTrackFade(kSoundBgm);
  if (bgsFadeLeft != -1) UpdateTrackFade(kSoundBgs);
  UpdateEffectQueue();
}

// One step of a linear cross-fade. With a length of 4 ticks, an old volume of 80 and a new target
// of 100, the pair is 80 and 0 at 4 ticks left, 40 and 50 at 2, and 0 and 100 at 0.
void Game_SoundManager::UpdateTrackFade(int32_t kind) {
  const Track track = TrackOf(kind);
  const int32_t left = track.fadeLeft;
  // At least 1, because it is the divisor of each share below.
  const int32_t total = std::max(1, track.fadeTotal);
  const bool drives_current = !track.rules.fadesByCurrentId || track.currentId != kNoSound;

  if (kind == kSoundBgm && prevBgmIsMidi) {
    // Only the current track's volume is driven when both are MIDI.
    if (!drives_current || !curBgmIsMidi) FadeOutMidi(left, total);
  } else {
    // One handle in both places would be faded out, and released at the end, while it is also the
    // current track.
    if (drives_current && track.prevHandle == track.curHandle) track.prevHandle = 0;
    if (track.prevHandle != 0) {
      sound_calls::SetVolume(LibraryVolume(MulDiv(left, track.prevVolume, total)), track.prevHandle);
      if (track.rules.stopsFadedTrack && left == 0) sound_calls::Stop(track.prevHandle);
    }
  }

  if (drives_current) {
    if (kind == kSoundBgm && curBgmIsMidi) {
      UpdateMidiTrack(left, total);
    } else if (track.curHandle != 0) {
      // Moving from 40 to 100, the halfway step gives 50 + 20 = 70.
      const int64_t volume =
          int64_t{MulDiv(total - left, track.volume, total)} + MulDiv(track.fadeFromVolume, left, total);
      sound_calls::SetVolume(LibraryVolume(volume), track.curHandle);
    }
  }

  if (track.prevHandle != 0 && left == 0) {
    const int32_t done = track.prevHandle;
    // Cleared first, so that the release no longer finds the handle in use by this channel.
    track.prevHandle = 0;
    ReleaseSoundHandle(kind, done);
  }
  // The value stops at 0 before it becomes -1, so one update runs with exactly 0 left and sets the
  // final volumes. With 3 ticks left and 2 per update it goes 3, 1, 0, -1.
  track.fadeLeft = left <= 0 ? -1 : std::max(0, left - FramesPerUpdate());
}

void Game_SoundManager::FadeOutMidi(int32_t left, int32_t total) {
  // From 100 the value runs from -12.7 down to -139.7 at the end of the fade, before truncation
  // and adjustment.
  const double faded = (prevBgmVolume - 110.0) * 1.27 - (total - left) * 127.0 / total;
  MidiSetVolume(AdjustMidiVolume(MidiVolume(faded)));
  if (left == 0) MidiStop();
}

void Game_SoundManager::UpdateMidiTrack(int32_t left, int32_t total) {
  // The song is paused only once the fade has ended, so a fade to 0 is heard in full.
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
  // At the end of a fade to 100 this is (100 - 110) x 1.27 = -12.7, truncated to -12.
  const double volume =
      (static_cast<double>(total - left) / total * bgmVolume + MulDiv(bgmFadeFromVolume, left, total) - 110) * 1.27;
  MidiSetVolume(AdjustMidiVolume(MidiVolume(volume)));
}

void Game_SoundManager::UpdateEffectQueue() {
  const int32_t unit = FramesPerUpdate();
  // With 2 ticks per update a delay of 5 goes 5, 3, 1, 0; the effect starts on the update that
  // finds 0 and is then marked -1.
  for (size_t i = 0; i < seQueue.size();) {
    QueuedEffect& entry = seQueue[i];
    if (entry.delay == 0) {
      if (entry.handle == -1) {
        // The call erases from `seQueue`, so neither `entry` nor `i` may be used afterwards.
        StopSoundEffects(entry.tag);  // takes this entry out too; the rest wait for the next update
        return;
      }
      sound_calls::PlayOnce(entry.handle);
    }
    // An entry started in this pass still has the delay 0 here, so its end is first looked for on
    // the next update.
    if (entry.delay < 0 && ReZev::CheckSoundMemPlaying(entry.handle) <= 0) {
      // A copy, because `entry` refers into the vector and no longer names this effect after the
      // erase.
      const QueuedEffect done = entry;
      seQueue.erase(seQueue.begin() + static_cast<std::ptrdiff_t>(i));
      if (done.tag == 0)
        ReleaseSoundHandle(kSoundSe, done.handle);  // kept while another queued play still needs it
      else
        (void)ReZev::DeleteHandle(done.handle);  // the handle goes either way; it fails only when already gone
      // `i` stays, as the next entry has moved into this position.
      continue;
    }
    entry.delay = entry.delay <= 0 ? -1 : std::max(0, entry.delay - unit);
    ++i;
  }
}

void Game_SoundManager::EmptyEffectQueue() {
  for (const QueuedEffect& entry : seQueue)
    if (entry.handle != -1 && entry.tag != 0)
      (void)ReZev::DeleteHandle(entry.handle);  // the handle goes either way; it fails only when already gone
  seQueue.clear();
}

void Game_SoundManager::StopSoundEffects(int32_t tag) {
  // Stops and deletes inside the predicate, which handles an entry's sound just before the entry
  // is dropped. Rows' own handles are stopped but stay loaded.
  std::erase_if(seQueue, [tag](const QueuedEffect& entry) {
    if (tag != -1 && entry.tag != tag) return false;
    if (entry.handle != -1) {
      sound_calls::Stop(entry.handle);
      if (entry.tag != 0)
        (void)ReZev::DeleteHandle(entry.handle);  // the handle goes either way; it fails only when already gone
    }
    return true;
  });
  if (tag != 0 && tag != -1) return;
  const int32_t rows = RowCount(kSoundSe);
  for (int32_t id = 0; id < rows; ++id)
    if (const int32_t handle = HandleOf(kSoundSe, id)) sound_calls::Stop(handle);
  // These handles have lost their row to another file, so the loop over the rows cannot reach
  // them.
  for (const int32_t handle : displacedSe)
    if (ReZev::CheckSoundMemPlaying(handle) != 0) sound_calls::Stop(handle);
  displacedSe.clear();
}

// Leaves `dbVolume` alone, so a later `ApplyMasterVolume` computes from the entry's volume and not
// from the one set here. A volume of 50 with a master of 80 gives the target 40.
void Game_SoundManager::SetTrackVolume(int32_t kind, int32_t volume) {
  if (kind != kSoundBgm && kind != kSoundBgs) return;
  const Track track = TrackOf(kind);
  track.fadeFromVolume = track.volume;
  track.volume = MulDiv(volume, track.master, 100);
  if (track.fadeLeft == -1) track.fadeLeft = track.fadeTotal = kTrackVolumeRampTicks;
}

void Game_SoundManager::SetTrackTempo(int32_t kind, int32_t tempo) {
  if (kind != kSoundBgm && kind != kSoundBgs) return;
  const Track track = TrackOf(kind);
  track.tempo = tempo;
  if (kind == kSoundBgm && curBgmIsMidi)
    MidiSetTempo(tempo);
  else if (track.curHandle != 0)
    sound_calls::SetRate(Rate(baseFrequency[track.curHandle], tempo), track.curHandle);
}

void Game_SoundManager::ApplyMasterVolume(int32_t kind, int32_t master) {
  if (kind != kSoundBgm && kind != kSoundBgs) return;
  const Track track = TrackOf(kind);
  track.fadeFromVolume = track.volume;
  // Uses the `master` passed in, not the one `TrackOf` copied; a negative value counts as 0.
  track.volume = MulDiv(track.dbVolume, std::max(0, master), 100);
  if (track.fadeLeft == -1) {
    // With 0 of 1 ticks left, the whole share goes to the new target, so the step takes a single
    // update.
    track.fadeLeft = 0;  // the next update sets the target and ends
    track.fadeTotal = 1;
  }
}

void Game_SoundManager::SetMapVolume(int32_t kind, int32_t volume) {
  if (kind != kSoundBgm && kind != kSoundBgs) return;
  const Track track = TrackOf(kind);
  track.dbVolume = volume;
  // A cross-fade that runs carries the new target; otherwise one tick moves the track there.
  if (track.fadeLeft == -1) {
    track.fadeFromVolume = track.volume;
    track.fadeLeft = track.fadeTotal = 1;
  }
  track.volume = MulDiv(volume, track.master, 100);
}

void PlaySoundEffectIfSet(int32_t id) {
  if (id < 0 || ItemText(kSoundSe, id, kSoundItemFile).empty()) return;
  // Tag -1 plays a duplicate, so quick repeats overlap; with a delay of 0 it starts at the next
  // `UpdateFades`.
  g_SoundManager.Play(kSoundSe, id, 0, 0, -1);
}
