// The 40-gigabit host memory cache through the shared code's headers: the
// LAN area's sizing from the hardware's limits, its backing store (direct
// and paged segments, the fallback, shared segments, failed creations), the
// segment registers, object addresses and their refusals, the shutdown, and
// the packing of host records into context bits. The cache is small and its
// registers are a file of the test's own; no adapter is opened.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "shared/lan40g/lan40g_hmc.h"
#include "shared/lan40g/lan40g_lan_hmc.h"
#include "shared/lan40g/lan40g_osdep.h"
#include "support/lan40g_context_fixture.h"
#include "support/lan40g_names.h"

namespace lan40g_test {
namespace {

constexpr std::uint32_t kSdHigh = 0xC0200;
constexpr std::uint32_t kSdLow = 0xC0100;
constexpr std::uint32_t kSdCmd = 0xC0000;
constexpr std::uint32_t kPdInvalidate = 0xC0300;
constexpr std::uint32_t kFunctionSdHigh = 0xC81C0;
constexpr std::uint32_t kFunctionSdLow = 0xC80C0;
constexpr std::uint32_t kFunctionSdCmd = 0xC7FC0;
constexpr std::uint32_t kFunctionPdInvalidate = 0xC82C0;
constexpr std::uint32_t kQueueMax = 0xC2008;
constexpr std::uint32_t kTxSize = 0xC2004;
constexpr std::uint32_t kRxSize = 0xC200C;
constexpr std::uint32_t kFcoeMax = 0xC2014;
constexpr std::uint32_t kFcoeSize = 0xC2010;
constexpr std::uint32_t kFilterMax = 0xC20D0;
constexpr std::uint32_t kFilterSize = 0xC2018;
constexpr std::uint32_t kObjectBase = 0xC6200;  // type t: + 0x200 (t - 1)
constexpr std::uint32_t kObjectCount = 0xC6300;

std::vector<sim::Register> HmcRegisters() {
  std::vector<sim::Register> rows;
  for (const std::uint32_t offset : {kSdHigh, kSdLow, kSdCmd, kPdInvalidate, kQueueMax, kTxSize, kRxSize, kFcoeMax,
                                     kFcoeSize, kFilterMax, kFilterSize}) {
    rows.push_back({.name = "hmc", .offset = offset, .width = 4});
  }
  for (std::uint32_t function = 0; function < 4; ++function) {
    for (const std::uint32_t offset : {kFunctionSdHigh, kFunctionSdLow, kFunctionSdCmd, kFunctionPdInvalidate}) {
      rows.push_back({.name = "function hmc", .offset = offset + 4 * function, .width = 4});
    }
  }
  for (std::uint32_t type = 0; type < 4; ++type) {
    rows.push_back({.name = "object base", .offset = kObjectBase + 0x200 * type, .width = 4});
    rows.push_back({.name = "object count", .offset = kObjectCount + 0x200 * type, .width = 4});
  }
  return rows;
}

class Lan40gHmc : public Lan40gContextTest {
 protected:
  void SetUp() override {
    Lan40gContextTest::SetUp();
    model_window_ = window();
    window() = test::RegisterWindow(file_);
    file_.Set(kQueueMax, 64);
    file_.Set(kTxSize, 7);  // 128-byte transmit contexts
    file_.Set(kRxSize, 5);  // 32-byte receive contexts
    file_.Set(kFcoeSize, 6);
    file_.Set(kFilterSize, 5);
    TakeTrace();
  }
  void TearDown() override {
    (void)lan40g_shutdown_lan_hmc(hw());
    for (lan40g_dma_block& block : blocks_) (void)lan40g_free_dma_memory(hw(), &block);
    EXPECT_EQ(machine_.dma.live(), 0u);
    window() = model_window_;
    Lan40gContextTest::TearDown();
  }

  lan40g_hmc_info& hmc() { return hw()->hmc; }
  const lan40g_hmc_obj_info& object(std::uint32_t type) { return hmc().hmc_obj[type]; }
  lan40g_hmc_sd_entry& segment(std::uint32_t sd) { return hmc().sd_entry[sd]; }

  // The writes since the last call, in order.
  std::vector<Write> TakeWrites() {
    std::vector<Write> writes;
    for (const sim::RegisterAccess& access : file_.log) {
      if (access.write) writes.push_back({access.offset, static_cast<std::uint32_t>(access.value)});
    }
    file_.log.clear();
    return writes;
  }
  static std::vector<Write> SegmentWrites(std::uint32_t sd, std::uint64_t address, std::uint32_t low) {
    return {{kSdHigh, static_cast<std::uint32_t>(address >> 32)},
            {kSdLow, static_cast<std::uint32_t>(address) | low},
            {kSdCmd, sd | 0x80000000u}};
  }

  // A cache of `tx`/`rx` queues set up and backed by `model`.
  void Configure(std::uint32_t tx, std::uint32_t rx, std::int32_t model) {
    ASSERT_EQ(lan40g_init_lan_hmc(hw(), tx, rx, 0, 0), LAN40G_SUCCESS);
    ASSERT_EQ(lan40g_configure_lan_hmc(hw(), model), LAN40G_SUCCESS);
  }

