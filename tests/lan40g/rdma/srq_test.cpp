// Receives posted to a shared receive queue through the shared code's
// header: the WQE in ring memory naming its slot's software copy, the copy
// naming the SRQ, the slot search, and the checks that come before a ring
// position or a slot is taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test {
namespace {
namespace srq {

using Trace = std::vector<std::string>;

std::uint64_t Valid(std::uint64_t polarity) { return polarity << 63; }

class Rdma40gSrq : public Rdma40gEngineTest {
 protected:
  // An SRQ verbs record of `size` slots on ring and copies of DMA memory.
  void MakeSrq(std::uint32_t size, std::uint8_t max_frag_cnt) {
    const std::uint32_t wqe_bytes = 32u << (max_frag_cnt < 2 ? 0 : max_frag_cnt < 4 ? 1 : 2);
    ring_ = AllocateDma(wqe_bytes * size);
    copies_ = AllocateDma(wqe_bytes * size);
    ids_.assign(size, 0);
    slot_use_.assign(size, 0);
    rdma40g_srq_uk_init_info info{};
    info.srq_base = ring_.va;
    info.rq_wrid_array = ids_.data();
    info.sw_wqe = copies_.va;
    info.slot_use = slot_use_.data();
    info.srq_size = size;
    info.max_frag_cnt = max_frag_cnt;
    srq_ = {};
    ASSERT_EQ(rdma40g_srq_uk_init(&srq_, &info), RDMA40G_SUCCESS);
    wqe_bytes_ = wqe_bytes;
  }
  std::uint64_t Wqe(std::uint32_t position, std::uint32_t n) {
    return ReadQword(ring_.pa + wqe_bytes_ * position + 8 * n);
  }
  std::uint64_t Copy(std::uint32_t slot, std::uint32_t n) { return ReadQword(copies_.pa + wqe_bytes_ * slot + 8 * n); }
  rdma40g_status Post(std::uint64_t wr_id, std::uint32_t count) {
    rdma40g_post_rq_info info{.wr_id = wr_id, .sg_list = fragments_, .num_sges = count};
    return rdma40g_qp_uk_ops_table.post_receive_srq(&srq_, &info);
  }

  rdma40g_srq_uk srq_{};
  Rdma40gDma ring_, copies_;
  std::vector<std::uint64_t> ids_, slot_use_;
  std::uint32_t wqe_bytes_ = 32;
  rdma40g_sge fragments_[3] = {{0x1000, 0x10, 0x101}, {0x2000, 0x20, 0x202}, {0x3000, 0x30, 0x303}};
};

TEST_F(Rdma40gSrq, APostNamesItsSlotsCopyAndTheCopyNamesTheSrq) {
  MakeSrq(4, 2);     // 64-byte WQEs and copies
  slot_use_[0] = 1;  // slot 0 still holds a receive: the search passes it
  ASSERT_EQ(Post(0x61, 2), RDMA40G_SUCCESS);
  EXPECT_EQ(slot_use_[1], 1u);
  EXPECT_EQ(ids_[1], 0x61u);
  const std::uint64_t copy = copies_.va + 64;
  EXPECT_EQ(rdma40g_srq_copy(&srq_, 1), copy);
  // The ring WQE at position 0 (the first pass: valid 1).
  EXPECT_EQ(Wqe(0, 0), 0x1000u);
  EXPECT_EQ(Wqe(0, 1), 0x10 | std::uint64_t{0x101} << 32);
  EXPECT_EQ(Wqe(0, 2), copy);
  EXPECT_EQ(Wqe(0, 3), std::uint64_t{1} << 38 | Valid(1));
  EXPECT_EQ(Wqe(0, 4), 0x2000u);
  // The copy: same fragments and header, the SRQ in quadword 2.
  EXPECT_EQ(Copy(1, 0), 0x1000u);
  EXPECT_EQ(Copy(1, 2), reinterpret_cast<std::uintptr_t>(&srq_));
  EXPECT_EQ(Copy(1, 3), Wqe(0, 3));
  EXPECT_EQ(Copy(1, 5), 0x20 | std::uint64_t{0x202} << 32);
  EXPECT_EQ(srq_.srq_ring.head, 1u);

  // The ring goes round: its second pass writes valid 0.
  ASSERT_EQ(Post(0x62, 1), RDMA40G_SUCCESS);  // slot 2
  ASSERT_EQ(Post(0x63, 1), RDMA40G_SUCCESS);  // slot 3
  srq_.srq_ring.tail = 3;                     // taken by the engine, as polls count them
  slot_use_[0] = 0;                           // and their completions freed slots 0 and 1
  slot_use_[1] = 0;
  ASSERT_EQ(Post(0x64, 1), RDMA40G_SUCCESS);  // position 3, slot 0
  ASSERT_EQ(Post(0x65, 1), RDMA40G_SUCCESS);  // position 0, slot 1
  EXPECT_EQ(Wqe(0, 3) >> 63, 0u);
  EXPECT_EQ(Wqe(0, 2), rdma40g_srq_copy(&srq_, 1));
  EXPECT_EQ(ids_[0], 0x64u);
  EXPECT_EQ(ids_[1], 0x65u);
  EXPECT_EQ(TakeTrace(), Trace{});
}

TEST_F(Rdma40gSrq, ARefusedPostTakesNeitherPositionNorSlot) {
  MakeSrq(4, 1);
  // Every slot still holds a receive though the ring has room: -30 and the
  // ring is as it was, so the engine finds no WQE that names no copy.
  slot_use_.assign(4, 1);
  EXPECT_EQ(Post(1, 1), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(srq_.srq_ring.head, 0u);
  EXPECT_EQ(srq_.polarity, 0);
  EXPECT_EQ(Wqe(0, 3), 0u);

  // A full ring: three posted of four, the fourth refused with its slot free.
  slot_use_.assign(4, 0);
  for (std::uint32_t n = 0; n < 3; ++n) ASSERT_EQ(Post(n, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(Post(3, 1), RDMA40G_ERR_QP_RING_FULL);
  EXPECT_EQ(slot_use_[3], 0u);
  EXPECT_EQ(srq_.srq_ring.head, 3u);
  EXPECT_EQ(TakeTrace(), Trace{});

  // Bad records and requests, by name.
  rdma40g_srq_uk unsigned_srq = srq_;
  unsigned_srq.signature = 0;
  rdma40g_post_rq_info info{.wr_id = 1, .sg_list = fragments_, .num_sges = 2};
  EXPECT_EQ(rdma40g_post_receive_srq(&unsigned_srq, &info), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_post_receive_srq(&srq_, nullptr), RDMA40G_ERR_BAD_PTR);
  info.sg_list = nullptr;
  EXPECT_EQ(rdma40g_post_receive_srq(&srq_, &info), RDMA40G_ERR_BAD_PTR);
  info.sg_list = fragments_;
  EXPECT_EQ(rdma40g_post_receive_srq(&srq_, &info), RDMA40G_ERR_INVALID_FRAG_COUNT);
  EXPECT_EQ(TakeTrace(), (Trace{
                             "rdma40g_post_receive_srq: bad srq ptr\n",
                             "rdma40g_post_receive_srq: bad info ptr\n",
                             "rdma40g_post_receive_srq: bad info->sg_list ptr\n",
                             "rdma40g_post_receive_srq: frag count 0x2 more than max 0x1\n",
                         }));
}

}  // namespace srq
}  // namespace
}  // namespace lan40g_test
