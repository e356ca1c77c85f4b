#pragma once

#include <filesystem>

namespace test {

/// A path below the top of the checkout, such as "tests/support/packer.py".
std::filesystem::path SourcePath(const std::filesystem::path& relative);

/// A path below the build folder of the running preset, such as "bin/zolt-player".
std::filesystem::path BuildPath(const std::filesystem::path& relative);

}  // namespace test
