// The gigabit module's receive classification on the newer MACs: the
// congestion-notification EtherType filter, receive-side scaling, the
// five-tuple filters, receive-address slots and the chipset family's
// jumbo-frame workaround on them, wake-up filters and the stored transmit
// offload record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "gbe1_i_rx_filters.h"
#include "gbe1_context.h"
#include "gbe1_register_access.h"
#include "gbe1_txrx_offload.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_baltreelan.h"

namespace {

using namespace gbe1_access;

constexpr std::uint32_t kExtendedControl = 0x00018;
constexpr std::uint32_t kBcnExtendedBit = 0x20000000;
constexpr std::uint32_t kBcnControl = 0x035A4;
constexpr std::uint32_t kBcnControlKeep = 0x7FFFFFFC;  // bits 0-1 and 31 are the feature's
constexpr std::uint32_t kBcnControlOn = 0x3;
constexpr std::uint32_t kBcnEtherTypeRegister = 0x0B200;
constexpr std::uint16_t kBcnEtherType = 0x8886;
constexpr std::uint32_t kBcnEtherTypeFeature = 0x88860000;
constexpr std::uint32_t kBcnEtherTypeOn = 0x88860001;
constexpr std::uint32_t kEtherTypeFilter = 0x05CB0;
constexpr std::uint32_t kBcnQueueBase = 0xB400;   // filter enable, BCN and queue bits over the queue number
constexpr std::uint32_t kPlainQueueBase = 0xA400;  // the same without the BCN bit
constexpr HWL_DEBUG_MASK kBcnTrace = 0x100000;

constexpr std::uint32_t kTupleControl = 0x059E0;
constexpr std::uint32_t kTuplePort = 0x05A80;
constexpr std::uint32_t kTupleMask = 0x05AA0;

constexpr std::uint32_t kQueueMode = 0x05818;
constexpr std::uint32_t kRssModeBits = 0x00330002;
constexpr std::uint32_t kRssEnable = 0x2;
constexpr std::uint32_t kRedirectionTable = 0x05C00;
constexpr std::uint32_t kRedirectionRegisters = 32;
constexpr std::uint32_t kRssKeyRegister = 0x05C80;
constexpr std::uint32_t kReceiveChecksum = 0x05000;
constexpr std::uint32_t kRssChecksumBit = 0x2000;
constexpr std::uint32_t kRssSettleMilliseconds = 100;

// The hash key: any fixed value spreads flows; this one has no zero byte.
constexpr std::uint8_t kRssKey[40] = {
    0x6D, 0x5A, 0x56, 0xDA, 0x25, 0x5B, 0x0E, 0xC2, 0x41, 0x67, 0x25, 0x3D, 0x43, 0xA3,
    0x8F, 0xB0, 0xD0, 0xCA, 0x2B, 0xCB, 0xAE, 0x7B, 0x30, 0xB4, 0x77, 0xCB, 0x2D, 0xA3,
    0x80, 0x30, 0xF2, 0x0C, 0x6A, 0x42, 0xB7, 0x3B, 0xBE, 0xAC, 0x01, 0xFA,
};

constexpr HWL_DEBUG_MASK kWorkaroundTrace = 0x100000;
constexpr std::uint32_t kAddressValid = 0x80000000;

constexpr std::uint32_t kWakeUpControl = 0x05808;
constexpr std::uint32_t kWakeUpStatus = 0x05810;

constexpr std::uint32_t kEtherTypeFilters = 8;
constexpr std::uint32_t kTupleFilters = 8;
constexpr std::uint32_t kPoolTableSize = 128;

// The module's view of a five-tuple table entry (the library's record keeps
// it as plain bytes after the ports).
struct TupleFilter {
  std::uint32_t address0;
  std::uint32_t address1;
  std::uint16_t port0;
  std::uint16_t port1;  // network byte order; 0 leaves the filter unprogrammed
  std::uint8_t protocol;  // 0 TCP, 1 UDP, 2 SCTP
  std::uint8_t control_field;
  std::uint8_t flags;
  std::uint8_t port_word_high_bits;
  std::uint8_t control_bit8;
  std::uint8_t clear;
  std::uint8_t reserved[2];
};
static_assert(sizeof(TupleFilter) == sizeof(HwlTupleFilter));
static_assert(offsetof(TupleFilter, protocol) == offsetof(HwlTupleFilter, Queue));
constexpr std::uint8_t kTupleFlagControlBit28 = 0x10;
constexpr std::uint8_t kTupleFlagPortBit17 = 0x08;
constexpr std::uint8_t kTupleProtocols[] = {0x06, 0x11, 0x84};  // TCP, UDP, SCTP

// The configuration's byte after the table pointer.
constexpr std::size_t kClearAllByte = 0;

// Both views of the stored offload record agree on where the change flag is.
static_assert(offsetof(HwlTxOffloadConfiguration, Changed) == GBE1_TX_OFFLOAD_RECORD_BYTES);
constexpr std::size_t kOffloadFlagWord = offsetof(Gbe1TxOffloadRecord, flags);
constexpr std::size_t kOffloadPayloadLength = offsetof(Gbe1TxOffloadRecord, payload_length);

// Read-modify-write; a register that cannot be read is left alone.
void ChangeBits(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t keep, std::uint32_t set) {
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) return;
  WriteMac(adapter, offset, (value & keep) | set);
}

