/*
 * Checks the helpers that recreate and append to files by reading the results back, and the
 * outcomes that tell failures apart. A missing parent folder is a failure; it is not created.
 */
#include "platform/system/text_file.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace platform {
namespace {

TEST(TextFile, RecreatingReplacesAndAppendingCreates) {
  test::WriteFile("log.txt", "old contents");
  ASSERT_TRUE(RecreateFile("log.txt", "new", 3));
  ASSERT_TRUE(AppendToFile("log.txt", " and more", 9));
  EXPECT_EQ(test::ReadText("log.txt"), "new and more");
  ASSERT_TRUE(AppendToFile("fresh.txt", "x", 1));
  EXPECT_EQ(test::ReadText("fresh.txt"), "x");
  EXPECT_FALSE(RecreateFile("missing/folder/log.txt", "x", 1));
  EXPECT_FALSE(AppendToFile("missing/folder/log.txt", "x", 1));
}

TEST(TextFile, AnAppendTellsAFileThatWouldNotOpenFromOneThatWasFull) {
  EXPECT_EQ(AppendToFileTelling("fresh.txt", "x", 1), AppendOutcome::Written);
  EXPECT_EQ(AppendToFileTelling("missing/folder/log.txt", "x", 1), AppendOutcome::NotOpened);
  // On Linux this device opens normally but fails each write as if the disk were full.
  EXPECT_EQ(AppendToFileTelling("/dev/full", "x", 1), AppendOutcome::NotWritten);
}

}  // namespace
}  // namespace platform
