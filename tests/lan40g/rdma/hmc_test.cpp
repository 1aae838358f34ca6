// The RDMA engine's host memory cache through the shared code's headers:
// the FPM query and commit with the engine's answers (and answers that do
// not fit), the other cache commands, object creation and deletion with
// their registering finishers, the page-list pool's rows, backing growth
// and lookups, and the engine's whole cache set-up and teardown. The test
// plays the engine: a doorbell hook writes the FPM answers and moves the
// tail register. Pools are sized to each case: the 2 MB segments appear
// only where direct backing is the point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "hwl_status.h"
#include "shared/lan40g/lan40g_osdep.h"
#include "shared/rdma40g/rdma40g_hmc.h"
#include "shared/rdma40g/rdma40g_pble.h"
#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test {
namespace {

using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

constexpr std::uint64_t kSegment = 0x200000;
constexpr std::uint32_t kSdCmd = 0xC0000;
constexpr std::uint32_t kSdLow = 0xC0100;
constexpr std::uint32_t kSdHigh = 0xC0200;
constexpr std::uint32_t kPdInvalidate = 0xC0300;
constexpr std::uint32_t kFunctionSdCmd = 0xC7FC0;
constexpr std::uint32_t kFunctionSdLow = 0xC80C0;
constexpr std::uint32_t kFunctionSdHigh = 0xC81C0;
constexpr std::uint32_t kObjects = 15;
constexpr std::uint32_t kPble = 14;

// An FPM answer: the segment range, each object's size exponent and
// maximum count (query), the bases the commit gives (bytes).
struct FpmAnswer {
  std::uint32_t first_sd = 1;
  std::uint32_t sd_count = 11;
  std::uint64_t exponent[kObjects] = {};
  std::uint32_t max_count[kObjects] = {};
  std::uint64_t base[kObjects] = {};
  std::uint8_t byte = 0x5A;
};

// Sized to the bring-up's objects, small: every created object in segment
// 1 on whole pages (HTE, ARP, XF's 13 pages, XFFL, Q1, Q1FL, CQ's 8, and
// APBVT's 2 past the unnamed objects), the
// page-list object page-aligned (not on a segment) in segments 9 to 11, so
// the table of 8 the cache starts with must grow to 12.
FpmAnswer DefaultAnswer() {
  FpmAnswer answer;
  // clang-format off
  const std::uint64_t exponents[kObjects] = {0, 0, 0, 3, 3, 0, 0, 0, 2, 3, 2, 0, 0, 0, 3};
  const std::uint64_t bases[kObjects] = {0x21B000, 0x213000, 0x21C000, 0x200000, 0x201000, 0x221000, 0x21D000,
                                         0x203000, 0x210000, 0x211000, 0x212000, 0x21E000, 0x21F000, 0x220000,
                                         9 * kSegment + 0x3000};
  // clang-format on
  for (std::uint32_t i = 0; i < kObjects; ++i) {
    answer.exponent[i] = exponents[i];
    answer.max_count[i] = 0x1000 + i;
    answer.base[i] = bases[i];
  }
  return answer;
}

std::uint32_t QueryOffset(std::uint32_t object) { return object < 5 ? 8 * (object + 1) : 8 * object; }

lan40g_hmc_obj_info Object(std::uint64_t base, std::uint32_t count, std::uint64_t size) {
  lan40g_hmc_obj_info object{};
  object.base = base;
  object.cnt = count;
  object.size = size;
  return object;
}

lan40g_iw_hmc_create_info Create(lan40g_hmc_info* cache, std::uint32_t type, std::uint32_t first, std::uint32_t count,
                                 std::uint32_t entry_type, std::uint8_t is_pf) {
  lan40g_iw_hmc_create_info info{};
  info.hmc_info = cache;
  info.rsrc_type = type;
  info.start_idx = first;
  info.count = count;
  info.entry_type = entry_type;
  info.is_pf = is_pf;
  return info;
}

lan40g_iw_hmc_delete_info Delete(lan40g_hmc_info* cache, std::uint32_t type, std::uint32_t first, std::uint32_t count,
                                 std::uint8_t is_pf) {
  lan40g_iw_hmc_delete_info info{};
  info.hmc_info = cache;
  info.rsrc_type = type;
  info.start_idx = first;
  info.count = count;
  info.is_pf = is_pf;
  return info;
}

Writes SegmentWrites(std::uint32_t sd, std::uint64_t address, std::uint32_t low) {
  return {{kSdHigh, static_cast<std::uint32_t>(address >> 32)},
          {kSdLow, static_cast<std::uint32_t>(address) | low},
          {kSdCmd, sd | 0x80000000u}};
}

class Rdma40gHmc : public Rdma40gEngineTest {
 protected:
  void SetUp() override {
    Rdma40gEngineTest::SetUp();
    if (HasFatalFailure()) return;
    HwlSetDebugMask(RDMA40G_TRACE_DIAG | RDMA40G_TRACE_HMC);
    StartCqp(8);
    // The cache as the shared-code device makes it: 15 objects, 8 segments.
    ASSERT_EQ(lan40g_alloc_virtual_memory(hw(), &cache_.hmc_obj_mem, kObjects * sizeof(lan40g_hmc_obj_info)), 0);
    std::memset(cache_.hmc_obj_mem.va, 0, cache_.hmc_obj_mem.size);
    cache_.hmc_obj = static_cast<lan40g_hmc_obj_info*>(cache_.hmc_obj_mem.va);
    ASSERT_EQ(lan40g_alloc_virtual_memory(hw(), &cache_.sd_table, 8 * sizeof(lan40g_hmc_sd_entry)), 0);
    std::memset(cache_.sd_table.va, 0, cache_.sd_table.size);
    cache_.sd_entry = static_cast<lan40g_hmc_sd_entry*>(cache_.sd_table.va);
    cache_.sd_cnt = 8;
    cache_.signature = LAN40G_HMC_INFO_SIGNATURE;
    device()->hmc_info = &cache_;
    registers().OnWrite(RDMA40G_CQPDB, [this](sim::RegisterFile&, std::uint32_t, std::uint64_t head) {
      PlayEngine(static_cast<std::uint32_t>(head));
    });
    live_ = machine_.dma.live();
    ClearLog();
    TakeTrace();
  }
  void TearDown() override {
    machine_.dma.fail_all = false;
    machine_.dma.fail_above.reset();
    machine_.dma.fail_nth = 0;
    if (device() != nullptr) {
      device()->hmc_info = nullptr;
      (void)lan40g_free_virtual_memory(hw(), &cache_.sd_table);
      (void)lan40g_free_virtual_memory(hw(), &cache_.hmc_obj_mem);
    }
    Rdma40gEngineTest::TearDown();
  }

  // The engine: each command the doorbell hands over is logged; the FPM
  // ones write their answers; the tail moves by one a command (with the
  // error bit when asked) unless the engine is silent.
  void PlayEngine(std::uint32_t head) {
    while (seen_ != head) {
      const auto opcode = static_cast<std::uint8_t>(WqeQword(seen_, 24) >> 32 & 0x3F);
      commands_.push_back(opcode);
      if (opcode == RDMA40G_CQP_OP_QUERY_FPM_VALUES) WriteQueryAnswer();
      if (opcode == RDMA40G_CQP_OP_COMMIT_FPM_VALUES) WriteCommitAnswer();
      seen_ = (seen_ + 1) % cqp()->sq_size;
      if (silent_) continue;
      SetRegister(RDMA40G_CQPTAIL, ((Register(RDMA40G_CQPTAIL) + 1) & RDMA40G_CQPTAIL_MASK) | tail_error_);
    }
  }
  void WriteQueryAnswer() {
    const std::uint64_t pa = device()->fpm_query_buf_pa;
    WriteQword(pa, std::uint64_t{answer_.first_sd} | std::uint64_t{answer_.sd_count} << 32);
    for (std::uint32_t i = 0; i < kObjects; ++i) {
      if (i != 5) WriteQword(pa + QueryOffset(i), answer_.max_count[i] | answer_.exponent[i] << 32);
    }
    WriteQword(pa + 120, answer_.byte);
  }
  void WriteCommitAnswer() {
    const std::uint64_t pa = device()->fpm_commit_buf_pa;
    committed_.clear();
    for (std::uint32_t i = 0; i < kObjects; ++i) {
      committed_.push_back(ReadQword(pa + 8 * i));
      WriteQword(pa + 8 * i, answer_.base[i] / 512 << 32);
    }
  }

  // The cache as the FPM commands leave it, without the commands: the
  // range, sizes and bases of `answer_` and the counts given.
  void SizeCache(std::uint32_t pbles) {
    cache_.first_sd_index = answer_.first_sd;
    cache_.sd_cnt = answer_.first_sd + answer_.sd_count;
    ASSERT_LE(cache_.sd_cnt, 8u);
    for (std::uint32_t i = 0; i < kObjects; ++i) {
      cache_.hmc_obj[i] = Object(answer_.base[i], 512, std::uint64_t{1} << answer_.exponent[i]);
    }
    cache_.hmc_obj[kPble].cnt = pbles;
    cache_.hmc_obj[kPble].size = 8;
  }
  // A pool on the cache's object 14 as the set-up makes it.
  void StartPool() {
    const std::uint32_t pbles = cache_.hmc_obj[kPble].cnt;
    pool_ = {};
    row0_.assign(pbles / 64, {});
    row1_.assign(pbles / 1024, {});
    pool_.rows[0].chunks = row0_.data();
    pool_.rows[1].chunks = row1_.data();
    device()->pble_info = &pool_;
    ASSERT_EQ(rdma40g_hmc_init_pble(device()), RDMA40G_SUCCESS);
  }
  void StopPool() {
    EXPECT_EQ(rdma40g_pf_hmc_delete_pble_objects(device()), RDMA40G_SUCCESS);
    device()->pble_info = nullptr;
  }

  // Writes to the segment registers (either set) since the last call.
  Writes SegmentRegisterWrites() {
    Writes writes;
    for (const auto& write : TakeWrites()) {
      const bool pf = write.first == kSdCmd || write.first == kSdLow || write.first == kSdHigh;
      const bool function = write.first >= kFunctionSdCmd && write.first < kFunctionSdHigh + 4 * 47 &&
                            (write.first - kFunctionSdCmd) % 0x100 < 4 * 47;
      if (pf || function) writes.push_back(write);
    }
    return writes;
  }
  std::size_t NewDmaBlocks() const { return machine_.dma.live() - live_; }

