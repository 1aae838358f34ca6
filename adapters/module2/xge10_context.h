// The early 10-gigabit module's private context and what every file of the
// module shares: the register offsets it touches itself, the InitFlags bits
// and trace category it reads, and the sizes of the register window and the
// packet buffer.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"
#include "hwl_internal.h"
#include "lan10x_hw.h"

// ---- InitFlags bits the module reads ---------------------------------------------------------
constexpr std::uint32_t XGE10_INIT_PORT_IO = 1u << 1;       // register slots use the I/O pair
constexpr std::uint32_t XGE10_INIT_PCI_COMMAND = 1u << 27;  // PCI command and the dword 0x39 fix-up
constexpr std::uint32_t XGE10_INIT_FLASH = 1u << 30;        // map the flash at open
constexpr std::uint32_t XGE10_INIT_HARDWARE = 1u << 31;     // start initialises the controller and rings

constexpr HWL_DEBUG_MASK XGE10_TRACE = 0x800;

constexpr std::uint32_t XGE10_MAC_TYPE = 0x20001;
constexpr std::uint32_t XGE10_WINDOW_BYTES = 0x20000;
constexpr std::uint32_t XGE10_PACKET_BUFFER_BYTES = 0x48000;
constexpr std::uint32_t XGE10_TX_PACKET_BUFFER_BYTES = 0x40000;  // where the transmit part starts

// ---- registers the module touches itself -----------------------------------------------------
constexpr std::uint32_t XGE10_CTRL = 0x0000;    // bit 5 MAC loopback, bit 4 set at enable
constexpr std::uint32_t XGE10_STATUS = 0x0010;  // bit 1 link up, bit 13 PCI-X
constexpr std::uint32_t XGE10_EECD = 0x0018;    // 0x20 enables flash writes, 0x10 disables them
constexpr std::uint32_t XGE10_ICR = 0x0080;     // bit 2 link status change
constexpr std::uint32_t XGE10_RCTL = 0x0100;    // bit 1 enable, bit 2 store bad packets
constexpr std::uint32_t XGE10_TCTL = 0x0600;    // bit 1 enable
constexpr std::uint32_t XGE10_PAUSE_TIME = 0x0640;
constexpr std::uint32_t XGE10_RX_PAGE = 0x4058;    // receive packet-buffer page base
constexpr std::uint32_t XGE10_TX_PAGE = 0x4060;    // transmit packet-buffer page base
constexpr std::uint32_t XGE10_RX_WINDOW = 0x5000;  // 4 KB into the receive packet buffer
constexpr std::uint32_t XGE10_TX_WINDOW = 0x6000;  // 4 KB into the transmit packet buffer

constexpr std::uint32_t XGE10_STATUS_LINK_UP = 1u << 1;
constexpr std::uint32_t XGE10_STATUS_PCIX = 1u << 13;
constexpr std::uint32_t XGE10_CTRL_LOOPBACK = 1u << 5;

// The transmit ring as the module keeps it; slot 147 hands a copy to callers.
struct Xge10TxRing {
  std::uint64_t physical;
  HWL_DEVICE_ADDRESS ring;
  std::uint32_t count;
  std::uint32_t cleared;  // zeroed at every set-up
  std::uint32_t next_to_use;
  std::uint32_t free_count;  // as the last transmit found it
  std::uint64_t* buffer_physical;
  HWL_DEVICE_ADDRESS* buffer;
  std::uint32_t buffer_count;
};

// The receive ring; slot 145 hands a copy to callers.
struct Xge10RxRing {
  std::uint64_t physical;
  HWL_DEVICE_ADDRESS ring;
  std::uint32_t count;
  std::uint32_t next_to_clean;
  std::uint32_t completed;  // as the last count found it
  std::uint64_t* buffer_physical;
  HWL_DEVICE_ADDRESS* buffer;
  std::uint32_t buffer_count;
};

// The context; zero-filled when allocated. Its leading part is the shared
// code's record of the controller.
struct Xge10Context {
  lan10x_hw hw;
  Xge10TxRing tx;
  Xge10RxRing rx;
  std::uint64_t raw_statistics[60];
  std::uint64_t statistics[42];
};

inline Xge10Context* Xge10Ctx(HwlAdapter* adapter) {
  return adapter != nullptr ? static_cast<Xge10Context*>(adapter->ModuleContext) : nullptr;
}
