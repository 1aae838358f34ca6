// Register windows, PHY and SFP access of the gigabit module: the oldest
// MAC's translation, the valid ranges, the I/O port pair, the PHY through
// the MDI control register, and the chipset family's indirect window.
#include "adapters/module0/gbe1_i_registers.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"
#include "shared/lan1g/lan1g_osdep.h"
#include "support/gbe1_fixture.h"

namespace gbe1_test {
namespace {

using Gbe1Registers = Gbe1Test;

// Every register of a translated table moves with its base; the offsets
// already translated (by the shared code) and the others stay.
TEST_F(Gbe1Registers, OldestMacTranslatesWholeTables) {
  Fit(kKelbin);
  Open();
  const struct {
    std::uint32_t offset;
    std::uint32_t kelbin;
  } cases[] = {
      {0x05400, 0x0040}, {0x05404, 0x0044}, {0x0541C, 0x005C},  // receive address entries 0 and 3
      {0x05214, 0x0214}, {0x057FC, 0x07FC},                     // multicast and VLAN table elements
      {0x02804, 0x0114}, {0x00114, 0x0114}, {0x00040, 0x0040},  // a ring register, and translated ones
      {0x00170, 0x0170},                                        // a register that does not move
  };
  std::uint32_t n = 0;
  for (const auto& c : cases) {
    const std::uint32_t marker = 0xA5000000 | ++n;
    nic_->registers.Set(c.kelbin, marker);
    std::uint32_t value = 0;
    EXPECT_EQ(HwlReadMacRegister32(adapter_, c.offset, &value), HWL_SUCCESS) << std::hex << c.offset;
    EXPECT_EQ(value, marker) << std::hex << c.offset;
    EXPECT_EQ(HwlWriteMacRegister32(adapter_, c.offset, marker + 0x100), HWL_SUCCESS);
    EXPECT_EQ(Register(c.kelbin), marker + 0x100) << std::hex << c.offset;
  }
  EXPECT_EQ(_HwlGbe1TranslateRegister(0x05480), 0x05480u);  // past the receive address table
}

// Codes below 6 have no registers from 0x5800 to 0xFFFF; nothing reaches
// past the 128 KB window, not even a dword that starts inside it.
TEST_F(Gbe1Registers, RangesAreCheckedBeforeAnyAccess) {
  const HWL_STATUS refused = HwlStatus(kHwlInvalidMacRegister);
  const struct {
    std::uint32_t code;
    std::uint32_t offset;
    HWL_STATUS status;
  } cases[] = {
      {3, 0x057FC, HWL_SUCCESS}, {3, 0x05800, refused},     {3, 0x0FFFC, refused},  {3, 0x10000, HWL_SUCCESS},
      {3, 0x1FFFC, HWL_SUCCESS}, {3, 0x1FFFD, refused},     {3, 0x20000, refused},  {20, 0x05800, HWL_SUCCESS},
      {20, 0x1FFFC, HWL_SUCCESS}, {20, 0x1FFFD, refused},   {20, 0x1FFFF, refused}, {20, 0x20000, refused},
  };
  std::uint32_t fitted = 0;
  for (const auto& c : cases) {
    if (c.code != fitted) {
      Fit(c.code == 1 ? kKelbin : DeviceIdOfCode(c.code));
      Open();
      fitted = c.code;
    }
    const std::size_t before = nic_->log().size();
    std::uint32_t value = 0;
    EXPECT_EQ(HwlReadMacRegister32(adapter_, c.offset, &value), c.status) << c.code << " " << std::hex << c.offset;
    EXPECT_EQ(HwlWriteMacRegister32(adapter_, c.offset, 0), c.status) << c.code << " " << std::hex << c.offset;
    EXPECT_EQ(nic_->log().size() - before, c.status == HWL_SUCCESS ? 2u : 0u) << std::hex << c.offset;
  }
}

TEST_F(Gbe1Registers, PortPairReachesTheRegistersAndNeedsAnIoBase) {
  Fit(DeviceIdOfCode(20));
  Open();
  ASSERT_NE(HwlGbe1GetIoBaseAddress(adapter_), 0u);
  EXPECT_EQ(_HwlGbe1WriteMacRegisterIo(adapter_, 0x170, 0x1234), HWL_SUCCESS);
  EXPECT_EQ(Register(0x170), 0x1234u);
  std::uint32_t value = 0;
  EXPECT_EQ(_HwlGbe1ReadMacRegisterIo(adapter_, 0x170, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_EQ(lan1g_read_reg_io(Gbe1Hw(adapter_), 0x170), 0x1234u);  // the open gave the shared code this road
  EXPECT_EQ(_HwlGbe1ReadMacRegisterIo(adapter_, 0x20000, &value), HwlStatus(kHwlInvalidMacRegister));
  EXPECT_EQ(_HwlGbe1ReadMacRegisterIo(adapter_, 0x170, nullptr), 1u);

  const std::uint32_t io_base = adapter_->IoBase;
  adapter_->IoBase = 0;
  const std::size_t before = nic_->log().size();
  EXPECT_EQ(_HwlGbe1ReadMacRegisterIo(adapter_, 0x170, &value), HwlStatus(kHwlIoFailure));
  EXPECT_EQ(_HwlGbe1WriteMacRegisterIo(adapter_, 0x170, 1), HwlStatus(kHwlIoFailure));
  EXPECT_EQ(lan1g_read_reg_io(Gbe1Hw(adapter_), 0x170), 0xFFFFFFFFu);
  EXPECT_EQ(lan1g_write_reg_io(Gbe1Hw(adapter_), 0x170, 1), HwlStatus(kHwlIoFailure));
  EXPECT_EQ(nic_->log().size(), before);
  adapter_->IoBase = io_base;
  EXPECT_EQ(_HwlGbe1ReadMacRegisterIo(nullptr, 0x170, &value), HwlStatus(kHwlAdapterHandleIsInvalid));
}

TEST_F(Gbe1Registers, PhyRegistersAndAFailingMdiCommand) {
  Fit(DeviceIdOfCode(3));  // a code below 6: the MDIO lines are routed first
  nic_->copper = true;
  FitPhy(kPhyId);
  Open();
  std::uint16_t value = 0;
  EXPECT_EQ(HwlReadPhyRegister16(adapter_, 2, &value), HWL_SUCCESS);
  EXPECT_EQ(value, kPhyId >> 16);
  EXPECT_EQ(Register(0x18) & 0xF10, 0xF10u);
  EXPECT_EQ(HwlWritePhyRegister16(adapter_, 4, 0x0DE1), HWL_SUCCESS);
  EXPECT_EQ(HwlReadPhyRegister16(adapter_, 4, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x0DE1);
  std::uint32_t id = 0;
  EXPECT_EQ(HwlGetPhyId(adapter_, &id), HWL_SUCCESS);
  EXPECT_EQ(id, hw_->phy.id);
  EXPECT_EQ(HwlGbe1GetPhyAddress(adapter_), 1);

  EXPECT_EQ(HwlGbe1SetPhyAddress(adapter_, 32), 1u);  // refused, yet 1 as always
  EXPECT_EQ(hw_->phy.addr, 1u);
  EXPECT_EQ(HwlGbe1SetPhyAddress(adapter_, 7), 1u);
  EXPECT_EQ(hw_->phy.addr, 7u);

  Fit(DeviceIdOfCode(8));
  nic_->copper = true;
  FitPhy(kPhyId);
  Open();
  nic_->mdi_error = true;
  EXPECT_EQ(HwlReadPhyRegister16(adapter_, 2, &value), HwlStatus(kHwlHardwareFailure));
  EXPECT_EQ(HwlWritePhyRegister16(adapter_, 4, 0x01E1), HwlStatus(kHwlHardwareFailure));
  EXPECT_EQ(HwlReadPhyRegister16(adapter_, 2, nullptr), 1u);
}

TEST_F(Gbe1Registers, MaskedPhyRegistersByPhyType) {
  Fit(DeviceIdOfCode(20));
  Open();
  const struct {
    lan1g_phy_type type;
    std::uint16_t reg;
    std::uint16_t value;
    bool masked;
    std::uint16_t result;
  } cases[] = {
      {lan1g_phy_m88, 22, 0x1234, true, 0x0034},     {lan1g_phy_m88, 29, 0xFFFF, true, 0x003F},
      {lan1g_phy_m88, 31, 0x1234, false, 0x1234},    {lan1g_phy_wimbrel, 22, 0x1234, true, 0x1234},
      {lan1g_phy_wimbrel, 31, 0x1234, false, 0x1234}, {lan1g_phy_quarn, 31, 0x1234, true, 0x0091},
      {lan1g_phy_quarn, 22, 0x1234, false, 0x1234},
  };
  for (const auto& c : cases) {
    hw_->phy.type = c.type;
    std::uint16_t value = c.value;
    EXPECT_EQ(HwlMaskPhyRegisterValue(adapter_, c.reg, &value), c.masked) << c.type << " " << c.reg;
    EXPECT_EQ(value, c.result) << c.type << " " << c.reg;
  }
}

TEST_F(Gbe1Registers, SfpBytesThroughTheSharedCode) {
  Fit(DeviceIdOfCode(60));
  Open();
  std::uint8_t byte = 0;
  EXPECT_EQ(HwlReadSfpEepromByte(adapter_, 0, &byte), HwlStatus(kHwlSfpEepromAccessFailed));  // no module

  Fit(DeviceIdOfCode(60));
  nic_->link_mode = sim::Lan1gLinkMode::kSerdes;
  nic_->UseSfp(0x03, 0x02);
  nic_->Apply();
  Open();
  ASSERT_EQ(HwlWriteMacRegister32(adapter_, 0x18, Register(0x18) | sim::lan1g::kI2cEnable), HWL_SUCCESS);
  EXPECT_EQ(HwlReadSfpEepromByte(adapter_, 0, &byte), HWL_SUCCESS);
  EXPECT_EQ(byte, 0x03);
  EXPECT_EQ(HwlReadSfpEepromByte(adapter_, 6, &byte), HWL_SUCCESS);
  EXPECT_EQ(byte, 0x02);
}

TEST_F(Gbe1Registers, IndirectWindowOfTheChipsetFamily) {
  Fit(DeviceIdOfCode(50));
  Open();
  nic_->registers.Set(0x0170, 0xCAFE);
  std::uint32_t value = 0;
  EXPECT_EQ(_HwlGbe1ReadRegisterIndirect(adapter_, 0x0170, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0xCAFEu);
  EXPECT_EQ(_HwlGbe1WriteRegisterIndirect(adapter_, 0x0170, 0xBEEF), HWL_SUCCESS);
  EXPECT_EQ(Register(0x0170), 0xBEEFu);
  EXPECT_EQ(Register(0x5B64), 0x0170u);

  nic_->indirect_never_done = true;
  const std::size_t before = nic_->log().size();
  EXPECT_EQ(_HwlGbe1ReadRegisterIndirect(adapter_, 0x0170, &value), HwlStatus(kHwlTimeoutError));
  std::size_t polls = 0;
  for (std::size_t i = before; i < nic_->log().size(); ++i) {
    const sim::RegisterAccess& access = nic_->log()[i];
    if (!access.write && access.offset == 0x5B60) ++polls;
  }
  EXPECT_EQ(polls, 50u);
  EXPECT_EQ(_HwlGbe1WriteRegisterIndirect(adapter_, 0x0170, 1), HwlStatus(kHwlTimeoutError));
  EXPECT_EQ(Register(0x0170), 0xBEEFu);
}

TEST_F(Gbe1Registers, IndirectWindowElsewhereIsThePlainRegister) {
  Fit(DeviceIdOfCode(20));
  Open();
  EXPECT_EQ(_HwlGbe1WriteRegisterIndirect(adapter_, 0x0170, 0x77), HWL_SUCCESS);
  EXPECT_EQ(Register(0x0170), 0x77u);
  EXPECT_EQ(Register(0x5B64), 0u);
}

// The first external loopback script: three MAC writes, then the PHY's
// control, gigabit control and special control before its paged steps,
// with the waits between.
TEST_F(Gbe1Registers, ExternalLoopbackScriptOrder) {
  Fit(DeviceIdOfCode(8));
  nic_->copper = true;
  FitPhy(kPhyId);
  Open();
  const std::size_t log_before = nic_->log().size();
  const std::size_t mdi_before = nic_->mdi_commands.size();
  const std::uint64_t time_before = machine_.clock.Now();
  _HwlGbe1SetupQuarnExternalLoopback(adapter_);
  EXPECT_GE(machine_.clock.Now() - time_before, 60 * sim::kMillisecond);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> mac_writes;
  for (std::size_t i = log_before; i < nic_->log().size() && mac_writes.size() < 3; ++i) {
    const sim::RegisterAccess& access = nic_->log()[i];
    if (access.write) mac_writes.emplace_back(access.offset, static_cast<std::uint32_t>(access.value));
  }
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected_mac = {
      {0x0000, 0x40}, {0x0100, 0x803E}, {0x0018, 0xDD0}};
  EXPECT_EQ(mac_writes, expected_mac);
  std::vector<std::pair<std::uint8_t, std::uint16_t>> phy_writes;
  for (std::size_t i = mdi_before; i < nic_->mdi_commands.size() && phy_writes.size() < 4; ++i) {
    const sim::MdioFrame& frame = nic_->mdi_commands[i];
    if (frame.write) phy_writes.emplace_back(frame.reg, frame.data);
  }
  const std::vector<std::pair<std::uint8_t, std::uint16_t>> expected_phy = {
      {0, 0x140}, {9, 0x1A00}, {18, 0xC10}, {18, 0x1C10}};
  EXPECT_EQ(phy_writes, expected_phy);
}

}  // namespace
}  // namespace gbe1_test
