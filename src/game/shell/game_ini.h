#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// "Game.ini" in the game folder: one "key=value" setting a line.
struct GameIniSettings {
  /// The crash guard: 1 from the start of start-up until it finished, so a run that died on the way leaves 1.
  int32_t Start = 0;
  int32_t SoftModeFlag = 0;
  int32_t WindowModeFlag = 1;  // 1 window, 0 full screen
  int32_t SEandBGM = 3;        // 0 no sound, 1 effects only, 2 music and ambience only, 3 all
  int32_t FrameSkip = 0;       // 0 to 2
  std::string Proxy;
  std::string ProxyPort;
  int32_t ScreenShotFlag = 1;
  int32_t F12_Reset = 1;
  int32_t Display_Number = 0;
  int32_t Old_DirectX_Use = 0;
  int32_t ClipBoard_Use = 0;
  int32_t MainText_to_ClipBoard = 0;
};

extern GameIniSettings g_GameIni;

/// Reads the settings from the file's text; a missing key keeps its default. A number is read as far as it goes
/// (sign and digits; "SEandBGM=3  # ..." is 3), and a value with no digits keeps the default. CR LF and LF both end
/// a line; spaces around keys and values are ignored.
[[nodiscard]] GameIniSettings ParseGameIni(std::string_view text);

/// The whole file's text in the message language: the 13 keys in their order, with the note on "SEandBGM".
[[nodiscard]] std::string FormatGameIni(const GameIniSettings& settings);

/// The crash guard on the settings just read: a "Start" of 1 left by a start that never finished makes this run
/// draw in software in a window, and the answer is true (the player is warned); otherwise "Start" becomes 1 until
/// the start finishes, and the answer is false.
[[nodiscard]] bool ApplyCrashGuard(GameIniSettings& settings);

/// Reads "Game.ini" at `path`; the defaults when it is missing.
[[nodiscard]] GameIniSettings LoadGameIni(const std::string& path);
/// Writes "Game.ini" at `path` anew. False when it cannot be written.
[[nodiscard]] bool SaveGameIni(const std::string& path, const GameIniSettings& settings);

/// Any script may read "Game.ini", so the credentials that a proxy asks for are not kept there: a "Proxy" of the
/// form "name:password@host" (a scheme may lead) moves its "name:password" into the user's own private file
/// `credential_file` (see `platform::ProxyCredentialFilePath`), keyed by the game folder and the proxy's host and
/// port, and keeps the host alone. A game that writes its own "Game.ini" so reaches only its own folder's entry.
/// True when the settings changed, and "Game.ini" is then to be written again; false, and nothing changed, when
/// there were none or they could not be kept.
[[nodiscard]] bool MoveProxyCredentialsOut(GameIniSettings& settings, std::string_view game_folder,
                                           const std::string& credential_file);
/// The credentials kept for the settings' proxy ("name:password") in that game folder; empty when none.
[[nodiscard]] std::string ProxyCredentialsFor(const GameIniSettings& settings, std::string_view game_folder,
                                              const std::string& credential_file);
