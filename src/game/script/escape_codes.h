#pragma once

#include <string>
#include <string_view>

class Game_EventInterpreter;

// Escape codes are what an author types into a text: "\c[3]" for a colour, "\v[12]" for the value of variable 12.
// The expander turns the formatting codes into marker blocks (0x01, length, code, arguments) that the text
// renderer reads, and the value codes into the text of their value. docs/scripting.md lists every code.

/// `text` with its escape codes expanded. Values of self variables are those of `interpreter`'s event
/// (`CurrentInterpreter` when null). A backslash that starts no code stays as text (as the escaped backslash
/// 0x01 0x02 0x01), and so does "\\". Marker blocks already in `text` are copied whole, never looked into, and a
/// value's text is inserted as it is, so nothing is expanded twice. A code whose "]" is missing, or whose value is
/// out of its range, is reported on the error screen and left out.
[[nodiscard]] std::string ExpandEscapeCodes(std::string_view text, const Game_EventInterpreter* interpreter = nullptr);

/// `text` with every marker block that the expander writes turned back into the escape code it stands for, and
/// the escaped backslash into a single backslash: what a file name held in marked text names. A damaged block is
/// dropped.
[[nodiscard]] std::string RestoreEscapeCodes(std::string_view text);
