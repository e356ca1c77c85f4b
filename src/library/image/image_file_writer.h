#pragma once

#include <cstddef>
#include <cstdio>
#include <span>

namespace ReZev {

/// A file opened for writing from a UTF-16 path, replacing the contents of any file of that name. Remembers whether
/// every write went through, so that a writer can report a full disk.
class ImageFileWriter {
 public:
  explicit ImageFileWriter(const char16_t* path);
  ~ImageFileWriter();
  ImageFileWriter(const ImageFileWriter&) = delete;
  ImageFileWriter& operator=(const ImageFileWriter&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  void Write(std::span<const std::byte> bytes);
  void Write(const void* data, size_t size) { Write({static_cast<const std::byte*>(data), size}); }
  /// Closes the file; true when it was open and every write and the close succeeded.
  bool Finish();

 private:
  std::FILE* file_ = nullptr;
  bool ok_ = false;
};

}  // namespace ReZev
