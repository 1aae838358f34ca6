// The NVAR table against its lists: files and names, item headers, sizes,
// flags, value-name lists and handlers, and lookup by name.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "report/nvar_display.h"
#include "report/nvar_table.h"

namespace {

const NvarEntry* NvarRow(const std::string& name) {
  for (const NvarEntry& row : NvarTable) {
    if (name == row.display_name) return &row;
  }
  return nullptr;
}

const NvarEntry& Must(const std::string& name) {
  const NvarEntry* row = NvarRow(name);
  EXPECT_NE(row, nullptr) << name;
  static const NvarEntry kMissing{};
  return row != nullptr ? *row : kMissing;
}

// "A / B" style listing of a value-name list, entries as name=value.
std::string Describe(const std::uint32_t* list) {
  std::string text;
  for (; *list < static_cast<std::uint32_t>(kNvarValueNameCount); ++list) {
    if (!text.empty()) text += ", ";
    text += NvarValueNames[*list].name;
    text += "=" + std::to_string(NvarValueNames[*list].value);
  }
  return text;
}

std::vector<std::string> Certificate(const std::string& base) {
  return {base, base + " Active", base + " Friendly Name", base + " Stream"};
}

TEST(NvarTable, FilesAndNames) {
  std::map<std::string, std::vector<std::string>> files = {
      {"/home/policy/pwdmgr/segreto", {"WardenSetupPassword"}},
      {"/home/policy/cfgmgr/cfg_rules",
       {"OEMSkuRule", "FeatureShipState", "LAN Power Well", "WLAN Power Well", "PROC_MISSING", "Processor Emulation",
        "OEM Tag", "Arvane(R) Warden CLINK Signal Enabled", "FWUpdLcl", "Arvane(R) Farlink Supported",
        "Manageability Application Supported", "PMP Supported", "KVM Redirection Supported",
        "Transport Layer Security Supported", "Arvane(R) Warden Network Services Supported", "Firmware Hoxley",
        "Arvane(R) Padsense Technology", "Enable Near Field Communication",
        "Manageability Application initial power-up state", "Arvane(R) Lockbox initial power-up state"}},
      {"/home/farlink/rtfd/srv.fqdn", {"Config Server FQDN"}},
      {"/home/farlink/rtfd/hshStr.crt19", Certificate("OEM Default Certificate")},
      {"/home/farlink/skip_rtfd/hshStr.crt20", Certificate("OEM Customizable Certificate 1")},
      {"/home/farlink/skip_rtfd/hshStr.crt21", Certificate("OEM Customizable Certificate 2")},
      {"/home/farlink/skip_rtfd/hshStr.crt22", Certificate("OEM Customizable Certificate 3")},
      {"/home/farlink/rtfd/hshStr.crt23", Certificate("OEM Default Certificate 2")},
      {"/home/farlink/rtfd/hshStr.crt24", Certificate("OEM Default Certificate 3")},
      {"/home/farlink/rtfd/hshStr.crt25", Certificate("OEM Default Certificate 4")},
      {"/home/farlink/rtfd/hshStr.crt26", Certificate("OEM Default Certificate 5")},
      {"/home/farlink/rtfd/rcfg.state", {"RCFG/ZTC"}},
      {"/home/farlink/rtfd/redir.state", {"Redirection"}},
      {"/home/farlink/rtfd/UC.Config", {"Opt-in Policy"}},
      {"/home/farlink/rtfd/host.fqdn", {"Host Name", "Domain Name"}},
      {"/home/farlink/rtfd/prv.srv.adr", {"Config Server IPv6/IPv4 Address"}},
      {"/home/farlink/rtfd/prv.srv.port", {"Config Server IPv6/IPv4 Port"}},
      {"/home/farlink/rtfd/hashes.state", {"Disable All Pre-Installed Certificate Hashes"}},
      {"/home/farlink/rtfd/PrivacyLvl", {"Redirection Privacy / Security Level"}},
      {"/home/farlink/rtfd/farlink.wol", {"Arvane(R) Farlink Idle Timeout"}},
      {"/home/farlink/rtfd/rsb.state", {"Firmware KVM Screen Blanking"}},
      {"/home/farlink/rtfd/WDResetState", {"Arvane(R) Farlink Watchdog Automatic Reset Enabled"}},
      {"/home/farlink/rtfd/pldm.pets", {"PETS over PLDM"}},
      {"/home/farlink/skip_rtfd/pki.suffix", {"PKI Domain Name Suffix"}},
      {"/home/farlink/skip_rtfd/ehbc.state", {"Embedded Host Based Configuration Enabled"}},
      {"/home/bup/si_features", {"Debug Override Pre-Production Silicon", "Debug Override Production Silicon"}},
      {"/home/fwupdate/fwuhmrfpo", {"Arvane(R) Warden Region Flash Protection Override"}},
      {"/home/fwupdate/fwuoemid", {"Firmware Update OEM ID"}},
      {"/home/policy/Bist/auto_config", {"Automatic Built in Self Test"}},
      {"/home/policy/skumgr/ftpm_enable", {"Arvane(R) Lockbox Supported"}},
      {"/home/policy/skumgr/lockbox_owr", {"Lockbox Override Enforcement"}},
      {"/home/nfc/SlaveAddress", {"NFC SMBus Address"}},
      {"/home/gpio/warden_pins", {"GPIO", "NFC Reset GPIO Select", "NFC IRQ GPIO Select", "NFC DFU GPIO Select"}},
      {"/home/policy/hci/sysintid1", {"ODM ID used by Arvane(R) Services"}},
      {"/home/policy/hci/sysintid2", {"System Integrator ID used by Arvane(R) Services"}},
      {"/home/policy/hci/sysintid3", {"Reserved ID used by Arvane(R) Services"}},
      {"/home/mctp/device_ports", {"MCTP Device Ports"}},
      {"/home/mctp/mctp_espi_en", {"MCTP eSPI Enabled"}},
      {"/home/pmt/pmt_en", {"MCTP PCIe Enabled"}},
      {"/home/mctp/smt3_devices", {"MCTP EC Address"}},
      {"/home/pmp/hdcp_ports", {"eDP Port Configuration"}},
      {"/home/pmp/lspcon_port", {"LSPCON Port Configuration"}},
      {"/home/pmp/zarkel_hash", {"Zarkel Encryption Key"}},
      {"/home/secureboot/pubkeyhash", {"OEM Public Key Hash"}},
      {"/home/secureboot/kmid", {"Key Manifest ID"}},
      {"/home/secureboot/bootpoltype",
       {"Rampart Profile Configuration", "Measured Boot Enabled", "Verified Boot Enabled"}},
      {"/home/secureboot/enfpolicy", {"Error Enforcement Policy"}},
      {"/home/secureboot/bootpolres",
       {"Force Rampart ACM Enabled", "Protect BIOS Environment Enabled", "CPU Debugging", "BSP Initialization"}},
      {"/home/mca/eom", {"WardenManufacturingModeDone"}},
      {"/home/quillane/dbg_dam_req", {"Delayed Authentication Mode Configuration"}},
  };
  std::map<std::string, std::vector<std::string>> table;
  for (int i = 0; i < kNvarRowCount - 1; ++i) {
    table[NvarTable[i].path].push_back(NvarTable[i].display_name);
    EXPECT_NE(NvarTable[i].flags & kNvarFindable, 0u) << NvarTable[i].display_name;
    EXPECT_NE(NvarTable[i].handler, nullptr) << NvarTable[i].display_name;
  }
  EXPECT_EQ(table, files);
  EXPECT_STREQ(NvarTable[kNvarRowCount - 1].display_name, "End_Of_NVAR_List");
  EXPECT_EQ(NvarTable[kNvarRowCount - 1].flags & kNvarFindable, 0u);

  std::map<std::string, std::string> shorts;
  for (const NvarEntry& row : NvarTable) {
    if (row.short_name[0] != '\0') shorts[row.short_name] = row.display_name;
  }
  const std::map<std::string, std::string> expected_shorts = {
      {"SetWLANPowerWell", "WLAN Power Well"}, {"OEM_TAG", "OEM Tag"}, {"CfgSrvFqdn", "Config Server FQDN"},
      {"OEMCustomCert1", "OEM Customizable Certificate 1"}, {"OEMCustomCert2", "OEM Customizable Certificate 2"},
      {"OEMCustomCert3", "OEM Customizable Certificate 3"}, {"Rcfg", "RCFG/ZTC"}, {"OptInPolicy", "Opt-in Policy"},
      {"HostName", "Host Name"}, {"DomainName", "Domain Name"}, {"CfgSrvAdr", "Config Server IPv6/IPv4 Address"},
      {"CfgSrvPort", "Config Server IPv6/IPv4 Port"}, {"DisCertHash", "Disable All Pre-Installed Certificate Hashes"},
      {"Privacy/SecurityLevel", "Redirection Privacy / Security Level"}, {"IdleTO", "Arvane(R) Farlink Idle Timeout"},
      {"ScreenBlankingEn", "Firmware KVM Screen Blanking"},
      {"FarlinkWdAutoReset", "Arvane(R) Farlink Watchdog Automatic Reset Enabled"}, {"PkiDns", "PKI Domain Name Suffix"},
      {"EhbcState", "Embedded Host Based Configuration Enabled"}, {"LockboxEnable", "Arvane(R) Lockbox Supported"},
      {"LockboxOvrEnforcement", "Lockbox Override Enforcement"}, {"NfcSmbusAddr", "NFC SMBus Address"},
      {"GpioNvar", "GPIO"}, {"ODM_ID", "ODM ID used by Arvane(R) Services"},
      {"SystemIntegratorID", "System Integrator ID used by Arvane(R) Services"},
      {"ReservedID", "Reserved ID used by Arvane(R) Services"}, {"EDP_PORT_CFG", "eDP Port Configuration"},
      {"LSPCON_PORT", "LSPCON Port Configuration"}, {"Dam", "Delayed Authentication Mode Configuration"},
  };
  EXPECT_EQ(shorts, expected_shorts);
}

TEST(NvarTable, ItemHeadersSizesAndMasks) {
  const std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> items = {
      {"OEMSkuRule", {28, 0x150}}, {"FeatureShipState", {33, 0x18C}}, {"LAN Power Well", {15, 0xB4}},
      {"WLAN Power Well", {16, 0xC0}}, {"PROC_MISSING", {17, 0xCC}}, {"Processor Emulation", {40, 0x1E0}},
      {"OEM Tag", {43, 0x204}}, {"Arvane(R) Warden CLINK Signal Enabled", {38, 0x1C8}}, {"FWUpdLcl", {7, 0x54}},
      {"Arvane(R) Farlink Supported", {28, 0x150}}, {"Manageability Application Supported", {28, 0x150}},
      {"PMP Supported", {28, 0x150}}, {"KVM Redirection Supported", {28, 0x150}},
      {"Transport Layer Security Supported", {28, 0x150}}, {"Arvane(R) Warden Network Services Supported", {28, 0x150}},
      {"Firmware Hoxley", {28, 0x150}}, {"Arvane(R) Padsense Technology", {28, 0x150}},
      {"Enable Near Field Communication", {28, 0x150}},
      {"Manageability Application initial power-up state", {33, 0x18C}},
      {"Arvane(R) Lockbox initial power-up state", {33, 0x18C}},
  };
  const std::map<std::string, std::uint32_t> offsets = {
      {"Domain Name", 0x40}, {"Debug Override Pre-Production Silicon", 0xC}, {"Debug Override Production Silicon", 0x10}};
  std::map<std::uint32_t, std::set<std::string>> sizes = {
      {32, {"WardenSetupPassword", "Config Server FQDN", "PKI Domain Name Suffix", "ODM ID used by Arvane(R) Services",
            "System Integrator ID used by Arvane(R) Services", "Reserved ID used by Arvane(R) Services",
            "MCTP Device Ports", "eDP Port Configuration", "LSPCON Port Configuration", "OEM Public Key Hash",
            "Zarkel Encryption Key"}},
      {16, {"Opt-in Policy", "Firmware Update OEM ID"}},
      {64, {"Host Name"}}, {192, {"Domain Name"}}, {60, {"Config Server IPv6/IPv4 Address"}},
      {2, {"Config Server IPv6/IPv4 Port", "Arvane(R) Farlink Idle Timeout", "MCTP EC Address", "Key Manifest ID",
           "Error Enforcement Policy", "Measured Boot Enabled", "Force Rampart ACM Enabled", "Verified Boot Enabled",
           "Protect BIOS Environment Enabled", "CPU Debugging", "BSP Initialization"}},
      {4, {"OEMSkuRule", "FeatureShipState", "OEM Tag", "Debug Override Pre-Production Silicon",
           "Debug Override Production Silicon"}},
      {80, {"GPIO", "NFC Reset GPIO Select", "NFC IRQ GPIO Select", "NFC DFU GPIO Select"}},
      {128, {"PETS over PLDM"}}, {256, {"Rampart Profile Configuration"}},
  };
  for (const auto& [name, item] : items) {
    if (item.first == 28 || item.first == 33) sizes[4].insert(name);
  }
  const std::set<std::string> hidden = {"RCFG/ZTC", "Redirection", "Disable All Pre-Installed Certificate Hashes"};

  for (int i = 0; i < kNvarRowCount - 1; ++i) {
    const NvarEntry& row = NvarTable[i];
    const std::string name = row.display_name;
    const auto item = items.find(name);
    EXPECT_EQ((row.flags & kNvarItemHeader) != 0, item != items.end()) << name;
    EXPECT_EQ(row.item_id, item != items.end() ? item->second.first : 999u) << name;
    const auto offset = offsets.find(name);
    EXPECT_EQ(row.offset, item != items.end() ? item->second.second : offset != offsets.end() ? offset->second : 0u)
        << name;
    std::uint32_t size = name.find("Certificate") != std::string::npos && name.find("Hashes") == std::string::npos ? 99 : 1;
    for (const auto& [bytes, names] : sizes) {
      if (names.count(name) != 0) size = bytes;
    }
    EXPECT_EQ(row.size, size) << name;
    EXPECT_EQ(row.display_mask == 0, hidden.count(name) == 1) << name;
    EXPECT_EQ(row.reserved, 0u) << name;
  }
}

// The rows the feature getters read, with every column the lists give.
TEST(NvarTable, GetterRows) {
  const struct {
    const char* name;
    std::uint32_t size, flags;
    std::uint8_t display_mask;
    const std::uint32_t* list;
    std::uint8_t value_mask;
    NvarHandler handler;
  } kRows[] = {
      {"Arvane(R) Lockbox Supported", 1, 0x409, 0x1F, kNvarEnabledList, 0x01, ShowNvarDefault},
      {"Lockbox Override Enforcement", 1, 0x409, 0x1F, kNvarEnabledList, 0x01, ShowNvarDefault},
      {"NFC Reset GPIO Select", 80, 0x610, 0x1F, nullptr, 0xFF, ShowNvarGpioPin},
      {"NFC IRQ GPIO Select", 80, 0x610, 0x1F, nullptr, 0xFF, ShowNvarGpioPin},
      {"NFC DFU GPIO Select", 80, 0x610, 0x1F, nullptr, 0xFF, ShowNvarGpioPin},
      {"eDP Port Configuration", 32, 0x505, 0x1F, nullptr, 0x00, ShowNvarDefault},
      {"LSPCON Port Configuration", 32, 0x505, 0x1F, nullptr, 0x00, ShowNvarDefault},
      {"OEM Public Key Hash", 32, 0x400, 0x1F, nullptr, 0x00, ShowNvarDefault},
      {"Zarkel Encryption Key", 32, 0x400, 0x1F, nullptr, 0x00, ShowNvarDefault},
      {"Key Manifest ID", 2, 0x400, 0x1F, nullptr, 0x0F, ShowNvarBits<2, 4>},
      {"Error Enforcement Policy", 2, 0x600, 0x1F, kNvarEnforcementList, 0xFF, ShowNvarBits<0, 2>},
      {"Measured Boot Enabled", 2, 0x620, 0x1F, kNvarBooleanList, 0x01, ShowNvarBits<0, 1>},
      {"Force Rampart ACM Enabled", 2, 0x620, 0x1F, kNvarBooleanList, 0x01, ShowNvarBits<0, 1>},
      {"Verified Boot Enabled", 2, 0x620, 0x1F, kNvarBooleanList, 0x02, ShowNvarBits<1, 1>},
      {"Protect BIOS Environment Enabled", 2, 0x620, 0x1F, kNvarBooleanList, 0x08, ShowNvarBits<3, 1>},
      {"CPU Debugging", 2, 0x420, 0x1F, kNvarInvertedEnabledList, 0x01, ShowNvarBits<1, 1>},
      {"BSP Initialization", 2, 0x420, 0x1F, kNvarInvertedEnabledList, 0x01, ShowNvarBits<2, 1>},
  };
  for (const auto& r : kRows) {
    const NvarEntry& row = Must(r.name);
    EXPECT_EQ(row.size, r.size) << r.name;
    EXPECT_EQ(row.flags, r.flags) << r.name;
    EXPECT_EQ(row.display_mask, r.display_mask) << r.name;
    EXPECT_EQ(row.value_names, r.list) << r.name;
    EXPECT_EQ(row.value_mask, r.value_mask) << r.name;
    EXPECT_EQ(row.handler, r.handler) << r.name;
  }
}

TEST(NvarTable, HandlersAndLists) {
  const struct {
    NvarHandler handler;
    const std::uint32_t* list;
    std::vector<std::string> rows;
  } kUses[] = {
      {ShowNvarDefault, kNvarBooleanList,
       {"Arvane(R) Warden Region Flash Protection Override", "MCTP eSPI Enabled", "MCTP PCIe Enabled"}},
      {ShowNvarDefault, kNvarEnabledList,
       {"Arvane(R) Lockbox Supported", "Lockbox Override Enforcement", "Arvane(R) Warden CLINK Signal Enabled",
        "FWUpdLcl", "Embedded Host Based Configuration Enabled", "Delayed Authentication Mode Configuration"}},
      {ShowNvarDefault, kNvarYesList,
       {"Firmware KVM Screen Blanking", "Arvane(R) Farlink Watchdog Automatic Reset Enabled",
        "WardenManufacturingModeDone"}},
      {ShowNvarDefault, kNvarPrivacyList, {"Redirection Privacy / Security Level"}},
      {ShowNvarDefault, kNvarLanWellList, {"LAN Power Well"}},
      {ShowNvarDefault, kNvarWlanWellList, {"WLAN Power Well"}},
      {ShowNvarDefault, kNvarGlueLogicList, {"PROC_MISSING"}},
      {ShowNvarDefault, kNvarEmulationList, {"Processor Emulation"}},
      {ShowNvarDefault, kNvarSmbusList, {"NFC SMBus Address"}},
      {ShowNvarBits<0, 1>, kNvarYesList, {"Arvane(R) Farlink Supported"}},
      {ShowNvarBits<0, 1>, kNvarEnabledList, {"Automatic Built in Self Test"}},
      {ShowNvarBits<2, 1>, kNvarYesList, {"Manageability Application Supported"}},
      {ShowNvarBits<2, 1>, kNvarEnabledList, {"Manageability Application initial power-up state"}},
      {ShowNvarBits<12, 1>, kNvarYesList, {"PMP Supported"}},
      {ShowNvarBits<16, 1>, kNvarInvertedYesList, {"Arvane(R) Warden Network Services Supported"}},
      {ShowNvarBits<18, 1>, kNvarYesList, {"KVM Redirection Supported"}},
      {ShowNvarBits<20, 1>, kNvarYesList, {"Firmware Hoxley"}},
      {ShowNvarBits<21, 1>, kNvarYesList, {"Transport Layer Security Supported"}},
      {ShowNvarBits<31, 1>, kNvarYesList, {"Enable Near Field Communication"}},
      {ShowNvarBits<4, 1>, kNvarYesList, {"Arvane(R) Padsense Technology"}},
      {ShowNvarBits<29, 1>, kNvarEnabledList, {"Arvane(R) Lockbox initial power-up state"}},
      {ShowNvarGuid, nullptr, {"Firmware Update OEM ID"}},
      {ShowNvarOptInPolicy, nullptr, {"Opt-in Policy"}},
      {ShowNvarGpioTable, nullptr, {"GPIO"}},
      {ShowNvarIpAddress, nullptr, {"Config Server IPv6/IPv4 Address"}},
      {ShowNvarProfile, kNvarProfileList, {"Rampart Profile Configuration"}},
  };
  for (const auto& use : kUses) {
    for (const std::string& name : use.rows) {
      EXPECT_EQ(Must(name).handler, use.handler) << name;
      EXPECT_EQ(Must(name).value_names, use.list) << name;
    }
  }
  int certificates = 0;
  for (const NvarEntry& row : NvarTable) {
    const std::string name = row.display_name;
    if (name.rfind("OEM Default Certificate", 0) != 0 && name.rfind("OEM Customizable Certificate", 0) != 0) continue;
    ++certificates;
    const auto ends = [&](const std::string& tail) {
      return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    const NvarHandler expected = ends(" Active")          ? ShowNvarCertificateActive
                                 : ends(" Friendly Name") ? ShowNvarCertificateName
                                 : ends(" Stream")        ? ShowNvarCertificateStream
                                                          : ShowNvarCertificate;
    EXPECT_EQ(row.handler, expected) << name;
    EXPECT_EQ(row.value_names, ends(" Active") ? kNvarCertificateActiveList : nullptr) << name;
  }
  EXPECT_EQ(certificates, 32);
}

TEST(NvarTable, ValueNameLists) {
  const struct {
    const std::uint32_t* list;
    const char* entries;
  } kLists[] = {
      {kNvarBooleanList, "False=0, True=1, 00=0, 01=1"},
      {kNvarEnabledList, "Enabled=1, Disabled=0, 00=0, 01=1"},
      {kNvarInvertedEnabledList, "Enabled=0, Disabled=1, 00=0, 01=1"},
      {kNvarYesList, "No=0, Yes=1, 00=0, 01=1"},
      {kNvarInvertedYesList, "No=1, Yes=0, 00=0, 01=1"},
      {kNvarLanWellList, "Core Well=0, Sus Well=1, Warden Well=2, SLP_LAN#(MGPIO3)=3, 00=0, 01=1, 02=2, 03=3"},
      {kNvarWlanWellList,
       "Disabled=128, Sus Well=130, Warden Well=131, SLP_M#||SPDA=132, WLAN Sleep via SLP_WLAN#=134, 80=128, "
       "82=130, 83=131, 84=132, 85=133, 86=134"},
      {kNvarGlueLogicList, "No onboard glue logic=255"},
      {kNvarProfileList, "No_FVME=0, Profile-1 VE=1, VME=2, VM=3, FVE=4, FVME=5"},
      {kNvarCertificateActiveList, "False=0, True=1, Not Active=0, Active=1, 00=0, 01=1"},
      {kNvarPrivacyList, "Default=1, Enhanced=2, Extreme=3, 01=1, 02=2, 03=3"},
      {kNvarSmbusList, "0x28 - NXP=40, 0x29 - NXP=41, 0x2A - NXP=42, 0x2B - NXP=43, 00=0, Not Available=0"},
      {kNvarEnforcementList, "Unrestricted=0, Remediation=1, Diagnostics=2, Restricted=3, 00=0, 01=1, 02=2, 03=3"},
  };
  for (const auto& l : kLists) EXPECT_EQ(Describe(l.list), l.entries);
  // The emulation list: no emulation, Kesa, then five more brands for 2 to 6.
  ASSERT_EQ(kNvarEmulationList[7], kNvarListEnd);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(NvarValueNames[kNvarEmulationList[i]].value, i);
  EXPECT_STREQ(NvarValueNames[kNvarEmulationList[0]].name, "No Emulation");
  EXPECT_STREQ(NvarValueNames[kNvarEmulationList[1]].name, "Kesa");

  // Where the table keeps its groups.
  const struct {
    int index;
    const char* name;
    int value;
  } kSpots[] = {{0, "00", 0},           {9, "09", 9},         {10, "0x00", 0},    {27, "0x11", 0x11},
                {30, "False", 1},       {31, "True", 0},      {36, "10b Disabled", 2}, {37, "11b Enabled", 3},
                {42, "Not Available", 0}, {43, "Available", 1}, {44, "Always", 0},  {46, "Restricted", 2},
                {57, "Days", 0},        {58, "Minutes", 1},   {68, "Capable", 1}, {69, "Not Capable", 0},
                {80, "Locked", 1},      {81, "Unlocked", 0},  {94, "FVME", 5}};
  for (const auto& s : kSpots) {
    EXPECT_STREQ(NvarValueNames[s.index].name, s.name) << s.index;
    EXPECT_EQ(NvarValueNames[s.index].value, s.value) << s.index;
  }
}

TEST(NvarTable, Lookup) {
  const struct {
    const char* name;
    const char* found;  // display name of the row found, or none
  } kCases[] = {
      {"WardenSetupPassword", "WardenSetupPassword"},
      {"wardensetuppassword", "WardenSetupPassword"},
      {"PkiDns", "PKI Domain Name Suffix"},
      {"PKIDNS", "PKI Domain Name Suffix"},
      {"pki domain name suffix", "PKI Domain Name Suffix"},
      {"OEMCustomCert2", "OEM Customizable Certificate 2"},
      {"RCFG/ZTC", "RCFG/ZTC"},
      {"End_Of_NVAR_List", nullptr},
      {"end_of_nvar_list", nullptr},
      {"", nullptr},
      {"WardenSetupPasswor", nullptr},
  };
  for (const auto& c : kCases) {
    NvarEntry entry{};
    const int result = FindNvarEntry(c.name, &entry);
    if (c.found == nullptr) {
      EXPECT_EQ(result, 1) << c.name;
      EXPECT_EQ(entry.found, 0u) << c.name;
      continue;
    }
    ASSERT_EQ(result, 0) << c.name;
    EXPECT_EQ(entry.found, 1u);
    EXPECT_STREQ(entry.display_name, c.found) << c.name;
    EXPECT_EQ(entry.handler, NvarRow(c.found)->handler) << c.name;
  }
  NvarEntry entry{};
  EXPECT_EQ(FindNvarEntry(nullptr, &entry), 1);
  EXPECT_EQ(FindNvarEntry("GPIO", nullptr), 1);
  // A copy already filled is taken as it stands.
  entry.found = 1;
  EXPECT_EQ(FindNvarEntry("no such variable", &entry), 0);
  EXPECT_STREQ(entry.display_name, "");
}

}  // namespace
