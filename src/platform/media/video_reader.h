#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/media_reader.h"

namespace platform::media {

/// What a video stream says of itself. Times are in 100-ns units from the stream's start.
struct VideoFormat {
  int width = 0, height = 0;
  int rate_numerator = 0, rate_denominator = 1;      // Frames per second; the numerator is 0 when unknown.
  int aspect_numerator = 1, aspect_denominator = 1;  // Of one pixel.
  int64_t duration = 0;
};

/// One decoded picture: studio-range planar 4:2:0 (Y, then U, then V), each plane padded, the Y plane to a
/// width of a multiple of 16 and a height of a multiple of 32 and the chroma planes to half of that.
struct VideoSample {
  int64_t time = 0;  // 100-ns units.
  int y_stride = 0, y_rows = 0, chroma_stride = 0, chroma_rows = 0;
  std::vector<uint8_t> bytes;
};

/// Reads and decodes the first video stream of an MP4, QuickTime or ASF file synchronously. Nothing else is
/// recognised, and the reader never opens a further file or URL. For one thread at a time.
class VideoReader {
 public:
  /// Null when the data is none of those containers or holds no video that can be decoded. `source` must
  /// outlive the reader.
  [[nodiscard]] static std::unique_ptr<VideoReader> Open(ByteSource& source);
  /// The same over other containers, FFmpeg's comma-separated demuxer names: the filter graph's source reads the
  /// pictures of AVI and MPEG files so.
  [[nodiscard]] static std::unique_ptr<VideoReader> OpenContainers(ByteSource& source, const char* containers);
  /// Readies the reader for its first open: false when this build of the codec libraries lacks the reader's
  /// containers, so that no movie of theirs can be read.
  [[nodiscard]] static bool Start();

  ~VideoReader();
  VideoReader(const VideoReader&) = delete;
  VideoReader& operator=(const VideoReader&) = delete;

  [[nodiscard]] const VideoFormat& Format() const;
  /// Moves to the key frame at or before `time`; the next sample read starts there. False when it cannot.
  [[nodiscard]] bool SetPosition(int64_t time);
  /// The next picture; false at the end of the stream or on a failure.
  [[nodiscard]] bool ReadSample(VideoSample& sample);

 private:
  struct State;
  explicit VideoReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform::media
