// The orvik operation set: tessal's with DMA coalescing, whose control
// word and per-class thresholds come from the context's configuration and
// the classes' receive buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "shared/lan10g/lan10g_api.h"

namespace lan10g_test {
namespace {

class Orvik : public ChipTest {
 protected:
  void SetBuffersKb(const std::vector<std::uint32_t>& kb) {
    for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES; ++i) {
      // Bits outside the size field are not part of it.
      Mac().Set(LAN10G_RXPBSIZE(i), 0xC00003FFu | (i < kb.size() ? kb[i] << 10 : 0));
    }
  }
  std::vector<std::uint32_t> Thresholds() const {
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES; ++i) values.push_back(Value(LAN10G_DMCTH(i)));
    return values;
  }
};

TEST_F(Orvik, FillerIsTessalsWithDmaCoalescing) {
  for (const std::uint16_t id : {kOrvik, kOrvikReduced, std::uint16_t{0x56FF}}) {
    SCOPED_TRACE(testing::Message() << std::hex << id);
    UseChip(id);
    const lan10g_mac_ops& mac = hw_.mac.ops;
    EXPECT_EQ(hw_.mac.type, lan10g_mac_orvik);
    EXPECT_EQ(hw_.mac.reduced_platform, id == kOrvik ? 0 : 1);
    EXPECT_EQ(mac.reset_hw, lan10g_reset_hw_tessal);
    EXPECT_EQ(mac.acquire_swfw_sync, lan10g_acquire_swfw_sync_tessal);
    EXPECT_EQ(mac.blink_led_start, lan10g_blink_led_start_tessal);
    EXPECT_EQ(mac.dmac_config, lan10g_dmac_config_orvik);
    EXPECT_EQ(mac.dmac_config_tcs, lan10g_dmac_config_tcs_orvik);
    EXPECT_EQ(mac.dmac_update_tcs, lan10g_dmac_update_tcs_orvik);
    EXPECT_EQ(mac.get_rx_up2tc_map, lan10g_get_rx_up2tc_map_generic);
  }
}

