#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/state/save_snapshot.h"

/// The save file: a 20-byte header that is never scrambled, then the body.
///
/// | offset | size | meaning |
/// | 0 | 5 | "ZSAVE" |
/// | 5 | 1 | text code: 1 UTF-8, 0 the game charset's code page |
/// | 6 | 2 | save format version (i16) |
/// | 8 | 3 | key bytes |
/// | 11 | 1 | check byte: 8-bit sum of the plain body |
/// | 12 | 4 | the game's mark (u32), from its title |
/// | 16 | 4 | filler |
namespace save_file {
inline constexpr size_t kHeaderSize = 20;
inline constexpr std::array<char, 5> kSignature{'Z', 'S', 'A', 'V', 'E'};
inline constexpr size_t kTextCodeOffset = 5;
inline constexpr size_t kVersionOffset = 6;
inline constexpr size_t kKeyOffset = 8;
inline constexpr size_t kCheckOffset = 11;
inline constexpr size_t kGameMarkOffset = 12;
inline constexpr size_t kFillerOffset = 16;
/// The temporary file is written in pieces of this size.
inline constexpr size_t kWriteChunk = 16 * 1024;
}  // namespace save_file

/// The mark that tells one game's saves from another's: the 32-bit FNV-1a hash of the game's title.
[[nodiscard]] uint32_t GameSaveMark(std::string_view title);

/// How a save or a load ended.
enum class SaveResult : int32_t {
  kDone,
  kMissing,      // no such save
  kCannotWrite,  // the temporary file could not be made, or not put in the save's place
  kNoRoom,       // a write or the flush failed, as on a full disk
  kTooLarge,     // a picture's text or the picture count does not fit the save's 16-bit fields
  kBroken,       // damaged or cut short: set aside as ".broken"
  kAnotherGame,  // of another game or of a newer version: set aside as ".anotherGame"
};

/// The steps of writing a save, which a write hook is told of.
enum class SaveWriteStep : int32_t {
  kCreated,  // the temporary file exists, empty
  kWrite,    // a piece is about to be written at the given offset
  kSynced,   // every byte is on the disk, under the temporary name
  kReplaced  // the save has its name
};

/// Saves and loads games. One global instance, `g_SaveManager`. Main thread only.
///
/// A save is built in memory (a measuring pass, then a writing pass over the same writers), scrambled, written to
/// "NAME.tmp" beside the save, flushed to the disk, and then renamed over the save in one step: a crash or a full
/// disk at any point leaves the old save as it was, or the whole new one.
class Game_SaveManager {
 public:
  /// "Save/SaveData" and the slot number in at least two digits, then ".sav".
  [[nodiscard]] static std::string SlotPath(int32_t slot);

  /// Told of every step of a save before it is taken; false makes that step fail as a full disk does. Tests
  /// stop a save with it at chosen points.
  std::function<bool(SaveWriteStep, size_t offset)> write_hook;
  /// What the last load could restore.
  SaveRestoreReport last_restore;

  /// Saves the running game to `path` (relative to the current folder, its folders made as needed). A failure is
  /// reported on the error screen and the old save, if any, stays as it was.
  [[nodiscard]] SaveResult SaveGame(const std::string& path);
  /// Loads `path` into the running game. A damaged file is refused and set aside before anything changes.
  [[nodiscard]] SaveResult LoadGame(const std::string& path);
  /// Reads and checks `path` and parses it into `snapshot`; the running game does not change.
  [[nodiscard]] SaveResult ReadSnapshot(const std::string& path, Game_SaveSnapshot& snapshot);

  /// A script's load: the file is read and checked at once, and the game it holds replaces the running one
  /// between two frames, when no script runs (`ApplyPendingLoad`). A failure is reported now and nothing changes.
  [[nodiscard]] SaveResult RequestLoad(const std::string& path);
  [[nodiscard]] bool LoadPending() const { return pending_load_ != nullptr; }
  /// Applies the requested load, if any; true when a game was loaded.
  [[nodiscard]] bool ApplyPendingLoad();

  /// The whole save file of the running game, scrambled; empty when a field does not fit.
  [[nodiscard]] std::vector<std::byte> BuildSaveImage();

 private:
  std::unique_ptr<Game_SaveSnapshot> pending_load_;

  [[nodiscard]] bool WriteFileReplacing(const std::string& path, const std::vector<std::byte>& image,
                                        SaveResult& result);
};
