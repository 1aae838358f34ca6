// The 10-gigabit module's security engines against the controller model:
// link security from its record (defaults, each field's bits, the
// switch-off), the IPsec tables through the index registers (adds, shared
// addresses, removals, a full address table, clearing, commands that never
// complete), the SA queries and the transmit offload record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_i_polls.h"
#include "adapters/module3/lan10g_i_security.h"
#include "hwl.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr HWL_DEBUG_MASK kTrace = 0x18;

constexpr std::uint32_t kTxSecurityControl = 0x8800;
constexpr std::uint32_t kTxSecurityBuffer = 0x8808;
constexpr std::uint32_t kRxSecurityControl = 0x8D00;
constexpr std::uint32_t kWsfTxCtrl = 0x8A04;
constexpr std::uint32_t kWsfTxSa = 0x8A10;
constexpr std::uint32_t kWsfTxPn0 = 0x8A14;
constexpr std::uint32_t kWsfRxCtrl = 0x8F04;
constexpr std::uint32_t kWsfRxSciHigh = 0x8F0C;
constexpr std::uint32_t kWsfRxSa = 0x8F10;
constexpr std::uint32_t kTxIndex = 0x8900;
constexpr std::uint32_t kRxIndex = 0x8E00;

using sim::lan10g::kIpsecIpTable;
using sim::lan10g::kIpsecKeyTable;
using sim::lan10g::kIpsecSpiTable;
using sim::lan10g::kIpsecTxTable;

// An SA for address 10.0.0.`host` (the last word), with its SPI and mode.
Lan10gIpsecSa Sa(std::uint32_t host, std::uint32_t spi, std::uint32_t mode = 2) {
  Lan10gIpsecSa sa{};
  for (std::uint32_t i = 0; i < 4; ++i) sa.key[i] = 0x10203040u + 0x100 * spi + i;
  sa.salt = 0x5A170000u | spi;
  sa.address[3] = 0x0A000000u | host;
  sa.spi = spi;
  sa.mode = mode;
  return sa;
}
Lan10gIpsecSa Removal(std::uint32_t host, std::uint32_t spi) {
  Lan10gIpsecSa sa = Sa(host, spi);
  sa.remove = 1;
  return sa;
}

class Lan10gOffloads : public Lan10gControllerTest {
 protected:
  void Start(std::uint16_t device_id) {
    Fit(device_id);
    Open(kOwned);  // the records' defaults come with an owned adapter
    HwlSetDebugMask(kTrace);
    (void)TakeTrace();
    nic_->registers.log.clear();
  }
  void TearDown() override {
    HwlSetDebugMask(0);
    gLan10gModulePolls = {};
    Lan10gControllerTest::TearDown();
  }

  Lan10gWiresafeRecord Wiresafe() const {
    Lan10gWiresafeRecord r{};
    std::memcpy(&r, adapter_->WiresafeConfiguration.Data, sizeof(r));
    return r;
  }
  void SetWiresafe(const std::function<void(Lan10gWiresafeRecord&)>& change) {
    Lan10gWiresafeRecord r = Wiresafe();
    change(r);
    std::memcpy(adapter_->WiresafeConfiguration.Data, &r, sizeof(r));
  }

  // The library's SA table becomes `sas` (the rest empty), with the
  // header's settings: transmit and receive enable, clear tables, programmed.
  void SetIpsec(const std::vector<Lan10gIpsecSa>& sas, std::array<std::uint8_t, 4> settings = {1, 1, 0, 0}) {
    std::vector<HwlIpsecSa> table(LAN10G_IPSEC_SA_ENTRIES);
    std::memcpy(table.data(), sas.data(), sas.size() * sizeof(HwlIpsecSa));
    HwlIpsecConfiguration config{};
    config.SaTable = table.data();
    std::memcpy(config.Settings, settings.data(), settings.size());
    ASSERT_EQ(HwlSetIpsecConfiguration(adapter_, &config), HWL_SUCCESS);
  }
  Lan10gIpsecSa LibrarySa(std::uint32_t index) const {
    Lan10gIpsecSa sa{};
    std::memcpy(&sa, &adapter_->IpsecConfiguration.SaTable[index], sizeof(sa));
    return sa;
  }

