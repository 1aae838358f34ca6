// Network drivers: what one described entry makes the system show (registry
// keys, the LAN-class device list and its driver key, the devices), the
// description's errors, and the text conversion the WMI calls use.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "os/devices.h"
#include "os/files.h"
#include "os/registry.h"
#include "os/system.h"
#include "sim/machine.h"
#include "sim/devices/network_driver/network_driver.h"
#include "sim/windows/pci_windows.h"
#include "sim/windows/registry.h"

namespace {

constexpr char kDriverMachine[] = R"(
[[pci]]
bus = 2
device = 0
function = 0
device_id = 0x1533

[[network_driver]]
bus = 2
device = 0
function = 0
net_cfg_instance_id = "{0B7E2C41-93D8-4F15-A6C2-7D1E5B9F3A08}"
description = "Arvane(R) Ethernet Connection E4210"
connection_name = "Wired"
class_index = 7
control_device = "E4210CTL"
control_refused = [0xFF0201F6]
)";

constexpr char kInstance[] = "VEN_7A1C&DEV_1533&SUBSYS_00000000&REV_00\\4&2A7C1D02&0&00";
constexpr char kLink[] =
    "\\\\?\\PCI#VEN_7A1C&DEV_1533&SUBSYS_00000000&REV_00#4&2A7C1D02&0&00#{ad498944-762f-11d0-8dcb-00c04fc3358c}"
    "\\{0B7E2C41-93D8-4F15-A6C2-7D1E5B9F3A08}";

std::string Value(const std::string& key, const char* name) {
  os::HKEY opened = nullptr;
  if (os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, key.c_str(), 0, os::KEY_READ, &opened) != os::ERROR_SUCCESS) {
    return "(no key)";
  }
  char text[512] = {};
  os::DWORD size = sizeof(text) - 1;
  const os::LONG result =
      os::RegQueryValueExA(opened, name, nullptr, nullptr, reinterpret_cast<os::BYTE*>(text), &size);
  os::RegCloseKey(opened);
  return result == os::ERROR_SUCCESS ? text : "(no value)";
}

TEST(NetworkDriverDescription, OneEntryGivesTheSystemsViews) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  ASSERT_EQ(machine.LoadDescription(kDriverMachine, "net.toml"), "");
  ASSERT_EQ(machine.network_drivers().drivers.size(), 1u);
  const sim::NetworkDriver& driver = machine.network_drivers().drivers[0];
  EXPECT_EQ(driver.control_refused, (std::set<std::uint32_t>{0xFF0201F6}));
  EXPECT_TRUE(driver.running);

  const std::string control = "System\\CurrentControlSet\\Control\\";
  EXPECT_EQ(Value(std::string("System\\CurrentControlSet\\Enum\\PCI\\") + kInstance, "Driver"),
            "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0007");
  const std::string class_key = control + "Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0007";
  EXPECT_EQ(Value(class_key, "NetCfgInstanceId"), "{0B7E2C41-93D8-4F15-A6C2-7D1E5B9F3A08}");
  EXPECT_EQ(Value(class_key, "DriverDesc"), "Arvane(R) Ethernet Connection E4210");
  EXPECT_EQ(Value(control + "DeviceClasses\\{ad498944-762f-11d0-8dcb-00c04fc3358c}\\##?#PCI#VEN_7A1C&DEV_1533&"
                            "SUBSYS_00000000&REV_00#4&2A7C1D02&0&00#{ad498944-762f-11d0-8dcb-00c04fc3358c}\\#"
                            "{0B7E2C41-93D8-4F15-A6C2-7D1E5B9F3A08}",
                  "SymbolicLink"),
            kLink);
  EXPECT_EQ(Value(control + "Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\{0B7E2C41-93D8-4F15-A6C2-7D1E5B9F3A08}"
                            "\\Connection",
                  "Name"),
            "Wired");

  // The LAN class lists the function's device with its driver key.
  const os::Guid lan{0xAD498944, 0x762F, 0x11D0, {0x8D, 0xCB, 0x00, 0xC0, 0x4F, 0xC3, 0x35, 0x8C}};
  const os::HDEVINFO set =
      os::SetupDiGetClassDevsA(&lan, nullptr, nullptr, os::DIGCF_PRESENT | os::DIGCF_DEVICEINTERFACE);
  ASSERT_NE(set, os::INVALID_HANDLE_VALUE);
  os::SpDevinfoData device{};
  device.cbSize = sizeof(device);
  ASSERT_TRUE(os::SetupDiEnumDeviceInfo(set, 0, &device));
  EXPECT_FALSE(os::SetupDiEnumDeviceInfo(set, 1, &device));
  ASSERT_TRUE(os::SetupDiEnumDeviceInfo(set, 0, &device));
  char id[300] = {};
  ASSERT_TRUE(os::SetupDiGetDeviceInstanceIdA(set, &device, id, sizeof(id), nullptr));
  EXPECT_EQ(std::string(id), std::string("PCI\\") + kInstance);
  const os::HKEY key =
      os::SetupDiOpenDevRegKey(set, &device, os::DICS_FLAG_GLOBAL, 0, os::DIREG_DRV, os::KEY_ALL_ACCESS);
  ASSERT_NE(key, reinterpret_cast<os::HKEY>(os::INVALID_HANDLE_VALUE));
  char text[64] = {};
  os::DWORD size = sizeof(text);
  EXPECT_EQ(os::RegQueryValueExA(key, "DriverDesc", nullptr, nullptr, reinterpret_cast<os::BYTE*>(text), &size), 0);
  EXPECT_STREQ(text, "Arvane(R) Ethernet Connection E4210");
  os::RegCloseKey(key);
  EXPECT_EQ(os::SetupDiOpenDevRegKey(set, &device, os::DICS_FLAG_GLOBAL, 0, 1, os::KEY_READ),
            reinterpret_cast<os::HKEY>(os::INVALID_HANDLE_VALUE))
      << "only the driver key";
  os::SetupDiDestroyDeviceInfoList(set);

  // Its device opens by identity, by interface path and as its control device.
  for (const char* name : {"\\\\.\\{0b7e2c41-93d8-4f15-a6c2-7d1e5b9f3a08}", kLink, "\\\\.\\E4210CTL"}) {
    const os::Handle opened =
        os::CreateFileA(name, 0, os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING, os::FILE_ATTRIBUTE_READONLY, nullptr);
    EXPECT_NE(opened, os::INVALID_HANDLE_VALUE) << name;
    os::CloseHandle(opened);
  }
  EXPECT_EQ(machine.registry().open_keys, 0);
  EXPECT_TRUE(machine.handles.open.empty());
}

