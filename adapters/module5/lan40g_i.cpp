// The open of a physical function (the context and windows, the operation
// table, the shared code's set-up, the admin queue and what the firmware
// reports, the queue counts and the feature masks) and the operation table,
// as rows: each row names the InitFlags it applies to and the slots it
// stores; the filler applies them in order.
#include "lan40g_i.h"

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "hwl_operation_rows_i.h"
#include "hwl_txpool.h"
#include "lan40g_i_adminq.h"
#include "lan40g_i_altram.h"
#include "lan40g_i_firmware.h"
#include "lan40g_i_lifecycle.h"
#include "lan40g_i_open.h"
#include "lan40g_i_phy.h"
#include "lan40g_i_registers.h"

namespace {

struct FillInputs {
  HwlAdapter* adapter;
  std::uint32_t code;
  std::uint32_t flags;  // the filler's InitFlags
};

using OperationRow = HwlOperationRow<FillInputs>;

bool AnyFlag(const FillInputs& in) { return in.flags != 0; }
bool NvmFlag(const FillInputs& in) { return (in.flags & LAN40G_INIT_NVM) != 0; }

const OperationRow kRows[] = {
    {.slots = {.InitializeAdapter = _HwlLan40gInitializeAdapter,
               .ReleaseAdapter = _HwlLan40gReleaseAdapter,
               .StartAdapter = HwlLan40gStartAdapter,
               .StopAdapter = _HwlLan40gStopAdapter,
               .ResetAdapter = _HwlLan40gResetAdapter,
               .FillOperations = _HwlLan40gFillAdapterOperations,
               .UpdateSupportedFeatures = _HwlLan40gUpdateSupportedFeatures,
               .GetModuleNumber = _HwlLan40gGetModuleNumber}},
    // registers, the MSI-X window and the firmware's version
    {.slots = {.GetRegisterSetAddress = _HwlLan40gGetRegisterSetAddress,
               .ReadMacRegister32 = _HwlLan40gReadMacRegister32,
               .WriteMacRegister32 = _HwlLan40gWriteMacRegister32,
               .ReadMsixBar32 = _HwlLan40gReadMsixBar32,
               .WriteMsixBar32 = _HwlLan40gWriteMsixBar32,
               .GetMsixBarSize = _HwlLan40gGetMsixBarSize,
               .GetFirmwareVersion = _HwlLan40gGetFirmwareVersion}},
    // PHY registers through the MAC's MDIO interface
    {.slots = {.GetPhyId = _HwlLan40gGetPhyId,
               .ReadPhyRegister16 = _HwlLan40gReadPhyRegister16,
               .ReadPhyRegister16Ex = _HwlLan40gReadPhyRegister16Ex,
               .WritePhyRegister16 = _HwlLan40gWritePhyRegister16,
               .WritePhyRegister16Ex = _HwlLan40gWritePhyRegister16Ex}},
    // the firmware's alternate RAM
    {.slots = {.ReadAltRam32 = _HwlLan40gReadAltRam32,
               .WriteAltRam32 = _HwlLan40gWriteAltRam32,
               .ReadAltRam = _HwlLan40gReadAltRam,
               .WriteAltRam = _HwlLan40gWriteAltRam,
               .GetAltRamSize = _HwlLan40gGetAltRamSize}},
    // the library's generic answers and the NVM type
    {.slots = {.GetTransmitResourceCount = _HwlGenericGetTransmitResourceCount,
               .GetNvmType = _HwlLan40gGetNvmType,
               .GetMsixInfo = _HwlGenericGetMsixInfo,
               .GetMsiInfo = _HwlGenericGetMsiInfo}},
    {.when = AnyFlag,
     .slots = {.InitializeAdminQueue = _HwlLan40gInitializeAdminQueue,
               .ShutdownAdminQueue = _HwlLan40gShutdownAdminQueue,
               .SendAdminQueueCommand = _HwlLan40gSendAdminQueueCommand,
               .CleanupAdminQueue = _HwlLan40gCleanupAdminQueue,
               .ReceiveAdminQueueEvent = _HwlLan40gReceiveAdminQueueEvent}},
    {.when = NvmFlag, .slots = {.ReadAdapterMacAddress = _HwlLan40gReadAdapterMacAddress}},
};

}  // namespace

HWL_STATUS _HwlLan40gInitializeAdapter(HWL_DEVICE_LOCATION, HWL_DEVICE* device, HwlAdapter** handle,
                                       std::uint32_t) {
  if (handle == nullptr || device == nullptr) return 1;
  if (*handle == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return HwlStatus(kHwlAdapterInitializationFailed);
}

HWL_STATUS _HwlLan40gFillAdapterOperations(HwlAdapter* adapter, std::uint32_t init_flags) {
  const FillInputs inputs{adapter, adapter->MacType, init_flags};
  _HwlApplyOperationRows<FillInputs>(kRows, inputs, LAN40G_TRACE_INIT, adapter->Operations);
  return HWL_SUCCESS;
}

std::int32_t _HwlLan40gGetModuleNumber(HwlAdapter*) { return 5; }

std::uint32_t _HwlLan40gGetNvmType(HwlAdapter* adapter) {
  const Lan40gAdapterContext* context = Lan40gContext(adapter);
  return context != nullptr ? context->NvmType : 0;
}
