// The process-wide code settings, and the current directory in the wide code.
#include <atomic>
#include <string>

#include "library/base/system_functions.h"
#include "library/text/char_code.h"

namespace ReZev {
namespace {

// Written at start-up before any library thread exists; two threads that choose the defaults at once write the
// same values.
struct CodeSettings {
  std::atomic<int> api_char_code{0};
  std::atomic<int> wide_char_code{0};
  std::atomic<int> charset_index{0};
};

CodeSettings settings;

constexpr int kCharsetUnset = 0;
constexpr int kCharsetJapanese = 1;

[[nodiscard]] int CharsetIndexOf(int code) {
  switch (code) {
    case kCharCodeShiftJis:
      return 1;
    case kCharCodeUhc:
      return 2;
    case kCharCodeBig5:
      return 3;
    case kCharCodeGb2312:
      return 4;
    case kCharCodeWindows1252:
      return 5;
    case kCharCodeIso8859_15:
      return 6;
    case kCharCodeUtf8:
      return 7;
    default:
      return kCharsetUnset;
  }
}

constexpr int kDirectoryUnits = 1024;
constexpr int kPathBytes = 2048;

}  // namespace

void ApplyApiCharCode(int code) {
  settings.api_char_code = code;
  if (const int index = CharsetIndexOf(code); index != kCharsetUnset) {
    settings.charset_index = index;
  } else if (settings.charset_index == kCharsetUnset) {
    settings.charset_index = kCharsetJapanese;
  }
  if (settings.wide_char_code == 0) settings.wide_char_code = kCharCodeUtf16Le;
}

void SetCharSetIndex(int index) { settings.charset_index = index; }

void SetWideCharCode(int code) { settings.wide_char_code = code; }

int SetApiCharCode(int code) {
  ApplyApiCharCode(code);
  return 0;
}

void SetDefaultCharCodes() {
  if (settings.charset_index != kCharsetUnset) return;
  SetWideCharCode(kCharCodeUtf16Le);
  int code = WinAPI().oem_code_page();
  switch (code) {
    case kCharCodeGb2312:
    case kCharCodeUhc:
    case kCharCodeBig5:
    case kCharCodeWindows1252:
    case kCharCodeIso8859_15:
      break;
    default:
      code = kCharCodeShiftJis;
      break;
  }
  SetCharSetIndex(CharsetIndexOf(code));
  ApplyApiCharCode(code);
}

int GetApiCharCode() {
  if (settings.api_char_code == 0) SetDefaultCharCodes();
  return settings.api_char_code;
}

int GetWideCharCode() {
  if (settings.wide_char_code == 0) SetDefaultCharCodes();
  return settings.wide_char_code;
}

int GetCharSetIndex() { return settings.charset_index; }

void* GetCurrentDirWide(void* buffer, int size) {
  // Whole or empty: a folder cut short names another folder.
  constexpr char16_t kEmpty[] = u"";
  const auto empty = [&] {
    (void)ConvertCharCodeString(kEmpty, -1, kCharCodeUtf16Le, buffer, size,
                                GetWideCharCode());  // a terminator, when there is room for one
    return buffer;
  };
  const std::string path = WinAPI().current_directory();
  char16_t local[kDirectoryUnits];
  const int units_bytes = ConvertCharCodeString(path.c_str(), -1, kCharCodeUtf8, nullptr, 0x7FFFFFFF, kCharCodeUtf16Le);
  if (units_bytes <= 0 || units_bytes > static_cast<int>(sizeof local)) return empty();
  (void)ConvertCharCodeString(path.c_str(), -1, kCharCodeUtf8, local, sizeof local,
                              kCharCodeUtf16Le);  // measured above: it fits whole
  const int wide_code = GetWideCharCode();
  const int wide_bytes = ConvertCharCodeString(local, -1, kCharCodeUtf16Le, nullptr, 0x7FFFFFFF, wide_code);
  if (!buffer || wide_bytes <= 0 || wide_bytes > size) return empty();
  (void)ConvertCharCodeString(local, -1, kCharCodeUtf16Le, buffer, size, wide_code);  // measured: it fits whole
  return buffer;
}

int SetCurrentDirWide(const void* path) {
  char16_t local[kPathBytes / sizeof(char16_t)];
  const int wide_code = GetWideCharCode();
  // A path cut to fit would name another directory, so a longer one is refused.
  if (ConvertCharCodeString(path, -1, wide_code, nullptr, 0x7FFFFFFF, kCharCodeUtf16Le) > kPathBytes) return -1;
  (void)ConvertCharCodeString(path, -1, wide_code, local, sizeof local,
                              kCharCodeUtf16Le);  // Cut to the buffer, always terminated.
  const int bytes = ConvertCharCodeString(local, -1, kCharCodeUtf16Le, nullptr, 0, kCharCodeUtf8);
  std::string system_path(static_cast<size_t>(bytes), '\0');
  (void)ConvertCharCodeString(local, -1, kCharCodeUtf16Le, system_path.data(), bytes,
                              kCharCodeUtf8);  // Cut to the buffer, always terminated.
  system_path.resize(static_cast<size_t>(bytes - 1));
  return WinAPI().change_current_directory(system_path) ? 0 : -1;
}

}  // namespace ReZev
