// The life of an open gigabit adapter: start, stop, reset, PHY reset and
// release, with the hardware set-up and reset they share.
#include "gbe1_i_lifecycle.h"
#include "gbe1_context.h"
#include "gbe1_eeprom.h"
#include "gbe1_i_bus.h"
#include "gbe1_i_fifo.h"
#include "gbe1_i_link.h"
#include "gbe1_i_registers.h"
#include "gbe1_i_rx_filters.h"
#include "gbe1_i_statistics.h"
#include "gbe1_polls.h"
#include "gbe1_register_access.h"
#include "gbe1_txrx_filters.h"
#include "gbe1_txrx_queues.h"
#include "hwl_pci.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_baltreelan.h"

namespace {

using namespace gbe1_access;

constexpr std::uint32_t kChipsetFlashWindowBytes = 0xA0;

constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kMdiAlternate = 0x0024;
constexpr std::uint32_t kPcsLinkControl = 0x4208;
constexpr std::uint32_t kManageabilityControl = 0x5820;
constexpr std::uint32_t kSoftwareSemaphore = 0x5B50;

constexpr std::uint32_t kPhyIdPowerDown = 0x01410DC0;

void SetupDefaults(HwlAdapter* adapter) {
  (void)_HwlGbe1SetupTransmitDefaults(adapter);  // answers 0
  (void)_HwlGbe1SetupReceiveDefaults(adapter);   // answers 0 off a virtual function
}

// The reset's PHY reset (or the dunvick MDI setting), features and queue 0.
void ResetPhyFeaturesAndQueues(HwlAdapter* adapter) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  if (hw->phy.id != 0) {
    HwlDebugPrint(GBE1_TRACE_START, "Calling into shared code to reset the PHY\n");
    const Gbe1SharedCodeTrace trace(GBE1_TRACE_START);
    (void)lan1g_phy_hw_reset(hw);  // the start that follows sets the PHY up either way
  } else if (Gbe1MacCode(adapter) == GBE1_CODE_DUNVICK && HwlGetMediaType(adapter) != 0) {
    WriteMac(adapter, kMdiAlternate, 0x400);
  }
  adapter->EnabledFeatures = 0x50;
  // Queue 0 exists on every adapter; a failed allocation of its ring shows
  // again at the start that follows.
  (void)HwlSetCurrentTxQueue(adapter, 0);  // a ring it cannot have shows at the next start
  (void)HwlSetCurrentRxQueue(adapter, 0);  // a ring it cannot have shows at the next start
}

void ForgetLinkAndLoopback(HwlAdapter* adapter) {
  Gbe1Hw(adapter)->mac.get_link_status = false;
  Gbe1Context(adapter)->loopback_mode = 0;
}

