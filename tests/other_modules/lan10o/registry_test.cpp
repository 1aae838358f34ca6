// The lan10o module in registry slot 4: which functions its device test
// takes, its names, what its filler stores, what an open sets, a blank NVM,
// and the register roads.
#include <cstdint>
#include <memory>
#include <set>

#include "adapters/module4/lan10o_context.h"
#include "adapters/module4/lan10o_i.h"
#include "adapters/module4/lan10o_i_devices.h"
#include "adapters/module4/lan10o_i_registers.h"
#include "adapters/module4/lan10o_module.h"
#include "adapters/module4/lan10o_names.h"
#include "hwl_adapter_i.h"
#include "support/lan10o_controller.h"
#include "support/operation_columns.h"
#include "support/statuses.h"

namespace lan10o_test {
namespace {

using Lan10oRegistry = test::Lan10oControllerTest;

PCI_DEVICE Image(std::uint16_t vendor, std::uint16_t device_id) {
  PCI_DEVICE image{};
  image.bytes[0] = static_cast<std::uint8_t>(vendor);
  image.bytes[1] = static_cast<std::uint8_t>(vendor >> 8);
  image.bytes[2] = static_cast<std::uint8_t>(device_id);
  image.bytes[3] = static_cast<std::uint8_t>(device_id >> 8);
  return image;
}

// Slot 4 takes the vendor's two devices only, and its name table ends with
// one of them, so every device it claims has a name of the maker's.
TEST_F(Lan10oRegistry, SlotFourTakesTheTwoDevicesOnly) {
  ASSERT_EQ(kHwlBuiltInModules[4], &kHwlLan10oModule);
  EXPECT_EQ(kHwlLan10oModule.signature, 0x4EFEBBF2u);
  EXPECT_EQ(kHwlLan10oModule.name_rows, 6u);
  const struct {
    std::uint16_t vendor, device;
    bool taken;
  } kCases[] = {{0x3E5D, 0x1E10, true},  {0x3E5D, 0x1E11, true},  {0x3E5D, 0x1E12, false},
                {0x3E5D, 0x1E0F, false}, {0x7A1C, 0x1E10, false}, {0x3E5C, 0x1E11, false}};
  for (const auto& c : kCases) {
    const PCI_DEVICE image = Image(c.vendor, c.device);
    EXPECT_EQ(_HwlLan10oIsAdapterSupported(&image), c.taken) << std::hex << c.vendor << ":" << c.device;
    EXPECT_EQ(_HwlLan10oGetMacTypeFromIds({c.vendor, c.device, 0, 0, 0}), c.taken ? 0x40001u : 0u);
  }
  EXPECT_FALSE(_HwlLan10oIsAdapterSupported(nullptr));
  const HwlDeviceNameEntry& last = kHwlLan10oDeviceNames[kHwlLan10oDeviceNameRows - 1];
  EXPECT_EQ(last.VendorId, 0x3E5D);
  EXPECT_STRNE(last.Name, "Unknown Device");
  for (const std::uint16_t device : {sim::lan10o::kDualPort, sim::lan10o::kSinglePort}) {
    bool named = false;
    for (std::uint32_t row = 0; row < kHwlLan10oDeviceNameRows; ++row) {
      const HwlDeviceNameEntry& entry = kHwlLan10oDeviceNames[row];
      named |= entry.DeviceId == device && entry.SubsystemVendorId == 0xFFFF && entry.SubsystemId == 0xFFFF;
    }
    EXPECT_TRUE(named) << std::hex << device << " has a row for any board";
  }
}

// Every slot the filler stores is one of column 4's, whatever the InitFlags.
// Whatever the board and the InitFlags, the filler stores exactly the
// module's column of the operation list.
TEST_F(Lan10oRegistry, FilledSlotsAreTheListsColumn) {
  const std::set<std::uint32_t> listed = test::ListedSlots("4");
  EXPECT_EQ(listed.size(), 64u);
  auto adapter = std::make_unique<HwlAdapter>();
  for (const std::uint16_t device : sim::lan10o::kDevices) {
    for (const std::uint32_t flags : {0u, test::kLan10oOpen, test::kLan10oOpenPhy, LAN10O_INIT_FLASH, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << std::hex << device << " " << flags);
      *adapter = HwlAdapter{};
      adapter->DeviceId = device;
      adapter->MacType = LAN10O_MAC_TYPE;
      ASSERT_EQ(_HwlLan10oFillAdapterOperations(adapter.get(), flags), HWL_SUCCESS);
      const std::set<std::uint32_t> stored = test::FilledSlots(adapter->Operations);
      EXPECT_EQ(test::SlotDifferences(stored, listed), decltype(test::SlotDifferences(stored, listed)){})
          << "(stored, listed only)";
    }
  }
}

// The bodies the filler does not store answer their fixed values.
TEST_F(Lan10oRegistry, UnstoredBodiesAnswerTheirFixedValues) {
  auto adapter = std::make_unique<HwlAdapter>();
  EXPECT_EQ(_HwlLan10oGetMaximumPacketSize(adapter.get()), 2048u);
  EXPECT_EQ(_HwlLan10oGetMsixBarSize(adapter.get()), 0u);
  EXPECT_EQ(_HwlLan10oNotImplemented(adapter.get()), status::kNotImplemented);
  EXPECT_EQ(_HwlLan10oNotImplementedOnQueue(adapter.get(), 0), status::kNotImplemented);
  EXPECT_EQ(_HwlLan10oGetModuleNumber(adapter.get()), 4);
}

// An open: module 4, its MAC type, one queue each way, the default link
// settings and the largest packet; the identity fields come from the record.
TEST_F(Lan10oRegistry, OpenSetsTheAdaptersDefaults) {
  Fit();
  Open(0);
  Open(1);
  for (std::uint32_t f = 0; f < 2; ++f) {
    HwlAdapter* adapter = adapters_[f];
    EXPECT_EQ(HwlGetModuleNumber(adapter), 4);
    EXPECT_EQ(adapter->MacType, 0x40001u);
    EXPECT_EQ(adapter->MaxPacketSize, 2048u);
    EXPECT_EQ(adapter->MsixWindow, 0u);
    EXPECT_EQ(context(f)->function, f);
    EXPECT_EQ(context(f)->device_id, sim::lan10o::kDualPort);
    EXPECT_EQ(context(f)->vendor_id, 0x3E5D);
    EXPECT_EQ(context(f)->tx_queue_count, 1u);
    EXPECT_EQ(context(f)->rx_queue_count, 1u);
    EXPECT_EQ(adapter->InitFlags, test::kLan10oOpen);
    HwlLinkSettings settings{};
    ASSERT_EQ(HwlGetLinkSettings(adapter, &settings), HWL_SUCCESS);
    EXPECT_EQ(settings.Size, 28u);
    EXPECT_EQ(settings.AutoNegEnabled, 1);
    EXPECT_EQ(settings.AutoNegAdvertisedFlowControl, 0u);
    EXPECT_EQ(settings.ForcedSpeedDuplex, 0xFFFFu);
    EXPECT_EQ(settings.LoopbackMode, 0u);
    std::uint64_t physical = 0;
    EXPECT_EQ(HwlGetRegisterSetAddress(adapter, &physical), adapter->RegisterWindow);
    EXPECT_NE(physical, 0u);
  }
}

// A blank EEPROM (word 0 reads 0xFFFF) clears InitFlags bit 31: start and
// release touch no register, and a reset only clears the two enables.
TEST_F(Lan10oRegistry, BlankEepromLeavesTheHardwareAlone) {
  Fit({.functions = 1, .eeprom = {}});
  Open(0);
  EXPECT_EQ(adapter_->InitFlags, test::kLan10oOpen & ~0x80000000u);
  std::size_t from = LogSize();
  EXPECT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(Writes(from).empty());
  EXPECT_EQ(context()->qp, nullptr);
  from = LogSize();
  EXPECT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
  using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(IndirectWrites(from), (Pairs{{0x2000, 0}, {0x200C, 0}}));
  from = LogSize();
  EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
  adapter_ = nullptr;
  EXPECT_TRUE(Writes(from).empty());
}

// A device the module does not take fails its open and gives back its context.
TEST_F(Lan10oRegistry, FailedOpenGivesBackItsContext) {
  auto adapter = std::make_unique<HwlAdapter>();
  adapter->VendorId = 0x3E5D;
  adapter->DeviceId = 0x1E12;
  HwlAdapter* handle = adapter.get();
  HWL_DEVICE device{};
  EXPECT_EQ(_HwlLan10oInitializeAdapter(HWL_DEVICE_LOCATION{}, &device, &handle, test::kLan10oOpen),
            status::kAdapterInitializationFailed);
  EXPECT_EQ(adapter->ModuleContext, nullptr);
  EXPECT_EQ(adapter->Operations.StartAdapter, nullptr);
  EXPECT_EQ(_HwlLan10oInitializeAdapter(HWL_DEVICE_LOCATION{}, nullptr, &handle, 0), 1u);
  HwlAdapter* none = nullptr;
  EXPECT_EQ(_HwlLan10oInitializeAdapter(HWL_DEVICE_LOCATION{}, &device, &none, 0), status::kAdapterHandleIsInvalid);
}

// Direct access stays inside the 4 KiB window; indirect access goes through
// the function's window, but the MDIO register always through window 0.
TEST_F(Lan10oRegistry, RegistersStayInTheWindowAndTakeTheFunctionsIndirectWindow) {
  Fit();
  Open(0);
  Open(1);
  std::uint32_t value = 0;
  EXPECT_EQ(HwlWriteMacRegister32(adapter_, 0xFFC, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlReadMacRegister32(adapter_, 0xFFC, &value), HWL_SUCCESS);
  EXPECT_EQ(HwlWriteMacRegister32(adapter_, 0x30, 0x12345678), HWL_SUCCESS);
  EXPECT_EQ(HwlReadMacRegister32(adapter_, 0x30, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x12345678u);
  for (const std::uint32_t offset : {0xFFDu, 0xFFFu, 0x1000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(HwlReadMacRegister32(adapter_, offset, &value), status::kInvalidMacRegister) << std::hex << offset;
    EXPECT_EQ(HwlWriteMacRegister32(adapter_, offset, 0), status::kInvalidMacRegister) << std::hex << offset;
  }
  const struct {
    std::uint32_t f, reg, window;
  } kCases[] = {{0, 0x2004, 0}, {1, 0x2204, 1}, {1, 0x2084, 0}, {0, 0x2084, 0}};
  for (const auto& c : kCases) {
    const std::size_t from = LogSize();
    EXPECT_EQ(HwlWriteIndirectRegister(adapters_[c.f], c.reg, 0x5A5A0000 | c.reg), HWL_SUCCESS);
    using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(Writes(from), (Pairs{{0x50 + 8 * c.window, c.reg}, {0x54 + 8 * c.window, 0x5A5A0000 | c.reg}}))
        << std::hex << c.reg;
    value = 0;
    EXPECT_EQ(HwlReadIndirectRegister(adapters_[c.f], c.reg, &value), HWL_SUCCESS);
    EXPECT_EQ(value, 0x5A5A0000 | c.reg);
    EXPECT_EQ(model().ReadIndirect(c.reg), 0x5A5A0000 | c.reg);
  }
}

}  // namespace
}  // namespace lan10o_test
