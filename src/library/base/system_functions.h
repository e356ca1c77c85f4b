#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/system/clock.h"
#include "platform/system/code_page.h"
#include "platform/system/current_directory.h"
#include "platform/system/debug_output.h"
#include "platform/system/recursive_mutex.h"
#include "platform/system/socket.h"
#include "platform/system/text_file.h"
#include "platform/system/thread.h"
#include "platform/system/virtual_memory.h"
#include "platform/window/desktop.h"

namespace platform {
struct GUID;
class D_IUnknown;
}  // namespace platform

namespace ReZev {

struct MainThreadRequest;

/// The platform services that the library calls, looked up once. A slot is null while its service is absent;
/// callers of optional services test the slot first.
struct WinAPITable {
  std::atomic<int> loaded;
  int wide_functions_work;  // Text crosses the layer as UTF-16 or UTF-8, never in a narrow code page: always 1.

  // Locks and threads.
  decltype(&platform::CreateRecursiveMutex) create_recursive_mutex;
  decltype(&platform::DestroyRecursiveMutex) destroy_recursive_mutex;
  decltype(&platform::LockRecursiveMutex) lock_recursive_mutex;
  decltype(&platform::UnlockRecursiveMutex) unlock_recursive_mutex;
  decltype(&platform::StartThread) start_thread;
  decltype(&platform::CloseThread) close_thread;
  decltype(&platform::SuspendCurrentThread) suspend_current_thread;
  decltype(&platform::ResumeThread) resume_thread;
  decltype(&platform::SetThreadPriority) set_thread_priority;
  decltype(&platform::CurrentThreadId) current_thread_id;
  decltype(&platform::SleepMilliseconds) sleep_milliseconds;
  decltype(&platform::SleepMicroseconds) sleep_microseconds;

  // Clocks.
  decltype(&platform::MonotonicNanoseconds) monotonic_nanoseconds;
  decltype(&platform::MonotonicMilliseconds) monotonic_milliseconds;
  decltype(&platform::CurrentLocalTime) current_local_time;

  // The system's default code page for 8-bit text.
  decltype(&platform::OemCodePage) oem_code_page;

  // Pages for the heaps.
  decltype(&platform::MapMemory) map_memory;
  decltype(&platform::UnmapMemory) unmap_memory;

  // The current folder, the log file and the debugger.
  decltype(&platform::CurrentDirectory) current_directory;
  decltype(&platform::ChangeCurrentDirectory) change_current_directory;
  decltype(&platform::RecreateFile) recreate_file;
  decltype(&platform::AppendToFile) append_to_file;
  decltype(&platform::WriteDebuggerOutput) write_debugger_output;

  // The desktop and its clipboard.
  decltype(&platform::DesktopColorDepth) desktop_color_depth;
  decltype(&platform::GetClipboardText) get_clipboard_text;
  decltype(&platform::SetClipboardText) set_clipboard_text;

  // Sockets.
  decltype(&platform::AcceptSocket) accept_socket;
  decltype(&platform::ReceiveSocket) receive_socket;
  decltype(&platform::SendSocket) send_socket;
  decltype(&platform::CloseSocket) close_socket;
  decltype(&platform::LastSocketError) last_socket_error;
  decltype(&platform::PollSockets) poll_sockets;

  // Objects of the platform's class table: class, outer object, interface, out pointer; an HRESULT.
  int32_t (*create_instance)(const platform::GUID& clsid, platform::D_IUnknown* outer, const platform::GUID& iid,
                             void** out);
};

extern WinAPITable g_WinAPI;

/// Fills the table unless it is filled; 0.
[[nodiscard]] int LoadWinAPIFunctions();
/// Empties the table; the next guard fills it again. 0.
[[nodiscard]] int FreeWinAPIFunctions();

/// The guard that every user of the table runs first: any library call may be the first of the process.
[[nodiscard]] inline WinAPITable& WinAPI() {
  if (!g_WinAPI.loaded.load(std::memory_order_acquire))
    (void)LoadWinAPIFunctions();  // a slot left null is a service that is absent
  return g_WinAPI;
}

/// Makes an object of a registered class and returns the class table's result. With `from_worker` set the caller
/// is a loader thread: the object is made on the main thread, whose message step serves the request while the
/// caller waits, and any other thread gets -1. The class context travels with the request; every object here
/// lives in the process.
[[nodiscard]] int WinCoCreateInstanceASync(const platform::GUID& clsid, platform::D_IUnknown* outer,
                                           uint32_t class_context, const platform::GUID& iid, void** out,
                                           int from_worker);
/// The main thread's side of a request made by `WinCoCreateInstanceASync`.
[[nodiscard]] int WinCoCreateInstanceMainThread(MainThreadRequest* request);

/// Wide-text helpers over the library's wide code, without a system call.
[[nodiscard]] int WinLstrlenW(const char16_t* text);
[[nodiscard]] int WinLstrcmpW(const char16_t* a, const char16_t* b);
[[nodiscard]] char16_t* WinLstrcpyW(char16_t* destination, const char16_t* source);
/// Copies at most `count` - 1 units and always terminates; `count` 0 or less writes nothing.
[[nodiscard]] char16_t* WinLstrcpynW(char16_t* destination, const char16_t* source, int count);
/// Lower-cases the ASCII letters of the first `length` units, stopping at a terminator; returns `length`.
[[nodiscard]] int WinCharLowerBuffW(char16_t* text, int length);
/// Sends the text (library wide code) to the debugger.
void WinOutputDebugStringW(const char16_t* text);

}  // namespace ReZev