  // What the model's receive tables hold.
  std::uint32_t IpEntryHost(std::uint32_t entry) const {
    return __builtin_bswap32(nic_->IpsecWord(kIpsecIpTable, entry, 3)) & 0xFF;
  }
  std::uint32_t Spi(std::uint32_t entry) const { return nic_->IpsecWord(kIpsecSpiTable, entry, 0); }
  std::uint32_t IpIndex(std::uint32_t entry) const { return nic_->IpsecWord(kIpsecSpiTable, entry, 1); }
  std::uint32_t KeyWord(std::uint32_t entry, std::uint32_t word) const {
    return nic_->IpsecWord(kIpsecKeyTable, entry, word);
  }
  void PlaceAddress(std::uint32_t entry, std::uint32_t host) {
    nic_->SetIpsecWord(kIpsecIpTable, entry, 3, __builtin_bswap32(0x0A000000u | host));
  }

  std::vector<Write> Writes() const {
    std::vector<Write> writes;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write) writes.push_back({access.offset, static_cast<std::uint32_t>(access.value)});
    }
    return writes;
  }
  // The trace's texts, without category and line end; the register
  // accesses the raised category also shows are left out.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (std::string line : TakeTrace()) {
      line = line.substr(line.find(' ') + 1);
      while (!line.empty() && line.back() == '\n') line.pop_back();
      if (line.rfind("Write MAC Register", 0) == 0 || line.rfind("Read MAC Register", 0) == 0) continue;
      texts.push_back(line);
    }
    return texts;
  }
  static bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
};

