// A gigabit adapter module of the tests' own, standing in for the library's:
// put in a registry slot through the core's hook, it claims the functions of
// vendor 0x7A1C whose device ID the shared code knows, gives each opened
// adapter a zero-filled `lan1g_hw` in its module state, reaches the
// registers through a mapping of memory BAR 0 (on the oldest MAC through the
// older layout's offsets), and runs the shared code's set-up on it. Like
// the library's module it leaves the PHY unreset when the open's flags lack
// the claim flag, and it answers PHY register and EEPROM word reads (and
// PHY writes) through the shared code.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "shared/lan1g/lan1g_api.h"
#include "support/module_state.h"
#include "support/test_module.h"

namespace lan1g_test {

// What the module keeps for one adapter.
struct Lan1gState : test::ModuleState {
  explicit Lan1gState(HwlAdapter* adapter) : ModuleState(adapter) {}
  ~Lan1gState();
  lan1g_hw hw{};
  std::uint64_t flash_physical = 0;  // memory BAR 1 where mapped into hw.flash_address
};

class Lan1gModule : public test::TestModule {
 public:
  static constexpr std::uint32_t kWindowBytes = 0x20000;  // memory BAR 0
  static constexpr std::uint32_t kBar0 = 4;               // configuration dword index
  static constexpr std::uint32_t kBar1 = 5;
  static constexpr std::uint32_t kBar2 = 6;
  static constexpr std::uint32_t kFlashBytes = 160;  // memory BAR 1 of types 19-24: the flash controller

  explicit Lan1gModule(std::uint32_t slot = 0) : TestModule(slot) {}

  // The context of an adapter this module opened; null for any other.
  static lan1g_hw* Context(HwlAdapter* adapter);

  std::int32_t setup_status = 0;  // lan1g_setup_init_funcs's answer at the last open

 protected:
  bool Claims(std::uint16_t vendor, std::uint16_t device) const override;
  HWL_STATUS Open(HwlAdapter* adapter) override;
};

}  // namespace lan1g_test
