#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

/// Standard Base64 (RFC 4648 alphabet, "=" padding) without line breaks.
[[nodiscard]] std::string EncodeBase64(std::span<const uint8_t> bytes);

/// Form-URL encoding of each byte: letters, digits and "*.-_&=" stay, a space becomes "+", and every other byte
/// becomes "%" and two upper-case hexadecimal digits. "&" and "=" stay so a whole query can be encoded at once.
[[nodiscard]] std::string UrlEncode(std::string_view text);
