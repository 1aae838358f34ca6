// Tessal's and orvik's module updates and combined-image writes. The
// device's shadow-RAM words, the flash region writes, the EEPROM and PHY
// calls the updates make are answered and recorded by tables; orvik's
// firmware-update agent and register 0x10210 are the model's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapters/module3/lan10g_flash_modules.h"
#include "adapters/module3/lan10g_flash_update.h"
#include "adapters/module3/lan10g_i_polls.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kFirmwareUpdate = 0x15F54;
constexpr std::uint32_t kUpdateDone = 0x20000000;
constexpr std::uint32_t kPhyFirmwareControl = 0x10210;

using WordMap = std::map<std::uint32_t, std::uint16_t>;
using WordWrites = std::vector<std::pair<std::uint32_t, std::uint16_t>>;

struct RegionWrite {
  std::uint32_t offset;
  std::vector<std::uint8_t> data;
};

// What the calls see and what they did.
struct Device {
  WordMap words;                            // missing: 0xFFFF
  std::optional<std::uint32_t> word_fails;  // a write of this word fails
  WordWrites word_writes;                  // in order, failed ones too
  HWL_STATUS region_status = HWL_SUCCESS;
  std::vector<RegionWrite> regions;
  std::uint32_t checksums = 0;
  std::array<std::uint8_t, 6> address = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};
  HWL_STATUS address_status = HWL_SUCCESS;
  std::vector<std::array<std::uint8_t, 6>> addresses_written;
  std::map<std::uint32_t, std::uint16_t> phy = {{0xC474, 0x00F1}, {0xC442, 0x0000}};
  std::vector<std::vector<std::uint16_t>> eeprom_images;
  std::vector<std::uint8_t> keep_flags;
};
Device* device = nullptr;

HWL_STATUS ReadDeviceWord(HwlAdapter*, std::uint32_t index, std::uint16_t* value) {
  const auto it = device->words.find(index);
  *value = it != device->words.end() ? it->second : 0xFFFF;
  return HWL_SUCCESS;
}
HWL_STATUS WriteWord(HwlAdapter*, std::uint32_t index, std::uint16_t value) {
  device->word_writes.emplace_back(index, value);
  if (device->word_fails == index) return status::kEepromWriteFailure;
  device->words[index] = value;
  return HWL_SUCCESS;
}
HWL_STATUS WriteRegion(HwlAdapter*, const std::uint8_t* data, std::uint32_t length, std::uint32_t offset,
                       HwlProgressCallback) {
  if (device->region_status != HWL_SUCCESS) return device->region_status;
  device->regions.push_back({offset, std::vector<std::uint8_t>(data, data + length)});
  return HWL_SUCCESS;
}
HWL_STATUS Crcs(HwlAdapter*, std::uint16_t*, std::uint32_t, std::uint8_t) { return HWL_SUCCESS; }
HWL_STATUS Checksum(HwlAdapter*) {
  ++device->checksums;
  return HWL_SUCCESS;
}
HWL_STATUS ReadAddress(HwlAdapter*, std::uint32_t, std::uint8_t* address) {
  std::copy(device->address.begin(), device->address.end(), address);
  return device->address_status;
}
HWL_STATUS WriteAddress(HwlAdapter*, std::uint32_t, const std::uint8_t* address) {
  std::array<std::uint8_t, 6> written{};
  std::copy(address, address + 6, written.begin());
  device->addresses_written.push_back(written);
  return HWL_SUCCESS;
}
HWL_STATUS ReadPhy(HwlAdapter*, std::uint32_t reg, std::uint16_t* value) {
  *value = device->phy[reg];
  return HWL_SUCCESS;
}
HWL_STATUS WritePhy(HwlAdapter*, std::uint32_t reg, std::uint16_t value) {
  device->phy[reg] = value;
  return HWL_SUCCESS;
}
// The module as the flash holds it: its offsets' low bytes.
HWL_STATUS ReadModule(HwlAdapter*, std::uint32_t, std::uint32_t offset, void* buffer, std::uint32_t length) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  for (std::uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(offset + i);
  return HWL_SUCCESS;
}
HWL_STATUS WriteEepromImage(HwlAdapter*, std::uint16_t* image, std::uint32_t words, std::uint8_t first,
                            std::uint8_t second, void*) {
  device->eeprom_images.emplace_back(image, image + words);
  device->keep_flags = {first, second};
  return HWL_SUCCESS;
}

