// The chipset-integrated family's receive addresses shared with firmware,
// the PHY's wake-up copies, the jumbo-frame workaround, LEDs, counters and
// the suspend and resume workarounds, on the simulated chipset controller.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_baltreelan.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "shared/lan1g/lan1g_phy_generic.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "sim/devices/blocks/mac_phy_interconnect.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_chipset_flash.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"

namespace lan1g_test {
namespace {

namespace reg = sim::lan1g;
using sim::PhyKind;
namespace lan1g_phy = sim::lan1g_phy;

constexpr std::uint32_t kResetAllowed = 0x40;
constexpr std::uint32_t kFirmwareValid = 0x8000;
constexpr std::uint32_t kExtcnfCtrl = 0x0F00;
constexpr std::uint32_t kStatusLinkUp = 0x2;
constexpr std::uint32_t kReceiveControl = 0x0100;

std::uint32_t Locks(std::uint32_t count) { return count << 7; }

// What the NVM's LED word holds for id_led_init.
std::uint16_t nvm_led_word = 0;
std::int32_t LedWord(lan1g_hw*, std::uint16_t* data) {
  *data = nvm_led_word;
  return LAN1G_SUCCESS;
}

class BaltreelanMac : public Lan1gAdapterTest {
 protected:
  // The controller of `device_id` with its PHY of `kind`, set up as the module does.
  void Fit(std::uint16_t device_id, const PhyKind& kind, std::uint32_t phy_id, std::uint32_t fwsm = kResetAllowed) {
    Remove();
    nic_ = std::make_unique<sim::Lan1g>(machine_.clock, sim::Lan1gPersonality::kChipset, device_id);
    UseRegisters(nic_->registers);
    nic_->UsePhy(kind, phy_id, 1, sim::CopperPartner{});
    nic_->firmware.firmware_semaphore = fwsm;
    nic_->Apply();
    sim::ChipsetSpiController& flash = nic_->UseChipsetFlash(sim::Lan1gChipsetFlashSetup({}));
    ASSERT_TRUE(flash.Place(machine_.memory, kFlashBase));
    page_ = machine_.memory.Map(kFlashBase, sim::kLan1gFlashPageBytes);
    hw_ = {};
    hw_.back = adapter_;
    hw_.hw_addr = 0x1000;
    hw_.flash_address = page_;
    hw_.vendor_id = LAN1G_VENDOR_ID;
    hw_.device_id = device_id;
    ASSERT_EQ(lan1g_setup_init_funcs(&hw_, true), LAN1G_SUCCESS);
    hw_.nvm.ops.valid_led_default = LedWord;
    nic_->phy()->ClearLog();
    nic_->registers.log.clear();
    ClearTrace();
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
  }
  void SetFwsm(std::uint32_t fwsm) { nic_->registers.Set(reg::kFirmwareSemaphore, fwsm); }
  std::uint32_t Reg(std::uint32_t offset) const { return static_cast<std::uint32_t>(nic_->registers.Value(offset)); }
  sim::Phy& Phy() { return *nic_->phy(); }
  // Registers of pages 768 and above sit at the PHY's first address.
  std::uint16_t Upper(std::uint16_t page, std::uint8_t r) { return Phy().Peek(page == 768 ? 0 : page, r, 1); }
  void SetUpper(std::uint16_t page, std::uint8_t r, std::uint16_t v) { Phy().Poke(page == 768 ? 0 : page, r, v, 1); }
  std::size_t Traced(const std::string& text) const {
    std::size_t n = 0;
    for (const std::string& line : machine_.process.debugger_output) n += line.find(text) != std::string::npos;
    return n;
  }
  // The last value written to a register of pages 769 and above, or -1.
  int LastWrite(std::uint16_t page, std::uint8_t r) {
    int value = -1;
    for (const sim::PhyAccess& access : Phy().log()) {
      if (access.write && access.address == 1 && access.page == page && access.reg == r) value = access.value;
    }
    return value;
  }
  bool Wrote(std::uint32_t offset) const {
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write && access.offset == offset) return true;
    }
    return false;
  }

