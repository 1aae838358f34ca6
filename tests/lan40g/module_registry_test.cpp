// The 40-gigabit module in registry slot 5: which functions its device test
// takes and the MAC type word each gets, its device names and the slots its
// filler stores.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "adapters/module5/lan40g_context.h"
#include "adapters/module5/lan40g_i.h"
#include "adapters/module5/lan40g_i_open.h"
#include "adapters/module5/lan40g_names.h"
#include "hwl_adapter_i.h"
#include "hwl_internal.h"
#include "shared/lan40g/lan40g_device_ids.h"
#include "support/lan40g_controller.h"
#include "support/operation_columns.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

using Lan40gRegistry = Lan40gControllerTest;

PCI_DEVICE ImageOf(std::uint16_t vendor, std::uint16_t device_id) {
  PCI_DEVICE image{};
  image.bytes[0] = static_cast<std::uint8_t>(vendor);
  image.bytes[1] = static_cast<std::uint8_t>(vendor >> 8);
  image.bytes[2] = static_cast<std::uint8_t>(device_id);
  image.bytes[3] = static_cast<std::uint8_t>(device_id >> 8);
  image.bytes[8] = 2;
  return image;
}

// Every PF ID of the table gets 0x50001 and every VF ID 0x50064; another
// device of the vendor (MAC type 4) and another vendor's PF are refused.
TEST_F(Lan40gRegistry, EveryTableIdGetsItsWordAndNothingElseIsClaimed) {
  for (const lan40g_device_id_entry& entry : lan40g_device_ids) {
    const PCI_DEVICE image = ImageOf(LAN40G_VENDOR_ID, entry.device_id);
    const std::uint32_t word = entry.mac_type == LAN40G_MAC_PF ? 0x50001u : 0x50064u;
    EXPECT_EQ(_HwlLan40gGetMacTypeFromIds(&image), word) << std::hex << entry.device_id;
    EXPECT_TRUE(_HwlLan40gIsAdapterSupported(&image)) << std::hex << entry.device_id;
  }
  for (const PCI_DEVICE& image : {ImageOf(LAN40G_VENDOR_ID, 0x59FF), ImageOf(LAN40G_VENDOR_ID, 0x5100),
                                  ImageOf(0x7A1D, lan40g_device_ids[0].device_id)}) {
    EXPECT_EQ(_HwlLan40gGetMacTypeFromIds(&image), 0u);
    EXPECT_FALSE(_HwlLan40gIsAdapterSupported(&image));
  }
  EXPECT_FALSE(_HwlLan40gIsAdapterSupported(nullptr));
}

// Six rows: a board row before its device's, the last the catch-all; each
// row is reachable and a PF ID the rows do not name finds the catch-all.
TEST_F(Lan40gRegistry, NameRowsAreReachableAndEndInTheCatchAll) {
  ASSERT_EQ(kHwlLan40gDeviceNameRows, 6u);
  const HwlDeviceNameEntry& last = kHwlLan40gDeviceNames[kHwlLan40gDeviceNameRows - 1];
  EXPECT_STREQ(last.Name, "Unknown Device");
  for (std::uint32_t row = 0; row + 1 < kHwlLan40gDeviceNameRows; ++row) {
    const HwlDeviceNameEntry& entry = kHwlLan40gDeviceNames[row];
    const auto any = [](std::uint16_t field) { return field == 0xFFFF ? std::uint16_t{0x0BAD} : field; };
    const HwlDeviceNameKey key{entry.VendorId, entry.DeviceId, any(entry.SubsystemVendorId), any(entry.SubsystemId), 1};
    std::uint32_t length = 0;
    EXPECT_EQ(HwlFindDeviceName(&key, &length, kHwlLan40gDeviceNames, kHwlLan40gDeviceNameRows), entry.Name)
        << "row " << row << " is hidden";
  }
  const HwlDeviceNameKey unnamed{LAN40G_VENDOR_ID, 0x590B, 0x0BAD, 0x0BAD, 1};
  std::uint32_t length = 0;
  EXPECT_STREQ(HwlFindDeviceName(&unnamed, &length, kHwlLan40gDeviceNames, kHwlLan40gDeviceNameRows),
               "Unknown Device");
}