// What some MAC codes set again once the reset has started the adapter.
void AfterResetByCode(HwlAdapter* adapter) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code == GBE1_CODE_PRATTONLAN) {
    HwlDebugPrint(GBE1_TRACE_START, "Zeroing Corvan-2 FIFO by writing zeroes through all of it\n");
    for (std::uint32_t offset = 0x10000; offset <= 0x17FFC; offset += 4) {
      WriteMac(adapter, offset, 0);
    }
  }
  if (code == GBE1_CODE_TREVANT) {
    std::uint32_t extended = 0;
    std::uint32_t pcs = 0;
    if (HwlReadMacRegister32(adapter, kExtendedControl, &extended) == HWL_SUCCESS && (extended & (1u << 23)) != 0 &&
        HwlReadMacRegister32(adapter, kPcsLinkControl, &pcs) == HWL_SUCCESS) {
      WriteMac(adapter, kPcsLinkControl, (pcs | 0x10000) & ~0x40000u);
    }
  }
  if (code == GBE1_CODE_STRELLLAN || code == GBE1_CODE_STRELL2LAN) {
    HwlDebugPrint(GBE1_TRACE_START, "ResetAdapter: Disabling K1\n");
    // The interconnect is the PHY's: hold it around the change.
    if (hw->phy.ops.acquire == nullptr || hw->phy.ops.acquire(hw) == LAN1G_SUCCESS) {
      (void)lan1g_configure_k1_baltreelan(hw, false);  // after the start: best effort
      if (hw->phy.ops.release != nullptr) hw->phy.ops.release(hw);
    }
  }
  if (Gbe1NeedsJumboWorkaround(code)) {
    HwlDebugPrint(GBE1_TRACE_START, "ResetAdapter: Strell2 disabling Wiresafe\n");
    (void)HwlGbe1SetJumboFrameWorkaround(adapter, 1);  // after the start: best effort
  }
  if (Gbe1HasIntegratedNvm(code) && adapter->RevisionId == 0) {
    std::uint32_t value = 0;
    if (HwlReadMacRegister32(adapter, 0x1514, &value) == HWL_SUCCESS) {
      WriteMac(adapter, 0x1514, value | 0x10);
    }
    static constexpr struct {
      std::uint32_t offset;
      const char* trace;
    } kVectorRegisters[] = {
        {0x1700, "[WSTW WO]  IVAR0 not set to 0\n"},
        {0x1704, "[WSTW WO]  IVAR1 not set to 0\n"},
        {0x1740, "[WSTW WO]  MISC IVAR_MISC not set to 0\n"},
    };
    for (const auto& vector : kVectorRegisters) {
      if (HwlReadMacRegister32(adapter, vector.offset, &value) == HWL_SUCCESS && value != 0) {
        HwlDebugPrint(GBE1_TRACE_START, "%s", vector.trace);
      }
    }
    for (const std::uint32_t offset : {0xE028u, 0xC028u}) {
      if (HwlReadMacRegister32(adapter, offset, &value) == HWL_SUCCESS) {
        WriteMac(adapter, offset, (value & ~0x1F0000u) | 0x20000);
      }
    }
  }
}

constexpr Gbe1LifecycleSteps kPhysicalFunction = {
    .start_entry_trace = nullptr,
    .stop_entry_trace = nullptr,
    .start_name = "HwlGbe1StartAdapter",
    .stop = HwlGbe1StopAdapter,
    .init_hardware = _HwlGbe1InitHardware,
    .setup_rings = _HwlGbe1SetupTransmitAndReceiveStructures,
    .setup_defaults = SetupDefaults,
    .set_transmit_unit = HwlGbe1SetTransmitUnit,
    .set_receive_unit = HwlGbe1SetReceiveUnit,
    .set_interrupts = HwlGbe1SetInterrupts,
    .reset_before_link = ResetPhyFeaturesAndQueues,
    .reset_forget = ForgetLinkAndLoopback,
    .reset_after_start = AfterResetByCode,
};

}  // namespace

// The flash window's mapping: the chipset controller's registers (which the
// shared code keeps in `flash_address` even once the flash record forgets
// them, when flash use was not asked for) or the flash itself.
void _HwlGbe1UnmapFlashWindow(HwlAdapter* adapter, lan1g_hw* hw) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  HwlFlashInfo& flash = adapter->FlashInfo;
  HWL_DEVICE_ADDRESS window = flash.WindowVirtual;
  if (window == 0 && Gbe1IsChipset(code) && hw != nullptr) window = hw->flash_address;
  if (window == 0) return;
  // Unmapped with the length it was mapped with: a chipset MAC on a
  // validation board maps its flash BAR, not the controller's page.
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  std::uint32_t bytes = Gbe1IsChipset(code) ? kChipsetFlashWindowBytes : flash.FlashSize;
  if (context != nullptr && context->flash_mapped_bytes != 0) bytes = context->flash_mapped_bytes;
  (void)HwlUnmapPhysicalMemory(window, flash.WindowPhysical, bytes);  // nothing to do about a refusal on the way out
  if (hw != nullptr && hw->flash_address == window) hw->flash_address = 0;
  flash.WindowVirtual = 0;
  if (context != nullptr) context->flash_mapped_bytes = 0;
}

