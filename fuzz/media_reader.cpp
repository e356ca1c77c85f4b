// Sound and movie files come from game data: the reader must refuse or decode whatever it is handed,
// read only through its source, and seek anywhere without fault.
#include "platform/media/media_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

class FuzzSource : public platform::media::ByteSource {
 public:
  explicit FuzzSource(std::span<const uint8_t> bytes) : bytes_{bytes} {}
  int64_t Read(std::span<std::byte> into) override {
    const size_t count = std::min(into.size(), bytes_.size() - position_);
    if (count) std::memcpy(into.data(), bytes_.data() + position_, count);
    position_ += count;
    return int64_t(count);
  }
  bool Seek(int64_t position) override {
    if (position < 0 || size_t(position) > bytes_.size()) return false;
    position_ = size_t(position);
    return true;
  }
  int64_t Size() override { return int64_t(bytes_.size()); }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSource source{{data, size}};
  const auto reader = platform::media::MediaReader::Open(source);
  if (!reader) return 0;
  std::vector<std::byte> chunk(16384);
  // A bounded amount of decoding, so that a long sound does not stall the run.
  for (int round = 0; round < 64 && reader->ReadAudio(chunk) > 0; ++round) {
  }
  if (reader->SeekAudio(size % 100000)) reader->ReadAudio(chunk);
  reader->SeekAudio(0);
  reader->ReadAudio(chunk);
  return 0;
}
