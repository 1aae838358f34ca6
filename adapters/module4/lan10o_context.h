// The lan10o module's private context and what every file of the module
// shares: the InitFlags bits and trace categories it reads, the direct and
// indirect registers, the queue identifiers, the host-memory blocks the queue
// engine reads (control QP context, CQ tag block, event-queue descriptor, NIC
// QP context), the WQE, CQE and event-entry formats, the host records of the
// queues and the EEPROM layout record.
#pragma once

#include <cstdint>

#include "hwl_adapter.h"
#include "hwl_internal.h"

// ---- InitFlags bits the module reads ---------------------------------------------------------
constexpr std::uint32_t LAN10O_INIT_PCI_COMMAND = 1u << 27;  // enable memory, I/O and bus mastering
constexpr std::uint32_t LAN10O_INIT_PHY = 1u << 29;          // bring the PHY up at open
constexpr std::uint32_t LAN10O_INIT_FLASH = 1u << 30;        // install the flash part description
constexpr std::uint32_t LAN10O_INIT_HARDWARE = 1u << 31;     // start, release and reset drive the hardware

// ---- trace categories ------------------------------------------------------------------------
constexpr HWL_DEBUG_MASK LAN10O_TRACE = 0x800;
constexpr HWL_DEBUG_MASK LAN10O_TRACE_LOOPBACK = 0x1000;  // pushed while the loopback mode is set

// ---- identity --------------------------------------------------------------------------------
constexpr std::uint16_t LAN10O_VENDOR_ID = 0x3E5D;
constexpr std::uint32_t LAN10O_MAC_TYPE = 0x40001;
constexpr std::int32_t LAN10O_MODULE_NUMBER = 4;
constexpr std::uint32_t LAN10O_WINDOW_BYTES = 4096;
constexpr std::uint32_t LAN10O_MAX_PACKET = 2048;
constexpr std::uint32_t LAN10O_DMA_ALIGNMENT = 4096;

// ---- direct registers (offsets into the 4096-byte window) ------------------------------------
// 0x20-0x2C: the EEPROM and flash controllers (their files name them).
constexpr std::uint32_t LAN10O_PORT_CONTROL = 0x30;
constexpr std::uint32_t LAN10O_WQE_DOORBELL = 0x40;      // bits 0-17 QP id, bit 23 send queue, 24-31 count
constexpr std::uint32_t LAN10O_CQ_DOORBELL = 0x44;       // bits 0-14 CQ id, 16 up count, bit 29 always
constexpr std::uint32_t LAN10O_INDIRECT_ADDRESS = 0x50;  // + 8 * window
constexpr std::uint32_t LAN10O_INDIRECT_DATA = 0x54;     // + 8 * window

constexpr std::uint32_t LAN10O_DOORBELL_SEND = 0x800000;
constexpr std::uint32_t LAN10O_DOORBELL_CQ = 0x20000000;

// ---- indirect registers ----------------------------------------------------------------------
// Per function f: the control QP context address (low 8f, high 8f + 4) and the queue-engine status.
constexpr std::uint32_t LAN10O_IR_CONTROL_QP_LOW = 0x00;
constexpr std::uint32_t LAN10O_IR_CONTROL_QP_HIGH = 0x04;
constexpr std::uint32_t LAN10O_IR_ENGINE_STATUS = 0x40;
constexpr std::uint32_t LAN10O_STATUS_CONTROL_QP = 1u << 8;
constexpr std::uint32_t LAN10O_STATUS_CONTROL_CQ = 1u << 9;
constexpr std::uint32_t LAN10O_STATUS_EVENT_QUEUE = 1u << 11;
constexpr std::uint32_t LAN10O_IR_RESET_STATUS = 0xA0;  // 0x80: ready for the register set-up
constexpr std::uint32_t LAN10O_RESET_READY = 0x80;
// The port's enable block, + 0x200 * f.
constexpr std::uint32_t LAN10O_IR_TRANSMIT_ENABLE = 0x2000;
constexpr std::uint32_t LAN10O_IR_PORT_SETUP = 0x2004;
constexpr std::uint32_t LAN10O_IR_PORT_MASK = 0x2008;
constexpr std::uint32_t LAN10O_IR_RECEIVE_ENABLE = 0x200C;
constexpr std::uint32_t LAN10O_IR_PORT_MODE = 0x2010;
constexpr std::uint32_t LAN10O_IR_MDIO = 0x2084;         // always through window 0
constexpr std::uint32_t LAN10O_IR_PORT_STATUS = 0x2800;  // 0x2A00 on function 1
constexpr std::uint32_t LAN10O_IR_PORT_RESET = 0x2808;   // + 0x200 * f
constexpr std::uint32_t LAN10O_IR_PORT_LINK = 0x280C;    // 0x2A0C on function 1
constexpr std::uint32_t LAN10O_PORT_STRIDE = 0x200;
constexpr std::uint32_t LAN10O_LINK_LANES = 0xF;             // all four lanes aligned
constexpr std::uint32_t LAN10O_PORT_STATUS_UP = 0x0F0F0000;  // bits 16-19 and 24-27

