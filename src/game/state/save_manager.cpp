/*
 * Turns the running game into a save file and back. Saving builds the whole image in memory first
 * and only then touches the disk, so a refused build leaves no file behind. Both ways of loading
 * share one reader, which checks the header, unscrambles and parses into a snapshot without
 * changing the running game. One applies that snapshot at once, the other keeps it until the
 * pending load is applied. The body passes through the global save stream in both directions, so a
 * save and a load must not overlap.
 */
#include "game/state/save_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "game/data/basic_data.h"
#include "game/foundation/data_scramble.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/file_helpers.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/picture/picture_list.h"
#include "game/state/save_stream.h"
#include "platform/system/clock.h"
#include "platform/system/current_directory.h"
#include "platform/system/file.h"
#include "platform/system/file_commit.h"
#include "platform/system/file_rename.h"

namespace {

using namespace save_file;

constexpr char kSlotBase[] = "Save/SaveData";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr char kBrokenSuffix[] = ".broken";
constexpr char kAnotherGameSuffix[] = ".anotherGame";
constexpr uint8_t kTextCodeUtf8 = 1;
constexpr int kSetAsideAttempts = 64;
constexpr uint32_t kFnvOffset = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

[[nodiscard]] std::span<uint8_t> Bytes(std::vector<std::byte>& image) {
  return {reinterpret_cast<uint8_t*>(image.data()), image.size()};
}

// The sum wraps at 256, so bytes 200 and 100 give 44.
[[nodiscard]] uint8_t ByteSum(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (const uint8_t byte : bytes) sum = static_cast<uint8_t>(sum + byte);
  return sum;
}

// Moves a save that cannot be loaded out of the way under the first free name of "name.SUFFIX", "name.SUFFIXx",
// ...; a file that cannot be renamed stays where it is.
void SetAside(const std::string& path, const char* suffix) {
  const auto found = platform::ResolveExistingPath(path);
  if (!found) return;
  std::string to = *found + suffix;
  // The first try has the bare suffix and each later one an x more, up to 63. Any failed rename
  // counts as a taken name, so the loop ends after 64 tries at the latest.
  for (int attempt = 0; attempt < kSetAsideAttempts; ++attempt, to += 'x') {
    if (platform::RenameWithoutReplacing(found->c_str(), to.c_str())) return;
  }
}

void ReportSaveError(const char16_t* line1, const char16_t* line2, const std::string& path) {
  ShowErrorScreen(GetLocalizedText(u"【セーブエラー】"), GetLocalizedText(line1),
                  line2 ? std::string{GetLocalizedText(line2)} + "\n" + path : path);
}

// Gives nothing when the file cannot be opened, measured or read in full. An empty file gives an
// empty vector instead, which the caller treats as broken and not as missing.
[[nodiscard]] std::optional<std::vector<std::byte>> ReadWholeFile(const std::string& path) {
  const int file = platform::OpenFileForRead(path);
  if (file < 0) return std::nullopt;
  const int64_t size = platform::GetFileSize(file);
  std::vector<std::byte> bytes(size > 0 ? static_cast<size_t>(size) : 0);
  const int64_t got = bytes.empty() ? 0 : platform::ReadFile(file, bytes.data(), bytes.size());
  (void)platform::CloseFile(file);  // Read only: nothing is lost when its close fails.
  if (size < 0 || got != size) return std::nullopt;
  return bytes;
}

}  // namespace

uint32_t GameSaveMark(std::string_view title) {
  uint32_t hash = kFnvOffset;
  // The cast matters where char is signed: a UTF-8 byte from 0x80 up would otherwise be
  // sign-extended and change the upper hash bits, giving another mark for the same title.
  for (const char c : title) hash = (hash ^ static_cast<uint8_t>(c)) * kFnvPrime;
  return hash;
}

std::string Game_SaveManager::SlotPath(int32_t slot) {
  char number[16];
  // Slot 3 gives "Save/SaveData03.sav" and slot 120 gives "Save/SaveData120.sav".
  std::snprintf(number, sizeof number, "%.2i", slot);
  return std::string{kSlotBase} + number + ".sav";
}

