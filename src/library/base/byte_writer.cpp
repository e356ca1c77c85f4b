/*
 * Appends grow one vector at its end; `resize` value-initialises added bytes to zero.
 */
#include "library/base/byte_writer.h"

namespace ReZev {

void ByteWriter::Bytes(std::span<const std::byte> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

void ByteWriter::Zeros(size_t count) { bytes_.resize(bytes_.size() + count); }

}  // namespace ReZev
