/*
 * Turns a Japanese key into the message of the current language, as UTF-8 or as wide text. Both
 * lookups read the language setting atomically and search a table of the calling thread, refilled
 * from the catalogue when the setting differs from the one it was filled for. The wide lookup
 * returns a pointer into its table, while the UTF-8 one converts the row afresh into the next slot
 * of a ring.
 */
#include "game/foundation/message_lookup.h"

#include <array>
#include <atomic>
#include <map>
#include <string>

#include "game/foundation/message_catalogue.h"
#include "game/shell/settings.h"
#include "library/text/char_code.h"

namespace {

constexpr char kErrorString[] = "<ERROR STRING>";
constexpr char16_t kErrorStringWide[] = u"<ERROR STRING>";
constexpr int32_t kJapanese = 0;
constexpr int32_t kEnglish = 1;
constexpr int32_t kNotBuilt = -1;
constexpr size_t kRingSize = 30;

[[nodiscard]] std::atomic_ref<int32_t> MessageLanguageSetting() {
  return std::atomic_ref<int32_t>{g_GameSettings.message_language};
}

// Relaxed order is enough because the setting announces no other data: a table is filled by the
// same thread that reads it.
[[nodiscard]] int32_t MessageLanguage() { return MessageLanguageSetting().load(std::memory_order_relaxed); }

// One table per lookup and per thread, so the download worker never sees the main thread rebuild one.
class MessageTable {
 public:
  [[nodiscard]] const std::u16string* Find(std::u16string_view key) {
    const int32_t language = MessageLanguage();
    if (built_for_ != language) Rebuild(language);
    const auto found = rows_.find(key);
    return found == rows_.end() ? nullptr : &found->second;
  }

 private:
  void Rebuild(int32_t language) {
    rows_.clear();
    // Recorded even for an unknown language, so the emptied table is not rebuilt at every call.
    built_for_ = language;
    if (language != kJapanese && language != kEnglish) return;
    for (const MessageRow& row : MessageCatalogue()) {
      rows_.emplace(row.japanese, language == kJapanese ? row.japanese : row.english);
    }
  }

  // The transparent comparison lets `Find` search by view without building a string for the key.
  std::map<std::u16string, std::u16string, std::less<>> rows_;
  int32_t built_for_ = kNotBuilt;
};

struct Utf8Lookup {
  MessageTable table;
  std::array<std::string, kRingSize> ring;
  size_t index = 0;
};

}  // namespace

const char* GetLocalizedText(std::u16string_view key) {
  thread_local Utf8Lookup lookup;
  const std::u16string* text = lookup.table.Find(key);
  if (!text) return kErrorString;

  lookup.index = (lookup.index + 1) % kRingSize;
  std::string& slot = lookup.ring[lookup.index];
  const int size =
      ReZev::ConvertCharCodeString(text->c_str(), -1, ReZev::kCharCodeUtf16Le, nullptr, 0, ReZev::kCharCodeUtf8);
  // The measured size counts the terminator, so three ASCII characters give 4. A failed
  // measurement leaves one zero byte, which the resize below turns into an empty text.
  slot.assign(static_cast<size_t>(size > 0 ? size : 1), '\0');
  (void)ReZev::ConvertCharCodeString(text->c_str(), -1, ReZev::kCharCodeUtf16Le, slot.data(), size,
                                     ReZev::kCharCodeUtf8);  // Room measured above.
  slot.resize(slot.size() - 1);                              // The terminator stays in the string's own storage.
  return slot.c_str();
}

const char16_t* GetLocalizedTextW(std::u16string_view key) {
  thread_local MessageTable table;
  const std::u16string* text = table.Find(key);
  return text ? text->c_str() : kErrorStringWide;
}

void SetMessageLanguage(int32_t language) { MessageLanguageSetting().store(language, std::memory_order_relaxed); }