void ClearTupleFilter(HwlAdapter* adapter, std::uint32_t n) {
  WriteMac(adapter, kTupleControl + 4 * n, 0);
  ChangeBits(adapter, kTuplePort + 4 * n, 0x0FFE0000, 0);
  ChangeBits(adapter, kTupleMask + 4 * n, 0xFFF80000, 0);
}

void ProgramTupleFilter(HwlAdapter* adapter, std::uint32_t n, const TupleFilter& filter) {
  std::uint32_t control = 0x10000000;  // bit 28 is cleared below unless the flag asks for it
  if (HwlReadMacRegister32(adapter, kTupleControl + 4 * n, &control) == HWL_SUCCESS) {
    control &= ~0x10000000u;
    // An unknown protocol code adds no protocol rather than a stray bit.
    if (filter.protocol < std::size(kTupleProtocols)) control |= kTupleProtocols[filter.protocol];
    if ((filter.flags & kTupleFlagControlBit28) != 0) control |= 0x10000000;
    if (filter.control_bit8 == 1) control |= 0x100;
    control |= std::uint32_t{filter.control_field} << 16;
    WriteMac(adapter, kTupleControl + 4 * n, control);
  }
  std::uint32_t port = 0;
  if (HwlReadMacRegister32(adapter, kTuplePort + 4 * n, &port) == HWL_SUCCESS) {
    const auto host_port = static_cast<std::uint16_t>(filter.port1 >> 8 | filter.port1 << 8);
    port = (port & 0x0FFC0000) | host_port | std::uint32_t{filter.port_word_high_bits} << 29;
    if ((filter.flags & kTupleFlagPortBit17) != 0) port |= 0x20000;
    WriteMac(adapter, kTuplePort + 4 * n, port);
  }
  ChangeBits(adapter, kTupleMask + 4 * n, 0xFFFFFFFF, 0x00081FFF);
}

// Receive-address entry n: 0x5400 + 8n up to entry 15, 0x5460 + 8n from 16.
std::uint32_t ReceiveAddressLow(std::uint32_t n) { return n < 16 ? 0x5400 + 8 * n : 0x5460 + 8 * n; }

}  // namespace

