#pragma once

#include <string>
#include <string_view>

// Files and folders for the game's own output. Paths are UTF-8.

/// Makes the folders that `path` (relative, "/" or "\" separated) needs below `base`, and returns the path's file
/// name. ".." is removed from the path first. `base` is the current folder afterwards.
std::string CreateFoldersForFile(std::string_view path, std::string_view base);

/// The folder that holds the program as it was called (links are not resolved), ending with "/". The 8-bit forms
/// are UTF-8, the system's own code.
std::string GetExeFolderA();
std::u16string GetExeFolderW();
std::string GetExeFolderUtf8();

/// Writes `text` to the file, every LF as CR LF. False, after telling the player in a message box, when the file
/// cannot be made or written whole.
bool WriteTextFile(std::string_view text, std::string_view file_name);

/// Moves everything in `source` into `target`, which is made when missing; names starting with "." stay behind,
/// as does `source` itself. An entry replaces one of `target` whose name differs only in ASCII letter case. False when
/// either is empty, `source` is missing, both name the same folder (letter case aside), or a copy fails: what was moved
/// before then stays moved.
bool MoveFolderContents(std::string_view source, std::string_view target);
