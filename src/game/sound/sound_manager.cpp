#include "game/sound/sound_manager.h"

#include "library/sound/sound_handle.h"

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

Game_SoundManager::Game_SoundManager() {
  for (auto& cache : SoundFileCache()) cache.clear();
}

Game_SoundManager::~Game_SoundManager() {
  ReZev::DeleteAllSoundMemHandles();
  for (auto& cache : SoundFileCache()) cache.clear();
}
