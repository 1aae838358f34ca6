// The gigabit adapter module (module 0): its per-adapter context around the
// shared code's `lan1g_hw`, its trace categories and the InitFlags bits it
// reads; what every file of the module stands on. Internal to the module and
// its tests.
#pragma once

#include <cstdint>

#include "gbe1_mac_codes.h"
#include "gbe1_txrx.h"
#include "hwl_internal.h"
#include "lan1g_hw.h"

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
  // The chipset family's interconnect registers 2, 3 and 0x1F as they stood
  // before a loopback script rewrote them, for clearing the loopback to put
  // back (`held` while they wait for it).
  struct {
    bool held;
    std::uint16_t value[3];
  } interconnect_before_loopback;
  // The bytes of the flash window mapped now (what the mapping service
  // granted), so that it is unmapped with the length it was mapped with.
  std::uint32_t flash_mapped_bytes;
  // Set while the flash is being identified: a flash read made meanwhile
  // asks for the size, which must not start the identification again.
  bool identifying_flash;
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
// Codes 30 and 31 whose NVM is the hardware-managed flash.
inline bool _HwlGbe1IsSorrelFlashNvm(const HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  return Gbe1IsOmbreyFamily(code) && Gbe1Hw(adapter)->nvm.type == lan1g_nvm_flash_hw;
}

// The windows the open maps and the release unmaps; the register window
// bounds the configuration-space road to the registers too.
constexpr std::uint32_t GBE1_REGISTER_WINDOW_BYTES = 0x20000;
constexpr std::uint32_t GBE1_MSIX_WINDOW_BYTES = 0x4000;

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
  ~Gbe1SharedCodeTrace() { (void)HwlPopDebugMaskIf(area_, level_); }  // the mask it gives back is not needed
  Gbe1SharedCodeTrace(const Gbe1SharedCodeTrace&) = delete;
  Gbe1SharedCodeTrace& operator=(const Gbe1SharedCodeTrace&) = delete;

 private:
  HWL_DEBUG_MASK area_;
  std::uint32_t level_ = ~0u;  // nothing pushed: the pop finds no level this high
};

constexpr std::uint32_t GBE1_INIT_CSR_WINDOW = 0x1;        // registers through the configuration window
constexpr std::uint32_t GBE1_INIT_PORT_IO = 0x2;           // registers through the I/O port pair
constexpr std::uint32_t GBE1_INIT_FLASH_WINDOW = 0x8;      // flash through the module's window accessors
constexpr std::uint32_t GBE1_INIT_COMMAND = 0x8000000;     // program the PCI command register
constexpr std::uint32_t GBE1_INIT_CLAIMED = 0x10000000;    // the network driver was stopped
constexpr std::uint32_t GBE1_INIT_NVM = 0x20000000;        // NVM set-up
constexpr std::uint32_t GBE1_INIT_FLASH = 0x40000000;      // flash detection
constexpr std::uint32_t GBE1_INIT_TXRX = 0x80000000;       // transmit/receive use
