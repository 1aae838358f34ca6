// The 10-gigabit module's diagnostic windows on the controller's on-chip
// memories (the packet buffer, its receive and transmit FIFOs, and the
// secondary buffer), the interrupt throttle and the pool information
// receive-side scaling spreads by.
#include "lan10g_i_buffers.h"

#include <algorithm>

#include "hwl_status.h"
#include "lan10g_context.h"
#include "lan10g_i_filters.h"
#include "lan10g_i_polls.h"

namespace {

constexpr std::uint32_t kReceiveLines = 0x3600;
constexpr std::uint32_t kReceiveLineData = 0x3610;
constexpr std::uint32_t kTransmitLines = 0xC600;
constexpr std::uint32_t kTransmitLineData = 0xC610;
constexpr std::uint32_t kLineAddress = 0x7FFF0;
constexpr std::uint32_t kReadLine = 0x40000000;
constexpr std::uint32_t kWriteLine = 0x80000000;

constexpr std::uint32_t kDorranReceiveSecondary = 0x2F08;
constexpr std::uint32_t kDorranReceiveSecondaryData = 0x2F10;
constexpr std::uint32_t kDorranTransmitSecondary = 0x7F08;
constexpr std::uint32_t kDorranTransmitSecondaryData = 0x7F10;
constexpr std::uint32_t kSecondaryBusy = 0x800000;
constexpr std::uint32_t kSecondaryLineShift = 11;
constexpr std::uint32_t kDorranReceiveLineField = 0x7FF800;   // bits 11-22
constexpr std::uint32_t kDorranTransmitLineField = 0x3FF800;  // bits 11-21

constexpr std::uint32_t kInternalBuffer = 0x2F30;
constexpr std::uint32_t kInternalBufferData = 0x2F34;
constexpr std::uint32_t kTransmitSecondary = 0x82CC;
constexpr std::uint32_t kTransmitSecondaryData = 0x82B0;
constexpr std::uint32_t kSecondaryReady = 0x80000000;

constexpr std::uint32_t kThrottleLow = 0x820;
constexpr std::uint32_t kThrottleHigh = 0x122A0;
constexpr std::uint32_t kThrottleLowLast = 23;
constexpr std::uint32_t kThrottleVectors = 128;  // the last register is 0x122A0 + 4 x 127
constexpr std::uint32_t kThrottleMask = 0xFFFF0FF8;
constexpr std::uint32_t kReducedIntervalMost = 511;

// The internal buffers' sizes in dwords and their words per line, by type.
struct InternalBuffer {
  std::uint32_t dwords;
  std::uint32_t words_per_line;
};
constexpr InternalBuffer kInternalBuffers[] = {
    {0, 1},    {540, 4}, {336, 7}, {128, 4},  {2304, 9}, {32, 4},
    {256, 4}, {2560, 5}, {128, 4}, {0, 1},    {1024, 8}, {256, 8},
};
constexpr std::uint32_t kSecondaryReceiveType = 1;  // the receive part of the secondary buffer
constexpr std::uint32_t kTypeShift = 4;             // within the field from bit 9, past the word
constexpr std::uint32_t kFieldShift = 9;

bool Valid(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && Lan10gContext(adapter) != nullptr;
}

// Dword `dword` of the buffer of `bytes` bytes: compared in dwords, so no
// offset wraps past the test.
bool Inside(std::uint32_t dword, std::uint32_t bytes) { return dword < bytes / 4; }

struct Line {
  std::uint32_t control;
  std::uint32_t control_word;
  std::uint32_t data;
};

// Where a packet-buffer dword is: the FIFO's control register, the line's
// control word and the data register that holds the dword.
Line PacketBufferLine(HwlAdapter* adapter, std::uint32_t dword, bool dorran) {
  const Lan10gAdapterContext* context = Lan10gContext(adapter);
  std::uint32_t offset = dword * 4;
  if (offset < context->RxFifoSize) {
    const std::uint32_t stride = dorran ? 16 : 32;
    return {kReceiveLines, offset & kLineAddress, kReceiveLineData + offset % stride};
  }
  offset -= context->RxFifoSize;
  std::uint32_t line = offset & kLineAddress;
  if (Lan10gIsVelnik(adapter->MacType)) line <<= 1;  // velnik's transmit side takes the address doubled
  return {kTransmitLines, line, kTransmitLineData + offset % 16};
}

HWL_STATUS ReadPacketBuffer(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value, bool dorran) {
  if (!Valid(adapter) || value == nullptr) return 1;
  if (!Inside(dword, _HwlLan10gGetPacketBufferSize(adapter))) return 1;
  const Line line = PacketBufferLine(adapter, dword, dorran);
  const HWL_STATUS status = HwlWriteMacRegister32(adapter, line.control, line.control_word | kReadLine);
  if (status != HWL_SUCCESS) return status;
  return HwlReadMacRegister32(adapter, line.data, value);
}

// The line is fetched first: its commit stores every data register, and
// the others must hold the line's own dwords, not another line's.
HWL_STATUS WritePacketBuffer(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t value, bool dorran) {
  if (!Valid(adapter)) return 1;
  if (!Inside(dword, _HwlLan10gGetPacketBufferSize(adapter))) return 1;
  const Line line = PacketBufferLine(adapter, dword, dorran);
  HWL_STATUS status = HwlWriteMacRegister32(adapter, line.control, line.control_word | kReadLine);
  if (status != HWL_SUCCESS) return status;
  status = HwlWriteMacRegister32(adapter, line.data, value);
  if (status != HWL_SUCCESS) return status;
  return HwlWriteMacRegister32(adapter, line.control, line.control_word | kWriteLine);
}

std::uint32_t ReadOr0(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) return 0;
  return value;
}

