// Whole program runs on a machine built from any description.
//
// A description that does not load ends the input, and must have left the
// machine as it was made. One that does gets the commands below in turn,
// each run as one process would run it; every run must give its resources
// back, whatever the machine did to it. (Libraries are not counted: the
// sensor-hub library stays loaded for the process.)
//
// Most inputs do not load, and a machine (with its folder) made and removed
// for each cost more than reading the description: a machine as made serves
// every input until a description loads into it, and only then is replaced.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sim/machine.h"
#include "sim/devices/hid/hid.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/quilmet_run.h"

namespace {

const std::vector<std::vector<std::string>> kCommands = {
    {},  // the default report
    {"-FWSTS", "-VERBOSE"},
    {"-PRESSAVER"},
    {"-TACTOR", "-SensorInfo"},
    {"-FEAT", "FW Capabilities"},
    {"-FEAT", "IPv6 Address", "-VALUE", "::1"},
};

std::string Join(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text.empty() ? "(the default report)" : text;
}

void CheckReleased(sim::Machine& machine, const std::vector<std::string>& args) {
  const auto left = [&](const char* what, std::size_t count) {
    if (count != 0) fuzz::Fail(Join(args) + ": " + std::to_string(count) + " " + what + " left open");
  };
  left("handles", machine.handles.open.size());
  left("registry keys", static_cast<std::size_t>(machine.registry().open_keys));
  left("file streams", static_cast<std::size_t>(machine.files.open_streams));
  left("mappings", machine.memory.mappings.size());
  left("sensor-hub result lists", static_cast<std::size_t>(machine.tactor().live_results));
  left("HID preparsed data", machine.hid().preparsed.size());
  left("heap blocks", machine.allocations.live.size());
}

// What a description sets in each part of the machine, as seen from outside
// (the parts' own lists are long): equal before and after a refused load.
std::vector<std::size_t> Parts(sim::Machine& machine) {
  return {machine.os_identity().build,     machine.console.keys.size(),
          machine.files.in_use_for.size(), machine.registry().keys.size(),
          machine.services().create_error, machine.tactor().present,
          machine.smbios().table.size(),   machine.kpa().init_fails,
          machine.pci().functions.size(),  machine.engine().present,
          machine.adapters().size(),       static_cast<std::size_t>(machine.allocations.fail_nth),
          machine.hwl_driver().open_fails, machine.handles.open.size(),
          machine.allocations.live.size()};
}

std::unique_ptr<sim::Machine> MadeMachine() {
  auto machine = std::make_unique<sim::Machine>();
  // Nothing here reads the machine's records, and a program keeps none: the
  // platform check alone reads some ten thousand configuration dwords a run.
  machine->KeepRecords(false);
  return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<sim::Machine> made;
  static std::vector<std::size_t> made_parts;
  if (made == nullptr) {
    made = MadeMachine();
    made_parts = Parts(*made);
  }
  if (!made->LoadDescription(fuzz::Text(data, size), "fuzz.toml").empty()) {
    if (Parts(*made) != made_parts) fuzz::Fail("a refused description changed the machine");
    return 0;
  }
  // The machine is the description's now: the next input gets a new one.
  const std::unique_ptr<sim::Machine> loaded = std::move(made);
  sim::Machine& machine = *loaded;
  for (const auto& args : kCommands) {
    const test::RunResult run = test::RunQuilmet(machine, args);
    if (run.exit_code < 0 || run.exit_code > 2) {
      fuzz::Fail(Join(args) + ": exit code " + std::to_string(run.exit_code));
    }
    CheckReleased(machine, args);
  }
  return 0;
}
