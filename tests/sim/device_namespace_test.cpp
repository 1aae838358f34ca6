// The device namespace as a program sees it: CreateFileA on device paths and
// the set-up calls' enumeration of interface classes.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "os/devices.h"
#include "os/files.h"
#include "sim/machine.h"

namespace {

// The set-up records as the 32-bit system lays them out; the machine reads
// them at these offsets.
static_assert(sizeof(os::SpDeviceInterfaceData) == 28);
static_assert(offsetof(os::SpDeviceInterfaceData, InterfaceClassGuid) == 4);
static_assert(offsetof(os::SpDeviceInterfaceData, Flags) == 20);
static_assert(offsetof(os::SpDeviceInterfaceData, Reserved) == 24);
static_assert(sizeof(os::SpDeviceInterfaceDetailDataA) == 5);
static_assert(offsetof(os::SpDeviceInterfaceDetailDataA, DevicePath) == 4);

const os::Guid kProbeClass = *sim::ParseGuid("{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}");
const os::Guid kOtherClass = *sim::ParseGuid("{4D1E55B2-F16F-11CF-88CB-001111000030}");
constexpr char kProbePath[] = "\\\\.\\Probe";
constexpr char kProbeInterface[] = "\\\\?\\root#probe#0000#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

// A device whose listing and opens a test controls and watches.
struct Probe {
  sim::DeviceListing listing;
  os::DWORD refuse_with = os::ERROR_SUCCESS;
  std::vector<std::string> opened;  // the paths its opener was given

  void RegisterIn(sim::Machine& machine) {
    sim::DeviceEntry entry;
    entry.listing = [this](sim::Machine&) { return listing; };
    entry.open = [this](sim::Machine&, const sim::DeviceOpenRequest& request) {
      opened.emplace_back(request.path);
      sim::DeviceOpening opening;
      if (refuse_with != os::ERROR_SUCCESS) {
        opening.error = refuse_with;
      } else {
        opening.device = std::make_unique<sim::DeviceObject>();
      }
      return opening;
    };
    machine.devices().Register(std::move(entry));
  }
};

Probe MakeProbe(std::string path, std::vector<sim::DeviceInterface> interfaces) {
  Probe probe;
  probe.listing.present = true;
  probe.listing.path = std::move(path);
  probe.listing.interfaces = std::move(interfaces);
  return probe;
}

// Every interface path of the class, in the order a program enumerates them.
std::vector<std::string> Enumerate(const os::Guid& interface_class) {
  os::HDEVINFO set =
      os::SetupDiGetClassDevsA(&interface_class, nullptr, nullptr, os::DIGCF_PRESENT | os::DIGCF_DEVICEINTERFACE);
  EXPECT_NE(set, os::INVALID_HANDLE_VALUE);
  std::vector<std::string> paths;
  os::SpDeviceInterfaceData data{};
  data.cbSize = 28;
  for (os::DWORD index = 0; os::SetupDiEnumDeviceInterfaces(set, nullptr, &interface_class, index, &data); ++index) {
    EXPECT_TRUE(data.InterfaceClassGuid == interface_class);
    os::DWORD size = 0;
    EXPECT_FALSE(os::SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr));
    std::vector<char> detail(size);
    reinterpret_cast<os::SpDeviceInterfaceDetailDataA*>(detail.data())->cbSize = 5;
    EXPECT_TRUE(os::SetupDiGetDeviceInterfaceDetailA(
        set, &data, reinterpret_cast<os::SpDeviceInterfaceDetailDataA*>(detail.data()), size, nullptr, nullptr));
    paths.emplace_back(detail.data() + 4);
  }
  EXPECT_EQ(os::GetLastError(), os::ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(os::SetupDiDestroyDeviceInfoList(set));
  return paths;
}

os::Handle Open(const std::string& path, os::DWORD disposition = os::OPEN_EXISTING, os::DWORD flags = 0) {
  return os::CreateFileA(path.c_str(), os::GENERIC_READ | os::GENERIC_WRITE, 0, nullptr, disposition, flags, nullptr);
}

TEST(DeviceNamespace, DeviceIsFoundByItsPathAndByItsClass) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  Probe probe = MakeProbe(kProbePath, {{kProbeClass, kProbeInterface, false}});
  probe.RegisterIn(machine);

