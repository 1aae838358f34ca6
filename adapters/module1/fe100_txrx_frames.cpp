// The 100-megabit module's frames. A frame travels inside its CB; a received
// frame is copied out of its RFD's 2048-byte frame area. The RFD's status
// and count are the controller's: the count decides how much is copied only
// up to the frame area and the caller's buffer.
#include "fe100_txrx_frames.h"

#include <algorithm>
#include <cstring>

#include "fe100_i_command.h"
#include "fe100_txrx.h"
#include "fe100_txrx_cbs.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kTransmitTrace = 0x8;
constexpr HWL_DEBUG_MASK kReceiveTrace = 0x10;

constexpr std::uint32_t kNoDescriptor = 0xFFFFFFFF;
constexpr std::uint16_t kEndOfFrame = 0x8000;
constexpr std::uint16_t kCountValid = 0x4000;
constexpr std::uint16_t kCountMask = 0x3FFF;

bool IsValid(HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

std::uint32_t Low32(std::uint64_t physical) { return static_cast<std::uint32_t>(physical); }

Fe100RfdHeader ReadRfdHeader(const Fe100RfdRingEntry* entry) {
  Fe100RfdHeader header{};
  HwlCopyFromMappedMemory(&header, entry->rfd, sizeof(header));
  return header;
}

// The RFD empty again at the end of the list; the one before it no longer
// ends it, so the list's end moves forward by one.
void RecycleRfd(Fe100RfdRingEntry* entry) {
  const Fe100RfdHeader header = {0, FE100_CB_END_OF_LIST,  Low32(entry->next->physical), kNoDescriptor,
                                 0, FE100_FRAME_AREA_BYTES};
  HwlCopyToMappedMemory(entry->rfd, &header, sizeof(header));
  const std::uint16_t command = 0;
  HwlCopyToMappedMemory(entry->previous->rfd + offsetof(Fe100RfdHeader, command), &command, sizeof(command));
}

HWL_STATUS Transmit(HwlAdapter* adapter, void* data, std::uint32_t length, bool* issued) {
  Fe100Context* context = Fe100Ctx(adapter);
  *issued = false;
  if (!context->command_running) {
    HwlDebugPrint(kTransmitTrace, "HwlFe100TransmitData: HWL_ADAPTER_START_REQUIRED!!!\n");
    return HwlStatus(kHwlAdapterStartRequiredForThisOperation);
  }
  const Fe100CbRingEntry* before = context->cb_send;
  const HWL_STATUS status = _HwlFe100ExecuteCb(adapter, data, length, _HwlFe100FillTransmitCb);
  *issued = context->cb_send != before;
  return status;
}

}  // namespace

HWL_STATUS HwlFe100TransmitData(HwlAdapter* adapter, std::uint32_t, void* data, std::uint32_t length, std::uint32_t*) {
  bool issued = false;
  return Transmit(adapter, data, length, &issued);
}

HWL_STATUS HwlFe100TransmitDataAndWait(HwlAdapter* adapter, std::uint32_t, void* data, std::uint32_t length,
                                       std::uint32_t polls, std::uint32_t*) {
  bool issued = false;
  const HWL_STATUS status = Transmit(adapter, data, length, &issued);
  if (!issued) return status;
  const Fe100CbRingEntry* sent = Fe100Ctx(adapter)->cb_send->previous;
  for (std::uint32_t poll = 0; poll < polls; ++poll) {
    std::uint16_t cb_status = 0;
    HwlCopyFromMappedMemory(&cb_status, sent->cb, sizeof(cb_status));
    if ((cb_status & FE100_CB_COMPLETE) != 0) return status;
    HwlDelayMicroseconds(1);
  }
  return HwlStatus(kHwlTransmitPacketTimedOut);
}

void _HwlFe100CheckReceiveNoResources(HwlAdapter* adapter) {
  const Fe100Context* context = Fe100Ctx(adapter);
  if (context->rfd_next == nullptr || Fe100ReceiveUnitStatus(adapter) != FE100_RU_NO_RESOURCES) return;
  HwlDebugPrint(kReceiveTrace, "RNR at Rx pointers: RxToProcess=%08X\n", Fe100TraceAddress(context->rfd_next));
  // A command byte that never clears leaves the unit stopped; the next receive tries again.
  (void)_HwlFe100IssueCsrCommand(adapter, FE100_RU_START, Low32(context->rfd_next->physical));
}

