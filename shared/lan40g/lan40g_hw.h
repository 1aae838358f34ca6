// The 40-gigabit shared code's hardware context and the records around it:
// the admin queue's rings, descriptor, send options and events, the link
// state the firmware reports, the capability records, the OS layer's memory
// records, and the status codes every routine of the shared code returns.
#pragma once

#include <cstdint>
#include <cstring>

#include "hwl_adapter.h"

// ---- status codes: 0 is success, every failure one of these ----
constexpr std::int32_t LAN40G_SUCCESS = 0;
constexpr std::int32_t LAN40G_ERR_NVM = -1;                // NVM write refused; configuration step failed
constexpr std::int32_t LAN40G_ERR_NVM_CHECKSUM = -2;       // checksum cannot be computed or differs
constexpr std::int32_t LAN40G_ERR_CONFIG = -4;             // a ring length or buffer size is 0; bad set-up argument
constexpr std::int32_t LAN40G_ERR_PARAM = -5;              // bad parameter
constexpr std::int32_t LAN40G_ERR_MAC_ADDR = -10;          // multicast, broadcast or all zeros
constexpr std::int32_t LAN40G_ERR_DEVICE_NOT_SUPPORTED = -11;
constexpr std::int32_t LAN40G_ERR_RESET_FAILED = -15;      // PF reset did not complete
constexpr std::int32_t LAN40G_ERR_NO_MEMORY = -18;         // the OS layer's allocation failed
constexpr std::int32_t LAN40G_ERR_BAD_PTR = -19;           // bad pointer or bad record signature
constexpr std::int32_t LAN40G_ERR_INVALID_SIZE = -26;      // buffer larger than the queue's buffer size
constexpr std::int32_t LAN40G_ERR_NOT_INITIALIZED = -32;   // admin queue not initialised
constexpr std::int32_t LAN40G_ERR_TIMEOUT = -37;           // shadow RAM access, NVM read, core reset
constexpr std::int32_t LAN40G_ERR_SD_INDEX = -45;
constexpr std::int32_t LAN40G_ERR_PD_INDEX = -46;
constexpr std::int32_t LAN40G_ERR_SD_TYPE = -47;
constexpr std::int32_t LAN40G_ERR_HMC_OBJECT_INDEX = -49;
constexpr std::int32_t LAN40G_ERR_HMC_OBJECT_COUNT = -50;
constexpr std::int32_t LAN40G_ERR_ADMIN_QUEUE_ERROR = -53;    // the firmware completed or posted with an error
constexpr std::int32_t LAN40G_ERR_ADMIN_QUEUE_TIMEOUT = -54;  // the write-back did not arrive in time
constexpr std::int32_t LAN40G_ERR_ADMIN_QUEUE_FULL = -56;
constexpr std::int32_t LAN40G_ERR_ADMIN_QUEUE_NO_WORK = -57;  // receive queue empty
constexpr std::int32_t LAN40G_ERR_NVM_BLANK_MODE = -59;
constexpr std::int32_t LAN40G_ERR_DIAG_TEST_FAILED = -62;
constexpr std::int32_t LAN40G_ERR_NOT_READY = -63;            // ring already (or not) initialised
constexpr std::int32_t LAN40G_ERR_NOT_IMPLEMENTED = -64;
constexpr std::int32_t LAN40G_ERR_FIRMWARE_API_VERSION = -65;

// MAC types of `lan40g_set_mac_type`.
constexpr std::uint32_t LAN40G_MAC_UNKNOWN = 0;
constexpr std::uint32_t LAN40G_MAC_PF = 2;
constexpr std::uint32_t LAN40G_MAC_VF = 3;
constexpr std::uint32_t LAN40G_MAC_GENERIC = 4;  // another 40-gigabit device of the vendor

// ---- OS layer records ----
// Device-visible memory: reached only through the core's mapped-memory copies.
struct lan40g_dma_block {
  HWL_DEVICE_ADDRESS va;
  std::uint64_t pa;
  std::uint64_t size;
};

// Ordinary memory.
struct lan40g_mem_block {
  void* va;
  std::uint32_t size;
};

// The shared code's lock record: its operations do nothing.
struct lan40g_spinlock {
  std::uint32_t unused;
};

