// The network drivers: their devices in the namespace, the OIDs they answer,
// the registry keys and the WMI classes the system shows for them.
#include "sim/devices/network_driver/network_driver.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <utility>

#include "os/registry.h"
#include "sim/windows/namespace.h"
#include "sim/machine.h"
#include "sim/windows/pci_windows.h"
#include "sim/core/record_fields.h"
#include "sim/windows/services.h"

namespace sim {
namespace {

constexpr os::DWORD kErrorNotSupported = 50;  // an OID the driver does not know
constexpr std::uint32_t kControlBlockSize = 16;
constexpr std::size_t kControlAnswer = 12;
constexpr std::uint32_t kFirstClassIndex = 16;  // above the keys a description usually writes itself

constexpr std::string_view kSystemRoot = "HKLM\\System\\CurrentControlSet";

std::string Format(const char* format, auto... values) {
  char text[96];
  std::snprintf(text, sizeof(text), format, values...);
  return text;
}

// "{4D36E972-...}\\0016": the driver key below Control\\Class, as the function's
// Enum key names it.
std::string DriverValue(const NetworkDriver& driver) {
  return std::string(kNetClassKey) + "\\" + Format("%04u", static_cast<unsigned>(driver.class_index));
}

std::string ClassKey(const NetworkDriver& driver) {
  return "System\\CurrentControlSet\\Control\\Class\\" + DriverValue(driver);
}

// The function's instance ID without "PCI\", when the machine lists the function.
std::optional<std::string> InstanceOf(Machine& machine, std::uint32_t function) {
  for (PciDeviceRecord& record : PciDeviceList(machine)) {
    if (record.function == function) return record.instance_id.substr(4);
  }
  return std::nullopt;
}

// The instance with its first backslash as '#', as interface names write it.
std::string InterfaceInstance(std::string instance) {
  const std::size_t slash = instance.find('\\');
  if (slash != std::string::npos) instance[slash] = '#';
  return instance;
}

// What a driver answers for an OID, or nothing for one it does not take.
// The stop and start OIDs are private: the control device takes them, the
// NDIS query only when it is told to.
std::optional<std::uint32_t> Serve(NetworkDriver& driver, std::uint32_t oid, bool control) {
  switch (oid) {
    case kOidStopAdapter:
      if (!control && !driver.query_serves_private) return std::nullopt;
      driver.running = false;
      ++driver.stops;
      return 0;
    case kOidStartAdapter:
      if (!control && !driver.query_serves_private) return std::nullopt;
      driver.running = true;
      ++driver.starts;
      return 0;
    case kOidMediaConnectStatus:
      return driver.running && driver.link_up ? 0 : 1;
    default:
      return std::nullopt;
  }
}

DeviceAnswer Refusal(os::DWORD error) {
  DeviceAnswer answer;
  answer.refused = true;
  answer.error = error;
  return answer;
}

DeviceAnswer Word(std::uint32_t value) {
  DeviceAnswer answer;
  answer.data.resize(4);
  StoreU32(answer.data.data(), 0, value);
  return answer;
}

// An open device of a driver: its own device or its private control device.
struct NetworkDeviceHandle : DeviceObject {
  std::uint32_t function = 0;
  bool control = false;

  NetworkDeviceHandle(std::uint32_t f, bool c) : function(f), control(c) {}

  DeviceAnswer Control(os::DWORD code, const std::vector<std::uint8_t>& input, os::DWORD output_size) override {
    Machine& machine = Current();
    NetworkDriver* driver = machine.network_drivers().Find(function);
    if (driver == nullptr) return Refusal(os::ERROR_INVALID_HANDLE);  // removed while open
    NetworkDriverRequest entry{control ? "control" : "driver", code, 0, false};
    const DeviceAnswer answer =
        control ? ServeControl(*driver, input, output_size, entry) : ServeQuery(*driver, input, output_size, entry);
    entry.served = !answer.refused;
    if (machine.keeps_records()) driver->log.push_back(entry);
    return answer;
  }

  DeviceAnswer ServeQuery(NetworkDriver& driver, const std::vector<std::uint8_t>& input, os::DWORD output_size,
                          NetworkDriverRequest& entry) {
    if (entry.code != kNdisQueryCode) return Refusal(os::ERROR_INVALID_FUNCTION);
    if (input.size() < 4) return Refusal(os::ERROR_INVALID_PARAMETER);
    entry.oid = LoadU32(input.data(), 0);
    if (driver.query_refused.count(entry.oid) != 0) return Refusal(kErrorNotSupported);
    if (entry.oid == kOidControlDeviceName) {
      DeviceAnswer answer;
      answer.data.assign(driver.control_device.begin(), driver.control_device.end());
      answer.data.push_back(0);
      return answer;
    }
    if (output_size < 4) return Refusal(os::ERROR_INSUFFICIENT_BUFFER);
    const std::optional<std::uint32_t> value = Serve(driver, entry.oid, false);
    return value ? Word(*value) : Refusal(kErrorNotSupported);
  }

