// The MAC, PHY and link half of the early 10-gigabit shared code through its
// header, on a small register file with the EEPROM on its lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/lan10x_fixture.h"
#include "support/quilmet_run.h"

namespace lan10x_test {
namespace {

using Lan10x = Lan10xTest;
using Values = std::vector<std::uint64_t>;

TEST_F(Lan10x, HashTypesTakeTheirBitsOfBytesFourAndFive) {
  const std::uint8_t address[6] = {0x01, 0x00, 0x5E, 0x00, 0x01, 0x02};
  const std::uint8_t high[6] = {0x01, 0x00, 0x5E, 0x00, 0xF0, 0xFF};
  struct Case {
    std::uint32_t type;
    std::uint32_t hash;
    std::uint32_t high_hash;
  };
  const Case cases[] = {
      {0, 0x020, 0xFFF}, {1, 0x040, 0xFFE}, {2, 0x080, 0xFFC}, {3, 0x201, 0xFF0}, {4, 0, 0},
  };
  for (const Case& c : cases) {
    hw_.mc_filter_type = c.type;
    EXPECT_EQ(lan10x_hash_mc_addr(&hw_, address), c.hash) << "type " << c.type;
    EXPECT_EQ(lan10x_hash_mc_addr(&hw_, high), c.high_hash) << "type " << c.type;
  }
  EXPECT_TRUE(Traced("MC filter type param set incorrectly"));
}

TEST_F(Lan10x, ThreeMulticastAddressesFillRarOneAndTwoAndHashTheThird) {
  // Entries two bytes apart, as a caller's records with padding.
  const std::uint8_t list[3 * 8] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01, 0xEE, 0xEE,  //
                                    0x01, 0x00, 0x5E, 0x00, 0x00, 0x02, 0xEE, 0xEE,  //
                                    0x01, 0x00, 0x5E, 0x00, 0x01, 0x02, 0xEE, 0xEE};
  registers_.Set(LAN10X_MTA + 4 * 5, 0xFFFF);  // stale: cleared first
  hw_.mc_filter_type = 3;
  lan10x_mc_addr_list_update(&hw_, list, 3, 2);
  EXPECT_EQ(hw_.num_mc_addrs, 3u);
  EXPECT_EQ(Value(LAN10X_RAL0 + 8), 0x005E0001u);
  EXPECT_EQ(Value(LAN10X_RAL0 + 12), 0x80000100u);
  EXPECT_EQ(Value(LAN10X_RAL0 + 16), 0x005E0001u);
  EXPECT_EQ(Value(LAN10X_RAL0 + 20), 0x80000200u);
  // 0x201: word 16, bit 1.
  for (std::uint32_t i = 0; i < LAN10X_MTA_WORDS; ++i) {
    EXPECT_EQ(Value(LAN10X_MTA + 4 * i), i == 16 ? 2u : 0u) << "MTA " << i;
  }
  EXPECT_TRUE(Traced("MC Update Complete"));
}

TEST_F(Lan10x, FlowControlTypesSetTheirBitsPauseAndWaterMarks) {
  struct Case {
    std::uint32_t type;
    std::uint8_t send_xon;
    std::uint32_t control;
    Values pause;
    std::uint32_t high;
    std::uint32_t low;
  };
  const Case cases[] = {
      {0, 1, 1u << 7, {}, 0, 0},
      {1, 1, 1u << 27, {}, 0, 0},
      {2, 0, 1u << 28, {0x680}, 0x7000, 0x6000},
      {3, 1, (1u << 27) | (1u << 28), {0x680}, 0x80007000, 0x6000},
      {9, 1, 0, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    registers_.Set(LAN10X_CTRL0, (1u << 27) | (1u << 28) | 0x20);
    registers_.Set(LAN10X_FCRTH, 0x1111);
    registers_.Set(LAN10X_FCRTL, 0x1111);
    registers_.log.clear();
    hw_.fc_type = c.type;
    hw_.fc_send_xon = c.send_xon;
    hw_.fc_pause_time = 0x680;
    hw_.fc_high_water = 0x7000;
    hw_.fc_low_water = 0x6000;
    EXPECT_TRUE(lan10x_setup_fc(&hw_));
    EXPECT_EQ(Value(LAN10X_CTRL0), c.control | 0x20);
    EXPECT_EQ(Writes(LAN10X_PAP), c.pause);
    EXPECT_EQ(Value(LAN10X_FCRTH), c.high);
    EXPECT_EQ(Value(LAN10X_FCRTL), c.low);
  }
}

TEST_F(Lan10x, BusInformationComesFromTheStatusBits) {
  struct Case {
    std::uint32_t status;
    std::uint32_t type, speed, width;
  };
  const Case cases[] = {
      {0, 1, 1, 1},
      {1u << 11, 1, 2, 1},
      {1u << 12, 1, 1, 2},
      {1u << 13, 2, 2, 1},
      {(1u << 13) | (1u << 14), 2, 3, 1},
      {(1u << 13) | (2u << 14), 2, 4, 1},
      {(1u << 13) | (3u << 14) | (1u << 12), 2, 5, 2},
  };
  for (const Case& c : cases) {
    registers_.Set(LAN10X_STATUS, c.status);
    lan10x_get_bus_info(&hw_);
    EXPECT_EQ(hw_.bus_type, c.type) << std::hex << c.status;
    EXPECT_EQ(hw_.bus_speed, c.speed) << std::hex << c.status;
    EXPECT_EQ(hw_.bus_width, c.width) << std::hex << c.status;
  }
}

TEST_F(Lan10x, LinkThatNeverAlignsCostsEightPassesOfEightChecks) {
  registers_.Set(LAN10X_STATUS, LAN10X_STATUS_LINK_UP);  // up, never aligned
  hw_.link_up = 1;
  const std::uint64_t start = Microseconds();
  lan10x_check_for_link(&hw_);
  EXPECT_EQ(hw_.link_up, 0);
  EXPECT_EQ(Writes(LAN10X_CTRL0).size(), 8u);
  EXPECT_GE(Microseconds() - start, 64u * 13u);
  EXPECT_LT(Microseconds() - start, 64u * 13u + 50u);
  EXPECT_TRUE(Traced("XPCSS Not Aligned while Status:LU is set."));

  registers_.Set(LAN10X_XPCSS, LAN10X_XPCSS_ALIGNED);
  registers_.log.clear();
  lan10x_check_for_link(&hw_);
  EXPECT_EQ(hw_.link_up, 1);
  EXPECT_TRUE(Writes(LAN10X_CTRL0).empty());
}

TEST_F(Lan10x, LoopbackModes) {
  registers_.Set(LAN10X_CTRL0, 0x1000);
  registers_.log.clear();
  EXPECT_FALSE(lan10x_set_loopback_mode(&hw_, lan10x_lbm_invalid));
  EXPECT_FALSE(lan10x_set_loopback_mode(&hw_, 7));
  EXPECT_EQ(WritesOutside(0xFFFFFFFF), 0u);
  EXPECT_TRUE(Traced("Invalid loopback mode 0x7 specified."));

  EXPECT_TRUE(lan10x_set_loopback_mode(&hw_, lan10x_lbm_mac));
  EXPECT_EQ(Value(LAN10X_CTRL0), 0x1000u | LAN10X_CTRL0_MAC_LOOPBACK);
  EXPECT_EQ(Value(LAN10X_MAC_LOOPBACK), 1u << 10);
  EXPECT_TRUE(lan10x_set_loopback_mode(&hw_, lan10x_lbm_none));
  EXPECT_EQ(Value(LAN10X_CTRL0), 0x1000u);
}

TEST_F(Lan10x, LedAndVlanFilterAndRar) {
  lan10x_led_off(&hw_);
  EXPECT_EQ(Value(LAN10X_CTRL0), LAN10X_CTRL0_LED_OFF);
  lan10x_led_on(&hw_);
  EXPECT_EQ(Value(LAN10X_CTRL0), 0u);

  lan10x_write_vfta(&hw_, 127, 0xCAFE);
  EXPECT_EQ(Value(LAN10X_VFTA + 4 * 127), 0xCAFEu);
  registers_.log.clear();
  lan10x_write_vfta(&hw_, 128, 0xCAFE);  // past the table: the transmit control follows it
  EXPECT_TRUE(registers_.log.empty());
  lan10x_clear_vfta(&hw_);
  EXPECT_EQ(Value(LAN10X_VFTA + 4 * 127), 0u);

  const std::uint8_t address[6] = {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  lan10x_rar_set(&hw_, address, 2);
  EXPECT_EQ(Value(LAN10X_RAL0 + 16), 0xCCBBAA00u);
  EXPECT_EQ(Value(LAN10X_RAL0 + 20), 0x8000EEDDu);
}

TEST_F(Lan10x, MacAddressValidity) {
  const std::uint8_t multicast[6] = {0x01, 0, 0, 0, 0, 1};
  const std::uint8_t zeros[6] = {};
  const std::uint8_t good[6] = {0x02, 0, 0, 0, 0, 0};
  EXPECT_FALSE(mac_addr_valid(multicast));
  EXPECT_FALSE(mac_addr_valid(zeros));
  EXPECT_TRUE(mac_addr_valid(good));
  EXPECT_TRUE(Traced("MAC address is multicast"));
  EXPECT_TRUE(Traced("MAC address is all zeros"));
}

// MDIO: an address cycle, then the read or write; a command whose busy bit
// never clears still answers the data, after ten waits each, and is noted.
TEST_F(Lan10x, MdioCommandsAndACommandThatNeverEnds) {
  registers_.Set(LAN10X_MDIO_DATA, 0xBEEF0000);
  EXPECT_EQ(lan10x_read_phy_reg(&hw_, 0x803A, 0, 1), 0xBEEF);
  EXPECT_EQ(Writes(LAN10X_MDIO_CMD), (Values{0x4001803A, 0x4801803A}));
  EXPECT_EQ(hw_.mdio_timed_out, 0);

  registers_.log.clear();
  lan10x_write_phy_reg(&hw_, 0x0005, 2, 3, 0x1234);
  EXPECT_EQ(Writes(LAN10X_MDIO_DATA), (Values{0x1234}));
  EXPECT_EQ(Writes(LAN10X_MDIO_CMD), (Values{0x40430005, 0x44430005}));

  registers_.OnRead(LAN10X_MDIO_CMD, [](sim::RegisterFile& file, std::uint32_t offset) {
    file.SetBits(offset, LAN10X_MDIO_BUSY);  // busy stays set
  });
  registers_.Set(LAN10X_MDIO_DATA, 0xBEEF0000);
  const std::uint64_t start = Microseconds();
  EXPECT_EQ(lan10x_read_phy_reg(&hw_, 1, 0, 1), 0xBEEF);
  EXPECT_GE(Microseconds() - start, 200u);  // two waits of ten 10 us steps
  EXPECT_LT(Microseconds() - start, 210u);
  EXPECT_EQ(hw_.mdio_timed_out, 1);
}

TEST_F(Lan10x, OpticsFromTheDeviceIdAndTheXpakVendor) {
  std::vector<std::uint16_t> vendor(5, 0);
  registers_.OnWrite(LAN10X_MDIO_CMD, [&vendor](sim::RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    (void)offset;
    const std::uint32_t reg = written & 0xFFFF;
    if ((written & 0x08000000) && reg >= 0x803A && reg <= 0x803E) {
      file.Set(LAN10X_MDIO_DATA, std::uint64_t{vendor[reg - 0x803A]} << 16);
    }
  });
  struct Case {
    std::uint16_t device_id;
    const char* vendor;
    std::uint32_t phy;
  };
  const Case cases[] = {
      {LAN10X_DEV_ID_OPTICS_A, "", lan10x_phy_morvit_b},
      {LAN10X_DEV_ID_OPTICS_B, "ARVAN", lan10x_phy_morvit_a},
      {LAN10X_DEV_ID_OPTICS_B, "ARVAM", lan10x_phy_g6005},
      {LAN10X_DEV_ID_OPTICS_C, "", lan10x_phy_g6104},
      {0x1234, "ARVAN", lan10x_phy_unknown},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < 5; ++i) vendor[i] = c.vendor[0] ? static_cast<std::uint8_t>(c.vendor[i]) : 0;
    hw_.device_id = c.device_id;
    EXPECT_EQ(lan10x_identify_phy(&hw_), c.phy) << std::hex << c.device_id << " " << c.vendor;
  }
}

// The sample boards' EEPROMs name their optics by the device IDs the module
// claims, and the shared code knows them by those.
TEST_F(Lan10x, SampleImagesNameTheirOptics) {
  struct Case {
    const char* image;
    std::uint32_t phy;
  };
  const Case cases[] = {
      {"optics_a.bin", lan10x_phy_morvit_b},
      {"optics_b_other.bin", lan10x_phy_g6005},  // vendor registers read 0 here
      {"optics_c.bin", lan10x_phy_g6104},
  };
  for (const Case& c : cases) {
    std::ifstream file(test::TestDataPath(std::string("../machines/xge10/") + c.image), std::ios::binary);
    Words image(LAN10X_EEPROM_WORDS);
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(image.data()), 2 * LAN10X_EEPROM_WORDS)) << c.image;
    UseEeprom(image);
    hw_.eeprom_shadow[10] = 0;
    hw_.device_id = lan10x_get_ee_device_id(&hw_);
    EXPECT_EQ(lan10x_identify_phy(&hw_), c.phy) << c.image;
  }
}

