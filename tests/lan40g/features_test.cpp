// The 40-gigabit module's feature switch, wake-up filters, FCoE receive
// filtering, the small fixed slots, and the copy of one page of the LAN
// host memory cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/module5/lan40g_i_features.h"
#include "hwl.h"
#include "shared/lan40g/lan40g_hmc.h"
#include "shared/lan40g/lan40g_lan_hmc.h"
#include "sim/core/clock.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/lan40g_controller.h"
#include "support/lan40g_names.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

class Lan40gFeatures : public Lan40gControllerTest {
 protected:
  // A function with two queues each way (a cache of one small direct
  // segment once started), opened owning the LAN function.
  void OpenSmall() {
    Fit([](sim::Lan40g& nic) {
      for (sim::Lan40gCapability& cap : nic.firmware().settings.function_caps) {
        if (cap.id == kRxQueueCap || cap.id == kTxQueueCap) cap.number = 2;
      }
      nic.Apply();
    });
    Open(kLanFlags);
  }

  void Set(std::uint32_t offset, std::uint32_t value) { nic_->registers.Set(offset, value); }
  std::uint64_t Now() const { return machine_.clock.Now(); }

  // A request on `buffer`, filled with a mark so that clearing shows.
  Lan40gHmcPageRequest Request(std::vector<std::uint8_t>& buffer) {
    std::memset(buffer.data(), 0xA5, buffer.size());
    Lan40gHmcPageRequest request{};
    request.Buffer = buffer.data();
    request.BufferSize = static_cast<std::uint32_t>(buffer.size());
    request.SdIndex = request.PdIndex = request.PageKind = 0xEE;
    request.PageSize = 0xEE;
    request.Valid = 0xEE;
    return request;
  }
  // The page's bytes as the device sees them, set to a counting pattern.
  std::vector<std::uint8_t> FillPage(const lan40g_dma_block& page) {
    std::vector<std::uint8_t> bytes(page.size);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    machine_.memory.WriteBlock(page.pa, bytes.data(), bytes.size());
    return bytes;
  }
  static bool AllZero(const std::vector<std::uint8_t>& bytes, std::size_t from = 0) {
    for (std::size_t i = from; i < bytes.size(); ++i) {
      if (bytes[i] != 0) return false;
    }
    return true;
  }

  // The offsets software wrote since the log was last emptied, in order.
  std::vector<std::uint32_t> TakeWrittenOffsets() {
    std::vector<std::uint32_t> offsets;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write) offsets.push_back(access.offset);
    }
    nic_->registers.log.clear();
    return offsets;
  }
};

// Each feature switched on sets its MAC configuration bits (0x2000: bits 0
// and 10; the others bit 0) over what the register holds, and waits 100 ms
// per step; switched off, bit 0 goes clear after the same wait, and 0x2000
// alone changes nothing.
TEST_F(Lan40gFeatures, FeatureSwitchSetsMacConfigurationBitsAndLetsTheMacSettle) {
  OpenSmall();
  const struct {
    std::uint32_t feature;
    std::uint32_t on;
    std::uint64_t on_ms;
    std::uint32_t off;
    std::uint64_t off_ms;
  } cases[] = {
      {0x2000, 0x401, 100, 0x401, 0}, {0x1, 0x1, 100, 0, 100},      {0x4, 0x1, 100, 0, 100},
      {0x8, 0x1, 100, 0, 100},        {0x200000, 0x1, 100, 0, 100}, {0x2001, 0x401, 200, 0x400, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feature);
    Set(sim::lan40g::kMacConfig, sim::lan40g::kMacLoopback);
    std::uint64_t start = Now();
    ASSERT_EQ(HwlSetEnabledFeatures(adapter_, c.feature), HWL_SUCCESS);
    EXPECT_EQ(Register(sim::lan40g::kMacConfig), sim::lan40g::kMacLoopback | c.on);
    EXPECT_EQ((Now() - start) / sim::kMillisecond, c.on_ms) << "whole milliseconds waited";
    start = Now();
    ASSERT_EQ(HwlSetEnabledFeatures(adapter_, 0), HWL_SUCCESS);
    EXPECT_EQ(Register(sim::lan40g::kMacConfig), sim::lan40g::kMacLoopback | c.off);
    EXPECT_EQ((Now() - start) / sim::kMillisecond, c.off_ms);
  }
}

