#include "sim/machine.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "sim/core/input_file.h"
#include "sim/devices/adapter_model.h"
#include "sim/devices/chipset_spi_controller/chipset_spi_controller.h"
#include "sim/devices/hid/hid.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/devices/network_driver/network_driver.h"
#include "sim/standins/stand_ins.h"
#include "sim/windows/library.h"
#include "sim/windows/resources.h"
#include "sim/windows/services.h"

namespace sim {
Machine* g_installed_machine = nullptr;

namespace {

// The libraries LoadLibraryA finds, in the order it looks.
constexpr StandIn kLibraries[] = {
    {"kernel32.dll", &Kernel32Present, &Kernel32Lookup},
    {"kernel32", &Kernel32Present, &Kernel32Lookup},
    {"Kpadll.dll", &KpaPresent, &KpaLookup},
    {"TactorLib.dll", &TactorPresent, &TactorLookup},
};

// The machine's devices, one line per model, in the order enumeration finds them.
void RegisterDevices(DeviceNamespace& devices) {
  devices.Register(EngineDriverDevice());
  devices.Register(HidDevicesEntry());
  devices.Register(ServiceDevices());
  devices.Register(HwlDriverDevice());
  devices.Register(NetworkDriverDevices());
}

// The temporary folder the host names: TMPDIR when set, else /tmp.
std::filesystem::path TemporaryFolder() {
  const char* name = std::getenv("TMPDIR");
  return name != nullptr && *name != '\0' ? std::filesystem::path(name) : std::filesystem::path("/tmp");
}

// Process exit: the program's handlers, then the machine's own folder goes.
void RunProgramExitHandlers() {
  DispatchPendingControlEvent();
  Machine& machine = Machine::Program();
  machine.RunExitHandlers();
  machine.files.RemoveSandbox();
}

}  // namespace

// A test machine works in a temporary folder of its own, sandbox included.
Machine::Machine() : Machine(MakeOwnFolder(TemporaryFolder())) { owns_cwd_ = true; }

Machine::Machine(std::filesystem::path folder)
    : hid_(std::make_unique<HidDevices>()),
      network_drivers_(std::make_unique<NetworkDrivers>()),
      hwl_driver_(std::make_unique<HwlDriver>()) {
  libraries.known = kLibraries;
  RegisterDevices(devices_);
  files.cwd = std::move(folder);
  files.sandbox_parent = files.cwd;
  resources[{"PCIUTIL", 148}] = DriverBlob(148);
  resources[{"PCIUTIL", 149}] = DriverBlob(149);
}

Machine::Machine(ProgramTag)
    : hid_(std::make_unique<HidDevices>()),
      network_drivers_(std::make_unique<NetworkDrivers>()),
      hwl_driver_(std::make_unique<HwlDriver>()) {
  libraries.known = kLibraries;
  RegisterDevices(devices_);
  std::error_code ignored;
  files.cwd = std::filesystem::current_path(ignored);
  files.sandbox_parent = TemporaryFolder();
  console.terminal = true;
  console.is_character_device = ::isatty(1) != 0;
  resources[{"PCIUTIL", 148}] = DriverBlob(148);
  resources[{"PCIUTIL", 149}] = DriverBlob(149);
}

Machine::~Machine() {
  threads.EndAll();  // while everything their unwinding may touch still stands
  files.RemoveSandbox();
  if (owns_cwd_) {
    std::error_code ignored;
    std::filesystem::remove_all(files.cwd, ignored);
  }
}

void Machine::Describe(std::string_view text, const std::string& name) {
  // On a terminal the real console stands in; when output goes elsewhere the
  // description's console (geometry, faults, keys, input) applies to the
  // real streams, so its failure roads can be run from the command line.
  const bool keep_console = console.terminal && ::isatty(1) != 0;
  Console real;
  if (keep_console) real = console;
  const std::string error = LoadDescription(text, name);
  if (keep_console) {
    console = std::move(real);
  } else if (console.terminal) {
    console.scripted_keys = !console.keys.empty();
    console.scripted_input = !console.input.empty();
  }
  if (!error.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "quilmet: machine description: %s\n", error.c_str());
    std::exit(1);
  }
}

void Machine::KeepRecords(bool keep) {
  keep_records_ = keep;
  process.debugger_bound = keep ? Process::kDebuggerBound : 0;
  allocations.keep_requests = keep;
  memory.log.logging = keep;
  ports.log.logging = keep;
  hwl_driver_->SetLogging(keep);
  if (chipset_spi) {
    chipset_spi->cycles.logging = keep;
    chipset_spi->registers().log.logging = keep;
  }
  for (const std::unique_ptr<AdapterModel>& adapter : adapters_) adapter->SetLogging(keep);
}

AdapterModel* Machine::FindAdapter(std::uint32_t location) const {
  for (const std::unique_ptr<AdapterModel>& adapter : adapters_) {
    if (adapter->location == location) return adapter.get();
  }
  return nullptr;
}

void Machine::DescribeLater(std::string_view text, std::string_view name) {
  pending_text_ = text.data();
  pending_size_ = text.size();
  pending_name_ = name;
}

void Machine::ReadPending() {
  const std::string_view text(pending_text_, pending_size_);
  pending_text_ = nullptr;  // before reading: what it reaches must not read it again
  Describe(text, pending_name_);
}

void Machine::RunExitHandlers() {
  while (!exit_handlers.empty()) {
    auto handler = exit_handlers.back();
    exit_handlers.pop_back();
    handler();
  }
}

Machine& Machine::Program() {
  static Machine* program = [] {
    auto* machine = new Machine(ProgramTag{});
    machine->KeepRecords(false);  // nothing reads them in a program
    // Read whole now, before the banner: its console decides how the banner
    // is written, and a fault key must never go unread.
    if (const char* name = std::getenv("QUILMET_MACHINE"); name != nullptr && *name != '\0') {
      std::string text;
      const std::string problem = ReadInputFile(name, kMaxDescriptionBytes, text);
      if (!problem.empty()) {
        std::fprintf(stderr, "quilmet: machine description: %s: %s\n", name, problem.c_str());
        std::exit(1);
      }
      machine->Describe(text, name);
    } else {
      // Sound by its tests, and without a console section; most runs need it
      // whole soon, but the version banner alone need not pay for it.
      machine->DescribeLater(kDefaultMachineDescription, "machines/default.toml");
    }
    std::atexit(RunProgramExitHandlers);
    InstallControlSignals();
    return machine;
  }();
  return *program;
}

Machine& CurrentElsewhere() {
  Machine& machine = CurrentAsIs();
  machine.DescribePending();
  return machine;
}

Machine& CurrentAsIs() {
  if (g_control_signal != 0) DispatchPendingControlEvent();
  return g_installed_machine != nullptr ? *g_installed_machine : Machine::Program();
}

ScopedMachine::ScopedMachine(Machine& machine) : previous_(g_installed_machine) { g_installed_machine = &machine; }
ScopedMachine::~ScopedMachine() { g_installed_machine = previous_; }

}  // namespace sim

namespace os {
DWORD GetLastError() { return sim::CurrentAsIs().last_error; }
void SetLastError(DWORD error) { sim::CurrentAsIs().last_error = error; }
}  // namespace os
