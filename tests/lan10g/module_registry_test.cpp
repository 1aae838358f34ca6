// The 10-gigabit module in registry slot 3: which functions its device test
// takes and the MAC type word each gets, its device names, and its open of
// one controller per generation on a bus of its own (what the open sets,
// what a refused or failed open leaves: nothing).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_flash.h"
#include "adapters/module3/lan10g_i.h"
#include "adapters/module3/lan10g_i_lifecycle.h"
#include "adapters/module3/lan10g_i_open.h"
#include "adapters/module3/lan10g_i_registers.h"
#include "adapters/module3/lan10g_names.h"
#include "adapters/module3/lan10g_virt_table.h"
#include "hwl.h"
#include "hwl_adapter_i.h"
#include "hwl_defaults.h"
#include "hwl_internal.h"
#include "support/lan10g_controller.h"
#include "support/operation_columns.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "sim/devices/lan10g/lan10g.h"
#include "winnt_wdm/library/hwl_os.h"
#include "sim/machine.h"

namespace lan10g_test {
namespace {

constexpr std::uint16_t kOtherVendor = 0x7A1D;

PCI_DEVICE ImageOf(std::uint16_t vendor, std::uint16_t device_id, std::uint8_t revision = 2) {
  PCI_DEVICE image{};
  image.bytes[0] = static_cast<std::uint8_t>(vendor);
  image.bytes[1] = static_cast<std::uint8_t>(vendor >> 8);
  image.bytes[2] = static_cast<std::uint8_t>(device_id);
  image.bytes[3] = static_cast<std::uint8_t>(device_id >> 8);
  image.bytes[8] = revision;
  return image;
}

std::uint32_t WordOf(lan10g_mac_type type) {
  switch (type) {
    case lan10g_mac_dorran:
      return 0x30001;
    case lan10g_mac_velnik:
      return 0x30002;
    case lan10g_mac_tessal:
      return 0x30003;
    case lan10g_mac_orvik:
      return 0x30004;
    case lan10g_mac_velnik_vf:
    case lan10g_mac_tessal_vf:
      return 0x30064;
    default:
      return 0;
  }
}

using Lan10gRegistry = Lan10gControllerTest;
using Lan10gOpen = Lan10gControllerTest;

// Every device ID of the table gets its type's word (orvik's virtual
// functions none); an ID the table lacks and another vendor's ID are refused.
TEST(Lan10gRegistryWords, EveryTableIdGetsItsTypesWord) {
  for (const lan10g_device_id_entry& entry : lan10g_device_ids) {
    const PCI_DEVICE image = ImageOf(LAN10G_VENDOR_ID, entry.device_id);
    EXPECT_EQ(_HwlLan10gGetMacTypeFromPci(&image), WordOf(entry.type)) << std::hex << entry.device_id;
    EXPECT_EQ(_HwlLan10gIsDeviceSupported(&image), WordOf(entry.type) != 0) << std::hex << entry.device_id;
  }
  for (const PCI_DEVICE& image : {ImageOf(LAN10G_VENDOR_ID, 0x5FFF), ImageOf(LAN10G_VENDOR_ID, 0x1010),
                                  ImageOf(kOtherVendor, lan10g_device_ids[0].device_id)}) {
    EXPECT_EQ(_HwlLan10gGetMacTypeFromPci(&image), 0u);
    EXPECT_FALSE(_HwlLan10gIsDeviceSupported(&image));
  }
  EXPECT_FALSE(_HwlLan10gIsDeviceSupported(nullptr));
}

// Exactly velnik's and tessal's four virtual-function IDs count as such.
TEST(Lan10gRegistryWords, FourDeviceIdsAreVirtualFunctions) {
  std::vector<std::uint16_t> found;
  for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
    if (_HwlLan10gIsVirtualFunctionDeviceId(static_cast<std::uint16_t>(id))) found.push_back(static_cast<std::uint16_t>(id));
  }
  ASSERT_EQ(found.size(), 4u);
  for (const std::uint16_t id : found) {
    const PCI_DEVICE image = ImageOf(LAN10G_VENDOR_ID, id);
    EXPECT_EQ(_HwlLan10gGetMacTypeFromPci(&image), 0x30064u) << std::hex << id;
  }
}

// Every claimed ID has a name of its own and no row hides another; the
// last row is the catch-all.
TEST(Lan10gRegistryWords, EveryClaimedIdHasANameAndEveryRowIsReachable) {
  ASSERT_EQ(kHwlLan10gDeviceNameRows, 144u);
  const HwlDeviceNameEntry& last = kHwlLan10gDeviceNames[kHwlLan10gDeviceNameRows - 1];
  EXPECT_EQ(last.VendorId, 0xFFFF);
  EXPECT_STREQ(last.Name, "Unknown Device");
  for (const lan10g_device_id_entry& entry : lan10g_device_ids) {
    if (WordOf(entry.type) == 0) continue;
    const HwlDeviceNameKey key{LAN10G_VENDOR_ID, entry.device_id, 0x0BAD, 0x0BAD, 7};
    std::uint32_t length = 0;
    const char* name = HwlFindDeviceName(&key, &length, kHwlLan10gDeviceNames, kHwlLan10gDeviceNameRows);
    ASSERT_NE(name, nullptr);
    EXPECT_STRNE(name, "Unknown Device") << std::hex << entry.device_id;
  }
  for (std::uint32_t row = 0; row + 1 < kHwlLan10gDeviceNameRows; ++row) {
    const HwlDeviceNameEntry& entry = kHwlLan10gDeviceNames[row];
    const auto any = [](std::uint16_t field) { return field == 0xFFFF ? std::uint16_t{0x0BAD} : field; };
    const HwlDeviceNameKey key{entry.VendorId, entry.DeviceId, any(entry.SubsystemVendorId), any(entry.SubsystemId), 7};
    std::uint32_t length = 0;
    EXPECT_EQ(HwlFindDeviceName(&key, &length, kHwlLan10gDeviceNames, kHwlLan10gDeviceNameRows), entry.Name)
        << "row " << row << " is hidden";
  }
}

// Through the registry: slot 3 answers its signature and takes a tessal; an
// orvik virtual function is refused with the registry's text and nothing
// allocated.
TEST_F(Lan10gRegistry, SlotThreeTakesTheFamilyAndRefusesOrviksVirtualFunctions) {
  EXPECT_EQ(_HwlModuleGetValiditySignature(3), 0x30B5784Bu);
  Fit(0x5400);
  HWL_DEVICE_LOCATION tessal = Location();
  EXPECT_EQ(HwlGetModuleNumberForLocation(&tessal), 3);
  char name[128] = {};
  std::uint32_t length = sizeof(name);
  ASSERT_EQ(HwlGetDeviceNameForLocation(&tessal, name, &length), HWL_SUCCESS);
  EXPECT_EQ(std::string(name).rfind("Arvane(R) Tessal", 0), 0u) << name;

  Fit(0x5700);
  HWL_DEVICE_LOCATION orvik_vf = Location();
  EXPECT_EQ(HwlGetModuleNumberForLocation(&orvik_vf), -1);
  EXPECT_EQ(TryOpen(0), HWL_THIS_MODULE_DOES_NOT_SUPPORT_THIS_DEVICE);
}

// The filler's rows: the lifecycle and window slots always, the I/O ports
// when the access bits ask for them, the configuration window's registers
// from tessal on when bit 0 asks for them, the answer-at-once reset for a
// virtual function's ID, two slots cleared and its own address in slot 174.
// Over every generation, revision, bypass board and register road the
// filler stores exactly the slots of the list's column "3", and the VF
// filler exactly those of column "W": nothing listed is left empty
// everywhere, nothing else is stored.
TEST_F(Lan10gRegistry, FilledSlotsAreTheListsColumns) {
  const struct {
    std::uint32_t word;
    std::uint16_t device_id;
    std::uint8_t revision;
  } kFunctions[] = {
      {0x30001, 0x5100, 0}, {0x30001, 0x5100, 1}, {0x30002, 0x5200, 1}, {0x30002, 0x5209, 1},
      {0x30003, 0x5400, 1}, {0x30003, 0x5401, 1}, {0x30004, 0x5600, 1}, {0x30064, 0x5300, 1},
  };
  auto adapter = std::make_unique<HwlAdapter>();
  std::set<std::uint32_t> module;
  for (const auto& f : kFunctions) {
    for (const std::uint32_t flags : {0u, 1u, 2u, 0xE0000000u}) {
      *adapter = HwlAdapter{};
      adapter->MacType = f.word;
      adapter->DeviceId = f.device_id;
      adapter->RevisionId = f.revision;
      ASSERT_EQ(_HwlLan10gFillAdapterOperations(adapter.get(), flags), HWL_SUCCESS);
      // An orvik whose flash is not mapped reaches it through FLSW, which
      // its open finds out.
      if (f.word == 0x30004) _HwlOrvikUseFlswFlash(adapter.get());
      module.merge(test::FilledSlots(adapter->Operations));
    }
  }
  const std::set<std::uint32_t> listed = test::ListedSlots("3");
  EXPECT_EQ(listed.size(), 214u);
  EXPECT_EQ(test::SlotDifferences(module, listed), decltype(test::SlotDifferences(module, listed)){})
      << "(stored, listed only)";

  *adapter = HwlAdapter{};
  adapter->MacType = 0x30064;
  adapter->DeviceId = 0x5300;
  EXPECT_EQ(_HwlLan10gVirtFillAdapterOperations(adapter.get(), 0), HWL_SUCCESS);
  const std::set<std::uint32_t> virtual_slots = test::ListedSlots("W");
  EXPECT_EQ(virtual_slots.size(), 61u);
  const std::set<std::uint32_t> stored = test::FilledSlots(adapter->Operations);
  EXPECT_EQ(test::SlotDifferences(stored, virtual_slots), decltype(test::SlotDifferences(stored, virtual_slots)){})
      << "(stored, listed only)";
}

TEST_F(Lan10gRegistry, TheFillerStoresItsRowsByWordAndFlags) {
  const struct {
    std::uint32_t word;
    std::uint16_t device_id;
    std::uint32_t flags;
    bool window;  // registers through the configuration window
  } kCases[] = {
      {0x30002, 0x5200, 1, false}, {0x30003, 0x5400, 1, true}, {0x30004, 0x5600, 1, true},
      {0x30003, 0x5400, 0, false}, {0x30003, 0x5400, 2, false}, {0x30064, 0x5300, 1, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.word << " flags " << c.flags);
    HwlAdapter adapter{};
    adapter.MacType = c.word;
    adapter.DeviceId = c.device_id;
    adapter.Operations.GetFlashPartName = [](HwlAdapter*, char*, std::uint32_t*) -> HWL_STATUS { return 0; };
    ASSERT_EQ(_HwlLan10gFillAdapterOperations(&adapter, c.flags), HWL_SUCCESS);
    const HwlAdapterOperations& ops = adapter.Operations;
    EXPECT_EQ(ops.ReleaseAdapter, &_HwlLan10gReleaseAdapter);
    EXPECT_EQ(ops.StartAdapter, &HwlLan10gStartAdapter);
    EXPECT_EQ(ops.ResetAdapter, c.device_id == 0x5300 ? &_HwlLan10gResetVirtualFunctionId : &_HwlLan10gResetAdapter);
    const bool ports = c.flags == 2;
    EXPECT_EQ(ops.ReadMacRegister32, c.window ? &_HwlReadCsrThroughPciIo
                                     : ports  ? &_HwlLan10gReadMacRegister32Io
                                              : &_HwlLan10gReadMacRegister32);
    EXPECT_EQ(ops.WriteMacRegister32, c.window ? &_HwlWriteCsrThroughPciIo
                                      : ports  ? &_HwlLan10gWriteMacRegister32Io
                                               : &_HwlLan10gWriteMacRegister32);
    EXPECT_EQ(ops.IsCsrAccessThroughPciIoAllowed != nullptr, c.window);
    EXPECT_EQ(ops.GetFlashPartName, nullptr);
    EXPECT_EQ(ops.UnusedOperation125, nullptr);
    EXPECT_EQ(ops.FillOperations, &_HwlLan10gFillAdapterOperations);
    EXPECT_EQ(ops.GetModuleNumber, &_HwlLan10gGetModuleNumber);
  }
}

// Null arguments and access value 3 answer 1 with nothing allocated.
TEST_F(Lan10gOpen, BadArgumentsAnswerOneAndAllocateNothing) {
  HwlAdapter record{};
  HwlAdapter* handle = &record;
  HWL_DEVICE device{};
  device.vendor_id = LAN10G_VENDOR_ID;
  device.device_id = 0x5200;
  const HWL_DEVICE_LOCATION location{};
  EXPECT_EQ(_HwlLan10gInitializeAdapter(location, &device, nullptr, 0), 1u);
  EXPECT_EQ(_HwlLan10gInitializeAdapter(location, nullptr, &handle, 0), 1u);
  HwlAdapter* none = nullptr;
  EXPECT_EQ(_HwlLan10gInitializeAdapter(location, &device, &none, 0), HWL_ADAPTER_HANDLE_IS_INVALID);
  EXPECT_EQ(_HwlLan10gInitializeAdapter(location, &device, &handle, 3), 1u);
  EXPECT_EQ(record.ModuleContext, nullptr);
  ExpectNothingHeld();
}

// Each generation opens with its word, window, feature mask and largest
// packet, and its release gives everything back.
TEST_F(Lan10gOpen, EachGenerationOpensWithItsWordAndFeatures) {
  const struct {
    std::uint16_t device_id;
    std::uint8_t revision;
    std::uint32_t word;
    std::uint32_t features;
  } kCases[] = {
      {0x5100, 1, 0x30001, 0x0010205D}, {0x5200, 1, 0x30002, 0x0FFFE05D}, {0x5200, 2, 0x30002, 0x7FFFE05D},
      {0x5400, 1, 0x30003, 0x0FFFE05D}, {0x5600, 1, 0x30004, 0x7FFFE05D},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " revision " << int{c.revision});
    Fit(c.device_id, c.revision);
    ASSERT_EQ(TryOpen(0), HWL_SUCCESS);
    EXPECT_EQ(HwlGetMacType(adapter_), c.word);
    EXPECT_EQ(adapter_->SupportedFeatures, c.features);
    EXPECT_EQ(adapter_->MaxPacketSize, 0x4000u);
    EXPECT_NE(adapter_->RegisterWindow, 0u);
    EXPECT_NE(adapter_->MsixWindow, 0u);
    EXPECT_NE(adapter_->IoBase, 0u);
    EXPECT_EQ(HwlGetModuleNumber(adapter_), 3);
    Close();
    ExpectNothingHeld();
  }
}

