/*
 * Finds out how the game's data is stored and words the message when it cannot be used. The probe
 * takes the optional descriptor first, as it may replace the extension that the later searches
 * rely on, then looks for one archive beside the data folder, and only then into the folder. It
 * stops at the first finding that settles the answer. Each failing exit leaves the path at fault
 * in the result, from which DataProbeMessage builds its text.
 */
#include "game/shell/data_probe.h"

#include <array>
#include <optional>

#include "game/data/archive_descriptor.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "library/archive/archive_format.h"
#include "platform/system/file.h"

namespace {

enum class ArchiveKind { kUnreadable, kPlain, kKeyed };

// A file that cannot be opened, is shorter than a header or has a header that does not parse
// counts as unreadable. The file is closed before the header is judged, so no path leaks the
// handle.
[[nodiscard]] ArchiveKind ReadArchiveKind(const std::string& path) {
  const int file = platform::OpenFileForRead(path);
  if (file < 0) return ArchiveKind::kUnreadable;
  std::array<uint8_t, ReZev::kArchiveHeaderSize> head{};
  const int64_t read = platform::ReadFile(file, head.data(), head.size());
  (void)platform::CloseFile(file);  // Read only: nothing is lost when its close fails.
  ReZev::ArchiveHeader header{};
  if (read != static_cast<int64_t>(head.size()) || !ReZev::ParseArchiveHeader(head, header)) {
    return ArchiveKind::kUnreadable;
  }
  // The flag is a negative one: set means plain, clear means keyed.
  return (header.flags & ReZev::kArchiveFlagNotEncrypted) ? ArchiveKind::kPlain : ArchiveKind::kKeyed;
}

// `path` must end in "/": without it the pattern would be "Data*", which asks for names beginning
// with "Data" rather than for the folder's contents.
[[nodiscard]] bool IsFolder(const std::string& path) {
  const auto found = platform::FindFiles(path + "*");
  return !found.empty();
}

[[nodiscard]] std::string WithoutSlash(std::string path) {
  while (path.ends_with('/')) path.pop_back();
  return path;
}

}  // namespace

DataProbeResult ProbeGameData(const std::string& game_folder, const std::string& data_folder) {
  DataProbeResult result;
  const std::string descriptor_path = game_folder + kArchiveDescriptorName;
  // The descriptor is optional; without one the default extension and empty key stay. One that
  // exists but does not load ends the probe.
  if (platform::ResolveExistingPath(descriptor_path)) {
    ArchiveDescriptor descriptor;
    if (!LoadArchiveDescriptor(descriptor, descriptor_path)) {
      result.storage = DataStorage::kDamaged;
      result.subject = descriptor_path;
      return result;
    }
    result.extension = descriptor.extension;
    result.key = descriptor.key;
  }

  const std::string folder = game_folder + data_folder;
  // "Game/Data/" gives "Game/Data.zolt" with the default extension; with the slash left on, the
  // name would point inside the folder.
  const std::string archive = WithoutSlash(folder) + result.extension;
  // An archive settles the answer even when the folder exists too, and even when the archive is
  // damaged.
  if (platform::ResolveExistingPath(archive)) {
    const ArchiveKind kind = ReadArchiveKind(archive);
    result.subject = archive;
    result.storage = kind == ArchiveKind::kUnreadable ? DataStorage::kDamaged : DataStorage::kArchive;
    result.keyed = kind == ArchiveKind::kKeyed;
    return result;
  }
  // The storage is still kMissing from the result's default, so only the path is filled in.
  if (!platform::ResolveExistingPath(folder) || !IsFolder(folder)) {
    result.subject = folder;
    return result;
  }

  // One archive per sub-folder: all of one kind, since the library reads them all with one key.
  result.storage = DataStorage::kFolder;
  std::optional<ArchiveKind> first_kind;
  for (const auto& entry : platform::FindFiles(folder + "*" + result.extension)) {
    // A sub-folder whose name happens to end in the extension is no archive.
    if (entry.directory) continue;
    const std::string path = folder + entry.name;
    const ArchiveKind kind = ReadArchiveKind(path);
    if (kind == ArchiveKind::kUnreadable) {
      result.storage = DataStorage::kDamaged;
      result.subject = path;
      return result;
    }
    // The first archive sets the kind that the others must match. With no archives at all the
    // result stays a good kFolder, not keyed and without a subject.
    if (!first_kind) {
      first_kind = kind;
      result.subject = path;
      result.keyed = kind == ArchiveKind::kKeyed;
    } else if (kind != *first_kind) {
      result.storage = DataStorage::kMixedKinds;
      result.other_subject = path;
      return result;
    }
  }
  return result;
}

std::string DataProbeMessage(const DataProbeResult& result) {
  switch (result.storage) {
    case DataStorage::kFolder:
    case DataStorage::kArchive:
      return {};
    case DataStorage::kMissing:
      return FormatMessage(
          GetLocalizedText(u"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s"),
          result.subject.c_str());
    case DataStorage::kDamaged:
      return FormatMessage(
          GetLocalizedText(u"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと"
                           u"認識できませんでした。起動を中止します。\r\n\r\n %s"),
          result.subject.c_str());
    case DataStorage::kMixedKinds:
      return FormatMessage(
          GetLocalizedText(u"以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければデ"
                           u"ータを読み込むことはできません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s"),
          result.subject.c_str(), result.other_subject.c_str());
  }
  // Reached only by a value outside the enum, as every case above returns.
  return {};
}
