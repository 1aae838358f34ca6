// The 10-gigabit module's PHY, SFP module, I2C and external-PHY access:
// the PHY's address and identifier, its firmware version, MDIO registers
// and their failure, the SFP EEPROM and raw I2C bytes with the shared
// code's statuses handed on as they are, and the external PHY's pages
// under the firmware semaphore.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "adapters/module3/lan10g_i_phy.h"
#include "shared/lan10g/lan10g_polls.h"
#include "sim/devices/lan10g/lan10g_phy_kinds.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

using Lan10gPhyAccess = Lan10gControllerTest;

constexpr std::uint16_t kVelnikSfp = 0x5208;
constexpr std::uint32_t kSwFwSync = 0x10160;
constexpr std::uint32_t kExternalPhySemaphore = 0x8;
constexpr std::uint8_t kVendorDevice = 30;

void FitIntegratedPhyAt2(sim::Lan10g& nic) {
  nic.UsePhy(sim::lan10g_phy::kIntegrated, sim::lan10g_phy::kIntegratedId, 2);
}

constexpr std::uint32_t kTnxId = 0x00A19410;
void FitTnx(sim::Lan10g& nic) { nic.UsePhy(sim::lan10g_phy::kTnx, kTnxId, 2); }

// The SFP module whose EEPROM starts 03 04 07 (an SFP, its connector, its codes).
void FitSfp(sim::Lan10g& nic) {
  std::vector<std::uint8_t> image(sim::SfpModule::kSize, 0);
  image[0] = 0x03;
  image[1] = 0x04;
  image[2] = 0x07;
  image[256 + 96] = 0x5C;  // a diagnostic byte at 0xA2
  nic.UseSfp(image);
}

// SW_FW_SYNC writes that set or cleared the external PHY's resource, as
// "take" and "give".
std::vector<const char*> SemaphoreSteps(const sim::RegisterLog& log) {
  std::vector<const char*> steps;
  bool held = false;
  for (const sim::RegisterAccess& access : log) {
    if (!access.write || access.offset != kSwFwSync) continue;
    const bool now = (access.value & kExternalPhySemaphore) != 0;
    if (now != held) steps.push_back(now ? "take" : "give");
    held = now;
  }
  return steps;
}

// Each operation's answer for an adapter the module never opened: plain 1
// where the caller's slot takes no other, the handle's status elsewhere.
TEST_F(Lan10gPhyAccess, AnUnopenedAdapterIsRefusedByEveryOperation) {
  std::uint8_t byte = 0;
  std::uint16_t word = 0;
  std::uint32_t dword = 0;
  const struct {
    const char* name;
    HWL_STATUS status;
    HWL_STATUS expected;
  } kCases[] = {
      {"SetPhyAddress", _HwlLan10gSetPhyAddress(nullptr, 1), 1},
      {"GetPhyId", _HwlLan10gGetPhyId(nullptr, &dword), 1},
      {"GetPhyFirmwareVersion", _HwlLan10gGetPhyFirmwareVersion(nullptr, &dword), status::kAdapterHandleIsInvalid},
      {"ReadPhyRegister16", _HwlLan10gReadPhyRegister16(nullptr, 0, &word), status::kAdapterHandleIsInvalid},
      {"ReadPhyRegister16Ex", _HwlLan10gReadPhyRegister16Ex(nullptr, 1, 0, &word), status::kAdapterHandleIsInvalid},
      {"WritePhyRegister16", _HwlLan10gWritePhyRegister16(nullptr, 0, 0), status::kAdapterHandleIsInvalid},
      {"WritePhyRegister16Ex", _HwlLan10gWritePhyRegister16Ex(nullptr, 1, 0, 0), status::kAdapterHandleIsInvalid},
      {"ReadSfpEepromByte", _HwlLan10gReadSfpEepromByte(nullptr, 0, &byte), 1},
      {"WriteSfpEepromByte", _HwlLan10gWriteSfpEepromByte(nullptr, 0, 0), 1},
      {"ReadI2cByte", _HwlLan10gReadI2cByte(nullptr, 0, 0xA0, &byte), 1},
      {"WriteI2cByte", _HwlLan10gWriteI2cByte(nullptr, 0, 0xA0, 0), 1},
      {"ReadExternalPhyRegister", _HwlLan10gReadExternalPhyRegister(nullptr, 0, 0, &word), 1},
      {"WriteExternalPhyRegister", _HwlLan10gWriteExternalPhyRegister(nullptr, 0, 0, 0), 1},
      {"ReadAnalogRegister8", _HwlLan10gReadAnalogRegister8(nullptr, 0, &byte), 1},
      {"WriteAnalogRegister8", _HwlLan10gWriteAnalogRegister8(nullptr, 0, 0), 1},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.status, c.expected) << c.name;
  EXPECT_EQ(_HwlLan10gGetPhyAddress(nullptr), -1);
}