// ---- admin-queue descriptor: 32 bytes, little-endian, as the firmware reads it ----
struct lan40g_aq_descriptor {
  std::uint16_t flags;
  std::uint16_t opcode;
  std::uint16_t datalen;   // bytes of the attached buffer; an event's length on the receive queue
  std::uint16_t retval;    // written back by the firmware; 0 is success
  std::uint32_t cookie_high;
  std::uint32_t cookie_low;
  std::uint8_t params[16];  // bytes 16-31: each opcode's layout; 24-31 the buffer address with a buffer
};
static_assert(sizeof(lan40g_aq_descriptor) == 32);

// Descriptor flags.
constexpr std::uint16_t LAN40G_AQ_FLAG_ERR = 0x0004;  // the firmware failed an event
constexpr std::uint16_t LAN40G_AQ_FLAG_LB = 0x0200;   // the buffer is larger than 512 bytes
constexpr std::uint16_t LAN40G_AQ_FLAG_RD = 0x0400;   // the firmware reads the buffer
constexpr std::uint16_t LAN40G_AQ_FLAG_BUF = 0x1000;  // a buffer is attached
constexpr std::uint16_t LAN40G_AQ_FLAG_SI = 0x2000;
constexpr std::uint16_t LAN40G_AQ_FLAG_DEFAULT = 0x6000;  // set in every command
constexpr std::uint32_t LAN40G_AQ_LARGE_BUFFER = 512;

// Byte offsets of the descriptor (the parameter area is 16-31).
constexpr std::uint32_t LAN40G_AQ_PARAM0 = 16;
constexpr std::uint32_t LAN40G_AQ_PARAM1 = 20;
constexpr std::uint32_t LAN40G_AQ_ADDR_HIGH = 24;
constexpr std::uint32_t LAN40G_AQ_ADDR_LOW = 28;

