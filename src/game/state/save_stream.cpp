#include "game/state/save_stream.h"

#include <cstring>
#include <utility>

#include "game/foundation/globals.h"
#include "game/foundation/marked_text.h"

SaveStream g_SaveStream;

void SaveStream::BeginCountPass() {
  buffer.clear();
  position = 0;
  size = 0;
  count_only = true;
  read_error = false;
}

void SaveStream::BeginWritePass() {
  buffer.assign(position, std::byte{0});
  position = 0;
  size = 0;
  count_only = false;
  read_error = false;
}

void SaveStream::BeginRead(std::vector<std::byte> bytes, int16_t file_version, bool texts_are_utf8) {
  buffer = std::move(bytes);
  position = 0;
  size = buffer.size();
  count_only = false;
  utf8 = texts_are_utf8;
  version = file_version;
  read_error = false;
}

void SaveStream::WriteBytes(const void* data, size_t count) {
  last_width = count;
  if (!count_only && count != 0) {
    // The measuring pass sized the buffer; a writer that wrote more the second time still lands whole.
    if (buffer.size() < position + count) buffer.resize(position + count);
    std::memcpy(buffer.data() + position, data, count);
  }
  position += count;
  if (!count_only && position > size) size = position;
}

void SaveStream::WriteText(std::string_view text) {
  WriteI32(static_cast<int32_t>(text.size()));
  WriteBytes(text.data(), text.size());
}

void SaveStream::WriteI32List(const std::vector<int32_t>& values) {
  WriteI32(static_cast<int32_t>(values.size()));
  WriteBytes(values.data(), values.size() * sizeof(int32_t));
}

void SaveStream::WriteTextList(const std::vector<std::string>& texts) {
  WriteI32(static_cast<int32_t>(texts.size()));
  for (const auto& text : texts) WriteText(text);
}

bool SaveStream::ReadBytes(void* out, size_t count) {
  last_width = count;
  if (read_error || count > Remaining()) {
    read_error = true;
    if (count != 0) std::memset(out, 0, count);
    return false;
  }
  if (count != 0) std::memcpy(out, buffer.data() + position, count);
  position += count;
  return true;
}

size_t SaveStream::ReadCount(size_t element_size) {
  const int32_t count = ReadI32();
  if (read_error) return 0;
  if (count < 0 || static_cast<uint64_t>(count) * element_size > Remaining()) {
    read_error = true;
    return 0;
  }
  return static_cast<size_t>(count);
}

std::string SaveStream::ReadText() {
  const size_t length = ReadCount(1);
  if (read_error) return {};
  std::string text(length, '\0');
  (void)ReadBytes(text.data(), length);  // The count was checked against the bytes left.
  last_width = length + sizeof(int32_t);
  // Old two-byte markers first get their length byte, by which the conversion then passes over each block: the
  // runs between blocks are converted one by one and the blocks keep their bytes. (0x01 is no part of a character
  // in any of the game's code pages.)
  if (version < kThreeByteMarkerVersion) text = UpgradeTextMarkers(std::move(text));
  if (!utf8) text = MarkedTextToUtf8(text, GameCharsetLocaleName());
  return text;
}

std::vector<int32_t> SaveStream::ReadI32List() {
  const size_t count = ReadCount(sizeof(int32_t));
  std::vector<int32_t> values(count);
  (void)ReadBytes(values.data(), count * sizeof(int32_t));  // As above.
  return values;
}

std::vector<std::string> SaveStream::ReadTextList() {
  // Each text holds at least its length word.
  const size_t count = ReadCount(sizeof(int32_t));
  std::vector<std::string> texts;
  texts.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string text = ReadText();
    if (read_error) break;  // Only whole texts are handed back.
    texts.push_back(std::move(text));
  }
  return texts;
}