void _HwlGbe1UnmapWindows(HwlAdapter* adapter, lan1g_hw* hw) {
  if (adapter->MsixWindow != 0) {
    (void)HwlUnmapPhysicalMemory(adapter->MsixWindow, adapter->MsixWindowPhysical,  // nothing to do on a refusal
                                 GBE1_MSIX_WINDOW_BYTES);
    adapter->MsixWindow = 0;
  }
  if (adapter->RegisterWindow != 0) {
    (void)HwlUnmapPhysicalMemory(adapter->RegisterWindow, adapter->RegisterWindowPhysical,  // nothing to do either
                                 GBE1_REGISTER_WINDOW_BYTES);
    adapter->RegisterWindow = 0;
  }
  _HwlGbe1UnmapFlashWindow(adapter, hw);
}

// What the module context holds, and the context itself.
void _HwlGbe1FreeContextBlocks(HwlAdapter* adapter) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (context == nullptr) return;
  HwlFreeMemory(context->tx_queues, __FILE__, __LINE__);
  HwlFreeMemory(context->rx_queues, __FILE__, __LINE__);
  context->tx_queues = nullptr;
  context->rx_queues = nullptr;
  HwlFreeMemory(context->saved_registers, __FILE__, __LINE__);
  context->saved_registers = nullptr;
  HwlFreeMemory(context, __FILE__, __LINE__);
  adapter->ModuleContext = nullptr;
}

void _HwlGbe1SetDriverLoaded(HwlAdapter* adapter, std::uint8_t on) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code <= GBE1_CODE_FENLOW) return;  // the codes up to fenlow have no such bit
  std::uint32_t offset = kExtendedControl;
  std::uint32_t bit = 1u << 28;
  if (code == GBE1_CODE_SARROW || code == GBE1_CODE_NESSIL) {
    offset = kManageabilityControl;
    bit = 1u << 27;
  } else if (Gbe1IsOmbreyFamily(code)) {
    offset = kSoftwareSemaphore;
    bit = 1u << 3;
  }
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) return;
  value = on != 0 ? value | bit : value & ~bit;
  WriteMac(adapter, offset, value);
}

void _HwlGbe1RunPhyInitScript(HwlAdapter* adapter) {
  struct PhyWrite {
    std::uint16_t reg;
    std::uint16_t value;
  };
  static constexpr PhyWrite kScript[] = {
      {0x0000, 0x8000}, {0x2F5B, 0x9018}, {0x2F52, 0x0000}, {0x2FB1, 0x8B24}, {0x2FB2, 0xF8F0}, {0x2010, 0x10B0},
      {0x2011, 0x0000}, {0x20DD, 0x249A}, {0x20DE, 0x00D3}, {0x28B4, 0x04CE}, {0x2F70, 0x29E4}, {0x001F, 0x0000},
      {0x0000, 0x0140}, {0x1F30, 0x1606}, {0x1F31, 0xB814}, {0x1F35, 0x012A}, {0x1F3E, 0x0067}, {0x1F54, 0x0065},
      {0x1F55, 0x002A}, {0x1F56, 0x002A}, {0x1F72, 0x3FB0}, {0x1F76, 0xC0FF}, {0x1F78, 0xF9EF}, {0x1F79, 0x0210},
      {0x1895, 0x0003}, {0x1796, 0x0008}, {0x1F98, 0xD008}, {0x187A, 0x0800}, {0x001F, 0x0000}, {0x0000, 0x1340},
  };
  static_assert(sizeof(kScript) / sizeof(kScript[0]) == 30);
  if (Gbe1MacCode(adapter) != GBE1_CODE_PRATTONLAN || Gbe1Hw(adapter)->phy.type != lan1g_phy_quarn3) return;
  for (const PhyWrite& write : kScript) WritePhy(adapter, write.reg, write.value);
}

