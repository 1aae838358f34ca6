// Remote-management network and provisioning rows, from the Farlink client:
// link state, each interface's addresses and IPv6 enablement, the system
// UUID, the configuration state, the provisioning mode and the privacy
// level. Each getter fills the kValueBufferSize-byte value text and returns
// a tool error code, or the engine's nonzero status when the engine refused
// (reported as that status).
#pragma once

#include <cstdint>

// Interface indexes of the client.
constexpr std::uint32_t kWiredInterface = 0;
constexpr std::uint32_t kWirelessInterface = 1;

[[nodiscard]] int GetLinkStatus(char* value);
[[nodiscard]] int GetConfigurationState(char* value);
[[nodiscard]] int GetProvisioningMode(char* value);
[[nodiscard]] int GetPrivacyLevel(char* value);
[[nodiscard]] int GetSystemUuid(char* value);

[[nodiscard]] int GetIpv4Address(char* value, std::uint32_t interface_index);
[[nodiscard]] int GetMacAddress(char* value, std::uint32_t interface_index);
[[nodiscard]] int GetIpv6Enablement(char* value, std::uint32_t interface_index);
// Appends each address and a tab.
[[nodiscard]] int GetIpv6Address(char* value, std::uint32_t interface_index);

// One entry point per feature row.
[[nodiscard]] int GetWiredIpv4Address(char* value);        // "IPv4 Address"
[[nodiscard]] int GetWirelessIpv4Address(char* value);     // "Wireless IPv4 Address"
[[nodiscard]] int GetWiredMacAddress(char* value);         // "MAC Address"
[[nodiscard]] int GetWirelessMacAddress(char* value);      // "Wireless MAC Address"
[[nodiscard]] int GetWiredIpv6Enablement(char* value);     // "IPv6 Enablement"
[[nodiscard]] int GetWirelessIpv6Enablement(char* value);  // "Wireless IPv6 Enablement"
[[nodiscard]] int GetWiredIpv6Address(char* value);        // "IPv6 Address"
[[nodiscard]] int GetWirelessIpv6Address(char* value);     // "Wireless IPv6 Address"
