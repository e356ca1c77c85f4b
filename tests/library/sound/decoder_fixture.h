#pragma once

// Sound files made by ffmpeg and decoded through the library's memory streams.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "library/base/memory.h"
#include "library/file/stream.h"
#include "library/sound/sound_decoder.h"
#include "support/files.h"
#include "support/paths.h"

namespace sound_test {

/// Waits for the sound rather than for the clock: polls `done` until it holds, for a minute at most on a busy
/// machine. Whether it came to hold.
template <typename Done>
bool WaitUntil(Done done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline void Ffmpeg(const std::string& arguments) {
  test::RunCommand("ffmpeg -nostdin -loglevel error -y " + arguments);
}

/// ffmpeg's own decoding of `file` as raw samples of `format` (s16le, s24le, u8, f32le).
inline test::Bytes FfmpegDecode(const std::string& file, const std::string& format = "s16le",
                                const std::string& extra = "") {
  Ffmpeg("-i " + file + " " + extra + " -f " + format + " reference.raw");
  return test::ReadFile("reference.raw");
}

/// Copies the Ogg file `from` to `to` with the granule of its last page set to `frames`, as a damaged file may claim
/// any length; the page's check sum is made anew.
inline void ClaimOggFrames(const std::string& from, const std::string& to, int64_t frames) {
  test::RunPython("import sys, struct\nsys.path.insert(0, '" + test::SourcePath("tests/support").string() +
                  "')\nfrom ogg_pages import pages, seal\ndata = bytearray(open('" + from +
                  "', 'rb').read())\nstart, _, _ = pages(data)[-1]\nstruct.pack_into('<q', data, start + 6, " +
                  std::to_string(frames) + ")\nseal(data, start)\nopen('" + to + "', 'wb').write(data)\n");
}

/// A decoder over a memory image; the image and the stream live as long as this.
class OpenedSound {
 public:
  explicit OpenedSound(test::Bytes image, int skip_flags = 0, int ogg_bytes = 2, int ogg_reader = 0)
      : image_{std::move(image)} {
    stream_ = ReZev::OpenMemoryStream(image_.data(), static_cast<uint32_t>(image_.size()));
    result_ =
        ReZev::OpenSoundDecoder(decoder_, {ReZev::GetMemoryStreamOps(), stream_}, skip_flags, ogg_bytes, ogg_reader);
  }
  ~OpenedSound() {
    if (result_ == 0) (void)ReZev::CloseSoundDecoder(decoder_);  // the decoder opened above
    (void)ReZev::MemoryStreamClose(stream_);                     // the stream is let go either way
  }
  OpenedSound(const OpenedSound&) = delete;
  OpenedSound& operator=(const OpenedSound&) = delete;

  bool Ok() const { return result_ == 0; }
  ReZev::SOUNDCONV& Decoder() { return decoder_; }
  ReZev::MemoryStream& Stream() { return *stream_; }

  test::Bytes Read(int64_t size) {
    test::Bytes out(static_cast<size_t>(size));
    out.resize(static_cast<size_t>(ReZev::DecodeSound(decoder_, out.data(), size)));
    return out;
  }
  test::Bytes ReadAll() {
    test::Bytes all;
    for (;;) {
      const auto piece = Read(10000);
      if (piece.empty()) return all;
      all.insert(all.end(), piece.begin(), piece.end());
    }
  }
  test::Bytes Whole() {
    ReZev::WAVEFORMATEX format{};
    void* data = nullptr;
    int64_t size = 0;
    if (ReZev::DecodeWholeSound(decoder_, &format, &data, &size) != 0) return {};
    test::Bytes out(static_cast<size_t>(size));
    std::memcpy(out.data(), data, out.size());
    ReZev::MemFree(data);
    return out;
  }

 private:
  test::Bytes image_;
  ReZev::MemoryStream* stream_ = nullptr;
  ReZev::SOUNDCONV decoder_{};
  int result_ = -1;
};

inline std::vector<int16_t> Samples16(const test::Bytes& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

/// The largest difference between the two, over the samples both have.
inline int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

}  // namespace sound_test
