// The operating system's network drivers, one per PCI function they run.
// From one entry the machine derives everything the system shows of it: the
// device (opened as "\\.\{NetCfgInstanceId}" or by its LAN interface path)
// that answers the NDIS query, its private control device, the LAN-class
// device list with the driver key's values, the registry keys (Enum\PCI
// "Driver", the class key, the interface's SymbolicLink, the connection
// name), and the WMI classes that stop and start an adapter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "os/types.h"
#include "sim/core/event_log.h"
#include "sim/windows/wmi.h"

namespace sim {

class Machine;
struct DeviceEntry;
struct RegistryKeyData;

// The NDIS global-statistics query: the 4-byte OID in, its answer out.
constexpr os::DWORD kNdisQueryCode = 0x170002;
// The private request of the control device: a 16-byte block {OID, 0, 0,
// answer} in and out.
constexpr os::DWORD kNetworkControlCode = 0x172800;
constexpr std::uint32_t kOidStopAdapter = 0xFF0201F6;
constexpr std::uint32_t kOidStartAdapter = 0xFF0201F5;
constexpr std::uint32_t kOidControlDeviceName = 0xFF0201A9;   // answered as text
constexpr std::uint32_t kOidMediaConnectStatus = 0x00010114;  // 0 connected, 1 disconnected

// The network adapters' setup class and their device-interface class, as the
// registry spells them.
constexpr std::string_view kNetClassKey = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
constexpr std::string_view kLanInterfaceText = "{ad498944-762f-11d0-8dcb-00c04fc3358c}";

// One request a driver took, in arrival order.
struct NetworkDriverRequest {
  std::string device;  // "driver", "control" or "wmi"
  os::DWORD code = 0;  // 0 for a WMI method
  std::uint32_t oid = 0;
  bool served = false;
};

struct NetworkDriver {
  std::uint32_t function = 0;       // the PCI function it runs (Pci::Key)
  std::string net_cfg_instance_id;  // "{...}"
  std::string description;          // the driver key's DriverDesc, and its WMI instances' name
  std::string connection_name;      // the connection's Name
  std::uint32_t class_index = 0;    // its driver key: Control\Class\{4D36E972-...}\NNNN
  std::string control_device;       // its private control device: "\\.\NAME" opens it
  bool running = true;              // it drives the adapter (stopped by the stop OID or method)
  bool link_up = true;              // the medium is connected (while running)
  bool wmi = true;                  // it registers the WMI stop and start classes
  bool listed = true;               // the LAN-class device list holds it

  // Faults.
  bool open_fails = false;                  // its device refuses every open (access denied)
  bool opens_by_id = true;                  // false: no device answers to "\\.\{NetCfgInstanceId}"
  bool query_serves_private = false;        // the NDIS query also takes the stop and start OIDs
  std::set<std::uint32_t> query_refused;    // OIDs the NDIS query refuses
  bool control_device_missing = false;      // the name it answers opens nothing
  std::set<std::uint32_t> control_refused;  // OIDs the control device refuses
  bool class_key_missing = false;           // no driver key under Control\Class
  bool symbolic_link_missing = false;       // no DeviceClasses key for its interface
  bool connection_missing = false;          // no Control\Network key for it

  // Observations.
  EventLog<NetworkDriverRequest> log;
  int stops = 0;   // stop requests served (OID or WMI)
  int starts = 0;  // start requests served
  int open_handles = 0;
};

struct NetworkDrivers {
  std::vector<NetworkDriver> drivers;

  // A driver for the function with the defaults of its position: identity
  // {7A1C0000-0000-4000-8000-0000000000NN}, "Arvane(R) Ethernet Adapter",
  // connection "Ethernet" (then "Ethernet 2", ...), class index 16 + n,
  // control device "ALANCTL<n>".
  NetworkDriver& Add(std::uint32_t function);
  NetworkDriver* Find(std::uint32_t function);
  // A driver with the defaults of the given place.
  static NetworkDriver Defaults(std::uint32_t function, std::size_t position);
};

// The driver key of the function's network driver as the device installer
// opens it ("System\CurrentControlSet\Control\Class\{4D36E972-...}\0016"),
// when a listed driver runs it.
std::optional<std::string> NetworkDriverKey(Machine& machine, std::uint32_t function);
// The LAN interface path of the function's network driver
// ("\\?\PCI#VEN_...#...#{ad498944-...}\{NetCfgInstanceId}"), when one runs
// a function the machine has.
std::optional<std::string> NetworkInterfacePath(Machine& machine, std::uint32_t function);
// Adds the drivers' registry keys to the keys derived for `path`
// (normalised), their parents included; nothing when `path` is not on, above
// or under them.
void AddNetworkDriverKeys(Machine& machine, std::string_view path, std::map<std::string, RegistryKeyData>& keys);
// The classes of "root\wmi" the drivers register.
std::vector<WmiClassModel> NetworkDriverWmiClasses(Machine& machine);

// The drivers' registration: their devices, registry keys, driver keys and
// WMI classes.
DeviceEntry NetworkDriverDevices();

}  // namespace sim