// Bit 30 probes 0x5010: a register that keeps the complement marks the
// semaphores untrusted and gets its value back.
TEST_F(Lan10gOpen, TheSemaphoreProbeMarksAWritableRegister) {
  for (const bool writable : {false, true}) {
    Fit(0x5200, 1, [writable](sim::Lan10g& nic) { nic.probe_writable = writable; });
    ASSERT_EQ(TryOpen(0x40000000), HWL_SUCCESS);
    const auto* context = static_cast<Lan10gAdapterContext*>(adapter_->ModuleContext);
    EXPECT_EQ(context->Hw.mac.no_semaphores, writable ? 1 : 0);
    Close();
  }
}

// Without a memory BAR a dorran or velnik cannot reach its registers: the
// open fails after the context was made and leaves no context, mapping or
// queue array behind.
TEST_F(Lan10gOpen, AFunctionWithoutItsRegisterWindowFailsAndLeavesNothing) {
  for (const std::uint16_t device_id : {std::uint16_t{0x5100}, std::uint16_t{0x5200}}) {
    Fit(device_id, 1, [](sim::Lan10g& nic) {
      nic.memory_bar = false;
      nic.msix_bar = false;
    });
    EXPECT_EQ(TryOpen(0x80000000), HWL_ADAPTER_INITIALIZATION_FAILED);
    ExpectNothingHeld();
  }
}