TEST_F(Lan10x, BadLinkCountsOnlyForMorvitBOptics) {
  registers_.Set(LAN10X_LFC, 300);
  EXPECT_FALSE(lan10x_check_for_bad_link(&hw_));  // other optics: nothing read
  hw_.phy_type = lan10x_phy_morvit_b;
  registers_.Set(LAN10X_LFC, 250);
  registers_.Set(LAN10X_RFC, 10);
  EXPECT_FALSE(lan10x_check_for_bad_link(&hw_));
  registers_.Set(LAN10X_RFC, 261);
  EXPECT_TRUE(lan10x_check_for_bad_link(&hw_));
  EXPECT_TRUE(Traced("BAD LINK! too many LFC/RFC since last check"));
  // A count that fell (the counters clear when read) is no burst.
  registers_.Set(LAN10X_RFC, 5);
  EXPECT_FALSE(lan10x_check_for_bad_link(&hw_));
}

TEST_F(Lan10x, AdapterStopResetsOnceAndMasksInterrupts) {
  hw_.adapter_stopped = 0;
  registers_.Set(LAN10X_RCTL, 0x3);
  registers_.Set(LAN10X_TCTL, 0x3);
  EXPECT_EQ(lan10x_adapter_stop(&hw_), LAN10X_CTRL0_RESET);  // the register file keeps the bit
  EXPECT_EQ(Value(LAN10X_RCTL), 1u);
  EXPECT_EQ(Value(LAN10X_TCTL), 1u);
  EXPECT_EQ(Writes(LAN10X_IMS), (Values{0xFFFFFFFF, 0xFFFFFFFF}));
  EXPECT_EQ(Writes(LAN10X_CTRL0), (Values{LAN10X_CTRL0_RESET_VALUE}));
  registers_.log.clear();
  EXPECT_EQ(lan10x_adapter_stop(&hw_), 0u);
  EXPECT_TRUE(registers_.log.empty());
  EXPECT_TRUE(Traced("Exiting because the adapter is already stopped!!!"));
}

