// The life of a gigabit adapter: the device test, the open, start, stop,
// reset, PHY reset and release.
#include <cstring>

#include "gbe1_i.h"
#include "hwl_device.h"
#include "hwl_features.h"
#include "hwl_pci.h"
#include "lan1g_baltreelan.h"
#include "lan1g_device_ids.h"
#include "lan1g_osdep.h"
#include "lan1g_pellam.h"
#include "lan1g_phy_setup.h"

namespace {

constexpr std::uint32_t kRegisterWindowBytes = 0x20000;
constexpr std::uint32_t kMsixWindowBytes = 0x4000;
constexpr std::uint32_t kChipsetFlashWindowBytes = 0xA0;

constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kMdiAlternate = 0x0024;
constexpr std::uint32_t kPcsLinkControl = 0x4208;
constexpr std::uint32_t kManageabilityControl = 0x5820;
constexpr std::uint32_t kSoftwareSemaphore = 0x5B50;

constexpr std::uint32_t kPhyIdWexleyModes = 0x01410C90;
constexpr std::uint32_t kPhyIdPowerDown = 0x01410DC0;
constexpr std::uint32_t kPhyIdM88Polarity = 0x01410CD0;

// Shared-code traces of an area go out under category 0x40 while that
// area's category is on.
class SharedCodeTrace {
 public:
  SharedCodeTrace(HWL_DEBUG_MASK area, HWL_DEBUG_MASK extra = GBE1_TRACE_SHARED) : area_(area) {
    (void)HwlPushDebugMaskIf(area, extra, &level_, 1);  // a full stack only loses the extra traces
  }
  ~SharedCodeTrace() { (void)HwlPopDebugMaskIf(area_, level_); }
  SharedCodeTrace(const SharedCodeTrace&) = delete;
  SharedCodeTrace& operator=(const SharedCodeTrace&) = delete;

 private:
  HWL_DEBUG_MASK area_;
  std::uint32_t level_ = ~0u;  // nothing pushed: the pop finds no level this high
};

std::uint32_t PortResource(const HWL_DEVICE* device) {
  for (const HWL_RESOURCE& resource : device->resources) {
    if (resource.type == HWL_RESOURCE_PORTS) return static_cast<std::uint32_t>(resource.address);
  }
  return 0;
}

void _HwlGbe1MapRegisterSet(HwlAdapter* adapter, const HWL_DEVICE* device, HWL_DEVICE_ADDRESS* window,
                            std::uint64_t* physical) {
  const std::uint64_t address = _HwlGbe1MemoryResource(device, 0);
  *physical = address;
  if (*window != 0 || address == 0) return;
  std::uint32_t bytes = kRegisterWindowBytes;
  if (HwlMapPhysicalMemory(window, address, &bytes) != HWL_SUCCESS) *window = 0;
  (void)adapter;
}

void _HwlGbe1GetIoBase(HwlAdapter*, const HWL_DEVICE* device, std::uint32_t* io_base) {
  *io_base = PortResource(device) & 0xFFFF;
}

void _HwlGbe1MapMsixBar(HwlAdapter* adapter, const HWL_DEVICE* device) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code != 31 && code < 60) return;
  std::uint64_t address = _HwlGbe1MemoryResource(device, 2);
  if (address == 0) address = _HwlGbe1MemoryResource(device, 1);
  adapter->MsixWindowPhysical = address;
  if (address == 0 || adapter->MsixWindow != 0) return;
  std::uint32_t bytes = kMsixWindowBytes;
  if (HwlMapPhysicalMemory(&adapter->MsixWindow, address, &bytes) != HWL_SUCCESS) adapter->MsixWindow = 0;
}