// A key read alone is the key the whole derived set holds, the driver's
// values included.
TEST(NetworkDriverDescription, OneDerivedKeyIsTheSetsKey) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  ASSERT_EQ(machine.LoadDescription(kDriverMachine, "net.toml"), "");
  const std::string system = sim::Registry::Normalise("HKLM\\System\\CurrentControlSet");
  std::size_t compared = 0;
  for (const char* root : {"\\Enum\\PCI", "\\Control\\Class", "\\Control\\DeviceClasses", "\\Control\\Network"}) {
    const std::string under = system + sim::Registry::Normalise(root);
    for (const auto& [path, unused] : sim::DerivedRegistryKeys(machine, under)) {
      const auto whole = sim::DerivedRegistryKeys(machine, path);
      std::map<std::string, sim::RegistryKeyData> scratch;
      const sim::RegistryKeyData* alone = sim::DerivedRegistryKey(machine, path, scratch);
      const auto found = whole.find(path);
      ASSERT_EQ(alone != nullptr, found != whole.end()) << path;
      if (!alone) continue;
      EXPECT_EQ(alone->path, found->second.path) << path;
      ASSERT_EQ(alone->values.size(), found->second.values.size()) << path;
      for (const auto& [name, value] : found->second.values) {
        const auto same = alone->values.find(name);
        ASSERT_NE(same, alone->values.end()) << path << " " << name;
        EXPECT_EQ(same->second.type, value.type);
        EXPECT_EQ(same->second.data, value.data);
        EXPECT_EQ(same->second.name, value.name);
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 4u);
  std::map<std::string, sim::RegistryKeyData> scratch;
  EXPECT_EQ(sim::DerivedRegistryKey(machine, system + "\\nothing", scratch), nullptr);
}

TEST(NetworkDriverDescription, Errors) {
  const struct {
    const char* name;
    const char* toml;
    const char* error;
  } kCases[] = {
      {"no function", "[[network_driver]]\nbus = 1\ndevice = 0\n",
       "d.toml:1: key 'network_driver[0]': needs bus, device and function"},
      {"device out of range", "[[network_driver]]\nbus = 1\ndevice = 32\nfunction = 0\n",
       "d.toml:3: key 'network_driver[0].device': 32 is out of range 0..31"},
      {"twice",
       "[[network_driver]]\nbus = 1\ndevice = 0\nfunction = 0\n[[network_driver]]\nbus = 1\ndevice = 0\nfunction = 0\n",
       "d.toml:5: key 'network_driver[1]': its function has a network driver already in this description"},
      {"unknown key", "[[network_driver]]\nbus = 1\ndevice = 0\nfunction = 0\nrunnning = true\n",
       "d.toml:5: key 'network_driver[0].runnning': unknown key"},
      {"OID out of range", "[[network_driver]]\nbus = 1\ndevice = 0\nfunction = 0\nquery_refused = [-1]\n",
       "d.toml:5: key 'network_driver[0].query_refused[0]': -1 is out of range 0..4294967295"},
  };
  for (const auto& c : kCases) {
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(c.toml, "d.toml"), c.error) << c.name;
    EXPECT_TRUE(machine.network_drivers().drivers.empty()) << c.name << ": the machine is unchanged";
  }

  // Described again, a driver starts anew in its place.
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(kDriverMachine, "net.toml"), "");
  ASSERT_EQ(machine.LoadDescription("[[network_driver]]\nbus = 2\ndevice = 0\nfunction = 0\n", "again.toml"), "");
  ASSERT_EQ(machine.network_drivers().drivers.size(), 1u);
  EXPECT_EQ(machine.network_drivers().drivers[0].description, "Arvane(R) Ethernet Adapter");
  EXPECT_TRUE(machine.network_drivers().drivers[0].control_refused.empty());
}

TEST(TextConversion, Utf8ToUtf16) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  os::WCHAR wide[8] = {};
  EXPECT_EQ(os::MultiByteToWideChar(os::CP_UTF8, 0, "Gr\xC3\xBC\xC3\x9F", -1, nullptr, 0), 5);
  EXPECT_EQ(os::MultiByteToWideChar(os::CP_UTF8, 0, "Gr\xC3\xBC\xC3\x9F", -1, wide, 8), 5);
  EXPECT_EQ(std::u16string(wide), u"Gr\u00FC\u00DF");
  EXPECT_EQ(os::MultiByteToWideChar(os::CP_UTF8, 0, "abc", 3, wide, 2), 0);
  EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(os::MultiByteToWideChar(1252, 0, "abc", -1, wide, 8), 0);
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
}

}  // namespace
