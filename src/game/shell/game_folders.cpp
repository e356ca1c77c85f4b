// The shell's globals that the rest of the game reads, apart from the start-up code that sets them, so that
// reading them never pulls the whole start-up into a program.
#include <array>

#include "game/foundation/globals.h"
#include "game/shell/start_up.h"

std::string GameFolderPath;
std::u16string GameFolderPathWide;
uint8_t ResetPending = 0;
void (*MidiClearListEntry)() = nullptr;

namespace {
std::array<MonitorRect, 32> monitor_storage{};
}  // namespace

MonitorRectList g_MonitorRects{monitor_storage.data(), 0, static_cast<int32_t>(monitor_storage.size())};
MonitorRect GameMonitorRect{};
