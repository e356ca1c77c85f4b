#include "game/state/save_snapshot.h"

#include <utility>

#include "game/foundation/globals.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/random.h"
#include "game/picture/graphic_registry.h"
#include "game/script/interpreter_state.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/sound/sound_manager.h"
#include "game/sound/sound_rows.h"
#include "game/state/save_stream.h"
#include "game/text/text_resources.h"

namespace {

// The smallest saved row: a name and two lists, each at least a count.
constexpr size_t kMinRowBytes = 3 * sizeof(int32_t);
// The music and ambience come back with this cross-fade, in ticks.
constexpr int32_t kReplayFade = 20;
// Font slots: 0 to 3 the text faces, 4 the current family.
constexpr int32_t kFontFamilySlot = 4;

void WriteVariableDatabase(SaveStream& out) {
  out.WriteI32(static_cast<int32_t>(g_VariableDatabase.types.size()));
  for (const DatabaseType& type : g_VariableDatabase.types) {
    out.WriteI32(static_cast<int32_t>(type.rows.size()));
    for (const DatabaseRow& row : type.rows) {
      out.WriteText(row.name);
      out.WriteI32List(row.numbers);
      out.WriteTextList(row.strings);
    }
  }
}

[[nodiscard]] std::vector<std::vector<DatabaseRow>> ReadVariableDatabase(SaveStream& in) {
  std::vector<std::vector<DatabaseRow>> types(in.ReadCount(sizeof(int32_t)));
  for (auto& rows : types) {
    rows.resize(in.ReadCount(kMinRowBytes));
    for (DatabaseRow& row : rows) {
      row.name = in.ReadText();
      row.numbers = in.ReadI32List();
      row.strings = in.ReadTextList();
      if (in.read_error) return {};
    }
  }
  return types;
}

// The saved rows replace those of the game's types; types that the game no longer has are dropped, and types
// that the save lacks keep their rows.
void ApplyVariableDatabase(std::vector<std::vector<DatabaseRow>>& saved) {
  const size_t types = std::min(saved.size(), g_VariableDatabase.types.size());
  for (size_t type = 0; type < types; ++type) g_VariableDatabase.types[type].rows = std::move(saved[type]);
  BuildDatabaseNameIndex(g_VariableDatabase);
}

// The saved values replace the live ones; the screen copies and the graphics side's copy function are the running
// game's own.
void ApplySystemState(const Game_SystemState& saved) {
  const ScreenCapture screen_copy = g_SystemState.screen_copy;
  const ScreenCapture map_screen_copy = g_SystemState.map_screen_copy;
  const auto copy_screen = g_SystemState.copy_screen;
  g_SystemState = saved;
  g_SystemState.screen_copy = screen_copy;
  g_SystemState.map_screen_copy = map_screen_copy;
  g_SystemState.copy_screen = copy_screen;
  g_SystemState.event_start_lock = 0;
}

constexpr int32_t kLanguageNotSaved = -1;

void ApplyVariables(Game_VariableStore& saved) {
  VariableSources sources = std::move(g_VariableStore.sources);
  g_VariableStore = std::move(saved);
  g_VariableStore.sources = std::move(sources);
}

// Stops the music and ambience of the game that was running and lets their sounds go, with the effects still
// queued (a duplicate the queue made is deleted with it, or it would outlive its play), before the loaded game's
// state is read.
void StopRunningSound() {
  for (const int32_t kind : {kSoundBgm, kSoundBgs}) {
    const int32_t playing = kind == kSoundBgm ? g_SystemState.current_bgm : g_SystemState.current_bgs;
    g_SoundManager.Play(kind, kNoSound, 0, 0, -1);
    static_cast<void>(g_SoundManager.UnloadDatabaseSound(kind, playing));  // refused when nothing is loaded
  }
  g_SoundManager.EmptyEffectQueue();
}

// Plays the saved track of one channel again, fading in over the stopped channel. A track named by file was played
// from a spare row, which gets the saved file, volume, tempo and item 3 again.
void ReplayChannel(int32_t kind, int32_t id, const std::string& file, int32_t volume, int32_t tempo, int32_t item3) {
  int32_t& current = kind == kSoundBgm ? g_SystemState.current_bgm : g_SystemState.current_bgs;
  current = kNoSound;
  const int32_t own_rows = SoundRowCount[static_cast<size_t>(kind)];
  if (id >= own_rows && id < sound_rows::RowCount(kind) && !file.empty()) {
    // The file is played by name below; a row without a text item only keeps no record of it.
    (void)SetDatabaseString(g_SystemDatabase, sound_rows::TypeOf(kind), id, kSoundItemFile, file);
    sound_rows::SetItemNumber(kind, id, kSoundItemVolume, volume);
    sound_rows::SetItemNumber(kind, id, kSoundItemTempo, tempo);
    sound_rows::SetItemNumber(kind, id, kSoundItemLoop, item3);
    g_SoundManager.PlayFile(kind, id, file);
    // The row plays the cached copy of the file (0 when it did not load).
    auto& cache = SoundFileCache()[sound_rows::CacheOf(kind)];
    const auto cached = cache.find(DataFolderPath + file);
    g_SoundManager.handles[static_cast<size_t>(kind)][id] = cached == cache.end() ? 0 : cached->second;
  }
  g_SoundManager.Play(kind, id < 0 ? kNoSound : id, kReplayFade, 0, -1);
}

[[nodiscard]] bool ReplaySound(const Game_SystemState& saved) {
  ReplayChannel(kSoundBgm, saved.current_bgm, saved.current_bgm_file, saved.bgm_volume, saved.bgm_tempo,
                saved.bgm_item3);
  ReplayChannel(kSoundBgs, saved.current_bgs, saved.current_bgs_file, saved.bgs_volume, saved.bgs_tempo,
                saved.bgs_item3);
  return true;
}

// Every face slot and the family take the saved name again; an empty one goes back to the game data's face.
[[nodiscard]] bool RestoreFonts(const Game_SystemState& saved) {
  for (int32_t slot = 0; slot <= kFontFamilySlot; ++slot)
    (void)SetFontName(slot, saved.face_names[static_cast<size_t>(slot)]);  // always true
  return true;
}

// Reads one section of the snapshot's body again, into a live object.
template <class Reader>
[[nodiscard]] bool ReadSectionAgain(const Game_SaveSnapshot& snapshot, size_t offset, Reader read) {
  g_SaveStream.BeginRead(snapshot.body, snapshot.version, snapshot.utf8);
  g_SaveStream.position = offset;
  return read() && !g_SaveStream.read_error;
}

}  // namespace

