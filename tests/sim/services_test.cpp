// The service control manager, version resources and driver services'
// devices as a program reaches them, built from a description; the network
// adapter class key in the registry.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/registry.h"
#include "os/services.h"
#include "os/version.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"

namespace {

// The records as the 32-bit system lays them out; the machine writes them at these offsets.
static_assert(offsetof(os::QUERY_SERVICE_CONFIGW, lpBinaryPathName) == 12);
static_assert(offsetof(os::QUERY_SERVICE_CONFIGW, lpDependencies) == 24);
static_assert(offsetof(os::QUERY_SERVICE_CONFIGW, lpDisplayName) == 32);
static_assert(offsetof(os::VS_FIXEDFILEINFO, dwProductVersionMS) == 16);

constexpr char kServiceMachine[] = R"(
[[services]]
name = "Kelvo"
binary_path = '"C:\Program Files\Arvane\Kelvo\Kelvo.exe" -service'
product_version = "11.8.50.3898"
file_version = "11.8.65535.7"

[[services]]
name = "Netwl"
binary_path = 'C:\Windows\System32\drivers\Netwl.sys'
devices = ["{6A1F83B2-5E0C-4D7A-9F61-2C4B8E0D1A35}"]

[registry.'HKLM\SYSTEM\CurrentControlSet\Control\Class\{4D36E972-E325-11CE-BFC1-08002bE10318}\0000']
DriverDesc = "Ethernet Connection"
[registry.'HKLM\SYSTEM\CurrentControlSet\Control\Class\{4D36E972-E325-11CE-BFC1-08002bE10318}\0001']
DriverDesc = "Arvane Wireless"
NetCfgInstanceId = "{6A1F83B2-5E0C-4D7A-9F61-2C4B8E0D1A35}"
)";

std::string Narrow(const os::WCHAR* text) {
  std::string out;
  for (; *text != 0; ++text) out += static_cast<char>(*text);
  return out;
}

struct Described {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  explicit Described(const char* text = kServiceMachine) { EXPECT_EQ(machine.LoadDescription(text, "s.toml"), ""); }
};

// The configuration of a service as two queries give it, or the last error.
struct Config {
  bool ok = false;
  os::DWORD error = 0;
  os::DWORD first_needed = 0;
  std::vector<std::uint8_t> bytes;
  const os::QUERY_SERVICE_CONFIGW* record() const {
    return reinterpret_cast<const os::QUERY_SERVICE_CONFIGW*>(bytes.data());
  }
};

Config QueryConfig(const char16_t* name) {
  Config config;
  os::SC_HANDLE manager = os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) {
    config.error = os::GetLastError();
    return config;
  }
  os::SC_HANDLE service = os::OpenServiceW(manager, name, os::SERVICE_ALL_ACCESS);
  if (service == nullptr) {
    config.error = os::GetLastError();
  } else if (os::QueryServiceConfigW(service, nullptr, 0, &config.first_needed)) {
    ADD_FAILURE() << "an empty buffer holds no configuration";
  } else if (os::GetLastError() != os::ERROR_INSUFFICIENT_BUFFER) {
    config.error = os::GetLastError();
  } else {
    config.bytes.resize(config.first_needed);
    os::DWORD needed = 0;
    auto* record = reinterpret_cast<os::QUERY_SERVICE_CONFIGW*>(config.bytes.data());
    config.ok = os::QueryServiceConfigW(service, record, config.first_needed, &needed) != 0;
    if (!config.ok) config.error = os::GetLastError();
  }
  if (service != nullptr) {
    EXPECT_TRUE(os::CloseServiceHandle(service));
  }
  EXPECT_TRUE(os::CloseServiceHandle(manager));
  return config;
}

// The fixed part of a file's version resource, or the last error.
struct Fixed {
  bool ok = false;
  os::DWORD error = 0;
  os::UINT length = 0;
  os::VS_FIXEDFILEINFO info{};
};