  // Device-visible bytes of the test's own, freed at the end.
  HWL_DEVICE_ADDRESS Block(std::uint32_t bytes, std::uint8_t fill) {
    lan40g_dma_block& block = blocks_.emplace_back();
    EXPECT_EQ(lan40g_alloc_dma_memory(hw(), &block, 0, bytes, 4096), LAN40G_SUCCESS);
    HwlFillMappedMemory(block.va, fill, bytes);
    return block.va;
  }
  static std::vector<std::uint8_t> Bytes(HWL_DEVICE_ADDRESS at, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    HwlCopyFromMappedMemory(bytes.data(), at, count);
    return bytes;
  }
  std::uint64_t Physical64(HWL_DEVICE_ADDRESS at) {
    std::uint64_t value = 0;
    HwlCopyFromMappedMemory(&value, at, sizeof(value));
    return value;
  }

  sim::RegisterFile file_{machine_.clock, 0x100000, HmcRegisters()};
  test::RegisterWindow model_window_;
  std::vector<lan40g_dma_block> blocks_;
};

// ---- sizing ----

TEST_F(Lan40gHmc, SizingFollowsTheSizeRegistersAndRefusesWhatDoesNotFit) {
  struct Case {
    const char* name;
    std::uint32_t tx, rx;
    std::uint32_t tx_size, rx_size;  // size codes
    std::int32_t status;
    std::uint64_t rx_base, area;
    const char* message;
  };
  const Case cases[] = {
      {"64/64, 128- and 32-byte contexts", 64, 64, 7, 5, LAN40G_SUCCESS, 8192, 10240, nullptr},
      // The area ends where the last object does, not at a fixed 128/32
      // bytes per context.
      {"256-byte transmit contexts", 64, 64, 8, 5, LAN40G_SUCCESS, 16384, 18432, nullptr},
      {"64-byte receive contexts", 64, 64, 7, 6, LAN40G_SUCCESS, 8192, 12288, nullptr},
      {"unaligned end", 3, 3, 7, 5, LAN40G_SUCCESS, 512, 1024, nullptr},
      {"more receive queues than allowed", 64, 65, 7, 5, LAN40G_ERR_HMC_OBJECT_COUNT, 8192, 0,
       "lan40g_init_lan_hmc: Rx context: asks for 0x41 but max allowed is 0x40, returns error -50\n"},
      {"more transmit queues than allowed", 66, 1, 7, 5, LAN40G_ERR_HMC_OBJECT_COUNT, 0, 0,
       "lan40g_init_lan_hmc: Tx context: asks for 0x42 but max allowed is 0x40, returns error -50\n"},
      // Untrusted size registers: no shift out of range, no wrap.
      {"size code 40", 64, 64, 40, 5, LAN40G_ERR_HMC_OBJECT_COUNT, 0, 0,
       "lan40g_init_lan_hmc: Tx context: 0x40 objects of size code 40 do not fit, returns error -50\n"},
      {"size code 0xFFFFFFFF", 1, 64, 7, 0xFFFFFFFF, LAN40G_ERR_HMC_OBJECT_COUNT, 512, 0,
       "lan40g_init_lan_hmc: Rx context: 0x40 objects of size code 4294967295 do not fit, returns error -50\n"},
      {"area past the base registers' reach", 64, 64, 20, 5, LAN40G_ERR_HMC_OBJECT_COUNT, 0, 0,
       "lan40g_init_lan_hmc: Tx context: 0x40 objects of size code 20 do not fit, returns error -50\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_.Set(kTxSize, c.tx_size);
    file_.Set(kRxSize, c.rx_size);
    ASSERT_EQ(lan40g_init_lan_hmc(hw(), c.tx, c.rx, 0, 0), c.status);
    const std::vector<std::string> trace = TakeTrace();
    ASSERT_EQ(hmc().signature, LAN40G_HMC_INFO_SIGNATURE);
    EXPECT_EQ(object(LAN40G_HMC_LAN_RX).base, c.rx_base);
    if (c.status == LAN40G_SUCCESS) {
      EXPECT_TRUE(trace.empty());
      EXPECT_EQ(object(LAN40G_HMC_LAN_FULL).size, c.area);
      EXPECT_EQ(object(LAN40G_HMC_LAN_FULL).cnt, c.tx + c.rx);
      EXPECT_EQ(object(LAN40G_HMC_LAN_FULL).max_cnt, 128u);  // two queue maxima, FCoE 0
      EXPECT_EQ(object(LAN40G_HMC_LAN_TX).size, 1u << c.tx_size);
      EXPECT_EQ(object(LAN40G_HMC_FCOE_CTX).base, c.area);
      EXPECT_EQ(hmc().sd_cnt, 1u);
    } else {
      EXPECT_EQ(trace, std::vector<std::string>{c.message});
      // The types after the refused one are not set up, and no segment
      // table is made.
      for (const std::uint32_t t : {LAN40G_HMC_FCOE_CTX, LAN40G_HMC_FCOE_FILT}) {
        EXPECT_EQ(object(t).base + object(t).cnt + object(t).max_cnt + object(t).size, 0u) << t;
      }
      EXPECT_EQ(hmc().sd_table.va, nullptr);
    }
    EXPECT_EQ(lan40g_shutdown_lan_hmc(hw()), c.status == LAN40G_SUCCESS ? LAN40G_SUCCESS : LAN40G_ERR_BAD_PTR);
    TakeTrace();
  }
}

// ---- backing store ----

TEST_F(Lan40gHmc, DirectAreaProgramsOneSegmentAndTheObjectRegisters) {
  ASSERT_NO_FATAL_FAILURE(Configure(64, 64, LAN40G_HMC_MODEL_DIRECT_ONLY));
  const lan40g_hmc_sd_entry& sd = segment(0);
  EXPECT_EQ(sd.entry_type, LAN40G_SD_TYPE_DIRECT);
  EXPECT_EQ(sd.valid, 1);
  EXPECT_EQ(sd.backing_page.size, 10240u);
  EXPECT_EQ(hmc().sd_in_use, 1u);
  std::vector<Write> expected = SegmentWrites(0, sd.backing_page.pa, 0x803);
  const std::uint32_t bases[] = {0, 16, 20, 20};  // 512-byte units
  const std::uint32_t counts[] = {64, 64, 0, 0};
  for (std::uint32_t t = 0; t < 4; ++t) {
    expected.push_back({kObjectBase + 0x200 * t, bases[t]});
    expected.push_back({kObjectCount + 0x200 * t, counts[t]});
  }
  EXPECT_EQ(TakeWrites(), expected);

  // Receive objects follow the 64 transmit contexts of 128 bytes.
  HWL_DEVICE_ADDRESS address = 0;
  ASSERT_EQ(lan40g_hmc_get_object_va(&hmc(), &address, LAN40G_HMC_LAN_RX, 0), LAN40G_SUCCESS);
  EXPECT_EQ(address, sd.backing_page.va + 8192);
  ASSERT_EQ(lan40g_hmc_get_object_va(&hmc(), &address, LAN40G_HMC_LAN_RX, 63), LAN40G_SUCCESS);
  EXPECT_EQ(address, sd.backing_page.va + 8192 + 63 * 32);

  // The shutdown clears the segment and leaves nothing to reach.
  EXPECT_EQ(lan40g_shutdown_lan_hmc(hw()), LAN40G_SUCCESS);
  EXPECT_EQ(TakeWrites(), SegmentWrites(0, 0, 0x802));
  EXPECT_EQ(machine_.dma.live(), 0u);
  EXPECT_EQ(hmc().signature, 0u);
  EXPECT_EQ(hmc().hmc_obj, nullptr);
  EXPECT_EQ(hmc().sd_entry, nullptr);
  EXPECT_EQ(hmc().sd_table.va, nullptr);
  EXPECT_EQ(hmc().hmc_obj_mem.va, nullptr);
  EXPECT_EQ(hmc().sd_cnt, 0u);
  TakeTrace();
  address = 0x1234;
  EXPECT_EQ(lan40g_hmc_get_object_va(&hmc(), &address, LAN40G_HMC_LAN_RX, 0), LAN40G_ERR_BAD_PTR);
  EXPECT_EQ(lan40g_clear_lan_tx_queue_context(hw(), 0), LAN40G_ERR_BAD_PTR);
  EXPECT_EQ(address, 0x1234u);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"lan40g_hmc_get_object_va: bad hmc_info->hmc_obj ptr\n",
                                                    "lan40g_hmc_get_object_va: bad hmc_info->hmc_obj ptr\n"}));
  // A second shutdown (a stop after a failed start) frees nothing twice.
  EXPECT_EQ(lan40g_shutdown_lan_hmc(hw()), LAN40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"lan40g_delete_hmc_object: bad hmc_info->signature\n"});
  EXPECT_TRUE(TakeWrites().empty());
}

