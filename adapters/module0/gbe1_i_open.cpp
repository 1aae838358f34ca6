// The open of a gigabit adapter: the device test, the context and windows,
// the operation table, the shared code's set-up and what transmit/receive
// use needs.
#include <cstring>

#include "gbe1_i_open.h"
#include "gbe1_context.h"
#include "gbe1_eeprom.h"
#include "gbe1_flash.h"
#include "gbe1_flash_fennick_image.h"
#include "gbe1_flash_setup.h"
#include "gbe1_i.h"
#include "gbe1_i_bus.h"
#include "gbe1_i_fifo.h"
#include "gbe1_i_lifecycle.h"
#include "gbe1_i_link.h"
#include "gbe1_i_mac_code.h"
#include "gbe1_i_offloads.h"
#include "gbe1_i_paged_phy.h"
#include "gbe1_i_registers.h"
#include "gbe1_i_rx_filters.h"
#include "gbe1_i_time_sync.h"
#include "gbe1_register_access.h"
#include "gbe1_txrx.h"
#include "hwl_adapter_i.h"
#include "hwl_bar_i.h"
#include "hwl_features.h"
#include "hwl_pci.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_device_ids.h"
#include "lan1g_osdep.h"
#include "lan1g_phy_setup.h"

namespace {

using namespace gbe1_access;

constexpr std::uint32_t kExtendedControl = 0x0018;

constexpr std::uint32_t kPhyIdWexleyModes = 0x01410C90;
constexpr std::uint32_t kPhyIdM88Polarity = 0x01410CD0;

std::uint32_t PortResource(const HWL_DEVICE* device) {
  for (const HWL_RESOURCE& resource : device->resources) {
    if (resource.type == HWL_RESOURCE_PORTS) return static_cast<std::uint32_t>(resource.address);
  }
  return 0;
}

// The register window is BAR 0's. A record lists only the BARs a function
// decodes, so without BAR 0 its first memory resource is another BAR (the
// flash's or the MSI-X table's): one that holds no registers.
void _HwlGbe1MapRegisterSet(HwlAdapter*, const HWL_DEVICE_LOCATION& location, const HWL_DEVICE* device,
                            HWL_DEVICE_ADDRESS* window, std::uint64_t* physical) {
  std::uint64_t address = _HwlGbe1MemoryResource(device, 0);
  if (address != 0 && !_HwlIsBarZeroAddress(location, address)) address = 0;
  *physical = address;
  if (*window != 0 || address == 0) return;
  std::uint32_t bytes = GBE1_REGISTER_WINDOW_BYTES;
  if (HwlMapPhysicalMemory(window, address, &bytes) != HWL_SUCCESS) *window = 0;
}

void _HwlGbe1GetIoBase(HwlAdapter*, const HWL_DEVICE* device, std::uint32_t* io_base) {
  *io_base = PortResource(device) & 0xFFFF;
}

void _HwlGbe1MapMsixBar(HwlAdapter* adapter, const HWL_DEVICE* device) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (!Gbe1HasMsixWindow(code)) return;
  std::uint64_t address = _HwlGbe1MemoryResource(device, 2);
  if (address == 0) address = _HwlGbe1MemoryResource(device, 1);
  adapter->MsixWindowPhysical = address;
  if (address == 0 || adapter->MsixWindow != 0) return;
  std::uint32_t bytes = GBE1_MSIX_WINDOW_BYTES;
  if (HwlMapPhysicalMemory(&adapter->MsixWindow, address, &bytes) != HWL_SUCCESS) adapter->MsixWindow = 0;
}

// A failed open gives back all it took before it answers, and leaves no
// operation that would reach the freed context.
HWL_STATUS FailOpen(HwlAdapter* adapter, HWL_STATUS status) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  _HwlGbe1UnmapWindows(adapter, context != nullptr ? &context->hw : nullptr);
  _HwlGbe1FreeContextBlocks(adapter);
  _HwlClearAdapterOperations(adapter);
  return status;
}

// The shared code's set-up. On the configuration window the context has no
// register base, which the plain entry refuses after the MAC type; every
// register the shared code reaches goes through the adapter's accessors, so
// the whole set-up is made all the same, as the chip's own files make it.
std::int32_t SetupInitFuncs(lan1g_hw* hw, bool init_device) {
  return hw->hw_addr != 0 ? lan1g_setup_init_funcs(hw, init_device) : lan1g_setup_init_funcs_unmapped(hw, init_device);
}

bool IsSingleQueueDevice(std::uint16_t device_id) {
  return lan1g_device_id_has(lan1g_remapped_device_id(device_id), LAN1G_ID_SINGLE_QUEUE);
}

}  // namespace

