// The enabled-feature switch, wake-up, FCoE, the small fixed answers and
// the host-memory-cache page copy.
#include "lan40g_i_features.h"

#include <cstring>

#include "hwl_status.h"
#include "lan40g_i_time_sync.h"

namespace {

constexpr std::uint32_t kMacConfig = 0x1E2000;
constexpr std::uint32_t kMacEnable = 0x1;        // bit 0
constexpr std::uint32_t kMacEnableWide = 0x401;  // bits 0 and 10
constexpr std::uint32_t kSettleMs = 100;         // after a MAC configuration change
constexpr std::uint32_t kFeatureWide = 0x2000;
constexpr std::uint32_t kFeaturesMacEnable = 0x1 | 0x4 | 0x8 | 0x200000;
constexpr std::uint32_t kFeatureTimeSync = 0x10000;

constexpr std::uint32_t kWakeUpControl = 0xB8080;  // bit 0 cleared before the filters change
constexpr std::uint32_t kWakeUpFilters = 0x6B400;
constexpr std::uint32_t kWakeUpStatus = 0x6B600;

constexpr std::uint32_t kFirstVsiSeid = 512;  // VSI n has SEID 512 + n
constexpr std::uint32_t kFcoeFilterControl = 0x1C0AC0;
constexpr std::uint32_t kFcoeFilterEnable = 0x40000;  // bit 18
constexpr std::uint32_t kFcoeReceive = 0x245980;
constexpr std::uint32_t kFcoeReceiveOn = 0x30;  // bits 4-5
constexpr std::uint32_t kFcoePort = 0x269BA4;
constexpr std::uint32_t kFcoePortCleared = 0x4;  // bit 2
constexpr std::uint32_t kFcoeFlags = 0x245700;
constexpr std::uint32_t kFcoeFlagsCleared = 0xEE;  // bits 1-3 and 5-7
constexpr std::uint32_t kVsiFcoe = 0x206000;       // + 4 × VSI
constexpr std::uint32_t kVsiFcoeOn = 0x800;        // bit 11

constexpr HWL_DEBUG_MASK kTraceHmcPage = 0x4000000;
constexpr std::uint32_t kPdsInSd = 512;

// The register's bits changed; the answer is the write's.
HWL_STATUS Change(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t cleared, std::uint32_t set) {
  const std::uint32_t value = HwlReadRegister32(adapter, offset);
  return HwlWriteMacRegister32(adapter, offset, (value & ~cleared) | set);
}

void ChangeMacConfig(HwlAdapter* adapter, std::uint32_t cleared, std::uint32_t set) {
  (void)Change(adapter, kMacConfig, cleared, set);  // the switch answers 0 once its changes are made
  HwlDelayMilliseconds(kSettleMs);
}

// Neither set runs with bit 31 (negative as a signed word); no supported
// feature has that bit.
bool Runs(std::uint32_t changed) { return static_cast<std::int32_t>(changed) > 0; }

}  // namespace

