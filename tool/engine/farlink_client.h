// The engine's remote-management (Farlink) client: the manageability network
// interfaces, the system UUID and the platform's provisioning.
#pragma once

#include <cstdint>

#include "engine/wdx_transport.h"

constexpr int kErrFarlinkClient = 76;  // the client's communication error
constexpr int kErrPlatInfo = 61;       // the feature words are not loaded

// Commands of the client.
constexpr std::uint32_t kFarlinkGetInterfaceSettings = 0x04000048;
constexpr std::uint32_t kFarlinkGetConfigState = 0x04000011;
constexpr std::uint32_t kFarlinkGetProvisioningMode = 0x0400002B;
constexpr std::uint32_t kFarlinkGetSystemUuid = 0x0400005C;
constexpr std::uint32_t kFarlinkGetIpv6Settings = 0x04000052;
constexpr std::uint32_t kFarlinkGetPrivacyLevel = 0x04000075;
constexpr std::uint32_t kFarlinkGetLinkState = 0x01000001;

// Engine statuses the tool gives a meaning.
constexpr std::uint32_t kFarlinkStatusIpv6Disabled = 2500;
constexpr std::uint32_t kFarlinkStatusNoInterface = 2501;

constexpr std::uint32_t kFarlinkHeaderSize = 12;
constexpr std::uint32_t kFarlinkStatusOffset = 12;
// The IPv6 query: its least maximum message length and its address count.
constexpr std::uint32_t kFarlinkIpv6Least = 212;
constexpr std::uint32_t kFarlinkIpv6CountOffset = 154;

// One command: the header (version 1.1, the command, the payload's length)
// and the payload, through the standard exchange on `connection` with the
// client's error line (76). A tool error code.
[[nodiscard]] int FarlinkExchange(WdxConnection& connection, std::uint32_t command, const void* payload,
                                  std::uint32_t payload_length, std::uint32_t least_length, WdxReply& reply);

// Each returns a tool error code, or the engine's nonzero status (output
// untouched). `status`, when given, receives the reply's status (0 when no
// reply arrived), so a caller can tell the two apart. A reply cut before the
// status or the value fails with 32.
[[nodiscard]] int GetFarlinkMacAddress(std::uint8_t* mac, std::uint32_t wired,
                                       std::uint32_t* status = nullptr);  // 6 bytes
[[nodiscard]] int GetFarlinkIpv4Address(std::uint32_t* address, std::uint32_t wired, std::uint32_t* status = nullptr);
[[nodiscard]] int GetFarlinkConfigState(std::uint32_t* state, std::uint32_t* status = nullptr);
[[nodiscard]] int GetFarlinkProvisioningMode(std::uint32_t* mode, std::uint32_t* status = nullptr);
[[nodiscard]] int GetFarlinkSystemUuid(std::uint8_t* uuid, std::uint32_t* status = nullptr);  // 16 bytes
// Presence: 0 with the flag, 61 while the feature words are not loaded
// (`words_loaded`, as the caller that loads them knows); no query at all on
// a platform without Farlink. A reply cut before its status fails with 32.
[[nodiscard]] int IsFarlinkWiredPresent(std::uint32_t* present, bool words_loaded);
[[nodiscard]] int IsFarlinkWirelessPresent(std::uint32_t* present, bool words_loaded);
[[nodiscard]] int GetFarlinkWiredIpv6(std::uint32_t* present, std::uint32_t* count, bool words_loaded);
[[nodiscard]] int GetFarlinkWirelessIpv6(std::uint32_t* present, std::uint32_t* count, bool words_loaded);

// True when the capabilities name full remote management (bits 0 and 2).
[[nodiscard]] bool HasFarlink();

// Process start.
void ResetFarlinkClient();
