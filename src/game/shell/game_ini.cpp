/*
 * Reads "Game.ini" into a GameIniSettings, writes it back whole and moves a proxy's login out of
 * it. Loading gathers the file's text, cuts it at line feeds and matches each line against one key
 * table; saving formats all the settings and swaps the finished text into place. The crash guard
 * and the credential move change the settings in memory only, so the caller must save afterwards
 * for the new values to reach the file.
 */
#include "game/shell/game_ini.h"

#include <array>
#include <charconv>

#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "platform/net/proxy_credentials.h"
#include "platform/system/file.h"
#include "platform/system/file_commit.h"

GameIniSettings g_GameIni;

namespace {

constexpr size_t kReadChunkBytes = 4096;

// A row sets exactly one of the two member pointers: ReadLine tests `text` first and otherwise
// writes through `number`, which must then not be null.
struct IniKey {
  std::string_view name;
  int32_t GameIniSettings::*number = nullptr;
  std::string GameIniSettings::*text = nullptr;
};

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

// Returns a view into the caller's text, which must outlive it. The carriage return of a CR LF
// line is cut here, since the split is at the line feed alone.
[[nodiscard]] std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

void ReadLine(std::string_view line, GameIniSettings& settings) {
  // The first "=" splits the line, so a text value may hold more of them.
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view name = Trim(line.substr(0, equals));
  const std::string_view value = Trim(line.substr(equals + 1));
  for (const IniKey& key : kKeys) {
    if (key.name != name) continue;
    if (key.text) {
      settings.*key.text = std::string{value};
      return;
    }
    // A leading sign and digits, as far as they go: the file's own notes follow some values.
    const char* begin = value.data() + (value.starts_with('+') ? 1 : 0);
    int32_t number = 0;
    // from_chars takes a minus but no plus, hence the skip above. Without digits, or beyond 32
    // bits as in 99999999999, it reports an error and the field keeps what it had.
    if (std::from_chars(begin, value.data() + value.size(), number).ec == std::errc{}) settings.*key.number = number;
    return;
  }
}

}  // namespace

GameIniSettings ParseGameIni(std::string_view text) {
  GameIniSettings settings;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    ReadLine(text.substr(0, end), settings);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return settings;
}

// Values pair with placeholders by position. A new key needs its place in the text, its argument
// at the same position and its row in kKeys, or it is lost between a save and the next load.
std::string FormatGameIni(const GameIniSettings& s) {
  return FormatMessage(
      GetLocalizedText(u"Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ "
                       u"3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_"
                       u"Number=%d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\n"),
      s.Start, s.SoftModeFlag, s.WindowModeFlag, s.SEandBGM, s.FrameSkip, s.Proxy.c_str(), s.ProxyPort.c_str(),
      s.ScreenShotFlag, s.F12_Reset, s.Display_Number, s.Old_DirectX_Use, s.ClipBoard_Use, s.MainText_to_ClipBoard);
}

bool ApplyCrashGuard(GameIniSettings& settings) {
  if (settings.Start == 1) {
    settings.SoftModeFlag = 1;
    settings.WindowModeFlag = 1;
    return true;
  }
  settings.Start = 1;
  return false;
}

GameIniSettings LoadGameIni(const std::string& path) {
  const int file = platform::OpenFileForRead(path);
  if (file < 0) return {};
  std::string text;
  std::array<char, kReadChunkBytes> chunk;
  for (int64_t got; (got = platform::ReadFile(file, chunk.data(), chunk.size())) > 0;) {
    text.append(chunk.data(), static_cast<size_t>(got));
  }
  (void)platform::CloseFile(file);  // Read only: nothing is lost when its close fails.
  return ParseGameIni(text);
}

bool SaveGameIni(const std::string& path, const GameIniSettings& settings) {
  // The settings are written beside the file and take its place only once whole, so that a full disk or a write
  // that fails part-way leaves the old settings as they were.
  const std::string text = FormatGameIni(settings);
  const std::string temporary = path + ".tmp";
  const int file = platform::CreateFileForWrite(temporary);
  if (file < 0) return false;
  bool written = platform::WriteFile(file, text.data(), text.size()) == static_cast<int64_t>(text.size());
  // The call stands left of `&&` so that it runs after a failed write too; the close below does
  // the same, so the file is not left open.
  written = platform::SyncFile(file) && written;
  written = platform::CloseFile(file) && written;
  if (!written || !platform::ReplaceFile(temporary, path)) {
    (void)platform::DeleteFile(temporary);  // The failure is reported; a leftover is replaced by the next write.
    return false;
  }
  return true;
}

namespace {

// The key of a proxy's credentials: the game folder, and the proxy's host (without credentials) and port as the
// settings name them.
[[nodiscard]] std::string ProxyKey(std::string_view game_folder, std::string_view host,
                                   const GameIniSettings& settings) {
  // Storing and looking up must build the same text: both pass the proxy without its login but
  // with any scheme. After an edit of the proxy or port the stored entry no longer matches.
  return std::string{game_folder} + " " + std::string{host} + ":" + settings.ProxyPort;
}

}  // namespace

bool MoveProxyCredentialsOut(GameIniSettings& settings, std::string_view game_folder,
                             const std::string& credential_file) {
  const std::string_view proxy = settings.Proxy;
  const size_t scheme_end = proxy.find("://");
  const size_t user_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const size_t at = proxy.rfind('@');
  if (at == std::string_view::npos || at < user_start) return false;
  const std::string host = std::string{proxy.substr(0, user_start)} + std::string{proxy.substr(at + 1)};
  if (!platform::StoreProxyCredentials(credential_file, ProxyKey(game_folder, host, settings),
                                       proxy.substr(user_start, at - user_start)))
    return false;
  // Changed only after the login is stored, or a failed store would lose it. `proxy` views this
  // string and must not be used from here on.
  settings.Proxy = host;
  return true;
}

std::string ProxyCredentialsFor(const GameIniSettings& settings, std::string_view game_folder,
                                const std::string& credential_file) {
  if (settings.Proxy.empty() || settings.Proxy == "NO") return {};
  return platform::LoadProxyCredentials(credential_file, ProxyKey(game_folder, settings.Proxy, settings));
}
