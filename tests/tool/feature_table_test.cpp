// The feature table against its lists: names, getters, queryable rows,
// display styles, masks and the sub-row pairs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "report/feature_table.h"
#include "report/engine_state_getters.h"
#include "report/fuse_getters.h"
#include "report/network_getters.h"
#include "report/nvar_getters.h"
#include "report/touch_getters.h"
#include "report/version_getters.h"

namespace {

// Rows are numbered from 1, as the lists number them.
const FeatureRow& FeatureRowAt(int number) { return FeatureTable[number - 1]; }
std::string NameOfRow(int number) { return FeatureNameOf(FeatureRowAt(number)); }

// The row numbers from `first` to `last`, every `step`.
std::set<int> Rows(int first, int last, int step = 1) {
  std::set<int> rows;
  for (int n = first; n <= last; n += step) rows.insert(n);
  return rows;
}
std::set<int> Join(std::initializer_list<std::set<int>> parts) {
  std::set<int> all;
  for (const auto& part : parts) all.insert(part.begin(), part.end());
  return all;
}

TEST(FeatureTable, NameList) {
  std::set<std::string> distinct(std::begin(FeatureNames), std::end(FeatureNames));
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kFeatureNameCount)) << "every name once";

  std::set<std::uint32_t> used;
  for (const FeatureRow& row : FeatureTable) used.insert(row.name_index);
  used.insert(SensorHubRow.name_index);
  for (std::uint32_t i = 0; i < kFeatureNameCount; ++i) {
    EXPECT_EQ(used.count(i) == 0, std::string(FeatureNames[i]) == "Keybox") << FeatureNames[i];
  }
  EXPECT_EQ(std::string(FeatureNameOf(SensorHubRow)), "Tactor General Feature");

  // Blank lines share the one blank name.
  for (int n = 1; n <= kFeatureRowCount; ++n) {
    EXPECT_EQ(NameOfRow(n) == " ", Join({{18, 20, 32, 89, 115}}).count(n) == 1) << n;
  }
  const struct {
    int row;
    const char* name;
  } kSpots[] = {
      {1, "Arvane(R) Manageability and Security Application code versions:\n"},
      {2, "Arvane(R) Warden code versions:\n"},
      {8, "FW Version"},
      {19, "FW Capabilities"},
      {27, "Service Advertisement & Discovery - "},
      {31, "Arvane(R) Dravik - "},
      {64, "Vantrel"},
      {81, "HDCPPorts"},
      {90, "FPF                      Warden"},
      {91, "---                      --"},
      {111, "Lockbox Override Enforcement Warden"},
      {114, "Lockbox RTC Clear Detection FPF"},
      {123, "Touch - Maximum Number of Touch Point"},
      {125, "Touch - SPI I/O Mode"},
  };
  for (const auto& spot : kSpots) EXPECT_EQ(NameOfRow(spot.row), spot.name) << spot.row;
}

TEST(FeatureTable, GettersQueryableAndStyles) {
  const std::set<int> no_getter = {1, 2, 18, 20, 32, 89, 90, 91, 115};
  const std::set<int> not_queryable = Join({{1, 2, 18}, Rows(20, 32), Rows(89, 91), {115}});
  for (int n = 1; n <= kFeatureRowCount; ++n) {
    EXPECT_EQ(FeatureRowAt(n).getter == nullptr, no_getter.count(n) == 1) << n;
    EXPECT_EQ(FeatureRowAt(n).queryable, not_queryable.count(n) == 1 ? 0u : 1u) << n;
    EXPECT_EQ(FeatureRowAt(n).comparator, nullptr) << n;
  }

  const struct {
    std::uint32_t style;
    std::set<int> rows;
  } kStyles[] = {
      {kStyleHeading, {1, 18, 20, 32, 89, 115}},
      {kStyleColumnHeading, {90, 91}},
      {kStyleCapability, Rows(21, 31)},
      {kStyleFuse, Rows(92, 110, 2)},
      {kStyleEngine, Rows(93, 111, 2)},
      {kStyleHidden, {81}},
  };
  for (int n = 1; n <= kFeatureRowCount; ++n) {
    std::uint32_t expected = kStylePlain;
    for (const auto& style : kStyles) {
      if (style.rows.count(n) != 0) expected = style.style;
    }
    EXPECT_EQ(FeatureRowAt(n).style, expected) << n;
  }
  EXPECT_EQ(SensorHubRow.style, kStyleSensorHub);
}

