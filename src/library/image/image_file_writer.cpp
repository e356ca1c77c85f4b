#include "library/image/image_file_writer.h"

namespace ReZev {

ImageFileWriter::ImageFileWriter(const char16_t* path) {
  if (!path) return;
  file_ = WriteOnlyFileOpen(path);
  ok_ = file_ != 0;
}

// A writer its owner finished has reported there; one dropped unfinished has nobody to tell.
ImageFileWriter::~ImageFileWriter() { (void)Finish(); }

void ImageFileWriter::Write(std::span<const std::byte> bytes) {
  if (!file_ || bytes.empty()) return;
  size_t written = 0;
  if (WriteOnlyFileWrite(file_, bytes.data(), bytes.size(), &written) != 0 || written != bytes.size()) ok_ = false;
}

bool ImageFileWriter::Finish() {
  if (!file_) return false;
  if (WriteOnlyFileClose(file_) != 0) ok_ = false;
  file_ = 0;
  return ok_;
}

}  // namespace ReZev
