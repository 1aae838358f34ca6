// The simulated machine: every platform interface the seam offers, served
// in-process. Tests build one and install it; the program uses one built
// from a machine description (machines/default.toml unless QUILMET_MACHINE
// names another file).
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "os/console.h"
#include "sim/allocations.h"
#include "sim/device_io.h"
#include "sim/engine.h"
#include "sim/platform.h"
#include "sim/smbios.h"
#include "os/types.h"

namespace sim {

// ---- console ---------------------------------------------------------------
struct ConsoleRun {
  std::string text;
  os::WORD attributes;
};

struct Console {
  // Program mode: the real terminal stands in for the console.
  bool terminal = false;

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
  std::string input;      // standard input
  std::size_t input_pos = 0;

  // What was printed, whole and as runs of one attribute.
  std::string text;
  std::vector<ConsoleRun> runs;
  int keys_read = 0;
  std::vector<os::HandlerRoutine> ctrl_handlers;

  void Write(std::string_view bytes);
  // Calls the registered control handlers, newest first, as the system would.
  os::BOOL RaiseControlEvent(os::DWORD ctrl_type);
};

// ---- files -------------------------------------------------------------------
struct FileSystem {
  std::filesystem::path cwd;      // the current directory (a real directory)
  std::filesystem::path sandbox;  // where the machine's own system folders live

  std::optional<std::uint64_t> free_bytes;  // unset: the real disk's figure; writes use it up
  bool disk_query_fails = false;
  bool write_protected = false;             // creating a file for writing fails
  bool create_fails = false;                // every creation fails
  std::set<std::string> create_fails_for;   // creation of these names fails
  std::optional<std::uint64_t> write_limit; // bytes that may be written in all; later writes fall short
  std::uint64_t bytes_written = 0;
  int open_streams = 0;

  // Maps a name as the program gives it to the real path.
  std::filesystem::path Resolve(std::string_view name) const;
};

// ---- registry ----------------------------------------------------------------
struct RegistryValue {
  os::DWORD type = 0;
  std::vector<std::uint8_t> data;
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
};

// ---- the sensor-hub library stand-in ---------------------------------------------
struct TactorEntryModel {
  std::uint32_t status = 0;
  std::string text;
};
struct TactorCommandModel {
  int parse_status = 0;  // nonzero: the library refuses the command line
  std::vector<TactorEntryModel> entries;
  std::optional<std::int32_t> reported_count;  // a count other than the entries' (zero or less)
};
struct TactorLibrary {
  bool present = true;
  std::string help = "Tactor sensor hub options:\n  -TACTOR  Display Tactor information";
  std::map<std::string, TactorCommandModel> commands;  // by command text, e.g. "-EXP"
  std::map<std::string, std::string> features;         // by feature name
  // Observations.
  int parses = 0, executions = 0, releases = 0;
  int live_results = 0;  // result arrays handed out and not yet released
  std::vector<std::string> parsed_commands;
};

// ---- libraries -----------------------------------------------------------------
struct Libraries {
  int loaded = 0;  // modules loaded and not yet freed
};

// ---- the machine -----------------------------------------------------------------
class Machine {
 public:
  // A blank machine with a captured console and a fresh temporary directory
  // as its current directory.
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Console console;
  FileSystem files;
  std::uint64_t clock_us = 0;  // virtual time
  os::DWORD last_error = 0;
  os::UINT error_mode = 0;
  std::vector<os::UINT> error_mode_log;
  Libraries libraries;
  Handles handles;
  Allocations allocations;  // the process heap (sim/allocations.cpp)
  PhysicalMemory memory;
  DeviceIo io;  // device requests in flight, events and waits
  // Resources of the program image, by (type, id).
  std::map<std::pair<std::string, std::uint16_t>, std::vector<std::uint8_t>> resources;
  bool redirection_disabled = false;  // file-system redirection of this thread
  std::set<std::string> files_in_use;  // real paths that cannot be opened for writing

  // Sections that a machine description fills; read them through these so
  // that a program-mode machine reads its description only when needed.
  Registry& registry();
  OsIdentity& os_identity();
  TactorLibrary& tactor();
  Pci& pci();
  KpaLibrary& kpa();
  Smbios& smbios();  // sim/smbios.cpp
  Engine& engine();  // sim/engine.cpp: the engine driver and the engine's clients

  // The file system's faults come from the description too; file calls
  // read it before they look at them.
  FileSystem& described_files() {
    EnsureDescribed();
    return files;
  }

  // Reads a description (TOML). Returns an empty text on success, else the
  // error naming the source, line and key.
  std::string LoadDescription(std::string_view toml, std::string_view source_name);

  // Runs the handlers registered with os::atexit, newest first, as process exit does.
  void RunExitHandlers();
  std::vector<void (*)()> exit_handlers;

  // Program mode: the real terminal, the real current directory and a
  // description read on first need.
  static Machine& Program();

 private:
  void EnsureDescribed();
  Registry registry_;
  OsIdentity os_identity_;
  TactorLibrary tactor_;
  Pci pci_;
  KpaLibrary kpa_;
  Smbios smbios_;
  Engine engine_;
  std::string pending_description_;  // read but not yet parsed
  std::string description_name_;
  bool owns_cwd_ = false;
};

// The machine that the seam's calls reach: the installed one, else the program machine.
Machine& Current();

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
