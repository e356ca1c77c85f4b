#pragma once

#include "library/graphics/display_info.h"
#include "library/graphics/screen_flip.h"
#include "library/graphics/screen_mode.h"

namespace ReZev {

/// 1 once the hardware drawing set-up has finished; 0 before and in software mode.
extern int g_HardwareGraphicsReady;
/// 0 none or software, 1 and 2 the two hardware back ends.
extern int g_ActiveGraphicsSystem;

/// Non-zero while hardware drawing is allowed; 0 is software mode.
int GetHardwareAllowed();
int SetGraphRestoreHandler(void (*handler)());
/// 0, or negative on failure.
int InitializeGraphics();
int TerminateGraphics();
int SetDrawTarget(int target);
int GraphicsBackEndFrameStep();
/// The software back end's drawing object, null when none exists.
void* Graphics_DDraw_GetObject();
/// Deletes a handle of any type.
int DeleteMaskHandle(int handle);

int InitSoftImageSystem();
int DeleteAllSoftImages();
int TermSoftImageSystem();

}  // namespace ReZev
