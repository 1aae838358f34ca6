// The device namespace: every device of the machine, by the names a program
// opens (\\.\NAME, \\?\...) and by the interface classes the set-up calls
// enumerate. os::CreateFileA on a device path and the SetupDi calls look
// nowhere else; a device model joins the machine with one registration.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/devices.h"
#include "sim/windows/device_io.h"

namespace sim {

class Machine;
struct RegistryKeyData;
struct WmiClassModel;

// One device interface: its class and the path the set-up calls give for it.
struct DeviceInterface {
  os::Guid interface_class{};
  std::string path;           // "\\?\...#{class}"
  bool detail_fails = false;  // its detail record cannot be read
};

// What a device shows of itself now. Models derive it from their state at
// each look-up: a description or the program may change that state at any
// time (a driver installed, an interface removed).
struct DeviceListing {
  bool present = false;  // an absent device is neither enumerated nor opened
  std::string path;      // its own name, "\\.\NAME"; empty when only its interfaces name it
  std::vector<DeviceInterface> interfaces;  // in the order enumeration finds them
  std::vector<std::string> names;           // further names it opens by, enumerated under none
  // The PCI functions whose devices have interfaces, by interface path: the
  // set-up calls list those devices in the interfaces' classes.
  std::map<std::string, std::uint32_t> interface_functions;
};

// One CreateFileA of a device.
struct DeviceOpenRequest {
  std::string_view path;  // as the program named it
  os::DWORD access = 0;
  os::DWORD flags = 0;
};

// The opened device, or the Windows error that refused the open.
struct DeviceOpening {
  std::unique_ptr<DeviceObject> device;
  os::DWORD error = os::ERROR_GEN_FAILURE;
};

// A device model's registration: how it shows itself in the namespace and
// how it opens, and, where it has them, what else of it the system shows.
struct DeviceEntry {
  std::function<DeviceListing(Machine&)> listing;
  std::function<DeviceOpening(Machine&, const DeviceOpenRequest&)> open;
  // Adds its registry keys to the keys derived for a (normalised) path,
  // their parents included; nothing when the path is not on, above or under
  // them.
  std::function<void(Machine&, std::string_view path, std::map<std::string, RegistryKeyData>& keys)> registry_keys;
  // The driver key the device installer gives a PCI function the model runs.
  std::function<std::optional<std::string>(Machine&, std::uint32_t function)> driver_key;
  // The WMI classes it registers in a namespace ("root\wmi").
  std::string wmi_namespace;
  std::function<std::vector<WmiClassModel>(Machine&)> wmi_classes;
  // Its kernel driver's image files (lower case): a kernel-driver service of
  // one of them starting loads it (true), stopping unloads it.
  std::vector<std::string> driver_images;
  std::function<void(Machine&, bool loaded)> driver_loaded;
};

// Whether CreateFileA takes the name for a device: it begins with \\.\ or \\?\.
bool InDeviceNamespace(std::string_view name);
// Whether two device paths name one device: case does not count, nor which
// of the two prefixes a path has.
bool SameDevicePath(std::string_view a, std::string_view b);

class DeviceNamespace {
 public:
  // Adds a device after those already there; the machine registers its
  // models, one line each, in the order enumeration finds them.
  void Register(DeviceEntry entry);
  const std::vector<DeviceEntry>& entries() const { return entries_; }

  // The first present device that the path names (its own path or one of its
  // interfaces'), or null.
  const DeviceEntry* Claim(Machine& machine, std::string_view path) const;
  // The interfaces of the class of every present device, in registration order.
  std::vector<DeviceInterface> Interfaces(Machine& machine, const os::Guid& interface_class) const;
  // The PCI functions whose devices have interfaces of the class, each once,
  // in the interfaces' order.
  std::vector<std::uint32_t> InterfaceFunctions(Machine& machine, const os::Guid& interface_class) const;

 private:
  std::vector<DeviceEntry> entries_;
};

// CreateFileA of a name in the device namespace: a handle, or
// INVALID_HANDLE_VALUE with the last error set. A name no device claims fails
// with ERROR_FILE_NOT_FOUND; it never becomes a file.
os::Handle OpenDevicePath(Machine& machine, std::string_view path, os::DWORD access, os::DWORD disposition,
                          os::DWORD flags);

}  // namespace sim