// ---- queues ----------------------------------------------------------------------------------
constexpr std::uint32_t LAN10O_NIC_BASE = 16;  // NIC CQ and QP id: 16 + 2f
constexpr std::uint32_t LAN10O_CONTROL_WQES = 32;
constexpr std::uint32_t LAN10O_WQE_BYTES = 64;
constexpr std::uint32_t LAN10O_RING_BYTES = LAN10O_CONTROL_WQES * LAN10O_WQE_BYTES;  // 2048
constexpr std::uint32_t LAN10O_CONTROL_CQES = 32;
constexpr std::uint32_t LAN10O_CONTROL_CQE_BYTES = 32;
constexpr std::uint32_t LAN10O_NIC_CQES = 66;
constexpr std::uint32_t LAN10O_NIC_CQE_BYTES = 16;
constexpr std::uint32_t LAN10O_EVENTS = 32;
constexpr std::uint32_t LAN10O_EVENT_BYTES = 8;
constexpr std::uint32_t LAN10O_SEND_WQES = 32;
constexpr std::uint32_t LAN10O_RECEIVE_WQES = 32;
constexpr std::uint32_t LAN10O_RECEIVE_POSTED = 30;  // the doorbell after posting the receive ring
constexpr std::uint32_t LAN10O_CONTROL_QP_CONTEXT_BYTES = 16;
constexpr std::uint32_t LAN10O_TAG_BLOCK_BYTES = 32;
constexpr std::uint32_t LAN10O_EVENT_DESCRIPTOR_BYTES = 16;
constexpr std::uint32_t LAN10O_NIC_QP_CONTEXT_BYTES = 24;
constexpr std::uint32_t LAN10O_BUFFER_BYTES = 4096;  // transmit pool and receive buffers

// Control WQE opcodes (w0 bits 0-5).
constexpr std::uint32_t LAN10O_OP_CREATE_NIC_QP = 0x00;
constexpr std::uint32_t LAN10O_OP_DESTROY_NIC_QP = 0x02;
constexpr std::uint32_t LAN10O_OP_CREATE_CQ = 0x03;
constexpr std::uint32_t LAN10O_OP_DESTROY_CQ = 0x05;
constexpr std::uint32_t LAN10O_OP_CREATE_EVENT_QUEUE = 0x16;
constexpr std::uint32_t LAN10O_OP_DESTROY_EVENT_QUEUE = 0x18;

// Control CQE word 7 and NIC CQE word 3.
constexpr std::uint32_t LAN10O_CQE_VALID = 1u << 31;
constexpr std::uint32_t LAN10O_CQE_CONTROL = 1u << 8;
constexpr std::uint32_t LAN10O_CQE_OPCODE = 0x3F;
constexpr std::uint32_t LAN10O_NIC_CQE_ERROR = 0xFF0000;
constexpr std::uint32_t LAN10O_NIC_CQE_TRANSMIT = 1u << 24;
constexpr std::uint32_t LAN10O_NIC_CQE_LENGTH = 0xFFFF;
// Event entry: bit 63 valid, bits 0-62 the CQ tag.
constexpr std::uint64_t LAN10O_EVENT_VALID = 1ull << 63;
constexpr std::uint64_t LAN10O_EVENT_TAG = LAN10O_EVENT_VALID - 1;

// ---- statistics ------------------------------------------------------------------------------
constexpr std::uint32_t LAN10O_STATISTICS_COUNTERS = 19;
constexpr std::uint32_t LAN10O_STATISTICS_BYTES = LAN10O_STATISTICS_COUNTERS * 8;  // 152

// ---- host records ----------------------------------------------------------------------------
struct Lan10oEventQueue;

struct Lan10oCompletionQueue {
  Lan10oEventQueue* event_queue;
  HWL_DEVICE_ADDRESS ring;  // control CQ: 32 x 32 bytes; NIC CQ: 66 x 16 bytes
  std::uint64_t ring_physical;
  std::uint32_t entry_count;
  std::uint32_t consumer;  // control CQ: the next entry; NIC CQ: the last entry consumed
  std::uint32_t id;
  HWL_DEVICE_ADDRESS tag_block;  // 32 bytes; its address >> 1 is the CQ tag
  std::uint64_t tag_block_physical;
};