std::vector<std::uint8_t> Data(std::uint32_t size, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> data(size);
  for (std::uint32_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7);
  return data;
}

class Lan10gFlashUpdate : public Lan10gControllerTest {
 protected:
  void SetUp() override {
    device = &device_;
    progress_seen.clear();
    HwlSetDebugMask(0x80000);
  }
  void TearDown() override {
    HwlSetDebugMask(0);
    gLan10gModulePolls = {};
    device = nullptr;
    Lan10gControllerTest::TearDown();
  }
  // Opens `device_id` with its shadow RAM, flash writes, EEPROM and PHY
  // calls answered by `device_`.
  void OpenWithTables(std::uint16_t device_id, std::uint32_t flash_size,
                      const std::function<void(sim::Lan10g&)>& prepare = {}, std::uint32_t flags = 0) {
    Fit(device_id, [&](sim::Lan10g& nic) {
      if (prepare) prepare(nic);
      nic.registers.log.logging = false;
    });
    Open(flags);
    HwlAdapterOperations& ops = adapter_->Operations;
    ops.ReadEeprom16 = ReadDeviceWord;
    ops.WriteEeprom16 = WriteWord;
    ops.WriteFlashRegion = WriteRegion;
    ops.EvaluateManageabilityCrcs = Crcs;
    ops.UpdateEepromChecksum = Checksum;
    ops.ReadEepromMacAddress = ReadAddress;
    ops.WriteMacAddressToEeprom = WriteAddress;
    ops.ReadPhyRegister16 = ReadPhy;
    ops.WritePhyRegister16 = WritePhy;
    ops.ReadFlashModule = ReadModule;
    ops.WriteSharedEepromImage = WriteEepromImage;
    adapter_->FlashInfo.FlashSize = flash_size;
  }
  bool Traced(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  Device device_;
};

// ---- tessal -----------------------------------------------------------------------------------

// Module 9 at 0x10000, the free area at 0x50000: an update from offset 0
// goes into the free area, then the two pointer words change places and
// the checksums follow. Nothing is written before the module's place and
// size are known, and the area a pointer names never lies over the banks.
TEST_F(Lan10gFlashUpdate, TessalUpdateWritesTheFreeAreaAndSwapsThePointers) {
  const WordMap kWords = {{0x05, 0x80C0}, {0x0F, 0x8010}, {0x3E, 0x8050}};
  const struct {
    const char* name;
    std::uint32_t module;
    std::uint32_t offset;
    std::uint32_t size;
    WordMap words;  // over kWords
    std::optional<std::uint32_t> word_fails;
    HWL_STATUS region_status;
    HWL_STATUS status;
    std::optional<std::uint32_t> written_at;
    WordWrites word_writes;
    std::uint32_t checksums;
    const char* trace;
  } kCases[] = {
      {"firmware module", 9, 0, 0x20000, {}, {}, HWL_SUCCESS, HWL_SUCCESS, 0x50000,
       {{0x0F, 0x8050}, {0x3E, 0x8010}}, 1, "Writing new image to free area"},
      {"second firmware module, byte pointer", 10, 0, 0x100, {{0x04, 0x1000}}, {}, HWL_SUCCESS, HWL_SUCCESS, 0x50000,
       {{0x04, 0x8050}, {0x3E, 0x8001}}, 1, nullptr},
      {"option ROM in place", 7, 0, 0x40000, {}, {}, HWL_SUCCESS, HWL_SUCCESS, 0xC0000, {}, 0, nullptr},
      {"reaches past the module", 9, 0x3FFFF, 2, {}, {}, HWL_SUCCESS, 1, {}, {}, 0,
       "Error: Requested Offset+BufferSize overlaps module size."},
      {"starts at the module's end", 9, 0x40000, 1, {}, {}, HWL_SUCCESS, 1, {}, {}, 0, nullptr},
      {"nothing to write", 9, 0, 0, {}, {}, HWL_SUCCESS, 1, {}, {}, 0, nullptr},
      {"unknown module", 8, 0, 4, {}, {}, HWL_SUCCESS, 1, {}, {}, 0, "Error reading module size."},
      {"shadow RAM has no pointer word", 0, 0, 4, {}, {}, HWL_SUCCESS, 1, {}, {}, 0, nullptr},
      {"module pointer refused", 9, 0, 4, {{0x0F, 0xFFFF}}, {}, HWL_SUCCESS, status::kPointersInShadowRamAreCorrupted,
       {}, {}, 0, "Shadow RAM pointer corrupted!"},
      {"free area over the banks", 9, 0, 4, {{0x3E, 0x8001}}, {}, HWL_SUCCESS,
       status::kPointersInShadowRamAreCorrupted, {}, {}, 0, "Shadow RAM pointer corrupted!"},
      {"region write fails", 9, 0, 4, {}, {}, status::kFlashWriteFailed, status::kFlashWriteFailed, {}, {}, 0,
       nullptr},
      {"first pointer word fails", 9, 0, 4, {}, 0x0F, HWL_SUCCESS, status::kEepromWriteFailure, 0x50000,
       {{0x0F, 0x8050}}, 0, nullptr},
      {"second pointer word fails: the first goes back", 9, 0, 4, {}, 0x3E, HWL_SUCCESS, status::kEepromWriteFailure,
       0x50000, {{0x0F, 0x8050}, {0x3E, 0x8010}, {0x0F, 0x8010}}, 1, nullptr},
  };
  OpenWithTables(kTessal, 0x100000);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    device_ = Device{};
    device_.words = kWords;
    for (const auto& [index, word] : c.words) device_.words[index] = word;
    device_.word_fails = c.word_fails;
    device_.region_status = c.region_status;
    const std::vector<std::uint8_t> data = Data(c.size + 1);
    (void)TakeTrace();
    EXPECT_EQ(_HwlTessalUpdateFlashModule(adapter_, c.module, c.offset, data.data(), c.size), c.status);
    const std::vector<std::string> lines = TakeTrace();
    if (c.written_at) {
      ASSERT_EQ(device_.regions.size(), 1u);
      EXPECT_EQ(device_.regions[0].offset, *c.written_at);
      EXPECT_TRUE(std::equal(device_.regions[0].data.begin(), device_.regions[0].data.end(), data.begin()));
      EXPECT_EQ(device_.regions[0].data.size(), c.size);
    } else {
      EXPECT_TRUE(device_.regions.empty());
    }
    EXPECT_EQ(device_.word_writes, c.word_writes);
    EXPECT_EQ(device_.checksums, c.checksums);
    if (c.trace != nullptr) EXPECT_TRUE(Traced(lines, c.trace)) << c.trace;
  }
}

