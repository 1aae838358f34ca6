// An open adapter of the tests' module with a 10-gigabit context on it: the
// adapter's MAC register entries reach a small register file, and the
// context carries the adapter and the vendor, as the adapter module sets it.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "shared/lan10g/lan10g_osdep.h"
#include "sim/devices/blocks/register_file.h"
#include "support/configuration_window.h"
#include "support/module_state.h"
#include "support/open_adapter.h"

namespace lan10g_test {

constexpr std::uint32_t kAdapterAt = 0x0006;  // 6:0.0

inline const sim::Register kRegisters[] = {
    {.name = "status", .offset = LAN10G_STATUS, .width = 4},
    {.name = "semaphore", .offset = 0x10140, .width = 4},
    {.name = "firmware status", .offset = 0x10148, .width = 4},
    {.name = "SW_FW_SYNC", .offset = 0x10160, .width = 4},
};

class Lan10gAdapterTest : public test::OpenAdapterTest {
 protected:
  Lan10gAdapterTest() : OpenAdapterTest(kAdapterAt), registers_(machine_.clock, 0x20000, kRegisters) {
    State().window = test::RegisterWindow(registers_);
    test::UseWindowRegisters32(Ops());
    // The configuration words the shared code reads (MSI-X, link status)
    // come through the extended configuration window.
    test::AddConfigurationWindow(machine_);
    NewContext();
  }

  // A zero-filled context on the adapter, as the module allocates it.
  void NewContext(std::uint16_t device_id = 0) {
    hw_ = {};
    hw_.adapter = adapter_;
    hw_.vendor_id = LAN10G_VENDOR_ID;
    hw_.device_id = device_id;
  }

  sim::PciFunction& Function() {
    return *machine_.pci().Find(sim::Pci::Key(kAdapterAt & 0xFF, (kAdapterAt >> 8) & 0x1F, kAdapterAt >> 13));
  }

  sim::RegisterFile registers_;
  lan10g_hw hw_{};
};

}  // namespace lan10g_test
