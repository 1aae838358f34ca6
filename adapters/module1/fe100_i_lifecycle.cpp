// The adapter lifecycle: hardware reset, start, stop, reset and release. A
// start answers the first step that failed.
#include "fe100_i_lifecycle.h"

#include <cstring>

#include "fe100_eeprom.h"
#include "fe100_eeprom_flash.h"
#include "fe100_i_command.h"
#include "fe100_i_devices.h"
#include "fe100_i_registers.h"
#include "fe100_phy.h"
#include "fe100_txrx.h"
#include "fe100_txrx_statistics.h"
#include "hwl_status.h"

namespace {

constexpr std::uint32_t kExpansionRomDword = 12;

bool ValidHandle(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

void MaskInterrupts(HwlAdapter* adapter) {
  _HwlFe100SetCsr8(adapter, FE100_CSR_MASK, _HwlFe100Csr8(adapter, FE100_CSR_MASK) | 0x01);
}

void LinkSettings(HwlAdapter* adapter, std::uint8_t autoneg) {
  HwlLinkSettings& settings = adapter->LinkSettings;
  settings.Size = sizeof(HwlLinkSettings);
  settings.AutoNegEnabled = autoneg;
  settings.AutoNegAdvertisedSpeedDuplex = 15;
  settings.AutoNegAdvertisedFlowControl = 0;
  settings.ForcedSpeedDuplex = 0xFFFF;
  settings.LoopbackMode = 0xFFFF;
  settings.Last = 0;
}

}  // namespace

void _HwlFe100FreeAdapterResources(HwlAdapter* adapter) {
  Fe100Context* context = Fe100Ctx(adapter);
  if (context == nullptr) return;
  HwlDebugPrint(FE100_TRACE, "Freeing tx/rx resources\n");
  (void)HwlFe100FreeTransmitResources(adapter);  // 0 always
  (void)HwlFe100FreeReceiveResources(adapter);   // 0 always
  HwlDebugPrint(FE100_TRACE, "Freeing stats memory\n");
  _HwlFe100FreeStatsMemory(adapter);
  HwlDebugPrint(FE100_TRACE, "Unmapping register set and flash\n");
  if (adapter->RegisterWindow != 0) {
    (void)HwlUnmapPhysicalMemory(adapter->RegisterWindow, adapter->RegisterWindowPhysical,
                                 FE100_CSR_BYTES);  // nothing to do on a refusal
    adapter->RegisterWindow = 0;
  }
  _HwlFe100UnmapFlash(adapter);
  if (context->expansion_rom_enabled != 0) {
    (void)HwlWritePciConfig32(&adapter->Location, kExpansionRomDword,
                              context->expansion_rom_saved & ~1u);  // the board goes away either way
    context->expansion_rom_enabled = 0;
  }
  HwlFreeMemory(context, __FILE__, __LINE__);
  adapter->ModuleContext = nullptr;
}

void _HwlFe100SetDefaultLinkSettings(HwlAdapter* adapter) { LinkSettings(adapter, 0); }
void _HwlFe100SetAutoNegLinkSettings(HwlAdapter* adapter) { LinkSettings(adapter, 1); }

HWL_STATUS _HwlFe100ResetHardware(HwlAdapter* adapter) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Fe100Context* context = Fe100Ctx(adapter);
  HwlDebugPrint(FE100_TRACE, "Resetting the hardware\n");
  std::uint32_t phy_id = 0;
  if (_HwlFe100GetPhyId(adapter, &phy_id) == HWL_SUCCESS && _HwlFe100IsAlternatePhyId(phy_id)) {
    const std::uint8_t control = _HwlFe100Csr8(adapter, FE100_CSR_GENERAL_CONTROL);
    _HwlFe100SetCsr8(adapter, FE100_CSR_GENERAL_CONTROL, control | 0x08);
    HwlDelayMilliseconds(100);
    _HwlFe100SetCsr8(adapter, FE100_CSR_GENERAL_CONTROL, static_cast<std::uint8_t>(control & ~0x08));
    HwlDelayMilliseconds(100);
  }
  HwlDebugPrint(FE100_TRACE, "Resetting the PHY\n");
  (void)_HwlFe100WritePhyRegister16(adapter, 0, 0x9000);  // a PHY that times out shows in the link state
  HwlDebugPrint(FE100_TRACE, "Put CU and RU into selective reset\n");
  _HwlFe100SetCsr32(adapter, FE100_CSR_PORT, 2);
  HwlDelayMicroseconds(20);
  HwlDebugPrint(FE100_TRACE, "Write the software reset port command to CSR register\n");
  _HwlFe100SetCsr32(adapter, FE100_CSR_PORT, 0);
  HwlDelayMicroseconds(20);
  HwlDebugPrint(FE100_TRACE, "Issue CUC load base and RUC load base commands\n");
  (void)_HwlFe100IssueCsrCommand(adapter, FE100_CU_LOAD_BASE, 0);  // a stuck unit fails the next command
  (void)_HwlFe100IssueCsrCommand(adapter, FE100_RU_LOAD_BASE, 0);
  HwlDebugPrint(FE100_TRACE, "Setup MDI/MDI-X mode\n");
  _HwlFe100SetupMdiMdix(adapter);
  HwlDebugPrint(FE100_TRACE, "Mask off interrupts - they were enabled after reset\n");
  MaskInterrupts(adapter);
  // The software reset cleared the dump address the open gave.
  _HwlFe100LoadDumpAddress(adapter);
  context->loopback_mode = 0;
  context->hardware_reset_done = 1;
  return HWL_SUCCESS;
}

