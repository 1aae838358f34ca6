// The integrated-NVM controllers' management firmware through the generic
// API: a reload and how its failures are told, the version from the
// firmware area of the flash, the status from FWSM; and the manageability
// flag.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_i_diagnostics.h"
#include "adapters/module0/gbe1_i_firmware.h"
#include "hwl_flash_i.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

using Gbe1Firmware = Gbe1Test;

constexpr std::uint32_t kFwsm = 0x5B54;
constexpr std::uint32_t kManageabilityControl = 0x5820;
constexpr std::uint32_t kEepromRead = 0x0014;

bool HasLine(const std::vector<std::string>& trace, const std::string& line) {
  return std::find(trace.begin(), trace.end(), line) != trace.end();
}

std::uint32_t Accesses(const sim::RegisterLog& log, std::uint32_t offset) {
  return static_cast<std::uint32_t>(
      std::count_if(log.begin(), log.end(), [&](const sim::RegisterAccess& a) { return a.offset == offset; }));
}

// Which adapters get the firmware operations and the manageability flag.
TEST_F(Gbe1Firmware, OperationsByCode) {
  for (const std::uint32_t code : {20u, 31u, 60u, 65u, 68u, 69u}) {
    SCOPED_TRACE(::testing::Message() << "code " << code);
    Fit(DeviceIdOfCode(code));
    Open();
    const HwlAdapterOperations& ops = adapter_->Operations;
    const bool integrated = code >= 68;
    EXPECT_EQ(ops.LoadFirmware != nullptr, integrated);
    EXPECT_EQ(ops.GetFirmwareStatus != nullptr, integrated);
    if (integrated) {
      EXPECT_EQ(ops.GetFirmwareVersion, &HwlGbe1GetFirmwareVersion);
    } else if (code == 65) {
      EXPECT_EQ(ops.GetFirmwareVersion, &_HwlGbe1GetNvmImageVersion);
    }
    EXPECT_EQ(ops.IsManageabilityEnabled != nullptr, code == 31 || code >= 60);
  }
}

// A fennick whose flash holds the firmware version word in the area that
// EEPROM word 0x10 points to (bit 15 is no part of the pointer). The flash
// is a window the generic flash reads reach, set up in the adapter's
// record, so that only the version's own steps are under test.
class Gbe1FirmwareVersion : public Gbe1Firmware {
 protected:
  static constexpr std::uint32_t kFlashBytes = 0x8000;

  void OpenWithPointer(std::uint16_t pointer) {
    Fit(DeviceIdOfCode(68));
    nic_->UseFlash(NvmImage(0x3000, {{0x10, pointer}}));
    Open(kOpenWithNvm);
    UseFlash();
  }
  void UseFlash() {
    if (!flash_) flash_ = machine_.dma.Allocate(kFlashBytes);
    ASSERT_TRUE(flash_);
    saved_ = adapter_->FlashInfo;
    adapter_->FlashInfo.WindowVirtual = reinterpret_cast<HWL_DEVICE_ADDRESS>(flash_->host);
    adapter_->FlashInfo.FlashSize = kFlashBytes;
    adapter_->Operations.ReadFlash16 = _HwlGenericReadFlash16;
    // The record set here gives the size, whatever flash the open found.
    adapter_->Operations.GetFlashSize = [](HwlAdapter* adapter, std::uint32_t* size) -> HWL_STATUS {
      *size = adapter->FlashInfo.FlashSize;
      return HWL_SUCCESS;
    };
  }
  void SetFlashWord(std::uint32_t offset, std::uint16_t word) {
    std::memcpy(static_cast<std::uint8_t*>(flash_->host) + offset, &word, sizeof(word));
  }
  void TearDown() override {
    if (adapter_ != nullptr) adapter_->FlashInfo = saved_;
    Gbe1Firmware::TearDown();
    if (flash_) machine_.dma.Free(flash_->host);
  }

  std::optional<sim::DmaBlock> flash_;
  HwlFlashInfo saved_{};
};

