// The simulated machine: every platform interface the seam offers, served
// in-process. Tests build one and install it; the program uses one built
// from a machine description (machines/default.toml unless QUILMET_MACHINE
// names another file).
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/console.h"
#include "os/types.h"
#include "sim/core/allocations.h"
#include "sim/core/clock.h"
#include "sim/core/handles.h"
#include "sim/core/limits.h"
#include "sim/core/threads.h"
#include "sim/hardware/dma.h"
#include "sim/hardware/interrupts.h"
#include "sim/hardware/memory.h"
#include "sim/hardware/pci.h"
#include "sim/hardware/ports.h"
#include "sim/hardware/smbios.h"
#include "sim/standins/engine.h"
#include "sim/standins/kpa.h"
#include "sim/standins/tactor.h"
#include "sim/windows/console.h"
#include "sim/windows/device_io.h"
#include "sim/windows/files.h"
#include "sim/windows/library.h"
#include "sim/windows/namespace.h"
#include "sim/windows/os_identity.h"
#include "sim/windows/process.h"
#include "sim/windows/registry.h"
#include "sim/windows/security.h"
#include "sim/windows/services.h"
#include "sim/windows/wmi.h"

namespace sim {

// Device models, held behind pointers: only what uses one includes its header.
class AdapterModel;
class ChipsetSpiController;
struct HwlDriver;
struct HidDevices;
struct NetworkDrivers;

class Machine {
 public:
  // A blank machine with a captured console and a fresh temporary directory
  // as its current directory.
  Machine();
  // The same in `folder`, which the caller made and removes: for many
  // short-lived machines (a fuzz target's inputs), as making and removing a
  // folder costs more than the rest of a machine.
  explicit Machine(std::filesystem::path folder);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Console console;
  FileSystem files;
  Clock clock;  // the one clock: virtual time and scheduled events
  os::DWORD last_error = 0;
  bool redirection_disabled = false;  // file-system redirection of this thread
  os::UINT error_mode = 0;
  std::vector<os::UINT> error_mode_log;
  Libraries libraries;
  Handles handles;
  Allocations allocations;  // the process heap (sim/core/allocations.cpp)
  PhysicalMemory memory;
  Ports ports;                         // sim/hardware/ports.cpp
  DmaPool dma{memory};                 // sim/hardware/dma.cpp
  Interrupts interrupts{clock, pci_};  // sim/hardware/interrupts.cpp
  DeviceIo io;  // device requests in flight
 private:
  std::unique_ptr<HidDevices> hid_;
  std::unique_ptr<NetworkDrivers> network_drivers_;
  std::vector<std::unique_ptr<AdapterModel>> adapters_;

 public:
  std::unique_ptr<ChipsetSpiController> chipset_spi;  // the chipset's SPI flash controller, when described
  Wmi wmi;                         // COM and WMI (sim/windows/wmi.cpp)
  Threads threads{clock, handles, last_error, redirection_disabled};  // the simulated threads, the main thread included
  Process process;          // debugger output and commands (sim/windows/process.cpp)
  Security security;        // tokens, SIDs, privileges and reboots (sim/windows/security.cpp)
  // Resources of the program image, by (type, id).
  std::map<std::pair<std::string, std::uint16_t>, std::vector<std::uint8_t>> resources;

  // Sections that a machine description fills.
  Registry& registry() { return registry_; }
  const Registry& registry() const { return registry_; }
  OsIdentity& os_identity() { return os_identity_; }
  const OsIdentity& os_identity() const { return os_identity_; }
  TactorLibrary& tactor() { return tactor_; }
  const TactorLibrary& tactor() const { return tactor_; }
  Pci& pci() { return pci_; }
  const Pci& pci() const { return pci_; }
  KpaLibrary& kpa() { return kpa_; }
  const KpaLibrary& kpa() const { return kpa_; }
  Smbios& smbios() { return smbios_; }
  const Smbios& smbios() const { return smbios_; }
  Engine& engine() { return engine_; }  // the engine driver and the engine's clients
  const Engine& engine() const { return engine_; }
  HwlDriver& hwl_driver() { return *hwl_driver_; }  // the library's kernel driver, \\.\HWL
  const HwlDriver& hwl_driver() const { return *hwl_driver_; }
  DeviceNamespace& devices() { return devices_; }  // what CreateFileA and SetupDi* find
  Services& services() { return services_; }  // the service control manager and version resources
  const Services& services() const { return services_; }
  HidDevices& hid() { return *hid_; }  // the HID devices, and the preparsed data handed out
  const HidDevices& hid() const { return *hid_; }
  NetworkDrivers& network_drivers() { return *network_drivers_; }  // by the PCI function each runs
  const NetworkDrivers& network_drivers() const { return *network_drivers_; }

