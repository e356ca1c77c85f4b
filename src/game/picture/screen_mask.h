#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// The game's side of the library's one mask screen, through which pictures with `useMask` draw. It makes the mask
/// screen on first use, loads each mask image once, stamps and fills, and records every fill and stamp so that the
/// mask can be made again exactly after the graphics were recreated.
///
/// Once a fill was recorded, `operations` holds that fill followed by the stamps made since: every fill clears both
/// lists first.
class Game_ScreenMask {
 public:
  /// A recorded fill: (kFillOperation, -1, fill value); a stamp is (x, y, stamp mode) in screen pixels, scaled.
  static constexpr int32_t kFillOperation = -9999;
  static constexpr int32_t kFillKind = -1;
  static constexpr int32_t kStampKind = 1;

  bool exists = false;  // The mask screen has been made.
  /// Mask file name as the script gave it -> mask handle; -1 when loading failed (kept, so it is reported once).
  std::map<std::string, int32_t> maskHandles;
  std::vector<std::vector<int32_t>> operations;
  std::vector<std::string> operationNames;  // Parallel to `operations`: a stamp's file, empty for a fill.
  bool recording = true;                    // Off while the mask is being rebuilt.

  /// Records an operation (nothing while not recording): kind -1 a fill of `c`, which first forgets every earlier
  /// operation; kind 1 a stamp of `name` at (a, b) with mode `c`; other kinds nothing. The mask screen is untouched.
  void SetScreenMask(int32_t kind, int32_t a, int32_t b, int32_t c, const std::string& name);
  /// Deletes every mask handle and, when the mask screen exists, fills it with 0 and records that fill.
  void ResetScreenMask();
  /// Fills the whole mask screen with 0 or 1 (making it first when needed) and records the fill.
  void FillScreenMask(int32_t value);
  /// Stamps the mask image `name` (below the data folder) at (x, y) game pixels, centred on that point when
  /// `centre` is 1, with mode 0 or 1; other modes load the image but stamp and record nothing. A file that cannot
  /// be loaded is reported on the error screen once and stamps nothing afterwards.
  void LoadMaskGraphic(int32_t x, int32_t y, int32_t mode, int32_t centre, const std::string& name);
  /// Makes the mask screen again and replays the recorded operations, each stamp at the very position it was
  /// stamped at (even when the screen scale changed since). The old mask handles are forgotten, not deleted: they
  /// went with the graphics that are being recreated.
  void RebuildScreenMask();

 private:
  void MakeScreenIfMissing();
  /// Loads `name` once; the handle, or -1.
  [[nodiscard]] int32_t MaskHandle(const std::string& name);
  void Stamp(int32_t screenX, int32_t screenY, int32_t mode, int32_t handle, const std::string& name);
};
