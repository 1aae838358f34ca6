// Opening and closing adapters through the module registry: the handle
// table, the module chosen and its validity signature, failed opens, start
// and resets with their callbacks and waits, and the operations every
// adapter shares.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwlioctllib.h"
#include "sim/machine.h"
#include "sim/devices/network_driver/network_driver.h"
#include "support/hwl_driver_connection.h"
#include "support/pci_machines.h"
#include "support/statuses.h"
#include "support/test_module.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using test::TestModule;

constexpr std::uint32_t kOtherAt = 0x2003;    // 3:0.1
constexpr std::uint16_t kOtherDevice = 0x7B20;

// A machine with two functions of the tests' vendor and the library
// connected to its driver; at the end no handle-table entry, allocation,
// handle or driver context is left.
class AdapterLifecycle : public ::testing::Test {
 protected:
  AdapterLifecycle() {
    location_ = test::AddTestAdapter(machine_, test::kAdapterAt3_0_0);
    other_ = test::AddTestAdapter(machine_, kOtherAt, kOtherDevice);
  }
  ~AdapterLifecycle() override {
    for (HwlAdapter* entry : HwlAdapterHandleTable) {
      EXPECT_EQ(entry, nullptr);
    }
    HwlResetTraceState();
  }

  std::string Trace() const {
    std::string trace;
    for (const std::string& line : machine_.process.debugger_output) trace += line.substr(line.find(": ", 9) + 2);
    return trace;
  }
  std::uint64_t Milliseconds() const { return machine_.clock.Now() / sim::kMillisecond; }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  HWL_DEVICE_LOCATION location_{};
  HWL_DEVICE_LOCATION other_{};
};

TEST_F(AdapterLifecycle, OpensThroughTheModuleThatClaimsTheDeviceAndClosesAgain) {
  TestModule module(0);
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter, 0x20000000), HWL_SUCCESS);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(HwlAdapterHandleTable[0], adapter);
  EXPECT_EQ(module.initializations, 1);
  EXPECT_EQ(module.last_adapter, adapter);
  EXPECT_EQ(HwlGetMacType(adapter), 0x00000001u);

  HwlDeviceIds ids{};
  ASSERT_EQ(HwlGetDeviceIds(adapter, &ids), HWL_SUCCESS);
  EXPECT_EQ(ids.VendorId, 0x7A1C);
  EXPECT_EQ(ids.DeviceId, test::kTestDeviceId);
  EXPECT_EQ(ids.SubsystemVendorId, 0x7A1C);
  EXPECT_EQ(ids.SubsystemId, 0x0001);
  EXPECT_EQ(ids.RevisionId, 2);
  std::uint32_t flags = 0;
  ASSERT_EQ(HwlGetInitFlags(adapter, &flags), HWL_SUCCESS);
  EXPECT_EQ(flags, 0x20000000u);
  HWL_DEVICE_LOCATION held{};
  ASSERT_EQ(HwlGetDeviceLocation(adapter, &held), HWL_SUCCESS);
  EXPECT_EQ(std::memcmp(&held, &location_, sizeof(held)), 0);
  EXPECT_EQ(adapter->LinkSettings.Size, 28u);
  EXPECT_EQ(adapter->LinkSettings.AutoNegAdvertisedSpeedDuplex, 0xFFFFu);
  EXPECT_EQ(adapter->LinkSettings.ForcedSpeedDuplex, 0xFFFFu);
  EXPECT_EQ(adapter->LinkSettings.LoopbackMode, 0xFFFFu);
  EXPECT_NE(adapter->ExtensionTable, nullptr);

  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(HwlAdapterHandleTable[0], nullptr);
  EXPECT_EQ(HwlReleaseAdapter(adapter), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(HwlGetMacType(adapter), 0u);
}

TEST_F(AdapterLifecycle, AnOpenFromAPlainLocationIsCompletedFromTheSystemsList) {
  TestModule module(0);
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(test::Location(test::kAdapterAt3_0_0), nullptr, &adapter, 0), HWL_SUCCESS);
  EXPECT_EQ(adapter->Location.marker, HWL_OS_LOCATION_MARKER);
  EXPECT_EQ(std::strcmp(adapter->Location.instance, location_.instance), 0);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

