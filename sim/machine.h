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
#include <vector>

#include "os/console.h"
#include "sim/core/allocations.h"
#include "sim/core/clock.h"
#include "sim/windows/device_io.h"
#include "sim/windows/library.h"
#include "sim/hardware/dma.h"
#include "sim/windows/namespace.h"
#include "sim/standins/engine.h"
#include "sim/standins/kpa.h"
#include "sim/standins/tactor.h"
#include "sim/core/limits.h"
#include "sim/hardware/interrupts.h"
#include "sim/hardware/platform.h"
#include "sim/hardware/ports.h"
#include "sim/windows/process.h"
#include "sim/windows/security.h"
#include "sim/windows/services.h"
#include "sim/hardware/smbios.h"
#include "sim/core/threads.h"
#include "sim/windows/wmi.h"
#include "os/types.h"

namespace sim {

// Device models, held behind pointers: only what uses one includes its header.
class AdapterModel;
class ChipsetSpiController;
struct HwlDriver;
struct HidDevices;
struct NetworkDrivers;

// ---- console ---------------------------------------------------------------
struct ConsoleRun {
  std::string text;
  os::WORD attributes;
};

struct Console {
  // Program mode: the real standard streams stand in for the console. When
  // standard output is not a terminal, the description's geometry, faults,
  // keys and input apply to them.
  bool terminal = false;
  bool scripted_keys = false;   // program mode: key presses come from `keys`
  bool scripted_input = false;  // program mode: standard input comes from `input`

  bool is_character_device = true;  // standard output is a console
  bool screen_info_fails = false;
  std::int16_t window_top = 0;
  std::int16_t window_bottom = 24;  // 25 visible rows
  std::int16_t buffer_width = 80;
  std::int16_t buffer_height = 300;
  os::WORD attributes = 0x07;
  bool write_fails = false;
  bool ctrl_handler_fails = false;

  std::deque<int> keys;   // scripted key presses
  std::function<void()> on_key_wait;  // runs while the program waits for a key (the user acts)
  std::string input;      // standard input
  std::size_t input_pos = 0;

  // What was printed, whole and as runs of one attribute; what went to
  // standard error.
  std::string text;
  std::string errors;
  std::vector<ConsoleRun> runs;
  int keys_read = 0;
  std::vector<os::HandlerRoutine> ctrl_handlers;

  void Write(std::string_view bytes);
  // Calls the registered control handlers, newest first, as the system would.
  os::BOOL RaiseControlEvent(os::DWORD ctrl_type);
};

// ---- files -------------------------------------------------------------------
// The current directory is a real directory; the machine's own folders
// (C:\Windows and below) live in a sandbox folder of the machine's own.
// Every other name is a host path, as the host reads it.
struct FileSystem {
  std::filesystem::path cwd;             // the current directory (a real directory)
  std::filesystem::path sandbox_parent;  // where the sandbox is made on first need

  std::optional<std::uint64_t> free_bytes;  // unset: the real disk's figure; writes use it up
  bool disk_query_fails = false;
  bool write_protected = false;             // creating a file for writing fails
  bool create_fails = false;                // every creation fails
  std::set<std::string> create_fails_for;   // creation of these names fails
  std::set<std::string> in_use_for;         // these names are in use (a loaded driver's file): opening them for writing fails
  std::optional<std::uint64_t> write_limit; // bytes that may be written in all; later writes fall short
  std::uint64_t bytes_written = 0;
  int open_streams = 0;
  // Files open for writing, by (device, inode): a second writer is refused,
  // as a file opened deny-write would be.
  std::multiset<std::pair<std::uint64_t, std::uint64_t>> writers;

  // Whether a name lies in the machine's own folders ("C:\Windows\...").
  static bool IsMachinePath(std::string_view name);
  // Maps a name as the program gives it to the real path; a machine path
  // makes the sandbox when it does not exist yet.
  std::filesystem::path Resolve(std::string_view name);
  // The sandbox: made on first need with a random name and exclusive
  // creation, never reused. A sandbox that cannot be made ends the process
  // with a clear error (exit code 1).
  const std::filesystem::path& Sandbox();
  bool HasSandbox() const { return !sandbox_.empty(); }
  // Removes the sandbox, only when this machine made it.
  void RemoveSandbox();

