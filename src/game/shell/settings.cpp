#include "game/shell/settings.h"

GameSettingsBlock g_GameSettings;
GameSceneFlags g_SceneFlags;
int32_t TestPlayMode = 0;