bool _HwlGbe1InitHardware(HwlAdapter* adapter) {
  HwlDebugPrint(GBE1_TRACE_ENTRY | GBE1_TRACE_START, "Entering _HwlGbe1InitHardware\n");
  if (adapter->HardwareInitialized != 0) {
    HwlDebugPrint(GBE1_TRACE_START, "Initialization skipped because NIC is already initialized.\n");
    return true;
  }
  lan1g_hw* hw = Gbe1Hw(adapter);
  const std::uint32_t code = Gbe1MacCode(adapter);
  HwlDebugPrint(GBE1_TRACE_START, "Reading MAC Address from shared code\n");
  (void)HwlGbe1ReadAdapterMacAddress(adapter, hw->mac.perm_addr);  // an unreadable address stays as it was
  if ((adapter->InitFlags & GBE1_INIT_COMMAND) != 0) {
    HwlDebugPrint(GBE1_TRACE_START, "Enabling PCI command register (PCI writes)\n");
    (void)HwlUpdatePciCommandRegister(&adapter->Location, !Gbe1IsOldMac(code) ? 1 : 0);  // answers 0 for a location
  }
  (void)_HwlGbe1GetBusInfo(adapter);               // the bus fields are informational
  (void)_HwlGbe1PerformHardwareReset(adapter, 0);  // always 0
  HwlDelayMilliseconds(5);
  {
    const Gbe1SharedCodeTrace trace(GBE1_TRACE_START);
    (void)lan1g_init_hw(hw);  // the set-up goes as far as it can; the link shows the rest
    if (hw->phy.id == kPhyIdPowerDown) (void)lan1g_power_up_phy(hw);  // the link shows whether it woke
    (void)HwlGbe1SetReceiveUnit(adapter, 0);  // a valid handle: answers 0
    _HwlGbe1RunPhyInitScript(adapter);
    if (HwlGbe1GetMediaType(adapter) == 1 && code >= GBE1_CODE_FENLOW) _HwlGbe1EnsurePhyDetected(adapter);
  }
  adapter->HardwareInitialized = 1;
  return true;
}