  void TearDown() override {
    Remove();
    Lan1gAdapterTest::TearDown();
  }
  void Remove() {
    if (page_ == 0) return;
    machine_.memory.Unmap(page_);
    nic_->chipset_flash()->Remove(machine_.memory);
    page_ = 0;
  }

  static constexpr std::uint64_t kFlashBase = 0xFED20000;
  std::unique_ptr<sim::Lan1g> nic_;
  std::uint64_t page_ = 0;
};

std::uint8_t kAddress[6] = {0x00, 0x1B, 0x21, 0x01, 0x02, 0x03};
constexpr std::uint32_t kLow = 0x01211B00;
constexpr std::uint32_t kHigh = 0x80000302;

// ---- receive addresses --------------------------------------------------------------------

TEST_F(BaltreelanMac, Yorvel_FirmwareLockCountDecidesWhichSharedAddressesAreWritten) {
  const struct Case {
    std::uint32_t locks;
    std::uint32_t writable_up_to;  // indexes 1..this are written
  } cases[] = {{0, 11}, {1, 0}, {2, 2}, {7, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locks);
    Fit(0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY, kResetAllowed | Locks(c.locks));
    for (std::uint32_t index = 1; index < 12; ++index) lan1g_rar_set(&hw_, kAddress, index);
    for (std::uint32_t index = 1; index < 12; ++index) {
      SCOPED_TRACE(index);
      const bool written = index <= c.writable_up_to;
      EXPECT_EQ(Reg(0x5408 + 8 * (index - 1)), written ? kLow : 0u);
      EXPECT_EQ(Reg(0x540C + 8 * (index - 1)), written ? kHigh : 0u);
    }
    EXPECT_EQ(Traced("Failed to write receive address at index"), 11 - c.writable_up_to);
    EXPECT_EQ(Reg(kExtcnfCtrl) & 0x20, 0u);  // the flag let go
  }
  // Index 0 is the MAC's own; the count does not apply; 12 is beyond the table.
  Fit(0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY, kResetAllowed | Locks(1));
  lan1g_rar_set(&hw_, kAddress, 0);
  EXPECT_EQ(Reg(reg::kReceiveAddress), kLow);
  EXPECT_EQ(Reg(reg::kReceiveAddress + 4), kHigh);
  lan1g_rar_set(&hw_, kAddress, 12);
  EXPECT_FALSE(Wrote(kExtcnfCtrl));
  EXPECT_EQ(Traced("Failed to write receive address at index 12\n"), 1u);
}

TEST_F(BaltreelanMac, Strell2_SharedAddressesUnderTheFlagAndReadBack) {
  Fit(0x1170, lan1g_phy::kLindle, LAN1G_PHY_ID_LINDLE);
  lan1g_rar_set(&hw_, kAddress, 4);
  EXPECT_EQ(Reg(0x5438 + 8 * 3), kLow);
  EXPECT_EQ(Reg(0x543C + 8 * 3), kHigh);
  EXPECT_TRUE(Wrote(kExtcnfCtrl));
  EXPECT_EQ(Traced("Failed"), 0u);

  // An all-zero address clears the entry: written with the valid bit clear.
  std::uint8_t zero[6] = {};
  lan1g_rar_set(&hw_, zero, 3);
  lan1g_rar_set(&hw_, kAddress, 3);
  lan1g_rar_set(&hw_, zero, 3);
  EXPECT_EQ(Reg(0x5438 + 8 * 2), 0u);
  EXPECT_EQ(Reg(0x543C + 8 * 2), 0u);

  // Index 5 equals the table's size: refused without taking the flag.
  nic_->registers.log.clear();
  lan1g_rar_set(&hw_, kAddress, 5);
  EXPECT_FALSE(Wrote(kExtcnfCtrl));
  EXPECT_EQ(Traced("Failed to write receive address at index 5\n"), 1u);

  // Firmware holding the shared addresses: the write does not read back.
  SetFwsm(kResetAllowed | Locks(1));
  lan1g_rar_set(&hw_, kAddress, 2);
  EXPECT_EQ(Reg(0x5438 + 8), 0u);
  EXPECT_EQ(Traced("SHRA[1] might be locked by Warden - FWSM=0x000000c0\n"), 1u);
  EXPECT_EQ(Traced("Failed to write receive address at index 2\n"), 1u);

  // The flag never free: nothing written.
  SetFwsm(kResetAllowed);
  nic_->registers.Set(kExtcnfCtrl, Reg(kExtcnfCtrl) | 0x20);
  lan1g_rar_set(&hw_, kAddress, 1);
  EXPECT_EQ(Reg(0x5438), 0u);
  EXPECT_EQ(Traced("Failed to write receive address at index 1\n"), 1u);
}

