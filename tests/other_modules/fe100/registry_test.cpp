// The 100-megabit module in registry slot 1: which functions its device test
// takes, the MAC type word each gets, its device names and the operations its
// filler stores for each register road.
#include <cstdint>
#include <memory>
#include <set>

#include "adapters/module1/fe100_context.h"
#include "adapters/module1/fe100_i.h"
#include "adapters/module1/fe100_i_command.h"
#include "adapters/module1/fe100_i_devices.h"
#include "adapters/module1/fe100_i_registers.h"
#include "adapters/module1/fe100_module.h"
#include "adapters/module1/fe100_names.h"
#include "hwl_adapter_i.h"
#include "support/fe100_controller.h"
#include "support/module_registry.h"
#include "support/operation_columns.h"

namespace fe100_test {
namespace {

using Fe100Registry = test::Fe100ControllerTest;

using test::ConfigurationImage;

// Slot 1 holds the module's record; its device test takes every class row
// of the maker and nothing else, and its name table ends in the catch-all.
TEST_F(Fe100Registry, SlotOneTakesTheClassRowsOfTheMaker) {
  ASSERT_EQ(kHwlBuiltInModules[1], &kHwlFe100Module);
  EXPECT_EQ(kHwlFe100Module.signature, 0x185683FEu);
  EXPECT_EQ(kHwlFe100Module.name_rows, 254u);
  EXPECT_STREQ(kHwlFe100DeviceNames[253].Name, "Unknown Device");

  std::set<std::uint32_t> generations;
  std::set<std::uint16_t> ids;
  for (const Fe100DeviceClassEntry& row : kFe100DeviceClasses) {
    EXPECT_EQ(row.vendor_id, 0x7A1C);
    const PCI_DEVICE image = ConfigurationImage(0x7A1C, row.device_id);
    EXPECT_TRUE(_HwlFe100IsAdapterSupported(&image)) << std::hex << row.device_id;
    const PCI_DEVICE other = ConfigurationImage(0x7A1D, row.device_id);
    EXPECT_FALSE(_HwlFe100IsAdapterSupported(&other)) << std::hex << row.device_id;
    generations.insert(row.generation);
    ids.insert(row.device_id);
  }
  EXPECT_EQ(ids.size(), 41u);
  EXPECT_EQ(generations, (std::set<std::uint32_t>{0, 2, 3, 4, 5, 6, 7}));
  const PCI_DEVICE unknown = ConfigurationImage(0x7A1C, 0x1000);
  EXPECT_FALSE(_HwlFe100IsAdapterSupported(&unknown));
  EXPECT_FALSE(_HwlFe100IsAdapterSupported(nullptr));
  // Every device list names class rows.
  for (const std::uint16_t id :
       {kFe100Lists.mini_pci[0], kFe100Lists.mini_pci[1], kFe100Lists.mini_pci[2], kFe100Lists.listed_revision_device,
        kFe100Lists.listed_device, kFe100Lists.early_manageability_device}) {
    EXPECT_TRUE(_HwlFe100FindDeviceClass(id, nullptr)) << std::hex << id;
  }
}

// Generation 0 takes the revision into the MAC type word, which decides
// configuration byte 0; every later generation shares one word.
TEST_F(Fe100Registry, MacTypeFollowsGenerationAndRevision) {
  const struct {
    std::uint16_t device_id;
    std::uint8_t revision;
    std::uint32_t mac_type;
    std::uint8_t byte0;
  } kCases[] = {
      {0x0D02, 8, 0x10008, 24}, {0x0D02, 7, 0x10007, 22}, {0x0D02, 1, 0x10001, 22},
      {0x0D10, 1, 0x10011, 24}, {0x0D62, 9, 0x10011, 24},
  };
  auto adapter = std::make_unique<HwlAdapter>();
  auto context = std::make_unique<Fe100Context>();
  for (const auto& c : kCases) {
    *adapter = HwlAdapter{};
    *context = Fe100Context{};
    adapter->DeviceId = c.device_id;
    adapter->RevisionId = c.revision;
    adapter->ModuleContext = context.get();
    _HwlFe100SetAdapterMacType(adapter.get());
    EXPECT_EQ(adapter->MacType, c.mac_type) << std::hex << c.device_id << " rev " << int{c.revision};
    context->map[0] = 0xC0;  // bits 6-7 are kept
    _HwlFe100SetDefaultConfigurationByteMap(adapter.get());
    EXPECT_EQ(context->map[0], 0xC0 | c.byte0) << std::hex << c.device_id << " rev " << int{c.revision};
  }
}

// The filler stores exactly column 1 of the operation list, with the
// register slots' memory or port forms by InitFlags bit 1.
TEST_F(Fe100Registry, FilledSlotsAreTheListsColumns) {
  const std::set<std::uint32_t> filled = test::SlotsFilledForEveryInitFlags(
      _HwlFe100FillAdapterOperations, FE100_INIT_PORT_IO, [](const HwlAdapterOperations& ops, bool ports) {
        EXPECT_EQ(ops.ReadMacRegister8 == _HwlFe100ReadIoRegister8, ports);
        EXPECT_EQ(ops.WriteMacRegister32 == _HwlFe100WriteIoRegister32, ports);
      });
  const std::set<std::uint32_t> listed = test::ListedSlots("1");
  EXPECT_EQ(listed.size(), 77u);
  EXPECT_EQ(test::SlotDifferences(filled, listed), decltype(test::SlotDifferences(filled, listed)){})
      << "(stored, listed only)";
}

// Through the API: the module number, and the register road switched on an
// open adapter by the access-method slot (type 1: ports, any other: memory).
TEST_F(Fe100Registry, OpenAdapterAnswersModuleOneAndSwitchesRegisterRoads) {
  Fit();
  Open();
  EXPECT_EQ(HwlGetModuleNumber(adapter_), 1);
  EXPECT_EQ(adapter_->MacType, 0x10011u);
  EXPECT_EQ(adapter_->Operations.ReadMacRegister32, _HwlFe100ReadMacRegister32);
  ASSERT_EQ(HwlSetRegisterAccessMethod(adapter_, 1, 0), HWL_SUCCESS);
  EXPECT_EQ(adapter_->Operations.ReadMacRegister32, _HwlFe100ReadIoRegister32);
  ASSERT_EQ(HwlSetRegisterAccessMethod(adapter_, 1, 2), HWL_SUCCESS);
  EXPECT_EQ(adapter_->Operations.ReadMacRegister32, _HwlFe100ReadIoRegister32);
  ASSERT_EQ(HwlSetRegisterAccessMethod(adapter_, 0, 2), HWL_SUCCESS);
  EXPECT_EQ(adapter_->Operations.ReadMacRegister32, _HwlFe100ReadMacRegister32);
}

}  // namespace
}  // namespace fe100_test
