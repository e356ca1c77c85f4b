#include "game/picture/screen_mask.h"

#include <algorithm>
#include <cstdint>

#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/foundation/message_lookup.h"
#include "game/picture/graphic_registry.h"
#include "game/shell/settings.h"
#include "library/graphics/mask.h"

namespace {

constexpr int32_t kNoMask = -1;
constexpr int32_t kLeftmostStamp = -9998;  // Keeps a stamp from reading as a recorded fill.
constexpr int32_t kStampModeClear = 0;
constexpr int32_t kStampModeSet = 1;

}  // namespace

void Game_ScreenMask::SetScreenMask(int32_t kind, int32_t a, int32_t b, int32_t c, const std::string& name) {
  if (!recording) return;
  if (kind == kFillKind) {
    operations.clear();
    operationNames.clear();
    operations.push_back({kFillOperation, -1, c});
    operationNames.emplace_back();
  } else if (kind == kStampKind) {
    operations.push_back({a, b, c});
    operationNames.push_back(name);
  }
}

void Game_ScreenMask::ResetScreenMask() {
  for (const auto& [name, handle] : maskHandles) {
    if (handle != kNoMask) (void)ReZev::DeleteMaskHandle(handle);  // A handle already gone is nothing to delete.
  }
  maskHandles.clear();
  if (!exists) return;
  (void)ReZev::PaintMaskScreen(0);  // -1 only without a mask screen.
  SetScreenMask(kFillKind, -1, -1, 0, {});
}

void Game_ScreenMask::MakeScreenIfMissing() {
  if (exists) return;
  (void)ReZev::MakeMaskScreen();  // Without a mask screen the pictures draw unmasked.
  exists = true;
  SetScreenMask(kFillKind, -1, -1, 0, {});
}

void Game_ScreenMask::FillScreenMask(int32_t value) {
  MakeScreenIfMissing();
  (void)ReZev::PaintMaskScreen(value);  // -1 only without a mask screen.
  SetScreenMask(kFillKind, -1, -1, value, {});
}

int32_t Game_ScreenMask::MaskHandle(const std::string& name) {
  if (const auto found = maskHandles.find(name); found != maskHandles.end()) return found->second;
  // A name that leads out of the game folder is refused (and reported) there; an empty one names no file. Either is
  // kept as -1 like a missing file, so that a script stamping it in every frame is told once.
  const bool refused = !name.empty() && !CheckImageName(name, "");
  const int32_t handle = refused || name.empty() ? kNoMask : ReZev::LoadMaskFromFile((DataFolderPath + name).c_str());
  maskHandles.emplace(name, handle);
  if (handle == kNoMask && !refused) {
    ShowErrorScreen(GetLocalizedText(u"■LoadGraphic error:以下のファイルが見つかりません"), name,
                    GetLocalizedText(u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
  }
  return handle;
}

void Game_ScreenMask::Stamp(int32_t screenX, int32_t screenY, int32_t mode, int32_t handle, const std::string& name) {
  if (mode != kStampModeClear && mode != kStampModeSet) return;
  if (handle != kNoMask)
    // -1 for a handle that is not a mask: nothing to stamp.
    (void)ReZev::DrawMaskToMaskScreen(screenX, screenY, handle, mode);
  SetScreenMask(kStampKind, screenX, screenY, mode, name);
}

void Game_ScreenMask::LoadMaskGraphic(int32_t x, int32_t y, int32_t mode, int32_t centre, const std::string& name) {
  MakeScreenIfMissing();
  const int32_t handle = MaskHandle(name);
  const int32_t scale = g_GameSettings.screen_scale;
  // A script may place the stamp anywhere in the int range: the place is scaled in 64 bits and held there.
  int64_t screenX = int64_t{x} * scale;
  int64_t screenY = int64_t{y} * scale;
  if (centre == 1) {
    int width = 0;
    int height = 0;
    // -1 leaves the zeros: no mask, no offset.
    if (handle != kNoMask) (void)ReZev::GetMaskHandleSize(&width, &height, handle);
    screenX -= width / 2;
    screenY -= height / 2;
  }
  Stamp(Saturate(std::max<int64_t>(screenX, kLeftmostStamp)), Saturate(screenY), mode, handle, name);
}

void Game_ScreenMask::RebuildScreenMask() {
  recording = false;
  maskHandles.clear();
  (void)ReZev::ReleaseMaskScreen();  // -1 only before the masks start.
  (void)ReZev::DeleteAllMasks();     // -1 only before the masks start.
  exists = false;
  (void)ReZev::MakeMaskScreen();  // Without a mask screen the pictures draw unmasked.
  exists = true;
  for (size_t i = 0; i < operations.size(); ++i) {
    const std::vector<int32_t>& operation = operations[i];
    if (operation.size() < 3) continue;
    if (operation[0] == kFillOperation) {
      if (!exists) {
        (void)ReZev::MakeMaskScreen();  // Without a mask screen the pictures draw unmasked.
        exists = true;
      }
      (void)ReZev::PaintMaskScreen(operation[2]);  // -1 only without a mask screen.
    } else {
      Stamp(operation[0], operation[1], operation[2], MaskHandle(operationNames[i]), operationNames[i]);
    }
  }
  recording = true;
}
