// Movie files come from game data: the Ogg Theora decoder, the video source reader (MP4, QuickTime and ASF, and the
// filter graph's AVI and MPEG), and the byte stream the media reader reads through must refuse or play whatever
// they are handed, seek anywhere, and read only inside it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzzed_source.h"
#include "library/base/byte_reader.h"
#include "library/file/stream.h"
#include "library/movie/byte_stream.h"
#include "library/movie/theora_decode.h"
#include "platform/media/video_reader.h"

namespace {

void PlayTheora(std::span<const uint8_t> bytes) {
  using namespace ReZev;
  MemoryStream* stream = OpenMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (!stream) return;
  if (THEORADECODE* decoder = OpenTheoraDecode(GetMemoryStreamOps(), stream, 4, 0)) {
    TheoraMovieInfo info{};
    if (ReadTheoraMovieInfo(decoder, &info) != 0 || !GetTheoraDecodeImage(decoder)) __builtin_trap();
    // A bounded number of frames: a damaged index may claim hours of movie.
    for (int i = 0; i < 8; ++i) {
      if (AdvanceTheoraDecodeFrame(decoder, 1 + i % 3) != 0) __builtin_trap();
      static_cast<void>(FetchTheoraDecodeFrame(decoder, 1, 0, 0));  // 0 when no frame could be had.
    }
    if (SeekTheoraDecodeFrame(decoder, info.total_frames / 2) != 0) __builtin_trap();
    static_cast<void>(FetchTheoraDecodeFrame(decoder, 1, 0, 0));
    if (SeekTheoraDecodeTime(decoder, static_cast<int64_t>(bytes.size()) * 1000) != 0) __builtin_trap();
    static_cast<void>(FetchTheoraDecodeFrame(decoder, 1, 0, 0));
    if (SeekTheoraDecodeFrame(decoder, info.total_frames + 5) != 0) __builtin_trap();
    if (!GetTheoraDecodeImage(decoder)) __builtin_trap();
    CloseTheoraDecode(decoder);
  }
  (void)MemoryStreamClose(stream);  // the stream is let go either way
}

void PlayVideo(std::span<const uint8_t> bytes, const char* containers) {
  FuzzSource source{bytes};
  const auto reader = containers ? platform::media::VideoReader::OpenContainers(source, containers)
                                 : platform::media::VideoReader::Open(source);
  if (!reader) return;
  platform::media::VideoSample sample;
  for (int i = 0; i < 8 && reader->ReadSample(sample); ++i) {
  }
  // Walked for their reads alone: any answer will do, so long as nothing outside the input is touched.
  if (reader->SetPosition(reader->Format().duration / 2)) static_cast<void>(reader->ReadSample(sample));
  if (reader->SetPosition(0)) static_cast<void>(reader->ReadSample(sample));
}

// The byte stream over the input, read and moved as the input's first bytes say.
void WalkByteStream(std::span<const uint8_t> bytes) {
  using namespace ReZev;
  MemoryStream* stream = OpenMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (!stream) return;
  const StreamOps& ops = GetMemoryStreamOps();
  D_SoundConvertMFByteStream* byte_stream =
      CreateSoundConvertMFByteStream(&ops, stream, static_cast<uint32_t>(bytes.size()), 0);
  if (byte_stream) {
    ByteReader steps{std::as_bytes(bytes.first(std::min<size_t>(bytes.size(), 64)))};
    uint8_t buffer[256];
    while (steps.Remaining() >= 5) {
      const uint8_t kind = steps.U8();
      const int32_t value = steps.I32();
      uint64_t position = 0;
      uint32_t read = 0;
      if (kind & 1) {
        (void)byte_stream->Seek((kind & 2) ? msoCurrent : msoBegin, value, 0, &position);  // Refusals are fine here.
      } else {
        (void)byte_stream->Read(buffer, static_cast<uint32_t>(value) % sizeof buffer, &read);  // As is a short read.
        if (read > sizeof buffer) __builtin_trap();
      }
      int32_t end = 0;
      if (Failed(byte_stream->IsEndOfStream(&end)) || Failed(byte_stream->GetCurrentPosition(&position)))
        __builtin_trap();
    }
    if (Failed(byte_stream->Close())) __builtin_trap();
    byte_stream->Release();
  }
  (void)MemoryStreamClose(stream);  // the stream is let go either way
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = platform::media::VideoReader::Start();
  if (size > (1 << 20)) return 0;
  const std::span<const uint8_t> bytes{data, size};
  PlayTheora(bytes);
  if (started) PlayVideo(bytes, nullptr);
  PlayVideo(bytes, "avi,mpeg");
  WalkByteStream(bytes);
  return 0;
}
