#include "sim/machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace sim {
namespace {

Machine* g_installed = nullptr;

std::filesystem::path MakeTempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quilmet-machine-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::filesystem::temp_directory_path();
  return pattern;
}

// Process exit: the program's handlers, then the machine's own folders go.
void RunProgramExitHandlers() {
  Machine& machine = Machine::Program();
  machine.RunExitHandlers();
  std::error_code ignored;
  std::filesystem::remove_all(machine.files.sandbox, ignored);
}

}  // namespace

Machine::Machine() {
  files.cwd = MakeTempDirectory();
  files.sandbox = files.cwd / "machine";
  owns_cwd_ = true;
  resources[{"PCIUTIL", 148}] = DriverBlob(148);
  resources[{"PCIUTIL", 149}] = DriverBlob(149);
}

Machine::~Machine() {
  if (owns_cwd_) {
    std::error_code ignored;
    std::filesystem::remove_all(files.cwd, ignored);
  }
}

void Machine::EnsureDescribed() {
  if (pending_description_.empty()) return;
  std::string text = std::move(pending_description_);
  pending_description_.clear();
  // The real terminal stands in for the console; a description's [console]
  // is for captured consoles only.
  const bool keep_console = console.terminal;
  Console real;
  if (keep_console) real = std::move(console);
  std::string error = LoadDescription(text, description_name_);
  if (keep_console) console = std::move(real);
  if (!error.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "quilmet: machine description: %s\n", error.c_str());
    std::exit(1);
  }
}

Registry& Machine::registry() {
  EnsureDescribed();
  return registry_;
}
OsIdentity& Machine::os_identity() {
  EnsureDescribed();
  return os_identity_;
}
TactorLibrary& Machine::tactor() {
  EnsureDescribed();
  return tactor_;
}
Pci& Machine::pci() {
  EnsureDescribed();
  return pci_;
}
KpaLibrary& Machine::kpa() {
  EnsureDescribed();
  return kpa_;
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
    auto* machine = new Machine();
    std::error_code ignored;
    std::filesystem::remove_all(machine->files.cwd, ignored);
    machine->owns_cwd_ = false;
    machine->files.cwd = std::filesystem::current_path(ignored);
    std::string sandbox_name = "quilmet-machine-";
    sandbox_name += std::to_string(::getpid());
    machine->files.sandbox = std::filesystem::temp_directory_path() / sandbox_name;
    machine->console.terminal = true;
    machine->console.is_character_device = ::isatty(1) != 0;

    // The description is read now (a missing file is reported at once) and
    // parsed only when a command first needs the machine's parts.
    if (const char* name = std::getenv("QUILMET_MACHINE"); name != nullptr && *name != '\0') {
      std::ifstream in(name, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "quilmet: machine description: %s: cannot be read\n", name);
        std::exit(1);
      }
      std::ostringstream content;
      content << in.rdbuf();
      machine->pending_description_ = content.str();
      machine->description_name_ = name;
      if (machine->pending_description_.empty()) machine->pending_description_ = "\n";
    } else {
      machine->pending_description_ = kDefaultMachineDescription;
      machine->description_name_ = "machines/default.toml";
    }
    std::atexit(RunProgramExitHandlers);
    return machine;
  }();
  return *program;
}

Machine& Current() { return g_installed != nullptr ? *g_installed : Machine::Program(); }

ScopedMachine::ScopedMachine(Machine& machine) : previous_(g_installed) { g_installed = &machine; }
ScopedMachine::~ScopedMachine() { g_installed = previous_; }

}  // namespace sim

namespace os {
DWORD GetLastError() { return sim::Current().last_error; }
void SetLastError(DWORD error) { sim::Current().last_error = error; }
}  // namespace os