TEST_F(Gbe1FirmwareVersion, ReadFromTheFirmwareArea) {
  const struct {
    std::uint16_t pointer;
    std::uint32_t offset;
    std::uint16_t word;
    const char* text;
  } cases[] = {
      {0x8003, 0x3290, 0x0312, "REV:3.18"},
      {0x0003, 0x3290, 0x0312, "REV:3.18"},
      {0x0000, 0x0290, 0xFF00, "REV:255.0"},
      {0x0007, 0x7290, 0x0A0B, "REV:10.11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    OpenWithPointer(c.pointer);
    SetFlashWord(c.offset, c.word);
    char text[HWL_FIRMWARE_VERSION_TEXT_SIZE];
    std::memset(text, '#', sizeof(text));
    EXPECT_EQ(HwlGetFirmwareVersion(adapter_, text), HWL_SUCCESS);
    EXPECT_STREQ(text, c.text);
    SetFlashWord(c.offset, 0);
    adapter_->FlashInfo = saved_;
  }
}

// No flash: nothing is read. A failed EEPROM or flash read passes its
// status on with its trace.
TEST_F(Gbe1FirmwareVersion, FailuresPassTheirStatusOn) {
  OpenWithPointer(0x0008);  // 0x8290 lies past the flash
  HwlSetDebugMask(0xFFFFFFFF);
  (void)TakeTrace();
  char text[HWL_FIRMWARE_VERSION_TEXT_SIZE] = "untouched";
  EXPECT_EQ(HwlGetFirmwareVersion(adapter_, text), HWL_INVALID_PARAMETER);
  EXPECT_TRUE(HasLine(TakeTrace(), "00880000 Error reading FLASH"));
  EXPECT_STREQ(text, "untouched");

  adapter_->Operations.GetNvmType = [](HwlAdapter*) -> std::uint32_t { return 2; };  // no flash
  nic_->registers.log.clear();
  EXPECT_EQ(HwlGetFirmwareVersion(adapter_, text), status::kFlashDoesNotExist);
  EXPECT_TRUE(HasLine(TakeTrace(), "00840000 Flash not present"));
  EXPECT_EQ(Accesses(nic_->registers.log, kEepromRead), 0u);

  adapter_->Operations.GetNvmType = [](HwlAdapter*) -> std::uint32_t { return 1; };
  adapter_->Operations.ReadEeprom16 = [](HwlAdapter*, std::uint32_t, std::uint16_t*) -> HWL_STATUS {
    return status::kEepromIndexIsBadOrOutOfRange;  // the word lies past the part
  };
  EXPECT_EQ(HwlGetFirmwareVersion(adapter_, text), status::kEepromIndexIsBadOrOutOfRange);
  EXPECT_TRUE(HasLine(TakeTrace(), "00840000 Error reading EEPROM"));
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(HwlGbe1GetFirmwareVersion(adapter_, nullptr), HWL_INVALID_PARAMETER);
  HwlSetDebugMask(0);
}

// FWSM bit 15: 0 valid, 1 corrupted; a missing out answers 1 and is traced.
TEST_F(Gbe1Firmware, StatusFromFwsm) {
  Fit(DeviceIdOfCode(69));
  Open();
  HwlSetDebugMask(0x80000);
  (void)TakeTrace();
  const struct {
    std::uint32_t fwsm;
    std::uint32_t status;
    const char* trace;
  } cases[] = {
      {0x8000, 0, "00080000 Firmware is valid."},
      {0x800E, 0, "00080000 Firmware is valid."},
      {0x7FFF, 1, "00080000 Firmware is corrupted!."},
  };
  for (const auto& c : cases) {
    nic_->firmware.firmware_semaphore = c.fwsm;
    nic_->Apply();
    std::uint32_t status = 7;
    EXPECT_EQ(HwlGetFirmwareStatus(adapter_, &status), HWL_SUCCESS);
    EXPECT_EQ(status, c.status);
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(),
                            [&](const std::string& line) { return line.rfind(c.trace, 0) == 0; }));
  }
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlFennickGetFirmwareStatus(adapter_, nullptr), HWL_INVALID_PARAMETER);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
    return line.rfind("00080000 Error: _HwlFennickGetFirmwareStatus returned 1", 0) == 0;
  }));
  EXPECT_EQ(Accesses(nic_->registers.log, kFwsm), 0u);

  // A status register that cannot be read says nothing of the firmware: its
  // failure is the answer and the out keeps its value.
  const auto read = adapter_->Operations.ReadMacRegister32;
  adapter_->Operations.ReadMacRegister32 = [](HwlAdapter*, std::uint32_t, std::uint32_t*) -> HWL_STATUS {
    return status::kTimeoutError;
  };
  std::uint32_t status = 7;
  EXPECT_EQ(_HwlFennickGetFirmwareStatus(adapter_, &status), status::kTimeoutError);
  EXPECT_EQ(status, 7u);
  adapter_->Operations.ReadMacRegister32 = read;
  HwlSetDebugMask(0);
}