TEST_F(Lan40gHmc, ModelsFallBackOrRefuse) {
  struct Case {
    const char* name;
    std::int32_t model;
    int fail_nth;  // which device allocation fails, 0: none
    std::int32_t status;
    std::uint32_t entry_type;  // of the segment made, 0: none
  };
  const Case cases[] = {
      {"direct preferred", LAN40G_HMC_MODEL_DIRECT_PREFERRED, 0, LAN40G_SUCCESS, LAN40G_SD_TYPE_DIRECT},
      {"direct preferred, direct refused", LAN40G_HMC_MODEL_DIRECT_PREFERRED, 1, LAN40G_SUCCESS,
       LAN40G_SD_TYPE_PAGED},
      {"direct only, refused", LAN40G_HMC_MODEL_DIRECT_ONLY, 1, LAN40G_ERR_NO_MEMORY, 0},
      {"paged only", LAN40G_HMC_MODEL_PAGED_ONLY, 0, LAN40G_SUCCESS, LAN40G_SD_TYPE_PAGED},
      {"paged only, a page refused", LAN40G_HMC_MODEL_PAGED_ONLY, 3, LAN40G_ERR_NO_MEMORY, 0},
      {"model 3", 3, 0, LAN40G_ERR_SD_TYPE, 0},
      {"model -1", -1, 0, LAN40G_ERR_SD_TYPE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 64 + 64 contexts: 10240 bytes, three pages when paged.
    ASSERT_EQ(lan40g_init_lan_hmc(hw(), 64, 64, 0, 0), LAN40G_SUCCESS);
    TakeWrites();
    machine_.dma.fail_nth = c.fail_nth;
    EXPECT_EQ(lan40g_configure_lan_hmc(hw(), c.model), c.status);
    machine_.dma.fail_nth = 0;
    const lan40g_hmc_sd_entry& sd = segment(0);
    EXPECT_EQ(sd.entry_type, c.entry_type);
    const std::vector<Write> writes = TakeWrites();
    if (c.entry_type == LAN40G_SD_TYPE_PAGED) {
      EXPECT_EQ(machine_.dma.live(), 4u);  // the PD page and three backing pages
      EXPECT_EQ(sd.ref_cnt, 3u);
      ASSERT_GE(writes.size(), 3u);
      EXPECT_EQ(std::vector<Write>(writes.begin(), writes.begin() + 3), SegmentWrites(0, sd.pd_page.pa, 0x801));
      for (std::uint32_t pd = 0; pd < 3; ++pd) {
        SCOPED_TRACE(pd);
        EXPECT_EQ(Physical64(sd.pd_page.va + 8 * pd), sd.pd_entry[pd].bp.pa | 1);
      }
      EXPECT_EQ(Physical64(sd.pd_page.va + 24), 0u);
      // Transmit context 40 lies in the second page.
      HWL_DEVICE_ADDRESS address = 0;
      ASSERT_EQ(lan40g_hmc_get_object_va(&hmc(), &address, LAN40G_HMC_LAN_TX, 40), LAN40G_SUCCESS);
      EXPECT_EQ(address, sd.pd_entry[1].bp.va + 1024);
    } else if (c.entry_type == LAN40G_SD_TYPE_DIRECT) {
      EXPECT_EQ(machine_.dma.live(), 1u);
    } else {
      // Nothing allocated, nothing programmed (a clearing of what a failed
      // creation took is all a refusal writes).
      EXPECT_EQ(machine_.dma.live(), 0u);
      EXPECT_EQ(hmc().sd_in_use, 0u);
      for (const Write& w : writes) EXPECT_NE(w.value & 1, 1u) << std::hex << w.offset;
    }
    if (c.model > 2 || c.model < 0) {
      EXPECT_TRUE(writes.empty());
      EXPECT_EQ(TakeTrace(), std::vector<std::string>{"lan40g_configure_lan_hmc: Unknown SD type: -47\n"});
    }
    EXPECT_EQ(lan40g_shutdown_lan_hmc(hw()), LAN40G_SUCCESS);
    EXPECT_EQ(machine_.dma.live(), 0u);
    TakeTrace();
    TakeWrites();
  }
}

TEST_F(Lan40gHmc, DirectSegmentSharedByTwoCreationsGoesWithTheLast) {
  ASSERT_EQ(lan40g_init_lan_hmc(hw(), 4, 4, 0, 0), LAN40G_SUCCESS);
  TakeWrites();
  lan40g_hmc_lan_create_info tx{&hmc(), LAN40G_HMC_LAN_TX, 0, 4, LAN40G_SD_TYPE_DIRECT, 1024};
  lan40g_hmc_lan_create_info rx{&hmc(), LAN40G_HMC_LAN_RX, 0, 4, LAN40G_SD_TYPE_DIRECT, 1024};
  ASSERT_EQ(lan40g_create_lan_hmc_object(hw(), &tx), LAN40G_SUCCESS);
  ASSERT_EQ(lan40g_create_lan_hmc_object(hw(), &rx), LAN40G_SUCCESS);
  EXPECT_EQ(segment(0).ref_cnt, 2u);
  EXPECT_EQ(machine_.dma.live(), 1u);
  EXPECT_EQ(TakeWrites(), SegmentWrites(0, segment(0).backing_page.pa, 0x803));  // programmed once

  lan40g_hmc_lan_delete_info first{&hmc(), LAN40G_HMC_LAN_TX, 0, 4};
  lan40g_hmc_lan_delete_info second{&hmc(), LAN40G_HMC_LAN_RX, 0, 4};
  EXPECT_EQ(lan40g_delete_lan_hmc_object(hw(), &first), LAN40G_SUCCESS);
  EXPECT_EQ(segment(0).valid, 1);
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_EQ(lan40g_delete_lan_hmc_object(hw(), &second), LAN40G_SUCCESS);
  EXPECT_EQ(segment(0).valid, 0);
  EXPECT_EQ(TakeWrites(), SegmentWrites(0, 0, 0x802));
  EXPECT_EQ(machine_.dma.live(), 0u);
  EXPECT_EQ(hmc().sd_in_use, 0u);
}

TEST_F(Lan40gHmc, CreationAndDeletionRefusals) {
  ASSERT_EQ(lan40g_init_lan_hmc(hw(), 4, 4, 0, 0), LAN40G_SUCCESS);
  struct Case {
    const char* name;
    std::uint32_t type, first, count;
    std::int32_t status;
    const char* create_message;
    const char* delete_message;
  };
  const Case cases[] = {
      {"first = count", LAN40G_HMC_LAN_TX, 4, 1, LAN40G_ERR_HMC_OBJECT_INDEX,
       "lan40g_create_lan_hmc_object: returns error -49\n", "lan40g_delete_hmc_object: returns error -49\n"},
      {"past the count", LAN40G_HMC_LAN_RX, 2, 3, LAN40G_ERR_HMC_OBJECT_COUNT,
       "lan40g_create_lan_hmc_object: returns error -50\n", "lan40g_delete_hmc_object: returns error -50\n"},
      {"a count that wraps", LAN40G_HMC_LAN_RX, 2, 0xFFFFFFFF, LAN40G_ERR_HMC_OBJECT_COUNT,
       "lan40g_create_lan_hmc_object: returns error -50\n", "lan40g_delete_hmc_object: returns error -50\n"},
      {"no such type", 9, 0, 1, LAN40G_ERR_HMC_OBJECT_INDEX, "lan40g_create_lan_hmc_object: returns error -49\n",
       "lan40g_delete_hmc_object: returns error -49\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lan40g_hmc_lan_create_info create{&hmc(), c.type, c.first, c.count, LAN40G_SD_TYPE_DIRECT, 1024};
    EXPECT_EQ(lan40g_create_lan_hmc_object(hw(), &create), c.status);
    lan40g_hmc_lan_delete_info remove{&hmc(), c.type, c.first, c.count};
    EXPECT_EQ(lan40g_delete_lan_hmc_object(hw(), &remove), c.status);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{c.create_message, c.delete_message}));
  }
  lan40g_hmc_lan_create_info unknown_type{&hmc(), LAN40G_HMC_LAN_TX, 0, 1, 3, 1024};
  EXPECT_EQ(lan40g_create_lan_hmc_object(hw(), &unknown_type), LAN40G_ERR_SD_TYPE);
  EXPECT_EQ(lan40g_create_lan_hmc_object(hw(), nullptr), LAN40G_ERR_BAD_PTR);
  lan40g_hmc_lan_create_info no_info{};
  EXPECT_EQ(lan40g_create_lan_hmc_object(hw(), &no_info), LAN40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"lan40g_create_lan_hmc_object: bad info ptr\n",
                                                    "lan40g_create_lan_hmc_object: bad hmc_info ptr\n"}));
  // An object range that reaches past the segment table.
  hw()->hmc.hmc_obj[LAN40G_HMC_LAN_RX].base = LAN40G_HMC_DIRECT_BP_SIZE - 64;
  lan40g_hmc_lan_create_info across{&hmc(), LAN40G_HMC_LAN_RX, 0, 4, LAN40G_SD_TYPE_DIRECT, 0};
  EXPECT_EQ(lan40g_create_lan_hmc_object(hw(), &across), LAN40G_ERR_SD_INDEX);
  lan40g_hmc_lan_delete_info across_delete{&hmc(), LAN40G_HMC_LAN_RX, 0, 4};
  EXPECT_EQ(lan40g_delete_lan_hmc_object(hw(), &across_delete), LAN40G_ERR_SD_INDEX);
  EXPECT_EQ(machine_.dma.live(), 0u);
  EXPECT_TRUE(TakeWrites().empty());
}

