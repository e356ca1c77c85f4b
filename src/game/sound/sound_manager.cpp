#include "game/sound/sound_manager.h"

#include <algorithm>

#include "game/data/database.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/script/script_location.h"
#include "game/shell/start_up.h"
#include "game/sound/sound_files.h"
#include "game/sound/sound_handle_calls.h"
#include "game/sound/sound_rows.h"
#include "game/state/variable_store.h"
#include "library/base/handle.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"

using namespace sound_files;
using namespace sound_rows;

SoundFileCacheMaps& SoundFileCache() {
  static SoundFileCacheMaps maps;
  return maps;
}

std::array<int32_t, kSoundKindCount> SoundRowCount{};
std::array<int32_t, kSoundKindCount> SoundSpareCursor{};
int32_t MidiAvailable = 1;
bool MidiPaused = false;
int32_t CurrentBgmDbVolume = 0;
int32_t CurrentBgsDbVolume = 0;
int32_t LastSoundRequestVolume = 0;

namespace {

constexpr int32_t kPlaybackBuffers = 3;
constexpr int32_t kExtraMidiFlags = 20;  // `bgmIsMidi` covers the spare rows and some more
// Load kinds of the library: sound effects are decoded whole, music keeps its compressed image.
constexpr int kDecodedInMemory = 0;
constexpr int kCompressedInMemory = 2;

void EmptyFileCache() {
  for (auto& cache : SoundFileCache()) cache.clear();
}

void ChooseLoadSettings(int32_t kind) {
  const bool effect = kind == kSoundSe;
  // Both take these values always: a flag, and a load kind the library knows.
  (void)ReZev::SetSoundIgnoreLoopTagsFlag(effect ? 1 : 0);
  (void)ReZev::SetSoundCreateKind(effect ? kDecodedInMemory : kCompressedInMemory);
}

}  // namespace

Game_SoundManager::Game_SoundManager() { EmptyFileCache(); }

Game_SoundManager::~Game_SoundManager() {
  (void)ReZev::DeleteAllSoundMemHandles();  // refused only when sound never started: nothing to delete
  EmptyFileCache();
}

int32_t Game_SoundManager::InitSoundLists() {
  const int32_t rows = GetDatabaseDataCount(g_SystemDatabase, TypeOf(kSoundBgm));
  bgmIsMidi.assign(static_cast<size_t>(std::max(0, rows + kExtraMidiFlags)), 0);
  volumeScale = kFullVolumeScale;
  return 1;
}

int32_t Game_SoundManager::Reset() {
  const int32_t rows = GetDatabaseDataCount(g_SystemDatabase, TypeOf(kSoundBgm));
  bgmIsMidi.assign(static_cast<size_t>(std::max(0, rows + kExtraMidiFlags)), 0);
  (void)ReleaseIdleSounds(true);  // always true
  for (auto& table : handles) table.clear();
  baseFrequency.clear();
  loopPoint.clear();
  loopEnd.clear();
  prevBgmHandle = curBgmHandle = prevBgsHandle = curBgsHandle = 0;
  bgmFadeLeft = bgsFadeLeft = bgmFadeTotal = bgsFadeTotal = -1;
  bgmVolume = bgsVolume = bgmTempo = bgsTempo = 100;
  midiReady = false;
  curBgmIsMidi = false;
  EmptyFileCache();
  seQueue.clear();
  displacedSe.clear();
  return 1;
}

int32_t Game_SoundManager::HandleOf(int32_t kind, int32_t id) const {
  if (!IsKind(kind)) return 0;
  const auto& table = handles[static_cast<size_t>(kind)];
  const auto found = table.find(id);
  return found == table.end() ? 0 : found->second;
}

bool Game_SoundManager::IsInUse(int32_t handle) const {
  if (handle == curBgmHandle || handle == prevBgmHandle || handle == curBgsHandle || handle == prevBgsHandle)
    return true;
  return std::ranges::any_of(seQueue, [handle](const QueuedEffect& entry) { return entry.handle == handle; });
}

void Game_SoundManager::DeleteSound(int32_t handle) {
  if (handle == 0) return;
  sound_calls::Stop(handle);
  (void)ReZev::DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
  baseFrequency.erase(handle);
  loopPoint.erase(handle);
  loopEnd.erase(handle);
  // Handle values come back after a while, so no table may keep a deleted one.
  for (auto& table : handles)
    for (auto& [id, loaded] : table)
      if (loaded == handle) loaded = 0;
  for (auto& cache : SoundFileCache())
    std::erase_if(cache, [handle](const auto& entry) { return entry.second == handle; });
  // Nor may a channel or a queued effect: a track unloaded while it fades out is cut, a waiting effect dropped.
  for (int32_t* channel : {&prevBgmHandle, &curBgmHandle, &prevBgsHandle, &curBgsHandle})
    if (*channel == handle) *channel = 0;
  std::erase_if(seQueue, [handle](const QueuedEffect& entry) { return entry.handle == handle; });
}

