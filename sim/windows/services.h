// The service control manager and version resources: services by name with
// the path of their executable, version blocks attached to files by path,
// and the devices a running driver service offers (\\.\NAME).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "os/devices.h"
#include "os/types.h"
#include "sim/windows/namespace.h"

namespace sim {
class Machine;
}  // namespace sim

namespace sim {

// The class the devices of driver services are listed under: network
// adapters' LAN interfaces.
constexpr os::Guid kLanInterfaceClass{0xAD498944, 0x762F, 0x11D0, {0x8D, 0xCB, 0x00, 0xC0, 0x4F, 0xC3, 0x35, 0x8C}};

// A file's version resource: the fixed part with its two versions, each as
// its most- and least-significant words (a.b.c.d is a<<16|b, c<<16|d).
struct FileVersion {
  std::uint32_t product_ms = 0;
  std::uint32_t product_ls = 0;
  std::uint32_t file_ms = 0;
  std::uint32_t file_ls = 0;
  // Faults.
  std::uint32_t fixed_part_bytes = 52;  // what the resource says its fixed part holds (0: none)
  std::uint32_t size_short_by = 0;      // the size query answers this many bytes too few
  bool read_fails = false;              // reading the resource fails
};

struct ServiceModel {
  std::string name;         // as described
  std::string binary_path;  // as its configuration gives it: quotes and arguments included
  std::vector<std::string> devices;  // names of the devices its driver offers ("\\.\NAME" opens)
  // As a program created it (a described service is a running program service).
  std::string display_name;
  os::DWORD service_type = 0;  // 0: as described (a kernel driver when it offers devices)
  os::DWORD start_type = 2;
  os::DWORD error_control = 1;
  bool running = false;
  bool delete_pending = false;  // deleted while running: gone once stopped
  // Faults.
  bool open_fails = false;              // opening the service is refused
  bool config_fails = false;            // the configuration query is refused
  std::uint32_t config_short_by = 0;    // the configuration's size query answers this many bytes too few
  os::DWORD start_error = 0;            // nonzero: starting it fails with this error
};

struct Services {
  bool manager_fails = false;  // the service control manager cannot be opened
  os::DWORD create_error = 0;  // nonzero: creating a service fails with this error
  // What programs asked of the manager, in order: "create NAME", "start NAME",
  // "stop NAME", "delete NAME" (each also when refused).
  std::vector<std::string> log;
  std::map<std::string, ServiceModel> services;  // by lower-case name
  std::map<std::string, FileVersion> versions;   // by Key(path)
  // The blocks GetFileVersionInfoW filled, with the bytes it wrote there;
  // VerQueryValueW reads no others.
  std::map<const void*, std::size_t> filled_blocks;

  ServiceModel& Add(std::string_view name, std::string_view binary_path);
  const ServiceModel* Find(std::string_view name) const;
  void SetVersion(std::string_view path, FileVersion version);
  const FileVersion* FindVersion(std::string_view path) const;

  // Lower case, forward slashes as backslashes: how names and paths match.
  static std::string Key(std::string_view text);
  // The executable a configured binary path names: the text between the
  // quotes when it begins with one (to the end when the closing quote is
  // missing), else the whole path.
  static std::string ExecutableOf(std::string_view binary_path);
};

// The kernel drivers the machine can load, by the file name of their image
// (DeviceEntry::driver_images): a driver service whose image is one of
// these, and whose file is on the machine (it has a version resource), loads
// that driver's device when it starts and unloads it when it stops. The
// registered device whose driver the image is, or null.
const DeviceEntry* DriverOfImage(Machine& machine, std::string_view executable);

// UTF-16 and UTF-8 texts of the wide calls (unpaired surrogates become U+FFFD).
std::string Utf8Of(const os::WCHAR* text);
std::u16string Utf16Of(std::string_view text);

// The version resource as a file holds it: the VS_VERSION_INFO header, its
// key, and the fixed part.
std::vector<std::uint8_t> VersionBlock(const FileVersion& version);

// The devices of driver services.
DeviceEntry ServiceDevices();

}  // namespace sim
