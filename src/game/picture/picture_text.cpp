#include "game/picture/picture_text.h"

PictureTextHooks g_PictureTextHooks;
