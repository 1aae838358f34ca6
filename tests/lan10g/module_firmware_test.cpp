// The 10-gigabit module's firmware checks: over-temperature, the thermal
// refresh and the firmware's status and version, on one controller per
// generation; the version is read from the model's shadow RAM and flash,
// each flash read's place noted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_i_firmware.h"
#include "eeprom_images.h"
#include "shared/lan10g/lan10g_polls.h"
#include "sim/devices/flash_parts/spi_part.h"
#include "sim/devices/lan10g/lan10g_phy_kinds.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint16_t kFlashPart = 0xEF40;  // a family row: the size from the capacity byte
constexpr std::uint32_t kFlashBytes = 0x10000;  // the smallest the flash size code gives

// The categories the checks trace under (entry, firmware, EEPROM and flash failures), on for the suite.
class Lan10gFirmware : public Lan10gControllerTest {
 protected:
  void SetUp() override { HwlSetDebugMask(0x8D0000); }

 public:
  std::vector<std::string> Trace() { return TakeTrace(); }
  // A controller whose shadow RAM holds `words` and whose flash part holds
  // `bytes`, opened with both set up.
  void FitWithFlash(std::uint16_t device_id, const Image& words, const std::vector<std::uint8_t>& bytes) {
    Fit(device_id, [&](sim::Lan10g& nic) {
      nic.UseFlash(words);
      nic.UseSpiFlash(sim::CommonSpiPartRow(kFlashPart, static_cast<std::uint32_t>(bytes.size())), bytes);
      nic.registers.log.logging = false;  // the part's lines make it long
    });
    Open(LAN10G_INIT_NVM | LAN10G_INIT_FLASH);
  }
  void CloseAdapter() { Close(); }
  sim::Lan10g* nic() { return nic_; }
  HwlAdapter* adapter() { return adapter_; }

 protected:
  void TearDown() override {
    HwlSetDebugMask(0);
    Lan10gControllerTest::TearDown();
  }
};

// Over-temperature needs both bits: the tripped sensor in 0x10148 bit 0 and
// STATUS bit 20; only tessal and later answer it.
TEST_F(Lan10gFirmware, OverheatingNeedsTheSensorAndTheStatusBit) {
  for (const std::uint16_t device_id : {kTessal, kOrvik}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Fit(device_id);
    Open();
    const struct {
      bool tripped;
      bool status;
      std::uint8_t overheated;
    } kCases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 1}};
    for (const auto& c : kCases) {
      SCOPED_TRACE(::testing::Message() << c.tripped << c.status);
      nic_->sensor_tripped = c.tripped;
      nic_->status_overheated = c.status;
      nic_->Apply();
      std::uint8_t overheated = 0x5A;
      (void)TakeTrace();
      EXPECT_EQ(HwlCheckOverheating(adapter_, &overheated), HWL_SUCCESS);
      EXPECT_EQ(overheated, c.overheated);
      EXPECT_TRUE(Traced(TakeTrace(), "Entering _HwlLan10gCheckOverheating"));
    }
    Close();
  }
  Fit(kVelnik, [](sim::Lan10g& nic) {
    nic.sensor_tripped = true;
    nic.status_overheated = true;
  });
  Open();
  std::uint8_t overheated = 0;
  EXPECT_EQ(HwlCheckOverheating(adapter_, &overheated), status::kNotImplemented);
}

// The refresh leaves the reading in the shared code's sensor record and
// never writes the caller's output; a sensor that cannot be read answers
// "Not Implemented".
TEST_F(Lan10gFirmware, ThermalRefreshKeepsTheReadingAndNeverWritesTheOutput) {
  Fit(kTessal, [](sim::Lan10g& nic) { nic.UsePhy(sim::lan10g_phy::kIntegrated, sim::lan10g_phy::kIntegratedId, 0); });
  Open();
  nic_->phy()->temperature = 71;
  std::uint32_t data = 0xA5A5A5A5;
  EXPECT_EQ(HwlReadThermalData(adapter_, &data), status::kNotImplemented) << "no sensor fitted";
  EXPECT_EQ(data, 0xA5A5A5A5u);

  hw_->mac.external_thermal_sensor = 1;
  hw_->phy.mdio_addr = 0;
  EXPECT_EQ(HwlReadThermalData(adapter_, &data), HWL_SUCCESS);
  EXPECT_EQ(hw_->mac.thermal_sensors[0].temperature, 71u);
  EXPECT_EQ(data, 0xA5A5A5A5u);
  Close();

  Fit(kDorran);
  Open();
  EXPECT_EQ(HwlReadThermalData(adapter_, &data), status::kNotImplemented) << "dorran has none";
}