// Data too big for the free area is refused; data put in at an offset is
// written with the rest of the module as the flash holds it.
TEST_F(Lan10gFlashUpdate, TessalWholeModuleWritesAndTheirLimits) {
  OpenWithTables(kTessal, 0x100000);
  device_.words = {{0x0F, 0x8010}, {0x3E, 0x8050}};
  const std::vector<std::uint8_t> big = Data(0x40001);
  (void)TakeTrace();
  EXPECT_EQ(_HwlTessalWriteFlashModule(adapter_, 9, big.data(), 0x40001), status::kFlashDeviceIsTooSmallForThisImage);
  EXPECT_TRUE(Traced(TakeTrace(), "Module too big for provisioning area."));
  EXPECT_TRUE(device_.regions.empty());

  const std::vector<std::uint8_t> patch = {0xDE, 0xAD, 0xBE, 0xEF};
  ASSERT_EQ(_HwlTessalUpdateFlashModule(adapter_, 9, 0x100, patch.data(), 4), HWL_SUCCESS);
  ASSERT_EQ(device_.regions.size(), 1u);
  const std::vector<std::uint8_t>& written = device_.regions[0].data;
  ASSERT_EQ(written.size(), 0x40000u);
  EXPECT_EQ(written[0xFF], 0xFF);
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 0x100, written.begin() + 0x104), patch);
  EXPECT_EQ(written[0x104], 0x04);
  EXPECT_EQ(written[0x3FFFF], 0xFF);
}

// ---- orvik ------------------------------------------------------------------------------------

