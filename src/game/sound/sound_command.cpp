// Sounds named by file: requests, the spare rows, the file cache, loop tags and MIDI registration.

#include <algorithm>
#include <cstring>
#include <limits>

#include "game/data/database.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/script/script_location.h"
#include "game/shell/start_up.h"
#include "game/sound/midi_library.h"
#include "game/sound/sound_files.h"
#include "game/sound/sound_manager.h"
#include "game/sound/sound_rows.h"
#include "game/state/system_state.h"
#include "library/base/handle.h"
#include "library/sound/sound_play.h"

using namespace sound_files;
using namespace sound_rows;

namespace {

constexpr std::string_view kInitialize = "INITIALIZE";
constexpr size_t kLoopTagWindow = 1000;
constexpr std::string_view kLoopStartTag = "LOOPSTART=";
constexpr std::string_view kLoopLengthTag = "LOOPLENGTH=";

struct SoundRequest {
  std::string file;
  int32_t volume, tempo, item3;
};

/// Lines of a request: file, then optional volume, tempo and item 3, each read as atoi reads it (held to the int
/// range).
[[nodiscard]] SoundRequest SplitRequest(std::string_view text, int32_t volume, int32_t tempo, int32_t item3) {
  SoundRequest request{SoundRequestFile(text), volume, tempo, item3};
  size_t at = text.find('\n');
  int32_t* const values[] = {&request.volume, &request.tempo, &request.item3};
  for (size_t line = 0; line < 3 && at != std::string_view::npos; ++line) {
    const std::string_view rest = text.substr(at + 1);
    // The last value takes everything after the third line break.
    *values[line] = LeadingInteger(line == 2 ? rest : rest.substr(0, rest.find('\n')), kCSpaces);
    at = text.find('\n', at + 1);
  }
  return request;
}

[[nodiscard]] bool NamesImage(std::string_view path) {
  for (const std::string_view extension : {".png", ".PNG", ".jpg", ".JPG"})
    if (path.find(extension) != std::string_view::npos) return true;
  return false;
}

/// The decimal digits from `at`; nullopt when they do not fit a 32-bit value.
[[nodiscard]] std::optional<int32_t> ReadDigits(std::span<const std::byte> image, size_t at) {
  int64_t value = 0;
  for (; at < image.size(); ++at) {
    const auto digit = static_cast<unsigned char>(image[at]);
    if (digit < '0' || digit > '9') break;
    value = value * 10 + (digit - '0');
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

[[nodiscard]] bool TagAt(std::span<const std::byte> image, size_t at, std::string_view tag) {
  return at + tag.size() <= image.size() && std::memcmp(image.data() + at, tag.data(), tag.size()) == 0;
}

}  // namespace

std::string SoundRequestFile(std::string_view request) {
  std::string file(request.substr(0, request.find('\n')));
  std::erase(file, '\r');  // removing them makes no line break and takes none away
  return file;
}

int32_t Game_SoundManager::ExecuteSoundCommand(int32_t kind, int32_t fade, int32_t item3, int32_t volume, int32_t tempo,
                                               int32_t startMs, const std::string& name) {
  if (name == kInitialize) {
    Play(kSoundBgm, kNoSound, 0, 0, -1);
    Play(kSoundBgs, kNoSound, 0, 0, -1);
    // The reset below ends the fade that would stop a MIDI track, so it stops here.
    if (curBgmIsMidi || prevBgmIsMidi) MidiStop();
    (void)Reset();  // always 1
    return kNothingToPlay;
  }
  if (!IsKind(kind)) return -1;
  LastSoundRequestVolume = volume;

  const auto k = static_cast<size_t>(kind);
  // A type without its ten spare rows counts as having no rows of its own.
  const int32_t first_spare = std::max(0, SoundRowCount[k]);
  const int32_t row = first_spare + SoundSpareCursor[k];
  if (RowCount(kind) <= row) SetDatabaseDataCount(g_SystemDatabase, TypeOf(kind), row + 1);

  std::string text = name;
  std::erase(text, '\r');
  if (text.empty()) return -1;
  if (const size_t line_break = text.find('\n'); line_break == 0 || line_break == 1) return -1;
  const SoundRequest request = SplitRequest(text, volume, tempo, item3);
  if (text.find('\n') != std::string::npos) LastSoundRequestVolume = request.volume;

  const std::string path = DataFolderPath + request.file;
  if (startMs != 0) {
    // A start position loads the file anew; a copy that still sounds on a channel fades out as usual.
    for (auto& cache : SoundFileCache()) {
      const auto found = cache.find(path);
      if (found == cache.end()) continue;
      const int32_t old = found->second;
      cache.erase(found);
      if (old != 0 && !IsInUse(old)) DeleteSound(old);
    }
  }
  PlayFile(kind, row, request.file);
  const int32_t handle = SoundFileCache()[CacheOf(kind)][path];  // records 0 for a file that did not load

  auto& state = g_SystemState;
  bool same_track = false;
  if (kind == kSoundBgm)
    same_track = curBgmIsMidi ? state.current_bgm_file == request.file : handle != 0 && handle == curBgmHandle;
  else if (kind == kSoundBgs)
    same_track = handle == curBgsHandle;

  if (same_track) {
    RetuneTrack(TrackOf(kind), fade, request.volume, request.tempo, startMs);
    return kNothingToPlay;
  }

  const int32_t type = TypeOf(kind);
  if (kind == kSoundSe) {
    const int32_t old = HandleOf(kind, row);
    if (old != 0 && ReZev::CheckSoundMemPlaying(old) != 0 && std::ranges::find(displacedSe, old) == displacedSe.end())
      displacedSe.push_back(old);
  }
  handles[k][row] = handle;
  // The handle above plays the file; a row without a text item only keeps no record of its name.
  (void)SetDatabaseString(g_SystemDatabase, type, row, kSoundItemFile, request.file);
  SetItemNumber(kind, row, kSoundItemVolume, request.volume);
  SetItemNumber(kind, row, kSoundItemTempo, request.tempo);
  if (kind != kSoundSe) SetItemNumber(kind, row, kSoundItemLoop, request.item3);

  const int32_t previous = first_spare + (SoundSpareCursor[k] + kSpareSoundRows - 1) % kSpareSoundRows;
  (void)SetDatabaseString(g_SystemDatabase, type, previous, kSoundItemFile, "");  // As above: the record only.
  SoundSpareCursor[k] = (SoundSpareCursor[k] + 1) % kSpareSoundRows;
  return row;
}

void Game_SoundManager::PlayFile(int32_t kind, int32_t row, const std::string& file) {
  if (!IsKind(kind)) return;
  const std::string path = DataFolderPath + file;
  const bool midi = kind != kSoundSe && IsMidiPath(path);
  if (kind == kSoundBgm && row >= 0) {
    if (row >= static_cast<int32_t>(bgmIsMidi.size())) bgmIsMidi.resize(static_cast<size_t>(row) + 1, 0);
    bgmIsMidi[static_cast<size_t>(row)] = midi ? 1 : 0;
  }
  auto& cache = SoundFileCache()[CacheOf(kind)];
  if (!midi && cache.contains(path)) return;

  if (NamesImage(path)) {
    ShowErrorScreen(GetLocalizedText(u"音声ファイル読み込みエラー　強制終了の可能性があります"),
                    FormatMessage(GetLocalizedText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」は画像ファイルの可能性があります"), path.c_str()),
                    FormatScriptLocation());
  }
  const auto image = ReadSoundFile(DataFolderPath, file);
  if (!image) {
    if (!path.empty())
      ShowErrorScreen(GetLocalizedText(u"音声ファイル読み込みエラー"),
                      FormatMessage(GetLocalizedText(u"ｻｳﾝﾄﾞ:ﾌｧｲﾙ「%s」が見つかりません\n"), path.c_str()), "");
    // A missing MIDI file plays nothing, rather than the tune its row held before.
    if (midi && kind == kSoundBgm && row >= 0) bgmIsMidi[static_cast<size_t>(row)] = -1;
    return;
  }

  if (midi && kind == kSoundBgm) {
    // The player's list numbers its songs from 1: a row below 0 has no item to register under.
    if (row >= 0 && !MidiAddSong(*image, row + 1)) bgmIsMidi[static_cast<size_t>(row)] = -1;
    return;
  }
  if (kind == kSoundBgm && row >= 0) MidiDeleteSong(row + 1);
  const int32_t handle = LoadSoundImage(kind, *image, kind == kSoundBgm);
  if (handle != -1) cache[path] = handle;
}

void Game_SoundManager::ReadLoopTags(int32_t handle, std::span<const std::byte> image) {
  int32_t start = 0;
  int32_t length = 0;
  const size_t window = std::min(kLoopTagWindow, image.size());
  for (size_t at = 0; at < window; ++at) {
    if (image[at] != std::byte{'L'}) continue;
    // A value too long for 32 bits is no loop point: that tag is ignored.
    if (TagAt(image, at, kLoopStartTag)) {
      if (const auto value = ReadDigits(image, at + kLoopStartTag.size())) start = *value;
    } else if (TagAt(image, at, kLoopLengthTag)) {
      if (const auto value = ReadDigits(image, at + kLoopLengthTag.size())) length = *value;
    }
  }
  if (start != 0) loopPoint[handle] = start;
  const int64_t end = int64_t{start} + length;
  if (length != 0 && end <= std::numeric_limits<int32_t>::max()) loopEnd[handle] = static_cast<int32_t>(end);
}

void Game_SoundManager::InitMidi() {
  if (bgmIsMidi.empty()) (void)InitSoundLists();  // always 1
  const int32_t rows = SoundRowCount[kSoundBgm];
  for (int32_t id = 0; id < rows; ++id) {
    const std::string name = ItemText(kSoundBgm, id, kSoundItemFile);
    const std::string path = DataFolderPath + name;
    if (!IsMidiPath(path)) continue;
    if (id >= static_cast<int32_t>(bgmIsMidi.size())) bgmIsMidi.resize(static_cast<size_t>(id) + 1, 0);
    int32_t& flag = bgmIsMidi[static_cast<size_t>(id)];
    const auto image = ReadSoundFile(DataFolderPath, name);
    if (!image) {
      ShowErrorScreen(
          GetLocalizedText(u"MIDI読み込みエラー"),
          FormatMessage(GetLocalizedText(u"[初期化]MIDIファイル Type%d-%d:%s が見つかりません\n"), 1, id, name.c_str()),
          "");
      flag = -1;
      continue;
    }
    flag = 1;
    // A file that the player refuses plays nothing, as a missing one.
    if (MidiAvailable != 0 && !MidiAddSong(*image, id + 1)) flag = -1;
  }
  midiReady = true;
}
