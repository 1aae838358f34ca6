// The gigabit module in registry slot 0: which functions its device test
// takes and the MAC code each gets, its device names, the operations it
// stores for each code and register road, and its supported features.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_eeprom.h"
#include "adapters/module0/gbe1_eeprom_address.h"
#include "adapters/module0/gbe1_eeprom_checksum.h"
#include "adapters/module0/gbe1_eeprom_crc.h"
#include "adapters/module0/gbe1_eeprom_image.h"
#include "adapters/module0/gbe1_eeprom_otp.h"
#include "adapters/module0/gbe1_eeprom_words.h"
#include "adapters/module0/gbe1_flash_access.h"
#include "adapters/module0/gbe1_flash_chipset.h"
#include "adapters/module0/gbe1_flash_fennick.h"
#include "adapters/module0/gbe1_flash_fennick_image.h"
#include "adapters/module0/gbe1_flash_setup.h"
#include "adapters/module0/gbe1_i.h"
#include "adapters/module0/gbe1_i_buffers.h"
#include "adapters/module0/gbe1_i_bus.h"
#include "adapters/module0/gbe1_i_diagnostics.h"
#include "adapters/module0/gbe1_i_fifo.h"
#include "adapters/module0/gbe1_i_firmware.h"
#include "adapters/module0/gbe1_i_lifecycle.h"
#include "adapters/module0/gbe1_i_link.h"
#include "adapters/module0/gbe1_i_loopback.h"
#include "adapters/module0/gbe1_i_mac_code.h"
#include "adapters/module0/gbe1_i_open.h"
#include "adapters/module0/gbe1_i_offloads.h"
#include "adapters/module0/gbe1_i_paged_phy.h"
#include "adapters/module0/gbe1_i_phy_loopback.h"
#include "adapters/module0/gbe1_i_power.h"
#include "adapters/module0/gbe1_i_registers.h"
#include "adapters/module0/gbe1_i_rx_filters.h"
#include "adapters/module0/gbe1_i_statistics.h"
#include "adapters/module0/gbe1_i_time_sync.h"
#include "adapters/module0/gbe1_names.h"
#include "adapters/module0/gbe1_txrx_filters.h"
#include "adapters/module0/gbe1_txrx_frames.h"
#include "adapters/module0/gbe1_txrx_queues.h"
#include "adapters/module0/gbe1_virt.h"
#include "adapters/module0/gbe1_virt_ops.h"
#include "adapters/module0/gbe1_virt_table.h"
#include "hwl_adapter_i.h"
#include "hwl_defaults.h"
#include "hwl_flash_i.h"
#include "sim/devices/lan1g/lan1g_fennick_flash.h"
#include "support/gbe1_fixture.h"
#include "support/operation_columns.h"
#include "support/statuses.h"
#include "support/test_module.h"

