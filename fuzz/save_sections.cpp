// Saved game-state sections from the outside: every read must stay inside the stream, and a section that fails
// must leave the running state as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/state/save_stream.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::byte> bytes(size);
  if (size != 0) std::memcpy(bytes.data(), data, size);

  SaveStream stream;
  stream.BeginRead(bytes, kSaveFormatVersion, true);
  Game_SystemState state;
  if (!state.Read(stream) && state.fogOpacity != Game_SystemState{}.fogOpacity) std::abort();

  stream.BeginRead(bytes, kSaveFormatVersion, true);
  Game_VariableStore store;
  if (!store.Read(stream) && !store.normal.empty()) std::abort();
  return 0;
}