  // Opens a file as the program names it, after the machine's faults; null
  // with the Windows error on failure. Every file call comes through here.
  std::FILE* OpenNamed(std::string_view name, const char* mode, os::DWORD& error);
  // Writes through the write limit and the free bytes; the items written.
  std::size_t Write(std::FILE* stream, const void* data, std::size_t size, std::size_t count);

  // Opens a real file as fopen would, but never follows a symbolic link when
  // it writes, never follows one out of the sandbox, refuses folders and a
  // second writer. Null with errno set on failure.
  std::FILE* Open(const std::filesystem::path& path, const char* mode);
  void Closed(std::FILE* stream);  // a stream of Open is about to be closed

 private:
  std::filesystem::path sandbox_;
  std::map<std::FILE*, std::pair<std::uint64_t, std::uint64_t>> writer_of_;
};

// A new folder of the machine's own in `parent`, made exclusively with a
// random name; a folder that cannot be made ends the process with a clear
// error (exit code 1).
std::filesystem::path MakeOwnFolder(const std::filesystem::path& parent);

// The Windows error of a host errno.
os::DWORD ErrorOfErrno(int error);

// ---- registry ----------------------------------------------------------------
struct RegistryValue {
  os::DWORD type = 0;
  std::vector<std::uint8_t> data;
  std::string name;  // as written: enumeration gives it so
};
struct RegistryKeyData {
  std::string path;  // as first written, e.g. "HKLM\SOFTWARE\..."
  std::map<std::string, RegistryValue> values;  // by lower-case name
  std::map<std::string, RegistryValue>::const_iterator Find(std::string_view name) const;
};
struct Registry {
  std::map<std::string, RegistryKeyData> keys;  // by lower-case full path
  int open_keys = 0;

  RegistryKeyData& Key(std::string_view path);
  void SetDword(std::string_view path, std::string_view name, std::uint32_t value);
  void SetString(std::string_view path, std::string_view name, std::string_view value);
  void SetBinary(std::string_view path, std::string_view name, os::DWORD type, std::vector<std::uint8_t> data);
  static std::string Normalise(std::string_view path);
};

// ---- operating-system identity ---------------------------------------------------
struct OsIdentity {
  os::DWORD major = 10;
  os::DWORD minor = 0;
  os::DWORD build = 19045;
  os::DWORD platform_id = 2;
  std::string service_pack;
  bool version_query_fails = false;
  os::WORD architecture = 0;  // the native processor architecture (0 x86, 6 IA-64, 9 x64)
  bool administrator = true;
  bool wow64_functions = true;       // kernel32 offers the redirection calls
  bool is_wow64_fails = false;
  bool redirection_disable_fails = false;
  std::uint32_t processor_signature = 0x000906EA;  // CPUID leaf 1, EAX: family, model and stepping
  bool performance_counter_missing = false;  // the performance counter and its frequency cannot be read
  // The process's environment; names are compared without regard to case.
  std::map<std::string, std::string> environment;
  os::DWORD process_id = 4242;
  std::uint32_t affinity_mask = 1;  // the system's processors, one bit each
  bool affinity_query_fails = false;
};

// ---- the machine -----------------------------------------------------------------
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

// The machine that the seam's calls reach: the installed one, else the program
// machine, with a description it was left to read now read.
Machine& Current();
// The same machine as it stands, for the calls that no pending description
// changes (the console's, the last error): printing the banner reads nothing.
Machine& CurrentAsIs();


// Program mode: SIGINT, SIGHUP and SIGTERM become the console control events
// Ctrl+C, close and shutdown. The signal is only noted when it arrives; the
// program's thread delivers it at its next call into the machine (or wakes
// from a key read for it): the registered handlers run newest first, and when
// none takes the event the process ends as the system's default handler ends
// it, with its exit handlers, the terminal mode restored and the sandbox gone.
extern volatile std::sig_atomic_t g_control_signal;
void InstallControlSignals();
void DispatchPendingControlEvent();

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
