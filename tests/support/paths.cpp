/*
 * Each argument is joined with `operator/`, so an absolute path would replace the base folder.
 */
#include "support/paths.h"

namespace test {

std::filesystem::path SourcePath(const std::filesystem::path& relative) { return ZOLT_SOURCE_DIR / relative; }

std::filesystem::path BuildPath(const std::filesystem::path& relative) { return ZOLT_BINARY_DIR / relative; }

}  // namespace test