  EXPECT_EQ(Enumerate(kProbeClass), std::vector<std::string>{kProbeInterface});
  EXPECT_TRUE(Enumerate(kOtherClass).empty());
  for (const std::string path : {kProbePath, kProbeInterface}) {
    const os::Handle device = Open(path, os::OPEN_EXISTING, os::FILE_FLAG_OVERLAPPED);
    ASSERT_NE(device, os::INVALID_HANDLE_VALUE) << path;
    auto* object = dynamic_cast<sim::DeviceObject*>(machine.handles.Find(device));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->access, os::GENERIC_READ | os::GENERIC_WRITE);
    EXPECT_EQ(object->flags, os::FILE_FLAG_OVERLAPPED);
    EXPECT_TRUE(os::CloseHandle(device));
  }
  EXPECT_EQ(probe.opened, (std::vector<std::string>{kProbePath, kProbeInterface}));
  EXPECT_TRUE(machine.handles.open.empty());
}

TEST(DeviceNamespace, PathsCompareAsWindowsComparesThem) {
  const struct {
    const char* path;
    bool opens;
  } kCases[] = {
      {"\\\\.\\Probe", true},
      {"\\\\.\\PROBE", true},
      {"\\\\.\\probe", true},
      {"\\\\?\\Probe", true},  // both prefixes reach the same name
      {"\\\\?\\ROOT#PROBE#0000#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}", true},
      {"\\\\.\\root#probe#0000#{6bdd1fc6-810f-11d0-bec7-08002be2092f}", true},
      {"\\\\.\\Prob", false},
      {"\\\\.\\Probe2", false},
      {"\\\\.\\Probe\\", false},
      {"\\\\.\\", false},
      {"\\\\?\\C:\\Probe", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    Probe probe = MakeProbe(kProbePath, {{kProbeClass, kProbeInterface, false}});
    probe.RegisterIn(machine);
    const os::Handle device = Open(c.path);
    EXPECT_EQ(device != os::INVALID_HANDLE_VALUE, c.opens);
    if (device != os::INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(os::CloseHandle(device));
    } else {
      EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
      EXPECT_TRUE(probe.opened.empty());
    }
  }
}

TEST(DeviceNamespace, UnclaimedDevicePathNeverBecomesAFile) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  machine.engine().present = true;
  for (const std::string path : {"\\\\.\\Nowhere", "\\\\?\\Nowhere", "\\\\.\\C:\\made.txt"}) {
    for (os::DWORD disposition : {os::OPEN_EXISTING, os::CREATE_ALWAYS}) {
      SCOPED_TRACE(path + " " + std::to_string(disposition));
      EXPECT_EQ(Open(path, disposition), os::INVALID_HANDLE_VALUE);
      EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(machine.files.cwd));
  EXPECT_FALSE(machine.files.HasSandbox());
  EXPECT_TRUE(machine.handles.open.empty());
  EXPECT_EQ(machine.engine().opens, 0);
}

TEST(DeviceNamespace, AbsentDeviceIsNeitherEnumeratedNorOpened) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  Probe probe = MakeProbe(kProbePath, {{kProbeClass, kProbeInterface, false}});
  probe.listing.present = false;
  probe.RegisterIn(machine);
  EXPECT_TRUE(Enumerate(kProbeClass).empty());
  for (const char* path : {kProbePath, kProbeInterface}) {
    EXPECT_EQ(Open(path), os::INVALID_HANDLE_VALUE);
    EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
  }
  EXPECT_TRUE(probe.opened.empty());

  // The listing is asked at each look-up: a device that arrives is found.
  probe.listing.present = true;
  EXPECT_EQ(Enumerate(kProbeClass).size(), 1u);
  const os::Handle device = Open(kProbePath);
  ASSERT_NE(device, os::INVALID_HANDLE_VALUE);
  EXPECT_TRUE(os::CloseHandle(device));
}

