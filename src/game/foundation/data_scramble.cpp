#include "game/foundation/data_scramble.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "game/foundation/error_screen.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/shell/start_up.h"
#include "library/window/message_box.h"
#include "platform/system/file_rename.h"

namespace {

// Stored data files and saves depend on this exact sequence.
constexpr uint32_t kMultiplier = 214013;
constexpr uint32_t kIncrement = 2531011;
constexpr int kDrawShift = 16;
constexpr uint32_t kDrawMask = 0x7FFF;
constexpr int kScrambleShift = 12;  // A draw's top three bits.

constexpr int kStrides[] = {1, 2, 5};
constexpr int kBrokenFileRenameAttempts = 64;
constexpr int kCheckFailedExitCode = 1;

thread_local uint32_t generator_state = 0;

[[nodiscard]] uint8_t ByteSum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (const uint8_t byte : bytes) sum += byte;
  return static_cast<uint8_t>(sum);
}

void ScramblePass(std::span<uint8_t> range, uint8_t key, size_t stride) {
  SeedScrambleGenerator(key);
  for (size_t i = 0; i < range.size(); i += stride) {
    range[i] ^= static_cast<uint8_t>(DrawScrambleGenerator() >> kScrambleShift);
  }
}

// Sets the damaged file aside under the first free name of "name.broken", "name.brokenx", ...; a file that cannot
// be renamed at all (inside an archive, or on a read-only medium) is left where it is.
void SetBrokenFileAside(std::string_view file_name) {
  const std::string from{file_name};
  std::string to = from + ".broken";
  for (int attempt = 0; attempt < kBrokenFileRenameAttempts; ++attempt, to += 'x') {
    if (platform::RenameWithoutReplacing(from.c_str(), to.c_str())) return;
  }
}

[[noreturn]] void FailCheck(std::string_view file_name) {
  SetBrokenFileAside(file_name);
  std::string message = FormatMessage(
      GetLocalizedText(u"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。"),
      std::string{file_name}.c_str());
  if (ErrorScreenCanShow()) {
    ShowErrorScreen(std::move(message), "", "");
  } else {
    // While the game loads there is no screen to show it on; the player still learns why the game ends.
    message = ShortenErrorPaths({std::move(message), "", ""}, GameFolderPath).line1;
    // A log that cannot be written leaves the message box to tell it.
    (void)AppendErrorLog(message);
    (void)AppendErrorLog("--------------------");
    (void)ReZev::WinMessageBoxW(nullptr, Utf8ToWide(message), GetLocalizedTextW(u"エラー"),
                                ReZev::kMessageBoxOk | ReZev::kMessageBoxIconError);  // A notice has one answer.
  }
  std::exit(kCheckFailedExitCode);
}

}  // namespace

void SeedScrambleGenerator(uint32_t seed) { generator_state = seed; }

int32_t DrawScrambleGenerator() {
  generator_state = generator_state * kMultiplier + kIncrement;
  return static_cast<int32_t>((generator_state >> kDrawShift) & kDrawMask);
}

void ScrambleAndCheckData(std::span<uint8_t> buffer, int64_t start, int64_t end, int32_t key_count,
                          std::span<const uint8_t> keys, int32_t check_mode, uint8_t* check_bytes,
                          std::string_view file_name) {
  const size_t used_keys =
      std::min<size_t>(static_cast<size_t>(std::max(key_count, 0)), std::min<size_t>(keys.size(), 3));
  if (key_count >= 1 && std::all_of(keys.begin(), keys.begin() + used_keys, [](uint8_t key) { return key == 0; })) {
    return;
  }
  const size_t first = static_cast<size_t>(std::clamp<int64_t>(start, 0, static_cast<int64_t>(buffer.size())));
  const size_t last = static_cast<size_t>(std::clamp<int64_t>(end, 0, static_cast<int64_t>(buffer.size())));
  const std::span<uint8_t> range = first < last ? buffer.subspan(first, last - first) : std::span<uint8_t>{};

  if (check_mode < 0) check_bytes[0] = ByteSum(range);
  for (size_t pass = 0; pass < used_keys; ++pass) ScramblePass(range, keys[pass], kStrides[pass]);
  if (check_mode > 0 && ByteSum(range) != check_bytes[0]) FailCheck(file_name);
}