// 0x10148 bit 15 says whether the firmware is valid; a null output answers
// 1 with the error trace; velnik has no such status.
TEST_F(Lan10gFirmware, FirmwareStatusComesFromBitFifteen) {
  Fit(kTessal);
  Open();
  const struct {
    std::uint32_t firmware_status;
    std::uint32_t answer;
    const char* trace;
  } kCases[] = {{0x8000, 0, "Firmware is valid.\n"}, {0x7FFF, 1, "Firmware is corrupted!.\n"}};
  for (const auto& c : kCases) {
    nic_->firmware_status = c.firmware_status;
    nic_->Apply();
    std::uint32_t answer = 0x5A;
    (void)TakeTrace();
    EXPECT_EQ(HwlGetFirmwareStatus(adapter_, &answer), HWL_SUCCESS);
    EXPECT_EQ(answer, c.answer);
    EXPECT_TRUE(Traced(TakeTrace(), c.trace)) << c.trace;
  }
  EXPECT_EQ(_HwlLan10gGetFirmwareStatus(adapter_, nullptr), 1u);
  EXPECT_TRUE(Traced(TakeTrace(), "Error: _HwlFennickGetFirmwareStatus returned 1\n"));
  Close();

  Fit(kOrvik, [](sim::Lan10g& nic) { nic.firmware_status = 0x8000; });
  Open();
  std::uint32_t answer = 0x5A;
  EXPECT_EQ(HwlGetFirmwareStatus(adapter_, &answer), HWL_SUCCESS);
  EXPECT_EQ(answer, 0u);
  Close();

  Fit(kVelnik);
  Open();
  EXPECT_EQ(HwlGetFirmwareStatus(adapter_, &answer), status::kNotImplemented);
}

// ---- version ----------------------------------------------------------------------------------

// The NVM the version reads from: the pointer word (tessal 15, orvik 0x3A)
// in the shadow RAM, the flash's 16-bit words by byte offset (the rest
// erased), and whether the shadow RAM's read register ever answers.
struct VersionNvm {
  std::uint16_t pointer;
  std::map<std::uint32_t, std::uint16_t> flash;
  bool eeprom_fails = false;
  std::uint32_t pointer_word = 15;
};

struct VersionCase {
  const char* name;
  VersionNvm nvm;
  HWL_STATUS status;
  const char* text;  // null: the buffer is untouched
  const char* trace;
  std::vector<std::uint32_t> reads;  // the flash offsets read, in order
};

// The device's own flash read, with each offset asked noted.
std::vector<std::uint32_t>* flash_reads = nullptr;
HWL_STATUS (*device_read_flash16)(HwlAdapter*, std::uint32_t, std::uint16_t*) = nullptr;
HWL_STATUS NotedReadFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value) {
  flash_reads->push_back(offset);
  return device_read_flash16(adapter, offset, value);
}