TEST_F(BaltreelanMac, MulticastWordsAreCopiedToTheWakeUpPage) {
  Fit(0x1170, lan1g_phy::kLindle, LAN1G_PHY_ID_LINDLE);
  std::uint8_t addresses[12] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01, 0x01, 0x00, 0x5E, 0x7F, 0xFF, 0xFA};
  lan1g_update_mc_addr_list(&hw_, addresses, 2);
  int set = 0;
  for (std::uint32_t i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    const std::uint32_t word = Reg(reg::kMulticastTable + 4 * i);
    set += word != 0;
    EXPECT_EQ(Phy().WakeupRegister(static_cast<std::uint16_t>(128 + 2 * i)), word & 0xFFFF);
    EXPECT_EQ(Phy().WakeupRegister(static_cast<std::uint16_t>(129 + 2 * i)), word >> 16);
  }
  EXPECT_GE(set, 1);
  EXPECT_EQ(Phy().counters().wakeup_refused, 0u);
  EXPECT_EQ(Reg(kExtcnfCtrl) & 0x20, 0u);
}

// ---- jumbo frames -------------------------------------------------------------------------

TEST_F(BaltreelanMac, CrcOfAReceiveAddress) {
  const std::uint8_t zero[6] = {};
  EXPECT_EQ(lan1g_calc_rx_da_crc(zero), 0xB1C2A1A3u);  // the IEEE 802.3 CRC-32 of six zero bytes
  EXPECT_EQ(lan1g_calc_rx_da_crc(kAddress), 0x14819664u);
}

