#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace test {

using Bytes = std::vector<std::byte>;

/// An empty folder that is removed, with its contents, at the end of the scope.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

Bytes ToBytes(std::string_view text);
std::string ToText(std::span<const std::byte> bytes);

/// These throw when the file cannot be read or written. Writing makes the folders above the file.
Bytes ReadFile(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::span<const std::byte> bytes);
void WriteFile(const std::filesystem::path& path, std::string_view text);

/// Runs a shell command in the current folder and returns what it printed. Throws unless it exits with 0.
std::string RunCommand(const std::string& command);

/// Runs Python source with the system's interpreter, which sees Pillow, and returns what it printed.
std::string RunPython(std::string_view source);

}  // namespace test
