#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// The game's font handles and inline icons: one global record.
///
/// Font handles are cached by slot, edge width, smoothing table and size, so that a size is created once; the whole
/// cache is thrown away after 50 creations, when a face changes and when the icons are loaded again. Slot 0 is the
/// game's main face, slots 1 to 3 are chosen by the text's font-slot marker.
struct Game_TextResources {
  static constexpr int32_t kSlotCount = 5;        // the four faces and the family slot
  static constexpr int32_t kEdgeWidthCount = 10;  // 0 = no edge
  static constexpr int32_t kTableCount = 2;       // smoothing off, on
  static constexpr size_t kFreshEntries = 500;    // sizes held by a vector after a clear
  static constexpr size_t kIconLimit = 10000;     // icon numbers run from 0 to 9999

  /// The vector for (slot, edge width, table) is number (slot x 10 + edge) x 2 + table; entry n holds the font
  /// handle of size n, 0 when not created.
  std::array<std::vector<int32_t>, kSlotCount * kEdgeWidthCount * kTableCount> fontHandles;
  /// Library font types used with the game's smoothing setting: for edge width 0 and for edges of 1 and more.
  std::array<int32_t, 2> fontTypes{0, 0};
  int32_t createdCount = 0;
  std::array<int32_t, 4> slotCharsets{7, 7, 7, 7};
  /// The table used when a caller asks for the game's smoothing.
  int32_t smoothingMode = 0;
  std::string defaultFamily;
  std::vector<std::string> fontNames = std::vector<std::string>(4);

  /// Graph of icon n at index n, 0 where none was loaded; grows to the highest number loaded + 1.
  std::vector<int32_t> iconHandles;
  std::vector<int32_t> iconWidths = std::vector<int32_t>(kIconLimit);
  std::vector<int32_t> iconHeights = std::vector<int32_t>(kIconLimit);
  /// Icons replaced by a later file of the same number; deleted by the next load.
  std::vector<int32_t> displacedIcons;

  /// 100, or 200 when the game renders its text at twice the size.
  int32_t renderPercent = 100;
  /// The code page that text characters are stepped through with: UTF-8.
  int32_t charCodePage = 65001;

  [[nodiscard]] static size_t CacheIndex(int32_t slot, int32_t edge_width, int32_t table) {
    return static_cast<size_t>((slot * kEdgeWidthCount + edge_width) * kTableCount + table);
  }
};

extern Game_TextResources g_TextResources;

/// Smoothing arguments of `GetFontHandle`.
enum FontSmoothing : int32_t { kSmoothingOff = 0, kSmoothingOn = 1, kSmoothingGame = 2 };

/// Chooses the game's faces: the four of the game data and a default family by the game's character set, each
/// tested against the installed fonts; then empties the cache and sets the smoothing from the text option. Run at
/// every pass of the reset loop, after the game data was read and before the icons are loaded.
void SetupFontFamily();

/// Makes sure the cache holds the font for the request and returns it (also readable from `fontHandles`). `slot`
/// 0..3, `edge_width` 0..9, `smoothing` a `FontSmoothing` (any value other than 0 and 1 means the game's setting).
/// A font that cannot be made is retried after a cache clear, then reported once and made from the default family
/// instead; whatever that gives (-1 included) stays cached until the next clear.
[[nodiscard]] int32_t GetFontHandle(int32_t slot, int32_t size, int32_t thickness, int32_t edge_width,
                                    int32_t smoothing);

/// Deletes every font handle (the library re-creates its default font) and empties the cache.
void ClearFontCache();

/// Replaces face `slot` (0..3) by `name`, or with slot 4 the current family; a name that is not installed keeps
/// the game data's face. Records the name and its status (1 installed, -1 not, 0 empty) in the system state and
/// clears the cache. Always true.
[[nodiscard]] bool SetFontName(int32_t slot, const std::string& name);

/// Loads every inline icon ("icon" + three or four digits + ".png" below the basic-data folder) into the icon
/// tables, from the list file "EncodedIconList.xxxxx" when the game has one (archives included), else from the
/// folder on disk. Deletes the previous icons first and clears the font cache. Files that cannot be read are
/// skipped silently.
void LoadIconGraphics();

/// Has the log name the installed face that stands in for a family the system does not have. Before the library
/// starts, so that the default fonts it makes are told of too.
void InstallFontSubstituteNotice();

/// Hands the variable store the font-name writes of scripts and the two window values that scripts read (the
/// message window open, the highlighted choice). Other owned values stay with the reader installed before.
void InstallTextSources();
