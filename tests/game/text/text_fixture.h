#pragma once

// A started software renderer with the game settings that the text tests take as their worked values: a 640 x 480
// screen at scale 1, 32-pixel tiles, game data version 230, message font size 24, no letter or line spacing, and a
// system database that the tests fill with colours and window graphics.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/picture/graphic_registry.h"
#include "game/script/interpreter_state.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/text/text_box.h"
#include "game/text/text_resources.h"
#include "library/graphics/graphics_fixture.h"
#include "library/text/char_code.h"
#include "library/window/window_state.h"
#include "support/files.h"

namespace text_test {

/// A marker block: 0x01, its length less one, the code and the argument bytes.
inline std::string Marker(uint8_t code, std::string arguments = {}) {
  std::string block{'\x01', static_cast<char>(arguments.size() + 2), static_cast<char>(code)};
  return block + arguments;
}
/// `value` in `digits` base-64 digits, each stored as digit + 14; the first digit takes what is left over 64.
inline std::string Digits(int32_t value, int digits) {
  std::string out(static_cast<size_t>(digits), '\0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = static_cast<char>((i == 0 ? value : value % 64) + 14);
    value /= 64;
  }
  return out;
}
/// The closing byte that several markers end with.
inline const std::string kEnd{"\x01"};

/// Glyph widths as the worked cases take them: 10 for a one-byte character, 20 for a longer one.
inline int FixedWidth(const char* text) {
  int width = 0;
  const std::string_view bytes{text};
  for (size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    width += length == 1 ? 10 : 20;
    at += length;  // A character cut short by the end still counts as one.
  }
  return width;
}
/// Draws no text and no image, and measures with `FixedWidth`.
inline const TextBoxDrawCalls kFixedWidthCalls{
    [](int, int, const char*, unsigned, int, unsigned) { return 0; },
    [](float, float, double, double, const char*, unsigned, int, unsigned) { return 0; },
    [](int, int, double, double, double, unsigned, int, unsigned, const char*) { return 0; },
    [](const char* text, int) { return FixedWidth(text); },
    [](int, int, int, int, int) { return 0; },
    [](int, int, double, double, double, int) { return 0; },
};

/// Writes a system database type: `numbers` rows of number items, or rows of one text item then number items.
inline void SetDatabaseType(int32_t type, const std::vector<std::vector<int32_t>>& numbers,
                            const std::vector<std::string>& texts = {}) {
  if (g_SystemDatabase.types.size() <= static_cast<size_t>(type)) g_SystemDatabase.types.resize(type + 1);
  DatabaseType& table = g_SystemDatabase.types[static_cast<size_t>(type)];
  table = {};
  const size_t items = numbers.empty() ? 0 : numbers.front().size();
  if (!texts.empty()) table.info.item_ids.push_back(kFirstStringItemId);
  for (size_t i = 0; i < items; ++i) table.info.item_ids.push_back(kFirstNumberItemId + static_cast<int32_t>(i));
  table.info.item_names.resize(table.info.item_ids.size());
  for (size_t row = 0; row < std::max(numbers.size(), texts.size()); ++row) {
    DatabaseRow data;
    if (row < numbers.size()) data.numbers = numbers[row];
    if (!texts.empty()) data.strings.push_back(row < texts.size() ? texts[row] : "");
    table.rows.push_back(data);
  }
}

class TextGame : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    ASSERT_EQ(ReZev::SetApiCharCode(ReZev::kCharCodeUtf8), 0);
    SoftwareGraphics::SetUp();
    ReZev::g_WindowModuleState.active = 1;
    g_GameSettings = {};
    g_GameSettings.message_language = 0;
    g_GameSettings.soft_mode = 1;
    g_ScreenState.scene_number = kSceneFrameLoop;
    ResetPending = 0;
    g_InputState = {};
    g_InputState.confirm_pressed = true;  // an error screen is confirmed at once
    g_BasicGameData = BasicGameData{};
    g_BasicGameData.version = 230;
    g_BasicGameData.options[10] = 0;
    g_BasicGameData.options[11] = 0;
    g_BasicGameData.options[12] = 0;
    g_SystemState = Game_SystemState{};
    g_SystemState.message_font_size = 24;
    g_SystemState.ruby_font_size = 12;
    g_SystemDatabase = Database{kSystemDatabase};
    CommandsThisFrame = 0;
    CurrentInterpreter = nullptr;
    InstallFontSubstituteNotice();  // As the game does before its first font.
    SetupFontFamily();
  }
  void TearDown() override {
    (void)DeleteAllGraphic();  // always true
    ClearFontCache();
    SoftwareGraphics::TearDown();
  }
  /// The error log so far, or empty.
  static std::string ErrorLog() {
    return std::filesystem::exists("Game_ErrorLog.txt") ? test::ReadText("Game_ErrorLog.txt") : std::string{};
  }
};

}  // namespace text_test