  DeviceAnswer ServeControl(NetworkDriver& driver, const std::vector<std::uint8_t>& input, os::DWORD output_size,
                            NetworkDriverRequest& entry) {
    if (entry.code != kNetworkControlCode) return Refusal(os::ERROR_INVALID_FUNCTION);
    if (input.size() != kControlBlockSize || output_size < kControlBlockSize) {
      return Refusal(os::ERROR_INVALID_PARAMETER);
    }
    entry.oid = LoadU32(input.data(), 0);
    if (driver.control_refused.count(entry.oid) != 0) return Refusal(os::ERROR_GEN_FAILURE);
    const std::optional<std::uint32_t> value = Serve(driver, entry.oid, true);
    if (!value) return Refusal(kErrorNotSupported);
    DeviceAnswer answer;
    answer.data = input;
    StoreU32(answer.data.data(), kControlAnswer, *value);
    return answer;
  }

  void Closed(Machine& machine) override {
    if (NetworkDriver* driver = machine.network_drivers().Find(function)) --driver->open_handles;
  }
};

// The names each driver's devices answer to: its own device by interface
// path and by identity, and its control device.
struct DeviceName {
  std::string path;
  std::uint32_t function;
  bool control;
};

std::vector<DeviceName> Names(Machine& machine) {
  std::vector<DeviceName> names;
  for (const NetworkDriver& driver : machine.network_drivers().drivers) {
    const std::optional<std::string> path = NetworkInterfacePath(machine, driver.function);
    if (!path) continue;
    names.push_back({*path, driver.function, false});
    if (driver.opens_by_id) names.push_back({"\\\\.\\" + driver.net_cfg_instance_id, driver.function, false});
    if (!driver.control_device_missing && !driver.control_device.empty()) {
      names.push_back({"\\\\.\\" + driver.control_device, driver.function, true});
    }
  }
  return names;
}

// Keys of the derived registry, with their parents.
class KeySet {
 public:
  explicit KeySet(std::map<std::string, RegistryKeyData>& keys) : keys_(keys) {}

  RegistryKeyData& Key(std::string_view written) {
    RegistryKeyData& data = keys_[Registry::Normalise(written)];
    if (data.path.empty()) data.path = std::string(written);
    for (auto cut = written.rfind('\\'); cut != std::string_view::npos && cut > 0; cut = written.rfind('\\', cut - 1)) {
      RegistryKeyData& parent = keys_[Registry::Normalise(written.substr(0, cut))];
      if (parent.path.empty()) parent.path = std::string(written.substr(0, cut));
    }
    return data;
  }
  static void SetText(RegistryKeyData& key, std::string_view name, std::string_view text) {
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    key.values[lower] = RegistryValue{os::REG_SZ, std::move(data), std::string(name)};
  }

