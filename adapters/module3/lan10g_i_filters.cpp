// The 10-gigabit module's receive filters for the test path: promiscuous
// modes, bad packets, the VLAN table, receive addresses, the queue layout
// and the virtualization pools.
#include <cstring>

#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_context.h"
#include "lan10g_i_filters.h"
#include "lan10g_i_identification.h"
#include "lan10g_txrx_queues.h"

namespace {

constexpr std::uint32_t kFilterControl = 0x5080;  // FCTRL
constexpr std::uint32_t kStoreBadPackets = 1u << 1;
constexpr std::uint32_t kMulticastPromiscuous = 1u << 8;
constexpr std::uint32_t kUnicastPromiscuous = 1u << 9;
constexpr std::uint32_t kAcceptBroadcast = 1u << 10;

constexpr std::uint32_t kVlanControl = 0x5088;
constexpr std::uint32_t kVlanEtherType = 0xFFFF;
constexpr std::uint32_t kVlanTagType = 0x8100;
constexpr std::uint32_t kVlanCleared = 1u << 29;  // cleared with filtering
constexpr std::uint32_t kVlanFilterEnable = 1u << 30;
constexpr std::uint32_t kVlanStripDorran = 1u << 31;
constexpr std::uint32_t kQueueVlanStrip = 1u << 30;  // a receive queue's descriptor control
constexpr std::uint32_t kVlanTableWords = 128;

constexpr std::uint32_t kDorranPoolShift = 18;
constexpr std::uint32_t kDorranPoolField = 0xFu << kDorranPoolShift;  // bits 18-21

constexpr std::uint32_t kQueueMode = 0x5818;  // MRQC
constexpr std::uint32_t kQueueModePools = 0x8;
constexpr std::uint32_t kDorranVirtualization = 0x581C;
constexpr std::uint32_t kDorranPoolsOn = 0x1;
constexpr std::uint32_t kDorranPoolsOther = 0x2;  // cleared with the pools on
constexpr std::uint32_t kBufferControl = 0x2F00;
constexpr std::uint32_t kBufferPoolBit = 1u << 5;
constexpr std::uint32_t kVirtualizationControl = 0x51B0;
constexpr std::uint32_t kPoolReceiveEnables[] = {0x51E0, 0x51E4};
constexpr std::uint32_t kModeShift = 29;
constexpr std::uint32_t kMostPools = 64;

constexpr std::uint32_t kModeFour = 4;
constexpr std::uint32_t kModeTwo = 2;

void Write(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // register writes are not checked
}
void Change(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t cleared, std::uint32_t set) {
  Write(adapter, offset, (HwlReadRegister32(adapter, offset) & ~cleared) | set);
}

bool IsValid(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && Lan10gContext(adapter) != nullptr;
}

// Pools 0-15 have their registers with the receive filters, the rest a
// block of their own indexed from pool 0.
constexpr std::uint32_t PoolRegister(std::uint32_t pool) {
  return pool < 16 ? 0x5480 + 4 * pool : 0xEA00 + 4 * pool;
}

}  // namespace

Lan10gVirtualization Lan10gVirtualizationOf(const HwlAdapter* adapter) {
  const HwlVirtualizationConfiguration& record = adapter->VirtualizationConfiguration;
  std::uint32_t mode = 0;
  std::uint32_t pools = 0;
  std::memcpy(&mode, record.Data + 3, sizeof mode);  // the word at byte 4 of the record
  std::memcpy(&pools, record.Data + 7, sizeof pools);
  return {.enabled = record.Mode != 0, .mode = mode, .pools = pools};
}

HWL_STATUS _HwlLan10gSetPromiscuousModes(HwlAdapter* adapter, std::uint32_t modes) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t set = 0;
  if ((modes & 0x4) != 0) set |= kAcceptBroadcast;
  if ((modes & 0x2) != 0) set |= kMulticastPromiscuous;
  if ((modes & 0x1) != 0) set |= kUnicastPromiscuous;
  Change(adapter, kFilterControl, kAcceptBroadcast | kMulticastPromiscuous | kUnicastPromiscuous, set);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetStoreBadPackets(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Change(adapter, kFilterControl, kStoreBadPackets, enable != 0 ? kStoreBadPackets : 0);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetVlanFiltering(HwlAdapter* adapter, std::uint8_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const bool on = enable != 0;
  const std::uint32_t code = adapter->MacType;
  const std::uint32_t strip = Lan10gIsDorran(code) ? kVlanStripDorran : 0;
  if (on) {
    Change(adapter, kVlanControl, kVlanCleared | kVlanEtherType, kVlanFilterEnable | kVlanTagType | strip);
  } else {
    Change(adapter, kVlanControl, kVlanCleared | kVlanFilterEnable | strip, 0);
  }
  // Later MACs strip the tag per queue.
  if (Lan10gIsVelnikOrLater(code)) {
    const std::uint32_t queues = Lan10gContext(adapter)->RxQueueCount;
    for (std::uint32_t q = 0; q < queues; ++q) {
      Change(adapter, Lan10gRxRegister(q, LAN10G_RING_CONTROL), kQueueVlanStrip, on ? kQueueVlanStrip : 0);
    }
  }
  if (!on) {
    (void)lan10g_clear_vfta(Lan10gHw(adapter));  // answers success for every MAC
    return HWL_SUCCESS;
  }
  for (std::uint32_t word = 0; word < kVlanTableWords; ++word) Write(adapter, LAN10G_VFTA(word), 0xFFFFFFFF);
  // A known pattern at both ends of the table: VLANs 32-63 filtered out,
  // only the odd ones of 4064-4095 let through.
  Write(adapter, LAN10G_VFTA(1), 0);
  Write(adapter, LAN10G_VFTA(kVlanTableWords - 1), 0xAAAAAAAA);
  return HWL_SUCCESS;
}

bool _HwlLan10gGetVlanFilter(HwlAdapter* adapter, std::uint32_t vlan) {
  if (!IsValid(adapter)) return false;
  const std::uint32_t word = (vlan >> 5) & (kVlanTableWords - 1);
  return ((HwlReadRegister32(adapter, LAN10G_VFTA(word)) >> (vlan & 31)) & 1) != 0;
}

HWL_STATUS _HwlLan10gSetReceiveAddress(HwlAdapter* adapter, const std::uint8_t* address, std::uint32_t index) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return _HwlLan10gSetReceiveAddressAtIndex(adapter, index, address);
}

