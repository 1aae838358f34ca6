// The gigabit adapter module (module 0): its per-adapter context around the
// shared code's `lan1g_hw`, its MAC codes, and the operations it stores in
// the adapter operation table. Internal to the module and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hwl_adapter_i.h"
#include "hwl_internal.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_hw.h"
#include "gbe1_txrx.h"

// ---- context ------------------------------------------------------------------------
constexpr std::uint32_t GBE1_STATISTICS_COUNT = 84;
struct HwlGbe1Statistics {
  std::uint64_t total[GBE1_STATISTICS_COUNT];
};
static_assert(sizeof(HwlGbe1Statistics) == 672);

// The running totals that the packet and error counts keep.
constexpr std::uint32_t GBE1_STAT_CRC_ERRORS = 0;
constexpr std::uint32_t GBE1_STAT_RX_ERRORS = 1;
constexpr std::uint32_t GBE1_STAT_RX_PACKETS = 42;
constexpr std::uint32_t GBE1_STAT_TX_PACKETS = 43;

// Zero-filled at allocation; the adapter's module context from open to release.
struct HwlGbe1ModuleContext {
  lan1g_hw hw;  // first: the shared code's context
  std::uint32_t tx_queue_count;
  std::uint32_t rx_queue_count;
  std::uint32_t current_tx_queue;
  std::uint32_t current_rx_queue;
  Gbe1TxQueue* tx_queues;
  Gbe1RxQueue* rx_queues;
  std::uint32_t loopback_mode;  // 0 none
  HwlGbe1Statistics statistics;
  // Code 40 with transmit/receive use: extended control as the open found
  // it (word 0), for the loopback code to put back; two words.
  std::uint32_t* saved_registers;
  // The bytes of the flash window mapped now (what the mapping service
  // granted), so that it is unmapped with the length it was mapped with.
  std::uint32_t flash_mapped_bytes;
  // Consecutive transmit-stamp misses the time-sync test tolerated; kept
  // per adapter so that adapters tested side by side do not count each
  // other's misses.
  std::uint32_t time_sync_misses;
  // A virtual function's own: the link it saw at its last change poll, and
  // its counters' running totals (octets received, octets transmitted,
  // packets received, packets transmitted, then the multicast register)
  // with what they stood at when the statistics were last reset.
  std::uint8_t vf_link_up;
  std::uint64_t vf_totals[5];
  std::uint64_t vf_baseline[5];
};

inline HwlGbe1ModuleContext* Gbe1Context(const HwlAdapter* adapter) {
  return static_cast<HwlGbe1ModuleContext*>(adapter->ModuleContext);
}
inline lan1g_hw* Gbe1Hw(const HwlAdapter* adapter) { return &Gbe1Context(adapter)->hw; }
// The MAC code: the low half of the MAC type word.
inline std::uint32_t Gbe1MacCode(const HwlAdapter* adapter) { return adapter->MacType & 0xFFFF; }
inline bool Gbe1IsChipset(std::uint32_t code) { return code >= 50 && code <= 56; }
// Codes 30 and 31 whose NVM is the hardware-managed flash.
inline bool _HwlGbe1IsSorrelFlashNvm(const HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  return (code == 30 || code == 31) && Gbe1Hw(adapter)->nvm.type == lan1g_nvm_flash_hw;
}

// ---- trace categories ---------------------------------------------------------------------
constexpr HWL_DEBUG_MASK GBE1_TRACE_SHARED = 0x40;
constexpr HWL_DEBUG_MASK GBE1_TRACE_INIT = 0x200;
constexpr HWL_DEBUG_MASK GBE1_TRACE_RELEASE = 0x400;
constexpr HWL_DEBUG_MASK GBE1_TRACE_START = 0x800;
constexpr HWL_DEBUG_MASK GBE1_TRACE_LINK = 0x2000;
constexpr HWL_DEBUG_MASK GBE1_TRACE_ENTRY = 0x10000;

// Shared-code traces of an area go out under category 0x40 while that
// area's category is on.
class Gbe1SharedCodeTrace {
 public:
  explicit Gbe1SharedCodeTrace(HWL_DEBUG_MASK area, HWL_DEBUG_MASK extra = GBE1_TRACE_SHARED) : area_(area) {
    (void)HwlPushDebugMaskIf(area, extra, &level_, 1);  // a full stack only loses the extra traces
  }
  ~Gbe1SharedCodeTrace() { (void)HwlPopDebugMaskIf(area_, level_); }
  Gbe1SharedCodeTrace(const Gbe1SharedCodeTrace&) = delete;
  Gbe1SharedCodeTrace& operator=(const Gbe1SharedCodeTrace&) = delete;

 private:
  HWL_DEBUG_MASK area_;
  std::uint32_t level_ = ~0u;  // nothing pushed: the pop finds no level this high
};

// ---- InitFlags as the module reads them -----------------------------------------------------
constexpr std::uint32_t GBE1_INIT_CSR_WINDOW = 0x1;        // registers through the configuration window
constexpr std::uint32_t GBE1_INIT_PORT_IO = 0x2;           // registers through the I/O port pair
constexpr std::uint32_t GBE1_INIT_FLASH_WINDOW = 0x8;      // flash through the module's window accessors
constexpr std::uint32_t GBE1_INIT_COMMAND = 0x8000000;     // program the PCI command register
constexpr std::uint32_t GBE1_INIT_CLAIMED = 0x10000000;    // the network driver was stopped
constexpr std::uint32_t GBE1_INIT_NVM = 0x20000000;        // NVM set-up
constexpr std::uint32_t GBE1_INIT_FLASH = 0x40000000;      // flash detection
constexpr std::uint32_t GBE1_INIT_TXRX = 0x80000000;       // transmit/receive use

// ---- MAC code (gbe1_i_mac_code.cpp) ----------------------------------------------------------
// 0 for a device the module does not know; `hw` may be null.
std::uint8_t _HwlGbe1GetMacIdFromPci(const PCI_DEVICE* ids, lan1g_hw* hw);
bool _HwlGbe1SetMacType(HwlAdapter* adapter);
bool _HwlGbe1IsVirtualFunctionDeviceId(std::uint16_t device_id);

// ---- supported features and operation table (gbe1_i.cpp) ----------------------------------
// Empties the slots that reach a flash, for a part without one or without modules.
void _HwlGbe1EmptyFlashSlots(HwlAdapterOperations& ops);
HWL_STATUS _HwlGbe1FillAdapterOperations(HwlAdapter* adapter, std::uint32_t flags);
[[nodiscard]] HWL_STATUS HwlGbe1SetRegisterAccessMethod(HwlAdapter* adapter, std::uint32_t type, std::uint32_t kind);
[[nodiscard]] HWL_STATUS HwlGbe1UpdateSupportedFeatures(HwlAdapter* adapter);
// The supported-feature mask of a MAC code (0 below 20).
std::uint32_t _HwlGbe1SupportedFeatures(std::uint32_t code);

// ---- open (gbe1_i_open.cpp) ---------------------------------------------------------------
// _HwlGbe1IsDeviceSupported and HwlGbe1InitializeAdapter: hwl_adapter_i.h.
HWL_STATUS _HwlGbe1SetupSharedCode(HwlAdapter* adapter, std::uint32_t init_flags);
void _HwlGbe1SetQueueCounts(HwlAdapter* adapter, std::uint32_t init_flags);
void _HwlGbe1SetFeatureDefaults(HwlAdapter* adapter);

// ---- lifecycle (gbe1_i_lifecycle.cpp) ---------------------------------------------------------
// The windows the open maps and the release unmaps.
constexpr std::uint32_t GBE1_REGISTER_WINDOW_BYTES = 0x20000;
constexpr std::uint32_t GBE1_MSIX_WINDOW_BYTES = 0x4000;
[[nodiscard]] HWL_STATUS HwlGbe1ReleaseAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1StartAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1StopAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1ResetAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SkipResetAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1ResetPhy(HwlAdapter* adapter);
bool _HwlGbe1InitHardware(HwlAdapter* adapter);
HWL_STATUS _HwlGbe1PerformHardwareReset(HwlAdapter* adapter, std::uint8_t force_reload);
void _HwlGbe1SetDriverLoaded(HwlAdapter* adapter, std::uint8_t on);
void _HwlGbe1RunPhyInitScript(HwlAdapter* adapter);
// The flash window (or the chipset controller's page the shared code keeps)
// unmapped with the length it was mapped with.
void _HwlGbe1UnmapFlashWindow(HwlAdapter* adapter, lan1g_hw* hw);
// The MSI-X and register windows, then the flash window.
void _HwlGbe1UnmapWindows(HwlAdapter* adapter, lan1g_hw* hw);
// What the module context holds, and the context itself.
void _HwlGbe1FreeContextBlocks(HwlAdapter* adapter);

