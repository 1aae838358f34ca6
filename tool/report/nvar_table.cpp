#include "report/nvar_table.h"

#include <string_view>

#include "console/output.h"
#include "report/nvar_display.h"

// Indices 0-9 the decimal pairs, 10-27 the hexadecimal ones, then the named
// values in the order the lists below pick them from.
constexpr NvarValueName NvarValueNames[kNvarValueNameCount] = {
    {"00", 0}, {"01", 1}, {"02", 2}, {"03", 3}, {"04", 4}, {"05", 5}, {"06", 6}, {"07", 7}, {"08", 8}, {"09", 9},
    {"0x00", 0x00}, {"0x01", 0x01}, {"0x02", 0x02}, {"0x03", 0x03}, {"0x04", 0x04}, {"0x05", 0x05},
    {"0x06", 0x06}, {"0x07", 0x07}, {"0x08", 0x08}, {"0x09", 0x09}, {"0x0A", 0x0A}, {"0x0B", 0x0B},
    {"0x0C", 0x0C}, {"0x0D", 0x0D}, {"0x0E", 0x0E}, {"0x0F", 0x0F}, {"0x10", 0x10}, {"0x11", 0x11},
    {"False", 0}, {"True", 1}, {"False", 1}, {"True", 0},                                    // 28
    {"Disabled", 0}, {"Enabled", 1}, {"Disabled", 1}, {"Enabled", 0},                        // 32
    {"10b Disabled", 2}, {"11b Enabled", 3},                                                 // 36
    {"No", 0}, {"Yes", 1}, {"No", 1}, {"Yes", 0},                                            // 38
    {"Not Available", 0}, {"Available", 1},                                                  // 42
    {"Always", 0}, {"Never", 1}, {"Restricted", 2},                                          // 44
    {"Core Well", 0}, {"Sus Well", 1}, {"Warden Well", 2}, {"SLP_LAN#(MGPIO3)", 3},          // 47
    {"Disabled", 0x80}, {"Sus Well", 0x82}, {"Warden Well", 0x83}, {"SLP_M#||SPDA", 0x84},   // 51
    {"WLAN Sleep via SLP_WLAN#", 0x86}, {"No onboard glue logic", 0xFF},                     // 55
    {"Days", 0}, {"Minutes", 1},                                                             // 57
    {"Default", 1}, {"Enhanced", 2}, {"Extreme", 3},                                         // 59
    {"80", 0x80}, {"82", 0x82}, {"83", 0x83}, {"84", 0x84}, {"85", 0x85}, {"86", 0x86},      // 62
    {"Capable", 1}, {"Not Capable", 0}, {"Not Active", 0}, {"Active", 1},                    // 68
    {"0x28 - NXP", 0x28}, {"0x29 - NXP", 0x29}, {"0x2A - NXP", 0x2A}, {"0x2B - NXP", 0x2B},  // 72
    {"Unrestricted", 0}, {"Remediation", 1}, {"Diagnostics", 2}, {"Restricted", 3},          // 76
    {"Locked", 1}, {"Unlocked", 0},                                                          // 80
    {"No Emulation", 0}, {"Kesa", 1}, {"Torvane", 2}, {"Meriq", 3}, {"Halden", 4}, {"Suvo", 5}, {"Bellis", 6},  // 82
    {"No_FVME", 0}, {"Profile-1 VE", 1}, {"VME", 2}, {"VM", 3}, {"FVE", 4}, {"FVME", 5},     // 89
};

