// The gigabit module's operation table as a golden matrix: for every MAC
// code and every input its fillers tell apart (register road, flash window,
// PCI-X, device ID, NVM set-up, the flash the EEPROM control register and
// the flash access register show, the fennick flash set-up, the extension
// table, the flags they do not read), which function each slot holds.
// The matrix is tests/gbe1/filled_slots.golden; QUILMET_UPDATE_GOLDEN=1
// writes it from the code instead.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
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
#include "adapters/module0/gbe1_i_offloads.h"
#include "adapters/module0/gbe1_i_open.h"
#include "adapters/module0/gbe1_i_paged_phy.h"
#include "adapters/module0/gbe1_i_phy_loopback.h"
#include "adapters/module0/gbe1_i_power.h"
#include "adapters/module0/gbe1_i_registers.h"
#include "adapters/module0/gbe1_i_rx_filters.h"
#include "adapters/module0/gbe1_i_statistics.h"
#include "adapters/module0/gbe1_i_time_sync.h"
#include "adapters/module0/gbe1_txrx_filters.h"
#include "adapters/module0/gbe1_txrx_frames.h"
#include "adapters/module0/gbe1_txrx_queues.h"
#include "adapters/module0/gbe1_virt.h"
#include "adapters/module0/gbe1_virt_adapter.h"
#include "adapters/module0/gbe1_virt_open.h"
#include "adapters/module0/gbe1_virt_ops.h"
#include "adapters/module0/gbe1_virt_table.h"
#include "hwl_adapter_i.h"
#include "hwl_defaults.h"
#include "hwl_flash_i.h"
#include "sim/devices/lan1g/lan1g_fennick_flash.h"
#include "support/gbe1_fixture.h"
#include "support/quilmet_run.h"