Fixed QueryFixed(const char16_t* path, os::DWORD short_buffer_by = 0) {
  Fixed fixed;
  os::DWORD handle = 7;
  const os::DWORD size = os::GetFileVersionInfoSizeW(path, &handle);
  EXPECT_EQ(handle, 0u);
  if (size == 0) {
    fixed.error = os::GetLastError();
    return fixed;
  }
  std::vector<std::uint8_t> block(size);
  void* value = nullptr;
  if (!os::GetFileVersionInfoW(path, 0, size - short_buffer_by, block.data()) ||
      !os::VerQueryValueW(block.data(), u"\\", &value, &fixed.length)) {
    fixed.error = os::GetLastError();
    return fixed;
  }
  fixed.ok = true;
  const auto* at = static_cast<const std::uint8_t*>(value);
  EXPECT_GE(at, block.data());
  EXPECT_LE(at + fixed.length, block.data() + block.size()) << "the fixed part lies in the block";
  std::memcpy(&fixed.info, value, std::min<std::size_t>(fixed.length, sizeof(fixed.info)));
  return fixed;
}

TEST(Services, DescribedServiceGivesItsConfigurationAndVersion) {
  Described d;
  const Config config = QueryConfig(u"KELVO");  // names match without regard to case
  ASSERT_TRUE(config.ok) << config.error;
  EXPECT_EQ(Narrow(config.record()->lpBinaryPathName), "\"C:\\Program Files\\Arvane\\Kelvo\\Kelvo.exe\" -service");
  EXPECT_EQ(Narrow(config.record()->lpDisplayName), "Kelvo");
  const auto* end = reinterpret_cast<const os::WCHAR*>(config.bytes.data() + config.bytes.size());
  EXPECT_GT(reinterpret_cast<const std::uint8_t*>(config.record()->lpBinaryPathName), config.bytes.data() + 35);
  EXPECT_LE(config.record()->lpDisplayName + 6, end) << "every text lies in the caller's buffer";

  // The version belongs to the executable the quoted path names.
  const Fixed fixed = QueryFixed(u"c:/program files/arvane/kelvo/KELVO.EXE");
  ASSERT_TRUE(fixed.ok) << fixed.error;
  EXPECT_EQ(fixed.length, 52u);
  EXPECT_EQ(fixed.info.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.info.dwProductVersionMS, 0x000B0008u);
  EXPECT_EQ(fixed.info.dwProductVersionLS, 0x00320F3Au);
  EXPECT_EQ(fixed.info.dwFileVersionMS, 0x000B0008u);
  EXPECT_EQ(fixed.info.dwFileVersionLS, 0xFFFF0007u);

  // The driver service's device opens by its name.
  const os::Handle device = os::CreateFileA("\\\\.\\{6a1f83b2-5e0c-4d7a-9f61-2c4b8e0d1a35}",
                                            os::GENERIC_READ | os::GENERIC_WRITE, 0, nullptr, os::OPEN_EXISTING, 0,
                                            nullptr);
  ASSERT_NE(device, os::INVALID_HANDLE_VALUE);
  EXPECT_TRUE(os::CloseHandle(device));
  EXPECT_EQ(os::CreateFileA("\\\\.\\{00000000-0000-0000-0000-000000000000}", os::GENERIC_READ, 0, nullptr,
                            os::OPEN_EXISTING, 0, nullptr),
            os::INVALID_HANDLE_VALUE);
  EXPECT_TRUE(d.machine.handles.open.empty());
}

TEST(Services, FailuresAndShortAnswers) {
  const struct Case {
    const char* name;
    const char* keys;  // added to a Kelvo service with a version
    os::DWORD config_error;
    os::DWORD version_error;
    os::UINT fixed_length;
  } kCases[] = {
      {"sound", "", 0, 0, 52},
      {"open refused", "open_fails = true", os::ERROR_ACCESS_DENIED, 0, 52},
      {"query refused", "config_fails = true", os::ERROR_ACCESS_DENIED, 0, 52},
      {"size answered short", "config_short_by = 2", os::ERROR_INSUFFICIENT_BUFFER, 0, 52},
      {"version unreadable", "version_read_fails = true", 0, os::ERROR_ACCESS_DENIED, 0},
      {"version size answered short", "version_size_short_by = 8", 0, os::ERROR_RESOURCE_DATA_NOT_FOUND, 0},
      {"no fixed part", "fixed_part_bytes = 0", 0, 0, 0},
      {"fixed part cut short", "fixed_part_bytes = 20", 0, 0, 20},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string("[[services]]\nname = \"Kelvo\"\nbinary_path = 'C:\\K\\Kelvo.exe'\n") +
                             "product_version = \"1.2.3.4\"\n" + c.keys + "\n";
    Described d(text.c_str());
    const Config config = QueryConfig(u"Kelvo");
    EXPECT_EQ(config.ok, c.config_error == 0);
    EXPECT_EQ(config.error, c.config_error);
    const Fixed fixed = QueryFixed(u"C:\\K\\Kelvo.exe");
    EXPECT_EQ(fixed.ok, c.version_error == 0);
    EXPECT_EQ(fixed.error, c.version_error);
    EXPECT_EQ(fixed.length, c.fixed_length);
    EXPECT_TRUE(d.machine.handles.open.empty());
  }
}

