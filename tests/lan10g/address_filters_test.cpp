// The receive filters: receive-address entries with their pool bits,
// secondary unicast addresses and overflow promiscuous mode, the multicast
// hash table, the unicast hash table, the VLAN filter and pool filter, and
// anti-spoofing, on a register file that holds the filter tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lan10g_fixture.h"
#include "shared/lan10g/lan10g_common.h"

namespace lan10g_test {
namespace {

using Lines = std::vector<std::string>;
using Address = std::array<std::uint8_t, 6>;
using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

constexpr Address kStation = {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D};
constexpr Address kOtherAddress = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr Address kNew = {0x02, 0x99, 0x88, 0x77, 0x66, 0x55};

// Every filter table as registers, so read-modify-writes see earlier writes.
const std::vector<sim::Register>& FilterRegisters() {
  static const std::vector<sim::Register> table = [] {
    std::vector<sim::Register> registers;
    const auto add = [&](const char* name, std::uint32_t offset) {
      registers.push_back({.name = name, .offset = offset, .width = 4});
    };
    for (std::uint32_t i = 0; i < 128; ++i) {
      add("receive address low", LAN10G_RAL(i));
      add("receive address high", LAN10G_RAH(i));
      add("receive address pools 0-31", LAN10G_MPSAR_LO(i));
      add("receive address pools 32-63", LAN10G_MPSAR_HI(i));
      add("multicast table", LAN10G_MTA(i));
      add("unicast hash table", LAN10G_UTA(i));
      add("VLAN filter table", LAN10G_VFTA(i));
    }
    for (std::uint32_t i = 0; i < LAN10G_VLVF_ENTRIES; ++i) {
      add("VLAN pool filter", LAN10G_VLVF(i));
      add("VLAN pool filter pools 0-31", LAN10G_VLVB_LO(i));
      add("VLAN pool filter pools 32-63", LAN10G_VLVB_HI(i));
    }
    for (std::uint32_t j = 0; j < LAN10G_PFVFSPOOF_REGS; ++j) add("anti-spoofing", LAN10G_PFVFSPOOF(j));
    add("multicast control", LAN10G_MCSTCTRL);
    add("filter control", LAN10G_FCTRL);
    add("virtualisation control", LAN10G_VT_CTL);
    return registers;
  }();
  return table;
}

// An address list entry as the tests' lists hold it: the address, then its pool.
struct ListEntry {
  Address addr;
  std::uint8_t pool;
};
static_assert(sizeof(ListEntry) == 7);

std::uint8_t* NextEntry(lan10g_hw*, std::uint8_t** position, std::uint32_t* pool) {
  std::uint8_t* addr = *position;
  *pool = addr[6];
  *position += sizeof(ListEntry);
  return addr;
}

std::uint8_t* Bytes(std::vector<ListEntry>& list) { return reinterpret_cast<std::uint8_t*>(list.data()); }

class Lan10gAddressFilters : public Lan10gAdapterTest {
 protected:
  Lan10gAddressFilters() : filters_(machine_.clock, 0x20000, FilterRegisters()) {
    State().window = test::RegisterWindow(filters_);
    hw_.mac.type = lan10g_mac_velnik;
    hw_.mac.rar_count = 128;
    hw_.mac.rar_highest_used = 1;
    hw_.mac.mc_table_size = LAN10G_MC_TABLE_WORDS;
    hw_.mac.vlan_table_size = LAN10G_VLAN_TABLE_WORDS;
    // The slots the operations reach one another through, as the later
    // generations fill them.
    lan10g_init_filter_ops_generic(&hw_);
    hw_.mac.ops.set_rar = lan10g_set_rar_generic;
    hw_.mac.ops.clear_rar = lan10g_clear_rar_generic;
  }

  void Forget() {
    filters_.log.clear();
    ClearTrace();
  }
  Writes Written() const {
    Writes writes;
    for (const sim::RegisterAccess& access : filters_.log) {
      if (access.write) writes.emplace_back(access.offset, static_cast<std::uint32_t>(access.value));
    }
    return writes;
  }
  // An entry as software set it: address, valid bit and pools.
  void Entry(std::uint32_t i, const Address& addr, std::uint32_t pools_low = 0, std::uint32_t pools_high = 0) {
    filters_.Set(LAN10G_RAL(i), addr[0] | addr[1] << 8 | addr[2] << 16 | static_cast<std::uint32_t>(addr[3]) << 24);
    filters_.Set(LAN10G_RAH(i), LAN10G_RAH_AV | addr[4] | addr[5] << 8);
    filters_.Set(LAN10G_MPSAR_LO(i), pools_low);
    filters_.Set(LAN10G_MPSAR_HI(i), pools_high);
  }
  std::uint32_t Value(std::uint32_t offset) const { return static_cast<std::uint32_t>(filters_.Value(offset)); }