TEST_F(AdapterLifecycle, TheRecordComesFromTheLocationWhatEverImageIsGiven) {
  TestModule module(0);
  PCI_DEVICE image{};
  image.bytes[0] = 0x1C;
  image.bytes[1] = 0x7A;
  image.bytes[2] = 0x20;  // the other function's device ID
  image.bytes[3] = 0x7B;
  HwlSetDebugMask(0x200);
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location_, &image, &adapter, 0), HWL_SUCCESS);
  EXPECT_EQ(adapter->DeviceId, test::kTestDeviceId);
  EXPECT_NE(Trace().find("PCI_DEVICE detected\n"), std::string::npos) << Trace();
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);

  // A valid record is taken as it stands.
  HWL_DEVICE record{};
  ASSERT_EQ(HwlGetDeviceInformation(location_, &record), HWL_SUCCESS);
  record.revision_id = 9;
  ASSERT_EQ(HwlInitializeAdapter(location_, &record, &adapter, 0), HWL_SUCCESS);
  EXPECT_EQ(adapter->RevisionId, 9);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  EXPECT_NE(Trace().find("HWL_DEVICE detected\nInitFlags: 0x00000000\n"), std::string::npos) << Trace();
}

TEST_F(AdapterLifecycle, ADeviceNoModuleClaimsIsRefusedBeforeAnEntryIsTaken) {
  TestModule module(0);
  HwlSetDebugMask(0x200);
  HwlAdapter* adapter = reinterpret_cast<HwlAdapter*>(0x1234);
  EXPECT_EQ(HwlInitializeAdapter(other_, nullptr, &adapter, 0), status::kThisModuleDoesNotSupportThisDevice);
  EXPECT_EQ(adapter, reinterpret_cast<HwlAdapter*>(0x1234));
  EXPECT_EQ(module.initializations, 0);
  EXPECT_NE(Trace().find("Returning Early. Device is not supported; returns HWL_WRONG_MODULE_FOR_DEVICE\n"),
            std::string::npos);
  EXPECT_EQ(HwlInitializeAdapter(location_, nullptr, nullptr, 0), HWL_INVALID_PARAMETER);
  EXPECT_NE(Trace().find("Returning early, parameter invalid\n"), std::string::npos);
}

TEST_F(AdapterLifecycle, TheLowestSlotThatAcceptsGetsTheDevice) {
  TestModule late(2, {test::kTestDeviceId, kOtherDevice});
  TestModule first(0);
  EXPECT_EQ(HwlGetModuleNumberForLocation(&location_), 0);
  EXPECT_EQ(HwlGetModuleNumberForLocation(&other_), 2);
  EXPECT_EQ(HwlGetModuleNumberForLocation(nullptr), -1);
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter, 0), HWL_SUCCESS);
  EXPECT_EQ(first.initializations, 1);
  EXPECT_EQ(late.initializations, 0);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  ASSERT_EQ(HwlInitializeAdapter(other_, nullptr, &adapter, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlGetMacType(adapter) >> 16, 2u);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);

  std::uint32_t slot = 99;
  EXPECT_TRUE(HwlFindModuleForDevice(&other_, &slot));
  EXPECT_EQ(slot, 2u);
  HWL_DEVICE_LOCATION nowhere = test::Location(0x00FF);
  EXPECT_FALSE(HwlIsDeviceSupported(&nowhere));
  EXPECT_EQ(HwlGetModuleNumberForLocation(&nowhere), -1);
  EXPECT_FALSE(HwlIsDeviceSupported(nullptr));
}

TEST_F(AdapterLifecycle, AWrongValiditySignatureRefusesTheOpenAndKeepsTheEntryUntilReleased) {
  // The switch host-interface module's signature is not its table entry.
  TestModule module(6);
  module.signature = 0xFE9966FE;
  module.Install();
  {
    TestModule later(7);
    EXPECT_TRUE(HwlFindValidModuleForDevice(&location_));  // a later slot accepts it, signed
  }
  EXPECT_TRUE(HwlIsDeviceSupported(&location_));
  EXPECT_FALSE(HwlFindValidModuleForDevice(&location_));
  HwlAdapter* adapter = nullptr;
  EXPECT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter, 0), status::kModuleDoesNotContainValiditySignature);
  EXPECT_EQ(module.initializations, 0);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(HwlAdapterHandleTable[0], adapter);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

