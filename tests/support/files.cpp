/*
 * Gives tests scratch folders, whole-file reading and writing, and the output of child processes.
 * The byte versions of reading and writing go through the text ones. RunPython joins the parts: it
 * writes its source into a TempFolder and hands the script to RunCommand.
 */
#include "support/files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test {

TempFolder::TempFolder() {
  // mkdtemp writes the chosen name over the X's in place, so the pattern is the folder's real path
  // afterwards.
  std::string pattern = std::filesystem::temp_directory_path() / "zolt-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error_code, a failed removal does not throw out of the destructor, which would end the
  // program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Bytes ToBytes(std::string_view text) {
  const auto bytes = std::as_bytes(std::span{text});
  return {bytes.begin(), bytes.end()};
}

std::string ToText(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string ReadText(const std::filesystem::path& path) {
  const std::ifstream file{path, std::ios::binary};
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  // An empty file sets the string stream's failbit here, but str() still returns an empty string.
  text << file.rdbuf();
  return std::move(text).str();
}

Bytes ReadFile(const std::filesystem::path& path) { return ToBytes(ReadText(path)); }

void WriteFile(const std::filesystem::path& path, std::string_view text) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream file{path, std::ios::binary};
  // The flush brings a late write error out here; the destructor would close the file without
  // reporting it.
  if (!(file << text << std::flush)) throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const std::filesystem::path& path, std::span<const std::byte> bytes) { WriteFile(path, ToText(bytes)); }

std::string RunCommand(const std::string& command) {
  FILE* const pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char chunk[4096];
  while (const size_t count = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, count);
  if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + output);
  return output;
}

std::string RunPython(std::string_view source) {
  const TempFolder folder;
  const auto script = folder.Path() / "script.py";
  WriteFile(script, source);
  return RunCommand("/usr/bin/python3 -B '" + script.string() + "'");
}

}  // namespace test