std::vector<std::byte> Game_SaveManager::BuildSaveImage() {
  // Must come before the passes, because the body writers cut a picture text that is too long and
  // report nothing.
  if (!PictureSectionFits(g_PictureList)) return {};
  SaveStream& stream = g_SaveStream;
  stream.BeginCountPass();
  WriteSaveBody();
  const size_t measured = stream.position;
  stream.BeginWritePass();
  WriteSaveBody();
  // The image is sized and copied by the measured length, so a second pass of another length would
  // leave a body that is cut short or padded.
  if (stream.position != measured) return {};

  std::vector<std::byte> image(kHeaderSize + measured);
  std::memcpy(image.data(), kSignature.data(), kSignature.size());
  image[kTextCodeOffset] = std::byte{kTextCodeUtf8};
  const int16_t version = kSaveFormatVersion;
  std::memcpy(&image[kVersionOffset], &version, sizeof version);
  const uint32_t mark = GameSaveMark(g_BasicGameData.strings[0]);
  std::memcpy(&image[kGameMarkOffset], &mark, sizeof mark);
  std::memcpy(&image[kHeaderSize], stream.buffer.data(), measured);

  // Keys from the clock; all three zero would leave the body plain and unchecked.
  SeedScrambleGenerator(static_cast<uint32_t>(platform::MonotonicMilliseconds()));
  std::array<uint8_t, 3> keys{};
  for (uint8_t& key : keys) key = static_cast<uint8_t>(DrawScrambleGenerator());
  if (keys == std::array<uint8_t, 3>{}) keys[0] = 1;
  std::memcpy(&image[kKeyOffset], keys.data(), keys.size());
  auto bytes = Bytes(image);
  // The range starts after the header, so that a load can read the version, the mark and the keys
  // before it unscrambles anything.
  ScrambleAndCheckData(bytes, static_cast<int64_t>(kHeaderSize), static_cast<int64_t>(image.size()), 3, keys,
                       kCheckStore, &bytes[kCheckOffset], "");
  for (size_t i = kFillerOffset; i < kHeaderSize; ++i) image[i] = static_cast<std::byte>(DrawScrambleGenerator());
  return image;
}

bool Game_SaveManager::WriteFileReplacing(const std::string& path, const std::vector<std::byte>& image,
                                          SaveResult& result) {
  const std::string temporary = path + kTemporarySuffix;
  const auto step = [&](SaveWriteStep what, size_t offset) { return !write_hook || write_hook(what, offset); };
  const int file = platform::CreateFileForWrite(temporary);
  // The hook is asked only when the file was made. A refusal here counts as a full disk, a file
  // that could not be made as no access.
  if (file < 0 || !step(SaveWriteStep::kCreated, 0)) {
    if (file >= 0) (void)platform::CloseFile(file);  // The save failed already and says so.
    (void)platform::DeleteFile(temporary);           // A leftover is made anew by the next save.
    result = file < 0 ? SaveResult::kCannotWrite : SaveResult::kNoRoom;
    return false;
  }
  bool written = true;
  // An image of 40000 bytes goes out in pieces at 0, 16384 and 32768, the last one 7232 bytes
  // long. A short write ends the loop.
  for (size_t offset = 0; written && offset < image.size(); offset += kWriteChunk) {
    const size_t count = std::min(kWriteChunk, image.size() - offset);
    written = step(SaveWriteStep::kWrite, offset) &&
              platform::WriteFile(file, image.data() + offset, count) == static_cast<int64_t>(count);
  }
  // The flush comes before the rename; otherwise the new name could reach the disk ahead of the
  // bytes it stands for.
  written = written && platform::SyncFile(file);
  // The close stands first in the condition so that it runs after a failed write too. The other
  // way round, the file would stay open.
  written = platform::CloseFile(file) && written;
  if (!written || !step(SaveWriteStep::kSynced, image.size())) {
    (void)platform::DeleteFile(temporary);  // As above.
    result = SaveResult::kNoRoom;
    return false;
  }
  if (!platform::ReplaceFile(temporary, path)) {
    (void)platform::DeleteFile(temporary);  // As above.
    result = SaveResult::kCannotWrite;
    return false;
  }
  // The answer is ignored, since the save is already in place and can no longer fail.
  step(SaveWriteStep::kReplaced, image.size());
  result = SaveResult::kDone;
  return true;
}

SaveResult Game_SaveManager::SaveGame(const std::string& path) {
  const std::vector<std::byte> image = BuildSaveImage();
  // A built image has at least its 20 header bytes, so an empty one always means that the build
  // refused.
  if (image.empty()) {
    ReportSaveError(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください", nullptr,
                    path);
    return SaveResult::kTooLarge;
  }
  // The save path is relative to the current folder, which the game keeps at the game folder.
  const std::string here = platform::CurrentDirectory();
  (void)CreateFoldersForFile(path, here.ends_with('/') ? here : here + "/");  // The path is written whole.
  SaveResult result = SaveResult::kDone;
  // The result of making the folders is not looked at: where they are missing, the temporary file
  // cannot be made and the save ends as kCannotWrite.
  if (WriteFileReplacing(path, image, result)) return result;
  if (result == SaveResult::kNoRoom) {
    ReportSaveError(u"セーブ処理エラー：ハードディスク容量が足りませんでした",
                    u"不要なデータを削除して、ファイル容量を増やしてください", path);
  } else {
    ReportSaveError(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください", nullptr,
                    path);
  }
  return result;
}