namespace gbe1_test {
namespace {

using Gbe1Registry = Gbe1Test;

constexpr std::uint16_t kOtherVendor = 0x7A1D;

// A bare function (no model behind it) at bus 0x40 + n, for tests that look
// at configuration space only.
HWL_DEVICE_LOCATION AddFunction(sim::Machine& machine, std::uint32_t n, std::uint16_t vendor,
                                std::uint16_t device_id, std::uint32_t subsystem = 0x00017A1C) {
  sim::PciFunction& f = machine.pci().Add(0x40 + n, 0, 0, vendor, device_id);
  f.SetDword(0x08, 0x02000002);  // class 0x020000, revision 2
  f.SetDword(0x2C, subsystem);
  HWL_DEVICE_LOCATION location{};
  location.packed = 0x40 + n;
  return location;
}

// The first device ID of a shared-code MAC type.
std::uint16_t DeviceIdOfType(lan1g_mac_type type) {
  for (const lan1g_device_id_entry& entry : lan1g_device_ids) {
    if (entry.type == type) return entry.device_id;
  }
  return 0;
}

std::uint8_t CodeOf(std::uint16_t vendor, std::uint16_t device_id) {
  PCI_DEVICE ids{};
  ids.bytes[0] = static_cast<std::uint8_t>(vendor);
  ids.bytes[1] = static_cast<std::uint8_t>(vendor >> 8);
  ids.bytes[2] = static_cast<std::uint8_t>(device_id);
  ids.bytes[3] = static_cast<std::uint8_t>(device_id >> 8);
  return _HwlGbe1GetMacIdFromPci(&ids, nullptr);
}

// Every shared-code MAC type, by the first device ID of the type, and the
// two IDs the module looks up as others: the code it gets and whether slot
// 0 takes the function; type 0 and another vendor's function are refused.
TEST_F(Gbe1Registry, DeviceTestTakesEveryGigabitTypeWithItsCode) {
  const struct {
    int type;  // -1: the device ID below
    std::uint16_t device_id;
    std::uint16_t vendor;
    std::uint8_t code;
  } kCases[] = {
      {0, 0x1000, LAN1G_VENDOR_ID, 0},  {1, 0, LAN1G_VENDOR_ID, 1},   {2, 0, LAN1G_VENDOR_ID, 3},
      {3, 0, LAN1G_VENDOR_ID, 6},       {4, 0, LAN1G_VENDOR_ID, 7},   {5, 0, LAN1G_VENDOR_ID, 8},
      {6, 0, LAN1G_VENDOR_ID, 8},       {7, 0, LAN1G_VENDOR_ID, 8},   {8, 0, LAN1G_VENDOR_ID, 8},
      {9, 0, LAN1G_VENDOR_ID, 11},      {10, 0, LAN1G_VENDOR_ID, 11}, {11, 0, LAN1G_VENDOR_ID, 13},
      {12, 0, LAN1G_VENDOR_ID, 13},     {13, 0, LAN1G_VENDOR_ID, 20}, {14, 0, LAN1G_VENDOR_ID, 20},
      {15, 0, LAN1G_VENDOR_ID, 30},     {16, 0, LAN1G_VENDOR_ID, 31}, {17, 0, LAN1G_VENDOR_ID, 31},
      {18, 0, LAN1G_VENDOR_ID, 40},     {19, 0, LAN1G_VENDOR_ID, 50}, {20, 0, LAN1G_VENDOR_ID, 51},
      {21, 0, LAN1G_VENDOR_ID, 52},     {22, 0, LAN1G_VENDOR_ID, 53}, {23, 0, LAN1G_VENDOR_ID, 54},
      {24, 0, LAN1G_VENDOR_ID, 55},     {25, 0, LAN1G_VENDOR_ID, 60}, {26, 0, LAN1G_VENDOR_ID, 62},
      {27, 0, LAN1G_VENDOR_ID, 64},     {28, 0, LAN1G_VENDOR_ID, 65}, {29, 0, LAN1G_VENDOR_ID, 67},
      {30, 0, LAN1G_VENDOR_ID, 68},     {31, 0, LAN1G_VENDOR_ID, 69}, {32, 0, LAN1G_VENDOR_ID, 63},
      {33, 0, LAN1G_VENDOR_ID, 66},
      {-1, 0x10DE, LAN1G_VENDOR_ID, 20},  // looked up as 0x10D0
      {-1, 0x11AE, LAN1G_VENDOR_ID, 62},  // looked up as 0x11A0
      {-1, 0x1010, kOtherVendor, 0},      // a gigabit ID of another vendor
  };
  std::uint32_t n = 0;
  for (const auto& c : kCases) {
    const std::uint16_t device_id =
        c.type > 0 ? DeviceIdOfType(static_cast<lan1g_mac_type>(c.type)) : c.device_id;
    SCOPED_TRACE(::testing::Message() << "type " << c.type << ", device 0x" << std::hex << device_id);
    ASSERT_NE(device_id, 0);
    if (c.vendor == LAN1G_VENDOR_ID) {
      EXPECT_EQ(CodeOf(c.vendor, device_id), c.code);
    }
    const HWL_DEVICE_LOCATION location = AddFunction(machine_, n++, c.vendor, device_id);
    const bool supported = c.code != 0;
    EXPECT_EQ(HwlIsDeviceSupported(&location), supported);
    EXPECT_EQ(HwlGetModuleNumberForLocation(&location), supported ? 0 : -1);
    EXPECT_EQ(HwlFindValidModuleForDevice(&location), supported);
  }
  EXPECT_EQ(_HwlModuleGetValiditySignature(0), 0x0F747F32u);
  EXPECT_TRUE(_HwlModuleIsEnabled(0));
}

// A gigabit device that a later slot claims too still opens in slot 0; a
// function the gigabit module refuses goes on to the later slot.
TEST_F(Gbe1Registry, SlotZeroWinsOverALaterSlotThatClaimsTheSameDevice) {
  test::TestModule later(3, {0x1020, 0x1000});
  Fit(0x1020);
  const HWL_DEVICE_LOCATION refused = AddFunction(machine_, 0, LAN1G_VENDOR_ID, 0x1000);
  HWL_DEVICE_LOCATION gigabit{};
  gigabit.packed = bus_;
  EXPECT_EQ(HwlGetModuleNumberForLocation(&gigabit), 0);
  EXPECT_EQ(HwlGetModuleNumberForLocation(&refused), 3);
  Open();
  EXPECT_EQ(adapter_->MacType, 3u) << "module 0, code 3";
  EXPECT_EQ(later.initializations, 0);
}

// Only the four virtual-function IDs of the family count as such.
TEST_F(Gbe1Registry, FourDeviceIdsAreVirtualFunctions) {
  std::vector<std::uint16_t> found;
  for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
    if (_HwlGbe1IsVirtualFunctionDeviceId(static_cast<std::uint16_t>(id))) found.push_back(static_cast<std::uint16_t>(id));
  }
  EXPECT_EQ(found, (std::vector<std::uint16_t>{0x1200, 0x1201, 0x1210, 0x1211}));
  for (const std::uint16_t id : found) EXPECT_EQ(CodeOf(LAN1G_VENDOR_ID, id) % 3, 0) << "code 63 or 66";
}

// Every device ID the module accepts has a name of its own, and every row
// of the table can be found (no earlier row hides it); the maker's boards
// carry their board names.
TEST_F(Gbe1Registry, EveryDeviceHasANameAndEveryRowIsReachable) {
  const HwlDeviceNameEntry& last = kHwlGbe1DeviceNames[kHwlGbe1DeviceNameRows - 1];
  EXPECT_EQ(last.VendorId, 0xFFFF);
  EXPECT_EQ(last.DeviceId, 0xFFFF);
  EXPECT_STREQ(last.Name, "Unknown Device");

  std::vector<std::uint16_t> ids;
  for (const lan1g_device_id_entry& entry : lan1g_device_ids) ids.push_back(entry.device_id);
  for (const lan1g_remapped_id& pair : lan1g_remapped_ids) ids.push_back(pair.from);
  for (const std::uint16_t id : ids) {
    const HwlDeviceNameKey key{LAN1G_VENDOR_ID, id, 0x0BAD, 0x0BAD, 7};
    std::uint32_t length = 0;
    const char* name = HwlFindDeviceName(&key, &length, kHwlGbe1DeviceNames, kHwlGbe1DeviceNameRows);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(std::string(name), "Unknown Device") << std::hex << id;
    EXPECT_EQ(std::string(name).rfind("Arvane(R) ", 0), 0u) << name;
    EXPECT_EQ(length, std::strlen(name));
  }
  for (std::uint32_t row = 0; row + 1 < kHwlGbe1DeviceNameRows; ++row) {
    const HwlDeviceNameEntry& entry = kHwlGbe1DeviceNames[row];
    EXPECT_EQ(entry.VendorId, LAN1G_VENDOR_ID) << row;
    EXPECT_NE(CodeOf(entry.VendorId, entry.DeviceId), 0) << row << ": a device the module refuses";
    const auto any = [](std::uint16_t field) { return field == 0xFFFF ? std::uint16_t{0x0BAD} : field; };
    const HwlDeviceNameKey key{entry.VendorId, entry.DeviceId, any(entry.SubsystemVendorId), any(entry.SubsystemId),
                               static_cast<std::uint8_t>(entry.RevisionId == 0xFF ? 7 : entry.RevisionId)};
    std::uint32_t length = 0;
    EXPECT_EQ(HwlFindDeviceName(&key, &length, kHwlGbe1DeviceNames, kHwlGbe1DeviceNameRows), entry.Name)
        << "row " << row << " is hidden";
  }
}

// Through the library's naming of a function: slot 0 names its devices
// from its table (a board of the maker by its subsystem), a function no
// module claims gets the generic table's catch-all, and the module's own
// lookup refuses a device it does not support.
TEST_F(Gbe1Registry, FunctionsAreNamedThroughTheModule) {
  const struct {
    std::uint16_t vendor;
    std::uint16_t device_id;
    std::uint32_t subsystem;
    std::string name;
  } kCases[] = {
      {LAN1G_VENDOR_ID, 0x1020, 0x00027A1C, "Arvane(R) Plimsby Gigabit Server Adapter"},
      {LAN1G_VENDOR_ID, 0x1020, 0x00097A1C, "Arvane(R) Plimsby Gigabit Network Connection"},
      {LAN1G_VENDOR_ID, 0x10DE, 0x00097A1C, "Arvane(R) Dunvick Gigabit Network Connection"},
      {LAN1G_VENDOR_ID, 0x1210, 0x00017A1C, "Arvane(R) Tamsin Gigabit Virtual Function"},
      {LAN1G_VENDOR_ID, 0x1000, 0x00017A1C, "Unknown Device"},
      {kOtherVendor, 0x1020, 0x00027A1C, "Unknown Device"},
  };
  std::uint32_t n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const HWL_DEVICE_LOCATION location = AddFunction(machine_, n++, c.vendor, c.device_id, c.subsystem);
    char buffer[96] = "#";
    std::uint32_t length = sizeof(buffer);
    EXPECT_EQ(HwlGetDeviceNameForLocation(&location, buffer, &length), HWL_SUCCESS);
    EXPECT_EQ(std::string(buffer), c.name);
    EXPECT_EQ(length, c.name.size());
    if (c.name == "Unknown Device") {
      length = sizeof(buffer);
      EXPECT_EQ(_HwlModuleGetDeviceName(&location, buffer, &length, 0), status::kThisModuleDoesNotSupportThisDevice);
    }
  }
}

// ---- the operation table --------------------------------------------------------------------------

using Slots = std::array<std::uintptr_t, HWL_OPERATION_COUNT>;

Slots SlotsOf(const HwlAdapterOperations& operations) {
  Slots slots{};
  std::memcpy(slots.data(), &operations, sizeof(operations));
  return slots;
}

// When a row of the table is stored.
// kVersionText: every code but 69 (and 68 without a flash, which a record
// that cannot read its registers is not taken to be).
enum class When {
  kAlways, kSizeWord, kNoSizeWord, kMemory, kPortIo, kCsrWindow, kJumbo, kBelow64, kFrom64,
  kSplitBuffer, kCode62, kCodes64To67, kCodes68Up, kCodes60Up, kFrom65, kNvmImageVersion,
  kMphy, kNoMphy, kK1, kMacControl, kEee, kEeeFields, kEeeAdvertisement, kVersionText, kFrom68,
  kChipset, kCode40, kSerialErase, kSorrelErase, kParallelFlash, kCode31, kNoFlashSlots,
  kManageability, kShadowRamLoad, kVirtualization, kFrom52,
  kFrom20, kClock, kClockBelow64, kClockFrom64, kClockBelow68, kClockFrom68, kFilterCount
};

