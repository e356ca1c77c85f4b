#pragma once

namespace ReZev {

/// Delete the mask screen, and every mask handle; -1 at once while the mask system is not started.
int ReleaseMaskScreen();
int DeleteAllMasks();

}  // namespace ReZev
