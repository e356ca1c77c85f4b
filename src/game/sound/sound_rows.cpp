#include "game/sound/sound_rows.h"

#include <algorithm>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/foundation/path_check.h"
#include "game/shell/settings.h"
#include "game/sound/midi_library.h"
#include "library/base/handle.h"
#include "library/file/file_handle.h"

namespace sound_rows {

namespace {

constexpr int32_t kSoundEffectsOnly = 1;
constexpr int32_t kMusicOnly = 2;
constexpr int32_t kAllSound = 3;
constexpr uint16_t kLastOldDataVersion = 210;
constexpr int32_t kMidiOption = 1;  // plays the song in a loop

DatabaseRow* Row(int32_t kind, int32_t id) {
  const int32_t type = TypeOf(kind);
  if (type < 0 || type >= static_cast<int32_t>(g_SystemDatabase.types.size())) return nullptr;
  auto& rows = g_SystemDatabase.types[static_cast<size_t>(type)].rows;
  if (id < 0 || id >= static_cast<int32_t>(rows.size())) return nullptr;
  return &rows[static_cast<size_t>(id)];
}

bool HasAt(std::string_view text, size_t at, std::string_view what) {
  return at + what.size() <= text.size() && text.substr(at, what.size()) == what;
}

}  // namespace

int32_t RowCount(int32_t kind) { return std::max(0, GetDatabaseDataCount(g_SystemDatabase, TypeOf(kind))); }

int32_t ItemNumber(int32_t kind, int32_t id, int32_t item) {
  return GetDatabaseNumber(g_SystemDatabase, TypeOf(kind), id, item);
}

std::string ItemText(int32_t kind, int32_t id, int32_t item) {
  return GetDatabaseString(g_SystemDatabase, TypeOf(kind), id, item);
}

void SetItemNumber(int32_t kind, int32_t id, int32_t item, int32_t value) {
  DatabaseRow* const row = Row(kind, id);
  if (!row) return;
  const auto& ids = g_SystemDatabase.types[static_cast<size_t>(TypeOf(kind))].info.item_ids;
  if (item < 0 || item >= static_cast<int32_t>(ids.size())) return;
  const int32_t item_id = ids[static_cast<size_t>(item)];
  if (item_id < kFirstNumberItemId || item_id >= kFirstNumberItemId + kItemIdSpan) return;
  const auto slot = static_cast<size_t>(item_id - kFirstNumberItemId);
  if (row->numbers.size() <= slot) row->numbers.resize(slot + 1, 0);
  row->numbers[slot] = value;
}

bool MusicEnabled() { return g_GameSettings.se_and_bgm == kMusicOnly || g_GameSettings.se_and_bgm == kAllSound; }

bool EffectsEnabled() {
  return g_GameSettings.se_and_bgm == kSoundEffectsOnly || g_GameSettings.se_and_bgm == kAllSound;
}

int32_t FrameUnit() { return std::max(1, g_GameSettings.frames_per_update); }

bool IsOldGameData() { return g_BasicGameData.version <= kLastOldDataVersion; }

bool NamesMidi(std::string_view text) {
  return text.find(".mid") != std::string_view::npos || text.find(".MID") != std::string_view::npos;
}

bool IsMidiPath(std::string_view path) {
  for (const size_t back : {size_t{5}, size_t{4}}) {
    if (path.size() < back) continue;
    const size_t at = path.size() - back;
    if (HasAt(path, at, ".mid") || HasAt(path, at, ".MID")) return true;
  }
  return false;
}

std::optional<std::vector<std::byte>> ReadSoundFile(std::string_view folder, const std::string& name) {
  if (!IsSafeRelativePath(name, /*strict=*/true)) return std::nullopt;
  const std::string path = std::string(folder) + name;
  const ReZev::HandleValue file = ReZev::OpenFileForRead(path.c_str(), 0);
  if (file <= 0) return std::nullopt;
  const int64_t size = std::max<int64_t>(0, ReZev::GetFileSizeByPath(path.c_str()));
  std::vector<std::byte> image(static_cast<size_t>(size));
  const int64_t read = image.empty() ? 0 : ReZev::ReadFileHandle(image.data(), image.size(), file);
  image.resize(static_cast<size_t>(std::clamp<int64_t>(read, 0, size)));
  ReZev::DeleteHandle(file);
  return image;
}

void MidiPlay(int32_t item, int32_t start_ms, int32_t key_shift) {
  if (MidiPlayerEntryPoints.play) MidiPlayerEntryPoints.play(kMidiOption, item, start_ms, 0, key_shift);
}

void MidiStop() {
  if (MidiPlayerEntryPoints.stop) MidiPlayerEntryPoints.stop(0);
}

void MidiPause() {
  if (MidiPlayerEntryPoints.pause) MidiPlayerEntryPoints.pause();
}

void MidiRestart() {
  if (MidiPlayerEntryPoints.restart) MidiPlayerEntryPoints.restart();
}

void MidiSetVolume(int32_t volume) {
  if (MidiPlayerEntryPoints.set_master_volume) MidiPlayerEntryPoints.set_master_volume(volume);
}

void MidiSetTempo(int32_t tempo_percent) {
  if (MidiPlayerEntryPoints.set_master_tempo)
    MidiPlayerEntryPoints.set_master_tempo(static_cast<float>(tempo_percent) * 0.01f);
}

bool MidiAddSong(const std::vector<std::byte>& image, int32_t item) {
  if (!MidiPlayerEntryPoints.add_list_from_memory) return true;
  return MidiPlayerEntryPoints.add_list_from_memory(image.data(), static_cast<int32_t>(image.size()), kMidiOption,
                                                    item);
}

void MidiDeleteSong(int32_t item) {
  if (MidiPlayerEntryPoints.delete_list_item) MidiPlayerEntryPoints.delete_list_item(item);
}

}  // namespace sound_rows