  // The network adapters a description placed ([[adapter]]), in the order
  // of its entries, of every kind.
  std::vector<std::unique_ptr<AdapterModel>>& adapters() { return adapters_; }
  const std::vector<std::unique_ptr<AdapterModel>>& adapters() const { return adapters_; }
  // The adapter on a PCI function (Pci::Key), or null.
  AdapterModel* FindAdapter(std::uint32_t location) const;
  // The same when it is of kind `Model` (null when absent or of another kind),
  // e.g. adapter<Lan1g>(Pci::Key(3, 0, 0)).
  template <class Model>
  Model* adapter(std::uint32_t location) const {
    return dynamic_cast<Model*>(FindAdapter(location));
  }

  // Whether the records that only tests read grow, one entry per call: what
  // the debugger got, the heap's requests, the buses' and device models'
  // logs, and what the service manager, WMI, the engine, the drivers and the
  // stand-in libraries were asked (the console keeps text only when it is
  // captured). On by default; a program turns them off, as nothing reads
  // them there and a long run would grow without end. Counters go on.
  void KeepRecords(bool keep);
  bool keeps_records() const { return keep_records_; }

  // Reads a description (TOML), all of it at once (sim/description/description.cpp).
  // Returns an empty text on success, else the error naming the source, line
  // and key; then the machine is unchanged.
  std::string LoadDescription(std::string_view toml, std::string_view source_name);

  // Runs the handlers registered with os::atexit, newest first, as process exit does.
  void RunExitHandlers();
  std::vector<void (*)()> exit_handlers;

  // Program mode: the real terminal, the real current directory and the
  // description QUILMET_MACHINE names, read whole when the machine is made,
  // else the bundled one, read at the first call that needs more than the
  // console (DescribeLater); a description that cannot be read or loaded
  // ends the process with exit code 1.
  static Machine& Program();

  // Reads `text` at the first seam call that reaches this machine through
  // sim::Current, instead of now, so a run that only prints its banner reads none of it.
  // Only for a text known to be sound and to have no [console] section (the
  // bundled machine, which its tests load): the console's calls do not wait
  // for it. `text` must outlive the machine.
  void DescribeLater(std::string_view text, std::string_view name);
  bool DescriptionPending() const { return pending_text_ != nullptr; }
  // Reads the text DescribeLater left, if any.
  void DescribePending() {
    if (pending_text_ != nullptr) ReadPending();
  }

 private:
  struct ProgramTag {};
  explicit Machine(ProgramTag);
  void Describe(std::string_view text, const std::string& name);
  void ReadPending();
  const char* pending_text_ = nullptr;
  std::size_t pending_size_ = 0;
  std::string pending_name_;
  Registry registry_;
  OsIdentity os_identity_;
  TactorLibrary tactor_;
  Pci pci_{memory, ports, interrupts};
  KpaLibrary kpa_;
  Smbios smbios_;
  Engine engine_;
  std::unique_ptr<HwlDriver> hwl_driver_;
  DeviceNamespace devices_;
  Services services_;
  bool owns_cwd_ = false;
  bool keep_records_ = true;
};

// The machine a test installed (ScopedMachine), or null.
extern Machine* g_installed_machine;
Machine& CurrentElsewhere();

// The machine that the seam's calls reach: the installed one, else the program
// machine, with a description it was left to read now read. Every register
// access and delay asks for it: an installed machine with nothing pending
// is a few loads, in line.
inline Machine& Current() {
  Machine* installed = g_installed_machine;
  if (installed != nullptr && g_control_signal == 0 && !installed->DescriptionPending()) return *installed;
  return CurrentElsewhere();
}
// The same machine as it stands, for the calls that no pending description
// changes (the console's, the last error): printing the banner reads nothing.
Machine& CurrentAsIs();


// Installs a machine for the life of the object (tests).
class ScopedMachine {
 public:
  explicit ScopedMachine(Machine& machine);
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

 private:
  Machine* previous_;
};

extern const char kDefaultMachineDescription[];

}  // namespace sim
