// The steering-tag commands through the device's region table: each WQE
// read back from the control QP's ring (its slot filled with a pattern
// first, so a quadword left unwritten shows), and the refusals that come
// before a slot is taken.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shared/lan40g/lan40g_osdep.h"
#include "shared/rdma40g/rdma40g.h"
#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test {
namespace stags_test {

using Wqe = std::array<std::uint64_t, 8>;  // quadwords 0 to 56; [3] the header
using Command = std::function<rdma40g_status(rdma40g_device*)>;

constexpr std::uint64_t kPattern = 0xA5A5A5A5A5A5A5A5;
constexpr std::uint32_t kPbles = 0x400;

constexpr std::uint64_t Op(std::uint64_t opcode) { return opcode << 32; }
constexpr std::uint64_t Bit(unsigned bit) { return std::uint64_t{1} << bit; }

class Rdma40gStags : public Rdma40gEngineTest {
 protected:
  void SetUp() override {
    Rdma40gEngineTest::SetUp();
    if (HasFatalFailure()) return;
    HwlSetDebugMask(RDMA40G_TRACE_DIAG);
    StartCqp(16);
    // The cache whose page-list count bounds a region's first entry.
    std::memset(objects_, 0, sizeof objects_);
    objects_[RDMA40G_HMC_PBLE_OBJECT].cnt = kPbles;
    cache_.hmc_obj = objects_;
    device()->hmc_info = &cache_;
  }
  void TearDown() override {
    if (device() != nullptr) device()->hmc_info = nullptr;
    Rdma40gEngineTest::TearDown();
  }

  rdma40g_status Run(const Command& command, Wqe* wqe) {
    const std::uint32_t slot = cqp()->head;
    for (std::uint32_t offset = 0; offset < 64; offset += 8) WriteQword(sq().pa + 64 * slot + offset, kPattern);
    const rdma40g_status status = command(device());
    for (std::uint32_t i = 0; i < 8; ++i) (*wqe)[i] = WqeQword(slot, 8 * i);
    cqp()->tail = cqp()->head;
    return status;
  }

