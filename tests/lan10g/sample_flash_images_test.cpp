// The sample machine's combined flash images (machines/tengig/*-combo.bin
// on the tessal and the orvik), as the library sees them on the opened
// function: the flash is the smallest that holds the image, the shadow RAM
// is the image's valid bank, each module the image's pointer words name is
// where the device's pointer words find it in the flash, the checksum and
// the manageability CRCs validate, and the firmware version reads from the
// firmware module.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_flash_modules.h"
#include "hwl.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"

namespace lan10g_test {
namespace {

std::vector<std::uint8_t> SampleFile(const std::string& name) {
  std::ifstream file(test::TestDataPath("../machines/tengig/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint16_t> Words(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint16_t> words(bytes.size() / 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return words;
}

struct Sample {
  const char* name;
  std::uint32_t bus;
  const char* combo;
  const char* shadow_ram;
  std::uint32_t flash_bytes;
  // Module offsets in the flash: 0 (the valid bank), 7, 9, 10.
  std::uint32_t option_rom;
  std::uint32_t firmware;
  std::uint32_t firmware_2;
  const char* version;
  // Whether the CRCs' own image form is the whole flash image (else the shadow RAM).
  bool flash_image_crcs;
};

constexpr Sample kSamples[] = {
    {"tessal", 5, "tessal-combo.bin", "tessal-flash.bin", 0x100000, 0xD0000, 0x10000, 0x50000,
     "DATE:12-15-2026 REV:2.7", true},
    {"orvik", 6, "orvik-combo.bin", "orvik-flash.bin", 0x200000, 0x102000, 0x8000, 0x85000, "REV:3.18", false},
};

TEST(TengigFlashImages, TheCombinedImagesAreWhatTheLibraryFindsOnTheFlash) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    sim::Machine machine;
    machine.KeepRecords(false);
    ASSERT_EQ(test::LoadSampleMachine(machine, "tengig.toml"), "");
    sim::ScopedMachine use{machine};
    test::HwlDriverConnection driver{machine, true};
    std::vector<std::uint8_t> combo = SampleFile(s.combo);
    const std::vector<std::uint8_t> shadow_ram = SampleFile(s.shadow_ram);
    ASSERT_EQ(combo.size(), s.flash_bytes) << "the image fills the flash";
    ASSERT_FALSE(shadow_ram.empty());
    EXPECT_EQ(std::vector<std::uint8_t>(combo.begin(), combo.begin() + static_cast<std::ptrdiff_t>(shadow_ram.size())),
              shadow_ram)
        << "the shadow RAM is the valid bank's start";

    HWL_DEVICE_LOCATION location{};
    location.packed = s.bus;
    HwlAdapter* adapter = nullptr;
    ASSERT_EQ(HwlInitializeAdapter(location, nullptr, &adapter, HWL_INIT_EEPROM | HWL_INIT_FLASH), HWL_SUCCESS);
    std::uint32_t flash_bytes = 0;
    EXPECT_EQ(HwlGetFlashSize(adapter, &flash_bytes), HWL_SUCCESS);
    EXPECT_EQ(flash_bytes, s.flash_bytes) << "nothing cut by the size the NVM configuration allows";
    EXPECT_EQ(HwlValidateEepromChecksum(adapter), HWL_SUCCESS);

    const struct {
      std::uint32_t module;
      std::uint32_t offset;
    } kModules[] = {{LAN10G_FLASH_MODULE_SHADOW_RAM, 0},
                    {LAN10G_FLASH_MODULE_OPTION_ROM, s.option_rom},
                    {LAN10G_FLASH_MODULE_FIRMWARE, s.firmware},
                    {LAN10G_FLASH_MODULE_FIRMWARE_2, s.firmware_2}};
    for (const auto& m : kModules) {
      SCOPED_TRACE(::testing::Message() << "module " << m.module);
      const std::uint8_t* data = nullptr;
      std::uint32_t size = 0;
      ASSERT_EQ(HwlGetModuleFromComboImage(adapter, m.module, combo.data(), static_cast<std::uint32_t>(combo.size()),
                                           &data, &size),
                HWL_SUCCESS);
      EXPECT_EQ(data - combo.data(), m.offset);
      EXPECT_GT(size, 0u);
      std::vector<std::uint8_t> start(16);
      ASSERT_EQ(HwlReadFlashModule(adapter, m.module, 0, start.data(), 16), HWL_SUCCESS);
      EXPECT_EQ(start, std::vector<std::uint8_t>(data, data + 16)) << "the flash holds it where the device points";
      EXPECT_NE(start, std::vector<std::uint8_t>(16, 0xFF)) << "and it is not erased";
    }

    // The CRCs validate on the device and in the image's own form (the
    // tessal's whole flash image, the orvik's shadow RAM).
    EXPECT_EQ(HwlEvaluateManageabilityCrcs(adapter, nullptr, 0, 0), HWL_SUCCESS);
    std::vector<std::uint16_t> words = Words(s.flash_image_crcs ? combo : shadow_ram);
    EXPECT_EQ(HwlEvaluateManageabilityCrcs(adapter, words.data(), static_cast<std::uint32_t>(words.size()), 0),
              HWL_SUCCESS);

    char text[HWL_FIRMWARE_VERSION_TEXT_SIZE] = {};
    EXPECT_EQ(HwlGetFirmwareVersion(adapter, text), HWL_SUCCESS);
    EXPECT_STREQ(text, s.version);
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  }
}

}  // namespace
}  // namespace lan10g_test