std::string Hex(const char* format, std::uint32_t value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

// Dorran has neither engine: switching one on is refused, off is accepted,
// and nothing is written either way.
TEST_F(Lan10gOffloads, DorranHasNeitherEngine) {
  Start(kDorran);
  EXPECT_EQ(_HwlLan10gSetupWiresafe(adapter_, true, true), status::kTheAdapterDoesNotSupportThisFeature);
  EXPECT_EQ(_HwlLan10gSetupWiresafe(adapter_, false, false), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan10gSetupIpsec(adapter_, true, true), status::kTheAdapterDoesNotSupportThisFeature);
  EXPECT_EQ(_HwlLan10gSetupIpsec(adapter_, false, false), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan10gGetIpsecSaCount(adapter_), 0u);
  EXPECT_EQ(_HwlLan10gFindFreeIpsecSa(adapter_), 0u);
  EXPECT_EQ(Writes(), std::vector<Write>{});
}

// The defaults (the permanent address as the receive SCI) programmed
// register by register with their traces; a second enable programs the
// same threshold from the unchanged record; a record marked programmed is
// left alone; switching off clears the two mode fields only.
TEST_F(Lan10gOffloads, LinkSecurityProgramsTheDefaultRecord) {
  Start(kVelnik);
  std::array<std::uint8_t, 6> mac{};
  ASSERT_EQ(HwlReadAdapterMacAddress(adapter_, mac.data()), HWL_SUCCESS);
  const std::uint32_t low = mac[0] | mac[1] << 8 | mac[2] << 16 | std::uint32_t{mac[3]} << 24;
  const std::uint32_t high = mac[4] | mac[5] << 8;
  nic_->registers.Set(kTxSecurityControl, 0xFF);
  nic_->registers.Set(kRxSecurityControl, 0xFF);
  nic_->registers.Set(kWsfTxSa, 0x3);     // kept
  nic_->registers.Set(kWsfRxCtrl, 0x33);  // bits 0-1 kept, 4-5 cleared
  nic_->registers.log.clear();

  ASSERT_EQ(_HwlLan10gSetupWiresafe(adapter_, true, true), HWL_SUCCESS);
  const Lan10gWiresafeRecord r = Wiresafe();
  EXPECT_EQ(r.rx_sci_low, low);
  EXPECT_EQ(r.rx_sci_high, high);
  EXPECT_EQ(r.pn_threshold, 0x00FFFFFFu);
  const std::uint32_t key = r.tx_key[0];
  EXPECT_NE(key, 0u);
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(r.tx_key[i], key) << "one word, four times";
  EXPECT_EQ(std::memcmp(r.tx_key, r.rx_key, sizeof(r.tx_key)), 0);

  const std::vector<Write> programmed = {
      {kTxSecurityControl, 0},  {kRxSecurityControl, 0}, {kWsfTxCtrl, 0xFFFF22}, {0x8A08, low},
      {0x8A0C, high},           {kWsfTxSa, 0xB},         {kWsfTxPn0, 0x01000000}, {0x8A1C, key},
      {0x8A20, key},            {0x8A24, key},           {0x8A28, key},           {kWsfRxCtrl, 0x8B},
      {0x8F08, low},            {kWsfRxSciHigh, high},   {kWsfRxSa, 0x4},         {0x8F14, 1},
      {0x8F18, 0x01000000},     {0x8F20, key},           {0x8F24, key},           {0x8F28, key},
      {0x8F2C, key}};
  EXPECT_EQ(Writes(), programmed);
  const std::string k = Hex("%08X", key);
  const std::vector<std::string> traced = {
      "Permanent mac " + Hex("%x", mac[0]) + " " + Hex("%x", mac[1]) + " " + Hex("%x", mac[2]) + " " +
          Hex("%x", mac[3]) + " " + Hex("%x", mac[4]) + " " + Hex("%x", mac[5]),
      "Initializing Wiresafe configuration settings:",
      "WsfTxCtrl Regvalue 00ffff22",
      "WSFTXSCL = " + Hex("%08X", low),
      "WSFTXSCH = " + Hex("%08X", high),
      "WSFTXSA = 0000000B",
      "WSFTXPN0 = 01000000",
      "WSFTXKEY0[0] = " + k,
      "WSFTXKEY0[1] = " + k,
      "WSFTXKEY0[2] = " + k,
      "WSFTXKEY0[3] = " + k,
      "WsfRxCtrl Regvalue 8b",
      "WSFRXSCL = " + Hex("%08X", low),
      "WSFRXSCH = " + Hex("%08X", high),
      "WSFRXSA(0) = 00000004",
      "WSFRXPN(0) = 01000000",
      "WSFRXKEY0[0] = " + k,
      "WSFRXKEY0[1] = " + k,
      "WSFrXKEY0[2] = " + k,
      "WSFRXKEY0[3] = " + k,
      "Wiresafe initialization complete.",
  };
  EXPECT_EQ(Texts(), traced);

  // The record is the caller's: each enable programs the same threshold.
  nic_->registers.log.clear();
  ASSERT_EQ(_HwlLan10gSetupWiresafe(adapter_, false, true), HWL_SUCCESS);
  EXPECT_EQ(Writes(), programmed);
  EXPECT_EQ(Wiresafe().pn_threshold, 0x00FFFFFFu);

  SetWiresafe([](Lan10gWiresafeRecord& w) { w.programmed = 1; });
  nic_->registers.log.clear();
  ASSERT_EQ(_HwlLan10gSetupWiresafe(adapter_, false, true), HWL_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<Write>{{kTxSecurityControl, 0}, {kRxSecurityControl, 0}}));

  ASSERT_EQ(_HwlLan10gSetupWiresafe(adapter_, false, false), HWL_SUCCESS);
  EXPECT_EQ(Register(kWsfTxCtrl), 0xFFFF20u);
  EXPECT_EQ(Register(kWsfRxCtrl), 0x83u);
}