HWL_STATUS HwlFe100StartAdapter(HwlAdapter* adapter) {
  HwlDebugPrint(FE100_TRACE, "Entering HwlFe100StartAdapter\n");
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Fe100Context* context = Fe100Ctx(adapter);
  if (context->started != 0) return HWL_SUCCESS;

  HwlDebugPrint(FE100_TRACE, "Setup default config byte map\n");
  _HwlFe100SetDefaultConfigurationByteMap(adapter);
  HWL_STATUS status = HWL_SUCCESS;
  if (context->hardware_reset_done == 0) status = _HwlFe100ResetHardware(adapter);
  HwlDebugPrint(FE100_TRACE, "Setup transmit and receive structures\n");
  // Only the rings the open allocated are set up.
  if (context->cb_head != nullptr) _HwlFe100SetupTransmitStructures(adapter);
  if (context->rfd_head != nullptr) _HwlFe100SetupReceiveStructures(adapter);

  bool opened = true;
  if ((_HwlFe100Csr8(adapter, FE100_CSR_STATUS) & FE100_CU_STATUS_MASK) == 0) {
    HwlDebugPrint(FE100_TRACE, "Command unit is idle, issue first CB\n");
    status = _HwlFe100IssueFirstCb(adapter);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(FE100_TRACE, "_HwlFe100IssueFirstCb failed.\n");
      opened = false;
    }
  }
  if (opened) {
    HwlDebugPrint(FE100_TRACE, "Reading MAC address\n");
    std::uint8_t address[6] = {};
    status = HwlReadAdapterMacAddress(adapter, address);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(FE100_TRACE, "HwlFe100StartAdapter: HwlReadAdapterMacAddress failed.\n");
    } else {
      status = _HwlFe100ExecuteCb(adapter, address, sizeof(address), _HwlFe100FillSetupAddressCb);
      if (status != HWL_SUCCESS) {
        HwlDebugPrint(FE100_TRACE, "_HwlFe100SetupMacAddress failed.\n");
      } else {
        status = _HwlFe100ExecuteCb(adapter, nullptr, 0, _HwlFe100FillConfigureCb);
      }
    }
  }
  context->started = 1;
  HwlDebugPrint(FE100_TRACE, "Clearing adapter stats\n");
  (void)_HwlFe100ResetStatistics(adapter);  // 0 always
  return status;
}

HWL_STATUS HwlFe100StopAdapter(HwlAdapter* adapter) {
  HwlDebugPrint(FE100_TRACE, "Entering HwlFe100StopAdapter\n");
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Fe100Context* context = Fe100Ctx(adapter);
  HwlDebugPrint(FE100_TRACE, "Updating stats one last time\n");
  (void)_HwlFe100UpdateTotalPacketCounts(adapter, 1, 1);  // a lost dump leaves the totals
  HwlDebugPrint(FE100_TRACE, "Disabling transmitter, receiver, and interrupts\n");
  (void)_HwlFe100SetReceiveUnit(adapter, 0);  // the flags below say it is stopped
  (void)HwlFe100SetTransmitUnit(adapter, 0);
  MaskInterrupts(adapter);
  context->receive_started = 0;
  context->command_running = 0;
  context->started = 0;
  return HWL_SUCCESS;
}

HWL_STATUS HwlFe100ResetAdapter(HwlAdapter* adapter) {
  HwlDebugPrint(FE100_TRACE, "Entering HwlFe100ResetAdapter\n");
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  (void)HwlFe100StopAdapter(adapter);     // 0 for a valid handle
  (void)_HwlFe100ResetHardware(adapter);  // 0 for a valid handle
  if (Fe100Ctx(adapter)->statistics != 0) {
    _HwlFe100FreeStatsMemory(adapter);
    (void)_HwlFe100AllocateStatsMemory(adapter);  // without it the statistics answer so
  }
  // The caller hears a start that failed.
  const HWL_STATUS status = HwlFe100StartAdapter(adapter);
  MaskInterrupts(adapter);
  return status;
}

HWL_STATUS _HwlFe100ReleaseAdapter(HwlAdapter* adapter) {
  HwlDebugPrint(FE100_TRACE, "_HwlFe100ReleaseAdapter: Begin ");
  if (ValidHandle(adapter)) {
    if ((adapter->InitFlags & FE100_INIT_RESOURCES) != 0) {
      HwlDebugPrint(FE100_TRACE, "Reset the PHY\n");
      (void)_HwlFe100WritePhyRegister16(adapter, 0, 0x8000);  // the release goes on regardless
      HwlDebugPrint(FE100_TRACE, "Stopping the adapter\n");
      (void)HwlFe100StopAdapter(adapter);  // 0 for a valid handle
    }
    _HwlFe100FreeAdapterResources(adapter);
  }
  HwlDebugPrint(FE100_TRACE, "_HwlFe100ReleaseAdapter: End ");
  return HWL_SUCCESS;
}