// A creation across two paged segments that fails at any of its device
// allocations leaves nothing behind: no page, no segment counted in use.
TEST_F(Lan40gHmc, FailedPagedCreationAcrossSegmentsLeavesNothing) {
  file_.Set(kQueueMax, 600);
  file_.Set(kTxSize, 12);  // 4 KB contexts: 600 of them take two segments
  ASSERT_EQ(lan40g_init_lan_hmc(hw(), 600, 0, 0, 0), LAN40G_SUCCESS);
  ASSERT_EQ(hmc().sd_cnt, 2u);
  TakeWrites();
  // Contexts 511 and 512: PD 511 of segment 0 and PD 512 of segment 1.
  lan40g_hmc_lan_create_info across{&hmc(), LAN40G_HMC_LAN_TX, 511, 2, LAN40G_SD_TYPE_PAGED, 0};
  for (int nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE(nth);
    machine_.dma.fail_nth = nth;
    EXPECT_EQ(lan40g_create_lan_hmc_object(hw(), &across), LAN40G_ERR_NO_MEMORY);
    machine_.dma.fail_nth = 0;
    EXPECT_EQ(machine_.dma.live(), 0u);
    EXPECT_EQ(hmc().sd_in_use, 0u);
    for (std::uint32_t sd = 0; sd < 2; ++sd) {
      EXPECT_EQ(segment(sd).valid, 0);
      EXPECT_EQ(segment(sd).pd_entry, nullptr);
    }
    // Segment 0, once its PD page was had, is cleared again last.
    const std::vector<Write> writes = TakeWrites();
    if (nth == 1) {
      EXPECT_TRUE(writes.empty());
    } else {
      ASSERT_GE(writes.size(), 3u);
      EXPECT_EQ(std::vector<Write>(writes.end() - 3, writes.end()), SegmentWrites(0, 0, 0x800));
    }
  }
  ASSERT_EQ(lan40g_create_lan_hmc_object(hw(), &across), LAN40G_SUCCESS);
  EXPECT_EQ(machine_.dma.live(), 4u);
  const std::uint64_t pd0 = segment(0).pd_page.pa;
  const std::uint64_t pd1 = segment(1).pd_page.pa;
  std::vector<Write> programmed = SegmentWrites(0, pd0, 0x801);
  for (const Write& w : SegmentWrites(1, pd1, 0x801)) programmed.push_back(w);
  EXPECT_EQ(TakeWrites(), programmed);
  HWL_DEVICE_ADDRESS address = 0;
  ASSERT_EQ(lan40g_hmc_get_object_va(&hmc(), &address, LAN40G_HMC_LAN_TX, 512), LAN40G_SUCCESS);
  EXPECT_EQ(address, segment(1).pd_entry[0].bp.va);

  // The page goes with its PD invalidation (segment | PD << 16), then both
  // segments are cleared.
  lan40g_hmc_lan_delete_info remove{&hmc(), LAN40G_HMC_LAN_TX, 511, 2};
  EXPECT_EQ(lan40g_delete_lan_hmc_object(hw(), &remove), LAN40G_SUCCESS);
  std::vector<Write> cleared = {{kPdInvalidate, 0 | 511u << 16}, {kPdInvalidate, 1 | 512u << 16}};
  for (const Write& w : SegmentWrites(0, 0, 0x800)) cleared.push_back(w);
  for (const Write& w : SegmentWrites(1, 0, 0x800)) cleared.push_back(w);
  EXPECT_EQ(TakeWrites(), cleared);
  EXPECT_EQ(machine_.dma.live(), 0u);
}