// Each field of the record lands in its bits.
TEST_F(Lan10gOffloads, LinkSecurityFieldsReachTheirBits) {
  struct Case {
    const char* name;
    std::function<void(Lan10gWiresafeRecord&)> change;
    std::uint32_t offset;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"threshold: its upper part in bits 8-31", [](auto& r) { r.pn_threshold = 0x12345678; }, kWsfTxCtrl,
       0x12345600u | 0x20 | 2},
      {"transmit mode 1 without the SCI", [](auto& r) { r.tx_mode = 5, r.include_sci = 0; }, kWsfTxCtrl,
       0xFFFF00u | 1},
      {"second SA", [](auto& r) { r.tx_sa_select = 2; }, kWsfTxSa, 0x18},
      {"packet number byte-swapped", [](auto& r) { r.tx_packet_number = 0x11223344; }, kWsfTxPn0, 0x44332211},
      {"flag A, no flag B, validation 1", [](auto& r) { r.rx_flag_a = 1, r.rx_flag_b = 0, r.rx_validation_mode = 1; },
       kWsfRxCtrl, 0x44},
      {"port over the SCI's high half", [](auto& r) { r.rx_port = 0x1234, r.rx_sci_high = 0xFFABCD; }, kWsfRxSciHigh,
       0x1234ABCD},
      {"association 3, not valid", [](auto& r) { r.rx_association = 7, r.rx_sa_valid = 0; }, kWsfRxSa, 0x3},
  };
  Start(kVelnik);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(_HwlLan10gSetDefaultWiresafeConfiguration(adapter_), HWL_SUCCESS);
    SetWiresafe(c.change);
    nic_->registers.Set(kWsfTxSa, 0);
    nic_->registers.Set(kWsfRxCtrl, 0);
    ASSERT_EQ(_HwlLan10gSetupWiresafe(adapter_, false, true), HWL_SUCCESS);
    EXPECT_EQ(Register(c.offset), c.value);
  }
}

// A first SA with an all-zero key programs nothing, yet the engines go on
// as the header asks; a header marked programmed leaves the engines as
// they were.
TEST_F(Lan10gOffloads, IpsecWithAnEmptyTableOnlyEnablesTheEngines) {
  Start(kVelnik);
  SetIpsec({}, {1, 1, 0, 0});
  ASSERT_EQ(_HwlLan10gSetupIpsec(adapter_, false, true), HWL_SUCCESS);
  EXPECT_EQ(Writes(), (std::vector<Write>{{kTxSecurityControl, 4},
                                          {kTxSecurityBuffer, 0x15},
                                          {kRxSecurityControl, 0},
                                          {kTxIndex, 1},
                                          {kRxIndex, 1}}));
  EXPECT_TRUE(nic_->ipsec_tables.empty());
  const std::vector<std::string> texts = Texts();
  EXPECT_EQ(texts.front(), "Initializing IpSec configuration settings:");
  EXPECT_EQ(texts.back(), "IpSec initialization complete.");

  SetIpsec({}, {0, 1, 0, 0});
  ASSERT_EQ(_HwlLan10gSetupIpsec(adapter_, false, true), HWL_SUCCESS);
  EXPECT_EQ(Register(kTxIndex), 0u);
  EXPECT_EQ(Register(kRxIndex), 1u);

  SetIpsec({Sa(1, 0x100)}, {1, 0, 0, 1});
  nic_->registers.log.clear();
  ASSERT_EQ(_HwlLan10gSetupIpsec(adapter_, false, true), HWL_SUCCESS);
  EXPECT_EQ(Writes().size(), 3u) << "the security controls only";
  EXPECT_TRUE(nic_->ipsec_tables.empty());

  ASSERT_EQ(_HwlLan10gSetupIpsec(adapter_, false, false), HWL_SUCCESS);
  EXPECT_EQ(Register(kTxIndex), 0u);
  EXPECT_EQ(Register(kRxIndex), 0u);
}

