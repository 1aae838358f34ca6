// The 40-gigabit module's private context, and the InitFlags bits, windows
// and trace categories its files share.
#pragma once

#include <cstdint>

#include "hwl_adapter_i.h"
#include "hwl_internal.h"
#include "lan40g_commands.h"
#include "lan40g_common.h"
#include "lan40g_hw.h"
#include "lan40g_mac_codes.h"
#include "rdma40g_device.h"

constexpr HWL_DEBUG_MASK LAN40G_TRACE_INIT = 0x200;
constexpr HWL_DEBUG_MASK LAN40G_TRACE_OPEN_ENTRY = 0x10200;
constexpr HWL_DEBUG_MASK LAN40G_TRACE_RELEASE = 0x400;
constexpr HWL_DEBUG_MASK LAN40G_TRACE_START = 0x800;
constexpr HWL_DEBUG_MASK LAN40G_TRACE_ALT_RAM = 0x800000;

// InitFlags bits the module acts on.
constexpr std::uint32_t LAN40G_INIT_ACCESS = 0x00000003;     // either bit refuses the open
constexpr std::uint32_t LAN40G_INIT_CONFIGURE = 0x01000000;  // with bit 31: hardware and MFP set-up
constexpr std::uint32_t LAN40G_INIT_COMMAND = 0x08000000;    // set up the PCI command register
constexpr std::uint32_t LAN40G_INIT_NVM = 0x20000000;
constexpr std::uint32_t LAN40G_INIT_FLASH = 0x40000000;
constexpr std::uint32_t LAN40G_INIT_NVM_FLASH = LAN40G_INIT_NVM | LAN40G_INIT_FLASH;
constexpr std::uint32_t LAN40G_INIT_TXRX = 0x80000000;  // the library owns the LAN function

constexpr std::uint32_t LAN40G_WINDOW_BYTES = 0x2000000;
constexpr std::uint32_t LAN40G_MSIX_WINDOW_BYTES = 0x8000;
constexpr std::uint32_t LAN40G_STATISTICS_COUNT = 83;
constexpr std::uint32_t LAN40G_CAPABILITY_BUFFER_BYTES = 0x600;
constexpr std::uint32_t LAN40G_SWITCH_CONFIG_BYTES = 512;

struct Lan40gTxQueue;
struct Lan40gRxQueue;

struct Lan40gAdapterContext {
  lan40g_hw Hw;
  rdma40g_device RdmaDevice;  // the RDMA engine's device record: zero until a bring-up
  std::uint32_t TxQueueCount;
  std::uint32_t RxQueueCount;
  std::uint32_t CurrentTxQueue;
  std::uint32_t CurrentRxQueue;
  std::uint32_t FirstQueue;
  std::uint32_t PfNumber;  // 0xFFFFFFFF when the location cannot be read
  std::uint64_t Statistics[LAN40G_STATISTICS_COUNT];
  std::uint64_t StatisticsSnapshot[LAN40G_STATISTICS_COUNT];
  Lan40gTxQueue* TxQueues;
  Lan40gRxQueue* RxQueues;
  std::uint32_t NvmType;  // 1: blank NVM
  std::uint8_t AdminQueueReady;
  std::uint8_t AdminQueueAllowed;  // 0 after a failed initialisation at open: never retried
  std::uint8_t VsiLoopback;
  std::uint8_t* SwitchElements;  // copy of the last switch-configuration response
  lan40g_filter_control_settings FilterControl;
  lan40g_aq_element MainVsi;
  std::uint8_t MainVsiParameters[LAN40G_ELEMENT_PARAMETER_BYTES];  // MainVsi.buffer
  std::uint32_t MacSeid;
  std::uint32_t PfSeid;
  std::uint32_t MainVsiSeid;
  std::uint8_t VlanFiltering;
  // 1 while the last start left a queue with a ring as it was (one that
  // would not stop for its set-up or would not come on): the next start
  // tries again for it, though the adapter counts as started.
  std::uint8_t QueuesLeft;
};

// The context of an adapter this module opened (null for none).
inline Lan40gAdapterContext* Lan40gContext(HwlAdapter* adapter) {
  return adapter != nullptr ? static_cast<Lan40gAdapterContext*>(adapter->ModuleContext) : nullptr;
}
inline lan40g_hw* Lan40gHw(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  return context != nullptr ? &context->Hw : nullptr;
}
