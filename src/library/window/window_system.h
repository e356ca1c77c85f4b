#pragma once

#include <cstdint>

namespace ReZev {

/// Creates the main window, records its thread, and starts the asynchronous loader and its threads. 0, or -1.
int StartWindowAndSystem();
/// Closes the window and ends the loader's threads, the file access and the loader.
int TermWindowAndSystem();
int StartComLibrary();
int EndComLibrary();
int LogSystemInfo();
void ForceWindowToForeground(void* window, int top_most);
int UpdateMenuAutoDisplay();
int ChangeActiveState(int first, int second, int third, int flag);

}  // namespace ReZev