constexpr std::uint32_t kNvarBooleanList[] = {28, 29, 0, 1, kNvarListEnd};
constexpr std::uint32_t kNvarEnabledList[] = {33, 32, 0, 1, kNvarListEnd};
constexpr std::uint32_t kNvarInvertedEnabledList[] = {35, 34, 0, 1, kNvarListEnd};
constexpr std::uint32_t kNvarYesList[] = {38, 39, 0, 1, kNvarListEnd};
constexpr std::uint32_t kNvarInvertedYesList[] = {40, 41, 0, 1, kNvarListEnd};
constexpr std::uint32_t kNvarLanWellList[] = {47, 48, 49, 50, 0, 1, 2, 3, kNvarListEnd};
constexpr std::uint32_t kNvarWlanWellList[] = {51, 52, 53, 54, 55, 62, 63, 64, 65, 66, 67, kNvarListEnd};
constexpr std::uint32_t kNvarGlueLogicList[] = {56, kNvarListEnd};
constexpr std::uint32_t kNvarEmulationList[] = {82, 83, 84, 85, 86, 87, 88, kNvarListEnd};
constexpr std::uint32_t kNvarProfileList[] = {89, 90, 91, 92, 93, 94, kNvarListEnd};
constexpr std::uint32_t kNvarCertificateActiveList[] = {28, 29, 70, 71, 0, 1, kNvarListEnd};
constexpr std::uint32_t kNvarPrivacyList[] = {59, 60, 61, 1, 2, 3, kNvarListEnd};
constexpr std::uint32_t kNvarSmbusList[] = {72, 73, 74, 75, 0, 42, kNvarListEnd};
constexpr std::uint32_t kNvarEnforcementList[] = {76, 77, 78, 79, 0, 1, 2, 3, kNvarListEnd};

namespace {

// Short names for the columns below.
constexpr NvarHandler kDefault = ShowNvarDefault;
constexpr NvarHandler kCert = ShowNvarCertificate;
constexpr NvarHandler kCertActive = ShowNvarCertificateActive;
constexpr NvarHandler kCertName = ShowNvarCertificateName;
constexpr NvarHandler kCertStream = ShowNvarCertificateStream;
constexpr const std::uint32_t* kNone = nullptr;
constexpr const std::uint32_t* kBool = kNvarBooleanList;
constexpr const std::uint32_t* kEnabled = kNvarEnabledList;
constexpr const std::uint32_t* kInvEnabled = kNvarInvertedEnabledList;
constexpr const std::uint32_t* kYes = kNvarYesList;
constexpr const std::uint32_t* kInvYes = kNvarInvertedYesList;

}  // namespace