TEST_F(AdapterLifecycle, DispatchersAnswerForEmptyAndUnknownSlots) {
  TestModule module(6);
  module.signature = 0xFE9966FE;
  module.Install();
  EXPECT_EQ(_HwlModuleGetValiditySignature(6), 0xFE9966FEu);
  EXPECT_EQ(_HwlModuleGetValiditySignature(8), 0u);
  EXPECT_EQ(_HwlModuleGetValiditySignature(10), 0u);
  EXPECT_TRUE(_HwlModuleIsEnabled(6));
  EXPECT_FALSE(_HwlModuleIsEnabled(8));
  EXPECT_FALSE(_HwlModuleIsDeviceSupported(&location_, 10));
  EXPECT_EQ(_HwlModuleInitializeAdapter(location_, nullptr, nullptr, 0, 10),
            status::kThisModuleDoesNotSupportThisDevice);
  EXPECT_EQ(_HwlNotifyModules(1, 2), 0u);
}

// The slots as the library ships them: the modules answering their
// signatures (the switch host-interface module's is not its table entry)
// and claiming none of the test's devices, 7 to 9 empty; a slot a test
// filled and gave back answers so again.
TEST_F(AdapterLifecycle, BuiltInSlotsAnswerAsTheLibraryShipsThem) {
  constexpr std::array<std::uint32_t, HWL_MODULE_COUNT> kSignatures = {
      0x0F747F32, 0x185683FE, 0x20594FCA, 0x30B5784B, 0x4EFEBBF2, 0x5CC59982, 0xFE9966FE, 0, 0, 0};
  {
    TestModule borrowed(3);
    borrowed.signature = 0x12345678;
    borrowed.Install();
    EXPECT_EQ(_HwlModuleGetValiditySignature(3), 0x12345678u);
  }
  for (std::uint32_t slot = 0; slot < HWL_MODULE_COUNT; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(_HwlModuleGetValiditySignature(slot), kSignatures[slot]);
    EXPECT_EQ(_HwlModuleIsEnabled(slot), slot < 7);
    EXPECT_FALSE(_HwlModuleIsDeviceSupported(&location_, slot));
    HwlAdapter* adapter = nullptr;
    EXPECT_EQ(_HwlModuleInitializeAdapter(location_, nullptr, &adapter, 0, slot),
              slot >= 6 ? status::kModuleDoesNotContainValiditySignature : status::kThisModuleDoesNotSupportThisDevice);
    EXPECT_EQ(adapter, nullptr);
    if (slot == 0) continue;  // the module's own answer for a location that is no virtual function
    HWL_DEVICE device{};
    EXPECT_EQ(HwlModuleVirtualDeviceInformation(slot, location_, &device), slot == 3 ? status::kInvalidPciSlot : 0u);
  }
}

TEST_F(AdapterLifecycle, AFailedModuleInitialisationKeepsItsEntryUntilReleased) {
  TestModule module(0);
  module.init_status = status::kResourceAllocationFailed;
  HwlAdapter* adapter = nullptr;
  EXPECT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter, 0), status::kResourceAllocationFailed);
  ASSERT_NE(adapter, nullptr);
  EXPECT_TRUE(HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__));
  EXPECT_EQ(adapter->OsRecord, nullptr);  // the operating-system part was released
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

TEST_F(AdapterLifecycle, TheTableHolds128AdaptersAndReusesTheLowestFreeEntry) {
  TestModule module(0);
  std::array<HwlAdapter*, HWL_MAX_ADAPTERS> adapters{};
  for (HwlAdapter*& adapter : adapters) {
    ASSERT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter, 0), 0u);
  }
  HwlAdapter* extra = reinterpret_cast<HwlAdapter*>(0x1234);
  EXPECT_EQ(HwlInitializeAdapter(location_, nullptr, &extra, 0), status::kAdapterInitializationFailed);
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(module.initializations, 128);

  EXPECT_EQ(HwlReleaseAdapter(adapters[5]), HWL_SUCCESS);
  EXPECT_EQ(HwlReleaseAdapter(adapters[9]), HWL_SUCCESS);
  ASSERT_EQ(HwlInitializeAdapter(location_, nullptr, &extra, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlAdapterHandleTable[5], extra);
  adapters[5] = extra;
  adapters[9] = nullptr;
  for (HwlAdapter* adapter : adapters) {
    if (adapter != nullptr) {
      EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    }
  }
}