  sim::RegisterFile filters_;
};

// Every generation gets the address and multicast lists; those after the
// first also the generic pool, VLAN, unicast hash and anti-spoofing
// operations (the first's own join with its code; it has no pool filter).
TEST_F(Lan10gAddressFilters, GenerationsCarryTheGenericFilters) {
  for (const auto& [device_id, later] : {std::pair{0x5100, false}, {0x5200, true}, {0x5402, true}, {0x5601, true}}) {
    SCOPED_TRACE(testing::Message() << std::hex << device_id);
    NewContext(static_cast<std::uint16_t>(device_id));
    ASSERT_EQ(lan10g_init_shared_code(&hw_), LAN10G_SUCCESS);
    const lan10g_mac_ops& ops = hw_.mac.ops;
    EXPECT_EQ(ops.set_rar, lan10g_set_rar_generic);
    EXPECT_EQ(ops.clear_rar, lan10g_clear_rar_generic);
    EXPECT_EQ(ops.init_rx_addrs, lan10g_init_rx_addrs_generic);
    EXPECT_EQ(ops.update_uc_addr_list, lan10g_update_uc_addr_list_generic);
    EXPECT_EQ(ops.update_mc_addr_list, lan10g_update_mc_addr_list_generic);
    EXPECT_EQ(ops.enable_mc, lan10g_enable_mc_generic);
    EXPECT_EQ(ops.disable_mc, lan10g_disable_mc_generic);
    EXPECT_EQ(ops.set_vmdq == lan10g_set_vmdq_generic, later);
    EXPECT_EQ(ops.set_vmdq_san_mac == lan10g_set_vmdq_san_mac_generic, later);
    EXPECT_EQ(ops.clear_vmdq == lan10g_clear_vmdq_generic, later);
    EXPECT_EQ(ops.insert_mac_addr == lan10g_insert_mac_addr_generic, later);
    EXPECT_EQ(ops.set_vfta == lan10g_set_vfta_generic, later);
    EXPECT_EQ(ops.set_vlvf == lan10g_set_vlvf_generic, later);
    EXPECT_EQ(ops.set_vlvf == nullptr, !later);
    EXPECT_EQ(ops.clear_vfta == lan10g_clear_vfta_generic, later);
    EXPECT_EQ(ops.init_uta_tables == lan10g_init_uta_tables_generic, later);
    EXPECT_EQ(ops.set_mac_anti_spoofing == lan10g_set_mac_anti_spoofing_generic, later);
    EXPECT_EQ(ops.set_vlan_anti_spoofing == lan10g_set_vlan_anti_spoofing_generic, later);
  }
}

TEST_F(Lan10gAddressFilters, AddressCheckRefusesMulticastBroadcastAndZero) {
  struct Case {
    Address addr;
    std::int32_t status;
    Lines trace;
  };
  const Case cases[] = {
      {kStation, LAN10G_SUCCESS, {}},
      {{0x01, 0x00, 0x5E, 0x00, 0x01, 0x81},
       LAN10G_ERR_INVALID_MAC_ADDR,
       {"00000040 lan10g_validate_mac_addr: MAC address is multicast\n"}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       LAN10G_ERR_INVALID_MAC_ADDR,
       {"00000040 lan10g_validate_mac_addr: MAC address is multicast\n"}},
      {{}, LAN10G_ERR_INVALID_MAC_ADDR, {"00000040 lan10g_validate_mac_addr: MAC address is all zeros\n"}},
  };
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  for (const Case& c : cases) {
    ClearTrace();
    EXPECT_EQ(lan10g_validate_mac_addr(c.addr.data()), c.status);
    EXPECT_EQ(Trace(), c.trace);
  }
}

// Pool bits first, then low and high; the high word's other fields stay.
TEST_F(Lan10gAddressFilters, SetRarWritesEitherBankAndKeepsTheHighFields) {
  struct Case {
    std::uint32_t index;
    std::uint32_t pool;
    std::uint32_t enable;
    std::uint32_t low_at;
    std::uint32_t high_at;
    std::uint32_t pool_at;
    std::uint32_t pool_bits;
    std::uint32_t high;
  };
  const Case cases[] = {
      {0, 0, LAN10G_RAH_AV, 0x05400, 0x05404, 0x0A600, 0x1, 0xD5AA5D4C},
      {15, 31, LAN10G_RAH_AV, 0x05478, 0x0547C, 0x0A678, 0x80000000, 0xD5AA5D4C},
      {16, 32, 1, 0x0A280, 0x0A284, 0x0A684, 0x1, 0xD5AA5D4C},
      {127, 63, 0, 0x0A5F8, 0x0A5FC, 0x0A9FC, 0x80000000, 0x55AA5D4C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    filters_.Set(c.high_at, 0xD5AA1234);  // other fields set, an old address and the valid bit
    Forget();
    Address addr = kStation;
    EXPECT_EQ(lan10g_set_rar_generic(&hw_, c.index, addr.data(), c.pool, c.enable), LAN10G_SUCCESS);
    EXPECT_EQ(Written(), (Writes{{c.pool_at, c.pool_bits}, {c.low_at, 0x3A211B00}, {c.high_at, c.high}}));
  }
}

// Out-of-range entries, pools, VLANs: the status, nothing written, the
// context as it was.
TEST_F(Lan10gAddressFilters, BadIndexPoolOrVlanWritesNothing) {
  struct Case {
    const char* name;
    std::function<std::int32_t(lan10g_hw*)> call;
    std::int32_t status;
    Lines trace;
  };
  Address addr = kNew;
  const Case cases[] = {
      {"set_rar entry 128",
       [&](lan10g_hw* hw) { return lan10g_set_rar_generic(hw, 128, addr.data(), 1, 1); },
       LAN10G_ERR_INVALID_ARGUMENT,
       {"00000040 lan10g_set_rar_generic: RAR index 128 is out of range.\n"}},
      {"clear_rar entry 128",
       [](lan10g_hw* hw) { return lan10g_clear_rar_generic(hw, 128); },
       LAN10G_ERR_INVALID_ARGUMENT,
       {"00000040 lan10g_clear_rar_generic: RAR index 128 is out of range.\n"}},
      {"set_vmdq entry 200",
       [](lan10g_hw* hw) { return lan10g_set_vmdq_generic(hw, 200, 1); },
       LAN10G_ERR_INVALID_ARGUMENT,
       {"00000040 lan10g_set_vmdq_generic: RAR index 200 is out of range.\n"}},
      {"clear_vmdq entry 128",
       [](lan10g_hw* hw) { return lan10g_clear_vmdq_generic(hw, 128, 1); },
       LAN10G_ERR_INVALID_ARGUMENT,
       {"00000040 lan10g_clear_vmdq_generic: RAR index 128 is out of range.\n"}},
      {"set_rar pool 64",
       [&](lan10g_hw* hw) { return lan10g_set_rar_generic(hw, 5, addr.data(), 64, 1); },
       LAN10G_ERR_INVALID_ARGUMENT,
       {}},
      {"set_vmdq pool 64",
       [](lan10g_hw* hw) { return lan10g_set_vmdq_generic(hw, 5, 64); },
       LAN10G_ERR_INVALID_ARGUMENT,
       {}},
      {"set_vmdq pool 0xFFFFFFFF",
       [](lan10g_hw* hw) { return lan10g_set_vmdq_generic(hw, 5, 0xFFFFFFFF); },
       LAN10G_ERR_INVALID_ARGUMENT,
       {}},
      {"clear_vmdq pool 64",
       [](lan10g_hw* hw) { return lan10g_clear_vmdq_generic(hw, 5, 64); },
       LAN10G_ERR_INVALID_ARGUMENT,
       {}},
      {"clear_vmdq pool 0xFFFFFFFE",
       [](lan10g_hw* hw) { return lan10g_clear_vmdq_generic(hw, 5, 0xFFFFFFFE); },
       LAN10G_ERR_INVALID_ARGUMENT,
       {}},
      {"set_vmdq_san_mac pool 64",
       [](lan10g_hw* hw) { return lan10g_set_vmdq_san_mac_generic(hw, 64); },
       LAN10G_ERR_INVALID_ARGUMENT,
       {}},
      {"insert_mac_addr new address, pool 64",
       [&](lan10g_hw* hw) { return lan10g_insert_mac_addr_generic(hw, addr.data(), 64); },
       LAN10G_ERR_INVALID_ARGUMENT,
       {}},
      {"insert_mac_addr known address, pool 100",
       [](lan10g_hw* hw) {
         Address known = kOtherAddress;
         return lan10g_insert_mac_addr_generic(hw, known.data(), 100);
       },
       LAN10G_ERR_INVALID_ARGUMENT,
       {}},
      {"set_vfta VLAN 4096",
       [](lan10g_hw* hw) { return lan10g_set_vfta_generic(hw, 4096, 1, true); },
       LAN10G_ERR_PARAM,
       {}},
      {"set_vfta pool 64",
       [](lan10g_hw* hw) { return lan10g_set_vfta_generic(hw, 100, 64, true); },
       LAN10G_ERR_INVALID_ARGUMENT,
       {}},
      {"set_vlvf VLAN 0xFFFFFFFF",
       [](lan10g_hw* hw) { return lan10g_set_vlvf_generic(hw, 0xFFFFFFFF, 1, true, nullptr); },
       LAN10G_ERR_PARAM,
       {}},
      {"set_vlvf pool 64, off",
       [](lan10g_hw* hw) { return lan10g_set_vlvf_generic(hw, 7, 64, false, nullptr); },
       LAN10G_ERR_INVALID_ARGUMENT,
       {}},
      {"find_vlvf_slot VLAN 4096", [](lan10g_hw* hw) { return lan10g_find_vlvf_slot(hw, 4096); }, LAN10G_ERR_PARAM, {}},
  };
  // Every table holds something the faulty paths would have changed.
  hw_.mac.rar_highest_used = 6;
  Entry(0, kStation, 0x1);
  Entry(5, kOtherAddress, 0x6, 0x1);
  filters_.Set(LAN10G_VT_CTL, LAN10G_VT_CTL_VT_ENABLE);
  filters_.Set(LAN10G_VLVF(1), LAN10G_VLVF_VIEN | 7);
  filters_.Set(LAN10G_VLVB_HI(1), 0x1);
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lan10g_hw before = hw_;
    Forget();
    EXPECT_EQ(c.call(&hw_), c.status);
    EXPECT_EQ(Written(), Writes{});
    EXPECT_EQ(std::memcmp(&before, &hw_, sizeof hw_), 0);
    EXPECT_EQ(Trace(), c.trace);
  }
}

// Clearing a pool: the entry goes with its last pool, but entry 0 keeps
// the station's address.
TEST_F(Lan10gAddressFilters, LastPoolClearedClearsTheEntryButNotEntryZero) {
  struct Case {
    const char* name;
    std::uint32_t entry;
    std::uint32_t low;  // pool bits before
    std::uint32_t high;
    std::uint32_t pool;
    Writes writes;
  };
  const Case cases[] = {
      {"entry 5, one of two pools", 5, 0x8, 0x100, 3, {{LAN10G_MPSAR_LO(5), 0}}},
      {"entry 5, last pool",
       5,
       0,
       0x100,
       40,
       {{LAN10G_MPSAR_HI(5), 0}, {LAN10G_RAL(5), 0}, {LAN10G_RAH(5), 0x00AA0000}}},
      {"entry 5, every pool: only registers not 0",
       5,
       0x8,
       0,
       LAN10G_CLEAR_VMDQ_ALL,
       {{LAN10G_MPSAR_LO(5), 0}, {LAN10G_RAL(5), 0}, {LAN10G_RAH(5), 0x00AA0000}}},
      {"entry 5, no pools", 5, 0, 0, 3, {}},
      {"entry 0, last pool", 0, 0x1, 0, 0, {{LAN10G_MPSAR_LO(0), 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entry(c.entry, kOtherAddress, c.low, c.high);
    filters_.SetBits(LAN10G_RAH(c.entry), 0x00AA0000);
    Forget();
    EXPECT_EQ(lan10g_clear_vmdq_generic(&hw_, c.entry, c.pool), LAN10G_SUCCESS);
    EXPECT_EQ(Written(), c.writes);
  }
}

TEST_F(Lan10gAddressFilters, PoolBitsOfAnEntryAndOfTheStorageAddress) {
  EXPECT_EQ(lan10g_set_vmdq_generic(&hw_, 9, 5), LAN10G_SUCCESS);
  EXPECT_EQ(lan10g_set_vmdq_generic(&hw_, 9, 33), LAN10G_SUCCESS);
  EXPECT_EQ(lan10g_set_vmdq_generic(&hw_, 9, 6), LAN10G_SUCCESS);
  EXPECT_EQ(Value(LAN10G_MPSAR_LO(9)), 0x60u);
  EXPECT_EQ(Value(LAN10G_MPSAR_HI(9)), 0x2u);

  // The storage address's entry gets the one pool alone.
  hw_.mac.san_rar_index = 127;
  for (const auto& [pool, low, high] : {std::tuple{4u, 0x10u, 0u}, std::tuple{63u, 0u, 0x80000000u}}) {
    Forget();
    EXPECT_EQ(lan10g_set_vmdq_san_mac_generic(&hw_, pool), LAN10G_SUCCESS);
    EXPECT_EQ(Written(), (Writes{{LAN10G_MPSAR_LO(127), low}, {LAN10G_MPSAR_HI(127), high}}));
  }
}

std::int32_t StationFromDevice(lan10g_hw* hw, std::uint8_t* addr) {
  (void)hw;
  std::memcpy(addr, kStation.data(), 6);
  return LAN10G_SUCCESS;
}

// Entry 0 takes the caller's address or keeps the device's; every other
// entry, the multicast table and the unicast hash table are cleared.
TEST_F(Lan10gAddressFilters, InitRxAddrsSetsEntryZeroAndClearsTheRest) {
  struct Case {
    const char* name;
    Address current;
    Lines trace;
    Writes entry_zero;
  };
  const Case cases[] = {
      {"caller's address",
       kOtherAddress,
       {"00000040 lan10g_init_rx_addrs_generic: Overriding MAC Address in RAR[0]\n",
        "00000040 lan10g_init_rx_addrs_generic:  New MAC Addr =02 11 22 ",
        "00000040 lan10g_init_rx_addrs_generic: 33 44 55\n"},
       {{LAN10G_MPSAR_LO(0), 0x1}, {LAN10G_RAL(0), 0x33221102}, {LAN10G_RAH(0), 0x80005544}, {LAN10G_MPSAR_LO(0), 0}}},
      {"no address",
       {},
       {"00000040 lan10g_validate_mac_addr: MAC address is all zeros\n",
        "00000040 lan10g_init_rx_addrs_generic:  Keeping Current RAR0 Addr =00 1B 21 ",
        "00000040 lan10g_init_rx_addrs_generic: 3A 4C 5D\n"},
       {}},
  };
  hw_.mac.ops.get_mac_addr = StationFromDevice;
  hw_.mac.mc_hash_select = 2;
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memcpy(hw_.mac.current_addr, c.current.data(), 6);
    hw_.addr_filter.uc_overflow_promisc = 3;
    hw_.addr_filter.uc_rar_used = 9;
    hw_.addr_filter.mc_table_used = 4;
    Forget();
    EXPECT_EQ(lan10g_init_rx_addrs_generic(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(Address(std::to_array(hw_.mac.current_addr)), c.current == Address{} ? kStation : c.current);
    EXPECT_EQ(hw_.addr_filter.uc_overflow_promisc, 0u);
    EXPECT_EQ(hw_.addr_filter.uc_rar_used, 1u);
    EXPECT_EQ(hw_.addr_filter.mc_table_used, 0u);

    Writes expected = c.entry_zero;
    for (std::uint32_t i = 1; i < 128; ++i) {
      expected.emplace_back(LAN10G_RAL(i), 0);
      expected.emplace_back(LAN10G_RAH(i), 0);
    }
    expected.emplace_back(LAN10G_MCSTCTRL, 2);
    for (std::uint32_t i = 0; i < 128; ++i) expected.emplace_back(LAN10G_MTA(i), 0);
    for (std::uint32_t i = 0; i < 128; ++i) expected.emplace_back(LAN10G_UTA(i), 0);
    EXPECT_EQ(Written(), expected);

    Lines trace = c.trace;
    trace.push_back("00000040 lan10g_init_rx_addrs_generic: Clearing RAR[1-127]\n");
    trace.push_back("00000040 lan10g_init_rx_addrs_generic:  Clearing MTA\n");
    trace.push_back("00000040 lan10g_init_uta_tables_generic:  Clearing UTA\n");
    EXPECT_EQ(Trace(), trace);
  }
}

// A list longer than the free entries turns unicast promiscuous mode on
// once; a list that fits later turns it off, unless the user had set it.
TEST_F(Lan10gAddressFilters, OverflowPromiscuousOnOnceAndOffLaterUnlessTheUserSetIt) {
  struct Step {
    std::uint32_t count;
    std::uint32_t overflow;
    bool promiscuous;
    const char* change;  // the trace line of a change of mode, if any
  };
  struct Case {
    const char* name;
    bool user;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"by overflow",
       false,
       {{2, 0, false, nullptr},
        {5, 2, true, "Entering address overflow promisc mode"},
        {6, 3, true, nullptr},
        {3, 0, false, "Leaving address overflow promisc mode"},
        {0, 0, false, nullptr}}},
      {"set by the user", true, {{5, 2, true, nullptr}, {1, 0, true, nullptr}}},
  };
  std::vector<ListEntry> list;
  for (std::uint8_t i = 0; i < 6; ++i) list.push_back({{0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(i + 1)}, i});
  hw_.mac.rar_count = 4;  // three secondary entries
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_.addr_filter = {};
    hw_.addr_filter.uc_rar_used = 1;
    hw_.addr_filter.user_promisc = c.user;
    filters_.Set(LAN10G_FCTRL, c.user ? LAN10G_FCTRL_UPE : 0);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.count);
      ClearTrace();
      EXPECT_EQ(lan10g_update_uc_addr_list_generic(&hw_, Bytes(list), step.count, NextEntry), LAN10G_SUCCESS);
      const std::uint32_t placed = std::min(step.count, 3u);
      EXPECT_EQ(hw_.addr_filter.uc_rar_used, placed + 1);
      EXPECT_EQ(hw_.addr_filter.uc_overflow_promisc, step.overflow);
      EXPECT_EQ((Value(LAN10G_FCTRL) & LAN10G_FCTRL_UPE) != 0, step.promiscuous);
      for (std::uint32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(Value(LAN10G_RAH(i)), i <= placed ? LAN10G_RAH_AV | i << 8 : 0u) << i;
        if (i <= placed) {
          EXPECT_EQ(Value(LAN10G_MPSAR_LO(i)), 1u << (i - 1)) << i;
        }
      }
      const std::string change = step.change != nullptr ? step.change : "";
      int changes = 0;
      for (const std::string& line : Trace()) {
        if (line.find("promisc mode") != std::string::npos) {
          ++changes;
          EXPECT_NE(line.find(change), std::string::npos) << line;
        }
      }
      EXPECT_EQ(changes, step.change != nullptr ? 1 : 0);
    }
  }
}

// A context whose entries were never set up counts none in use: the list
// clears nothing beyond the table.
TEST_F(Lan10gAddressFilters, UnsetUpContextClearsNoEntryBeyondTheTable) {
  hw_.mac.rar_count = 16;
  hw_.addr_filter.uc_rar_used = 0;
  std::vector<ListEntry> list = {{kOtherAddress, 2}};
  EXPECT_EQ(lan10g_update_uc_addr_list_generic(&hw_, Bytes(list), 1, NextEntry), LAN10G_SUCCESS);
  EXPECT_EQ(Written(), (Writes{{LAN10G_MPSAR_LO(1), 0x4}, {LAN10G_RAL(1), 0x33221102}, {LAN10G_RAH(1), 0x80005544}}));
  EXPECT_EQ(hw_.addr_filter.uc_rar_used, 2u);
}

// A secondary address whose pool is refused takes no entry.
TEST_F(Lan10gAddressFilters, SecondaryAddressWithARefusedPoolTakesNoEntry) {
  hw_.addr_filter.uc_rar_used = 1;
  std::vector<ListEntry> list = {{kOtherAddress, 64}, {kStation, 9}};
  EXPECT_EQ(lan10g_update_uc_addr_list_generic(&hw_, Bytes(list), 2, NextEntry), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.addr_filter.uc_rar_used, 2u);
  EXPECT_EQ(Value(LAN10G_RAL(1)), 0x3A211B00u);
  EXPECT_EQ(Value(LAN10G_MPSAR_LO(1)), 0x200u);
  EXPECT_EQ(Value(LAN10G_RAH(2)), 0u);
}

TEST_F(Lan10gAddressFilters, MulticastHashByFilterType) {
  struct Case {
    std::uint32_t select;
    Address addr;
    std::uint32_t vector;
  };
  const Case cases[] = {
      {0, {0x01, 0x00, 0x5E, 0x00, 0x01, 0x81}, 0x810},
      {1, {0x01, 0x00, 0x5E, 0x00, 0x01, 0x81}, 0x020},
      {2, {0x01, 0x00, 0x5E, 0x00, 0x01, 0x81}, 0x040},
      {3, {0x01, 0x00, 0x5E, 0x00, 0x01, 0x81}, 0x101},
      {0, {0x01, 0x00, 0x5E, 0x7F, 0xFF, 0xFF}, 0xFFF},
      {3, {0x01, 0x00, 0x5E, 0x7F, 0xAB, 0xCD}, 0xDAB},
      {4, {0x01, 0x00, 0x5E, 0x7F, 0xAB, 0xCD}, 0},
  };
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    hw_.mac.mc_hash_select = c.select;
    ClearTrace();
    EXPECT_EQ(lan10g_mta_vector(&hw_, c.addr.data()), c.vector);
    EXPECT_EQ(Trace(), c.select <= 3 ? Lines{}
                                      : Lines{"00000040 lan10g_mta_vector: MC filter type param set incorrectly\n"});
  }
}

// The list goes into the shadow and the whole table; the filter is turned
// on only when an address was hashed in.
TEST_F(Lan10gAddressFilters, MulticastListWritesTheWholeTable) {
  struct Case {
    const char* name;
    std::uint32_t count;
    bool clear;
    std::uint32_t word_64;  // shadow word 64 after
    std::uint32_t word_3;   // an earlier bit: kept unless cleared
    bool control_written;
  };
  const Case cases[] = {
      {"one address, cleared first", 1, true, 0x10000, 0, true},
      {"one address, added", 1, false, 0x10000, 0x4, true},
      {"no address, cleared first", 0, true, 0, 0, false},
      {"no address, added", 0, false, 0, 0x4, false},
  };
  std::vector<ListEntry> list = {{{0x01, 0x00, 0x5E, 0x00, 0x01, 0x81}, 0}};
  filters_.Set(LAN10G_MCSTCTRL, 0x3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(std::begin(hw_.mac.mc_table_shadow), std::end(hw_.mac.mc_table_shadow), 0u);
    hw_.mac.mc_table_shadow[3] = 0x4;
    Forget();
    EXPECT_EQ(lan10g_update_mc_addr_list_generic(&hw_, Bytes(list), c.count, NextEntry, c.clear), LAN10G_SUCCESS);
    EXPECT_EQ(hw_.mac.mc_table_shadow[64], c.word_64);
    EXPECT_EQ(hw_.mac.mc_table_shadow[3], c.word_3);
    EXPECT_EQ(hw_.addr_filter.mc_addr_count, c.count);
    EXPECT_EQ(hw_.addr_filter.mc_table_used, c.count);
    Writes expected;
    for (std::uint32_t i = 0; i < 128; ++i) expected.emplace_back(LAN10G_MTA(i), hw_.mac.mc_table_shadow[i]);
    if (c.control_written) expected.emplace_back(LAN10G_MCSTCTRL, 0x4);
    EXPECT_EQ(Written(), expected);
  }

  // Enabling and disabling touch the control only while addresses are hashed in.
  for (const std::uint32_t used : {0u, 2u}) {
    hw_.addr_filter.mc_table_used = used;
    hw_.mac.mc_hash_select = 1;
    Forget();
    EXPECT_EQ(lan10g_enable_mc_generic(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(lan10g_disable_mc_generic(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(Written(), used == 0 ? Writes{} : (Writes{{LAN10G_MCSTCTRL, 0x5}, {LAN10G_MCSTCTRL, 0x1}}));
  }
}

// Inserting: a known address gains the pool, an empty entry is reused, the
// high-water mark grows to the table's end, then the table is full.
TEST_F(Lan10gAddressFilters, InsertMacAddrReusesFillsAndRefusesWhenFull) {
  struct Step {
    const char* name;
    Address addr;
    std::uint32_t pool;
    std::int32_t result;
    std::uint32_t highest_used;
    std::function<void()> before;
  };
  const Address a = {0x02, 0, 0, 0, 0, 0xA};
  const Address b = {0x02, 0, 0, 0, 0, 0xB};
  const Address c = {0x02, 0, 0, 0, 0, 0xC};
  const Address d = {0x02, 0, 0, 0, 0, 0xD};
  const Address d_alias = {0x03, 0, 0, 0, 0, 0xD};  // same high word, other low word
  const std::vector<Step> steps = {
      {"new address", a, 2, 1, 2, nullptr},
      {"known address, another pool", a, 5, 1, 2, nullptr},
      {"second new address", b, 0, 2, 3, nullptr},
      {"third new address", c, 0, 3, 4, nullptr},
      {"table full", d, 0, LAN10G_ERR_INVALID_MAC_ADDR, 4, nullptr},
      {"an entry emptied is reused", d, 7, 2, 4, [&] { ASSERT_EQ(lan10g_clear_rar_generic(&hw_, 2), 0); }},
      {"a low word that differs is no match", d_alias, 0, LAN10G_ERR_INVALID_MAC_ADDR, 4, nullptr},
      {"the station's address: pool 0 stays clear", kStation, 1, 0, 4, nullptr},
  };
  hw_.mac.rar_count = 4;
  Entry(0, kStation, 0x1);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.before) step.before();
    Forget();
    Address addr = step.addr;
    EXPECT_EQ(lan10g_insert_mac_addr_generic(&hw_, addr.data(), step.pool), step.result);
    EXPECT_EQ(hw_.mac.rar_highest_used, step.highest_used);
    if (step.result < 0) {
      EXPECT_EQ(Written(), Writes{});
      continue;
    }
    const std::uint32_t entry = static_cast<std::uint32_t>(step.result);
    EXPECT_EQ(Value(LAN10G_RAH(entry)), LAN10G_RAH_AV | addr[4] | std::uint32_t{addr[5]} << 8);
    EXPECT_NE(Value(LAN10G_MPSAR_LO(entry)) & (1u << step.pool), 0u);
  }
  EXPECT_EQ(Value(LAN10G_MPSAR_LO(1)), 0x24u);
  EXPECT_EQ(Value(LAN10G_MPSAR_LO(0)), 0x2u);
}

TEST_F(Lan10gAddressFilters, FindVlvfSlotTakesTheVlansEntryElseTheFirstFree) {
  struct Case {
    const char* name;
    std::uint32_t vlan;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // entry, value
    std::int32_t slot;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> full;
  for (std::uint32_t i = 1; i < 64; ++i) full.emplace_back(i, LAN10G_VLVF_VIEN | (1000 + i));
  const Case cases[] = {
      {"VLAN 0", 0, full, 0},
      {"first free", 7, {{1, LAN10G_VLVF_VIEN | 3}}, 2},
      {"the VLAN's entry after a free one", 7, {{1, LAN10G_VLVF_VIEN | 3}, {9, LAN10G_VLVF_VIEN | 7}}, 9},
      {"only the ID bits compare", 7, {{4, 0x7000 | 7}}, 4},
      {"full", 7, full, LAN10G_ERR_NO_SPACE},
      {"full, the VLAN's entry last", 1063, full, 63},
  };
  HwlSetDebugMask(LAN10G_TRACE_DIAG | LAN10G_TRACE_ENTRY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::uint32_t i = 0; i < 64; ++i) filters_.Set(LAN10G_VLVF(i), 0);
    for (const auto& [entry, value] : c.entries) filters_.Set(LAN10G_VLVF(entry), value);
    Forget();
    EXPECT_EQ(lan10g_find_vlvf_slot(&hw_, c.vlan), c.slot);
    EXPECT_EQ(Trace(), c.slot == LAN10G_ERR_NO_SPACE ? Lines{"00000040 lan10g_find_vlvf_slot: No space in VLVF.\n"}
                                                     : Lines{});
  }
}

// A VLAN's filter bit and its pool filter entry, as pools join and leave it.
TEST_F(Lan10gAddressFilters, VlanFilterBitStaysWhileAnyPoolUsesTheVlan) {
  struct Step {
    const char* name;
    std::uint32_t vlan;
    std::uint32_t pool;
    bool on;
    Writes writes;
  };
  const std::uint32_t vfta = LAN10G_VFTA(3);  // VLAN 100: word 3, bit 4
  const std::vector<Step> steps = {
      {"pool 1 joins", 100, 1, true,
       {{LAN10G_VLVB_LO(1), 0x2}, {LAN10G_VLVF(1), 0x80000064}, {vfta, 0x10}}},
      {"pool 40 joins: the filter bit is set already", 100, 40, true,
       {{LAN10G_VLVB_HI(1), 0x100}, {LAN10G_VLVF(1), 0x80000064}}},
      {"pool 1 leaves while pool 40 stays", 100, 1, false,
       {{LAN10G_VLVB_LO(1), 0}, {LAN10G_VLVF(1), 0x80000064}}},
      {"pool 40 leaves last", 100, 40, false, {{LAN10G_VLVB_HI(1), 0}, {LAN10G_VLVF(1), 0}, {vfta, 0}}},
      {"VLAN 0 has entry 0", 0, 63, true, {{LAN10G_VLVB_HI(0), 0x80000000}, {LAN10G_VLVF(0), 0x80000000},
                                           {LAN10G_VFTA(0), 0x1}}},
  };
  filters_.Set(LAN10G_VT_CTL, LAN10G_VT_CTL_VT_ENABLE);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Forget();
    EXPECT_EQ(lan10g_set_vfta_generic(&hw_, step.vlan, step.pool, step.on), LAN10G_SUCCESS);
    EXPECT_EQ(Written(), step.writes);
  }
}

TEST_F(Lan10gAddressFilters, SetVlvfTellsWhetherTheFilterBitMayGo) {
  filters_.Set(LAN10G_VT_CTL, LAN10G_VT_CTL_VT_ENABLE);
  filters_.Set(LAN10G_VLVF(2), LAN10G_VLVF_VIEN | 9);
  filters_.Set(LAN10G_VLVB_LO(2), 0x3);
  bool changed = true;
  EXPECT_EQ(lan10g_set_vlvf_generic(&hw_, 9, 0, false, &changed), LAN10G_SUCCESS);
  EXPECT_FALSE(changed);  // pool 1 still uses it
  changed = true;
  EXPECT_EQ(lan10g_set_vlvf_generic(&hw_, 9, 1, false, &changed), LAN10G_SUCCESS);
  EXPECT_TRUE(changed);
  EXPECT_EQ(Value(LAN10G_VLVF(2)), 0u);
}

// Without virtualisation only the filter bit changes; with a full pool
// filter the bit is not written either.
TEST_F(Lan10gAddressFilters, PoolFilterOffOrFull) {
  for (std::uint32_t i = 1; i < 64; ++i) filters_.Set(LAN10G_VLVF(i), LAN10G_VLVF_VIEN | (1000 + i));
  Forget();
  EXPECT_EQ(lan10g_set_vfta_generic(&hw_, 4095, 70, true), LAN10G_SUCCESS);  // the pool does not matter then
  EXPECT_EQ(Written(), (Writes{{LAN10G_VFTA(127), 0x80000000}}));

  filters_.Set(LAN10G_VT_CTL, LAN10G_VT_CTL_VT_ENABLE);
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  Forget();
  EXPECT_EQ(lan10g_set_vfta_generic(&hw_, 5, 1, true), LAN10G_ERR_NO_SPACE);
  EXPECT_EQ(Written(), Writes{});
  EXPECT_EQ(Trace(), (Lines{"00000040 lan10g_find_vlvf_slot: No space in VLVF.\n"}));
}

TEST_F(Lan10gAddressFilters, ClearingTheVlanAndUnicastHashTables) {
  hw_.mac.vlan_table_size = 128;
  EXPECT_EQ(lan10g_clear_vfta_generic(&hw_), LAN10G_SUCCESS);
  Writes expected;
  for (std::uint32_t i = 0; i < 128; ++i) expected.emplace_back(LAN10G_VFTA(i), 0);
  for (std::uint32_t i = 0; i < 64; ++i) {
    expected.emplace_back(LAN10G_VLVF(i), 0);
    expected.emplace_back(LAN10G_VLVB_LO(i), 0);
    expected.emplace_back(LAN10G_VLVB_HI(i), 0);
  }
  EXPECT_EQ(Written(), expected);

  HwlSetDebugMask(LAN10G_TRACE_DIAG | LAN10G_TRACE_ENTRY);
  Forget();
  EXPECT_EQ(lan10g_init_uta_tables_generic(&hw_), LAN10G_SUCCESS);
  expected.clear();
  for (std::uint32_t i = 0; i < 128; ++i) expected.emplace_back(LAN10G_UTA(i), 0);
  EXPECT_EQ(Written(), expected);
  EXPECT_EQ(Trace(), (Lines{"00010000 Entering lan10g_init_uta_tables_generic\n",
                            "00000040 lan10g_init_uta_tables_generic:  Clearing UTA\n"}));
}

TEST_F(Lan10gAddressFilters, AntiSpoofingByPool) {
  struct Case {
    const char* name;
    lan10g_mac_type type;
    std::function<void(lan10g_hw*)> call;
    Writes writes;
  };
  auto all = [](std::uint32_t first, std::vector<std::uint32_t> values) {
    Writes writes;
    for (std::uint32_t j = 0; j < values.size(); ++j) writes.emplace_back(LAN10G_PFVFSPOOF(first + j), values[j]);
    return writes;
  };
  const Case cases[] = {
      {"MAC, PF 10", lan10g_mac_velnik,
       [](lan10g_hw* hw) { lan10g_set_mac_anti_spoofing_generic(hw, true, 10); },
       all(0, {0xFF, 0x03, 0, 0, 0, 0, 0, 0})},
      {"MAC, PF 0", lan10g_mac_tessal, [](lan10g_hw* hw) { lan10g_set_mac_anti_spoofing_generic(hw, true, 0); },
       all(0, {0, 0, 0, 0, 0, 0, 0, 0})},
      {"MAC, PF 63", lan10g_mac_orvik, [](lan10g_hw* hw) { lan10g_set_mac_anti_spoofing_generic(hw, true, 63); },
       all(0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
      {"MAC off, PF 63", lan10g_mac_velnik,
       [](lan10g_hw* hw) { lan10g_set_mac_anti_spoofing_generic(hw, false, 63); }, all(0, {0, 0, 0, 0, 0, 0, 0, 0})},
      {"MAC, PF 64", lan10g_mac_velnik, [](lan10g_hw* hw) { lan10g_set_mac_anti_spoofing_generic(hw, true, 64); },
       {}},
      {"MAC, first generation", lan10g_mac_dorran,
       [](lan10g_hw* hw) { lan10g_set_mac_anti_spoofing_generic(hw, true, 10); }, {}},
      {"VLAN on, VF 9", lan10g_mac_velnik,
       [](lan10g_hw* hw) { lan10g_set_vlan_anti_spoofing_generic(hw, true, 9); }, all(1, {0x260F})},
      {"VLAN off, VF 10", lan10g_mac_velnik,
       [](lan10g_hw* hw) { lan10g_set_vlan_anti_spoofing_generic(hw, false, 10); }, all(1, {0x200F})},
      {"VLAN, VF 64", lan10g_mac_velnik, [](lan10g_hw* hw) { lan10g_set_vlan_anti_spoofing_generic(hw, true, 64); },
       {}},
      {"VLAN, first generation", lan10g_mac_dorran,
       [](lan10g_hw* hw) { lan10g_set_vlan_anti_spoofing_generic(hw, true, 9); }, {}},
  };
  HwlSetDebugMask(LAN10G_TRACE_ENTRY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_.mac.type = c.type;
    filters_.Set(LAN10G_PFVFSPOOF(1), 0x240F);  // VF 10 and 13's VLAN bits, MAC bits
    Forget();
    c.call(&hw_);
    EXPECT_EQ(Written(), c.writes);
    EXPECT_EQ(Trace(), Lines{});  // neither prints an entry line
  }
}

}  // namespace
}  // namespace lan10g_test