// The flash window's mapping: the chipset controller's registers (which the
// shared code keeps in `flash_address` even once the flash record forgets
// them, when flash use was not asked for) or the flash itself.
void UnmapFlashWindow(HwlAdapter* adapter, lan1g_hw* hw) {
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

void UnmapWindows(HwlAdapter* adapter, lan1g_hw* hw) {
  if (adapter->MsixWindow != 0) {
    (void)HwlUnmapPhysicalMemory(adapter->MsixWindow, adapter->MsixWindowPhysical, kMsixWindowBytes);
    adapter->MsixWindow = 0;
  }
  if (adapter->RegisterWindow != 0) {
    (void)HwlUnmapPhysicalMemory(adapter->RegisterWindow, adapter->RegisterWindowPhysical, kRegisterWindowBytes);
    adapter->RegisterWindow = 0;
  }
  UnmapFlashWindow(adapter, hw);
}

// What the module context holds, and the context itself.
void FreeContextBlocks(HwlAdapter* adapter) {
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

// A failed open gives back all it took before it answers, and leaves no
// operation that would reach the freed context.
HWL_STATUS FailOpen(HwlAdapter* adapter, HWL_STATUS status) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  UnmapWindows(adapter, context != nullptr ? &context->hw : nullptr);
  FreeContextBlocks(adapter);
  _HwlClearAdapterOperations(adapter);
  return status;
}

bool IsSingleQueueDevice(std::uint16_t device_id) {
  return lan1g_device_id_has(lan1g_remapped_device_id(device_id), LAN1G_ID_SINGLE_QUEUE);
}

}  // namespace

std::uint64_t _HwlGbe1MemoryResource(const HWL_DEVICE* device, std::uint32_t which) {
  std::uint32_t found = 0;
  for (const HWL_RESOURCE& resource : device->resources) {
    if (resource.type != HWL_RESOURCE_MEMORY) continue;
    if (found++ == which) return resource.address;
  }
  return 0;
}

bool _HwlGbe1IsDeviceSupported(const PCI_DEVICE* image) {
  if (image == nullptr) return false;
  const std::uint16_t vendor = static_cast<std::uint16_t>(image->bytes[0] | image->bytes[1] << 8);
  return vendor == LAN1G_VENDOR_ID && _HwlGbe1GetMacIdFromPci(image, nullptr) != 0;
}