TEST_F(Lan40gHmc, AnotherFunctionsRegistersAndIndexRefusals) {
  ASSERT_NO_FATAL_FAILURE(Configure(4, 4, LAN40G_HMC_MODEL_PAGED_ONLY));
  hmc().hmc_fn_id = 3;
  TakeWrites();
  // The last reference of PD 0 goes through function 3's invalidation
  // register; the segment keeps its records while other pages remain.
  ASSERT_EQ(segment(0).ref_cnt, 1u);
  EXPECT_EQ(lan40g_add_pd_table_entry(hw(), &hmc(), 0), LAN40G_SUCCESS);  // a second reference
  EXPECT_EQ(lan40g_remove_pd_bp(hw(), &hmc(), 0, false), LAN40G_SUCCESS);
  EXPECT_TRUE(TakeWrites().empty());
  EXPECT_EQ(lan40g_remove_pd_bp(hw(), &hmc(), 0, false), LAN40G_SUCCESS);
  EXPECT_EQ(TakeWrites(), (std::vector<Write>{{kFunctionPdInvalidate + 12, 0}}));
  EXPECT_EQ(Physical64(segment(0).pd_page.va), 0u);
  EXPECT_EQ(segment(0).pd_entry, nullptr);
  // A PD without a page has no address.
  HWL_DEVICE_ADDRESS address = 0x1234;
  EXPECT_EQ(lan40g_hmc_get_object_va(&hmc(), &address, LAN40G_HMC_LAN_TX, 0), LAN40G_ERR_PD_INDEX);
  EXPECT_EQ(address, 0x1234u);
  EXPECT_EQ(lan40g_invalidate_paged_sd(&hmc(), 0), LAN40G_SUCCESS);
  EXPECT_EQ(lan40g_clear_paged_sd_entry(hw(), &hmc(), 0, false), LAN40G_SUCCESS);
  EXPECT_EQ(TakeWrites(),
            (std::vector<Write>{{kFunctionSdHigh + 12, 0}, {kFunctionSdLow + 12, 0x800}, {kFunctionSdCmd + 12, 0x80000000}}));
  EXPECT_EQ(machine_.dma.live(), 0u);

  TakeTrace();
  EXPECT_EQ(lan40g_add_sd_table_entry(hw(), &hmc(), 1, LAN40G_SD_TYPE_DIRECT, 4096), LAN40G_ERR_SD_INDEX);
  EXPECT_EQ(lan40g_add_pd_table_entry(hw(), &hmc(), 512), LAN40G_ERR_PD_INDEX);
  EXPECT_EQ(lan40g_remove_pd_bp(hw(), &hmc(), 512, true), LAN40G_ERR_PD_INDEX);
  EXPECT_EQ(lan40g_remove_pd_bp(hw(), &hmc(), 0, true), LAN40G_ERR_SD_TYPE);  // the segment is gone
  EXPECT_EQ(TakeTrace(),
            (std::vector<std::string>{"lan40g_add_sd_table_entry: bad sd_index\n", "lan40g_add_pd_table_entry: bad pd_index\n",
                                      "lan40g_remove_pd_bp: bad idx\n", "lan40g_remove_pd_bp: wrong sd_entry type\n"}));
  EXPECT_TRUE(TakeWrites().empty());
}

