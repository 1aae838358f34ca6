// The operating-system side of an open adapter: the record, the kernel
// driver's context and in-use mark, stopping and starting the system's
// network driver (private OID, then WMI), the link it reports, the
// registry look-ups, and the adapter's interrupt and DMA requests.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "os/registry.h"
#include "os/wmi.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/devices/network_driver/network_driver.h"
#include "support/hwl_driver_connection.h"
#include "support/pci_machines.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr os::DWORD kAdapterCode = 0x7A1C2013;
constexpr os::DWORD kInterruptCode = 0x7A1C200F;
constexpr std::uint32_t kClaim = 0x10000000;
constexpr std::uint32_t kTakeOver = 0x80000000;

constexpr std::uint32_t kStop = sim::kOidStopAdapter;
constexpr std::uint32_t kStart = sim::kOidStartAdapter;
constexpr std::uint32_t kName = sim::kOidControlDeviceName;
constexpr std::uint32_t kMedia = sim::kOidMediaConnectStatus;

constexpr std::uint32_t kNetworkAdapter = test::Packed(1, 0, 0);
constexpr std::uint32_t kOther = test::Packed(1, 0, 1);  // no network driver runs it

// One request a network driver saw: which device, which OID, served or not.
struct OidRequest {
  std::string device;
  std::uint32_t oid;
  bool served;
  bool operator==(const OidRequest&) const = default;
};
void PrintTo(const OidRequest& seen, std::ostream* out) {
  *out << seen.device << " 0x" << std::hex << seen.oid << (seen.served ? " served" : " refused");
}

// An adapter at 1:0.0 that the system runs with a network driver, and 1:0.1
// without one; the library connected to its kernel driver; an adapter record
// as the handle table would make it.
class WindowsDevice : public ::testing::Test {
 protected:
  WindowsDevice() {
    HwlResetTraceState();
    HwlSetDebugMask(0x14600);
    for (const std::uint32_t packed : {kNetworkAdapter, kOther}) {
      sim::PciFunction& f = machine_.pci().Add(1, 0, (packed >> 13) & 7, 0x7A1C, 0x1533);
      f.Set(0x0A, 0x0200, 2);
      f.config[sim::kPciHeaderType] = sim::kPciMultiFunction;
    }
    Function(kOther).os_view.resources = sim::PciOsView::Resources::kBoot;
    machine_.network_drivers().Add(test::KeyOf(kNetworkAdapter));
    connection_.emplace(machine_, true);
    adapter_ = static_cast<HwlAdapter*>(HwlAllocateMemory(sizeof(HwlAdapter), __FILE__, __LINE__));
  }
  ~WindowsDevice() override {
    EXPECT_EQ(_HwlReleaseAdapterOs(adapter_), HWL_SUCCESS);
    HwlFreeMemory(adapter_, __FILE__, __LINE__);
    EXPECT_EQ(machine_.registry().open_keys, 0);
    connection_.reset();
    HwlResetTraceState();
  }

  sim::PciFunction& Function(std::uint32_t packed) { return *machine_.pci().Find(test::KeyOf(packed)); }
  sim::NetworkDriver& Driver() { return *machine_.network_drivers().Find(test::KeyOf(kNetworkAdapter)); }
  OsDeviceDetails* Details() { return static_cast<OsDeviceDetails*>(adapter_->OsRecord); }

  // The location as the system's enumeration gives it (or a bare packed word).
  static HWL_DEVICE_LOCATION OsLocation(std::uint32_t packed) {
    const HWL_DEVICE_LOCATION bare = test::Location(packed);
    HWL_DEVICE_LOCATION resolved{};
    EXPECT_EQ(HwlResolveDeviceLocation(&bare, &resolved), 0u);
    return resolved;
  }
  // _HwlInitializeAdapterOs as the open runs it: the completed location and its record.
  HWL_STATUS Open(std::uint32_t flags, std::uint32_t packed = kNetworkAdapter, bool os_location = true) {
    adapter_->Location = os_location ? OsLocation(packed) : test::Location(packed);
    HWL_DEVICE device{};
    // A location without a record opens with a blank one, as the library's open does.
    (void)HwlGetDeviceInformation(adapter_->Location, &device);
    return _HwlInitializeAdapterOs(adapter_->Location, &device, adapter_, flags);
  }
  HWL_STATUS Close() { return _HwlReleaseAdapterOs(adapter_); }

