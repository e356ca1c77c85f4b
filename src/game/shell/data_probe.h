#pragma once

#include <string>

/// How the game's data is stored, as the probe found it before the library starts.
enum class DataStorage {
  kMissing,     // neither the data folder nor its archive exists
  kFolder,      // plain files (possibly with one archive per sub-folder inside)
  kArchive,     // one archive named after the data folder, beside it
  kDamaged,     // an archive whose header is not one we read
  kMixedKinds,  // archives of one game disagree on whether they are keyed
};

struct DataProbeResult {
  DataStorage storage = DataStorage::kMissing;
  /// The archive extension and key to give the library; the descriptor beside the program sets them.
  std::string extension = ".zolt";
  std::string key;
  bool keyed = false;
  /// The file or folder that the message about a failed probe names (one or two of them).
  std::string subject;
  std::string other_subject;
};

/// Looks at `game_folder` (ending in "/") for the data folder `data_folder` ("Data/"): the archive descriptor
/// beside the program, then an archive named after the data folder, then the folder itself with any archives of
/// its sub-folders. Reads only the first bytes of each archive found.
[[nodiscard]] DataProbeResult ProbeGameData(const std::string& game_folder, const std::string& data_folder);

/// The message for a failed probe, in the message language, naming the file or folder; empty for a good one.
[[nodiscard]] std::string DataProbeMessage(const DataProbeResult& result);
