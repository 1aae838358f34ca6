// A 10-gigabit controller that a module's target keeps for the run: its
// function plugged on the run machine, the model attached without logs, its
// windows decoded where the target's numbering puts them, ready to open.
#pragma once

#include <cstdint>
#include <functional>

#include "hwl_connection.h"
#include "hwl_internal.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "sim/devices/lan10g/lan10g.h"

namespace fuzz {

class Lan10gRunController {
 public:
  // Controller `at` of a target sits on bus `first_bus` + `at`, its memory
  // windows 2 MB apart from 0xF0000000 and its ports 0x100 apart from
  // 0xE000. `before_attach` gives the model what it must hold when it
  // attaches (an NVM).
  Lan10gRunController(RunMachine& run, std::uint32_t first_bus, std::uint32_t at, std::uint16_t device_id,
                      std::uint8_t revision, const std::function<void(sim::Lan10g&)>& before_attach = {})
      : bus_(first_bus + at),
        plugged_(run.machine, bus_, 0, 0, LAN10G_VENDOR_ID, device_id),
        nic_(run.machine.clock, sim::Lan10gPersonalityFor(device_id)) {
    nic_.SetLogging(false);
    if (before_attach) before_attach(nic_);
    nic_.Attach(*plugged_, revision);
    nic_.SetLogging(false);
    PlaceBars(run.machine, bus_, 0xF0000000 + at * 0x200000, 0xE000 + at * 0x100);
  }
  Lan10gRunController(const Lan10gRunController&) = delete;
  Lan10gRunController& operator=(const Lan10gRunController&) = delete;

  sim::Lan10g& nic() { return nic_; }
  const sim::Lan10g& nic() const { return nic_; }
  // The adapter opened with `flags`; a refused open ends the run.
  HwlAdapter* Open(std::uint32_t flags) {
    HwlAdapter* adapter = nullptr;
    Check(OpenOnBus(bus_, flags, adapter) == HWL_SUCCESS, "the adapter did not open");
    return adapter;
  }

 private:
  std::uint32_t bus_;
  PluggedFunction plugged_;
  sim::Lan10g nic_;
};

}  // namespace fuzz