TEST_F(BaltreelanMac, JumboWorkaroundOnAndOff) {
  Fit(0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY);
  lan1g_rar_set(&hw_, kAddress, 0);
  lan1g_rar_set(&hw_, kAddress, 11);
  SetUpper(769, 23, 0xF01F);
  SetUpper(776, 20, 0xF003);
  SetUpper(769, 16, 0x2000);
  nic_->registers.Set(0x5F04, 0x4000);
  ASSERT_EQ(hw_.phy.ops.write_reg(&hw_, lan1g_phy_reg(800, 70), 0x1234), LAN1G_SUCCESS);
  ASSERT_EQ(Phy().WakeupRegister(70), 0x1234);

  ASSERT_EQ(lan1g_tunsel_jumbo_workaround_baltreelan(&hw_, true), LAN1G_SUCCESS);
  EXPECT_EQ(Reg(0x5F50), 0x14819664u);
  EXPECT_EQ(Reg(0x5F50 + 4 * 11), 0x14819664u);
  EXPECT_EQ(Reg(0x5F50 + 4 * 5), 0u);  // no valid address there
  EXPECT_EQ(Reg(0x5F04), 0x38000u);
  EXPECT_NE(Reg(kReceiveControl) & 0x04000000, 0u);
  EXPECT_EQ(nic_->interconnect()->Value(1) & 1, 1);
  EXPECT_EQ(nic_->interconnect()->Value(16) & 0x0F00, 0x0B00);
  EXPECT_EQ(Upper(769, 23), 0xF000 | 0x37 << 5 | 0x1F);
  EXPECT_EQ(Upper(769, 16) & 0x2000, 0);
  EXPECT_EQ(Upper(776, 20), 0xF000 | 0x1A << 2 | 0x3);
  EXPECT_EQ(Upper(776, 23), 0xF100);
  EXPECT_NE(Upper(770, 17) & 0x0400, 0);
  EXPECT_EQ(Upper(769, 20) & 0x4000, 0);  // the gate let go at the end
  // The wake-up copies run to rar_entry_count + 3 (13): register 70 included.
  EXPECT_EQ(Phy().WakeupRegister(16), 0x1B00);
  EXPECT_EQ(Phy().WakeupRegister(17), 0x0121);
  EXPECT_EQ(Phy().WakeupRegister(18), 0x0302);
  EXPECT_EQ(Phy().WakeupRegister(19), 0x8000);
  EXPECT_EQ(Phy().WakeupRegister(16 + 4 * 11 + 3), 0x8000);
  EXPECT_EQ(Phy().WakeupRegister(16 + 4 * 5 + 3), 0);
  EXPECT_EQ(Phy().WakeupRegister(70), 0);  // address 13's high word, over what suspend keeps there

  ASSERT_EQ(lan1g_tunsel_jumbo_workaround_baltreelan(&hw_, false), LAN1G_SUCCESS);
  EXPECT_EQ(Reg(0x5F04), 0u);
  EXPECT_EQ(Reg(kReceiveControl) & 0x04000000, 0u);
  EXPECT_EQ(nic_->interconnect()->Value(1) & 1, 0);
  EXPECT_EQ(nic_->interconnect()->Value(16) & 0x0F00, 0x0B00);
  EXPECT_EQ(Upper(769, 23), 0xF01F & ~0x0FE0);
  EXPECT_NE(Upper(769, 16) & 0x2000, 0);
  EXPECT_EQ(Upper(776, 20), 0xF000 | 0x08 << 2 | 0x3);
  EXPECT_EQ(Upper(776, 23), 0x7E00);
  EXPECT_EQ(Upper(770, 17) & 0x0400, 0);
  EXPECT_EQ(Upper(769, 20) & 0x4000, 0);

  // A PHY that does not answer: the first write's failure, nothing else done.
  nic_->mdio.Detach(1);
  nic_->registers.log.clear();
  EXPECT_NE(lan1g_tunsel_jumbo_workaround_baltreelan(&hw_, true), LAN1G_SUCCESS);
  EXPECT_FALSE(Wrote(0x5F04));
  EXPECT_FALSE(Wrote(kReceiveControl));

  // Type 22 has no such workaround.
  Fit(0x1160, lan1g_phy::kKestow, LAN1G_PHY_ID_KESTOW_2);
  EXPECT_EQ(lan1g_tunsel_jumbo_workaround_baltreelan(&hw_, true), LAN1G_SUCCESS);
  EXPECT_TRUE(Phy().log().empty());
  EXPECT_EQ(Reg(0x5F04), 0u);
}

// A record the set-up refused for want of a register base has no PHY
// operations: the workaround refuses and writes nothing.
TEST_F(BaltreelanMac, JumboWorkaroundWithoutPhyOperationsIsRefused) {
  Fit(0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY);
  hw_.phy.ops.read_reg = nullptr;
  hw_.phy.ops.write_reg = nullptr;
  nic_->registers.log.clear();
  EXPECT_EQ(lan1g_tunsel_jumbo_workaround_baltreelan(&hw_, true), LAN1G_ERR_CONFIG);
  EXPECT_TRUE(nic_->registers.log.empty());
  EXPECT_TRUE(Phy().log().empty());
}

// ---- LEDs ---------------------------------------------------------------------------------