  std::vector<OidRequest> Log(const sim::NetworkDriver& driver) {
    std::vector<OidRequest> seen;
    for (const sim::NetworkDriverRequest& r : driver.log) seen.push_back({r.device, r.oid, r.served});
    return seen;
  }
  // The in-use flags the kernel driver was sent (request 7), in order.
  std::vector<std::uint64_t> Marks() {
    std::vector<std::uint64_t> flags;
    for (const sim::HwlDriverRequest* r : machine_.hwl_driver().Requests(kAdapterCode, 7)) {
      flags.push_back(r->fields.at("in_use"));
    }
    return flags;
  }
  std::size_t Sent(std::uint32_t function) { return machine_.hwl_driver().Requests(kAdapterCode, function).size(); }
  bool Traced(const std::string& text) {
    for (const std::string& line : machine_.process.debugger_output) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  bool InUse(std::uint32_t packed) {
    return machine_.hwl_driver().in_use.count(sim::HwlDriver::FunctionKey(packed)) != 0;
  }
  std::string Exec(const char* which) {
    const std::string cls = std::string("ArvaneLan_Adapter") + which;
    return "exec " + cls + ".InstanceName=\"" + Driver().description + "\" WmiAdapter" + which;
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  std::optional<test::HwlDriverConnection> connection_;
  HwlAdapter* adapter_ = nullptr;
};

// ---- opening and closing ------------------------------------------------------------------

// The usual road: the driver takes the stop OID only through its control
// device, which its NDIS query names; the close starts it the same way.
TEST_F(WindowsDevice, ClaimStopsTheNetworkDriverAndTheCloseStartsIt) {
  ASSERT_EQ(Open(kClaim), 0u);
  ASSERT_NE(Details(), nullptr);
  EXPECT_EQ(Details()->Stopped, 1);
  EXPECT_NE(Details()->DriverContext, 0u);
  EXPECT_EQ(std::string(Details()->DevicePath), *sim::NetworkInterfacePath(machine_, test::KeyOf(kNetworkAdapter)));
  EXPECT_FALSE(Driver().running);
  EXPECT_EQ(Log(Driver()),
            (std::vector<OidRequest>{{"driver", kStop, false}, {"driver", kName, true}, {"control", kStop, true}}));
  EXPECT_EQ(Sent(8), 1u);
  EXPECT_EQ(Marks(), (std::vector<std::uint64_t>{1}));
  EXPECT_TRUE(InUse(kNetworkAdapter));
  EXPECT_TRUE(Traced("Detected NDIS driver running. Stopping the driver\n"));
  EXPECT_TRUE(machine_.wmi.log.empty());
  EXPECT_EQ(Driver().open_handles, 0);

  Driver().log.clear();
  EXPECT_EQ(Close(), 0u);
  EXPECT_EQ(adapter_->OsRecord, nullptr);
  EXPECT_TRUE(Driver().running);
  EXPECT_EQ(Log(Driver()),
            (std::vector<OidRequest>{{"driver", kStart, false}, {"driver", kName, true}, {"control", kStart, true}}));
  EXPECT_EQ(Marks(), (std::vector<std::uint64_t>{1, 0}));
  EXPECT_FALSE(InUse(kNetworkAdapter));
  EXPECT_EQ(Sent(4), 1u) << "the context is freed";
  EXPECT_TRUE(Traced("Mark adapter available for use\n"));
  EXPECT_TRUE(Traced("Start the windows driver\n"));
  EXPECT_TRUE(Traced("Free device context and OsDeviceDetails structures\n"));
}

// A function the system gave no allocated resources runs no network driver:
// nothing to stop, and the close starts nothing.
TEST_F(WindowsDevice, ClaimOfAFunctionWithoutNetworkDriver) {
  Function(kNetworkAdapter).os_view.resources = sim::PciOsView::Resources::kBoot;
  ASSERT_EQ(Open(kClaim), 0u);
  EXPECT_EQ(Details()->Stopped, 1);
  EXPECT_TRUE(Driver().log.empty()) << "no OID";
  EXPECT_TRUE(Traced("NDIS device driver not detected. No need to stop it\n"));
  EXPECT_TRUE(InUse(kNetworkAdapter));
  EXPECT_EQ(Close(), 0u);
  EXPECT_EQ(Marks(), (std::vector<std::uint64_t>{1, 0}));
  EXPECT_TRUE(Driver().log.empty());
  EXPECT_TRUE(machine_.wmi.log.empty());
  EXPECT_FALSE(Traced("Start the windows driver\n"));
}

// Without bit 28 or 31 the adapter stays shared: a context, no in-use query
// or mark, and nothing stopped or started.
TEST_F(WindowsDevice, SharedOpenTakesOnlyAContext) {
  ASSERT_EQ(Open(0), 0u);
  EXPECT_EQ(Sent(3), 1u);
  EXPECT_EQ(Sent(8), 0u);
  EXPECT_EQ(Sent(7), 0u);
  EXPECT_EQ(Details()->Stopped, 0);
  EXPECT_EQ(Close(), 0u);
  EXPECT_EQ(Sent(7), 0u);
  EXPECT_TRUE(Driver().log.empty());
  EXPECT_TRUE(Driver().running);
  EXPECT_EQ(Sent(4), 1u);
}

// Bit 31 alone asks whether the function is in use but neither marks it nor
// stops anything; bit 28 or 31 on a function in use fails before any record.
TEST_F(WindowsDevice, InUseQuery) {
  ASSERT_EQ(Open(kTakeOver), 0u);
  EXPECT_EQ(Sent(8), 1u);
  EXPECT_EQ(Sent(7), 0u);
  EXPECT_TRUE(Driver().log.empty());
  Close();

  machine_.hwl_driver().in_use[sim::HwlDriver::FunctionKey(kNetworkAdapter)] = 0;  // another process
  for (const std::uint32_t flags : {kClaim, kTakeOver, kClaim | kTakeOver}) {
    SCOPED_TRACE(flags);
    const std::size_t contexts = Sent(3);
    EXPECT_EQ(Open(flags), status::kAdapterIsAlreadyInUse);
    EXPECT_EQ(adapter_->OsRecord, nullptr);
    EXPECT_TRUE(machine_.allocations.live.size() == 1u) << "only the adapter record";
    EXPECT_EQ(Sent(3), contexts) << "no context asked";
    EXPECT_TRUE(Traced("_HwlInitializeAdapterOs bailing - early adapter already in use\n"));
  }
  machine_.hwl_driver().in_use.clear();
}

// The in-use mark refused, or no kernel driver to take it: the record stays
// attached and the network driver runs on.
TEST_F(WindowsDevice, MarkRefused) {
  const os::Handle driver = HwlDriverHandle();
  HwlDriverHandle() = os::INVALID_HANDLE_VALUE;
  EXPECT_EQ(Open(kClaim), status::kAdapterIsAlreadyInUse);
  ASSERT_NE(Details(), nullptr);
  EXPECT_EQ(Details()->DriverContext, 0u);
  EXPECT_TRUE(Driver().log.empty());
  EXPECT_TRUE(Driver().running);
  HwlDriverHandle() = driver;
  Close();

  machine_.hwl_driver().refused.insert({kAdapterCode, 7});
  EXPECT_EQ(Open(kClaim), status::kAdapterIsAlreadyInUse);
  EXPECT_TRUE(Driver().log.empty());
}

// A stop that fails both ways fails the open and marks the function free
// again; the record stays for the release.
TEST_F(WindowsDevice, FailedStopMarksTheFunctionFree) {
  Driver().control_refused = {kStop};
  machine_.wmi.fails = {sim::WmiStep::kExec};
  EXPECT_EQ(Open(kClaim), status::kIoctlToDriverFailed);
  EXPECT_EQ(Marks(), (std::vector<std::uint64_t>{1, 0}));
  EXPECT_FALSE(InUse(kNetworkAdapter));
  EXPECT_TRUE(Traced("Could not stop NDIS. Failing init and marking adapter not in use.\n"));
  EXPECT_TRUE(Traced("ExecMethod failed. Error code = 0x"));
  ASSERT_NE(Details(), nullptr);
  EXPECT_EQ(Details()->Stopped, 1);
  EXPECT_TRUE(Driver().running);
}

// The private stop refused: the WMI method stops the driver and the open
// succeeds. The close sends the start OID and falls back to WMI only when
// that fails too.
TEST_F(WindowsDevice, WmiTakesOverWhenThePrivateRequestFails) {
  const struct {
    const char* name;
    std::set<std::uint32_t> refused;
    std::vector<std::string> wmi_at_close;
  } kCases[] = {
      {"start OID served", {kStop}, {}},
      {"start OID refused", {kStop, kStart}, {"connect root\\wmi", Exec("Start")}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Driver().control_refused = c.refused;
    machine_.wmi.log.clear();
    ASSERT_EQ(Open(kClaim), 0u);
    EXPECT_EQ(machine_.wmi.log, (std::vector<std::string>{"connect root\\wmi", Exec("Stop")}));
    EXPECT_FALSE(Driver().running);
    EXPECT_EQ(Log(Driver()).back(), (OidRequest{"wmi", kStop, true}));
    machine_.wmi.log.clear();
    Driver().log.clear();
    EXPECT_EQ(Close(), 0u);
    EXPECT_EQ(Log(Driver())[2], (OidRequest{"control", kStart, c.refused.count(kStart) == 0}));
    EXPECT_EQ(machine_.wmi.log, c.wmi_at_close);
    EXPECT_TRUE(Driver().running);
    EXPECT_TRUE(machine_.wmi.objects.empty());
    EXPECT_TRUE(machine_.wmi.strings.empty());
    EXPECT_TRUE(machine_.wmi.threads.empty());
  }
}

// A network driver that opens neither by identity nor by path counts as
// stopped and started without a request, and its link reads "Down".
TEST_F(WindowsDevice, UnreachableDriverIsSilent) {
  Driver().open_fails = true;
  ASSERT_EQ(Open(kClaim), 0u);
  EXPECT_EQ(Details()->Stopped, 1);
  EXPECT_TRUE(Traced("Driver FAILED to open using GUID, code 5.\n"));
  EXPECT_TRUE(Traced("Driver Name: '\\\\?\\PCI#"));
  EXPECT_TRUE(Traced("DriverName is nothing. Returning success on driver stop\n"));
  EXPECT_FALSE(_HwlGetNdisLinkState(adapter_, Details()->DevicePath));
  EXPECT_TRUE(Traced("NDIS Link state is Down\n"));
  EXPECT_EQ(Close(), 0u);
  EXPECT_TRUE(Driver().log.empty());
  EXPECT_TRUE(machine_.wmi.log.empty());
  EXPECT_TRUE(Driver().running);
}

// A location the system did not list: the kernel driver binds the context
// and names the network driver's device in its own form; three characters
// or fewer are no path.
TEST_F(WindowsDevice, DevicePathFromTheKernelDriver) {
  ASSERT_EQ(Open(0, kNetworkAdapter, false), 0u);
  const auto bound = machine_.hwl_driver().Requests(kAdapterCode, 1);
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(bound[0]->fields.at("location"), kNetworkAdapter);
  EXPECT_EQ(std::string(Details()->DevicePath), *sim::NetworkInterfacePath(machine_, test::KeyOf(kNetworkAdapter)));
  Close();

  machine_.hwl_driver().device_paths[sim::HwlDriver::FunctionKey(kNetworkAdapter)] = "\\??";
  ASSERT_EQ(Open(0, kNetworkAdapter, false), 0u);
  EXPECT_STREQ(Details()->DevicePath, "");
}

// The library's requests that name the adapter's context.
TEST_F(WindowsDevice, InterruptsAndDmaMemory) {
  ASSERT_EQ(Open(0, kNetworkAdapter, false), 0u);
  EXPECT_EQ(_HwlInitializeInterruptsOs(adapter_), 0u);
  EXPECT_FALSE(_HwlHasInterruptOccurredOs(adapter_));
  EXPECT_EQ(_HwlUninitializeInterruptsOs(adapter_), 0u);
  for (const std::uint32_t function : {1u, 2u, 3u}) {
    const auto sent = machine_.hwl_driver().Requests(kInterruptCode, function);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->fields.at("context"), Details()->DriverContext);
  }
  EXPECT_TRUE(Traced("_HwlInitializeInterruptsOs - Initializing Interrupts\n"));

  std::uint64_t physical = 0;
  const HWL_DEVICE_ADDRESS block = _HwlAllocateDmaMemoryOs(adapter_, 4096, 4096, &physical);
  ASSERT_NE(block, 0u);
  EXPECT_NE(physical, 0u);
  EXPECT_EQ(machine_.dma.live(), 1u);
  _HwlFreeDmaMemoryOs(adapter_, block);
  EXPECT_EQ(machine_.dma.live(), 0u);
}

// The same stop and start for a caller, which test the record first.
TEST_F(WindowsDevice, AdapterStopAndStart) {
  for (const bool driver_runs : {true, false}) {
    SCOPED_TRACE(driver_runs);
    Function(kNetworkAdapter).os_view.resources =
        driver_runs ? sim::PciOsView::Resources::kAllocated : sim::PciOsView::Resources::kBoot;
    Driver().log.clear();
    ASSERT_EQ(Open(0), 0u);
    EXPECT_EQ(_HwlStopAdapterNdisDriver(adapter_), 0u);
    EXPECT_EQ(Details()->Stopped, 1);
    EXPECT_EQ(Driver().running, !driver_runs);
    EXPECT_TRUE(_HwlStartAdapterNdisDriver(adapter_));
    EXPECT_EQ(Details()->Stopped, 0);
    EXPECT_TRUE(Driver().running);
    EXPECT_EQ(Driver().log.size(), driver_runs ? 6u : 0u);
    Close();
  }
}

// ---- one OID --------------------------------------------------------------------------------

TEST_F(WindowsDevice, IssueOidRoads) {
  const struct {
    const char* name;
    std::function<void(sim::NetworkDriver&, sim::Machine&)> set_up;
    HWL_STATUS status;
    std::vector<OidRequest> log;
  } kRoads[] = {
      {"NDIS query takes it",
       [](sim::NetworkDriver& d, sim::Machine&) { d.query_serves_private = true; },
       0,
       {{"driver", kStop, true}}},
      {"by path when the identity opens nothing",
       [](sim::NetworkDriver& d, sim::Machine&) {
         d.query_serves_private = true;
         d.opens_by_id = false;
       },
       0,
       {{"driver", kStop, true}}},
      {"control device missing",
       [](sim::NetworkDriver& d, sim::Machine&) { d.control_device_missing = true; },
       status::kInvalidDriverHandle,
       {{"driver", kStop, false}, {"driver", kName, true}}},
      {"name query refused",
       [](sim::NetworkDriver& d, sim::Machine&) { d.query_refused = {kName}; },
       status::kIoctlToDriverFailed,
       {{"driver", kStop, false}, {"driver", kName, false}}},
      {"private request refused",
       [](sim::NetworkDriver& d, sim::Machine&) { d.control_refused = {kStop}; },
       status::kIoctlToDriverFailed,
       {{"driver", kStop, false}, {"driver", kName, true}, {"control", kStop, false}}},
      {"no memory for the block",
       [](sim::NetworkDriver&, sim::Machine& m) { m.allocations.fail_nth = 1; },
       status::kNotEnoughSpace,
       {{"driver", kStop, false}, {"driver", kName, true}}},
  };
  for (const auto& road : kRoads) {
    SCOPED_TRACE(road.name);
    Driver() = sim::NetworkDrivers::Defaults(test::KeyOf(kNetworkAdapter), 0);
    ASSERT_EQ(Open(0), 0u);
    road.set_up(Driver(), machine_);
    std::uint32_t answer = 0xAA;
    EXPECT_EQ(_HwlIssueWindowsOid(adapter_, Details()->DevicePath, kStop, &answer), road.status);
    EXPECT_EQ(Log(Driver()), road.log);
    EXPECT_EQ(answer, road.status == 0 ? 0u : 0xAAu) << "stored only on success";
    EXPECT_EQ(Driver().open_handles, 0);
    machine_.allocations.fail_nth = 0;
    Close();
  }
  EXPECT_TRUE(Traced(
      "_HwlIssueWindowsOid: DeviceIoControl Ist method Failed Error 50, OID: 0xff0201f6m sizeof output buffer 4\n"));
  EXPECT_TRUE(Traced("Unable to allocate memory for OID_INFO.\n"));
}

TEST_F(WindowsDevice, LinkState) {
  ASSERT_EQ(Open(0), 0u);
  EXPECT_TRUE(_HwlGetNdisLinkState(adapter_, Details()->DevicePath));
  EXPECT_TRUE(Traced("NDIS Link state is Up\n"));
  Driver().link_up = false;
  EXPECT_FALSE(_HwlGetNdisLinkState(adapter_, Details()->DevicePath));
  // Through the control device when the NDIS query refuses it.
  Driver().link_up = true;
  Driver().query_refused = {kMedia};
  EXPECT_TRUE(_HwlGetNdisLinkState(adapter_, Details()->DevicePath));
  EXPECT_EQ(Log(Driver()).back(), (OidRequest{"control", kMedia, true}));
  Driver().control_refused = {kMedia};
  EXPECT_FALSE(_HwlGetNdisLinkState(adapter_, Details()->DevicePath)) << "a failed query reads as Down";
}

// ---- the registry -------------------------------------------------------------------------------

TEST_F(WindowsDevice, NetworkIdentity) {
  const HWL_DEVICE_LOCATION location = OsLocation(kNetworkAdapter);
  char id[260] = {};
  char description[260] = {};
  // The instance compares without regard to case.
  std::string instance(location.instance);
  for (char& c : instance) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(_HwlGetAdapterNetCfgInstanceFromRegistry(instance.c_str(), id, description), 0u);
  EXPECT_EQ(std::string(id), Driver().net_cfg_instance_id);
  EXPECT_EQ(std::string(description), Driver().description);

  const HWL_DEVICE_LOCATION other = OsLocation(kOther);
  EXPECT_EQ(_HwlGetAdapterNetCfgInstanceFromRegistry(other.instance, id, nullptr), 1u) << "not a network device";

  // A value that fills the buffer without its zero is cut to fit.
  machine_.registry().SetBinary(
      "HKLM\\System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0016",
      "DriverDesc", os::REG_SZ, std::vector<std::uint8_t>(260, 'D'));
  ASSERT_EQ(_HwlGetAdapterNetCfgInstanceFromRegistry(location.instance, id, description), 0u);
  EXPECT_EQ(std::string(description), std::string(259, 'D'));
  machine_.registry().keys.clear();

  Driver().class_key_missing = true;
  EXPECT_EQ(_HwlGetAdapterNetCfgInstanceFromRegistry(location.instance, id, nullptr),
            status::kAdapterInitializationFailed);
  EXPECT_TRUE(Traced("_HwlReadDriverRegistryValueString: returning c86a2002\n"));
}

// Exactly the name's length leaves no room for its zero; one more does.
TEST_F(WindowsDevice, ConnectionName) {
  const HWL_DEVICE_LOCATION location = OsLocation(kNetworkAdapter);
  Driver().connection_name = "Ethernet 7";
  char text[32];
  std::uint32_t length = 10;
  EXPECT_EQ(_HwlGetConnectionName(&location, text, &length), status::kNotEnoughSpace);
  EXPECT_EQ(length, 11u);
  std::memset(text, 'x', sizeof(text));
  EXPECT_EQ(_HwlGetConnectionName(&location, text, &length), 0u);
  EXPECT_STREQ(text, "Ethernet 7");
  EXPECT_TRUE(Traced("ConnectionName: Ethernet 7\n"));
  length = 0;
  EXPECT_EQ(_HwlGetConnectionName(&location, text, &length), 1u);
  EXPECT_EQ(_HwlGetConnectionName(&location, nullptr, &length), 1u);
  length = sizeof(text);
  Driver().connection_missing = true;
  EXPECT_EQ(_HwlGetConnectionName(&location, text, &length), 1u);
}

// A key that cannot be opened answers 1, and the look-ups on it stop there.
TEST_F(WindowsDevice, MissingRegistryKeys) {
  std::uint8_t value[16];
  EXPECT_EQ(_HwlReadRegistryValue("System\\Nowhere", "Driver", value, sizeof(value)), 1u);

  const HWL_DEVICE_LOCATION location = OsLocation(kNetworkAdapter);
  char path[260] = {};
  ASSERT_EQ(_HwlGetDeviceSymbolicLink(&location, path), 0u);
  EXPECT_EQ(std::string(path), *sim::NetworkInterfacePath(machine_, test::KeyOf(kNetworkAdapter)));
  EXPECT_TRUE(Traced("DeviceRegKey MOd: VEN_7A1C&DEV_1533&SUBSYS_00000000&REV_00#"));

  machine_.process.debugger_output.clear();
  Driver().class_key_missing = true;
  std::memset(path, 0, sizeof(path));
  EXPECT_EQ(_HwlGetDeviceSymbolicLink(&location, path), 1u);
  EXPECT_STREQ(path, "");
  EXPECT_TRUE(Traced("Driver: {4D36E972-E325-11CE-BFC1-08002BE10318}\\0016\n"));
  EXPECT_FALSE(Traced("Driver GUID"));
  std::uint32_t length = 64;
  char text[64];
  EXPECT_EQ(_HwlGetConnectionName(&location, text, &length), 1u);

  Driver().class_key_missing = false;
  Driver().symbolic_link_missing = true;
  EXPECT_EQ(_HwlGetDeviceSymbolicLink(&location, path), 1u);
  const HWL_DEVICE_LOCATION bare = test::Location(kNetworkAdapter);
  EXPECT_EQ(_HwlGetDeviceSymbolicLink(&bare, path), 1u) << "not the system's location";
}

// ---- WMI --------------------------------------------------------------------------------------------

// COM as the caller left it on the thread: the same mode is refused and left
// alone; the other mode is used without being undone.
TEST_F(WindowsDevice, ComAlreadyInitialised) {
  adapter_->Location = OsLocation(kNetworkAdapter);
  const std::uint32_t thread = machine_.threads.current_id();
  ASSERT_EQ(os::CoInitializeEx(nullptr, os::COINIT_APARTMENTTHREADED), os::S_OK);
  EXPECT_EQ(_HwlStopAdapterByWmi(adapter_), status::kInitializationFailed);
  EXPECT_TRUE(machine_.wmi.log.empty());
  ASSERT_NE(machine_.wmi.Thread(thread), nullptr);
  EXPECT_EQ(machine_.wmi.Thread(thread)->initialisations, 1);
  os::CoUninitialize();

  ASSERT_EQ(os::CoInitializeEx(nullptr, os::COINIT_MULTITHREADED), os::S_OK);
  EXPECT_EQ(_HwlStopAdapterByWmi(adapter_), 0u);
  EXPECT_FALSE(Driver().running);
  ASSERT_NE(machine_.wmi.Thread(thread), nullptr);
  EXPECT_EQ(machine_.wmi.Thread(thread)->initialisations, 1);
  EXPECT_TRUE(machine_.wmi.Thread(thread)->multithreaded);
  os::CoUninitialize();
}

// Each step of the call failing, and what is left behind: nothing.
TEST_F(WindowsDevice, WmiStepFailures) {
  using Step = sim::WmiStep;
  const struct {
    Step step;
    HWL_STATUS status;
    const char* trace;
  } kSteps[] = {
      {Step::kInitialize, status::kInitializationFailed, nullptr},
      {Step::kSecurity, status::kInitializationFailed, nullptr},
      {Step::kLocator, status::kInitializationFailed, nullptr},
      {Step::kConnect, status::kInitializationFailed, nullptr},
      {Step::kBlanket, status::kInitializationFailed, nullptr},
      {Step::kGetClass, status::kIoctlToDriverFailed, "Cannot get instance\n"},
      {Step::kGetMethod, status::kIoctlToDriverFailed, "Unable to get STOP/START method\n"},
      {Step::kSpawn, status::kIoctlToDriverFailed, "InParams SpawnInstance failed\n"},
      {Step::kPut, status::kIoctlToDriverFailed, "Cannot put parameter\n"},
      {Step::kExec, status::kIoctlToDriverFailed, "ExecMethod failed. Error code = 0x"},
      // The values still go in as numbers.
      {Step::kConvert, 0, "Cannot create parameter\n"},
  };
  adapter_->Location = OsLocation(kNetworkAdapter);
  for (const auto& s : kSteps) {
    SCOPED_TRACE(static_cast<int>(s.step));
    machine_.wmi.fails = {s.step};
    machine_.process.debugger_output.clear();
    EXPECT_EQ(_HwlStartAdapterByWmi(adapter_), s.status);
    if (s.trace != nullptr) {
      EXPECT_TRUE(Traced(s.trace));
    }
    EXPECT_TRUE(machine_.wmi.objects.empty());
    EXPECT_TRUE(machine_.wmi.strings.empty());
    EXPECT_TRUE(machine_.wmi.threads.empty());
  }
  machine_.wmi.fails.clear();

  // Security set before the call is no failure.
  machine_.wmi.security_set = true;
  EXPECT_EQ(_HwlStopAdapterByWmi(adapter_), 0u);
  // WMI knows no adapter of that name.
  machine_.network_drivers().Add(test::KeyOf(kOther));
  Driver().wmi = false;
  EXPECT_EQ(_HwlStopAdapterByWmi(adapter_), status::kIoctlToDriverFailed);
  adapter_->Location = OsLocation(kOther);
  machine_.network_drivers().Find(test::KeyOf(kOther))->listed = false;
  EXPECT_EQ(_HwlStopAdapterByWmi(adapter_), 1u) << "not among the network devices";
}

}  // namespace