HWL_STATUS _HwlGbe1PerformHardwareReset(HwlAdapter* adapter, std::uint8_t force_reload) {
  HwlDebugPrint(GBE1_TRACE_ENTRY | GBE1_TRACE_START, "Entering _HwlGbe1PerformHardwareReset\n");
  lan1g_hw* hw = Gbe1Hw(adapter);
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code == GBE1_CODE_PRATTONLAN && hw->phy.type == lan1g_phy_unknown) {
    HwlDebugPrint(GBE1_TRACE_START, "Entering corvan2-ostrand PHY detection.\n");
    {
      const Gbe1SharedCodeTrace trace(GBE1_TRACE_START);
      _HwlGbe1EnsurePhyDetected(adapter);
    }
    HwlDebugPrint(GBE1_TRACE_START, "Ending corvan2-ostrand PHY detection, phy type = %d.\n",
                  static_cast<int>(hw->phy.type));
  }
  if (Gbe1IsStrell(code)) {
    for (std::uint32_t attempt = 0; attempt < gGbe1Polls.StrellPhyDetect && hw->phy.type == lan1g_phy_unknown;
         ++attempt) {
      HwlDebugPrint(GBE1_TRACE_START, "Strell Phy not detected, detect try #%d\n", attempt);
      _HwlGbe1EnsurePhyDetected(adapter);
      HwlDelayMilliseconds(1);
    }
  }
  {
    const Gbe1SharedCodeTrace trace(GBE1_TRACE_START);
    (void)lan1g_reset_hw(hw);  // the set-up after it programs the registers either way
    (void)_HwlGbe1ResetTransmitBufferIndexes(adapter);  // always 0
    if (adapter->HardwareResetOption == 0) (void)HwlGbe1GetFifoSize(adapter, 0);  // a valid handle: answers 0
    if ((adapter->InitFlags & GBE1_INIT_TXRX) != 0) _HwlGbe1SetDriverLoaded(adapter, 1);
  }
  if ((force_reload == 1 || adapter->HardwareInitialized == 0) && code != GBE1_CODE_PELLAM) {
    HwlDebugPrint(GBE1_TRACE_START, "Performing EEPROM reload using extended ctrl register\n");
    std::uint32_t value = 0;
    if (HwlReadMacRegister32(adapter, kExtendedControl, &value) == HWL_SUCCESS) {
      WriteMac(adapter, kExtendedControl, value | 0x2000);
    }
    HwlDelayMilliseconds(10);
  }
  HwlDebugPrint(GBE1_TRACE_START, "Updating the EECD register for EEPROM type after the reset\n");
  _HwlGbe1UpdateEecdAddressWidth(adapter);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1StartAdapterWith(HwlAdapter* adapter, const Gbe1LifecycleSteps& steps) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (steps.start_entry_trace != nullptr) HwlDebugPrint(GBE1_TRACE_ENTRY, "%s", steps.start_entry_trace);
  if (adapter->Stopped == 0) {
    HwlDebugPrint(GBE1_TRACE_START, "Adapter is already started, exiting HwlGbe1StartAdapter\n");
    return HWL_SUCCESS;
  }
  (void)steps.stop(adapter);  // a stop answers 0 on a valid handle
  const std::uint32_t top = adapter->InitFlags >> 24;
  const bool initialised = top != 0 && top != 0x80;
  if (initialised) (void)steps.init_hardware(adapter);  // always true
  const bool txrx = (adapter->InitFlags & GBE1_INIT_TXRX) != 0;
  if (txrx) {
    HWL_STATUS status = _HwlGbe1AllocateTransmitQueues(adapter, -1, 0);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(GBE1_TRACE_START, "%s failed to allocate TX resources\n", steps.start_name);
      return status;
    }
    status = _HwlGbe1AllocateReceiveQueueZero(adapter, -1, 0);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(GBE1_TRACE_START, "%s failed to allocate RX resources\n", steps.start_name);
      return status;
    }
    status = steps.setup_rings(adapter);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(GBE1_TRACE_START, "HwlGbe1StartAdapter setup TX and RX resources\n");
      return status;
    }
  }
  if (initialised && txrx) {
    HwlDebugPrint(GBE1_TRACE_START, "Setting up tx/rx defaults by writing to several tx and rx registers\n");
    steps.setup_defaults(adapter);
  }
  adapter->Stopped = 0;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1StopAdapterWith(HwlAdapter* adapter, const Gbe1LifecycleSteps& steps) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (steps.stop_entry_trace != nullptr) HwlDebugPrint(GBE1_TRACE_ENTRY, "%s", steps.stop_entry_trace);
  HwlDebugPrint(GBE1_TRACE_START, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
  // The switches report only on bad handles, which this one is not.
  (void)steps.set_transmit_unit(adapter, 0);  // a valid handle: answers 0
  (void)steps.set_receive_unit(adapter, 0);   // a valid handle: answers 0
  (void)steps.set_interrupts(adapter, 0);     // a valid handle: answers 0
  adapter->Stopped = 1;
  HwlDelayMilliseconds(500);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1ResetAdapterWith(HwlAdapter* adapter, const Gbe1LifecycleSteps& steps) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  (void)steps.stop(adapter);  // a stop answers 0 on a valid handle
  if (steps.reset_before_link != nullptr) steps.reset_before_link(adapter);
  _HwlGbe1SetDefaultLinkSettings(adapter, &adapter->LinkSettings);
  _HwlGbe1ApplyLinkSettings(&adapter->LinkSettings, Gbe1Hw(adapter));
  if (steps.reset_forget != nullptr) steps.reset_forget(adapter);
  adapter->HardwareInitialized = 0;
  const HWL_STATUS result = HwlStartAdapter(adapter);
  if (steps.reset_after_start != nullptr) steps.reset_after_start(adapter);
  return result;
}