// A record lists only the BARs a function decodes: with BAR 0 missing or
// left unassigned its first memory resource is a dorran's flash BAR or the
// MSI-X table's, far smaller than a register window, and never taken for
// one: the open fails as without any memory BAR, and maps nothing.
TEST_F(Lan10gOpen, AnotherBarIsNeverTakenForTheRegisterWindow) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    bool declared;  // BAR 0 is there but firmware left it unassigned
  };
  const Case cases[] = {
      {"dorran without BAR 0: its flash BAR comes first", 0x5100, false},
      {"velnik without BAR 0: its MSI-X BAR comes first", 0x5200, false},
      {"velnik with BAR 0 unassigned", 0x5200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(c.device_id, 1, [&c](sim::Lan10g& nic) {
      nic.memory_bar = c.declared;
      nic.flash_bytes = 0x10000;
    });
    if (c.declared) machine_.pci().ConfigWrite(Key(), 0x10, 0, 4);
    EXPECT_EQ(TryOpenKept(0), HWL_ADAPTER_INITIALIZATION_FAILED);
    EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings";
    Close();
    ExpectNothingHeld();
  }
}

// The open names its steps in its traces, in order; a function without a
// register window says why it fails.
TEST_F(Lan10gOpen, TheOpenTracesItsSteps) {
  HwlSetDebugMask(0x200 | 0x10000);
  const auto expect_in_order = [this](const std::vector<std::string>& texts) {
    std::size_t next = 0;
    for (const std::string& line : machine_.process.debugger_output) {
      if (next < texts.size() && line.find(texts[next]) != std::string::npos) ++next;
    }
    EXPECT_EQ(next, texts.size()) << "missing: " << (next < texts.size() ? texts[next] : "");
    machine_.process.debugger_output.clear();
  };
  Fit(0x5200, 1, [](sim::Lan10g& nic) { nic.flash_bytes = 0x10000; });
  ASSERT_EQ(TryOpen(0x40000000), HWL_SUCCESS);
  expect_in_order({"Entering _HwlLan10gInitializeAdapter\n", "Hardware physical address: 0x00000000'f",
                   "Hardware Port I/O address: 0x", "Flash Physical Address: 00000000'F", "Mapping the flash\n",
                   "Queue Counts: Tx = 128, Rx = 128\n"});
  Close();
  Fit(0x5200, 1, [](sim::Lan10g& nic) {
    nic.memory_bar = false;
    nic.msix_bar = false;
  });
  EXPECT_EQ(TryOpen(0), HWL_ADAPTER_INITIALIZATION_FAILED);
  expect_in_order({"Entering _HwlLan10gInitializeAdapter\n",
                   "Device could not get mapped memory address or access CSR via PCI I/O was forced\n"});
  HwlSetDebugMask(0);
  HwlResetTraceState();
}

// A virtual function's ID on a physical function keeps InitFlags bits 0-7
// and its reset answers at once.
TEST_F(Lan10gOpen, AVirtualFunctionIdAsAPhysicalFunctionKeepsTheLowFlags) {
  Fit(0x5300);
  ASSERT_EQ(TryOpen(0xC0000004), HWL_SUCCESS);
  EXPECT_EQ(adapter_->InitFlags, 0x4u);
  EXPECT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
}

}  // namespace
}  // namespace lan10g_test