// The slots with fixed answers, through the generic API.
TEST_F(Lan40gFeatures, SmallSlotsGiveTheirFixedAnswers) {
  Fit();
  Open();
  EXPECT_EQ(HwlGetFilterCount(adapter_, 1), 0u);
  EXPECT_EQ(HwlGetMsixVectorMask(adapter_), 0xFFFFFFFFu);
  EXPECT_EQ(HwlSetupBcn(adapter_, 0, 1, 2, 3), status::kNotImplemented);
  EXPECT_EQ(HwlSetDcbMode(adapter_, 1, 1), status::kNotImplemented);
  ASSERT_NE(adapter_->Operations.ModulePrivate198, nullptr);
  EXPECT_EQ(adapter_->Operations.ModulePrivate198(adapter_), 0u);
}

// Filters: bit 0 of 0xB8080 goes clear first (its other bits stay), then
// the mask lands in 0x6B400. The status reads 0x6B600 and clears with ones.
TEST_F(Lan40gFeatures, WakeUpFiltersAndStatus) {
  Fit();
  Open();
  nic_->registers.log.logging = true;
  Set(sim::lan40g::kWakeUpSwitch, 0x3);
  EXPECT_EQ(HwlSetWakeUpFilters(adapter_, 0x15), HWL_SUCCESS);
  EXPECT_EQ(TakeWrittenOffsets(),
            (std::vector<std::uint32_t>{sim::lan40g::kWakeUpSwitch, sim::lan40g::kWakeUp.control}));
  EXPECT_EQ(Register(sim::lan40g::kWakeUpSwitch), 0x2u);
  EXPECT_EQ(Register(sim::lan40g::kWakeUp.control), 0x15u);

  Set(sim::lan40g::kWakeUp.status, 0x81);
  std::uint32_t status = 0;
  EXPECT_EQ(HwlGetWakeUpStatus(adapter_, &status), HWL_SUCCESS);
  EXPECT_EQ(status, 0x81u);
  EXPECT_EQ(HwlGetWakeUpStatus(adapter_, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlClearWakeUpStatus(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Register(sim::lan40g::kWakeUp.status), 0u);
}

// On: bit 18 of the filter control, bits 4-5 of 0x245980 set, bit 2 of
// 0x269BA4 and bits 1-3 and 5-7 of 0x245700 clear, bit 11 of the main VSI's
// register (SEID 515: VSI 3); off clears bits 4-5 of 0x245980 only.
TEST_F(Lan40gFeatures, FcoeFilteringOnTheMainVsi) {
  Fit([](sim::Lan40g& nic) {
    nic.firmware().settings.switch_elements = {
        {.type = 1, .seid = 2, .uplink = 0, .downlink = 16},
        {.type = 2, .seid = 16, .uplink = 2, .downlink = 515},
        {.type = 19, .seid = 515, .uplink = 16, .downlink = 0},
    };
  });
  Open();
  ASSERT_EQ(context_->MainVsiSeid, 515u);
  const struct {
    std::uint32_t offset;
    std::uint32_t before;
    std::uint32_t on;
    std::uint32_t off;
  } registers[] = {
      {sim::lan40g::kFilterControl, 0x1, 0x40001, 0x40001},
      {sim::lan40g::kFcoeReceive, 0x1, 0x31, 0x1},
      {sim::lan40g::kFcoePort, 0xFFFFFFFF, 0xFFFFFFFB, 0xFFFFFFFB},
      {sim::lan40g::kFcoeFlags, 0xFFFFFFFF, 0xFFFFFF11, 0xFFFFFF11},
      {sim::lan40g::VsiFcoe(3), 0x1, 0x801, 0x801},
  };
  for (const auto& r : registers) Set(r.offset, r.before);
  EXPECT_EQ(HwlEnableRxFcoeFiltering(adapter_, 1), HWL_SUCCESS);
  for (const auto& r : registers) EXPECT_EQ(Register(r.offset), r.on) << std::hex << r.offset;
  EXPECT_EQ(HwlEnableRxFcoeFiltering(adapter_, 0), HWL_SUCCESS);
  for (const auto& r : registers) EXPECT_EQ(Register(r.offset), r.off) << std::hex << r.offset;
}

// A switch without a VSI leaves the main VSI's SEID below 512: switching on
// is refused before any write (the VSI's register would be one 2 KB below
// the first); switching off, which needs no VSI, still works.
TEST_F(Lan40gFeatures, FcoeWithoutAMainVsiWritesNothing) {
  Fit([](sim::Lan40g& nic) { nic.firmware().settings.switch_elements.pop_back(); });
  Open();
  ASSERT_LT(context_->MainVsiSeid, 512u);
  nic_->registers.log.logging = true;
  EXPECT_EQ(HwlEnableRxFcoeFiltering(adapter_, 1), status::kResourceIsUnavailable);
  EXPECT_TRUE(TakeWrittenOffsets().empty());
  EXPECT_EQ(HwlEnableRxFcoeFiltering(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(TakeWrittenOffsets(), std::vector<std::uint32_t>{sim::lan40g::kFcoeReceive});
}

// Without a segment table (not started), past the table's count or past a
// segment's 512 page descriptors the copy is refused with its trace;
// without a buffer with 1, without an adapter as an invalid handle. The SD count is given with the index refusals.
TEST_F(Lan40gFeatures, RefusalsBeforeAnyPageIsRead) {
  OpenSmall();
  WatchTrace();
  std::vector<std::uint8_t> buffer(64);
  Lan40gHmcPageRequest request = Request(buffer);
  EXPECT_EQ(_HwlLan40gGetHmcPageInfo(adapter_, 0, 0, &request), status::kHmcIsNotInitialized);
  EXPECT_TRUE(Traced(TakeTrace(), "HMC is not allocated"));
  EXPECT_EQ(_HwlLan40gGetHmcPageInfo(adapter_, 0, 0, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan40gGetHmcPageInfo(nullptr, 0, 0, &request), status::kAdapterHandleIsInvalid);
  request.Buffer = nullptr;
  EXPECT_EQ(_HwlLan40gGetHmcPageInfo(adapter_, 0, 0, &request), HWL_INVALID_PARAMETER);

  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  ASSERT_EQ(hw_->hmc.sd_cnt, 1u);
  const struct {
    std::uint32_t sd;
    std::uint32_t pd;
    std::vector<std::string> traces;
  } cases[] = {
      {1, 0, {"Asked SdIndex 1 is greater than limit 1"}},
      {0, 512, {"Asked PdIndex 512 is greater than limit 512"}},
      {0xFFFFFFFF, 0xFFFFFFFF, {"is greater than limit 1", "Asked PdIndex -1 is greater than limit 512"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sd);
    request = Request(buffer);
    request.SdCount = 0;
    EXPECT_EQ(_HwlLan40gGetHmcPageInfo(adapter_, c.sd, c.pd, &request), status::kRequestedHmcPageIsNotMarkedValid);
    EXPECT_EQ(request.SdCount, 1u);
    EXPECT_EQ(buffer[0], 0xA5) << "nothing read or cleared";
    const std::vector<std::string> lines = TakeTrace();
    for (const std::string& text : c.traces) EXPECT_TRUE(Traced(lines, text)) << text;
  }
}

// A started function's one direct segment (1 KB for two queues each way)
// is copied whatever the PD index, into a buffer as large as the page
// or larger; a smaller buffer is described and cleared but not filled.
TEST_F(Lan40gFeatures, DirectPageIsCopiedWhenItFits) {
  constexpr std::size_t kArea = 1024;  // two 128-byte and two 32-byte contexts, each type on 512 bytes
  OpenSmall();
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  const lan40g_hmc_sd_entry& segment = hw_->hmc.sd_entry[0];
  ASSERT_EQ(segment.entry_type, LAN40G_SD_TYPE_DIRECT);
  ASSERT_EQ(segment.backing_page.size, kArea);
  const std::vector<std::uint8_t> page = FillPage(segment.backing_page);
  const struct {
    std::uint32_t pd;
    std::size_t buffer;
    HWL_STATUS status;
  } cases[] = {{0, kArea, HWL_SUCCESS}, {9, kArea + 100, HWL_SUCCESS}, {0, kArea - 1, status::kNotEnoughSpace}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buffer);
    std::vector<std::uint8_t> buffer(c.buffer);
    Lan40gHmcPageRequest request = Request(buffer);
    EXPECT_EQ(_HwlLan40gGetHmcPageInfo(adapter_, 0, c.pd, &request), c.status);
    EXPECT_EQ(request.SdIndex, 0u);
    EXPECT_EQ(request.PdIndex, c.pd);
    EXPECT_EQ(request.SdCount, 1u);
    EXPECT_EQ(request.PageKind, LAN40G_HMC_PAGE_DIRECT);
    EXPECT_EQ(request.PageSize, kArea);
    EXPECT_EQ(request.Valid, 1);
    if (c.status == HWL_SUCCESS) {
      EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + kArea), page);
      EXPECT_TRUE(AllZero(buffer, kArea));
    } else {
      EXPECT_TRUE(AllZero(buffer));
    }
  }
}

// A paged cache: a valid PD's 4 KB page is copied; a PD not valid answers
// 0 with kind and valid 0 and the buffer cleared; once the segment's last
// page is gone with its PD records, the segment answers 0xC86A2033.
TEST_F(Lan40gFeatures, PagedSegmentsGoByTheirPageDescriptors) {
  OpenSmall();
  ASSERT_EQ(lan40g_init_lan_hmc(hw_, 2, 2, 0, 0), LAN40G_SUCCESS);
  ASSERT_EQ(lan40g_configure_lan_hmc(hw_, LAN40G_HMC_MODEL_PAGED_ONLY), LAN40G_SUCCESS);
  const lan40g_hmc_sd_entry& segment = hw_->hmc.sd_entry[0];
  ASSERT_EQ(segment.entry_type, LAN40G_SD_TYPE_PAGED);
  ASSERT_NE(segment.pd_entry, nullptr);
  const std::vector<std::uint8_t> page = FillPage(segment.pd_entry[0].bp);

  std::vector<std::uint8_t> buffer(4096);
  Lan40gHmcPageRequest request = Request(buffer);
  EXPECT_EQ(_HwlLan40gGetHmcPageInfo(adapter_, 0, 0, &request), HWL_SUCCESS);
  EXPECT_EQ(request.PageKind, LAN40G_HMC_PAGE_PAGED);
  EXPECT_EQ(request.PageSize, 4096u);
  EXPECT_EQ(request.Valid, 1);
  EXPECT_EQ(buffer, page);

  request = Request(buffer);
  EXPECT_EQ(_HwlLan40gGetHmcPageInfo(adapter_, 0, 1, &request), HWL_SUCCESS);
  EXPECT_EQ(request.PageKind, 0u);
  EXPECT_EQ(request.Valid, 0);
  EXPECT_EQ(request.PageSize, 0u);
  EXPECT_EQ(request.SdIndex, 0u);
  EXPECT_EQ(request.PdIndex, 0u);
  EXPECT_TRUE(AllZero(buffer));

  ASSERT_EQ(lan40g_remove_pd_bp(hw_, &hw_->hmc, 0, true), LAN40G_SUCCESS);
  ASSERT_EQ(segment.pd_entry, nullptr);
  request = Request(buffer);
  EXPECT_EQ(_HwlLan40gGetHmcPageInfo(adapter_, 0, 0, &request), status::kRequestedHmcPageIsNotAllocated);
  EXPECT_EQ(request.Valid, 0);
  EXPECT_TRUE(AllZero(buffer));
  EXPECT_EQ(lan40g_shutdown_lan_hmc(hw_), LAN40G_SUCCESS);
}

}  // namespace
}  // namespace lan40g_test