// Whatever the InitFlags, the filler stores only slots of the list's
// column "5", its own address in the filler slot, the admin-queue slots
// with any flag and the MAC address only with bit 29.
// The filler stores 98 slots for any open, the admin queue's five with any
// flag, the shadow RAM's and the flash's with bits 29 and 30 (by the NVM's
// kind): together exactly the list's column, slot 102 never. The extension
// table gets the virtual-function operations in entries 0-17.
TEST_F(Lan40gRegistry, FilledSlotsAreTheListsColumns) {
  const std::set<std::uint32_t> listed = test::ListedSlots("5");
  EXPECT_EQ(listed.size(), 136u);
  auto adapter = std::make_unique<HwlAdapter>();
  std::set<std::uint32_t> module;
  struct Case {
    std::uint32_t flags;
    std::uint32_t nvm_type;
    std::size_t count;
  };
  for (const Case& row : {Case{0, 0, 98}, Case{0x80000000, 0, 103}, Case{0x60000000, 0, 133},
                          Case{0x60000000, 1, 131}, Case{0xE9000000, 0, 133}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.flags << " NVM type " << row.nvm_type);
    *adapter = HwlAdapter{};
    adapter->MacType = 0x50001;
    std::vector<void*> extensions(HWL_EXTENSION_COUNT, nullptr);
    adapter->ExtensionTable = extensions.data();
    Lan40gAdapterContext context{};
    context.NvmType = row.nvm_type;
    adapter->ModuleContext = &context;
    ASSERT_EQ(_HwlLan40gFillAdapterOperations(adapter.get(), row.flags), HWL_SUCCESS);
    adapter->ModuleContext = nullptr;
    adapter->ExtensionTable = nullptr;
    const std::set<std::uint32_t> stored = test::FilledSlots(adapter->Operations);
    EXPECT_EQ(stored.size(), row.count);
    EXPECT_EQ(stored.count(102), 0u);
    module.merge(std::set<std::uint32_t>(stored));
    const HwlAdapterOperations& ops = adapter->Operations;
    EXPECT_EQ(ops.FillOperations, &_HwlLan40gFillAdapterOperations);
    EXPECT_EQ(ops.SendAdminQueueCommand != nullptr, row.flags != 0);
    EXPECT_EQ(ops.ReadAdapterMacAddress != nullptr, (row.flags & 0x20000000) != 0);
    for (std::uint32_t entry = 0; entry < HWL_EXTENSION_COUNT; ++entry) {
      EXPECT_EQ(extensions[entry] != nullptr, entry < 18) << entry;
    }
  }
  EXPECT_EQ(test::SlotDifferences(module, listed), decltype(test::SlotDifferences(module, listed)){})
      << "(stored, listed only)";
}