  lan40g_hmc_info cache_{};
  FpmAnswer answer_ = DefaultAnswer();
  std::vector<std::uint8_t> commands_;
  std::vector<std::uint64_t> committed_;  // the commit buffer as software wrote it
  std::uint32_t seen_ = 0;
  bool silent_ = false;
  std::uint32_t tail_error_ = 0;
  std::size_t live_ = 0;
  rdma40g_pble_info pool_{};
  std::vector<rdma40g_pble_chunk> row0_, row1_;
};

// ---- the engine's whole cache ----

TEST_F(Rdma40gHmc, SetUpSizesCreatesAndRegistersThenTeardownGivesAllBack) {
  ASSERT_EQ(rdma40g_allocate_pe_hmc(device()), HWL_SUCCESS);
  EXPECT_EQ(commands_, (std::vector<std::uint8_t>{0x20, 0x21}));
  EXPECT_EQ(cqp()->tail, 2u);
  // The table follows the answer: segments 1 to 11.
  EXPECT_EQ(cache_.first_sd_index, 1u);
  EXPECT_EQ(cache_.sd_cnt, 12u);
  EXPECT_EQ(cache_.sd_table.size, 12 * sizeof(lan40g_hmc_sd_entry));
  EXPECT_EQ(device()->fpm_byte, 0x5A);
  // Counts committed (object 5 as 0), sizes and bases taken.
  ASSERT_EQ(committed_.size(), kObjects);
  for (std::uint32_t i = 0; i < kObjects; ++i) {
    SCOPED_TRACE(i);
    const std::uint32_t count = i == 7 ? 50560 : i == kPble ? 0x80000 : i == 5 ? 1 : 512;
    EXPECT_EQ(cache_.hmc_obj[i].cnt, count);
    EXPECT_EQ(committed_[i], i == 5 ? 0 : count);
    EXPECT_EQ(cache_.hmc_obj[i].base, answer_.base[i]);
    EXPECT_EQ(cache_.hmc_obj[i].max_cnt, i == 5 ? 1 : 0x1000 + i);
  }
  EXPECT_EQ(cache_.hmc_obj[1].size, 64u);
  // APBVT has no row in the answer: one 8 KB object, both of its pages backed.
  EXPECT_EQ(cache_.hmc_obj[5].size, 8192u);
  EXPECT_EQ(cache_.sd_entry[1].pd_entry[0x21].valid, 1);
  EXPECT_EQ(cache_.sd_entry[1].pd_entry[0x22].valid, 1);
  EXPECT_EQ(cache_.hmc_obj[3].size, 8u);
  EXPECT_EQ(cache_.hmc_obj[kPble].size, 8u);
  // Segment 1 registered once, by the first finisher; segment 9 by the
  // pool's first backing (a whole page skipped: the base is on a page).
  const Writes expected_setup = [&] {
    Writes writes = SegmentWrites(1, cache_.sd_entry[1].pd_page.pa, 0x801);
    const Writes pool = SegmentWrites(9, cache_.sd_entry[9].pd_page.pa, 0x801);
    writes.insert(writes.end(), pool.begin(), pool.end());
    return writes;
  }();
  EXPECT_EQ(SegmentRegisterWrites(), expected_setup);
  // 28 pages and a descriptor page for the objects, a page and a descriptor
  // page for the pool's first chunk.
  EXPECT_EQ(NewDmaBlocks(), 31u);
  const rdma40g_pble_info* pool = device()->pble_info;
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->signature, RDMA40G_PBLE_SIGNATURE);
  EXPECT_EQ(pool->rows[1].first_pble, 512u);
  EXPECT_EQ(pool->rows[1].chunk_count, 510u);
  EXPECT_EQ(pool->rows[1].last_backed, 0);
  EXPECT_EQ(pool->rows[1].chunks[0].in_use, 1);
  EXPECT_EQ(pool->rows[1].chunks[0].fpm_index, 512u);
  EXPECT_EQ(pool->rows[1].chunks[0].va, cache_.sd_entry[9].pd_entry[4].bp.va);
  EXPECT_EQ(pool->rows[0].first_pble, 262144u);
  EXPECT_EQ(pool->rows[0].chunk_count, 8192u);
  EXPECT_EQ(pool->rows[0].last_backed, -1);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"PBLE hmc initialization \n"}));

  ASSERT_EQ(rdma40g_free_pe_hmc(device()), HWL_SUCCESS);
  const Writes expected_teardown = [] {
    Writes writes = SegmentWrites(1, 0, 0x800);
    const Writes pool = SegmentWrites(9, 0, 0x800);
    writes.insert(writes.end(), pool.begin(), pool.end());
    return writes;
  }();
  EXPECT_EQ(SegmentRegisterWrites(), expected_teardown);
  EXPECT_EQ(NewDmaBlocks(), 0u);
  EXPECT_EQ(cache_.sd_in_use, 0u);
  EXPECT_EQ(device()->pble_info, nullptr);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{});
}

TEST_F(Rdma40gHmc, AnswersThatDoNotFitFailTheSetUpBeforeAnythingIsAllocated) {
  struct Case {
    const char* what;
    void (*change)(FpmAnswer&);
    std::size_t commands;
    std::string message;
  };
  // clang-format off
  const Case cases[] = {
      {"size exponent 64", [](FpmAnswer& a) { a.exponent[3] = 64; }, 1,
       "rdma40g_hmc_fit_sd_table: object 3 size exponent 64 above 63\n"},
      {"segments past what a command names", [](FpmAnswer& a) { a.first_sd = 4000; a.sd_count = 200; }, 1,
       "rdma40g_hmc_fit_sd_table: segments 0xfa0 to 0x1068 beyond 0x1000\n"},
      {"XF placed past the last segment", [](FpmAnswer& a) { a.base[7] = 12 * kSegment - 0x1000; }, 2,
       "rdma40g_configure_iw_fpm: objects beyond segments 0x1 to 0xc\n"},
      {"page-list object running past the last segment", [](FpmAnswer& a) { a.base[kPble] = 11 * kSegment; }, 2,
       "rdma40g_configure_iw_fpm: objects beyond segments 0x1 to 0xc\n"},
      {"HTE below the function's first segment", [](FpmAnswer& a) { a.base[3] = 0x1000; }, 2,
       "rdma40g_configure_iw_fpm: objects beyond segments 0x1 to 0xc\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer_ = DefaultAnswer();
    c.change(answer_);
    commands_.clear();
    EXPECT_EQ(rdma40g_allocate_pe_hmc(device()), HwlStatus(kHwlInitializationFailed));
    EXPECT_EQ(commands_.size(), c.commands);
    EXPECT_EQ(NewDmaBlocks(), 0u);
    EXPECT_EQ(SegmentRegisterWrites(), Writes{});
    EXPECT_EQ(device()->pble_info, nullptr);
    if (c.commands == 1) EXPECT_EQ(cache_.sd_table.size, 8 * sizeof(lan40g_hmc_sd_entry));  // not grown for it
    const std::vector<std::string> trace = TakeTrace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), c.message);
  }
}

TEST_F(Rdma40gHmc, XfGetsASecondChanceAtHalfItsCount) {
  // The descriptor page and HTE's, ARP's and APBVT's pages come first; XF's
  // second page is refused, so its whole count fails and half of it fits.
  machine_.dma.fail_nth = 7;
  answer_.base[8] = 0x20F600;  // XFFL in the last page of XF's whole count
  ASSERT_EQ(rdma40g_allocate_pe_hmc(device()), HWL_SUCCESS);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"Create_hmc_object returned error 0xffffffee for XF\n",
                                                   "PBLE hmc initialization \n"}));
  // 25280 one-byte objects from 0x203000: seven pages, the eighth not taken.
  for (std::uint32_t page = 3; page < 15; ++page) EXPECT_EQ(cache_.sd_entry[1].pd_entry[page].valid, page < 10);
  EXPECT_EQ(cache_.hmc_obj[7].cnt, 25280u);
  // XF's deletion (as the teardown runs it) leaves XFFL's page alone.
  lan40g_iw_hmc_delete_info xf = Delete(&cache_, 7, 0, cache_.hmc_obj[7].cnt, 1);
  ASSERT_EQ(lan40g_del_iw_hmc_obj(hw(), &xf), RDMA40G_SUCCESS);
  ASSERT_EQ(lan40g_iw_finish_del_sd_reg(hw(), &xf), RDMA40G_SUCCESS);
  EXPECT_EQ(cache_.sd_entry[1].pd_entry[15].valid, 1);
  ASSERT_EQ(rdma40g_free_pe_hmc(device()), HWL_SUCCESS);
  EXPECT_EQ(NewDmaBlocks(), 0u);

  // A second failure ends the set-up, and it leaves nothing.
  machine_.dma.fail_nth = 7;
  registers().OnWrite(kPdInvalidate, [this](sim::RegisterFile&, std::uint32_t, std::uint64_t) {
    machine_.dma.fail_all = true;  // the undone page refuses every later one
  });
  commands_.clear();
  seen_ = cqp()->head;
  EXPECT_EQ(rdma40g_allocate_pe_hmc(device()), HwlStatus(kHwlInitializationFailed));
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"Create_hmc_object returned error 0xffffffee for XF\n",
                                                   "Create_hmc_object returned error 0xffffffee for XF\n"}));
  EXPECT_EQ(NewDmaBlocks(), 0u);
  EXPECT_EQ(cache_.sd_in_use, 0u);
  EXPECT_EQ(device()->pble_info, nullptr);
}