// Columns: found, path, display name, short name, item id, flags, reserved,
// display mask, size, value-name list, value mask, handler, offset.
constexpr NvarEntry NvarTable[kNvarRowCount] = {
    {0, "/home/policy/pwdmgr/segreto", "WardenSetupPassword", "", 999, 0x502, 0, 0x1F, 32, kNone, 0xFF, kDefault, 0},
    {0, "/home/policy/cfgmgr/cfg_rules", "OEMSkuRule", "", 28, 0x441, 0, 0x1F, 4, kNone, 0xFF, kDefault, 0x150},
    {0, "/home/policy/cfgmgr/cfg_rules", "FeatureShipState", "", 33, 0x441, 0, 0x1F, 4, kNone, 0xFF, kDefault, 0x18C},
    {0, "/home/policy/cfgmgr/cfg_rules", "LAN Power Well", "", 15, 0x441, 0, 0x1F, 1, kNvarLanWellList, 0x03, kDefault, 0xB4},
    {0, "/home/policy/cfgmgr/cfg_rules", "WLAN Power Well", "SetWLANPowerWell", 16, 0x441, 0, 0x1F, 1, kNvarWlanWellList, 0xFF, kDefault, 0xC0},
    {0, "/home/policy/cfgmgr/cfg_rules", "PROC_MISSING", "", 17, 0x441, 0, 0x1F, 1, kNvarGlueLogicList, 0xFF, kDefault, 0xCC},
    {0, "/home/policy/cfgmgr/cfg_rules", "Processor Emulation", "", 40, 0x441, 0, 0x1F, 1, kNvarEmulationList, 0xFF, kDefault, 0x1E0},
    {0, "/home/policy/cfgmgr/cfg_rules", "OEM Tag", "OEM_TAG", 43, 0x441, 0, 0x1F, 4, kNone, 0xFF, kDefault, 0x204},
    {0, "/home/policy/cfgmgr/cfg_rules", "Arvane(R) Warden CLINK Signal Enabled", "", 38, 0x441, 0, 0x1F, 1, kEnabled, 0x01, kDefault, 0x1C8},
    {0, "/home/policy/cfgmgr/cfg_rules", "FWUpdLcl", "", 7, 0x441, 0, 0x1F, 1, kEnabled, 0x01, kDefault, 0x54},
    {0, "/home/policy/cfgmgr/cfg_rules", "Arvane(R) Farlink Supported", "", 28, 0x441, 0, 0x1F, 4, kYes, 0x01, ShowNvarBits<0, 1>, 0x150},
    {0, "/home/policy/cfgmgr/cfg_rules", "Manageability Application Supported", "", 28, 0x441, 0, 0x1F, 4, kYes, 0x01, ShowNvarBits<2, 1>, 0x150},
    {0, "/home/policy/cfgmgr/cfg_rules", "PMP Supported", "", 28, 0x441, 0, 0x1F, 4, kYes, 0x01, ShowNvarBits<12, 1>, 0x150},
    {0, "/home/policy/cfgmgr/cfg_rules", "KVM Redirection Supported", "", 28, 0x441, 0, 0x1F, 4, kYes, 0x01, ShowNvarBits<18, 1>, 0x150},
    {0, "/home/policy/cfgmgr/cfg_rules", "Transport Layer Security Supported", "", 28, 0x441, 0, 0x1F, 4, kYes, 0x01, ShowNvarBits<21, 1>, 0x150},
    {0, "/home/policy/cfgmgr/cfg_rules", "Arvane(R) Warden Network Services Supported", "", 28, 0x441, 0, 0x1F, 4, kInvYes, 0x01, ShowNvarBits<16, 1>, 0x150},
    {0, "/home/policy/cfgmgr/cfg_rules", "Firmware Hoxley", "", 28, 0x441, 0, 0x1F, 4, kYes, 0x01, ShowNvarBits<20, 1>, 0x150},
    {0, "/home/policy/cfgmgr/cfg_rules", "Arvane(R) Padsense Technology", "", 28, 0x441, 0, 0x1F, 4, kYes, 0x01, ShowNvarBits<4, 1>, 0x150},
    {0, "/home/policy/cfgmgr/cfg_rules", "Enable Near Field Communication", "", 28, 0x441, 0, 0x1F, 4, kYes, 0x01, ShowNvarBits<31, 1>, 0x150},
    {0, "/home/policy/cfgmgr/cfg_rules", "Manageability Application initial power-up state", "", 33, 0x441, 0, 0x1F, 4, kEnabled, 0x01, ShowNvarBits<2, 1>, 0x18C},
    {0, "/home/policy/cfgmgr/cfg_rules", "Arvane(R) Lockbox initial power-up state", "", 33, 0x441, 0, 0x1F, 4, kEnabled, 0x01, ShowNvarBits<29, 1>, 0x18C},
    {0, "/home/farlink/rtfd/srv.fqdn", "Config Server FQDN", "CfgSrvFqdn", 999, 0x411, 0, 0x1F, 32, kNone, 0xFF, kDefault, 0},
    {0, "/home/farlink/rtfd/hshStr.crt19", "OEM Default Certificate", "", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCert, 0},
    {0, "/home/farlink/rtfd/hshStr.crt19", "OEM Default Certificate Active", "", 999, 0x401, 0, 0x1D, 99, kNvarCertificateActiveList, 0x01, kCertActive, 0},
    {0, "/home/farlink/rtfd/hshStr.crt19", "OEM Default Certificate Friendly Name", "", 999, 0x411, 0, 0x1D, 99, kNone, 0xFF, kCertName, 0},
    {0, "/home/farlink/rtfd/hshStr.crt19", "OEM Default Certificate Stream", "", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCertStream, 0},
    {0, "/home/farlink/skip_rtfd/hshStr.crt20", "OEM Customizable Certificate 1", "OEMCustomCert1", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCert, 0},
    {0, "/home/farlink/skip_rtfd/hshStr.crt20", "OEM Customizable Certificate 1 Active", "", 999, 0x401, 0, 0x1D, 99, kNvarCertificateActiveList, 0x01, kCertActive, 0},
    {0, "/home/farlink/skip_rtfd/hshStr.crt20", "OEM Customizable Certificate 1 Friendly Name", "", 999, 0x411, 0, 0x1D, 99, kNone, 0xFF, kCertName, 0},
    {0, "/home/farlink/skip_rtfd/hshStr.crt20", "OEM Customizable Certificate 1 Stream", "", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCertStream, 0},
    {0, "/home/farlink/skip_rtfd/hshStr.crt21", "OEM Customizable Certificate 2", "OEMCustomCert2", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCert, 0},
    {0, "/home/farlink/skip_rtfd/hshStr.crt21", "OEM Customizable Certificate 2 Active", "", 999, 0x401, 0, 0x1D, 99, kNvarCertificateActiveList, 0x01, kCertActive, 0},
    {0, "/home/farlink/skip_rtfd/hshStr.crt21", "OEM Customizable Certificate 2 Friendly Name", "", 999, 0x411, 0, 0x1D, 99, kNone, 0xFF, kCertName, 0},
    {0, "/home/farlink/skip_rtfd/hshStr.crt21", "OEM Customizable Certificate 2 Stream", "", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCertStream, 0},
    {0, "/home/farlink/skip_rtfd/hshStr.crt22", "OEM Customizable Certificate 3", "OEMCustomCert3", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCert, 0},
    {0, "/home/farlink/skip_rtfd/hshStr.crt22", "OEM Customizable Certificate 3 Active", "", 999, 0x401, 0, 0x1D, 99, kNvarCertificateActiveList, 0x01, kCertActive, 0},
    {0, "/home/farlink/skip_rtfd/hshStr.crt22", "OEM Customizable Certificate 3 Friendly Name", "", 999, 0x411, 0, 0x1D, 99, kNone, 0xFF, kCertName, 0},
    {0, "/home/farlink/skip_rtfd/hshStr.crt22", "OEM Customizable Certificate 3 Stream", "", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCertStream, 0},
    {0, "/home/farlink/rtfd/hshStr.crt23", "OEM Default Certificate 2", "", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCert, 0},
    {0, "/home/farlink/rtfd/hshStr.crt23", "OEM Default Certificate 2 Active", "", 999, 0x401, 0, 0x1D, 99, kNvarCertificateActiveList, 0x01, kCertActive, 0},
    {0, "/home/farlink/rtfd/hshStr.crt23", "OEM Default Certificate 2 Friendly Name", "", 999, 0x411, 0, 0x1D, 99, kNone, 0xFF, kCertName, 0},
    {0, "/home/farlink/rtfd/hshStr.crt23", "OEM Default Certificate 2 Stream", "", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCertStream, 0},
    {0, "/home/farlink/rtfd/hshStr.crt24", "OEM Default Certificate 3", "", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCert, 0},
    {0, "/home/farlink/rtfd/hshStr.crt24", "OEM Default Certificate 3 Active", "", 999, 0x401, 0, 0x1D, 99, kNvarCertificateActiveList, 0x01, kCertActive, 0},
    {0, "/home/farlink/rtfd/hshStr.crt24", "OEM Default Certificate 3 Friendly Name", "", 999, 0x411, 0, 0x1D, 99, kNone, 0xFF, kCertName, 0},
    {0, "/home/farlink/rtfd/hshStr.crt24", "OEM Default Certificate 3 Stream", "", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCertStream, 0},
    {0, "/home/farlink/rtfd/hshStr.crt25", "OEM Default Certificate 4", "", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCert, 0},
    {0, "/home/farlink/rtfd/hshStr.crt25", "OEM Default Certificate 4 Active", "", 999, 0x401, 0, 0x1D, 99, kNvarCertificateActiveList, 0x01, kCertActive, 0},
    {0, "/home/farlink/rtfd/hshStr.crt25", "OEM Default Certificate 4 Friendly Name", "", 999, 0x411, 0, 0x1D, 99, kNone, 0xFF, kCertName, 0},
    {0, "/home/farlink/rtfd/hshStr.crt25", "OEM Default Certificate 4 Stream", "", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCertStream, 0},
    {0, "/home/farlink/rtfd/hshStr.crt26", "OEM Default Certificate 5", "", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCert, 0},
    {0, "/home/farlink/rtfd/hshStr.crt26", "OEM Default Certificate 5 Active", "", 999, 0x401, 0, 0x1D, 99, kNvarCertificateActiveList, 0x01, kCertActive, 0},
    {0, "/home/farlink/rtfd/hshStr.crt26", "OEM Default Certificate 5 Friendly Name", "", 999, 0x411, 0, 0x1D, 99, kNone, 0xFF, kCertName, 0},
    {0, "/home/farlink/rtfd/hshStr.crt26", "OEM Default Certificate 5 Stream", "", 999, 0x401, 0, 0x1D, 99, kNone, 0xFF, kCertStream, 0},
    {0, "/home/farlink/rtfd/rcfg.state", "RCFG/ZTC", "Rcfg", 999, 0x401, 0, 0x00, 1, kNone, 0xFF, kDefault, 0},
    {0, "/home/farlink/rtfd/redir.state", "Redirection", "", 999, 0x401, 0, 0x00, 1, kNone, 0xFF, kDefault, 0},
    {0, "/home/farlink/rtfd/UC.Config", "Opt-in Policy", "OptInPolicy", 999, 0x401, 0, 0x1F, 16, kNone, 0xFF, ShowNvarOptInPolicy, 0},
    {0, "/home/farlink/rtfd/host.fqdn", "Host Name", "HostName", 999, 0x411, 0, 0x1F, 64, kNone, 0xFF, kDefault, 0},
    {0, "/home/farlink/rtfd/host.fqdn", "Domain Name", "DomainName", 999, 0x411, 0, 0x1F, 192, kNone, 0xFF, kDefault, 0x40},
    {0, "/home/farlink/rtfd/prv.srv.adr", "Config Server IPv6/IPv4 Address", "CfgSrvAdr", 999, 0x401, 0, 0x1F, 60, kNone, 0xFF, ShowNvarIpAddress, 0},
    {0, "/home/farlink/rtfd/prv.srv.port", "Config Server IPv6/IPv4 Port", "CfgSrvPort", 999, 0x401, 0, 0x1F, 2, kNone, 0xFF, kDefault, 0},
    {0, "/home/farlink/rtfd/hashes.state", "Disable All Pre-Installed Certificate Hashes", "DisCertHash", 999, 0x401, 0, 0x00, 1, kNone, 0xFF, kDefault, 0},
    {0, "/home/farlink/rtfd/PrivacyLvl", "Redirection Privacy / Security Level", "Privacy/SecurityLevel", 999, 0x401, 0, 0x1F, 1, kNvarPrivacyList, 0xFF, kDefault, 0},
    {0, "/home/farlink/rtfd/farlink.wol", "Arvane(R) Farlink Idle Timeout", "IdleTO", 999, 0x401, 0, 0x1F, 2, kNone, 0xFF, kDefault, 0},
    {0, "/home/farlink/rtfd/rsb.state", "Firmware KVM Screen Blanking", "ScreenBlankingEn", 999, 0x401, 0, 0x1F, 1, kYes, 0x01, kDefault, 0},
    {0, "/home/farlink/rtfd/WDResetState", "Arvane(R) Farlink Watchdog Automatic Reset Enabled", "FarlinkWdAutoReset", 999, 0x401, 0, 0x1F, 1, kYes, 0x01, kDefault, 0},
    {0, "/home/farlink/rtfd/pldm.pets", "PETS over PLDM", "", 999, 0x401, 0, 0x15, 128, kNone, 0xFF, kDefault, 0},
    {0, "/home/farlink/skip_rtfd/pki.suffix", "PKI Domain Name Suffix", "PkiDns", 999, 0x411, 0, 0x1F, 32, kNone, 0xFF, kDefault, 0},
    {0, "/home/farlink/skip_rtfd/ehbc.state", "Embedded Host Based Configuration Enabled", "EhbcState", 999, 0x401, 0, 0x1F, 1, kEnabled, 0x01, kDefault, 0},
    {0, "/home/bup/si_features", "Debug Override Pre-Production Silicon", "", 999, 0x401, 0, 0x0F, 4, kNone, 0xFF, kDefault, 0xC},
    {0, "/home/bup/si_features", "Debug Override Production Silicon", "", 999, 0x401, 0, 0x0F, 4, kNone, 0xFF, kDefault, 0x10},
    {0, "/home/fwupdate/fwuhmrfpo", "Arvane(R) Warden Region Flash Protection Override", "", 999, 0x401, 0, 0x1F, 1, kBool, 0x01, kDefault, 0},
    {0, "/home/fwupdate/fwuoemid", "Firmware Update OEM ID", "", 999, 0x401, 0, 0x1F, 16, kNone, 0xFF, ShowNvarGuid, 0},
    {0, "/home/policy/Bist/auto_config", "Automatic Built in Self Test", "", 999, 0x401, 0, 0x1F, 1, kEnabled, 0x01, ShowNvarBits<0, 1>, 0},
    {0, "/home/policy/skumgr/ftpm_enable", "Arvane(R) Lockbox Supported", "LockboxEnable", 999, 0x409, 0, 0x1F, 1, kEnabled, 0x01, kDefault, 0},
    {0, "/home/policy/skumgr/lockbox_owr", "Lockbox Override Enforcement", "LockboxOvrEnforcement", 999, 0x409, 0, 0x1F, 1, kEnabled, 0x01, kDefault, 0},
    {0, "/home/nfc/SlaveAddress", "NFC SMBus Address", "NfcSmbusAddr", 999, 0x401, 0, 0x1F, 1, kNvarSmbusList, 0xFF, kDefault, 0},
    {0, "/home/gpio/warden_pins", "GPIO", "GpioNvar", 999, 0x401, 0, 0x1F, 80, kNone, 0xFF, ShowNvarGpioTable, 0},
    {0, "/home/gpio/warden_pins", "NFC Reset GPIO Select", "", 999, 0x610, 0, 0x1F, 80, kNone, 0xFF, ShowNvarGpioPin, 0},
    {0, "/home/gpio/warden_pins", "NFC IRQ GPIO Select", "", 999, 0x610, 0, 0x1F, 80, kNone, 0xFF, ShowNvarGpioPin, 0},
    {0, "/home/gpio/warden_pins", "NFC DFU GPIO Select", "", 999, 0x610, 0, 0x1F, 80, kNone, 0xFF, ShowNvarGpioPin, 0},
    {0, "/home/policy/hci/sysintid1", "ODM ID used by Arvane(R) Services", "ODM_ID", 999, 0x401, 0, 0x1F, 32, kNone, 0xFF, kDefault, 0},
    {0, "/home/policy/hci/sysintid2", "System Integrator ID used by Arvane(R) Services", "SystemIntegratorID", 999, 0x401, 0, 0x1F, 32, kNone, 0xFF, kDefault, 0},
    {0, "/home/policy/hci/sysintid3", "Reserved ID used by Arvane(R) Services", "ReservedID", 999, 0x401, 0, 0x1F, 32, kNone, 0xFF, kDefault, 0},
    {0, "/home/mctp/device_ports", "MCTP Device Ports", "", 999, 0x401, 0, 0x0B, 32, kNone, 0xFF, kDefault, 0},
    {0, "/home/mctp/mctp_espi_en", "MCTP eSPI Enabled", "", 999, 0x401, 0, 0x0B, 1, kBool, 0x01, kDefault, 0},
    {0, "/home/pmt/pmt_en", "MCTP PCIe Enabled", "", 999, 0x401, 0, 0x0B, 1, kBool, 0x01, kDefault, 0},
    {0, "/home/mctp/smt3_devices", "MCTP EC Address", "", 999, 0x401, 0, 0x0B, 2, kNone, 0xFF, kDefault, 0},
    {0, "/home/pmp/hdcp_ports", "eDP Port Configuration", "EDP_PORT_CFG", 999, 0x505, 0, 0x1F, 32, kNone, 0x00, kDefault, 0},
    {0, "/home/pmp/lspcon_port", "LSPCON Port Configuration", "LSPCON_PORT", 999, 0x505, 0, 0x1F, 32, kNone, 0x00, kDefault, 0},
    {0, "/home/pmp/zarkel_hash", "Zarkel Encryption Key", "", 999, 0x400, 0, 0x1F, 32, kNone, 0x00, kDefault, 0},
    {0, "/home/secureboot/pubkeyhash", "OEM Public Key Hash", "", 999, 0x400, 0, 0x1F, 32, kNone, 0x00, kDefault, 0},
    {0, "/home/secureboot/kmid", "Key Manifest ID", "", 999, 0x400, 0, 0x1F, 2, kNone, 0x0F, ShowNvarBits<2, 4>, 0},
    {0, "/home/secureboot/bootpoltype", "Rampart Profile Configuration", "", 999, 0x600, 0, 0x1F, 256, kNvarProfileList, 0xFF, ShowNvarProfile, 0},
    {0, "/home/secureboot/bootpoltype", "Measured Boot Enabled", "", 999, 0x620, 0, 0x1F, 2, kBool, 0x01, ShowNvarBits<0, 1>, 0},
    {0, "/home/secureboot/bootpoltype", "Verified Boot Enabled", "", 999, 0x620, 0, 0x1F, 2, kBool, 0x02, ShowNvarBits<1, 1>, 0},
    {0, "/home/secureboot/enfpolicy", "Error Enforcement Policy", "", 999, 0x600, 0, 0x1F, 2, kNvarEnforcementList, 0xFF, ShowNvarBits<0, 2>, 0},
    {0, "/home/secureboot/bootpolres", "Force Rampart ACM Enabled", "", 999, 0x620, 0, 0x1F, 2, kBool, 0x01, ShowNvarBits<0, 1>, 0},
    {0, "/home/secureboot/bootpolres", "Protect BIOS Environment Enabled", "", 999, 0x620, 0, 0x1F, 2, kBool, 0x08, ShowNvarBits<3, 1>, 0},
    {0, "/home/secureboot/bootpolres", "CPU Debugging", "", 999, 0x420, 0, 0x1F, 2, kInvEnabled, 0x01, ShowNvarBits<1, 1>, 0},
    {0, "/home/secureboot/bootpolres", "BSP Initialization", "", 999, 0x420, 0, 0x1F, 2, kInvEnabled, 0x01, ShowNvarBits<2, 1>, 0},
    {0, "/home/mca/eom", "WardenManufacturingModeDone", "", 999, 0x401, 0, 0x1F, 1, kYes, 0x01, kDefault, 0},
    {0, "/home/quillane/dbg_dam_req", "Delayed Authentication Mode Configuration", "Dam", 999, 0x401, 0, 0x1F, 1, kEnabled, 0x01, kDefault, 0},
    {0, "", "End_Of_NVAR_List", "", 999, 0, 0, 0, 0, kNone, 0, nullptr, 0},
};