// Addresses 0-31 are taken; 32 and above answer 1 and keep the address;
// an identifier nobody asked for yet is found once, then answered as it
// stands without another MDIO cycle.
TEST_F(Lan10gPhyAccess, PhyAddressAndIdentifier) {
  Fit(kVelnikCopper, FitTnx);
  Open();
  EXPECT_EQ(HwlSetPhyAddress(adapter_, 31), HWL_SUCCESS);
  EXPECT_EQ(HwlGetPhyAddress(adapter_), 31);
  EXPECT_EQ(HwlSetPhyAddress(adapter_, 32), 1u);
  EXPECT_EQ(HwlSetPhyAddress(adapter_, 0xFFFFFFFF), 1u);
  EXPECT_EQ(HwlGetPhyAddress(adapter_), 31) << "kept";

  ASSERT_EQ(hw_->phy.id, 0u) << "not identified by the open";
  std::uint32_t id = 0;
  EXPECT_EQ(HwlGetPhyId(adapter_, &id), HWL_SUCCESS);
  EXPECT_EQ(id, kTnxId);
  EXPECT_EQ(HwlGetPhyAddress(adapter_), 2) << "the identification found the PHY's port";
  const std::size_t cycles = nic_->mdio_frames.size();
  EXPECT_EQ(HwlGetPhyId(adapter_, &id), HWL_SUCCESS);
  EXPECT_EQ(id, kTnxId);
  EXPECT_EQ(nic_->mdio_frames.size(), cycles) << "identified once";
  EXPECT_EQ(_HwlLan10gGetPhyId(adapter_, nullptr), 1u);
}

