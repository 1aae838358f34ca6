// The configuration records an adapter keeps: the feature masks and what a
// module's refusal leaves, the IPsec SA table and its default test
// association, the generated five-tuple and flow-director test filters,
// the copies in and out, scaled time and the pin delay, and the physical
// layer with its name table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_features.h"
#include "hwl_status.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/pci_machines.h"
#include "support/statuses.h"
#include "support/test_module.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {
constexpr HWL_STATUS kRefused = status::kHardwareFailure;  // a module's failure

// What the module's operations answer and saw.
struct Module {
  HWL_STATUS answer = 0;
  std::vector<std::uint32_t> masks;  // given to SetEnabledFeatures
  std::uint32_t sa_count = 4;
  std::uint32_t filter_count = 4;
  std::uint32_t media = 0xFFFF;
  std::uint32_t layer = 0;
  std::vector<std::uint32_t> layers{1, 2, 4};
  std::uint32_t layer_number = 0;  // answered in place of the list's size when not 0
  std::vector<std::uint32_t> layers_set;
};
Module gModule;

HWL_STATUS SetEnabledFeatures(HwlAdapter*, std::uint32_t mask) {
  gModule.masks.push_back(mask);
  return gModule.answer;
}
std::uint32_t IpsecSaCount(HwlAdapter*) { return gModule.sa_count; }
std::uint32_t FilterCount(HwlAdapter*, std::uint32_t) { return gModule.filter_count; }
std::uint32_t MediaType(HwlAdapter*) { return gModule.media; }
std::uint32_t PhysicalLayer(HwlAdapter*) { return gModule.layer; }
HWL_STATUS SupportedLayers(HwlAdapter*, std::uint32_t* codes, std::uint32_t* count) {
  std::copy(gModule.layers.begin(), gModule.layers.end(), codes);
  *count = gModule.layer_number != 0 ? gModule.layer_number : static_cast<std::uint32_t>(gModule.layers.size());
  return HWL_SUCCESS;
}
HWL_STATUS SetLayer(HwlAdapter*, std::uint32_t code) {
  gModule.layers_set.push_back(code);
  return gModule.answer;
}

class ConfigurationRecords : public ::testing::Test {
 protected:
  ConfigurationRecords() {
    gModule = {};
    _HwlClearPhysicalLayerNames();
    location_ = test::AddTestAdapter(machine_, test::kAdapterAt3_0_2);
    module_.operations.SetEnabledFeatures = SetEnabledFeatures;
    module_.operations.GetIpsecSaCount = IpsecSaCount;
    module_.operations.GetFilterCount = FilterCount;
    module_.operations.GetMediaType = MediaType;
    module_.operations.GetPhysicalLayer = PhysicalLayer;
    module_.operations.GetSupportedPhysicalLayers = SupportedLayers;
    module_.operations.SetPhysicalLayer = SetLayer;
  }
  void TearDown() override {
    for (HwlAdapter* adapter : adapters_) {
      EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    }
    _HwlClearPhysicalLayerNames();
    HwlResetTraceState();
  }  // the driver connection checks that nothing is left

  HwlAdapter* Open(std::uint32_t generation = 1) {
    module_.mac_type_generation = generation;
    HwlAdapter* adapter = nullptr;
    EXPECT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter, 0), HWL_SUCCESS);
    adapters_.push_back(adapter);
    return adapter;
  }
  std::size_t LiveBlocks() const { return machine_.allocations.live.size(); }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  test::TestModule module_{0};
  HWL_DEVICE_LOCATION location_{};
  std::vector<HwlAdapter*> adapters_;
  HwlAdapter stranger_{};  // a record no open produced
};

