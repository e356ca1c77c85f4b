#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "library/file/stream.h"
#include "library/sound/wave_format.h"

namespace platform::media {
class ByteSource;
}

namespace ReZev {

/// Bits of the skip flags: a set bit keeps that decoder from being tried.
enum SoundDecoderSkip : int32_t {
  kSkipWave = 0x01,
  kSkipVorbis = 0x02,
  kSkipOpus = 0x04,
  kSkipCompressedWave = 0x08,
  kSkipMp3 = 0x10,
  kSkipWholeMp3 = 0x20,
  kSkipMediaReader = 0x40,
};

enum class SoundDecoderKind : int32_t {
  Wave = 0,
  Vorbis = 1,
  Opus = 2,
  CompressedWave = 3,  // Coded wave data and MP3 frames.
  WholeMp3 = 4,
  MediaReader = 5,  // Any other container with sound.
};

struct SoundDecoderState;

/// Turns a sound file read through a library stream into 16-bit (or 8-bit) PCM. Zeroed memory is a closed
/// decoder. The stream stays the caller's: closing the decoder never closes it.
struct SOUNDCONV {
  int32_t valid;
  int32_t at_end;
  SoundDecoderKind kind;
  StreamSource stream;
  int64_t format_chunk_position;
  int64_t format_chunk_size;
  int64_t data_start;          // Stream offset of the first byte of sound data.
  int64_t data_size;           // Source bytes (wave, MP3) or output bytes (the others).
  WAVEFORMATEX output_format;  // Always PCM.
  SoundDecoderState* state;    // The decoder's own state; null when closed.
  unsigned char* buffer;       // Filled by one decoder step at a time.
  int64_t buffer_size;
  int64_t available;
  int64_t read_offset;
  int64_t output_position;  // Output bytes handed out, counted from the last seek's target.
  int64_t loop_position;    // Loop start in output bytes.
  int32_t ogg_bytes_per_sample;
  int32_t ogg_reader;
};

/// Tries the decoders in their fixed order. 0, or -1 when none accepts the stream.
[[nodiscard]] int OpenSoundDecoder(SOUNDCONV& decoder, const StreamSource& stream, int skip_flags = 0,
                                   int ogg_bytes_per_sample = 2, int ogg_reader = 0);
/// Bytes delivered into `destination`; fewer than `size` only at the end, then 0.
[[nodiscard]] int64_t DecodeSound(SOUNDCONV& decoder, void* destination, int64_t size);
/// A target within 15 bytes of the output position leaves the decoder as it is.
[[nodiscard]] int SeekSoundDecoder(SOUNDCONV& decoder, int64_t sample);
/// The next byte delivered is the target's, however near the output position it lies: for a jump, where a few bytes
/// off are other samples (a loop area of a few frames, a rewind of a sound that short).
[[nodiscard]] int SeekSoundDecoderExactly(SOUNDCONV& decoder, int64_t sample);
/// The whole sound as a new `MemAlloc` block for the caller to free. -1 when it cannot be held.
[[nodiscard]] int DecodeWholeSound(SOUNDCONV& decoder, WAVEFORMATEX* format, void** data, int64_t* size);
[[nodiscard]] int CloseSoundDecoder(SOUNDCONV& decoder);
/// 0 with the loop area in samples, or -1 with both set to -1 when the file names none.
[[nodiscard]] int GetSoundDecoderLoopArea(const SOUNDCONV& decoder, int64_t* start, int64_t* end);
[[nodiscard]] int64_t GetSoundDecoderOutputSize(const SOUNDCONV& decoder);
[[nodiscard]] int GetSoundDecoderFormat(const SOUNDCONV& decoder, WAVEFORMATEX* format);
[[nodiscard]] int IsSoundDecoderAtEnd(const SOUNDCONV& decoder);
[[nodiscard]] int SetSoundDecoderLoopPosition(SOUNDCONV& decoder, int64_t sample);
/// Decodes a whole MP3 file image into PCM of `format`: false, with a log line, when it cannot. The movie module
/// lends its filter graph for the chain's whole-file MP3 step; without a decoder lent the step refuses every file.
using WholeMp3Decode = bool (*)(std::span<const uint8_t> file, WAVEFORMATEX& format, std::vector<uint8_t>& pcm);
void SetWholeMp3Decode(WholeMp3Decode decode);
/// The bytes of a decoder's whole stream (`length` bytes) as the chain's media-reader step reads them: the movie
/// module lends its byte stream over the library stream. Without a maker lent, or when it makes none, the step
/// refuses every file.
using MediaByteSourceMaker = std::unique_ptr<platform::media::ByteSource> (*)(const StreamSource& stream,
                                                                              int64_t length, bool close_stream);
void SetMediaByteSourceMaker(MediaByteSourceMaker make);

[[nodiscard]] int StartSoundDecoders();
[[nodiscard]] int EndSoundDecoders();

}  // namespace ReZev
