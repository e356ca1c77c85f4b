// Sound files come from game data: the decoder chain must refuse or decode whatever it is handed, seek anywhere,
// and report loop areas, without reading outside what it was given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/base/memory.h"
#include "library/file/stream.h"
#include "library/movie/byte_stream.h"
#include "library/movie/mp3_graph_decode.h"
#include "library/sound/sound_decoder.h"

namespace {

void Exercise(const uint8_t* data, size_t size, int skip_flags, int ogg_bytes, int ogg_reader = 0) {
  ReZev::MemoryStream* stream = ReZev::OpenMemoryStream(data, static_cast<uint32_t>(size));
  if (!stream) return;
  ReZev::SOUNDCONV decoder{};
  if (ReZev::OpenSoundDecoder(decoder, {ReZev::GetMemoryStreamOps(), stream}, skip_flags, ogg_bytes, ogg_reader) == 0) {
    int64_t start = 0, end = 0;
    static_cast<void>(ReZev::GetSoundDecoderLoopArea(decoder, &start, &end));  // walked for its reads alone
    // A loop start halfway: the first seek below jumps back to it, as a looping stream does.
    const int64_t claimed = ReZev::GetSoundDecoderOutputSize(decoder);
    const int frame = decoder.output_format.nBlockAlign ? decoder.output_format.nBlockAlign : 1;
    static_cast<void>(ReZev::SetSoundDecoderLoopPosition(decoder, claimed / frame / 2));  // always 0
    std::vector<unsigned char> out(5000);
    // A bounded amount: a damaged header may claim hours of sound.
    for (int i = 0; i < 64 && ReZev::DecodeSound(decoder, out.data(), int64_t(out.size())) > 0; ++i) {
    }
    const int64_t total = ReZev::GetSoundDecoderOutputSize(decoder);
    const int block = decoder.output_format.nBlockAlign ? decoder.output_format.nBlockAlign : 1;
    for (int64_t sample : {total / block / 2, int64_t{0}, total / block + 10}) {
      // Walked for their reads alone: any answer is fine so long as nothing outside the input is touched.
      static_cast<void>(ReZev::SeekSoundDecoder(decoder, sample));
      static_cast<void>(ReZev::DecodeSound(decoder, out.data(), int64_t(out.size())));
    }
    if (total < (int64_t{16} << 20)) {
      ReZev::WAVEFORMATEX format{};
      void* whole = nullptr;
      int64_t whole_size = 0;
      if (ReZev::DecodeWholeSound(decoder, &format, &whole, &whole_size) == 0) ReZev::MemFree(whole);
    }
    (void)ReZev::CloseSoundDecoder(decoder);  // opened above
  }
  (void)ReZev::MemoryStreamClose(stream);  // the stream is let go either way
}

}  // namespace

// The system's Vorbis file library (1.3.7) keeps a few bytes of its stream list when it refuses some damaged files;
// that is its own, and not counted against the decoder chain.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

// The whole-file MP3 step and the media reader's byte stream are lent by the movie module, which a program of the
// sound decoders alone does not hold.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ReZev::SetWholeMp3Decode(ReZev::DecodeMp3ThroughFilterGraph);
  ReZev::SetMediaByteSourceMaker(ReZev::MakeByteStreamSource);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  Exercise(data, size, 0, 2);
  // The movie player's way: Ogg Vorbis alone, one byte a sample.
  Exercise(data, size, -3, 1);
  // The Vorbis reader that tests the stream before it opens it.
  Exercise(data, size, ~0x02, 2, 1);
  return 0;
}
