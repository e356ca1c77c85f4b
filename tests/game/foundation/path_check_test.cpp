/*
 * Checks two string tests on file names: one decides whether a path stays below the game folder,
 * the other whether a name has a movie extension. Both are driven by lists of names to accept and
 * to refuse.
 */
#include "game/foundation/path_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(IsSafeRelativePath, RefusesEveryWayOutOfTheGameFolder) {
  // The "s" suffix on two entries keeps their embedded zero byte; a plain literal would end there.
  // Two dots inside a name are refused too, as in "a..b", although a name may begin with them, as
  // "..x" does below.
  const std::string hostile[] = {
      "//server/share",
      "\\\\server\\share",
      "/etc/passwd",
      "\\Windows\\x",
      "..",
      "../up",
      "..\\up",
      "a/../../b",
      "a..b",
      "sub/..",
      "C:x",
      "%APPDATA%/x",
      "a/./b",
      "a\\.\\b",
      "./a",
      "\xC0\xAE\xC0\xAE/x",            // overlong "../"
      "a/\xE0\x80\xAE\xE0\x80\xAE/b",  // the same in three bytes
      "\xC0\xAF"
      "etc",           // overlong "/"
      "\xED\xA0\x80",  // a surrogate
      "bad\xFF",
      "",
      ".",
      "a/.",
      "a\\.",
      "sub/.\\x",
      "..\0x"s,
      "a\0b"s,
      "a\\..",
  };
  for (const std::string& path : hostile) EXPECT_FALSE(IsSafeRelativePath(path, true)) << path;
}

TEST(IsSafeRelativePath, AcceptsPathsBelowTheGameFolder) {
  for (const std::string path : {"sub/file.txt", "sub\\file.txt", "Save/Save01.sav", "..x", "a.b/c.d",
                                 "セーブ/データ.txt", "x", "Data/", ".x/y"}) {
    EXPECT_TRUE(IsSafeRelativePath(path, true)) << path;
  }
  // The substring is just "..x", here with the second argument false.
  EXPECT_TRUE(IsSafeRelativePath("..x/../y"s.substr(0, 3), false));
}

TEST(IsMovieFileName, KnowsTheFourMovieExtensions) {
  // Letter case does not matter and the name before the dot may be empty, but the dot itself is
  // required.
  for (const char* name : {"movie.MP4", "movie.mpg", "x.OgV", ".avi"}) EXPECT_TRUE(IsMovieFileName(name)) << name;
  for (const char* name : {"movie.mp3", "movie.mpeg", "avi", "mp4", "moviemp4"})
    EXPECT_FALSE(IsMovieFileName(name)) << name;
}

}  // namespace