// ---- object addresses ----

TEST_F(Lan40gHmc, ObjectAddressOnlyInsideBackedMemory) {
  ASSERT_EQ(lan40g_init_lan_hmc(hw(), 4, 4, 0, 0), LAN40G_SUCCESS);
  HWL_DEVICE_ADDRESS address = 0x1234;
  // Before any backing: the segment holds nothing.
  EXPECT_EQ(lan40g_hmc_get_object_va(&hmc(), &address, LAN40G_HMC_LAN_TX, 0), LAN40G_ERR_SD_TYPE);
  ASSERT_EQ(lan40g_configure_lan_hmc(hw(), LAN40G_HMC_MODEL_DIRECT_ONLY), LAN40G_SUCCESS);
  TakeTrace();
  struct Case {
    const char* name;
    std::uint32_t type, index;
    std::uint64_t rx_base;  // the receive objects moved there
    std::int32_t status;
  };
  const Case cases[] = {
      {"index = count", LAN40G_HMC_LAN_TX, 4, 512, LAN40G_ERR_HMC_OBJECT_INDEX},
      {"type past the array", LAN40G_HMC_LAN_MAX, 0, 512, LAN40G_ERR_HMC_OBJECT_INDEX},
      {"past the direct backing", LAN40G_HMC_LAN_RX, 0, 1024, LAN40G_ERR_SD_TYPE},
      {"a segment past the table", LAN40G_HMC_LAN_RX, 0, LAN40G_HMC_DIRECT_BP_SIZE, LAN40G_ERR_SD_INDEX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hmc().hmc_obj[LAN40G_HMC_LAN_RX].base = c.rx_base;
    EXPECT_EQ(lan40g_hmc_get_object_va(&hmc(), &address, c.type, c.index), c.status);
    EXPECT_EQ(address, 0x1234u);
  }
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"lan40g_hmc_get_object_va: returns error -49\n",
                                                    "lan40g_hmc_get_object_va: returns error -49\n"}));
  hmc().hmc_obj[LAN40G_HMC_LAN_RX].base = 512;
  EXPECT_EQ(lan40g_hmc_get_object_va(&hmc(), nullptr, LAN40G_HMC_LAN_TX, 0), LAN40G_ERR_BAD_PTR);
  EXPECT_EQ(lan40g_hmc_get_object_va(nullptr, &address, LAN40G_HMC_LAN_TX, 0), LAN40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"lan40g_hmc_get_object_va: bad object_base ptr\n",
                                                    "lan40g_hmc_get_object_va: bad hmc_info ptr\n"}));
  // The queue-context routines answer the lookup's refusal and touch nothing.
  lan40g_hmc_obj_rxq rx{};
  rx.head = 0x77;
  EXPECT_EQ(lan40g_get_lan_rx_queue_context(hw(), 4, &rx), LAN40G_ERR_HMC_OBJECT_INDEX);
  EXPECT_EQ(rx.head, 0x77);
  EXPECT_EQ(lan40g_set_lan_rx_queue_context(hw(), 0x10004, &rx), LAN40G_ERR_HMC_OBJECT_INDEX);
  EXPECT_EQ(lan40g_set_lan_rx_queue_context(hw(), 0x10003, &rx), LAN40G_SUCCESS);  // the low 16 bits
}