TEST_F(Rdma40gHmc, TeardownRunsToItsEndWhateverFails) {
  // Nothing set up: no cache to free.
  device()->hmc_info = nullptr;
  EXPECT_EQ(rdma40g_free_pe_hmc(device()), 1u);
  device()->hmc_info = &cache_;

  ASSERT_EQ(rdma40g_allocate_pe_hmc(device()), HWL_SUCCESS);
  TakeTrace();
  // Every deletion refused (no count), the page-list backing and pool still go.
  std::uint32_t counts[kObjects];
  for (std::uint32_t i = 0; i < kObjects; ++i) counts[i] = cache_.hmc_obj[i].cnt;
  for (std::uint32_t i = 0; i < kPble; ++i) cache_.hmc_obj[i].cnt = 0;
  EXPECT_EQ(rdma40g_free_pe_hmc(device()), HWL_SUCCESS);
  const std::vector<std::string> expected = {"delete_hmc_object returned error 0xffffffcf for HTE\n",
                                             "delete_hmc_object returned error 0xffffffcf for ARP Table\n",
                                             "delete_hmc_object returned error 0xffffffcf for APBVT\n",
                                             "delete_hmc_object returned error 0xffffffcf for XF\n",
                                             "delete_hmc_object returned error 0xffffffcf for XFFL\n",
                                             "delete_hmc_object returned error 0xffffffcf for Q1\n",
                                             "delete_hmc_object returned error 0xffffffcf for Q1FL\n"};
  std::vector<std::string> trace;
  for (const std::string& line : TakeTrace()) {
    if (line.rfind("delete_hmc_object", 0) == 0) trace.push_back(line);
  }
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(device()->pble_info, nullptr);
  EXPECT_EQ(NewDmaBlocks(), 29u);  // the objects' pages stay: their deletions failed
  for (std::uint32_t i = 0; i < kObjects; ++i) cache_.hmc_obj[i].cnt = counts[i];
  EXPECT_EQ(rdma40g_free_pe_hmc(device()), HWL_SUCCESS);
  EXPECT_EQ(NewDmaBlocks(), 0u);
}

// ---- FPM and the other cache commands ----