// Only an adapter opened with InitFlags bit 4 asks register 0x5820; bit 18
// answers.
TEST_F(Gbe1Firmware, ManageabilityNeedsInitFlagBit4) {
  const struct {
    std::uint32_t flags;
    std::uint32_t control;
    bool enabled;
    bool read;
  } cases[] = {
      {GBE1_INIT_CLAIMED, 0x40000, false, false},
      {GBE1_INIT_CLAIMED | 0x10, 0x40000, true, true},
      {GBE1_INIT_CLAIMED | 0x10, 0x3FFFF, false, true},
  };
  for (const auto& c : cases) {
    Fit(DeviceIdOfCode(60));
    nic_->firmware.manageability_control = c.control;
    nic_->Apply();
    Open(c.flags);
    nic_->registers.log.clear();
    EXPECT_EQ(HwlIsManageabilityEnabled(adapter_), c.enabled);
    EXPECT_EQ(Accesses(nic_->registers.log, kManageabilityControl) != 0, c.read);
  }
  EXPECT_FALSE(HwlGbe1IsManageabilityEnabled(nullptr));
}

// A reload through the host interface; the shared code's refusals map to
// 1 (a length it refuses), "Feature not enabled in HW" and "Host interface
// command failure".
TEST_F(Gbe1Firmware, LoadAndItsFailures) {
  const struct {
    const char* name;
    void (*set_up)(sim::Lan1g&);
    std::uint32_t length;
    HWL_STATUS status;
  } cases[] = {
      {"loaded", [](sim::Lan1g&) {}, 64, HWL_SUCCESS},
      {"not whole words", [](sim::Lan1g&) {}, 6, HWL_INVALID_PARAMETER},
      {"no RAM window", [](sim::Lan1g& nic) { nic.firmware.ram_window = false; }, 64, status::kFeatureNotEnabledInHw},
      {"firmware never valid", [](sim::Lan1g& nic) { nic.firmware.reload_never_valid = true; }, 64,
       status::kHostInterfaceCommandFailure},
  };
  std::vector<std::uint32_t> image(16);
  for (std::uint32_t k = 0; k < image.size(); ++k) image[k] = 0x5A000000u | k;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(DeviceIdOfCode(68));
    Open();
    nic_->firmware.manageability_control = 0x1;
    nic_->firmware.ram_window = true;
    c.set_up(*nic_);
    nic_->Apply();
    EXPECT_EQ(HwlLoadFirmware(adapter_, image.data(), c.length), c.status);
    const sim::FirmwareLoadAgent& load = *nic_->firmware_load();
    if (c.status == HWL_SUCCESS) {
      EXPECT_EQ(std::vector<std::uint32_t>(load.image().begin(), load.image().end()), image);
      EXPECT_EQ(load.started, 1u);
    } else {
      EXPECT_EQ(load.started, 0u);
    }
  }
}

}  // namespace
}  // namespace gbe1_test
