// The MAC type from the PCI identity, and what each generation's operation
// set sets up before any slot of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lan10g_fixture.h"
#include "shared/lan10g/lan10g_common.h"

namespace lan10g_test {
namespace {

using Lines = std::vector<std::string>;

class Lan10gSelection : public Lan10gAdapterTest {};

std::int32_t Sentinel(lan10g_hw*) { return 77; }

// Every one of the 65536 IDs: exactly the table's IDs are taken, in the
// numbers each generation has, and the table agrees with what selection does.
TEST_F(Lan10gSelection, ExactlyTheFamilysIdsAreTakenInTheirNumbers) {
  const std::map<int, int> expected = {{1, 12}, {2, 20}, {3, 2}, {4, 5}, {5, 2}, {6, 4}, {7, 2}};
  std::map<int, int> counts;
  for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
    NewContext(static_cast<std::uint16_t>(id));
    const std::int32_t status = lan10g_set_mac_type(&hw_);
    const lan10g_device_id_entry* entry = lan10g_find_device_id(static_cast<std::uint16_t>(id));
    if (entry == nullptr) {
      ASSERT_EQ(status, LAN10G_ERR_DEVICE_NOT_SUPPORTED) << std::hex << id;
      ASSERT_EQ(hw_.mac.type, lan10g_mac_unknown) << std::hex << id;
      continue;
    }
    ASSERT_EQ(status, LAN10G_SUCCESS) << std::hex << id;
    EXPECT_EQ(hw_.mac.type, entry->type) << std::hex << id;
    // The scheme: the type is the ID's second hex digit.
    EXPECT_EQ((id >> 8) & 0xF, static_cast<std::uint32_t>(entry->type)) << std::hex << id;
    ++counts[hw_.mac.type];
  }
  EXPECT_EQ(counts, expected);
  EXPECT_TRUE(registers_.log.empty());
}

TEST_F(Lan10gSelection, HitTracesTheTypeFound) {
  HwlSetDebugMask(LAN10G_TRACE_ENTRY | LAN10G_TRACE_DIAG);
  NewContext(0x5401);
  ASSERT_EQ(lan10g_set_mac_type(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.mac.type, lan10g_mac_tessal);
  EXPECT_EQ(Trace(), (Lines{"00010000 Entering lan10g_set_mac_type\n",
                            "00000040 lan10g_set_mac_type: lan10g_set_mac_type found mac: 4, returns: 0\n"}));
}

struct RefusedCase {
  const char* name;
  std::uint16_t vendor_id;
  std::uint16_t device_id;
  Lines trace;
};

// A refused identity keeps the type the context had and says why.
TEST_F(Lan10gSelection, RefusedIdentityKeepsTheType) {
  const RefusedCase cases[] = {
      {"other vendor", 0x1234, 0x5200, {"00000040 lan10g_set_mac_type: Unsupported vendor id: 1234"}},
      {"unknown device",
       LAN10G_VENDOR_ID,
       0x5214,
       {"00000040 lan10g_set_mac_type: Unsupported device id: 5214",
        "00000040 lan10g_set_mac_type: lan10g_set_mac_type found mac: 6, returns: -11\n"}},
  };
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewContext(c.device_id);
    hw_.vendor_id = c.vendor_id;
    hw_.mac.type = lan10g_mac_orvik;
    ClearTrace();
    EXPECT_EQ(lan10g_set_mac_type(&hw_), LAN10G_ERR_DEVICE_NOT_SUPPORTED);
    EXPECT_EQ(hw_.mac.type, lan10g_mac_orvik);
    EXPECT_EQ(Trace(), c.trace);
  }
}

// A refused device gets no operation set: the tables and every parameter
// stay as the module left them.
TEST_F(Lan10gSelection, RefusedDeviceLeavesTheContextAlone) {
  for (const std::uint16_t vendor : {std::uint16_t{0x1234}, LAN10G_VENDOR_ID}) {
    NewContext(0x5800);
    hw_.vendor_id = vendor;
    hw_.mac.ops.reset_hw = Sentinel;
    hw_.eeprom.ops.update_eeprom_checksum = Sentinel;
    const lan10g_hw before = hw_;
    EXPECT_EQ(lan10g_init_shared_code(&hw_), LAN10G_ERR_DEVICE_NOT_SUPPORTED);
    EXPECT_EQ(std::memcmp(&before, &hw_, sizeof hw_), 0) << std::hex << vendor;
  }
  EXPECT_TRUE(registers_.log.empty());
}

struct GenerationCase {
  std::uint16_t device_id;
  lan10g_mac_type type;
  std::uint16_t msix_word;  // at the generation's MSI-X control word
  std::uint32_t fwsm;
  // What the set leaves.
  std::uint32_t rar_count;
  std::uint32_t rx_buffer_kb;
  std::uint32_t tx_queues;
  std::uint32_t rx_queues;
  std::uint16_t msix_vectors;
  std::uint8_t reduced_platform;
  std::uint32_t rar_highest_used;
  std::uint8_t fw_mng_present;
  std::uint32_t table_sizes;  // multicast and VLAN tables
};

// Each generation's parameters, the emulation platforms of each and the
// virtual functions' single queues.
TEST_F(Lan10gSelection, EachGenerationSetsItsParameters) {
  const GenerationCase cases[] = {
      {0x5100, lan10g_mac_dorran, 63, 0xE, 16, 512, 32, 64, 19, 0, 0, 0, 128},
      {0x510B, lan10g_mac_dorran, 4, 0, 16, 512, 32, 64, 5, 0, 0, 0, 128},
      {0x5200, lan10g_mac_velnik, 0x7FF, 0x2, 128, 512, 128, 128, 64, 0, 1, 1, 128},
      {0x52FF, lan10g_mac_velnik, 9, 0x1, 128, 512, 128, 128, 10, 1, 1, 0, 128},
      {0x5300, lan10g_mac_velnik_vf, 0x3F, 0xE, 0, 0, 1, 1, 0, 1, 0, 0, 0},
      {0x5402, lan10g_mac_tessal, 0xF83F, 0x8, 128, 384, 128, 128, 64, 0, 1, 1, 128},
      {0x54FF, lan10g_mac_tessal, 0, 0, 128, 384, 128, 128, 1, 1, 1, 0, 128},
      {0x5501, lan10g_mac_tessal_vf, 0x3F, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0},
      {0x5601, lan10g_mac_orvik, 15, 0x4, 128, 384, 128, 128, 16, 0, 1, 1, 128},
      {0x56FE, lan10g_mac_orvik, 15, 0, 128, 384, 128, 128, 16, 1, 1, 0, 128},
      {0x56FF, lan10g_mac_orvik, 15, 0, 128, 384, 128, 128, 16, 1, 1, 0, 128},
      {0x5700, lan10g_mac_orvik_vf, 15, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0},
  };
  for (const GenerationCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    NewContext(c.device_id);
    Function().Set(LAN10G_PCI_MSIX_CONTROL_DORRAN, c.type == lan10g_mac_dorran ? c.msix_word : 0, 2);
    Function().Set(LAN10G_PCI_MSIX_CONTROL, c.type == lan10g_mac_dorran ? 0 : c.msix_word, 2);
    registers_.Set(LAN10G_FWSM, c.fwsm);
    ASSERT_EQ(lan10g_init_shared_code(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(hw_.mac.type, c.type);
    EXPECT_EQ(lan10g_get_num_rar_entries(&hw_), c.rar_count);
    EXPECT_EQ(hw_.mac.rx_buffer_kb, c.rx_buffer_kb);
    EXPECT_EQ(lan10g_get_max_tx_queues(&hw_), c.tx_queues);
    EXPECT_EQ(lan10g_get_max_rx_queues(&hw_), c.rx_queues);
    EXPECT_EQ(hw_.mac.msix_vector_count, c.msix_vectors);
    EXPECT_EQ(hw_.mac.reduced_platform, c.reduced_platform);
    EXPECT_EQ(hw_.mac.rar_highest_used, c.rar_highest_used);
    EXPECT_EQ(hw_.mac.fw_mng_present, c.fw_mng_present);
    EXPECT_EQ(hw_.mac.mc_table_size, c.table_sizes);
    EXPECT_EQ(hw_.mac.vlan_table_size, c.table_sizes);
  }
}

struct MsixCase {
  lan10g_mac_type type;
  std::uint16_t word;  // at the word the type reads
  std::uint16_t vectors;
  bool reads;
};

TEST_F(Lan10gSelection, MsixCountIsCutToTheGenerationsMaximum) {
  const MsixCase cases[] = {
      {lan10g_mac_dorran, 63, 19, true},       {lan10g_mac_dorran, 17, 18, true},
      {lan10g_mac_dorran, 18, 19, true},       {lan10g_mac_velnik, 62, 63, true},
      {lan10g_mac_velnik, 63, 64, true},       {lan10g_mac_tessal, 0x07FF, 64, true},
      {lan10g_mac_orvik, 0xF800, 1, true},     {lan10g_mac_velnik_vf, 63, 1, false},
      {lan10g_mac_tessal_vf, 63, 1, false},    {lan10g_mac_orvik_vf, 63, 1, false},
      {lan10g_mac_unknown, 63, 1, false},
  };
  HwlSetDebugMask(LAN10G_TRACE_ENTRY);
  for (const MsixCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.word);
    NewContext();
    hw_.mac.type = c.type;
    Function().Set(LAN10G_PCI_MSIX_CONTROL_DORRAN, c.type == lan10g_mac_dorran ? c.word : 0, 2);
    Function().Set(LAN10G_PCI_MSIX_CONTROL, c.type == lan10g_mac_dorran ? 0 : c.word, 2);
    ClearTrace();
    EXPECT_EQ(lan10g_get_pcie_msix_count_generic(&hw_), c.vectors);
    EXPECT_EQ(Trace(), c.reads ? Lines{"00010000 Entering lan10g_get_pcie_msix_count_generic\n"} : Lines{});
  }
}

}  // namespace
}  // namespace lan10g_test