TEST_F(BaltreelanMac, LedCodesSetTheIdentifyModes) {
  Fit(0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY);
  const std::uint32_t ledctl = 0x07 | 0x06 << 5 | 0x05 << 10 | 0x04 << 15;
  const struct Case {
    std::uint16_t code;
    std::uint32_t mode1, mode2;  // LED 1's field in each
  } cases[] = {{1, 0x06, 0x06}, {2, 0x06, 0x2}, {3, 0x06, 0xA}, {4, 0x2, 0x06}, {5, 0x2, 0x2},
               {6, 0x2, 0xA},   {7, 0xA, 0x06}, {8, 0xA, 0x2},  {9, 0xA, 0xA},  {0xF, 0x06, 0x06}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    nic_->registers.Set(reg::kLedControl, ledctl);
    nvm_led_word = static_cast<std::uint16_t>(c.code << 4);
    ASSERT_EQ(lan1g_id_led_init(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_.mac.ledctl_default, ledctl);
    EXPECT_EQ((hw_.mac.ledctl_mode1 >> 5) & 0x1F, c.mode1);
    EXPECT_EQ((hw_.mac.ledctl_mode2 >> 5) & 0x1F, c.mode2);
    // The other LEDs (code 0) keep their fields.
    EXPECT_EQ(hw_.mac.ledctl_mode1 & ~(0x1Fu << 5), ledctl & ~(0x1Fu << 5));
  }
}

TEST_F(BaltreelanMac, StrellLedsGoThroughThePhyAndFollowTheLink) {
  Fit(0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY);
  hw_.mac.ledctl_default = 0x1234;
  hw_.mac.ledctl_mode1 = 0x2 | 0x7 << 5 | 0xA << 10;
  hw_.mac.ledctl_mode2 = 0xA | 0x2 << 5 | 0x3 << 10;
  EXPECT_EQ(lan1g_setup_led(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Upper(768, 30), 0x2 | 0x7 << 5 | 0xA << 10);
  EXPECT_EQ(lan1g_cleanup_led(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Upper(768, 30), 0x1234);

  // No link: fields of mode 2 are inverted first (0xA lights as 0x2, 0x2 as 0xA).
  nic_->registers.ClearBits(reg::kStatus, kStatusLinkUp);
  ASSERT_EQ(Reg(reg::kStatus) & kStatusLinkUp, 0u);
  EXPECT_EQ(lan1g_led_on(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Upper(768, 30), 0x2 | 0xA << 5 | 0x3 << 10);
  EXPECT_EQ(lan1g_led_off(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Upper(768, 30), 0xA | 0x7 << 5 | 0x2 << 10);
  // With link, as they are (the status read shows link whatever the PHY says).
  nic_->registers.OnRead(reg::kStatus, [](sim::RegisterFile& file, std::uint32_t at) { file.SetBits(at, kStatusLinkUp); });
  EXPECT_EQ(lan1g_led_on(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Upper(768, 30), 0xA | 0x2 << 5 | 0x3 << 10);
}

TEST_F(BaltreelanMac, EarlyLedsThroughVexaRegister27OrTheLedControl) {
  Fit(0x1141, lan1g_phy::kVexa, LAN1G_PHY_ID_VEXA_2);
  EXPECT_EQ(lan1g_led_on(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Phy().Peek(0, 27), 0x27);
  EXPECT_EQ(lan1g_led_off(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Phy().Peek(0, 27), 0x26);
  EXPECT_EQ(lan1g_cleanup_led(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Phy().Peek(0, 27), 0);
  EXPECT_FALSE(Wrote(reg::kLedControl));

  Fit(0x1150, lan1g_phy::kGrunde, LAN1G_PHY_ID_GRUNDE);
  hw_.mac.ledctl_default = 0x11;
  hw_.mac.ledctl_mode1 = 0x22;
  hw_.mac.ledctl_mode2 = 0x33;
  EXPECT_EQ(lan1g_led_on(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Reg(reg::kLedControl), 0x33u);
  EXPECT_EQ(lan1g_led_off(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Reg(reg::kLedControl), 0x22u);
  EXPECT_EQ(lan1g_cleanup_led(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Reg(reg::kLedControl), 0x11u);
}

// ---- counters -----------------------------------------------------------------------------

TEST_F(BaltreelanMac, CountersClearTheMacsAndThePhysPage778) {
  for (const bool phy_counters : {true, false}) {
    SCOPED_TRACE(phy_counters);
    if (phy_counters) {
      Fit(0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY);
    } else {
      Fit(0x1150, lan1g_phy::kGrunde, LAN1G_PHY_ID_GRUNDE);
    }
    SetUpper(778, 20, 7);
    lan1g_clear_hw_cntrs(&hw_);
    EXPECT_EQ(Upper(778, 20), phy_counters ? 0 : 7);
    std::vector<std::uint8_t> read;
    for (const sim::PhyAccess& access : Phy().log()) {
      if (!access.write && access.page == 778) read.push_back(access.reg);
    }
    const std::vector<std::uint8_t> expected = {16, 17, 18, 19, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30};
    EXPECT_EQ(read, phy_counters ? expected : std::vector<std::uint8_t>{});
    bool family = false;
    for (const sim::RegisterAccess& access : nic_->registers.log) family |= !access.write && access.offset == 0x4124;
    EXPECT_TRUE(family);
    EXPECT_EQ(Reg(kExtcnfCtrl) & 0x20, 0u);
  }
}

// ---- suspend and resume -------------------------------------------------------------------

TEST_F(BaltreelanMac, SuspendAndResumeOnTheAmbryPhyByFirmware) {
  for (const bool firmware : {false, true}) {
    SCOPED_TRACE(firmware);
    Fit(0x1181, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY, kResetAllowed | (firmware ? kFirmwareValid : 0));
    nic_->registers.Set(0x0010, 0x100);
    nic_->registers.Set(LAN1G_PHY_CTRL, 0x6);
    hw_.chip_spec.baltreelan.eee_lp_ability = 0x2;
    hw_.phy.autoneg_advertised = LAN1G_ADVERTISE_100_FULL;
    Phy().Poke(0, 0x11, 0, 0);
    ASSERT_EQ(hw_.phy.ops.acquire(&hw_), LAN1G_SUCCESS);
    ASSERT_EQ(lan1g_write_emi_reg_locked(&hw_, 0x8001, 0x2), LAN1G_SUCCESS);
    hw_.phy.ops.release(&hw_);
    SetUpper(772, 26, 0x0010);
    lan1g_suspend_workarounds_baltreelan(&hw_);
    EXPECT_EQ(Reg(LAN1G_PHY_CTRL) & 0x46, 0x40u);  // gigabit off, LPLU bits cleared for EEE at 100
    EXPECT_EQ(Reg(0x0010) & 0x100, 0u);            // a K1-speed part
    EXPECT_NE(Upper(772, 18) & 0x0800, 0);
    EXPECT_NE(Upper(772, 29) & 0x0002, 0);
    EXPECT_EQ(Phy().WakeupRegister(70) & 0x80, firmware ? 0 : 0x80);
    EXPECT_EQ(Upper(769, 28) & 0x1000, firmware ? 0 : 0x1000);
    EXPECT_EQ(Upper(772, 26) & 0x0010, firmware ? 0x10 : 0);

    // Resume resets the PHY first; what it writes after shows in the log.
    Phy().ClearLog();
    lan1g_resume_workarounds_strelllan(&hw_);
    EXPECT_EQ(LastWrite(772, 18), 0);
    EXPECT_EQ(LastWrite(772, 29), 0);
    EXPECT_EQ(LastWrite(772, 26), firmware ? -1 : 0x10);
    EXPECT_EQ(Phy().WakeupRegister(70), 0);
    EXPECT_EQ(Traced("Error"), 0u);
  }
}

TEST_F(BaltreelanMac, SuspendWithoutEeeAt100KeepsLpluAndResumeSkipsEarlierTypes) {
  Fit(0x1180, lan1g_phy::kAmbry, LAN1G_PHY_ID_AMBRY);
  nic_->registers.Set(0x0010, 0x100);
  nic_->registers.Set(LAN1G_PHY_CTRL, 0x6);
  hw_.chip_spec.baltreelan.eee_lp_ability = 0;  // the partner without EEE at 100
  hw_.phy.autoneg_advertised = LAN1G_ADVERTISE_100_FULL;
  lan1g_suspend_workarounds_baltreelan(&hw_);
  EXPECT_EQ(Reg(LAN1G_PHY_CTRL) & 0x46, 0x46u);
  EXPECT_EQ(Reg(0x0010), 0x100u);  // not a K1-speed part
  EXPECT_EQ(Upper(772, 18) & 0x0800, 0);

  // Type 22: the PHY is reset; resume does nothing for it.
  Fit(0x1160, lan1g_phy::kKestow, LAN1G_PHY_ID_KESTOW_2);
  const std::uint64_t resets = nic_->phy_resets + Phy().counters().software_resets + Phy().counters().hardware_resets;
  lan1g_suspend_workarounds_baltreelan(&hw_);
  EXPECT_NE(Reg(LAN1G_PHY_CTRL) & 0x40, 0u);
  EXPECT_GT(nic_->phy_resets + Phy().counters().software_resets + Phy().counters().hardware_resets, resets);
  Phy().ClearLog();
  lan1g_resume_workarounds_strelllan(&hw_);
  EXPECT_TRUE(Phy().log().empty());
}

}  // namespace
}  // namespace lan1g_test