TEST(DeviceNamespace, DevicesOfOneClassEnumerateInRegistrationOrder) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  machine.engine().present = true;
  // A device with interfaces of two classes, and one with none of its own name.
  Probe first = MakeProbe("", {{kOtherClass, "\\\\?\\first#other", false}, {sim::kEngineInterfaceClass, "\\\\?\\first#engine", false}});
  Probe second = MakeProbe("\\\\.\\Second", {{sim::kEngineInterfaceClass, "\\\\?\\second#engine", false}});
  first.RegisterIn(machine);
  second.RegisterIn(machine);

  EXPECT_EQ(Enumerate(sim::kEngineInterfaceClass),
            (std::vector<std::string>{sim::kEngineInterfacePath, "\\\\?\\first#engine", "\\\\?\\second#engine"}));
  EXPECT_EQ(Enumerate(kOtherClass), std::vector<std::string>{"\\\\?\\first#other"});

  // A set holds one class: asking it for another finds nothing.
  os::HDEVINFO set = os::SetupDiGetClassDevsA(&kOtherClass, nullptr, nullptr, os::DIGCF_DEVICEINTERFACE);
  os::SpDeviceInterfaceData data{};
  data.cbSize = 28;
  EXPECT_FALSE(os::SetupDiEnumDeviceInterfaces(set, nullptr, &sim::kEngineInterfaceClass, 0, &data));
  EXPECT_EQ(os::GetLastError(), os::ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(os::SetupDiDestroyDeviceInfoList(set));

  // Each path opens its own device.
  for (const char* path : {"\\\\?\\first#engine", "\\\\?\\FIRST#OTHER", "\\\\.\\second"}) {
    const os::Handle device = Open(path);
    ASSERT_NE(device, os::INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(os::CloseHandle(device));
  }
  EXPECT_EQ(first.opened.size(), 2u);
  EXPECT_EQ(second.opened, std::vector<std::string>{"\\\\.\\second"});
  EXPECT_EQ(machine.engine().opens, 0);
}

TEST(DeviceNamespace, RefusedOpensCreateNoHandle) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  Probe probe = MakeProbe(kProbePath, {});
  probe.RegisterIn(machine);

  // A device is opened, never created: the model is not even asked.
  EXPECT_EQ(Open(kProbePath, os::CREATE_ALWAYS), os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(probe.opened.empty());

  probe.refuse_with = os::ERROR_ACCESS_DENIED;
  EXPECT_EQ(Open(kProbePath), os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
  EXPECT_EQ(probe.opened.size(), 1u);
  EXPECT_TRUE(machine.handles.open.empty());
}

TEST(DeviceNamespace, SetUpRecordsAreCheckedAtTheSystemsSizes) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  Probe probe = MakeProbe("", {{kProbeClass, kProbeInterface, false}, {kProbeClass, "\\\\?\\unreadable", true}});
  probe.RegisterIn(machine);
  EXPECT_EQ(os::SetupDiGetClassDevsA(&kProbeClass, nullptr, nullptr, os::DIGCF_PRESENT), os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
  os::HDEVINFO set = os::SetupDiGetClassDevsA(&kProbeClass, nullptr, nullptr, os::DIGCF_DEVICEINTERFACE);

  os::SpDeviceInterfaceData data{};
  data.cbSize = 32;  // a 64-bit program's record
  EXPECT_FALSE(os::SetupDiEnumDeviceInterfaces(set, nullptr, &kProbeClass, 0, &data));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_USER_BUFFER);
  data.cbSize = 28;
  ASSERT_TRUE(os::SetupDiEnumDeviceInterfaces(set, nullptr, &kProbeClass, 0, &data));
  EXPECT_EQ(data.Flags, 1u);

  const std::size_t needed = 4 + std::string(kProbeInterface).size() + 1;
  std::vector<char> detail(needed + 8, 'x');
  auto* record = reinterpret_cast<os::SpDeviceInterfaceDetailDataA*>(detail.data());
  os::DWORD size = 0;
  const struct {
    os::DWORD cb_size, buffer_size, error;
  } kRefused[] = {
      {8, static_cast<os::DWORD>(needed), os::ERROR_INVALID_USER_BUFFER},  // a 64-bit program's size field
      {6, static_cast<os::DWORD>(needed), os::ERROR_INVALID_USER_BUFFER},
      {5, 4, os::ERROR_INSUFFICIENT_BUFFER},
      {5, static_cast<os::DWORD>(needed - 1), os::ERROR_INSUFFICIENT_BUFFER},  // no room for the terminator
  };
  for (const auto& c : kRefused) {
    record->cbSize = c.cb_size;
    EXPECT_FALSE(os::SetupDiGetDeviceInterfaceDetailA(set, &data, record, c.buffer_size, &size, nullptr));
    EXPECT_EQ(os::GetLastError(), c.error) << c.cb_size << " " << c.buffer_size;
    EXPECT_EQ(size, needed);
  }
  record->cbSize = 5;
  ASSERT_TRUE(os::SetupDiGetDeviceInterfaceDetailA(set, &data, record, static_cast<os::DWORD>(needed), nullptr, nullptr));
  EXPECT_EQ(std::string(detail.data() + 4), kProbeInterface);
  EXPECT_EQ(detail[needed], 'x') << "nothing written past the path";

  ASSERT_TRUE(os::SetupDiEnumDeviceInterfaces(set, nullptr, &kProbeClass, 1, &data));
  EXPECT_FALSE(os::SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr));
  EXPECT_EQ(os::GetLastError(), os::ERROR_NOT_FOUND);
  data.Reserved = 7;  // not an interface of this set
  EXPECT_FALSE(os::SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);

  EXPECT_TRUE(os::SetupDiDestroyDeviceInfoList(set));
  EXPECT_FALSE(os::SetupDiDestroyDeviceInfoList(set));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_HANDLE);
  EXPECT_TRUE(machine.handles.open.empty());
}

}  // namespace
