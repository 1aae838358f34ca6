// Host system information: the service executable's version through the
// service manager and the version resource, the maker's wireless adapter
// found in the network class key, and device opening; every road gives back
// its service handles, registry keys, device handles and heap blocks.
#include "platform/host_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/registry.h"
#include "sim/machine.h"
#include "support/machines.h"

namespace {

constexpr char kKelvoExe[] = "C:\\Program Files\\Arvane\\Kelvo\\Kelvo.exe";

void ExpectNothingOpen(sim::Machine& machine, const std::string& name) {
  EXPECT_TRUE(machine.handles.open.empty()) << name << ": " << machine.handles.open.size() << " handles left";
  EXPECT_EQ(machine.registry().open_keys, 0) << name << ": registry keys left open";
  EXPECT_TRUE(machine.allocations.live.empty()) << name << ": heap blocks left";
}

sim::FileVersion Version(std::uint32_t ms, std::uint32_t ls) {
  sim::FileVersion version;
  version.product_ms = ms;
  version.product_ls = ls;
  version.file_ms = 0x00010002;  // never shown: the product version is
  version.file_ls = 0x00030004;
  return version;
}

TEST(ServiceFileVersion, Outcomes) {
  using Setup = std::function<void(sim::Machine&)>;
  const Setup kelvo = [](sim::Machine& m) {
    m.services().Add("Kelvo", std::string("\"") + kKelvoExe + "\"");
    m.services().SetVersion(kKelvoExe, Version(0x000B0008, 0x00320F3A));
  };
  const auto with = [kelvo](Setup more) {
    return [kelvo, more](sim::Machine& m) {
      kelvo(m);
      more(m);
    };
  };
  const struct Case {
    const char* name;
    Setup setup;
    int code;
    const char* text;  // the value afterwards
  } kCases[] = {
      {"quoted path", kelvo, 0, "11.8.50.3898"},
      {"unquoted path",
       [](sim::Machine& m) {
         m.services().Add("kelvo", kKelvoExe);
         m.services().SetVersion(kKelvoExe, Version(0x000B0008, 0x00320F3A));
       },
       0, "11.8.50.3898"},
      {"quoted path with arguments keeps its closing quote",
       [](sim::Machine& m) {
         m.services().Add("Kelvo", "\"C:\\K\\Kelvo.exe\" -service");
         m.services().SetVersion("C:\\K\\Kelvo.exe", Version(1, 1));
         m.services().SetVersion("C:\\K\\Kelvo.exe\" -service", Version(0x00020003, 0x00040005));
       },
       0, "2.3.4.5"},
      {"opening quote without an end",
       [](sim::Machine& m) {
         m.services().Add("Kelvo", "\"C:\\K\\Kelvo.exe");
         m.services().SetVersion("C:\\K\\Kelvo.exe", Version(0x00060007, 0x00080009));
       },
       0, "6.7.8.9"},
      {"parts above 32767 are not negative",
       with([](sim::Machine& m) { m.services().SetVersion(kKelvoExe, Version(0xFFFF8000, 0x7FFF0000)); }), 0,
       "65535.32768.32767.0"},
      {"no service manager", with([](sim::Machine& m) { m.services().manager_fails = true; }), 65, "untouched"},
      {"no such service", [](sim::Machine&) {}, 65, "untouched"},
      {"service refused", with([](sim::Machine& m) { m.services().services["kelvo"].open_fails = true; }), 65,
       "untouched"},
      {"configuration refused", with([](sim::Machine& m) { m.services().services["kelvo"].config_fails = true; }), 65,
       "untouched"},
      {"configuration size answered short",
       with([](sim::Machine& m) { m.services().services["kelvo"].config_short_by = 2; }), 65, "untouched"},
      {"configuration record needs more than it was given",
       with([](sim::Machine& m) { m.services().services["kelvo"].config_short_by = 100000; }), 65, "untouched"},
      {"no version resource", with([](sim::Machine& m) { m.services().versions.clear(); }), 65, "untouched"},
      {"version resource unreadable",
       with([](sim::Machine& m) { m.services().versions.begin()->second.read_fails = true; }), 65, "untouched"},
      {"empty fixed part", with([](sim::Machine& m) { m.services().versions.begin()->second.fixed_part_bytes = 0; }),
       65, "untouched"},
      {"fixed part cut short",
       with([](sim::Machine& m) { m.services().versions.begin()->second.fixed_part_bytes = 24; }), 65, "untouched"},
      {"version size answered short",
       with([](sim::Machine& m) { m.services().versions.begin()->second.size_short_by = 4; }), 65, "untouched"},
      {"no memory for the configuration", with([](sim::Machine& m) { m.allocations.fail_nth = 1; }), 5, "untouched"},
      {"no memory for the version resource", with([](sim::Machine& m) { m.allocations.fail_nth = 2; }), 5,
       "untouched"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    c.setup(machine);
    std::vector<char> value(kServiceVersionSize, 'x');
    std::strcpy(value.data(), "untouched");
    EXPECT_EQ(GetServiceFileVersion(value.data()), c.code);
    EXPECT_STREQ(value.data(), c.text);
    ExpectNothingOpen(machine, c.name);
  }
}

TEST(ServiceFileVersion, MissingTextIsRefused) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  EXPECT_EQ(GetServiceFileVersion(nullptr), 3);
  ExpectNothingOpen(machine, "no text");
}

// One adapter subkey of the class key; null values are left out.
struct Adapter {
  std::string subkey;
  const char* description;
  const char* net_type;
  const char* instance;  // NetCfgInstanceId
  bool device_opens;     // a driver offers the device "\\.\" + instance
  const char* driver_version = "23.60.1.2";
  const char* hardware_version = "Rev 1A";
};

void AddAdapter(sim::Machine& machine, const Adapter& adapter) {
  const std::string key = std::string(test::kClassKey) + "\\" + adapter.subkey;
  auto& registry = machine.registry();
  registry.Key(key);
  const std::pair<const char*, const char*> values[] = {{"DriverDesc", adapter.description},
                                                        {"NetType", adapter.net_type},
                                                        {"NetCfgInstanceId", adapter.instance},
                                                        {"DriverVersion", adapter.driver_version},
                                                        {"HardwareVersion", adapter.hardware_version}};
  for (const auto& [name, text] : values) {
    if (text != nullptr) registry.SetString(key, name, text);
  }
  if (adapter.device_opens) machine.services().Add("Net" + adapter.subkey, "net.sys").devices.push_back(adapter.instance);
}

constexpr char kGuidA[] = "{6A1F83B2-5E0C-4D7A-9F61-2C4B8E0D1A35}";
constexpr char kGuidB[] = "{0B7E2C41-93D8-4F15-A6C2-7D1E5B9F3A08}";

TEST(WirelessAdapterInfo, Outcomes) {
  const Adapter kWired{"0000", "Arvane(R) Ethernet Connection I219-LM", "ETHERNET", kGuidB, true, "12.19.2.45",
                       "Rev 3"};
  const Adapter kWireless{"0001", "Arvane(R) Wi-Fi 6E AX211 160MHz", "WLAN", kGuidA, true};
  const struct Case {
    const char* name;
    bool class_key;
    std::vector<Adapter> adapters;
    const char* hardware;
    const char* driver;
  } kCases[] = {
      {"the maker's wireless adapter", true, {kWired, kWireless}, "Rev 1A", "23.60.1.2"},
      {"no adapters", true, {}, "Not Available", "Not Available"},
      {"a wired adapter only", true, {kWired}, "Not Available", "Not Available"},
      {"another maker's wireless adapter", true, {{"0000", "Other Wireless-AC 9560", "WLAN", kGuidA, true}},
       "Not Available", "Not Available"},
      {"its device does not open", true, {{"0000", "Arvane Wireless", "WLAN", kGuidA, false}}, "Not Available",
       "Not Available"},
      {"no instance ID", true, {{"0000", "Arvane Wireless", "WLAN", nullptr, false}}, "Not Available",
       "Not Available"},
      {"no network type", true, {{"0000", "Arvane Wireless", nullptr, kGuidA, true}}, "Not Available",
       "Not Available"},
      {"case does not count", true, {{"0000", "ARVANE WIRELESS", "wLaN", kGuidA, true, "1.0", "2.0"}}, "2.0", "1.0"},
      {"the first match wins",
       true,
       {{"0000", "Arvane Wireless", "WLAN", kGuidA, true, "1.0", "A"},
        {"0001", "Arvane Wireless", "WLAN", kGuidB, true, "2.0", "B"}},
       "A", "1.0"},
      {"a skipped adapter before the match",
       true,
       {{"0000", "Arvane Wireless", "WLAN", kGuidB, false, "1.0", "A"}, kWireless},
       "Rev 1A", "23.60.1.2"},
      {"versions missing stay Not Available",
       true,
       {{"0000", "Arvane Wireless", "WLAN", kGuidA, true, nullptr, nullptr}},
       "Not Available", "Not Available"},
      {"a subkey name longer than 20 characters is passed over",
       true,
       {{"000000000000000000000", "Arvane Wireless", "WLAN", kGuidB, true, "9.9", "Z"}, kWireless},
       "Rev 1A", "23.60.1.2"},
      {"a version longer than its text stays Not Available",
       true,
       {{"0000", "Arvane Wireless", "WLAN", kGuidA, true, "1.0", "Revision 1A of the radio module, long"}},
       "Not Available", "1.0"},
      {"no class key", false, {}, "Not Available", "Not Available"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    if (c.class_key) machine.registry().Key(test::kClassKey);
    // A key without adapter values, as the class key's "Properties" is.
    if (c.class_key) machine.registry().Key(std::string(test::kClassKey) + "\\Properties");
    for (const Adapter& adapter : c.adapters) AddAdapter(machine, adapter);
    char hardware[32] = "garbage";
    std::vector<char> driver(8192, 'x');
    EXPECT_EQ(GetWirelessAdapterInfo(hardware, sizeof(hardware), driver.data(), driver.size()), c.class_key ? 0 : 65);
    EXPECT_STREQ(hardware, c.hardware);
    EXPECT_STREQ(driver.data(), c.driver);
    ExpectNothingOpen(machine, c.name);
  }
}

TEST(WirelessAdapterInfo, ValuesOfTheWrongTypeAreNotTaken) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  AddAdapter(machine, {"0000", nullptr, "WLAN", kGuidA, true});
  const std::string key = std::string(test::kClassKey) + "\\0000";
  // "arvane" as bytes of a binary value, and a version that is a number.
  machine.registry().SetBinary(key, "DriverDesc", os::REG_BINARY, {'a', 'r', 'v', 'a', 'n', 'e', 0});
  char hardware[16];
  char driver[16];
  EXPECT_EQ(GetWirelessAdapterInfo(hardware, sizeof(hardware), driver, sizeof(driver)), 0);
  EXPECT_STREQ(driver, "Not Available");
  machine.registry().SetString(key, "DriverDesc", "Arvane Wireless");
  machine.registry().SetDword(key, "DriverVersion", 0x32);
  EXPECT_EQ(GetWirelessAdapterInfo(hardware, sizeof(hardware), driver, sizeof(driver)), 0);
  EXPECT_STREQ(driver, "Not Available");
  EXPECT_STREQ(hardware, "Rev 1A");
  EXPECT_EQ(GetWirelessAdapterInfo(nullptr, 16, driver, sizeof(driver)), 3);
  EXPECT_EQ(GetWirelessAdapterInfo(hardware, sizeof(hardware), driver, 0), 3);
  ExpectNothingOpen(machine, "wrong types");
}

TEST(CheckDeviceOpens, Outcomes) {
  const std::string longest(255, 'n');  // "\\.\" and it fill 259 characters
  const std::string too_long = longest + "n";
  const struct Case {
    const char* name;
    const char* device;
    int code;
  } kCases[] = {
      {"present", kGuidA, 0},
      {"present, other case", "{6a1f83b2-5e0c-4d7a-9f61-2c4b8e0d1a35}", 0},
      {"absent", kGuidB, 70},
      {"empty", "", 70},
      {"longest that fits", longest.c_str(), 70},
      {"too long", too_long.c_str(), 2},
      {"missing", nullptr, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    machine.services().Add("Netwl", "netwl.sys").devices.push_back(kGuidA);
    EXPECT_EQ(CheckDeviceOpens(c.device), c.code);
    ExpectNothingOpen(machine, c.name);
  }
}

TEST(CheckDeviceOpens, OpensForReadingAndWritingWithoutSharing) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  std::vector<os::DWORD> access;
  std::vector<std::string> paths;
  sim::DeviceEntry probe;
  probe.listing = [](sim::Machine&) {
    sim::DeviceListing listing;
    listing.present = true;
    listing.path = "\\\\.\\Probe";
    return listing;
  };
  probe.open = [&](sim::Machine&, const sim::DeviceOpenRequest& request) {
    access.push_back(request.access);
    paths.emplace_back(request.path);
    sim::DeviceOpening opening;
    opening.device = std::make_unique<sim::DeviceObject>();
    return opening;
  };
  machine.devices().Register(std::move(probe));
  EXPECT_EQ(CheckDeviceOpens("Probe"), 0);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0], "\\\\.\\Probe");
  EXPECT_EQ(access[0], os::GENERIC_READ | os::GENERIC_WRITE);
  ExpectNothingOpen(machine, "probe");
}

TEST(HostInfo, DefaultMachineAnswersPlausibly) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  ASSERT_EQ(machine.LoadDescription(sim::kDefaultMachineDescription, "default.toml"), "");
  std::vector<char> value(kServiceVersionSize);
  EXPECT_EQ(GetServiceFileVersion(value.data()), 0);
  EXPECT_STREQ(value.data(), "2251.4.2.1079");
  char hardware[256];
  std::vector<char> driver(8192);
  EXPECT_EQ(GetWirelessAdapterInfo(hardware, sizeof(hardware), driver.data(), driver.size()), 0);
  EXPECT_STREQ(hardware, "Rev 1A");
  EXPECT_STREQ(driver.data(), "23.60.1.2");
  ExpectNothingOpen(machine, "default machine");
}

}  // namespace