TEST_F(Rdma40gHmc, FpmCommandsWaitOnTheTailRegister) {
  // Query, commit and static pages: the function id and buffer, answered.
  ASSERT_EQ(rdma40g_query_fpm_values(cqp(), 7, 0xAB, 1, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_commit_fpm_values(cqp(), 8, 0x01, 1, 1), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_static_hmc_pages_allocated(cqp(), 9, 0xFF, 1, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(commands_, (std::vector<std::uint8_t>{0x20, 0x21, 0x2B}));
  EXPECT_EQ(WqeQword(0, 16), 0xABu);
  EXPECT_EQ(WqeQword(0, 32), device()->fpm_query_buf_pa);
  EXPECT_EQ(WqeQword(0, 24), std::uint64_t{1} << 63 | std::uint64_t{0x20} << 32);
  EXPECT_EQ(WqeQword(1, 32), device()->fpm_commit_buf_pa);
  EXPECT_EQ(WqeQword(2, 16), 0x3Fu);
  EXPECT_EQ(WqeQword(2, 32), 0u);
  EXPECT_EQ(cqp()->tail, 3u);
  EXPECT_EQ(cqp()->scratch_array[1], 8u);

  // An engine that never answers: 1000 tail reads 10 µs apart (10 for the
  // static pages), -37, the CQP's tail left.
  silent_ = true;
  ClearLog();
  std::uint64_t start = Microseconds();
  EXPECT_EQ(rdma40g_query_fpm_values(cqp(), 0, 0, 1, 1), RDMA40G_ERR_TIMEOUT);
  EXPECT_EQ(ReadsOf(RDMA40G_CQPTAIL), 1001u);
  EXPECT_GE(Microseconds() - start, 10000u);
  EXPECT_LT(Microseconds() - start, 10200u);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_query_fpm_values: timeout\n"}));
  ClearLog();
  EXPECT_EQ(rdma40g_static_hmc_pages_allocated(cqp(), 0, 0, 1, 1), RDMA40G_ERR_TIMEOUT);
  EXPECT_EQ(ReadsOf(RDMA40G_CQPTAIL), 11u);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_static_hmc_pages_allocated: timeout\n"}));
  EXPECT_EQ(cqp()->tail, 3u);

  // An error the engine shows for an earlier command refuses the next one
  // before it takes a slot: the next post does not hand it over.
  SetRegister(RDMA40G_CQPTAIL, RDMA40G_CQPTAIL_ERROR | 5);
  const std::uint32_t head = cqp()->head;
  commands_.clear();
  EXPECT_EQ(rdma40g_commit_fpm_values(cqp(), 0, 0, 1, 1), RDMA40G_ERR_CQP_COMPL_ERROR);
  EXPECT_EQ(rdma40g_static_hmc_pages_allocated(cqp(), 0, 0, 1, 1), RDMA40G_ERR_CQP_COMPL_ERROR);
  EXPECT_EQ(cqp()->head, head);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_commit_fpm_values: error from prev op\n",
                                                   "static_hmc_pages_allocated: error from prev op\n"}));
  SetRegister(RDMA40G_CQPTAIL, 5);
  silent_ = false;
  seen_ = cqp()->head;
  ASSERT_EQ(rdma40g_cqp_nop(cqp(), 0, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(commands_, (std::vector<std::uint8_t>{0x24}));

  // The error bit with the answer: -39 once the tail moves, the CQP's tail
  // following.
  tail_error_ = RDMA40G_CQPTAIL_ERROR;
  const std::uint32_t tail = cqp()->tail;
  EXPECT_EQ(rdma40g_query_fpm_values(cqp(), 0, 0, 1, 1), RDMA40G_ERR_CQP_COMPL_ERROR);
  EXPECT_EQ(cqp()->tail, (tail + 1) % 8);
}

TEST_F(Rdma40gHmc, FpmCommandsWithoutTheRegisterWaitTakeTheirCompletion) {
  // Not posted: written and left for a later post.
  EXPECT_EQ(rdma40g_query_fpm_values(cqp(), 0, 0, 0, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(commands_, std::vector<std::uint8_t>{});
  // Posted, waited on the CCQ: the completion of the query, then of the commit.
  InitCcq(4);
  silent_ = true;
  WriteCompletion(0, 1, {.wqe_index = 0});
  WriteCompletion(1, 1, {.wqe_index = 1});
  // The wait takes the next completion: the query's, whose opcode differs.
  EXPECT_EQ(rdma40g_commit_fpm_values(cqp(), 0, 0, 1, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(commands_, (std::vector<std::uint8_t>{0x20, 0x21}));
  EXPECT_EQ(TakeTrace(),
            (std::vector<std::string>{
                "rdma40g_poll_for_cqp_op_done: opcode mismatch for my op code 0x21, returned opcode 20\n"}));
  EXPECT_EQ(rdma40g_commit_fpm_values_done(cqp()), RDMA40G_SUCCESS);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{});
}

TEST_F(Rdma40gHmc, OtherCacheCommandsCheckTheirArgumentsThenFillTheirWqes) {
  EXPECT_EQ(rdma40g_manage_hmc_pm_func_table(cqp(), 1, 126, 1, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(0, 24), std::uint64_t{1} << 63 | std::uint64_t{1} << 62 | std::uint64_t{0x15} << 32 | 126);
  EXPECT_EQ(rdma40g_manage_hmc_pm_func_table(cqp(), 1, 127, 0, 1), RDMA40G_ERR_INVALID_VF_ID);
  rdma40g_push_page_info push{.push_page_index = 4095, .push_page_value = 0xBEEF};
  EXPECT_EQ(rdma40g_manage_push_page(cqp(), &push, 2, 1), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(1, 16), 0xBEEFu);
  EXPECT_EQ(WqeQword(1, 24), std::uint64_t{1} << 63 | std::uint64_t{0x11} << 32 | 0x3FF);
  push.push_page_index = 4096;
  EXPECT_EQ(rdma40g_manage_push_page(cqp(), &push, 2, 1), RDMA40G_ERR_INVALID_PUSH_PAGE_INDEX);
  EXPECT_EQ(rdma40g_manage_push_page(cqp(), nullptr, 2, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_update_pe_sds(cqp(), 3, 0x123456789000, 0x1234, 0x7F, 0), RDMA40G_SUCCESS);
  EXPECT_EQ(WqeQword(2, 0), 0x1234u);
  EXPECT_EQ(WqeQword(2, 8), 0x123456789000u);
  EXPECT_EQ(WqeQword(2, 16), 0x3Fu);
  EXPECT_EQ(WqeQword(2, 24), std::uint64_t{1} << 63 | std::uint64_t{0x1F} << 32);
  EXPECT_EQ(cqp()->head, 3u);  // the refused commands took no slot
  EXPECT_EQ(rdma40g_manage_hmc_pm_func_table(nullptr, 0, 0, 0, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_update_pe_sds(nullptr, 0, 0, 0, 0, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_query_fpm_values(nullptr, 0, 0, 1, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                             "rdma40g_manage_hmc_pm_func_table: vf_index\n",
                             "rdma40g_manage_push_page: push page index (0x1000) is more than max 0x1000\n",
                             "rdma40g_manage_push_page: bad info ptr\n",
                             "rdma40g_manage_hmc_pm_func_table: bad cqp ptr\n",
                             "rdma40g_update_pe_sds: bad cqp ptr\n",
                             "rdma40g_query_fpm_values: bad cqp ptr\n",
                         }));
  // Full ring: seven outstanding in eight slots.
  for (std::uint32_t i = 3; i < 7; ++i) ASSERT_EQ(rdma40g_update_pe_sds(cqp(), 0, 0, 0, 0, 0), RDMA40G_SUCCESS);
  TakeTrace();
  EXPECT_EQ(rdma40g_manage_push_page(cqp(), &push, 0, 0), RDMA40G_ERR_INVALID_PUSH_PAGE_INDEX);
  push.push_page_index = 1;
  EXPECT_EQ(rdma40g_manage_push_page(cqp(), &push, 0, 0), RDMA40G_ERR_RING_FULL);
}

TEST_F(Rdma40gHmc, FunctionIdsChooseTheCache) {
  struct Case {
    std::uint8_t id;
    rdma40g_status status;
  };
  // The own id (0) is answered; 16 to 46 name a VF's cache (none here);
  // another id below 16, or 47 and above, is refused.
  const Case cases[] = {{0, RDMA40G_SUCCESS},
                        {1, RDMA40G_ERR_INVALID_HMCFN_ID},
                        {15, RDMA40G_ERR_INVALID_HMCFN_ID},
                        {16, RDMA40G_ERR_BAD_PTR},
                        {46, RDMA40G_ERR_BAD_PTR},
                        {47, RDMA40G_ERR_INVALID_HMCFN_ID},
                        {255, RDMA40G_ERR_INVALID_HMCFN_ID}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.id));
    EXPECT_EQ(rdma40g_init_iw_hmc(device(), c.id), c.status);
    EXPECT_EQ(rdma40g_configure_iw_fpm(device(), c.id), c.status);
  }
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "rdma40g_init_iw_hmc: invalid hmc_fn_id 0x2f\n"), trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "rdma40g_configure_iw_fpm:invalid hmc_fn_id 0x2f\n"), trace.end());
  // The init's fixed attributes.
  EXPECT_EQ(cache_.hmc_fn_id, 0);
  EXPECT_EQ(cache_.hmc_obj[8].size, 4u);
  EXPECT_EQ(cache_.hmc_obj[10].size, 4u);
  EXPECT_EQ(cache_.hmc_obj[kPble].size, 8u);
  EXPECT_EQ(cache_.hmc_obj[5].size, 8192u);
  EXPECT_EQ(cache_.hmc_obj[5].max_cnt, 1u);
  EXPECT_EQ(cache_.hmc_obj[3].size, 8u);

  // A VF's cache: the PF asks for its answer and waits on the CCQ.
  lan40g_hmc_info vf{};
  lan40g_hmc_obj_info vf_objects[kObjects] = {};
  vf.hmc_obj = vf_objects;
  device()->vf_hmc_info[20 - 16] = &vf;
  InitCcq(4);
  WriteCompletion(0, 1, {.wqe_index = cqp()->head});
  const std::uint32_t tail = Register(RDMA40G_CQPTAIL);
  ClearLog();
  EXPECT_EQ(rdma40g_init_iw_hmc(device(), 20), RDMA40G_SUCCESS);
  EXPECT_EQ(Register(RDMA40G_CQPTAIL), tail + 1);  // answered, but not waited for by register
  EXPECT_EQ(ReadsOf(RDMA40G_CQPTAIL), 1u);         // the error check alone
  EXPECT_EQ(WqeQword(cqp()->head - 1, 16), 20u);
  EXPECT_EQ(vf.hmc_fn_id, 20);
  EXPECT_EQ(vf.signature, LAN40G_HMC_INFO_SIGNATURE);
  EXPECT_EQ(vf.sd_cnt, 12u);
  EXPECT_EQ(vf.hmc_obj[kPble].size, 8u);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{});
  device()->vf_hmc_info[20 - 16] = nullptr;
  (void)lan40g_free_virtual_memory(hw(), &vf.sd_table);

  // A device that is no PF works on its VF entry, also for its own id.
  device()->is_pf = 0;
  device()->hmc_fn_id = 20;
  EXPECT_EQ(rdma40g_init_iw_hmc(device(), 19), RDMA40G_ERR_BAD_PTR);
  device()->vf_hmc_info[4] = &cache_;
  EXPECT_EQ(rdma40g_hmc_info_for(device(), 20), &cache_);
  EXPECT_EQ(rdma40g_hmc_info_for(device(), 0), nullptr);
  device()->vf_hmc_info[4] = nullptr;
}

TEST_F(Rdma40gHmc, AnswerFieldsAndTheirLimits) {
  SetRegister(RDMA40G_CQPTAIL, 0);
  const std::uint64_t query = device()->fpm_query_buf;
  const std::uint64_t commit = device()->fpm_commit_buf;
  rdma40g_write_qword(query, 0, std::uint64_t{2} << 32 | 3);  // segments 3 and 4
  rdma40g_write_qword(query, 8, std::uint64_t{7} << 32 | 0x1234);
  rdma40g_write_qword(query, 120, 0x1FF);
  std::uint8_t value = 0;
  cache_.hmc_obj[5] = Object(1, 3, 4);
  ASSERT_EQ(rdma40g_parse_fpm_qry_buf(query, &cache_, &value), RDMA40G_SUCCESS);
  EXPECT_EQ(cache_.hmc_obj[0].size, 128u);
  EXPECT_EQ(cache_.hmc_obj[0].max_cnt, 0x1234u);
  EXPECT_EQ(cache_.hmc_obj[1].size, 1u);
  EXPECT_EQ(value, 0xFF);
  EXPECT_EQ(cache_.first_sd_index, 3u);
  EXPECT_EQ(cache_.sd_cnt, 5u);
  EXPECT_EQ(cache_.hmc_obj[5].size, 4u);  // no entry: untouched

  // Refused whole: nothing taken from an answer with one bad field.
  rdma40g_write_qword(query, 112, std::uint64_t{64} << 32);
  rdma40g_write_qword(query, 8, std::uint64_t{9} << 32);
  EXPECT_EQ(rdma40g_parse_fpm_qry_buf(query, &cache_, &value), RDMA40G_ERR_INVALID_SIZE);
  EXPECT_EQ(cache_.hmc_obj[0].size, 128u);
  rdma40g_write_qword(query, 112, std::uint64_t{63} << 32);
  rdma40g_write_qword(query, 0, std::uint64_t{2} << 32 | 7);  // segments 7 and 8: past the 8 held
  EXPECT_EQ(rdma40g_parse_fpm_qry_buf(query, &cache_, &value), RDMA40G_ERR_INVALID_SD_INDEX);
  EXPECT_EQ(cache_.sd_cnt, 5u);
  EXPECT_EQ(rdma40g_parse_fpm_qry_buf(0, &cache_, &value), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_parse_fpm_qry_buf(query, nullptr, &value), RDMA40G_ERR_BAD_PTR);
  TakeTrace();

  rdma40g_write_qword(commit, 16, std::uint64_t{3} << 32 | 0xFFFF);
  ASSERT_EQ(rdma40g_parse_fpm_cmt_buf(commit, cache_.hmc_obj), RDMA40G_SUCCESS);
  EXPECT_EQ(cache_.hmc_obj[2].base, 1536u);
  EXPECT_EQ(rdma40g_parse_fpm_cmt_buf(commit, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_parse_fpm_cmt_buf(0, cache_.hmc_obj), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_parse_fpm_cmt_buf: bad info ptr\n",
                                                   "rdma40g_parse_fpm_cmt_buf: bad buf ptr\n"}));
}

// ---- objects ----

TEST_F(Rdma40gHmc, SegmentsAreRegisteredOnlyByTheFinishers) {
  answer_.first_sd = 0;
  answer_.sd_count = 4;
  SizeCache(1024);
  // HTE: 100 objects of 64 bytes from 0x1000, pages 1 and 2 of segment 0;
  // ARP: 8 of 512 across the end of segment 0 into segment 1.
  cache_.hmc_obj[3] = Object(0x1000, 100, 64);
  cache_.hmc_obj[4] = Object(kSegment - 0x800, 8, 512);
  lan40g_iw_hmc_create_info hte = Create(&cache_, 3, 0, 100, 1, 1);
  ASSERT_EQ(lan40g_create_iw_hmc_obj(hw(), &hte), RDMA40G_SUCCESS);
  EXPECT_EQ(hte.add_sd_cnt, 1u);
  EXPECT_EQ(static_cast<std::uint32_t*>(hte.add_sd_list.va)[0], 0u);
  EXPECT_EQ(SegmentRegisterWrites(), Writes{});
  EXPECT_EQ(NewDmaBlocks(), 3u);
  ASSERT_EQ(lan40g_hmc_iw_finish_add_sd_reg(hw(), &hte), RDMA40G_SUCCESS);
  EXPECT_EQ(SegmentRegisterWrites(), SegmentWrites(0, cache_.sd_entry[0].pd_page.pa, 0x801));
  EXPECT_EQ(hte.add_sd_list.va, nullptr);
  EXPECT_EQ(hte.add_sd_cnt, 0u);

  lan40g_iw_hmc_create_info arp = Create(&cache_, 4, 0, 8, 1, 1);
  ASSERT_EQ(lan40g_create_iw_hmc_obj(hw(), &arp), RDMA40G_SUCCESS);
  ASSERT_EQ(lan40g_hmc_iw_finish_add_sd_reg(hw(), &arp), RDMA40G_SUCCESS);
  EXPECT_EQ(SegmentRegisterWrites(), SegmentWrites(1, cache_.sd_entry[1].pd_page.pa, 0x801));
  // All its segments valid already: no list, nothing to register.
  ASSERT_EQ(lan40g_create_iw_hmc_obj(hw(), &hte), RDMA40G_SUCCESS);
  EXPECT_EQ(hte.add_sd_list.va, nullptr);
  ASSERT_EQ(lan40g_hmc_iw_finish_add_sd_reg(hw(), &hte), RDMA40G_SUCCESS);
  EXPECT_EQ(SegmentRegisterWrites(), Writes{});

  // Another function's set, a direct segment.
  cache_.hmc_fn_id = 5;
  cache_.hmc_obj[9] = Object(2 * kSegment, 1, 64);
  lan40g_iw_hmc_create_info q1 = Create(&cache_, 9, 0, 1, 2, 0);
  ASSERT_EQ(lan40g_create_iw_hmc_obj(hw(), &q1), RDMA40G_SUCCESS);
  ASSERT_EQ(lan40g_hmc_iw_finish_add_sd_reg(hw(), &q1), RDMA40G_SUCCESS);
  const std::uint64_t direct = cache_.sd_entry[2].backing_page.pa;
  EXPECT_EQ(SegmentRegisterWrites(), (Writes{{kFunctionSdHigh + 20, static_cast<std::uint32_t>(direct >> 32)},
                                             {kFunctionSdLow + 20, static_cast<std::uint32_t>(direct) | 0x803},
                                             {kFunctionSdCmd + 20, 2 | 0x80000000u}}));

  // Deletion touches no segment register; its finisher clears what it listed.
  lan40g_iw_hmc_delete_info remove_arp = Delete(&cache_, 4, 0, 8, 1);
  ASSERT_EQ(lan40g_del_iw_hmc_obj(hw(), &remove_arp), RDMA40G_SUCCESS);
  EXPECT_EQ(remove_arp.del_sd_cnt, 1u);  // segment 0 still holds HTE's pages
  EXPECT_EQ(SegmentRegisterWrites(), Writes{});
  ASSERT_EQ(lan40g_iw_finish_del_sd_reg(hw(), &remove_arp), RDMA40G_SUCCESS);
  EXPECT_EQ(SegmentRegisterWrites(), SegmentWrites(1, 0, 0x800));
  EXPECT_EQ(remove_arp.del_sd_list.va, nullptr);
  lan40g_iw_hmc_delete_info remove_hte = Delete(&cache_, 3, 0, 100, 1);
  for (int reference = 0; reference < 2; ++reference) {
    ASSERT_EQ(lan40g_del_iw_hmc_obj(hw(), &remove_hte), RDMA40G_SUCCESS);
    ASSERT_EQ(lan40g_iw_finish_del_sd_reg(hw(), &remove_hte), RDMA40G_SUCCESS);
  }
  EXPECT_EQ(SegmentRegisterWrites(), SegmentWrites(0, 0, 0x800));
  lan40g_iw_hmc_delete_info remove_q1 = Delete(&cache_, 9, 0, 1, 0);
  ASSERT_EQ(lan40g_del_iw_hmc_obj(hw(), &remove_q1), RDMA40G_SUCCESS);
  ASSERT_EQ(lan40g_iw_finish_del_sd_reg(hw(), &remove_q1), RDMA40G_SUCCESS);
  EXPECT_EQ(SegmentRegisterWrites(),
            (Writes{{kFunctionSdHigh + 20, 0}, {kFunctionSdLow + 20, 0x802}, {kFunctionSdCmd + 20, 2 | 0x80000000u}}));
  EXPECT_EQ(NewDmaBlocks(), 0u);
  EXPECT_EQ(cache_.sd_in_use, 0u);
}

TEST_F(Rdma40gHmc, RefusedRangesTouchNothing) {
  answer_.first_sd = 1;
  answer_.sd_count = 3;  // segments 1 to 3
  SizeCache(1024);
  struct Case {
    const char* what;
    lan40g_hmc_obj_info object;
    std::uint32_t first, count;
    rdma40g_status status;
  };
  // clang-format off
  const Case cases[] = {
      {"first object at the count", Object(kSegment, 10, 64), 10, 1, LAN40G_ERR_HMC_OBJECT_INDEX},
      {"one past the count", Object(kSegment, 10, 64), 2, 9, LAN40G_ERR_HMC_OBJECT_COUNT},
      {"last segment at the count", Object(4 * kSegment - 64, 2, 64), 0, 2, RDMA40G_ERR_INVALID_SD_INDEX},
      {"below the first segment", Object(kSegment - 64, 2, 64), 0, 2, RDMA40G_ERR_INVALID_SD_INDEX},
      {"size that overflows the space", Object(kSegment, 4, std::uint64_t{1} << 63), 0, 4,
       RDMA40G_ERR_INVALID_SD_INDEX},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cache_.hmc_obj[3] = c.object;
    lan40g_iw_hmc_create_info create = Create(&cache_, 3, c.first, c.count, 1, 1);
    EXPECT_EQ(lan40g_create_iw_hmc_obj(hw(), &create), c.status);
    EXPECT_EQ(create.add_sd_list.va, nullptr);
    lan40g_iw_hmc_delete_info remove = Delete(&cache_, 3, c.first, c.count, 1);
    EXPECT_EQ(lan40g_del_iw_hmc_obj(hw(), &remove), c.status);
    EXPECT_EQ(remove.del_sd_list.va, nullptr);
    EXPECT_EQ(NewDmaBlocks(), 0u);
    EXPECT_EQ(cache_.sd_in_use, 0u);
    EXPECT_EQ(TakeWrites(), Writes{});
  }
  lan40g_iw_hmc_create_info create = Create(nullptr, 3, 0, 1, 0, 0);
  EXPECT_EQ(lan40g_create_iw_hmc_obj(hw(), nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(lan40g_create_iw_hmc_obj(hw(), &create), RDMA40G_ERR_BAD_PTR);
  create.hmc_info = &cache_;
  cache_.signature = 0;
  EXPECT_EQ(lan40g_create_iw_hmc_obj(hw(), &create), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(lan40g_hmc_iw_finish_add_sd_reg(hw(), &create), RDMA40G_ERR_BAD_PTR);
  cache_.signature = LAN40G_HMC_INFO_SIGNATURE;
  TakeTrace();
}

TEST_F(Rdma40gHmc, AFailedCreationGivesBackWhatItTook) {
  answer_.first_sd = 0;
  answer_.sd_count = 3;
  SizeCache(1024);
  // HTE holds segment 0's last page; ARP runs from that page into segment 1.
  cache_.hmc_obj[3] = Object(kSegment - 0x1000, 1, 64);
  cache_.hmc_obj[4] = Object(kSegment - 0x1000, 4, 0x1000);
  lan40g_iw_hmc_create_info hte = Create(&cache_, 3, 0, 1, 1, 1);
  ASSERT_EQ(lan40g_create_iw_hmc_obj(hw(), &hte), RDMA40G_SUCCESS);
  ASSERT_EQ(lan40g_hmc_iw_finish_add_sd_reg(hw(), &hte), RDMA40G_SUCCESS);
  const std::size_t before = NewDmaBlocks();
  TakeWrites();
  // Segment 1's descriptor page and first page come, its second is refused.
  machine_.dma.fail_nth = 3;
  lan40g_iw_hmc_create_info arp = Create(&cache_, 4, 0, 4, 1, 1);
  EXPECT_EQ(lan40g_create_iw_hmc_obj(hw(), &arp), LAN40G_ERR_NO_MEMORY);
  EXPECT_EQ(arp.add_sd_list.va, nullptr);
  EXPECT_EQ(NewDmaBlocks(), before);
  EXPECT_EQ(cache_.sd_entry[1].valid, 0);
  EXPECT_EQ(cache_.sd_entry[1].pd_page.va, 0u);
  EXPECT_EQ(cache_.sd_in_use, 1u);
  // HTE's page keeps its one reference.
  EXPECT_EQ(cache_.sd_entry[0].pd_entry[511].ref_cnt, 1u);
  for (const auto& write : TakeWrites()) EXPECT_NE(write.first, kSdCmd);

  lan40g_iw_hmc_delete_info remove = Delete(&cache_, 3, 0, 1, 1);
  ASSERT_EQ(lan40g_del_iw_hmc_obj(hw(), &remove), RDMA40G_SUCCESS);
  ASSERT_EQ(lan40g_iw_finish_del_sd_reg(hw(), &remove), RDMA40G_SUCCESS);
  EXPECT_EQ(NewDmaBlocks(), 0u);
}

// ---- the page-list pool ----

TEST_F(Rdma40gHmc, PoolRowsFollowTheCount) {
  answer_.sd_count = 4;
  struct Case {
    std::uint32_t pbles;
    rdma40g_status status;
    std::uint32_t row0_first, row0_chunks, row1_chunks;
  };
  const Case cases[] = {{0x80000, RDMA40G_SUCCESS, 262144, 8192, 512},
                        {1024, RDMA40G_SUCCESS, 512, 16, 1},
                        {1000, RDMA40G_ERR_INVALID_SIZE, 0, 0, 0},
                        {1536, RDMA40G_ERR_INVALID_SIZE, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pbles);
    SizeCache(c.pbles);
    rdma40g_pble_info pool{};
    device()->pble_info = &pool;
    EXPECT_EQ(rdma40g_hmc_init_pble(device()), c.status);
    device()->pble_info = nullptr;
    if (c.status != RDMA40G_SUCCESS) {
      EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_hmc_init_pble: wrong chunk cnt calculation\n"}));
      continue;
    }
    EXPECT_EQ(pool.signature, RDMA40G_PBLE_SIGNATURE);
    EXPECT_EQ(pool.rows[0].first_pble, c.row0_first);
    EXPECT_EQ(pool.rows[0].chunk_count, c.row0_chunks);
    EXPECT_EQ(pool.rows[0].chunk_size, 32u);
    EXPECT_EQ(pool.rows[0].last_backed, -1);
    EXPECT_EQ(pool.rows[1].first_pble, 0u);
    EXPECT_EQ(pool.rows[1].chunk_count, c.row1_chunks);
    EXPECT_EQ(pool.rows[1].chunk_size, 512u);
  }
  EXPECT_EQ(rdma40g_hmc_init_pble(device()), RDMA40G_ERR_BAD_PTR);  // no pool record
  EXPECT_EQ(rdma40g_hmc_init_pble(nullptr), RDMA40G_ERR_BAD_PTR);
}

TEST_F(Rdma40gHmc, RowZeroBacksAPageAtATimeAndReusesFreedChunks) {
  answer_.sd_count = 3;
  answer_.base[kPble] = kSegment + 0x3000;
  SizeCache(1024);  // row 0: 16 chunks from PBLE 512, at segment 1's page 4
  StartPool();
  std::uint32_t chunk = 99;
  ASSERT_EQ(rdma40g_pf_hmc_allocate_pble(device(), 0, &chunk), RDMA40G_SUCCESS);
  EXPECT_EQ(chunk, 0u);
  EXPECT_EQ(NewDmaBlocks(), 2u);  // the descriptor page and one page: sixteen chunks
  EXPECT_EQ(SegmentRegisterWrites(), SegmentWrites(1, cache_.sd_entry[1].pd_page.pa, 0x801));
  const HWL_DEVICE_ADDRESS page = cache_.sd_entry[1].pd_entry[4].bp.va;
  for (std::uint32_t i = 1; i < 16; ++i) {
    ASSERT_EQ(rdma40g_pf_hmc_allocate_pble(device(), 0, &chunk), RDMA40G_SUCCESS);
    EXPECT_EQ(chunk, i);
  }
  EXPECT_EQ(NewDmaBlocks(), 2u);
  std::uint64_t va = 0;
  std::uint32_t index = 0;
  ASSERT_EQ(rdma40g_pf_hmc_pble_get_va(device(), 0, 15, &va), RDMA40G_SUCCESS);
  EXPECT_EQ(va, page + 15 * 256);
  ASSERT_EQ(rdma40g_pf_hmc_pble_get_first_fpm_index(device(), 0, 5, &index), RDMA40G_SUCCESS);
  EXPECT_EQ(index, 512u + 5 * 32);

  // Full: -43, nothing changed. A freed chunk comes back first, backed.
  EXPECT_EQ(rdma40g_pf_hmc_allocate_pble(device(), 0, &chunk), RDMA40G_ERR_NO_FREE_PBLE);
  EXPECT_EQ(pool_.rows[0].last_backed, 15);
  ASSERT_EQ(rdma40g_pfvf_hmc_free_pble(device(), 0, 3), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_pf_hmc_allocate_pble(device(), 0, &chunk), RDMA40G_SUCCESS);
  EXPECT_EQ(chunk, 3u);
  EXPECT_EQ(NewDmaBlocks(), 2u);

  // The row's count bounds every look-up.
  EXPECT_EQ(rdma40g_pf_hmc_pble_get_va(device(), 0, 16, &va), RDMA40G_ERR_INVALID_PBLE_INDEX);
  EXPECT_EQ(rdma40g_pf_hmc_pble_get_first_fpm_index(device(), 0, 16, &index), RDMA40G_ERR_INVALID_PBLE_INDEX);
  EXPECT_EQ(rdma40g_pfvf_hmc_free_pble(device(), 0, 16), RDMA40G_ERR_INVALID_PBLE_INDEX);
  EXPECT_EQ(rdma40g_pf_hmc_allocate_pble(device(), 2, &chunk), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_pf_hmc_add_bp_for_pble(nullptr, 0), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                             "rdma40g_pf_hmc_allocate_pble: no free chunk in row 0\n",
                             "rdma40g_pf_hmc_pble_get_va: invalid pble index 0x10\n",
                             "pble_get_first_fpm_index: invalid pble index 0x10\n",
                             "rdma40g_pfvf_hmc_free_pble: invalid pble index 0x10\n",
                             "rdma40g_pf_hmc_allocate_pble: bad dev ptr\n",
                             "pf_hmc_add_bp_for_pble: error\n",
                         }));

  // The release: the page invalidated, the segment cleared, then freed.
  TakeWrites();
  StopPool();
  EXPECT_EQ(TakeWrites(),
            (Writes{{kPdInvalidate, 4 << 16 | 1}, {kSdHigh, 0}, {kSdLow, 0x800}, {kSdCmd, 1 | 0x80000000u}}));
  EXPECT_EQ(NewDmaBlocks(), 0u);
  EXPECT_EQ(cache_.sd_in_use, 0u);
}

TEST_F(Rdma40gHmc, SegmentAlignedPoolBacksWholeRowsFromDirectSegments) {
  answer_.sd_count = 5;
  answer_.base[kPble] = 2 * kSegment;
  SizeCache(0x80000);  // row 1 fills segment 2, row 0 segment 3
  StartPool();
  std::uint32_t chunk = 0;
  ASSERT_EQ(rdma40g_pf_hmc_allocate_pble(device(), 1, &chunk), RDMA40G_SUCCESS);
  EXPECT_EQ(NewDmaBlocks(), 1u);
  EXPECT_EQ(pool_.rows[1].last_backed, 511);
  const HWL_DEVICE_ADDRESS row1 = cache_.sd_entry[2].backing_page.va;
  EXPECT_EQ(pool_.rows[1].chunks[511].va, row1 + 511 * 4096);
  EXPECT_EQ(SegmentRegisterWrites(), SegmentWrites(2, cache_.sd_entry[2].backing_page.pa, 0x803));
  for (std::uint32_t i = 1; i < 512; ++i) ASSERT_EQ(rdma40g_pf_hmc_allocate_pble(device(), 1, &chunk), RDMA40G_SUCCESS);
  EXPECT_EQ(chunk, 511u);
  EXPECT_EQ(rdma40g_pf_hmc_allocate_pble(device(), 1, &chunk), RDMA40G_ERR_NO_FREE_PBLE);

  ASSERT_EQ(rdma40g_pf_hmc_allocate_pble(device(), 0, &chunk), RDMA40G_SUCCESS);
  EXPECT_EQ(pool_.rows[0].last_backed, 8191);
  EXPECT_EQ(pool_.rows[0].chunks[8191].va, cache_.sd_entry[3].backing_page.va + 8191 * 256);
  EXPECT_EQ(pool_.rows[0].chunks[8191].fpm_index, 262144u + 8191 * 32);
  for (std::uint32_t i = 1; i < 8191; ++i) pool_.rows[0].chunks[i].in_use = 1;
  ASSERT_EQ(rdma40g_pf_hmc_allocate_pble(device(), 0, &chunk), RDMA40G_SUCCESS);
  EXPECT_EQ(chunk, 8191u);
  EXPECT_EQ(rdma40g_pf_hmc_allocate_pble(device(), 0, &chunk), RDMA40G_ERR_NO_FREE_PBLE);
  EXPECT_EQ(NewDmaBlocks(), 2u);
  TakeWrites();
  StopPool();
  EXPECT_EQ(SegmentRegisterWrites(), [] {
    Writes writes = SegmentWrites(2, 0, 0x802);
    const Writes row0 = SegmentWrites(3, 0, 0x802);
    writes.insert(writes.end(), row0.begin(), row0.end());
    return writes;
  }());
  EXPECT_EQ(NewDmaBlocks(), 0u);

  // Without 2 MB to be had the segment is paged, and backs one chunk.
  machine_.dma.fail_above = 4096;
  StartPool();
  ASSERT_EQ(rdma40g_pf_hmc_allocate_pble(device(), 1, &chunk), RDMA40G_SUCCESS);
  EXPECT_EQ(cache_.sd_entry[2].entry_type, LAN40G_SD_TYPE_PAGED);
  EXPECT_EQ(pool_.rows[1].last_backed, 0);
  EXPECT_EQ(NewDmaBlocks(), 2u);
  StopPool();
  EXPECT_EQ(NewDmaBlocks(), 0u);
  TakeTrace();
}

TEST_F(Rdma40gHmc, RowOneStartsOnAPageWhereverTheObjectStarts) {
  answer_.sd_count = 4;
  struct Case {
    const char* what;
    std::uint64_t base;
    std::uint32_t pbles;
    rdma40g_status status;
    std::uint32_t first_pble, chunks;
    std::uint32_t sd, page;  // where chunk 0 lies
  };
  // clang-format off
  const Case cases[] = {
      {"on a page", kSegment + 0x3000, 0x80000, RDMA40G_SUCCESS, 512, 510, 1, 4},
      {"within a segment's first page", kSegment + 0x200, 0x80000, RDMA40G_SUCCESS, 448, 511, 1, 1},
      {"within a segment's last page", 2 * kSegment - 0x200, 0x80000, RDMA40G_SUCCESS, 64, 511, 2, 0},
      {"a row too short for the skip", kSegment + 0x3000, 1024, RDMA40G_ERR_NO_PBLE_BACKING, 0, 1, 0, 0},
      {"past the segments the table holds", 5 * kSegment, 1024, RDMA40G_ERR_INVALID_SD_INDEX, 0, 1, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer_.base[kPble] = c.base;
    SizeCache(c.pbles);
    StartPool();
    std::uint32_t chunk = 0;
    ASSERT_EQ(rdma40g_pf_hmc_allocate_pble(device(), 1, &chunk), c.status);
    EXPECT_EQ(pool_.rows[1].first_pble, c.first_pble);
    EXPECT_EQ(pool_.rows[1].chunk_count, c.chunks);
    if (c.status == RDMA40G_SUCCESS) {
      // Chunk 0 is the page behind the FPM address of its first entry.
      const std::uint64_t address = c.base + std::uint64_t{c.first_pble} * 8;
      EXPECT_EQ(address / kSegment, c.sd);
      const lan40g_hmc_sd_entry& segment = cache_.sd_entry[c.sd];
      const std::uint64_t expected = segment.entry_type == LAN40G_SD_TYPE_DIRECT
                                         ? segment.backing_page.va + address % kSegment
                                         : segment.pd_entry[c.page].bp.va;
      EXPECT_EQ(pool_.rows[1].chunks[0].va, expected);
    } else {
      EXPECT_EQ(NewDmaBlocks(), 0u);
    }
    StopPool();
    EXPECT_EQ(NewDmaBlocks(), 0u);
  }
  TakeTrace();
}

// ---- a VF's page-list space ----

// A cache of function `id` as a PF holds it for one of its VFs: 15 objects,
// 8 segments, object 14 over segments 1 and 2.
struct VfCache {
  VfCache(lan40g_hw* hw, std::uint8_t id) : hw(hw) {
    info.signature = LAN40G_HMC_INFO_SIGNATURE;
    info.hmc_fn_id = id;
    info.hmc_obj = objects;
    EXPECT_EQ(lan40g_alloc_virtual_memory(hw, &info.sd_table, 8 * sizeof(lan40g_hmc_sd_entry)), 0);
    std::memset(info.sd_table.va, 0, info.sd_table.size);
    info.sd_entry = static_cast<lan40g_hmc_sd_entry*>(info.sd_table.va);
    info.sd_cnt = 8;
    objects[kPble] = Object(kSegment, 0x80000, 8);
  }
  ~VfCache() { (void)lan40g_free_virtual_memory(hw, &info.sd_table); }
  lan40g_hw* hw;
  lan40g_hmc_info info{};
  lan40g_hmc_obj_info objects[kObjects] = {};
};

// A page the VF hands in: its own DMA block, the table's once taken.
lan40g_dma_block VfPage(lan40g_hw* hw, std::uint64_t bytes) {
  lan40g_dma_block page{};
  EXPECT_EQ(lan40g_alloc_dma_memory(hw, &page, 0, bytes, 4096), 0);
  return page;
}

TEST_F(Rdma40gHmc, VfAllocationWrapsFromItsSearchPosition) {
  // The device is a VF: its cache is its function's entry.
  device()->is_pf = 0;
  device()->hmc_fn_id = 20;
  device()->vf_hmc_info[4] = &cache_;
  device()->hmc_info = nullptr;
  answer_.sd_count = 3;
  answer_.base[kPble] = kSegment + 0x3000;
  SizeCache(1024);  // row 0: 16 chunks from PBLE 512, at page 4 of segment 1
  StartPool();
  lan40g_dma_block page = VfPage(hw(), 4096);
  std::uint32_t index = 0;
  ASSERT_EQ(rdma40g_vf_hmc_add_bp(device(), &page, 1, 0, &index), RDMA40G_SUCCESS);
  EXPECT_EQ(index, 512u + 4);
  EXPECT_EQ(pool_.rows[0].last_backed, 15);
  EXPECT_EQ(pool_.rows[0].chunks[15].va, page.va + 15 * 256);
  EXPECT_EQ(cache_.sd_entry[1].entry_type, LAN40G_SD_TYPE_PAGED);
  EXPECT_EQ(cache_.sd_entry[1].pd_entry[4].bp.va, page.va);
  EXPECT_EQ(SegmentRegisterWrites(), Writes{});  // the PF registers it

  // From the search position to the row's end, then from chunk 0.
  pool_.rows[0].search_pos = 14;
  std::uint32_t chunk = 0, fpm = 0;
  std::uint64_t va = 0;
  for (const std::uint32_t expected : {14u, 15u, 0u}) {
    ASSERT_EQ(rdma40g_vf_hmc_allocate_pble(device(), 0, &fpm, &va, &chunk), RDMA40G_SUCCESS);
    EXPECT_EQ(chunk, expected);
    EXPECT_EQ(fpm, 512u + 32 * expected);
    EXPECT_EQ(va, page.va + 256 * expected);
  }
  EXPECT_EQ(pool_.rows[0].search_pos, 1u);
  // Full: -43 and nothing moves; a freed chunk is found from there.
  for (std::uint32_t i = 1; i < 14; ++i) pool_.rows[0].chunks[i].in_use = 1;
  EXPECT_EQ(rdma40g_vf_hmc_allocate_pble(device(), 0, &fpm, &va, &chunk), RDMA40G_ERR_NO_FREE_PBLE);
  EXPECT_EQ(pool_.rows[0].search_pos, 1u);
  ASSERT_EQ(rdma40g_pfvf_hmc_free_pble(device(), 0, 9), RDMA40G_SUCCESS);
  ASSERT_EQ(rdma40g_vf_hmc_allocate_pble(device(), 0, &fpm, &va, &chunk), RDMA40G_SUCCESS);
  EXPECT_EQ(chunk, 9u);
  EXPECT_EQ(pool_.rows[0].search_pos, 10u);
  // Row 1's chunk has no backing yet.
  EXPECT_EQ(rdma40g_vf_hmc_allocate_pble(device(), 1, &fpm, &va, &chunk), RDMA40G_ERR_NO_PBLE_BACKING);
  EXPECT_EQ(pool_.rows[1].chunks[0].in_use, 0);
  EXPECT_EQ(rdma40g_vf_hmc_allocate_pble(device(), 0, nullptr, &va, &chunk), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_vf_hmc_allocate_pble: no free chunk in row 0\n",
                                                   "rdma40g_vf_hmc_allocate_pble: backing page no valid\n",
                                                   "rdma40g_vf_hmc_allocate_pble: bad dev ptr\n"}));

  // The VF frees its own pages; no register is written.
  ASSERT_EQ(rdma40g_vf_free_pble_bp(device()), RDMA40G_SUCCESS);
  EXPECT_EQ(TakeWrites(), Writes{});
  EXPECT_EQ(NewDmaBlocks(), 0u);
  EXPECT_EQ(cache_.sd_entry[1].valid, 0);
  EXPECT_EQ(cache_.sd_in_use, 0u);
  device()->pble_info = nullptr;
  device()->vf_hmc_info[4] = nullptr;
  device()->hmc_info = &cache_;
}

TEST_F(Rdma40gHmc, VfPagesBackWholeSegmentsAndAreRefusedWhereBackingIs) {
  answer_.sd_count = 5;
  answer_.base[kPble] = 2 * kSegment;
  SizeCache(0x80000);  // row 1 fills segment 2, row 0 segment 3
  StartPool();
  lan40g_dma_block segment = VfPage(hw(), kSegment);
  std::uint32_t index = 0;
  ASSERT_EQ(rdma40g_vf_hmc_add_bp(device(), &segment, 2, 1, &index), RDMA40G_SUCCESS);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(pool_.rows[1].last_backed, 511);
  EXPECT_EQ(pool_.rows[1].chunks[511].va, segment.va + 511 * 4096);
  EXPECT_EQ(pool_.rows[1].chunks[511].fpm_index, 511u * 512);
  EXPECT_EQ(cache_.sd_entry[2].backing_page.va, segment.va);

  // Segment 3 already valid: neither a direct nor a paged page is taken
  // for row 0; row 1 has no chunk left to back. Each page stays the VF's.
  cache_.sd_entry[3].valid = 1;
  cache_.sd_entry[3].entry_type = LAN40G_SD_TYPE_DIRECT;
  lan40g_dma_block page = VfPage(hw(), 4096);
  EXPECT_EQ(rdma40g_vf_hmc_add_bp(device(), &page, 2, 0, &index), RDMA40G_ERR_INVALID_PBLE_INDEX);
  EXPECT_EQ(rdma40g_vf_hmc_add_bp(device(), &page, 1, 0, &index), RDMA40G_ERR_INVALID_PBLE_INDEX);
  cache_.sd_entry[3] = {};
  EXPECT_EQ(rdma40g_vf_hmc_add_bp(device(), &page, 1, 1, &index), RDMA40G_ERR_NO_PBLE_BACKING);
  EXPECT_EQ(rdma40g_vf_hmc_add_bp(device(), &page, 1, 0, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_vf_hmc_add_bp(device(), nullptr, 1, 0, &index), RDMA40G_ERR_BAD_PTR);
  // A page smaller than its segment backs only the chunks it holds.
  ASSERT_EQ(rdma40g_vf_hmc_add_bp(device(), &page, 2, 0, &index), RDMA40G_SUCCESS);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(pool_.rows[0].last_backed, 15);
  EXPECT_EQ(TakeTrace(),
            (std::vector<std::string>{
                "rdma40g_vf_hmc_add_bp: invalid pble idx sd\n", "rdma40g_vf_hmc_add_bp: invalid pble idx pd\n",
                "rdma40g_vf_hmc_add_bp: backing page no valid\n", "rdma40g_vf_hmc_add_bp: invalid pd_sd_idx 0x0\n",
                "rdma40g_vf_hmc_add_bp: bad bp ptr\n"}));
  ASSERT_EQ(rdma40g_vf_free_pble_bp(device()), RDMA40G_SUCCESS);
  EXPECT_EQ(NewDmaBlocks(), 0u);
  EXPECT_EQ(cache_.sd_in_use, 0u);
  device()->pble_info = nullptr;
}

TEST_F(Rdma40gHmc, PfRegistersAndUnregistersAVfsPages) {
  VfCache vf(hw(), 20);
  device()->vf_hmc_info[4] = &vf.info;
  struct IdCase {
    std::uint8_t id;
    rdma40g_status configure, unconfigure;
  };
  // The own id and 16 to 46 are accepted (an unknown type then refused,
  // a missing cache -19); every other id is refused first.
  const IdCase ids[] = {{0, LAN40G_ERR_SD_TYPE, RDMA40G_SUCCESS},
                        {1, RDMA40G_ERR_INVALID_HMCFN_ID, RDMA40G_ERR_INVALID_HMCFN_ID},
                        {15, RDMA40G_ERR_INVALID_HMCFN_ID, RDMA40G_ERR_INVALID_HMCFN_ID},
                        {16, RDMA40G_ERR_BAD_PTR, RDMA40G_ERR_BAD_PTR},
                        {20, LAN40G_ERR_SD_TYPE, RDMA40G_SUCCESS},
                        {46, RDMA40G_ERR_BAD_PTR, RDMA40G_ERR_BAD_PTR},
                        {47, RDMA40G_ERR_INVALID_HMCFN_ID, RDMA40G_ERR_INVALID_HMCFN_ID}};
  for (const IdCase& c : ids) {
    SCOPED_TRACE(static_cast<int>(c.id));
    EXPECT_EQ(rdma40g_pf_configure_vf_bp_for_pbles(device(), c.id, 3, 1, 0x1000), c.configure);
    EXPECT_EQ(rdma40g_pf_unconfigure_vf_pble_bp(device(), c.id), c.unconfigure);
  }
  EXPECT_EQ(rdma40g_pf_configure_vf_bp_for_pbles(nullptr, 20, 1, 1, 0x1000), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_pf_unconfigure_vf_pble_bp(nullptr, 20), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_vf_free_pble_bp(nullptr), RDMA40G_ERR_BAD_PTR);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "rdma40g_pf_configure_vf_bp_for_pbles: invalid hmc_fn_id 0x2f\n"),
            trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "rdma40g_pf_unconfigure_vf_pble_bp: invalid hmc_fn_id 0xf\n"),
            trace.end());
  EXPECT_EQ(TakeWrites(), Writes{});

  // Without a descriptor page to be had, the segment stays as it was.
  machine_.dma.fail_all = true;
  EXPECT_EQ(rdma40g_pf_configure_vf_bp_for_pbles(device(), 20, 1, 512 + 1, 0xABC000), LAN40G_ERR_NO_MEMORY);
  machine_.dma.fail_all = false;
  EXPECT_EQ(vf.info.sd_entry[1].valid, 0);
  EXPECT_EQ(vf.info.sd_in_use, 0u);
  EXPECT_EQ(TakeWrites(), Writes{});
  TakeTrace();

  // Two pages of segment 1: the first brings its descriptor page, made
  // paged and registered; each page's descriptor goes into it.
  ASSERT_EQ(rdma40g_pf_configure_vf_bp_for_pbles(device(), 20, 1, 512 + 1, 0xABC000), RDMA40G_SUCCESS);
  const lan40g_hmc_sd_entry& paged = vf.info.sd_entry[1];
  EXPECT_EQ(SegmentRegisterWrites(), SegmentWrites(1, paged.pd_page.pa, 0x801));
  ASSERT_EQ(rdma40g_pf_configure_vf_bp_for_pbles(device(), 20, 1, 512 + 2, 0xDEF000), RDMA40G_SUCCESS);
  EXPECT_EQ(SegmentRegisterWrites(), Writes{});
  EXPECT_EQ(NewDmaBlocks(), 1u);
  EXPECT_EQ(paged.entry_type, LAN40G_SD_TYPE_PAGED);
  EXPECT_EQ(paged.ref_cnt, 2u);
  ASSERT_NE(paged.pd_entry, nullptr);
  EXPECT_EQ(paged.pd_entry[2].bp.pa, 0xDEF000u);
  EXPECT_EQ(paged.pd_entry[2].valid, 1);
  EXPECT_EQ(ReadQword(paged.pd_page.pa + 8), 0xABC001u);
  EXPECT_EQ(ReadQword(paged.pd_page.pa + 16), 0xDEF001u);
  EXPECT_EQ(rdma40g_pf_configure_vf_bp_for_pbles(device(), 20, 1, 512 + 2, 0x123000), LAN40G_ERR_PD_INDEX);
  EXPECT_EQ(paged.pd_entry[2].bp.pa, 0xDEF000u);
  // A direct segment; offered again it is refused.
  ASSERT_EQ(rdma40g_pf_configure_vf_bp_for_pbles(device(), 20, 2, 2, 0x40000000), RDMA40G_SUCCESS);
  EXPECT_EQ(SegmentRegisterWrites(), SegmentWrites(2, 0x40000000, 0x803));
  EXPECT_EQ(rdma40g_pf_configure_vf_bp_for_pbles(device(), 20, 2, 2, 0x40200000), RDMA40G_ERR_INVALID_SD_INDEX);
  EXPECT_EQ(rdma40g_pf_configure_vf_bp_for_pbles(device(), 20, 2, 8, 0x40200000), RDMA40G_ERR_INVALID_SD_INDEX);
  EXPECT_EQ(vf.info.sd_in_use, 2u);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_pf_configure_vf_bp_for_pbles: invalid pd index 0x202\n",
                                                   "rdma40g_pf_configure_vf_bp_for_pbles: invalid sd index 0x2\n",
                                                   "rdma40g_pf_configure_vf_bp_for_pbles: invalid sd index 0x8\n"}));

  // Undone: each page invalidated, both segments cleared (the paged one
  // before its descriptor page goes), the VF's pages left to it.
  TakeWrites();
  ASSERT_EQ(rdma40g_pf_unconfigure_vf_pble_bp(device(), 20), RDMA40G_SUCCESS);
  Writes expected = {{kPdInvalidate, 1 << 16 | 1}, {kPdInvalidate, 2 << 16 | 1}};
  for (const Writes& segment : {SegmentWrites(1, 0, 0x800), SegmentWrites(2, 0, 0x802)}) {
    expected.insert(expected.end(), segment.begin(), segment.end());
  }
  EXPECT_EQ(TakeWrites(), expected);
  EXPECT_EQ(NewDmaBlocks(), 0u);
  EXPECT_EQ(vf.info.sd_in_use, 0u);
  EXPECT_EQ(vf.info.sd_entry[1].valid, 0);

  // A device that is no PF writes the function's own set.
  device()->is_pf = 0;
  ASSERT_EQ(rdma40g_pf_configure_vf_bp_for_pbles(device(), 20, 2, 1, 0x40000000), RDMA40G_SUCCESS);
  EXPECT_EQ(
      SegmentRegisterWrites(),
      (Writes{{kFunctionSdHigh + 80, 0}, {kFunctionSdLow + 80, 0x40000803}, {kFunctionSdCmd + 80, 1 | 0x80000000u}}));
  ASSERT_EQ(rdma40g_pf_unconfigure_vf_pble_bp(device(), 20), RDMA40G_SUCCESS);
  EXPECT_EQ(SegmentRegisterWrites(),
            (Writes{{kFunctionSdHigh + 80, 0}, {kFunctionSdLow + 80, 0x802}, {kFunctionSdCmd + 80, 1 | 0x80000000u}}));
  device()->is_pf = 1;
  device()->vf_hmc_info[4] = nullptr;
}

