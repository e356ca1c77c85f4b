#include "platform/system/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <array>

namespace platform {
namespace {

constexpr int kJapanese = 932;
constexpr int kWestern = 1252;

[[nodiscard]] const char* IconvName(int code_page) {
  switch (code_page) {
    case 932:
      return "CP932";
    case 936:
      return "CP936";
    case 949:
      return "CP949";
    case 950:
      return "CP950";
    case 1252:
      return "CP1252";
    default:
      return nullptr;
  }
}

[[nodiscard]] iconv_t AsIconv(void* converter) { return static_cast<iconv_t>(converter); }

// Single bytes that the Windows code page 932 defines and the system's converter refuses.
struct SingleByte {
  uint8_t byte;
  char16_t unit;
};
constexpr SingleByte kJapaneseSingleBytes[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

// The five bytes that the Windows code page 1252 gives no letter: it reads them as the C1 controls of the same
// number, which the system's converter refuses.
constexpr SingleByte kWesternSingleBytes[] = {
    {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}};

template <size_t kCount>
[[nodiscard]] std::optional<char16_t> SingleByteOf(const SingleByte (&table)[kCount], std::span<const uint8_t> bytes) {
  if (bytes.size() != 1) return std::nullopt;
  for (const auto [byte, unit] : table) {
    if (byte == bytes[0]) return unit;
  }
  return std::nullopt;
}

// What the Windows code page gives for bytes that the system's converter refuses.
[[nodiscard]] std::optional<char16_t> RefusedByTheSystem(int code_page, std::span<const uint8_t> bytes) {
  if (code_page == kJapanese) return SingleByteOf(kJapaneseSingleBytes, bytes);
  if (code_page == kWestern) return SingleByteOf(kWesternSingleBytes, bytes);
  return std::nullopt;
}

}  // namespace

int OemCodePage() { return kJapanese; }

CodePageDecoder::CodePageDecoder(int code_page) : code_page_(code_page) {
  const char* name = IconvName(code_page);
  if (!name) return;
  const iconv_t opened = iconv_open("UTF-16LE", name);
  if (opened != reinterpret_cast<iconv_t>(-1)) converter_ = opened;
}

CodePageDecoder::~CodePageDecoder() {
  if (converter_) iconv_close(AsIconv(converter_));
}

std::optional<char16_t> CodePageDecoder::DecodeOne(std::span<const uint8_t> bytes) {
  if (!converter_ || bytes.empty()) return std::nullopt;
  iconv(AsIconv(converter_), nullptr, nullptr, nullptr, nullptr);  // Forget any state a refused input left.
  std::array<uint8_t, 8> input{};
  if (bytes.size() > input.size()) return std::nullopt;
  std::copy(bytes.begin(), bytes.end(), input.begin());
  std::array<char16_t, 4> output{};
  char* in = reinterpret_cast<char*>(input.data());
  size_t in_left = bytes.size();
  char* out = reinterpret_cast<char*>(output.data());
  size_t out_left = sizeof output;
  if (iconv(AsIconv(converter_), &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) {
    return RefusedByTheSystem(code_page_, bytes);
  }
  if (in_left != 0 || sizeof output - out_left != sizeof(char16_t)) return std::nullopt;
  return output[0];
}

}  // namespace platform
