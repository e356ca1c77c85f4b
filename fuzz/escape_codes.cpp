// Texts that scripts expand come from data files, saves, downloads and the player's typing: the expander and its
// inverse read and write only inside them, whatever their codes, brackets and marker blocks say.
#include "game/script/escape_codes.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/foundation/globals.h"
#include "game/state/variable_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sized = [] {
    g_VariableStore.Resize(16, {4}, 8);
    return true;
  }();
  (void)sized;
  const std::string text{reinterpret_cast<const char*>(data), size};
  const std::string expanded = ExpandEscapeCodes(text);
  (void)RestoreEscapeCodes(text);  // Only that nothing breaks on the way counts here.
  (void)RestoreEscapeCodes(expanded);
  (void)ExpandEscapeCodes(expanded);
  return 0;
}
