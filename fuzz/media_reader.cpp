// Sound and movie files come from game data: the reader must refuse or decode whatever it is handed,
// read only through its source, and seek anywhere without fault.
#include "platform/media/media_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzzed_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSource source{{data, size}};
  const auto reader = platform::media::MediaReader::Open(source);
  if (!reader) return 0;
  std::vector<std::byte> chunk(16384);
  // A bounded amount of decoding, so that a long sound does not stall the run.
  for (int round = 0; round < 64 && reader->ReadAudio(chunk) > 0; ++round) {
  }
  // Walked for their reads alone: any answer will do, so long as nothing outside the input is touched.
  if (reader->SeekAudio(size % 100000)) static_cast<void>(reader->ReadAudio(chunk));
  if (reader->SeekAudio(0)) static_cast<void>(reader->ReadAudio(chunk));
  return 0;
}