// ---- bus, module number, configuration-space window (gbe1_i_bus.cpp) -----------------------------
HWL_STATUS _HwlGbe1GetBusInfo(HwlAdapter* adapter);
std::int32_t HwlGbe1GetModuleNumber(HwlAdapter* adapter);
bool HwlGbe1IsCsrAccessThroughPciIoAllowed(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SetupCsrAccessThroughPciIo(HwlAdapter* adapter);

// ---- flash discovery (gbe1_flash.cpp) -----------------------------------------------------------
[[nodiscard]] HWL_STATUS _HwlGbe1GetFlashPhysicalAddress(HwlAdapter* adapter, const HWL_DEVICE* device);
[[nodiscard]] HWL_STATUS HwlGbe1MapAndIdFlash(HwlAdapter* adapter);
// The usable flash size the EEPROM allows (64 KB without a valid EEPROM).
std::uint32_t _HwlGbe1GetFlashSizeFromEeprom(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SetFlashOpcodesInRegisterSet(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1IdentifyProtectedFlash(HwlAdapter* adapter);

// ---- flash interfaces and queries (gbe1_flash_setup.cpp) ------------------------------------------
void _HwlGbe1SetupSerialFlashInterface(HwlAdapter* adapter);
void _HwlGbe1SetupFlswRegisters(HwlAdapter* adapter);
HWL_STATUS _HwlGbe1AcquireSerialFlash(HwlAdapter* adapter);
HWL_STATUS _HwlGbe1ReleaseSerialFlash(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1GetFlashAddress(HwlAdapter* adapter, HWL_DEVICE_ADDRESS* mapping,
                                                std::uint64_t* physical);
[[nodiscard]] HWL_STATUS HwlGbe1GetFlashSize(HwlAdapter* adapter, std::uint32_t* size);
[[nodiscard]] HWL_STATUS HwlGbe1GetFlashId(HwlAdapter* adapter, std::uint16_t* id);
[[nodiscard]] HWL_STATUS HwlGbe1GetFlashInfo(HwlAdapter* adapter, HwlFlashInfo* info);
std::uint32_t _HwlGbe1GetNvmType(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1GetFlashVerifyStartOffset(HwlAdapter* adapter, std::uint32_t* offset);

// ---- flash access by family (gbe1_flash_access.cpp) -----------------------------------------------
[[nodiscard]] HWL_STATUS _HwlGbe1EnableFlashWrites(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1DisableFlashWrites(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadFlash32Io(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadFlash16Io(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadFlash8Io(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1WriteFlash32Io(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1WriteFlash16Io(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1WriteFlash8Io(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value);
// Code 40's writers: one page-program cycle on the serial lines per value.
[[nodiscard]] HWL_STATUS _HwlGbe1SerialWriteFlash32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1SerialWriteFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1SerialWriteFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1EraseFlashImageByFla(HwlAdapter* adapter);
// The parallel parts erase only whole: a region erase answers "Timeout Error".
[[nodiscard]] HWL_STATUS _HwlGbe1ParallelEraseFlashRegion(HwlAdapter* adapter, std::uint32_t offset,
                                                          std::uint32_t length);
[[nodiscard]] HWL_STATUS _HwlGbe1EraseSorrelFlashImage(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1EraseFlashAbove8k(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1WriteFlashImageKeep8k(HwlAdapter* adapter, const std::uint8_t* image,
                                                       std::uint32_t length, HwlProgressCallback progress);

// ---- chipset flash controller accessors (gbe1_flash_chipset.cpp) ------------------------------------
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeReadFlash32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeReadFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeReadFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeWriteFlash32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeWriteFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeWriteFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeEraseFlashImage(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1BaltreeEraseFlashRegion(HwlAdapter* adapter, std::uint32_t offset,
                                                         std::uint32_t size);

// ---- registers and PHY (gbe1_i_registers.cpp) -----------------------------------------------------
// The memory resource `which` (0 first) of a device record, or 0.
std::uint64_t _HwlGbe1MemoryResource(const HWL_DEVICE* device, std::uint32_t which);
std::uint32_t _HwlGbe1TranslateRegister(std::uint32_t offset);
HWL_DEVICE_ADDRESS HwlGbe1GetRegisterSetAddress(HwlAdapter* adapter, std::uint64_t* physical);
std::uint32_t HwlGbe1GetIoBaseAddress(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1ReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
// _HwlGbe1ReadMacRegisterIo and _HwlGbe1WriteMacRegisterIo: hwl_adapter_i.h.
// Asks the shared code for the PHY's parameters while it knows no PHY.
void _HwlGbe1EnsurePhyDetected(HwlAdapter* adapter);
std::int32_t HwlGbe1GetPhyAddress(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetPhyAddress(HwlAdapter* adapter, std::uint32_t address);
[[nodiscard]] HWL_STATUS HwlGbe1GetPhyId(HwlAdapter* adapter, std::uint32_t* id);
[[nodiscard]] HWL_STATUS HwlGbe1ReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value);
bool HwlGbe1MaskPhyRegisterValue(HwlAdapter* adapter, std::uint16_t reg, std::uint16_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1ReadSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WriteSfpEepromByte(HwlAdapter* adapter, std::uint8_t offset, std::uint8_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadRegisterIndirect(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1WriteRegisterIndirect(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
void _HwlGbe1SetupQuarnExternalLoopback(HwlAdapter* adapter);
void _HwlGbe1SetupQuarn2ExternalLoopback(HwlAdapter* adapter);

// ---- paged PHY, mPHY and GbE modes (gbe1_i_paged_phy.cpp) ------------------------------------------
[[nodiscard]] HWL_STATUS HwlGbe1ReadPhyRegister16Ex(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg,
                                                    std::uint16_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WritePhyRegister16Ex(HwlAdapter* adapter, std::uint32_t page, std::uint32_t reg,
                                                     std::uint16_t value);
// A wake-up register (page 800, or 801 with `second_page`) through the
// window of page 769, with the PHY held; the shared code's status.
[[nodiscard]] std::int32_t _HwlGbe1AccessPhyWakeupPage(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value,
                                                       bool read, bool second_page);
[[nodiscard]] HWL_STATUS HwlGbe1ReadMphyRegister(HwlAdapter* adapter, std::uint32_t address, std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WriteMphyRegister(HwlAdapter* adapter, std::uint32_t address, std::uint32_t value);
[[nodiscard]] HWL_STATUS HwlGbe1SetMphyGbeMode(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetMphyGbeModeB(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetMphyGbeModeC(HwlAdapter* adapter);

// ---- physical layer, MSI-X window, EEE, K1, MAC control bit (gbe1_i_power.cpp) ---------------------------
std::uint32_t HwlGbe1GetPhysicalLayer(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetPhysicalLayer(HwlAdapter* adapter, std::uint32_t code);
[[nodiscard]] HWL_STATUS HwlGbe1GetSupportedPhysicalLayers(HwlAdapter* adapter, std::uint32_t* codes,
                                                           std::uint32_t* count);
std::uint32_t HwlGbe1GetMsixBarSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1ReadMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WriteMsixBar32(HwlAdapter* adapter, std::uint32_t index, std::uint32_t value);
[[nodiscard]] HWL_STATUS HwlGbe1SetEeeSetting(HwlAdapter* adapter, std::uint32_t item, std::uint32_t value);
[[nodiscard]] HWL_STATUS HwlGbe1GetEeeSetting(HwlAdapter* adapter, std::uint32_t item, std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1SetEeeDefaults(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1GetEeeAdvertisement(HwlAdapter* adapter, std::uint8_t* advertised);
[[nodiscard]] HWL_STATUS HwlGbe1SetEee(HwlAdapter* adapter, std::uint8_t enable);
// Uncalled by the module: the chip flag beside the EEE switch (false below code 60).
bool _HwlGbe1GetEeeStateFlag(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetK1(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlGbe1SetMacControlBit(HwlAdapter* adapter, std::uint8_t enable);

// ---- link (gbe1_i_link.cpp) ------------------------------------------------------------------------
[[nodiscard]] HWL_STATUS HwlGbe1GetLinkState(HwlAdapter* adapter, HwlLinkState* state);
[[nodiscard]] HWL_STATUS HwlGbe1GetLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings);
[[nodiscard]] HWL_STATUS HwlGbe1GetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask);
bool HwlGbe1HasLinkStateChanged(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1GetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1SetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t value);
std::uint32_t HwlGbe1GetMediaType(HwlAdapter* adapter);
std::uint32_t HwlGbe1GetSfpModuleType(HwlAdapter* adapter);
void _HwlGbe1SetDefaultLinkSettings(HwlAdapter* adapter, HwlLinkSettings* settings);
void _HwlGbe1ApplyLinkSettings(const HwlLinkSettings* settings, lan1g_hw* hw);
void _HwlGbe1GetLinkSettingsFromSharedCode(const lan1g_hw* hw, HwlLinkSettings* settings);
HWL_STATUS _HwlGbe1GetLoopbackMode(HwlAdapter* adapter, std::uint32_t* mode, std::uint32_t media);

// ---- packet buffer split (gbe1_i_fifo.cpp) ----------------------------------------------------------
HWL_STATUS HwlGbe1GetFifoSize(HwlAdapter* adapter, std::uint32_t mode);
[[nodiscard]] HWL_STATUS HwlGbe1GetMaxPacketSize(HwlAdapter* adapter, std::uint32_t* size);
std::uint32_t _HwlGbe1GetPacketBufferSize(HwlAdapter* adapter);
// The split register's shares in bytes (each the 16-bit number its field gives).
std::uint32_t _HwlGbe1GetPacketBufferReceiveBytes(HwlAdapter* adapter);
std::uint32_t _HwlGbe1GetPacketBufferTransmitBytes(HwlAdapter* adapter);

// ---- packet-buffer and secondary-buffer windows (gbe1_i_buffers.cpp) ------------------------------------
// Offsets and bounds in dwords, ranges end-exclusive; an offset outside the
// buffer answers 1 with nothing accessed. Gbe1: codes below 64 other than
// 62; Calbrin: code 62; Trevant: codes 64-67; Fennick: codes 68 and above.
[[nodiscard]] HWL_STATUS _HwlGbe1GetPacketBufferRange(HwlAdapter* adapter, std::uint32_t kind, std::uint32_t* start,
                                                      std::uint32_t* end);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1WritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t value);
std::uint32_t _HwlCalbrinGetPacketBufferSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlCalbrinGetPacketBufferRange(HwlAdapter* adapter, std::uint32_t kind,
                                                         std::uint32_t* start, std::uint32_t* end);
[[nodiscard]] HWL_STATUS _HwlCalbrinReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                       std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlCalbrinWritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                        std::uint32_t value);
std::uint32_t _HwlTrevantGetPacketBufferSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlTrevantGetPacketBufferRange(HwlAdapter* adapter, std::uint32_t region,
                                                         std::uint32_t* start, std::uint32_t* end);
[[nodiscard]] HWL_STATUS _HwlTrevantReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                       std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlTrevantReadPacketBufferRegion32(HwlAdapter* adapter, std::uint32_t dword,
                                                             std::uint32_t region, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlTrevantWritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                        std::uint32_t value);
std::uint32_t _HwlFennickGetPacketBufferSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFennickGetPacketBufferRange(HwlAdapter* adapter, std::uint32_t kind,
                                                         std::uint32_t* start, std::uint32_t* end);
[[nodiscard]] HWL_STATUS _HwlFennickReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                       std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlFennickWritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                        std::uint32_t value);
// The region is not looked at, nor the size.
[[nodiscard]] HWL_STATUS _HwlFennickReadPacketBufferRegion32(HwlAdapter* adapter, std::uint32_t dword,
                                                             std::uint32_t region, std::uint32_t* value);
// Codes 60 and above: the receive part, then the transmit part, sized by
// the queue counts.
std::uint32_t HwlGbe1GetSecondaryBufferSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1GetSecondaryBufferRange(HwlAdapter* adapter, std::uint32_t part,
                                                        std::uint32_t* start, std::uint32_t* end);
[[nodiscard]] HWL_STATUS HwlGbe1ReadSecondaryBuffer32(HwlAdapter* adapter, std::uint32_t dword,
                                                      std::uint32_t* value);

// ---- statistics, interrupts, address, counts (gbe1_i_statistics.cpp) -----------------------------
[[nodiscard]] HWL_STATUS HwlGbe1GetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size);
[[nodiscard]] HWL_STATUS HwlGbe1ResetStatistics(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetInterrupts(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlGbe1ReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address);
[[nodiscard]] HWL_STATUS HwlGbe1UpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit,
                                                        std::uint8_t receive);
std::uint32_t HwlGbe1GetCrcErrorCount(HwlAdapter* adapter);

// ---- EEPROM detection (gbe1_eeprom.cpp) ------------------------------------------------------------
[[nodiscard]] HWL_STATUS HwlGbe1GetEepromSize(HwlAdapter* adapter, std::uint32_t* words);
[[nodiscard]] HWL_STATUS HwlGbe1ManuallyDetectEeprom(HwlAdapter* adapter);
bool HwlGbe1IsEepromPresent(HwlAdapter* adapter);
void _HwlGbe1DetectAndIdEeprom(HwlAdapter* adapter, bool ignore_stored_settings);
bool _HwlGbe1AreStoredSettingsWorkable(HwlAdapter* adapter);
bool _HwlGbe1DetermineEepromType(HwlAdapter* adapter);
void _HwlGbe1SetEepromMode(HwlAdapter* adapter, bool spi, std::uint16_t address_bits);
void _HwlGbe1UpdateEecdAddressWidth(HwlAdapter* adapter);
bool _HwlGbe1DoesEepromAccessWork(HwlAdapter* adapter);
void _HwlGbe1SetEepromSizeFromNvm(HwlAdapter* adapter);
void _HwlGbe1FillEepromInfo(HwlAdapter* adapter);
bool _HwlGbe1IsEepromChecksumValid(HwlAdapter* adapter);
void _HwlGbe1InitNvmParams(HwlAdapter* adapter);

// ---- EEPROM words, size word, patch, erase (gbe1_eeprom_words.cpp) -------------------------------------
[[nodiscard]] HWL_STATUS HwlGbe1ReadEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1WriteEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadEepromWordDirect(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1ComputeEepromSizeWord(HwlAdapter* adapter, std::uint16_t* value,
                                                       const std::uint16_t* image, std::uint32_t words);
[[nodiscard]] HWL_STATUS HwlGbe1CalculateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* value);
[[nodiscard]] HWL_STATUS HwlGbe1UpdateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                     std::uint8_t* changed);
[[nodiscard]] HWL_STATUS HwlGbe1VerifyEepromSizeWord(HwlAdapter* adapter);
// The three size-word operations of MAC codes outside 13-20: nothing to do.
[[nodiscard]] HWL_STATUS _HwlGbe1NoCalculateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1NoUpdateEepromSizeWord(HwlAdapter* adapter, std::uint16_t* image,
                                                        std::uint32_t words, std::uint8_t* changed);
[[nodiscard]] HWL_STATUS _HwlGbe1NoVerifyEepromSizeWord(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1WriteWord12WithPatch(HwlAdapter* adapter, std::uint16_t value, std::uint32_t words);
HWL_STATUS _HwlGbe1ReloadEeprom(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1EraseEeprom(HwlAdapter* adapter);

// ---- EEPROM MAC addresses, LAN function, versions (gbe1_eeprom_address.cpp) ----------------------------
std::uint32_t HwlGbe1GetLanFunction(HwlAdapter* adapter);
// Kind 0 the port's own address, kind 2 the alternate one; codes below 64.
[[nodiscard]] HWL_STATUS HwlGbe1ReadEepromMacAddress(HwlAdapter* adapter, std::uint32_t kind, std::uint8_t* address);
[[nodiscard]] HWL_STATUS HwlGbe1WriteMacAddressToEeprom(HwlAdapter* adapter, std::uint32_t kind,
                                                        const std::uint8_t* address);
// Codes 64 and above: kind 0 only, at the LAN function's base.
[[nodiscard]] HWL_STATUS _HwlTrevantReadEepromMacAddress(HwlAdapter* adapter, std::uint32_t kind,
                                                         std::uint8_t* address);
[[nodiscard]] HWL_STATUS _HwlTrevantWriteMacAddressToEeprom(HwlAdapter* adapter, std::uint32_t kind,
                                                            const std::uint8_t* address);
// `text` holds HWL_EEPROM_VERSION_TEXT_SIZE and HWL_INVM_VERSION_TEXT_SIZE bytes.
[[nodiscard]] HWL_STATUS HwlGbe1GetEepromVersionString(HwlAdapter* adapter, char* text);
[[nodiscard]] HWL_STATUS HwlGbe1GetInvmVersionString(HwlAdapter* adapter, char* text);
// The NVM version identifier (words 0x43:0x42): extension entries 18 (get) and 19 (set).
constexpr std::uint32_t GBE1_EXTENSION_GET_NVM_VERSION_ID = 18;
constexpr std::uint32_t GBE1_EXTENSION_SET_NVM_VERSION_ID = 19;
using Gbe1GetNvmVersionIdEntry = HWL_STATUS (*)(HwlAdapter* adapter, std::uint32_t* id);
using Gbe1SetNvmVersionIdEntry = HWL_STATUS (*)(HwlAdapter* adapter, std::uint32_t id);
[[nodiscard]] HWL_STATUS _HwlGbe1GetNvmVersionId(HwlAdapter* adapter, std::uint32_t* id);
[[nodiscard]] HWL_STATUS _HwlGbe1SetNvmVersionId(HwlAdapter* adapter, std::uint32_t id);

// ---- EEPROM checksum (gbe1_eeprom_checksum.cpp) --------------------------------------------------------
[[nodiscard]] HWL_STATUS HwlGbe1UpdateEepromChecksum(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1ValidateEepromChecksum(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1CalculateEepromChecksum(HwlAdapter* adapter, std::uint16_t* checksum);
// The sorrel flash's valid bit, or the checksum of the other parts.
bool _HwlGbe1IsEepromValid(HwlAdapter* adapter);

// ---- EEPROM images (gbe1_eeprom_image.cpp) ------------------------------------------------------------
// Writes the words of `image` that differ from `current` (all without it);
// the caller's image is left as it is.
[[nodiscard]] HWL_STATUS HwlGbe1WriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                 std::uint8_t overwrite, std::uint16_t* current);
[[nodiscard]] HWL_STATUS _HwlTrevantWriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                     std::uint8_t overwrite, std::uint16_t* current);
// Keeping the MAC address changes the caller's image.
[[nodiscard]] HWL_STATUS HwlGbe1WriteEepromImageToBuffer(HwlAdapter* adapter, std::uint16_t* image,
                                                         std::uint32_t words, std::uint8_t overwrite,
                                                         std::uint16_t* buffer, std::uint32_t buffer_words);
// `blocks`: the caller's lan1g_nvm_protected_block records, or none.
[[nodiscard]] HWL_STATUS HwlGbe1WriteEepromImageKeepConfig(HwlAdapter* adapter, std::uint16_t* image,
                                                           std::uint32_t words, std::uint8_t write,
                                                           std::uint16_t* current, std::uint32_t mask, void* blocks,
                                                           std::uint32_t block_count);
// Address blocks (words 0x00, 0x80, 0xC0, 0x100) a MAC code has: 1 or 4.
std::uint32_t _HwlGbe1MacBlockCount(std::uint32_t code);
// Words of the alternate-address area (codes 65 and above; 0 below).
std::uint32_t _HwlGbe1AltMacWords(std::uint32_t code);
// The adapter's address words into the image, its alternate-address area
// blanked; a word that cannot be read fails it with the image unchanged.
[[nodiscard]] HWL_STATUS _HwlGbe1KeepMacAddressWords(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words);
void _HwlGbe1ClearAltMacBlocksInImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words);
[[nodiscard]] HWL_STATUS _HwlGbe1ClearAltMacBlock(HwlAdapter* adapter);
// The flash opcode words of codes 30 and 31 rewritten for the part in `flash`.
void _HwlGbe1SetImageFlashOpcodes(std::uint32_t code, const HwlFlashInfo& flash, std::uint16_t* image,
                                  std::uint32_t words);

// ---- manageability CRCs (gbe1_eeprom_crc.cpp) ------------------------------------------------------------
// Update 1 writes each check word, 0 validates it; the image or, without
// one, the EEPROM.
[[nodiscard]] HWL_STATUS HwlGbe1EvaluateManageabilityCrcs(HwlAdapter* adapter, std::uint16_t* image,
                                                          std::uint32_t words, std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlSarrowEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlDunvickEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                 std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlOmbreyEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlPrattonEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                 std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlPellamEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                std::uint8_t update);
[[nodiscard]] HWL_STATUS _HwlTrevantEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                 std::uint8_t update);
// Every step runs; the answer is the last failure, else 0.
[[nodiscard]] HWL_STATUS _HwlTamsinEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                std::uint8_t update);
// 1 (one area, codes 7, 8, 30, 31), 2 (several: 11, 13, 20, 40, 60, 62) or 0.
std::uint32_t HwlGbe1GetManageabilityCrcType(HwlAdapter* adapter, std::uint32_t, std::uint32_t);
// ---- LEDs, thermal sensors, adapter information (gbe1_i_diagnostics.cpp) ---------------------------------
// The decoded hardware information: 40 bytes at fixed offsets, whatever the
// compiler's alignment of 64-bit members.
struct HwlGbe1HardwareInfo {
  std::uint8_t Valid;                // 1 when Field4 is 6 to 12
  alignas(8) std::uint64_t Value;    // the raw 64-bit value
  std::uint8_t Field3;               // bits 0-1, reversed
  std::uint8_t Field4;               // bits 2-5, reversed
  std::uint8_t Field5;               // bits 6-11, reversed
  std::uint16_t Field6;              // bits 12-21, reversed
  std::uint32_t Field7;              // bits 22-35 reversed, without their low 4 bits
  std::uint8_t Field8;               // the low 4 bits of that reversal
  std::uint8_t Field9;               // bits 36-42 reversed, without bit 6
  std::uint8_t Field10;              // that bit 6
  std::uint8_t Field11;              // bits 43-49 reversed, without bit 6
  std::uint8_t Field12;              // that bit 6
  std::uint8_t Field13;              // bit 50
};
static_assert(sizeof(HwlGbe1HardwareInfo) == 40);
static_assert(offsetof(HwlGbe1HardwareInfo, Value) == 8 && offsetof(HwlGbe1HardwareInfo, Field6) == 20 &&
              offsetof(HwlGbe1HardwareInfo, Field7) == 24 && offsetof(HwlGbe1HardwareInfo, Field13) == 33);

// The fixed LED settings word of adapters set up without their NVM.
constexpr std::uint16_t GBE1_LED_SETTINGS_WORD = 0x1981;

[[nodiscard]] HWL_STATUS HwlGbe1SetLed(HwlAdapter* adapter, std::uint8_t on);
[[nodiscard]] HWL_STATUS HwlGbe1BlinkLed(HwlAdapter* adapter, std::uint32_t seconds, std::uint32_t interval);
[[nodiscard]] HWL_STATUS HwlGbe1BlinkLedHardware(HwlAdapter* adapter, std::uint32_t seconds, std::uint32_t interval);
// The two LED modes from a settings word, one nibble per LED, starting from
// the LED control register as it stands.
void _HwlGbe1InitLedsFromSettingsWord(HwlAdapter* adapter, std::uint16_t word);
[[nodiscard]] HWL_STATUS HwlGbe1CheckOverheating(HwlAdapter* adapter, std::uint8_t* overheated);
[[nodiscard]] HWL_STATUS HwlGbe1GetThermalSensorState(HwlAdapter* adapter, std::uint32_t* state);
[[nodiscard]] HWL_STATUS _HwlTamsinReadThermalData(HwlAdapter* adapter, void* ignored);
// Fills `text` (HWL_FIRMWARE_VERSION_TEXT_SIZE bytes) with the NVM image's date and revision.
[[nodiscard]] HWL_STATUS _HwlGbe1GetNvmImageVersion(HwlAdapter* adapter, char* text);
[[nodiscard]] HWL_STATUS HwlGbe1ReadPbaString(HwlAdapter* adapter, std::uint8_t* text, std::uint32_t* length);
void _HwlGbe1DecodeHardwareInfo(std::uint64_t value, HwlGbe1HardwareInfo* record);
[[nodiscard]] HWL_STATUS HwlGbe1GetHardwareInfoRecord(HwlAdapter* adapter, void* record);
std::uint32_t HwlGbe1GetVmdqPoolMask(HwlAdapter* adapter);
std::uint8_t _HwlGbe1HostInterfaceChecksum(const std::uint8_t* buffer, std::uint32_t length);
[[nodiscard]] HWL_STATUS _HwlGbe1SendHostInterfaceCommand(HwlAdapter* adapter, std::uint8_t command);
[[nodiscard]] HWL_STATUS _HwlGbe1SendHostInterfaceSequence(HwlAdapter* adapter);
void _HwlGbe1SetTransmitArbitration(HwlAdapter* adapter);

// ---- chipset flash controller software sequencing (gbe1_flash_sw_sequencing.cpp) ---------------------
// SPI cycles composed through the controller's software-sequencing registers
// at `flash_address`. Nothing in the module calls the two entries
// (_HwlGbe1ReadFlashDescriptor, _HwlGbe1SwSeqIdentifyFlash); callers of the
// module's internal interface may.
constexpr std::uint32_t GBE1_SWSEQ_MENU_ENTRIES = 8;
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqGetCycleStatus(HwlAdapter* adapter, std::uint8_t* status);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqSetCycleStatus(HwlAdapter* adapter, std::uint8_t status);
// The cycle control field: bits 31:8 of the dword at 0x90, shifted down.
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqGetControl(HwlAdapter* adapter, std::uint32_t* control);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqSetControl(HwlAdapter* adapter, std::uint32_t control);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqSetOpcodeTypes(HwlAdapter* adapter, std::uint16_t types);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqSetOpcodeMenu(HwlAdapter* adapter,
                                                    const std::uint8_t (&menu)[GBE1_SWSEQ_MENU_ENTRIES]);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqWaitIdle(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqRunCycle(HwlAdapter* adapter, std::uint32_t polls);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqWriteFlashStatus(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqReadFlashId(HwlAdapter* adapter, std::uint16_t* id);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqReadFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqWriteFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqEraseFlashImage(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqEraseFlashRegion(HwlAdapter* adapter, std::uint32_t offset,
                                                       std::uint32_t length);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqEnableFlashWrites(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqDisableFlashWrites(HwlAdapter* adapter);
// Slots 111, 114, 115, 118, 119 and 120.
[[nodiscard]] HWL_STATUS _HwlGbe1InstallSwSeqFlashOperations(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SwSeqIdentifyFlash(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1ReadFlashDescriptor(HwlAdapter* adapter);

// ---- protected sorrel flash identification (gbe1_flash_sorrel.cpp) --------------------------------------
// Called while the flash is mapped for identification; the size and ID
// outputs are what the caller stores in the flash record.
[[nodiscard]] HWL_STATUS _HwlGbe1GetConfiguredSorrelFlashIdAndSize(HwlAdapter* adapter, std::uint32_t* size,
                                                                   std::uint16_t* id);
// The trial commits a test image into the NVM: it overwrites the NVM.
[[nodiscard]] HWL_STATUS _HwlGbe1GetSorrelFlashIdAndSize(HwlAdapter* adapter, std::uint32_t* size,
                                                         std::uint16_t* id);
[[nodiscard]] HWL_STATUS _HwlGbe1FillAndCommitShadowRam(HwlAdapter* adapter, std::uint8_t chip_erase,
                                                        std::uint8_t sector_erase, std::uint32_t sector_size,
                                                        std::uint8_t flag);
[[nodiscard]] HWL_STATUS _HwlGbe1GetSharedSorrelFlashId(HwlAdapter* adapter);
// The part of a sorrel flash that answered no identification (`eecd` the
// EEPROM control register): from its NVM or a trial commit when the flash
// is its own, from FLOP when it shares the EEPROM's; the size and ID are
// what the caller stores in the flash record.
void _HwlGbe1IdentifySilentSorrelFlash(HwlAdapter* adapter, std::uint32_t eecd, std::uint32_t* size,
                                       std::uint16_t* id);
// The test template's words 0x00-0x4F.
constexpr std::uint32_t GBE1_SORREL_TEMPLATE_WORDS = 0x50;
extern const std::uint16_t kGbe1SorrelTestTemplate[GBE1_SORREL_TEMPLATE_WORDS];
// ---- fennick flash: slots, modules, firmware update (gbe1_flash_fennick.cpp) -------------------------
// Module numbers of the fennick flash.
constexpr std::uint32_t GBE1_FLASH_MODULE_SHADOW_RAM = 0;
constexpr std::uint32_t GBE1_FLASH_MODULE_OPTION_ROM = 7;
constexpr std::uint32_t GBE1_FLASH_MODULE_FIRMWARE = 9;
constexpr std::uint32_t GBE1_FLASH_MODULE_FREE_AREA = 13;
bool _HwlFennickIsFlashModuleSupported(HwlAdapter* adapter, std::uint32_t module);
[[nodiscard]] HWL_STATUS _HwlFennickGetFlashModuleSize(HwlAdapter* adapter, std::uint32_t module,
                                                       std::uint32_t* size);
[[nodiscard]] HWL_STATUS _HwlFennickGetFlashModuleSizeFromBuffer(HwlAdapter* adapter, std::uint32_t module,
                                                                 const void* image, std::uint32_t length,
                                                                 std::uint32_t* size);
// The byte offset of a module in the flash, from the shadow RAM's pointers.
[[nodiscard]] HWL_STATUS _HwlFennickGetFlashModuleOffset(HwlAdapter* adapter, std::uint32_t module,
                                                         std::uint32_t* offset);
// The same from an image's words.
[[nodiscard]] HWL_STATUS _HwlFennickGetFlashModuleOffsetFromBuffer(std::uint32_t module, const std::uint8_t* image,
                                                                   std::uint32_t length, std::uint32_t* offset);
[[nodiscard]] HWL_STATUS _HwlFennickReadFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset,
                                                    void* buffer, std::uint32_t size);
[[nodiscard]] HWL_STATUS _HwlFennickUpdateFlashModule(HwlAdapter* adapter, std::uint32_t module,
                                                      std::uint32_t offset, void* image, std::uint32_t length);
// `module_pointer` receives a `const std::uint8_t*` into the image.
[[nodiscard]] HWL_STATUS _HwlFennickGetModuleFromComboImage(HwlAdapter* adapter, std::uint32_t module,
                                                            const void* image, std::uint32_t length,
                                                            void* module_pointer, std::uint32_t* size);
[[nodiscard]] HWL_STATUS _HwlFennickWriteFlashModule(HwlAdapter* adapter, std::uint32_t module,
                                                     std::uint32_t flash_offset, const std::uint8_t* data,
                                                     std::uint32_t size);
// The firmware update's waits on register 0x12108, in milliseconds.
constexpr std::uint32_t GBE1_FIRMWARE_UPDATE_POLL_MS = 200;
constexpr std::uint32_t GBE1_FIRMWARE_UPDATE_TIMEOUT_MS = 5000;

// ---- fennick flash: whole images, erase, verify, ownership, slots (gbe1_flash_fennick_image.cpp) ---------
// Fills the flash and module slots of code 68 by its NVM type; other codes
// are left as they are.
void _HwlFennickSetupFlashOperations(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFennickWriteSharedFlashImage(HwlAdapter* adapter, const std::uint8_t* image,
                                                          std::uint32_t length, HwlProgressCallback progress);
[[nodiscard]] HWL_STATUS _HwlFennickWriteEepromAndFlashImage(HwlAdapter* adapter, const std::uint8_t* image,
                                                             std::uint32_t length, HwlProgressCallback progress);
[[nodiscard]] HWL_STATUS _HwlFennickWriteFlashImage(HwlAdapter* adapter, const std::uint8_t* image,
                                                    std::uint32_t length, HwlProgressCallback progress);
[[nodiscard]] HWL_STATUS _HwlFennickWriteProtectedFlashRegion(HwlAdapter* adapter, const std::uint8_t* data,
                                                              std::uint32_t size, std::uint32_t offset,
                                                              HwlProgressCallback progress);
[[nodiscard]] HWL_STATUS _HwlFennickEraseFlashmage(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFennickVerifyProtectedFlash(HwlAdapter* adapter, std::uint32_t ignored,
                                                         const std::uint8_t* image, std::uint32_t length,
                                                         std::uint32_t* failing_offset,
                                                         HwlProgressCallback progress);
// Wait 0 succeeds at once; otherwise the shared code's NVM semaphore, up to
// 10 attempts 800 ms apart.
[[nodiscard]] HWL_STATUS _HwlGbe1AcquireFlashOwnership(HwlAdapter* adapter, std::uint8_t wait);
[[nodiscard]] HWL_STATUS _HwlGbe1ReleaseFlashOwnership(HwlAdapter* adapter);
// Word 0x3F of the image becomes 0xBABA less the sum of words 0x00-0x3E; an
// image shorter than 64 words is refused ("Flash image is bad").
[[nodiscard]] HWL_STATUS _HwlGbe1SetImageChecksum(std::uint8_t* image, std::uint32_t length);
// ---- integrated-NVM OTP and shadow-RAM load (gbe1_eeprom_otp.cpp) ----------------------------------------
// Offsets are byte offsets into the OTP; a lock bit guards 8 bytes.
constexpr std::uint32_t GBE1_OTP_UNLOCK = 0x5D3E71C4;  // the control register's value while programming
[[nodiscard]] HWL_STATUS _HwlFennickInitializeOtp(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1IsOtpAvailable(HwlAdapter* adapter, bool* available);
[[nodiscard]] HWL_STATUS _HwlFennickReadOtp32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlFennickWriteOtp32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlFennickGetOtpLockBit(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* lock);
[[nodiscard]] HWL_STATUS _HwlFennickSetOtpLockBit(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t lock);
[[nodiscard]] HWL_STATUS _HwlFennickGetOtpProtectionStatus(HwlAdapter* adapter, bool* enabled);
[[nodiscard]] HWL_STATUS _HwlFennickWaitOtpReady(HwlAdapter* adapter, std::uint32_t timeout_us);
// Clears the whole shadow RAM, then loads the image's words (low byte first).
[[nodiscard]] HWL_STATUS HwlGbe1UpdateOtpImage(HwlAdapter* adapter, std::uint8_t* image, std::uint32_t bytes);
[[nodiscard]] HWL_STATUS _HwlFennickWriteShadowRamWord(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value);

// ---- firmware load, version, status, manageability (gbe1_i_firmware.cpp) ----------------------------------
[[nodiscard]] HWL_STATUS HwlGbe1LoadFirmware(HwlAdapter* adapter, const void* image, std::uint32_t length);
// `text` holds HWL_FIRMWARE_VERSION_TEXT_SIZE bytes.
[[nodiscard]] HWL_STATUS HwlGbe1GetFirmwareVersion(HwlAdapter* adapter, char* text);
// Out 0: the firmware is valid, 1: corrupted.
[[nodiscard]] HWL_STATUS _HwlFennickGetFirmwareStatus(HwlAdapter* adapter, std::uint32_t* firmware_status);
bool HwlGbe1IsManageabilityEnabled(HwlAdapter* adapter);

// ---- transmit and receive queues (gbe1_txrx_queues.cpp) ----------------------------------------------------
// MAC generation of the test path: 1 below code 20, 2 to 59, 3 to 63, 4 above.
inline std::uint32_t Gbe1Generation(std::uint32_t code) {
  return code < 20 ? 1 : code < 60 ? 2 : code < 64 ? 3 : 4;
}
// A request of 0 or -1 asks for the default counts; `ignored` is unused.
[[nodiscard]] HWL_STATUS _HwlGbe1AllocateTransmitQueues(HwlAdapter* adapter, std::int32_t descriptors,
                                                        std::uint32_t ignored);
[[nodiscard]] HWL_STATUS HwlGbe1AllocateTransmitResources(HwlAdapter* adapter, std::int32_t descriptors,
                                                          std::uint32_t ignored, Gbe1TxQueue* queue);
[[nodiscard]] HWL_STATUS _HwlGbe1AllocateReceiveQueueZero(HwlAdapter* adapter, std::int32_t descriptors,
                                                          std::uint32_t ignored);
[[nodiscard]] HWL_STATUS HwlGbe1AllocateReceiveResources(HwlAdapter* adapter, std::int32_t descriptors,
                                                         std::uint32_t ignored, std::uint32_t queue);
[[nodiscard]] HWL_STATUS HwlGbe1FreeTransmitResources(HwlAdapter* adapter);
HWL_STATUS _HwlGbe1FreeTransmitQueue(HwlAdapter* adapter, Gbe1TxQueue* queue);
[[nodiscard]] HWL_STATUS HwlGbe1FreeReceiveResources(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1FreeReceiveResourcesPerQueue(HwlAdapter* adapter, std::uint32_t queue);
HWL_STATUS _HwlGbe1SetupTransmitAndReceiveStructures(HwlAdapter* adapter);
void _HwlGbe1SetupReceiveStructuresPerQueue(HwlAdapter* adapter, Gbe1RxQueue* record, std::uint32_t queue);
void _HwlGbe1SetupTransmitStructuresPerQueue(HwlAdapter* adapter, Gbe1TxQueue* record, std::uint32_t queue);
HWL_STATUS _HwlGbe1SetupReceiveControl(HwlAdapter* adapter, std::uint32_t queue);
HWL_STATUS _HwlGbe1SetupReceiveDefaults(HwlAdapter* adapter);
HWL_STATUS _HwlGbe1SetupTransmitDefaults(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetCurrentTxQueue(HwlAdapter* adapter, std::uint32_t queue);
[[nodiscard]] HWL_STATUS HwlGbe1SetCurrentRxQueue(HwlAdapter* adapter, std::uint32_t queue);
std::uint32_t HwlGbe1GetCurrentTxQueue(HwlAdapter* adapter);
std::uint32_t HwlGbe1GetCurrentRxQueue(HwlAdapter* adapter);
std::uint32_t HwlGbe1GetTxQueueCount(HwlAdapter* adapter);
std::uint32_t HwlGbe1GetRxQueueCount(HwlAdapter* adapter);
bool HwlGbe1IsQueueEnabled(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t transmit);
[[nodiscard]] HWL_STATUS HwlGbe1DisableReceiveQueue(HwlAdapter* adapter, std::uint32_t queue);
// `info` receives a whole Gbe1TxQueue or Gbe1RxQueue.
[[nodiscard]] HWL_STATUS HwlGbe1GetTxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS HwlGbe1GetTxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* info);
[[nodiscard]] HWL_STATUS HwlGbe1GetRxQueueInfo(HwlAdapter* adapter, void* info);
[[nodiscard]] HWL_STATUS HwlGbe1GetRxQueueInfoOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* info);
[[nodiscard]] HWL_STATUS HwlGbe1GetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);
[[nodiscard]] HWL_STATUS HwlGbe1GetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count);
// -1 for the current queue; 0 when there is no buffer.
HWL_DEVICE_ADDRESS HwlGbe1GetTxQueueCurrentBuffer(HwlAdapter* adapter, std::int32_t queue);
HWL_DEVICE_ADDRESS HwlGbe1GetRxQueueCurrentBuffer(HwlAdapter* adapter, std::uint32_t queue);
[[nodiscard]] HWL_STATUS HwlGbe1SetRxDescriptorType(HwlAdapter* adapter, std::uint32_t type);
[[nodiscard]] HWL_STATUS HwlGbe1SetTxDescriptorType(HwlAdapter* adapter, std::uint32_t type);
std::uint32_t HwlGbe1GetRxDescriptorType(HwlAdapter* adapter);
std::uint32_t HwlGbe1GetTxDescriptorType(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetResourceCalculationMethod(HwlAdapter* adapter, std::uint8_t transmit,
                                                             std::uint32_t method);
std::uint32_t HwlGbe1GetSupportedResourceCalculationMethods(HwlAdapter* adapter, std::uint8_t transmit);
// Not in the operation table: the current transmit queue's record, and its
// free count by the generic default.
[[nodiscard]] HWL_STATUS _HwlGbe1GetCurrentTxQueueRecord(HwlAdapter* adapter, Gbe1TxQueue** record);
[[nodiscard]] HWL_STATUS _HwlGbe1GetCurrentTxFreeCount(HwlAdapter* adapter, std::uint32_t* count);
// Every pool buffer free again and no slot holding one.
HWL_STATUS _HwlGbe1ResetTransmitBufferIndexes(HwlAdapter* adapter);
// A VF's receive queue defaults (its SRRCTL and VMOLR).
HWL_STATUS _HwlGbe1VirtSetupReceiveQueue(HwlAdapter* adapter, std::uint32_t queue);

// ---- units, receive filters, feature switch, DCB (gbe1_txrx_filters.cpp) ----------------------------------
[[nodiscard]] HWL_STATUS HwlGbe1SetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlGbe1SetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlGbe1SetEnabledFeatures(HwlAdapter* adapter, std::uint32_t features);
// modes: bit 0 unicast, bit 1 multicast, bit 2 broadcast.
[[nodiscard]] HWL_STATUS HwlGbe1SetPromiscuousModes(HwlAdapter* adapter, std::uint32_t modes);
[[nodiscard]] HWL_STATUS HwlGbe1SetStoreBadPackets(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlGbe1SetVlanFiltering(HwlAdapter* adapter, std::uint8_t enable);
bool HwlGbe1GetVlanFilter(HwlAdapter* adapter, std::uint32_t vlan);
// 1 for an index at or above the receive-address count.
[[nodiscard]] HWL_STATUS HwlGbe1SetReceiveAddress(HwlAdapter* adapter, const std::uint8_t* address,
                                                  std::uint32_t index);
// `pool`, when given, is two words: the pool number and 0.
[[nodiscard]] HWL_STATUS HwlGbe1GetReceiveAddress(HwlAdapter* adapter, std::uint32_t index, std::uint8_t* address,
                                                  std::uint32_t* pool, std::uint8_t* valid);
[[nodiscard]] HWL_STATUS HwlGbe1SetVirtualizationMode(HwlAdapter* adapter, std::uint32_t enable);
// Pool count, a second count and a flag by MAC code; any out may be null. Answers 0.
std::uint32_t HwlGbe1GetQueueLayout(HwlAdapter* adapter, std::uint32_t* pools, std::uint32_t* second,
                                    std::uint8_t* flag);
// `count_word` is the address of the queue count out (the 32-bit build's word).
[[nodiscard]] HWL_STATUS HwlGbe1SetDcbMode(HwlAdapter* adapter, std::uint8_t enable, std::uint32_t count_word);

// ---- test frames: posting, loaded rings, waits, counts, receiving (gbe1_txrx_frames.cpp) ----------------
// Transmit flags: bit 0 end of packet, bit 2 insert the VLAN tag of bits
// 16-31; none means end of packet. Receive flags: bit 0 end of packet,
// bits 1-7 errors, then the VLAN tag and the security, packet and hash
// types. Timeouts are milliseconds, polled each microsecond.
[[nodiscard]] HWL_STATUS HwlGbe1TransmitData(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                             std::uint32_t length, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS HwlGbe1TransmitDataAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                    std::uint32_t length, std::uint32_t timeout, std::uint32_t* flags);
// `descriptor`: 16 bytes the caller built; `data` (may be null) goes with a
// data descriptor, never with a context one.
[[nodiscard]] HWL_STATUS HwlGbe1TransmitDataAndDescriptorOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                                 std::uint32_t length, std::uint32_t* flags,
                                                                 void* descriptor);
[[nodiscard]] HWL_STATUS HwlGbe1TransmitDataAndDescriptorAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                                 std::uint32_t length, std::uint32_t timeout,
                                                                 std::uint32_t* flags, void* descriptor);
// On the current transmit queue, whatever `queue` says.
[[nodiscard]] HWL_STATUS HwlGbe1TransmitDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* descriptor);
// *count in: descriptors to fill from the tail (0xFFFFFFFF: the whole
// ring); out: those filled. The tail does not move.
[[nodiscard]] HWL_STATUS HwlGbe1LoadPackets(HwlAdapter* adapter, std::uint32_t queue, const void* data,
                                            std::uint32_t total, std::uint32_t frame_size, std::uint32_t* count);
// `data_word`: the frames' address (0: the ring is loaded already); *count
// out: the descriptors handed over.
[[nodiscard]] HWL_STATUS HwlGbe1TransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue,
                                                      std::uint32_t data_word, std::uint32_t total,
                                                      std::uint32_t frame_size, std::uint32_t* count);
[[nodiscard]] HWL_STATUS HwlGbe1GetTransmitDescriptorCountOnQueue(HwlAdapter* adapter, std::uint32_t queue,
                                                                  std::uint32_t* count);
[[nodiscard]] HWL_STATUS HwlGbe1GetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t queue,
                                                        std::uint32_t* count);
// The same on the current receive queue; stored in no slot.
[[nodiscard]] HWL_STATUS _HwlGbe1GetCurrentRxQueueResourceCount(HwlAdapter* adapter, std::uint32_t* count);
// *length in: room in `buffer`; out: the bytes copied.
[[nodiscard]] HWL_STATUS HwlGbe1ReceiveData(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                            std::uint32_t* length, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS HwlGbe1ReceiveDataAndDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                                         std::uint32_t* length, std::uint32_t* flags,
                                                         void* descriptor);
// `queue` 0xFFFFFFFF: the current receive queue.
[[nodiscard]] HWL_STATUS HwlGbe1RecycleRxQueueDescriptor(HwlAdapter* adapter, std::uint32_t queue);

// ---- transmit offload bits (gbe1_txrx_offload.cpp) ----------------------------------------------------
// The fields of the adapter's transmit offload record that the builders
// read, at their offsets in the record (its first 29 bytes).
struct Gbe1TxOffloadRecord {
  std::uint16_t flags;  // bits 0-1 IP checksum, 4 L4 checksum or segmentation, 5 the later checksum
  std::uint16_t mac_header_length;
  std::uint16_t ip_header_length;
  std::uint16_t ip_version;  // 1: IPv4
  std::uint16_t l4_header_length;
  std::uint16_t l4_protocol;  // 1 TCP, 2 SCTP, else UDP
  std::uint8_t snap;
  std::uint16_t l4_checksum_offset;
  std::uint16_t l4_checksum_start;
  std::uint32_t maximum_segment_size;
  std::uint16_t payload_length;
  std::uint16_t ip_checksum_offset;  // within the IP header
  std::uint8_t ipsec_trailer;
};
constexpr std::size_t GBE1_TX_OFFLOAD_RECORD_BYTES = 29;
static_assert(offsetof(Gbe1TxOffloadRecord, snap) == 12 && offsetof(Gbe1TxOffloadRecord, l4_checksum_offset) == 14 &&
              offsetof(Gbe1TxOffloadRecord, maximum_segment_size) == 20 &&
              offsetof(Gbe1TxOffloadRecord, payload_length) == 24 &&
              offsetof(Gbe1TxOffloadRecord, ipsec_trailer) == GBE1_TX_OFFLOAD_RECORD_BYTES - 1);
// ORs the offload bits into the typed data descriptor `data` and builds
// `context` (both four words); *post_context: the context goes first.
[[nodiscard]] HWL_STATUS _HwlGbe1BuildOffloadDescriptors(HwlAdapter* adapter, std::uint32_t* data,
                                                         std::uint32_t* context, bool* post_context);
// ---- link reset and loopback modes (gbe1_i_loopback.cpp) --------------------------------------------
// Mode 0 clears every loopback and sets the link up; 1 MAC, 2 PHY at the
// forced speed, 3 transceiver, 4 external, 6 mPHY; the link state follows.
[[nodiscard]] HWL_STATUS HwlGbe1ResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state);
// True when the record's mode is in force; may rewrite the record's mode.
bool _HwlGbe1ApplyLoopbackMode(HwlAdapter* adapter, HwlLinkSettings* settings);
bool _HwlGbe1SetMacLoopback(HwlAdapter* adapter);
bool _HwlGbe1SetSerdesLoopback(HwlAdapter* adapter);
bool _HwlGbe1SetExternalLoopback(HwlAdapter* adapter, HwlLinkSettings* settings);

// ---- PHY loopback scripts (gbe1_i_phy_loopback.cpp) ---------------------------------------------------
// Speeds are 10, 100 or 1000 (Mbit/s). The dispatcher takes the adapter, so
// it lives in the module; on success the module's loopback mode is 2.
bool lan1g_set_phy_loopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetRuddockPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetM88PhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetTarvikPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetBesoltPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetCridleyPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetOstrandPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetArdleyPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetQuenbyPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetVexaPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1SetFennickPhyLoopback(HwlAdapter* adapter, std::uint16_t speed);
bool _HwlGbe1PlimsbyPhyLoopbackAttempt(HwlAdapter* adapter);
void _HwlGbe1PlimsbyPhyTweak(HwlAdapter* adapter);
void _HwlGbe1SetPhyTestPair(HwlAdapter* adapter);
// Nothing in the module calls the next two; callers of the module's
// internal interface may.
void _HwlGbe1ClearPhyTestPair(HwlAdapter* adapter);
void _HwlGbe1PulseHostInterfaceControl(HwlAdapter* adapter);
// Toggles the loopback bit of the PHYs that have one apart from register 0.
[[nodiscard]] HWL_STATUS HwlGbe1SetPhyLoopback(HwlAdapter* adapter, std::uint32_t enable);

// ---- link security and IPsec set-up (gbe1_i_offloads.cpp) ---------------------------------------------
// The module's reading of the adapter's opaque link-security record, at
// its offsets in the record.
struct Gbe1WiresafeRecord {
  std::uint32_t tx_sci_low;   // MAC address bytes 0-3
  std::uint32_t tx_sci_high;  // bytes 4-5 in the low half
  std::uint32_t tx_key[4];
  std::uint32_t rx_key[4];
  std::uint32_t tx_packet_number_low;
  std::uint32_t tx_packet_number_high;
  std::uint32_t tx_sa_select;  // 2: transmit SA bit 4
  std::uint32_t rx_sa_enable;  // 1: receive SA bit 2
  std::uint32_t rx_sa_mode;
  std::uint32_t threshold;  // shifted right by 8 at each enabling set-up
  std::uint32_t rx_port;
  std::uint32_t rx_validate_mode;
  std::uint32_t tx_mode;  // also read by the transmit path: nonzero marks frames
  std::uint8_t tx_control_bit5;
  std::uint8_t rx_control_bit6;
  std::uint8_t rx_control_bit7;
  std::uint8_t skip_setup;
};
static_assert(offsetof(Gbe1WiresafeRecord, tx_mode) == 72 && sizeof(Gbe1WiresafeRecord) == 80);
static_assert(sizeof(Gbe1WiresafeRecord) <= sizeof(HwlWiresafeConfiguration));

// The module's reading of one entry of the library's SA table.
struct Gbe1IpsecSaEntry {
  std::uint32_t selector[4];  // all zero ends the table
  std::uint32_t selector_tag;
  std::uint32_t rx_key[4];
  std::uint32_t rx_sa_word;
  std::uint32_t mode;  // nonzero: receive SA bit 2; 2: bit 3 too
  std::uint8_t remove;
  std::uint8_t rx_control_bit4;
  std::uint8_t reserved[10];
};
static_assert(sizeof(Gbe1IpsecSaEntry) == sizeof(HwlIpsecSa) && offsetof(Gbe1IpsecSaEntry, mode) == 40 &&
              offsetof(Gbe1IpsecSaEntry, remove) == 44);
// The IPsec header's four settings bytes, in order.
constexpr std::size_t GBE1_IPSEC_ENABLE_BIT0 = 0;
constexpr std::size_t GBE1_IPSEC_ENABLE_BIT1 = 1;
constexpr std::size_t GBE1_IPSEC_CONTROL_BIT2 = 2;
constexpr std::size_t GBE1_IPSEC_SKIP_SETUP = 3;

[[nodiscard]] HWL_STATUS _HwlGbe1SetupWiresafe(HwlAdapter* adapter, std::uint8_t load_defaults, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlGbe1SetDefaultWiresafeConfiguration(HwlAdapter* adapter);
// 0, 1 when an SA to remove has no receive counterpart, or a failure status.
[[nodiscard]] HWL_STATUS _HwlGbe1SetupIpsec(HwlAdapter* adapter, std::uint8_t load_defaults, std::uint8_t enable);
void _HwlGbe1SetIpsecEnableBits(HwlAdapter* adapter, bool bit0, bool bit1);
bool HwlGbe1IsIpsecOffloadCapable(HwlAdapter* adapter);
std::uint32_t HwlGbe1GetIpsecSaCount(HwlAdapter* adapter);
std::uint32_t HwlGbe1FindFreeIpsecSa(HwlAdapter* adapter);

// ---- BCN, RSS, five-tuple and wake-up filters, address slots, jumbo workaround, offload record (gbe1_i_rx_filters.cpp)
// Feature set-ups, called by the feature switch with the changed bit's state.
[[nodiscard]] HWL_STATUS _HwlGbe1SetupBcnFeature(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlGbe1SetupRss(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlGbe1SetupTupleFilters(HwlAdapter* adapter, std::uint8_t enable);
// Stores a configuration that clears every five-tuple filter; always 0.
HWL_STATUS _HwlGbe1SetDefaultTupleFilterConfiguration(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetupBcn(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t filter,
                                         std::uint16_t ether_type, std::uint32_t enable);
// Type 0 EtherType filters, 1 five-tuple filters.
std::uint32_t HwlGbe1GetFilterCount(HwlAdapter* adapter, std::uint32_t type);
std::uint32_t HwlGbe1GetReceiveAddressCount(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1SetJumboFrameWorkaround(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlGbe1SetReceiveAddressAtIndex(HwlAdapter* adapter, std::uint32_t index,
                                                         const std::uint8_t* address);
bool HwlGbe1FindReceiveAddress(HwlAdapter* adapter, const std::uint8_t* address, std::uint32_t pool);
[[nodiscard]] HWL_STATUS HwlGbe1GetVmdqPoolInfo(HwlAdapter* adapter, std::uint32_t* queues, std::uint32_t* table_size);
std::uint32_t HwlGbe1GetRssRedirectionEntry(HwlAdapter* adapter, std::uint32_t index);
// `record` is the caller's 32-byte transmit offload record.
[[nodiscard]] HWL_STATUS HwlGbe1SetTxOffloadConfiguration(HwlAdapter* adapter, void* record);
[[nodiscard]] HWL_STATUS HwlGbe1SetWakeUpFilters(HwlAdapter* adapter, std::uint32_t filters);
[[nodiscard]] HWL_STATUS HwlGbe1ClearWakeUpStatus(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1GetWakeUpStatus(HwlAdapter* adapter, std::uint32_t* status);

// ---- IEEE 1588 time synchronisation (gbe1_i_time_sync.cpp) ---------------------------------------------
// Words of the two-word values come low first.
[[nodiscard]] HWL_STATUS _HwlGbe1SetupTimeSync(HwlAdapter* adapter, std::uint8_t load_defaults, std::uint8_t enable);
void _HwlGbe1SetDefaultTimeSyncConfiguration(HwlAdapter* adapter);
void _HwlGbe1WriteSystemTime(HwlAdapter* adapter, std::uint64_t time);
void _HwlGbe1InitTargetTime(HwlAdapter* adapter, bool pin);
[[nodiscard]] HWL_STATUS HwlGbe1GetSystemTime(HwlAdapter* adapter, std::uint64_t* time);
[[nodiscard]] HWL_STATUS HwlGbe1ReadTxTimestamp(HwlAdapter* adapter, std::uint64_t* stamp);
[[nodiscard]] HWL_STATUS HwlGbe1ReadRxTimestamp(HwlAdapter* adapter, std::uint64_t* stamp);
[[nodiscard]] HWL_STATUS HwlGbe1IsTxTimestampValid(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1IsRxTimestampValid(HwlAdapter* adapter);
// 0xB630 bits 16-31.
[[nodiscard]] HWL_STATUS HwlGbe1GetTimeSyncValue(HwlAdapter* adapter, std::uint64_t* value);
// (base, signed adjustment).
[[nodiscard]] HWL_STATUS HwlGbe1AdjustTimeIncrement(HwlAdapter* adapter, std::uint32_t base_low, std::uint32_t base_high,
                                                    std::uint32_t adjustment_low, std::uint32_t adjustment_high);
[[nodiscard]] HWL_STATUS HwlGbe1AdjustTimeIncrementSigned(HwlAdapter* adapter, std::uint32_t base_low,
                                                          std::uint32_t base_high, std::uint32_t adjustment_low,
                                                          std::uint32_t adjustment_high);
[[nodiscard]] HWL_STATUS HwlGbe1UpdateTargetTime(HwlAdapter* adapter);
// (unit magnitude, unit exponent, unused word).
[[nodiscard]] HWL_STATUS HwlGbe1SetTimeResolution(HwlAdapter* adapter, std::uint32_t unit_low, std::uint32_t unit_high,
                                                  std::uint32_t exponent, std::uint32_t unused);
[[nodiscard]] HWL_STATUS HwlGbe1SetTimeResolutionNative(HwlAdapter* adapter, std::uint32_t unit_low,
                                                        std::uint32_t unit_high, std::uint32_t exponent,
                                                        std::uint32_t unused);
// (signed delta).
[[nodiscard]] HWL_STATUS HwlGbe1AdjustSystemTime(HwlAdapter* adapter, std::uint32_t delta_low, std::uint32_t delta_high);
[[nodiscard]] HWL_STATUS HwlGbe1AdjustSystemTimeFennick(HwlAdapter* adapter, std::uint32_t delta_low,
                                                        std::uint32_t delta_high);
[[nodiscard]] HWL_STATUS HwlGbe1TestTimeSync(HwlAdapter* adapter);


// ---- virtual functions seen from the physical function (gbe1_virt.cpp) ----------------------
// Where a VF location keeps its physical function's packed word (ahead of
// the VF kind and flag, over the instance text).
constexpr std::uint32_t GBE1_VF_PARENT_OFFSET = 8;
// The VF index a VF location's packed word encodes (first offset 0x80, stride 2);
// negative for a word below that range.
std::int32_t _HwlGbe1GetVfIndex(std::uint32_t packed);
bool _HwlGbe1IsVirtualFunction(const HWL_DEVICE_LOCATION* location);
bool _HwlGbe1IsLaterServerMac(const HWL_DEVICE* device);
[[nodiscard]] HWL_STATUS _HwlGbe1EnableVirtualDevices(HwlAdapter* adapter, std::uint32_t count, std::uint8_t enable);
[[nodiscard]] HWL_STATUS HwlGbe1GetVirtualDeviceLocations(HwlAdapter* adapter, HWL_DEVICE_LOCATION* locations,
                                                          std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtGetDeviceInfoFromSlot(HWL_DEVICE_LOCATION location, HWL_DEVICE* device);
[[nodiscard]] HWL_STATUS HwlGbe1SendMailboxMessage(HwlAdapter* adapter, std::uint32_t* message);
[[nodiscard]] HWL_STATUS HwlGbe1ReceiveMailboxMessage(HwlAdapter* adapter, std::uint32_t* message);
[[nodiscard]] HWL_STATUS HwlGbe1GetPcieConfigValue(HwlAdapter* adapter, std::uint32_t* value);
std::uint32_t _HwlGbe1GetNumOfSupportedVfs(HwlAdapter* adapter);
// ---- virtual-function adapters: open (gbe1_virt_open.cpp) ------------------------------------------
// _HwlGbe1VirtInitializeAdapter: hwl_adapter_i.h.
void _HwlGbe1VirtMapRegisterSet(HwlAdapter* adapter, const HWL_DEVICE* device, HWL_DEVICE_ADDRESS* window,
                                std::uint64_t* physical);
void _HwlGbe1VirtMapMsixBar(HwlAdapter* adapter, const HWL_DEVICE* device);
HWL_STATUS _HwlGbe1VirtSetupSharedCode(HwlAdapter* adapter, std::uint32_t init_flags);
void _HwlGbe1VirtSetQueueCounts(HwlAdapter* adapter);

// ---- virtual-function adapters: lifecycle (gbe1_virt_adapter.cpp) --------------------------------------
[[nodiscard]] HWL_STATUS _HwlGbe1VirtReleaseAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtStartAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtStopAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtResetAdapter(HwlAdapter* adapter);
bool _HwlGbe1VirtInitHardware(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtGetMaxPacketSize(HwlAdapter* adapter, std::uint32_t* size);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSetupRings(HwlAdapter* adapter);
// Everything the VF open took: a failed open leaves nothing behind.
void _HwlGbe1VirtFreeResources(HwlAdapter* adapter);

// ---- virtual-function adapters: operation table (gbe1_virt_table.cpp) ----------------------------------
// The VF operation table; stores into the adapter and answers it.
HwlAdapter* _HwlGbe1VirtFillAdapterOperations(HwlAdapter* adapter);

// ---- virtual-function adapters: registers and operations (gbe1_virt_ops.cpp) ---------------------------
// The VF's register and MSI-X windows.
constexpr std::uint32_t GBE1_VF_WINDOW_BYTES = 0x4000;
[[nodiscard]] HWL_STATUS _HwlGbe1VirtReadMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtWriteMacRegister32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
bool _HwlGbe1VirtIsRegisterAllowed(HwlAdapter* adapter, std::uint32_t offset);
std::uint32_t _HwlGbe1VirtGetMsixBarSize(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable);
bool _HwlGbe1VirtIsQueueEnabled(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t transmit);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSetInterrupts(HwlAdapter* adapter, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSetTxDescriptorType(HwlAdapter* adapter, std::uint32_t type);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSetRxDescriptorType(HwlAdapter* adapter, std::uint32_t type);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtResetLink(HwlAdapter* adapter, HwlLinkSettings* settings, HwlLinkState* state);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtGetLinkState(HwlAdapter* adapter, HwlLinkState* state);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtGetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask);
std::uint32_t _HwlGbe1VirtGetMediaType(HwlAdapter* adapter);
bool _HwlGbe1VirtHasLinkStateChanged(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtGetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtUpdatePacketCounts(HwlAdapter* adapter, std::uint8_t transmit,
                                                        std::uint8_t receive);
// Starts the reported totals from zero again (the registers themselves run on).
void _HwlGbe1VirtTakeStatisticsBaseline(HwlAdapter* adapter);
void _HwlGbe1AccumulateCounter32(std::uint64_t* total, std::uint32_t value, std::uint32_t* wraps);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtUpdateSupportedFeatures(HwlAdapter* adapter);
std::uint32_t _HwlGbe1VirtGetVmdqPoolMask(HwlAdapter* adapter);
std::int32_t _HwlGbe1VirtGetModuleNumber(HwlAdapter* adapter);
// The record: 16-bit mailbox number, 16-bit word count, then the words.
[[nodiscard]] HWL_STATUS _HwlGbe1VirtSendMailboxMessage(HwlAdapter* adapter, std::uint32_t* message);
[[nodiscard]] HWL_STATUS _HwlGbe1VirtReceiveMailboxMessage(HwlAdapter* adapter, std::uint32_t* message);
HWL_STATUS _HwlGbe1VirtWriteIndirect(HwlAdapter* adapter, std::uint32_t index, std::uint32_t value);
HWL_STATUS _HwlGbe1VirtReadIndirect(HwlAdapter* adapter, std::uint32_t index, std::uint32_t* value);