// Orvik's free area at 0x100000, 0x80000 bytes; the firmware agent answers
// 400 ms after the trigger.
class Lan10gOrvikFlashUpdate : public Lan10gFlashUpdate {
 protected:
  void OpenOrvik(const std::function<void(sim::Lan10g&)>& prepare = {}, std::uint32_t flags = 0) {
    OpenWithTables(
        kOrvik, 0x400000,
        [&](sim::Lan10g& nic) {
          nic.firmware_update.authenticate_ms = 400;
          if (prepare) prepare(nic);
        },
        flags);
    Reset();
    nic_->registers.OnWrite(kPhyFirmwareControl, [this](sim::RegisterFile& file, std::uint32_t offset, std::uint64_t) {
      pulses_.push_back(static_cast<std::uint32_t>(file.Value(offset)));
    });
  }
  // Also the last update as done: a trigger left unanswered leaves bit 29 clear.
  void Reset() {
    device_ = Device{};
    device_.words = {{0x3A, 0x8010}, {0x04, 0x8090}, {0x40, 0x8100}, {0x41, 0x80}};
    pulses_.clear();
    nic_->registers.Set(kFirmwareUpdate, kUpdateDone);
  }
  std::vector<std::uint32_t> pulses_;  // what 0x10210 was written with
};

// The firmware's verdict on the free area: the address is put back only
// after it accepts; a bad image, a time-out and a failed previous update
// each have their status, and the last one writes nothing.
TEST_F(Lan10gOrvikFlashUpdate, TheFirmwareAuthenticatesTheFreeArea) {
  const struct {
    const char* name;
    bool reject;
    bool previous_failed;
    bool never;
    HWL_STATUS status;
    bool written;
    bool address_back;
    const char* trace;
  } kCases[] = {
      {"authenticated", false, false, false, HWL_SUCCESS, true, true, "FW image authenticated."},
      {"bad image", true, false, false, status::kFlashImageAuthenticationFailed, true, false, "Bad FW image!"},
      {"no answer", false, false, true, status::kFirmwareAuthenticationTimeout, true, false,
       "FW authentication timeout."},
      {"previous update failed", false, true, false,
       status::kCurrentFirmwareAuthenticationFailedTryPerformingFullPowerCycle, false, false,
       "Previous FW update not succeeded."},
  };
  gLan10gModulePolls.FirmwareAuthentication = 3;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Close();
    OpenOrvik([&](sim::Lan10g& nic) {
      nic.firmware_update.reject_image = c.reject;
      nic.firmware_update.previous_update_failed = c.previous_failed;
      if (c.never) nic.firmware_update.authenticate_ms.reset();
    });
    const std::vector<std::uint8_t> data = Data(0x1000);
    (void)TakeTrace();
    EXPECT_EQ(_HwlOrvikUpdateFlashModule(adapter_, 9, 0, data.data(), 0x1000), c.status);
    const std::vector<std::string> lines = TakeTrace();
    EXPECT_TRUE(Traced(lines, c.trace)) << c.trace;
    ASSERT_EQ(device_.regions.size(), c.written ? 1u : 0u);
    if (c.written) {
      EXPECT_EQ(device_.regions[0].offset, 0x100000u);
      EXPECT_EQ(device_.regions[0].data, data);
      EXPECT_EQ(Register(kFirmwareUpdate) & 0xFFFF, 1u) << "the firmware module's code";
    }
    EXPECT_EQ(nic_->firmware_update.triggers, c.written ? 1u : 0u);
    if (c.address_back) {
      EXPECT_EQ(device_.addresses_written, (std::vector<std::array<std::uint8_t, 6>>{device_.address}));
      EXPECT_EQ(device_.checksums, 1u);
    } else {
      EXPECT_TRUE(device_.addresses_written.empty());
      EXPECT_EQ(device_.checksums, 0u);
    }
    if (c.status != HWL_SUCCESS) EXPECT_TRUE(Traced(lines, "Error: _HwlOrvikWriteFlashModule returned"));
    EXPECT_TRUE(pulses_.empty()) << "only after the second firmware module";
  }
}

