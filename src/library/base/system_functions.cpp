#include "library/base/system_functions.h"

#include <mutex>
#include <string>

#include "library/base/async_load.h"
#include "library/text/char_code.h"
#include "platform/media/filter_interfaces.h"
#include "platform/system/file.h"

namespace ReZev {

WinAPITable g_WinAPI{};

namespace {

std::mutex filling;  // constant-initialised, so usable by the first call of the process

// The system a game is written for takes either separator and any letter case in a folder name: so does this.
[[nodiscard]] bool ChangeCurrentDirectoryAnyCase(const std::string& path) { return platform::SetCurrentFolder(path); }

// The one list of slots: filled from the platform layer, or emptied.
void SetSlots(WinAPITable& table, bool fill) {
  auto set = [fill](auto& slot, auto function) { slot = fill ? function : nullptr; };
  set(table.create_recursive_mutex, &platform::CreateRecursiveMutex);
  set(table.destroy_recursive_mutex, &platform::DestroyRecursiveMutex);
  set(table.lock_recursive_mutex, &platform::LockRecursiveMutex);
  set(table.unlock_recursive_mutex, &platform::UnlockRecursiveMutex);
  set(table.start_thread, &platform::StartThread);
  set(table.close_thread, &platform::CloseThread);
  set(table.suspend_current_thread, &platform::SuspendCurrentThread);
  set(table.resume_thread, &platform::ResumeThread);
  set(table.set_thread_priority, &platform::SetThreadPriority);
  set(table.current_thread_id, &platform::CurrentThreadId);
  set(table.sleep_milliseconds, &platform::SleepMilliseconds);
  set(table.sleep_microseconds, &platform::SleepMicroseconds);
  set(table.monotonic_nanoseconds, &platform::MonotonicNanoseconds);
  set(table.monotonic_milliseconds, &platform::MonotonicMilliseconds);
  set(table.current_local_time, &platform::CurrentLocalTime);
  set(table.oem_code_page, &platform::OemCodePage);
  set(table.map_memory, &platform::MapMemory);
  set(table.unmap_memory, &platform::UnmapMemory);
  set(table.current_directory, &platform::CurrentDirectory);
  set(table.change_current_directory, &ChangeCurrentDirectoryAnyCase);
  set(table.recreate_file, &platform::RecreateFile);
  set(table.append_to_file, &platform::AppendToFile);
  set(table.write_debugger_output, &platform::WriteDebuggerOutput);
  set(table.desktop_color_depth, &platform::DesktopColorDepth);
  set(table.get_clipboard_text, &platform::GetClipboardText);
  set(table.set_clipboard_text, &platform::SetClipboardText);
  set(table.accept_socket, &platform::AcceptSocket);
  set(table.receive_socket, &platform::ReceiveSocket);
  set(table.send_socket, &platform::SendSocket);
  set(table.close_socket, &platform::CloseSocket);
  set(table.last_socket_error, &platform::LastSocketError);
  set(table.poll_sockets, &platform::PollSockets);
  set(table.create_instance, &platform::CreateInstance);
}

// The words of an object request: the class identifier, the outer object, the class context, the interface
// identifier and the address of the result pointer.
enum ObjectRequestWord { kClassWord = 0, kOuterWord = 4, kContextWord = 5, kInterfaceWord = 6, kResultWord = 10 };
static_assert(kResultWord < kMainThreadRequestWords);

[[nodiscard]] intptr_t Word(uint32_t value) { return static_cast<intptr_t>(value); }
[[nodiscard]] uint32_t Bytes4(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// An identifier in four words: its first field; its two 16-bit fields, the first in the low half; its eight bytes
// as two little-endian words.
void PackIdentifier(const platform::GUID& id, intptr_t* words) {
  words[0] = Word(id.Data1);
  words[1] = Word(uint32_t{id.Data2} | uint32_t{id.Data3} << 16);
  words[2] = Word(Bytes4(id.Data4));
  words[3] = Word(Bytes4(id.Data4 + 4));
}

[[nodiscard]] platform::GUID UnpackIdentifier(const intptr_t* words) {
  platform::GUID id{};
  id.Data1 = static_cast<uint32_t>(words[0]);
  id.Data2 = static_cast<uint16_t>(words[1]);
  id.Data3 = static_cast<uint16_t>(static_cast<uint32_t>(words[1]) >> 16);
  for (int i = 0; i < 8; ++i)
    id.Data4[i] = static_cast<uint8_t>(static_cast<uint32_t>(words[2 + i / 4]) >> (8 * (i % 4)));
  return id;
}

}  // namespace

int LoadWinAPIFunctions() {
  WinAPITable& table = g_WinAPI;
  if (table.loaded.load(std::memory_order_acquire)) return 0;
  // Only the first call of the process gets here, normally on the main thread; two that race fill it once.
  const std::lock_guard hold{filling};
  if (table.loaded.load(std::memory_order_acquire)) return 0;
  SetSlots(table, true);
  table.wide_functions_work = 1;
  table.loaded.store(1, std::memory_order_release);  // Last, so a reader that sees the flag sees every slot.
  return 0;
}

int FreeWinAPIFunctions() {
  WinAPITable& table = g_WinAPI;
  const std::lock_guard hold{filling};
  if (!table.loaded.load(std::memory_order_acquire)) return 0;
  table.loaded.store(0, std::memory_order_release);
  SetSlots(table, false);  // The wide-functions flag keeps its value until the next load.
  return 0;
}

int WinCoCreateInstanceASync(const platform::GUID& clsid, platform::D_IUnknown* outer, uint32_t class_context,
                             const platform::GUID& iid, void** out, int from_worker) {
  const WinAPITable& system = WinAPI();
  if (!from_worker) return system.create_instance(clsid, outer, iid, out);
  // The identifiers go by value, so the request owns everything it names but the result pointer.
  MainThreadRequest request{};
  request.function = WinCoCreateInstanceMainThread;
  PackIdentifier(clsid, request.words + kClassWord);
  request.words[kOuterWord] = reinterpret_cast<intptr_t>(outer);
  request.words[kContextWord] = Word(class_context);
  PackIdentifier(iid, request.words + kInterfaceWord);
  request.words[kResultWord] = reinterpret_cast<intptr_t>(out);
  return RequestMainThreadCall(&request);
}

int WinCoCreateInstanceMainThread(MainThreadRequest* request) {
  const platform::GUID clsid = UnpackIdentifier(request->words + kClassWord);
  const platform::GUID iid = UnpackIdentifier(request->words + kInterfaceWord);
  return WinAPI().create_instance(clsid, reinterpret_cast<platform::D_IUnknown*>(request->words[kOuterWord]), iid,
                                  reinterpret_cast<void**>(request->words[kResultWord]));
}

int WinLstrlenW(const char16_t* text) {
  if (!text) return 0;
  int length = 0;
  while (text[length]) ++length;
  return length;
}

int WinLstrcmpW(const char16_t* a, const char16_t* b) {
  if (!a || !b) return a == b ? 0 : a ? 1 : -1;
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

char16_t* WinLstrcpyW(char16_t* destination, const char16_t* source) {
  if (!destination || !source) return nullptr;
  char16_t* out = destination;
  while ((*out++ = *source++)) {
  }
  return destination;
}

char16_t* WinLstrcpynW(char16_t* destination, const char16_t* source, int count) {
  if (!destination || !source) return nullptr;
  if (count <= 0) return destination;
  int i = 0;
  for (; i < count - 1 && source[i]; ++i) destination[i] = source[i];
  destination[i] = u'\0';
  return destination;
}

int WinCharLowerBuffW(char16_t* text, int length) {
  if (!text) return 0;
  for (int i = 0; i < length && text[i]; ++i) {
    if (text[i] >= u'A' && text[i] <= u'Z') text[i] = static_cast<char16_t>(text[i] - u'A' + u'a');
  }
  return length;
}

void WinOutputDebugStringW(const char16_t* text) {
  if (!text) return;
  const auto& table = WinAPI();
  if (!table.write_debugger_output) return;
  std::string utf8(static_cast<size_t>(ConvertCharCodeString(text, -1, GetWideCharCode(), nullptr, 0, kCharCodeUtf8)),
                   '\0');
  if (utf8.empty()) return;
  (void)ConvertCharCodeString(text, -1, GetWideCharCode(), utf8.data(), static_cast<int>(utf8.size()),
                              kCharCodeUtf8);  // The buffer holds the whole text.
  utf8.pop_back();
  table.write_debugger_output(utf8);
}

}  // namespace ReZev