// Dorran's windows: the line goes into the field with the busy bit, which
// clears once the data registers hold it. A bit that never clears does not
// stop the read: the data registers are read as they are.
HWL_STATUS DorranSecondaryLine(HwlAdapter* adapter, std::uint32_t control, std::uint32_t field, std::uint32_t data,
                               std::uint32_t dword, std::uint32_t* value) {
  const std::uint32_t word = (ReadOr0(adapter, control) & ~field) | (((dword / 4) << kSecondaryLineShift) & field);
  const HWL_STATUS status = HwlWriteMacRegister32(adapter, control, word | kSecondaryBusy);
  if (status != HWL_SUCCESS) return status;
  for (std::uint32_t poll = 0; poll < gLan10gModulePolls.SecondaryBufferBusy; ++poll) {
    if ((ReadOr0(adapter, control) & kSecondaryBusy) == 0) break;
    HwlDelayMicroseconds(10);
  }
  return HwlReadMacRegister32(adapter, data + 4 * (dword & 3), value);
}

// A dword of an internal buffer through its window: the line in bits 0-8,
// then from bit 9 the word within the line and the buffer type above it.
HWL_STATUS ReadInternalBuffer(HwlAdapter* adapter, std::uint32_t type, std::uint32_t dword, std::uint32_t* value) {
  const InternalBuffer& buffer = kInternalBuffers[type];
  if (dword >= buffer.dwords) return 1;
  const std::uint32_t line = dword / buffer.words_per_line;
  const std::uint32_t word = dword % buffer.words_per_line;
  const HWL_STATUS status =
      HwlWriteMacRegister32(adapter, kInternalBuffer, line | ((word | (type << kTypeShift)) << kFieldShift));
  if (status != HWL_SUCCESS) return status;
  HwlDelayMicroseconds(10);
  return HwlReadMacRegister32(adapter, kInternalBufferData, value);
}

}  // namespace

std::uint32_t _HwlLan10gGetPacketBufferSize(HwlAdapter* adapter) {
  if (!Valid(adapter)) return 0;
  const Lan10gAdapterContext* context = Lan10gContext(adapter);
  return context->RxFifoSize + context->TxFifoSize;
}

HWL_STATUS _HwlLan10gGetPacketBufferRange(HwlAdapter* adapter, std::uint32_t kind, std::uint32_t* start,
                                          std::uint32_t* end) {
  if (!Valid(adapter) || start == nullptr || end == nullptr) return 1;
  const Lan10gAdapterContext* context = Lan10gContext(adapter);
  HWL_STATUS status = HWL_SUCCESS;
  if (kind == 0) {
    *start = 0;
    *end = context->RxFifoSize;
  } else if (kind == 3 || kind == 4) {
    status = HWL_NOT_IMPLEMENTED;
  } else {
    *start = context->RxFifoSize;
    *end = _HwlLan10gGetPacketBufferSize(adapter);
  }
  // Callers have always seen the bounds they passed divided too.
  *start /= 4;
  *end /= 4;
  return status;
}

HWL_STATUS _HwlLan10gReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value) {
  return ReadPacketBuffer(adapter, dword, value, false);
}

HWL_STATUS _HwlLan10gWritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t value) {
  return WritePacketBuffer(adapter, dword, value, false);
}

HWL_STATUS _HwlLan10gDorranReadPacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value) {
  return ReadPacketBuffer(adapter, dword, value, true);
}

