// The log takes no memory for short entries, and none ever from the tracked heaps: every allocation of this
// program is counted here.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/text/char_code.h"
#include "support/files.h"

namespace {
// Atomic because operator new can run on any thread, and constant-initialized, so allocations made
// by other static constructors before main are counted correctly too.
std::atomic<long> allocations{0};
}

// Defining this replaces the global operator for the whole linked program, so the library's own
// uses of new are counted as well; a direct call to malloc is not.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be mistaken here for exhausted memory and thrown as
  // bad_alloc.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc{};
}
// Forwards to the single-object form, so an array allocation counts once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Each replaced new gets its block from malloc, so each delete must hand it back with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace ReZev {
namespace {

TEST(LogAllocation, ShortEntriesTakeNoMemoryAndLongOnesNoneFromTheTrackedHeaps) {
  (void)SetApiCharCode(kCharCodeUtf8);   // the code is set or refused; the tests read what follows
  (void)LogWriteShiftJis("\x82\xA0\n");  // Opens the log and fills the code page once.
  // Built before the counter is read, since strings of 3000 characters allocate through the
  // counted operator new.
  const std::u16string long_wide(3000, u'w');
  const std::string long_narrow(3000, 'n');

  const long before = allocations.load();
  const int tracked = GetMemAllocCount();
  (void)LogWriteUtf16(u"a short line\n");
  (void)LogIndentIncrease();
  (void)LogWriteApiChar("ü and more\n");
  (void)LogWriteShiftJis("\x82\xA0\x82\xA2\n");
  (void)LogPrintfUtf16(u"%d of %s", 3, u"four");
  (void)LogPrintfWide(u"%s", u"wide");
  (void)LogPrintfShiftJis("%s=%d", "\x82\xA0", 1);
  (void)LogWriteUtf16WithError(0x1010001, u"an error\n");
  (void)LogIndentDecrease();
  // Checked before the long entries, whose temporary string alone would raise the count.
  EXPECT_EQ(allocations.load() - before, 0);

  (void)LogWriteUtf16(long_wide.c_str());
  (void)LogWriteApiChar((long_narrow + "\n").c_str());
  EXPECT_EQ(GetMemAllocCount(), tracked);

  const std::string log = test::ReadText("Log.txt");
  // The first entry comes before the indent, so its text follows the stamp's colon directly; the
  // others follow one tab.
  for (const char* expected : {":a short line\r\n", "\tü and more\r\n", "\tあい\r\n", "\t3 of four\r\n", "\twide\r\n",
                               "\tあ=1\r\n", "\tan error\r\n"}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected;
  }
  // long_wide has no line end, so long_narrow continues its line: 3000 w, 3000 n, then one CR LF.
  EXPECT_NE(log.find(std::string(3000, 'w') + long_narrow + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace ReZev
