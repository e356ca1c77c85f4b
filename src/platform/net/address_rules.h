#pragma once

// Which network addresses a game's request may reach. A game is a stranger's: it may fetch from the internet, never
// from this machine, the local network or addresses that no single host answers.

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

enum class AddressKind : uint8_t {
  kPublic,
  kLoopback,   // 127/8, ::1
  kLocalNet,   // private (10/8, 172.16/12, 192.168/16), carrier-grade NAT (100.64/10), unique-local fc00::/7, fec0::/10
  kLinkLocal,  // 169.254/16, fe80::/10
  kMulticast,  // 224/4, ff00::/8
  kUnspecified,  // 0/8 ("this network"; 0.0.0.0 reaches this machine), ::
  kBroadcast,    // 255.255.255.255
};

/// The kind of an IPv4 address, in network byte order.
[[nodiscard]] AddressKind ClassifyIPv4(std::span<const uint8_t, 4> address);
/// The kind of an IPv6 address, in network byte order; one that carries an IPv4 address (mapped ::ffff:0:0/96,
/// compatible ::/96, translated 64:ff9b::/96) is of that address's kind.
[[nodiscard]] AddressKind ClassifyIPv6(std::span<const uint8_t, 16> address);
/// The kind of an address in its text form ("10.0.0.1", "::ffff:127.0.0.1"); nothing when the text is no address.
[[nodiscard]] bool ClassifyAddressText(std::string_view text, AddressKind& kind);

}  // namespace platform
