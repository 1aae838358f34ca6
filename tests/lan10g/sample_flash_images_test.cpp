// The sample machine's combined flash images (machines/tengig/*-combo.bin
// on the tessal and the orvik) against the library and the model: the
// flash is the smallest the size codes describe, the shadow RAM the model
// serves is the image's valid bank, each module the image's pointer words
// name is where the module code finds it, and the checksum and the
// manageability CRCs (in the image's own form: the tessal's whole flash
// image, the orvik's shadow RAM) validate.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_flash_modules.h"
#include "hwl.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/lan10g_names.h"
#include "support/quilmet_run.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

std::vector<std::uint16_t> WordsOf(const std::vector<std::uint8_t>& bytes) {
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
  // Where the size code shows: the register, the code's shift, the bit
  // that leaves the whole part usable.
  std::uint32_t size_register;
  std::uint32_t code_shift;
  std::uint32_t whole_bit;
  // Whether the CRCs' own image form is the whole flash image (a tessal's),
  // else the shadow RAM; a word of the image one of them covers.
  bool flash_image_crcs;
  std::uint32_t covered_word;
};

constexpr Sample kSamples[] = {
    // The firmware module's first CRC block at its word 0x900.
    {"tessal", 5, "tessal-combo.bin", "tessal-flash.bin", 0x100000, 0xD0000, 0x10000, 0x50000,
     sim::lan10g::kFlashPresent, sim::lan10g::kFlashSizeShift, sim::lan10g::kFlashWhole, true, 0x10000 / 2 + 0x901},
    // The table of firmware areas at word 0x58.
    {"orvik", 6, "orvik-combo.bin", "orvik-flash.bin", 0x200000, 0x102000, 0x8000, 0x85000,
     sim::lan10g::kFlashPresentOrvik, sim::lan10g::kFlashSizeShiftOrvik, sim::lan10g::kFlashWholeOrvik, false, 0x58 + 9 + 1},
};

TEST(TengigFlashImages, TheCombinedImagesAreWhatTheLibraryFindsOnTheFlash) {
  sim::Machine machine;
  machine.KeepRecords(false);
  ASSERT_EQ(test::LoadSampleMachine(machine, "tengig.toml"), "");
  sim::ScopedMachine use{machine};
  test::HwlDriverConnection driver{machine, true};
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    std::vector<std::uint8_t> combo = SampleFile(s.combo);
    const std::vector<std::uint8_t> shadow_ram = SampleFile(s.shadow_ram);
    ASSERT_EQ(combo.size(), s.flash_bytes) << "the image fills the flash";
    ASSERT_FALSE(shadow_ram.empty());
    EXPECT_EQ(std::vector<std::uint8_t>(combo.begin(), combo.begin() + static_cast<std::ptrdiff_t>(shadow_ram.size())),
              shadow_ram)
        << "the shadow RAM is the valid bank's start";

    auto* nic = machine.adapter<sim::Lan10g>(sim::Pci::Key(s.bus, 0, 0));
    ASSERT_NE(nic, nullptr);
    const std::uint32_t shown = static_cast<std::uint32_t>(nic->registers.Value(s.size_register));
    EXPECT_EQ(std::uint32_t{0x10000} << (shown >> s.code_shift & 0x7), s.flash_bytes) << "the size code";
    EXPECT_NE(shown & s.whole_bit, 0u) << "the whole part usable";

    HWL_DEVICE_LOCATION location{};
    location.packed = s.bus;
    HwlAdapter* adapter = nullptr;
    ASSERT_EQ(HwlInitializeAdapter(location, nullptr, &adapter, HWL_INIT_EEPROM | HWL_INIT_FLASH), HWL_SUCCESS);
    std::uint16_t checksum = 0;
    EXPECT_EQ(HwlCalculateEepromChecksum(adapter, &checksum), HWL_SUCCESS);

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
      const auto locate = s.flash_image_crcs ? _HwlTessalGetModuleFromComboImage : _HwlOrvikGetModuleFromComboImage;
      ASSERT_EQ(locate(adapter, m.module, combo.data(), static_cast<std::uint32_t>(combo.size()), &data, &size),
                HWL_SUCCESS);
      EXPECT_EQ(data - combo.data(), m.offset);
      EXPECT_NE(std::vector<std::uint8_t>(data, data + 4), std::vector<std::uint8_t>(4, 0xFF)) << "not erased";
      std::uint32_t device_offset = 0;
      ASSERT_EQ(_HwlLan10gGetFlashModuleOffset(adapter, m.module, &device_offset), HWL_SUCCESS);
      EXPECT_EQ(device_offset, m.offset) << "the device's pointer words agree";
    }

    std::vector<std::uint16_t> words = WordsOf(s.flash_image_crcs ? combo : shadow_ram);
    EXPECT_EQ(HwlValidateManageabilityCrcs(adapter, words.data(), static_cast<std::uint32_t>(words.size())),
              HWL_SUCCESS);
    // A covered word changed: its CRC no longer matches.
    words[s.covered_word] ^= 0x0100;
    EXPECT_EQ(HwlValidateManageabilityCrcs(adapter, words.data(), static_cast<std::uint32_t>(words.size())),
              status::kFailedToCalculateFirmwareCrc);
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  }
}

}  // namespace
}  // namespace lan10g_test
