#include "platform/net/url_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/files.h"

namespace {

namespace fs = std::filesystem;

TEST(UrlOpener, HandsTheUrlOverAsOneArgumentWithoutAShell) {
  test::TempFolder scratch;
  const fs::path record = scratch.Path() / "opened.txt";
  test::WriteFile(scratch.Path() / "xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record.string() +
                                                   ".part' && mv '" + record.string() + ".part' '" + record.string() +
                                                   "'\n");
  fs::permissions(scratch.Path() / "xdg-open", fs::perms::owner_all);
  setenv("PATH", (scratch.Path().string() + ":/usr/bin:/bin").c_str(), 1);
  const fs::path trap = scratch.Path() / "pwned";

  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "http://x/\n", "-h"}) {
    EXPECT_FALSE(platform::OpenUrlInBrowser(refused)) << refused;
  }
  const std::string url = "https://example.invalid/a%20b?x=1;touch${IFS}" + trap.string() + "&y=$(touch${IFS}" +
                          trap.string() + ")&z=`id`'\"|<>";
  ASSERT_TRUE(platform::OpenUrlInBrowser(url));
  for (int wait = 0; wait < 6000 && !fs::exists(record); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(test::ReadText(record), "1|" + url);
  EXPECT_FALSE(fs::exists(trap));
}

}  // namespace
