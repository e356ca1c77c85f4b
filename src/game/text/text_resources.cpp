#include "game/text/text_resources.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "game/data/basic_data.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/text_conversion.h"
#include "game/picture/graphic_registry.h"
#include "game/state/system_state.h"
#include "game/state/variable_ids.h"
#include "game/state/variable_store.h"
#include "game/text/window_requests.h"
#include "library/base/log.h"
#include "library/file/file_handle.h"
#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/graphics/graph.h"
#include "library/graphics/mask.h"
#include "platform/glyphs/glyph_source.h"

Game_TextResources g_TextResources;

namespace {

constexpr int32_t kCharsetOption = 17;
constexpr int32_t kTextOption = 14;
constexpr int32_t kAnyCharset = -1;
constexpr int32_t kFaceCharset = 7;
constexpr int32_t kDefaultFontSize = 10;
constexpr int32_t kDefaultFontThickness = 5;
constexpr int32_t kCreationsBeforeClear = 50;
constexpr int32_t kCacheGlyphCount = 250;
constexpr int32_t kFamilySlot = 4;

// Library font types: plain and edged, each without and with smoothing.
constexpr std::array<int32_t, 2> kPlainTypes{0, 1};
constexpr std::array<int32_t, 2> kSmoothTypes{34, 35};

struct FamilyList {
  std::vector<std::string_view> names;
  std::string_view fallback;  // taken untested when no name of the list is installed
};

/// The family for the game's character-set byte modulo 100; null for 8 and above, which keep the previous one.
[[nodiscard]] const FamilyList* FamilyFor(int32_t charset) {
  static const FamilyList kJapanese{{"Meiryo"}, "MS UI Gothic"};
  static const FamilyList kKorean{{"Malgun Gothic", "Batang", "Gulim"}, "Malgun Gothic"};
  static const FamilyList kTraditional{{"Microsoft JhengHei", "微軟正黑體", "PMingLiu", "新細明體"},
                                       "Microsoft JhengHei"};
  static const FamilyList kSimplified{
      {"Microsoft YaHei", "黑体", "SimHei", "KaiTi", "楷体", "SimSun", "宋体", "SimSun-ExtB", "中易宋体"},
      "Microsoft YaHei"};
  static const FamilyList kWestern{{"Arial", "Segoe UI", "Times New Roman", "MS Serif", "System"}, "Arial"};
  static const FamilyList kWesternNoArial{{"Segoe UI", "Times New Roman", "MS Serif"}, "Arial"};
  if (charset <= 1) return &kJapanese;
  switch (charset) {
    case 2:
      return &kKorean;
    case 3:
      return &kTraditional;
    case 4:
      return &kSimplified;
    case 5:
      return &kWestern;
    case 6:
    case 7:
      return &kWesternNoArial;
    default:
      return nullptr;
  }
}

[[nodiscard]] bool FaceInstalled(const std::string& name, int32_t charset) {
  return ReZev::CheckFontFaceExists(name.c_str(), charset) > 0;
}

[[nodiscard]] std::string ChooseFamily(const FamilyList& list) {
  for (const std::string_view name : list.names) {
    if (FaceInstalled(std::string{name}, kAnyCharset)) return std::string{name};
  }
  return std::string{list.fallback};
}

void ApplyTextOption(Game_TextResources& resources) {
  resources.renderPercent = 100;
  switch (g_BasicGameData.options[kTextOption]) {
    case 0:
      resources.fontTypes = kSmoothTypes;
      resources.smoothingMode = 1;
      break;
    case 1:
      resources.fontTypes = kPlainTypes;
      resources.smoothingMode = 0;
      break;
    case 2:
      resources.fontTypes = kPlainTypes;
      resources.renderPercent = 200;
      break;
    default:
      break;
  }
}

[[nodiscard]] int32_t CreateFont(const Game_TextResources& resources, int32_t slot, int32_t size, int32_t thickness,
                                 int32_t type, int32_t edge_width) {
  return ReZev::CreateFontHandleFromName(resources.fontNames[static_cast<size_t>(slot)].c_str(), size, thickness, type,
                                         resources.slotCharsets[static_cast<size_t>(slot)], edge_width, 0, -1);
}

/// The whole file through the file layer, so that the game's archives are searched too; empty when it cannot be
/// opened.
[[nodiscard]] std::optional<std::string> ReadWholeFile(const std::string& path) {
  const ReZev::HandleValue file = ReZev::OpenFileForRead(path.c_str(), 0);
  if (file == 0) return std::nullopt;
  const int64_t size = std::clamp<int64_t>(ReZev::GetFileSizeByPath(path.c_str()), 0, 0x7FFFFFFF);
  std::string text(static_cast<size_t>(size), '\0');
  const int64_t read = ReZev::ReadFileHandle(text.data(), text.size(), file);
  text.resize(static_cast<size_t>(std::clamp<int64_t>(read, 0, size)));
  (void)ReZev::DeleteMaskHandle(file);  // A handle already gone is nothing to delete.
  return text;
}

struct IconFile {
  std::string name;  // below the data folder
  long number;
};

constexpr std::string_view kIconFolder = "BasicData/";
constexpr std::string_view kIconList = "EncodedIconList.xxxxx";
constexpr size_t kIconPrefixLength = 4;  // "icon"

[[nodiscard]] std::vector<IconFile> IconsFromList(std::string text) {
  std::vector<IconFile> icons;
  text = ReplaceAll(std::move(text), "\r", "");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.size() < kIconPrefixLength) continue;
    // Read as the C library reads a decimal number: blanks and a sign allowed, no digits give 0.
    icons.push_back({std::string{kIconFolder} + line, std::strtol(line.c_str() + kIconPrefixLength, nullptr, 10)});
  }
  return icons;
}

