// Marked text arrives from save and data files: no function may read or write outside it, whatever its blocks say.
#include "game/foundation/marked_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text{reinterpret_cast<const char*>(data), size};
  const std::string_view pattern = std::string_view{text}.substr(0, size % 5);
  // Only what the calls do to memory counts here, not what they find.
  (void)FindInMarkedText(text, pattern, static_cast<int32_t>(size % 7));
  (void)MarkedTextToPlain(text);
  (void)MarkedTextToUtf8(text, "jpn_jpn.932");
  (void)CountTextWidth(text.c_str());
  (void)UpgradeTextMarkers(text);
  (void)RestoreBackslashes(text);
  return 0;
}
