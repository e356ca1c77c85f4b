#pragma once
// Expectations for code that logs a damaged heap and stops the process.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/files.h"

namespace ReZev::test_stop {

// Under the address sanitizer a freed block's bytes are out of bounds, so touching one stops the process in the
// sanitizer before the heap's own check can.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kFreedBytesPoisoned = true;
#else
inline constexpr bool kFreedBytesPoisoned = false;
#endif

inline std::string LogText() { return std::filesystem::exists("Log.txt") ? test::ReadText("Log.txt") : std::string{}; }

/// `action` ends the process, and the log holds `message` by then.
inline void ExpectStopLogging(const std::function<void()>& action, const std::string& message) {
  std::filesystem::remove("Log.txt");
  EXPECT_DEATH(action(), "");
  const std::string log = LogText();
  EXPECT_NE(log.find(message), std::string::npos) << "log: " << log;
}

/// The same for an action that touches a freed block.
inline void ExpectStopOnFreed(const std::function<void()>& action, const std::string& message) {
  if (kFreedBytesPoisoned) {
    EXPECT_DEATH(action(), "use-after-poison");
  } else {
    ExpectStopLogging(action, message);
  }
}

}  // namespace ReZev::test_stop

#define EXPECT_STOP_LOGGING(statement, message)                                 \
  do {                                                                          \
    SCOPED_TRACE(#statement);                                                   \
    ::ReZev::test_stop::ExpectStopLogging([&] { (void)(statement); }, message); \
  } while (false)

#define EXPECT_STOP_ON_FREED(statement, message)                                \
  do {                                                                          \
    SCOPED_TRACE(#statement);                                                   \
    ::ReZev::test_stop::ExpectStopOnFreed([&] { (void)(statement); }, message); \
  } while (false)