struct Row {
  HwlOperationSlot slot;
  std::uintptr_t operation;  // 0: stored empty
  When when = When::kAlways;
};

// What the filler stores so far, in slot order.
const Row kRows[] = {
    {HWL_SLOT_InitializeAdapter, Address(HwlGbe1InitializeAdapter)},
    {HWL_SLOT_ReleaseAdapter, Address(HwlGbe1ReleaseAdapter)},
    {HWL_SLOT_StartAdapter, Address(HwlGbe1StartAdapter)},
    {HWL_SLOT_StopAdapter, Address(HwlGbe1StopAdapter)},
    {HWL_SLOT_ResetAdapter, Address(HwlGbe1ResetAdapter)},
    {HWL_SLOT_ResetPhy, Address(HwlGbe1ResetPhy)},
    {HWL_SLOT_SetRegisterAccessMethod, Address(HwlGbe1SetRegisterAccessMethod)},
    {HWL_SLOT_GetRegisterSetAddress, Address(HwlGbe1GetRegisterSetAddress)},
    {HWL_SLOT_ReadMacRegister32, Address(HwlGbe1ReadMacRegister32), When::kMemory},
    {HWL_SLOT_ReadMacRegister32, Address(_HwlGbe1ReadMacRegisterIo), When::kPortIo},
    {HWL_SLOT_ReadMacRegister32, Address(_HwlReadCsrThroughPciIo), When::kCsrWindow},
    {HWL_SLOT_ReadMacRegister16, 0},
    {HWL_SLOT_ReadMacRegister8, 0},
    {HWL_SLOT_WriteMacRegister32, Address(HwlGbe1WriteMacRegister32), When::kMemory},
    {HWL_SLOT_WriteMacRegister32, Address(_HwlGbe1WriteMacRegisterIo), When::kPortIo},
    {HWL_SLOT_WriteMacRegister32, Address(_HwlWriteCsrThroughPciIo), When::kCsrWindow},
    {HWL_SLOT_WriteMacRegister16, 0},
    {HWL_SLOT_WriteMacRegister8, 0},
    {HWL_SLOT_GetIoBaseAddress, Address(HwlGbe1GetIoBaseAddress)},
    {HWL_SLOT_GetPhyAddress, Address(HwlGbe1GetPhyAddress)},
    {HWL_SLOT_GetPhyId, Address(HwlGbe1GetPhyId)},
    {HWL_SLOT_ReadPhyRegister16, Address(HwlGbe1ReadPhyRegister16)},
    {HWL_SLOT_WritePhyRegister16, Address(HwlGbe1WritePhyRegister16)},
    {HWL_SLOT_MaskPhyRegisterValue, Address(HwlGbe1MaskPhyRegisterValue)},
    {HWL_SLOT_ReadSfpEepromByte, Address(HwlGbe1ReadSfpEepromByte)},
    {HWL_SLOT_WriteSfpEepromByte, Address(HwlGbe1WriteSfpEepromByte)},
    {HWL_SLOT_AllocateTransmitResources, Address(_HwlGbe1AllocateTransmitQueues)},
    {HWL_SLOT_AllocateReceiveResources, Address(_HwlGbe1AllocateReceiveQueueZero)},
    {HWL_SLOT_FreeTransmitResources, Address(HwlGbe1FreeTransmitResources)},
    {HWL_SLOT_FreeReceiveResources, Address(HwlGbe1FreeReceiveResources)},
    {HWL_SLOT_FreeReceiveResourcesPerQueue, Address(HwlGbe1FreeReceiveResourcesPerQueue)},
    {HWL_SLOT_DisableReceiveQueue, Address(HwlGbe1DisableReceiveQueue)},
    {HWL_SLOT_SetTransmitUnit, Address(HwlGbe1SetTransmitUnit)},
    {HWL_SLOT_SetReceiveUnit, Address(HwlGbe1SetReceiveUnit)},
    {HWL_SLOT_SetInterrupts, Address(HwlGbe1SetInterrupts)},
    {HWL_SLOT_TransmitData, Address(HwlGbe1TransmitData)},
    {HWL_SLOT_TransmitDataAndWait, Address(HwlGbe1TransmitDataAndWait)},
    {HWL_SLOT_TransmitDataAndDescriptorAndWaitOnQueue, Address(HwlGbe1TransmitDataAndDescriptorAndWait)},
    {HWL_SLOT_TransmitDescriptor, Address(HwlGbe1TransmitDescriptor)},
    {HWL_SLOT_ReceiveData, Address(HwlGbe1ReceiveData)},
    {HWL_SLOT_ReceiveDataAndDescriptor, Address(HwlGbe1ReceiveDataAndDescriptor)},
    {HWL_SLOT_GetTransmitResourceCount, Address(_HwlGenericGetTransmitResourceCount)},
    {HWL_SLOT_GetReceiveResourceCount, Address(HwlGbe1GetReceiveResourceCount)},
    {HWL_SLOT_TransmitDataAndDescriptor, Address(HwlGbe1TransmitDataAndDescriptorOnQueue)},
    {HWL_SLOT_SetRxDescriptorType, Address(HwlGbe1SetRxDescriptorType)},
    {HWL_SLOT_SetTxDescriptorType, Address(HwlGbe1SetTxDescriptorType)},
    {HWL_SLOT_GetRxDescriptorType, Address(HwlGbe1GetRxDescriptorType)},
    {HWL_SLOT_GetTxDescriptorType, Address(HwlGbe1GetTxDescriptorType)},
    {HWL_SLOT_SetResourceCalculationMethod, Address(HwlGbe1SetResourceCalculationMethod)},
    {HWL_SLOT_GetSupportedResourceCalculationMethods, Address(HwlGbe1GetSupportedResourceCalculationMethods)},
    {HWL_SLOT_ResetLink, Address(HwlGbe1ResetLink)},
    {HWL_SLOT_GetLinkState, Address(HwlGbe1GetLinkState)},
    {HWL_SLOT_GetLinkSettings, Address(HwlGbe1GetLinkSettings)},
    {HWL_SLOT_GetFlowControlPauseTime, Address(HwlGbe1GetFlowControlPauseTime)},
    {HWL_SLOT_SetFlowControlPauseTime, Address(HwlGbe1SetFlowControlPauseTime)},
    {HWL_SLOT_GetSupportedSpeedDuplex, Address(HwlGbe1GetSupportedSpeedDuplex)},
    {HWL_SLOT_HasLinkStateChanged, Address(HwlGbe1HasLinkStateChanged)},
    {HWL_SLOT_ReadAdapterMacAddress, Address(HwlGbe1ReadAdapterMacAddress)},
    {HWL_SLOT_GetEepromSize, Address(HwlGbe1GetEepromSize)},
    {HWL_SLOT_CalculateEepromSizeWord, Address(HwlGbe1CalculateEepromSizeWord), When::kSizeWord},
    {HWL_SLOT_CalculateEepromSizeWord, Address(_HwlGbe1NoCalculateEepromSizeWord), When::kNoSizeWord},
    {HWL_SLOT_UpdateEepromSizeWord, Address(HwlGbe1UpdateEepromSizeWord), When::kSizeWord},
    {HWL_SLOT_UpdateEepromSizeWord, Address(_HwlGbe1NoUpdateEepromSizeWord), When::kNoSizeWord},
    {HWL_SLOT_VerifyEepromSizeWord, Address(HwlGbe1VerifyEepromSizeWord), When::kSizeWord},
    {HWL_SLOT_VerifyEepromSizeWord, Address(_HwlGbe1NoVerifyEepromSizeWord), When::kNoSizeWord},
    {HWL_SLOT_IsEepromPresent, Address(HwlGbe1IsEepromPresent)},
    {HWL_SLOT_ReadEeprom16, Address(HwlGbe1ReadEeprom16)},
    {HWL_SLOT_WriteEeprom16, Address(HwlGbe1WriteEeprom16)},
    {HWL_SLOT_UpdateEepromChecksum, Address(HwlGbe1UpdateEepromChecksum)},
    {HWL_SLOT_ValidateEepromChecksum, Address(HwlGbe1ValidateEepromChecksum)},
    {HWL_SLOT_CalculateEepromChecksum, Address(HwlGbe1CalculateEepromChecksum)},
    {HWL_SLOT_EvaluateManageabilityCrcs, Address(HwlGbe1EvaluateManageabilityCrcs)},
    {HWL_SLOT_GetManageabilityCrcType, Address(HwlGbe1GetManageabilityCrcType)},
    {HWL_SLOT_WriteEepromImage, Address(HwlGbe1WriteEepromImage), When::kBelow64},
    {HWL_SLOT_WriteEepromImage, Address(_HwlTrevantWriteEepromImage), When::kFrom64},
    {HWL_SLOT_WriteEepromImageKeepConfig, Address(HwlGbe1WriteEepromImageKeepConfig)},
    {HWL_SLOT_WriteEepromImageToBuffer, Address(_HwlGbe1CopyEepromImageToBuffer), When::kBelow64},
    {HWL_SLOT_WriteEepromImageToBuffer, Address(HwlGbe1WriteEepromImageToBuffer), When::kFrom64},
    {HWL_SLOT_ManuallyDetectEeprom, Address(HwlGbe1ManuallyDetectEeprom)},
    {HWL_SLOT_EraseEeprom, Address(HwlGbe1EraseEeprom), When::kSizeWord},
    {HWL_SLOT_ReadEepromMacAddress, Address(HwlGbe1ReadEepromMacAddress), When::kBelow64},
    {HWL_SLOT_ReadEepromMacAddress, Address(_HwlTrevantReadEepromMacAddress), When::kFrom64},
    {HWL_SLOT_WriteMacAddressToEeprom, Address(HwlGbe1WriteMacAddressToEeprom), When::kBelow64},
    {HWL_SLOT_WriteMacAddressToEeprom, Address(_HwlTrevantWriteMacAddressToEeprom), When::kFrom64},
    {HWL_SLOT_GetEepromVersionString, Address(HwlGbe1GetEepromVersionString), When::kVersionText},
    {HWL_SLOT_GetInvmVersionString, Address(HwlGbe1GetInvmVersionString), When::kFrom68},
    {HWL_SLOT_GetStatistics, Address(HwlGbe1GetStatistics)},
    {HWL_SLOT_ResetStatistics, Address(HwlGbe1ResetStatistics)},
    {HWL_SLOT_UpdateTotalPacketCounts, Address(HwlGbe1UpdateTotalPacketCounts)},
    {HWL_SLOT_GetCrcErrorCount, Address(HwlGbe1GetCrcErrorCount)},
    {HWL_SLOT_GetLanFunction, Address(HwlGbe1GetLanFunction)},
    {HWL_SLOT_GetMediaType, Address(HwlGbe1GetMediaType)},
    {HWL_SLOT_GetSfpModuleType, Address(HwlGbe1GetSfpModuleType)},
    {HWL_SLOT_GetRxQueueInfo, Address(HwlGbe1GetRxQueueInfo)},
    {HWL_SLOT_GetRxQueueInfoOnQueue, Address(HwlGbe1GetRxQueueInfoOnQueue)},
    {HWL_SLOT_GetTxQueueInfo, Address(HwlGbe1GetTxQueueInfo)},
    {HWL_SLOT_GetTxQueueInfoOnQueue, Address(HwlGbe1GetTxQueueInfoOnQueue)},
    {HWL_SLOT_GetTxQueueCurrentBuffer, Address(HwlGbe1GetTxQueueCurrentBuffer)},
    {HWL_SLOT_GetRxQueueCurrentBuffer, Address(HwlGbe1GetRxQueueCurrentBuffer)},
    {HWL_SLOT_RecycleRxQueueDescriptor, Address(HwlGbe1RecycleRxQueueDescriptor)},
    {HWL_SLOT_SetCurrentTxQueue, Address(HwlGbe1SetCurrentTxQueue)},
    {HWL_SLOT_SetCurrentRxQueue, Address(HwlGbe1SetCurrentRxQueue)},
    {HWL_SLOT_GetCurrentTxQueue, Address(HwlGbe1GetCurrentTxQueue)},
    {HWL_SLOT_GetCurrentRxQueue, Address(HwlGbe1GetCurrentRxQueue)},
    {HWL_SLOT_GetTxQueueCount, Address(HwlGbe1GetTxQueueCount)},
    {HWL_SLOT_GetRxQueueCount, Address(HwlGbe1GetRxQueueCount)},
    {HWL_SLOT_IsQueueEnabled, Address(HwlGbe1IsQueueEnabled)},
    {HWL_SLOT_GetTxDescriptorCount, Address(HwlGbe1GetTxDescriptorCount)},
    {HWL_SLOT_GetRxDescriptorCount, Address(HwlGbe1GetRxDescriptorCount)},
    {HWL_SLOT_LoadPackets, Address(HwlGbe1LoadPackets)},
    {HWL_SLOT_TransmitLoadedPackets, Address(HwlGbe1TransmitLoadedPackets)},
    {HWL_SLOT_FillOperations, Address(_HwlGbe1FillAdapterOperations)},
    {HWL_SLOT_SetPhyAddress, Address(HwlGbe1SetPhyAddress)},
    {HWL_SLOT_GetPacketBufferSize, Address(_HwlGbe1GetPacketBufferSize), When::kSplitBuffer},
    {HWL_SLOT_GetPacketBufferSize, Address(_HwlCalbrinGetPacketBufferSize), When::kCode62},
    {HWL_SLOT_GetPacketBufferSize, Address(_HwlTrevantGetPacketBufferSize), When::kCodes64To67},
    {HWL_SLOT_GetPacketBufferSize, Address(_HwlFennickGetPacketBufferSize), When::kCodes68Up},
    {HWL_SLOT_GetMaxPacketSize, Address(HwlGbe1GetMaxPacketSize)},
    {HWL_SLOT_ReadPacketBuffer32, Address(_HwlGbe1ReadPacketBuffer32), When::kSplitBuffer},
    {HWL_SLOT_ReadPacketBuffer32, Address(_HwlCalbrinReadPacketBuffer32), When::kCode62},
    {HWL_SLOT_ReadPacketBuffer32, Address(_HwlTrevantReadPacketBuffer32), When::kCodes64To67},
    {HWL_SLOT_ReadPacketBuffer32, Address(_HwlFennickReadPacketBuffer32), When::kCodes68Up},
    {HWL_SLOT_WritePacketBuffer32, Address(_HwlGbe1WritePacketBuffer32), When::kSplitBuffer},
    {HWL_SLOT_WritePacketBuffer32, Address(_HwlCalbrinWritePacketBuffer32), When::kCode62},
    {HWL_SLOT_WritePacketBuffer32, Address(_HwlTrevantWritePacketBuffer32), When::kCodes64To67},
    {HWL_SLOT_WritePacketBuffer32, Address(_HwlFennickWritePacketBuffer32), When::kCodes68Up},
    {HWL_SLOT_ReadPacketBufferRegion32, Address(_HwlTrevantReadPacketBufferRegion32), When::kCodes64To67},
    {HWL_SLOT_ReadPacketBufferRegion32, Address(_HwlFennickReadPacketBufferRegion32), When::kCodes68Up},
    {HWL_SLOT_GetPacketBufferRange, Address(_HwlGbe1GetPacketBufferRange), When::kSplitBuffer},
    {HWL_SLOT_GetPacketBufferRange, Address(_HwlCalbrinGetPacketBufferRange), When::kCode62},
    {HWL_SLOT_GetPacketBufferRange, Address(_HwlTrevantGetPacketBufferRange), When::kCodes64To67},
    {HWL_SLOT_GetPacketBufferRange, Address(_HwlFennickGetPacketBufferRange), When::kCodes68Up},
    {HWL_SLOT_UpdateSupportedFeatures, Address(HwlGbe1UpdateSupportedFeatures)},
    {HWL_SLOT_SetReceiveAddress, Address(HwlGbe1SetReceiveAddress)},
    {HWL_SLOT_GetReceiveAddress, Address(HwlGbe1GetReceiveAddress)},
    {HWL_SLOT_SetEnabledFeatures, Address(HwlGbe1SetEnabledFeatures)},
    {HWL_SLOT_GetVlanFilter, Address(HwlGbe1GetVlanFilter)},
    {HWL_SLOT_SetVlanFiltering, Address(HwlGbe1SetVlanFiltering)},
    {HWL_SLOT_SetVirtualizationMode, Address(HwlGbe1SetVirtualizationMode), When::kVirtualization},
    {HWL_SLOT_SetDcbMode, Address(HwlGbe1SetDcbMode), When::kCode62},
    {HWL_SLOT_GetPcieConfigValue, Address(HwlGbe1GetPcieConfigValue), When::kCode62},
    {HWL_SLOT_GetNumOfSupportedVfs, Address(_HwlGbe1GetNumOfSupportedVfs), When::kCode62},
    {HWL_SLOT_EnableVirtualDevices, Address(_HwlGbe1EnableVirtualDevices), When::kCode62},
    {HWL_SLOT_GetVirtualDeviceLocations, Address(HwlGbe1GetVirtualDeviceLocations), When::kCode62},
    {HWL_SLOT_GetReceiveAddressCount, Address(HwlGbe1GetReceiveAddressCount)},
    {HWL_SLOT_SetStoreBadPackets, Address(HwlGbe1SetStoreBadPackets)},
    {HWL_SLOT_GetQueueLayout, Address(HwlGbe1GetQueueLayout), When::kFrom52},
    {HWL_SLOT_SetPromiscuousModes, Address(HwlGbe1SetPromiscuousModes)},
    {HWL_SLOT_SetPhyLoopback, Address(HwlGbe1SetPhyLoopback)},
    {HWL_SLOT_SendMailboxMessage, Address(HwlGbe1SendMailboxMessage)},
    {HWL_SLOT_ReceiveMailboxMessage, Address(HwlGbe1ReceiveMailboxMessage)},
    {HWL_SLOT_GetModuleNumber, Address(HwlGbe1GetModuleNumber)},
    {HWL_SLOT_GetSecondaryBufferSize, Address(HwlGbe1GetSecondaryBufferSize), When::kCodes60Up},
    {HWL_SLOT_GetSecondaryBufferRange, Address(HwlGbe1GetSecondaryBufferRange), When::kCodes60Up},
    {HWL_SLOT_ReadSecondaryBuffer32, Address(HwlGbe1ReadSecondaryBuffer32), When::kCodes60Up},
    {HWL_SLOT_GetTransmitDescriptorCountOnQueue, Address(HwlGbe1GetTransmitDescriptorCountOnQueue)},
    {HWL_SLOT_IsCsrAccessThroughPciIoAllowed, Address(HwlGbe1IsCsrAccessThroughPciIoAllowed), When::kCsrWindow},
    {HWL_SLOT_SetJumboFrameWorkaround, Address(HwlGbe1SetJumboFrameWorkaround), When::kJumbo},
    {HWL_SLOT_SetLed, Address(HwlGbe1SetLed)},
    {HWL_SLOT_ReadPbaString, Address(HwlGbe1ReadPbaString)},
    {HWL_SLOT_GetMsiInfo, Address(_HwlGenericGetMsiInfo), When::kFrom20},
    {HWL_SLOT_GetMsixInfo, Address(_HwlGenericGetMsixInfo), When::kManageability},
    {HWL_SLOT_GetHardwareInfoRecord, Address(HwlGbe1GetHardwareInfoRecord)},
    {HWL_SLOT_GetMsixVectorMask, Address(HwlGbe1GetVmdqPoolMask)},
    {HWL_SLOT_BlinkLed, Address(HwlGbe1BlinkLed)},
    {HWL_SLOT_BlinkLedHardware, Address(HwlGbe1BlinkLedHardware), When::kFrom65},
    {HWL_SLOT_CheckOverheating, Address(HwlGbe1CheckOverheating), When::kFrom65},
    {HWL_SLOT_GetThermalSensorState, Address(HwlGbe1GetThermalSensorState), When::kFrom65},
    {HWL_SLOT_ReadThermalData, Address(_HwlTamsinReadThermalData), When::kFrom65},
    {HWL_SLOT_GetFirmwareVersion, Address(_HwlGbe1GetNvmImageVersion), When::kNvmImageVersion},
    {HWL_SLOT_ReadMsixBar32, Address(HwlGbe1ReadMsixBar32)},
    {HWL_SLOT_WriteMsixBar32, Address(HwlGbe1WriteMsixBar32)},
    {HWL_SLOT_GetMsixBarSize, Address(HwlGbe1GetMsixBarSize)},
    {HWL_SLOT_ReadPhyRegister16Ex, Address(HwlGbe1ReadPhyRegister16Ex)},
    {HWL_SLOT_WritePhyRegister16Ex, Address(HwlGbe1WritePhyRegister16Ex)},
    {HWL_SLOT_ReadMphyRegister, Address(HwlGbe1ReadMphyRegister), When::kMphy},
    {HWL_SLOT_WriteMphyRegister, Address(HwlGbe1WriteMphyRegister), When::kMphy},
    {HWL_SLOT_SetMphyGbeMode, Address(HwlGbe1SetMphyGbeMode), When::kMphy},
    {HWL_SLOT_SetMphyGbeModeB, Address(HwlGbe1SetMphyGbeModeB), When::kMphy},
    {HWL_SLOT_SetMphyGbeModeC, Address(HwlGbe1SetMphyGbeModeC), When::kMphy},
    {HWL_SLOT_ReadMphyRegister, 0, When::kNoMphy},
    {HWL_SLOT_WriteMphyRegister, 0, When::kNoMphy},
    {HWL_SLOT_SetMphyGbeMode, 0, When::kNoMphy},
    {HWL_SLOT_SetMphyGbeModeB, 0, When::kNoMphy},
    {HWL_SLOT_SetMphyGbeModeC, 0, When::kNoMphy},
    {HWL_SLOT_GetPhysicalLayer, Address(HwlGbe1GetPhysicalLayer)},
    {HWL_SLOT_SetPhysicalLayer, Address(HwlGbe1SetPhysicalLayer)},
    {HWL_SLOT_GetSupportedPhysicalLayers, Address(HwlGbe1GetSupportedPhysicalLayers)},
    {HWL_SLOT_SetK1, Address(HwlGbe1SetK1), When::kK1},
    {HWL_SLOT_SetMacControlBit, Address(HwlGbe1SetMacControlBit), When::kMacControl},
    {HWL_SLOT_SetEee, Address(HwlGbe1SetEee), When::kEee},
    {HWL_SLOT_SetEeeSetting, Address(HwlGbe1SetEeeSetting), When::kEeeFields},
    {HWL_SLOT_GetEeeSetting, Address(HwlGbe1GetEeeSetting), When::kEeeFields},
    {HWL_SLOT_SetEeeDefaults, Address(HwlGbe1SetEeeDefaults), When::kEeeFields},
    {HWL_SLOT_SetEeeSetting, 0, When::kMphy},  // code 67 has the advertisement instead
    {HWL_SLOT_GetEeeSetting, 0, When::kMphy},
    {HWL_SLOT_SetEeeDefaults, 0, When::kMphy},
    {HWL_SLOT_GetEeeAdvertisement, Address(HwlGbe1GetEeeAdvertisement), When::kEeeAdvertisement},
    {HWL_SLOT_GetEeeAdvertisement, 0, When::kEeeFields},
    // Flash, in the filler's order: later rows replace earlier ones.
    {HWL_SLOT_GetFlashAddress, Address(HwlGbe1GetFlashAddress)},
    {HWL_SLOT_GetFlashSize, Address(HwlGbe1GetFlashSize), When::kVersionText},
    {HWL_SLOT_GetFlashId, Address(HwlGbe1GetFlashId), When::kVersionText},
    {HWL_SLOT_GetFlashInfo, Address(HwlGbe1GetFlashInfo), When::kVersionText},
    {HWL_SLOT_GetFlashPartName, 0},
    {HWL_SLOT_GetNvmType, Address(_HwlGbe1GetNvmType), When::kFrom68},
    {HWL_SLOT_ReadFlash32, Address(_HwlGenericReadFlash32)},
    {HWL_SLOT_ReadFlash16, Address(_HwlGenericReadFlash16)},
    {HWL_SLOT_ReadFlash8, Address(_HwlGenericReadFlash8)},
    {HWL_SLOT_WriteFlash32, Address(_HwlGenericWriteFlash32)},
    {HWL_SLOT_WriteFlash16, Address(_HwlGenericWriteFlash16)},
    {HWL_SLOT_WriteFlash8, Address(_HwlGenericWriteFlash8)},
    {HWL_SLOT_EnableFlashWrites, Address(_HwlGbe1EnableFlashWrites)},
    {HWL_SLOT_DisableFlashWrites, Address(_HwlGbe1DisableFlashWrites)},
    {HWL_SLOT_EraseFlashImage, Address(_HwlGbe1EraseFlashImageByFla), When::kCodes60Up},
    {HWL_SLOT_EraseFlashRegion, Address(_HwlGenericEraseFlashRegion), When::kCodes60Up},
    {HWL_SLOT_ReadFlash32, Address(_HwlGbe1BaltreeReadFlash32), When::kChipset},
    {HWL_SLOT_ReadFlash16, Address(_HwlGbe1BaltreeReadFlash16), When::kChipset},
    {HWL_SLOT_ReadFlash8, Address(_HwlGbe1BaltreeReadFlash8), When::kChipset},
    {HWL_SLOT_WriteFlash32, Address(_HwlGbe1BaltreeWriteFlash32), When::kChipset},
    {HWL_SLOT_WriteFlash16, Address(_HwlGbe1BaltreeWriteFlash16), When::kChipset},
    {HWL_SLOT_WriteFlash8, Address(_HwlGbe1BaltreeWriteFlash8), When::kChipset},
    {HWL_SLOT_EraseFlashImage, Address(_HwlGbe1BaltreeEraseFlashImage), When::kChipset},
    {HWL_SLOT_EraseFlashRegion, Address(_HwlGbe1BaltreeEraseFlashRegion), When::kChipset},
    {HWL_SLOT_EraseFlashImage, Address(_HwlSerialFlashEraseImage), When::kSerialErase},
    {HWL_SLOT_EraseFlashImage, Address(_HwlGbe1EraseSorrelFlashImage), When::kSorrelErase},
    {HWL_SLOT_EraseFlashRegion, Address(_HwlGenericEraseFlashRegion), When::kSerialErase},
    {HWL_SLOT_EraseFlashRegion, Address(_HwlGenericEraseFlashRegion), When::kSorrelErase},
    {HWL_SLOT_WriteFlash32, Address(_HwlGbe1SerialWriteFlash32), When::kCode40},
    {HWL_SLOT_WriteFlash16, Address(_HwlGbe1SerialWriteFlash16), When::kCode40},
    {HWL_SLOT_WriteFlash8, Address(_HwlGbe1SerialWriteFlash8), When::kCode40},
    {HWL_SLOT_EraseFlashImage, Address(_HwlParallelFlashEraseImage), When::kParallelFlash},
    {HWL_SLOT_EraseFlashRegion, Address(_HwlGbe1ParallelEraseFlashRegion), When::kParallelFlash},
    {HWL_SLOT_WriteFlashImage, Address(_HwlGenericWriteFlashImage)},
    {HWL_SLOT_EraseFlashImage, Address(_HwlGbe1EraseFlashAbove8k), When::kCode31},
    {HWL_SLOT_WriteFlashImage, Address(_HwlGbe1WriteFlashImageKeep8k), When::kCode31},
    {HWL_SLOT_VerifyFlash, Address(_HwlGenericVerifyFlash), When::kVersionText},
    {HWL_SLOT_GetFlashVerifyStartOffset, Address(_HwlGbe1GetFlashVerifyStartOffset)},
    {HWL_SLOT_IsFlashModuleSupported, 0, When::kNoFlashSlots},
    {HWL_SLOT_GetFlashModuleSize, 0, When::kNoFlashSlots},
    {HWL_SLOT_ReadFlash32, 0, When::kNoFlashSlots},
    {HWL_SLOT_ReadFlash16, 0, When::kNoFlashSlots},
    {HWL_SLOT_ReadFlash8, 0, When::kNoFlashSlots},
    {HWL_SLOT_ReadFlashModule, 0, When::kNoFlashSlots},
    {HWL_SLOT_EnableFlashWrites, 0, When::kNoFlashSlots},
    {HWL_SLOT_DisableFlashWrites, 0, When::kNoFlashSlots},
    {HWL_SLOT_WriteFlash32, 0, When::kNoFlashSlots},
    {HWL_SLOT_WriteFlash16, 0, When::kNoFlashSlots},
    {HWL_SLOT_WriteFlash8, 0, When::kNoFlashSlots},
    {HWL_SLOT_EraseFlashImage, 0, When::kNoFlashSlots},
    {HWL_SLOT_EraseFlashRegion, 0, When::kNoFlashSlots},
    {HWL_SLOT_UpdateFlashModule, 0, When::kNoFlashSlots},
    {HWL_SLOT_WriteFlashImage, 0, When::kNoFlashSlots},
    {HWL_SLOT_WriteFlashRegion, 0, When::kNoFlashSlots},
    {HWL_SLOT_WriteSharedFlashImage, 0, When::kNoFlashSlots},
    {HWL_SLOT_VerifyFlash, 0, When::kNoFlashSlots},
    {HWL_SLOT_GetModuleFromComboImage, Address(_HwlFennickGetModuleFromComboImage), When::kFrom68},
    {HWL_SLOT_GetFirmwareVersion, Address(HwlGbe1GetFirmwareVersion), When::kFrom68},
    {HWL_SLOT_GetFilterCount, Address(HwlGbe1GetFilterCount), When::kFilterCount},
    {HWL_SLOT_SetupBcn, Address(HwlGbe1SetupBcn)},
    {HWL_SLOT_SetTxOffloadConfiguration, Address(HwlGbe1SetTxOffloadConfiguration)},
    {HWL_SLOT_SetReceiveAddressAtIndex, Address(HwlGbe1SetReceiveAddressAtIndex)},
    {HWL_SLOT_FindReceiveAddress, Address(HwlGbe1FindReceiveAddress)},
    {HWL_SLOT_GetVmdqPoolInfo, Address(HwlGbe1GetVmdqPoolInfo), When::kFrom64},
    {HWL_SLOT_GetRssRedirectionEntry, Address(HwlGbe1GetRssRedirectionEntry), When::kFrom64},
    {HWL_SLOT_SetWakeUpFilters, Address(HwlGbe1SetWakeUpFilters), When::kFrom64},
    {HWL_SLOT_ClearWakeUpStatus, Address(HwlGbe1ClearWakeUpStatus), When::kFrom64},
    {HWL_SLOT_GetWakeUpStatus, Address(HwlGbe1GetWakeUpStatus), When::kFrom64},
    {HWL_SLOT_TestTimeSync, Address(HwlGbe1TestTimeSync), When::kClock},
    {HWL_SLOT_GetSystemTime, Address(HwlGbe1GetSystemTime), When::kClock},
    {HWL_SLOT_ReadTxTimestamp, Address(HwlGbe1ReadTxTimestamp), When::kClock},
    {HWL_SLOT_ReadRxTimestamp, Address(HwlGbe1ReadRxTimestamp), When::kClock},
    {HWL_SLOT_IsTxTimestampValid, Address(HwlGbe1IsTxTimestampValid), When::kClock},
    {HWL_SLOT_IsRxTimestampValid, Address(HwlGbe1IsRxTimestampValid), When::kClock},
    {HWL_SLOT_GetTimeSyncValue, Address(HwlGbe1GetTimeSyncValue), When::kClockBelow68},
    {HWL_SLOT_SetTimeIncrement, Address(HwlGbe1AdjustTimeIncrement), When::kClockBelow64},
    {HWL_SLOT_SetTimeIncrement, Address(HwlGbe1AdjustTimeIncrementSigned), When::kClockFrom64},
    {HWL_SLOT_UpdateTargetTime, Address(HwlGbe1UpdateTargetTime), When::kClock},
    {HWL_SLOT_SetTimeResolution, Address(HwlGbe1SetTimeResolution), When::kClockBelow64},
    {HWL_SLOT_SetTimeResolution, Address(HwlGbe1SetTimeResolutionNative), When::kClockFrom64},
    {HWL_SLOT_AdjustSystemTime, Address(HwlGbe1AdjustSystemTime), When::kClockBelow68},
    {HWL_SLOT_AdjustSystemTime, Address(HwlGbe1AdjustSystemTimeFennick), When::kClockFrom68},
    {HWL_SLOT_LoadFirmware, Address(HwlGbe1LoadFirmware), When::kFrom68},
    {HWL_SLOT_GetFirmwareStatus, Address(_HwlFennickGetFirmwareStatus), When::kFrom68},
    {HWL_SLOT_UpdateOtpImage, Address(HwlGbe1UpdateOtpImage), When::kShadowRamLoad},
    {HWL_SLOT_IsManageabilityEnabled, Address(HwlGbe1IsManageabilityEnabled), When::kManageability},
    // Link security and IPsec.
    {HWL_SLOT_IsIpsecOffloadCapable, Address(HwlGbe1IsIpsecOffloadCapable)},
    {HWL_SLOT_GetIpsecSaCount, Address(HwlGbe1GetIpsecSaCount)},
    {HWL_SLOT_FindFreeIpsecSa, Address(HwlGbe1FindFreeIpsecSa)},
};

