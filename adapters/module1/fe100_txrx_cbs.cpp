// The 100-megabit module's command blocks as transmit uses them. A CB's
// status is the controller's: it is read as a flag only, and the walk over
// the ring never goes past the CB next to send.
#include "fe100_txrx_cbs.h"

#include <cstring>

#include "fe100_txrx_layout.h"
#include "hwl_status.h"

namespace {

constexpr std::uint32_t kLargestFrame = 1518;
constexpr std::uint32_t kNoDescriptor = 0xFFFFFFFF;
constexpr std::uint16_t kEndOfFrame = 0x8000;

std::uint32_t Low32(std::uint64_t physical) { return static_cast<std::uint32_t>(physical); }

std::uint16_t CbStatus(const Fe100CbRingEntry* entry) {
  std::uint16_t status = 0;
  HwlCopyFromMappedMemory(&status, entry->cb, sizeof(status));
  return status;
}

}  // namespace

HWL_STATUS _HwlFe100FillTransmitCb(HwlAdapter* adapter, Fe100Cb* cb, const void* data, std::uint32_t length) {
  HWL_STATUS status = HWL_SUCCESS;
  if (length > kLargestFrame) {
    length = kLargestFrame;
    status = HwlStatus(kHwlThePacketSizeIsTooLargeForThisAdapter);
  }
  if (data == nullptr) length = 0;
  if (length != 0) std::memcpy(cb->parameters, data, length);
  cb->command = FE100_CB_TRANSMIT;
  cb->byte_count = static_cast<std::uint16_t>(length | kEndOfFrame);
  cb->threshold = static_cast<std::uint8_t>(length >> 3);
  cb->tbd_address = kNoDescriptor;
  cb->tbd_count = 1;
  Fe100Ctx(adapter)->cb_send->byte_count = length;
  return status;
}

std::uint32_t _HwlFe100CountFreeCbs(HwlAdapter* adapter) {
  Fe100Context* context = Fe100Ctx(adapter);
  if (context->cb_send == nullptr || context->cb_clean == nullptr) return 0;
  // The newest completed CB between the cleaned and the sent ones.
  Fe100CbRingEntry* newest = nullptr;
  for (Fe100CbRingEntry* entry = context->cb_send; entry != context->cb_clean; entry = entry->previous) {
    if ((CbStatus(entry) & FE100_CB_COMPLETE) != 0) {
      newest = entry;
      break;
    }
  }
  // Everything before it is done with; it stays as it is, the unit is suspended on it.
  while (newest != nullptr && context->cb_clean != newest) {
    Fe100CbRingEntry* entry = context->cb_clean;
    if ((CbStatus(entry) & FE100_CB_COMPLETE) != 0) {
      context->totals[FE100_TOTAL_TX_BYTES] += entry->byte_count;
    }
    entry->byte_count = 0;
    const Fe100CbHeader header = {0, 0, Low32(entry->next->physical), kNoDescriptor, 0, 0, 0};
    HwlCopyToMappedMemory(entry->cb, &header, sizeof(header));
    context->cb_clean = entry->next;
  }
  // One CB is never handed out: the one before the oldest not yet cleaned.
  std::uint32_t free = 0;
  for (Fe100CbRingEntry* entry = context->cb_send; entry != context->cb_clean->previous; entry = entry->next) ++free;
  return free;
}

HWL_STATUS _HwlFe100GetTransmitResourceCount(HwlAdapter* adapter, std::uint32_t, std::uint32_t* count) {
  if (count == nullptr) return 1;
  *count = _HwlFe100CountFreeCbs(adapter);
  return HWL_SUCCESS;
}
