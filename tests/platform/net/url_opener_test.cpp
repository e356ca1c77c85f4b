/*
 * Puts a small shell script named xdg-open on the search path, calls OpenUrlInBrowser, and judges
 * the outcome by the files that script leaves behind. A record file shows what the opener
 * received; a trap file appears only if something ran that must not. The opener works apart from
 * the call, so the tests wait for its files instead of relying on the return value alone.
 */
#include "platform/net/url_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/files.h"
#include "support/no_new_threads.h"

namespace {

namespace fs = std::filesystem;

TEST(UrlOpener, HandsTheUrlOverAsOneArgumentWithoutAShell) {
  test::TempFolder scratch;
  const fs::path record = scratch.Path() / "opened.txt";
  // The script writes to a .part file and then renames it, so the wait below can't see the record
  // before its text is complete. It notes the argument count and the first argument.
  test::WriteFile(scratch.Path() / "xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record.string() +
                                                   ".part' && mv '" + record.string() + ".part' '" + record.string() +
                                                   "'\n");
  fs::permissions(scratch.Path() / "xdg-open", fs::perms::owner_all);
  // The scratch folder comes first so that its xdg-open wins over an installed one; the system
  // folders stay because the script needs mv.
  setenv("PATH", (scratch.Path().string() + ":/usr/bin:/bin").c_str(), 1);
  const fs::path trap = scratch.Path() / "pwned";

  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "http://x/\n", "-h"}) {
    EXPECT_FALSE(platform::OpenUrlInBrowser(refused)) << refused;
  }
  // A shell would split this at ; and & and run touch, making the trap file; ${IFS} would expand
  // to blanks there, so the URL itself needs none.
  const std::string url = "https://example.invalid/a%20b?x=1;touch${IFS}" + trap.string() + "&y=$(touch${IFS}" +
                          trap.string() + ")&z=`id`'\"|<>";
  ASSERT_TRUE(platform::OpenUrlInBrowser(url));
  for (int wait = 0; wait < 6000 && !fs::exists(record); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(test::ReadText(record), "1|" + url);
  EXPECT_FALSE(fs::exists(trap));
}

TEST(UrlOpener, AUrlIsHandedOverEvenWhenNoThreadIsLeftToReapTheOpener) {
  test::TempFolder scratch;
  const fs::path record = scratch.Path() / "opened.txt";
  test::WriteFile(scratch.Path() / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + record.string() +
                                                   ".part' && mv '" + record.string() + ".part' '" + record.string() +
                                                   "'\n");
  fs::permissions(scratch.Path() / "xdg-open", fs::perms::owner_all);
  setenv("PATH", (scratch.Path().string() + ":/usr/bin:/bin").c_str(), 1);
  {
    // The inner block ends this object's life right after the call, before the wait for the
    // record.
    const test::NoNewThreads none;
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(platform::OpenUrlInBrowser("https://example.invalid/page"));
  }
  for (int wait = 0; wait < 6000 && !fs::exists(record); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(test::ReadText(record), "https://example.invalid/page");
}

// The search path may name the current folder (an empty or relative entry); the game's folder is the current one,
// and an opener of the game's own there never runs.
TEST(UrlOpener, RunsNoOpenerFromTheCurrentFolder) {
  test::TempFolder scratch;
  const fs::path trap = scratch.Path() / "pwned";
  fs::create_directory(scratch.Path() / "bin");
  // The entries ":", "." and "/nonexistent::" lead to the first script, "bin" to the second.
  for (const fs::path& opener : {scratch.Path() / "xdg-open", scratch.Path() / "bin" / "xdg-open"}) {
    test::WriteFile(opener, "#!/bin/sh\ntouch '" + trap.string() + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
  }
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const fs::path saved_folder = fs::current_path();
  fs::current_path(scratch.Path());
  for (const char* path : {":", ".", "bin", "/nonexistent::"}) {
    setenv("PATH", path, 1);
    EXPECT_FALSE(platform::OpenUrlInBrowser("https://example.invalid/")) << path;
  }
  // A script started in spite of the refusal would run on its own, so it gets time to leave its
  // trap.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  fs::current_path(saved_folder);
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_FALSE(fs::exists(trap));
}

}  // namespace
