/*
 * Feeds FFmpeg's demuxer from a caller's ByteSource through a custom I/O context. Open wires the
 * Read and Seek callbacks to this object, then probes the container and its streams. Both
 * callbacks share the tracked byte position, which turns relative seeks into absolute ones.
 */
#include "platform/media/source_input.h"

#include <cstdio>
#include <span>

extern "C" {
#include <libavformat/avformat.h>
}

namespace platform::media {
namespace {

constexpr int kIoBufferSize = 64 * 1024;

// Containers may name further files (external sample references, playlist entries); none of them is opened.
[[nodiscard]] int RefuseToOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

}  // namespace

// The demuxer goes first because it still points at the I/O context. The buffer is freed through
// that context, since FFmpeg may have replaced the one allocated in Open.
SourceInput::~SourceInput() {
  avformat_close_input(&format_);
  if (io_) av_freep(&io_->buffer);
  avio_context_free(&io_);
}

int SourceInput::Read(void* opaque, uint8_t* buffer, int size) {
  auto& input = *static_cast<SourceInput*>(opaque);
  const int64_t count = input.source_->Read(std::as_writable_bytes(std::span{buffer, static_cast<size_t>(size)}));
  // Separate codes for failure and end let DecodeMore drain the decoder at a true end only.
  if (count < 0) return AVERROR(EIO);
  if (count == 0) return AVERROR_EOF;
  input.position_ += count;
  return static_cast<int>(count);
}

int64_t SourceInput::Seek(void* opaque, int64_t offset, int whence) {
  auto& input = *static_cast<SourceInput*>(opaque);
  const int64_t size = input.source_->Size();
  // A size query returns without moving the source.
  if (whence & AVSEEK_SIZE) return size >= 0 ? size : AVERROR(ENOSYS);
  int64_t target;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = input.position_ + offset;
      break;
    case SEEK_END:
      if (size < 0) return AVERROR(ENOSYS);
      // With 1000 bytes, an offset of -100 gives 900.
      target = size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (target < 0 || !input.source_->Seek(target)) return AVERROR(EIO);
  input.position_ = target;
  return target;
}

SourceInput::Result SourceInput::Open(ByteSource& source, const char* containers) {
  source_ = &source;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (!buffer) return Result::kNoMemory;
  // The callbacks receive `this`, so the object must stay at its address while the context lives.
  io_ = avio_alloc_context(buffer, kIoBufferSize, 0, this, &Read, nullptr, &Seek);
  if (!io_) {
    av_free(buffer);  // Still ours: only a made context takes the buffer over.
    return Result::kNoMemory;
  }
  format_ = avformat_alloc_context();
  if (!format_) return Result::kNoMemory;
  format_->pb = io_;
  format_->format_whitelist = av_strdup(containers);
  format_->protocol_whitelist = av_strdup("");
  format_->io_open = &RefuseToOpen;
  if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) return Result::kUnknownContainer;  // Frees it.
  if (avformat_find_stream_info(format_, nullptr) < 0) return Result::kDamaged;
  return Result::kOpened;
}

}  // namespace platform::media