struct Lan10oEventQueue {
  HWL_DEVICE_ADDRESS ring;  // 32 x 8 bytes
  std::uint64_t ring_physical;
  std::uint32_t entry_count;
  std::uint32_t consumer;               // 0 to 31
  HWL_DEVICE_ADDRESS descriptor_block;  // 16 bytes; non-zero only while the event queue exists
  std::uint64_t descriptor_physical;
};

// One work queue of the NIC QP (send or receive): a 32-byte header the start clears whole.
struct Lan10oWorkQueue {
  HWL_DEVICE_ADDRESS ring;  // 32 x 64 bytes
  std::uint64_t ring_physical;
  std::uint32_t entry_count;
  std::uint32_t producer;  // the next entry written
  std::uint32_t consumer;  // the next entry completed (receive) or a second index cleared with it
  Lan10oCompletionQueue* cq;
};

struct Lan10oQueuePair {
  std::uint32_t outstanding;       // transmits not yet completed
  std::uint32_t completion_index;  // the send entry whose pool buffer is released next
  Lan10oWorkQueue send;
  std::int32_t* transmit_buffers;  // pool-buffer index per send entry; null while not allocated
  std::uint32_t transmit_buffer_count;
  Lan10oWorkQueue receive;
  std::uint64_t* receive_physical;      // per receive buffer
  HWL_DEVICE_ADDRESS* receive_buffers;  // per receive buffer, 4096 bytes each
  std::uint32_t receive_buffer_count;
  std::uint32_t id;
  std::uint32_t function;
  std::uint8_t posted_flag;          // cleared when the receive buffers are posted
  HWL_DEVICE_ADDRESS context_block;  // 24 bytes; non-zero once the QP's creation was posted
  std::uint64_t context_physical;
};

// Where the EEPROM's sections start; a start already non-zero is kept when the layout loads.
struct Lan10oEepromLayout {
  std::uint8_t loaded;
  std::uint16_t size;                                   // words: 1024 once loaded
  std::uint16_t section_start[5];                       // sections 1 to 5
};

struct Lan10oPhy {
  std::uint32_t type;  // 0 until identified; 1 to 10
  std::uint32_t address;
  std::uint32_t id;
  std::uint32_t revision;
  std::uint8_t reset_requested;
  std::uint8_t clause22;
  std::uint32_t loopback_engaged;
  std::uint8_t external;
};

// The module's private context (adapter->ModuleContext), zero-filled at open.
struct Lan10oContext {
  HWL_DEVICE_ADDRESS window;
  HwlAdapter* adapter;
  Lan10oPhy phy;
  Lan10oEepromLayout eeprom;
  std::uint16_t device_id;
  std::uint16_t vendor_id;
  std::uint16_t subsystem_id;
  std::uint16_t subsystem_vendor_id;
  std::uint8_t function;  // PCI function: 0 or 1 of the board
  std::uint8_t revision;
  std::uint32_t tx_queue_count;
  std::uint32_t rx_queue_count;
  std::uint32_t current_tx_queue;
  std::uint32_t current_rx_queue;
  std::uint32_t loopback_mode;            // 0, 2 or 4
  Lan10oQueuePair* qp;                    // one record
  Lan10oCompletionQueue* cqs;             // [0] the control CQ, [1] the NIC CQ
  Lan10oEventQueue* event_queue;          // one record
  HWL_DEVICE_ADDRESS control_qp_context;  // 16 bytes
  std::uint64_t control_qp_context_physical;
  HWL_DEVICE_ADDRESS control_qp_ring;  // 32 WQEs
  std::uint64_t control_qp_ring_physical;
  std::uint32_t control_qp_producer;  // 0 to 31
  std::uint64_t totals[LAN10O_STATISTICS_COUNTERS];
  // Kept per adapter: two open functions of a board must not see each other's.
  std::uint8_t last_link_up;
  std::uint8_t phy_loopback_flag;
};

inline Lan10oContext* Lan10oCtx(HwlAdapter* adapter) { return static_cast<Lan10oContext*>(adapter->ModuleContext); }

// The queue ids of function f.
inline std::uint32_t Lan10oControlId(const Lan10oContext* context) { return context->function; }
inline std::uint32_t Lan10oNicId(const Lan10oContext* context) { return LAN10O_NIC_BASE + 2u * context->function; }
// An indirect port register of the function's block (+ 0x200 * f).
inline std::uint32_t Lan10oPortRegister(const Lan10oContext* context, std::uint32_t reg) {
  return reg + LAN10O_PORT_STRIDE * context->function;
}
