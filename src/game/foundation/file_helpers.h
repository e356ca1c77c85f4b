#pragma once

#include <string>
#include <string_view>

// Files and folders for the game's own output. Paths are UTF-8.

/// Makes the folders that `path` (relative, "/" or "\" separated) needs below `base`, and returns the path's file
/// name. ".." is removed from the path first. `base` is the current folder afterwards.
[[nodiscard]] std::string CreateFoldersForFile(std::string_view path, std::string_view base);

/// The folder that holds the program as it was called (links are not resolved), ending with "/". The 8-bit forms
/// are UTF-8, the system's own code.
[[nodiscard]] std::string GetExeFolderA();
[[nodiscard]] std::u16string GetExeFolderW();
[[nodiscard]] std::string GetExeFolderUtf8();

/// Writes `text` to the file, every LF as CR LF. False, after telling the player in a message box, when the file
/// cannot be made or written whole.
[[nodiscard]] bool WriteTextFile(std::string_view text, std::string_view file_name);

/// Moves everything in `source` into `target`, which is made when missing; names starting with "." stay behind,
/// as does `source` itself, and so do links, which are neither followed nor moved. An entry replaces one of `target`
/// whose name differs only in ASCII letter case. False when either is empty, `source` is missing or a link, `target`
/// cannot be made (a link that leads out of the game's folder counts as such), both name the same folder (letter case
/// aside), or a copy fails: what was moved before then stays moved.
[[nodiscard]] bool MoveFolderContents(std::string_view source, std::string_view target);