HWL_STATUS HwlGbe1StartAdapter(HwlAdapter* adapter) { return _HwlGbe1StartAdapterWith(adapter, kPhysicalFunction); }

HWL_STATUS HwlGbe1StopAdapter(HwlAdapter* adapter) { return _HwlGbe1StopAdapterWith(adapter, kPhysicalFunction); }

HWL_STATUS _HwlGbe1SkipResetAdapter(HwlAdapter*) { return HWL_SUCCESS; }

HWL_STATUS HwlGbe1ResetAdapter(HwlAdapter* adapter) { return _HwlGbe1ResetAdapterWith(adapter, kPhysicalFunction); }

HWL_STATUS HwlGbe1ResetPhy(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan1g_hw* hw = Gbe1Hw(adapter);
  if (hw->phy.id == 0) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(GBE1_TRACE_START, "Calling into shared code to reset the PHY\n");
  std::int32_t status = 0;
  {
    const Gbe1SharedCodeTrace trace(GBE1_TRACE_START);
    status = lan1g_phy_hw_reset(hw);
  }
  if (status == LAN1G_SUCCESS) return HWL_SUCCESS;
  if (status == LAN1G_NOT_IMPLEMENTED) return HwlStatus(kHwlNotImplemented);
  return HwlStatus(kHwlAdapterResetFailed);
}

HWL_STATUS HwlGbe1ReleaseAdapter(HwlAdapter* adapter) {
  HwlDebugPrint(GBE1_TRACE_RELEASE, "HwlGbe1ReleaseAdapter: Begin ");
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  if (adapter->MsixWindow != 0) {
    (void)HwlUnmapPhysicalMemory(adapter->MsixWindow, adapter->MsixWindowPhysical,  // nothing to do on a refusal
                                 GBE1_MSIX_WINDOW_BYTES);
    adapter->MsixWindow = 0;
  }
  if (context != nullptr && (adapter->InitFlags & GBE1_INIT_TXRX) != 0) {
    lan1g_hw* hw = &context->hw;
    HwlDebugPrint(GBE1_TRACE_RELEASE, "Stopping the adapter\n");
    (void)HwlGbe1StopAdapter(adapter);  // a stop answers 0 on a valid handle
    HwlDelayMilliseconds(10);
    if (hw->phy.id != 0) {
      HwlDebugPrint(GBE1_TRACE_RELEASE, "Resetting the PHY\n");
      (void)lan1g_phy_hw_reset(hw);  // the adapter is released either way
    }
    HwlDebugPrint(GBE1_TRACE_RELEASE, "Resetting the hardware\n");
    (void)_HwlGbe1PerformHardwareReset(adapter, 1);  // always 0
    adapter->HardwareInitialized = 0;
    _HwlGbe1SetDriverLoaded(adapter, 0);
    if (Gbe1MacCode(adapter) == GBE1_CODE_CALBRIN) lan1g_shutdown_serdes_link(hw);
  }
  HwlDebugPrint(GBE1_TRACE_RELEASE, "Freeing tx/rx resources\n");
  if (context != nullptr) {
    // Freeing gives back what is there and cannot fail on a valid handle;
    // an adapter without queue records has nothing to give.
    (void)HwlGbe1FreeTransmitResources(adapter);  // frees what there is
    (void)HwlGbe1FreeReceiveResources(adapter);   // frees what there is
  }
  // The five-tuple and IPsec tables are the library's (a header before
  // each), freed with the record by the generic release.
  HwlDebugPrint(GBE1_TRACE_RELEASE, "Unmapping registerset and flash\n");
  _HwlGbe1UnmapWindows(adapter, context != nullptr ? &context->hw : nullptr);
  _HwlGbe1FreeContextBlocks(adapter);
  if (adapter->PciIoAddressRegister != 0) HwlReleaseSpinLock(&adapter->PciIoLock);
  return HWL_SUCCESS;
}
