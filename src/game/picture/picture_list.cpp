#include "game/picture/picture_list.h"

void Game_PictureList::Clear(bool) {}
