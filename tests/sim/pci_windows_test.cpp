// The operating system's views of the PCI functions: the device installer's
// list, the Enum\PCI keys with their resource lists and the PnP resource
// map, their faults, and the description keys that set them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "os/devices.h"
#include "os/registry.h"
#include "sim/machine.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kEnum[] = "System\\CurrentControlSet\\Enum\\PCI\\";
constexpr char kMap[] = "Hardware\\Resourcemap\\PnP Manager\\PnpManager";

// 2:0.0 decodes 32-bit memory and raises pin A on line 5; 2:0.1 has ports,
// its list only in the boot configuration and a translated interrupt; 2:0.2
// has no lists; 2:0.3 a corrupt allocated list; 2:0.4 no location; 2:0.5 no
// Enum key.
constexpr char kDescription[] = R"(
[[pci]]
bus = 2
device = 0
function = 0
device_id = 0x1533
dwords = [[0x08, 0x02000003], [0x0C, 0x00800000], [0x10, 0xFED00000], [0x2C, 0xA01F3E5D], [0x3C, 0x0105]]

[[pci]]
bus = 2
device = 0
function = 1
device_id = 0x1533
dwords = [[0x14, 0xE001], [0x3C, 0x0205]]
resource_list = "boot"
translated_vector = 0x3B

[[pci]]
bus = 2
device = 0
function = 2
resource_list = "none"

[[pci]]
bus = 2
device = 0
function = 3
dwords = [[0x10, 0xFED10000]]
resource_list = "corrupt"

[[pci]]
bus = 2
device = 0
function = 4
location_fails = true

[[pci]]
bus = 2
device = 0
function = 5
enum_key = false
)";

struct WindowDevice {
  std::string instance;
  std::string location;  // "-": it cannot be read
  bool operator==(const WindowDevice&) const = default;
};

std::vector<WindowDevice> ListDevices(const char* enumerator) {
  std::vector<WindowDevice> devices;
  os::HDEVINFO set = os::SetupDiGetClassDevsA(nullptr, enumerator, nullptr, os::DIGCF_PRESENT | os::DIGCF_ALLCLASSES);
  EXPECT_NE(set, os::INVALID_HANDLE_VALUE);
  os::SpDevinfoData data{};
  data.cbSize = sizeof(data);
  for (os::DWORD index = 0; os::SetupDiEnumDeviceInfo(set, index, &data); ++index) {
    char text[300];
    EXPECT_TRUE(os::SetupDiGetDeviceInstanceIdA(set, &data, text, sizeof(text), nullptr));
    WindowDevice device{text, "-"};
    os::DWORD type = 0;
    if (os::SetupDiGetDeviceRegistryPropertyA(set, &data, os::SPDRP_LOCATION_INFORMATION, &type,
                                              reinterpret_cast<os::BYTE*>(text), sizeof(text), nullptr)) {
      EXPECT_EQ(type, os::REG_SZ);
      device.location = text;
    } else {
      EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_DATA);
    }
    devices.push_back(device);
  }
  EXPECT_EQ(os::GetLastError(), os::ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(os::SetupDiDestroyDeviceInfoList(set));
  return devices;
}

// A value's bytes, or the error that refused it.
struct WindowRead {
  os::LONG error;
  Bytes data;
  bool operator==(const WindowRead&) const = default;
};

WindowRead ReadValue(const std::string& key_path, const char* name) {
  os::HKEY key = nullptr;
  const os::LONG opened = os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, key_path.c_str(), 0, os::KEY_READ, &key);
  if (opened != os::ERROR_SUCCESS) return {opened, {}};
  Bytes data(4096);
  os::DWORD size = static_cast<os::DWORD>(data.size());
  const os::LONG read = os::RegQueryValueExA(key, name, nullptr, nullptr, data.data(), &size);
  os::RegCloseKey(key);
  data.resize(read == os::ERROR_SUCCESS ? size : 0);
  return {read, data};
}