 private:
  std::map<std::string, RegistryKeyData>& keys_;
};

bool OnAboveOrUnder(std::string_view path, const std::string& root) {
  return root == path || (root.starts_with(path) && root[path.size()] == '\\') ||
         (path.starts_with(root) && path[root.size()] == '\\');
}

}  // namespace

NetworkDriver NetworkDrivers::Defaults(std::uint32_t function, std::size_t place) {
  const auto position = static_cast<std::uint32_t>(place);
  NetworkDriver driver;
  driver.function = function;
  driver.net_cfg_instance_id = Format("{7A1C0000-0000-4000-8000-%012X}", position + 1);
  driver.description = "Arvane(R) Ethernet Adapter" + (position == 0 ? std::string() : Format(" #%u", position + 1));
  driver.connection_name = "Ethernet" + (position == 0 ? std::string() : Format(" %u", position + 1));
  driver.class_index = kFirstClassIndex + position;
  driver.control_device = Format("ALANCTL%u", position);
  return driver;
}

NetworkDriver& NetworkDrivers::Add(std::uint32_t function) {
  drivers.push_back(Defaults(function, drivers.size()));
  return drivers.back();
}

NetworkDriver* NetworkDrivers::Find(std::uint32_t function) {
  for (NetworkDriver& driver : drivers) {
    if (driver.function == function) return &driver;
  }
  return nullptr;
}

std::optional<std::string> NetworkDriverKey(Machine& machine, std::uint32_t function) {
  const NetworkDriver* driver = machine.network_drivers().Find(function);
  if (driver == nullptr || !driver->listed) return std::nullopt;
  return ClassKey(*driver);
}

std::optional<std::string> NetworkInterfacePath(Machine& machine, std::uint32_t function) {
  const NetworkDriver* driver = machine.network_drivers().Find(function);
  if (driver == nullptr) return std::nullopt;
  const std::optional<std::string> instance = InstanceOf(machine, function);
  if (!instance) return std::nullopt;
  return "\\\\?\\PCI#" + InterfaceInstance(*instance) + "#" + std::string(kLanInterfaceText) + "\\" +
         driver->net_cfg_instance_id;
}

void AddNetworkDriverKeys(Machine& machine, std::string_view path, std::map<std::string, RegistryKeyData>& keys) {
  // Every registry call asks: most machines run no network driver, and the roots cost a dozen strings.
  if (machine.network_drivers().drivers.empty()) return;
  const std::string system(kSystemRoot);
  const std::string enum_root = system + "\\Enum\\PCI";
  const std::string class_root = system + "\\Control\\Class\\" + std::string(kNetClassKey);
  const std::string classes_root = system + "\\Control\\DeviceClasses\\" + std::string(kLanInterfaceText);
  const std::string network_root = system + "\\Control\\Network\\" + std::string(kNetClassKey);
  bool related = false;
  for (const std::string* root : {&enum_root, &class_root, &classes_root, &network_root}) {
    related = related || OnAboveOrUnder(path, Registry::Normalise(*root));
  }
  if (!related) return;
  KeySet set(keys);
  for (const NetworkDriver& driver : machine.network_drivers().drivers) {
    const std::optional<std::string> instance = InstanceOf(machine, driver.function);
    if (!instance) continue;
    const std::string& id = driver.net_cfg_instance_id;
    // The Enum key is the function's own: only a function that has one gets the value.
    const auto enum_key = keys.find(Registry::Normalise(enum_root + "\\" + *instance));
    if (enum_key != keys.end()) {
      KeySet::SetText(enum_key->second, "Driver", DriverValue(driver));
    }
    if (!driver.class_key_missing) {
      RegistryKeyData& key = set.Key("HKLM\\" + ClassKey(driver));
      KeySet::SetText(key, "NetCfgInstanceId", id);
      KeySet::SetText(key, "DriverDesc", driver.description);
    }
    if (!driver.symbolic_link_missing) {
      const std::string link = *NetworkInterfacePath(machine, driver.function);
      RegistryKeyData& key = set.Key(classes_root + "\\##?#PCI#" + InterfaceInstance(*instance) + "#" +
                                     std::string(kLanInterfaceText) + "\\#" + id);
      KeySet::SetText(key, "SymbolicLink", link);
    }
    if (!driver.connection_missing) {
      KeySet::SetText(set.Key(network_root + "\\" + id + "\\Connection"), "Name", driver.connection_name);
    }
  }
}

std::vector<WmiClassModel> NetworkDriverWmiClasses(Machine& machine) {
  bool offered = false;
  for (const NetworkDriver& driver : machine.network_drivers().drivers) {
    offered = offered || (driver.wmi && InstanceOf(machine, driver.function));
  }
  if (!offered) return {};
  // The adapter is the instance named by its driver description; the
  // method takes the request's type, version and size.
  const auto method = [](bool stop) {
    return [stop](Machine& m, const WmiMethodCall& call) -> os::HRESULT {
      for (NetworkDriver& driver : m.network_drivers().drivers) {
        if (!driver.wmi || driver.description != call.instance || !InstanceOf(m, driver.function)) continue;
        if (call.in.at("Type") != 1 || call.in.at("Version") != 1 || call.in.at("Size") != 4) {
          return os::WBEM_E_INVALID_PARAMETER;
        }
        if (m.keeps_records()) driver.log.push_back({"wmi", 0, stop ? kOidStopAdapter : kOidStartAdapter, true});
        driver.running = !stop;
        ++(stop ? driver.stops : driver.starts);
        return os::S_OK;
      }
      return os::WBEM_E_NOT_FOUND;
    };
  };
  const std::vector<std::string> parameters = {"Type", "Version", "Size"};
  return {{"ArvaneLan_AdapterStop", "InstanceName", "WmiAdapterStop", parameters, method(true)},
          {"ArvaneLan_AdapterStart", "InstanceName", "WmiAdapterStart", parameters, method(false)}};
}

DeviceEntry NetworkDriverDevices() {
  DeviceEntry entry;
  entry.listing = [](Machine& machine) {
    DeviceListing listing;
    for (const NetworkDriver& driver : machine.network_drivers().drivers) {
      const std::optional<std::string> path = NetworkInterfacePath(machine, driver.function);
      if (!path || !driver.listed) continue;
      listing.interfaces.push_back({kLanInterfaceClass, *path});
      listing.interface_functions[*path] = driver.function;
    }
    for (DeviceName& name : Names(machine)) listing.names.push_back(std::move(name.path));
    listing.present = !listing.names.empty();
    return listing;
  };
  entry.open = [](Machine& machine, const DeviceOpenRequest& request) {
    DeviceOpening opening;
    opening.error = os::ERROR_FILE_NOT_FOUND;
    for (const DeviceName& name : Names(machine)) {
      if (!SameDevicePath(name.path, request.path)) continue;
      NetworkDriver& driver = *machine.network_drivers().Find(name.function);
      if (!name.control && driver.open_fails) {
        opening.error = os::ERROR_ACCESS_DENIED;
        return opening;
      }
      opening.device = std::make_unique<NetworkDeviceHandle>(name.function, name.control);
      ++driver.open_handles;
      return opening;
    }
    return opening;
  };
  entry.registry_keys = AddNetworkDriverKeys;
  entry.driver_key = NetworkDriverKey;
  entry.wmi_namespace = "root\\wmi";
  entry.wmi_classes = NetworkDriverWmiClasses;
  return entry;
}

}  // namespace sim