bool Applies(When when, std::uint32_t code, std::uint32_t access) {
  const bool csr = access == GBE1_INIT_CSR_WINDOW && (code == 54 || code == 55 || code >= 64);
  switch (when) {
    case When::kAlways: return true;
    case When::kSizeWord: return code >= 13 && code <= 20;
    case When::kNoSizeWord: return code < 13 || code > 20;
    case When::kMemory: return access != GBE1_INIT_PORT_IO && !csr;
    case When::kPortIo: return access == GBE1_INIT_PORT_IO;
    case When::kCsrWindow: return csr;
    case When::kJumbo: return code == 54 || code == 55;
    case When::kBelow64: return code < 64;
    case When::kFrom64: return code >= 64;
    case When::kSplitBuffer: return code < 64 && code != 62;
    case When::kCode62: return code == 62;
    case When::kCodes64To67: return code >= 64 && code <= 67;
    case When::kCodes68Up: return code >= 68;
    case When::kCodes60Up: return code >= 60;
    case When::kFrom65: return code >= 65;
    case When::kNvmImageVersion: return code >= 65 && code <= 67;
    case When::kMphy: return code == 67;
    case When::kNoMphy: return code != 67;
    case When::kK1: return code >= 54;
    case When::kMacControl: return code >= 55;
    case When::kEee: return code >= 65;
    case When::kEeeFields: return code == 65 || code == 66 || code == 68 || code == 69;
    case When::kEeeAdvertisement: return code == 67;
    case When::kVersionText: return code != 69;
    case When::kFrom68: return code >= 68;
    case When::kChipset: return code >= 50 && code <= 56;
    case When::kCode40: return code == 40;
    case When::kSerialErase: return code == 7 || (code >= 11 && code <= 59 && !(code >= 50 && code <= 56) && code != 30);
    case When::kSorrelErase: return code == 30;
    case When::kParallelFlash: return code < 11 && code != 7;
    case When::kCode31: return code == 31;
    case When::kNoFlashSlots: return code == 67 || code == 69;
    case When::kManageability: return code == 31 || code >= 60;
    // Code 68 too when its NVM is not in a flash, which a record that cannot
    // read its registers is not taken to be.
    case When::kShadowRamLoad: return code == 67 || code == 69;
    case When::kVirtualization: return code == 52 || code >= 60;
    case When::kFrom52: return code >= 52;
    case When::kFrom20: return code >= 20;
    case When::kClock: return code == 31 || code == 52 || code == 62 || code >= 64;
    case When::kFilterCount: return code == 62 || code >= 64;
    case When::kClockBelow64: return code == 31 || code == 52 || code == 62;
    case When::kClockFrom64: return code >= 64;
    case When::kClockBelow68: return (code == 31 || code == 52 || code == 62 || code >= 64) && code < 68;
    case When::kClockFrom68: return code >= 68;
  }
  return false;
}