// ---- feature masks ---------------------------------------------------------------------------
TEST_F(ConfigurationRecords, EnablingFeaturesTakesTheMaskOnlyWhenTheModuleAccepts) {
  const struct Case {
    const char* name;
    std::uint32_t supported, enabled, mask;
    HWL_STATUS module_answer;
    HWL_STATUS status;
    std::uint32_t enabled_after;
    std::vector<std::uint32_t> module_saw;
  } kCases[] = {
      {"accepted", 0x2100, 0, 0x2000, 0, 0, 0x2000, {0x2000}},
      {"refused: nothing stays enabled", 0x2100, 0x100, 0x2100, kRefused, kRefused, 0, {0x2100}},
      {"the current mask: the module is not asked", 0x2100, 0x100, 0x100, kRefused, 0, 0x100, {}},
      {"nothing supported, nothing asked", 0, 0, 0, kRefused, 0, 0, {}},
      {"a bit outside the supported mask", 0x2100, 0x100, 0x4100, 0, HWL_INVALID_PARAMETER, 0x100, {}},
      {"disabling everything", 0x2100, 0x100, 0, 0, 0, 0, {0}},
  };
  HwlAdapter* adapter = Open();
  for (const Case& c : kCases) {
    adapter->SupportedFeatures = c.supported;
    adapter->EnabledFeatures = c.enabled;
    gModule.answer = c.module_answer;
    gModule.masks.clear();
    EXPECT_EQ(HwlSetEnabledFeatures(adapter, c.mask), c.status) << c.name;
    EXPECT_EQ(HwlGetEnabledFeatures(adapter), c.enabled_after) << c.name;
    EXPECT_EQ(gModule.masks, c.module_saw) << c.name;
  }

  adapter->Operations.SetEnabledFeatures = nullptr;
  adapter->EnabledFeatures = 0x100;
  EXPECT_EQ(HwlSetEnabledFeatures(adapter, 0x2000), status::kNotImplemented);
  EXPECT_EQ(HwlGetEnabledFeatures(adapter), 0u);
  EXPECT_EQ(HwlSetEnabledFeatures(&stranger_, 0), HWL_INVALID_PARAMETER);
}

TEST_F(ConfigurationRecords, FeatureQueriesNeedEveryBitAndRefuseABadHandle) {
  HwlAdapter* adapter = Open();
  adapter->SupportedFeatures = 0x2101;
  adapter->EnabledFeatures = 0x0101;
  EXPECT_EQ(HwlGetSupportedFeatures(adapter), 0x2101u);
  EXPECT_TRUE(HwlIsFeatureSupported(adapter, 0x2001));
  EXPECT_FALSE(HwlIsFeatureSupported(adapter, 0x2003));
  EXPECT_TRUE(HwlIsFeatureEnabled(adapter, 0x0100));
  EXPECT_FALSE(HwlIsFeatureEnabled(adapter, 0x2000));

  stranger_.SupportedFeatures = stranger_.EnabledFeatures = 0xFFFFFFFF;
  EXPECT_EQ(HwlGetSupportedFeatures(&stranger_), 0u);
  EXPECT_EQ(HwlGetEnabledFeatures(nullptr), 0u);
  EXPECT_FALSE(HwlIsFeatureSupported(&stranger_, 1));
  EXPECT_FALSE(HwlIsFeatureEnabled(&stranger_, 1));
}