// Little-endian fields of a descriptor by byte offset (0-31).
inline std::uint8_t lan40g_desc_get8(const lan40g_aq_descriptor* d, std::uint32_t offset) {
  return reinterpret_cast<const std::uint8_t*>(d)[offset];
}
inline std::uint16_t lan40g_desc_get16(const lan40g_aq_descriptor* d, std::uint32_t offset) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(d) + offset;
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}
inline std::uint32_t lan40g_desc_get32(const lan40g_aq_descriptor* d, std::uint32_t offset) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(d) + offset;
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
inline void lan40g_desc_put8(lan40g_aq_descriptor* d, std::uint32_t offset, std::uint8_t value) {
  reinterpret_cast<std::uint8_t*>(d)[offset] = value;
}
inline void lan40g_desc_put16(lan40g_aq_descriptor* d, std::uint32_t offset, std::uint16_t value) {
  auto* b = reinterpret_cast<std::uint8_t*>(d) + offset;
  b[0] = static_cast<std::uint8_t>(value);
  b[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void lan40g_desc_put32(lan40g_aq_descriptor* d, std::uint32_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) lan40g_desc_put8(d, offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

struct lan40g_hw;

// Called when a completed send slot is reclaimed, with a copy of its descriptor.
using lan40g_aq_callback = void (*)(lan40g_hw* hw, lan40g_aq_descriptor* descriptor);

// Per-command options a caller may pass to a send; stored in the slot it takes.
struct lan40g_aq_send_options {
  lan40g_aq_callback callback = nullptr;  // none: no call at reclaim
  std::uint64_t cookie = 0;               // copied into the descriptor's cookie words when non-zero
  std::uint16_t flags_to_set = 0;
  std::uint16_t flags_to_clear = 0;
  std::uint8_t async = 0;
  std::uint8_t postpone = 0;
};

// What a receive hands back.
struct lan40g_aq_event {
  lan40g_aq_descriptor desc;
  std::uint16_t msg_len;  // on entry the capacity of `msg_buf`, on return the bytes copied
  std::uint8_t* msg_buf;  // may be none
};

// One admin-queue ring.
struct lan40g_aq_queue {
  lan40g_dma_block ring;             // entries x 32 bytes, device-visible
  lan40g_mem_block options;          // send queue: one lan40g_aq_send_options per entry
  lan40g_mem_block buffer_array;     // one lan40g_dma_block per entry
  lan40g_dma_block* buffers;         // in `buffer_array`; each of the queue's buffer size
  std::uint16_t count;               // 0: not initialised
  std::uint16_t next_to_use;         // send: the next command's slot; receive: the last head seen
  std::uint16_t next_to_clean;       // send: the oldest slot not reclaimed; receive: the next event
  std::uint32_t head;                // register offsets of the set in use
  std::uint32_t tail;
  std::uint32_t len;
  std::uint32_t bah;
  std::uint32_t bal;
};

// The link as the firmware last reported it.
struct lan40g_link_state {
  std::uint32_t phy_type;
  std::uint32_t link_speed;
  std::uint8_t link_info;  // bit 0: link up
  std::uint8_t an_info;
  std::uint8_t ext_info;
  std::uint8_t lse_enabled;  // link-status events on
};
constexpr std::uint8_t LAN40G_AQ_LINK_UP = 0x01;

constexpr std::uint32_t LAN40G_CAPABILITY_PINS = 30;

// What a capability discovery found, for the device or for this function.
struct lan40g_capabilities {
  std::uint32_t value_01;
  std::uint32_t value_02;
  std::uint32_t value_03;
  std::uint32_t value_04;
  std::uint32_t value_05;
  std::uint8_t flag_12;
  std::uint8_t flag_14;
  std::uint8_t flag_15;
  std::uint8_t flag_16;
  std::uint8_t flag_18;
  std::uint8_t flag_21;
  std::uint8_t flag_f1;
  std::uint8_t flag_f2;
  std::uint8_t flag_46;
  std::uint8_t flag_51;
  std::uint8_t present_45;
  std::uint32_t value_45_number;
  std::uint32_t value_45_logical;
  std::uint8_t present_40;
  std::uint32_t table_size_40;
  std::uint32_t value_40_logical;
  std::uint8_t led_pins[LAN40G_CAPABILITY_PINS];
  std::uint8_t sdp_pins[LAN40G_CAPABILITY_PINS];
  std::uint32_t value_13_number;
  std::uint32_t value_13_logical;
  std::uint32_t value_17;
  std::uint32_t rx_queue_count;  // 0x0041
  std::uint32_t tx_queue_count;  // 0x0042
  std::uint32_t queue_base;
  std::uint32_t value_43;
  std::uint32_t value_44;
  std::uint32_t mdio_port;  // 0x0063's physical ID: the MDIO port of the PHY registers
  std::uint32_t value_63_logical;
  std::uint32_t record_version;  // 5 after every parse
  std::uint32_t value_18_logical;
  std::uint32_t value_18_physical;
};

// ---- the host memory cache: objects laid end to end in host memory, in
// segments of 2 MB (direct: one backing page; paged: a page of 512 page
// descriptors, each pointing to a 4 KB backing page) ----
constexpr std::uint32_t LAN40G_HMC_INFO_SIGNATURE = 0x484D5347;
constexpr std::uint64_t LAN40G_HMC_DIRECT_BP_SIZE = 0x200000;  // one segment
constexpr std::uint32_t LAN40G_HMC_PAGED_BP_SIZE = 4096;
constexpr std::uint32_t LAN40G_HMC_PD_CNT_IN_SD = 512;
constexpr std::uint32_t LAN40G_HMC_OBJ_ALIGN = 512;
constexpr std::uint32_t LAN40G_SD_TYPE_PAGED = 1;
constexpr std::uint32_t LAN40G_SD_TYPE_DIRECT = 2;

// LAN object types.
constexpr std::uint32_t LAN40G_HMC_LAN_FULL = 0;  // the whole LAN area
constexpr std::uint32_t LAN40G_HMC_LAN_TX = 1;    // transmit queue contexts
constexpr std::uint32_t LAN40G_HMC_LAN_RX = 2;    // receive queue contexts
constexpr std::uint32_t LAN40G_HMC_FCOE_CTX = 3;
constexpr std::uint32_t LAN40G_HMC_FCOE_FILT = 4;
constexpr std::uint32_t LAN40G_HMC_LAN_MAX = 5;

struct lan40g_hmc_obj_info {
  std::uint64_t base;     // byte offset of the type's first object in the area, a multiple of 512
  std::uint32_t max_cnt;  // from the hardware
  std::uint32_t cnt;      // requested
  std::uint64_t size;     // bytes of one object
};

struct lan40g_hmc_pd_entry {
  std::uint32_t bp_type;  // 1
  lan40g_dma_block bp;    // the 4 KB backing page
  std::uint32_t pd_index;  // in the whole area
  std::uint32_t ref_cnt;
  std::uint32_t sd_index;
  std::uint8_t valid;
};

// A segment: only the fields of its type are used.
struct lan40g_hmc_sd_entry {
  std::uint32_t entry_type;  // LAN40G_SD_TYPE_PAGED or _DIRECT
  std::uint8_t valid;        // programmed into the hardware
  lan40g_dma_block pd_page;       // paged: the page of 512 hardware PDs
  lan40g_dma_block backing_page;  // direct: the segment's memory
  lan40g_hmc_pd_entry* pd_entry;  // paged: 512 records
  lan40g_mem_block pd_entry_mem;  // paged: holds them
  std::uint32_t sd_index;         // direct
  std::uint32_t ref_cnt;          // direct: creations using it; paged: valid PDs
};

// One user of the cache (the LAN's is in lan40g_hw).
struct lan40g_hmc_info {
  std::uint32_t signature;  // LAN40G_HMC_INFO_SIGNATURE while set up
  std::uint8_t hmc_fn_id;
  lan40g_hmc_obj_info* hmc_obj;  // indexed by object type
  lan40g_mem_block hmc_obj_mem;
  lan40g_mem_block sd_table;  // holds sd_entry; freed by the shutdown, or at release when still held
  std::uint32_t sd_cnt;
  std::uint32_t sd_in_use;
  lan40g_hmc_sd_entry* sd_entry;
  std::uint32_t first_sd_index;  // the first segment the user may take (the RDMA engine's, from its FPM answer)
};

// The shared-code hardware context: first in the module's private block.
struct lan40g_hw {
  HWL_DEVICE_ADDRESS hw_addr;  // the adapter's mapped register window
  HwlAdapter* adapter;         // every register access, delay and allocation goes through it
  lan40g_link_state link;      // current
  lan40g_link_state link_old;  // the current state as it was before the last fetch
  std::uint8_t get_link_info;  // 1: fetch the link status before using it
  std::uint32_t mac_type;
  std::uint16_t bus_func;  // PCI function number
  std::uint16_t bus_device;
  std::uint64_t nvm_hw_semaphore_timeout;  // ownership expiry, timer ticks
  std::uint64_t nvm_hw_semaphore_wait;     // the earliest time to ask again after a refusal
  std::uint32_t nvm_timeout;               // ownership time-out, ms
  std::uint32_t sr_size;                   // shadow RAM words (size code 7: 65536)
  std::uint8_t nvm_blank_mode;
  std::uint16_t nvm_version;  // shadow RAM word 0x18
  std::uint16_t device_id;
  std::uint16_t vendor_id;
  std::uint16_t subsystem_device_id;
  std::uint16_t subsystem_vendor_id;
  std::uint8_t revision_id;
  std::uint8_t port;  // compared with the LED pins' bits 0-1
  std::uint8_t adapter_stopped;
  lan40g_capabilities dev_caps;
  lan40g_capabilities func_caps;
  std::uint8_t pf_id;
  lan40g_aq_queue arq;  // firmware to host
  lan40g_aq_queue asq;  // host to firmware
  std::uint16_t num_arq_entries;
  std::uint16_t num_asq_entries;
  std::uint16_t arq_buf_size;
  std::uint16_t asq_buf_size;
  std::uint16_t fw_maj_ver;
  std::uint16_t fw_min_ver;
  std::uint16_t api_maj_ver;
  std::uint16_t api_min_ver;
  lan40g_spinlock asq_lock;
  lan40g_spinlock arq_lock;
  std::uint32_t asq_last_status;  // low 8 bits of the last written-back return value
  std::uint32_t arq_last_status;  // return value of the last event with the error flag
  std::uint8_t alternate_register_set;
  lan40g_hmc_info hmc;
  std::uint32_t debug_mask;
};
