// The control queue pair: its record, the register handshake that brings
// it up and down, the send ring with its valid-bit polarity, the WQE header
// and opcodes every command shares, the command procedure, and the wait for
// a command's completion.
#pragma once

#include <cstdint>

#include "rdma40g_device.h"

// ---- WQEs: 64 bytes, the header at quadword 24 ----
constexpr std::uint32_t RDMA40G_CQP_WQE_SIZE = 64;
constexpr std::uint32_t RDMA40G_CQP_WQE_HEADER = 24;
constexpr unsigned RDMA40G_CQP_OPCODE_SHIFT = 32;  // bits 32-37
constexpr unsigned RDMA40G_CQP_OPCODE_WIDTH = 6;
constexpr unsigned RDMA40G_CQP_VALID_SHIFT = 63;

// Opcodes.
constexpr std::uint8_t RDMA40G_CQP_OP_CREATE_QP = 0x00;
constexpr std::uint8_t RDMA40G_CQP_OP_MODIFY_QP = 0x01;
constexpr std::uint8_t RDMA40G_CQP_OP_DESTROY_QP = 0x02;
constexpr std::uint8_t RDMA40G_CQP_OP_CREATE_CQ = 0x03;
constexpr std::uint8_t RDMA40G_CQP_OP_MODIFY_CQ = 0x04;
constexpr std::uint8_t RDMA40G_CQP_OP_DESTROY_CQ = 0x05;
constexpr std::uint8_t RDMA40G_CQP_OP_CREATE_SRQ = 0x06;
constexpr std::uint8_t RDMA40G_CQP_OP_MODIFY_SRQ = 0x07;
constexpr std::uint8_t RDMA40G_CQP_OP_DESTROY_SRQ = 0x08;
constexpr std::uint8_t RDMA40G_CQP_OP_ALLOC_STAG = 0x09;
constexpr std::uint8_t RDMA40G_CQP_OP_REG_MR = 0x0A;
constexpr std::uint8_t RDMA40G_CQP_OP_QUERY_STAG = 0x0B;
constexpr std::uint8_t RDMA40G_CQP_OP_REG_SMR = 0x0C;
constexpr std::uint8_t RDMA40G_CQP_OP_DEALLOC_STAG = 0x0D;
constexpr std::uint8_t RDMA40G_CQP_OP_MANAGE_LOC_MAC_IP_TABLE = 0x0E;
constexpr std::uint8_t RDMA40G_CQP_OP_MANAGE_ARP = 0x0F;
constexpr std::uint8_t RDMA40G_CQP_OP_MANAGE_PUSH_PAGES = 0x11;
constexpr std::uint8_t RDMA40G_CQP_OP_UPLOAD_CONTEXT = 0x13;
constexpr std::uint8_t RDMA40G_CQP_OP_ALLOCATE_LOC_MAC_IP_TABLE_ENTRY = 0x14;
constexpr std::uint8_t RDMA40G_CQP_OP_MANAGE_HMC_PM_FUNC_TABLE = 0x15;
constexpr std::uint8_t RDMA40G_CQP_OP_CREATE_CEQ = 0x16;
constexpr std::uint8_t RDMA40G_CQP_OP_DESTROY_CEQ = 0x18;
constexpr std::uint8_t RDMA40G_CQP_OP_CREATE_AEQ = 0x19;
constexpr std::uint8_t RDMA40G_CQP_OP_DESTROY_AEQ = 0x1B;
constexpr std::uint8_t RDMA40G_CQP_OP_CREATE_ADDR_VECT = 0x1C;
constexpr std::uint8_t RDMA40G_CQP_OP_MODIFY_ADDR_VECT = 0x1D;
constexpr std::uint8_t RDMA40G_CQP_OP_DESTROY_ADDR_VECT = 0x1E;
constexpr std::uint8_t RDMA40G_CQP_OP_UPDATE_PE_SDS = 0x1F;
constexpr std::uint8_t RDMA40G_CQP_OP_QUERY_FPM_VALUES = 0x20;
constexpr std::uint8_t RDMA40G_CQP_OP_COMMIT_FPM_VALUES = 0x21;
constexpr std::uint8_t RDMA40G_CQP_OP_FLUSH_WQES = 0x22;
constexpr std::uint8_t RDMA40G_CQP_OP_MANAGE_APBVT = 0x23;
constexpr std::uint8_t RDMA40G_CQP_OP_NOP = 0x24;
constexpr std::uint8_t RDMA40G_CQP_OP_MANAGE_QUAD_HASH_TABLE_ENTRY = 0x25;
constexpr std::uint8_t RDMA40G_CQP_OP_CREATE_MCAST_GRP = 0x26;
constexpr std::uint8_t RDMA40G_CQP_OP_MODIFY_MCAST_GRP = 0x27;
constexpr std::uint8_t RDMA40G_CQP_OP_DESTROY_MCAST_GRP = 0x28;
constexpr std::uint8_t RDMA40G_CQP_OP_SUSPEND_QP = 0x29;
constexpr std::uint8_t RDMA40G_CQP_OP_RESUME_QP = 0x2A;
constexpr std::uint8_t RDMA40G_CQP_OP_SHMC_PAGES_ALLOCATED = 0x2B;

