// The 10-gigabit module's receive-side scaling (redirection table, hash key,
// multiple-queue control) and the DCB traffic-class mode of dorran and of
// the later MACs.
#include "lan10g_i_rss.h"

#include <cstdint>
#include <iterator>

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "lan10g_context.h"
#include "lan10g_txrx_queues.h"

namespace {

constexpr std::uint32_t kRedirectionTable = 0x5C00;       // registers 0-31
constexpr std::uint32_t kRedirectionTableUpper = 0xEE00;  // orvik: register i from 32 on at + 4 i
constexpr std::uint32_t kRedirectionRegisters = 32;
constexpr std::uint32_t kRedirectionRegistersOrvik = 128;
constexpr std::uint32_t kRssKeyRegister = 0x5C80;
constexpr std::uint32_t kMultipleQueueControl = 0x5818;
constexpr std::uint32_t kRssQueueModes[] = {10, 11};  // queue modes (low half) that keep bit 0 clear
constexpr std::uint32_t kRssEnable = 0x1;
constexpr std::uint32_t kRssHashFields = 0x338000;
constexpr std::uint32_t kReceiveChecksum = 0x5000;
constexpr std::uint32_t kRssChecksumBit = 1u << 13;
constexpr std::uint32_t kRssSettleMilliseconds = 100;

constexpr std::uint32_t kTrafficClasses = 8;
constexpr std::uint32_t kFifoModeEightBuffers = 1;
constexpr std::uint32_t kFifoModeOneBuffer = 0;
constexpr std::uint32_t kDcbDescriptorTypeTx = 0;
constexpr std::uint32_t kDcbDescriptorTypeRx = 1;
// Dorran: bit 6 of 0x3D00 goes clear and bit 31 of 0x50A0 set with DCB.
constexpr std::uint32_t kDorranFlowControlConfig = 0x3D00;
constexpr std::uint32_t kDorranDcbControl = 0x50A0;
constexpr std::uint32_t kDorranDcbOff = 1u << 6;
constexpr std::uint32_t kDorranDcbOn = 1u << 31;
// Later MACs: 0x2430 bit 6 clear, 0x5818 bit 1 and 0x8120 bits 0, 2 and 3
// set with DCB; each user priority c maps to class c in 0x3020 and 0xC800.
constexpr std::uint32_t kReceiveArbiter = 0x2430;
constexpr std::uint32_t kReceiveArbiterOff = 1u << 6;
constexpr std::uint32_t kMultipleQueueDcb = 1u << 1;
constexpr std::uint32_t kTransmitClassControl = 0x8120;
constexpr std::uint32_t kTransmitClassBits = 0xD;
constexpr std::uint32_t kReceivePriorityMap = 0x3020;
constexpr std::uint32_t kTransmitPriorityMap = 0xC800;

constexpr std::uint32_t PriorityMap() {
  std::uint32_t map = 0;
  for (std::uint32_t c = 0; c < kTrafficClasses; ++c) map += c << (3 * c);
  return map;
}

void Write(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // register writes are not checked
}
// Read-modify-write; a register that cannot be read is left alone.
void ChangeBits(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t clear, std::uint32_t set) {
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) return;
  Write(adapter, offset, (value & ~clear) | set);
}

bool IsValid(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && Lan10gContext(adapter) != nullptr;
}

std::uint32_t RedirectionRegisters(HwlAdapter* adapter) {
  return Lan10gIsOrvik(adapter->MacType) ? kRedirectionRegistersOrvik : kRedirectionRegisters;
}
std::uint32_t RedirectionRegister(std::uint32_t i) {
  return i < kRedirectionRegisters ? kRedirectionTable + 4 * i : kRedirectionTableUpper + 4 * i;
}

// The count's address in the 32-bit build's slot word; null answers no.
std::uint32_t* TrafficClassCount(std::uint32_t count_word) {
  return reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(count_word));
}

// Class c's transmit and receive queues selected in turn; the answer is the
// last selection's.
template <typename TxQueue, typename RxQueue>
HWL_STATUS SelectClassQueues(HwlAdapter* adapter, TxQueue tx_queue, RxQueue rx_queue) {
  HWL_STATUS status = HWL_SUCCESS;
  for (std::uint32_t c = 0; c < kTrafficClasses; ++c) {
    (void)HwlSetCurrentTxQueue(adapter, tx_queue(c));  // the receive selection's answer is the one returned
    status = HwlSetCurrentRxQueue(adapter, rx_queue(c));
  }
  return status;
}

// The packet buffers split now, not at the next start: the classes'
// queues are in use as soon as they are selected.
void SetFifoModes(HwlAdapter* adapter, std::uint32_t mode) {
  (void)_HwlLan10gSetTxPacketBufferLayout(adapter, mode);  // both modes used here are known layouts
  (void)_HwlLan10gSetRxPacketBufferLayout(adapter, mode);  // as above
}

void SetDcbDescriptorTypes(HwlAdapter* adapter) {
  (void)HwlSetTxDescriptorType(adapter, kDcbDescriptorTypeTx);  // the selections below answer for the rings
  (void)HwlSetRxDescriptorType(adapter, kDcbDescriptorTypeRx);  // the selections below answer for the rings
}

