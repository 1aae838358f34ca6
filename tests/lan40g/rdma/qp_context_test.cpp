// The QP host context through the shared code's header: which quadwords
// the setter writes with and without the TCP and iWARP records, every
// field at its place and cut to its width (read back with the model's own
// decoder), and records that write nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/devices/lan40g/lan40g_pe_context.h"
#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test {
namespace {
namespace qp_context {

using Trace = std::vector<std::string>;

constexpr std::uint32_t kBlockBytes = 248;  // as the connection set-up allocates it
constexpr std::uint64_t kUntouched = 0xA5A5A5A5A5A5A5A5;

class Rdma40gQpContext : public Rdma40gEngineTest {
 protected:
  void SetUp() override {
    Rdma40gEngineTest::SetUp();
    if (HasFatalFailure()) return;
    context_ = AllocateDma(kBlockBytes);
    ASSERT_NE(context_.va, 0u);
    Spoil();
  }

  // Every byte of the block set to a value the setter never writes.
  void Spoil() { HwlFillMappedMemory(context_.va, 0xA5, kBlockBytes); }
  std::uint64_t Qword(std::uint32_t offset) { return ReadQword(context_.pa + offset); }
  sim::Lan40gQpContext Decoded() {
    std::vector<std::uint8_t> bytes(sim::lan40g::kQpContextBytes);
    HwlCopyFromMappedMemory(bytes.data(), context_.va, sim::lan40g::kQpContextBytes);
    return sim::DecodeLan40gQpContext(bytes);
  }

  // Records with every byte set: each field shows its whole width.
  void FillAllOnes() {
    std::memset(&tcp_, 0xFF, sizeof tcp_);
    std::memset(&iwarp_, 0xFF, sizeof iwarp_);
    std::memset(qp_.ctx_bytes, 0xFF, sizeof qp_.ctx_bytes);
    qp_.sq_pa = ~std::uint64_t{0};
    qp_.rq_pa = ~std::uint64_t{0};
    qp_.q2_pa = ~std::uint64_t{0};
    qp_.qp_uk.rq_wqe_size = 0xFF;
    qp_.hw_sq_size = 0xFF;
    qp_.hw_rq_size = 0xFF;
    qp_.qp_ctx_value1 = -1;
    qp_.qp_ctx_value2 = -1;
    info_.qp_compl_ctx = ~std::uint64_t{0};
    info_.h1 = 0xFFFF;
    info_.h2 = 0xFFFF;
    info_.h3 = 0xFF;
    info_.h4 = 0xFF;
  }

  rdma40g_status Set() { return rdma40g_qp_setctx(&qp_, context_.va, &info_); }