int32_t Game_SoundManager::LoadSoundImage(int32_t kind, const std::vector<std::byte>& image, bool read_loop_tags) {
  ChooseLoadSettings(kind);
  const int32_t handle =
      ReZev::LoadSoundMemFromMemImage(image.data(), static_cast<int64_t>(image.size()), kPlaybackBuffers, -1);
  if (handle == -1) return -1;
  baseFrequency[handle] = ReZev::GetSoundMemFrequency(handle);
  // An earlier sound may have had the same handle value.
  loopPoint.erase(handle);
  loopEnd.erase(handle);
  if (read_loop_tags) ReadLoopTags(handle, image);
  return handle;
}

bool Game_SoundManager::LoadDatabaseSound(int32_t kind, int32_t id) {
  if (!IsKind(kind) || id < 0) return true;
  if (kind == kSoundSe ? !EffectsEnabled() : !MusicEnabled()) return true;
  if (kind == kSoundBgm && id < static_cast<int32_t>(bgmIsMidi.size()) && bgmIsMidi[static_cast<size_t>(id)] == 1)
    return false;
  if (id >= SoundRowCount[static_cast<size_t>(kind)]) return true;
  ChooseLoadSettings(kind);
  if (HandleOf(kind, id) != 0) return true;

  const int32_t type = TypeOf(kind);
  const std::string name = ItemText(kind, id, kSoundItemFile);
  const std::string path = DataFolderFullPath + name;
  const auto image = ReadSoundFile(DataFolderFullPath, name);
  if (!image) {
    const std::string detail =
        name.empty() ? FormatMessage(GetLocalizedText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d のファイル名を読み込もうとしましたが空欄です。"
                                                      u"ファイル名を設定してください。"),
                                     type, id)
                     : FormatMessage(GetLocalizedText(u"ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません"), type, id, path.c_str());
    ShowErrorScreen(GetLocalizedText(u"音声ファイル読み込みエラー"), detail, FormatScriptLocation());
    return false;
  }
  if (kind != kSoundBgm && NamesMidi(name)) {
    ShowErrorScreen(GetLocalizedText(kind == kSoundBgs ? u"音声ファイル読み込みエラー  BGSにMIDIが設定されています"
                                                       : u"音声ファイル読み込みエラー　SEにMIDIが設定されています"),
                    name, FormatScriptLocation());
    return false;
  }
  const int32_t handle = LoadSoundImage(kind, *image, kind != kSoundSe);
  if (handle == -1) return false;
  handles[static_cast<size_t>(kind)][id] = handle;
  return true;
}

void Game_SoundManager::ReleaseSoundHandle(int32_t kind, int32_t handle) {
  if (!IsKind(kind) || handle == 0) return;
  // A track that still sounds on a channel, or an effect still queued, keeps its handle; anything else is
  // deleted, also a sound named by file that no row holds any more.
  if (IsInUse(handle)) return;
  DeleteSound(handle);
}

bool Game_SoundManager::UnloadDatabaseSound(int32_t kind, int32_t id) {
  if (!IsKind(kind) || id < 0) return false;
  const int32_t handle = HandleOf(kind, id);
  if (handle == 0 || handle == curBgmHandle || handle == curBgsHandle) return false;
  DeleteSound(handle);
  if (id >= SoundRowCount[static_cast<size_t>(kind)]) {
    auto& cache = SoundFileCache()[CacheOf(kind)];
    const auto found = cache.find(DataFolderPath + ItemText(kind, id, kSoundItemFile));
    if (found != cache.end()) {
      const int32_t cached = found->second;
      cache.erase(found);
      if (cached != 0 && !IsInUse(cached)) DeleteSound(cached);
    }
  }
  return true;
}

bool Game_SoundManager::ReleaseIdleSounds(bool all) {
  for (int32_t kind = 0; kind < kSoundKindCount; ++kind) {
    const int32_t rows = RowCount(kind);
    for (int32_t id = 0; id < rows; ++id) {
      const int32_t handle = HandleOf(kind, id);
      if (handle == 0) continue;
      if (!all) {
        // Also kept: a handle whose playing state the library cannot tell, and one that a channel holds.
        if (ReZev::CheckSoundMemPlaying(handle) != 0 || IsInUse(handle)) continue;
      }
      DeleteSound(handle);
    }
  }
  if (all) {
    (void)ReZev::DeleteAllSoundMemHandles();  // refused only when sound never started: nothing to delete
    EmptyFileCache();
    // Duplicates of grouped effects and displaced effects went with every other handle.
    prevBgmHandle = curBgmHandle = prevBgsHandle = curBgsHandle = 0;
    seQueue.clear();
    displacedSe.clear();
  }
  return true;
}

void InstallSoundSources() {
  g_VariableStore.sources.sound_changed = [](SystemVariable which, int32_t value) {
    switch (which) {
      case kSysBgmVolume:
        return g_SoundManager.SetTrackVolume(kSoundBgm, value);
      case kSysBgsVolume:
        return g_SoundManager.SetTrackVolume(kSoundBgs, value);
      case kSysBgmTempo:
        return g_SoundManager.SetTrackTempo(kSoundBgm, value);
      case kSysBgsTempo:
        return g_SoundManager.SetTrackTempo(kSoundBgs, value);
      case kSysBgmMasterVolume:
        return g_SoundManager.ApplyMasterVolume(kSoundBgm, value);
      case kSysBgsMasterVolume:
        return g_SoundManager.ApplyMasterVolume(kSoundBgs, value);
      default:
        return;  // The effects' master is read as each effect starts.
    }
  };
}