namespace gbe1_test {
namespace {

using FilledSlots = Gbe1Test;

constexpr std::uintptr_t kUntouched = 0x5A5A5A5A;
constexpr std::size_t kEntries = HWL_OPERATION_COUNT + HWL_EXTENSION_COUNT;
constexpr char kGolden[] = "gbe1/filled_slots.golden";

// The slots, then the extension table's entries.
using Table = std::array<std::uintptr_t, kEntries>;

// Every function a filler of the module stores, by name.
#define F(function) std::pair<std::uintptr_t, std::string_view>{Address(&function), #function}
const std::pair<std::uintptr_t, std::string_view> kFunctions[] = {
    F(HwlFlswEraseFlashRegion), F(HwlGbe1AdjustSystemTime), F(HwlGbe1AdjustSystemTimeFennick),
    F(HwlGbe1AdjustTimeIncrement), F(HwlGbe1AdjustTimeIncrementSigned), F(HwlGbe1BlinkLed),
    F(HwlGbe1BlinkLedHardware), F(HwlGbe1CalculateEepromChecksum), F(HwlGbe1CalculateEepromSizeWord),
    F(HwlGbe1CheckOverheating), F(HwlGbe1ClearWakeUpStatus), F(HwlGbe1DisableReceiveQueue), F(HwlGbe1EraseEeprom),
    F(HwlGbe1EvaluateManageabilityCrcs), F(HwlGbe1FindFreeIpsecSa), F(HwlGbe1FindReceiveAddress),
    F(HwlGbe1FreeReceiveResources), F(HwlGbe1FreeReceiveResourcesPerQueue), F(HwlGbe1FreeTransmitResources),
    F(HwlGbe1GetCrcErrorCount), F(HwlGbe1GetCurrentRxQueue), F(HwlGbe1GetCurrentTxQueue),
    F(HwlGbe1GetEeeAdvertisement), F(HwlGbe1GetEeeSetting), F(HwlGbe1GetEepromSize),
    F(HwlGbe1GetEepromVersionString), F(HwlGbe1GetFilterCount), F(HwlGbe1GetFirmwareVersion),
    F(HwlGbe1GetFlashAddress), F(HwlGbe1GetFlashId), F(HwlGbe1GetFlashInfo), F(HwlGbe1GetFlashSize),
    F(HwlGbe1GetFlowControlPauseTime), F(HwlGbe1GetHardwareInfoRecord), F(HwlGbe1GetInvmVersionString),
    F(HwlGbe1GetIoBaseAddress), F(HwlGbe1GetIpsecSaCount), F(HwlGbe1GetLanFunction), F(HwlGbe1GetLinkSettings),
    F(HwlGbe1GetLinkState), F(HwlGbe1GetManageabilityCrcType), F(HwlGbe1GetMaxPacketSize), F(HwlGbe1GetMediaType),
    F(HwlGbe1GetModuleNumber), F(HwlGbe1GetMsixBarSize), F(HwlGbe1GetPcieConfigValue), F(HwlGbe1GetPhyAddress),
    F(HwlGbe1GetPhyId), F(HwlGbe1GetPhysicalLayer), F(HwlGbe1GetQueueLayout), F(HwlGbe1GetReceiveAddress),
    F(HwlGbe1GetReceiveAddressCount), F(HwlGbe1GetReceiveResourceCount), F(HwlGbe1GetRegisterSetAddress),
    F(HwlGbe1GetRssRedirectionEntry), F(HwlGbe1GetRxDescriptorCount), F(HwlGbe1GetRxDescriptorType),
    F(HwlGbe1GetRxQueueCount), F(HwlGbe1GetRxQueueCurrentBuffer), F(HwlGbe1GetRxQueueInfo),
    F(HwlGbe1GetRxQueueInfoOnQueue), F(HwlGbe1GetSecondaryBufferRange), F(HwlGbe1GetSecondaryBufferSize),
    F(HwlGbe1GetSfpModuleType), F(HwlGbe1GetStatistics), F(HwlGbe1GetSupportedPhysicalLayers),
    F(HwlGbe1GetSupportedResourceCalculationMethods), F(HwlGbe1GetSupportedSpeedDuplex), F(HwlGbe1GetSystemTime),
    F(HwlGbe1GetThermalSensorState), F(HwlGbe1GetTimeSyncValue), F(HwlGbe1GetTransmitDescriptorCountOnQueue),
    F(HwlGbe1GetTxDescriptorCount), F(HwlGbe1GetTxDescriptorType), F(HwlGbe1GetTxQueueCount),
    F(HwlGbe1GetTxQueueCurrentBuffer), F(HwlGbe1GetTxQueueInfo), F(HwlGbe1GetTxQueueInfoOnQueue),
    F(HwlGbe1GetVirtualDeviceLocations), F(HwlGbe1GetVlanFilter), F(HwlGbe1GetVmdqPoolInfo),
    F(HwlGbe1GetVmdqPoolMask), F(HwlGbe1GetWakeUpStatus), F(HwlGbe1HasLinkStateChanged),
    F(HwlGbe1InitializeAdapter), F(HwlGbe1IsCsrAccessThroughPciIoAllowed), F(HwlGbe1IsEepromPresent),
    F(HwlGbe1IsIpsecOffloadCapable), F(HwlGbe1IsManageabilityEnabled), F(HwlGbe1IsOtpAvailable),
    F(HwlGbe1IsQueueEnabled), F(HwlGbe1IsRxTimestampValid), F(HwlGbe1IsTxTimestampValid), F(HwlGbe1LoadFirmware),
    F(HwlGbe1LoadPackets), F(HwlGbe1ManuallyDetectEeprom), F(HwlGbe1MaskPhyRegisterValue),
    F(HwlGbe1ReadAdapterMacAddress), F(HwlGbe1ReadEeprom16), F(HwlGbe1ReadEepromMacAddress),
    F(HwlGbe1ReadMacRegister32), F(HwlGbe1ReadMphyRegister), F(HwlGbe1ReadMsixBar32), F(HwlGbe1ReadPbaString),
    F(HwlGbe1ReadPhyRegister16), F(HwlGbe1ReadPhyRegister16Ex), F(HwlGbe1ReadRxTimestamp),
    F(HwlGbe1ReadSecondaryBuffer32), F(HwlGbe1ReadSfpEepromByte), F(HwlGbe1ReadTxTimestamp), F(HwlGbe1ReceiveData),
    F(HwlGbe1ReceiveDataAndDescriptor), F(HwlGbe1ReceiveMailboxMessage), F(HwlGbe1RecycleRxQueueDescriptor),
    F(HwlGbe1ReleaseAdapter), F(HwlGbe1ResetAdapter), F(HwlGbe1ResetLink), F(HwlGbe1ResetPhy),
    F(HwlGbe1ResetStatistics), F(HwlGbe1SendMailboxMessage), F(HwlGbe1SetCurrentRxQueue),
    F(HwlGbe1SetCurrentTxQueue), F(HwlGbe1SetDcbMode), F(HwlGbe1SetEee), F(HwlGbe1SetEeeDefaults),
    F(HwlGbe1SetEeeSetting), F(HwlGbe1SetEnabledFeatures), F(HwlGbe1SetFlowControlPauseTime),
    F(HwlGbe1SetInterrupts), F(HwlGbe1SetJumboFrameWorkaround), F(HwlGbe1SetK1), F(HwlGbe1SetLed),
    F(HwlGbe1SetMacControlBit), F(HwlGbe1SetMphyGbeMode), F(HwlGbe1SetMphyGbeModeB), F(HwlGbe1SetMphyGbeModeC),
    F(HwlGbe1SetPhyAddress), F(HwlGbe1SetPhyLoopback), F(HwlGbe1SetPhysicalLayer), F(HwlGbe1SetPromiscuousModes),
    F(HwlGbe1SetReceiveAddress), F(HwlGbe1SetReceiveAddressAtIndex), F(HwlGbe1SetReceiveUnit),
    F(HwlGbe1SetRegisterAccessMethod), F(HwlGbe1SetResourceCalculationMethod), F(HwlGbe1SetRxDescriptorType),
    F(HwlGbe1SetStoreBadPackets), F(HwlGbe1SetTimeResolution), F(HwlGbe1SetTimeResolutionNative),
    F(HwlGbe1SetTransmitUnit), F(HwlGbe1SetTxDescriptorType), F(HwlGbe1SetTxOffloadConfiguration),
    F(HwlGbe1SetVirtualizationMode), F(HwlGbe1SetVlanFiltering), F(HwlGbe1SetWakeUpFilters), F(HwlGbe1SetupBcn),
    F(HwlGbe1StartAdapter), F(HwlGbe1StopAdapter), F(HwlGbe1TestTimeSync), F(HwlGbe1TransmitData),
    F(HwlGbe1TransmitDataAndDescriptorAndWait), F(HwlGbe1TransmitDataAndDescriptorOnQueue),
    F(HwlGbe1TransmitDataAndWait), F(HwlGbe1TransmitDescriptor), F(HwlGbe1TransmitLoadedPackets),
    F(HwlGbe1UpdateEepromChecksum), F(HwlGbe1UpdateEepromSizeWord), F(HwlGbe1UpdateOtpImage),
    F(HwlGbe1UpdateSupportedFeatures), F(HwlGbe1UpdateTargetTime), F(HwlGbe1UpdateTotalPacketCounts),
    F(HwlGbe1ValidateEepromChecksum), F(HwlGbe1VerifyEepromSizeWord), F(HwlGbe1WriteEeprom16),
    F(HwlGbe1WriteEepromImage), F(HwlGbe1WriteEepromImageKeepConfig), F(HwlGbe1WriteEepromImageToBuffer),
    F(HwlGbe1WriteMacAddressToEeprom), F(HwlGbe1WriteMacRegister32), F(HwlGbe1WriteMphyRegister),
    F(HwlGbe1WriteMsixBar32), F(HwlGbe1WritePhyRegister16), F(HwlGbe1WritePhyRegister16Ex),
    F(HwlGbe1WriteSfpEepromByte), F(_HwlCalbrinGetPacketBufferRange), F(_HwlCalbrinGetPacketBufferSize),
    F(_HwlCalbrinReadPacketBuffer32), F(_HwlCalbrinWritePacketBuffer32), F(_HwlFennickEraseFlashmage),
    F(_HwlFennickGetFirmwareStatus), F(_HwlFennickGetFlashModuleSize), F(_HwlFennickGetFlashModuleSizeFromBuffer),
    F(_HwlFennickGetModuleFromComboImage), F(_HwlFennickGetOtpLockBit), F(_HwlFennickGetOtpProtectionStatus),
    F(_HwlFennickGetPacketBufferRange), F(_HwlFennickGetPacketBufferSize), F(_HwlFennickInitializeOtp),
    F(_HwlFennickIsFlashModuleSupported), F(_HwlFennickReadFlashModule), F(_HwlFennickReadOtp32),
    F(_HwlFennickReadPacketBuffer32), F(_HwlFennickReadPacketBufferRegion32), F(_HwlFennickSetOtpLockBit),
    F(_HwlFennickSetupFlashOperations), F(_HwlFennickUpdateFlashModule), F(_HwlFennickVerifyProtectedFlash),
    F(_HwlFennickWriteEepromAndFlashImage), F(_HwlFennickWriteFlashImage), F(_HwlFennickWriteOtp32),
    F(_HwlFennickWritePacketBuffer32), F(_HwlFennickWriteProtectedFlashRegion), F(_HwlFennickWriteSharedFlashImage),
    F(_HwlFlswDisableFlashWrites), F(_HwlFlswEnableFlashWrites), F(_HwlFlswReadFlash16), F(_HwlFlswReadFlash32),
    F(_HwlFlswReadFlash8), F(_HwlFlswReadFlashImage), F(_HwlFlswWriteFlash16), F(_HwlFlswWriteFlash32),
    F(_HwlFlswWriteFlash8), F(_HwlFlswWriteFlashRegion), F(_HwlGbe1AcquireFlashOwnership),
    F(_HwlGbe1AllocateReceiveQueueZero), F(_HwlGbe1AllocateTransmitQueues), F(_HwlGbe1BaltreeEraseFlashImage),
    F(_HwlGbe1BaltreeEraseFlashRegion), F(_HwlGbe1BaltreeReadFlash16), F(_HwlGbe1BaltreeReadFlash32),
    F(_HwlGbe1BaltreeReadFlash8), F(_HwlGbe1BaltreeWriteFlash16), F(_HwlGbe1BaltreeWriteFlash32),
    F(_HwlGbe1BaltreeWriteFlash8), F(_HwlGbe1CopyEepromImageToBuffer), F(_HwlGbe1DisableFlashWrites), F(_HwlGbe1EnableFlashWrites),
    F(_HwlGbe1EnableVirtualDevices), F(_HwlGbe1EraseFlashAbove8k), F(_HwlGbe1EraseFlashImageByFla),
    F(_HwlGbe1EraseSorrelFlashImage), F(_HwlGbe1FillAdapterOperations), F(_HwlGbe1GetFlashVerifyStartOffset),
    F(_HwlGbe1GetNumOfSupportedVfs), F(_HwlGbe1GetNvmImageVersion), F(_HwlGbe1GetNvmType),
    F(_HwlGbe1GetNvmVersionId), F(_HwlGbe1GetPacketBufferRange), F(_HwlGbe1GetPacketBufferSize),
    F(_HwlGbe1NoCalculateEepromSizeWord), F(_HwlGbe1NoUpdateEepromSizeWord), F(_HwlGbe1NoVerifyEepromSizeWord),
    F(_HwlGbe1ParallelEraseFlashRegion), F(_HwlGbe1ReadFlash16Io), F(_HwlGbe1ReadFlash32Io),
    F(_HwlGbe1ReadFlash8Io), F(_HwlGbe1ReadMacRegisterIo), F(_HwlGbe1ReadPacketBuffer32),
    F(_HwlGbe1ReleaseFlashOwnership), F(_HwlGbe1SerialWriteFlash16), F(_HwlGbe1SerialWriteFlash32),
    F(_HwlGbe1SerialWriteFlash8), F(_HwlGbe1SetNvmVersionId), F(_HwlGbe1SkipResetAdapter),
    F(_HwlGbe1VirtGetLinkState), F(_HwlGbe1VirtGetMaxPacketSize), F(_HwlGbe1VirtGetMediaType),
    F(_HwlGbe1VirtGetModuleNumber), F(_HwlGbe1VirtGetMsixBarSize), F(_HwlGbe1VirtGetStatistics),
    F(_HwlGbe1VirtGetSupportedSpeedDuplex), F(_HwlGbe1VirtGetVmdqPoolMask), F(_HwlGbe1VirtHasLinkStateChanged),
    F(_HwlGbe1VirtInitializeAdapter), F(_HwlGbe1VirtIsQueueEnabled), F(_HwlGbe1VirtReadAdapterMacAddress),
    F(_HwlGbe1VirtReadMacRegister32), F(_HwlGbe1VirtReceiveMailboxMessage), F(_HwlGbe1VirtReleaseAdapter),
    F(_HwlGbe1VirtResetAdapter), F(_HwlGbe1VirtResetLink), F(_HwlGbe1VirtSendMailboxMessage),
    F(_HwlGbe1VirtSetInterrupts), F(_HwlGbe1VirtSetReceiveUnit), F(_HwlGbe1VirtSetRxDescriptorType),
    F(_HwlGbe1VirtSetTransmitUnit), F(_HwlGbe1VirtSetTxDescriptorType), F(_HwlGbe1VirtStartAdapter),
    F(_HwlGbe1VirtStopAdapter), F(_HwlGbe1VirtUpdatePacketCounts), F(_HwlGbe1VirtUpdateSupportedFeatures),
    F(_HwlGbe1VirtWriteMacRegister32), F(_HwlGbe1WriteFlash16Io), F(_HwlGbe1WriteFlash32Io),
    F(_HwlGbe1WriteFlash8Io), F(_HwlGbe1WriteFlashImageKeep8k), F(_HwlGbe1WriteMacRegisterIo),
    F(_HwlGbe1WritePacketBuffer32), F(_HwlGenericEraseFlashRegion), F(_HwlGenericGetMsiInfo),
    F(_HwlGenericGetMsixInfo), F(_HwlGenericGetTransmitResourceCount), F(_HwlGenericReadFlash16),
    F(_HwlGenericReadFlash32), F(_HwlGenericReadFlash8), F(_HwlGenericVerifyFlash),
    F(_HwlGenericWriteFlash16), F(_HwlGenericWriteFlash32),
    F(_HwlGenericWriteFlash8), F(_HwlGenericWriteFlashImage), F(_HwlGetAvailableOtpSize), F(_HwlGetOtpSize),
    F(_HwlParallelFlashEraseImage), F(_HwlReadCsrThroughPciIo), F(_HwlReadOtp), F(_HwlSerialFlashEraseImage),
    F(_HwlTamsinReadThermalData), F(_HwlTrevantGetPacketBufferRange), F(_HwlTrevantGetPacketBufferSize),
    F(_HwlTrevantReadEepromMacAddress), F(_HwlTrevantReadPacketBuffer32), F(_HwlTrevantReadPacketBufferRegion32),
    F(_HwlTrevantWriteEepromImage), F(_HwlTrevantWriteMacAddressToEeprom), F(_HwlTrevantWritePacketBuffer32),
    F(_HwlWriteCsrThroughPciIo), F(_HwlWriteOtp),
};
#undef F

constexpr std::string_view kSlotNames[] = {
#define HWL_OPERATION(Slot, Name, ...) #Name,
#include "hwl_operations.def"
#undef HWL_OPERATION
};
static_assert(std::size(kSlotNames) == HWL_OPERATION_COUNT);

std::string EntryName(std::size_t entry) {
  if (entry < HWL_OPERATION_COUNT) return "slot " + std::string(kSlotNames[entry]);
  return "extension " + std::to_string(entry - HWL_OPERATION_COUNT);
}

std::string FunctionName(std::uintptr_t value) {
  if (value == kUntouched) return "untouched";
  if (value == 0) return "empty";
  for (const auto& [address, name] : kFunctions) {
    if (address == value) return std::string(name);
  }
  ADD_FAILURE() << "a function missing from the test's list: 0x" << std::hex << value;
  return "unknown";
}

// What a filler is given besides the MAC code.
struct Inputs {
  std::uint32_t flags = 0;
  std::uint8_t pci_x = 0;
  std::uint16_t device_id = 0;   // 0: the code's own
  bool external_flash = true;    // the EEPROM control register's flash bit
  bool protected_flash = false;  // the flash access register's protection bit
  bool fennick_setup = false;    // the fennick flash set-up runs after the filler
  bool extensions = false;       // the adapter has an extension table
};

constexpr std::uint16_t kVirtualFunctionId = 0x1200;  // calbrin's VF

// One change of the inputs; variants of one dimension exclude each other.
struct Variant {
  std::string_view name;
  int dimension;
  void (*apply)(Inputs&);
};

constexpr std::uint32_t kReadFlags =
    GBE1_INIT_CSR_WINDOW | GBE1_INIT_PORT_IO | GBE1_INIT_FLASH_WINDOW | GBE1_INIT_NVM;

const Variant kVariants[] = {
    {"csr", 0, [](Inputs& in) { in.flags |= GBE1_INIT_CSR_WINDOW; }},
    {"io", 0, [](Inputs& in) { in.flags |= GBE1_INIT_PORT_IO; }},
    {"both-roads", 0, [](Inputs& in) { in.flags |= GBE1_INIT_CSR_WINDOW | GBE1_INIT_PORT_IO; }},
    {"flash-window", 1, [](Inputs& in) { in.flags |= GBE1_INIT_FLASH_WINDOW; }},
    {"pci-x", 2, [](Inputs& in) { in.pci_x = 1; }},
    {"vf-id", 3, [](Inputs& in) { in.device_id = kVirtualFunctionId; }},
    {"no-modules-id", 3, [](Inputs& in) { in.device_id = LAN1G_DEV_ID_FENNICK_NO_MODULES; }},
    {"nvm", 4, [](Inputs& in) { in.flags |= GBE1_INIT_NVM; }},
    {"protected-flash", 5, [](Inputs& in) { in.protected_flash = true; }},
    {"no-flash", 5, [](Inputs& in) { in.external_flash = false; }},
    {"fennick-setup", 6, [](Inputs& in) { in.fennick_setup = true; }},
    {"extensions", 7, [](Inputs& in) { in.extensions = true; }},
    {"unread-flags", 8, [](Inputs& in) { in.flags |= ~kReadFlags; }},
};

constexpr std::uint32_t kCodes[] = {1,  3,  6,  7,  8,  11, 13, 20, 30, 31, 40, 50, 51,
                                    52, 53, 54, 55, 60, 62, 63, 64, 65, 66, 67, 68, 69};
constexpr std::uint32_t kVirtualFunctionCodes[] = {63, 66};

constexpr char kHeader[] =
    "# The gigabit module's operation table, for every MAC code and every input its\n"
    "# fillers tell apart; generated by tests/gbe1/filled_slots_test.cpp.\n"
    "# Each slot starts untouched; `empty` is a slot the filler stores empty.\n"
    "# - \"code N base: E = F\": the filler with no flags, the code's own device ID,\n"
    "#   an open external flash; every entry it stores (the others stay untouched).\n"
    "# - \"code N V: E = F\", V one input changed: where the table differs from base.\n"
    "# - \"code N V+W: E = F\", two inputs changed: where the table differs from base\n"
    "#   with both single changes applied (and where those two disagree).\n"
    "# - \"code N vf-filler: E = F\": the virtual-function filler's table, every slot\n"
    "#   it fills (it empties the others).\n"
    "# Code 68 reads its EEPROM control register (flash bit) and its flash access\n"
    "# register (protection bit) through the road chosen.\n";

class Matrix {
 public:
  Matrix(HwlAdapter* adapter, sim::Lan1g* nic, sim::Lan1gFennickFlash* flash)
      : adapter_(adapter), nic_(nic), flash_(flash) {
    for (const std::uint32_t code : kCodes) device_ids_[code] = DeviceIdOfCode(code);
    // The flash bit as the variant wants it, in place of the model's own answer.
    nic_->registers.OnRead(0x00010, [this](sim::RegisterFile& file, std::uint32_t offset) {
      const std::uint64_t value = file.Value(offset) & ~std::uint64_t{0x80000};
      file.Set(offset, external_flash_ ? value | 0x80000 : value);
    });
  }

