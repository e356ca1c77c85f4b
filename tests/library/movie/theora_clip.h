#pragma once

// A Theora decoder over a clip held in memory, for the decoder's tests.

#include <cstdint>
#include <utility>

#include "library/file/stream.h"
#include "library/movie/theora_decode.h"
#include "support/files.h"

namespace ReZev::testing {

/// The clip's bytes, a memory stream over them and a decoder over the stream (null when the open fails).
class TheoraClip {
 public:
  explicit TheoraClip(test::Bytes bytes) : bytes_(std::move(bytes)) {
    stream_ = OpenMemoryStream(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    decoder_ = OpenTheoraDecode(GetMemoryStreamOps(), stream_, kTheoraMovieStockSize, 0);
  }
  ~TheoraClip() {
    CloseTheoraDecode(decoder_);
    (void)MemoryStreamClose(stream_);  // the stream is let go either way
  }
  TheoraClip(const TheoraClip&) = delete;
  TheoraClip& operator=(const TheoraClip&) = delete;
  THEORADECODE* decoder() const { return decoder_; }

 private:
  test::Bytes bytes_;
  MemoryStream* stream_;
  THEORADECODE* decoder_;
};

}  // namespace ReZev::testing