HWL_STATUS _HwlGbe1SetupBcnFeature(HwlAdapter* adapter, std::uint8_t enable) {
  if (!Gbe1HasCongestionNotification(Gbe1MacCode(adapter))) {
    return enable != 0 ? HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature) : HWL_SUCCESS;
  }
  if (enable != 0) {
    ChangeBits(adapter, kExtendedControl, 0xFFFFFFFF, kBcnExtendedBit);
    ChangeBits(adapter, kBcnControl, kBcnControlKeep, kBcnControlOn);
    ChangeBits(adapter, kBcnEtherTypeRegister, 0xFFFFFFFF, kBcnEtherTypeFeature);
  } else {
    ChangeBits(adapter, kExtendedControl, ~kBcnExtendedBit, 0);
    ChangeBits(adapter, kBcnControl, kBcnControlKeep, 0);
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetupBcn(HwlAdapter* adapter, std::uint32_t queue, std::uint8_t filter, std::uint16_t ether_type,
                           std::uint32_t enable) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!Gbe1HasCongestionNotification(Gbe1MacCode(adapter))) return HwlStatus(kHwlNotImplemented);
  // Without queues or filters the indexes fold onto the first one rather
  // than dividing by zero.
  std::uint32_t queues = HwlGetRxQueueCount(adapter);
  if (queues == 0) queues = 1;
  std::uint32_t filters = HwlGetFilterCount(adapter, 0);
  if (filters == 0) filters = 1;
  const std::uint32_t q = (queue & 0xFF) % queues;
  const std::uint32_t f = filter % filters;
  if (enable == 0) {
    WriteMac(adapter, kBcnEtherTypeRegister, 0);
    WriteMac(adapter, kBcnControl, 0);
    WriteMac(adapter, kEtherTypeFilter + 4 * f, 0);
    return HWL_SUCCESS;
  }
  if (ether_type == kBcnEtherType) {
    WriteMac(adapter, kBcnEtherTypeRegister, kBcnEtherTypeOn);
    WriteMac(adapter, kBcnControl, kBcnControlOn);
    HwlDebugPrint(kBcnTrace, "Queue %d and filter %d for BCN\n", static_cast<int>(q), static_cast<int>(f));
    WriteMac(adapter, kEtherTypeFilter + 4 * f, (q + kBcnQueueBase) << 16 | kBcnEtherType);
  } else {
    WriteMac(adapter, kEtherTypeFilter + 4 * f, (q + kPlainQueueBase) << 16 | ether_type);
  }
  return HWL_SUCCESS;
}

std::uint32_t HwlGbe1GetFilterCount(HwlAdapter* adapter, std::uint32_t type) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  if (type == 0) return kEtherTypeFilters;
  if (type == 1) return Gbe1IsLaterServer(Gbe1MacCode(adapter)) ? kTupleFilters : 0;
  return 0;
}

std::uint32_t HwlGbe1GetReceiveAddressCount(HwlAdapter* adapter) { return Gbe1Hw(adapter)->mac.rar_entry_count; }

HWL_STATUS HwlGbe1SetJumboFrameWorkaround(HwlAdapter* adapter, std::uint8_t enable) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  HwlDebugPrint(kWorkaroundTrace, "Jumbo Frames workaround %s\n", enable != 0 ? "enabled" : "disabled");
  std::uint32_t value = 0;
  if (enable != 0) {
    const std::uint32_t n = HwlGetReceiveAddressCount(adapter);
    // The broadcast address, valid once the loop below marks it so.
    WriteMac(adapter, ReceiveAddressLow(n), 0xFFFFFFFF);
    WriteMac(adapter, ReceiveAddressLow(n) + 4, 0x0000FFFF);
    for (std::uint32_t i = 0; i <= n; ++i) {
      if (HwlReadMacRegister32(adapter, ReceiveAddressLow(i) + 4, &value) != HWL_SUCCESS) continue;
      WriteMac(adapter, ReceiveAddressLow(i) + 4, value | kAddressValid);
    }
  }
  if (lan1g_tunsel_jumbo_workaround_baltreelan(hw, enable != 0) != LAN1G_SUCCESS) {
    return HwlStatus(kHwlConfigurationFailed);
  }
  if (HwlReadMacRegister32(adapter, kExtendedControl, &value) == HWL_SUCCESS) {
    value = enable != 0 ? value | 0x1000 : value & ~0x1000u;
    WriteMac(adapter, kExtendedControl, value);
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetReceiveAddressAtIndex(HwlAdapter* adapter, std::uint32_t index, const std::uint8_t* address) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t code = Gbe1MacCode(adapter);
  const std::uint32_t limit = (code == GBE1_CODE_CALBRIN || Gbe1IsLaterServer(code)) ? 24 : 8;
  if (address == nullptr || index >= limit) return 1;
  std::uint8_t copy[6];
  std::memcpy(copy, address, sizeof(copy));
  lan1g_rar_set(Gbe1Hw(adapter), copy, index);
  return HWL_SUCCESS;
}