SaveResult Game_SaveManager::ReadSnapshot(const std::string& path, Game_SaveSnapshot& snapshot) {
  auto file = ReadWholeFile(path);
  if (!file) return SaveResult::kMissing;
  std::vector<std::byte>& image = *file;
  const auto broken = [&] {
    SetAside(path, kBrokenSuffix);
    ReportSaveError(u"セーブデータが破損しています、.brokenファイルに置き換えました", nullptr, path);
    return SaveResult::kBroken;
  };
  // The size is tested first, as the header reads below rely on all 20 bytes being there.
  if (image.size() < kHeaderSize || std::memcmp(image.data(), kSignature.data(), kSignature.size()) != 0) {
    return broken();
  }
  int16_t version = 0;
  uint32_t mark = 0;
  std::memcpy(&version, &image[kVersionOffset], sizeof version);
  std::memcpy(&mark, &image[kGameMarkOffset], sizeof mark);
  // A newer version is told apart before the body is parsed, because its layout may be unknown
  // here. The file is not called damaged, only renamed.
  if (version > kSaveFormatVersion) {
    SetAside(path, kAnotherGameSuffix);
    ShowErrorScreen(GetLocalizedText(u"【セーブエラー】"),
                    GetLocalizedText(u"新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込め"
                                     u"ないためセーブファイル名を変更します。"),
                    path);
    return SaveResult::kAnotherGame;
  }
  if (mark != GameSaveMark(g_BasicGameData.strings[0])) {
    SetAside(path, kAnotherGameSuffix);
    ShowErrorScreen(
        GetLocalizedText(u"【セーブエラー】"),
        FormatMessage(
            GetLocalizedText(u"異なるゲーム「%s」のセーブデータをロードしようとしました。セーブファイル名を変更します"),
            path.c_str()),
        "");
    return SaveResult::kAnotherGame;
  }
  // Tested after the mark, so a file of another game with version 0 is still set aside as that
  // game's.
  if (version <= 0) return broken();

  auto bytes = Bytes(image);
  std::array<uint8_t, 3> keys{};
  std::memcpy(keys.data(), &bytes[kKeyOffset], keys.size());
  // Three zero keys mean a plain body, for which the check byte is not compared.
  const bool scrambled = keys != std::array<uint8_t, 3>{};
  // Works in place on the image through the view. The check is left out here because the length to
  // sum is known only after parsing.
  ScrambleAndCheckData(bytes, static_cast<int64_t>(kHeaderSize), static_cast<int64_t>(bytes.size()), 3, keys,
                       kCheckNone, nullptr, path);
  const bool utf8 = bytes[kTextCodeOffset] == kTextCodeUtf8;
  // Parsing takes this copy over, while the image stays behind for the sum below.
  std::vector<std::byte> body(image.begin() + kHeaderSize, image.end());
  const size_t parsed = snapshot.Parse(std::move(body), version, utf8);
  // The snapshot may be partly filled by now, so it must not be applied after any result but
  // kDone.
  if (parsed == 0) return broken();
  // The check byte covers the bytes that the sections took.
  if (scrambled && ByteSum(bytes.subspan(kHeaderSize, parsed)) != bytes[kCheckOffset]) return broken();
  return SaveResult::kDone;
}

SaveResult Game_SaveManager::LoadGame(const std::string& path) {
  Game_SaveSnapshot snapshot;
  const SaveResult result = ReadSnapshot(path, snapshot);
  if (result != SaveResult::kDone) return result;
  // Reached only after a full check, so a refused file leaves the previous report standing as
  // well. Applying moves data out of the snapshot, which therefore serves once.
  last_restore = ApplySaveSnapshot(snapshot);
  return SaveResult::kDone;
}

SaveResult Game_SaveManager::RequestLoad(const std::string& path) {
  auto snapshot = std::make_unique<Game_SaveSnapshot>();
  const SaveResult result = ReadSnapshot(path, *snapshot);
  // A later successful request replaces a waiting one; a failed request leaves the waiting one in
  // place.
  if (result == SaveResult::kDone) pending_load_ = std::move(snapshot);
  return result;
}

bool Game_SaveManager::ApplyPendingLoad() {
  if (!pending_load_) return false;
  // Taken out of the member first, so no load is pending any more while this one is applied, and a
  // request made meanwhile would not be lost.
  const std::unique_ptr<Game_SaveSnapshot> snapshot = std::move(pending_load_);
  last_restore = ApplySaveSnapshot(*snapshot);
  // True means that a snapshot was applied, not that every part came back; the report tells which
  // parts did.
  return true;
}