Bytes Le(std::initializer_list<std::uint32_t> words) {
  Bytes bytes;
  for (std::uint32_t word : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  }
  return bytes;
}

class PciWindowsViews : public ::testing::Test {
 protected:
  PciWindowsViews() { EXPECT_EQ(machine_.LoadDescription(kDescription, "machine.toml"), ""); }
  ~PciWindowsViews() override {
    EXPECT_EQ(machine_.registry().open_keys, 0);
    EXPECT_TRUE(machine_.handles.open.empty());
  }
  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
};

TEST_F(PciWindowsViews, DeviceList) {
  const std::vector<WindowDevice> expected = {
      {"PCI\\VEN_7A1C&DEV_1533&SUBSYS_A01F3E5D&REV_03\\4&2A7C1D02&0&00", "PCI bus 2, device 0, function 0"},
      {"PCI\\VEN_7A1C&DEV_1533&SUBSYS_00000000&REV_00\\4&2A7C1D02&0&01", "PCI bus 2, device 0, function 1"},
      {"PCI\\VEN_7A1C&DEV_0000&SUBSYS_00000000&REV_00\\4&2A7C1D02&0&02", "PCI bus 2, device 0, function 2"},
      {"PCI\\VEN_7A1C&DEV_0000&SUBSYS_00000000&REV_00\\4&2A7C1D02&0&03", "PCI bus 2, device 0, function 3"},
      {"PCI\\VEN_7A1C&DEV_0000&SUBSYS_00000000&REV_00\\4&2A7C1D02&0&04", "-"},
      {"PCI\\VEN_7A1C&DEV_0000&SUBSYS_00000000&REV_00\\4&2A7C1D02&0&05", "PCI bus 2, device 0, function 5"},
  };
  EXPECT_EQ(ListDevices("PCI"), expected);
  EXPECT_EQ(ListDevices("pci"), expected);
  EXPECT_EQ(ListDevices(nullptr), expected);
  EXPECT_TRUE(ListDevices("USB").empty());

  // A function that no longer answers is no longer listed.
  machine_.pci().Find(sim::Pci::Key(2, 0, 5))->SetDword(0, 0xFFFFFFFF);
  EXPECT_EQ(ListDevices("PCI").size(), 5u);

  // Buffers too small and records not the set's.
  os::HDEVINFO set = os::SetupDiGetClassDevsA(nullptr, "PCI", nullptr, os::DIGCF_ALLCLASSES);
  os::SpDevinfoData data{};
  data.cbSize = 32;
  EXPECT_FALSE(os::SetupDiEnumDeviceInfo(set, 0, &data));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_USER_BUFFER);
  data.cbSize = sizeof(data);
  ASSERT_TRUE(os::SetupDiEnumDeviceInfo(set, 0, &data));
  char text[60];
  os::DWORD needed = 0;
  EXPECT_FALSE(os::SetupDiGetDeviceInstanceIdA(set, &data, text, 20, &needed));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, expected[0].instance.size() + 1);
  EXPECT_FALSE(os::SetupDiGetDeviceRegistryPropertyA(set, &data, os::SPDRP_LOCATION_INFORMATION, nullptr,
                                                     reinterpret_cast<os::BYTE*>(text), 10, &needed));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, expected[0].location.size() + 1);
  EXPECT_FALSE(os::SetupDiGetDeviceRegistryPropertyA(set, &data, 0 /* description */, nullptr,
                                                     reinterpret_cast<os::BYTE*>(text), sizeof(text), nullptr));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_DATA);
  data.Reserved = 99;
  EXPECT_FALSE(os::SetupDiGetDeviceInstanceIdA(set, &data, text, sizeof(text), nullptr));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(os::SetupDiDestroyDeviceInfoList(set));
  EXPECT_EQ(os::SetupDiGetClassDevsA(nullptr, "PCI", nullptr, os::DIGCF_PRESENT), os::INVALID_HANDLE_VALUE);
}

