#pragma once

namespace ReZev {

/// The display chosen for the program, and the display table's state.
struct DisplayChoiceState {
  int chosen;
  int chosen_index;
  int default_index;
  int table_built;
};

struct DisplayModeInfo {
  int width;
  int height;
  int color_bits;
  int refresh_rate;
};

extern DisplayChoiceState g_DisplayChoiceState;
/// 1 once the hardware drawing set-up has finished; 0 before and in software mode.
extern int g_HardwareGraphicsReady;
/// 0 none or software, 1 and 2 the two hardware back ends.
extern int g_ActiveGraphicsSystem;

int GetFullScreenResModeInUse();
int GetScreenBitDepth();
void GetMainScreenSizeSetting(int* width, int* height);
/// Non-zero while hardware drawing is allowed; 0 is software mode.
int GetHardwareAllowed();
int BuildDisplayInfoTable();
int GetDisplayModeCount(int display);
DisplayModeInfo GetDisplayModeInfo(int mode, int display);
int SetScreenMode(int width, int height, int color_bits, int refresh_rate);
int SetGraphRestoreHandler(void (*handler)());
/// 0, or negative on failure.
int InitializeGraphics();
int TerminateGraphics();
int SetDrawTarget(int target);
int FlipScreenFromWindow();
int GraphicsBackEndFrameStep();
/// The software back end's drawing object, null when none exists.
void* Graphics_DDraw_GetObject();
/// Deletes a handle of any type.
int DeleteMaskHandle(int handle);

int InitSoftImageSystem();
int DeleteAllSoftImages();
int TermSoftImageSystem();

}  // namespace ReZev
