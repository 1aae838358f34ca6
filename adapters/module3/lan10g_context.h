// The 10-gigabit module's private context, and the InitFlags bits, windows
// and trace categories its files share.
#pragma once

#include <cstdint>

#include "hwl_adapter_i.h"
#include "hwl_internal.h"
#include "hwl_status.h"
#include "lan10g_hw.h"
#include "lan10g_mac_codes.h"
#include "lan10g_txrx.h"

constexpr HWL_DEBUG_MASK LAN10G_TRACE_INIT = 0x200;
constexpr HWL_DEBUG_MASK LAN10G_TRACE_MODULE_ENTRY = 0x10000;
constexpr HWL_DEBUG_MASK LAN10G_TRACE_LINK = 0x1000;  // the link and its loopbacks

// InitFlags bits the module acts on.
constexpr std::uint32_t LAN10G_INIT_ACCESS = 0x00000003;      // register access request; 3 is refused
constexpr std::uint32_t LAN10G_INIT_CSR_WINDOW = 0x00000001;  // registers through PCI I/O configuration space
constexpr std::uint32_t LAN10G_INIT_PORT_IO = 0x00000002;     // registers through the I/O ports
constexpr std::uint32_t LAN10G_INIT_MANAGEABILITY = 0x00000010;  // ask whether firmware manages the port
constexpr std::uint32_t LAN10G_INIT_COMMAND = 0x08000000;     // set up the PCI command register
constexpr std::uint32_t LAN10G_INIT_NVM = 0x20000000;
constexpr std::uint32_t LAN10G_INIT_FLASH = 0x40000000;  // also the semaphore probe
constexpr std::uint32_t LAN10G_INIT_TXRX = 0x80000000;   // the library owns the adapter

constexpr std::uint32_t LAN10G_WINDOW_BYTES = 0x20000;
constexpr std::uint32_t LAN10G_LARGE_WINDOW_BYTES = 0x40000;
constexpr std::uint32_t LAN10G_MSIX_WINDOW_BYTES = 0x4000;

// The register window's bytes for a MAC type word.
constexpr std::uint32_t Lan10gWindowBytes(std::uint32_t code) {
  return Lan10gHasLargeWindow(code) ? LAN10G_LARGE_WINDOW_BYTES : LAN10G_WINDOW_BYTES;
}

constexpr std::uint32_t LAN10G_STATISTICS_COUNT = 200;

struct Lan10gAdapterContext {
  lan10g_hw Hw;
  std::uint32_t TxQueueCount;
  std::uint32_t RxQueueCount;
  std::uint32_t CurrentTxQueue;
  std::uint32_t CurrentRxQueue;
  std::uint32_t TxFifoMode;
  std::uint32_t RxFifoMode;
  std::uint32_t TxFifoSize;
  std::uint32_t RxFifoSize;
  std::uint32_t TxSecondaryBufferSize;
  std::uint32_t RxSecondaryBufferSize;
  Lan10gTxQueue* TxQueues;  // null when it could not be had: walkers check
  Lan10gRxQueue* RxQueues;
  std::uint32_t AppliedLoopbackMode;
  std::uint64_t Statistics[LAN10G_STATISTICS_COUNT];
  // A physical function's: the VFs its last enable switched on.
  std::uint32_t EnabledVfCount;
  // A virtual function's: the link as its last change check saw it.
  std::uint8_t VfLinkUp;
  // A virtual function's: each wrapping counter's last register reading, in
  // the order of the adapter's wrap counters.
  std::uint32_t VfLastReadings[4];
  // Set when the last manual detection found no addressing that reads a
  // trial word back: no part answers, so every EEPROM write is refused
  // rather than answered as done.
  bool EepromUnreachable;
};

// The context of an adapter this module opened (null for none).
inline Lan10gAdapterContext* Lan10gContext(HwlAdapter* adapter) {
  return adapter != nullptr ? static_cast<Lan10gAdapterContext*>(adapter->ModuleContext) : nullptr;
}
inline lan10g_hw* Lan10gHw(HwlAdapter* adapter) {
  Lan10gAdapterContext* context = Lan10gContext(adapter);
  return context != nullptr ? &context->Hw : nullptr;
}

// A shared-code result as the library's status: an empty slot is "Not
// Implemented", any other failure `failure`.
[[nodiscard]] inline HWL_STATUS Lan10gStatusOf(std::int32_t result, const HwlStatusText& failure) {
  if (result == LAN10G_SUCCESS) return HWL_SUCCESS;
  if (result == LAN10G_NOT_IMPLEMENTED) return HwlStatus(kHwlNotImplemented);
  return HwlStatus(failure);
}