// ---- registers: the PF's, or the VF's at the base + 4 × the VF index ----
constexpr std::uint32_t RDMA40G_CQPADDRHIGH = 0x8200;
constexpr std::uint32_t RDMA40G_VF_CQPADDRHIGH = 0x1000;
constexpr std::uint32_t RDMA40G_CQPADDRLOW = 0x8180;
constexpr std::uint32_t RDMA40G_VF_CQPADDRLOW = 0x0C00;
constexpr std::uint32_t RDMA40G_CCQPSTATUS = 0x8100;  // non-zero while the CQP is up
constexpr std::uint32_t RDMA40G_VF_CCQPSTATUS = 0x0800;
constexpr std::uint32_t RDMA40G_CQPDB = 0x8000;  // written with the SQ head
constexpr std::uint32_t RDMA40G_VF_CQPDB = 0x0000;
constexpr std::uint32_t RDMA40G_CQPTAIL = 0x8080;  // bits 0-10 the engine's tail, bit 31 error
constexpr std::uint32_t RDMA40G_VF_CQPTAIL = 0x0400;
constexpr std::uint32_t RDMA40G_CQPERRCODES = 0x8880;  // both instances: bits 16-31 major, 0-15 minor
constexpr std::uint32_t RDMA40G_CQPTAIL_MASK = 0x7FF;
constexpr std::uint32_t RDMA40G_CQPTAIL_ERROR = 0x80000000;

// ---- waits ----
constexpr std::uint32_t RDMA40G_CQP_DONE_READS = 1001;  // reads of the done register, 10 µs apart
constexpr std::uint32_t RDMA40G_CQP_COMPL_ATTEMPTS = 1001;
constexpr std::uint32_t RDMA40G_CQP_POLL_US = 10;

constexpr std::uint32_t RDMA40G_CQP_MIN_SIZE = 4;
constexpr std::uint32_t RDMA40G_CQP_MAX_SIZE = 2048;

struct rdma40g_cqp {
  std::uint32_t signature;
  std::uint32_t size;  // of the record
  std::uint64_t sq_pa;
  std::uint64_t host_ctx_pa;
  rdma40g_device* device;
  HWL_DEVICE_ADDRESS sq_base;  // never none in an operation
  HWL_DEVICE_ADDRESS host_ctx;
  std::uint64_t* scratch_array;  // one caller value per slot
  std::uint32_t sq_size;
  std::uint8_t sq_size_encoding;  // log2(size) - 1
  std::uint8_t host_ctx_byte;     // host context quadword 0 bits 24-31
  std::uint8_t polarity;
  std::uint8_t host_ctx_flag;  // host context quadword 0 bit 0
  std::uint32_t head;
  std::uint32_t tail;
  std::uint32_t ring_size;
};

struct rdma40g_cqp_init_info {
  std::uint64_t host_ctx_pa;
  std::uint64_t sq_pa;
  rdma40g_device* device;
  HWL_DEVICE_ADDRESS sq_base;
  HWL_DEVICE_ADDRESS host_ctx;
  std::uint64_t* scratch_array;
  std::uint32_t sq_size;
  std::uint8_t host_ctx_byte;
  std::uint8_t host_ctx_flag;
};