TEST_F(Rdma40gHmc, PfSizesAVfsCacheAndTheVfTakesItsBases) {
  std::uint32_t counts[kObjects];
  for (std::uint32_t i = 0; i < kObjects; ++i) counts[i] = 100 + i;
  EXPECT_EQ(rdma40g_pf_init_vfhmc(device(), 20, nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_pf_init_vfhmc(device(), 15, counts), RDMA40G_ERR_INVALID_HMCFN_ID);
  EXPECT_EQ(rdma40g_pf_init_vfhmc(device(), 48, counts), RDMA40G_ERR_INVALID_HMCFN_ID);
  EXPECT_EQ(rdma40g_pf_init_vfhmc(device(), 20, counts), RDMA40G_ERR_BAD_PTR);  // no cache for it
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_pf_init_vfhmc: invalid vf_cnt_array  0x0\n",
                                                   "rdma40g_pf_init_vfhmc: invalid vf_hmc_fn_id  0xf\n",
                                                   "rdma40g_pf_init_vfhmc: invalid vf_hmc_fn_id  0x30\n",
                                                   "rdma40g_init_iw_hmc: bad hmc_info ptr\n"}));
  EXPECT_EQ(commands_, std::vector<std::uint8_t>{});

  // The VF's answer, waited for on the CCQ, then the counts.
  lan40g_hmc_info vf{};
  lan40g_hmc_obj_info vf_objects[kObjects] = {};
  vf.hmc_obj = vf_objects;
  device()->vf_hmc_info[20 - 16] = &vf;
  InitCcq(4);
  WriteCompletion(0, 1, {.wqe_index = cqp()->head});
  ASSERT_EQ(rdma40g_pf_init_vfhmc(device(), 20, counts), RDMA40G_SUCCESS);
  EXPECT_EQ(commands_, std::vector<std::uint8_t>{0x20});
  EXPECT_EQ(vf.hmc_fn_id, 20);
  for (std::uint32_t i = 0; i < kObjects; ++i) EXPECT_EQ(vf.hmc_obj[i].cnt, 100 + i);
  EXPECT_EQ(vf.hmc_obj[3].max_cnt, 0x1003u);

  // The VF's own device takes the bases the PF committed for it.
  device()->is_pf = 0;
  device()->hmc_fn_id = 20;
  std::uint32_t bases[kObjects];
  for (std::uint32_t i = 0; i < kObjects; ++i) bases[i] = 0x80000000u + 0x1000 * i;
  vf.hmc_obj[7].base = 0xFFFFFFFF00000000;
  ASSERT_EQ(rdma40g_vf_configure_vffpm(device(), bases), RDMA40G_SUCCESS);
  for (std::uint32_t i = 0; i < kObjects; ++i) EXPECT_EQ(vf.hmc_obj[i].base, 0x80000000u + 0x1000 * i);
  EXPECT_EQ(rdma40g_vf_configure_vffpm(device(), nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_vf_configure_vffpm(nullptr, bases), RDMA40G_ERR_BAD_PTR);
  device()->vf_hmc_info[20 - 16] = nullptr;
  EXPECT_EQ(rdma40g_vf_configure_vffpm(device(), bases), RDMA40G_ERR_BAD_PTR);  // no cache of its own
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_vf_configure_vffpm: bad base_addr_array ptr\n",
                                                   "rdma40g_vf_configure_vffpm: bad dev ptr\n",
                                                   "rdma40g_vf_configure_vffpm: bad dev ptr\n"}));
  device()->is_pf = 1;
  device()->hmc_fn_id = 0;
  (void)lan40g_free_virtual_memory(hw(), &vf.sd_table);
}