HWL_STATUS _HwlFe100ReceiveData(HwlAdapter* adapter, std::uint32_t, void* buffer, std::uint32_t* length,
                                std::uint32_t* end_of_frame) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Fe100Context* context = Fe100Ctx(adapter);
  if (context->rfd_next == nullptr) return HwlStatus(kHwlNoReceiveIsPending);
  Fe100RfdRingEntry* entry = context->rfd_next;
  const Fe100RfdHeader header = ReadRfdHeader(entry);
  if ((header.status & FE100_CB_COMPLETE) == 0) {
    _HwlFe100CheckReceiveNoResources(adapter);
    return HwlStatus(kHwlNoReceiveIsPending);
  }
  const bool whole = (header.actual_count & (kEndOfFrame | kCountValid)) == (kEndOfFrame | kCountValid);
  const HWL_STATUS status = whole ? HWL_SUCCESS : HwlStatus(kHwlHardwareFailure);
  if (end_of_frame != nullptr) *end_of_frame = (header.actual_count & kEndOfFrame) != 0 ? 1 : 0;
  const std::uint32_t received = header.actual_count & kCountMask;
  if (buffer != nullptr && length != nullptr && *length != 0) {
    // The count may claim more than the frame area holds.
    *length = std::min({*length, received, FE100_FRAME_AREA_BYTES});
    HwlCopyFromMappedMemory(buffer, entry->rfd + sizeof(Fe100RfdHeader), *length);
  }
  context->totals[FE100_TOTAL_RX_BYTES] += received;
  RecycleRfd(entry);
  _HwlFe100CheckReceiveNoResources(adapter);
  context->rfd_next = entry->next;
  return status;
}

HWL_STATUS _HwlFe100GetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t, std::uint32_t* count) {
  if (count == nullptr) return 1;
  const Fe100Context* context = Fe100Ctx(adapter);
  *count = 0;
  const Fe100RfdRingEntry* entry = context->rfd_next;
  while (entry != nullptr && *count < context->rfd_count && (ReadRfdHeader(entry).status & FE100_CB_COMPLETE) != 0) {
    ++*count;
    entry = entry->next;
  }
  if (*count == 0) _HwlFe100CheckReceiveNoResources(adapter);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100LoadPackets(HwlAdapter* adapter, std::uint32_t, const void* data, std::uint32_t data_size,
                                std::uint32_t packet_size, std::uint32_t* count) {
  if (packet_size > adapter->MaxPacketSize || packet_size > FE100_FRAME_AREA_BYTES) return 1;
  if (data == nullptr || count == nullptr || packet_size > data_size) return 1;
  std::uint32_t free = 0;
  if (HwlGetTransmitResourceCount(adapter, &free) != HWL_SUCCESS) free = 0;
  *count = std::min(*count, free);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  Fe100CbRingEntry* entry = Fe100Ctx(adapter)->cb_send;
  std::uint32_t offset = 0;
  for (std::uint32_t i = 0; i < *count && entry != nullptr; ++i, entry = entry->next) {
    if (offset + packet_size > data_size) offset = 0;  // a packet never reads past the data
    std::memcpy(entry->loaded, bytes + offset, packet_size);
    entry->loaded_length = packet_size;
    offset += packet_size;
    if (offset >= data_size) offset = 0;
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100TransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t data,
                                          std::uint32_t data_size, std::uint32_t packet_size, std::uint32_t* count) {
  Fe100CbRingEntry* entry = Fe100Ctx(adapter)->cb_send;
  if (entry == nullptr || count == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  HWL_STATUS status = HWL_SUCCESS;
  if (data != 0) {
    status = HwlLoadPackets(adapter, queue, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(data)), data_size,
                            packet_size, count);
    if (status != HWL_SUCCESS) return status;
    HwlDebugPrint(kTransmitTrace, "Packet Count from HwlLoadPackets = %d\n", *count);
  } else {
    std::uint32_t free = 0;
    if (HwlGetTransmitResourceCount(adapter, &free) != HWL_SUCCESS) free = 0;
    *count = std::min(*count, free);
    HwlDebugPrint(kTransmitTrace, "Packet Count = %d\n", *count);
  }
  for (std::uint32_t i = 0; i < *count; ++i, entry = entry->next) {
    const std::uint32_t length = std::min(entry->loaded_length, FE100_FRAME_AREA_BYTES);
    status = HwlTransmitData(adapter, entry->loaded, length, nullptr);
  }
  return status;
}