HWL_STATUS HwlGbe1InitializeAdapter(HWL_DEVICE_LOCATION location, HWL_DEVICE* device, HwlAdapter** handle,
                                    std::uint32_t init_flags) {
  HwlDebugPrint(GBE1_TRACE_ENTRY | GBE1_TRACE_INIT, "Entering HwlGbe1InitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return 1;
  HwlDebugPrint(GBE1_TRACE_INIT, "  DeviceInfo      = 0x%p\n", static_cast<void*>(device));
  HwlDebugPrint(GBE1_TRACE_INIT, "  Handle          = 0x%p\n", static_cast<void*>(handle));
  HwlDebugPrint(GBE1_TRACE_INIT, "  InitFlags       = 0x%08X\n", init_flags);
  if (_HwlGbe1IsVirtualFunctionDeviceId(device->device_id)) init_flags &= 0xFF;

  HwlAdapter* adapter = *handle;
  if (adapter == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if ((init_flags & 0x3) == 0x3) return 1;

  auto* context = static_cast<HwlGbe1ModuleContext*>(
      HwlAllocateMemory(sizeof(HwlGbe1ModuleContext), __FILE__, __LINE__));
  adapter->ModuleContext = context;
  if (context == nullptr) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Failed to allocate memory for adapter interface\n");
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  std::memset(static_cast<void*>(context), 0, sizeof(*context));

  if (!_HwlGbe1SetMacType(adapter)) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Device appears to not be a supported 1gb device\n");
    return FailOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
  }
  const std::uint32_t code = Gbe1MacCode(adapter);

  if (code == 55) {
    std::uint32_t power = 0;
    // An unreadable power state reads as D0: the register accesses then show the truth.
    if (HwlReadPciConfig32(&location, 51, &power) == HWL_SUCCESS && (power & 0x3) != 0) {
      HwlDebugPrint(GBE1_TRACE_INIT, "Resources not available - D3 state\n");
      return FailOpen(adapter, HwlStatus(kHwlPciDeviceInD3State));
    }
  }

  if ((init_flags & GBE1_INIT_COMMAND) != 0) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Setting up command register through PCI\n");
    (void)HwlUpdatePciCommandRegister(&location, HwlIsPortIoAllowed() && code >= 6 ? 1 : 0);
  }

  if ((init_flags & GBE1_INIT_CSR_WINDOW) == 0) {
    _HwlGbe1MapRegisterSet(adapter, device, &adapter->RegisterWindow, &adapter->RegisterWindowPhysical);
    _HwlGbe1GetIoBase(adapter, device, &adapter->IoBase);
    _HwlGbe1MapMsixBar(adapter, device);
  } else {
    HwlDebugPrint(GBE1_TRACE_INIT, "Access to the CSR via PCI I/O Configuration Space is forced\n");
  }

  if ((init_flags & GBE1_INIT_PORT_IO) != 0 && adapter->IoBase == 0) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Device could not get PortIO address, try CSR via PCI I/O access.\n");
    init_flags = (init_flags & ~GBE1_INIT_PORT_IO) | GBE1_INIT_CSR_WINDOW;
    adapter->InitFlags = init_flags;
  } else if ((init_flags & GBE1_INIT_CSR_WINDOW) == 0 && adapter->RegisterWindow == 0) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Device could not get mapped memory address, try CSR via PCI I/O access.\n");
    init_flags |= GBE1_INIT_CSR_WINDOW;
    adapter->InitFlags = init_flags;
  }

  HwlDebugPrint(GBE1_TRACE_INIT, "Setting up default function mappings ...\n");
  (void)_HwlGbe1FillAdapterOperations(adapter, init_flags);

  if ((init_flags & GBE1_INIT_CSR_WINDOW) != 0 && !HwlIsCsrAccessThroughPciIoAllowed(adapter)) {
    return FailOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
  }

  // A missing flash is no failure of the open; the flash operations say so.
  (void)_HwlGbe1GetFlashPhysicalAddress(adapter, device);
  (void)HwlDetectOtp(adapter);  // only the integrated-NVM parts have it

  std::memset(&context->statistics, 0, sizeof(context->statistics));
  lan1g_hw& hw = context->hw;
  hw.hw_addr = adapter->RegisterWindow;
  hw.io_base = adapter->IoBase;
  hw.back = adapter;
  hw.mac.get_link_status = false;
  std::memset(hw.mac.addr, 0, sizeof(hw.mac.addr));

  if (code == 1 && (init_flags & GBE1_INIT_COMMAND) != 0) {
    std::uint32_t command = 0;
    if (HwlReadPciConfig32(&location, 1, &command) == HWL_SUCCESS) {
      hw.bus.pci_cmd_word = static_cast<std::uint16_t>(command);
    }
  }

  adapter->Stopped = 1;

  if (Gbe1IsChipset(code) && (init_flags & GBE1_INIT_NVM) != 0) {
    // The chipset's NVM sits behind its flash controller. Only a failed
    // mapping stops the open: a board without the controller opens and
    // answers for its NVM when asked.
    const HWL_STATUS status = HwlGbe1MapAndIdFlash(adapter);
    if (status != HWL_SUCCESS && status != HwlStatus(kHwlFlashDoesNotExist)) return FailOpen(adapter, status);
  }

  (void)_HwlGbe1SetupSharedCode(adapter, init_flags);
  (void)_HwlGbe1GetBusInfo(adapter);
  _HwlGbe1SetDefaultLinkSettings(adapter, &adapter->LinkSettings);
  _HwlGbe1ApplyLinkSettings(&adapter->LinkSettings, &hw);

  if (Gbe1IsChipset(code) && (init_flags & GBE1_INIT_TXRX) != 0) {
    std::uint32_t words = 0;
    (void)HwlGetEepromSize(adapter, &words);  // fills the size cache; the size itself is not needed here
  }

  HwlFlashInfo& flash = adapter->FlashInfo;
  if ((init_flags & GBE1_INIT_FLASH) != 0) {
    HwlDebugPrint(GBE1_TRACE_INIT, "FLASH init specified. Detecting FLASH registers\n");
    _HwlGbe1SetupSerialFlashInterface(adapter);
    _HwlGbe1SetupFlswRegisters(adapter);
    if (code == 68) _HwlFennickSetupFlashOperations(adapter);
  } else {
    HwlDebugPrint(GBE1_TRACE_INIT, "Skipping flash identification. FLASH BAR = 0x%08X'%08X.\n",
                  static_cast<std::uint32_t>(flash.WindowPhysical >> 32),
                  static_cast<std::uint32_t>(flash.WindowPhysical));
    // The flash operations see no flash; a chipset controller mapped for
    // the NVM stays mapped in the shared code until release.
    if (flash.WindowVirtual != 0 && !(Gbe1IsChipset(code) && flash.WindowVirtual == hw.flash_address)) {
      UnmapFlashWindow(adapter, &hw);
    }
    flash.FlashId = 0;
    flash.FlashSize = 0;
    flash.SerialFlashSize = 0;
    flash.WindowVirtual = 0;
  }

  _HwlGbe1SetQueueCounts(adapter, init_flags);
  context->tx_queues = static_cast<Gbe1TxQueue*>(
      HwlAllocateMemory(sizeof(Gbe1TxQueue) * context->tx_queue_count, __FILE__, __LINE__));
  context->rx_queues = static_cast<Gbe1RxQueue*>(
      HwlAllocateMemory(sizeof(Gbe1RxQueue) * context->rx_queue_count, __FILE__, __LINE__));
  if (context->tx_queues == nullptr || context->rx_queues == nullptr) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Failed to allocate memory for adapter interface\n");
    return FailOpen(adapter, HwlStatus(kHwlResourceAllocationFailed));
  }
  std::memset(static_cast<void*>(context->tx_queues), 0, sizeof(Gbe1TxQueue) * context->tx_queue_count);
  std::memset(static_cast<void*>(context->rx_queues), 0, sizeof(Gbe1RxQueue) * context->rx_queue_count);

  HwlDebugPrint(GBE1_TRACE_INIT, "  PCI-X mode = %s\n", adapter->PciX != 0 ? "TRUE" : "FALSE");
  HwlDebugPrint(GBE1_TRACE_INIT, "  Memory BAR = 0x%08X'%08X\n",
                static_cast<std::uint32_t>(adapter->RegisterWindowPhysical >> 32),
                static_cast<std::uint32_t>(adapter->RegisterWindowPhysical));
  HwlDebugPrint(GBE1_TRACE_INIT, "  IO BAR     = 0x%04X\n", adapter->IoBase);
  HwlDebugPrint(GBE1_TRACE_INIT, "  Flash BAR  = 0x%08X'%08X\n", static_cast<std::uint32_t>(flash.WindowPhysical >> 32),
                static_cast<std::uint32_t>(flash.WindowPhysical));

  const std::uint32_t largest_dma = HwlGetMaximumDmaAllocationSize();
  adapter->MaxPacketSize = largest_dma < 0x4000 ? largest_dma : 0x4000;

  if ((init_flags & GBE1_INIT_TXRX) != 0) {
    if (code == 67 && hw.phy.id == kPhyIdWexleyModes) {
      std::uint16_t mode = 0;
      // A failed read is taken for a supported mode.
      if (HwlReadPhyRegister16Ex(adapter, 2, 16, &mode) == HWL_SUCCESS && (mode & 0x380) == 0x80) {
        return FailOpen(adapter, HwlStatus(kHwlCurrentPHYModeIsNotSupported));
      }
    }
    _HwlGbe1SetDriverLoaded(adapter, 1);
    HwlDebugPrint(GBE1_TRACE_INIT, "TXRX init flag specified. Repartitioning FIFO\n");
    {
      const SharedCodeTrace trace(GBE1_TRACE_INIT, 0x4);
      (void)HwlGbe1GetFifoSize(adapter, 0);
    }
    if (code == 40) {
      HwlDebugPrint(GBE1_TRACE_INIT, "Storing EXT Status register for Pavlen loopback restoration\n");
      context->saved_registers =
          static_cast<std::uint32_t*>(HwlAllocateMemory(2 * sizeof(std::uint32_t), __FILE__, __LINE__));
      if (context->saved_registers == nullptr) return FailOpen(adapter, HwlStatus(kHwlResourceAllocationFailed));
      context->saved_registers[0] = 0;
      context->saved_registers[1] = 0;
      (void)HwlReadMacRegister32(adapter, kExtendedControl, &context->saved_registers[0]);
    }
    (void)HwlGbe1UpdateSupportedFeatures(adapter);
    _HwlGbe1SetFeatureDefaults(adapter);
  }
  // A failed mode set-up leaves the adapter usable on its copper side.
  if (code == 67) (void)HwlGbe1SetMphyGbeMode(adapter);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SetupSharedCode(HwlAdapter* adapter, std::uint32_t init_flags) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  const std::uint32_t code = Gbe1MacCode(adapter);
  const bool txrx = (init_flags & GBE1_INIT_TXRX) != 0;
  const bool nvm = (init_flags & GBE1_INIT_NVM) != 0;
  // Set-up results are not looked at: the operations that need what failed report it.
  if (lan1g_remapped_device_id(adapter->DeviceId) == LAN1G_DEV_ID_SHORT_SETUP_FPGA) {
    (void)lan1g_setup_init_funcs(hw, false);
    (void)lan1g_init_mac_params(hw);
    if (nvm) _HwlGbe1InitNvmParams(adapter);
    if (txrx) {
      (void)lan1g_init_phy_params(hw);
      hw->phy.ops.acquire = nullptr;
      hw->phy.ops.release = nullptr;
      (void)lan1g_get_phy_id(hw);
      if (hw->phy.id == kPhyIdM88Polarity) hw->phy.ops.check_polarity = lan1g_check_polarity_m88;
    }
  } else {
    if ((init_flags & GBE1_INIT_CLAIMED) == 0) {
      HwlDebugPrint(GBE1_TRACE_INIT, "Disabling phy reset due to no unload driver init flag\n");
      hw->phy.reset_disable = true;
    }
    if (!txrx) {
      (void)lan1g_setup_init_funcs(hw, false);
      (void)lan1g_init_mac_params(hw);
      if (nvm) _HwlGbe1InitNvmParams(adapter);
    } else if ((init_flags & GBE1_INIT_CSR_WINDOW) != 0 && code >= 64) {
      // Without a register base the set-up stops after the MAC type.
      (void)lan1g_setup_init_funcs(hw, true);
      lan1g_init_function_pointers_pellam(hw);
      lan1g_init_mac_ops_generic(hw);
      lan1g_init_phy_ops_generic(hw);
      lan1g_init_nvm_ops_generic(hw);
      lan1g_init_mbx_ops_generic(hw);
      (void)lan1g_init_mac_params(hw);
      (void)lan1g_init_nvm_params(hw);
      (void)lan1g_init_phy_params(hw);
      (void)lan1g_init_mbx_params(hw);
    } else {
      (void)lan1g_setup_init_funcs(hw, true);
    }
    if (txrx && code == 67 && hw->phy.id == kPhyIdWexleyModes) (void)lan1g_check_for_link(hw);
  }
  if (Gbe1IsChipset(code)) {
    hw->phy.ops.acquire = lan1g_acquire_swflag_baltreelan_jx;
    hw->phy.ops.release = lan1g_release_swflag_baltreelan_jx;
  }
  return HWL_SUCCESS;
}