// Each case's version read on a controller of `device_id` whose shadow RAM
// and flash hold the case's words: the text, never past its size, the flash
// reads and the trace.
void ExpectVersions(Lan10gFirmware& fixture, std::uint16_t device_id, const std::vector<VersionCase>& cases) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.eerd_eewr_done = 4;  // a read register that never answers gives up soon
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Image shadow = Checksummed(Patterned(0x100));
    shadow[c.nvm.pointer_word] = c.nvm.pointer;
    std::vector<std::uint8_t> bytes(kFlashBytes, 0xFF);
    for (const auto& [offset, word] : c.nvm.flash) {
      bytes[offset] = static_cast<std::uint8_t>(word);
      bytes[offset + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    fixture.FitWithFlash(device_id, shadow, bytes);
    fixture.nic()->read_never_done = c.nvm.eeprom_fails;
    HwlAdapter* adapter = fixture.adapter();
    std::vector<std::uint32_t> reads;
    flash_reads = &reads;
    device_read_flash16 = adapter->Operations.ReadFlash16;
    ASSERT_NE(device_read_flash16, nullptr);
    adapter->Operations.ReadFlash16 = NotedReadFlash16;
    char text[HWL_FIRMWARE_VERSION_TEXT_SIZE + 8];
    std::memset(text, 'x', sizeof text);
    (void)fixture.Trace();
    EXPECT_EQ(HwlGetFirmwareVersion(adapter, text), c.status);
    EXPECT_EQ(reads, c.reads);
    if (c.text != nullptr) {
      EXPECT_STREQ(text, c.text);
    } else {
      EXPECT_EQ(text[0], 'x');
    }
    for (std::size_t i = HWL_FIRMWARE_VERSION_TEXT_SIZE; i < sizeof text; ++i) EXPECT_EQ(text[i], 'x') << i;
    if (c.trace != nullptr) EXPECT_TRUE(Traced(fixture.Trace(), c.trace));
    adapter->Operations.ReadFlash16 = device_read_flash16;
    flash_reads = nullptr;
    fixture.CloseAdapter();
  }
}

// Word 15 (bit 15 ignored) names the firmware module in 4 KB units; its
// word 8 counts the words before the date and revision. A module or a
// revision past the flash's end is not read.
TEST_F(Lan10gFirmware, VersionTextComesFromTheFirmwareModule) {
  const std::vector<VersionCase> kCases = {
      {"bit 15 ignored",
       {0x8002, {{0x2008, 3}, {0x2010, 0x0F07}, {0x2012, 2023}, {0x2014, 0x0104}}},
       HWL_SUCCESS,
       "DATE:15-7-2023 REV:1.4",
       nullptr,
       {0x2008, 0x2010, 0x2012, 0x2014}},
      {"largest words fit with the terminator",
       {0x000F, {{0xF008, 0}}},
       HWL_SUCCESS,
       "DATE:255-255-65535 REV:255.255",
       nullptr,
       {0xF008, 0xF00A, 0xF00C, 0xF00E}},
      {"word 15 unreadable", {0x0002, {}, true}, status::kFailedToReadEepromOrEepromImage, nullptr,
       "Error reading eeprom", {}},
      {"largest module past the flash", {0x7FFF, {}}, HWL_INVALID_PARAMETER, nullptr, "Error reading flash",
       {0x7FFF008}},
      {"revision past the flash",
       {0x000F, {{0xF008, 0x7F9}}},
       HWL_INVALID_PARAMETER,
       nullptr,
       "Error reading flash",
       {0xF008, 0xFFFC, 0xFFFE, 0x10000}},
  };
  ExpectVersions(*this, kTessal, kCases);

  Fit(kVelnik);
  Open();
  char text[HWL_FIRMWARE_VERSION_TEXT_SIZE] = {};
  EXPECT_EQ(HwlGetFirmwareVersion(adapter_, text), status::kNotImplemented);
}

// Orvik: the revision word at 0x290 in the firmware module, which pointer
// word 0x3A names; without an NVM there is no flash to read.
TEST_F(Lan10gFirmware, OrvikVersionTextIsTheFirmwareModulesRevision) {
  const std::vector<VersionCase> kCases = {
      {"revision", {0x8001, {{0x1290, 0x0203}}, false, 0x3A}, HWL_SUCCESS, "REV:2.3", nullptr, {0x1290}},
      {"pointer refused",
       {0xFFFF, {}, false, 0x3A},
       status::kPointersInShadowRamAreCorrupted,
       nullptr,
       "Error reading EEPROM",
       {}},
      {"revision past the flash", {0x8010, {}, false, 0x3A}, HWL_INVALID_PARAMETER, nullptr, "Error reading FLASH",
       {0x10290}},
  };
  ExpectVersions(*this, kOrvik, kCases);

  Fit(kOrvik);
  Open();
  nic_->eeprom_present = false;
  nic_->Apply();
  char text[HWL_FIRMWARE_VERSION_TEXT_SIZE] = {};
  (void)TakeTrace();
  EXPECT_EQ(HwlGetFirmwareVersion(adapter_, text), status::kFlashDoesNotExist);
  EXPECT_TRUE(Traced(TakeTrace(), "Flash not present"));
}

}  // namespace
}  // namespace lan10g_test
