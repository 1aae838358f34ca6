#include "report/feature_table.h"

#include <string_view>

#include "console/messages.h"
#include "console/output.h"
#include "report/engine_state_getters.h"
#include "report/fuse_getters.h"
#include "report/network_getters.h"
#include "report/nvar_getters.h"
#include "report/touch_getters.h"
#include "report/version_getters.h"

constexpr const char* const FeatureNames[kFeatureNameCount] = {
    "Arvane(R) Manageability and Security Application code versions:\n",
    "Arvane(R) Warden code versions:\n",
    "BIOS Version",
    "WardenSetup Version",
    "GbE Version",
    "Vendor ID",
    "Strell Version",
    "FW Version",
    "Security Version (SVN)",
    "Kelvo Version",
    "WDX Driver Version",
    "Wireless Hardware Version",
    "Wireless Driver Version",
    "NFC FW Version",
    "NFC RST Pin",
    "NFC IRQ Pin",
    "NFC FWUPDATE Pin",
    " ",
    "FW Capabilities",
    "Arvane(R) Farlink - ",
    "Arvane(R) Brimwell - ",
    "Arvane(R) Pellion - ",
    "Arvane(R) Vantrel - ",
    "Protected Media Path - ",
    "Arvane(R) Hoxley - ",
    "Service Advertisement & Discovery - ",
    "Arvane(R) NFC Capabilities - ",
    "Arvane(R) Lockbox - ",
    "Arvane(R) Padsense Technology - ",
    "Arvane(R) Dravik - ",
    "Re-key needed",
    "Platform is re-key capable",
    "Arvane(R) Farlink State",
    "Farlink Global State",
    "Arvane(R) Brimwell State",
    "TLS",
    "Last Warden reset reason",
    "Local FWUpdate",
    "BIOS Config Lock",
    "GbE Config Lock",
    "Host Read Access to Warden",
    "Host Write Access to Warden",
    "Host Read Access to EC",
    "Host Write Access to EC",
    "SPI Flash ID 1",
    "SPI Flash ID 2",
    "BIOS boot State",
    "OEM ID",
    "Link Status",
    "System UUID",
    "MAC Address",
    "IPv4 Address",
    "Wireless MAC Address",
    "Wireless IPv4 Address",
    "IPv6 Enablement",
    "IPv6 Address",
    "Wireless IPv6 Enablement",
    "Wireless IPv6 Address",
    "Privacy/Security Level",
    "Configuration State",
    "Provisioning Mode",
    "Vantrel",
    "OEM Tag",
    "Slot 1 Board Manufacturer",
    "Slot 2 System Assembler",
    "Slot 3 Reserved",
    "M3 Autotest",
    "C-link Status",
    "Wireless Micro-code Mismatch",
    "Wireless Micro-code ID in Firmware",
    "Wireless LAN in Firmware",
    "Wireless Hardware ID",
    "Wireless LAN Hardware",
    "Localized Language",
    "Independent Firmware Recovery",
    "Sigil Group ID",
    "LSPCON Ports",
    "5K Ports",
    "HDCPPorts",
    "OEM Public Key Hash FPF",
    "OEM Public Key Hash Warden",
    "ACM SVN FPF",
    "KM SVN FPF",
    "BSMM SVN FPF",
    "Zarkel Encryption Key FPF",
    "Zarkel Encryption Key Warden",
    "FPF                      Warden",
    "---                      --",
    "Force Rampart ACM FPF",
    "Force Rampart ACM Warden",
    "Protect BIOS Environment FPF",
    "Protect BIOS Environment Warden",
    "CPU Debugging FPF",
    "CPU Debugging Warden",
    "BSP Initialization FPF",
    "BSP Initialization Warden",
    "Measured Boot FPF",
    "Measured Boot Warden",
    "Verified Boot FPF",
    "Verified Boot Warden",
    "Key Manifest ID FPF",
    "Key Manifest ID Warden",
    "Enforcement Policy FPF",
    "Enforcement Policy Warden",
    "Lockbox FPF",
    "Lockbox Warden",
    "Lockbox Override Enforcement FPF",
    "Lockbox Override Enforcement Warden",
    "Lockbox Lockout Override Counter",
    "EK Revoke State",
    "Lockbox RTC Clear Detection FPF",
    "Touch - Vendor ID",
    "Touch - Device ID",
    "Touch - HW Revision ID",
    "Touch - FW Revision ID",
    "Touch - Frame Size",
    "Touch - Feedback Size",
    "Touch - Sensor Mode",
    "Touch - Maximum Number of Touch Point",
    "Touch - SPI Frequency",
    "Touch - SPI I/O Mode",
    "Tactor General Feature",
    "Keybox",
};