bool HwlGbe1FindReceiveAddress(HwlAdapter* adapter, const std::uint8_t* address, std::uint32_t pool) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) || address == nullptr) return false;
  std::uint32_t pools = 1;
  (void)HwlGetQueueLayout(adapter, &pools, nullptr, nullptr);  // always answers 0
  const std::uint32_t folded = pools != 0 ? pool % pools : pool;
  const std::uint32_t count = HwlGetReceiveAddressCount(adapter);
  for (std::uint32_t index = 0; index < count; ++index) {
    std::uint8_t entry[6] = {};
    std::uint64_t entry_pool = 0;
    std::uint8_t valid = 0;
    if (HwlGetReceiveAddress(adapter, index, entry, &entry_pool, &valid) != HWL_SUCCESS || valid == 0) continue;
    if (entry_pool != pool && entry_pool != folded) continue;
    if (std::memcmp(entry, address, sizeof(entry)) == 0) return true;
  }
  return false;
}

HWL_STATUS HwlGbe1GetVmdqPoolInfo(HwlAdapter* adapter, std::uint32_t* queues, std::uint32_t* table_size) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (queues != nullptr) *queues = 0;
  if (adapter->VirtualizationConfiguration.Mode != 0) return HWL_SUCCESS;
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (queues != nullptr) *queues = code == GBE1_CODE_FENNICK ? 4 : code == GBE1_CODE_WRENBY ? 2 : 8;
  if (table_size != nullptr) *table_size = kPoolTableSize;
  return HWL_SUCCESS;
}

std::uint32_t HwlGbe1GetRssRedirectionEntry(HwlAdapter* adapter, std::uint32_t index) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, kRedirectionTable + 4 * ((index & 0x7F) / 4), &value) != HWL_SUCCESS) return 0;
  return (value >> ((index % 4) * 8)) & 0xF;
}

