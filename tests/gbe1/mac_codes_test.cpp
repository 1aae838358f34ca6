// The named MAC codes and their groups: each group is pinned to the codes it
// takes, so that an edit of a group shows here before it moves a branch of
// the module.
#include <algorithm>
#include <functional>
#include <iterator>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/gbe1_fixture.h"

namespace gbe1_test {
namespace {

// Every group, with the codes of kGbe1MacCodes it takes.
TEST(Gbe1MacCodes, EveryGroupTakesItsCodes) {
  const struct {
    std::string_view name;
    bool (*takes)(std::uint32_t);
    std::vector<std::uint32_t> codes;
  } kGroups[] = {
      {"early", Gbe1IsEarly, {1, 3, 6, 7, 8, 11, 13}},
      {"old MAC", Gbe1IsOldMac, {1, 3}},
      {"chipset", Gbe1IsChipset, {50, 51, 52, 53, 54, 55}},
      {"baltreelan", Gbe1IsBaltreelan, {50, 51}},
      {"later chipset", Gbe1IsLaterChipset, {52, 53, 54, 55}},
      {"strell", Gbe1IsStrell, {53, 54, 55}},
      {"ombrey family", Gbe1IsOmbreyFamily, {30, 31}},
      {"later server", Gbe1IsLaterServer, {64, 65, 66, 67, 68, 69}},
      {"calbrin or later", Gbe1IsCalbrinOrLater, {62, 63, 64, 65, 66, 67, 68, 69}},
      {"trevant family", Gbe1IsTrevantFamily, {64, 65, 67}},
      {"integrated NVM", Gbe1HasIntegratedNvm, {68, 69}},
      {"virtual function", Gbe1IsVirtualFunction, {63, 66}},
      {"CSR window", Gbe1HasCsrWindow, {54, 55, 64, 65, 66, 67, 68, 69}},
      {"CSR window alone", Gbe1RunsOnCsrWindowAlone, {64, 65, 66, 67, 68, 69}},
      {"parallel flash", Gbe1HasParallelFlash, {1, 3, 6, 8}},
      {"serial flash", Gbe1HasSerialFlash, {7, 11, 13, 20, 30, 31, 40}},
      {"no flash", Gbe1HasNoFlash, {67, 69}},
      {"EEPROM size word", Gbe1HasEepromSizeWord, {13, 20}},
      {"alternative MAC area", Gbe1HasAltMacArea, {65, 66, 67, 68, 69}},
      {"NVM image version", Gbe1HasNvmImageVersion, {65, 66, 67}},
      {"MSI-X window", Gbe1HasMsixWindow, {31, 60, 62, 63, 64, 65, 66, 67, 68, 69}},
      {"manageability", Gbe1HasManageability, {31, 60, 62, 63, 64, 65, 66, 67, 68, 69}},
      {"receive pools", Gbe1HasVmdq, {52, 60, 62, 63, 64, 65, 66, 67, 68, 69}},
      {"hosts VFs", Gbe1HostsVirtualFunctions, {62}},
      {"IPsec", Gbe1HasIpsec, {62}},
      {"congestion notification", Gbe1HasCongestionNotification, {62}},
      {"time sync", Gbe1HasTimeSync, {31, 52, 62, 64, 65, 66, 67, 68, 69}},
      {"link security", Gbe1HasLinkSecurity, {52, 53, 54, 62}},
      {"jumbo workaround", Gbe1NeedsJumboWorkaround, {54, 55}},
      {"K1", Gbe1HasK1, {54, 55, 60, 62, 63, 64, 65, 66, 67, 68, 69}},
      {"MAC control bit", Gbe1HasMacControlBit, {55, 60, 62, 63, 64, 65, 66, 67, 68, 69}},
      {"mPHY", Gbe1HasMphy, {67}},
      {"EEE", Gbe1HasEee, {65, 66, 67, 68, 69}},
      {"thermal sensor", Gbe1HasThermalSensor, {65, 66, 67, 68, 69}},
  };
  for (const auto& group : kGroups) {
    std::vector<std::uint32_t> taken;
    std::ranges::copy_if(kGbe1MacCodes, std::back_inserter(taken), group.takes);
    EXPECT_EQ(taken, group.codes) << group.name;
  }
}

// The codes grow with the generation, which the groups "from X" rely on;
// each generation starts at its first chip.
TEST(Gbe1MacCodes, GenerationsFollowTheCodes) {
  EXPECT_TRUE(std::ranges::is_sorted(kGbe1MacCodes, std::less_equal<>{})) << "strictly increasing";
  const struct {
    std::uint32_t code;
    std::uint32_t generation;
  } kCases[] = {
      {GBE1_CODE_KELBIN, 1},  {GBE1_CODE_NESSIL, 1},     {GBE1_CODE_DUNVICK, 2}, {GBE1_CODE_STRELL_YORVEL, 2},
      {GBE1_CODE_PELLAM, 3},  {GBE1_CODE_CALBRIN_VF, 3}, {GBE1_CODE_TREVANT, 4}, {GBE1_CODE_WRENBY, 4},
  };
  for (const auto& c : kCases) EXPECT_EQ(Gbe1Generation(c.code), c.generation) << c.code;
}

}  // namespace
}  // namespace gbe1_test
