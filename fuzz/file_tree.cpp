// Game folders from the outside: a tree of files, folders and links (into the folder, out of it, in a loop), with
// names that differ only in letter case, is walked by the case-blind resolver and by the start-up move of downloaded
// files. Whatever the tree and the names, nothing outside the game folder may change.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "game/foundation/file_helpers.h"
#include "platform/system/file.h"

namespace {

namespace fs = std::filesystem;

// Names a stranger's tree is made of: twins in letter case, dots, separators of both kinds, the cache's own name.
constexpr std::array<std::string_view, 16> kNames = {"a",    "A",   "Sub",  "sub",  "_NetDownloadData", "..",     ".",
                                                     "x\\y", "b/c", "Data", "data", ".hidden",          "victim", "",
                                                     "..x",  "Game"};
// Where links lead: inside, out, up, to themselves; "@" stands for the outside folder's absolute path. None leads
// further out than the scratch folder, so that a fault can only harm what the check below looks at.
constexpr std::array<std::string_view, 8> kTargets = {"Sub", "../outside",        "../outside/victim",    "@", "..",
                                                      "a",   "../outside/folder", "Data/_NetDownloadData"};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Path() {
    std::string path;
    for (int parts = 1 + Byte() % 3; parts > 0; --parts) {
      if (!path.empty()) path += Byte() % 2 ? "/" : "\\";
      path += kNames[Byte() % kNames.size()];
    }
    return path;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Every entry below `folder`, links not followed, with a file's bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> seen;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator{folder, error}; !error && it != fs::recursive_directory_iterator{};
       it.increment(error)) {
    const auto status = it->symlink_status(error);
    std::string text = fs::is_symlink(status) ? "link" : fs::is_directory(status) ? "folder" : "";
    if (fs::is_regular_file(status)) {
      std::ifstream in{it->path(), std::ios::binary};
      text.assign(std::istreambuf_iterator<char>{in}, {});
    }
    seen[it->path().lexically_relative(folder).string()] = text;  // by name: a link loop has no canonical form
  }
  return seen;
}

void Build(Input& in, const fs::path& game, const fs::path& outside) {
  std::error_code error;
  for (int steps = in.Byte() % 24; steps > 0 && in.More(); --steps) {
    const fs::path path = game / fs::path{in.Path()}.lexically_normal();
    if (!fs::path{path.lexically_relative(game)}.empty() && path.lexically_relative(game).begin()->string() == "..") {
      continue;  // the fixture itself stays inside
    }
    fs::create_directories(path.parent_path(), error);
    switch (in.Byte() % 3) {
      case 0:
        std::ofstream{path} << "game " << steps;
        break;
      case 1:
        fs::create_directories(path, error);
        break;
      case 2:
        if (const std::string_view target = kTargets[in.Byte() % kTargets.size()]; target == "@") {
          fs::create_directory_symlink(outside, path, error);
        } else {
          fs::create_symlink(target, path, error);
        }
        break;
    }
  }
}

void Play(Input& in) {
  while (in.More()) {
    const std::string name = in.Path();
    switch (in.Byte() % 9) {
      case 0: {
        const int file = platform::OpenFileForRead(name);
        if (file >= 0) (void)platform::CloseFile(file);
        break;
      }
      case 1: {
        const int file = platform::CreateFileForWrite(name);
        if (file >= 0) {
          (void)platform::WriteFile(file, "written", 7);
          (void)platform::CloseFile(file);
        }
        break;
      }
      case 2: {
        const int file = platform::OpenFileForAppend(name);
        if (file >= 0) {
          (void)platform::WriteFile(file, "appended", 8);
          (void)platform::CloseFile(file);
        }
        break;
      }
      case 3:
        (void)platform::MakeFolder(name);
        break;
      case 4:
        (void)platform::DeleteFile(name);
        break;
      case 5:
        (void)platform::RemoveFolder(name);
        break;
      case 6:
        (void)platform::RenameEntry(name, in.Path(), in.Byte() % 2 != 0);
        break;
      case 7:
        (void)platform::FindFiles(name + "/*");
        (void)platform::LookUpEntry(name);
        break;
      case 8:
        (void)MoveFolderContents("Data/_NetDownloadData", "Data");
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path start = fs::current_path();
  std::string made = (fs::temp_directory_path() / "zolt-tree-XXXXXX").string();
  if (!mkdtemp(made.data())) return 0;
  const fs::path root = made;
  const fs::path game = root / "game";
  const fs::path outside = root / "outside";
  fs::create_directories(game / "Data/_NetDownloadData");
  fs::create_directories(outside / "folder");
  std::ofstream{outside / "victim"} << "the user's";

  Input in{data, size};
  Build(in, game, outside);
  const auto before = Snapshot(outside);
  fs::current_path(game);
  if (!platform::ConfineFilesTo(game.string())) std::abort();
  Play(in);
  (void)platform::ConfineFilesTo("");
  fs::current_path(start);
  if (Snapshot(outside) != before) std::abort();  // something outside the game folder changed

  std::error_code error;
  fs::remove_all(root, error);
  return 0;
}
