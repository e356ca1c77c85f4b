#include "game/shell/settings.h"

GameSettingsBlock g_GameSettings;
