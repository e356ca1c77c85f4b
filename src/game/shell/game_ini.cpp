#include "game/shell/game_ini.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

GameIniSettings g_GameIni;

namespace {

struct IniKey {
  std::string_view name;
  int32_t GameIniSettings::*number = nullptr;
  std::string GameIniSettings::*text = nullptr;
};

// In the order a new file lists them.
constexpr IniKey kKeys[] = {
    {"Start", &GameIniSettings::Start},
    {"SoftModeFlag", &GameIniSettings::SoftModeFlag},
    {"WindowModeFlag", &GameIniSettings::WindowModeFlag},
    {"SEandBGM", &GameIniSettings::SEandBGM},
    {"FrameSkip", &GameIniSettings::FrameSkip},
    {"Proxy", nullptr, &GameIniSettings::Proxy},
    {"ProxyPort", nullptr, &GameIniSettings::ProxyPort},
    {"ScreenShotFlag", &GameIniSettings::ScreenShotFlag},
    {"F12_Reset", &GameIniSettings::F12_Reset},
    {"Display_Number", &GameIniSettings::Display_Number},
    {"Old_DirectX_Use", &GameIniSettings::Old_DirectX_Use},
    {"ClipBoard_Use", &GameIniSettings::ClipBoard_Use},
    {"MainText_to_ClipBoard", &GameIniSettings::MainText_to_ClipBoard},
};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

const IniKey* FindKey(std::string_view line, std::string_view& value) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return nullptr;
  const std::string_view name = Trim(line.substr(0, equals));
  for (const IniKey& key : kKeys) {
    if (key.name != name) continue;
    value = Trim(line.substr(equals + 1));
    return &key;
  }
  return nullptr;
}

std::string FormatValue(const IniKey& key, const GameIniSettings& settings) {
  return key.number ? std::to_string(settings.*key.number) : settings.*key.text;
}

}  // namespace

GameIniSettings ParseGameIni(std::string_view text) {
  GameIniSettings settings;
  for (const std::string_view line : SplitLines(text)) {
    std::string_view value;
    const IniKey* key = FindKey(line, value);
    if (!key) continue;
    if (key->text) {
      settings.*key->text = std::string{value};
      continue;
    }
    int32_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error == std::errc{} && end == value.data() + value.size()) settings.*key->number = number;
  }
  return settings;
}

std::string UpdateGameIniText(std::string_view old_text, const GameIniSettings& settings) {
  std::string text;
  bool written[std::size(kKeys)] = {};
  for (const std::string_view line : SplitLines(old_text)) {
    std::string_view value;
    const IniKey* key = FindKey(line, value);
    if (!key) {
      text.append(line.substr(0, line.size() - (line.ends_with('\r') ? 1 : 0)));
    } else {
      const size_t index = static_cast<size_t>(key - kKeys);
      if (written[index]) continue;  // A repeated key is folded into its first line.
      written[index] = true;
      text.append(key->name).append("=").append(FormatValue(*key, settings));
    }
    text.append("\n");
  }
  for (size_t index = 0; index < std::size(kKeys); ++index) {
    if (!written[index]) text.append(kKeys[index].name).append("=").append(FormatValue(kKeys[index], settings)) += '\n';
  }
  return text;
}

GameIniSettings LoadGameIni(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::string text{std::istreambuf_iterator<char>{in}, {}};
  return ParseGameIni(text);
}

bool SaveGameIni(const std::string& path, const GameIniSettings& settings) {
  std::string old_text;
  if (std::ifstream in(path, std::ios::binary); in) old_text.assign(std::istreambuf_iterator<char>{in}, {});
  const std::string text = UpdateGameIniText(old_text, settings);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return static_cast<bool>(out);
}
