#pragma once

#include <cstdint>

// The asynchronous-load setting and the quit request are kept below, where the loaders and the window reach them,
// and belong to the library's face all the same.
#include "library/base/async_load.h"
#include "library/window/close_request.h"

namespace ReZev {

/// Starts the library once; 0 at once when it is started. 0, or -1 with everything it started ended again.
[[nodiscard]] int InitLibrary();
[[nodiscard]] int InitLibraryBody();
/// Ends the library; 0, also when it was not started.
[[nodiscard]] int EndLibrary();
[[nodiscard]] int EndLibraryBody();
/// One message step, called every frame: -1 when the program must end, else 0.
[[nodiscard]] int ProcessLibraryMessages();
[[nodiscard]] int ProcessLibraryMessagesBody();

/// Writes the text (library wide code; null allowed) to the log, ends the library and the process with -1.
[[noreturn]] void FatalErrorExit(const char16_t* text);
/// As `FatalErrorExit` with UTF-16 text; returns -1 only when the text cannot be converted.
[[nodiscard]] int FatalErrorExitUtf16(const char16_t* text);
[[nodiscard]] int FatalErrorFormatUtf16(const char16_t* format, ...);

/// UTF-16 text on the clipboard. With a null buffer, the size it needs in bytes; else 0 with the text copied.
/// -1 when the clipboard holds no text or cannot be read.
[[nodiscard]] int GetClipboardWideText(char16_t* buffer);
[[nodiscard]] int SetClipboardWideText(const char16_t* text);
[[nodiscard]] int ReadClipboardWideText(char16_t* buffer);
[[nodiscard]] int WriteClipboardWideText(const char16_t* text);

/// The library's state that other modules read.
struct LibraryState {
  int started;
  int start_in_progress;  // The window module defers one size reaction while it is set.
  int in_message_step;    // The window module defers activation changes while it is set.
  int text_input_running;
  char16_t start_directory[3072 / sizeof(char16_t)];
};

extern LibraryState g_LibraryState;

}  // namespace ReZev