HWL_STATUS _HwlGbe1SetupRss(HwlAdapter* adapter, std::uint8_t enable) {
  if (enable == 0) {
    ChangeBits(adapter, kQueueMode, ~kRssEnable, 0);
    ChangeBits(adapter, kReceiveChecksum, ~kRssChecksumBit, 0);
    return HWL_SUCCESS;
  }
  std::uint32_t queues = 0;
  (void)HwlGetVmdqPoolInfo(adapter, &queues, nullptr);  // leaves 0 queues when it cannot answer
  for (std::uint32_t i = 0; i < kRedirectionRegisters; ++i) {
    std::uint32_t value = 0;
    // With no RSS queues (pools in use) every entry names queue 0.
    for (std::uint32_t b = 0; b < 4 && queues != 0; ++b) value |= (((4 * i + b) % queues) & 0xF) << (8 * b);
    WriteMac(adapter, kRedirectionTable + 4 * i, value);
  }
  HwlDelayMilliseconds(kRssSettleMilliseconds);
  ChangeBits(adapter, kQueueMode, 0xFFFFFFFF, kRssModeBits);
  for (std::uint32_t i = 0; i < std::size(kRssKey) / 4; ++i) {
    const std::uint32_t word = std::uint32_t{kRssKey[4 * i]} | std::uint32_t{kRssKey[4 * i + 1]} << 8 |
                               std::uint32_t{kRssKey[4 * i + 2]} << 16 | std::uint32_t{kRssKey[4 * i + 3]} << 24;
    WriteMac(adapter, kRssKeyRegister + 4 * i, word);
  }
  ChangeBits(adapter, kReceiveChecksum, 0xFFFFFFFF, kRssChecksumBit);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SetupTupleFilters(HwlAdapter* adapter, std::uint8_t enable) {
  HwlDebugPrint(GBE1_TRACE_ENTRY, "In function _HwlGbe1SetupTupleFilters\n");
  const std::uint32_t count = HwlGetFilterCount(adapter, 1);
  const HwlTupleFilterConfiguration& configuration = adapter->TupleFilterConfiguration;
  if (enable == 0) {
    for (std::uint32_t n = 0; n < count; ++n) ClearTupleFilter(adapter, n);
    return HWL_SUCCESS;
  }
  if (configuration.FilterTable == nullptr) return HwlStatus(kHwlInitializationFailed);
  if (configuration.Settings[kClearAllByte] == 1) {
    for (std::uint32_t n = 0; n < count; ++n) ClearTupleFilter(adapter, n);
  }
  // The library's table holds one entry per filter of this count.
  for (std::uint32_t n = 0; n < count; ++n) {
    TupleFilter filter{};
    std::memcpy(&filter, &configuration.FilterTable[n], sizeof(filter));
    if (filter.clear == 1) {
      ClearTupleFilter(adapter, n);
    } else if (filter.port1 != 0) {
      ProgramTupleFilter(adapter, n, filter);
    }
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SetDefaultTupleFilterConfiguration(HwlAdapter* adapter) {
  const std::uint32_t count = HwlGetFilterCount(adapter, 1);
  const std::uint32_t entries = count != 0 ? count : 1;  // room for the one described entry
  auto* table = static_cast<HwlTupleFilter*>(
      HwlAllocateMemory(static_cast<std::uint32_t>(entries * sizeof(HwlTupleFilter)), __FILE__, __LINE__));
  if (table == nullptr) return HWL_SUCCESS;  // the defaults are a convenience; the feature asks for a table
  std::memset(table, 0, entries * sizeof(HwlTupleFilter));
  const TupleFilter first{.address0 = 20,
                          .address1 = 21,
                          .port0 = 20,
                          .port1 = 21,
                          .protocol = 0,
                          .control_field = 1,
                          .flags = 0,
                          .port_word_high_bits = 1,
                          .control_bit8 = 1,
                          .clear = 1,
                          .reserved = {}};
  std::memcpy(&table[0], &first, sizeof(first));
  HwlTupleFilterConfiguration configuration{};
  configuration.FilterTable = table;
  configuration.Settings[kClearAllByte] = 1;
  (void)HwlSetTupleFilterConfiguration(adapter, &configuration, 1);  // a failed store leaves no defaults, as documented
  HwlFreeMemory(table, __FILE__, __LINE__);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetTxOffloadConfiguration(HwlAdapter* adapter, void* record) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (record == nullptr) return 1;
  HwlTxOffloadConfiguration incoming{};
  std::memcpy(&incoming, record, sizeof(incoming));
  HwlTxOffloadConfiguration& stored = adapter->TxOffloadConfiguration;
  // Changes to the per-frame fields alone do not count as a new set-up.
  HwlTxOffloadConfiguration copy = stored;
  std::memcpy(copy.Data + kOffloadFlagWord, incoming.Data + kOffloadFlagWord, sizeof(std::uint16_t));
  copy.Changed = incoming.Changed;
  if (Gbe1Generation(Gbe1MacCode(adapter)) >= 3) {
    std::memcpy(copy.Data + kOffloadPayloadLength, incoming.Data + kOffloadPayloadLength, sizeof(std::uint16_t));
  }
  const bool differs = std::memcmp(&copy, &incoming, sizeof(copy)) != 0;
  stored = incoming;
  if (differs) stored.Changed = 1;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetWakeUpFilters(HwlAdapter* adapter, std::uint32_t filters) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  WriteMac(adapter, kWakeUpControl, filters);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1ClearWakeUpStatus(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  WriteMac(adapter, kWakeUpStatus, 0xFFFFFFFF);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1GetWakeUpStatus(HwlAdapter* adapter, std::uint32_t* status) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (status == nullptr) return 1;
  return HwlReadMacRegister32(adapter, kWakeUpStatus, status);
}
