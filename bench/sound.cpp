// Sound decoding as streams refill: our decoder chain against the Vorbis file reader called directly.
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <vector>

#include "harness/comparison.h"
#include "library/file/stream.h"
#include "library/sound/sound_decoder.h"
#include "support/files.h"

namespace {

// Times the whole decoding of one generated 20-second stereo Ogg Vorbis clip that sits in memory.
// Both bodies fetch the clip from Music before their timed loop, open a fresh decoder in each
// iteration and pull blocks until a call gives no more bytes. Both report sample frames as their
// items, so the two rates compare directly.
constexpr int kSeconds = 20;
constexpr int kFramesPerSecond = 44100;
/// A stream refills about this much at a time.
constexpr int64_t kRefillBytes = 8820;

// The clip is encoded on the first call and kept for the rest of the run, so whichever body comes
// first pays for ffmpeg, ahead of its timed loop.
const test::Bytes& Music() {
  static const test::Bytes music = [] {
    test::RunCommand(
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
        "'aevalsrc=0.3*sin(2*PI*220*t)*sin(2*PI*0.5*t)+0.2*random(0)|0.3*sin(2*PI*330*t)+0.1*random(1):"
        "s=44100:d=" +
        std::to_string(kSeconds) + "' -c:a libvorbis -q:a 5 bench_music.ogg");
    return test::ReadFile("bench_music.ogg");
  }();
  return music;
}

void StreamThroughOurDecoder(benchmark::State& state) {
  const auto& music = Music();
  std::vector<unsigned char> out(kRefillBytes);
  int64_t frames = 0;
  for (auto _ : state) {
    ReZev::MemoryStream* stream = ReZev::OpenMemoryStream(music.data(), static_cast<uint32_t>(music.size()));
    ReZev::SOUNDCONV decoder{};
    if (ReZev::OpenSoundDecoder(decoder, {ReZev::GetMemoryStreamOps(), stream}) != 0) {
      return state.SkipWithError("the music did not open");
    }
    int64_t bytes = 0;
    // A result of zero or below ends the pull. One frame is two 16-bit channels, 4 bytes, so a
    // full refill of 8820 bytes is 2205 frames, or 50 ms of sound.
    for (int64_t got; (got = ReZev::DecodeSound(decoder, out.data(), kRefillBytes)) > 0;) bytes += got;
    frames += bytes / 4;
    (void)ReZev::CloseSoundDecoder(decoder);  // opened above
    (void)ReZev::MemoryStreamClose(stream);   // the stream is let go either way
  }
  // Each iteration must give 20 * 44100 = 882000 frames; a short decode would look fast, so it
  // fails the run instead.
  if (frames != int64_t(state.iterations()) * kSeconds * kFramesPerSecond) state.SkipWithError("frames were lost");
  state.SetItemsProcessed(frames);
}

struct Memory {
  const test::Bytes* bytes;
  size_t position;
};

void StreamThroughVorbisFile(benchmark::State& state) {
  const auto& music = Music();
  // The callbacks stand in the library's order: read, seek, close, tell. Close does nothing, since
  // Music owns the bytes.
  const ov_callbacks callbacks{
      [](void* into, size_t size, size_t count, void* source) -> size_t {
        auto& memory = *static_cast<Memory*>(source);
        // Clamping to what is left makes a read at the end return 0, which the library takes as
        // the end of the file.
        const size_t bytes = std::min(size * count, memory.bytes->size() - memory.position);
        std::memcpy(into, memory.bytes->data() + memory.position, bytes);
        memory.position += bytes;
        return bytes / size;
      },
      [](void* source, ogg_int64_t offset, int origin) -> int {
        auto& memory = *static_cast<Memory*>(source);
        const int64_t base = origin == SEEK_SET   ? 0
                             : origin == SEEK_CUR ? int64_t(memory.position)
                                                  : int64_t(memory.bytes->size());
        // The range is checked before the position is stored, so position never passes the size
        // and the subtraction in the read callback cannot wrap.
        if (base + offset < 0 || base + offset > int64_t(memory.bytes->size())) return -1;
        memory.position = size_t(base + offset);
        return 0;
      },
      [](void*) { return 0; },
      [](void* source) -> long { return long(static_cast<Memory*>(source)->position); },
  };
  std::vector<char> out(kRefillBytes);
  int64_t frames = 0;
  for (auto _ : state) {
    Memory memory{&music, 0};
    OggVorbis_File file;
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) return state.SkipWithError("no open");
    int bitstream = 0;
    // The arguments ask for little-endian, 2-byte, signed samples. A call may return less than the
    // buffer holds, so got is counted, not the buffer's size.
    for (long got; (got = ov_read(&file, out.data(), int(out.size()), 0, 2, 1, &bitstream)) > 0;) frames += got / 4;
    ov_clear(&file);
  }
  state.SetItemsProcessed(frames);
}

const bench::Comparison kVorbisStream{"vorbis_stream", StreamThroughOurDecoder, StreamThroughVorbisFile, 0.85};

}  // namespace
