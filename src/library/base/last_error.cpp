/*
 * Keeps one shared error code and text behind a mutex. The setter replaces both under one hold of
 * the lock, while each getter locks separately, so two reads in a row may straddle another
 * thread's update.
 */
#include "library/base/last_error.h"

#include <mutex>

namespace ReZev {
namespace {

constexpr size_t kTextUnits = kLastErrorTextBytes / sizeof(char16_t);

struct LastError {
  std::mutex lock;  // Entries with a code may come from any library thread.
  int code = 0;
  char16_t text[kTextUnits] = {};
};

[[nodiscard]] LastError& State() {
  static LastError state;
  return state;
}

}  // namespace

int SetLastErrorInfo(int error_code, const char16_t* text) {
  LastError& state = State();
  const std::scoped_lock hold{state.lock};
  state.code = error_code;
  size_t length = 0;
  // One unit stays free for the terminator: 8192 bytes are 4096 units, so at most 4095 are copied.
  constexpr size_t kRoom = kTextUnits - 1;
  if (text) {
    while (length < kRoom && text[length]) ++length;
    std::char_traits<char16_t>::copy(state.text, text, length);
  }
  state.text[length] = u'\0';
  return 0;
}

int GetLastErrorCode() {
  LastError& state = State();
  const std::scoped_lock hold{state.lock};
  return state.code;
}

std::u16string GetLastErrorText() {
  LastError& state = State();
  const std::scoped_lock hold{state.lock};
  return state.text;
}

}  // namespace ReZev