HWL_STATUS _HwlLan10gGetReceiveAddress(HwlAdapter* adapter, std::uint32_t index, std::uint8_t* address,
                                       std::uint64_t* pools, std::uint8_t* valid) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // An entry the MAC does not have would read another register.
  if (address == nullptr || index >= HwlGetReceiveAddressCount(adapter)) return 1;
  const std::uint32_t low = HwlReadRegister32(adapter, LAN10G_RAL(index));
  const std::uint32_t high = HwlReadRegister32(adapter, LAN10G_RAH(index));
  for (std::uint32_t i = 0; i < 4; ++i) address[i] = static_cast<std::uint8_t>(low >> (8 * i));
  address[4] = static_cast<std::uint8_t>(high);
  address[5] = static_cast<std::uint8_t>(high >> 8);
  if (pools != nullptr) {
    if (Lan10gIsDorran(adapter->MacType)) {
      *pools = (high & kDorranPoolField) >> kDorranPoolShift;
    } else {
      const std::uint64_t upper = HwlReadRegister32(adapter, LAN10G_MPSAR_HI(index));
      *pools = upper << 32 | HwlReadRegister32(adapter, LAN10G_MPSAR_LO(index));
    }
  }
  if (valid != nullptr) *valid = (high & LAN10G_RAH_AV) != 0 ? 1 : 0;
  return HWL_SUCCESS;
}

std::uint32_t _HwlLan10gGetQueueLayout(HwlAdapter* adapter, std::uint32_t* pools, std::uint32_t* queues,
                                       std::uint8_t* flag) {
  struct Layout {
    std::uint32_t pools;
    std::uint32_t queues;
    std::uint8_t flag;
  };
  Layout layout{.pools = 1, .queues = 1, .flag = 1};  // a virtual function's
  const std::uint32_t code = adapter != nullptr ? adapter->MacType : LAN10G_CODE_NONE;
  if (Lan10gIsDorran(code)) {
    layout = {.pools = 16, .queues = 8, .flag = 0};
  } else if (Lan10gIsVelnikOrLater(code) && !Lan10gIsVirtualWord(code)) {
    layout = {.pools = 64, .queues = 2, .flag = 1};
  }
  if (pools != nullptr) *pools = layout.pools;
  if (queues != nullptr) *queues = layout.queues;
  if (flag != nullptr) *flag = layout.flag;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetVirtualizationMode(HwlAdapter* adapter, std::uint32_t enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const bool dorran = Lan10gIsDorran(adapter->MacType);
  const Lan10gVirtualization record = Lan10gVirtualizationOf(adapter);
  const bool pool_modes = record.enabled && record.mode != 0;
  if (enable == 0) {
    if (dorran) {
      Change(adapter, kDorranVirtualization, kDorranPoolsOn, 0);
      Change(adapter, kBufferControl, kBufferPoolBit, 0);
    } else {
      Change(adapter, kQueueMode, kQueueModePools, 0);
      Write(adapter, kVirtualizationControl, 0);
      for (const std::uint32_t offset : kPoolReceiveEnables) Write(adapter, offset, 0);
    }
    return HWL_SUCCESS;
  }

  if (dorran) {
    Change(adapter, kDorranVirtualization, kDorranPoolsOther, kDorranPoolsOn);
    Change(adapter, kBufferControl, 0, kBufferPoolBit);
  } else {
    std::uint32_t mode_bits = kQueueModePools;
    if (pool_modes) {
      // Modes other than these two add nothing.
      mode_bits = record.mode == kModeFour ? 0xA : record.mode == kModeTwo ? 0xB : 0;
    }
    Change(adapter, kQueueMode, 0, mode_bits);
    Write(adapter, kVirtualizationControl, 1);
    for (const std::uint32_t offset : kPoolReceiveEnables) Write(adapter, offset, 0xFFFFFFFF);
  }

  std::uint32_t pools = 1;
  (void)HwlGetQueueLayout(adapter, &pools, nullptr, nullptr);  // answers no status
  // A layout without pools puts every address in pool 0; none has more
  // pools than the select words hold.
  if (pools == 0) pools = 1;
  if (pools > kMostPools) pools = kMostPools;
  const std::uint32_t count = HwlGetReceiveAddressCount(adapter);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t pool = i % pools;
    if (dorran) {
      // The field is replaced, not ORed into: an entry in pool 1 would
      // otherwise end in pool 3 when it joins pool 2.
      Change(adapter, LAN10G_RAH(i), kDorranPoolField, (pool << kDorranPoolShift) & kDorranPoolField);
      continue;
    }
    const std::uint32_t bit = 1u << (pool & 31);
    const bool upper = pool >= 32;
    Write(adapter, LAN10G_MPSAR_LO(i), upper ? 0 : bit);
    Write(adapter, LAN10G_MPSAR_HI(i), upper ? bit : 0);
  }

  if (!dorran && pool_modes) {
    for (std::uint32_t p = 0; p < pools; ++p) Write(adapter, PoolRegister(p), record.mode << kModeShift);
  }
  return HWL_SUCCESS;
}