// For every physical code and each register road the filler stores exactly
// its rows (the empty ones as empty) and leaves every other slot as it was.
TEST_F(Gbe1Registry, FillerStoresEachCodesRowsAndLeavesTheRest) {
  constexpr std::uintptr_t kUntouched = 0x5A5A5A5A;
  constexpr std::uint32_t kCodes[] = {1,  3,  6,  7,  8,  11, 13, 20, 30, 31, 40, 50,
                                      51, 52, 53, 54, 55, 60, 62, 64, 65, 67, 68, 69};
  auto adapter = std::make_unique<HwlAdapter>();
  for (const std::uint32_t code : kCodes) {
    for (const std::uint32_t access : {0u, GBE1_INIT_CSR_WINDOW, GBE1_INIT_PORT_IO}) {
      SCOPED_TRACE(::testing::Message() << "code " << code << ", access " << access);
      *adapter = HwlAdapter{};
      adapter->MacType = code;
      adapter->DeviceId = DeviceIdOfCode(code);
      Slots before{};
      before.fill(kUntouched);
      std::memcpy(&adapter->Operations, before.data(), sizeof(adapter->Operations));
      EXPECT_EQ(_HwlGbe1FillAdapterOperations(adapter.get(), access), HWL_SUCCESS);
      Slots expected = before;
      for (const Row& row : kRows) {
        if (Applies(row.when, code, access)) expected[row.slot] = row.operation;
      }
      const Slots after = SlotsOf(adapter->Operations);
      for (std::uint32_t slot = 0; slot < HWL_OPERATION_COUNT; ++slot) {
        EXPECT_EQ(after[slot], expected[slot]) << "slot " << slot;
      }
    }
  }
}