// SAs reach the transmit table by index, their addresses the IP table
// (byte-swapped) once each, their SPIs and keys the entries after; a
// second SA on an address takes an SPI entry of its own, and the same SA
// again finds its entry and rewrites the key in place.
TEST_F(Lan10gOffloads, IpsecProgramsEachTable) {
  Start(kVelnik);
  nic_->registers.log.logging = false;
  Lan10gIpsecSa first = Sa(1, 0x100, 2);
  first.mode_bit4 = 1;
  const Lan10gIpsecSa second = Sa(2, 0x200, 1);
  const Lan10gIpsecSa shared = Sa(1, 0x300, 0);
  SetIpsec({first, second, shared});
  ASSERT_EQ(_HwlLan10gSetupIpsec(adapter_, false, true), HWL_SUCCESS);

  const Lan10gIpsecSa sas[] = {first, second, shared};
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nic_->IpsecWord(kIpsecTxTable, i, 0), sas[i].salt);
    for (std::uint32_t w = 0; w < 4; ++w) EXPECT_EQ(nic_->IpsecWord(kIpsecTxTable, i, 1 + w), sas[i].key[w]);
    EXPECT_EQ(Spi(i), sas[i].spi);
    for (std::uint32_t w = 0; w < 4; ++w) EXPECT_EQ(KeyWord(i, w), sas[i].key[w]);
    EXPECT_EQ(KeyWord(i, 4), sas[i].salt);
  }
  EXPECT_EQ(IpEntryHost(0), 1u);
  EXPECT_EQ(IpEntryHost(1), 2u);
  EXPECT_EQ(nic_->IpsecWord(kIpsecIpTable, 2, 3), 0u) << "the shared address once";
  EXPECT_EQ(nic_->IpsecWord(kIpsecIpTable, 0, 3), 0x0100000Au) << "byte-swapped";
  EXPECT_EQ(IpIndex(0), 0u);
  EXPECT_EQ(IpIndex(1), 1u);
  EXPECT_EQ(IpIndex(2), 0u);
  EXPECT_EQ(KeyWord(0, 5), 0x1u | 0x4 | 0x8 | 0x10);
  EXPECT_EQ(KeyWord(1, 5), 0x1u | 0x4);
  EXPECT_EQ(KeyWord(2, 5), 0x1u);

  Lan10gIpsecSa rekeyed = first;
  rekeyed.key[0] = 0xCAFEF00D;
  SetIpsec({rekeyed});
  ASSERT_EQ(_HwlLan10gSetupIpsec(adapter_, false, true), HWL_SUCCESS);
  EXPECT_EQ(KeyWord(0, 0), 0xCAFEF00Du);
  EXPECT_EQ(Spi(3), 0u) << "no second entry";
}

// Removing one of two SAs on an address keeps the address; removing the
// last one frees its entry (even entry 0, which every free SPI entry's
// zero index names), and a new address takes the lowest free entry without
// overwriting one in use.
TEST_F(Lan10gOffloads, IpsecRemovalsKeepSharedAddressesAndFreeTheirEntries) {
  Start(kVelnik);
  nic_->registers.log.logging = false;
  SetIpsec({Sa(1, 0x100), Sa(1, 0x200), Sa(2, 0x300), Sa(3, 0x400)});
  ASSERT_EQ(_HwlLan10gSetupIpsec(adapter_, false, true), HWL_SUCCESS);

  SetIpsec({Removal(1, 0x100)});
  ASSERT_EQ(_HwlLan10gSetupIpsec(adapter_, false, true), HWL_SUCCESS);
  EXPECT_EQ(IpEntryHost(0), 1u) << "still used by SPI 0x200";
  EXPECT_EQ(Spi(0), 0u);
  EXPECT_EQ(KeyWord(0, 0), 0u);
  EXPECT_EQ(KeyWord(0, 5), 0u);
  EXPECT_EQ(Spi(1), 0x200u);
  EXPECT_EQ(nic_->IpsecWord(kIpsecTxTable, 0, 1), 0u) << "the transmit SA's key cleared";
  const Lan10gIpsecSa consumed = LibrarySa(0);
  EXPECT_EQ(consumed.spi, 0u) << "the removal is used up";

  // The address's last SA goes, and with it the address; in the same pass
  // a new address takes the entry freed, and the third keeps its own.
  SetIpsec({Removal(1, 0x200), Sa(4, 0x500)});
  ASSERT_EQ(_HwlLan10gSetupIpsec(adapter_, false, true), HWL_SUCCESS);
  EXPECT_EQ(Spi(1), 0u);
  EXPECT_EQ(IpEntryHost(0), 4u) << "the freed entry, used again";
  EXPECT_EQ(IpEntryHost(1), 2u);
  EXPECT_EQ(IpEntryHost(2), 3u) << "not overwritten";
  EXPECT_EQ(Spi(0), 0x500u);
  EXPECT_EQ(IpIndex(0), 0u);
  EXPECT_EQ(Spi(2), 0x300u);
  EXPECT_EQ(IpIndex(2), 1u);
}

