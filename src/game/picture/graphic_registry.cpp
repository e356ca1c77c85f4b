#include "game/picture/graphic_registry.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/path_check.h"
#include "game/shell/start_up.h"
#include "library/file/file_handle.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/mask.h"

GraphicRegistry g_GraphicRegistry;

const std::vector<int32_t>* GraphicRegistry::Find(const std::string& name) const {
  const auto found = nameToIndex.find(name);
  if (found == nameToIndex.end()) return nullptr;
  return &handleLists[static_cast<size_t>(found->second)];
}

const std::vector<int32_t>* GraphicRegistry::At(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= handleLists.size()) return nullptr;
  return &handleLists[static_cast<size_t>(index)];
}

namespace {

constexpr int32_t kNoHandle = -1;
constexpr int32_t kReloadPixels = 0;
constexpr int32_t kRecreateHandles = 1;

[[nodiscard]] std::string FullPath(const std::string& name) { return DataFolderPath + name; }

/// The whole file, read through the file layer so that archives are searched too; nothing when it cannot be
/// opened. A file that opens but reads short keeps what was read: the decoder then refuses it.
[[nodiscard]] std::optional<std::vector<std::byte>> ReadFileImage(const std::string& path) {
  const ReZev::HandleValue file = ReZev::OpenFileForRead(path.c_str(), 0);
  if (file == 0) return std::nullopt;
  // A size that cannot be taken after the open succeeded reads as an empty file, never as 4 GB.
  const int64_t size = std::max<int64_t>(ReZev::GetFileSizeByPath(path.c_str()), 0) & 0xFFFFFFFF;
  std::vector<std::byte> image(static_cast<size_t>(size));
  const int64_t read = ReZev::ReadFileHandle(image.data(), image.size(), file);
  image.resize(static_cast<size_t>(std::clamp<int64_t>(read, 0, size)));
  (void)ReZev::DeleteMaskHandle(file);  // A handle already gone is nothing to delete.
  return image;
}

/// Decodes at once: the game never turns the library's asynchronous loading on, so the graph is made before the
/// caller frees `image`. A loader job would read the buffer after that, and would need to own a copy.
[[nodiscard]] int32_t MakeGraph(const std::vector<std::byte>& image) {
  if (image.empty()) return kNoHandle;
  return ReZev::LoadGraphFromFileWithParams(image.data(), static_cast<int>(image.size()), nullptr, 0, 1, 0);
}

/// True when `graph` cut into columns x rows gives pieces of at least one pixel each way. A cut that does not fit
/// would make nothing but empty sub-graphs, as many as the counts ask: a count from a data file could fill the
/// library's handle table with them.
[[nodiscard]] bool PiecesFit(int32_t graph, int32_t columns, int32_t rows) {
  int width = 0;
  int height = 0;
  (void)ReZev::GetGraphDimensions(graph, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
  return columns <= width && rows <= height;
}

/// Appends the pieces of `graph` cut into columns x rows, row by row; a piece that cannot be made is appended as -1.
/// Nothing is cut when either count is below 1 or the pieces do not fit the image.
void AppendPieces(int32_t graph, int32_t columns, int32_t rows, std::vector<int32_t>& list) {
  if (columns < 1 || rows < 1 || !PiecesFit(graph, columns, rows)) return;
  int width = 0;
  int height = 0;
  (void)ReZev::GetGraphDimensions(graph, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
  const int piece_width = width / columns;
  const int piece_height = height / rows;
  list.reserve(list.size() + static_cast<size_t>(columns) * static_cast<size_t>(rows));
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      list.push_back(ReZev::CreateSubGraph(c * piece_width, r * piece_height, piece_width, piece_height, graph));
    }
  }
}

void DeleteHandles(std::vector<int32_t>& list) {
  for (const int32_t handle : list)
    (void)ReZev::DeleteGraphHandle(handle);  // A handle already gone is nothing to delete.
  list.clear();
}

[[nodiscard]] bool EndsWithMovieExtension(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail{name.substr(name.size() - 4)};
  for (char& c : tail) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return tail == ".MP4" || tail == ".OGV" || tail == ".MPG" || tail == ".AVI";
}

}  // namespace

bool CheckImageName(const std::string& name, const std::string& location) {
  if (IsSafeRelativePath(name, /*strict=*/true)) return true;
  ShowErrorScreen(GetLocalizedText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                  name, location);
  return false;
}

