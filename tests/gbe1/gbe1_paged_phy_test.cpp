// Paged PHY access by PHY type and id, the wake-up window, the mPHY and the
// GbE-mode sequences, and what the open reads through them.
#include <algorithm>
#include <map>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "hwl_status.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

using Gbe1PagedPhy = Gbe1Test;

// The plain PHY slots, replaced so that a test sees each access the paged
// code makes and can make writes fail.
struct PlainAccess {
  bool write;
  std::uint32_t reg;
  std::uint16_t value;
  friend bool operator==(const PlainAccess&, const PlainAccess&) = default;
};
std::vector<PlainAccess> gAccesses;
std::map<std::uint32_t, std::uint16_t> gPhy;
bool gWritesFail = false;

HWL_STATUS PlainRead(HwlAdapter*, std::uint32_t reg, std::uint16_t* value) {
  *value = gPhy[reg];
  gAccesses.push_back({false, reg, *value});
  return HWL_SUCCESS;
}
HWL_STATUS PlainWrite(HwlAdapter*, std::uint32_t reg, std::uint16_t value) {
  gAccesses.push_back({true, reg, value});
  if (gWritesFail) return HwlStatus(kHwlHardwareFailure);
  gPhy[reg] = value;
  return HWL_SUCCESS;
}

TEST_F(Gbe1PagedPhy, PagingMethodByPhyTypeAndId) {
  Fit(DeviceIdOfCode(65));
  Open();
  adapter_->Operations.ReadPhyRegister16 = PlainRead;
  adapter_->Operations.WritePhyRegister16 = PlainWrite;
  using A = PlainAccess;
  struct Case {
    const char* name;
    lan1g_phy_type type;
    std::uint32_t id;
    std::uint32_t page;
    std::uint32_t reg;
    bool write;
    HWL_STATUS status;
    std::vector<PlainAccess> accesses;
  };
  const Case cases[] = {
      {"unlisted PHY: page in bits 5 and up", lan1g_phy_m88, 0x01410C20, 5, 3, false, HWL_SUCCESS, {A{false, 0xA3, 0}}},
      {"high registers through page register 29", lan1g_phy_m88, 0x01410C90, 0x1FF, 30, false, HWL_SUCCESS,
       {A{false, 29, 0x12}, A{true, 29, 0x3F}, A{false, 30, 0}, A{true, 29, 0x12}}},
      {"low registers through page register 22", lan1g_phy_m88, 0x01410EA0, 0x1A5, 16, true, HWL_SUCCESS,
       {A{false, 22, 0x01}, A{true, 22, 0xA5}, A{true, 16, 0xBEEF}, A{true, 22, 0x01}}},
      {"no register above 31", lan1g_phy_m88, 0x01410CC0, 1, 32, false, 1, {}},
      {"combined addressing", lan1g_phy_wimbrel, 0x01410C00, 2, 0x10016, false, HWL_SUCCESS,
       {A{false, 0x20016, 0}}},
      {"wimbrel of another id", lan1g_phy_wimbrel, 0x01410C20, 2, 16, true, HWL_SUCCESS, {A{true, 0x50, 0xBEEF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_->phy.type = c.type;
    hw_->phy.id = c.id;
    gAccesses.clear();
    gPhy = {{29, 0x12}, {22, 0x01}};
    std::uint16_t value = 0xBEEF;
    const HWL_STATUS status = c.write ? HwlWritePhyRegister16Ex(adapter_, c.page, c.reg, value)
                                      : HwlReadPhyRegister16Ex(adapter_, c.page, c.reg, &value);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(gAccesses, c.accesses);
  }
}

// A page that cannot be selected is the answer; the register is left alone.
TEST_F(Gbe1PagedPhy, FailedPageSelectStopsTheAccess) {
  Fit(DeviceIdOfCode(65));
  Open();
  adapter_->Operations.ReadPhyRegister16 = PlainRead;
  adapter_->Operations.WritePhyRegister16 = PlainWrite;
  hw_->phy.type = lan1g_phy_m88;
  hw_->phy.id = 0x01410C90;
  gAccesses.clear();
  gPhy = {{22, 0x03}};
  gWritesFail = true;
  EXPECT_EQ(HwlWritePhyRegister16Ex(adapter_, 4, 5, 0x1234), HwlStatus(kHwlHardwareFailure));
  gWritesFail = false;
  EXPECT_EQ(gAccesses, (std::vector<PlainAccess>{{false, 22, 0x03}, {true, 22, 0x04}}));
}

// Pages 800 and 801 of the type-8 PHY go through the window that page 769
// opens, at PHY address 1, and leave page 769's enables as they were.
constexpr std::uint16_t kChipsetWithGrunde = 0x1150;

sim::Phy& FitGrunde(test::Gbe1ControllerTest&, sim::Lan1g& nic) {
  return nic.UsePhy(sim::lan1g_phy::kGrunde, LAN1G_PHY_ID_GRUNDE, 1, sim::CopperPartner{});
}

TEST_F(Gbe1PagedPhy, WakeupPagesThroughTheWindow) {
  Fit(kChipsetWithGrunde);
  sim::Phy& phy = FitGrunde(*this, *nic_);
  Open();
  hw_->phy.type = lan1g_phy_grunde;  // an open without transmit/receive use leaves it unidentified
  const struct {
    std::uint32_t page;
    std::uint16_t select;
    bool write;
  } cases[] = {{800, 0x6400, true}, {800, 0x6400, false}, {801, 0x6420, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    phy.Poke(769, 17, 0x0031, 1);  // page 769's enables as the PHY holds them
    nic_->mdi_commands.clear();
    std::uint16_t value = 0x5A5A;
    EXPECT_EQ(c.write ? HwlWritePhyRegister16Ex(adapter_, c.page, 0x0012, value)
                      : HwlReadPhyRegister16Ex(adapter_, c.page, 0x0012, &value),
              HWL_SUCCESS);
    std::vector<std::pair<std::uint8_t, std::uint16_t>> writes;
    for (const auto& frame : nic_->mdi_commands) {
      EXPECT_EQ(frame.address, 1u);
      if (frame.write && frame.reg != 18) writes.emplace_back(frame.reg, frame.data);
    }
    EXPECT_EQ(writes, (std::vector<std::pair<std::uint8_t, std::uint16_t>>{
                          {31, 0x6020}, {17, 0x0001}, {17, 0x0035}, {31, c.select}, {17, 0x0012}, {31, 0x6020},
                          {17, 0x0031}}));
    EXPECT_EQ(phy.Peek(769, 17, 1), 0x0031);
    if (c.page == 800) {
      EXPECT_EQ(value, 0x5A5A);  // written, or read back
      EXPECT_EQ(phy.WakeupRegister(0x0012), 0x5A5A);
    }
  }
}

TEST_F(Gbe1PagedPhy, WakeupWindowStopsAtAFailureAndReleasesThePhy) {
  Fit(kChipsetWithGrunde);
  FitGrunde(*this, *nic_);
  Open();
  hw_->phy.type = lan1g_phy_grunde;
  nic_->mdi_write_error = true;
  HwlSetDebugMask(0x1C0);
  (void)TakeTrace();
  std::uint16_t value = 0;
  EXPECT_NE(HwlReadPhyRegister16Ex(adapter_, 800, 1, &value), HWL_SUCCESS);
  nic_->mdi_write_error = false;
  const auto trace = TakeTrace();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "000001c0 Couldnt clear PHY page 769 bit 4\n"), trace.end());
  // Released: the PHY can be taken again.
  ASSERT_EQ(lan1g_acquire_phy(hw_), 0);
  lan1g_release_phy(hw_);
  HwlSetDebugMask(0);
}

TEST_F(Gbe1PagedPhy, MphyOnCode67Only) {
  Fit(DeviceIdOfCode(65));
  Open();
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMphyRegister(adapter_, 0x0004, &value), HwlStatus(kHwlNotImplemented));
  EXPECT_EQ(HwlSetMphyGbeMode(adapter_), HwlStatus(kHwlNotImplemented));

  Fit(DeviceIdOfCode(67));
  Open();
  EXPECT_EQ(HwlWriteMphyRegister(adapter_, 0x0004, 0x12345678), HWL_SUCCESS);
  EXPECT_EQ(HwlReadMphyRegister(adapter_, 0x0004, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x12345678u);  // all 32 bits
  nic_->mphy_busy_reads = std::nullopt;
  EXPECT_EQ(HwlReadMphyRegister(adapter_, 0x0004, &value), status::kMphyReadingFailed);
  EXPECT_EQ(HwlWriteMphyRegister(adapter_, 0x0004, 1), status::kMphyWritingFailed);
}

TEST_F(Gbe1PagedPhy, GbeModeSequences) {
  Fit(DeviceIdOfCode(67));
  Open();
  nic_->mphy_registers.clear();
  EXPECT_EQ(HwlSetMphyGbeMode(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Register(0x0E0C), 0x00820000u);
  EXPECT_EQ(nic_->mphy_registers, (std::map<std::uint16_t, std::uint32_t>{
                                      {0x0000, 0x000100C0}, {0x000A, 0x00000800}, {0x0004, 0x00600060}}));
  nic_->mphy_registers.clear();
  EXPECT_EQ(HwlSetMphyGbeModeC(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Register(0x0E0C), 0x00830000u);
  EXPECT_EQ(nic_->mphy_registers, (std::map<std::uint16_t, std::uint32_t>{
                                      {0x0015, 0x13061A20}, {0x0024, 0x1E00001C}, {0x0004, 0x00600770}}));

  // B stops at its first failing mPHY write: the MAC's 0x0024 step is not reached.
  const auto writes_of_0x24 = [this] {
    std::size_t n = 0;
    for (const auto& access : nic_->log()) n += access.write && access.offset == 0x0024 && access.value == 0x50000000;
    return n;
  };
  const std::size_t before = writes_of_0x24();
  nic_->mphy_registers.clear();
  nic_->mphy_busy_reads = std::nullopt;
  EXPECT_EQ(HwlSetMphyGbeModeB(adapter_), status::kMphyWritingFailed);
  EXPECT_EQ(Register(0x0E0C), 0x00830000u);
  EXPECT_TRUE(nic_->mphy_registers.empty());
  EXPECT_EQ(writes_of_0x24(), before);
}

// The open of code 67 sets the GbE mode, and refuses a PHY in the mode it
// cannot serve (page 2 register 16, bits 7-9 = 1).
TEST_F(Gbe1PagedPhy, OpenOfCode67ReadsThePhyModeAndSetsTheGbeMode) {
  Fit(DeviceIdOfCode(67));
  FitPhy(LAN1G_PHY_ID_M88_C90).Poke(2, 16, 0x0080);
  EXPECT_EQ(TryOpen(kOpenWithTxRx), status::kCurrentPhyModeIsNotSupported);

  Fit(DeviceIdOfCode(67));
  FitPhy(LAN1G_PHY_ID_M88_C90).Poke(2, 16, 0x0100);
  Open(kOpenWithTxRx);
  EXPECT_EQ(nic_->mphy_registers[0x0004], 0x00600060u);
  EXPECT_EQ(Register(0x0E0C), 0x00820000u);
}

// Codes 50 and 51 take two queues each way when page 776 register 19 says so.
TEST_F(Gbe1PagedPhy, QueuesOfCodes50And51FromThePhy) {
  for (const std::uint32_t code : {50u, 51u}) {
    SCOPED_TRACE(code);
    Fit(DeviceIdOfCode(code));
    nic_->UsePhy(sim::lan1g_phy::kGrunde, LAN1G_PHY_ID_GRUNDE, 1, sim::CopperPartner{}).Poke(776, 19, 0x03C7, 1);
    Open(kOpenWithTxRx);
    EXPECT_EQ(context_->tx_queue_count, 2u);
    EXPECT_EQ(context_->rx_queue_count, 2u);
    Close();
  }
}

}  // namespace
}  // namespace gbe1_test