// Over every MAC code and register road the module fills exactly the
// slots the list gives it, and a virtual function's table exactly the VF
// column: nothing the list promises is left empty everywhere, nothing else
// is stored.
TEST_F(Gbe1Registry, FilledSlotsAreTheListsColumns) {
  constexpr std::uint32_t kCodes[] = {1,  3,  6,  7,  8,  11, 13, 20, 30, 31, 40, 50, 51,
                                      52, 53, 54, 55, 60, 62, 63, 64, 65, 66, 67, 68, 69};
  auto adapter = std::make_unique<HwlAdapter>();
  std::set<std::uint32_t> module;
  for (const std::uint32_t code : kCodes) {
    for (const std::uint32_t flags : {0u, GBE1_INIT_CSR_WINDOW, GBE1_INIT_PORT_IO, GBE1_INIT_NVM}) {
      *adapter = HwlAdapter{};
      adapter->MacType = code;
      adapter->DeviceId = DeviceIdOfCode(code);
      ASSERT_EQ(_HwlGbe1FillAdapterOperations(adapter.get(), flags), HWL_SUCCESS);
      module.merge(test::FilledSlots(adapter->Operations));
    }
  }
  // The flash module slots come with a fennick's flash, at its open.
  Fit(DeviceIdOfCode(68), [](sim::Lan1g& nic) { nic.UseFennickFlash({.size = 1u << 20}); });
  nic_->UseFlash(LongNvmImage(2048));
  Open(GBE1_INIT_CLAIMED | GBE1_INIT_NVM | GBE1_INIT_FLASH);
  _HwlFennickSetupFlashOperations(adapter_);
  module.merge(test::FilledSlots(adapter_->Operations));
  const std::set<std::uint32_t> listed = test::ListedSlots("0");
  EXPECT_EQ(listed.size(), 230u);
  EXPECT_EQ(test::SlotDifferences(module, listed), decltype(test::SlotDifferences(module, listed)){})
      << "(stored, listed only)";

  *adapter = HwlAdapter{};
  adapter->MacType = 63;
  adapter->DeviceId = DeviceIdOfCode(63);
  EXPECT_EQ(_HwlGbe1VirtFillAdapterOperations(adapter.get()), adapter.get());
  const std::set<std::uint32_t> virtual_slots = test::ListedSlots("V");
  EXPECT_EQ(virtual_slots.size(), 68u);
  const std::set<std::uint32_t> stored = test::FilledSlots(adapter->Operations);
  EXPECT_EQ(test::SlotDifferences(stored, virtual_slots), decltype(test::SlotDifferences(stored, virtual_slots)){})
      << "(stored, listed only)";
  EXPECT_EQ(Address(adapter->Operations.GetStatistics), Address(_HwlGbe1VirtGetStatistics));
  EXPECT_EQ(Address(adapter->Operations.TransmitData), Address(HwlGbe1TransmitData));
}

