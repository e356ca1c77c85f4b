#include "game/text/graphics_restore.h"

#include <cstdint>

#include "game/foundation/globals.h"
#include "game/picture/graphic_registry.h"
#include "game/picture/picture_reload.h"
#include "game/shell/start_up.h"
#include "game/state/screen_state.h"
#include "game/text/choice_window.h"
#include "game/text/message_window.h"
#include "game/text/text_resources.h"
#include "library/graphics/graph_restore.h"
#include "platform/system/current_directory.h"

namespace {

constexpr int32_t kReloadCurrentRule = -2;

void ReloadGameGraphics(PictureReloadMode mode) {
  // The folder the game started in; a file that cannot be found there is reported by its loader.
  (void)platform::ChangeCurrentDirectory(GameFolderPath);
  LoadWindowSkinGraphics();
  LoadMessageCursorGraphic();
  // A file that has gone is reported by the registry itself; the other graphics still come back.
  (void)ReLoadGraphic(mode);
  LoadIconGraphics();
  ReloadAllPictureGraphics(mode);
  g_ScreenState.CreateTransitionScreens();
  (void)g_ScreenState.LoadTransitionGraphic(kReloadCurrentRule, 0, 0);  // Kept by the screen state itself.
  g_ScreenState.tile_refresh_request = 1;
}

}  // namespace

void RestoreAllGraphic() { ReloadGameGraphics(kReloadPixels); }

void RebuildAllGraphic() { ReloadGameGraphics(kRecreateGraphs); }

void InstallGraphicsRestore() { (void)ReZev::SetGraphRestoreHandler(RestoreAllGraphic); }  // A store: always 0.