// DCB off on either: every receive ring given back and queue 0 selected.
HWL_STATUS SelectQueueZero(HwlAdapter* adapter) {
  (void)HwlFreeReceiveResources(adapter);  // nothing to free is no failure here
  (void)HwlSetCurrentTxQueue(adapter, 0);  // the receive selection's answer is the one returned
  return HwlSetCurrentRxQueue(adapter, 0);
}

}  // namespace

HWL_STATUS _HwlLan10gEnableRss(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (enable == 0) {
    Write(adapter, kMultipleQueueControl, 0);
    ChangeBits(adapter, kReceiveChecksum, kRssChecksumBit, 0);
    return HWL_SUCCESS;
  }
  std::uint32_t pools = 0;
  std::uint32_t queues = 0;
  // An adapter that cannot answer has no pools to spread over.
  if (HwlGetVmdqPoolInfo(adapter, &pools, &queues) != HWL_SUCCESS) pools = 0;
  const std::uint32_t registers = RedirectionRegisters(adapter);
  for (std::uint32_t i = 0; i < registers; ++i) {
    std::uint32_t value = 0;
    // With no pools every entry names queue 0 rather than dividing by nothing.
    for (std::uint32_t j = 0; j < 4 && pools != 0; ++j) value |= (((4 * i + j) % pools) & 0xF) << (8 * j);
    Write(adapter, RedirectionRegister(i), value);
  }
  HwlDelayMilliseconds(kRssSettleMilliseconds);
  std::uint32_t mode = 0;
  if (HwlReadMacRegister32(adapter, kMultipleQueueControl, &mode) == HWL_SUCCESS) {
    const std::uint32_t field = mode & 0xFFFF;
    if (field != kRssQueueModes[0] && field != kRssQueueModes[1]) mode |= kRssEnable;
    Write(adapter, kMultipleQueueControl, mode | kRssHashFields);
  }
  for (std::uint32_t i = 0; i < std::size(kLan10gRssKey) / 4; ++i) {
    const std::uint8_t* bytes = &kLan10gRssKey[4 * i];
    const std::uint32_t word = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                               std::uint32_t{bytes[3]} << 24;
    Write(adapter, kRssKeyRegister + 4 * i, word);
  }
  ChangeBits(adapter, kReceiveChecksum, 0, kRssChecksumBit);
  return HWL_SUCCESS;
}

std::uint32_t _HwlLan10gGetRssRedirectionEntry(HwlAdapter* adapter, std::uint32_t index) {
  if (!IsValid(adapter)) return 0;
  const std::uint32_t entry = index % (4 * RedirectionRegisters(adapter));
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, RedirectionRegister(entry / 4), &value) != HWL_SUCCESS) return 0;
  return (value >> (8 * (entry % 4))) & 0xF;
}

HWL_STATUS _HwlLan10gDorranSetDcbMode(HwlAdapter* adapter, std::uint8_t enable, std::uint32_t count_word) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t* count = TrafficClassCount(count_word);
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  *count = kTrafficClasses;
  if (enable == 0) {
    SetFifoModes(adapter, kFifoModeOneBuffer);
    ChangeBits(adapter, kDorranFlowControlConfig, 0, kDorranDcbOff);
    ChangeBits(adapter, kDorranDcbControl, kDorranDcbOn, 0);
    return SelectQueueZero(adapter);
  }
  SetFifoModes(adapter, kFifoModeEightBuffers);
  ChangeBits(adapter, kDorranFlowControlConfig, kDorranDcbOff, 0);
  ChangeBits(adapter, kDorranDcbControl, 0, kDorranDcbOn);
  SetDcbDescriptorTypes(adapter);
  return SelectClassQueues(
      adapter, [](std::uint32_t c) { return 4 * c; }, [](std::uint32_t c) { return 8 * c; });
}

HWL_STATUS _HwlLan10gSetDcbMode(HwlAdapter* adapter, std::uint8_t enable, std::uint32_t count_word) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t* count = TrafficClassCount(count_word);
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  *count = kTrafficClasses;
  if (enable == 0) {
    SetFifoModes(adapter, kFifoModeOneBuffer);
    ChangeBits(adapter, kReceiveArbiter, 0, kReceiveArbiterOff);
    Write(adapter, kReceivePriorityMap, 0);
    Write(adapter, kTransmitPriorityMap, 0);
    return SelectQueueZero(adapter);
  }
  SetFifoModes(adapter, kFifoModeEightBuffers);
  ChangeBits(adapter, kReceiveArbiter, kReceiveArbiterOff, 0);
  ChangeBits(adapter, kMultipleQueueControl, 0, kMultipleQueueDcb);
  ChangeBits(adapter, kTransmitClassControl, 0, kTransmitClassBits);
  SetDcbDescriptorTypes(adapter);
  // Classes 0-1 get 32 transmit queues each, 2-3 16, 4-7 8; every class 16
  // receive queues.
  const HWL_STATUS status = SelectClassQueues(
      adapter,
      [](std::uint32_t c) {
        if (c < 2) return 32 * c;
        return c < 4 ? 16 * c + 32 : 8 * c + 64;
      },
      [](std::uint32_t c) { return 16 * c; });
  Write(adapter, kReceivePriorityMap, PriorityMap());
  Write(adapter, kTransmitPriorityMap, PriorityMap());
  return status;
}