TEST_F(Lan10x, CountersAreReadInOrderOnlyWhileRunning) {
  lan10x_clear_hw_cntrs(&hw_);
  EXPECT_TRUE(registers_.log.empty());
  hw_.adapter_stopped = 0;
  lan10x_clear_hw_cntrs(&hw_);
  std::vector<std::uint32_t> read;
  for (const sim::RegisterAccess& access : registers_.log) read.push_back(access.offset);
  ASSERT_EQ(read.size(), 19u + 7u + 19u + 1u + 14u);
  EXPECT_EQ(read[0], 0x2000u);
  EXPECT_EQ(read[18], 0x2048u);
  EXPECT_EQ(read[19], 0x2050u);
  EXPECT_EQ(read[25], 0x2080u);
  EXPECT_EQ(read[45], 0x2150u);
  EXPECT_EQ(read[46], 0x2170u);
  EXPECT_EQ(read.back(), 0x21D8u);
}

TEST_F(Lan10x, InitHwProgramsAddressesFiltersAndFlowControl) {
  registers_.Set(LAN10X_XPCSS, LAN10X_XPCSS_ALIGNED);
  registers_.Set(LAN10X_STATUS, LAN10X_STATUS_LINK_UP | LAN10X_STATUS_PCIX);
  registers_.Set(LAN10X_RAL0 + 8, 0x1234);
  registers_.Set(LAN10X_MTA, 0xFF);
  hw_.fc_type = lan10x_fc_full;
  ASSERT_TRUE(lan10x_init_hw(&hw_));
  EXPECT_EQ(Writes(LAN10X_CTRL1), (Values{LAN10X_CTRL1_EE_RELOAD}));
  EXPECT_EQ(hw_.device_id, LAN10X_DEV_ID_OPTICS_A);
  EXPECT_EQ(hw_.phy_type, lan10x_phy_morvit_b);
  const std::uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(0, std::memcmp(hw_.mac_addr, mac, 6));
  EXPECT_TRUE(Writes(LAN10X_RAL0).empty());  // the permanent address stays in RAR 0
  EXPECT_EQ(Value(LAN10X_RAL0 + 8), 0u);
  EXPECT_EQ(Value(LAN10X_MTA), 0u);
  EXPECT_EQ(hw_.adapter_stopped, 0);
  EXPECT_EQ(hw_.bus_type, 2u);
  EXPECT_EQ(hw_.link_up, 1);
  EXPECT_EQ(Value(LAN10X_CTRL0) & ((1u << 27) | (1u << 28)), (1u << 27) | (1u << 28));
}