// The completion of one CQP command.
struct rdma40g_ccq_cqe_info {
  rdma40g_cqp* cqp;
  std::uint64_t scratch;
  std::uint32_t op_ret_val;
  std::uint16_t maj_err_code;
  std::uint16_t min_err_code;
  std::uint8_t op_code;
  std::uint8_t error;
};

// flag + how often size / 4 halves while above 1.
std::uint8_t rdma40g_size_encoding(std::uint32_t size, std::uint8_t flag);

[[nodiscard]] rdma40g_status rdma40g_cqp_init(rdma40g_cqp* cqp, rdma40g_cqp_init_info* info);
[[nodiscard]] rdma40g_status rdma40g_cqp_create(rdma40g_cqp* cqp, std::uint16_t* major, std::uint16_t* minor);
[[nodiscard]] rdma40g_status rdma40g_cqp_create_done(rdma40g_cqp* cqp);
[[nodiscard]] rdma40g_status rdma40g_cqp_destroy_done(rdma40g_cqp* cqp);
[[nodiscard]] rdma40g_status rdma40g_cqp_destroy(rdma40g_cqp* cqp);
// The next slot's WQE (its index in `index`), or 0 when size - 1 are outstanding.
HWL_DEVICE_ADDRESS rdma40g_cqp_get_next_send_wqe(rdma40g_cqp* cqp, std::uint32_t* index);
[[nodiscard]] rdma40g_status rdma40g_cqp_post_sq(rdma40g_cqp* cqp);
[[nodiscard]] rdma40g_status rdma40g_poll_for_cqp_op_done(rdma40g_cqp* cqp, std::uint8_t opcode,
                                                          rdma40g_ccq_cqe_info* info);
[[nodiscard]] rdma40g_status rdma40g_cqp_nop(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t post);

// ---- the command procedure every command follows ----
// A CQP fit to take commands: its signature, a ring, a device with the signature.
bool rdma40g_cqp_valid(const rdma40g_cqp* cqp);
// The device's registered CQP, when it is fit to take commands (else none).
rdma40g_cqp* rdma40g_device_cqp(const rdma40g_device* device);

// A command's WQE: a slot taken, the scratch value stored, all eight
// quadwords zero. Fill the body with rdma40g_write_qword, then finish.
struct rdma40g_cqp_wqe {
  HWL_DEVICE_ADDRESS address;  // 0: the ring is full
  std::uint32_t index;
};
rdma40g_cqp_wqe rdma40g_cqp_start_wqe(rdma40g_cqp* cqp, std::uint64_t scratch);
// Writes the header (the command's bits with the opcode and the valid bit
// of the CQP's polarity) last, and posts when asked: the post's status, else 0.
[[nodiscard]] rdma40g_status rdma40g_cqp_finish_wqe(rdma40g_cqp* cqp, const rdma40g_cqp_wqe& wqe, std::uint8_t opcode,
                                                    std::uint64_t header_bits, std::uint8_t post);

// ---- commands waited for by the tail register (no CCQ needed) ----
// One such command: its name (every message's first argument) and its
// messages, each printed after "<name>: ".
struct rdma40g_register_command {
  const char* name;
  const char* bad_cqp;     // "<name>: bad cqp ptr\n"
  const char* ring_full;   // "<name>: cqp sq ring full\n"
  const char* prev_error;  // "<name>: error from prev op\n"
  const char* timeout;     // "<name>: timeout\n"
  std::uint8_t opcode;
  std::uint64_t quadword16;
  std::uint64_t quadword32;
  std::uint32_t register_polls;  // tail-register reads before a time-out
};
// CQP check; the tail register's error bit refuses the command (-39) before
// a slot is taken, so a refused command is never handed to the engine by a
// later post; a slot, the WQE; no post: 0; post; without the register wait
// the completion is awaited on the CCQ (`opcode`); with it the tail register
// is read until it moves (its error bit: -39), the CQP's tail following by
// one, up to `register_polls` reads 10 µs apart, else -37.
[[nodiscard]] rdma40g_status rdma40g_cqp_register_command(rdma40g_cqp* cqp, const rdma40g_register_command& command,
                                                          std::uint64_t scratch, std::uint8_t post,
                                                          std::uint8_t wait_by_register);