void _HwlGbe1SetQueueCounts(HwlAdapter* adapter, std::uint32_t init_flags) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  const std::uint32_t code = Gbe1MacCode(adapter);
  std::uint32_t count = 1;
  std::uint32_t tx = 0;
  if (code == 50 || code == 51) {
    if ((init_flags & GBE1_INIT_TXRX) != 0 && context->hw.phy.type != lan1g_phy_vexa) {
      std::uint16_t value = 0;
      // A failed read is not either value.
      if (HwlReadPhyRegister16Ex(adapter, 776, 19, &value) == HWL_SUCCESS && (value == 0x3C7 || value == 0x1FF)) {
        count = 2;
      }
    }
  } else if (code == 31 || (code >= 52 && code <= 55)) {
    count = 2;
  } else if (code >= 20 && code <= 59) {
    tx = 2;  // one receive queue
  } else if (code == 60 || code == 68) {
    count = 4;
  } else if (code == 62) {
    count = 16;
  } else if (code == 64 || code == 65 || code == 67) {
    count = 8;
  } else if (code == 69) {
    count = 2;
  }
  if (code >= 20 && code <= 59 && code != 50 && code != 51 && IsSingleQueueDevice(adapter->DeviceId)) {
    count = 1;
    tx = 0;
  }
  context->tx_queue_count = tx != 0 ? tx : count;
  context->rx_queue_count = count;
}