// Every row's getter; the rows without one are the headings.
TEST(FeatureTable, Getters) {
  const struct {
    int row;
    FeatureGetter getter;
  } kBuilt[] = {
      {3, GetBiosVersion},        {4, GetWardenSetupVersion},
      {5, GetGbeVersion},         {21, GetFarlinkPresence},
      {22, GetBrimwellPresence},  {23, GetPellionPresence},
      {24, GetVantrelPresence},   {25, GetProtectedMediaPathPresence},
      {26, GetHoxleyPresence},    {27, GetServiceDiscoveryPresence},
      {28, GetNfcPresence},       {29, GetLockboxPresence},
      {34, GetRekeyCapable},      {35, GetFarlinkState},
      {37, GetBrimwellState},     {41, GetBiosConfigLock},
      {42, GetGbeConfigLock},     {43, GetHostReadAccess},
      {44, GetHostWriteAccess},   {47, GetSpiFlashId1},
      {48, GetSpiFlashId2},       {64, GetVantrelState},
        {6, GetVendorId},
      {7, GetStrellVersion},
      {8, GetFwVersion},
      {9, GetSecurityVersion},
      {10, GetKelvoVersion},
      {11, GetWdxDriverVersion},
      {12, GetWirelessHardwareVersion},
      {13, GetWirelessDriverVersion},
      {14, GetNfcFwVersion},
      {19, GetFwCapabilitiesValue},
      {30, GetPadsenseCapability},
      {31, GetDravikCapability},
      {33, GetRekeyNeeded},
      {36, GetFarlinkGlobalState},
      {38, GetTlsState},
      {39, GetLastResetReason},
      {40, GetLocalFwUpdate},
      {49, GetBiosBootState},
      {50, GetOemId},
      {51, GetLinkStatus},
      {52, GetSystemUuid},
      {53, GetWiredMacAddress},
      {54, GetWiredIpv4Address},
      {55, GetWirelessMacAddress},
      {56, GetWirelessIpv4Address},
      {57, GetWiredIpv6Enablement},
      {58, GetWiredIpv6Address},
      {59, GetWirelessIpv6Enablement},
      {60, GetWirelessIpv6Address},
      {61, GetPrivacyLevel},
      {62, GetConfigurationState},
      {63, GetProvisioningMode},
      {65, GetOemTag},
      {66, GetSlot1Value},
      {67, GetSlot2Value},
      {68, GetSlot3Value},
      {69, GetM3Autotest},
      {70, GetClinkStatus},
      {71, GetWirelessUcodeMismatch},
      {72, GetWirelessUcodeId},
      {73, GetWirelessLanInFw},
      {74, GetWirelessHardwareId},
      {75, GetWirelessLanHardware},
      {76, GetLocalizedLanguage},
      {77, GetIndependentRecovery},
      {116, GetTouchVendorId},
      {117, GetTouchDeviceId},
      {118, GetTouchHwRevision},
      {119, GetTouchFwRevision},
      {120, GetTouchFrameSize},
      {121, GetTouchFeedbackSize},
      {122, GetTouchSensorMode},
      {123, GetTouchMaxPoints},
      {124, GetTouchSpiFrequency},
      {125, GetTouchSpiIoMode},
      {82, GetOemKeyHashFpf},
      {84, GetAcmSvnFpf},
      {85, GetKmSvnFpf},
      {86, GetBsmmSvnFpf},
      {87, GetZarkelKeyFpf},
      {92, GetForceAcmFpf},
      {94, GetProtectBiosFpf},
      {96, GetCpuDebuggingFpf},
      {98, GetBspInitFpf},
      {100, GetMeasuredBootFpf},
      {102, GetVerifiedBootFpf},
      {104, GetKeyManifestIdFpf},
      {106, GetEnforcementPolicyFpf},
      {108, GetLockboxFpf},
      {110, GetLockboxOverrideFpf},
      {112, GetLockboxLockoutCounter},
      {113, GetEkRevokeState},
      {114, GetRtcClearDetectionFpf},
      {15, GetNfcResetPin},
      {16, GetNfcIrqPin},
      {17, GetNfcDfuPin},
      {45, GetHostReadAccessEc},
      {46, GetHostWriteAccessEc},
      {78, GetSigilGroupId},
      {79, GetLspconPorts},
      {80, Get5kPorts},
      {81, GetHdcpPorts},
      {83, GetOemKeyHashWarden},
      {88, GetZarkelKeyWarden},
      {93, GetForceAcmWarden},
      {95, GetProtectBiosWarden},
      {97, GetCpuDebuggingWarden},
      {99, GetBspInitWarden},
      {101, GetMeasuredBootWarden},
      {103, GetVerifiedBootWarden},
      {105, GetKeyManifestIdWarden},
      {107, GetEnforcementPolicyWarden},
      {109, GetLockboxWarden},
      {111, GetLockboxOverrideWarden},
  };
  std::set<int> built;
  for (const auto& b : kBuilt) {
    EXPECT_EQ(FeatureRowAt(b.row).getter, b.getter) << b.row;
    built.insert(b.row);
  }
  const std::set<int> kHeadings = {1, 2, 18, 20, 32, 89, 90, 91, 115};
  for (int n = 1; n <= kFeatureRowCount; ++n) {
    EXPECT_EQ(built.count(n) != 0, kHeadings.count(n) == 0) << n;
    if (kHeadings.count(n) != 0) {
      EXPECT_EQ(FeatureRowAt(n).getter, nullptr) << n;
    }
  }
}