void WriteSaveBody() {
  SaveStream& out = g_SaveStream;
  // Writing the sections cannot fail: a picture text too long for its field is cut, and the save manager refuses
  // such a save before it writes it.
  (void)g_MapState.Save();
  (void)g_Player.Save(out);
  out.WriteI16(static_cast<int16_t>(g_PictureList.pictures.size()));
  for (const Game_PictureSlot& picture : g_PictureList.pictures) (void)picture.Save();
  g_VariableStore.Write(out);
  WriteVariableDatabase(out);
  g_SystemState.Write(out);
  out.WriteI32(g_GameSettings.message_language);
  out.WriteU32(GetRandomValue(kRandomRead, 0));
}

size_t Game_SaveSnapshot::Parse(std::vector<std::byte> plain_body, int16_t file_version, bool texts_are_utf8) {
  version = file_version;
  utf8 = texts_are_utf8;
  body = std::move(plain_body);
  SaveStream& in = g_SaveStream;
  in.BeginRead(body, version, utf8);

  // The map section marks in the scene flags whether the frame loop must read the layers from the map file; that
  // is the live game's business, which parsing leaves alone.
  const uint8_t layers_from_file = g_SceneFlags.layers_from_file;
  map_offset = in.position;
  bool whole = map.Load(false);
  g_SceneFlags.layers_from_file = layers_from_file;
  player_offset = in.position;
  whole = whole && !in.read_error && player.Load(in);
  pictures_offset = in.position;
  whole = whole && !in.read_error && pictures.Load(false);
  whole = whole && !in.read_error && variables.Read(in);
  if (whole && !in.read_error) variable_database = ReadVariableDatabase(in);
  whole = whole && !in.read_error && system.Read(in);
  language = in.ReadI32();
  random_state = in.ReadU32();
  if (!whole || in.read_error) return 0;
  return in.position;
}

SaveRestoreReport ApplySaveSnapshot(Game_SaveSnapshot& snapshot) {
  SaveRestoreReport report;
  // No command of the game that was running goes on in the loaded one.
  CurrentInterpreter = nullptr;
  StopRunningSound();
  ApplyVariables(snapshot.variables);
  ApplyVariableDatabase(snapshot.variable_database);
  ApplySystemState(snapshot.system);
  // A save made before the language was kept holds -1: the language stays as it is.
  if (snapshot.language != kLanguageNotSaved) SetMessageLanguage(snapshot.language > 0 ? 1 : 0);
  (void)GetRandomValue(kRandomSet, static_cast<int32_t>(snapshot.random_state));  // Setting the state draws nothing.

  // The running game's map, sprites and scroll layers go with their graphics; the loaded one loads its own.
  (void)DeleteAllGraphic();  // always true
  // Nor do its events and parallel common events: the map state is reset before the saved one is read in.
  g_MapState.Reset();
  report.map = ReadSectionAgain(snapshot, snapshot.map_offset, [] { return g_MapState.Load(true); });
  // A save made without its cells marks that the layers come from the map's file, which are read again here.
  if (report.map && g_SceneFlags.layers_from_file != 0) g_MapState.LoadTileLayers(g_MapState.mapId);
  report.player = ReadSectionAgain(snapshot, snapshot.player_offset, [] { return g_Player.Load(g_SaveStream); });
  g_PictureList.Clear(true);
  report.pictures = ReadSectionAgain(snapshot, snapshot.pictures_offset, [] { return g_PictureList.Load(true); });
  // A loaded game starts unlocked, whatever the map's set-up did meanwhile.
  g_SystemState.event_start_lock = 0;

  report.sound = ReplaySound(snapshot.system);
  report.fonts = RestoreFonts(snapshot.system);
  LoadIconGraphics();
  report.icons = true;
  return report;
}