// Each module's code in the trigger; the wait's length on a physical and a
// virtual function; what is refused before anything is written.
TEST_F(Lan10gOrvikFlashUpdate, CodesWaitsAndRefusals) {
  OpenOrvik();
  const struct {
    std::uint32_t module;
    std::uint32_t code;
  } kCodes[] = {{0, 0xFF}, {7, 0xFE}, {9, 1}, {10, 5}};
  device_.words[0x05] = 0x8200;
  for (const auto& c : kCodes) {
    SCOPED_TRACE(c.module);
    const std::vector<std::uint8_t> data = Data(0x10);
    EXPECT_EQ(_HwlOrvikWriteFlashModule(adapter_, c.module, data.data(), 0x10), HWL_SUCCESS);
    EXPECT_EQ(Register(kFirmwareUpdate) & 0xFFFF, c.code);
  }
  EXPECT_EQ(_HwlOrvikWriteFlashModule(adapter_, 13, Data(0x10).data(), 0x10), 1u);

  // The never road: 200 ms, then the polls the knob allows, 200 ms apart.
  const struct {
    std::uint8_t virtual_function;
    std::uint64_t waited_ms;
  } kWaits[] = {{0, 200 + 2 * 200}, {1, 200 + 4 * 200}};
  gLan10gModulePolls.FirmwareAuthentication = 2;
  gLan10gModulePolls.FirmwareAuthenticationVf = 4;
  nic_->firmware_update.authenticate_ms.reset();
  for (const auto& c : kWaits) {
    SCOPED_TRACE(static_cast<int>(c.virtual_function));
    Reset();
    adapter_->VirtualFunction = c.virtual_function;
    const std::uint64_t before = machine_.clock.Now();
    EXPECT_EQ(_HwlOrvikWriteFlashModule(adapter_, 9, Data(0x10).data(), 0x10),
              status::kFirmwareAuthenticationTimeout);
    EXPECT_EQ((machine_.clock.Now() - before) / sim::kMillisecond, c.waited_ms);
  }
  // A virtual function leaves the second firmware module alone.
  device_.regions.clear();
  EXPECT_EQ(_HwlOrvikWriteFlashModule(adapter_, 10, Data(0x10).data(), 0x10), HWL_SUCCESS);
  EXPECT_TRUE(device_.regions.empty());
  adapter_->VirtualFunction = 0;

  const struct {
    const char* name;
    WordMap words;
    std::uint32_t size;
    HWL_STATUS address_status;
    HWL_STATUS status;
    const char* trace;
  } kRefusals[] = {
      {"too big for the free area", {{0x41, 1}}, 0x1001, HWL_SUCCESS, status::kFlashDeviceIsTooSmallForThisImage,
       "Module too big for provisioning area."},
      {"free area size refused", {{0x41, 0}}, 0x10, HWL_SUCCESS, status::kPointersInShadowRamAreCorrupted,
       "Shadow RAM FPA size corrupted!"},
      {"free area over the banks", {{0x40, 0x0000}}, 0x10, HWL_SUCCESS, status::kPointersInShadowRamAreCorrupted,
       "Shadow RAM pointer corrupted!"},
      {"address unreadable", {}, 0x10, status::kFailedToReadEepromOrEepromImage, status::kFailedToReadEepromOrEepromImage,
       "Error: Cannot read MAC address!"},
  };
  nic_->firmware_update.authenticate_ms = 400;
  for (const auto& c : kRefusals) {
    SCOPED_TRACE(c.name);
    Reset();
    for (const auto& [index, word] : c.words) device_.words[index] = word;
    device_.address_status = c.address_status;
    const std::uint32_t triggers = nic_->firmware_update.triggers;
    (void)TakeTrace();
    EXPECT_EQ(_HwlOrvikUpdateFlashModule(adapter_, 9, 0, Data(c.size).data(), c.size), c.status);
    EXPECT_TRUE(Traced(TakeTrace(), c.trace)) << c.trace;
    EXPECT_TRUE(device_.regions.empty());
    EXPECT_EQ(nic_->firmware_update.triggers, triggers);
  }
}