// A virtual function's reset is skipped.
TEST_F(Gbe1Registry, VirtualFunctionIdsSkipTheReset) {
  auto adapter = std::make_unique<HwlAdapter>();
  adapter->MacType = 66;
  adapter->DeviceId = 0x1210;
  EXPECT_EQ(_HwlGbe1FillAdapterOperations(adapter.get(), 0), HWL_SUCCESS);
  EXPECT_EQ(Address(adapter->Operations.ResetAdapter), Address(_HwlGbe1SkipResetAdapter));
}

// Choosing the I/O window again refills the table: the register accessors
// change and nothing else and the flags given at open stay; the memory road
// comes back; over the port pair every register access goes through the
// address and data ports.
TEST_F(Gbe1Registry, RegisterAccessMethodChangesOnlyTheAccessors) {
  Fit(DeviceIdOfCode(20));
  constexpr std::uint32_t kFlags = GBE1_INIT_CLAIMED | GBE1_INIT_NVM;
  Open(kFlags);
  const Slots opened = SlotsOf(adapter_->Operations);

  ASSERT_EQ(HwlSetRegisterAccessMethod(adapter_, 1, 0), HWL_SUCCESS);
  Slots expected = opened;
  expected[HWL_SLOT_ReadMacRegister32] = Address(_HwlGbe1ReadMacRegisterIo);
  expected[HWL_SLOT_WriteMacRegister32] = Address(_HwlGbe1WriteMacRegisterIo);
  EXPECT_TRUE(SlotsOf(adapter_->Operations) == expected);
  std::uint32_t flags = 0;
  ASSERT_EQ(HwlGetInitFlags(adapter_, &flags), HWL_SUCCESS);
  EXPECT_EQ(flags, kFlags);

  ASSERT_EQ(HwlSetRegisterAccessMethod(adapter_, 2, 0), HWL_SUCCESS);
  EXPECT_TRUE(SlotsOf(adapter_->Operations) == opened);
  machine_.ports.log.clear();
  std::uint32_t status = 0;
  EXPECT_EQ(HwlReadMacRegister32(adapter_, 0x0008, &status), HWL_SUCCESS);
  EXPECT_TRUE(machine_.ports.log.empty());
  EXPECT_EQ(HwlGbe1SetRegisterAccessMethod(nullptr, 1, 0), status::kAdapterHandleIsInvalid);

  ASSERT_EQ(HwlSetRegisterAccessMethod(adapter_, 1, 0), HWL_SUCCESS);
  const std::uint16_t port = static_cast<std::uint16_t>(kPorts + (bus_ - kFirstBus) * 0x40);
  machine_.ports.log.clear();
  EXPECT_EQ(HwlReadMacRegister32(adapter_, 0x0008, &status), HWL_SUCCESS);
  EXPECT_EQ(status, Register(0x0008));
  EXPECT_EQ(HwlWriteMacRegister32(adapter_, 0x0100, 0x12345678), HWL_SUCCESS);
  EXPECT_EQ(Register(0x0100), 0x12345678u);
  std::vector<std::pair<std::uint16_t, bool>> ports;
  for (const sim::Ports::Access& access : machine_.ports.log) ports.emplace_back(access.port, access.write);
  EXPECT_EQ(ports, (std::vector<std::pair<std::uint16_t, bool>>{
                       {port, true}, {port + 4, false}, {port, true}, {port + 4, true}}));
}