void _HwlGbe1SetDriverLoaded(HwlAdapter* adapter, std::uint8_t on) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code <= 8) return;  // 1, 3, 6, 7 and 8 have no such bit
  std::uint32_t offset = kExtendedControl;
  std::uint32_t bit = 1u << 28;
  if (code == 11 || code == 13) {
    offset = kManageabilityControl;
    bit = 1u << 27;
  } else if (code == 30 || code == 31) {
    offset = kSoftwareSemaphore;
    bit = 1u << 3;
  }
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) return;
  value = on != 0 ? value | bit : value & ~bit;
  (void)HwlWriteMacRegister32(adapter, offset, value);  // a lost write shows in the register
}

void _HwlGbe1SetFeatureDefaults(HwlAdapter* adapter) {
  // Defaults of the other features come with their offloads.
  if (HwlIsFeatureSupported(adapter, 0x2000)) (void)_HwlSetDefaultFeatureValue(adapter);
  if (HwlIsFeatureSupported(adapter, 0x4000)) (void)_HwlGbe1SetDefaultWiresafeConfiguration(adapter);
  if (HwlIsFeatureSupported(adapter, 0x8000)) (void)_HwlSetDefaultIpsecConfiguration(adapter);
  if (HwlIsFeatureSupported(adapter, 0x10000)) _HwlGbe1SetDefaultTimeSyncConfiguration(adapter);
  if (HwlIsFeatureSupported(adapter, 0x4000000)) (void)_HwlGbe1SetDefaultTupleFilterConfiguration(adapter);
}