  Table Fill(std::uint32_t code, const Inputs& in) {
    external_flash_ = in.external_flash;
    flash_->setup.protect = in.protected_flash;
    adapter_->MacType = code;
    adapter_->DeviceId = in.device_id != 0 ? in.device_id : device_ids_.at(code);
    adapter_->PciX = in.pci_x;
    std::array<void*, HWL_EXTENSION_COUNT> extensions{};
    extensions.fill(reinterpret_cast<void*>(kUntouched));
    adapter_->ExtensionTable = in.extensions ? extensions.data() : nullptr;
    Table table{};
    table.fill(kUntouched);
    std::memcpy(&adapter_->Operations, table.data(), sizeof(adapter_->Operations));
    EXPECT_EQ(_HwlGbe1FillAdapterOperations(adapter_, in.flags), HWL_SUCCESS);
    if (in.fennick_setup) _HwlFennickSetupFlashOperations(adapter_);
    std::memcpy(table.data(), &adapter_->Operations, sizeof(adapter_->Operations));
    std::memcpy(table.data() + HWL_OPERATION_COUNT, extensions.data(), sizeof(extensions));
    adapter_->ExtensionTable = nullptr;
    return table;
  }

  Table FillVirtualFunction(std::uint32_t code) {
    external_flash_ = true;
    adapter_->MacType = code;
    adapter_->DeviceId = device_ids_.at(code);
    adapter_->PciX = 0;
    adapter_->ExtensionTable = nullptr;
    Table table{};
    table.fill(kUntouched);
    std::memcpy(&adapter_->Operations, table.data(), sizeof(adapter_->Operations));
    EXPECT_EQ(_HwlGbe1VirtFillAdapterOperations(adapter_), adapter_);
    std::memcpy(table.data(), &adapter_->Operations, sizeof(adapter_->Operations));
    return table;
  }