TEST_F(AdapterLifecycle, AVirtualFunctionNeverClaimsItsDeviceFromTheNetworkDriver) {
  // The gigabit module's way: its own virtual functions (kind 0) are taken
  // by their kind, without reading any configuration.
  TestModule module(0, {});
  module.accepts_kind0_virtual_functions = true;
  module.Install();
  HWL_DEVICE_LOCATION function = location_;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&function);
  bytes[HWL_LOCATION_VF_MODULE_OFFSET] = 0;
  bytes[HWL_LOCATION_VF_MODULE_OFFSET + 1] = 0;
  bytes[HWL_LOCATION_VF_FLAG_OFFSET] = 1;
  EXPECT_EQ(HwlGetModuleNumberForLocation(&function), 0);
  EXPECT_EQ(module.device_tests, 0);

  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(function, nullptr, &adapter, HWL_INIT_CLAIM | HWL_INIT_EEPROM), HWL_SUCCESS);
  EXPECT_EQ(module.last_init_flags, HWL_INIT_EEPROM);
  EXPECT_EQ(adapter->InitFlags, HWL_INIT_CLAIM | HWL_INIT_EEPROM);
  EXPECT_FALSE(HwlIoctlIsAdapterInUse(&function));
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);

  bytes[HWL_LOCATION_VF_MODULE_OFFSET] = 3;  // another module's virtual function
  EXPECT_EQ(HwlGetModuleNumberForLocation(&function), -1);
}

// The library takes the adapter from the system's network driver while it
// holds it, and gives it back at the close; WMI stands in when the driver's
// private requests fail. A module that fails gives the adapter back at once.
TEST_F(AdapterLifecycle, AClaimStopsTheNetworkDriverUntilTheClose) {
  TestModule module(0);
  sim::NetworkDriver& driver = machine_.network_drivers().Add(test::KeyOf(test::kAdapterAt3_0_0));
  struct Case {
    const char* name;
    std::set<std::uint32_t> refused;  // by the driver's control device
    HWL_STATUS init_status;
    std::vector<std::string> wmi;
  };
  const std::string stop = "exec ArvaneLan_AdapterStop.InstanceName=\"" + driver.description + "\" WmiAdapterStop";
  const std::string start = "exec ArvaneLan_AdapterStart.InstanceName=\"" + driver.description + "\" WmiAdapterStart";
  const Case cases[] = {
      {"private requests", {}, 0, {}},
      {"WMI both ways", {sim::kOidStopAdapter, sim::kOidStartAdapter}, 0,
       {"connect root\\wmi", stop, "connect root\\wmi", start}},
      {"module fails", {}, status::kResourceAllocationFailed, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver.control_refused = c.refused;
    machine_.wmi.log.clear();
    module.init_status = c.init_status;
    HwlAdapter* adapter = nullptr;
    ASSERT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter, HWL_INIT_CLAIM), c.init_status);
    EXPECT_EQ(module.last_init_flags, HWL_INIT_CLAIM);
    EXPECT_EQ(driver.running, c.init_status != 0);
    EXPECT_EQ(HwlIoctlIsAdapterInUse(&location_), c.init_status == 0);
    if (c.init_status == 0) {
      HwlAdapter* second = nullptr;
      // Refused by the operating-system part: the entry is the caller's to release.
      EXPECT_EQ(HwlInitializeAdapter(location_, nullptr, &second, HWL_INIT_CLAIM), status::kAdapterIsAlreadyInUse);
      ASSERT_NE(second, nullptr);
      EXPECT_EQ(HwlReleaseAdapter(second), HWL_SUCCESS);
      EXPECT_TRUE(HwlIoctlIsAdapterInUse(&location_)) << "the first open keeps its mark";
    }
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    EXPECT_TRUE(driver.running);
    EXPECT_FALSE(HwlIoctlIsAdapterInUse(&location_));
    EXPECT_EQ(machine_.wmi.log, c.wmi);
  }
}

