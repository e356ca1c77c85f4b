/*
 * Defines the shell's shared state with constant initialisers, so even other files' static
 * constructors read the defaults.
 */
#include "game/shell/settings.h"

GameSettingsBlock g_GameSettings;
GameSceneFlags g_SceneFlags;
FrameState g_FrameState;
int32_t TestPlayMode = 0;
