// The engine's remote-management client: requests and replies open with a
// 12-byte header (version 1.1, command, payload length); replies carry a
// status at offset 12. It answers from the state below, so tests and
// descriptions say what the platform looks like, not which bytes to send.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

constexpr std::uint32_t kFarlinkIpv6Disabled = 2500;   // IPv6 is off on that interface
constexpr std::uint32_t kFarlinkNoInterface = 2501;    // that interface does not exist
constexpr std::uint32_t kFarlinkBadRequest = 1;        // header, command or payload not understood

// Commands the client understands.
constexpr std::uint32_t kFarlinkInterfaceSettings = 0x04000048;
constexpr std::uint32_t kFarlinkConfigState = 0x04000011;
constexpr std::uint32_t kFarlinkProvisioningMode = 0x0400002B;
constexpr std::uint32_t kFarlinkSystemUuid = 0x0400005C;
constexpr std::uint32_t kFarlinkIpv6Settings = 0x04000052;
constexpr std::uint32_t kFarlinkPrivacyLevel = 0x04000075;
constexpr std::uint32_t kFarlinkLinkState = 0x01000001;

// The text room of one IPv6 address record, terminator included.
constexpr std::size_t kFarlinkIpv6TextRoom = 46;
constexpr std::size_t kFarlinkMaxIpv6Addresses = 16;

struct FarlinkInterface {
  bool exists = true;        // false: every query about it answers 2501
  bool ipv6_enabled = true;  // false: the IPv6 query answers 2500
  std::uint32_t ipv4 = 0;    // most significant byte is the first printed
  std::array<std::uint8_t, 6> mac{};
  std::vector<std::string> ipv6;  // each shorter than kFarlinkIpv6TextRoom
};

struct Farlink {
  FarlinkInterface wired;     // interface index 0
  FarlinkInterface wireless;  // interface index 1
  std::uint32_t config_state = 2;       // 0 not started, 1 in process, 2 completed
  std::uint32_t provisioning_mode = 1;  // 1 PSK, 2 PKI
  std::array<std::uint8_t, 16> uuid{};
  std::uint32_t privacy_level = 1;
  bool link_up = true;
  // A command named here answers with this status in place of its own
  // (its fields are still filled).
  std::map<std::uint32_t, std::uint32_t> status;
};

// The reply to one request message.
std::vector<std::uint8_t> FarlinkAnswer(const Farlink& farlink, const std::vector<std::uint8_t>& request);

}  // namespace sim
