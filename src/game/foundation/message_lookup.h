#pragma once

#include <string_view>

/// The message whose Japanese text is `key`, in the current message language (0 Japanese, 1 English), as UTF-8.
/// The text stays valid through the calling thread's next 29 calls that find a message; a key without a row, or
/// any other language, gives the static "<ERROR STRING>". Safe on any thread: each thread keeps its own table
/// and results.
[[nodiscard]] const char* GetLocalizedText(std::u16string_view key);

/// The same as wide text, valid until the calling thread's table is rebuilt, which its first call after a change
/// of the message language does.
[[nodiscard]] const char16_t* GetLocalizedTextW(std::u16string_view key);

/// Sets the message language (0 Japanese, 1 English, any other value finds no message) that every thread's next
/// lookup uses. The download worker looks messages up while the main thread runs: every write goes through here.
void SetMessageLanguage(int32_t language);
