// The 40-gigabit module's flash by module on a valid NVM: which modules it
// knows and how big they are, where a module lies in a combined image (and
// that a pointer word or module reaching past the image is refused).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <optional>
#include <vector>

#include "adapters/module5/lan40g_flash_modules.h"
#include "hwl.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/lan40g_controller.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

constexpr std::uint32_t kNvmAndFlash = 0x60000000;

class Lan40gFlashModules : public Lan40gControllerTest {
 protected:
  void OpenValid(const std::function<void(sim::Lan40g&)>& prepare = {}) {
    Fit(prepare);
    Open(kNvmAndFlash);
  }
};

// A combined image of `length` bytes, 0xA5 but for the pointer words given.
std::vector<std::uint8_t> ComboImage(std::uint32_t length,
                                     std::initializer_list<std::pair<std::uint32_t, std::uint16_t>> words) {
  std::vector<std::uint8_t> image(length, 0xA5);
  for (const auto& [index, word] : words) {
    image[2 * index] = static_cast<std::uint8_t>(word);
    image[2 * index + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  return image;
}

// The slots accept modules 0-9, 11, 13 and 14; modules 0-6 and 11 are 4 KB,
// 7-9 512 KB; 10 and 12 have no size.
TEST_F(Lan40gFlashModules, SupportedSetAndFixedSizes) {
  OpenValid();
  for (std::uint32_t module = 0; module <= 17; ++module) {
    SCOPED_TRACE(module);
    const bool supported = module <= 9 || module == 11 || module == 13 || module == 14;
    EXPECT_EQ(HwlIsFlashModuleSupported(adapter_, module), supported);
    if (module >= 13) continue;  // sizes from the shadow RAM: below
    std::uint32_t size = 0xDEAD;
    const HWL_STATUS status = HwlGetFlashModuleSize(adapter_, module, &size);
    if (module == 10 || module == 12) {
      EXPECT_EQ(status, 1u);
    } else {
      ASSERT_EQ(status, HWL_SUCCESS);
      EXPECT_EQ(size, module >= 7 && module <= 9 ? 0x80000u : 4096u);
    }
  }
}

// Module 0 starts the image; the others where their pointer word says
// (bit 15: 4 KB units). A pointer word or a module that reaches past the
// image is refused with 1 and the outputs are left alone.
TEST_F(Lan40gFlashModules, ModulesOfACombinedImage) {
  OpenValid();
  const struct {
    const char* name;
    std::uint32_t module;
    std::vector<std::uint8_t> image;
    std::optional<std::uint32_t> offset;  // none: refused with 1
    std::uint32_t size;
  } cases[] = {
      {"module 0 at the start", 0, ComboImage(0x6000, {}), 0, 4096},
      {"4 KB units", 1, ComboImage(0x6000, {{0x03, 0x8001}}), 4096, 4096},
      {"bytes", 2, ComboImage(0x6000, {{0x04, 0x2000}}), 0x2000, 4096},
      {"ends with the image", 11, ComboImage(0x6000, {{0x3D, 0x8005}}), 0x5000, 4096},
      {"starts at the image's end", 11, ComboImage(0x6000, {{0x3D, 0x8006}}), std::nullopt, 0},
      {"runs one byte past", 3, ComboImage(0x6000, {{0x09, 0x5001}}), std::nullopt, 0},
      {"starts past the image", 4, ComboImage(0x6000, {{0x07, 0x8100}}), std::nullopt, 0},
      {"512 KB module in a small image", 7, ComboImage(0x6000, {{0x05, 0x8001}}), std::nullopt, 0},
      {"module 0 longer than the image", 0, ComboImage(4095, {}), std::nullopt, 0},
      {"pointer word past the image", 11, ComboImage(0x7A, {}), std::nullopt, 0},
      {"pointer word's last byte past", 11, ComboImage(0x7B, {}), std::nullopt, 0},
      {"unsupported module", 10, ComboImage(0x6000, {}), std::nullopt, 0},
      {"module 15 is not reached", 15, ComboImage(0x6000, {}), std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t* place = nullptr;
    std::uint32_t size = 0xDEAD;
    const HWL_STATUS status =
        HwlGetModuleFromComboImage(adapter_, c.module, c.image.data(), static_cast<std::uint32_t>(c.image.size()),
                                   static_cast<void*>(&place), &size);
    if (c.offset) {
      ASSERT_EQ(status, HWL_SUCCESS);
      EXPECT_EQ(place, c.image.data() + *c.offset);
      EXPECT_EQ(size, c.size);
    } else {
      EXPECT_EQ(status, 1u);
      EXPECT_EQ(place, nullptr);
      EXPECT_EQ(size, 0xDEADu);
    }
  }
  std::uint32_t size = 0;
  const std::vector<std::uint8_t> image = ComboImage(0x6000, {});
  EXPECT_EQ(_HwlLan40gGetModuleFromComboImage(adapter_, 0, image.data(), 0x6000, nullptr, &size), 1u);
}

}  // namespace
}  // namespace lan40g_test
