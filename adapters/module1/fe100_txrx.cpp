// The 100-megabit module's rings. Each CB and RFD is a DMA block of its own,
// read and written through the mapped-memory copies; the host records link
// them into circles. What the controller writes (CB and RFD status) is read
// only as flags: no pointer or index comes from it.
#include "fe100_txrx.h"

#include <cstddef>
#include <cstring>

#include "fe100_i_command.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kRingTrace = 0x20;
constexpr HWL_DEBUG_MASK kUnitTrace = 0x800;
constexpr std::uint32_t kNoDescriptor = 0xFFFFFFFF;
constexpr std::uint16_t kEndOfFrame = 0x8000;

bool IsValid(HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

// 0 and 0xFFFFFFFF ask for the default; a count whose records would not fit
// in one allocation is refused.
bool RingCount(std::int32_t asked, std::uint32_t fallback, std::size_t entry_bytes, std::uint32_t* count) {
  std::uint32_t n = static_cast<std::uint32_t>(asked);
  if (n == 0 || n == 0xFFFFFFFF) n = fallback;
  if (std::uint64_t{n} * entry_bytes > 0x7FFFFFFF) return false;
  *count = n;
  return true;
}

template <typename Entry>
void LinkCircle(Entry* entries, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    entries[i].next = &entries[(i + 1) % count];
    entries[i].previous = &entries[(i + count - 1) % count];
  }
}

void FreeCbRing(HwlAdapter* adapter, Fe100Context* context) {
  // The command unit suspended on one of these CBs is not resumed into freed memory.
  context->command_running = 0;
  for (std::uint32_t i = 0; i < context->cb_count; ++i) {
    if (context->cb_head[i].cb != 0) HwlFreeDeviceDmaMemory(adapter, context->cb_head[i].cb, __FILE__, __LINE__);
  }
  HwlFreeMemory(context->cb_head, __FILE__, __LINE__);
  context->cb_head = context->cb_clean = context->cb_send = nullptr;
  context->cb_count = 0;
}

void FreeRfdRing(HwlAdapter* adapter, Fe100Context* context) {
  // A receive unit still filling the list is stopped before its RFDs go.
  if (context->receive_started) (void)_HwlFe100SetReceiveUnit(adapter, 0);  // its answer changes nothing here
  for (std::uint32_t i = 0; i < context->rfd_count; ++i) {
    if (context->rfd_head[i].rfd != 0) HwlFreeDeviceDmaMemory(adapter, context->rfd_head[i].rfd, __FILE__, __LINE__);
  }
  HwlFreeMemory(context->rfd_head, __FILE__, __LINE__);
  context->rfd_head = context->rfd_next = nullptr;
  context->rfd_count = 0;
}

std::uint32_t Low32(std::uint64_t physical) { return static_cast<std::uint32_t>(physical); }
std::uint32_t High32(std::uint64_t physical) { return static_cast<std::uint32_t>(physical >> 32); }

struct BlockHeader {
  std::uint16_t status;
  std::uint16_t command;
  std::uint32_t link;
};

BlockHeader ReadHeader(HWL_DEVICE_ADDRESS block) {
  BlockHeader header{};
  HwlCopyFromMappedMemory(&header, block, sizeof(header));
  return header;
}

}  // namespace

