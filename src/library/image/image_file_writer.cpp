#include "library/image/image_file_writer.h"

#include <cstdio>
#include <vector>

#include "library/text/char_code.h"

namespace ReZev {

ImageFileWriter::ImageFileWriter(const char16_t* path) {
  if (!path) return;
  const int size = ConvertCharCodeString(path, -1, kCharCodeUtf16Le, nullptr, 0, kCharCodeUtf8);
  if (size <= 0) return;
  std::vector<char> name(static_cast<size_t>(size));
  if (ConvertCharCodeString(path, -1, kCharCodeUtf16Le, name.data(), size, kCharCodeUtf8) <= 0) return;
  file_ = std::fopen(name.data(), "wb");
  ok_ = file_ != nullptr;
}

ImageFileWriter::~ImageFileWriter() { Finish(); }

void ImageFileWriter::Write(std::span<const std::byte> bytes) {
  if (!file_ || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) ok_ = false;
}

bool ImageFileWriter::Finish() {
  if (!file_) return false;
  if (std::fclose(file_) != 0) ok_ = false;
  file_ = nullptr;
  return ok_;
}

}  // namespace ReZev