// ---- start, stop and resets ----------------------------------------------------------------
struct Events {
  std::vector<std::string> seen;
};
Events* gEvents = nullptr;
HWL_STATUS gAnswer = 0;

HWL_STATUS Answer(HwlAdapter*) {
  gEvents->seen.push_back("operation");
  return gAnswer;
}
void OnReset(void* context) { static_cast<Events*>(context)->seen.push_back("reset"); }
void OnStart(void* context) { static_cast<Events*>(context)->seen.push_back("start"); }

TEST_F(AdapterLifecycle, StartAndResetsCallBackAndWaitAsAsked) {
  TestModule module(0);
  module.operations.StartAdapter = Answer;
  module.operations.StopAdapter = Answer;
  module.operations.ResetAdapter = Answer;
  module.operations.ResetPhy = Answer;
  Events events;
  gEvents = &events;
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter, 0), HWL_SUCCESS);
  ASSERT_EQ(HwlRegisterEventCallback(adapter, OnReset, HWL_EVENT_RESET, &events), HWL_SUCCESS);
  ASSERT_EQ(HwlRegisterEventCallback(adapter, OnStart, HWL_EVENT_START, &events), HWL_SUCCESS);
  EXPECT_EQ(HwlRegisterEventCallback(adapter, OnStart, 4, &events), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlRegisterEventCallback(adapter, OnStart, static_cast<std::uint32_t>(-1), &events),
            HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlRegisterEventCallback(adapter, nullptr, 0, &events), HWL_INVALID_PARAMETER);
  ASSERT_EQ(HwlSetResetDelay(adapter, 250), HWL_SUCCESS);
  HwlSetDebugMask(0x10800);

  struct Case {
    const char* name;
    HWL_STATUS (*call)(HwlAdapter*);
    HWL_STATUS answer;
    std::vector<std::string> seen;
    std::uint64_t waited;
  };
  const Case cases[] = {
      {"start", HwlStartAdapter, 0, {"operation", "start"}, 0},
      {"failed start", HwlStartAdapter, status::kResourceAllocationFailed, {"operation"}, 0},
      {"stop", HwlStopAdapter, 0, {"operation"}, 0},
      {"reset", HwlResetAdapter, 0, {"operation", "reset"}, 250},
      {"failed reset", HwlResetAdapter, status::kResourceAllocationFailed, {"operation"}, 250},
      {"PHY reset", HwlResetPhy, 0, {"operation"}, 250},
      {"failed PHY reset", HwlResetPhy, status::kResourceAllocationFailed, {"operation"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.seen.clear();
    gAnswer = c.answer;
    const std::uint64_t before = Milliseconds();
    EXPECT_EQ(c.call(adapter), c.answer);
    EXPECT_EQ(events.seen, c.seen);
    EXPECT_EQ(Milliseconds() - before, c.waited);
  }
  EXPECT_NE(Trace().find("Entering HwlResetAdapter\nCalling user-registered reset event callback.\n"
                         "HwlResetAdapter completed\n"),
            std::string::npos)
      << Trace();
  EXPECT_NE(Trace().find("Entering HwlResetPhy\nHwlResetPhy completed\n"), std::string::npos);

  ASSERT_EQ(HwlUnregisterEventCallback(adapter, HWL_EVENT_RESET), HWL_SUCCESS);
  events.seen.clear();
  gAnswer = 0;
  EXPECT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(events.seen, std::vector<std::string>{"operation"});
  EXPECT_EQ(HwlUnregisterEventCallback(adapter, 4), HWL_INVALID_PARAMETER);

  // Without the operations.
  adapter->Operations = {};
  EXPECT_EQ(HwlStartAdapter(adapter), status::kNotImplemented);
  EXPECT_EQ(HwlStopAdapter(adapter), status::kNotImplemented);
  EXPECT_EQ(HwlResetPhy(adapter), status::kNotImplemented);
  EXPECT_EQ(HwlResetAdapter(adapter), status::kNotImplemented);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);

  // A released handle: nothing is called and nothing waited.
  machine_.process.debugger_output.clear();
  const std::uint64_t before = Milliseconds();
  EXPECT_EQ(HwlResetAdapter(adapter), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(HwlResetPhy(adapter), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(HwlStartAdapter(adapter), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(Milliseconds(), before);
  EXPECT_EQ(Trace(), "Entering HwlResetAdapter\nHwlResetAdapter completed\nEntering HwlResetPhy\n");
  EXPECT_EQ(HwlRegisterEventCallback(adapter, OnStart, 0, &events), status::kAdapterHandleIsInvalid);
  gEvents = nullptr;
}

HWL_STATUS FailingRelease(HwlAdapter*) { return status::kResourceAllocationFailed; }

TEST_F(AdapterLifecycle, ReleaseAnswersSuccessWhateverTheModulesRelease) {
  TestModule module(0);
  module.operations.ReleaseAdapter = FailingRelease;
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// ---- what a released handle may no longer touch ---------------------------------------------
int* gEepromAsked = nullptr;
HWL_STATUS EepromWords(HwlAdapter*, std::uint32_t* words) {
  ++*gEepromAsked;
  *words = 64;
  return 0;
}

TEST_F(AdapterLifecycle, AccessorsRefuseAStaleHandleAndNeverWriteThroughIt) {
  TestModule module(0);
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter, 0), HWL_SUCCESS);
  HwlSetAdapterUserWord(adapter, 0xCAFE);
  HwlSetHardwareResetOption(adapter, 3);
  EXPECT_EQ(HwlGetAdapterUserWord(adapter), 0xCAFEu);
  EXPECT_EQ(adapter->HardwareResetOption, 3);
  EXPECT_EQ(HwlGetResourceCalculationMethod(adapter, 1), 0u);
  EXPECT_EQ(HwlGetModuleContext(adapter), nullptr);

  // The EEPROM size is asked once, while it is unknown.
  int asked = 0;
  gEepromAsked = &asked;
  EXPECT_EQ(HwlGetEepromInfo(adapter)->Words, 0u);  // no size operation
  adapter->Operations.GetEepromSize = EepromWords;
  EXPECT_EQ(HwlGetEepromInfo(adapter), &adapter->EepromInfo);
  EXPECT_EQ(HwlGetEepromInfo(adapter)->Words, 64u);
  EXPECT_EQ(asked, 1);
  gEepromAsked = nullptr;
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);

  // A stale handle: the record is gone; nothing may read or write it.
  HwlAdapter* stale = adapter;
  HwlSetAdapterUserWord(stale, 1);
  HwlSetHardwareResetOption(stale, 1);
  EXPECT_EQ(HwlGetAdapterUserWord(stale), 0u);
  std::uint32_t flags = 7;
  EXPECT_EQ(HwlGetInitFlags(stale, &flags), HWL_INVALID_PARAMETER);
  EXPECT_EQ(flags, 7u);
  HwlDeviceIds ids{};
  EXPECT_EQ(HwlGetDeviceIds(stale, &ids), status::kAdapterHandleIsInvalid);
  HWL_DEVICE_LOCATION held{};
  EXPECT_EQ(HwlGetDeviceLocation(stale, &held), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(HwlGetEepromInfo(stale), nullptr);
  EXPECT_EQ(HwlSetResetDelay(stale, 5), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGetModuleContext(stale), nullptr);
  EXPECT_EQ(HwlInitializeInterrupts(stale), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlUninitializeInterrupts(stale), HWL_INVALID_PARAMETER);
  EXPECT_FALSE(HwlHasInterruptOccurred(stale));
  EXPECT_EQ(HwlMarkAdapterInUse(stale), status::kAdapterHandleIsInvalid);
  EXPECT_FALSE(HwlIsAdapterHandleValid(nullptr, __FILE__, __LINE__));
}

// The register entry points go straight to the entry for the handle checked
// last and check every other one in full: two adapters driven in turn each
// reach their own entry, and once the adapter checked last is released its
// empty entry matches neither its stale handle nor no handle at all.
HWL_STATUS ReadUserWord(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  *value = adapter->UserWord + offset;
  return HWL_SUCCESS;
}
HWL_STATUS WriteUserWord(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  adapter->UserWord = value - offset;
  return HWL_SUCCESS;
}

TEST_F(AdapterLifecycle, RegisterAccessesReachEachAdapterWhicheverWasCheckedLast) {
  TestModule module(0);
  module.operations.ReadMacRegister32 = ReadUserWord;
  module.operations.WriteMacRegister32 = WriteUserWord;
  std::array<HwlAdapter*, 2> adapters{};
  for (HwlAdapter*& adapter : adapters) {
    ASSERT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter, 0), HWL_SUCCESS);
  }
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t i = 0; i < adapters.size(); ++i) {
      const std::uint32_t word = 0x100 * (i + 1) + static_cast<std::uint32_t>(round);
      EXPECT_EQ(HwlWriteMacRegister32(adapters[i], 4, word + 4), HWL_SUCCESS) << i;
      std::uint32_t value = 0;
      EXPECT_EQ(HwlReadMacRegister32(adapters[i], 8, &value), HWL_SUCCESS) << i;
      EXPECT_EQ(value, word + 8) << i;
    }
  }

  HwlAdapter* checked_last = adapters[1];
  EXPECT_EQ(HwlReleaseAdapter(checked_last), HWL_SUCCESS);
  for (HwlAdapter* refused : {checked_last, static_cast<HwlAdapter*>(nullptr)}) {
    std::uint32_t value = 7;
    EXPECT_EQ(HwlReadMacRegister32(refused, 8, &value), HWL_INVALID_PARAMETER) << refused;
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(HwlWriteMacRegister32(refused, 4, 1), status::kAdapterHandleIsInvalid) << refused;
  }
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMacRegister32(adapters[0], 8, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x101u + 8);
  EXPECT_EQ(HwlReleaseAdapter(adapters[0]), HWL_SUCCESS);
}