void _HwlGbe1EnsurePhyDetected(HwlAdapter* adapter) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  if (hw->phy.id == 0 || hw->phy.type == lan1g_phy_unknown) (void)lan1g_init_phy_params(hw);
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
  if (Gbe1MacCode(adapter) != 40 || Gbe1Hw(adapter)->phy.type != lan1g_phy_quarn3) return;
  for (const PhyWrite& write : kScript) (void)HwlWritePhyRegister16(adapter, write.reg, write.value);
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
  (void)HwlGbe1ReadAdapterMacAddress(adapter, hw->mac.perm_addr);
  if ((adapter->InitFlags & GBE1_INIT_COMMAND) != 0) {
    HwlDebugPrint(GBE1_TRACE_START, "Enabling PCI command register (PCI writes)\n");
    (void)HwlUpdatePciCommandRegister(&adapter->Location, code >= 6 ? 1 : 0);
  }
  (void)_HwlGbe1GetBusInfo(adapter);
  (void)_HwlGbe1PerformHardwareReset(adapter, 0);
  HwlDelayMilliseconds(5);
  {
    const SharedCodeTrace trace(GBE1_TRACE_START);
    (void)lan1g_init_hw(hw);
    if (hw->phy.id == kPhyIdPowerDown) (void)lan1g_power_up_phy(hw);
    (void)HwlGbe1SetReceiveUnit(adapter, 0);
    _HwlGbe1RunPhyInitScript(adapter);
    if (HwlGbe1GetMediaType(adapter) == 1 && code >= 8) _HwlGbe1EnsurePhyDetected(adapter);
  }
  adapter->HardwareInitialized = 1;
  return true;
}

