#pragma once

// The decoders behind `SOUNDCONV`, each with open, step, seek, size and release. A step fills the conversion
// buffer once and sets `available`, or returns -1 at the end of the data.

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "library/sound/sound_decoder.h"

struct OggOpusFile;

namespace platform::media {
class MediaReader;
}

namespace ReZev {

struct WaveDecoder {
  WAVEFORMATEX source_format{};
  bool is_float = false;
  std::vector<float> float_buffer;  // One second of source frames.
  int64_t source_position = 0;      // Bytes of data read, from the data start.
  int64_t loop_start = -1;          // Samples, from the "smpl" chunk.
  int64_t loop_end = -1;
};

struct VorbisDecoder {
  /// Where the pages of the sound lie in a file that interleaves them with another stream's (a movie's pictures).
  struct Page {
    int64_t view_start;  // Offset in the sound's own pages laid end to end.
    int64_t file_start;
    int64_t size;
  };
  const StreamSource* stream = nullptr;
  std::vector<Page> pages;  // Empty when the file holds the sound alone.
  int64_t view_size = 0;
  int64_t view_position = 0;
  OggVorbis_File file{};
  bool opened = false;
  int64_t loop_start = -1;
  int64_t loop_end = -1;
  int bytes_per_sample = 2;
  ~VorbisDecoder();
};

struct OpusDecoder {
  OggOpusFile* file = nullptr;
  int block_align = 0;
  ~OpusDecoder();
};

/// Coded wave data, MP3 frames and every other container go through the platform's media reader.
struct MediaDecoder {
  struct Source;
  std::unique_ptr<platform::media::ByteSource> source;
  int64_t source_begin = 0;  // The window of the decoder's stream that the source reads.
  int64_t source_size = 0;
  std::unique_ptr<platform::media::MediaReader> reader;
  int64_t total_samples = -1;  // Counted by the MP3 frame scan, else told by the reader at open; -1 when unknown.
  /// Coded wave and MP3: a second reader over the same window that decodes up to just before the loop position,
  /// so that the jump back to the loop start goes on from there instead of decoding from the start.
  std::unique_ptr<platform::media::ByteSource> snapshot_source;
  std::unique_ptr<platform::media::MediaReader> snapshot;
  int64_t snapshot_output = 0;   // Bytes the snapshot has decoded.
  bool snapshot_failed = false;  // Not tried again before the next seek.
  std::vector<std::byte> snapshot_buffer;
  MediaDecoder();
  ~MediaDecoder();
  MediaDecoder(MediaDecoder&&) noexcept;
  MediaDecoder& operator=(MediaDecoder&&) noexcept;
};

/// An MP3 file decoded whole at open by the lent whole-file decoder; the step hands out the stored PCM.
struct WholeMp3Decoder {
  std::vector<uint8_t> pcm;
  size_t read_position = 0;
};

struct SoundDecoderState {
  std::variant<std::monostate, WaveDecoder, VorbisDecoder, OpusDecoder, MediaDecoder, WholeMp3Decoder> decoder;
};

/// Bytes read from the decoder's stream; short only at its end or on an error.
[[nodiscard]] size_t ReadStream(const StreamSource& stream, std::span<std::byte> into);
[[nodiscard]] int64_t StreamLength(const StreamSource& stream);  // Leaves the position where it was; -1 when unknown.
/// Output bytes of `frames` frames of `block` bytes, for a length that a file only claims: a damaged one may claim
/// any, and the count holds at the largest whole number of frames rather than wrapping.
[[nodiscard]] int64_t OutputBytesOfFrames(int64_t frames, int block);

// Each open returns true and fills the decoder's format, data start and size, buffer size and kind, or returns
// false and leaves no state behind.
[[nodiscard]] bool OpenWaveDecoder(SOUNDCONV& decoder);
[[nodiscard]] int StepWaveDecoder(SOUNDCONV& decoder);
void SeekWaveDecoder(SOUNDCONV& decoder, int64_t sample);
[[nodiscard]] int64_t WaveDecoderOutputSize(const SOUNDCONV& decoder);
/// True when the data can be read straight from the stream as it lies.
[[nodiscard]] bool WaveDecoderIsPlainPcm(const SOUNDCONV& decoder);

[[nodiscard]] bool OpenVorbisDecoder(SOUNDCONV& decoder);
[[nodiscard]] int StepVorbisDecoder(SOUNDCONV& decoder);
void SeekVorbisDecoder(SOUNDCONV& decoder, int64_t sample);

[[nodiscard]] bool OpenOpusDecoder(SOUNDCONV& decoder);
[[nodiscard]] int StepOpusDecoder(SOUNDCONV& decoder);
void SeekOpusDecoder(SOUNDCONV& decoder, int64_t sample);

/// Tries coded wave data, MP3 and then any container, each unless its skip flag is set.
[[nodiscard]] bool OpenPlatformDecoders(SOUNDCONV& decoder, int skip_flags);
[[nodiscard]] int StepMediaDecoder(SOUNDCONV& decoder);
void SeekMediaDecoder(SOUNDCONV& decoder, int64_t sample);
[[nodiscard]] int64_t MediaDecoderOutputSize(const SOUNDCONV& decoder);

/// The whole MP3 file through the decoder lent by `SetWholeMp3Decode`. False, with no state, when none is lent or it
/// fails (it writes its own log line).
[[nodiscard]] bool OpenWholeMp3Decoder(SOUNDCONV& decoder);
[[nodiscard]] int StepWholeMp3Decoder(SOUNDCONV& decoder);
void SeekWholeMp3Decoder(SOUNDCONV& decoder, int64_t sample);
[[nodiscard]] int64_t WholeMp3DecoderOutputSize(const SOUNDCONV& decoder);

/// The MP3 frame header at the start of `header`: -2 without the sync pattern, -1 when a field is refused.
struct Mp3Frame {
  int version;   // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5.
  int layer;     // 1 Layer III, 2 Layer II, 3 Layer I.
  int bit_rate;  // kbit/s.
  int rate;
  int padding;
  int channels;
  int samples;
  int size;  // Bytes, header included.
};
[[nodiscard]] int ParseMp3FrameHeader(std::span<const std::byte, 4> header, Mp3Frame& frame);

}  // namespace ReZev
