#pragma once

#include <cstddef>
#include <span>

#include "library/file/plain_file.h"

namespace ReZev {

/// A file opened through the write-only file layer, which replaces any file of that name. Remembers whether every
/// write went through, so that a writer can report a full disk.
class ImageFileWriter {
 public:
  explicit ImageFileWriter(const char16_t* path);
  ~ImageFileWriter();
  ImageFileWriter(const ImageFileWriter&) = delete;
  ImageFileWriter& operator=(const ImageFileWriter&) = delete;

  [[nodiscard]] bool IsOpen() const { return file_ != 0; }
  void Write(std::span<const std::byte> bytes);
  void Write(const void* data, size_t size) { Write({static_cast<const std::byte*>(data), size}); }
  /// Closes the file; true when it was open and every write and the close succeeded.
  [[nodiscard]] bool Finish();

 private:
  WriteOnlyFile file_ = 0;
  bool ok_ = false;
};

}  // namespace ReZev