// Without a watchdog coalescing is switched off and nothing else is touched.
TEST_F(Orvik, WatchdogZeroOnlyClearsTheEnableBit) {
  UseChip(kOrvik);
  Mac().Set(LAN10G_DMACR, 0x9012'3456);
  hw_.mac.dma_coalescing = {.watchdog_us = 0, .fcoe_on = 1, .link_rate = 0x80, .fcoe_class = 2, .class_count = 8};
  EXPECT_EQ(lan10g_dmac_config(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(Accesses(), (Lines{Read(LAN10G_DMACR), Write(LAN10G_DMACR, 0x1012'3456)}));
}

TEST_F(Orvik, ClassThresholdsAreTheBufferLessTheRatesReserve) {
  const struct Case {
    const char* name;
    std::uint32_t link_rate;
    std::uint8_t class_count;
    std::vector<std::uint32_t> buffers_kb;
    std::vector<std::uint32_t> thresholds;  // bits 0-8 of each class
  } kCases[] = {
      // 80 is not above the 81 KB kept back at 10 Gb/s.
      {"10 Gb/s", 0x80, 3, {80, 200, 9, 300}, {0, 119, 0, 0, 0, 0, 0, 0}},
      {"1 Gb/s", 0x20, 3, {80, 200, 9, 300}, {71, 191, 0, 0, 0, 0, 0, 0}},
      {"100 Mb/s", 0x08, 3, {80, 200, 9, 300}, {79, 199, 8, 0, 0, 0, 0, 0}},
      {"unknown rate keeps the most", 0, 8, {82, 81}, {1, 0, 0, 0, 0, 0, 0, 0}},
      // The field holds 511 KB: a larger threshold must not reach bit 9 on.
      {"larger than the field", 0x08, 2, {1000, 512}, {0x1FF, 0x1FF, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseChip(kOrvik);
    SetBuffersKb(c.buffers_kb);
    for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES; ++i) Mac().Set(LAN10G_DMCTH(i), 0x8000'01FF);
    hw_.mac.dma_coalescing = {
        .watchdog_us = 0, .fcoe_on = 0, .link_rate = c.link_rate, .fcoe_class = 0, .class_count = c.class_count};
    EXPECT_EQ(lan10g_dmac_config_tcs(&hw_), LAN10G_SUCCESS);
    std::vector<std::uint32_t> expected;
    for (const std::uint32_t t : c.thresholds) expected.push_back(0x8000'0000 | t);
    EXPECT_EQ(Thresholds(), expected);
  }
}

TEST_F(Orvik, ConfigSetsTheWatchdogAndTheFcoeClassWithinItsByte) {
  const struct Case {
    const char* name;
    std::uint8_t fcoe_on;
    std::uint8_t fcoe_class;
    std::uint32_t dmacr;
  } kCases[] = {
      {"FCoE class 3", 1, 3, 0xB408'001F},
      {"FCoE off", 0, 3, 0xB400'001F},
      {"FCoE class 7", 1, 7, 0xB480'001F},
      // A class beyond the byte marks none rather than a kept bit.
      {"FCoE class 8", 1, 8, 0xB400'001F},
      {"FCoE class 200", 1, 200, 0xB400'001F},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseChip(kOrvik);
    SetBuffersKb({100, 100});
    Mac().Set(LAN10G_DMACR, 0xA4FF'FFFF);
    Mac().Set(LAN10G_DMCTLX, 0xFFFF'FFFF);
    hw_.mac.dma_coalescing = {.watchdog_us = 1000,  // 31 units of 32 us
                              .fcoe_on = c.fcoe_on,
                              .link_rate = 0x80,
                              .fcoe_class = c.fcoe_class,
                              .class_count = 2};
    EXPECT_EQ(lan10g_dmac_config(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(Value(LAN10G_DMACR), c.dmacr);
    EXPECT_EQ(Value(LAN10G_DMCTLX), 0xFFF0'000Fu);
    EXPECT_EQ(Value(LAN10G_DMCTH(1)), 19u);
    // Off first, the classes and the receive threshold, then on.
    const Lines all = Accesses();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(Lines(all.begin(), all.begin() + 2), (Lines{Read(LAN10G_DMACR), Write(LAN10G_DMACR, 0x24FF'FFFF)}));
    EXPECT_EQ(Lines(all.end() - 4, all.end()), (Lines{Read(LAN10G_DMCTLX), Write(LAN10G_DMCTLX, 0xFFF0'000F),
                                                      Read(LAN10G_DMACR), Write(LAN10G_DMACR, c.dmacr)}));
  }
}

TEST_F(Orvik, UpdatingTheClassesTurnsCoalescingOffAroundThem) {
  UseChip(kOrvik);
  SetBuffersKb({100});
  Mac().Set(LAN10G_DMACR, 0x8000'001F);
  hw_.mac.dma_coalescing = {.watchdog_us = 1000, .fcoe_on = 0, .link_rate = 0x80, .fcoe_class = 0, .class_count = 1};
  EXPECT_EQ(lan10g_dmac_update_tcs(&hw_), LAN10G_SUCCESS);
  const Lines all = Accesses();
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(Lines(all.begin(), all.begin() + 2), (Lines{Read(LAN10G_DMACR), Write(LAN10G_DMACR, 0x1F)}));
  EXPECT_EQ(Lines(all.end() - 2, all.end()), (Lines{Read(LAN10G_DMACR), Write(LAN10G_DMACR, 0x8000'001F)}));
  EXPECT_EQ(Value(LAN10G_DMCTH(0)), 19u);
}

// The thermal operations it inherits serve the tessal MAC only.
TEST_F(Orvik, InheritedThermalOperationsAreNotItsOwn) {
  UseChip(kOrvik);
  UseTestPhy();
  Mac().Set(LAN10G_STATUS, 0);
  hw_.mac.external_thermal_sensor = 1;
  EXPECT_EQ(lan10g_get_thermal_sensor_data(&hw_), LAN10G_NOT_IMPLEMENTED);
  EXPECT_EQ(lan10g_init_thermal_sensor_thresh(&hw_), LAN10G_NOT_IMPLEMENTED);
  EXPECT_TRUE(Mac().log.empty());
}

}  // namespace
}  // namespace lan10g_test