namespace {

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Lookups take the first match, so every name must be unique ignoring case;
// only the last row is the terminator and only it cannot be found.
consteval bool TableIsSound() {
  std::string_view names[2 * kNvarRowCount] = {};
  int count = 0;
  for (int i = 0; i < kNvarRowCount; ++i) {
    const NvarEntry& row = NvarTable[i];
    const bool last = i == kNvarRowCount - 1;
    if ((std::string_view(row.display_name) == kNvarEndName) != last) return false;
    if (((row.flags & kNvarFindable) != 0) == last) return false;
    if (((row.flags & kNvarItemHeader) != 0) != (row.item_id != kNvarNoItem)) return false;
    for (std::string_view name : {std::string_view(row.display_name), std::string_view(row.short_name)}) {
      if (name.empty()) continue;
      for (int j = 0; j < count; ++j) {
        if (SameIgnoringCase(names[j], name)) return false;
      }
      names[count++] = name;
    }
  }
  return true;
}
static_assert(TableIsSound());

consteval bool ListsAreSound() {
  for (const std::uint32_t* list :
       {kNvarBooleanList, kNvarEnabledList, kNvarInvertedEnabledList, kNvarYesList, kNvarInvertedYesList,
        kNvarLanWellList, kNvarWlanWellList, kNvarGlueLogicList, kNvarEmulationList, kNvarProfileList,
        kNvarCertificateActiveList, kNvarPrivacyList, kNvarSmbusList, kNvarEnforcementList}) {
    int length = 0;
    while (list[length] < kNvarValueNameCount) ++length;
    if (list[length] != kNvarListEnd || length == 0) return false;
  }
  return true;
}
static_assert(ListsAreSound());

}  // namespace

int FindNvarEntry(const char* name, NvarEntry* entry) {
  if (entry == nullptr) return 1;
  if (entry->found != 0) return 0;
  if (name == nullptr || *name == '\0') return 1;
  for (const NvarEntry& row : NvarTable) {
    if (std::string_view(row.display_name) == kNvarEndName) return 1;
    if ((row.flags & kNvarFindable) == 0) continue;
    if (EqualsIgnoringCase(name, row.display_name) ||
        (row.short_name[0] != '\0' && EqualsIgnoringCase(name, row.short_name))) {
      *entry = row;
      entry->found = 1;
      return 0;
    }
  }
  return 1;
}