TEST_F(PciWindowsViews, EnumKeysAndResourceLists) {
  const std::string first = std::string(kEnum) + "VEN_7A1C&DEV_1533&SUBSYS_A01F3E5D&REV_03\\4&2A7C1D02&0&00";
  const std::string second = std::string(kEnum) + "VEN_7A1C&DEV_1533&SUBSYS_00000000&REV_00\\4&2A7C1D02&0&01";
  const std::string function = std::string(kEnum) + "VEN_7A1C&DEV_0000&SUBSYS_00000000&REV_00\\4&2A7C1D02&0&0";
  Bytes compatible;
  for (const char* id : {"PCI\\VEN_7A1C&DEV_1533&REV_03", "PCI\\VEN_7A1C&DEV_1533", "PCI\\VEN_7A1C&CC_020000",
                         "PCI\\VEN_7A1C&CC_0200", "PCI\\VEN_7A1C", "PCI\\CC_020000", "PCI\\CC_0200"}) {
    const std::string text(id);
    compatible.insert(compatible.end(), text.begin(), text.end());
    compatible.push_back(0);
  }
  compatible.push_back(0);
  EXPECT_EQ(ReadValue(first, "CompatibleIDs"), (WindowRead{0, compatible}));

  // One full descriptor: PCI bus 2, version 1.1, then the device-private
  // entry, the memory BAR and the interrupt (level and vector the line,
  // affinity the processors).
  const Bytes header = Le({1, 5, 2, 0x00010001});
  const Bytes memory_list = [&] {
    Bytes list = header;
    for (const Bytes& part : {Le({3, 0x81, 1, 0, 0}), Le({0x103, 0xFED00000, 0, 0}), Le({0x302, 5, 5, 1})}) {
      list.insert(list.end(), part.begin(), part.end());
    }
    return list;
  }();
  EXPECT_EQ(ReadValue(first + "\\Control", "AllocConfig"), (WindowRead{0, memory_list}));
  EXPECT_EQ(ReadValue(first + "\\LogConf", "BootConfig"), (WindowRead{0, memory_list}));

  const Bytes port_list = [&] {
    Bytes list = header;
    for (const Bytes& part : {Le({3, 0x81, 1, 0, 0}), Le({0x10101, 0xE000, 0, 0}), Le({0x302, 5, 5, 1})}) {
      list.insert(list.end(), part.begin(), part.end());
    }
    return list;
  }();
  EXPECT_EQ(ReadValue(second + "\\Control", "AllocConfig").error, os::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadValue(second + "\\LogConf", "BootConfig"), (WindowRead{0, port_list}));
  EXPECT_EQ(ReadValue(function + "2\\Control", "AllocConfig").error, os::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadValue(function + "2\\LogConf", "BootConfig").error, os::ERROR_FILE_NOT_FOUND);
  const WindowRead corrupt = ReadValue(function + "3\\Control", "AllocConfig");
  ASSERT_EQ(corrupt.data.size(), 4u + 16 + 2 * 16);
  EXPECT_EQ(Bytes(corrupt.data.begin() + 16, corrupt.data.begin() + 20), Le({102}));  // claims 100 more
  EXPECT_EQ(ReadValue(function + "3\\LogConf", "BootConfig").data.size(), 4u + 16 + 2 * 16);
  EXPECT_EQ(ReadValue(function + "5", "CompatibleIDs").error, os::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadValue(function + "4", "CompatibleIDs").error, os::ERROR_SUCCESS);

  // The resource map: a raw and a translated list per function with
  // resources; 2:0.1's translated interrupt has its own vector.
  Bytes translated = port_list;
  translated[4 + 16 + 32 + 8] = 0x3B;
  const struct {
    const char* name;
    WindowRead read;
  } kMap[] = {
      {"\\Device\\NTPNP_PCI0000.Raw", {0, memory_list}},
      {"\\Device\\NTPNP_PCI0000.Translated", {0, memory_list}},
      {"\\Device\\NTPNP_PCI0001.Raw", {0, port_list}},
      {"\\Device\\NTPNP_PCI0001.Translated", {0, translated}},
  };
  for (const auto& entry : kMap) EXPECT_EQ(ReadValue(::kMap, entry.name), entry.read) << entry.name;

  os::HKEY map = nullptr;
  ASSERT_EQ(os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, ::kMap, 0, os::KEY_READ, &map), os::ERROR_SUCCESS);
  std::vector<std::string> names;
  for (os::DWORD index = 0;; ++index) {
    char name[64];
    os::DWORD size = sizeof(name);
    os::DWORD type = 0;
    if (os::RegEnumValueA(map, index, name, &size, nullptr, &type, nullptr, nullptr) != os::ERROR_SUCCESS) break;
    EXPECT_EQ(size, std::string(name).size());
    EXPECT_EQ(type, 8u);  // a resource list
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"\\Device\\NTPNP_PCI0000.Raw", "\\Device\\NTPNP_PCI0000.Translated",
                                             "\\Device\\NTPNP_PCI0001.Raw", "\\Device\\NTPNP_PCI0001.Translated",
                                             "\\Device\\NTPNP_PCI0002.Raw", "\\Device\\NTPNP_PCI0002.Translated",
                                             "\\Device\\NTPNP_PCI0003.Raw", "\\Device\\NTPNP_PCI0003.Translated",
                                             "\\Device\\NTPNP_PCI0004.Raw", "\\Device\\NTPNP_PCI0004.Translated"}));
  // Buffers too small for a name or for the data.
  char name[8];
  os::DWORD size = sizeof(name);
  EXPECT_EQ(os::RegEnumValueA(map, 0, name, &size, nullptr, nullptr, nullptr, nullptr), os::ERROR_MORE_DATA);
  char long_name[64];
  size = sizeof(long_name);
  os::BYTE data[8];
  os::DWORD data_size = sizeof(data);
  EXPECT_EQ(os::RegEnumValueA(map, 0, long_name, &size, nullptr, nullptr, data, &data_size), os::ERROR_MORE_DATA);
  EXPECT_EQ(data_size, memory_list.size());
  size = sizeof(long_name);
  EXPECT_EQ(os::RegEnumValueA(map, 10, long_name, &size, nullptr, nullptr, nullptr, nullptr), os::ERROR_NO_MORE_ITEMS);
  os::RegCloseKey(map);
}

