#include "library/sound/sound_loop_file.h"

#include <array>
#include <string_view>

#include "library/base/byte_writer.h"
#include "library/file/stream.h"
#include "library/sound/wave_format.h"
#include "library/text/char_code.h"
#include "library/text/code_scan.h"

namespace ReZev {

namespace {

/// Only the start of a side file counts: its first 240 UTF-16 units.
constexpr size_t kSideTextUnits = 240;
/// Larger side files are not read beyond what can reach those units.
constexpr size_t kSideFileReadLimit = 4096;
constexpr std::u16string_view kSideFileSuffix = u"_loop.txt";

/// The first run of decimal digits at or after `from`, as a 32-bit value (held at its limit, as the library's
/// decimal reader holds it); advances `from` past it.
[[nodiscard]] std::optional<int64_t> NextNumber(std::u16string_view text, size_t& from) {
  const auto digit = [](char16_t unit) { return unit >= u'0' && unit <= u'9'; };
  while (from < text.size() && !digit(text[from])) ++from;
  if (from == text.size()) return std::nullopt;
  const size_t first = from;
  while (from < text.size() && digit(text[from])) ++from;
  const std::u16string digits{text.substr(first, from - first)};
  return CodeStrToInt(kCharCodeUtf16Le, digits.c_str());
}

/// The number after the "=" that follows `from`.
[[nodiscard]] std::optional<int64_t> NumberAfterEquals(std::u16string_view text, size_t& from) {
  const size_t equals = text.find(u'=', from);
  if (equals == std::u16string_view::npos) return std::nullopt;
  from = equals + 1;
  return NextNumber(text, from);
}

[[nodiscard]] std::u16string DecodeSideText(std::span<const std::byte> text) {
  const auto starts = [&](std::initializer_list<uint8_t> mark) {
    if (text.size() < mark.size()) return false;
    size_t i = 0;
    for (const uint8_t byte : mark) {
      if (std::to_integer<uint8_t>(text[i++]) != byte) return false;
    }
    return true;
  };
  int code = kCharCodeShiftJis;
  size_t skip = 0;
  if (starts({0xFF, 0xFE})) {
    code = kCharCodeUtf16Le, skip = 2;
  } else if (starts({0xFE, 0xFF})) {
    code = kCharCodeUtf16Be, skip = 2;
  } else if (starts({0xEF, 0xBB, 0xBF})) {
    code = kCharCodeUtf8, skip = 3;
  }
  const auto body = text.subspan(skip);
  const int unit = GetCharCodeUnitSize(code);
  std::array<char16_t, kSideTextUnits + 1> wide{};
  // A unit cut at the end of the read is dropped rather than read past.
  (void)ConvertCharCodeString(body.data(), static_cast<int>(body.size() / unit), code, wide.data(),
                              static_cast<int>(sizeof wide), kCharCodeUtf16Le);  // Cut to the buffer.
  wide.back() = 0;
  return std::u16string{wide.data()};
}

}  // namespace

std::u16string LoopSideFilePath(std::u16string_view sound_path) {
  const size_t dot = sound_path.rfind(u'.');
  std::u16string path{sound_path.substr(0, dot)};
  path += kSideFileSuffix;
  return path;
}

std::optional<SampleLoopArea> ParseLoopSideText(std::span<const std::byte> bytes) {
  const std::u16string text = DecodeSideText(bytes);
  const std::u16string_view view{text};
  size_t at = view.find(u'L');
  if (at == std::u16string_view::npos || !view.substr(at).starts_with(u"LOOPSTART")) return std::nullopt;
  const auto start = NumberAfterEquals(view, at);
  if (!start) return std::nullopt;
  at = view.find(u'L', at);
  if (at == std::u16string_view::npos) return std::nullopt;
  const bool is_length = view.substr(at).starts_with(u"LOOPLENGTH");
  if (!is_length && !view.substr(at).starts_with(u"LOOPEND")) return std::nullopt;
  const auto second = NumberAfterEquals(view, at);
  if (!second) return std::nullopt;
  const int64_t end = is_length ? *start + *second : *second;
  if (*start >= end) return std::nullopt;
  return SampleLoopArea{*start, end};
}

std::optional<SampleLoopArea> ReadLoopSideFile(std::u16string_view sound_path) {
  const std::u16string path = LoopSideFilePath(sound_path);
  const StreamHandle file = FileStreamOpen(path.c_str(), 0, 1, 0);
  if (!file) return std::nullopt;
  std::array<std::byte, kSideFileReadLimit> bytes;
  const size_t got = FileStreamRead(bytes.data(), 1, static_cast<uint32_t>(bytes.size()), file);
  (void)FileStreamClose(file);  // the stream is let go either way
  return ParseLoopSideText(std::span{bytes}.first(got));
}

std::vector<std::byte> BuildRiffWaveImage(const WAVEFORMATEX& format, std::span<const std::byte> pcm) {
  ByteWriter out;
  const auto size = static_cast<uint32_t>(pcm.size());
  out.Text("RIFF");
  out.U32(size + kWaveFormatFileSize + 28 - 8);
  out.Text("WAVE");
  out.Text("fmt ");
  out.U32(kWaveFormatFileSize);
  out.U16(format.wFormatTag);
  out.U16(format.nChannels);
  out.U32(format.nSamplesPerSec);
  out.U32(format.nAvgBytesPerSec);
  out.U16(format.nBlockAlign);
  out.U16(format.wBitsPerSample);
  out.U16(format.cbSize);
  out.Text("data");
  out.U32(size);
  out.Bytes(pcm);
  return out.Take();
}

}  // namespace ReZev
