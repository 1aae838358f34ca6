// The operating system's views of the machine's PCI functions: the device
// installer's list (instance identifiers and location texts), the
// Enum\PCI registry keys with their resource lists, and the PnP resource
// map. They are derived from the configuration spaces at each look, so they
// follow every change of the topology, and each function's `os_view` adds
// the faults.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class Machine;
struct RegistryKeyData;

// One function as the device installer lists it.
struct PciDeviceRecord {
  std::uint32_t function = 0;  // Pci::Key
  std::string instance_id;     // "PCI\VEN_vvvv&DEV_dddd&SUBSYS_ssssuuuu&REV_rr\<instance>"
  std::optional<std::string> location;  // "PCI bus B, device D, function F"; unset: it cannot be read
  // Its driver key below HKLM ("System\CurrentControlSet\Control\Class\{...}\NNNN"),
  // when a driver that keeps one runs it.
  std::optional<std::string> driver_key;
};

// Every described function that answers (vendor ID not 0xFFFF), by bus,
// device and function.
std::vector<PciDeviceRecord> PciDeviceList(Machine& machine);

// The registry keys derived from the functions, by normalised path
// (Registry::Normalise), their parents included, with the keys of the
// network drivers that run them (sim/devices/network_driver/). Empty unless
// `path` (normalised) is on, above or under Enum\PCI, the resource map or a
// network driver's keys: other look-ups cost nothing.
std::map<std::string, RegistryKeyData> DerivedRegistryKeys(Machine& machine, std::string_view path);
// The one key at `path` (normalised) that DerivedRegistryKeys gives, or
// null, without copying the others (a program opens and reads keys one by
// one): valid until the next look-up of derived keys, held in `scratch`
// where the devices' keys change it.
const RegistryKeyData* DerivedRegistryKey(Machine& machine, const std::string& path,
                                          std::map<std::string, RegistryKeyData>& scratch);

// The system's resource-list layout: a count of full descriptors, each
// {interface type, bus number, version 16 bits, revision 16 bits, count of
// partial descriptors} followed by its partial descriptors of 16 bytes
// {type, share disposition, flags 16 bits, 12 bytes of data}.
constexpr std::uint8_t kResourcePort = 1;
constexpr std::uint8_t kResourceInterrupt = 2;
constexpr std::uint8_t kResourceMemory = 3;
constexpr std::uint8_t kResourceDevicePrivate = 0x81;

}  // namespace sim