TEST_F(Rdma40gHmc, RegisterlessFinishersFreeWithoutWritingRegisters) {
  answer_.first_sd = 0;
  answer_.sd_count = 3;
  SizeCache(1024);
  cache_.hmc_obj[3] = Object(0, 1024, 8);       // two pages of paged segment 0
  cache_.hmc_obj[4] = Object(kSegment, 1, 64);  // direct segment 1
  lan40g_iw_hmc_create_info hte = Create(&cache_, 3, 0, 1024, 1, 0);
  lan40g_iw_hmc_create_info arp = Create(&cache_, 4, 0, 1, 2, 0);
  ASSERT_EQ(lan40g_create_iw_hmc_obj(hw(), &hte), RDMA40G_SUCCESS);
  ASSERT_EQ(lan40g_create_iw_hmc_obj(hw(), &arp), RDMA40G_SUCCESS);
  ASSERT_EQ(lan40g_hmc_iw_finish_add_sd_noreg(hw(), &hte), RDMA40G_SUCCESS);
  ASSERT_EQ(lan40g_hmc_iw_finish_add_sd_noreg(hw(), &arp), RDMA40G_SUCCESS);
  EXPECT_EQ(hte.add_sd_list.va, nullptr);
  EXPECT_EQ(hte.add_sd_cnt, 0u);
  EXPECT_EQ(cache_.sd_entry[0].valid, 1);
  EXPECT_EQ(NewDmaBlocks(), 4u);  // descriptor page, two pages, the direct segment

  lan40g_iw_hmc_delete_info remove_hte = Delete(&cache_, 3, 0, 1024, 0);
  lan40g_iw_hmc_delete_info remove_arp = Delete(&cache_, 4, 0, 1, 0);
  ASSERT_EQ(lan40g_del_iw_hmc_obj(hw(), &remove_hte), RDMA40G_SUCCESS);
  ASSERT_EQ(lan40g_del_iw_hmc_obj(hw(), &remove_arp), RDMA40G_SUCCESS);
  TakeWrites();  // the pages' invalidations
  ASSERT_EQ(lan40g_iw_finish_del_sd_noreg(hw(), &remove_hte), RDMA40G_SUCCESS);
  ASSERT_EQ(lan40g_iw_finish_del_sd_noreg(hw(), &remove_arp), RDMA40G_SUCCESS);
  EXPECT_EQ(TakeWrites(), Writes{});
  EXPECT_EQ(remove_hte.del_sd_list.va, nullptr);
  EXPECT_EQ(NewDmaBlocks(), 0u);
  EXPECT_EQ(cache_.sd_in_use, 0u);

  EXPECT_EQ(lan40g_hmc_iw_finish_add_sd_noreg(hw(), nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(lan40g_iw_finish_del_sd_noreg(hw(), nullptr), RDMA40G_ERR_BAD_PTR);
  remove_hte.hmc_info = nullptr;
  EXPECT_EQ(lan40g_iw_finish_del_sd_noreg(hw(), &remove_hte), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"lan40g_hmc_iw_finish_add_sd_noreg: bad info ptr\n",
                                                   "lan40g_iw_finish_del_sd_noreg: bad info ptr\n",
                                                   "lan40g_iw_finish_del_sd_noreg: bad hmc_info ptr\n"}));
}

}  // namespace
}  // namespace lan40g_test
