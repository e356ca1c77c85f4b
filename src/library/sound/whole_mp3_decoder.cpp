// An MP3 file decoded whole at open by the decoder the movie module lends (its filter graph); the steps hand out
// the stored PCM.

#include <algorithm>
#include <cstring>
#include <vector>

#include "library/sound/sound_decoder_internal.h"

namespace ReZev {

namespace {

// Null until SetWholeMp3Decode stores one; while it is null, every open returns false before
// touching the stream.
WholeMp3Decode g_WholeMp3Decode = nullptr;

// Throws std::bad_variant_access when the state holds another decoder, so step, seek and size may
// run only after a successful open.
[[nodiscard]] WholeMp3Decoder& StoreOf(SOUNDCONV& decoder) { return std::get<WholeMp3Decoder>(decoder.state->decoder); }
[[nodiscard]] const WholeMp3Decoder& StoreOf(const SOUNDCONV& decoder) {
  return std::get<WholeMp3Decoder>(decoder.state->decoder);
}

}  // namespace

void SetWholeMp3Decode(WholeMp3Decode decode) { g_WholeMp3Decode = decode; }

bool OpenWholeMp3Decoder(SOUNDCONV& decoder) {
  if (!g_WholeMp3Decode) return false;
  const int64_t length = StreamLength(decoder.stream);
  if (length <= 0 || decoder.stream.ops.Seek(decoder.stream.stream, 0, 0) != 0) return false;
  std::vector<uint8_t> file(static_cast<size_t>(length));
  // Cut to the count the read returned, so a short read does not pass trailing zero bytes to the
  // decode.
  file.resize(ReadStream(decoder.stream, std::as_writable_bytes(std::span{file})));

  WAVEFORMATEX format{};
  // Filled locally first: a failed decode returns with the decoder's format, sizes and kind
  // unchanged.
  WholeMp3Decoder store;
  if (!g_WholeMp3Decode(file, format, store.pcm)) return false;
  decoder.output_format = format;
  // One second of sound per step, but at least one whole block.
  decoder.buffer_size = std::max<int64_t>(format.nAvgBytesPerSec, format.nBlockAlign);
  decoder.data_start = 0;
  // Taken before the move below, which empties the local store.
  decoder.data_size = static_cast<int64_t>(store.pcm.size());
  decoder.kind = SoundDecoderKind::WholeMp3;
  decoder.state->decoder = std::move(store);
  return true;
}

int StepWholeMp3Decoder(SOUNDCONV& decoder) {
  auto& store = StoreOf(decoder);
  const size_t left = store.pcm.size() - std::min(store.read_position, store.pcm.size());
  // With a buffer_size of 176400 and 400000 bytes stored, the steps give 176400, 176400 and 47200
  // bytes, then -1.
  const auto count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(left), decoder.buffer_size));
  if (count == 0) return -1;
  std::memcpy(decoder.buffer, store.pcm.data() + store.read_position, count);
  store.read_position += count;
  decoder.available = static_cast<int64_t>(count);
  return 0;
}

void SeekWholeMp3Decoder(SOUNDCONV& decoder, int64_t sample) {
  auto& store = StoreOf(decoder);
  // Sample to byte offset: sample 1000 with 4-byte blocks is byte 4000. A target past the end is
  // held to the size, so the next step returns -1.
  const auto target = static_cast<uint64_t>(sample) * decoder.output_format.nBlockAlign;
  store.read_position = static_cast<size_t>(std::min<uint64_t>(target, store.pcm.size()));
}

int64_t WholeMp3DecoderOutputSize(const SOUNDCONV& decoder) {
  return static_cast<int64_t>(StoreOf(decoder).pcm.size());
}

}  // namespace ReZev