  Rdma40gDma context_;
  rdma40g_qp qp_{};
  rdma40g_tcp_offload_info tcp_{};
  rdma40g_iwarp_offload_info iwarp_{};
  rdma40g_qp_host_ctx_info info_{};
};

TEST_F(Rdma40gQpContext, WritesOnlyItsQuadwordsEachFieldCutToItsWidth) {
  FillAllOnes();
  for (const bool tcp : {false, true}) {
    for (const bool iwarp : {false, true}) {
      SCOPED_TRACE(std::string(tcp ? "tcp" : "no tcp") + (iwarp ? ", iwarp" : ", no iwarp"));
      Spoil();
      info_.tcp_info = &tcp_;
      info_.iwarp_info = &iwarp_;
      info_.tcp_info_valid = tcp ? 1 : 0;
      info_.iwarp_info_valid = iwarp ? 5 : 0;  // any non-zero value
      ASSERT_EQ(Set(), RDMA40G_SUCCESS);
      const std::uint32_t written = sim::Lan40gQpContextQwords(tcp, iwarp);
      for (std::uint32_t offset = 0; offset < kBlockBytes; offset += 8) {
        SCOPED_TRACE(offset);
        const bool listed = offset < sim::lan40g::kQpContextBytes && (written >> (offset / 8) & 1) != 0;
        // A written quadword holds exactly its fields' bits: no field spills
        // past its width, and no bit outside a field is set. H3 is a byte
        // in a 10-bit field: bits 40-41 of quadword 0 stay clear.
        const std::uint64_t h3_top = offset == 0 ? std::uint64_t{3} << 40 : 0;
        EXPECT_EQ(Qword(offset), listed ? sim::Lan40gQpContextBits(offset, tcp, iwarp) & ~h3_top : kUntouched);
      }
    }
  }
  // Both clear: quadwords 0, 8, 16, 24, 56, 136, 168 and 176.
  EXPECT_EQ(sim::Lan40gQpContextQwords(false, false),
            0x1u | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 7 | 1u << 17 | 1u << 21 | 1u << 22);
  EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(Rdma40gQpContext, FieldsLandWhereTheEngineReadsThem) {
  std::uint8_t* const first[] = {&tcp_.t0, &tcp_.t1, &tcp_.t2, &tcp_.t3,  &tcp_.t4,  &tcp_.t5,  &tcp_.t6,
                                 &tcp_.t7, &tcp_.t8, &tcp_.t9, &tcp_.t10, &tcp_.t11, &tcp_.t12, &tcp_.t13};
  for (std::uint8_t i = 0; i < 14; ++i) *first[i] = static_cast<std::uint8_t>(0x51 + i);
  tcp_.t10 = 0xAB;
  tcp_.t11 = 0x7F;
  tcp_.t13 = 0xCD;
  tcp_.t16 = 0x9;
  tcp_.t17 = 0x3;
  tcp_.t18 = 0x5;
  tcp_.t19 = 0x12;
  tcp_.t20 = 0x34;
  tcp_.t21 = 50;
  tcp_.u0 = 0x1F90;  // local port
  tcp_.u1 = 0x0050;  // remote port
  tcp_.u2 = 0xBEEF;
  tcp_.u3 = 0xFFF;
  tcp_.d0 = 0x01010101;
  tcp_.d1 = 0x02020202;
  tcp_.d2 = 0x03030303;
  tcp_.d3 = 0xC0A80002;  // remote address
  tcp_.d4 = 1482;
  tcp_.d5 = 0xABCDE;
  tcp_.d6 = 1482;
  tcp_.d7 = 7;
  tcp_.d8 = 8;
  tcp_.d9 = 9;
  tcp_.d10 = 10;
  for (std::uint32_t i = 0; i < 14; ++i) tcp_.v[i] = 0x1000 + i;
  iwarp_.w0 = 0x1FF;
  iwarp_.w1 = 0x155;
  iwarp_.w2 = 0x1234;  // the PD id
  iwarp_.w3 = 0xEE;
  iwarp_.b[0] = 2;
  iwarp_.b[1] = 3;
  iwarp_.b[2] = 0x2A;
  iwarp_.b[3] = 1;
  iwarp_.b[7] = 1;
  iwarp_.b[12] = 1;
  iwarp_.b[16] = 1;
  iwarp_.b[17] = 0x99;
  qp_.sq_pa = 0x123456789A;
  qp_.rq_pa = 0x23456789AB;
  qp_.q2_pa = 0x3456789ABC;
  qp_.qp_uk.rq_wqe_size = 2;
  qp_.hw_sq_size = 5;
  qp_.hw_rq_size = 4;
  for (int i = 0; i < 6; ++i) qp_.ctx_bytes[i] = static_cast<std::uint8_t>(i + 1);
  qp_.qp_ctx_value1 = 0x155;
  qp_.qp_ctx_value2 = 0x7AB;
  info_.qp_compl_ctx = reinterpret_cast<std::uintptr_t>(&qp_);
  info_.tcp_info = &tcp_;
  info_.iwarp_info = &iwarp_;
  info_.h1 = 3;
  info_.h2 = 4;
  info_.h3 = 0x77;
  info_.h4 = 1;
  info_.tcp_info_valid = 1;
  info_.iwarp_info_valid = 1;
  ASSERT_EQ(Set(), RDMA40G_SUCCESS);

  // A few quadwords bit by bit.
  EXPECT_EQ(Qword(8), 0x123456789Au);
  EXPECT_EQ(Qword(24), std::uint64_t{0x0050} << 48 | std::uint64_t{0x1F90} << 32 | std::uint64_t{0xCD} << 24 |
                           std::uint64_t{1} << 23 | std::uint64_t{0x7F} << 16 | std::uint64_t{5} << 12 |
                           std::uint64_t{4} << 8 | 0xAB);
  EXPECT_EQ(Qword(32), std::uint64_t{0x03030303} << 32 | 0xC0A80002);
  EXPECT_EQ(Qword(48), std::uint64_t{0xFFF} << 48 | std::uint64_t{0xBEEF} << 32 | std::uint64_t{1482} << 16);
  EXPECT_EQ(Qword(56), std::uint64_t{0x1234} << 48 | std::uint64_t{3} << 40 | std::uint64_t{5} << 32 |
                           std::uint64_t{9} << 28 | 0xABCDE);
  EXPECT_EQ(Qword(80), std::uint64_t{0x1003} << 32 | 0x1002);
  EXPECT_EQ(Qword(128), std::uint64_t{50} << 48 | 1482);
  EXPECT_EQ(Qword(136), std::uint64_t{4} << 32 | 3);
  EXPECT_EQ(Qword(144), 0x3456789ABCu);
  EXPECT_EQ(Qword(152), std::uint64_t{0xEE} << 32 | 0x99);
  EXPECT_EQ(Qword(168), reinterpret_cast<std::uintptr_t>(&qp_));
  EXPECT_EQ(Qword(176), std::uint64_t{0x7AB} << 32 | std::uint64_t{0x155} << 16 | 0x0201);
  EXPECT_EQ(Qword(192), std::uint64_t{7} << 32 | 8);

  // Every field as the engine decodes it.
  const sim::Lan40gQpContext decoded = Decoded();
  EXPECT_EQ(decoded.rq_address, 0x23456789ABu);
  EXPECT_EQ(decoded.rq_wqe_shift, 2u);
  EXPECT_EQ(decoded.qp_bytes, (std::array<std::uint64_t, 7>{0, 1, 2, 1, 0, 1, 0}));  // bytes 3-6 are bits
  EXPECT_EQ(decoded.h, (std::array<std::uint64_t, 5>{0, 3, 4, 0x77, 1}));
  EXPECT_EQ(decoded.device_values, (std::array<std::uint64_t, 2>{0x155, 0x7AB}));
  // T0-T13 from 0x51 on, each cut to its width (T10, T11, T13 set apart).
  const std::array<std::uint64_t, 14> first_t = {1, 0, 1, 0, 1, 0, 3, 0, 1, 2, 0xAB, 0x7F, 1, 0xCD};
  for (std::uint32_t i = 0; i < 14; ++i) EXPECT_EQ(decoded.t[i], first_t[i]) << "T" << i;
  EXPECT_EQ(decoded.t[16], 9u);
  EXPECT_EQ(decoded.t[17], 3u);
  EXPECT_EQ(decoded.t[18], 5u);
  EXPECT_EQ(decoded.t[19], 0x12u);
  EXPECT_EQ(decoded.t[20], 0x34u);
  EXPECT_EQ(decoded.t[21], 50u);
  EXPECT_EQ(decoded.d, (std::array<std::uint64_t, 11>{0x01010101, 0x02020202, 0x03030303, 0xC0A80002, 1482, 0xABCDE,
                                                      1482, 7, 8, 9, 10}));
  for (std::uint32_t i = 0; i < 14; ++i) EXPECT_EQ(decoded.v[i], 0x1000u + i);
  EXPECT_EQ(decoded.w, (std::array<std::uint64_t, 4>{0x1FF, 0x155, 0x1234, 0xEE}));
  EXPECT_EQ(decoded.b[0], 2u);
  EXPECT_EQ(decoded.b[1], 3u);
  EXPECT_EQ(decoded.b[2], 0x2Au);
  EXPECT_EQ(decoded.b[7], 1u);
  EXPECT_EQ(decoded.b[12], 1u);
  EXPECT_EQ(decoded.b[11], 0u);
  EXPECT_EQ(decoded.second_buffer, 0x3456789ABCu);
}

TEST_F(Rdma40gQpContext, W3TravelsOnlyUnderB16AndH3KeepsEightBits) {
  iwarp_.w3 = 0xFF;
  iwarp_.b[16] = 0;
  info_.iwarp_info = &iwarp_;
  info_.iwarp_info_valid = 1;
  info_.h3 = 0xFF;
  ASSERT_EQ(Set(), RDMA40G_SUCCESS);
  EXPECT_EQ(rdma40g_get_field(Qword(152), 32, 8), 0u);
  EXPECT_EQ(rdma40g_get_field(Qword(0), 32, 10), 0xFFu);  // bits 40-41 stay 0
  iwarp_.b[16] = 1;
  ASSERT_EQ(Set(), RDMA40G_SUCCESS);
  EXPECT_EQ(rdma40g_get_field(Qword(152), 32, 8), 0xFFu);
  EXPECT_EQ(rdma40g_get_field(Qword(0), 6, 1), 1u);
}

TEST_F(Rdma40gQpContext, BadRecordsWriteNothing) {
  rdma40g_qp_host_ctx_info tcp_missing{};
  tcp_missing.tcp_info_valid = 1;
  rdma40g_qp_host_ctx_info iwarp_missing{};
  iwarp_missing.iwarp_info_valid = 1;
  iwarp_missing.tcp_info_valid = 1;
  EXPECT_EQ(rdma40g_qp_setctx(&qp_, context_.va, &tcp_missing), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_qp_setctx(&qp_, context_.va, &iwarp_missing), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_qp_setctx(&qp_, context_.va, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_qp_setctx(&qp_, 0, &info_), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_qp_setctx(nullptr, context_.va, &info_), RDMA40G_ERR_BAD_PTR);
  for (std::uint32_t offset = 0; offset < kBlockBytes; offset += 8) EXPECT_EQ(Qword(offset), kUntouched);
  EXPECT_EQ(TakeTrace(), (Trace{"rdma40g_qp_setctx: bad tcp_info ptr\n", "rdma40g_qp_setctx: bad iwarp_info ptr\n",
                                "rdma40g_qp_setctx: bad info ptr\n", "rdma40g_qp_setctx: bad qp_ctx ptr\n",
                                "rdma40g_qp_setctx: bad qp ptr\n"}));
  // Reached through the device's table as well.
  EXPECT_EQ(device()->qp_ops->qp_setctx, &rdma40g_qp_setctx);
}

}  // namespace qp_context
}  // namespace
}  // namespace lan40g_test