TEST_F(AdapterLifecycle, MarkingInUseSendsTheFreeFlagToTheDriver) {
  TestModule module(0);
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlMarkAdapterInUse(adapter), HWL_SUCCESS);
  EXPECT_FALSE(HwlIoctlIsAdapterInUse(&location_));
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

TEST_F(AdapterLifecycle, ThePciCommandRegisterIsWrittenOnlyWhenItChanges) {
  sim::PciFunction& function = *machine_.pci().Find(test::KeyOf(test::kAdapterAt3_0_0));
  function.Set(0x04, 0x0000, 2);
  HwlSetDebugMask(0x400000);
  ASSERT_EQ(HwlUpdatePciCommandRegister(&location_, 0), HWL_SUCCESS);
  EXPECT_EQ(function.Get(0x04, 2), 0x0006u);
  ASSERT_EQ(HwlUpdatePciCommandRegister(&location_, 1), HWL_SUCCESS);
  EXPECT_EQ(function.Get(0x04, 2), 0x0007u);
  machine_.process.debugger_output.clear();
  ASSERT_EQ(HwlUpdatePciCommandRegister(&location_, 1), HWL_SUCCESS);
  EXPECT_EQ(Trace(), "");
  EXPECT_EQ(HwlUpdatePciCommandRegister(nullptr, 1), HWL_INVALID_PARAMETER);
}

