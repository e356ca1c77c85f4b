// The build's own writers: what they make, the player reads back.
#include "archive_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "library/archive/archive_decode.h"
#include "library/archive/archive_entry_stream.h"
#include "library/archive/archive_reader.h"

namespace ReZev {
namespace {

using archive_tools::Bytes;
using archive_tools::Storage;

// Three bytes in four, on average, come from the repeating 12-character text and the rest are
// random, so the data has repeats to compress but is not uniform. The same seed gives the same
// bytes.
Bytes Sample(size_t size, uint32_t seed) {
  std::mt19937 random{seed};
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(random() % 4 ? "sample text "[i % 12] : random());
  return bytes;
}

TEST(ArchiveWriter, EveryStorageFormReadsBack) {
  // The reader below gets the key in both rounds, so an unencrypted archive must open with one
  // too.
  for (const bool encrypted : {true, false}) {
    archive_tools::ArchiveWriter writer{{.key_string = "k", .encrypted = encrypted, .huffman_part_kb = 2}};
    const Storage forms[] = {Storage::kStored, Storage::kLZ, Storage::kHuffman, Storage::kLZAndHuffman};
    std::vector<std::pair<std::string, Bytes>> files;
    for (int i = 0; i < 4; ++i) {
      for (const size_t size : {0, 4096, 4097, 30000}) {
        // The directory number picks the form: "Dir2/Sub/file4097" is 4097 bytes stored with
        // kHuffman.
        files.emplace_back("Dir" + std::to_string(i) + "/Sub/file" + std::to_string(size), Sample(size, i));
        writer.AddFile(files.back().first, files.back().second, forms[i]);
      }
    }
    Bytes image = writer.Finish();
    ArchiveReader reader;
    ASSERT_EQ(OpenArchiveFromMemory(reader, image.data(), image.size(), 0, 0, "k", nullptr), 0);
    for (const auto& [path, data] : files) {
      ArchiveEntryStream stream{};
      ASSERT_EQ(ArchiveEntryStreamOpen(stream, reader, {reinterpret_cast<const uint8_t*>(path.data()), path.size()}, 0),
                0)
          << path;
      // One byte more than the file holds, so a read past its end would show in the returned
      // count; the spare is dropped before comparing.
      Bytes back(data.size() + 1);
      EXPECT_EQ(ArchiveEntryStreamRead(stream, back.data(), back.size()), data.size());
      back.pop_back();
      EXPECT_EQ(back, data) << path;
      ArchiveEntryStreamClose(stream);
    }
    CloseArchiveReader(reader);
  }
}

TEST(Base64BlobWriter, AnEmbeddedLZBlobDecodesInPlace) {
  const Bytes data = Sample(10000, 3);
  std::string blob = archive_tools::EncodeBase64Blob(archive_tools::EncodeLZ(data));
  // Source and destination are the same buffer: four characters become at most three bytes, and
  // only the first `size` bytes are LZ data afterwards.
  const int64_t size = DecodeBase64Blob(blob, blob.data(), blob.size());
  ASSERT_GT(size, 0);
  const std::span<const uint8_t> lz{reinterpret_cast<const uint8_t*>(blob.data()), static_cast<size_t>(size)};
  // The call with an empty output only yields the unpacked size, which sizes the buffer for the
  // second.
  Bytes back(static_cast<size_t>(DecodeArchiveLZ(lz, {})));
  EXPECT_EQ(DecodeArchiveLZ(lz, back), static_cast<int64_t>(data.size()));
  EXPECT_EQ(back, data);
}

}  // namespace
}  // namespace ReZev