HWL_STATUS _HwlLan10gDorranWritePacketBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t value) {
  return WritePacketBuffer(adapter, dword, value, true);
}

std::uint32_t _HwlLan10gGetSecondaryBufferSize(HwlAdapter* adapter) {
  if (!Valid(adapter)) return 0;
  const Lan10gAdapterContext* context = Lan10gContext(adapter);
  return context->RxSecondaryBufferSize + context->TxSecondaryBufferSize;
}

HWL_STATUS _HwlLan10gGetSecondaryBufferRange(HwlAdapter* adapter, std::uint32_t part, std::uint32_t* start,
                                             std::uint32_t* end) {
  if (!Valid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (start == nullptr || end == nullptr) return 1;
  const std::uint32_t receive = Lan10gContext(adapter)->RxSecondaryBufferSize;
  *start = part == 0 ? 0 : receive / 4;
  *end = part == 0 ? receive / 4 : _HwlLan10gGetSecondaryBufferSize(adapter) / 4;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gReadSecondaryBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value) {
  if (!Valid(adapter) || value == nullptr) return 1;
  if (!Inside(dword, _HwlLan10gGetSecondaryBufferSize(adapter))) return 1;
  const std::uint32_t receive = Lan10gContext(adapter)->RxSecondaryBufferSize / 4;
  if (dword < kInternalBuffers[kSecondaryReceiveType].dwords) {
    return ReadInternalBuffer(adapter, kSecondaryReceiveType, dword, value);
  }
  dword -= receive;
  const HWL_STATUS status = HwlWriteMacRegister32(adapter, kTransmitSecondary, dword / 4);
  if (status != HWL_SUCCESS) return status;
  // A window never ready does not stop the read.
  for (std::uint32_t poll = 0; poll < gLan10gModulePolls.SecondaryBufferReady; ++poll) {
    if ((ReadOr0(adapter, kTransmitSecondary) & kSecondaryReady) != 0) break;
    HwlDelayMicroseconds(1);
  }
  return HwlReadMacRegister32(adapter, kTransmitSecondaryData + 4 * (dword & 3), value);
}

HWL_STATUS _HwlLan10gDorranReadSecondaryBuffer32(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t* value) {
  if (!Valid(adapter) || value == nullptr) return 1;
  if (!Inside(dword, _HwlLan10gGetSecondaryBufferSize(adapter))) return 1;
  const std::uint32_t receive = Lan10gContext(adapter)->RxSecondaryBufferSize / 4;
  if (dword < receive) {
    return DorranSecondaryLine(adapter, kDorranReceiveSecondary, kDorranReceiveLineField,
                               kDorranReceiveSecondaryData, dword, value);
  }
  return DorranSecondaryLine(adapter, kDorranTransmitSecondary, kDorranTransmitLineField,
                             kDorranTransmitSecondaryData, dword - receive, value);
}

HWL_STATUS _HwlLan10gSetInterruptThrottle(HwlAdapter* adapter, std::uint32_t vector, std::uint32_t interval) {
  if (!Valid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (vector >= kThrottleVectors) return 1;
  std::uint64_t units = interval;  // wide: three times a large interval must not wrap below the cap
  if (Lan10gIsTessal(adapter->MacType) && Lan10gHw(adapter)->mac.reduced_platform != 0) {
    units = std::min<std::uint64_t>(units * 3, kReducedIntervalMost);
  }
  const std::uint32_t offset = vector <= kThrottleLowLast ? kThrottleLow + 4 * vector : kThrottleHigh + 4 * vector;
  const auto value = static_cast<std::uint32_t>(units << 3) & kThrottleMask;
  return HwlWriteMacRegister32(adapter, offset, value);
}

HWL_STATUS _HwlLan10gGetVmdqPoolInfo(HwlAdapter* adapter, std::uint32_t* pools, std::uint32_t* queues) {
  if (!Valid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (pools != nullptr) *pools = 0;
  if (Lan10gIsDorran(adapter->MacType)) return HWL_SUCCESS;
  const Lan10gVirtualization v = Lan10gVirtualizationOf(adapter);
  if (v.enabled && v.mode == 1 && v.pools != 0) {
    if (v.pools != 2 && v.pools != 4) {
      if (queues != nullptr) *queues = 128;
      return 1;
    }
    if (pools != nullptr) *pools = v.pools;
  } else if (pools != nullptr) {
    *pools = 16;
  }
  if (queues != nullptr) *queues = 128;
  return HWL_SUCCESS;
}