TEST(DeviceIdOverride, PatchesEveryFieldButTheKeptOnes) {
  PCI_DEVICE image{};
  std::memset(image.bytes, 0xAB, sizeof(image.bytes));
  const HwlDeviceIds ids = {0x7A1C, 0xFFFF, 0x1234, 0xFFFF, 0x05};
  ASSERT_EQ(HwlOverrideDeviceIds(&image, &ids), HWL_SUCCESS);
  EXPECT_EQ(image.bytes[0], 0x1C);
  EXPECT_EQ(image.bytes[1], 0x7A);
  EXPECT_EQ(image.bytes[2], 0xAB);
  EXPECT_EQ(image.bytes[0x2C], 0x34);
  EXPECT_EQ(image.bytes[0x2D], 0x12);
  EXPECT_EQ(image.bytes[0x2E], 0xAB);
  EXPECT_EQ(image.bytes[8], 0x05);
  const HwlDeviceIds keep = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF};
  ASSERT_EQ(HwlOverrideDeviceIds(&image, &keep), HWL_SUCCESS);
  EXPECT_EQ(image.bytes[8], 0x05);
  EXPECT_EQ(HwlOverrideDeviceIds(nullptr, &ids), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlOverrideDeviceIds(&image, nullptr), HWL_INVALID_PARAMETER);
}

}  // namespace