// With 128 addresses already held, a 129th gets the trace and "Not enough
// space"; the SAs after it still go in, and the answer stays the first
// failure.
TEST_F(Lan10gOffloads, IpsecFullAddressTableAnswersTheFirstFailure) {
  Start(kVelnik);
  nic_->registers.log.logging = false;
  for (std::uint32_t e = 0; e < 127; ++e) PlaceAddress(e, 100 + e);
  SetIpsec({Sa(1, 0x100), Sa(2, 0x200), Sa(100, 0x300)});
  EXPECT_EQ(_HwlLan10gSetupIpsec(adapter_, false, true), status::kNotEnoughSpace);
  EXPECT_EQ(IpEntryHost(127), 1u) << "the 128th address";
  EXPECT_EQ(Spi(0), 0x100u);
  EXPECT_EQ(Spi(1), 0x300u) << "the SA after the failure, on an address held";
  EXPECT_EQ(IpIndex(1), 0u);
  EXPECT_EQ(Spi(2), 0u);
  EXPECT_TRUE(Has(Texts(), "Ipaddress table is full. No more IP addresses will be added."));
}

// No SA table (no defaults, none set): enabling answers "Initialization
// Failed" and walks nothing.
TEST_F(Lan10gOffloads, IpsecWithoutAnSaTableFails) {
  Fit(kVelnik);
  Open();  // not owned: no defaults
  ASSERT_EQ(adapter_->IpsecConfiguration.SaTable, nullptr);
  EXPECT_EQ(_HwlLan10gSetupIpsec(adapter_, false, true), status::kInitializationFailed);
  EXPECT_EQ(_HwlLan10gFindFreeIpsecSa(adapter_), 0u);
  EXPECT_TRUE(nic_->ipsec_tables.empty());
}

// The clear-tables request empties every table before the walk.
TEST_F(Lan10gOffloads, IpsecClearTablesEmptiesEveryTable) {
  Start(kVelnik);
  nic_->registers.log.logging = false;
  PlaceAddress(0, 1);
  PlaceAddress(127, 2);
  for (const std::uint32_t e : {0u, 1023u}) {
    nic_->SetIpsecWord(kIpsecSpiTable, e, 0, 0x100 + e);
    nic_->SetIpsecWord(kIpsecKeyTable, e, 0, 0xAA);
    nic_->SetIpsecWord(kIpsecKeyTable, e, 5, 0x1D);
    nic_->SetIpsecWord(kIpsecTxTable, e, 1, 0xBB);
  }
  SetIpsec({}, {1, 1, 1, 0});
  ASSERT_EQ(_HwlLan10gSetupIpsec(adapter_, false, true), HWL_SUCCESS);
  EXPECT_TRUE(std::all_of(nic_->ipsec_tables.begin(), nic_->ipsec_tables.end(),
                          [](const auto& word) { return word.second == 0; }));
  EXPECT_EQ(KeyWord(1023, 5), 0u) << "the valid bit cleared";
}