TEST_F(Lan10x, ASetAddressOverridesRarZero) {
  const std::uint8_t set[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  std::memcpy(hw_.mac_addr, set, 6);
  registers_.Set(LAN10X_RAL0 + 16, 0x1234);
  lan10x_init_rx_addrs(&hw_);
  EXPECT_EQ(Value(LAN10X_RAL0), 0xCCBBAA02u);
  EXPECT_EQ(Value(LAN10X_RAL0 + 4), 0x8000EEDDu);
  EXPECT_EQ(Value(LAN10X_RAL0 + 16), 0u);
  EXPECT_EQ(0, std::memcmp(hw_.mac_addr, set, 6));
  EXPECT_TRUE(eeprom_->log.empty());  // the EEPROM is not consulted
}

TEST_F(Lan10x, InitHwStopsAtABadImageBeforeAnyFilter) {
  Words image = GoodImage();
  image[63] ^= 1;
  UseEeprom(image);
  registers_.Set(LAN10X_MTA, 0xFF);
  EXPECT_FALSE(lan10x_init_hw(&hw_));
  EXPECT_EQ(Value(LAN10X_MTA), 0xFFu);
  EXPECT_TRUE(Writes(LAN10X_RAL0 + 8).empty());
  EXPECT_EQ(hw_.adapter_stopped, 1);
}

}  // namespace
}  // namespace lan10x_test
