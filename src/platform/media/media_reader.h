#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform::media {

/// The bytes of one media file, supplied by the caller (a plain file, a memory image or an archive member).
/// The reader reads through this alone: it never opens a file or a URL by itself.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `into.size()` bytes at the current position; the count read, 0 at the end, -1 on error.
  [[nodiscard]] virtual int64_t Read(std::span<std::byte> into) = 0;
  /// Moves to `position` bytes from the start; false when it cannot.
  [[nodiscard]] virtual bool Seek(int64_t position) = 0;
  /// The length in bytes, or -1 when it is not known.
  [[nodiscard]] virtual int64_t Size() = 0;
};

/// Decoded sound: signed 16-bit interleaved samples.
struct AudioFormat {
  int rate = 0;
  int channels = 0;

  [[nodiscard]] int BlockAlign() const { return channels * 2; }
};

/// Demuxes and decodes the sound of one media file: wave files of any coding, MPEG audio, raw AAC, and
/// the MP4, QuickTime, AVI and MPEG movie containers. Nothing else is recognised. For one thread at a time.
class MediaReader {
 public:
  /// Null, with the reason in `error`, when the data is not one of the known containers or holds no sound.
  /// `source` must outlive the reader.
  [[nodiscard]] static std::unique_ptr<MediaReader> Open(ByteSource& source, std::string* error = nullptr);
  /// The same over some of those containers alone, FFmpeg's comma-separated demuxer names: the filter graph's
  /// MPEG-audio decoder takes "mp3" only.
  [[nodiscard]] static std::unique_ptr<MediaReader> OpenContainers(ByteSource& source, const char* containers,
                                                                   std::string* error = nullptr);

  ~MediaReader();
  MediaReader(const MediaReader&) = delete;
  MediaReader& operator=(const MediaReader&) = delete;

  [[nodiscard]] const AudioFormat& Audio() const;
  /// Frames of sound from the start to the end, or -1 when the file does not tell.
  [[nodiscard]] int64_t DurationFrames() const;
  /// The frame that the next ReadAudio begins with.
  [[nodiscard]] int64_t Position() const;

  /// Fills `out` with whole frames; the bytes written, 0 at the end of the sound, -1 on a failure or when
  /// `out` cannot hold one frame.
  [[nodiscard]] int64_t ReadAudio(std::span<std::byte> out);
  /// Makes `frame` the next frame read, decoding from a point before it where the coding needs that.
  /// A frame past the end leaves the reader at the end. False when the data cannot be positioned.
  [[nodiscard]] bool SeekAudio(int64_t frame);

 private:
  struct State;
  explicit MediaReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform::media