namespace {

// A row names its text; the build fails when the list does not hold it.
consteval std::uint32_t N(std::string_view name) {
  for (std::uint32_t i = 0; i < kFeatureNameCount; ++i) {
    if (name == FeatureNames[i]) return i;
  }
  throw "a feature name missing from the name list";
}

}  // namespace

// Columns: name, getter, comparator, A clear, B clear, A set, B set,
// alternative A set, alternative B set, queryable, style.
const FeatureRow FeatureTable[kFeatureRowCount] = {
    {N("Arvane(R) Manageability and Security Application code versions:\n"), nullptr, nullptr, 0, 0, 0x8000, 0, 0, 0, 0, kStyleHeading},  // 1
    {N("Arvane(R) Warden code versions:\n"), nullptr, nullptr, 0, 0, 0x10000, 0, 0, 0, 0, kStylePlain},  // 2
    {N("BIOS Version"), GetBiosVersion, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 3
    {N("WardenSetup Version"), GetWardenSetupVersion, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 4
    {N("GbE Version"), GetGbeVersion, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 5
    {N("Vendor ID"), GetVendorId, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 6
    {N("Strell Version"), GetStrellVersion, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 7
    {N("FW Version"), GetFwVersion, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 8
    {N("Security Version (SVN)"), GetSecurityVersion, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 9
    {N("Kelvo Version"), GetKelvoVersion, nullptr, 0, 0, 0x4000, 0, 0, 0, 1, kStylePlain},  // 10
    {N("WDX Driver Version"), GetWdxDriverVersion, nullptr, 0, 0, 0x4000, 0, 0x10000000, 0, 1, kStylePlain},  // 11
    {N("Wireless Hardware Version"), GetWirelessHardwareVersion, nullptr, 0xC000010, 0x60, 0, 0, 0, 0, 1, kStylePlain},  // 12
    {N("Wireless Driver Version"), GetWirelessDriverVersion, nullptr, 0xC000010, 0x60, 0, 0, 0, 0, 1, kStylePlain},  // 13
    {N("NFC FW Version"), GetNfcFwVersion, nullptr, 0, 0, 0x200, 0, 0, 0, 1, kStylePlain},  // 14
    {N("NFC RST Pin"), GetNfcResetPin, nullptr, 0, 0, 0x200, 0, 0, 0, 1, kStylePlain},  // 15
    {N("NFC IRQ Pin"), GetNfcIrqPin, nullptr, 0, 0, 0x200, 0, 0, 0, 1, kStylePlain},  // 16
    {N("NFC FWUPDATE Pin"), GetNfcDfuPin, nullptr, 0, 0, 0x200, 0, 0, 0, 1, kStylePlain},  // 17
    {N(" "), nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, kStyleHeading},  // 18
    {N("FW Capabilities"), GetFwCapabilitiesValue, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 19
    {N(" "), nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, kStyleHeading},  // 20
    {N("Arvane(R) Farlink - "), GetFarlinkPresence, nullptr, 0, 0, 0x4, 0, 0, 0, 0, kStyleCapability},  // 21
    {N("Arvane(R) Brimwell - "), GetBrimwellPresence, nullptr, 0, 0, 0x8, 0, 0, 0, 0, kStyleCapability},  // 22
    {N("Arvane(R) Pellion - "), GetPellionPresence, nullptr, 0, 0, 0x10, 0, 0, 0, 0, kStyleCapability},  // 23
    {N("Arvane(R) Vantrel - "), GetVantrelPresence, nullptr, 0, 0, 0, 0, 0, 0, 0, kStyleCapability},  // 24
    {N("Protected Media Path - "), GetProtectedMediaPathPresence, nullptr, 0, 0x60, 0, 0, 0, 0, 0, kStyleCapability},  // 25
    {N("Arvane(R) Hoxley - "), GetHoxleyPresence, nullptr, 0, 0, 0, 0, 0, 0, 0, kStyleCapability},  // 26
    {N("Service Advertisement & Discovery - "), GetServiceDiscoveryPresence, nullptr, 0, 0, 0, 0, 0, 0, 0, kStyleCapability},  // 27
    {N("Arvane(R) NFC Capabilities - "), GetNfcPresence, nullptr, 0, 0, 0, 0, 0, 0, 0, kStyleCapability},  // 28
    {N("Arvane(R) Lockbox - "), GetLockboxPresence, nullptr, 0, 0, 0, 0, 0, 0, 0, kStyleCapability},  // 29
    {N("Arvane(R) Padsense Technology - "), GetPadsenseCapability, nullptr, 0, 0, 0x40000000, 0, 0, 0, 0, kStyleCapability},  // 30
    {N("Arvane(R) Dravik - "), GetDravikCapability, nullptr, 0, 0, 0, 0, 0, 0, 0, kStyleCapability},  // 31
    {N(" "), nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, kStyleHeading},  // 32
    {N("Re-key needed"), GetRekeyNeeded, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 33
    {N("Platform is re-key capable"), GetRekeyCapable, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 34
    {N("Arvane(R) Farlink State"), GetFarlinkState, nullptr, 0, 0, 0x8000, 0, 0, 0, 1, kStylePlain},  // 35
    {N("Farlink Global State"), GetFarlinkGlobalState, nullptr, 0, 0, 0x8000, 0, 0, 0, 1, kStylePlain},  // 36
    {N("Arvane(R) Brimwell State"), GetBrimwellState, nullptr, 0, 0, 0x8, 0, 0, 0, 1, kStylePlain},  // 37
    {N("TLS"), GetTlsState, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 38
    {N("Last Warden reset reason"), GetLastResetReason, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 39
    {N("Local FWUpdate"), GetLocalFwUpdate, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 40
    {N("BIOS Config Lock"), GetBiosConfigLock, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 41
    {N("GbE Config Lock"), GetGbeConfigLock, nullptr, 0, 0, 0x400, 0, 0, 0, 1, kStylePlain},  // 42
    {N("Host Read Access to Warden"), GetHostReadAccess, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 43
    {N("Host Write Access to Warden"), GetHostWriteAccess, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 44
    {N("Host Read Access to EC"), GetHostReadAccessEc, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 45
    {N("Host Write Access to EC"), GetHostWriteAccessEc, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 46
    {N("SPI Flash ID 1"), GetSpiFlashId1, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 47
    {N("SPI Flash ID 2"), GetSpiFlashId2, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 48
    {N("BIOS boot State"), GetBiosBootState, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 49
    {N("OEM ID"), GetOemId, nullptr, 0, 0, 0x20000, 0, 0, 0, 1, kStylePlain},  // 50
    {N("Link Status"), GetLinkStatus, nullptr, 0x10, 0, 0x8000, 0, 0x8, 0, 1, kStylePlain},  // 51
    {N("System UUID"), GetSystemUuid, nullptr, 0x10, 0, 0x8000, 0, 0x8, 0, 1, kStylePlain},  // 52
    {N("MAC Address"), GetWiredMacAddress, nullptr, 0x10, 0, 0x8, 0, 0x400000, 0, 1, kStylePlain},  // 53
    {N("IPv4 Address"), GetWiredIpv4Address, nullptr, 0x10, 0, 0x8, 0, 0x400000, 0, 1, kStylePlain},  // 54
    {N("Wireless MAC Address"), GetWirelessMacAddress, nullptr, 0x18, 0x60, 0x808000, 0, 0, 0, 1, kStylePlain},  // 55
    {N("Wireless IPv4 Address"), GetWirelessIpv4Address, nullptr, 0x18, 0x60, 0x808000, 0, 0, 0, 1, kStylePlain},  // 56
    {N("IPv6 Enablement"), GetWiredIpv6Enablement, nullptr, 0x10, 0, 0x288000, 0, 0x8, 0, 1, kStylePlain},  // 57
    {N("IPv6 Address"), GetWiredIpv6Address, nullptr, 0x10, 0, 0x288002, 0, 0x8, 0, 1, kStylePlain},  // 58
    {N("Wireless IPv6 Enablement"), GetWirelessIpv6Enablement, nullptr, 0x18, 0x60, 0x188000, 0, 0, 0, 1, kStylePlain},  // 59
    {N("Wireless IPv6 Address"), GetWirelessIpv6Address, nullptr, 0x18, 0x60, 0x188020, 0, 0, 0, 1, kStylePlain},  // 60
    {N("Privacy/Security Level"), GetPrivacyLevel, nullptr, 0x50, 0, 0x8000, 0, 0x8, 0, 1, kStylePlain},  // 61
    {N("Configuration State"), GetConfigurationState, nullptr, 0x10, 0, 0x8000, 0, 0x8, 0, 1, kStylePlain},  // 62
    {N("Provisioning Mode"), GetProvisioningMode, nullptr, 0x10, 0, 0x8000, 0, 0x8, 0, 1, kStylePlain},  // 63
    {N("Vantrel"), GetVantrelState, nullptr, 0, 0, 0x40000, 0, 0, 0, 1, kStylePlain},  // 64
    {N("OEM Tag"), GetOemTag, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 65
    {N("Slot 1 Board Manufacturer"), GetSlot1Value, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 66
    {N("Slot 2 System Assembler"), GetSlot2Value, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 67
    {N("Slot 3 Reserved"), GetSlot3Value, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 68
    {N("M3 Autotest"), GetM3Autotest, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 69
    {N("C-link Status"), GetClinkStatus, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 70
    {N("Wireless Micro-code Mismatch"), GetWirelessUcodeMismatch, nullptr, 0x10, 0x60, 0x8000, 0, 0, 0, 1, kStylePlain},  // 71
    {N("Wireless Micro-code ID in Firmware"), GetWirelessUcodeId, nullptr, 0x10, 0x60, 0x8000, 0, 0, 0, 1, kStylePlain},  // 72
    {N("Wireless LAN in Firmware"), GetWirelessLanInFw, nullptr, 0x10, 0x60, 0x8000, 0, 0, 0, 1, kStylePlain},  // 73
    {N("Wireless Hardware ID"), GetWirelessHardwareId, nullptr, 0x10, 0x60, 0x8000, 0, 0, 0, 1, kStylePlain},  // 74
    {N("Wireless LAN Hardware"), GetWirelessLanHardware, nullptr, 0x10, 0x60, 0x8000, 0, 0, 0, 1, kStylePlain},  // 75
    {N("Localized Language"), GetLocalizedLanguage, nullptr, 0, 0, 0x8000, 0, 0, 0, 1, kStylePlain},  // 76
    {N("Independent Firmware Recovery"), GetIndependentRecovery, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 77
    {N("Sigil Group ID"), GetSigilGroupId, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 78
    {N("LSPCON Ports"), GetLspconPorts, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 79
    {N("5K Ports"), Get5kPorts, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 80
    {N("HDCPPorts"), GetHdcpPorts, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleHidden},  // 81
    {N("OEM Public Key Hash FPF"), GetOemKeyHashFpf, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 82
    {N("OEM Public Key Hash Warden"), GetOemKeyHashWarden, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 83
    {N("ACM SVN FPF"), GetAcmSvnFpf, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 84
    {N("KM SVN FPF"), GetKmSvnFpf, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 85
    {N("BSMM SVN FPF"), GetBsmmSvnFpf, nullptr, 0, 0, 0, 0, 0, 0, 1, kStylePlain},  // 86
    {N("Zarkel Encryption Key FPF"), GetZarkelKeyFpf, nullptr, 0, 0x70, 0, 0, 0, 0, 1, kStylePlain},  // 87
    {N("Zarkel Encryption Key Warden"), GetZarkelKeyWarden, nullptr, 0, 0x70, 0, 0, 0, 0, 1, kStylePlain},  // 88
    {N(" "), nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, kStyleHeading},  // 89
    {N("FPF                      Warden"), nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, kStyleColumnHeading},  // 90
    {N("---                      --"), nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, kStyleColumnHeading},  // 91
    {N("Force Rampart ACM FPF"), GetForceAcmFpf, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleFuse},  // 92
    {N("Force Rampart ACM Warden"), GetForceAcmWarden, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleEngine},  // 93
    {N("Protect BIOS Environment FPF"), GetProtectBiosFpf, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleFuse},  // 94
    {N("Protect BIOS Environment Warden"), GetProtectBiosWarden, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleEngine},  // 95
    {N("CPU Debugging FPF"), GetCpuDebuggingFpf, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleFuse},  // 96
    {N("CPU Debugging Warden"), GetCpuDebuggingWarden, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleEngine},  // 97
    {N("BSP Initialization FPF"), GetBspInitFpf, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleFuse},  // 98
    {N("BSP Initialization Warden"), GetBspInitWarden, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleEngine},  // 99
    {N("Measured Boot FPF"), GetMeasuredBootFpf, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleFuse},  // 100
    {N("Measured Boot Warden"), GetMeasuredBootWarden, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleEngine},  // 101
    {N("Verified Boot FPF"), GetVerifiedBootFpf, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleFuse},  // 102
    {N("Verified Boot Warden"), GetVerifiedBootWarden, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleEngine},  // 103
    {N("Key Manifest ID FPF"), GetKeyManifestIdFpf, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleFuse},  // 104
    {N("Key Manifest ID Warden"), GetKeyManifestIdWarden, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleEngine},  // 105
    {N("Enforcement Policy FPF"), GetEnforcementPolicyFpf, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleFuse},  // 106
    {N("Enforcement Policy Warden"), GetEnforcementPolicyWarden, nullptr, 0, 0, 0, 0, 0, 0, 1, kStyleEngine},  // 107
    {N("Lockbox FPF"), GetLockboxFpf, nullptr, 0, 0, 0x100, 0, 0, 0, 1, kStyleFuse},  // 108
    {N("Lockbox Warden"), GetLockboxWarden, nullptr, 0, 0, 0x100, 0, 0, 0, 1, kStyleEngine},  // 109
    {N("Lockbox Override Enforcement FPF"), GetLockboxOverrideFpf, nullptr, 0, 0, 0x100, 0x80, 0, 0, 1, kStyleFuse},  // 110
    {N("Lockbox Override Enforcement Warden"), GetLockboxOverrideWarden, nullptr, 0, 0, 0x100, 0x80, 0, 0, 1, kStyleEngine},  // 111
    {N("Lockbox Lockout Override Counter"), GetLockboxLockoutCounter, nullptr, 0x1, 0, 0x100, 0, 0, 0, 1, kStylePlain},  // 112
    {N("EK Revoke State"), GetEkRevokeState, nullptr, 0, 0, 0x100, 0, 0, 0, 1, kStylePlain},  // 113
    {N("Lockbox RTC Clear Detection FPF"), GetRtcClearDetectionFpf, nullptr, 0, 0, 0x100, 0, 0, 0, 1, kStylePlain},  // 114
    {N(" "), nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, kStyleHeading},  // 115
    {N("Touch - Vendor ID"), GetTouchVendorId, nullptr, 0, 0, 0x40000000, 0, 0, 0, 1, kStylePlain},  // 116
    {N("Touch - Device ID"), GetTouchDeviceId, nullptr, 0, 0, 0x40000000, 0, 0, 0, 1, kStylePlain},  // 117
    {N("Touch - HW Revision ID"), GetTouchHwRevision, nullptr, 0, 0, 0x40000000, 0, 0, 0, 1, kStylePlain},  // 118
    {N("Touch - FW Revision ID"), GetTouchFwRevision, nullptr, 0, 0, 0x40000000, 0, 0, 0, 1, kStylePlain},  // 119
    {N("Touch - Frame Size"), GetTouchFrameSize, nullptr, 0, 0, 0x40000000, 0, 0, 0, 1, kStylePlain},  // 120
    {N("Touch - Feedback Size"), GetTouchFeedbackSize, nullptr, 0, 0, 0x40000000, 0, 0, 0, 1, kStylePlain},  // 121
    {N("Touch - Sensor Mode"), GetTouchSensorMode, nullptr, 0, 0, 0x40000000, 0, 0, 0, 1, kStylePlain},  // 122
    {N("Touch - Maximum Number of Touch Point"), GetTouchMaxPoints, nullptr, 0, 0, 0x40000000, 0, 0, 0, 1, kStylePlain},  // 123
    {N("Touch - SPI Frequency"), GetTouchSpiFrequency, nullptr, 0, 0, 0x40000000, 0, 0, 0, 1, kStylePlain},  // 124
    {N("Touch - SPI I/O Mode"), GetTouchSpiIoMode, nullptr, 0, 0, 0x40000000, 0, 0, 0, 1, kStylePlain},  // 125
};

const SubFeaturePair SubFeaturePairs[kSubFeaturePairCount] = {
    {N("FW Capabilities"), N("Arvane(R) Farlink - ")},
    {N("FW Capabilities"), N("Arvane(R) Brimwell - ")},
    {N("FW Capabilities"), N("Arvane(R) Pellion - ")},
    {N("FW Capabilities"), N("Arvane(R) Vantrel - ")},
    {N("FW Capabilities"), N("Protected Media Path - ")},
    {N("FW Capabilities"), N("Arvane(R) Hoxley - ")},
    {N("FW Capabilities"), N("Service Advertisement & Discovery - ")},
    {N("FW Capabilities"), N("Arvane(R) NFC Capabilities - ")},
    {N("FW Capabilities"), N("Arvane(R) Lockbox - ")},
    {N("FW Capabilities"), N("Arvane(R) Padsense Technology - ")},
    {N("FW Capabilities"), N("Arvane(R) Dravik - ")},
    {N("HDCPPorts"), N("LSPCON Ports")},
    {N("HDCPPorts"), N("5K Ports")},
};

// B bit 0: the engine has the sensor hub enabled.
const FeatureRow SensorHubRow = {N("Tactor General Feature"), nullptr, nullptr, 0, 0, 0, 0x1, 0, 0, 0, kStyleSensorHub};

const std::uint32_t kDravikNameIndex = N("Arvane(R) Dravik - ");

const char* FeatureNameOf(const FeatureRow& row) {
  return row.name_index < kFeatureNameCount ? FeatureNames[row.name_index] : "";
}

const FeatureRow* FindFeatureRow(const char* name) {
  if (name == nullptr) return nullptr;
  for (const FeatureRow& row : FeatureTable) {
    if (EqualsIgnoringCase(FeatureNameOf(row), name)) return &row;
  }
  return nullptr;
}

const FeatureRow* FindFeatureRowByIndex(std::uint32_t name_index) {
  for (const FeatureRow& row : FeatureTable) {
    if (row.name_index == name_index) return &row;
  }
  return nullptr;
}
