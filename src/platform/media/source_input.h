#pragma once

// A container read through a `ByteSource`: FFmpeg's byte I/O over the source, and the container opened with only
// the demuxers a reader lists, no protocols and none of the further files a container may name.

#include <cstdint>

#include "platform/media/media_reader.h"

struct AVFormatContext;
struct AVIOContext;

namespace platform::media {

class SourceInput {
 public:
  enum class Result { kOpened, kNoMemory, kUnknownContainer, kDamaged };

  SourceInput() = default;
  ~SourceInput();
  SourceInput(const SourceInput&) = delete;
  SourceInput& operator=(const SourceInput&) = delete;

  /// Opens the container at the source's current position, which the caller has put at its start. `containers`
  /// is FFmpeg's comma-separated list of demuxer names; the stream information is read too.
  [[nodiscard]] Result Open(ByteSource& source, const char* containers);

  [[nodiscard]] ByteSource* source() const { return source_; }
  [[nodiscard]] AVFormatContext* format() const { return format_; }
  [[nodiscard]] AVIOContext* io() const { return io_; }

 private:
  [[nodiscard]] static int Read(void* opaque, uint8_t* buffer, int size);
  [[nodiscard]] static int64_t Seek(void* opaque, int64_t offset, int whence);

  ByteSource* source_ = nullptr;
  int64_t position_ = 0;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
};

}  // namespace platform::media
