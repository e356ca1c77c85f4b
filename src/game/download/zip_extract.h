#pragma once

#include <string>
#include <string_view>

/// Unpacks the ZIP archive at `zip_path` into the folder `target` (relative to `root`, "/" or "\" separated),
/// making the folders that entries name. Entry names are in the game's Japanese code page unless the archive marks
/// them as UTF-8; they resolve without regard to ASCII letter case, so an updated file replaces the old one.
///
/// All or nothing: every entry is unpacked and checked (its CRC and declared size) beside its place before any
/// file is replaced. An archive that cannot be read, an entry that leads out of `root` (a "..", ":", absolute,
/// over-long or NUL-holding name, or a link on the way), a link or encrypted entry, or any read or write failure
/// gives false with no file replaced. Files are made without execute rights.
[[nodiscard]] bool ExtractZipFile(const std::string& zip_path, const std::string& root, std::string_view target);