[[nodiscard]] bool MatchesIconPattern(const std::string& file, size_t digits) {
  if (file.size() != kIconPrefixLength + digits + 4) return false;
  std::string lower = file;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.starts_with("icon") && lower.ends_with(".png");
}

[[nodiscard]] std::vector<IconFile> IconsOnDisk() {
  std::vector<IconFile> icons;
  const std::filesystem::path folder = DataFolderPath + std::string{kIconFolder};
  std::error_code error;
  for (const size_t digits : {size_t{3}, size_t{4}}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string file = entry.path().filename().string();
      if (!MatchesIconPattern(file, digits)) continue;
      const std::string number = file.substr(kIconPrefixLength, digits);
      icons.push_back({std::string{kIconFolder} + file, std::strtol(number.c_str(), nullptr, 10)});
    }
  }
  return icons;
}

}  // namespace

void SetupFontFamily() {
  Game_TextResources& resources = g_TextResources;
  for (size_t slot = 0; slot < resources.fontNames.size(); ++slot) {
    resources.fontNames[slot] = g_BasicGameData.font_names[slot];
  }
  // The default-font setters always succeed.
  (void)ReZev::SetDefaultFontSize(kDefaultFontSize);
  (void)ReZev::SetDefaultFontThickness(kDefaultFontThickness);

  // The remainder keeps its sign, so -1 (and -101) choose the Japanese list.
  const int32_t charset = g_BasicGameData.SignedOption(kCharsetOption) % 100;
  if (const FamilyList* list = FamilyFor(charset)) resources.defaultFamily = ChooseFamily(*list);

  resources.charCodePage = 65001;
  g_SystemState.current_font_family = resources.defaultFamily;
  // The default-font setters always succeed.
  (void)ReZev::SetDefaultFontFace(resources.defaultFamily.c_str(), kFaceCharset);
  for (std::string& name : resources.fontNames) {
    if (name.empty()) name = resources.defaultFamily;
  }
  resources.slotCharsets.fill(kFaceCharset);
  ClearFontCache();
  ApplyTextOption(resources);
}

int32_t GetFontHandle(int32_t slot, int32_t size, int32_t thickness, int32_t edge_width, int32_t smoothing) {
  Game_TextResources& resources = g_TextResources;
  // The creation settings always take the value.
  (void)ReZev::SetFontTextureCacheUse(1);
  (void)ReZev::SetFontCacheCapacity(kCacheGlyphCount);

  std::array<int32_t, 2> types = resources.fontTypes;
  int32_t table = resources.smoothingMode;
  if (smoothing == kSmoothingOff) {
    types = kPlainTypes;
    table = 0;
  } else if (smoothing == kSmoothingOn) {
    types = kSmoothTypes;
    table = 1;
  }
  slot = std::clamp(slot, 0, 3);
  edge_width = std::clamp(edge_width, 0, Game_TextResources::kEdgeWidthCount - 1);
  table = std::clamp(table, 0, Game_TextResources::kTableCount - 1);
  size = std::clamp(size, 0, ReZev::kLargestFontSize);  // Larger sizes make the same font, so they share its entry.

  if (resources.createdCount > kCreationsBeforeClear) ClearFontCache();
  std::vector<int32_t>& sizes = resources.fontHandles[Game_TextResources::CacheIndex(slot, edge_width, table)];
  if (sizes.size() < static_cast<size_t>(size) + 1) sizes.resize(static_cast<size_t>(size) + 1, 0);
  int32_t& entry = sizes[static_cast<size_t>(size)];
  if (entry != 0) return entry;

  const int32_t type = edge_width == 0 ? types[0] : types[1];
  int32_t font = CreateFont(resources, slot, size, thickness, type, edge_width);
  if (font <= 0) {
    ClearFontCache();
    font = CreateFont(resources, slot, size, thickness, type, edge_width);
  }
  if (font <= 0) {
    ShowErrorScreen(resources.fontNames[static_cast<size_t>(slot)], "This font was not generable.", "");
    resources.fontNames[static_cast<size_t>(slot)] = resources.defaultFamily;
    font = CreateFont(resources, slot, size, thickness, type, edge_width);
  }
  ++resources.createdCount;
  // The clears above emptied the vectors, so the entry is looked up again.
  std::vector<int32_t>& fresh = resources.fontHandles[Game_TextResources::CacheIndex(slot, edge_width, table)];
  if (fresh.size() < static_cast<size_t>(size) + 1) fresh.resize(static_cast<size_t>(size) + 1, 0);
  fresh[static_cast<size_t>(size)] = font;
  return font;
}