 private:
  HwlAdapter* adapter_;
  sim::Lan1g* nic_;
  sim::Lan1gFennickFlash* flash_;
  std::map<std::uint32_t, std::uint16_t> device_ids_;  // the code's own device ID
  bool external_flash_ = true;
};

void Line(std::ostringstream& out, std::uint32_t code, std::string_view variant, std::size_t entry,
          std::uintptr_t value) {
  out << "code " << code << ' ' << variant << ": " << EntryName(entry) << " = " << FunctionName(value) << '\n';
}

// The matrix as the golden file writes it.
std::string Render(Matrix& matrix) {
  std::ostringstream out;
  out << kHeader;
  for (const std::uint32_t code : kCodes) {
    const Table base = matrix.Fill(code, {});
    for (std::size_t entry = 0; entry < kEntries; ++entry) {
      if (base[entry] != kUntouched) Line(out, code, "base", entry, base[entry]);
    }
    std::vector<Table> single;
    for (const Variant& variant : kVariants) {
      Inputs in;
      variant.apply(in);
      single.push_back(matrix.Fill(code, in));
      for (std::size_t entry = 0; entry < kEntries; ++entry) {
        if (single.back()[entry] != base[entry]) Line(out, code, variant.name, entry, single.back()[entry]);
      }
    }
    for (std::size_t a = 0; a < std::size(kVariants); ++a) {
      for (std::size_t b = a + 1; b < std::size(kVariants); ++b) {
        if (kVariants[a].dimension == kVariants[b].dimension) continue;
        Inputs in;
        kVariants[a].apply(in);
        kVariants[b].apply(in);
        const Table both = matrix.Fill(code, in);
        const std::string name = std::string(kVariants[a].name) + "+" + std::string(kVariants[b].name);
        for (std::size_t entry = 0; entry < kEntries; ++entry) {
          const bool changes_a = single[a][entry] != base[entry];
          const bool changes_b = single[b][entry] != base[entry];
          const bool disagree = changes_a && changes_b && single[a][entry] != single[b][entry];
          const std::uintptr_t predicted = changes_b ? single[b][entry] : changes_a ? single[a][entry] : base[entry];
          if (disagree || both[entry] != predicted) Line(out, code, name, entry, both[entry]);
        }
      }
    }
  }
  for (const std::uint32_t code : kVirtualFunctionCodes) {
    const Table table = matrix.FillVirtualFunction(code);
    for (std::size_t slot = 0; slot < HWL_OPERATION_COUNT; ++slot) {
      if (table[slot] != 0) Line(out, code, "vf-filler", slot, table[slot]);
    }
  }
  return out.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Lines of `a` that `b` lacks (as many as `a` has more), the first `limit`.
std::string Missing(std::vector<std::string> a, std::vector<std::string> b, std::size_t limit) {
  std::ranges::sort(a);
  std::ranges::sort(b);
  std::vector<std::string> missing;
  std::ranges::set_difference(a, b, std::back_inserter(missing));
  std::string text = std::to_string(missing.size()) + " lines:\n";
  for (std::size_t i = 0; i < missing.size() && i < limit; ++i) text += "  " + missing[i] + "\n";
  return text;
}

// The fillers store, for every code and every input and pair of inputs, what
// the golden matrix says: the same function in every slot, the same slots
// empty and the same slots untouched.
TEST_F(FilledSlots, EveryCodeAndInputMatchTheGoldenMatrix) {
  sim::Lan1gFennickFlash* flash = nullptr;
  Fit(DeviceIdOfCode(68), [&flash](sim::Lan1g& nic) { flash = &nic.UseFennickFlash({.size = 1u << 20}); });
  nic_->UseFlash(LongNvmImage(2048));
  Open(GBE1_INIT_CLAIMED | GBE1_INIT_NVM | GBE1_INIT_FLASH);
  ASSERT_EQ(_HwlGbe1SetupCsrAccessThroughPciIo(adapter_), HWL_SUCCESS);
  const HwlAdapterOperations operations = adapter_->Operations;
  const std::uint32_t mac_type = adapter_->MacType;
  const std::uint16_t device_id = adapter_->DeviceId;
  const std::uint8_t pci_x = adapter_->PciX;
  void** const extension_table = adapter_->ExtensionTable;

  Matrix matrix(adapter_, nic_, flash);
  const std::string text = Render(matrix);

  adapter_->Operations = operations;
  adapter_->MacType = mac_type;
  adapter_->DeviceId = device_id;
  adapter_->PciX = pci_x;
  adapter_->ExtensionTable = extension_table;

  if (std::getenv("QUILMET_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(test::TestDataPath(kGolden), std::ios::binary) << text;
    return;
  }
  const std::vector<std::string> now = Lines(text);
  const std::vector<std::string> golden = Lines(test::ReadGolden(kGolden));
  ASSERT_GT(golden.size(), 1000u) << "the golden matrix is missing";
  EXPECT_TRUE(_HwlGbe1IsVirtualFunctionDeviceId(kVirtualFunctionId));
  EXPECT_TRUE(now == golden) << "golden only, " << Missing(golden, now, 40) << "filled only, "
                             << Missing(now, golden, 40);
}

}  // namespace
}  // namespace gbe1_test
