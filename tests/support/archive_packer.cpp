/*
 * Turns a folder, an archive path and the packing options into one shell command for the tests'
 * Python archive writer; a packer that exits with an error reaches the test as the exception
 * RunCommand throws.
 */
#include "support/archive_packer.h"

#include "support/files.h"
#include "support/paths.h"

namespace test {

void PackFolder(const std::filesystem::path& folder, const std::filesystem::path& archive, const PackOptions& options) {
  // The single quotes keep a path or key with spaces in it as one argument.
  std::string command = "/usr/bin/python3 -B '" + SourcePath("tests/support/archive_packer.py").string() + "' '" +
                        folder.string() + "' '" + archive.string() + "' --mode " + options.mode + " --key '" +
                        options.key + "' --code-page " + std::to_string(options.code_page) + " --part-kb " +
                        std::to_string(options.part_kb);
  if (options.plain) command += " --plain";
  if (options.unpacked_directory) command += " --unpacked-directory";
  if (options.compress_empty) command += " --compress-empty";
  RunCommand(command);
}

}  // namespace test