// Each look sees the functions as they are: a change after one look shows
// at the next, and another machine made the same way starts as described.
TEST_F(PciWindowsViews, KeysFollowEveryChange) {
  const std::string first = std::string(kEnum) + "VEN_7A1C&DEV_1533&SUBSYS_A01F3E5D&REV_03\\4&2A7C1D02&0&00";
  sim::PciFunction& function = machine_.pci().functions.at(sim::Pci::Key(2, 0, 0));
  // The allocated list's dword at `at`: 40 the memory BAR's start, 56 the
  // interrupt's level, 64 its affinity.
  const auto listed = [&first](std::size_t at) {
    const WindowRead read = ReadValue(first + "\\Control", "AllocConfig");
    return read.data.size() < at + 4 ? Bytes{} : Bytes(read.data.begin() + at, read.data.begin() + at + 4);
  };
  EXPECT_EQ(listed(40), Le({0xFED00000}));
  function.SetDword(0x10, 0xFED20000);
  EXPECT_EQ(listed(40), Le({0xFED20000}));
  function.SetDword(0x3C, 0x0107);
  EXPECT_EQ(listed(56), Le({7}));
  machine_.os_identity().affinity_mask = 3;
  EXPECT_EQ(listed(64), Le({3}));
  function.os_view.resources = sim::PciOsView::Resources::kBoot;
  EXPECT_EQ(ReadValue(first + "\\Control", "AllocConfig").error, os::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadValue(first + "\\LogConf", "BootConfig").data.size(), 68u);
  function.os_view.enum_key = false;
  EXPECT_EQ(ReadValue(first, "CompatibleIDs").error, os::ERROR_FILE_NOT_FOUND);

  sim::Machine other;
  ASSERT_EQ(other.LoadDescription(kDescription, "machine.toml"), "");
  const sim::ScopedMachine use_other(other);
  EXPECT_EQ(ReadValue(first, "CompatibleIDs").error, os::ERROR_SUCCESS);
  EXPECT_EQ(listed(40), Le({0xFED00000}));
  EXPECT_EQ(listed(64), Le({1}));
}