// Once the second firmware module's data is in the free area, whatever the
// firmware says: word 0x19 from data bytes 1534-1535 when the data holds
// them, 0x10210 bit 6 pulsed, PHY 0xC474 down to bit 0, 0xC442 bit 0 set.
TEST_F(Lan10gOrvikFlashUpdate, SecondFirmwareModuleTellsTheVersionWordAndThePhy) {
  const struct {
    const char* name;
    std::uint32_t size;
    bool reject;
    HWL_STATUS status;
    std::optional<std::uint16_t> version;
  } kCases[] = {
      {"authenticated", 1536, false, HWL_SUCCESS, 0xA5B6},
      {"bad image", 0x800, true, status::kFlashImageAuthenticationFailed, 0xA5B6},
      {"data ends before the version word", 1535, false, HWL_SUCCESS, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Close();
    OpenOrvik([&](sim::Lan10g& nic) { nic.firmware_update.reject_image = c.reject; });
    nic_->registers.Set(kPhyFirmwareControl, 0x101);
    std::vector<std::uint8_t> data = Data(c.size);
    if (c.size > 1535) {
      data[1534] = 0xA5;
      data[1535] = 0xB6;
    }
    EXPECT_EQ(_HwlOrvikUpdateFlashModule(adapter_, 10, 0, data.data(), c.size), c.status);
    EXPECT_EQ(Register(kFirmwareUpdate) & 0xFFFF, 5u);
    const auto version = std::find_if(device_.word_writes.begin(), device_.word_writes.end(),
                                      [](const auto& write) { return write.first == 0x19; });
    if (c.version) {
      ASSERT_NE(version, device_.word_writes.end());
      EXPECT_EQ(version->second, *c.version);
    } else {
      EXPECT_EQ(version, device_.word_writes.end());
    }
    EXPECT_EQ(pulses_, (std::vector<std::uint32_t>{0x141, 0x101}));
    EXPECT_EQ(device_.phy[0xC474], 0x0001);
    EXPECT_EQ(device_.phy[0xC442], 0x0001);
  }
}

// ---- combined images --------------------------------------------------------------------------

// A tessal image: banks, the option ROM's pointer empty, module 9 at 0x2000
// and module 10 at 0x42000.
std::vector<std::uint8_t> TessalImage() {
  std::vector<std::uint8_t> image(0x82000, 0xFF);
  const auto put = [&](std::uint32_t index, std::uint16_t word) {
    image[2 * index] = static_cast<std::uint8_t>(word);
    image[2 * index + 1] = static_cast<std::uint8_t>(word >> 8);
  };
  put(0x05, 0xFFFF);
  put(0x0F, 0x8002);
  put(0x04, 0x8042);
  image[4096] = 0x40;  // the second bank is the valid one
  for (std::uint32_t i = 4097; i < 8192; ++i) image[i] = static_cast<std::uint8_t>(i);
  image[0x2000] = 0x99;
  image[0x42000] = 0xAA;
  return image;
}

// Modules 1 to 11 in order, each one the image holds; an empty pointer is
// skipped with its warning; progress 0, then module × 100 / 12 per module;
// a failure stops the walk with its traces.
TEST_F(Lan10gFlashUpdate, TessalImageWriteWalksTheModules) {
  OpenWithTables(kTessal, 0x200000);
  device_.words = {{0x05, 0x80C0}, {0x04, 0x8080}, {0x0F, 0x8010}, {0x3E, 0x8050}};
  const std::vector<std::uint8_t> image = TessalImage();
  (void)TakeTrace();
  ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), static_cast<std::uint32_t>(image.size()), Progress),
            HWL_SUCCESS);
  EXPECT_TRUE(Traced(TakeTrace(), "Warning: Empty module pointer 7"));
  EXPECT_EQ(progress_seen, (std::vector<std::uint8_t>{0, 75, 83}));
  ASSERT_EQ(device_.regions.size(), 2u);
  // Module 9 into the free area at 0x50000; module 10 into its old place.
  EXPECT_EQ(device_.regions[0].offset, 0x50000u);
  EXPECT_EQ(device_.regions[0].data.size(), 0x40000u);
  EXPECT_EQ(device_.regions[0].data[0], 0x99);
  EXPECT_EQ(device_.regions[1].offset, 0x10000u);
  EXPECT_EQ(device_.regions[1].data[0], 0xAA);
  EXPECT_EQ(device_.words[0x0F], 0x8050);
  EXPECT_EQ(device_.words[0x04], 0x8010);
  EXPECT_EQ(device_.words[0x3E], 0x8080);

  // Module 10 reaching past the image's end.
  progress_seen.clear();
  device_.regions.clear();
  EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), 0x81FFF, Progress), status::kFlashImageIsBad);
  const std::vector<std::string> lines = TakeTrace();
  EXPECT_TRUE(Traced(lines, "Error: Problem updating module a"));
  EXPECT_TRUE(Traced(lines, "Error: _HwlTessalWriteSharedFlashImage returned c86a2010"));
  EXPECT_EQ(progress_seen, (std::vector<std::uint8_t>{0, 75}));
  EXPECT_EQ(device_.regions.size(), 1u);
  EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), 0x81FFF, nullptr), status::kFlashImageIsBad) << "no progress";
}

