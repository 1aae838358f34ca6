// Address vectors (the engine's record of a remote peer's addresses) and
// multicast groups (a group id with up to eight member QPs): their
// control-QP commands, the group's 64-byte context that the engine reads at
// each group command, and the membership bookkeeping behind it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rdma40g_device.h"

constexpr std::uint32_t RDMA40G_MAX_MCAST_GROUP_MEMBERS = 8;
constexpr std::uint32_t RDMA40G_MCAST_CONTEXT_BYTES = 64;
constexpr std::uint32_t RDMA40G_MAX_MCAST_GROUP = 4096;  // the highest mg_id
constexpr std::uint8_t RDMA40G_MCAST_MEMBER_VALID = 0x01;
constexpr std::uint32_t RDMA40G_MCAST_QP_ID_MASK = 0x3FFFF;  // the QP id in a member's QP word

// An address vector, its fields named by their byte position.
struct rdma40g_addr_vect_info {
  std::uint32_t a0;   // 16 bits
  std::uint32_t a4;   // 12 bits
  std::uint32_t a8;   // 8 bits
  std::uint32_t a12;  // 8 bits
  // The 32-bit address; in the 128-bit form its low 20 bits join A56.
  std::uint32_t a16;
  std::uint32_t reserved20;
  std::uint32_t a24;  // the 128-bit address: A24 to A36
  std::uint32_t a28;
  std::uint32_t a32;
  std::uint32_t a36;
  std::uint8_t ipv4_valid;  // the 32-bit-address flag: A16 alone is sent
  std::uint8_t flag62;
  std::uint32_t index;  // 16 bits
  std::uint8_t flag61;
  std::uint8_t flag60;
  std::uint16_t a50;
  std::uint16_t a52;
  std::uint32_t a56;  // 20 bits
};
static_assert(offsetof(rdma40g_addr_vect_info, a24) == 24 && offsetof(rdma40g_addr_vect_info, ipv4_valid) == 40 &&
              offsetof(rdma40g_addr_vect_info, index) == 44 && offsetof(rdma40g_addr_vect_info, a50) == 50 &&
              offsetof(rdma40g_addr_vect_info, a56) == 56);

// One member of a group, packed as the group record carries it.
#pragma pack(push, 1)
struct rdma40g_mcast_member {
  std::uint16_t value;
  std::uint8_t flags;       // bit 0: the slot holds a member
  std::uint32_t qp_word;    // its low 18 bits are the QP id
  std::uint32_t use_count;  // how often the member was added and not deleted
};
#pragma pack(pop)
static_assert(sizeof(rdma40g_mcast_member) == 11);

struct rdma40g_mcast_grp_info {
  std::uint32_t mg_id;
  std::uint32_t member_count;
  HWL_DEVICE_ADDRESS ctx_buffer;  // 64 bytes of DMA memory
  std::uint64_t ctx_buffer_pa;
  rdma40g_mcast_member members[RDMA40G_MAX_MCAST_GROUP_MEMBERS];
};

// ---- address vectors ----
// `opcode` is 0x1C, 0x1D or 0x1E; the three wrappers call it with theirs.
[[nodiscard]] rdma40g_status rdma40g_access_addr_vect(rdma40g_cqp* cqp, rdma40g_addr_vect_info* info,
                                                      std::uint8_t opcode, std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_addr_vect_op_1c(rdma40g_cqp* cqp, rdma40g_addr_vect_info* info,
                                                     std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_addr_vect_op_1d(rdma40g_cqp* cqp, rdma40g_addr_vect_info* info,
                                                     std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_addr_vect_op_1e(rdma40g_cqp* cqp, rdma40g_addr_vect_info* info,
                                                     std::uint64_t scratch, std::uint8_t post);

// ---- multicast groups ----
// The group's context is filled before a slot is taken: a group that
// cannot have one takes no slot, so nothing unwritten reaches the engine.
[[nodiscard]] rdma40g_status rdma40g_access_mcast_grp(rdma40g_cqp* cqp, rdma40g_mcast_grp_info* info,
                                                      std::uint8_t opcode, std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_mcast_grp_op_26(rdma40g_cqp* cqp, rdma40g_mcast_grp_info* info,
                                                     std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_mcast_grp_op_27(rdma40g_cqp* cqp, rdma40g_mcast_grp_info* info,
                                                     std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_mcast_grp_op_28(rdma40g_cqp* cqp, rdma40g_mcast_grp_info* info,
                                                     std::uint64_t scratch, std::uint8_t post);
// The context: the valid members in slot order from quadword 0 (QP id in
// bits 0-17, bit 31, the value in bits 32-47), the rest zero.
[[nodiscard]] rdma40g_status rdma40g_create_mg_ctx(rdma40g_mcast_grp_info* info);
// A member already present counts one more use; a new one takes the first
// free slot (-18 with none). Delete undoes one use, freeing the slot with
// the last; a member not present: -5.
[[nodiscard]] rdma40g_status rdma40g_add_mcast_grp(rdma40g_mcast_grp_info* info, rdma40g_mcast_member* member);
[[nodiscard]] rdma40g_status rdma40g_del_mcast_grp(rdma40g_mcast_grp_info* info, rdma40g_mcast_member* member);
// Same value and same QP id (the QP words' bits above 17 are not compared).
bool rdma40g_mcast_member_match(const rdma40g_mcast_member* a, const rdma40g_mcast_member* b);