bool _HwlGbe1IsDeviceSupported(const PCI_DEVICE* image) {
  if (image == nullptr) return false;
  const std::uint16_t vendor = static_cast<std::uint16_t>(image->bytes[0] | image->bytes[1] << 8);
  return vendor == LAN1G_VENDOR_ID && _HwlGbe1GetMacIdFromPci(image, nullptr) != GBE1_CODE_NONE;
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

  if (code == GBE1_CODE_STRELL_YORVEL) {
    std::uint32_t power = 0;
    // An unreadable power state reads as D0: the register accesses then show the truth.
    if (HwlReadPciConfig32(&location, 51, &power) == HWL_SUCCESS && (power & 0x3) != 0) {
      HwlDebugPrint(GBE1_TRACE_INIT, "Resources not available - D3 state\n");
      return FailOpen(adapter, HwlStatus(kHwlPciDeviceInD3State));
    }
  }

  if ((init_flags & GBE1_INIT_COMMAND) != 0) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Setting up command register through PCI\n");
    const std::uint8_t enable_io = HwlIsPortIoAllowed() && !Gbe1IsOldMac(code) ? 1 : 0;
    (void)HwlUpdatePciCommandRegister(&location, enable_io);  // answers 0 for a location
  }

  const bool window_forced = (init_flags & GBE1_INIT_CSR_WINDOW) != 0;
  if (!window_forced) {
    _HwlGbe1MapRegisterSet(adapter, location, device, &adapter->RegisterWindow, &adapter->RegisterWindowPhysical);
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
    // The port pair needs BAR 0's window too, as the shared code's register
    // base: without it the configuration window replaces either road.
    HwlDebugPrint(GBE1_TRACE_INIT, "Device could not get mapped memory address, try CSR via PCI I/O access.\n");
    init_flags = (init_flags & ~GBE1_INIT_PORT_IO) | GBE1_INIT_CSR_WINDOW;
    adapter->InitFlags = init_flags;
  }

  HwlDebugPrint(GBE1_TRACE_INIT, "Setting up default function mappings ...\n");
  (void)_HwlGbe1FillAdapterOperations(adapter, init_flags);  // always 0

  if ((init_flags & GBE1_INIT_CSR_WINDOW) != 0 && !HwlIsCsrAccessThroughPciIoAllowed(adapter)) {
    return FailOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
  }
  // Asked for the memory window and without it: codes 64 up go on through the
  // configuration window, the chipset family only goes there when asked.
  if (!window_forced && adapter->RegisterWindow == 0 && !Gbe1RunsOnCsrWindowAlone(code)) {
    HwlDebugPrint(GBE1_TRACE_INIT, "Device needs its mapped memory address\n");
    return FailOpen(adapter, HwlStatus(kHwlAdapterInitializationFailed));
  }

  // A missing flash is no failure of the open; the flash operations say so.
  (void)_HwlGbe1GetFlashPhysicalAddress(adapter, device);  // the flash operations report a missing flash
  (void)HwlDetectOtp(adapter);  // only the integrated-NVM parts have it

  std::memset(&context->statistics, 0, sizeof(context->statistics));
  lan1g_hw& hw = context->hw;
  hw.hw_addr = adapter->RegisterWindow;
  hw.io_base = adapter->IoBase;
  hw.io = {_HwlGbe1ReadMacRegisterIo, _HwlGbe1WriteMacRegisterIo};
  hw.back = adapter;
  hw.mac.get_link_status = false;
  std::memset(hw.mac.addr, 0, sizeof(hw.mac.addr));

  if (code == GBE1_CODE_KELBIN && (init_flags & GBE1_INIT_COMMAND) != 0) {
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

  (void)_HwlGbe1SetupSharedCode(adapter, init_flags);  // always 0
  (void)_HwlGbe1GetBusInfo(adapter);                    // the bus fields are informational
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
    if (code == GBE1_CODE_FENNICK) _HwlFennickSetupFlashOperations(adapter);
  } else {
    HwlDebugPrint(GBE1_TRACE_INIT, "Skipping flash identification. FLASH BAR = 0x%08X'%08X.\n",
                  static_cast<std::uint32_t>(flash.WindowPhysical >> 32),
                  static_cast<std::uint32_t>(flash.WindowPhysical));
    // The flash operations see no flash; a chipset controller mapped for
    // the NVM stays mapped in the shared code until release.
    if (flash.WindowVirtual != 0 && !(Gbe1IsChipset(code) && flash.WindowVirtual == hw.flash_address)) {
      _HwlGbe1UnmapFlashWindow(adapter, &hw);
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
    if (code == GBE1_CODE_WEXLEY && hw.phy.id == kPhyIdWexleyModes) {
      std::uint16_t mode = 0;
      // A failed read is taken for a supported mode.
      if (HwlReadPhyRegister16Ex(adapter, 2, 16, &mode) == HWL_SUCCESS && (mode & 0x380) == 0x80) {
        return FailOpen(adapter, HwlStatus(kHwlCurrentPHYModeIsNotSupported));
      }
    }
    _HwlGbe1SetDriverLoaded(adapter, 1);
    HwlDebugPrint(GBE1_TRACE_INIT, "TXRX init flag specified. Repartitioning FIFO\n");
    {
      const Gbe1SharedCodeTrace trace(GBE1_TRACE_INIT, 0x4);
      (void)HwlGbe1GetFifoSize(adapter, 0);  // always 0
    }
    if (code == GBE1_CODE_PRATTONLAN) {
      HwlDebugPrint(GBE1_TRACE_INIT, "Storing EXT Status register for Pavlen loopback restoration\n");
      context->saved_registers =
          static_cast<std::uint32_t*>(HwlAllocateMemory(2 * sizeof(std::uint32_t), __FILE__, __LINE__));
      if (context->saved_registers == nullptr) return FailOpen(adapter, HwlStatus(kHwlResourceAllocationFailed));
      context->saved_registers[0] = ReadMac(adapter, kExtendedControl);
      context->saved_registers[1] = 0;
    }
    (void)HwlGbe1UpdateSupportedFeatures(adapter);  // the early codes keep the features they have
    _HwlGbe1SetFeatureDefaults(adapter);
  }
  // A failed mode set-up leaves the adapter usable on its copper side.
  if (Gbe1HasMphy(code)) (void)HwlGbe1SetMphyGbeMode(adapter);  // copper still works
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SetupSharedCode(HwlAdapter* adapter, std::uint32_t init_flags) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  const std::uint32_t code = Gbe1MacCode(adapter);
  const bool txrx = (init_flags & GBE1_INIT_TXRX) != 0;
  const bool nvm = (init_flags & GBE1_INIT_NVM) != 0;
  // Set-up results are not looked at: the operations that need what failed report it.
  if (lan1g_remapped_device_id(adapter->DeviceId) == LAN1G_DEV_ID_SHORT_SETUP_FPGA) {
    (void)SetupInitFuncs(hw, false);  // what needs it reports a failure
    (void)lan1g_init_mac_params(hw);  // what needs it reports a failure
    if (nvm) _HwlGbe1InitNvmParams(adapter);
    if (txrx) {
      (void)lan1g_init_phy_params(hw);  // what needs it reports a failure
      hw->phy.ops.acquire = nullptr;
      hw->phy.ops.release = nullptr;
      (void)lan1g_get_phy_id(hw);  // an unread ID stays 0
      if (hw->phy.id == kPhyIdM88Polarity) hw->phy.ops.check_polarity = lan1g_check_polarity_m88;
    }
  } else {
    if ((init_flags & GBE1_INIT_CLAIMED) == 0) {
      HwlDebugPrint(GBE1_TRACE_INIT, "Disabling phy reset due to no unload driver init flag\n");
      hw->phy.reset_disable = true;
    }
    if (!txrx) {
      (void)SetupInitFuncs(hw, false);  // what needs it reports a failure
      (void)lan1g_init_mac_params(hw);  // what needs it reports a failure
      if (nvm) _HwlGbe1InitNvmParams(adapter);
    } else {
      (void)SetupInitFuncs(hw, true);  // what needs it reports a failure
    }
    if (txrx && code == GBE1_CODE_WEXLEY && hw->phy.id == kPhyIdWexleyModes) {
      (void)lan1g_check_for_link(hw);  // a first link check: the open needs no answer from it
    }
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
  if (Gbe1IsBaltreelan(code)) {
    if ((init_flags & GBE1_INIT_TXRX) != 0 && context->hw.phy.type != lan1g_phy_vexa) {
      std::uint16_t value = 0;
      // A failed read is not either value.
      if (HwlReadPhyRegister16Ex(adapter, 776, 19, &value) == HWL_SUCCESS && (value == 0x3C7 || value == 0x1FF)) {
        count = 2;
      }
    }
  } else if (code == GBE1_CODE_RALVO || Gbe1IsLaterChipset(code)) {
    count = 2;
  } else if (Gbe1Generation(code) == 2) {
    tx = 2;  // one receive queue
  } else if (code == GBE1_CODE_PELLAM || code == GBE1_CODE_FENNICK) {
    count = 4;
  } else if (code == GBE1_CODE_CALBRIN) {
    count = 16;
  } else if (Gbe1IsTrevantFamily(code)) {
    count = 8;
  } else if (code == GBE1_CODE_WRENBY) {
    count = 2;
  }
  if (Gbe1Generation(code) == 2 && !Gbe1IsBaltreelan(code) && IsSingleQueueDevice(adapter->DeviceId)) {
    count = 1;
    tx = 0;
  }
  context->tx_queue_count = tx != 0 ? tx : count;
  context->rx_queue_count = count;
}

void _HwlGbe1SetFeatureDefaults(HwlAdapter* adapter) {
  // Defaults of the other features come with their offloads.
  // A default that cannot be set leaves the feature as it was: the open goes on.
  if (HwlIsFeatureSupported(adapter, 0x2000)) (void)_HwlSetDefaultFeatureValue(adapter);  // best effort
  if (HwlIsFeatureSupported(adapter, 0x4000)) (void)_HwlGbe1SetDefaultWiresafeConfiguration(adapter);  // always 0
  if (HwlIsFeatureSupported(adapter, 0x8000)) (void)_HwlSetDefaultIpsecConfiguration(adapter);  // best effort
  if (HwlIsFeatureSupported(adapter, 0x10000)) _HwlGbe1SetDefaultTimeSyncConfiguration(adapter);
  if (HwlIsFeatureSupported(adapter, 0x4000000)) {
    (void)_HwlGbe1SetDefaultTupleFilterConfiguration(adapter);  // best effort
  }
}
