// Saves from the outside: parsing a body into a snapshot must stay inside the stream, whatever version the file
// claims, and never touch the running game. Input that starts as a save file does is also read whole, through its
// header, keys and check byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "game/foundation/globals.h"
#include "game/state/save_manager.h"
#include "game/state/save_snapshot.h"
#include "game/state/save_stream.h"

namespace {

void ReadWholeSave(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  {
    std::ofstream{"fuzz.sav", std::ios::binary}.write(reinterpret_cast<const char*>(data),
                                                      static_cast<std::streamsize>(size));
  }
  Game_SaveSnapshot snapshot;
  (void)g_SaveManager.ReadSnapshot("fuzz.sav", snapshot);
  // A refused save is set aside under a new name; those go, so that the names do not pile up.
  for (const auto& entry : fs::directory_iterator{fs::current_path()}) {
    if (entry.path().filename().string().starts_with("fuzz.sav")) fs::remove(entry.path());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (std::string_view{reinterpret_cast<const char*>(data), size}.starts_with("ZSAVE")) ReadWholeSave(data, size);
  if (size < 2) return 0;
  // The first byte picks the version from the oldest on, the second whether the texts are UTF-8.
  const auto version = static_cast<int16_t>(kSaveFormatVersion - data[0] % 50);
  const bool utf8 = (data[1] & 1) != 0;
  std::vector<std::byte> body(size - 2);
  if (!body.empty()) std::memcpy(body.data(), data + 2, body.size());

  const int32_t live_variable = g_VariableStore.normal.empty() ? 0 : g_VariableStore.normal[0];
  Game_SaveSnapshot snapshot;
  const size_t parsed = snapshot.Parse(std::move(body), version, utf8);
  if (parsed > size - 2) std::abort();
  if (!g_VariableStore.normal.empty() && g_VariableStore.normal[0] != live_variable) std::abort();
  return 0;
}
