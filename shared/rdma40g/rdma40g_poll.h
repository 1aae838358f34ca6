// The completion side of the verbs layer: polling a CQ (with the flush of
// the work requests still outstanding behind an error), handing entries
// back, arming and cleaning. The CQ operations table's slots.
#pragma once

#include <cstdint>

#include "rdma40g_device.h"
#include "rdma40g_qp.h"
#include "rdma40g_queues.h"
#include "rdma40g_uk.h"

// ---- status codes of the completion side ----
constexpr rdma40g_status RDMA40G_ERR_INVALID_COMPLETION_CONTEXT = -58;

// ---- the completion entry (only its first 32 bytes are read) ----
constexpr unsigned RDMA40G_CQE_VALID_BIT = 63;
constexpr unsigned RDMA40G_CQE_SQ_BIT = 62;
constexpr unsigned RDMA40G_CQE_ERROR_BIT = 55;
constexpr unsigned RDMA40G_CQE_STAG_INVALIDATED_BIT = 53;
constexpr unsigned RDMA40G_CQE_SRQ_BIT = 52;
constexpr unsigned RDMA40G_CQE_FLAG_F_BIT = 51;
constexpr unsigned RDMA40G_CQE_WQE_INDEX_SHIFT = 32;
constexpr unsigned RDMA40G_CQE_WQE_INDEX_BITS = 14;
constexpr std::uint8_t RDMA40G_OP_TYPE_RECEIVE = 7;  // every receive completion

// ---- the CQ shadow area: quadword 0 the head, quadword 4 the arm word ----
constexpr std::uint32_t RDMA40G_CQ_SHADOW_HEAD = 0;
constexpr std::uint32_t RDMA40G_CQ_SHADOW_ARM = 32;
constexpr std::uint8_t RDMA40G_CQ_NOTIFY_SOLICITED = 1;

// One completion, as a poll fills it.
struct rdma40g_cq_poll_info {
  std::uint64_t wr_id;
  rdma40g_qp_uk* qp_handle;  // the QP the completion came from (none for an SRQ's)
  std::uint32_t bytes_xfered;
  std::uint32_t byte_b;  // copied from the entry
  std::uint32_t inv_stag;
  std::uint32_t error;  // 1 on error
  std::uint16_t major_err;
  std::uint16_t minor_err;
  std::uint8_t op_type;  // 7 for every receive
  std::uint8_t stag_invalid_set;
  std::uint8_t flag_f;  // copied from the entry
  std::uint8_t error_flag;
  std::uint8_t is_srq;
};

// The next completion into `info`: 0; -32 when none is new (nothing
// changes); -58 when the entry names no QP or SRQ WQE copy the CQ's device
// created, or no WQE outstanding there (nothing is read through it and
// nothing is retired; the entry is dropped, as cleaning's are); -20,
// `info` filled but nothing retired, when the head cannot move. An error with work
// requests still outstanding on its QP's queue reports each of them in
// turn, in ring order and with its codes, before any later entry: the
// entry stays, naming the next of them, or, once the engine's own entry of
// that next one is among the new entries, takes its place (those between
// moving one place along) and the head moves, so each completion reported
// takes an entry off the ring.
// With `post` set the entry is also handed back. `cq` is the verbs part of
// an rdma40g_cq: its device's lists decide what an entry may name.
[[nodiscard]] rdma40g_status rdma40g_cq_poll_completion(rdma40g_cq_uk* cq, rdma40g_cq_poll_info* info,
                                                        std::uint8_t post);
// Hands `count` entries back to the engine.
[[nodiscard]] rdma40g_status rdma40g_cq_post_entries(rdma40g_cq_uk* cq, std::uint8_t count);
// Asks for one event at the next completion (notify type 1: a solicited one).
[[nodiscard]] rdma40g_status rdma40g_cq_arm(rdma40g_cq_uk* cq, std::uint32_t notify);
// Clears the completion context of the new entries naming `qp`, so a later
// poll drops them; the CQ's head, tail and polarity stay.
[[nodiscard]] rdma40g_status rdma40g_cq_clean_qp_entries(void* qp, rdma40g_cq_uk* cq);

// The slot of an SRQ WQE copy (the inverse of rdma40g_srq_copy); false
// when `copy` is no entry of the SRQ's copy array.
bool rdma40g_srq_copy_slot(const rdma40g_srq_uk* srq, HWL_DEVICE_ADDRESS copy, std::uint32_t* slot);