HWL_STATUS _HwlLan40gSetEnabledFeatures(HwlAdapter* adapter, std::uint32_t mask) {
  const std::uint32_t enabled = HwlGetEnabledFeatures(adapter);
  const std::uint32_t on = mask & ~enabled;
  const std::uint32_t off = enabled & ~mask;
  if (Runs(on)) {
    if ((on & kFeatureWide) != 0) ChangeMacConfig(adapter, 0, kMacEnableWide);
    if ((on & kFeaturesMacEnable) != 0) ChangeMacConfig(adapter, 0, kMacEnable);
    if ((on & kFeatureTimeSync) != 0) (void)_HwlLan40gEnableTimeSync(adapter, 0, 1);  // always 0
  }
  if (Runs(off)) {
    if ((off & kFeaturesMacEnable) != 0) ChangeMacConfig(adapter, kMacEnable, 0);
    if ((off & kFeatureTimeSync) != 0) (void)_HwlLan40gEnableTimeSync(adapter, 0, 0);  // always 0
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gSetWakeUpFilters(HwlAdapter* adapter, std::uint32_t filters) {
  (void)Change(adapter, kWakeUpControl, 0x1, 0);  // the filters' write answers for both
  return HwlWriteMacRegister32(adapter, kWakeUpFilters, filters);
}

HWL_STATUS _HwlLan40gClearWakeUpStatus(HwlAdapter* adapter) {
  return HwlWriteMacRegister32(adapter, kWakeUpStatus, 0xFFFFFFFF);
}

HWL_STATUS _HwlLan40gGetWakeUpStatus(HwlAdapter* adapter, std::uint32_t* status) {
  if (status == nullptr) return HWL_INVALID_PARAMETER;
  return HwlReadMacRegister32(adapter, kWakeUpStatus, status);
}

// A main VSI below the first VSI's SEID (none found at open) has no
// register of its own: switching on is refused before anything is written,
// rather than setting a bit of whatever register the difference reaches.
HWL_STATUS _HwlLan40gEnableRxFcoeFiltering(HwlAdapter* adapter, std::uint8_t enable) {
  const Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (enable == 0) return Change(adapter, kFcoeReceive, kFcoeReceiveOn, 0);
  if (context->MainVsiSeid < kFirstVsiSeid) return HwlStatus(kHwlResourceIsUnavailable);
  const std::uint32_t vsi = context->MainVsiSeid - kFirstVsiSeid;
  (void)Change(adapter, kFcoeFilterControl, 0, kFcoeFilterEnable);  // the last write answers
  (void)Change(adapter, kFcoeReceive, 0, kFcoeReceiveOn);
  (void)Change(adapter, kFcoePort, kFcoePortCleared, 0);
  (void)Change(adapter, kFcoeFlags, kFcoeFlagsCleared, 0);
  return Change(adapter, kVsiFcoe + 4 * vsi, 0, kVsiFcoeOn);
}

std::uint32_t _HwlLan40gGetFilterCount(HwlAdapter*, std::uint32_t) { return 0; }

std::uint32_t _HwlLan40gGetVmdqPoolMask(HwlAdapter*) { return 0xFFFFFFFF; }

HWL_STATUS _HwlLan40gSetupBcn(HwlAdapter*, std::uint32_t, std::uint8_t, std::uint16_t, std::uint32_t) {
  return HwlStatus(kHwlNotImplemented);
}

HWL_STATUS _HwlLan40gSetDcbMode(HwlAdapter*, std::uint8_t, std::uint32_t) { return HwlStatus(kHwlNotImplemented); }

HWL_STATUS _HwlLan40gQueryMacType(HwlAdapter* adapter) {
  (void)HwlGetMacType(adapter);  // asked, but no MAC type of this module answers true
  return 0;
}

// No slot holds it, so it checks the handle itself. The SD count stays in
// the request whatever the page; the rest describes the page asked for.
HWL_STATUS _HwlLan40gGetHmcPageInfo(HwlAdapter* adapter, std::uint32_t sd_index, std::uint32_t pd_index,
                                    Lan40gHmcPageRequest* request) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (request == nullptr || request->Buffer == nullptr) return HWL_INVALID_PARAMETER;
  const lan40g_hmc_info& hmc = hw->hmc;
  if (hmc.sd_entry == nullptr) {
    HwlDebugPrint(kTraceHmcPage, "HMC is not allocated");
    return HwlStatus(kHwlHmcIsNotInitialized);
  }
  request->SdCount = hmc.sd_cnt;
  bool outside = false;
  if (sd_index >= hmc.sd_cnt) {
    HwlDebugPrint(kTraceHmcPage, "Asked SdIndex %d is greater than limit %d", sd_index, hmc.sd_cnt);
    outside = true;
  }
  if (pd_index >= kPdsInSd) {
    HwlDebugPrint(kTraceHmcPage, "Asked PdIndex %d is greater than limit %d", pd_index, kPdsInSd);
    outside = true;
  }
  if (outside) return HwlStatus(kHwlRequestedHmcPageIsNotMarkedValid);

  std::memset(request->Buffer, 0, request->BufferSize);
  request->SdIndex = 0;
  request->PdIndex = 0;
  request->PageKind = 0;
  request->PageSize = 0;
  request->Valid = 0;

  const lan40g_hmc_sd_entry& segment = hmc.sd_entry[sd_index];
  const lan40g_dma_block* page = nullptr;
  std::uint32_t kind = 0;
  if (segment.entry_type == LAN40G_SD_TYPE_PAGED) {
    if (segment.pd_entry == nullptr) return HwlStatus(kHwlRequestedHmcPageIsNotAllocated);
    const lan40g_hmc_pd_entry& record = segment.pd_entry[pd_index];
    if (record.valid != 0) {
      page = &record.bp;
      kind = LAN40G_HMC_PAGE_PAGED;
    }
  } else if (segment.entry_type == LAN40G_SD_TYPE_DIRECT && segment.valid != 0) {
    page = &segment.backing_page;
    kind = LAN40G_HMC_PAGE_DIRECT;
  }
  if (page == nullptr) return HWL_SUCCESS;  // no valid page there: kind and valid stay 0

  request->SdIndex = sd_index;
  request->PdIndex = pd_index;
  request->PageKind = kind;
  request->PageSize = page->size;
  request->Valid = 1;
  if (page->size > request->BufferSize) return HwlStatus(kHwlNotEnoughSpace);
  // A page exactly the buffer's size fits.
  (void)HwlCopyFromMappedMemory(request->Buffer, page->va, static_cast<std::uint32_t>(page->size));
  return HWL_SUCCESS;
}