TEST(FeatureTable, Masks) {
  struct Masks {
    std::set<int> rows;
    std::uint32_t a_clear, b_clear, a_set, b_set, alt_a_set;
  };
  const Masks kMasks[] = {
      {{1, 35, 36, 76}, 0, 0, 0x8000, 0, 0},
      {{2}, 0, 0, 0x10000, 0, 0},
      {{10}, 0, 0, 0x4000, 0, 0},
      {{11}, 0, 0, 0x4000, 0, 0x10000000},
      {{12, 13}, 0x0C000010, 0x60, 0, 0, 0},
      {Rows(14, 17), 0, 0, 0x200, 0, 0},
      {{21}, 0, 0, 0x4, 0, 0},
      {{22, 37}, 0, 0, 0x8, 0, 0},
      {{23}, 0, 0, 0x10, 0, 0},
      {{25}, 0, 0x60, 0, 0, 0},
      {Join({{30}, Rows(116, 125)}), 0, 0, 0x40000000, 0, 0},
      {{42}, 0, 0, 0x400, 0, 0},
      {{50}, 0, 0, 0x20000, 0, 0},
      {{51, 52, 62, 63}, 0x10, 0, 0x8000, 0, 0x8},
      {{53, 54}, 0x10, 0, 0x8, 0, 0x400000},
      {{55, 56}, 0x18, 0x60, 0x808000, 0, 0},
      {{57}, 0x10, 0, 0x288000, 0, 0x8},
      {{58}, 0x10, 0, 0x288002, 0, 0x8},
      {{59}, 0x18, 0x60, 0x188000, 0, 0},
      {{60}, 0x18, 0x60, 0x188020, 0, 0},
      {{61}, 0x50, 0, 0x8000, 0, 0x8},
      {{64}, 0, 0, 0x40000, 0, 0},
      {Rows(71, 75), 0x10, 0x60, 0x8000, 0, 0},
      {{87, 88}, 0, 0x70, 0, 0, 0},
      {{108, 109, 113, 114}, 0, 0, 0x100, 0, 0},
      {{110, 111}, 0, 0, 0x100, 0x80, 0},
      {{112}, 0x1, 0, 0x100, 0, 0},
  };
  for (int n = 1; n <= kFeatureRowCount; ++n) {
    Masks expected{{}, 0, 0, 0, 0, 0};
    for (const Masks& m : kMasks) {
      if (m.rows.count(n) != 0) expected = m;
    }
    const FeatureRow& row = FeatureRowAt(n);
    EXPECT_EQ(row.a_clear, expected.a_clear) << n;
    EXPECT_EQ(row.b_clear, expected.b_clear) << n;
    EXPECT_EQ(row.a_set, expected.a_set) << n;
    EXPECT_EQ(row.b_set, expected.b_set) << n;
    EXPECT_EQ(row.alt_a_set, expected.alt_a_set) << n;
    EXPECT_EQ(row.alt_b_set, 0u) << n;
  }
  const FeatureRow& hub = SensorHubRow;
  EXPECT_EQ(std::vector<std::uint32_t>({hub.a_clear, hub.b_clear, hub.a_set, hub.b_set, hub.alt_a_set, hub.alt_b_set}),
            std::vector<std::uint32_t>({0, 0, 0, 0x1, 0, 0}));
  EXPECT_EQ(hub.getter, nullptr);
  EXPECT_EQ(hub.queryable, 0u);
}

TEST(FeatureTable, SubRowPairs) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const SubFeaturePair& pair : SubFeaturePairs) {
    pairs.emplace_back(FeatureNames[pair.parent], FeatureNames[pair.child]);
  }
  std::vector<std::pair<std::string, std::string>> expected;
  for (int n = 21; n <= 31; ++n) expected.emplace_back("FW Capabilities", NameOfRow(n));
  expected.emplace_back("HDCPPorts", "LSPCON Ports");
  expected.emplace_back("HDCPPorts", "5K Ports");
  EXPECT_EQ(pairs, expected);
}

TEST(FeatureTable, Lookups) {
  EXPECT_EQ(FindFeatureRow("fw VERSION"), &FeatureRowAt(8));
  EXPECT_EQ(FindFeatureRow(" "), &FeatureRowAt(18)) << "the first of the blank rows";
  EXPECT_EQ(FindFeatureRow("Keybox"), nullptr);
  EXPECT_EQ(FindFeatureRow("Tactor General Feature"), nullptr);
  EXPECT_EQ(FindFeatureRow("FW Version "), nullptr) << "whole names only";
  EXPECT_EQ(FindFeatureRowByIndex(FeatureRowAt(80).name_index), &FeatureRowAt(80));
}

}  // namespace
