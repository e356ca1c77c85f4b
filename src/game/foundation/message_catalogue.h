#pragma once

#include <span>
#include <string_view>

/// One message: its Japanese text, which is also the key that the code passes, and its English text.
struct MessageRow {
  std::u16string_view japanese;
  std::u16string_view english;
};

/// Every message the game shows. Keys are unique and exact to the code unit: line breaks, full- and half-width
/// forms and spaces count. An English text that serves as a printf format takes the same arguments as its key,
/// in the same order, or a leading part of them.
[[nodiscard]] std::span<const MessageRow> MessageCatalogue();