void ClearFontCache() {
  Game_TextResources& resources = g_TextResources;
  // Remaking every font has no failure to report.
  (void)ReZev::ReinitializeFonts();
  resources.createdCount = 0;
  for (auto& sizes : resources.fontHandles) sizes.assign(Game_TextResources::kFreshEntries, 0);
}

bool SetFontName(int32_t slot, const std::string& name) {
  Game_TextResources& resources = g_TextResources;
  if (slot < 0 || slot > kFamilySlot) return true;
  const size_t index = static_cast<size_t>(slot);
  g_SystemState.face_names[index] = name;
  if (!name.empty() && FaceInstalled(name, kFaceCharset)) {
    g_SystemState.font_status[index] = 1;
    if (slot == kFamilySlot) {
      g_SystemState.current_font_family = name;
    } else {
      resources.fontNames[index] = name;
    }
  } else {
    g_SystemState.font_status[index] = name.empty() ? 0 : -1;
    if (slot == kFamilySlot) {
      g_SystemState.current_font_family = resources.defaultFamily;
    } else {
      resources.fontNames[index] = g_BasicGameData.font_names[index];
    }
  }
  ClearFontCache();
  return true;
}

void LoadIconGraphics() {
  Game_TextResources& resources = g_TextResources;
  ClearFontCache();
  for (const int32_t handle : resources.iconHandles) {
    if (handle > 0) (void)ReZev::DeleteGraphHandle(handle);  // A handle already gone is nothing to delete.
  }
  for (const int32_t handle : resources.displacedIcons)
    (void)ReZev::DeleteGraphHandle(handle);  // A handle already gone is nothing to delete.
  resources.iconHandles.clear();
  resources.displacedIcons.clear();
  resources.iconWidths.assign(Game_TextResources::kIconLimit, 0);
  resources.iconHeights.assign(Game_TextResources::kIconLimit, 0);

  const auto list = ReadWholeFile(DataFolderPath + std::string{kIconFolder} + std::string{kIconList});
  const std::vector<IconFile> icons = list ? IconsFromList(*list) : IconsOnDisk();
  for (const IconFile& icon : icons) {
    if (icon.number < 0 || icon.number >= static_cast<long>(Game_TextResources::kIconLimit)) continue;
    const int32_t graph = LoadDivGraphic(1, 1, nullptr, /*quiet=*/true, icon.name);
    if (graph <= 0) continue;
    const size_t number = static_cast<size_t>(icon.number);
    if (resources.iconHandles.size() < number + 1) resources.iconHandles.resize(number + 1, 0);
    // A number named twice keeps the later file; the earlier graph lives on until the next load.
    if (resources.iconHandles[number] > 0) resources.displacedIcons.push_back(resources.iconHandles[number]);
    resources.iconHandles[number] = graph;
    int width = 0;
    int height = 0;
    (void)ReZev::GetGraphDimensions(graph, &width,
                                    &height);  // -1 leaves the zeros: what is not there measures nothing.
    resources.iconWidths[number] = width;
    resources.iconHeights[number] = height;
  }
}

void InstallFontSubstituteNotice() {
  // The system may not have the faces a game names ("Meiryo", "MS UI Gothic"): the text is drawn in an installed
  // face instead, and the log says which, once per name. The log takes the library's 8-bit text, which is UTF-8.
  platform::glyphs::SetSubstituteNotice([](const char* requested, const char* used) {
    const std::string line =
        std::string{"Font \""} + requested + "\" is not installed; \"" + used + "\" is used instead.\n";
    (void)ReZev::LogWriteApiChar(line.c_str());
  });
}

void InstallTextSources() {
  VariableSources& sources = g_VariableStore.sources;
  sources.set_font_name = [](int32_t slot, const std::string& name) { (void)SetFontName(slot, name); };  // always true
  // The two window values; any other owned value goes to whoever served it before.
  sources.read_owned = [previous = std::move(sources.read_owned)](SystemVariable which) -> int32_t {
    if (which == kSysMessageWindowOpen) return messageWindowOpenFlag;
    if (which == kSysCurrentChoice) return currentChoice;
    return previous ? previous(which) : 0;
  };
}