HWL_STATUS _HwlFe100AllocateTransmitResources(HwlAdapter* adapter, std::int32_t asked, std::uint32_t) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Fe100Context* context = Fe100Ctx(adapter);
  // A second allocation replaces the ring rather than losing it.
  if (context->cb_head != nullptr) FreeCbRing(adapter, context);
  context->cb_clean = context->cb_send = nullptr;
  std::uint32_t count = 0;
  if (!RingCount(asked, FE100_DEFAULT_CBS, sizeof(Fe100CbRingEntry), &count)) {
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  auto* entries =
      static_cast<Fe100CbRingEntry*>(HwlAllocateMemory(count * sizeof(Fe100CbRingEntry), __FILE__, __LINE__));
  if (entries == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  std::memset(entries, 0, count * sizeof(Fe100CbRingEntry));
  context->cb_head = entries;
  context->cb_count = count;
  HwlDebugPrint(kRingTrace, "Allocating %d command block descriptors\n", count);
  LinkCircle(entries, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    entries[i].cb = HwlAllocateDeviceDmaMemory(adapter, FE100_CB_BYTES, FE100_BLOCK_ALIGNMENT, &entries[i].physical,
                                               __FILE__, __LINE__);
    if (entries[i].cb == 0) {
      HwlDebugPrint(kRingTrace, "CB resource allocation failed.\n");
      FreeCbRing(adapter, context);
      return HwlStatus(kHwlResourceAllocationFailed);
    }
    HwlFillMappedMemory(entries[i].cb, 0, FE100_CB_BYTES);
  }
  context->cb_clean = context->cb_send = entries;
  HwlDebugPrint(kRingTrace, "CB descriptor ring at physical addr: 0x%08X'%08X\n", High32(entries[0].physical),
                Low32(entries[0].physical));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100AllocateReceiveResources(HwlAdapter* adapter, std::int32_t asked, std::uint32_t) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Fe100Context* context = Fe100Ctx(adapter);
  if (context->rfd_head != nullptr) FreeRfdRing(adapter, context);
  std::uint32_t count = 0;
  if (!RingCount(asked, FE100_DEFAULT_RFDS, sizeof(Fe100RfdRingEntry), &count)) {
    return HwlStatus(kHwlResourceAllocationFailed);
  }
  auto* entries =
      static_cast<Fe100RfdRingEntry*>(HwlAllocateMemory(count * sizeof(Fe100RfdRingEntry), __FILE__, __LINE__));
  if (entries == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  std::memset(entries, 0, count * sizeof(Fe100RfdRingEntry));
  context->rfd_head = entries;
  context->rfd_count = count;
  HwlDebugPrint(kRingTrace, "Allocating %d receive resources\n", count);
  LinkCircle(entries, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    entries[i].rfd = HwlAllocateDeviceDmaMemory(adapter, FE100_RFD_BYTES, FE100_BLOCK_ALIGNMENT, &entries[i].physical,
                                                __FILE__, __LINE__);
    if (entries[i].rfd == 0) {
      HwlDebugPrint(kRingTrace, "RX resource allocation failed.\n");
      FreeRfdRing(adapter, context);
      return HwlStatus(kHwlResourceAllocationFailed);
    }
    HwlFillMappedMemory(entries[i].rfd, 0, FE100_RFD_BYTES);
  }
  context->rfd_next = entries;
  HwlDebugPrint(kRingTrace, "RX descriptor ring at physical addr: 0x%08X'%08X\n", High32(entries[0].physical),
                Low32(entries[0].physical));
  return HWL_SUCCESS;
}

HWL_STATUS HwlFe100FreeTransmitResources(HwlAdapter* adapter) {
  if (!IsValid(adapter)) {
    HwlDebugPrint(kRingTrace, "HwlFe100FreeTransmitResources: Handle is not valid\n");
    return HwlStatus(kHwlAdapterHandleIsInvalid);
  }
  Fe100Context* context = Fe100Ctx(adapter);
  if (context->cb_head == nullptr) return HWL_SUCCESS;
  HwlDebugPrint(kRingTrace, "HwlFe100FreeTransmitResources: freeing virtual memory.\n");
  FreeCbRing(adapter, context);
  return HWL_SUCCESS;
}

HWL_STATUS HwlFe100FreeReceiveResources(HwlAdapter* adapter) {
  if (!IsValid(adapter)) {
    HwlDebugPrint(kRingTrace, "HwlFe100FreeReceiveResources: Handle is not valid\n");
    return HwlStatus(kHwlAdapterHandleIsInvalid);
  }
  Fe100Context* context = Fe100Ctx(adapter);
  if (context->rfd_head == nullptr) return HWL_SUCCESS;
  HwlDebugPrint(kRingTrace, "HwlFe100FreeReceiveResources: freeing virtual memory.\n");
  FreeRfdRing(adapter, context);
  return HWL_SUCCESS;
}

void _HwlFe100SetupTransmitStructures(HwlAdapter* adapter) {
  Fe100Context* context = Fe100Ctx(adapter);
  if (context->cb_head == nullptr) return;
  for (std::uint32_t i = 0; i < context->cb_count; ++i) {
    Fe100CbRingEntry& entry = context->cb_head[i];
    HwlFillMappedMemory(entry.cb, 0, FE100_CB_BYTES);
    const Fe100CbHeader header = {0, 0, Low32(entry.next->physical), kNoDescriptor, kEndOfFrame, 0, 0};
    HwlCopyToMappedMemory(entry.cb, &header, sizeof(header));
    entry.byte_count = 0;
  }
  _HwlFe100DumpTransmitRing(adapter);
  context->cb_send = context->cb_clean = context->cb_head;
}

void _HwlFe100SetupReceiveStructures(HwlAdapter* adapter) {
  HwlDebugPrint(kRingTrace, "Entering _HwlFe100SetupReceiveStructures\n");
  Fe100Context* context = Fe100Ctx(adapter);
  if (context->rfd_head == nullptr) return;
  for (std::uint32_t i = 0; i < context->rfd_count; ++i) {
    Fe100RfdRingEntry& entry = context->rfd_head[i];
    Fe100RfdHeader header = {0, 0, Low32(entry.next->physical), kNoDescriptor, 0, FE100_FRAME_AREA_BYTES};
    if (entry.next == context->rfd_head) header.command = FE100_CB_END_OF_LIST;
    HwlCopyToMappedMemory(entry.rfd, &header, sizeof(header));
  }
  context->rfd_next = context->rfd_head;
}

HWL_STATUS HwlFe100SetTransmitUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HWL_SUCCESS;
  Fe100Context* context = Fe100Ctx(adapter);
  if (enable == 1) {
    if (context->command_running) return HWL_SUCCESS;
    if (!context->started) HwlDebugPrint(kUnitTrace, "HwlFe100SetTransmitUnit: WARNING!!! AdapterStarted is FALSE!\n");
    HwlDebugPrint(kUnitTrace, "Enabling the command unit!\n");
    return _HwlFe100IssueFirstCb(adapter);
  }
  if (enable != 0) return HWL_SUCCESS;
  HwlDebugPrint(kUnitTrace, "Disabling the command unit!\n");
  const HWL_STATUS status = _HwlFe100ExecuteCb(adapter, nullptr, 0, _HwlFe100FillEndOfListCb);
  context->command_running = 0;
  return status;
}

std::uint16_t Fe100ReceiveUnitStatus(HwlAdapter* adapter) {
  std::uint16_t status = 0;
  if (HwlReadMacRegister16(adapter, FE100_CSR_STATUS, &status) != HWL_SUCCESS) return 0;
  return status & FE100_RU_STATUS_MASK;
}

HWL_STATUS _HwlFe100SetReceiveUnit(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Fe100Context* context = Fe100Ctx(adapter);
  if (enable == 1 && !context->receive_started) {
    // Without a list the unit would be pointed at nothing.
    if (context->rfd_head == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
    HwlDebugPrint(kUnitTrace, "Enabling the receive unit\n");
    const HWL_STATUS status = _HwlFe100IssueCsrCommand(adapter, FE100_RU_START, Low32(context->rfd_head->physical));
    HwlDelayMilliseconds(10);
    const std::uint16_t unit = Fe100ReceiveUnitStatus(adapter);
    if (unit != FE100_RU_READY) {
      HwlDebugPrint(kUnitTrace, "RU did not start RuStatus = %02X\n", unit);
      return HwlStatus(kHwlAdapterStartRequiredForThisOperation);
    }
    context->receive_started = 1;
    return status;
  }
  if (enable == 0 && context->receive_started) {
    HwlDebugPrint(kUnitTrace, "Stopping the receive unit\n");
    const HWL_STATUS status = _HwlFe100IssueCsrCommand(adapter, FE100_RU_ABORT, 0);
    HwlDelayMilliseconds(10);
    if (Fe100ReceiveUnitStatus(adapter) == FE100_RU_READY) {
      HwlDebugPrint(kUnitTrace, "RU did not stop\n");
      return HwlStatus(kHwlAdapterStartRequiredForThisOperation);
    }
    context->receive_started = 0;
    return status;
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100GetRxQueueInfo(HwlAdapter* adapter, void* info) {
  const Fe100Context* context = Fe100Ctx(adapter);
  if (context->rfd_head == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  std::memcpy(info, context->rfd_head, sizeof(Fe100RfdRingEntry));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100GetTxQueueInfo(HwlAdapter* adapter, void* info) {
  const Fe100Context* context = Fe100Ctx(adapter);
  if (context->cb_head == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  std::memcpy(info, context->cb_head, sizeof(Fe100CbRingEntry));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100GetTxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count) {
  *count = Fe100Ctx(adapter)->cb_count;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100GetRxDescriptorCount(HwlAdapter* adapter, std::uint32_t* count) {
  *count = Fe100Ctx(adapter)->rfd_count;
  return HWL_SUCCESS;
}

void _HwlFe100DumpTransmitRing(HwlAdapter* adapter) {
  if ((HwlGetDebugMask() & kRingTrace) == 0) return;  // each line reads a CB
  Fe100Context* context = Fe100Ctx(adapter);
  HwlDebugPrint(kRingTrace, "Tx pointers: CbToSend=%08X, CbToCleanUp=%08X\n", Fe100TraceAddress(context->cb_send),
                Fe100TraceAddress(context->cb_clean));
  for (std::uint32_t i = 0; i < context->cb_count; ++i) {
    const Fe100CbRingEntry& entry = context->cb_head[i];
    const BlockHeader header = ReadHeader(entry.cb);
    HwlDebugPrint(kRingTrace, "Tx-%02i) Stat=%04x Cmd=%04x Link=%08x Cur=%08X Next=%08X, Phys=%08x\n",
                  static_cast<int>(i), header.status, header.command, header.link, Fe100TraceAddress(&entry),
                  Fe100TraceAddress(entry.next), Low32(entry.physical));
  }
}

void _HwlFe100DumpReceiveRing(HwlAdapter* adapter) {
  if ((HwlGetDebugMask() & kRingTrace) == 0) return;
  Fe100Context* context = Fe100Ctx(adapter);
  if (context->rfd_next == nullptr) {
    HwlDebugPrint(kRingTrace, "Rx pointer is NULL\n");
    return;
  }
  HwlDebugPrint(kRingTrace, "Rx pointers: RxToProcess=%08X\n", Fe100TraceAddress(context->rfd_next));
  for (std::uint32_t i = 0; i < context->rfd_count; ++i) {
    const Fe100RfdRingEntry& entry = context->rfd_head[i];
    const BlockHeader header = ReadHeader(entry.rfd);
    HwlDebugPrint(kRingTrace, "Rx-%02i) Stat=%04x Cmd=%04x Link=%08x Cur=%08X Next=%08X, Phys=%08x\n",
                  static_cast<int>(i), header.status, header.command, header.link, Fe100TraceAddress(&entry),
                  Fe100TraceAddress(entry.next), Low32(entry.physical));
  }
}