// ---- packing ----

struct PackCase {
  const char* name;
  lan40g_ctx_field row;
  std::uint64_t host;
  std::uint8_t fill;
  std::vector<std::uint8_t> expected;  // from the row's first byte, then one byte untouched
};

TEST_F(Lan40gHmc, PackingChangesOnlyTheFieldsBits) {
  const PackCase cases[] = {
      // Bit 198, 3 bits: bits 6-7 of byte 24 and bit 0 of byte 25.
      {"3 bits at 198", {0, 1, 3, 198}, 7, 0x00, {0xC0, 0x01, 0x00}},
      {"3 bits at 198 over ones", {0, 1, 3, 198}, 0, 0xFF, {0x3F, 0xFE, 0xFF}},
      {"0x3FFF in 13 bits", {0, 2, 13, 0}, 0x3FFF, 0xAA, {0xFF, 0xBF, 0xAA}},
      {"13 bits at 161", {0, 2, 13, 161}, 0xFFFF, 0x00, {0xFE, 0x3F, 0x00}},
      {"64 bits from bit 3: a ninth byte", {0, 8, 64, 3}, 0xFFFFFFFFFFFFFFFF, 0xAA,
       {0xFA, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAF, 0xAA}},
      {"64 bits from bit 3, value 0x8000000000000001", {0, 8, 64, 3}, 0x8000000000000001, 0x00,
       {0x08, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x00}},
      {"57 bits at 32", {0, 8, 57, 32}, 0xFFFFFFFFFFFFFFFF, 0x00, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HWL_DEVICE_ADDRESS context = Block(64, c.fill);
    std::uint8_t host[8] = {};
    std::memcpy(host, &c.host, c.row.size_of);
    const lan40g_ctx_field table[] = {c.row, {0, 0, 0, 0}};
    ASSERT_EQ(lan40g_set_hmc_context(context, table, host), LAN40G_SUCCESS);
    const std::uint32_t first = c.row.lsb / 8;
    const std::vector<std::uint8_t> all = Bytes(context, 64);
    EXPECT_EQ(std::vector<std::uint8_t>(all.begin() + first, all.begin() + first + c.expected.size()), c.expected);
    for (std::uint32_t i = 0; i < first; ++i) EXPECT_EQ(all[i], c.fill) << i;
    // Unpacking gives the field's bits back, cut to its width.
    std::uint8_t back[8] = {};
    ASSERT_EQ(lan40g_get_hmc_context(context, table, back), LAN40G_SUCCESS);
    std::uint64_t value = 0;
    std::memcpy(&value, back, c.row.size_of);
    const std::uint64_t mask = c.row.width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << c.row.width) - 1;
    EXPECT_EQ(value, c.host & mask);
  }
}

