/*
 * Searches, converts and measures text in which a 0x01 byte starts an inline block: the mark, a
 * length byte that counts itself and the bytes after it, a code byte, then the block's data.
 * UpgradeTextMarkers inserts the length byte into older blocks that lack it, so it has to run
 * before the functions that step over blocks by that length. Those functions skip or copy a block
 * as a unit, which keeps its data from being read as text. CountTextWidth knows no blocks and
 * takes its input as plain UTF-8.
 */
#include "game/foundation/marked_text.h"

#include <array>

#include "game/foundation/text_conversion.h"

namespace {

// A block's size from its 0x01 at `at`, bounded by the end of the text.
[[nodiscard]] size_t BlockSize(std::string_view text, size_t at) {
  // The result is at least 1 for a position inside the text, even for a length byte of 0 or a lone
  // mark at the end, so scanning loops move on. A length byte of 5 means 6 bytes, or fewer if the
  // text ends first.
  if (at + 1 >= text.size()) return text.size() - at;
  return std::min<size_t>(static_cast<uint8_t>(text[at + 1]) + 1u, text.size() - at);
}

// The code of the block at `at`, or 0 when the block is cut short before it.
[[nodiscard]] uint8_t BlockCode(std::string_view text, size_t at) {
  return at + 2 < text.size() ? static_cast<uint8_t>(text[at + 2]) : 0;
}

// The length of the UTF-8 character that a byte starts, 0 for a byte that starts none.
constexpr std::array<uint8_t, 256> kLeadLengths = [] {
  std::array<uint8_t, 256> lengths{};
  for (int byte = 0x20; byte <= 0x7E; ++byte) lengths[byte] = 1;
  for (int byte = 0xC2; byte <= 0xDF; ++byte) lengths[byte] = 2;
  for (int byte = 0xE0; byte <= 0xEF; ++byte) lengths[byte] = 3;
  for (int byte = 0xF0; byte <= 0xF4; ++byte) lengths[byte] = 4;
  return lengths;
}();

struct OldMarker {
  uint8_t code;
  uint8_t length;
};
// Tried in this order; a code without an entry stays as it is.
constexpr OldMarker kOldMarkers[] = {
    {0x01, 0x02}, {0x02, 0x06}, {0x11, 0x04}, {0x03, 0x05}, {0x04, 0x05}, {0x05, 0x02}, {0x06, 0x02},
    {0x07, 0x03}, {0x09, 0x02}, {0x20, 0x02}, {0x0B, 0x02}, {0x0C, 0x06}, {0x0E, 0x02}, {0x0F, 0x02},
    {0x10, 0x02}, {0x12, 0x04}, {0x13, 0x02}, {0x14, 0x02}, {0x15, 0x02}, {0x16, 0x05}, {0x17, 0x02},
    {0x18, 0x05}, {0x19, 0x05}, {0x1A, 0x02}, {0x1B, 0x02}, {0x1D, 0x05}, {0x1E, 0x05}, {0x1F, 0x05},
};

}  // namespace

// Returns a byte index, or -1. Patterns of four bytes or more are searched for everywhere, inside
// blocks too; shorter ones could match block data by chance, so blocks are stepped over unless the
// pattern itself starts with a mark. In the bytes 01 03 41 42 42, a search for "B" from 0 gives 4,
// not 3. `start` should not lie inside a block, whose remaining data would be read as text.
int32_t FindInMarkedText(std::string_view text, std::string_view pattern, int32_t start) {
  if (pattern.empty() || start < 0) return -1;
  constexpr size_t kShortestPlainPattern = 4;
  if (pattern.size() >= kShortestPlainPattern) {
    const size_t found = text.find(pattern, static_cast<size_t>(start));
    return found == std::string_view::npos ? -1 : static_cast<int32_t>(found);
  }
  const bool skip_blocks = pattern[0] != kMarkerStart;
  for (size_t p = static_cast<size_t>(start); p + pattern.size() <= text.size();) {
    if (skip_blocks && text[p] == kMarkerStart) {
      p += BlockSize(text, p);
      continue;
    }
    if (text.compare(p, pattern.size(), pattern) == 0) return static_cast<int32_t>(p);
    ++p;
  }
  return -1;
}

