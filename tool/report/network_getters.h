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

int GetLinkStatus(char* value);
int GetConfigurationState(char* value);
int GetProvisioningMode(char* value);
int GetPrivacyLevel(char* value);
int GetSystemUuid(char* value);

int GetIpv4Address(char* value, std::uint32_t interface_index);
int GetMacAddress(char* value, std::uint32_t interface_index);
int GetIpv6Enablement(char* value, std::uint32_t interface_index);
// Appends each address and a tab.
int GetIpv6Address(char* value, std::uint32_t interface_index);

// One entry point per feature row.
int GetWiredIpv4Address(char* value);         // "IPv4 Address"
int GetWirelessIpv4Address(char* value);      // "Wireless IPv4 Address"
int GetWiredMacAddress(char* value);          // "MAC Address"
int GetWirelessMacAddress(char* value);       // "Wireless MAC Address"
int GetWiredIpv6Enablement(char* value);      // "IPv6 Enablement"
int GetWirelessIpv6Enablement(char* value);   // "Wireless IPv6 Enablement"
int GetWiredIpv6Address(char* value);         // "IPv6 Address"
int GetWirelessIpv6Address(char* value);      // "Wireless IPv6 Address"