// Tessal's shared image: the modules, then the valid bank as an EEPROM
// image with nothing kept; an image whose firmware pointer the device
// refuses goes to the core's shared-image write instead.
TEST_F(Lan10gFlashUpdate, TessalSharedImageWritesModulesThenTheBank) {
  OpenWithTables(kTessal, 0x200000);
  device_.words = {{0x05, 0x80C0}, {0x04, 0x8080}, {0x0F, 0x8010}, {0x3E, 0x8050}};
  const std::vector<std::uint8_t> image = TessalImage();
  (void)TakeTrace();
  ASSERT_EQ(HwlWriteSharedFlashImage(adapter_, image.data(), static_cast<std::uint32_t>(image.size()), Progress),
            HWL_SUCCESS);
  EXPECT_TRUE(Traced(TakeTrace(), "Writing EEPROM portion of shared flash image."));
  EXPECT_EQ(device_.regions.size(), 2u);
  ASSERT_EQ(device_.eeprom_images.size(), 1u);
  const std::vector<std::uint16_t>& words = device_.eeprom_images[0];
  ASSERT_EQ(words.size(), 2048u);
  EXPECT_EQ(words[0], 0x0140);
  EXPECT_EQ(words[1], 0x0302);
  EXPECT_EQ(device_.keep_flags, (std::vector<std::uint8_t>{0, 0}));

  device_ = Device{};
  device_.words = {{0x0F, 0xFFFF}};
  HwlSetDebugMask(0xFFFFFFFF);
  (void)TakeTrace();
  (void)HwlWriteSharedFlashImage(adapter_, image.data(), static_cast<std::uint32_t>(image.size()), Progress);
  EXPECT_TRUE(Traced(TakeTrace(), "Entering HwlGenericWriteSharedFlashImage"));
  EXPECT_TRUE(device_.eeprom_images.empty());
  EXPECT_EQ(progress_seen.size(), 3u) << "no module walk of its own";
}

// Orvik's flash behind FLSW takes the module walks; its shared image keeps
// the device's free-area pointer and size in the bank it writes, and writes
// no bank where the NVM type is 1.
TEST_F(Lan10gOrvikFlashUpdate, SharedImageKeepsTheDevicesFreeAreaWords) {
  OpenOrvik(
      [](sim::Lan10g& nic) {
        nic.UseFlash(std::vector<std::uint16_t>(0x800, 0));
        nic.UseFlswFlash(0x40000);
      },
      LAN10G_INIT_FLASH);
  EXPECT_EQ(adapter_->Operations.WriteFlashImage, _HwlOrvikWriteFlashImage);
  std::vector<std::uint8_t> image(0x8000, 0x00);
  image[0] = 0x40;
  image[33] = 0x08;  // no option ROM
  for (const std::uint32_t word : {0x3Au, 0x04u}) image[2 * word] = image[2 * word + 1] = 0xFF;  // empty
  image[0x80] = 0x34;
  image[0x81] = 0x12;  // word 0x40
  image[0x84] = 0x11;  // word 0x42
  const struct {
    bool flsw;  // NVM type 0; else 1
    std::size_t banks;
  } kCases[] = {{true, 1}, {false, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.flsw);
    device_.eeprom_images.clear();
    nic_->eeprom_present = true;
    nic_->flsw_writes = c.flsw;
    nic_->Apply();
    ASSERT_EQ(HwlWriteSharedFlashImage(adapter_, image.data(), 0x8000, nullptr), HWL_SUCCESS);
    ASSERT_EQ(device_.eeprom_images.size(), c.banks);
    if (c.banks == 0) continue;
    const std::vector<std::uint16_t>& words = device_.eeprom_images[0];
    ASSERT_EQ(words.size(), 0x2000u);
    EXPECT_EQ(words[0x40], 0x8100);
    EXPECT_EQ(words[0x41], 0x0080);
    EXPECT_EQ(words[0x42], 0x0011);
  }
  EXPECT_TRUE(device_.regions.empty()) << "every module empty";
}

}  // namespace
}  // namespace lan10g_test