  lan40g_hmc_info cache_{};
  lan40g_hmc_obj_info objects_[RDMA40G_HMC_OBJECT_COUNT];
};

rdma40g_mr_reg_non_shared_info Region(std::uint16_t rights, std::uint32_t addr_type, std::uint32_t chunk_size) {
  rdma40g_mr_reg_non_shared_info info{};
  info.reg_addr_pa = 0x123456789000;
  info.va = 0xFEDCBA9876543000;
  info.va32 = 0x80001000;
  info.total_len = 0x10000;
  info.flag_46 = 1;
  info.chunk_size = chunk_size;
  info.first_pm_pbl_idx = kPbles - 1;
  info.addr_type = addr_type;
  info.stag_idx = 0xABCDEF;
  info.access_rights = rights;
  info.pd_id = 0x7FFF;
  info.stag_key = 0x5A;
  info.flag_60 = 0;
  info.function = 0x81;
  info.flag_61 = 1;
  return info;
}

TEST_F(Rdma40gStags, CommandsWriteTheirFields) {
  struct Case {
    const char* what;
    Command command;
    Wqe wqe;  // the header without its valid bit
  };
  const auto reg = [](rdma40g_mr_reg_non_shared_info info) {
    return [info](rdma40g_device* d) mutable { return d->mr_ops->mr_reg_non_shared(d, &info, 0, 0); };
  };
  const auto shared = [](std::uint32_t address, std::uint32_t addr_type, std::uint16_t rights) {
    return [=](rdma40g_device* d) {
      rdma40g_mr_reg_shared_info info{.va = address,
                                      .addr_type = addr_type,
                                      .new_stag_idx = 0x1234,
                                      .parent_stag_idx = 0x1ABCDEF,  // cut to 24 bits
                                      .access_rights = rights,
                                      .pd_id = 0x8001,  // cut to 15 bits
                                      .new_stag_key = 0x77};
      return d->mr_ops->mr_reg_shared(d, &info, 0, 0);
    };
  };
  // clang-format off
  const Case cases[] = {
      {"allocate, index 0x123, every field",
       [](rdma40g_device* d) {
         rdma40g_alloc_stag_info info{.total_len_low = 0x89ABCDEF, .total_len_high = 0xFFFF, .chunk_size = 3,
                                      .stag_idx = 0x123, .flag_46 = 1, .pd_id = 0x1234, .flag_53 = 1, .flag_60 = 1,
                                      .function = 0xFF, .flag_61 = 1};
         return d->mr_ops->alloc_stag(d, &info, 0, 0);
       },
       {0, 0x1FFFull << 32 | 0x1234ull << 48 | 0x89ABCDEF, 0x12300,
        Op(0x09) | Bit(43) | 3ull << 44 | Bit(46) | Bit(53) | Bit(60) | Bit(61), 0, 0x3F, 0, 0}},
      {"allocate, flags clear",
       [](rdma40g_device* d) {
         rdma40g_alloc_stag_info info{};
         info.stag_idx = 0x1000000;  // cut to 24 bits
         info.total_len_low = 4096;
         return d->mr_ops->alloc_stag(d, &info, 0, 0);
       },
       {0, 4096, 0, Op(0x09) | Bit(43), 0, 0, 0, 0}},
      {"register, rights 0x04 are remote, the 32-bit address sign-extended", reg(Region(0x04, 1, 0)),
       {0xFFFFFFFF80001000, 0x7FFFull << 48 | 0x10000, 0xABCDEF5A,
        Op(0x0A) | Bit(43) | Bit(46) | 0x04ull << 48 | Bit(53) | Bit(59) | Bit(61), 0x123456789000, 0x81, 0, 0}},
      {"register, rights 0x13 are not remote, the 64-bit address", reg(Region(0x13, 0, 0)),
       {0xFEDCBA9876543000, 0x7FFFull << 48 | 0x10000, 0xABCDEF5A,
        Op(0x0A) | Bit(43) | Bit(46) | 0x13ull << 48 | Bit(61), 0x123456789000, 0x81, 0, 0}},
      {"register, rights 0x08 are remote, page list from the last entry", reg(Region(0x08, 0, 2)),
       {0xFEDCBA9876543000, 0x7FFFull << 48 | 0x10000, 0xABCDEF5A,
        Op(0x0A) | Bit(43) | 2ull << 44 | Bit(46) | 0x08ull << 48 | Bit(53) | Bit(61), 0, 0x81, kPbles - 1, 0}},
      {"shared, not address based: the page offset", shared(0x12345, 0, 0x1F),
       {0x345, 0x0001ull << 48, 0xABCDEFull << 32 | 0x123477, Op(0x0C) | Bit(43) | 0x1Full << 48 | Bit(53), 0, 0, 0,
        0}},
      {"shared, address based: sign-extended", shared(0x90000000, 1, 0x01),
       {0xFFFFFFFF90000000, 0x0001ull << 48, 0xABCDEFull << 32 | 0x123477, Op(0x0C) | Bit(43) | 0x01ull << 48 | Bit(59),
        0, 0, 0, 0}},
      {"deallocate a region",
       [](rdma40g_device* d) {
         rdma40g_dealloc_stag_info info{.stag_idx = 0x123, .pd_id = 9, .mr = 1};
         return d->mr_ops->dealloc_stag(d, &info, 0, 0);
       },
       {0, 9ull << 48, 0x12300, Op(0x0D) | Bit(43), 0, 0, 0, 0}},
      {"deallocate a window",
       [](rdma40g_device* d) {
         rdma40g_dealloc_stag_info info{.stag_idx = 0x124, .pd_id = 9, .mr = 0};
         return d->mr_ops->dealloc_stag(d, &info, 0, 0);
       },
       {0, 9ull << 48, 0x12400, Op(0x0D), 0, 0, 0, 0}},
      {"query", [](rdma40g_device* d) { return d->mr_ops->query_stag(d, 0, 0xFFFFFF, 0); },
       {0, 0, 0xFFFFFF00, Op(0x0B), 0, 0, 0, 0}},
      {"window", [](rdma40g_device* d) { return d->mr_ops->mw_alloc(d, 0, 0x42, 0x7FFF, 0); },
       {0, 0x7FFFull << 48, 0x4200, Op(0x09), 0, 0, 0, 0}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wqe wqe{};
    ASSERT_EQ(Run(c.command, &wqe), RDMA40G_SUCCESS);
    Wqe expected = c.wqe;
    expected[3] |= std::uint64_t{cqp()->polarity} << 63;
    EXPECT_EQ(wqe, expected);
  }
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{});
}

TEST_F(Rdma40gStags, APostedCommandRingsTheDoorbellWithItsScratch) {
  ASSERT_EQ(rdma40g_query_stag(device(), 0xFEED, 1, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(cqp()->scratch_array[0], 0xFEEDu);
  rdma40g_mr_reg_non_shared_info info = Region(0, 0, 0);
  ASSERT_EQ(rdma40g_mr_reg_non_shared(device(), &info, 0xBEEF, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(cqp()->scratch_array[1], 0xBEEFu);
  EXPECT_EQ(TakeWrites(),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{RDMA40G_CQPDB, 1}, {RDMA40G_CQPDB, 2}}));
}

TEST_F(Rdma40gStags, RefusalsComeBeforeASlotIsTaken) {
  rdma40g_alloc_stag_info alloc{};
  rdma40g_mr_reg_non_shared_info region = Region(0, 0, 1);
  rdma40g_mr_reg_shared_info shared{};
  rdma40g_dealloc_stag_info dealloc{};
  struct Case {
    const char* name;
    std::function<rdma40g_status(rdma40g_device*, bool with_info)> command;
    bool takes_info;
  };
  // clang-format off
  const Case cases[] = {
      {"rdma40g_alloc_stag",
       [&](rdma40g_device* d, bool i) { return rdma40g_alloc_stag(d, i ? &alloc : nullptr, 0, 0); }, true},
      {"rdma40g_mr_reg_non_shared",
       [&](rdma40g_device* d, bool i) { return rdma40g_mr_reg_non_shared(d, i ? &region : nullptr, 0, 0); }, true},
      {"rdma40g_mr_reg_shared",
       [&](rdma40g_device* d, bool i) { return rdma40g_mr_reg_shared(d, i ? &shared : nullptr, 0, 0); }, true},
      {"rdma40g_dealloc_stag",
       [&](rdma40g_device* d, bool i) { return rdma40g_dealloc_stag(d, i ? &dealloc : nullptr, 0, 0); }, true},
      {"rdma40g_query_stag", [](rdma40g_device* d, bool) { return rdma40g_query_stag(d, 0, 1, 0); }, false},
      {"rdma40g_mw_alloc", [](rdma40g_device* d, bool) { return rdma40g_mw_alloc(d, 0, 1, 1, 0); }, false},
  };
  // clang-format on
  rdma40g_device unsigned_device = *device();
  unsigned_device.signature = RDMA40G_PD_SIGNATURE;
  const std::string ring_full = "rdma40g_cqp_get_next_send_wqe: ring is full head f tail 0 size 10\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    EXPECT_EQ(c.command(nullptr, true), RDMA40G_ERR_BAD_PTR);
    EXPECT_EQ(c.command(&unsigned_device, true), RDMA40G_ERR_BAD_PTR);
    device()->cqp = nullptr;
    EXPECT_EQ(c.command(device(), true), RDMA40G_ERR_BAD_PTR);
    device()->cqp = cqp();
    std::vector<std::string> expected = {name + ": bad dev ptr\n", name + ": bad dev ptr\n",
                                         name + ": bad dev->cqp ptr\n"};
    if (c.takes_info) {
      EXPECT_EQ(c.command(device(), false), RDMA40G_ERR_BAD_PTR);
      expected.push_back(name + ": bad info ptr\n");
    }
    EXPECT_EQ(cqp()->head, 0u);
    // 15 outstanding fill the ring.
    cqp()->head = 15;
    EXPECT_EQ(c.command(device(), true), RDMA40G_ERR_RING_FULL);
    cqp()->head = 0;
    expected.push_back(ring_full);
    expected.push_back(name + ": cqp sq ring full\n");
    EXPECT_EQ(TakeTrace(), expected);
  }

  // A page-listed region must start inside the page-list object.
  region.first_pm_pbl_idx = kPbles;
  EXPECT_EQ(rdma40g_mr_reg_non_shared(device(), &region, 0, 0), RDMA40G_ERR_INVALID_PBLE_INDEX);
  device()->hmc_info = nullptr;  // no cache: no entry at all
  region.first_pm_pbl_idx = 0;
  EXPECT_EQ(rdma40g_mr_reg_non_shared(device(), &region, 0, 0), RDMA40G_ERR_INVALID_PBLE_INDEX);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_mr_reg_non_shared:Invalid first_pm_pbl_idx 0x400\n",
                                                   "rdma40g_mr_reg_non_shared:Invalid first_pm_pbl_idx 0x0\n"}));
  // Without a page list the index is not looked at.
  region.chunk_size = 0;
  EXPECT_EQ(rdma40g_mr_reg_non_shared(device(), &region, 0, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(cqp()->head, 1u);
}

// The model's engine as the other side: a region allocated, registered,
// shared and queried, a window allocated, all freed; the engine's record of
// each tag is what the commands carried.
TEST_F(Rdma40gStags, TheEngineKeepsWhatTheCommandsCarry) {
  UseEngine();
  rdma40g_cqp* q = InitCqp(16);
  ASSERT_EQ(rdma40g_cqp_create(q, nullptr, nullptr), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_ccq_create(InitCcq(16), 0, 0, 1), RDMA40G_SUCCESS);
  const auto wait = [q](std::uint8_t opcode) { return rdma40g_poll_for_cqp_op_done(q, opcode, nullptr); };

  for (const std::uint32_t index : {0xABCDEFu, 0x124u}) {
    rdma40g_alloc_stag_info alloc{};
    alloc.total_len_low = 0x10000;
    alloc.stag_idx = index;
    alloc.pd_id = 0x7FFF;
    ASSERT_EQ(rdma40g_alloc_stag(device(), &alloc, 0, 1), RDMA40G_SUCCESS);
    ASSERT_EQ(wait(0x09), RDMA40G_SUCCESS);
  }
  rdma40g_mr_reg_non_shared_info region = Region(0x04, 1, 0);
  ASSERT_EQ(rdma40g_mr_reg_non_shared(device(), &region, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(0x0A), RDMA40G_SUCCESS);
  rdma40g_mr_reg_shared_info shared{.va = 0x12345,
                                    .addr_type = 0,
                                    .new_stag_idx = 0x124,
                                    .parent_stag_idx = 0xABCDEF,
                                    .access_rights = 0x01,
                                    .pd_id = 0x7FFF,
                                    .new_stag_key = 0x77};
  ASSERT_EQ(rdma40g_mr_reg_shared(device(), &shared, 0, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(0x0C), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_mw_alloc(device(), 0, 0x200, 0x7FFF, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(0x09), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_query_stag(device(), 0, 0xABCDEF, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(wait(0x0B), RDMA40G_SUCCESS);

  const sim::Lan40gPe& pe = engine();
  ASSERT_EQ(pe.stags().size(), 3u);
  const sim::Lan40gPeStag& mr = pe.stags().at(0xABCDEF);
  EXPECT_FALSE(mr.window);
  EXPECT_EQ(mr.pd, 0x7FFFu);
  EXPECT_TRUE(mr.registered);
  EXPECT_EQ(mr.key, 0x5Au);
  EXPECT_EQ(mr.rights, 0x04u);
  EXPECT_TRUE(mr.remote);
  EXPECT_EQ(mr.address, 0xFFFFFFFF80001000u);
  EXPECT_EQ(mr.length, 0x10000u);
  EXPECT_EQ(mr.physical, 0x123456789000u);
  const sim::Lan40gPeStag& child = pe.stags().at(0x124);
  EXPECT_EQ(child.parent, 0xABCDEFu);
  EXPECT_EQ(child.address, 0x345u);
  EXPECT_EQ(child.key, 0x77u);
  EXPECT_FALSE(child.remote);
  EXPECT_TRUE(pe.stags().at(0x200).window);

  for (const std::uint32_t index : {0x124u, 0xABCDEFu, 0x200u}) {
    rdma40g_dealloc_stag_info info{
        .stag_idx = index, .pd_id = 0x7FFF, .mr = index != 0x200 ? std::uint8_t{1} : std::uint8_t{0}};
    ASSERT_EQ(rdma40g_dealloc_stag(device(), &info, 0, 1), RDMA40G_SUCCESS);
    ASSERT_EQ(wait(0x0D), RDMA40G_SUCCESS);
  }
  EXPECT_TRUE(pe.stags().empty());
  TakeTrace();
  ASSERT_EQ(rdma40g_query_stag(device(), 0, 0xABCDEF, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(wait(0x0B), RDMA40G_ERR_CQP_COMPL_ERROR);
  TakeTrace();
}

}  // namespace stags_test
}  // namespace lan40g_test