// Index commands that never complete are polled as often as the knob says,
// 10 us apart, traced, and the programming goes on to its answer.
TEST_F(Lan10gOffloads, IpsecCommandTimeoutsOnlyTrace) {
  Start(kVelnik);
  nic_->registers.log.logging = false;
  nic_->ipsec_command_reads = std::nullopt;
  gLan10gModulePolls.IpsecCommand = 3;
  const std::uint64_t start = machine_.clock.Now();
  HwlIpSecLoadTxSaTableEntry(adapter_, 5);
  const std::uint64_t waited = machine_.clock.Now() - start;  // the waits, and the accesses' own time
  EXPECT_GE(waited, 3 * 10'000u);
  EXPECT_LT(waited, 4 * 10'000u);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Read Incomplete in HwlIpSecLoadTxSaTableEntry function"});

  SetIpsec({Sa(1, 0x100)});
  EXPECT_EQ(_HwlLan10gSetupIpsec(adapter_, false, true), HWL_SUCCESS);
  const std::vector<std::string> texts = Texts();
  for (const char* text : {"Write Incomplete in HwlIpSecStoreTxSaTableEntry function",
                           "Read Incomplete in HwlIpSecLoadRxSaTableEntry function",
                           "Write Incomplete in HwlIpSecStoreRxSaTableEntry function"}) {
    EXPECT_TRUE(Has(texts, text)) << text;
  }
  EXPECT_EQ(texts.back(), "IpSec initialization complete.");
  EXPECT_EQ(nic_->IpsecWord(kIpsecTxTable, 0, 0), Sa(1, 0x100).salt) << "the store itself went in";
}

// The SA count, and the free SA: the lowest index whose key and salt are
// zero, the count when none is.
TEST_F(Lan10gOffloads, FreeSaIsTheLowestEmptyIndex) {
  Start(kVelnik);
  EXPECT_EQ(HwlGetIpsecSaCount(adapter_), 1024u);
  Lan10gIpsecSa salted{};
  salted.salt = 1;
  struct Case {
    const char* name;
    std::vector<Lan10gIpsecSa> sas;
    std::uint32_t free;
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"two in use", {Sa(1, 1), Sa(2, 2)}, 2},
      {"a salt alone is in use", {salted}, 1},
      {"a gap", {Sa(1, 1), Lan10gIpsecSa{}, Sa(2, 2)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetIpsec(c.sas);
    EXPECT_EQ(HwlFindFreeIpsecSa(adapter_), c.free);
  }
  for (std::uint32_t i = 0; i < 1024; ++i) adapter_->IpsecConfiguration.SaTable[i].Salt = 1;
  EXPECT_EQ(HwlFindFreeIpsecSa(adapter_), 1024u) << "none free";
}

// The transmit offload record is stored as given; its changed flag is set
// only when more than the request flags and the payload length differ.
TEST_F(Lan10gOffloads, TxOffloadRecordMarksOnlyAChange) {
  Start(kVelnik);
  HwlTxOffloadConfiguration base{};
  base.Data[4] = 14;
  struct Case {
    const char* name;
    std::function<void(HwlTxOffloadConfiguration&)> change;
    std::uint8_t changed;
  };
  const Case cases[] = {
      {"the same", [](auto&) {}, 0},
      {"flags and payload length", [](auto& r) { r.Data[0] = 0x13, r.Data[1] = 0x2, r.Data[24] = 0xB4, r.Data[25] = 5; },
       0},
      {"a header length", [](auto& r) { r.Data[4] = 20; }, 1},
      {"the last field", [](auto& r) { r.Reserved[1] = 1; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(HwlSetTxOffloadConfiguration(adapter_, &base), HWL_SUCCESS);
    HwlTxOffloadConfiguration wanted = base;
    c.change(wanted);
    ASSERT_EQ(HwlSetTxOffloadConfiguration(adapter_, &wanted), HWL_SUCCESS);
    HwlTxOffloadConfiguration stored{};
    ASSERT_EQ(HwlGetTxOffloadConfiguration(adapter_, &stored), HWL_SUCCESS);
    EXPECT_EQ(stored.Changed, c.changed);
    stored.Changed = wanted.Changed;
    EXPECT_EQ(std::memcmp(&stored, &wanted, sizeof(wanted)), 0) << "stored as given";
  }
  EXPECT_EQ(HwlSetTxOffloadConfiguration(adapter_, nullptr), HWL_INVALID_PARAMETER);
}

// The release frees the SA table once, with its trace; nothing is left.
TEST_F(Lan10gOffloads, ReleaseFreesTheSaTable) {
  Start(kVelnik);
  ASSERT_NE(adapter_->IpsecConfiguration.SaTable, nullptr);
  HwlSetDebugMask(0x200);
  Close();
  EXPECT_TRUE(Has(Texts(), "Freed IpSec Sa Info structures."));
  ExpectNothingHeld();
}

}  // namespace
}  // namespace lan10g_test