// A description's own keys and values stand over the derived ones; the
// derived keys are listed beside the described.
TEST_F(PciWindowsViews, DescribedValuesWin) {
  const std::string instance = "VEN_7A1C&DEV_1533&SUBSYS_A01F3E5D&REV_03\\4&2A7C1D02&0&00";
  ASSERT_EQ(machine_.LoadDescription("[registry.'HKLM\\System\\CurrentControlSet\\Enum\\PCI\\" + instance +
                                         "\\Control']\nAllocConfig = { binary = [1, 2, 3] }\n"
                                         "[registry.'HKLM\\System\\CurrentControlSet\\Enum\\PCI\\Other']\n",
                                     "more.toml"),
            "");
  EXPECT_EQ(ReadValue(std::string(kEnum) + instance + "\\Control", "AllocConfig"), (WindowRead{0, {1, 2, 3}}));
  EXPECT_EQ(ReadValue(std::string(kEnum) + instance + "\\LogConf", "BootConfig").data.size(), 68u);

  os::HKEY pci = nullptr;
  ASSERT_EQ(os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\PCI", 0, os::KEY_READ, &pci),
            os::ERROR_SUCCESS);
  std::vector<std::string> children;
  char name[300];
  for (os::DWORD index = 0;; ++index) {
    os::DWORD size = sizeof(name);
    if (os::RegEnumKeyExA(pci, index, name, &size, nullptr, nullptr, nullptr, nullptr) != os::ERROR_SUCCESS) break;
    children.push_back(name);
  }
  os::RegCloseKey(pci);
  EXPECT_EQ(children, (std::vector<std::string>{"Other", "VEN_7A1C&DEV_0000&SUBSYS_00000000&REV_00",
                                                "VEN_7A1C&DEV_1533&SUBSYS_00000000&REV_00",
                                                "VEN_7A1C&DEV_1533&SUBSYS_A01F3E5D&REV_03"}));

  // Without PCI functions there is nothing to derive.
  machine_.pci().functions.clear();
  EXPECT_EQ(ReadValue(std::string(kEnum) + instance, "CompatibleIDs").error, os::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadValue(kMap, "x").error, os::ERROR_FILE_NOT_FOUND);
}

TEST(PciWindowsDescription, Errors) {
  const std::string entry = "[[pci]]\nbus = 0\ndevice = 1\nfunction = 0\n";
  const struct {
    std::string text;
    const char* error;
  } kCases[] = {
      {entry + "resource_list = \"lost\"\n",
       "machine.toml:5: key 'pci[0].resource_list': expected \"allocated\", \"boot\", \"none\" or \"corrupt\""},
      {entry + "enum_key = 1\n", "machine.toml:5: key 'pci[0].enum_key': expected true or false"},
      {entry + "translated_vector = -1\n",
       "machine.toml:5: key 'pci[0].translated_vector': -1 is out of range 0..4294967295"},
      {"[[pci]]\nlspci = \"x.lspci\"\nlocation_fails = true\n",
       "machine.toml:1: key 'pci[0]': the operating system's view is given for one function: use bus, device and "
       "function"},
  };
  for (const auto& c : kCases) {
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(c.text, "machine.toml"), c.error) << c.text;
  }
}

}  // namespace
