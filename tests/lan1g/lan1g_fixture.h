// An open adapter of the tests' module with a gigabit context on it: the
// adapter's MAC register entries reach a small register file (or another one
// a test names), the context's `back` is the adapter and its registers count
// as mapped.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_osdep.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/devices/lan1g/lan1g.h"
#include "support/module_state.h"
#include "support/open_adapter.h"

namespace lan1g_test {

constexpr std::uint32_t kAdapterAt = 0x0005;  // 5:0.0

inline const sim::Register kRegisters[] = {
    {.name = "status", .offset = LAN1G_STATUS, .width = 4},
    {.name = "interconnect control/status", .offset = LAN1G_PVLN_CTRL_STA, .width = 4},
    {.name = "extended configuration", .offset = LAN1G_EXTCNF_CTRL, .width = 4},
    {.name = "kelbin receive address 0", .offset = 0x0040, .width = 4},
    {.name = "kelbin receive address 2", .offset = 0x0048, .width = 4},
    {.name = "receive address 0", .offset = LAN1G_RAL0, .width = 4},
    {.name = "receive address 2", .offset = LAN1G_RAL0 + 8, .width = 4},
};

class Lan1gAdapterTest : public test::OpenAdapterTest {
 protected:
  Lan1gAdapterTest() : OpenAdapterTest(kAdapterAt), registers_(machine_.clock, 0x20000, kRegisters) {
    UseRegisters(registers_);
    test::UseWindowRegisters(Ops());
    hw_.back = adapter_;
    hw_.hw_addr = 0x1000;
  }

  // The register file the adapter's MAC register entries reach from now on.
  void UseRegisters(sim::RegisterFile& file) { State().window = test::RegisterWindow(file); }

  std::vector<std::uint32_t> Accessed(bool writes) const {
    std::vector<std::uint32_t> offsets;
    for (const sim::RegisterAccess& access : registers_.log) {
      if (access.write == writes) offsets.push_back(access.offset);
    }
    return offsets;
  }
  sim::PciFunction& Function() {
    return *machine_.pci().Find(sim::Pci::Key(kAdapterAt & 0xFF, (kAdapterAt >> 8) & 0x1F, kAdapterAt >> 13));
  }

  sim::RegisterFile registers_;
  lan1g_hw hw_{};
};

}  // namespace lan1g_test