// The shadow RAM's twelve slots come with bit 29; bit 30 brings the flash's
// eleven and, by the NVM's kind, the firmware's module slots (a valid NVM)
// or the serial lines' byte writes (a blank one); the flash part's name
// goes, since the part table does not name this family's parts.
TEST_F(Lan40gRegistry, NvmAndFlashFlagsAddTheirSlots) {
  auto adapter = std::make_unique<HwlAdapter>();
  const auto fill = [&](std::uint32_t flags, std::uint32_t nvm_type) {
    *adapter = HwlAdapter{};
    adapter->MacType = 0x50001;
    Lan40gAdapterContext context{};
    context.NvmType = nvm_type;
    adapter->ModuleContext = &context;
    adapter->Operations.GetFlashPartName = [](HwlAdapter*, char*, std::uint32_t*) { return HWL_SUCCESS; };
    EXPECT_EQ(_HwlLan40gFillAdapterOperations(adapter.get(), flags), HWL_SUCCESS);
    adapter->ModuleContext = nullptr;
    return adapter->Operations;
  };
  const std::size_t lan = test::FilledSlots(fill(kLanFlags, 0)).size() - 1;  // less the part name left in
  struct Case {
    std::uint32_t flags;
    std::uint32_t nvm_type;
    std::size_t added;
  };
  for (const Case& row : {Case{0xA0000000, 0, 12}, Case{0xC0000000, 0, 18}, Case{0xC0000000, 1, 16},
                          Case{0xE0000000, 0, 30}, Case{0xE0000000, 1, 28}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.flags << " NVM type " << row.nvm_type);
    const HwlAdapterOperations ops = fill(row.flags, row.nvm_type);
    const bool flash = (row.flags & 0x40000000) != 0;
    EXPECT_EQ(test::FilledSlots(ops).size() - (flash ? 0 : 1), lan + row.added);
    EXPECT_EQ(ops.GetFlashPartName == nullptr, flash);
    EXPECT_EQ(ops.ReadEepromBuffer != nullptr, (row.flags & 0x20000000) != 0);
    EXPECT_EQ(ops.ReadFlashModule != nullptr, flash && row.nvm_type == 0);
    EXPECT_EQ(ops.WriteFlash8 != nullptr, flash && row.nvm_type == 1);
    EXPECT_EQ(ops.WriteFlashImage != nullptr, flash);
  }
}

// The open reads the NVM's kind before the filler runs: a blank NVM's
// adapter gets the serial lines' slots, not the firmware's module slots, a
// valid one's the module slots, each with every slot of both flags.
TEST_F(Lan40gRegistry, TheOpenFillsTheFlashSlotsOfItsNvmsKind) {
  auto bare = std::make_unique<HwlAdapter>();
  bare->MacType = 0x50001;
  ASSERT_EQ(_HwlLan40gFillAdapterOperations(bare.get(), kLanFlags), HWL_SUCCESS);
  const std::size_t lan = test::FilledSlots(bare->Operations).size();
  for (const bool valid : {true, false}) {
    SCOPED_TRACE(valid ? "valid NVM" : "blank NVM");
    Fit([&](sim::Lan40g& nic) {
      nic.nvm_valid = valid;
      nic.Apply();
    });
    Open(0x60000000);
    EXPECT_EQ(HwlGetNvmType(adapter_), valid ? 0u : 1u);
    const HwlAdapterOperations& ops = adapter_->Operations;
    EXPECT_EQ(test::FilledSlots(ops).size(), lan + (valid ? 30 : 28));
    EXPECT_EQ(ops.ReadFlashModule != nullptr, valid);
    EXPECT_EQ(ops.UpdateFlashModule != nullptr, valid);
    EXPECT_EQ(ops.WriteFlash8 != nullptr, !valid);
    EXPECT_EQ(ops.GetFlashPartName, nullptr);
    Close();
    ExpectNothingHeld();
  }
}

// Through the registry: a PF opens with its word and module number 5 and
// is released with nothing left; a VF is claimed by the device test, then
// refused by the shared code's set-up, leaving nothing; an ID the table
// lacks is no module's.
TEST_F(Lan40gRegistry, ThePfOpensAndTheVfIsClaimedThenRefused) {
  Fit(kPhysicalFunction);
  Open();
  EXPECT_EQ(HwlGetMacType(adapter_), 0x50001u);
  EXPECT_EQ(adapter_->Operations.GetModuleNumber(adapter_), 5);
  Close();
  ExpectNothingHeld();

  Fit(0x5980);
  WatchTrace();
  EXPECT_EQ(TryOpen(), status::kAdapterInitializationFailed);
  EXPECT_TRUE(Traced(TakeTrace(), "Device not supported by SharedCode.\n"));
  ExpectNothingHeld();

  Fit(0x59FF);
  EXPECT_EQ(TryOpen(), status::kThisModuleDoesNotSupportThisDevice);
  ExpectNothingHeld();
}

}  // namespace
}  // namespace lan40g_test