// Every row of both tables: alone, all ones land on exactly its bits (no two
// rows share a bit, none reaches past the context); together, random host
// records come back field for field through the queue-context routines.
TEST_F(Lan40gHmc, EveryFieldPacksInPlaceAndRoundTrips) {
  ASSERT_NO_FATAL_FAILURE(Configure(2, 2, LAN40G_HMC_MODEL_DIRECT_ONLY));
  struct Table {
    const char* name;
    const lan40g_ctx_field* rows;
    std::uint32_t context_bytes, host_bytes;
  };
  const Table tables[] = {
      {"transmit", lan40g_hmc_txq_ce_info, 128, sizeof(lan40g_hmc_obj_txq)},
      {"receive", lan40g_hmc_rxq_ce_info, 32, sizeof(lan40g_hmc_obj_rxq)},
  };
  const HWL_DEVICE_ADDRESS context = Block(128 + 16, 0);
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    std::vector<std::uint8_t> used(t.context_bytes + 16);
    std::uint32_t rows = 0;
    for (const lan40g_ctx_field* row = t.rows; row->width != 0; ++row, ++rows) {
      SCOPED_TRACE(rows);
      HwlFillMappedMemory(context, 0, 128 + 16);
      std::vector<std::uint8_t> host(t.host_bytes, 0xFF);
      const lan40g_ctx_field one[] = {*row, {0, 0, 0, 0}};
      ASSERT_EQ(lan40g_set_hmc_context(context, one, host.data()), LAN40G_SUCCESS);
      const std::vector<std::uint8_t> bytes = Bytes(context, 128 + 16);
      for (std::uint32_t bit = 0; bit < 8 * (128 + 16); ++bit) {
        const bool set = (bytes[bit / 8] >> (bit % 8) & 1) != 0;
        const bool in_field = bit >= row->lsb && bit < row->lsb + row->width;
        ASSERT_EQ(set, in_field) << "bit " << bit;
        if (!in_field) continue;
        ASSERT_LT(bit, 8 * t.context_bytes);
        ASSERT_EQ(used[bit / 8] >> (bit % 8) & 1, 0) << "bit " << bit << " of two rows";
        used[bit / 8] = static_cast<std::uint8_t>(used[bit / 8] | 1 << (bit % 8));
      }
    }
    EXPECT_EQ(rows, t.context_bytes == 128 ? 57u : 24u);
  }

  std::uint64_t seed = 0x9E3779B97F4A7C15;
  auto random = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  auto fill = [&](const lan40g_ctx_field* rows, std::uint8_t* host) {
    for (const lan40g_ctx_field* row = rows; row->width != 0; ++row) {
      const std::uint64_t mask = row->width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << row->width) - 1;
      const std::uint64_t value = random() & mask;
      std::memcpy(host + row->offset, &value, row->size_of);
    }
  };
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    lan40g_hmc_obj_txq tx{};
    lan40g_hmc_obj_rxq rx{};
    fill(lan40g_hmc_txq_ce_info, reinterpret_cast<std::uint8_t*>(&tx));
    fill(lan40g_hmc_rxq_ce_info, reinterpret_cast<std::uint8_t*>(&rx));
    ASSERT_EQ(lan40g_set_lan_tx_queue_context(hw(), 1, &tx), LAN40G_SUCCESS);
    ASSERT_EQ(lan40g_set_lan_rx_queue_context(hw(), 1, &rx), LAN40G_SUCCESS);
    lan40g_hmc_obj_txq tx_back{};
    lan40g_hmc_obj_rxq rx_back{};
    ASSERT_EQ(lan40g_get_lan_tx_queue_context(hw(), 1, &tx_back), LAN40G_SUCCESS);
    ASSERT_EQ(lan40g_get_lan_rx_queue_context(hw(), 1, &rx_back), LAN40G_SUCCESS);
    EXPECT_EQ(std::memcmp(&tx, &tx_back, sizeof(tx)), 0);
    EXPECT_EQ(std::memcmp(&rx, &rx_back, sizeof(rx)), 0);
  }
  // Queue 0's contexts were never written; clearing queue 1's leaves zeros.
  HWL_DEVICE_ADDRESS tx1 = 0, rx1 = 0;
  ASSERT_EQ(lan40g_hmc_get_object_va(&hmc(), &tx1, LAN40G_HMC_LAN_TX, 1), LAN40G_SUCCESS);
  ASSERT_EQ(lan40g_hmc_get_object_va(&hmc(), &rx1, LAN40G_HMC_LAN_RX, 1), LAN40G_SUCCESS);
  EXPECT_EQ(Bytes(tx1 - 128, 128), std::vector<std::uint8_t>(128, 0));
  EXPECT_EQ(lan40g_clear_lan_tx_queue_context(hw(), 1), LAN40G_SUCCESS);
  EXPECT_EQ(lan40g_clear_lan_rx_queue_context(hw(), 1), LAN40G_SUCCESS);
  EXPECT_EQ(Bytes(tx1, 128), std::vector<std::uint8_t>(128, 0));
  EXPECT_EQ(Bytes(rx1, 32), std::vector<std::uint8_t>(32, 0));
}

}  // namespace
}  // namespace lan40g_test