HWL_STATUS _HwlGbe1PerformHardwareReset(HwlAdapter* adapter, std::uint8_t force_reload) {
  HwlDebugPrint(GBE1_TRACE_ENTRY | GBE1_TRACE_START, "Entering _HwlGbe1PerformHardwareReset\n");
  lan1g_hw* hw = Gbe1Hw(adapter);
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code == 40 && hw->phy.type == lan1g_phy_unknown) {
    HwlDebugPrint(GBE1_TRACE_START, "Entering corvan2-ostrand PHY detection.\n");
    {
      const SharedCodeTrace trace(GBE1_TRACE_START);
      _HwlGbe1EnsurePhyDetected(adapter);
    }
    HwlDebugPrint(GBE1_TRACE_START, "Ending corvan2-ostrand PHY detection, phy type = %d.\n",
                  static_cast<int>(hw->phy.type));
  }
  if (code == 53 || code == 54 || code == 55) {
    for (int attempt = 0; attempt < 1000 && hw->phy.type == lan1g_phy_unknown; ++attempt) {
      HwlDebugPrint(GBE1_TRACE_START, "Strell Phy not detected, detect try #%d\n", attempt);
      _HwlGbe1EnsurePhyDetected(adapter);
      HwlDelayMilliseconds(1);
    }
  }
  {
    const SharedCodeTrace trace(GBE1_TRACE_START);
    (void)lan1g_reset_hw(hw);
    (void)_HwlGbe1ResetTransmitBufferIndexes(adapter);  // always 0
    if (adapter->HardwareResetOption == 0) (void)HwlGbe1GetFifoSize(adapter, 0);
    if ((adapter->InitFlags & GBE1_INIT_TXRX) != 0) _HwlGbe1SetDriverLoaded(adapter, 1);
  }
  if ((force_reload == 1 || adapter->HardwareInitialized == 0) && code != 60) {
    HwlDebugPrint(GBE1_TRACE_START, "Performing EEPROM reload using extended ctrl register\n");
    std::uint32_t value = 0;
    if (HwlReadMacRegister32(adapter, kExtendedControl, &value) == HWL_SUCCESS) {
      (void)HwlWriteMacRegister32(adapter, kExtendedControl, value | 0x2000);
    }
    HwlDelayMilliseconds(10);
  }
  HwlDebugPrint(GBE1_TRACE_START, "Updating the EECD register for EEPROM type after the reset\n");
  _HwlGbe1UpdateEecdAddressWidth(adapter);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1StartAdapter(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (adapter->Stopped == 0) {
    HwlDebugPrint(GBE1_TRACE_START, "Adapter is already started, exiting HwlGbe1StartAdapter\n");
    return HWL_SUCCESS;
  }
  (void)HwlGbe1StopAdapter(adapter);
  const std::uint32_t top = adapter->InitFlags >> 24;
  const bool initialised = top != 0 && top != 0x80;
  if (initialised) (void)_HwlGbe1InitHardware(adapter);  // always true
  const bool txrx = (adapter->InitFlags & GBE1_INIT_TXRX) != 0;
  if (txrx) {
    HWL_STATUS status = _HwlGbe1AllocateTransmitQueues(adapter, -1, 0);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(GBE1_TRACE_START, "HwlGbe1StartAdapter failed to allocate TX resources\n");
      return status;
    }
    status = _HwlGbe1AllocateReceiveQueueZero(adapter, -1, 0);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(GBE1_TRACE_START, "HwlGbe1StartAdapter failed to allocate RX resources\n");
      return status;
    }
    status = _HwlGbe1SetupTransmitAndReceiveStructures(adapter);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(GBE1_TRACE_START, "HwlGbe1StartAdapter setup TX and RX resources\n");
      return status;
    }
  }
  if (initialised && txrx) {
    HwlDebugPrint(GBE1_TRACE_START, "Setting up tx/rx defaults by writing to several tx and rx registers\n");
    (void)_HwlGbe1SetupTransmitDefaults(adapter);  // both answer 0
    (void)_HwlGbe1SetupReceiveDefaults(adapter);
  }
  adapter->Stopped = 0;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1StopAdapter(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(GBE1_TRACE_START, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
  // The switches report only on bad handles, which this one is not.
  (void)HwlGbe1SetTransmitUnit(adapter, 0);
  (void)HwlGbe1SetReceiveUnit(adapter, 0);
  (void)HwlGbe1SetInterrupts(adapter, 0);
  adapter->Stopped = 1;
  HwlDelayMilliseconds(500);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SkipResetAdapter(HwlAdapter*) { return HWL_SUCCESS; }

HWL_STATUS HwlGbe1ResetAdapter(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  lan1g_hw* hw = &context->hw;
  const std::uint32_t code = Gbe1MacCode(adapter);
  (void)HwlGbe1StopAdapter(adapter);

  if (hw->phy.id != 0) {
    HwlDebugPrint(GBE1_TRACE_START, "Calling into shared code to reset the PHY\n");
    const SharedCodeTrace trace(GBE1_TRACE_START);
    (void)lan1g_phy_hw_reset(hw);
  } else if (code == 20 && HwlGetMediaType(adapter) != 0) {
    (void)HwlWriteMacRegister32(adapter, kMdiAlternate, 0x400);
  }

  adapter->EnabledFeatures = 0x50;
  // Queue 0 exists on every adapter; a failed allocation of its ring shows
  // again at the start below.
  (void)HwlSetCurrentTxQueue(adapter, 0);
  (void)HwlSetCurrentRxQueue(adapter, 0);

  _HwlGbe1SetDefaultLinkSettings(adapter, &adapter->LinkSettings);
  _HwlGbe1ApplyLinkSettings(&adapter->LinkSettings, hw);
  hw->mac.get_link_status = false;
  adapter->HardwareInitialized = 0;
  context->loopback_mode = 0;

  const HWL_STATUS result = HwlStartAdapter(adapter);

  if (code == 40) {
    HwlDebugPrint(GBE1_TRACE_START, "Zeroing Corvan-2 FIFO by writing zeroes through all of it\n");
    for (std::uint32_t offset = 0x10000; offset <= 0x17FFC; offset += 4) {
      (void)HwlWriteMacRegister32(adapter, offset, 0);
    }
  }
  if (code == 64) {
    std::uint32_t extended = 0;
    std::uint32_t pcs = 0;
    if (HwlReadMacRegister32(adapter, kExtendedControl, &extended) == HWL_SUCCESS && (extended & (1u << 23)) != 0 &&
        HwlReadMacRegister32(adapter, kPcsLinkControl, &pcs) == HWL_SUCCESS) {
      (void)HwlWriteMacRegister32(adapter, kPcsLinkControl, (pcs | 0x10000) & ~0x40000u);
    }
  }
  if (code == 53 || code == 54) {
    HwlDebugPrint(GBE1_TRACE_START, "ResetAdapter: Disabling K1\n");
    // The interconnect is the PHY's: hold it around the change.
    if (hw->phy.ops.acquire == nullptr || hw->phy.ops.acquire(hw) == LAN1G_SUCCESS) {
      (void)lan1g_configure_k1_baltreelan(hw, false);
      if (hw->phy.ops.release != nullptr) hw->phy.ops.release(hw);
    }
  }
  if (code == 54 || code == 55) {
    HwlDebugPrint(GBE1_TRACE_START, "ResetAdapter: Strell2 disabling Wiresafe\n");
    (void)HwlGbe1SetJumboFrameWorkaround(adapter, 1);
  }
  if (code >= 68 && adapter->RevisionId == 0) {
    std::uint32_t value = 0;
    if (HwlReadMacRegister32(adapter, 0x1514, &value) == HWL_SUCCESS) {
      (void)HwlWriteMacRegister32(adapter, 0x1514, value | 0x10);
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
        (void)HwlWriteMacRegister32(adapter, offset, (value & ~0x1F0000u) | 0x20000);
      }
    }
  }
  return result;
}

HWL_STATUS HwlGbe1ResetPhy(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan1g_hw* hw = Gbe1Hw(adapter);
  if (hw->phy.id == 0) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(GBE1_TRACE_START, "Calling into shared code to reset the PHY\n");
  std::int32_t status = 0;
  {
    const SharedCodeTrace trace(GBE1_TRACE_START);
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
    (void)HwlUnmapPhysicalMemory(adapter->MsixWindow, adapter->MsixWindowPhysical, kMsixWindowBytes);
    adapter->MsixWindow = 0;
  }
  if (context != nullptr && (adapter->InitFlags & GBE1_INIT_TXRX) != 0) {
    lan1g_hw* hw = &context->hw;
    HwlDebugPrint(GBE1_TRACE_RELEASE, "Stopping the adapter\n");
    (void)HwlGbe1StopAdapter(adapter);
    HwlDelayMilliseconds(10);
    if (hw->phy.id != 0) {
      HwlDebugPrint(GBE1_TRACE_RELEASE, "Resetting the PHY\n");
      (void)lan1g_phy_hw_reset(hw);
    }
    HwlDebugPrint(GBE1_TRACE_RELEASE, "Resetting the hardware\n");
    (void)_HwlGbe1PerformHardwareReset(adapter, 1);
    adapter->HardwareInitialized = 0;
    _HwlGbe1SetDriverLoaded(adapter, 0);
    if (Gbe1MacCode(adapter) == 62) lan1g_shutdown_serdes_link(hw);
  }
  HwlDebugPrint(GBE1_TRACE_RELEASE, "Freeing tx/rx resources\n");
  if (context != nullptr) {
    // Freeing gives back what is there and cannot fail on a valid handle;
    // an adapter without queue records has nothing to give.
    (void)HwlGbe1FreeTransmitResources(adapter);
    (void)HwlGbe1FreeReceiveResources(adapter);
  }
  // The five-tuple and IPsec tables are the library's (a header before
  // each), freed with the record by the generic release.
  HwlDebugPrint(GBE1_TRACE_RELEASE, "Unmapping registerset and flash\n");
  UnmapWindows(adapter, context != nullptr ? &context->hw : nullptr);
  FreeContextBlocks(adapter);
  if (adapter->PciIoAddressRegister != 0) HwlReleaseSpinLock(&adapter->PciIoLock);
  return HWL_SUCCESS;
}
