#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class UnzipResult : uint8_t {
  kDone,
  kRefused,   // not readable, an entry that may not be unpacked, or a read or write failure
  kTooLarge,  // more entries or bytes than one archive may unpack, or than the disk has room for
};

/// Unpacks the ZIP archive at `zip_path` into the folder `target` (relative to `root`, "/" or "\" separated),
/// making the folders that entries name. Entry names are in the game's Japanese code page unless the archive marks
/// them as UTF-8; they resolve without regard to ASCII letter case, so an updated file replaces the old one.
///
/// All or nothing: every entry is unpacked and checked (its CRC and declared size) beside its place before any
/// file is replaced. An archive that cannot be read, an entry that leads out of `root` (a "..", ":", absolute,
/// over-long or NUL-holding name, or a link on the way), a link or encrypted entry, or any read or write failure
/// is refused with no file replaced. So is an archive of more than 20000 entries or 1 GiB unpacked, or more than the
/// disk can take with 64 MiB to spare. The files wait in a fresh folder beside the target, so no file of the game is
/// ever taken for one of them. Files are made without execute rights. `archive_replaced` (may be null) is set when an
/// entry took the archive's own place, so that the caller keeps that file rather than deleting the archive.
[[nodiscard]] UnzipResult ExtractZipFile(const std::string& zip_path, const std::string& root, std::string_view target,
                                         bool* archive_replaced = nullptr);