// The PHY's type tells: copper PHYs with firmware answer its version (tnx
// 30.0xB once the adapter's reset identified it and chose its operations,
// tessal's own 30.0x20 from the open on); a PHY not identified yet, an SFP+
// port and a port whose PHY does not answer have none.
TEST_F(Lan10gPhyAccess, PhyFirmwareVersionByPhyType) {
  const struct {
    const char* name;
    std::uint16_t device_id;
    void (*prepare)(sim::Lan10g&);
    bool reset;
    HWL_STATUS status;
    std::uint32_t version;
  } kCases[] = {
      {"velnik tnx", kVelnikCopper, FitTnx, true, HWL_SUCCESS, 0x0317},
      {"velnik tnx not identified yet", kVelnikCopper, FitTnx, false, status::kFeatureNotEnabledInHw, 0xA5A5A5A5},
      {"tessal integrated", kTessal, FitIntegratedPhyAt2, false, HWL_SUCCESS, 0x0102},
      {"velnik SFP+", kVelnikSfp, FitSfp, false, status::kFeatureNotEnabledInHw, 0xA5A5A5A5},
      {"tessal without a PHY", kTessal, nullptr, false, status::kFeatureNotEnabledInHw, 0xA5A5A5A5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Fit(c.device_id, c.prepare != nullptr ? std::function<void(sim::Lan10g&)>(c.prepare) : nullptr);
    Open();
    if (c.reset) (void)HwlResetAdapter(adapter_);  // the type and operations it leaves are what matter here
    std::uint32_t version = 0xA5A5A5A5;
    EXPECT_EQ(HwlGetPhyFirmwareVersion(adapter_, &version), c.status);
    EXPECT_EQ(version, c.version);
    Close();
  }
}

// MDIO reads and writes reach device 1 (or the one given) at the PHY's
// port; a cycle that never ends or a missing output is refused, the
// former as "Hardware Failure".
TEST_F(Lan10gPhyAccess, PhyRegistersThroughMdio) {
  Fit(kTessal, FitIntegratedPhyAt2);
  Open();
  std::uint16_t value = 0;
  EXPECT_EQ(HwlReadPhyRegister16Ex(adapter_, kVendorDevice, 0x20, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x0102);
  EXPECT_EQ(HwlReadPhyRegister16(adapter_, 2, &value), HWL_SUCCESS);
  EXPECT_EQ(value, sim::lan10g_phy::kIntegratedId >> 16) << "device 1's identifier";
  const sim::MdioFrame& read = nic_->mdio_frames.back();
  EXPECT_EQ(read.device, 1);
  EXPECT_EQ(read.address, 2);

  EXPECT_EQ(HwlWritePhyRegister16Ex(adapter_, 1, 0xC474, 0x00F0), HWL_SUCCESS);
  EXPECT_EQ(HwlReadPhyRegister16Ex(adapter_, 1, 0xC474, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x00F0);
  EXPECT_EQ(HwlWritePhyRegister16(adapter_, 0xC442, 0x0001), HWL_SUCCESS);
  EXPECT_EQ(HwlReadPhyRegister16(adapter_, 0xC442, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x0001);
  EXPECT_EQ(_HwlLan10gReadPhyRegister16(adapter_, 2, nullptr), 1u);

  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.mdio_busy = 2;
  nic_->mdio_stuck = true;
  value = 0x5A5A;
  EXPECT_EQ(HwlReadPhyRegister16(adapter_, 2, &value), status::kHardwareFailure);
  EXPECT_EQ(HwlReadPhyRegister16Ex(adapter_, 3, 2, &value), status::kHardwareFailure);
  EXPECT_EQ(HwlWritePhyRegister16(adapter_, 0xC442, 0), status::kHardwareFailure);
  EXPECT_EQ(HwlWritePhyRegister16Ex(adapter_, 1, 0xC442, 0), status::kHardwareFailure);
}

// The module's EEPROM and raw bytes on its bus: what the module holds, its
// writes, and the shared code's own failures handed on unchanged (a module
// that is not there, an entry the generation lacks).
TEST_F(Lan10gPhyAccess, SfpAndI2cBytesKeepTheSharedCodeStatus) {
  Fit(kVelnikSfp, FitSfp);
  Open();
  std::uint8_t byte = 0;
  EXPECT_EQ(HwlReadSfpEepromByte(adapter_, 0, &byte), HWL_SUCCESS);
  EXPECT_EQ(byte, 0x03);
  EXPECT_EQ(HwlReadI2cByte(adapter_, 96, sim::lan10g::kSfpDiagnostics, &byte), HWL_SUCCESS);
  EXPECT_EQ(byte, 0x5C);
  EXPECT_EQ(HwlWriteI2cByte(adapter_, 110, sim::lan10g::kSfpDiagnostics, 0x08), HWL_SUCCESS);
  EXPECT_EQ(nic_->sfp()->Byte(256 + 110), 0x08);
  EXPECT_EQ(HwlWriteSfpEepromByte(adapter_, 2, 0x11), HWL_SUCCESS);
  EXPECT_EQ(nic_->sfp()->Byte(2), 0x11);

  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.i2c_read_attempts = 1;
  nic_->RemoveSfp();
  byte = 0xA5;
  const HWL_STATUS missing = HwlReadSfpEepromByte(adapter_, 0, &byte);
  EXPECT_EQ(static_cast<std::int32_t>(missing), LAN10G_ERR_I2C) << "the shared code's own code";
  EXPECT_EQ(static_cast<std::int32_t>(HwlReadI2cByte(adapter_, 0, sim::lan10g::kSfpEeprom, &byte)), LAN10G_ERR_I2C);

  hw_->phy.ops.read_i2c_eeprom = nullptr;
  hw_->phy.ops.write_i2c_byte = nullptr;
  byte = 0xA5;
  EXPECT_EQ(HwlReadSfpEepromByte(adapter_, 0, &byte), static_cast<HWL_STATUS>(LAN10G_NOT_IMPLEMENTED));
  EXPECT_EQ(HwlWriteI2cByte(adapter_, 0, 0xA0, 0), static_cast<HWL_STATUS>(LAN10G_NOT_IMPLEMENTED));
  EXPECT_EQ(byte, 0xA5) << "untouched";
}

// Velnik selects the page in analog register 1 and reaches the register
// while it holds the semaphore, which it always gives back; page 15 and up
// answer 1 before it is taken, a byte too wide for the register 1 before
// anything, and a semaphore firmware keeps is the shared code's failure.
TEST_F(Lan10gPhyAccess, ExternalPhyPagesOnVelnik) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.swfw_sync = 2;
  Fit(0x5200, [](sim::Lan10g& nic) { nic.SetAnalog(0x24, 0x5A, 3); });
  Open();
  nic_->registers.log.clear();
  std::uint16_t value = 0;
  EXPECT_EQ(HwlReadExternalPhyRegister(adapter_, 3, 0x24, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x5A);
  EXPECT_EQ(HwlWriteExternalPhyRegister(adapter_, 4, 0x86, 0x02), HWL_SUCCESS);
  EXPECT_EQ(nic_->Analog(0x86, 4), 0x02);
  EXPECT_EQ(nic_->analog_writes.entries(),
            (std::vector<sim::Lan10gAnalogWrite>{{0, 1, 3}, {0, 1, 4}, {4, 0x86, 0x02}}));
  EXPECT_EQ(SemaphoreSteps(nic_->registers.log), (std::vector<const char*>{"take", "give", "take", "give"}));

  nic_->registers.log.clear();
  const std::size_t writes = nic_->analog_writes.size();
  EXPECT_EQ(HwlReadExternalPhyRegister(adapter_, 15, 0x24, &value), 1u);
  EXPECT_EQ(HwlWriteExternalPhyRegister(adapter_, 0xFFFFFFFF, 0x24, 0), 1u);
  EXPECT_EQ(HwlWriteExternalPhyRegister(adapter_, 4, 0x86, 0x102), 1u);
  EXPECT_TRUE(SemaphoreSteps(nic_->registers.log).empty()) << "no semaphore taken";
  EXPECT_EQ(nic_->analog_writes.size(), writes);

  nic_->firmware.swfw_hold = kExternalPhySemaphore;
  nic_->Apply();
  value = 0xA5;
  EXPECT_EQ(static_cast<std::int32_t>(HwlReadExternalPhyRegister(adapter_, 3, 0x24, &value)), LAN10G_ERR_SWFW_SYNC);
  EXPECT_EQ(value, 0xA5);
  EXPECT_EQ(nic_->analog_writes.size(), writes);

  // The analog helpers reach the page in force.
  nic_->firmware.swfw_hold = 0;
  nic_->Apply();
  std::uint8_t byte = 0;
  EXPECT_EQ(_HwlLan10gWriteAnalogRegister8(adapter_, 0x07, 0x10), HWL_SUCCESS);
  EXPECT_EQ(nic_->Analog(0x07, 4), 0x10);
  EXPECT_EQ(_HwlLan10gReadAnalogRegister8(adapter_, 0x86, &byte), HWL_SUCCESS);
  EXPECT_EQ(byte, 0x02);
  EXPECT_EQ(_HwlLan10gReadAnalogRegister8(adapter_, 0x86, nullptr), 1u);
}

// Dorran has no pages: any page reaches the register itself, without the
// semaphore; the later generations without an analog core hand the shared
// code's "missing" on, the semaphore given back.
TEST_F(Lan10gPhyAccess, ExternalPhyWithoutPages) {
  Fit(kDorran, [](sim::Lan10g& nic) { nic.SetAnalog(0x24, 0x33); });
  Open();
  nic_->registers.log.clear();
  std::uint16_t value = 0;
  EXPECT_EQ(HwlReadExternalPhyRegister(adapter_, 40, 0x24, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x33);
  EXPECT_EQ(HwlWriteExternalPhyRegister(adapter_, 15, 0x07, 0x10), HWL_SUCCESS);
  EXPECT_EQ(nic_->analog_writes.entries(), (std::vector<sim::Lan10gAnalogWrite>{{0, 0x07, 0x10}}));
  EXPECT_TRUE(SemaphoreSteps(nic_->registers.log).empty());
  Close();

  Fit(kTessal);
  Open();
  nic_->registers.log.clear();
  EXPECT_EQ(HwlReadExternalPhyRegister(adapter_, 3, 0x24, &value), static_cast<HWL_STATUS>(LAN10G_NOT_IMPLEMENTED));
  EXPECT_EQ(SemaphoreSteps(nic_->registers.log), (std::vector<const char*>{"take", "give"}));
}

}  // namespace
}  // namespace lan10g_test
