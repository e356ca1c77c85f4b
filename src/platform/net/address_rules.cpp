/*
 * Sorts an IP address, given as bytes or text, into one kind. Bytes are in network order, so the
 * first holds the leading octet, and the first matching test decides. IPv6 forms that carry an
 * IPv4 address are judged by that address.
 */
#include "platform/net/address_rules.h"

#include <arpa/inet.h>

#include <string>

namespace platform {

AddressKind ClassifyIPv4(std::span<const uint8_t, 4> a) {
  if (a[0] == 0) return AddressKind::kUnspecified;
  if (a[0] == 127) return AddressKind::kLoopback;
  // The mask takes 172.16 to 172.31: 31 & F0 is 16, but 32 & F0 is 32.
  if (a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168)) return AddressKind::kLocalNet;
  // 100.64 to 100.127, the range shared behind carrier NAT.
  if (a[0] == 100 && (a[1] & 0xC0) == 64) return AddressKind::kLocalNet;
  if (a[0] == 169 && a[1] == 254) return AddressKind::kLinkLocal;
  if ((a[0] & 0xF0) == 224) return AddressKind::kMulticast;
  if (a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255) return AddressKind::kBroadcast;
  return AddressKind::kPublic;
}

AddressKind ClassifyIPv6(std::span<const uint8_t, 16> a) {
  const auto zeros = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (a[i] != 0) return false;
    return true;
  };
  const auto tail = a.subspan<12, 4>();
  if (zeros(0, 16)) return AddressKind::kUnspecified;
  if (zeros(0, 15) && a[15] == 1) return AddressKind::kLoopback;
  if (zeros(0, 10) && a[10] == 0xFF && a[11] == 0xFF) return ClassifyIPv4(tail);  // mapped
  if (zeros(0, 12)) return ClassifyIPv4(tail);                                    // compatible
  // The NAT64 prefix 64:ff9b::/96.
  if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xFF && a[3] == 0x9B && zeros(4, 12)) return ClassifyIPv4(tail);
  if (a[0] == 0xFF) return AddressKind::kMulticast;
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return AddressKind::kLinkLocal;
  if ((a[0] & 0xFE) == 0xFC || (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0)) return AddressKind::kLocalNet;
  return AddressKind::kPublic;
}

bool ClassifyAddressText(std::string_view text, AddressKind& kind) {
  // inet_pton needs a terminated string, which a view does not promise. `kind` is left alone when
  // neither family parses.
  const std::string address{text};
  uint8_t bytes[16];
  if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
    kind = ClassifyIPv4(std::span<const uint8_t, 4>{bytes, 4});
    return true;
  }
  if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
    kind = ClassifyIPv6(std::span<const uint8_t, 16>{bytes, 16});
    return true;
  }
  return false;
}

}  // namespace platform