// The supported-feature mask by code, written by the update; codes below
// 20 claim nothing and leave the mask as it was.
TEST_F(Gbe1Registry, SupportedFeaturesByCode) {
  const struct {
    std::uint32_t code;
    std::uint32_t mask;  // 0: not implemented
  } kCases[] = {
      {1, 0},           {3, 0},           {6, 0},           {7, 0},           {8, 0},          {11, 0},
      {13, 0},          {20, 0x2055},     {30, 0x2055},     {31, 0x12055},    {40, 0x2055},    {50, 0x2055},
      {51, 0x2055},     {52, 0x16055},    {53, 0x6055},     {54, 0x6055},     {55, 0x2055},    {60, 0x2055},
      {62, 0x809E055},  {64, 0xD652055},  {65, 0xD652055},  {67, 0xD652055},  {68, 0xD612055}, {69, 0xD612055},
  };
  Fit(DeviceIdOfCode(20));
  Open();
  const std::uint32_t mac_type = adapter_->MacType;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    adapter_->MacType = c.code;  // the update decides by the code alone
    adapter_->SupportedFeatures = 0xA5A5;
    if (c.mask == 0) {
      EXPECT_EQ(HwlUpdateSupportedFeatures(adapter_), status::kNotImplemented);
      EXPECT_EQ(adapter_->SupportedFeatures, 0xA5A5u);
    } else {
      EXPECT_EQ(HwlUpdateSupportedFeatures(adapter_), HWL_SUCCESS);
      EXPECT_EQ(adapter_->SupportedFeatures, c.mask);
    }
  }
  adapter_->MacType = mac_type;
}

}  // namespace
}  // namespace gbe1_test