TEST(Services, CallsRefuseWhatTheyDoNotKnow) {
  Described d;
  EXPECT_EQ(QueryConfig(u"Nowhere").error, os::ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(QueryFixed(u"C:\\Windows\\notepad.exe").error, os::ERROR_RESOURCE_TYPE_NOT_FOUND);
  // A buffer too small for the fixed part holds none.
  EXPECT_EQ(QueryFixed(u"C:\\Program Files\\Arvane\\Kelvo\\Kelvo.exe", 4).error, os::ERROR_RESOURCE_DATA_NOT_FOUND);
  // A block the machine did not fill is not read.
  std::uint8_t foreign[92] = {};
  void* value = nullptr;
  os::UINT length = 0;
  EXPECT_FALSE(os::VerQueryValueW(foreign, u"\\", &value, &length));
  d.machine.services().manager_fails = true;
  EXPECT_EQ(QueryConfig(u"Kelvo").error, os::ERROR_ACCESS_DENIED);
  EXPECT_FALSE(os::CloseServiceHandle(nullptr));
  EXPECT_TRUE(d.machine.handles.open.empty());
}

TEST(Services, ClassKeyListsItsAdaptersAndCounts) {
  Described d;
  os::HKEY key = nullptr;
  ASSERT_EQ(os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE,
                              "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}", 0,
                              os::KEY_READ, &key),
            0);
  os::DWORD sub_keys = 0, longest = 0, values = 9, class_size = 5;
  char class_name[5] = "x";
  EXPECT_EQ(os::RegQueryInfoKeyA(key, class_name, &class_size, nullptr, &sub_keys, &longest, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(sub_keys, 2u);
  EXPECT_EQ(longest, 4u);
  EXPECT_EQ(values, 0u);
  EXPECT_STREQ(class_name, "");
  char name[5];
  os::DWORD size = sizeof(name);
  EXPECT_EQ(os::RegEnumKeyExA(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(name, "0001");
  EXPECT_EQ(os::RegCloseKey(key), 0);

  ASSERT_EQ(os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE,
                              "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0001",
                              0, os::KEY_QUERY_VALUE, &key),
            0);
  os::DWORD name_length = 0, value_length = 0;
  EXPECT_EQ(os::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr, &values, &name_length,
                                 &value_length, nullptr, nullptr),
            0);
  EXPECT_EQ(sub_keys, 0u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(name_length, std::string("NetCfgInstanceId").size());
  EXPECT_EQ(value_length, std::string("{6A1F83B2-5E0C-4D7A-9F61-2C4B8E0D1A35}").size() + 1);
  EXPECT_EQ(os::RegCloseKey(key), 0);
  EXPECT_EQ(d.machine.registry().open_keys, 0);
}

TEST(ServicesDescription, MalformedEntriesNameTheLineAndKey) {
  const struct {
    std::string toml;
    std::string error;
  } kCases[] = {
      {"[services]\nname = \"x\"\n", "t.toml:1: key 'services': expected an array of tables, [[services]]"},
      {"[[services]]\nbinary_path = 'C:\\x.exe'\n", "t.toml:1: key 'services[0]': a service needs its 'name'"},
      {"[[services]]\nname = \"\"\n", "t.toml:2: key 'services[0].name': expected a name, neither empty nor holding \\ or /"},
      {"[[services]]\nname = 'a\\b'\n", "t.toml:2: key 'services[0].name': expected a name, neither empty nor holding \\ or /"},
      {"[[services]]\nname = \"" + std::string(257, 'n') + "\"\n",
       "t.toml:2: key 'services[0].name': text of 257 bytes is longer than 256"},
      {"[[services]]\nname = \"Kelvo\"\n\n[[services]]\nname = \"KELVO\"\n",
       "t.toml:4: key 'services[1]': service 'KELVO' is described twice (first on line 1)"},
      {"[[services]]\nname = \"K\"\nbinary_path = 'x'\nproduct_version = \"11.8.50\"\n",
       "t.toml:4: key 'services[0].product_version': expected a version a.b.c.d, four numbers 0..65535"},
      {"[[services]]\nname = \"K\"\nbinary_path = 'x'\nproduct_version = \"1.2.3.65536\"\n",
       "t.toml:4: key 'services[0].product_version': expected a version a.b.c.d, four numbers 0..65535"},
      {"[[services]]\nname = \"K\"\nbinary_path = 'x'\nproduct_version = \"1..2.3\"\n",
       "t.toml:4: key 'services[0].product_version': expected a version a.b.c.d, four numbers 0..65535"},
      {"[[services]]\nname = \"K\"\nbinary_path = 'x'\nfile_version = \"1.2.3.4 \"\n",
       "t.toml:4: key 'services[0].file_version': expected a version a.b.c.d, four numbers 0..65535"},
      {"[[services]]\nname = \"K\"\nbinary_path = 'x'\nfixed_part_bytes = 10\n",
       "t.toml:1: key 'services[0]': the version keys need 'product_version'"},
      {"[[services]]\nname = \"K\"\nproduct_version = \"1.2.3.4\"\n",
       "t.toml:1: key 'services[0]': a version needs the 'binary_path' of the executable"},
      {"[[services]]\nname = \"K\"\nbinary_path = '\"'\nproduct_version = \"1.2.3.4\"\n",
       "t.toml:1: key 'services[0]': a version needs the 'binary_path' of the executable"},
      {"[[services]]\nname = \"K\"\nbinary_path = 'x'\nproduct_version = \"1.2.3.4\"\nfixed_part_bytes = 53\n",
       "t.toml:5: key 'services[0].fixed_part_bytes': 53 is out of range 0..52"},
      {"[[services]]\nname = \"K\"\ndevices = \"{X}\"\n", "t.toml:3: key 'services[0].devices': expected an array"},
      {"[[services]]\nname = \"K\"\ndevices = ['\\\\.\\X']\n",
       "t.toml:3: key 'services[0].devices[0]': expected a name, neither empty nor holding \\ or /"},
      {"[[services]]\nname = \"K\"\nconfig_short_by = -1\n",
       "t.toml:3: key 'services[0].config_short_by': -1 is out of range 0..4294967295"},
      {"[[services]]\nname = \"K\"\nopen_fails = 1\n", "t.toml:3: key 'services[0].open_fails': expected true or false"},
      {"[[services]]\nname = \"K\"\nbogus = 1\n", "t.toml:3: key 'services[0].bogus': unknown key"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.toml.substr(0, 80));
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(c.toml, "t.toml"), c.error);
    EXPECT_TRUE(machine.services().services.empty());
  }
}

TEST(ServicesDescription, BoundedAndAllOrNothing) {
  std::string many;
  for (int i = 0; i < 4096; ++i) many += "[[services]]\nname = \"S" + std::to_string(i) + "\"\n";
  {
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(many, "t.toml"), "");
    EXPECT_EQ(machine.services().services.size(), 4096u);
  }
  sim::Machine machine;
  many += "[[services]]\nname = \"Last\"\n";
  EXPECT_EQ(machine.LoadDescription(many, "t.toml"),
            "t.toml:8193: key 'services[4096]': more than 4096 services and their devices in the description");
  EXPECT_TRUE(machine.services().services.empty());
  // An error elsewhere keeps every service out, and a later description adds to the machine's.
  EXPECT_NE(machine.LoadDescription(std::string(kServiceMachine) + "[os]\nbogus = 1\n", "t.toml"), "");
  EXPECT_TRUE(machine.services().services.empty());
  EXPECT_TRUE(machine.services().versions.empty());
  ASSERT_EQ(machine.LoadDescription(kServiceMachine, "t.toml"), "");
  ASSERT_EQ(machine.LoadDescription("[[services]]\nname = \"Other\"\n", "u.toml"), "");
  EXPECT_EQ(machine.services().services.size(), 3u);
}

// A kernel-driver service as a program installs it: created, started, which
// loads the library's driver when its image is one, stopped, deleted.
TEST(Services, InstalledDriverLifecycle) {
  Described described(R"(
[[file_versions]]
path = 'C:\Windows\System32\Drivers\hwlkw32.sys'
file_version = "1.3.0.6"
)");
  sim::Machine& machine = described.machine;
  const char* kImage = "C:\\Windows\\System32\\Drivers\\hwlkw32.sys";
  const os::SC_HANDLE manager = os::OpenSCManagerA(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  const auto create = [&] {
    return os::CreateServiceA(manager, "HWL", "Hwl Service ", os::SERVICE_ALL_ACCESS, os::SERVICE_KERNEL_DRIVER,
                              os::SERVICE_DEMAND_START, os::SERVICE_ERROR_NORMAL, kImage, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
  };
  os::SC_HANDLE service = create();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(os::GetLastError(), os::ERROR_SERVICE_EXISTS);
  EXPECT_FALSE(machine.hwl_driver().present);
  EXPECT_TRUE(os::StartServiceA(service, 0, nullptr));
  EXPECT_TRUE(machine.hwl_driver().present);
  EXPECT_FALSE(os::StartServiceA(service, 0, nullptr));
  EXPECT_EQ(os::GetLastError(), os::ERROR_SERVICE_ALREADY_RUNNING);
  // Deleted while running: it goes when it stops.
  EXPECT_TRUE(os::DeleteService(service));
  ASSERT_NE(machine.services().Find("hwl"), nullptr);
  os::SERVICE_STATUS status{};
  EXPECT_TRUE(os::ControlService(service, os::SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(status.dwCurrentState, os::SERVICE_STOPPED);
  EXPECT_FALSE(machine.hwl_driver().present);
  EXPECT_EQ(machine.services().Find("hwl"), nullptr);
  EXPECT_FALSE(os::StartServiceA(service, 0, nullptr));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
  EXPECT_TRUE(os::CloseServiceHandle(service));
  EXPECT_EQ(machine.services().log,
            (std::vector<std::string>{"create HWL", "create HWL", "start HWL", "start HWL", "delete HWL", "stop HWL"}));

  // A driver whose image is not on the machine does not start; nor does one told to fail.
  service = os::CreateServiceA(manager, "Other", "", os::SERVICE_ALL_ACCESS, os::SERVICE_KERNEL_DRIVER,
                               os::SERVICE_DEMAND_START, os::SERVICE_ERROR_NORMAL, "C:\\x\\hwlkw64.sys", nullptr,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  EXPECT_FALSE(os::StartServiceA(service, 0, nullptr));
  EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(os::DeleteService(service));
  EXPECT_TRUE(os::CloseServiceHandle(service));
  machine.services().create_error = os::ERROR_ACCESS_DENIED;
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
  EXPECT_TRUE(os::CloseServiceHandle(manager));
  EXPECT_TRUE(machine.handles.open.empty());
}

TEST(ServicesDescription, FileVersions) {
  Described described(R"(
[[file_versions]]
path = 'C:\d\a.sys'
file_version = "1.4.0.0"
product_version = "2.0.0.1"
)");
  const sim::FileVersion* version = described.machine.services().FindVersion("c:\\D\\A.SYS");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->file_ms, 0x00010004u);
  EXPECT_EQ(version->product_ms, 0x00020000u);
  EXPECT_EQ(version->product_ls, 0x00000001u);
  const struct {
    std::string toml;
    std::string error;
  } kCases[] = {
      {"[file_versions]\npath = 'x'\n", "t.toml:1: key 'file_versions': expected an array of tables, [[file_versions]]"},
      {"[[file_versions]]\nfile_version = \"1.0.0.0\"\n", "t.toml:1: key 'file_versions[0]': a file needs its 'path'"},
      {"[[file_versions]]\npath = 'x'\n", "t.toml:1: key 'file_versions[0]': a file needs its 'file_version'"},
      {"[[file_versions]]\npath = 'x'\nfile_version = \"1.0\"\n",
       "t.toml:3: key 'file_versions[0].file_version': expected a version a.b.c.d, four numbers 0..65535"},
      {"[[file_versions]]\npath = 'x'\nfile_version = \"1.0.0.0\"\n[[file_versions]]\npath = 'X'\nfile_version = \"1.0.0.0\"\n",
       "t.toml:4: key 'file_versions[1]': file 'X' has a version already"},
  };
  for (const auto& c : kCases) {
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(c.toml, "t.toml"), c.error);
    EXPECT_TRUE(machine.services().versions.empty());
  }
}

}  // namespace
