/*
 * Gives a decoder its whole source as one span: a memory stream's bytes are viewed where they lie
 * and must outlive the LoaderInput, while another stream is measured by seeking and copied.
 */
#include "library/image/loader_input.h"

#include <algorithm>
#include <cstring>

namespace ReZev {
LoaderInput::LoaderInput(StreamSource* source) {
  if (source->ops.Read == GetMemoryStreamOps().Read && source->stream) {
    const auto* stream = static_cast<const MemoryStream*>(source->stream);
    bytes_ = {reinterpret_cast<const std::byte*>(stream->data), stream->size};
    in_place_ = true;
    return;
  }
  source->ops.Seek(source->stream, 0, 2);
  const int64_t size = source->ops.Tell(source->stream);
  source->ops.Seek(source->stream, 0, 0);
  // The span stays empty for such a size.
  if (size <= 0 || size > 0x7FFFFFFF) return;
  owned_.resize(static_cast<size_t>(size));
  const size_t read = source->ops.Read(owned_.data(), 1, owned_.size(), source->stream);
  owned_.resize(std::min(read, owned_.size()));
  // Taken after the final resize, so it covers only bytes that were read.
  bytes_ = owned_;
}

bool ReadPartial(ByteReader& in, std::span<std::byte> out) {
  if (in.Remaining() == 0) {
    in.Fail();
    return false;
  }
  const size_t count = std::min(out.size(), in.Remaining());
  const auto bytes = in.Bytes(count);
  std::memcpy(out.data(), bytes.data(), count);
  std::memset(out.data() + count, 0, out.size() - count);
  return true;
}

}  // namespace ReZev