bool LoadGraphic(int32_t divX, int32_t divY, int32_t sizeMode, const std::string& name) {
  GraphicRegistry& registry = g_GraphicRegistry;
  if (registry.nameToIndex.contains(name)) return true;
  if (name.empty()) return true;
  if (!CheckImageName(name, "")) return false;

  const std::string path = FullPath(name);
  const auto image = ReadFileImage(path);
  if (!image) {
    ShowErrorScreen(GetLocalizedText(u"■LoadGraphic error:以下のファイルが見つかりません"),
                    FormatMessage(GetLocalizedText(u"■エラー:「%s」が見つかりません\n"), path.c_str()),
                    GetLocalizedText(u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
    return false;
  }
  const int32_t graph = MakeGraph(*image);
  if (graph == kNoHandle) {
    if (EndsWithMovieExtension(name)) {
      ShowErrorScreen(GetLocalizedText(u"■LoadGraphic error:動画ファイルは読み込めません"), name, "");
    } else {
      ShowErrorScreen(
          GetLocalizedText(u"【アクセスエラー】ファイルにアクセスできませんでした。 "),
          GetLocalizedText(u"WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"),
          name);
    }
    return false;
  }

  int width = 0;
  int height = 0;
  (void)ReZev::GetGraphDimensions(graph, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
  int32_t columns = divX;
  int32_t rows = divY;
  if (sizeMode == kDivideByPieceSize) {
    // Every caller passes a piece size of at least 1; a zero one would cut nothing rather than divide by it.
    columns = divX > 0 ? width / divX : 0;
    rows = divY > 0 ? height / divY : 0;
  }

  if (columns >= 1 && rows >= 1 && !PiecesFit(graph, columns, rows)) {
    ShowErrorScreen(
        FormatMessage(GetLocalizedText(u"分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d"),
                      columns, rows, width, height),
        name, "");
  }

  const auto index = static_cast<int32_t>(registry.handleLists.size());
  registry.nameToIndex.emplace(name, index);
  registry.columnCounts.push_back(columns);
  registry.rowCounts.push_back(rows);
  auto& list = registry.handleLists.emplace_back(1, graph);
  AppendPieces(graph, columns, rows, list);
  return true;
}

bool ReLoadGraphic(int32_t mode) {
  GraphicRegistry& registry = g_GraphicRegistry;
  for (const auto& [name, index] : registry.nameToIndex) {
    // Only names that passed the check are registered; one that did not is never opened here either.
    if (name.empty() || !IsSafeRelativePath(name, /*strict=*/true)) continue;
    const std::string path = FullPath(name);
    const auto image = ReadFileImage(path);
    if (!image) {
      ShowErrorScreen(FormatMessage(GetLocalizedText(u"■ReLoadGraphic error:ファイル %s が見つかりません\n%s"),
                                    path.c_str(), name.c_str()),
                      GetLocalizedText(u"ファイル読み込みエラー"), "");
      return false;
    }
    auto& list = registry.handleLists[static_cast<size_t>(index)];
    if (mode == kReloadPixels) {
      // A failed reload leaves the old pixels; the handles stay valid either way.
      if (!list.empty() && !image->empty()) {
        // -1 keeps the graph as it was.
        (void)ReZev::ReloadGraphFromFileImage(image->data(), static_cast<int>(image->size()), list[0], nullptr, 0, 1,
                                              0);
      }
    } else if (mode == kRecreateHandles) {
      DeleteHandles(list);
      const int32_t graph = MakeGraph(*image);
      list.push_back(graph);
      AppendPieces(graph, registry.columnCounts[static_cast<size_t>(index)],
                   registry.rowCounts[static_cast<size_t>(index)], list);
    }
  }
  return true;
}

bool DeleteAllGraphic() {
  GraphicRegistry& registry = g_GraphicRegistry;
  for (auto& list : registry.handleLists) DeleteHandles(list);
  registry.handleLists.clear();
  registry.nameToIndex.clear();
  registry.columnCounts.clear();
  registry.rowCounts.clear();
  return true;
}

int32_t LoadDivGraphic(int32_t divX, int32_t divY, std::vector<int32_t>* pieces, bool quiet, const std::string& name) {
  if (name.empty() || !CheckImageName(name, "")) return kNoHandle;
  const std::string path = FullPath(name);
  const auto image = ReadFileImage(path);
  if (!image) {
    if (!quiet) {
      ShowErrorScreen(
          FormatMessage(GetLocalizedText(u"■ファイル %s (分割 %d,%d)が見つかりません\n"), path.c_str(), divX, divY),
          GetLocalizedText(u"ファイル読み込みエラー"), "");
    }
    return kNoHandle;
  }
  const int32_t graph = MakeGraph(*image);
  if (pieces != nullptr && (divX > 1 || divY > 1)) {
    pieces->clear();
    pieces->push_back(graph);
    AppendPieces(graph, divX, divY, *pieces);
  }
  return graph;
}
