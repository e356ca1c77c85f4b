// Conversion, formatting and scanning against the system's converter and the C library.
#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness/comparison.h"
#include "library/text/char_code.h"
#include "library/text/code_format.h"
#include "library/text/code_scan.h"

namespace {

using namespace ReZev;

// A line of game text, mostly Japanese with some ASCII, about 4 KB in UTF-8.
std::string JapaneseText() {
  // The line is appended whole until the text has at least 4096 bytes, so the text never ends
  // inside a multi-byte character.
  std::string line = "勇者は「ここはどこだ？」と言った。HP 120/120 MP 45/60 ";
  std::string text;
  while (text.size() < 4096) text += line;
  return text;
}

// Converts the whole text, terminator included, and then cuts the terminator off, so that the
// benchmarks get plain content with its exact length.
std::string InCode(const std::string& utf8, int code) {
  // Four bytes for each input byte, and four more for the terminator, leave room for the widest
  // code units.
  std::string out(utf8.size() * 4 + 4, '\0');
  const int bytes =
      ConvertCharCodeString(utf8.c_str(), -1, kCharCodeUtf8, out.data(), static_cast<int>(out.size()), code);
  // The terminator is one code unit of the target code: for UTF-16, a lone A comes back as 4 bytes
  // and is cut to 2.
  out.resize(static_cast<size_t>(bytes - GetCharCodeUnitSize(code)));
  return out;
}

// The body runs long after this function has returned, so the lambda captures both codes by value.
// Source and output buffer are made before the timed loop.
bench::Body Ours(int from, int to) {
  return [=](benchmark::State& state) {
    const std::string source = InCode(JapaneseText(), from);
    std::vector<char> out(source.size() * 4 + 16);
    for (auto _ : state) {
      benchmark::DoNotOptimize(ConvertCharCodeString(source.c_str(), static_cast<int>(source.size()), from, out.data(),
                                                     static_cast<int>(out.size()), to));
    }
    // Items are bytes of the source, counted the same way on both sides.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(source.size()));
  };
}

// The number and from_name must mean the same encoding: the number prepares the source, the name
// tells iconv how to read it. Only the pointers to the names are captured, so the names must
// outlive the body, as string literals do.
bench::Body Iconv(int from, const char* from_name, const char* to_name) {
  return [=](benchmark::State& state) {
    const std::string source = InCode(JapaneseText(), from);
    std::vector<char> out(source.size() * 4 + 16);
    const iconv_t converter = iconv_open(to_name, from_name);
    for (auto _ : state) {
      // iconv moves both pointers and lowers both counts as it works, so all four are set afresh
      // in each iteration; otherwise the second would find no input left. The cast only suits
      // iconv's signature, which does not write to the input.
      char* in = const_cast<char*>(source.data());
      size_t in_left = source.size();
      char* at = out.data();
      size_t out_left = out.size();
      iconv(converter, &in, &in_left, &at, &out_left);
      benchmark::DoNotOptimize(at);
    }
    iconv_close(converter);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(source.size()));
  };
}

const bench::Comparison kUtf8ToUtf16{"text_utf8_to_utf16", Ours(kCharCodeUtf8, kCharCodeUtf16Le),
                                     Iconv(kCharCodeUtf8, "UTF-8", "UTF-16LE"), 1.0};
const bench::Comparison kUtf16ToUtf8{"text_utf16_to_utf8", Ours(kCharCodeUtf16Le, kCharCodeUtf8),
                                     Iconv(kCharCodeUtf16Le, "UTF-16LE", "UTF-8"), 1.0};
// CP932 is the Windows variant of Shift JIS.
const bench::Comparison kShiftJisToUtf16{"text_shift_jis_to_utf16", Ours(kCharCodeShiftJis, kCharCodeUtf16Le),
                                         Iconv(kCharCodeShiftJis, "CP932", "UTF-16LE"), 1.0};

// A log line with sizes in it, as the memory and sound code write them.
void FormatOurs(benchmark::State& state) {
  // The result, "Heap: 1234 blocks, 56.79 MB, at 0000BEEF", has 40 characters, so 256 units never
  // cut it short.
  char16_t out[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        WideSNPrintf(out, 256, u"%s: %d blocks, %.2f MB, at %08X", u"Heap", 1234, 56.789, 0xBEEFu));
  }
}

void FormatLibc(benchmark::State& state) {
  char out[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(out, 256, "%s: %d blocks, %.2f MB, at %08X", "Heap", 1234, 56.789, 0xBEEFu));
  }
}

const bench::Comparison kFormat{"text_format_log_line", FormatOurs, FormatLibc, 0.5};

void ScanOurs(benchmark::State& state) {
  for (auto _ : state) {
    int vendor = 0, product = 0;
    (void)CodeSScanf(kCharCodeUtf8, 0, kCharCodeUtf8, kCharCodeUtf16Le, "VID_046D&PID_C21D", "VID_%4X&PID_%4X", &vendor,
                     &product);  // As with the C library's, the fields read are what is measured.
    // The sum makes both fields count as used: 0x046D + 0xC21D is 1133 + 49693 = 50826.
    benchmark::DoNotOptimize(vendor + product);
  }
}

void ScanLibc(benchmark::State& state) {
  for (auto _ : state) {
    unsigned vendor = 0, product = 0;
    std::sscanf("VID_046D&PID_C21D", "VID_%4X&PID_%4X", &vendor, &product);
    benchmark::DoNotOptimize(vendor + product);
  }
}

const bench::Comparison kScan{"text_scan_device_id", ScanOurs, ScanLibc, 0.5};

}  // namespace