TEST_F(ConfigurationRecords, TheFeatureValueDefaultsTo560) {
  HwlAdapter* adapter = Open();
  std::uint32_t value = 0;
  EXPECT_EQ(_HwlSetDefaultFeatureValue(adapter), HWL_SUCCESS);
  EXPECT_EQ(HwlGetFeatureValue(adapter, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 560u);
  EXPECT_EQ(HwlSetFeatureValue(adapter, 7), HWL_SUCCESS);
  EXPECT_EQ(HwlGetFeatureValue(adapter, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(HwlGetFeatureValue(adapter, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlSetFeatureValue(&stranger_, 1), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlSetDefaultFeatureValue(nullptr), HWL_INVALID_PARAMETER);
}

// ---- records copied whole ----------------------------------------------------------------------
TEST_F(ConfigurationRecords, RecordsAreCopiedInAndOutWhole) {
  HwlAdapter* adapter = Open();
  HwlWiresafeConfiguration wiresafe{};
  for (std::size_t i = 0; i < sizeof(wiresafe.Data); ++i) wiresafe.Data[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(HwlSetWiresafeConfiguration(adapter, &wiresafe), HWL_SUCCESS);
  HwlWiresafeConfiguration wiresafe_out{};
  EXPECT_EQ(HwlGetWiresafeConfiguration(adapter, &wiresafe_out), HWL_SUCCESS);
  EXPECT_EQ(std::memcmp(&wiresafe_out, &wiresafe, sizeof(wiresafe)), 0);

  HwlVirtualizationConfiguration virtualization{};
  virtualization.Mode = 3;
  virtualization.Data[10] = 0xEE;
  EXPECT_EQ(HwlSetVirtualizationConfiguration(adapter, &virtualization), HWL_SUCCESS);
  EXPECT_EQ(std::memcmp(&adapter->VirtualizationConfiguration, &virtualization, sizeof(virtualization)), 0);

  HwlTimeSyncConfiguration sync{};
  sync.Mode = 2;
  sync.Period = {8, -1, 0};
  sync.PinDelay = 0x1122334455667788;
  sync.PinFlag = 1;
  EXPECT_EQ(HwlSetTimeSyncConfiguration(adapter, &sync), HWL_SUCCESS);
  HwlTimeSyncConfiguration sync_out{};
  EXPECT_EQ(HwlGetTimeSyncConfiguration(adapter, &sync_out), HWL_SUCCESS);
  EXPECT_EQ(std::memcmp(&sync_out, &sync, sizeof(sync)), 0);
  std::uint32_t mode = 0;
  HwlScaledTime period{};
  EXPECT_EQ(HwlSetTimeSyncMode(adapter, 5), HWL_SUCCESS);
  EXPECT_EQ(HwlGetTimeSyncMode(adapter, &mode), HWL_SUCCESS);
  EXPECT_EQ(mode, 5u);
  EXPECT_EQ(HwlSetTimeSyncPeriod(adapter, {25, 2, 0}), HWL_SUCCESS);
  EXPECT_EQ(HwlGetTimeSyncPeriod(adapter, &period), HWL_SUCCESS);
  EXPECT_EQ(period.Mantissa, 25u);
  EXPECT_EQ(period.Exponent, 2);

  adapter->TxOffloadConfiguration.Changed = 1;
  HwlTxOffloadConfiguration offload{};
  EXPECT_EQ(HwlGetTxOffloadConfiguration(adapter, &offload), HWL_SUCCESS);
  EXPECT_EQ(offload.Changed, 1);

  // Bad handles and null records.
  EXPECT_EQ(HwlGetTxOffloadConfiguration(&stranger_, &offload), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(HwlGetTxOffloadConfiguration(adapter, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlSetWiresafeConfiguration(&stranger_, &wiresafe), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGetWiresafeConfiguration(adapter, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlSetVirtualizationConfiguration(adapter, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlSetTimeSyncConfiguration(nullptr, &sync), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGetTimeSyncMode(adapter, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGetTimeSyncPeriod(&stranger_, &period), HWL_INVALID_PARAMETER);
}

// ---- IPsec -------------------------------------------------------------------------------------
TEST_F(ConfigurationRecords, TheDefaultIpsecConfigurationHoldsOneTestAssociation) {
  HwlAdapter* adapter = Open();
  const std::size_t before = LiveBlocks();
  EXPECT_EQ(_HwlSetDefaultIpsecConfiguration(adapter), HWL_SUCCESS);
  EXPECT_EQ(LiveBlocks(), before + 1) << "the temporary table outlived the call";

  HwlIpsecSa table[4] = {};
  HwlIpsecConfiguration configuration{};
  configuration.SaTable = table;
  EXPECT_EQ(HwlGetIpsecConfiguration(adapter, &configuration), HWL_SUCCESS);
  EXPECT_EQ(configuration.SaTable, table) << "the caller's table stays in the record";
  EXPECT_EQ(configuration.Word, 1);
  EXPECT_EQ(configuration.CurrentSa, 0);
  EXPECT_EQ(std::vector<int>(configuration.Settings, configuration.Settings + 4), (std::vector<int>{1, 1, 0, 0}));
  std::uint32_t key[4];
  std::memcpy(key, table[0].Key, sizeof(key));
  EXPECT_NE(key[0], 0u);
  EXPECT_TRUE(key[0] == key[1] && key[1] == key[2] && key[2] == key[3]) << "a repeated word";
  EXPECT_NE(table[0].Salt, 0u);
  EXPECT_EQ(table[0].Settings[0], 0xFFFFFFFFu);
  EXPECT_EQ(table[0].Settings[1], 1u);
  EXPECT_EQ(table[0].Settings[2], 0u);
  EXPECT_EQ(table[0].Flags[0] | table[0].Flags[1], 0);
  const HwlIpsecSa zero{};
  for (int i = 1; i < 4; ++i) EXPECT_EQ(std::memcmp(&table[i], &zero, sizeof(zero)), 0) << "entry " << i;

  // The current SA is the test association until a module moves it.
  HwlIpsecSa current{};
  EXPECT_EQ(_HwlGetCurrentIpsecSa(adapter, &current), HWL_SUCCESS);
  EXPECT_EQ(std::memcmp(&current, &table[0], sizeof(current)), 0);
  EXPECT_EQ(_HwlSetCurrentIpsecSa(adapter, 2, 0), HWL_SUCCESS);
  EXPECT_EQ(_HwlGetCurrentIpsecSa(adapter, &current), HWL_SUCCESS);
  EXPECT_EQ(std::memcmp(&current, &zero, sizeof(zero)), 0);
  EXPECT_EQ(_HwlSetCurrentIpsecSa(adapter, 4, 0), HWL_SUCCESS);
  EXPECT_EQ(_HwlGetCurrentIpsecSa(adapter, &current), HWL_INVALID_PARAMETER) << "beyond the table";
}

TEST_F(ConfigurationRecords, IpsecTablesAreCopiedNoFurtherThanTheLibraryHolds) {
  HwlAdapter* adapter = Open();
  gModule.sa_count = 2;
  HwlIpsecSa in[2] = {};
  in[1].Salt = 0xABCD;
  HwlIpsecConfiguration configuration{in, 7, 1, {2, 3, 4, 5}, 0};
  EXPECT_EQ(HwlSetIpsecConfiguration(adapter, &configuration), HWL_SUCCESS);
  EXPECT_NE(adapter->IpsecConfiguration.SaTable, in) << "the library keeps a table of its own";
  EXPECT_EQ(adapter->IpsecConfiguration.Word, 7);

  // A module that later answers more entries than the table was made for.
  gModule.sa_count = 8;
  HwlIpsecSa out[8] = {};
  out[5].Salt = 0x5555;
  HwlIpsecConfiguration got{out, 0, 0, {}, 0};
  EXPECT_EQ(HwlGetIpsecConfiguration(adapter, &got), HWL_SUCCESS);
  EXPECT_EQ(out[1].Salt, 0xABCDu);
  EXPECT_EQ(out[5].Salt, 0x5555u) << "copied past the library's two entries";
  HwlIpsecSa bigger[8] = {};
  got.SaTable = bigger;
  EXPECT_EQ(HwlSetIpsecConfiguration(adapter, &got), HWL_SUCCESS);  // copies two, not eight

  // A null caller table changes the settings alone.
  got.SaTable = nullptr;
  got.CurrentSa = 1;
  EXPECT_EQ(HwlSetIpsecConfiguration(adapter, &got), HWL_SUCCESS);
  EXPECT_EQ(HwlGetIpsecConfiguration(adapter, &got), HWL_SUCCESS);
  EXPECT_EQ(got.SaTable, nullptr);
  EXPECT_EQ(HwlSetIpsecConfiguration(adapter, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGetIpsecConfiguration(&stranger_, &got), HWL_INVALID_PARAMETER);
}

TEST_F(ConfigurationRecords, IpsecWithoutMemoryInstallsNothing) {
  HwlAdapter* adapter = Open();
  machine_.allocations.fail_nth = 1;  // the default's temporary table
  EXPECT_EQ(_HwlSetDefaultIpsecConfiguration(adapter), HWL_SUCCESS);
  EXPECT_EQ(adapter->IpsecConfiguration.Word, 0);
  EXPECT_EQ(adapter->IpsecConfiguration.SaTable, nullptr);

  machine_.allocations.fail_nth = 2;  // the library's own table
  EXPECT_EQ(_HwlSetDefaultIpsecConfiguration(adapter), status::kResourceAllocationFailed);
  EXPECT_EQ(adapter->IpsecConfiguration.Word, 0);
  EXPECT_EQ(adapter->IpsecConfiguration.SaTable, nullptr);
}

// ---- filters -------------------------------------------------------------------------------------
using Pair = std::pair<std::uint32_t, std::uint32_t>;
const std::vector<Pair> kGenerated = {{31, 37},   {67, 71},   {101, 103}, {133, 137}, {167, 169},
                                      {199, 203}, {233, 239}, {269, 241}, {271, 277}, {307, 311}};

TEST_F(ConfigurationRecords, FiveTupleTestFiltersAvoidTheCallersAndSpreadOverQueuesOnOlderGigabit) {
  const struct Case {
    const char* name;
    std::uint32_t generation;
    std::vector<int> queues;
  } kCases[] = {
      {"an older gigabit generation", 1, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0}},
      {"any later MAC type", 64, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    HwlAdapter* adapter = Open(c.generation);
    HwlTupleFilter filters[4] = {};
    HwlTupleFilterConfiguration record{};
    record.FilterTable = filters;
    EXPECT_EQ(HwlSetTupleFilterConfiguration(adapter, &record, 1), HWL_SUCCESS) << c.name;

    HwlTupleFilterConfiguration out{};
    EXPECT_EQ(HwlGetTupleFilterConfiguration(adapter, &out), HWL_SUCCESS) << c.name;
    std::vector<Pair> values;
    std::vector<int> queues;
    for (const HwlTupleFilter& f : out.TestFilters) {
      values.emplace_back(f.FirstValue, f.SecondValue);
      EXPECT_EQ(f.FirstPort, f.FirstValue);
      EXPECT_EQ(f.SecondPort, f.SecondValue);
      queues.push_back(f.Queue);
    }
    EXPECT_EQ(values, kGenerated) << c.name;
    EXPECT_EQ(queues, c.queues) << c.name;
  }
}

TEST_F(ConfigurationRecords, FiveTupleFiltersAreKeptAndCopiedBack) {
  HwlAdapter* adapter = Open();
  // The first candidate collides on its first value, the second on its
  // second port.
  HwlTupleFilter filters[4] = {};
  filters[0].FirstValue = 31;
  filters[3].SecondPort = 71;
  HwlTupleFilterConfiguration record{};
  record.FilterTable = filters;
  record.Settings[0] = 9;
  EXPECT_EQ(HwlSetTupleFilterConfiguration(adapter, &record, 1), HWL_SUCCESS);
  EXPECT_NE(adapter->TupleFilterConfiguration.FilterTable, filters);
  EXPECT_EQ(adapter->TupleFilterConfiguration.Settings[0], 9);
  EXPECT_EQ(adapter->TupleFilterConfiguration.TestFilters[0].FirstValue, 101u);
  EXPECT_EQ(adapter->TupleFilterConfiguration.TestFilters[7].FirstValue, 307u);
  EXPECT_EQ(adapter->TupleFilterConfiguration.TestFilters[9].FirstValue, 373u);

  HwlTupleFilter copy[4] = {};
  HwlTupleFilterConfiguration out{};
  out.FilterTable = copy;
  EXPECT_EQ(HwlGetTupleFilterConfiguration(adapter, &out), HWL_SUCCESS);
  EXPECT_EQ(out.FilterTable, copy);
  EXPECT_EQ(std::memcmp(copy, filters, sizeof(filters)), 0);

  // Without the generate flag only the record changes; with it, a caller's
  // table is required.
  record.Settings[0] = 1;
  record.FilterTable = nullptr;
  EXPECT_EQ(HwlSetTupleFilterConfiguration(adapter, &record, 0), HWL_SUCCESS);
  EXPECT_EQ(adapter->TupleFilterConfiguration.Settings[0], 1);
  EXPECT_NE(adapter->TupleFilterConfiguration.FilterTable, nullptr);
  EXPECT_EQ(HwlSetTupleFilterConfiguration(adapter, &record, 1), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlSetTupleFilterConfiguration(adapter, nullptr, 1), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGetTupleFilterConfiguration(&stranger_, &out), HWL_INVALID_PARAMETER);

  // A count that grew past the library's table is not copied beyond it.
  gModule.filter_count = 64;
  HwlTupleFilter many[64] = {};
  out.FilterTable = many;
  EXPECT_EQ(HwlGetTupleFilterConfiguration(adapter, &out), HWL_SUCCESS);
  record.FilterTable = many;
  EXPECT_EQ(HwlSetTupleFilterConfiguration(adapter, &record, 1), HWL_SUCCESS);
}

TEST_F(ConfigurationRecords, FilterTablesThatCannotBeAllocatedLeaveTheRecordAlone) {
  HwlAdapter* adapter = Open();
  HwlTupleFilter filters[4] = {};
  HwlTupleFilterConfiguration tuple{};
  tuple.FilterTable = filters;
  tuple.Settings[0] = 5;
  HwlFlowDirectorFilter flows[4] = {};
  HwlFlowDirectorConfiguration flow{};
  flow.FilterTable = flows;
  machine_.allocations.fail_all = true;
  EXPECT_EQ(HwlSetTupleFilterConfiguration(adapter, &tuple, 1), status::kResourceAllocationFailed);
  EXPECT_EQ(HwlSetFlowDirectorConfiguration(adapter, &flow, 1), status::kResourceAllocationFailed);
  machine_.allocations.fail_all = false;
  EXPECT_EQ(adapter->TupleFilterConfiguration.Settings[0], 0);
  EXPECT_EQ(adapter->TupleFilterConfiguration.FilterTable, nullptr);
  EXPECT_EQ(adapter->FlowDirectorConfiguration.FilterTable, nullptr);
}

TEST_F(ConfigurationRecords, FlowDirectorTestFiltersCarryTheirFixedWords) {
  HwlAdapter* adapter = Open(64);  // the queues do not depend on the MAC type here
  HwlFlowDirectorFilter filters[4] = {};
  filters[1].SourceAddress[0] = 67;     // drops candidate 1
  filters[2].DestinationPort = 103;     // and candidate 2
  filters[3].DestinationAddress[0] = 0x10000 + 37;  // no 16-bit value: candidate 0 stays
  HwlFlowDirectorConfiguration record{};
  record.FilterTable = filters;
  EXPECT_EQ(HwlSetFlowDirectorConfiguration(adapter, &record, 1), HWL_SUCCESS);

  HwlFlowDirectorFilter copy[4] = {};
  HwlFlowDirectorConfiguration out{};
  out.FilterTable = copy;
  EXPECT_EQ(HwlGetFlowDirectorConfiguration(adapter, &out), HWL_SUCCESS);
  EXPECT_EQ(std::memcmp(copy, filters, sizeof(filters)), 0);
  const std::vector<Pair> expected = {{31, 37},   {133, 137}, {167, 169}, {199, 203}, {233, 239},
                                      {269, 241}, {271, 277}, {307, 311}, {341, 343}, {373, 377}};
  std::vector<Pair> values;
  for (std::uint32_t j = 0; j < HWL_TEST_FILTER_COUNT; ++j) {
    const HwlFlowDirectorFilter& f = out.TestFilters[j];
    values.emplace_back(f.SourceAddress[0], f.DestinationAddress[0]);
    EXPECT_EQ(f.Word, 1u);
    EXPECT_EQ(f.SourcePort, f.SourceAddress[0]);
    EXPECT_EQ(f.DestinationPort, f.DestinationAddress[0]);
    EXPECT_EQ(f.EtherType, 0x0800);
    EXPECT_EQ(f.Queue, j % 3);
  }
  EXPECT_EQ(values, expected);
}

TEST_F(ConfigurationRecords, FreeingTheRecordsGivesBackEveryTable) {
  HwlAdapter* adapter = Open();
  const std::size_t before = LiveBlocks();
  HwlTupleFilter filters[4] = {};
  HwlTupleFilterConfiguration tuple{};
  tuple.FilterTable = filters;
  HwlFlowDirectorFilter flows[4] = {};
  HwlFlowDirectorConfiguration flow{};
  flow.FilterTable = flows;
  EXPECT_EQ(HwlSetTupleFilterConfiguration(adapter, &tuple, 1), HWL_SUCCESS);
  EXPECT_EQ(HwlSetTupleFilterConfiguration(adapter, &tuple, 1), HWL_SUCCESS);  // the same table again
  EXPECT_EQ(HwlSetFlowDirectorConfiguration(adapter, &flow, 1), HWL_SUCCESS);
  EXPECT_EQ(_HwlSetDefaultIpsecConfiguration(adapter), HWL_SUCCESS);
  EXPECT_EQ(LiveBlocks(), before + 3);
  _HwlFreeConfigurationRecords(adapter);
  _HwlFreeConfigurationRecords(adapter);
  EXPECT_EQ(LiveBlocks(), before);
  EXPECT_EQ(adapter->IpsecConfiguration.SaTable, nullptr);
}

// ---- scaled time --------------------------------------------------------------------------------
TEST_F(ConfigurationRecords, ScaledTimeArithmetic) {
  const struct Make {
    std::uint64_t divisor;
    std::int32_t exponent;
    std::uint64_t mantissa;
    std::int32_t exponent_out;
    HWL_STATUS status;
  } kMakes[] = {
      {8, 0, 125, 1, 0},                      // 1000 divides at once
      {7, 0, 142857, 0, 0},                   // the exponent runs out
      {3, 2, 333333333333, 0, 0},
      {1000000, 1, 1, 1, 0},
      {0, 4, 0, 5, HWL_INVALID_PARAMETER},    // no division by zero
  };
  for (const Make& m : kMakes) {
    HwlScaledTime value{};
    EXPECT_EQ(HwlMakeTimeValue(m.divisor, m.exponent, &value), m.status) << m.divisor;
    EXPECT_EQ(value.Mantissa, m.mantissa) << m.divisor;
    EXPECT_EQ(value.Exponent, m.exponent_out) << m.divisor;
  }
  EXPECT_EQ(HwlMakeTimeValue(8, 0, nullptr), HWL_INVALID_PARAMETER);

  HwlScaledTime a{5, 2, 0};
  HwlScaledTime b{7, -1, 0};
  EXPECT_EQ(HwlNormalizeTimeValues(&a, &b), HWL_SUCCESS);
  EXPECT_EQ(a.Mantissa, 5000000000u);
  EXPECT_EQ(a.Exponent, -1);
  EXPECT_EQ(b.Mantissa, 7u);
  EXPECT_EQ(b.Exponent, -1);
  EXPECT_EQ(HwlNormalizeTimeValues(&a, nullptr), HWL_INVALID_PARAMETER);
  // Exponents as far apart as they go: the mantissa wraps to 0, at once.
  HwlScaledTime far{1, INT32_MAX, 0};
  HwlScaledTime near{1, INT32_MIN, 0};
  EXPECT_EQ(HwlNormalizeTimeValues(&far, &near), HWL_SUCCESS);
  EXPECT_EQ(far.Mantissa, 0u);
  EXPECT_EQ(far.Exponent, INT32_MIN);

  EXPECT_EQ(HwlDivideTimeValues({8, 0, 0}, {64, 0, 0}), 8u);
  EXPECT_EQ(HwlDivideTimeValues({8, 0, 0}, {64, 1, 0}), 8000u);  // the dividend scaled up
  EXPECT_EQ(HwlDivideTimeValues({8, 1, 0}, {64000, 0, 0}), 8u);  // and down
  EXPECT_EQ(HwlDivideTimeValues({0, 0, 0}, {64, 0, 0}), 0u);
}

TEST_F(ConfigurationRecords, ThePinDelayIsHalfThePeriodsInTheDivisorsTime) {
  const struct Case {
    const char* name;
    HwlScaledTime period;
    std::uint64_t divisor;
    HWL_STATUS status;
    std::uint64_t delay;
    std::uint8_t flag;
    std::uint64_t target;
  } kCases[] = {
      {"eight units a period", {8, 0, 0}, 1, 0, 62500, 3, 1000000},
      {"a period in larger units", {8, 1, 0}, 1, 0, 62, 3, 1000},
      {"a period longer than the time", {2000000, 0, 0}, 1, HWL_INVALID_PARAMETER, 0, 0, 0},
      {"a divisor of 0", {8, 0, 0}, 0, HWL_INVALID_PARAMETER, 0, 0, 0},
  };
  HwlAdapter* adapter = Open();
  HwlSetDebugMask(0x100000);
  for (const Case& c : kCases) {
    adapter->TimeSyncConfiguration = {};
    adapter->TimeSyncConfiguration.PinDelay = 99;
    adapter->TimeSyncConfiguration.PinFlag = 9;
    EXPECT_EQ(HwlSetTimeSyncPeriod(adapter, c.period), HWL_SUCCESS);
    EXPECT_EQ(HwlComputeSdpDelay(adapter, c.divisor, 0, 0, 3), c.status) << c.name;
    const HwlTimeSyncConfiguration& sync = adapter->TimeSyncConfiguration;
    EXPECT_EQ(sync.PinDelay, c.delay) << c.name;
    EXPECT_EQ(sync.PinFlag, c.flag) << c.name;
    EXPECT_EQ(sync.Target.Mantissa, c.target) << c.name;
  }
  EXPECT_EQ(HwlComputeSdpDelay(&stranger_, 1, 0, 0, 3), HWL_INVALID_PARAMETER);
  bool traced = false;
  for (const std::string& line : machine_.process.debugger_output) {
    traced = traced || line.find("Sdp Delay = 62500\n") != std::string::npos;
  }
  EXPECT_TRUE(traced);
}

// ---- physical layer ------------------------------------------------------------------------------
TEST_F(ConfigurationRecords, PhysicalLayerNamesKeepTheFirstAndFitTheirEntry) {
  EXPECT_EQ(HwlRegisterPhysicalLayerName(7, "First"), 7u);
  EXPECT_EQ(HwlRegisterPhysicalLayerName(7, "Second"), 7u);
  EXPECT_STREQ(HwlGetPhysicalLayerName(7), "First");
  EXPECT_EQ(HwlGetPhysicalLayerName(8), nullptr);

  const std::string long_name(300, 'x');
  HwlRegisterPhysicalLayerName(8, long_name.c_str());
  EXPECT_EQ(std::string(HwlGetPhysicalLayerName(8)), long_name.substr(0, 127));

  for (std::uint32_t code = 100; code < 300; ++code) HwlRegisterPhysicalLayerName(code, "n");
  EXPECT_STREQ(HwlGetPhysicalLayerName(100 + 125), "n");  // the 128th entry
  EXPECT_EQ(HwlGetPhysicalLayerName(100 + 126), nullptr);  // no room
}

TEST_F(ConfigurationRecords, ThePhysicalLayerFallsBackToTheMediaType) {
  const struct Case {
    const char* name;
    std::uint32_t module_layer;
    std::uint32_t media;
    std::uint32_t code;
    const char* registered;
  } kCases[] = {
      {"the module's answer", 0x40, 1, 0x40, nullptr},
      {"copper", 0, 0, 2, "Copper"},
      {"fiber", 0, 1, 1, "Fiber"},
      {"SerDes", 0, 3, 4, "SerDes"},
      {"another media type", 0, 2, 0, "Unknown"},
  };
  HwlAdapter* adapter = Open();
  for (const Case& c : kCases) {
    _HwlClearPhysicalLayerNames();
    gModule.layer = c.module_layer;
    gModule.media = c.media;
    EXPECT_EQ(HwlGetPhysicalLayer(adapter), c.code) << c.name;
    if (c.registered != nullptr) {
      EXPECT_STREQ(HwlGetPhysicalLayerName(c.code), c.registered) << c.name;
    }
  }

  // The edge case a fiber adapter without the operation meets.
  adapter->Operations.GetPhysicalLayer = nullptr;
  _HwlClearPhysicalLayerNames();
  gModule.media = 1;
  EXPECT_EQ(HwlGetPhysicalLayer(adapter), 1u);
  EXPECT_STREQ(HwlGetPhysicalLayerName(1), "Fiber");

  _HwlClearPhysicalLayerNames();
  EXPECT_EQ(HwlGetPhysicalLayer(&stranger_), 0u);
  EXPECT_STREQ(HwlGetPhysicalLayerName(0), "Unknown");
}

TEST_F(ConfigurationRecords, SupportedPhysicalLayersAnswerTheExactNumber) {
  HwlAdapter* adapter = Open();
  const struct Case {
    const char* name;
    bool list;
    std::uint32_t capacity;
    HWL_STATUS status;
    std::uint32_t count;
  } kCases[] = {
      {"no list: the number", false, 0, status::kNotEnoughSpace, 3},
      {"a larger capacity", true, 8, status::kNotEnoughSpace, 3},
      {"a smaller capacity", true, 2, status::kNotEnoughSpace, 3},
      {"the exact capacity", true, 3, HWL_SUCCESS, 3},
  };
  for (const Case& c : kCases) {
    std::uint32_t codes[8] = {};
    std::uint32_t count = c.capacity;
    EXPECT_EQ(HwlGetSupportedPhysicalLayers(adapter, c.list ? codes : nullptr, &count), c.status) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
    if (c.status == HWL_SUCCESS) {
      EXPECT_EQ(std::vector<std::uint32_t>(codes, codes + 3), gModule.layers);
    }
  }
  EXPECT_EQ(HwlGetSupportedPhysicalLayers(adapter, nullptr, nullptr), status::kNotEnoughSpace);
  std::uint32_t count = 0;
  EXPECT_EQ(HwlGetSupportedPhysicalLayers(&stranger_, nullptr, &count), status::kAdapterHandleIsInvalid);

  // A module that claims more codes than there can be.
  gModule.layer_number = 1000;
  EXPECT_EQ(HwlGetSupportedPhysicalLayers(adapter, nullptr, &count), status::kNotEnoughSpace);
  EXPECT_EQ(count, 128u);
}

TEST_F(ConfigurationRecords, SettingThePhysicalLayerTakesOnlyListedCodes) {
  HwlAdapter* adapter = Open();
  gModule.layer = 2;
  const struct Case {
    const char* name;
    std::uint32_t code;
    HWL_STATUS module_answer;
    HWL_STATUS status;
    std::vector<std::uint32_t> set;
  } kCases[] = {
      {"the current layer: nothing to do", 2, kRefused, 0, {}},
      {"a listed layer", 4, 0, 0, {4}},
      {"a listed layer the module refuses", 1, kRefused, kRefused, {1}},
      {"a layer not listed", 8, 0, HWL_INVALID_PARAMETER, {}},
  };
  for (const Case& c : kCases) {
    gModule.layers_set.clear();
    gModule.answer = c.module_answer;
    const std::size_t before = LiveBlocks();
    EXPECT_EQ(HwlSetPhysicalLayer(adapter, c.code), c.status) << c.name;
    EXPECT_EQ(gModule.layers_set, c.set) << c.name;
    EXPECT_EQ(LiveBlocks(), before) << c.name;
  }
  EXPECT_EQ(HwlSetPhysicalLayer(&stranger_, 4), status::kAdapterHandleIsInvalid);
  adapter->Operations.GetSupportedPhysicalLayers = nullptr;
  EXPECT_EQ(HwlSetPhysicalLayer(adapter, 4), status::kNotImplemented);
}

}  // namespace