std::string MarkedTextToPlain(std::string_view text) {
  std::string plain;
  size_t p = 0;
  auto drop_through = [&](char last) {
    const size_t found = text.find(last, p);
    p = found == std::string_view::npos ? text.size() : found + 1;
  };
  while (p < text.size()) {
    if (text[p] != kMarkerStart) {
      plain += text[p++];
      continue;
    }
    const uint8_t code = BlockCode(text, p);
    p += BlockSize(text, p);
    // Ruby keeps the base text and drops the reading: a ruby block followed by "AB,cd]E" leaves
    // "ABE". Without a comma the rest of the text is kept; without a "]" everything after the
    // comma goes.
    if (code == kMarkerRuby) {
      const size_t comma = std::min(text.find(',', p), text.size());
      plain.append(text.substr(p, comma - p));
      p = comma;
      drop_through(']');
    } else if (code == kMarkerImage || code == kMarkerImageSized) {
      drop_through(']');
    }
  }
  return plain;
}

std::string MarkedTextToUtf8(std::string_view text, std::string_view locale_name) {
  text = text.substr(0, text.find('\0'));
  if (text.find(kMarkerStart) == std::string_view::npos) return CodePageToUtf8(text, nullptr, locale_name);
  std::string utf8;
  size_t run_start = 0;
  for (size_t p = 0; p < text.size();) {
    if (text[p] != kMarkerStart) {
      ++p;
      continue;
    }
    // The text before the block is converted first to keep the order; the block's own bytes are
    // copied unchanged, since a code page conversion could alter its length or data.
    if (p > run_start) utf8 += CodePageToUtf8(text.substr(run_start, p - run_start), nullptr, locale_name);
    // A length this large means the 0x01 is not taken as a mark: the partial result is dropped and
    // the whole text is converted as ordinary text.
    if (p + 1 < text.size() && static_cast<uint8_t>(text[p + 1]) > kLongestMarkerLength) {
      return CodePageToUtf8(text, nullptr, locale_name);
    }
    const size_t size = BlockSize(text, p);
    utf8.append(text.substr(p, size));
    p += size;
    run_start = p;
  }
  if (run_start < text.size()) utf8 += CodePageToUtf8(text.substr(run_start), nullptr, locale_name);
  return utf8;
}

// Counts in half-width columns: "a" is 1, U+3042 is 2 and the half-width U+FF71 is 1, together 4.
// `text` must be non-null and end with a NUL. Bytes that start no character, line breaks among
// them, join the character after them in one run.
int32_t CountTextWidth(const char* text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int32_t width = 0;
  const unsigned char* run = bytes;
  const unsigned char* scan = bytes;
  while (*run != 0) {
    if (*scan == 0) break;  // Bytes that start no character, with nothing after them, add nothing.
    const unsigned length = kLeadLengths[*scan];
    if (length == 0) {
      ++scan;
      continue;
    }
    for (unsigned k = 0; k < length && *scan != 0; ++k) ++scan;  // A character cut short ends at the terminator.
    const size_t run_size = static_cast<size_t>(scan - run);
    const bool narrow = run_size == 1 || (run_size >= 3 && run[0] == 0xEF && run[1] >= 0xBC && run[2] >= 0x80);
    width += narrow ? 1 : 2;
    run = scan;
  }
  return width;
}

// Only for text still in the old form, as a length byte can itself equal a code: a second pass
// would turn 01 06 02 into 01 02 06 02.
std::string UpgradeTextMarkers(std::string text) {
  if (text.find(kMarkerStart) == std::string::npos) return text;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kMarkerStart || i + 1 >= text.size()) continue;
    const auto code = static_cast<uint8_t>(text[i + 1]);
    for (const OldMarker& marker : kOldMarkers) {
      if (marker.code != code) continue;
      // The old block 01 02 with four data bytes becomes 01 06 02 with the same four. Jumping over
      // the data afterwards keeps a 0x01 in it from being taken for a mark.
      text.insert(i + 1, 1, static_cast<char>(marker.length));
      i += marker.length;  // On to the block's last byte; the loop steps past it.
      break;
    }
  }
  return text;
}

std::string RestoreBackslashes(std::string text) { return ReplaceAll(std::move(text), kEscapedBackslash, "\\"); }
