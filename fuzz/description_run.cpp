// Whole program runs on a machine built from any description.
//
// A description that does not load ends the input. One that does gets the
// commands below in turn, each run as one process would run it; every run
// must give its resources back, whatever the machine did to it. (Libraries
// are not counted: the sensor-hub library stays loaded for the process.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sim/machine.h"
#include "sim/devices/hid/hid.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sim::Machine machine;
  // Nothing here reads the machine's records, and a program keeps none: the
  // platform check alone reads some ten thousand configuration dwords a run.
  machine.KeepRecords(false);
  if (!machine.LoadDescription(fuzz::Text(data, size), "fuzz.toml").empty()) return 0;
  for (const auto& args : kCommands) {
    const test::RunResult run = test::RunQuilmet(machine, args);
    if (run.exit_code < 0 || run.exit_code > 2) {
      fuzz::Fail(Join(args) + ": exit code " + std::to_string(run.exit_code));
    }
    CheckReleased(machine, args);
  }
  return 0;
}
